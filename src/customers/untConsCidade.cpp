/*
 * Builds a city search window over one fixed SELECT: the search object gets a callback that opens
 * that same query, so typed text is never put into the SQL here. The constructor prepares the
 * query, the callback and the grid columns, hands the search to inicializa and only then runs it
 * for the first time.
 */
#include "untConsCidade.h"

#include "calculadora.h"
#include "untdtmBrelvin.h"

#include <QKeyEvent>

TfrmConsCidade::TfrmConsCidade(QWidget *parent) : TfrmConsBase(parent), QryCidade(dtmBrelvin().ConnBrelvin)
{
    setWindowTitle(QStringLiteral("Consulta de Cidade"));
    QryCidade.add(QStringLiteral("SELECT CODIGO,NOME,UF,COD_CID_IBGE FROM CIDADE"));
    QryCidade.setDisplayFormat(QStringLiteral("CODIGO"), QStringLiteral("00000"));
    auto *p = new TPesquisa(this, QStringLiteral("RgpPesqVend"),
                            {
                                {Qt::Key_F4, QStringLiteral("F4 - Codigo"), QStringLiteral("Codigo"),
                                 QStringLiteral("CODIGO"), true, 0},
                                {Qt::Key_F5, QStringLiteral("F5 - Descricao"), QStringLiteral("Descricao"),
                                 QStringLiteral("NOME"), false, 0},
                            },
                            TPesquisa::Localiza);
    p->setReler([this] { QryCidade.open(); });
    p->setColunasGrid({QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("UF"),
                       QStringLiteral("COD_CID_IBGE")});
    inicializa(p, 1);
    p->pesquisa();
}

bool TfrmConsCidade::teclaExtra(QKeyEvent *evento)
{
    // Plain F5 belongs to the Descricao column, so only Alt+F5 opens the calculator; every other
    // key is reported as not handled.
    if (evento->key() != Qt::Key_F5 || !(evento->modifiers() & Qt::AltModifier)) return false;
    IniciaCalculadora();
    return true;
}
