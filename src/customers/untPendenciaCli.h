#pragma once

#include "dbquery.h"
#include "intMensagemCli.h"
#include "untDados.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

// The customer's open instalments with their interest and fines, and the balance still owed. With nothing
// owed the window closes by itself.
class TPendencia_cliente2 : public QDialog
{
    Q_OBJECT
    TCabecalhoCliente m_cabecalho; // first: the header's controls below are its own

public:
    explicit TPendencia_cliente2(QWidget *parent = nullptr);

    QString sCodCliente;
    TCliente Cliente;
    // Control of the opener that gets the focus back on closing.
    QString sFocoAoFechar = QStringLiteral("edtCodClie");

    TQuery qryParcelas;
    QLabel *lblCodigo;
    QLabel *lblNome;
    QLabel *lblTipoMensagem;
    QLabel *lblSaldo;
    QTableView *dbgParcelas;
    QPushButton *btnFechar;
    double rSaldo = 0;

    void FormShow();
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void atualizaJuros();
    bool m_mostrado = false;
};
