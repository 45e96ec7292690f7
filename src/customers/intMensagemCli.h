#pragma once

#include "untDados.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TQuery;

// The customer's code as the opener hands it over: 0 when it is not a number.
int CodigoClienteTexto(const QString &sCodCliente);
// "A V I S O" for a warning, "B L O Q U E I O" for a block, nothing for the other message types.
QString LinhaTipoMensagem(const QString &tipo);
// Gives the focus back to the control `controle` of the window that opened `dialogo` (checkout), when that
// window has one by that name.
void DevolveFoco(QWidget *dialogo, const QString &controle);

// The top of both customer windows: "F1-Fechar" (F1 closes too), the customer's code and name, and the
// message-type line. The controls belong to the window and keep their names.
struct TCabecalhoCliente
{
    explicit TCabecalhoCliente(QDialog *janela);
    // Lays the header out at the top of the window's layout.
    void monta(QVBoxLayout *raiz) const;
    // Shows CODIGO, NOME and TIPO_MENSAGEM_VISUAL of the customer row current in `q`.
    void preenche(const TQuery &q) const;

    QLabel *lblCodigo;
    QLabel *lblNome;
    QLabel *lblTipoMensagem;
    QPushButton *btnFechar;
};

// The message the back office left for the cashier about a customer.
class TMensagem_Cliente : public QDialog
{
    Q_OBJECT
    TCabecalhoCliente m_cabecalho; // first: the controls below are its own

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
    bool m_mostrado = false;
};
