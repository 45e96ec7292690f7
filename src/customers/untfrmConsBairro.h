#pragma once

#include "dbquery.h"
#include "untConsBase.h"

// Neighbourhood pick list over its own query; the chosen neighbourhood stays current in QryBairro. F10 opens
// the neighbourhood registration.
class TfrmConsBairro : public TfrmConsBase
{
    Q_OBJECT
public:
    explicit TfrmConsBairro(QWidget *parent = nullptr);

    TQuery QryBairro;
    QPushButton *btnCadastro;

    TQuery &lista() override { return QryBairro; }
    void btnCadastroClick();
    // Called by the registration after a save: the list searches by code for the saved neighbourhood.
    void pesquisaCodigo(int codigo);

protected:
    void montaBotoes(QHBoxLayout *botoes) override;
    bool teclaExtra(QKeyEvent *evento) override;
};
