/*
 * Pick list over ACADCFOP with a read-only box that shows the full text of the current row. The
 * constructor wires the query, the search panel and the box, then runs a first search. The
 * starting code is applied later, on the first show, because the caller sets it after
 * construction.
 */
#include "untConsCFOP.h"

#include "calculadora.h"
#include "untdtmBrelvin.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFConsCodFiscal::TFConsCodFiscal(QWidget *parent) : TfrmConsBase(parent), QryCFOP(dtmBrelvin().ConnBrelvin)
{
    setObjectName(QStringLiteral("FConsCodFiscal"));
    setWindowTitle(QStringLiteral("Consulta de CFOP"));
    QryCFOP.add(QStringLiteral("SELECT * FROM ACADCFOP"));
    auto *p = new TPesquisa(this, QStringLiteral("RgpPesqVend"),
                            {
                                {Qt::Key_F4, QStringLiteral("F4 - CFOP"), QStringLiteral("Codigo"),
                                 QStringLiteral("CODIGO"), true, 0},
                                {Qt::Key_F5, QStringLiteral("F5 - Nome"), QStringLiteral("Descricao"),
                                 QStringLiteral("DESCRICAO"), false, 0},
                            },
                            TPesquisa::Localiza);
    p->setReler([this] { QryCFOP.open(); });
    p->setColunasGrid({QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), QStringLiteral("CONTROLE"),
                       QStringLiteral("TIPO_UF")},
                      {{QStringLiteral("CODIGO"), QStringLiteral("CFOP")}});
    p->RgpPesq->hide();
    // montaTopo hands this box to the layout, so it has to exist before the base class can call
    // that method.
    MemoTexto = new QPlainTextEdit(this);
    MemoTexto->setObjectName(QStringLiteral("MemoTexto"));
    MemoTexto->setReadOnly(true);
    MemoTexto->setMaximumHeight(90);
    MemoTexto->setFocusPolicy(Qt::NoFocus);
    // TEXTO_ORIGINAL is not a grid column, so this box is where it is read. With no current row
    // the box is cleared instead of keeping the previous text.
    connect(&QryCFOP, &TQuery::currentRowChanged, this, [this](int) {
        MemoTexto->setPlainText(QryCFOP.active() && !QryCFOP.isEmpty() && !QryCFOP.eof()
                                    ? QryCFOP.field(QStringLiteral("TEXTO_ORIGINAL")).asString()
                                    : QString());
    });
    inicializa(p, 1);
    p->pesquisa();
}

void TFConsCodFiscal::montaTopo(QVBoxLayout *layout)
{
    layout->addWidget(MemoTexto);
}

void TFConsCodFiscal::showEvent(QShowEvent *event)
{
    TfrmConsBase::showEvent(event);
    // A window gets a show event each time it is shown again; the flag keeps a later one from
    // moving the user off the row they had reached.
    if (m_posicionado) return;
    m_posicionado = true;
    if (!sCodigo.trimmed().isEmpty()) QryCFOP.locate(QStringLiteral("CODIGO"), sCodigo.trimmed());
    pesquisa->EditPesquisa->setFocus();
}

bool TFConsCodFiscal::teclaExtra(QKeyEvent *evento)
{
    // Alt+F5 opens the calculator, while plain F5 returns false here and stays available for the
    // search by name.
    if (evento->key() != Qt::Key_F5 || !(evento->modifiers() & Qt::AltModifier)) return false;
    IniciaCalculadora();
    return true;
}
