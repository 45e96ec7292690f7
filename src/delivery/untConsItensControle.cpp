/*
 * Two read-only dialogs over one recorded sale: the first lists its lines from VENDITEM, the
 * second its add-ons from VENDA_ADICIONAL. The caller sets iNrMesa between construction and exec,
 * because the queries run once, at the first show event, with that number as their parameter. The
 * first dialog also looks for add-ons and shows the button leading to the second only when it
 * finds some. Each grid has its dialog's own query as model, so that query stays open while the
 * grid shows it.
 */
#include "untConsItensControle.h"

#include "formatfloat.h"
#include "guarded.h"
#include "keypreview.h"
#include "untdtmBrelvin.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Selection goes by whole rows, one at a time, and no trigger opens an editor, so the user cannot
// change a cell whatever the model would allow.
QTableView *grade(QWidget *parent, const char *name)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// NoFocus leaves the keyboard in the grid. Auto-default is off because QDialog would otherwise let
// Enter press the button and close the window.
QPushButton *fechar(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("F1-Fechar"), parent);
    b->setObjectName(QStringLiteral("botao_sair"));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
}

// Only the columns a person reads, in the order given; the query brings every column of the line.
void mostrarColunas(QTableView *g, const TQuery &q, const QStringList &colunas)
{
    // Hiding goes by name, not position: I.* brings the columns of VENDITEM in the table's own
    // order, so an added column stays hidden until it is listed.
    for (int c = 0; c < q.fieldNames().size(); ++c)
        g->setColumnHidden(c, !colunas.contains(q.fieldNames().at(c)));
    QHeaderView *cabecalho = g->horizontalHeader();
    // moveSection takes visual positions, which shift with each move, so the present one is asked
    // for every time. Filling from the left keeps the places already set: with fields A, B, C and
    // the list C, A, the first pass moves C from 2 to 0, giving C, A, B, and the second finds A
    // already at 1. A name with a negative index is skipped.
    for (int i = 0; i < colunas.size(); ++i) {
        const int c = q.fieldIndex(colunas.at(i));
        if (c >= 0) cabecalho->moveSection(cabecalho->visualIndex(c), i);
    }
}

KeyPreview *fecharComF1(QDialog *janela)
{
    // F1 ends the dialog through reject, as the close button does; for other keys the handler
    // returns false.
    return new KeyPreview(janela, [janela](QWidget *, QKeyEvent *e) {
        if (e->key() != Qt::Key_F1) return false;
        janela->reject();
        return true;
    });
}
} // namespace

// The query is bound to the data module's connection here, so the module must exist before the
// dialog is constructed.
TfrmConsItensControle::TfrmConsItensControle(QWidget *parent)
    : QDialog(parent), qryItens(dtmBrelvin().ConnBrelvin)
{
    setObjectName(QStringLiteral("frmConsItensControle"));
    setWindowTitle(QStringLiteral("Itens da Entrega"));
    setModal(true);
    resize(760, 420);
    lblNrMesa = new QLabel(this);
    lblNrMesa->setObjectName(QStringLiteral("lblNrMesa"));
    QFont negrito = lblNrMesa->font();
    negrito.setBold(true);
    negrito.setPointSizeF(negrito.pointSizeF() * 1.3);
    lblNrMesa->setFont(negrito);
    LbTotSub = new QLabel(this);
    LbTotSub->setObjectName(QStringLiteral("LbTotSub"));
    LbTotSub->setFont(negrito);
    dbgItens = grade(this, "dbgItens");
    lblAdicional = new QPushButton(QStringLiteral("Adicional"), this);
    lblAdicional->setObjectName(QStringLiteral("lblAdicional"));
    lblAdicional->setFlat(true);
    lblAdicional->setAutoDefault(false);
    // Stays hidden until FormShow has found add-ons for the sale.
    lblAdicional->hide();
    botao_sair = fechar(this);

    auto *topo = new QHBoxLayout;
    topo->addWidget(lblNrMesa);
    topo->addStretch(1);
    topo->addWidget(LbTotSub);
    auto *rodape = new QHBoxLayout;
    rodape->addWidget(lblAdicional);
    rodape->addStretch(1);
    rodape->addWidget(botao_sair);
    auto *tela = new QVBoxLayout(this);
    tela->addLayout(topo);
    tela->addWidget(dbgItens, 1);
    tela->addLayout(rodape);

    connect(lblAdicional, &QPushButton::clicked, this, [this] { guarded([this] { lblAdicionalClick(); }); });
    connect(botao_sair, &QPushButton::clicked, this, &QDialog::reject);
    m_preview = fecharComF1(this);
}

void TfrmConsItensControle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt also sends a show event when a minimised window is restored, so the flag keeps the
    // reading to the first one. It is set before FormShow, so a reading that fails is not repeated
    // by a later event.
    if (m_mostrada) return;
    m_mostrada = true;
    guarded([this] { FormShow(); });
}

void TfrmConsItensControle::FormShow()
{
    qryItens.close();
    qryItens.clearSql();
    qryItens.add(QStringLiteral("SELECT"));
    qryItens.add(QStringLiteral("I.*,"));
    qryItens.add(QStringLiteral("P.NOME,"));
    // Both joined tables have a NOME; the alias keeps the person's name apart from the product's,
    // so the labels and mostrarColunas can address each one.
    qryItens.add(QStringLiteral("V.NOME AS NOME_GARCON"));
    qryItens.add(QStringLiteral("FROM VENDITEM I"));
    // Left joins keep a line whose product or seller has no matching record: it shows with an
    // empty name, where an inner join would drop it from the sale.
    qryItens.add(QStringLiteral("LEFT JOIN ACADPROD P ON P.CODIGO=I.COD_PRODUTO"));
    qryItens.add(QStringLiteral("LEFT JOIN ACADVEND V ON V.CODIGO=I.VENDEDOR"));
    qryItens.add(QStringLiteral("WHERE I.CODIGO_VENDA=:CODIGO_VEND"));
    qryItens.add(QStringLiteral("ORDER BY CODIGO_VENDA"));
    qryItens.setParam(QStringLiteral("CODIGO_VEND"), iNrMesa);
    for (const char *campo : {"QUANTIDADE", "VLR_UNITARIO", "VLR_TOTAL"})
        qryItens.setDisplayFormat(QString::fromLatin1(campo), QStringLiteral("###,###,#0.00"));
    qryItens.setDisplayLabel(QStringLiteral("SEQ_PRODUTO"), QStringLiteral("Seq"));
    qryItens.setDisplayLabel(QStringLiteral("COD_PRODUTO"), QStringLiteral("Código"));
    qryItens.setDisplayLabel(QStringLiteral("NOME"), QStringLiteral("Produto"));
    qryItens.setDisplayLabel(QStringLiteral("QUANTIDADE"), QStringLiteral("Qtde"));
    qryItens.setDisplayLabel(QStringLiteral("VLR_UNITARIO"), QStringLiteral("Vlr. Unitário"));
    qryItens.setDisplayLabel(QStringLiteral("VLR_TOTAL"), QStringLiteral("Vlr. Total"));
    qryItens.setDisplayLabel(QStringLiteral("NOME_GARCON"), QStringLiteral("Entregador"));
    qryItens.open();
    // The model is set before mostrarColunas, since the header sections that it hides and moves
    // come from the model's columns.
    dbgItens->setModel(&qryItens);
    mostrarColunas(dbgItens, qryItens,
                   {QStringLiteral("SEQ_PRODUTO"), QStringLiteral("COD_PRODUTO"), QStringLiteral("NOME"),
                    QStringLiteral("QUANTIDADE"), QStringLiteral("VLR_UNITARIO"), QStringLiteral("VLR_TOTAL"),
                    QStringLiteral("NOME_GARCON")});
    // The list opens on its last row. The grid's selection is separate from the query's cursor, so
    // it is set to match, except in an empty sale, which has no row to select.
    qryItens.last();
    if (!qryItens.isEmpty()) dbgItens->selectRow(qryItens.currentRow());
    dbgItens->setFocus();

    TQuery adicionais(dtmBrelvin().ConnBrelvin);
    adicionais.add(QStringLiteral("SELECT"));
    adicionais.add(QStringLiteral("COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO,VLR_TOTAL"));
    adicionais.add(QStringLiteral("FROM VENDA_ADICIONAL"));
    adicionais.add(QStringLiteral("WHERE COD_MESA=:COD_MESA"));
    adicionais.setParam(QStringLiteral("COD_MESA"), iNrMesa);
    adicionais.open();
    // Only the presence of a row counts here; TfrmAdicional reads the add-ons again, with the
    // product names, when it is opened.
    lblAdicional->setVisible(!adicionais.isEmpty());
}

void TfrmConsItensControle::lblAdicionalClick()
{
    TfrmAdicional adicional(this);
    // Must precede exec: the add-ons are read during the first show event, with the number held at
    // that moment.
    adicional.iNrMesa = iNrMesa;
    adicional.exec();
}

TfrmAdicional::TfrmAdicional(QWidget *parent) : QDialog(parent), qryAdicional(dtmBrelvin().ConnBrelvin)
{
    setObjectName(QStringLiteral("frmAdicional"));
    setWindowTitle(QStringLiteral("Adicionais do Item"));
    setModal(true);
    resize(640, 320);
    lblNrMesa = new QLabel(this);
    lblNrMesa->setObjectName(QStringLiteral("lblNrMesa"));
    QFont negrito = lblNrMesa->font();
    negrito.setBold(true);
    lblNrMesa->setFont(negrito);
    dbgAdicional = grade(this, "dbgAdicional");
    botao_sair = fechar(this);
    auto *tela = new QVBoxLayout(this);
    tela->addWidget(lblNrMesa);
    tela->addWidget(dbgAdicional, 1);
    auto *rodape = new QHBoxLayout;
    rodape->addStretch(1);
    rodape->addWidget(botao_sair);
    tela->addLayout(rodape);
    connect(botao_sair, &QPushButton::clicked, this, &QDialog::reject);
    m_preview = fecharComF1(this);
}

void TfrmAdicional::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The add-ons too are read at the first show event only.
    if (m_mostrada) return;
    m_mostrada = true;
    guarded([this] { FormShow(); });
}

void TfrmAdicional::FormShow()
{
    // The caption is built here from iNrMesa, while the lines dialog has its labels filled by the
    // caller. Sale 7 reads "Venda Nº  007".
    lblNrMesa->setText(QStringLiteral("Venda Nº  ") + FormatFloat(QStringLiteral("000"), iNrMesa));
    qryAdicional.close();
    qryAdicional.clearSql();
    qryAdicional.add(QStringLiteral("SELECT"));
    qryAdicional.add(QStringLiteral(
        "M.COD_MESA,M.SEQ_PROD,M.COD_PROD_ADICIONAL,M.QUANTIDADE,M.VLR_UNITARIO,M.VLR_TOTAL,"));
    qryAdicional.add(QStringLiteral("P.NOME AS NOMEADICIONAL"));
    qryAdicional.add(QStringLiteral("FROM VENDA_ADICIONAL M"));
    // The inner join lists only add-ons whose product exists in ACADPROD.
    qryAdicional.add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO = M.COD_PROD_ADICIONAL"));
    // COD_MESA is compared with the sale's code, the same number that selects
    // VENDITEM.CODIGO_VENDA. There is no condition on SEQ_PROD, so the add-ons of all the sale's
    // lines come together and the "Item" column tells them apart.
    qryAdicional.add(QStringLiteral("WHERE COD_MESA=:COD_MESA"));
    qryAdicional.setParam(QStringLiteral("COD_MESA"), iNrMesa);
    for (const char *campo : {"QUANTIDADE", "VLR_UNITARIO", "VLR_TOTAL"})
        qryAdicional.setDisplayFormat(QString::fromLatin1(campo), QStringLiteral(",##0.00"));
    qryAdicional.setDisplayLabel(QStringLiteral("SEQ_PROD"), QStringLiteral("Item"));
    qryAdicional.setDisplayLabel(QStringLiteral("COD_PROD_ADICIONAL"), QStringLiteral("Código"));
    qryAdicional.setDisplayLabel(QStringLiteral("NOMEADICIONAL"), QStringLiteral("Adicional"));
    qryAdicional.setDisplayLabel(QStringLiteral("QUANTIDADE"), QStringLiteral("Qtde"));
    qryAdicional.setDisplayLabel(QStringLiteral("VLR_UNITARIO"), QStringLiteral("Vlr. Unitário"));
    qryAdicional.setDisplayLabel(QStringLiteral("VLR_TOTAL"), QStringLiteral("Vlr. Total"));
    qryAdicional.open();
    dbgAdicional->setModel(&qryAdicional);
    mostrarColunas(dbgAdicional, qryAdicional,
                   {QStringLiteral("SEQ_PROD"), QStringLiteral("COD_PROD_ADICIONAL"),
                    QStringLiteral("NOMEADICIONAL"), QStringLiteral("QUANTIDADE"),
                    QStringLiteral("VLR_UNITARIO"), QStringLiteral("VLR_TOTAL")});
    dbgAdicional->setFocus();
}
