#pragma once

#include <QString>

class QLineEdit;

// Amounts as the checkout's editors hold them, type them and read them.
namespace CheckoutValores {

// An editor with no amount in it.
inline const QString kZero = QStringLiteral("0,00");

// The amount an editor holds, as the bill counts it: thousands points dropped, the decimal comma read, a text
// that is no number 0, rounded to 2 places by the ABNT rule.
double valor(const QLineEdit *e);

// Makes `e` an editor of money or of a percentage: it takes digits with one decimal comma and at most 2
// places, up to 999.999.999,99, and refuses everything else (signs, letters, a second comma), typed or
// pasted. A typed point, of the numeric keypad or not, is the decimal comma: nobody types the thousands
// points, which only the formatted text carries.
void editorDeValor(QLineEdit *e);

// With as-you-type cents the editor holds, for one keystroke, the digit that the reformatting then moves
// into the cents; the editor must let that digit in.
void centavosAoDigitar(QLineEdit *e, bool ligado);

} // namespace CheckoutValores
