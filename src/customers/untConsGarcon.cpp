/*
 * Searches waiters by code or name through the data module's GetVendedorByField and shows the rows
 * of qryVendedor, which lista() gives to the base window. The constructor connects the search and
 * loads the first list before inicializa is called. Because the query is the data module's, the
 * row left current here is seen by its other users.
 */
#include "untConsGarcon.h"

#include "dberror.h"
#include "dialogs.h"
#include "untdtmBrelvin.h"

TfrmConsGarcon::TfrmConsGarcon(QWidget *parent) : TfrmConsBase(parent)
{
    setWindowTitle(QStringLiteral("Consulta de Garçom"));
    auto *p = new TPesquisa(this, QStringLiteral("RgpPesqVend"),
                            {
                                {Qt::Key_F4, QStringLiteral("F4 - Código"), QStringLiteral("Código"),
                                 QStringLiteral("CODIGO"), true, 7},
                                {Qt::Key_F5, QStringLiteral("F5 - Nome"), QStringLiteral("Nome"),
                                 QStringLiteral("NOME"), false, 68},
                            },
                            TPesquisa::Filtro);
    p->setBuscar(
        [](const QString &campo, const QString &padrao) { dtmBrelvin().GetVendedorByField(campo, padrao); });
    // Keeps the waiter field last chosen for the search, for code that reads it from outside.
    connect(p, &TPesquisa::colunaEscolhida, this,
            [this](const QString &campo) { sCampoPesquisaProduto = campo; });
    p->setColunasGrid({QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("DESCTO_MAXIMO"),
                       QStringLiteral("TIPO_VENDEDOR")},
                      {{QStringLiteral("DESCTO_MAXIMO"), QStringLiteral("DESCTO MAXIMO")}});
    // The list opens with every waiter in name order, a screenful read at a time; typing narrows it.
    leSobDemanda();
    // If the first reading fails, the error is shown and the window is still set up.
    try {
        dtmBrelvin().GetVendedorByField(QStringLiteral("NOME"), QStringLiteral("%"));
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    inicializa(p, 1);
}

TQuery &TfrmConsGarcon::lista()
{
    return dtmBrelvin().qryVendedor;
}
