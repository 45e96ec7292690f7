#pragma once

#include "untDados.h"

#include <QDialog>

class KeyPreview;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The customer's code as the opener hands it over: 0 when it is not a number.
int CodigoClienteTexto(const QString &sCodCliente);
// "A V I S O" for a warning, "B L O Q U E I O" for a block, nothing for the other message types.
QString LinhaTipoMensagem(const QString &tipo);
// Gives the focus back to the control `controle` of the window that opened `dialogo` (checkout), when that
// window has one by that name.
void DevolveFoco(QWidget *dialogo, const QString &controle);

// The message the back office left for the cashier about a customer.
class TMensagem_Cliente : public QDialog
{
    Q_OBJECT
public:
    explicit TMensagem_Cliente(QWidget *parent = nullptr);

    QString sCodCliente;
    TCliente Cliente;
    // Control of the opener that gets the focus back on closing.
    QString sFocoAoFechar = QStringLiteral("edtTaxaPorce");

    QLabel *lblCodigo;
    QLabel *lblNome;
    QLabel *lblTipoMensagem;
    QPlainTextEdit *mmMensagem;
    QPushButton *btnFechar;

    // Reads the customer; closes with "Cliente Invalido" when the code is not a positive number.
    void FormShow();
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void montaTela();
    bool m_mostrado = false;
    KeyPreview *m_teclas;
};
