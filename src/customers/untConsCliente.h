#pragma once

#include "untConsBase.h"

class QLabel;

// The columns a customer list is searched by (F4 to F9), the same in the pick list and the registration.
QList<TColunaPesquisa> ColunasPesquisaCliente();

// Customer pick list over the data module's qryClientes: the chosen customer stays current there.
class TfrmConsCliente : public TfrmConsBase
{
    Q_OBJECT
public:
    explicit TfrmConsCliente(QWidget *parent = nullptr);

    QString sCampoPesquisaCliente;
    QPushButton *btnCadastro;
    // The current customer's code and address, above the grid.
    QLabel *lblCodigo;
    QLabel *lblEndereco;
    QLabel *lblBairro;
    QLabel *lblNumero;
    QLabel *lblCidade;
    QLabel *lblUF;

    TQuery &lista() override;
    // Customer registration; a customer saved there becomes the search by code.
    void btnCadastroClick();

protected:
    void montaTopo(QVBoxLayout *raiz) override;
    void montaBotoes(QHBoxLayout *botoes) override;
    bool teclaGrid(QKeyEvent *evento) override;
    bool teclaExtra(QKeyEvent *evento) override;

private:
    void mostraCliente();
};
