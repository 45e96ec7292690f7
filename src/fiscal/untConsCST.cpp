/*
 * Pick list over ACADCST, searched by code or by description. The constructor wires the query to
 * the search panel and runs a first search; a caller then runs the dialog and reads the current
 * row through lista.
 */
#include "untConsCST.h"

#include "calculadora.h"
#include "untdtmBrelvin.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>

TFCons_acadCST::TFCons_acadCST(QWidget *parent) : TfrmConsBase(parent), qryCST(dtmBrelvin().ConnBrelvin)
{
    setObjectName(QStringLiteral("FCons_acadCST"));
    setWindowTitle(QStringLiteral("Consulta de CST/CSOSN"));
    qryCST.add(QStringLiteral("SELECT * FROM ACADCST"));
    auto *p = new TPesquisa(this, QStringLiteral("RgpPesqVend"),
                            {
                                {Qt::Key_F4, QStringLiteral("F4 - Codigo/CST"), QStringLiteral("Codigo"),
                                 QStringLiteral("CODIGO"), true, 0},
                                {Qt::Key_F5, QStringLiteral("F5 - Descricao"), QStringLiteral("Descricao"),
                                 QStringLiteral("DESCRICAO"), false, 0},
                            },
                            TPesquisa::Localiza);
    p->setReler([this] { qryCST.open(); });
    // The query does not filter by REGIME, so the column is shown to let the user choose. The item
    // editor later accepts just the codes of the configured regime.
    p->setColunasGrid({QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), QStringLiteral("REGIME")});
    p->RgpPesq->hide();
    inicializa(p, 1);
    p->pesquisa();
}

bool TFCons_acadCST::teclaExtra(QKeyEvent *evento)
{
    // F5 with Alt is the calculator; F5 alone returns false, since it is the key of the search by
    // description.
    if (evento->key() != Qt::Key_F5 || !(evento->modifiers() & Qt::AltModifier)) return false;
    IniciaCalculadora();
    return true;
}
