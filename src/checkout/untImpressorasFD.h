#pragma once

#include <QDialog>

class KeyPreview;
class QLabel;
class QLineEdit;
class QTableView;

// The receipt-printer choice. Opened through WindowOpener::open("TImpressorasFD", parent, {}, &outputs)
// after the caller reopened the data module's QryRelatorios on IMPRESSORAS; outputs["Edit_impressora"] holds
// the printer number chosen, "0" to "9" ("0" is printer 10), or the NRIMPRE of the row under the cursor when
// no digit was typed.
class TImpressorasFD : public QDialog
{
    Q_OBJECT
public:
    explicit TImpressorasFD(QWidget *parent = nullptr);

    QTableView *dbgImpressoras;
    QLabel *Label1;
    QLineEdit *Edit_impressora;

    void Edit_impressoraExit();
    void done(int r) override;

    // F10 of the checkout and receipt windows: reopens the printer list, lets the user choose and makes the
    // choice the current receipt printer (CheckoutGlobais::sNrImpressora). Answers the number chosen, empty
    // when nothing was chosen or the list could not be read (the reason was shown).
    static QString Escolhe(QWidget *chamador);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montaTela();
    KeyPreview *m_teclas;
    bool m_saindo = false;
};
