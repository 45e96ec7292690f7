/*
 * Pick list over the NCM table, searched by code or by description, with the tax columns shown
 * beside each row. The constructor runs a first search before any caller can set a search text;
 * callers then fill the search box, run the dialog and read the current row through lista.
 */
#include "untConsNCM.h"

#include "calculadora.h"
#include "untdtmBrelvin.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>

TConsulta_NCM::TConsulta_NCM(QWidget *parent) : TfrmConsBase(parent), QryNCM(dtmBrelvin().ConnBrelvin)
{
    setObjectName(QStringLiteral("Consulta_NCM"));
    setWindowTitle(QStringLiteral("Consulta NCM/Produtos"));
    QryNCM.add(QStringLiteral("SELECT * FROM NCM"));
    auto *p = new TPesquisa(this, QStringLiteral("RgpPesqVend"),
                            {
                                {Qt::Key_F4, QStringLiteral("F4 - Codigo"), QStringLiteral("Codigo"),
                                 QStringLiteral("CODIGO"), true, 0},
                                {Qt::Key_F5, QStringLiteral("F5 - Descricao"), QStringLiteral("Descricao"),
                                 QStringLiteral("DESCRICAO"), false, 0},
                            },
                            TPesquisa::Localiza);
    p->setReler([this] { QryNCM.open(); });
    // The second list changes headings only: the field stays NACIONALFEDERAL and its column reads
    // NAC.FEDERAL.
    p->setColunasGrid({QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"),
                       QStringLiteral("NACIONALFEDERAL"), QStringLiteral("IMPORTADOSFEDERAL"),
                       QStringLiteral("ESTADUAL"), QStringLiteral("MUNICIPAL")},
                      {{QStringLiteral("NACIONALFEDERAL"), QStringLiteral("NAC.FEDERAL")}});
    p->RgpPesq->hide();
    inicializa(p, 1);
    p->pesquisa();
}

bool TConsulta_NCM::teclaExtra(QKeyEvent *evento)
{
    // Plain F5 must return false here, because it belongs to the search by description; only the
    // Alt combination opens the calculator.
    if (evento->key() != Qt::Key_F5 || !(evento->modifiers() & Qt::AltModifier)) return false;
    IniciaCalculadora();
    return true;
}
