#pragma once

#include <QString>

class QLineEdit;

// Amounts as the checkout's editors hold them, type them and read them.
namespace CheckoutValores {

// An editor with no amount in it.
inline const QString kZero = QStringLiteral("0,00");

// The amount an editor holds, as the bill counts it: read as typed (TauxNumero::LeValorDigitado) and rounded
// to 2 places by the ABNT rule; a text that is no amount, or one the editor cannot hold, counts 0 until its
// editor refuses it.
double valor(const QLineEdit *e);

// Why the editor's text is no amount the bill can take; empty when it is one.
QString motivoRecusa(const QLineEdit *e);

// Makes `e` an editor of money, of a percentage or of a count shown with places: digits, the decimal comma
// and the thousands points, up to 999.999.999,99, whether typed or pasted (TauxNumero::InstallValorDigitado).
void editorDeValor(QLineEdit *e);

// The focus given by the mouse or by a touch selects the editor's whole text, as the keyboard's does: what is
// typed next replaces the amount instead of being added to its end.
void substituiAoTocar(QLineEdit *e);

} // namespace CheckoutValores
