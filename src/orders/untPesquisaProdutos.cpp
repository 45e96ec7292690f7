/*
 * Takes the orders of one table or delivery: the user finds a product, gives quantity, waiter,
 * note and add-ons, and the line is stored through TPedido. Typing fills the shared product query;
 * keys pass through teclaPrevia to enterOuEsc, which moves from field to field, while eventFilter
 * covers focus moved by mouse or Tab. Which widgets are enabled is the state of that sequence, and
 * iCodigoVerificar holds the product chosen. btnAdicionalClick gathers the fields, stores the line
 * and resets the entry. The lines below are shown from the shared qryMesaItem, reread after each
 * change that may touch several of them.
 */
#include "untPesquisaProdutos.h"

#include "Lib.h"
#include "dberror.h"
#include "dbquery.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "gradecolunas.h"
#include "keypreview.h"
#include "pedido.h"
#include "tcolor.h"
#include "untObs.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {

// One search order. Its position in kCampos counts: F4 to F7 and the F2 cycle in teclaPrevia pick
// an entry by index, and the radio buttons are created in the same order.
struct CampoPesquisa
{
    const char16_t *item;
    const char16_t *rotulo;
    const char *coluna;
    // Limits the search field to the digits 0 to 9.
    bool soDigitos;
    // Longest text the search field takes; the "%" of the pattern is added later and is not
    // counted.
    int tamanho;
};

// The only column names the search builds into its statement.
const CampoPesquisa kCampos[4] = {
    {u"F4 - Código", u"Código", "CODIGO", true, 7},
    {u"F5 - Nome", u"Nome", "NOME", false, 68},
    {u"F6 - Cod.Barra", u"Cod.Barra", "COD_BARRA", true, 13},
    {u"F7 - Referência", u"Referência", "REFERENCIA", false, 13},
};

// Far below kTamanhoNota, even in stored form: a note of 100 line breaks becomes 100 empty lines
// of CR LF, 200 characters.
constexpr int kMaxObservacao = 100;
// A TColor, not an RGB value: blue is the high byte, so this is red A6, green CA, blue F0. It has
// to pass through fromTColor before Qt can use it.
constexpr int kClSkyBlue = 0xF0CAA6;

QString mascaraTotal(double valor) { return FormatFloat(QStringLiteral("R$ ###,###,#0.00"), valor); }

// Coming back to this window from a message box, a pop-up or another window is no move of the user's: the
// entry steps tied to focus must not run again for it.
bool focoDoUsuario(QEvent *event)
{
    // The cast holds only for focus events, so the caller tests for FocusIn or FocusOut first.
    const Qt::FocusReason r = static_cast<QFocusEvent *>(event)->reason();
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

// The user took the focus elsewhere himself (the keys of the entry move it on their own and check as they
// go).
bool saidaDoUsuario(QEvent *event)
{
    // focar() sets the focus with OtherFocusReason, which lands in the default branch; that is how
    // a move made by the entry itself is told from the user's.
    switch (static_cast<QFocusEvent *>(event)->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    default:
        return false;
    }
}

// Reads the promotion off the query's current row, so the row must exist; the date rule itself
// stays in EmPromocao.
bool emPromocao(const TQuery &q)
{
    return EmPromocao(q.field(QStringLiteral("FLAG_PROMOCAO")).asString(),
                      q.field(QStringLiteral("DATA_PROMOCAO")).asDate());
}

// The unit price a product is launched at, from a row that holds its prices and promotion.
double precoDe(const TQuery &q)
{
    // With a list price of 12.00 and a promotion of 9.00 whose last day is today, the answer is
    // 9.00 today and 12.00 tomorrow.
    return q.field(emPromocao(q) ? QStringLiteral("PRECO_PROMOCAO") : QStringLiteral("PRECOVENDA_TELA"))
        .asFloat();
}

// Runs one handler; a database error stops it and reaches the user in the standard error box.
bool protegido(const std::function<void()> &acao)
{
    // The result tells the caller whether the handler ran to its end. Exceptions of other types
    // are not held here.
    try {
        acao();
        return true;
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    } catch (const EAValidacException &e) {
        dialogs().error(e.message());
    }
    // Whatever the handler finished before the error stays done, so callers put the steps that
    // must not be lost first.
    return false;
}

// The "IMP" cell is a check box and the "OBS" cell of a ticked line the word "Obs"; the rest draws as text.
class TDesenhoItem : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Column 0 of the line grid carries the IMPRIMIR mark, and the other cells of the row look
        // it up there.
        const bool marcado = index.siblingAtColumn(0).data().toString() == QLatin1String("S");
        if (index.column() == 0) {
            painter->fillRect(option.rect, option.palette.base());
            // Only a picture of a check box: the tick is changed by DbgItemCellClick, not by an
            // editor.
            QStyleOptionButton box;
            box.rect = option.rect.adjusted(2, 2, -2, -2);
            box.state = QStyle::State_Enabled | (marcado ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
            return;
        }
        // This column has no field behind it. The word appears just where a click opens the note
        // editor, on ticked lines.
        if (index.column() == 1 && marcado) {
            painter->fillRect(option.rect, option.palette.base());
            painter->drawText(option.rect.adjusted(5, 1, -5, -1), Qt::AlignCenter, QStringLiteral("Obs"));
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

void setCorFonte(QLabel *label, int tcolor)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, fromTColor(tcolor));
    label->setPalette(p);
}

} // namespace

TfrmPesquisaProdutos::TfrmPesquisaProdutos(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmPesquisaProdutos"));
    setWindowTitle(QStringLiteral("Pesquisa Produtos"));
    // Despite its type it serves as a table in memory for the add-on list: recriarAdicionais gives
    // it its columns and appendRecord its rows. It must exist before montarTela, which hands it to
    // a grid.
    FDMemTable1 = new TQuery(dtmBrelvin().ConnBrelvin, this);
    FDMemTable1->setObjectName(QStringLiteral("FDMemTable1"));
    montarTela();
    m_keys = new KeyPreview(this, [this](QWidget *t, QKeyEvent *k) { return teclaPrevia(t, k); });
    // A search may match most of the catalogue: while the window is open it reads a screenful at a time.
    dtmBrelvin().qryProdutos.setFetchOnDemand(TQuery::kLinhasPorLeitura);
}

TfrmPesquisaProdutos::~TfrmPesquisaProdutos()
{
    // Repeated here for a window that is destroyed without having gone through done().
    encerraLeitura();
    // The grids show shared queries that outlive this window.
    dbgProdutos->setModel(nullptr);
    DbgItem->setModel(nullptr);
}

void TfrmPesquisaProdutos::encerraLeitura()
{
    // The products not read yet are held by a transaction of their own, which must not outlive the window.
    TQuery &produtos = dtmBrelvin().qryProdutos;
    produtos.releaseCursor();
    // Undoes the constructor's setFetchOnDemand, because the query is shared and its other users
    // expect it to read everything.
    produtos.setFetchAll();
}

// accept(), reject() and the title bar's close button all end here in a QDialog, so the open
// cursor is released on each of these ways out, and before the caller is told the window has
// finished.
void TfrmPesquisaProdutos::done(int resultado)
{
    encerraLeitura();
    QDialog::done(resultado);
}

// Creates the widgets, binds the grids to their queries, and sets layout, tab order and the
// resting state of the entry. No query is opened here; that waits for FormShow, when iCodMesa has
// been set.
void TfrmPesquisaProdutos::montarTela()
{
    auto rotulo = [this](const QString &nome, const QString &texto) {
        auto *l = new QLabel(texto, this);
        l->setObjectName(nome);
        return l;
    };
    auto botao = [this](const QString &nome, const QString &texto) {
        auto *b = new QPushButton(texto, this);
        b->setObjectName(nome);
        // Enter belongs to the entry sequence; an auto-default button of the dialog could take it
        // as a press.
        b->setAutoDefault(false);
        return b;
    };
    auto grade = [this](const QString &nome) {
        auto *g = new QTableView(this);
        g->setObjectName(nome);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->verticalHeader()->hide();
        // Tab leaves the grid for the next field instead of walking through its cells.
        g->setTabKeyNavigation(false);
        return g;
    };

    lblNrMesa = rotulo(QStringLiteral("lblNrMesa"), QString());
    QFont grande = lblNrMesa->font();
    grande.setPointSize(grande.pointSize() + 6);
    grande.setBold(true);
    lblNrMesa->setFont(grande);
    lbTot = rotulo(QStringLiteral("lbTot"), QString());
    lbTot->setFont(grande);
    // Stays out of sight until an include or a delete has fetched a total.
    lbTot->hide();

    RgpPesqProd = new QGroupBox(QStringLiteral("F2 - Ordem Pesquisa"), this);
    RgpPesqProd->setObjectName(QStringLiteral("RgpPesqProd"));
    auto *lc = new QVBoxLayout(RgpPesqProd);
    for (int i = 0; i < 4; ++i) {
        m_campos[i] = new QRadioButton(QString::fromUtf16(kCampos[i].item), RgpPesqProd);
        m_campos[i]->setFocusPolicy(Qt::ClickFocus);
        lc->addWidget(m_campos[i]);
        // Uses clicked, which a setChecked from code doesn't emit; escolherCampo checks the button
        // itself and would otherwise be called again.
        connect(m_campos[i], &QRadioButton::clicked, this, [this, i] { escolherCampo(i); });
    }
    RgpPesq = new QGroupBox(QStringLiteral("Forma de Pesquisa"), this);
    RgpPesq->setObjectName(QStringLiteral("RgpPesq"));
    auto *lf = new QVBoxLayout(RgpPesq);
    const QString formas[3] = {QStringLiteral("&Inicio"), QStringLiteral("&Meio"), QStringLiteral("&Fim")};
    for (int i = 0; i < 3; ++i) {
        m_formas[i] = new QRadioButton(formas[i], RgpPesq);
        m_formas[i]->setFocusPolicy(Qt::ClickFocus);
        lf->addWidget(m_formas[i]);
        connect(m_formas[i], &QRadioButton::clicked, this, [this] {
            // Emptying the text starts no search, so the old result stays in the grid until
            // something is typed under the new form.
            edtPesquisa->clear();
            focar(edtPesquisa);
        });
    }
    m_formas[0]->setChecked(true);

    Label_pesquisa = rotulo(QStringLiteral("Label_pesquisa"), QStringLiteral("Nome"));
    edtPesquisa = new QLineEdit(this);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    connect(edtPesquisa, &QLineEdit::textChanged, this, &TfrmPesquisaProdutos::edtPesquisaChange);

    TQuery &produtos = dtmBrelvin().qryProdutos;
    // Column 1 is the name, and the code relies on it: the stretch, the colour from
    // pintarColunaNome and the current cell all use that number.
    m_gradeProdutos = new TColunasGrade(produtos,
                                        {{QStringLiteral("CODIGO"), QStringLiteral("CODIGO")},
                                         {QStringLiteral("NOME"), QStringLiteral("NOME")},
                                         {QStringLiteral("PRECOVENDA_TELA"), QStringLiteral("VALOR")},
                                         {QStringLiteral("SALDO_ATU"), QStringLiteral("SALDO")}},
                                        this);
    dbgProdutos = grade(QStringLiteral("dbgProdutos"));
    dbgProdutos->setModel(m_gradeProdutos);
    dbgProdutos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgProdutos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Connected after setModel, which gives the view a new selection model.
    connect(dbgProdutos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                // Grid and query follow each other, here and in produtoMudou. Comparing the rows
                // first ends the round trip.
                if (cur.isValid() && cur.row() != dtmBrelvin().qryProdutos.currentRow())
                    dtmBrelvin().qryProdutos.setCurrentRow(cur.row());
            });
    connect(&produtos, &TQuery::currentRowChanged, this, [this] { produtoMudou(); });

    lblPromocao = rotulo(QStringLiteral("lblPromocao"), QStringLiteral("Valor / Data Promocional"));
    lblValorPromocao = rotulo(QStringLiteral("lblValorPromocao"), QString());
    lblDataPromocao = rotulo(QStringLiteral("lblDataPromocao"), QString());
    LblEstoque = rotulo(QStringLiteral("LblEstoque"), QString());
    for (QLabel *l : {lblPromocao, lblValorPromocao, lblDataPromocao, LblEstoque}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Not started here: Muda_Label starts it with the first product shown.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmPesquisaProdutos::Timer1Timer);

    lblQuantidade = rotulo(QStringLiteral("lblQuantidade"), QStringLiteral("Quantidade"));
    edtQuantidade = new QLineEdit(this);
    edtQuantidade->setObjectName(QStringLiteral("edtQuantidade"));
    edtQuantidade->setAlignment(Qt::AlignRight);
    // Up to nine digits and, after a comma, up to three places: "12,5" passes and "1,2345"
    // doesn't. It holds for typing only; setText from code can put in a weight with more places.
    edtQuantidade->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,9}(,[0-9]{0,3})?")), edtQuantidade));
    btnBalanca = botao(QStringLiteral("btnBalanca"), QStringLiteral("F2-Balança"));
    connect(btnBalanca, &QPushButton::clicked, this, &TfrmPesquisaProdutos::btnBalancaClick);

    lblTituloGarcom = rotulo(QStringLiteral("lblTituloGarcom"), QStringLiteral("Garçom"));
    edtGarcom = new QLineEdit(QStringLiteral("000"), this);
    edtGarcom->setObjectName(QStringLiteral("edtGarcom"));
    edtGarcom->setMaxLength(6);
    TauxNumero::InstallKeyNumero(edtGarcom);
    lblGarcom = rotulo(QStringLiteral("lblGarcom"), QString());

    mmObservacao = new QPlainTextEdit(this);
    mmObservacao->setObjectName(QStringLiteral("mmObservacao"));
    mmObservacao->setTabChangesFocus(true);
    mmObservacao->setMaximumHeight(70);
    connect(mmObservacao, &QPlainTextEdit::textChanged, this, [this] {
        // Kitchen notes are upper case and short: what is typed beyond the limit is dropped.
        const QString t = mmObservacao->toPlainText();
        const QString u = t.toUpper().left(kMaxObservacao);
        // setPlainText below fires this handler again; the second pass finds the text already
        // converted and stops here.
        if (t == u)
            return;
        // setPlainText puts the cursor back at the start, so the position is restored, held within
        // the shortened text. One character typed at the end of a full note gives position 101,
        // cut to 100.
        const int pos = std::min(mmObservacao->textCursor().position(), static_cast<int>(u.size()));
        mmObservacao->setPlainText(u);
        QTextCursor c = mmObservacao->textCursor();
        c.setPosition(pos);
        mmObservacao->setTextCursor(c);
    });

    m_gradeAdicionais = new TColunasGrade(*FDMemTable1,
                                          {{QStringLiteral("NOMEADICIONAL"), QStringLiteral("ADICIONAL"), false,
                                            kClSkyBlue},
                                           {QStringLiteral("VALORADICIONAL"), QStringLiteral("VALOR"), false,
                                            kClSkyBlue},
                                           {QStringLiteral("QUANTIDADE"), QStringLiteral("QTDE"), true}},
                                          this);
    dbgParcela = grade(QStringLiteral("dbgParcela"));
    // Replaces the whole-row selection set by grade(), because here the user works on single
    // quantity cells.
    dbgParcela->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbgParcela->setModel(m_gradeAdicionais);
    dbgParcela->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed);
    dbgParcela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    btnAdicional = botao(QStringLiteral("btnAdicional"), QStringLiteral("F3-Incluir Item"));
    connect(btnAdicional, &QPushButton::clicked, this, &TfrmPesquisaProdutos::btnAdicionalClick);

    TQuery &itens = dtmBrelvin().qryMesaItem;
    // The column numbers are used elsewhere: 0 and 1 by TDesenhoItem and DbgItemCellClick, 2 as
    // the cell CarregarItensMesa goes to, 3 for the stretch. Moving a column means changing those
    // too.
    m_gradeItens = new TColunasGrade(itens,
                                     {{QStringLiteral("IMPRIMIR"), QStringLiteral("IMP")},
                                      {QString(), QStringLiteral("OBS")},
                                      {QStringLiteral("COD_PRODUTO"), QStringLiteral("CODIGO")},
                                      {QStringLiteral("NOMEPROD"), QStringLiteral("NOMEPROD")},
                                      {QStringLiteral("QUANTIDADE"), QStringLiteral("QUANT.")},
                                      {QStringLiteral("VLR_UNITARIO"), QStringLiteral("VL. UNITÁRIO")},
                                      {QStringLiteral("SUB_TOTAL"), QStringLiteral("SUB_TOTAL")},
                                      {QStringLiteral("VLR_ADICIONAL"), QStringLiteral("VLR_ADICIONAL")},
                                      {QStringLiteral("NOME_GARCON"), QStringLiteral("GARCON")},
                                      {QStringLiteral("VLR_TOTAL"), QStringLiteral("VL.TOTAL")}},
                                     this);
    DbgItem = grade(QStringLiteral("DbgItem"));
    DbgItem->setModel(m_gradeItens);
    DbgItem->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbgItem->setItemDelegate(new TDesenhoItem(DbgItem));
    DbgItem->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    connect(DbgItem, &QTableView::clicked, this, &TfrmPesquisaProdutos::DbgItemCellClick);
    connect(DbgItem->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [](const QModelIndex &cur) {
                TQuery &q = dtmBrelvin().qryMesaItem;
                if (cur.isValid() && cur.row() != q.currentRow())
                    q.setCurrentRow(cur.row());
            });
    connect(&itens, &TQuery::currentRowChanged, this, [this](int row) {
        // Keeps the column the user was in; the column is -1 while the grid has no current cell,
        // hence the lower bound of 0.
        if (row >= 0 && DbgItem->currentIndex().row() != row)
            DbgItem->setCurrentIndex(m_gradeItens->index(row, std::max(0, DbgItem->currentIndex().column())));
    });

    btnExcluirTodosItens = botao(QStringLiteral("btnExcluirTodosItens"), QStringLiteral("F10 - Deleta Item"));
    btnMarcaDesmarca = botao(QStringLiteral("btnMarcaDesmarca"), QStringLiteral("F11 - Marcar/Desmancar "));
    btnImprimir = botao(QStringLiteral("btnImprimir"), QStringLiteral("Imprimir"));
    btnFechar = botao(QStringLiteral("btnFechar"), QStringLiteral("F1-Fechar"));
    connect(btnExcluirTodosItens, &QPushButton::clicked, this, &TfrmPesquisaProdutos::btnExcluirTodosItensClick);
    connect(btnMarcaDesmarca, &QPushButton::clicked, this, &TfrmPesquisaProdutos::btnMarcaDesmarcaClick);
    connect(btnImprimir, &QPushButton::clicked, this, &TfrmPesquisaProdutos::btnImprimirClick);
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);

    // Layout: the search on the left, the entry in the middle, the table's lines below.
    auto *topo = new QHBoxLayout;
    topo->addWidget(lblNrMesa);
    topo->addStretch();
    topo->addWidget(lbTot);

    auto *busca = new QHBoxLayout;
    busca->addWidget(RgpPesqProd);
    busca->addWidget(RgpPesq);
    auto *campoBusca = new QVBoxLayout;
    campoBusca->addWidget(Label_pesquisa);
    campoBusca->addWidget(edtPesquisa);
    campoBusca->addWidget(LblEstoque);
    auto *promo = new QHBoxLayout;
    promo->addWidget(lblPromocao);
    promo->addWidget(lblValorPromocao);
    promo->addWidget(lblDataPromocao);
    promo->addStretch();
    campoBusca->addLayout(promo);
    campoBusca->addStretch();
    busca->addLayout(campoBusca, 1);

    auto *entrada = new QHBoxLayout;
    auto *qtd = new QVBoxLayout;
    qtd->addWidget(lblQuantidade);
    qtd->addWidget(edtQuantidade);
    qtd->addWidget(btnBalanca);
    qtd->addWidget(lblTituloGarcom);
    qtd->addWidget(edtGarcom);
    qtd->addWidget(lblGarcom);
    qtd->addStretch();
    entrada->addLayout(qtd);
    auto *obs = new QVBoxLayout;
    obs->addWidget(new QLabel(QStringLiteral("Observação"), this));
    obs->addWidget(mmObservacao);
    obs->addWidget(dbgParcela, 1);
    obs->addWidget(btnAdicional);
    entrada->addLayout(obs, 1);

    auto *meio = new QHBoxLayout;
    auto *esquerda = new QVBoxLayout;
    esquerda->addLayout(busca);
    esquerda->addWidget(dbgProdutos, 1);
    meio->addLayout(esquerda, 3);
    meio->addLayout(entrada, 2);

    auto *botoes = new QHBoxLayout;
    for (QPushButton *b : {btnExcluirTodosItens, btnMarcaDesmarca, btnImprimir})
        botoes->addWidget(b);
    botoes->addStretch();
    botoes->addWidget(btnFechar);

    auto *tudo = new QVBoxLayout(this);
    tudo->addLayout(topo);
    tudo->addLayout(meio, 3);
    tudo->addWidget(DbgItem, 2);
    tudo->addLayout(botoes);

    // Follows the order of the entry; Tab passes over fields that are still disabled.
    setTabOrder(edtPesquisa, dbgProdutos);
    setTabOrder(dbgProdutos, edtQuantidade);
    setTabOrder(edtQuantidade, btnBalanca);
    setTabOrder(btnBalanca, edtGarcom);
    setTabOrder(edtGarcom, mmObservacao);
    setTabOrder(mmObservacao, dbgParcela);
    setTabOrder(dbgParcela, btnAdicional);
    setTabOrder(btnAdicional, DbgItem);
    setTabOrder(DbgItem, btnExcluirTodosItens);
    setTabOrder(btnExcluirTodosItens, btnMarcaDesmarca);
    setTabOrder(btnMarcaDesmarca, btnImprimir);
    setTabOrder(btnImprimir, btnFechar);

    for (QWidget *w : {static_cast<QWidget *>(edtPesquisa), static_cast<QWidget *>(edtQuantidade),
                       static_cast<QWidget *>(edtGarcom), static_cast<QWidget *>(dbgProdutos),
                       static_cast<QWidget *>(DbgItem)})
        w->installEventFilter(this);

    // The entry fields open one at a time, as the sequence reaches them.
    for (QWidget *w : {static_cast<QWidget *>(edtQuantidade), static_cast<QWidget *>(btnBalanca),
                       static_cast<QWidget *>(edtGarcom), static_cast<QWidget *>(mmObservacao),
                       static_cast<QWidget *>(btnAdicional)})
        w->setEnabled(false);
    // The note is the exception and is open from the start, so it can be written before a product
    // is chosen.
    mmObservacao->setEnabled(true);
    recriarAdicionais();
}

// ---- Opening

void TfrmPesquisaProdutos::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_mostrado)
        return;
    // Set before FormShow runs, so a window shown again keeps the entry in progress and a failed
    // opening is not repeated.
    m_mostrado = true;
    protegido([this] { FormShow(); });
}

void TfrmPesquisaProdutos::FormShow()
{
    // Entry 1 of kCampos, the search by name, is the starting order.
    escolherCampo(1);
    for (QLabel *l : {lblPromocao, lblValorPromocao, lblDataPromocao, LblEstoque})
        l->hide();
    dbgProdutos->setEnabled(false);
    edtPesquisa->clear();
    // The shared query may still hold what an earlier search found.
    dtmBrelvin().qryProdutos.close();
    dbgParcela->setEnabled(false);

    CarregarItensMesa();
    if (!dtmBrelvin().qryMesaItem.isEmpty()) {
        habilitarLinhas(true);
        DbgItem->show();
        // Opening the window ticks all the lines of the table for the next production print,
        // including any that were unticked before.
        pedido().marcarTodas(true);
        // Every line is ticked now, so the mark-all toggle's next press unticks them.
        MesaItem.bImprimir = true;
        // The marks were changed in the database, so the list is read again for the grid to show
        // them.
        CarregarItensMesa();
    } else {
        habilitarLinhas(false);
        DbgItem->hide();
    }

    const bool entrega = EhEntrega(iCodMesa);
    // Table 7 reads "Mesa 007".
    lblNrMesa->setText((entrega ? QStringLiteral("Nº da Entrega ") : QStringLiteral("Mesa ")) +
                       FormatFloat(QStringLiteral("000"), iCodMesa));
    // A delivery has no waiter step.
    lblTituloGarcom->setVisible(!entrega);
    edtGarcom->setVisible(!entrega);
    lblGarcom->setVisible(!entrega);
    recriarAdicionais();
    focar(edtPesquisa);
}

// ---- Small pieces

void TfrmPesquisaProdutos::focar(QWidget *w)
{
    // Enabling comes first because Qt gives no focus to a disabled widget. The reason used next
    // tells eventFilter that the user did not make this move.
    w->setEnabled(true);
    w->setFocus(Qt::OtherFocusReason);
}

void TfrmPesquisaProdutos::recusarQuantidade()
{
    dialogs().warning(QStringLiteral("Quantidade invalida"));
    focar(edtQuantidade);
    edtQuantidade->selectAll();
    // Refused as the focus left it, the field finishes losing the focus after this and drops the selection:
    // it is selected again once the focus has settled ("0,000" takes no further digit).
    QTimer::singleShot(0, edtQuantidade, [this] {
        // By the time this runs the user may have gone elsewhere, and then the selection is left
        // alone.
        if (edtQuantidade->hasFocus())
            edtQuantidade->selectAll();
    });
}

// The line grid and its three buttons are closed while an entry is under way and opened again on
// return to the search. F10 and F11 test the same buttons, so this governs the keys as well.
void TfrmPesquisaProdutos::habilitarLinhas(bool ligado)
{
    for (QWidget *w : {static_cast<QWidget *>(DbgItem), static_cast<QWidget *>(btnExcluirTodosItens),
                       static_cast<QWidget *>(btnMarcaDesmarca), static_cast<QWidget *>(btnImprimir)})
        w->setEnabled(ligado);
}

void TfrmPesquisaProdutos::recriarAdicionais()
{
    // AbreAdicional and PesquisaAdicional append their values in this column order, and
    // linhaDigitada reads them back by these names.
    FDMemTable1->defineFields({QStringLiteral("CODIGO"), QStringLiteral("NOMEADICIONAL"),
                               QStringLiteral("VALORADICIONAL"), QStringLiteral("QUANTIDADE")});
    FDMemTable1->setDisplayFormat(QStringLiteral("VALORADICIONAL"), QStringLiteral(",##0.000"));
}

void TfrmPesquisaProdutos::SomaItem()
{
    // The total comes from the database, not from adding up the grid, so it counts lines from
    // other workstations too.
    MesaItem.rValorTotal = pedido().total();
    lbTot->show();
    lbTot->setText(mascaraTotal(MesaItem.rValorTotal));
}

void TfrmPesquisaProdutos::LimpaVariaveis()
{
    edtPesquisa->clear();
    // The quantity is not cleared, only rewritten in its mask: "2" becomes "2,000". For a delivery
    // btnAdicionalClick has set it to zero before this call.
    edtQuantidade->setText(FormatFloat(QStringLiteral(",##0.000"), TauxNumero::StrToFloatAux(edtQuantidade->text())));
    // Reads back as 0, which leaves the next line to the table's own waiter.
    edtGarcom->setText(QStringLiteral("000"));
    lblGarcom->clear();
    mmObservacao->clear();
    MesaItem.iSequencia = 0;
    MesaItem.iSequenciaAdicional = 0;
}

// Rereads the lines and goes to the last one, the newest, since they come in the order they were
// launched. A database error raises, so it is called inside protegido.
void TfrmPesquisaProdutos::CarregarItensMesa()
{
    TQuery &q = dtmBrelvin().qryMesaItem;
    TPedido::abrirLinhas(q, iCodMesa);
    q.last();
    if (!q.isEmpty())
        DbgItem->setCurrentIndex(m_gradeItens->index(q.currentRow(), 2));
}

void TfrmPesquisaProdutos::atualizarPlacar()
{
    bAlterado = true;
    // The board behind this window shows the same number: the nearest one that can rebuild itself does.
    const QByteArray metodo = EhEntrega(iCodMesa) ? QByteArrayLiteral("CriarEntrega()")
                                                  : QByteArrayLiteral("CriarMesas()");
    // Goes up the chain of parents by method name, so this window needs no knowledge of the
    // board's class.
    for (QObject *o = parent(); o; o = o->parent()) {
        if (o->metaObject()->indexOfMethod(metodo.constData()) >= 0) {
            // indexOfMethod wants the signature, invokeMethod the bare name: "CriarMesas()" is cut
            // at the parenthesis to "CriarMesas".
            QMetaObject::invokeMethod(o, metodo.left(metodo.indexOf('(')).constData());
            break;
        }
    }
    // The table list is brought up to date only where it is already open.
    TQuery &mesas = dtmBrelvin().qryMesas;
    if (mesas.active())
        mesas.open();
}

// ---- Search

void TfrmPesquisaProdutos::escolherCampo(int item)
{
    // The index must be 0 to 3; callers pass a radio button's position, a key from F4 to F7
    // counted from F4, or a step of the F2 cycle.
    const CampoPesquisa &c = kCampos[item];
    m_campos[item]->setChecked(true);
    Label_pesquisa->setText(QString::fromUtf16(c.rotulo));
    // This name goes into the search statement, so it must come from kCampos and not from anything
    // typed.
    sCampoPesquisaProduto = QString::fromLatin1(c.coluna);
    edtPesquisa->setMaxLength(c.tamanho);
    // A text order accepts any character, so a digits-only check from the previous order has to
    // go.
    edtPesquisa->setValidator(nullptr);
    if (c.soDigitos)
        edtPesquisa->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtPesquisa));
    // Text typed for one column means nothing in another; the column is already switched when this
    // clears it.
    edtPesquisa->clear();
    focar(edtPesquisa);
}

void TfrmPesquisaProdutos::edtPesquisaChange(const QString &text)
{
    const QString upper = text.toUpper();
    if (upper != text) {
        const int pos = edtPesquisa->cursorPosition();
        // The nested call does the search, so this one returns after putting the cursor back where
        // the user was typing.
        edtPesquisa->setText(upper); // comes back here with the upper-case text
        edtPesquisa->setCursorPosition(pos);
        return;
    }
    // An empty text would make the pattern "%" or "%%", which matches the whole catalogue.
    if (text.trimmed().isEmpty())
        return;
    // For "COCA" the three forms give "COCA%" at the start, "%COCA%" in the middle and "%COCA" at
    // the end.
    QString padrao;
    if (m_formas[1]->isChecked())
        padrao = u'%' + text + u'%';
    else if (m_formas[2]->isChecked())
        padrao = u'%' + text;
    else
        padrao = text + u'%';
    protegido([&] { dtmBrelvin().GetProdutoByField(sCampoPesquisaProduto, padrao); });
    // Goes to the first product found, so Enter in the search field takes that one unless the user
    // moves.
    if (!dtmBrelvin().qryProdutos.isEmpty())
        dbgProdutos->setCurrentIndex(m_gradeProdutos->index(0, 1));
}

// Runs whenever the product query changes row, whether through the grid, the arrow keys or a new
// search, and brings grid, labels and colours into line with it.
void TfrmPesquisaProdutos::produtoMudou()
{
    TQuery &q = dtmBrelvin().qryProdutos;
    const int row = q.currentRow();
    if (row >= 0 && dbgProdutos->currentIndex().row() != row)
        dbgProdutos->setCurrentIndex(m_gradeProdutos->index(row, 1));
    Muda_Label();
    // Comes after Muda_Label, which has just given a product without stock its ordinary blue;
    // while the user steps through the list that is replaced by aqua.
    const bool setas = m_setas || dbgProdutos->hasFocus();
    if (setas && row >= 0 && q.field(QStringLiteral("SALDO_ATU")).asFloat() <= 0)
        pintarColunaNome(TColors::clAqua);
}

// Colours the column as a whole, so the colour speaks for the current product and is set again at
// each change of row.
void TfrmPesquisaProdutos::pintarColunaNome(int tcolor) { m_gradeProdutos->setCor(1, tcolor); }

double TfrmPesquisaProdutos::precoAtual() const { return precoDe(dtmBrelvin().qryProdutos); }

void TfrmPesquisaProdutos::Muda_Label()
{
    const TQuery &q = dtmBrelvin().qryProdutos;
    // Without a current product there are no fields to read; the column goes back to white and the
    // labels are left as they are.
    if (!q.active() || q.currentRow() < 0) {
        pintarColunaNome(TColors::clWhite);
        return;
    }
    // On a timer already running this begins a new full second, so the colour holds for a moment
    // after each move.
    Timer1->start();
    const bool promocao = emPromocao(q);
    if (promocao) {
        // The texts are filled only during a promotion; otherwise the labels are hidden below and
        // their old contents don't matter.
        lblValorPromocao->setText(TValidStr::FormatUnt(q.field(QStringLiteral("PRECO_PROMOCAO")).asFloat()));
        lblDataPromocao->setText(q.field(QStringLiteral("DATA_PROMOCAO")).asDate().toString(QStringLiteral("dd/MM/yy")));
    }
    for (QLabel *l : {lblPromocao, lblValorPromocao, lblDataPromocao})
        l->setVisible(promocao);

    const double s = q.field(QStringLiteral("SALDO_ATU")).asFloat();
    pintarColunaNome(s <= 0 ? kClSkyBlue : TColors::clWhite);
    // A stock above 0 and up to 1 is as short as one between 1 and 3: it gets the same warning instead of
    // keeping whatever the previous product showed.
    if (s > 0 && s < 3) {
        LblEstoque->setText(QStringLiteral("Produto Com Estoque Minimo"));
        LblEstoque->show();
    }
    if (s == 0) {
        LblEstoque->setText(QStringLiteral("Produto Com Estoque Zerado"));
        LblEstoque->show();
    }
    if (s > 2)
        LblEstoque->hide();
    if (s < 0) {
        LblEstoque->setText(QStringLiteral("Produto Com Estoque Negativo"));
        LblEstoque->show();
    }
}

void TfrmPesquisaProdutos::Timer1Timer()
{
    // Swaps red and teal at each tick, which makes the stock and promotion labels blink.
    m_corPisca = m_corPisca == TColors::clRed ? TColors::clTeal : TColors::clRed;
    for (QLabel *l : {LblEstoque, lblPromocao, lblValorPromocao, lblDataPromocao})
        setCorFonte(l, m_corPisca);
    LblEstoque->setFixedWidth(560);
}

void TfrmPesquisaProdutos::moverProduto(bool proximo)
{
    TQuery &q = dtmBrelvin().qryProdutos;
    // The focus is still in the search field during the move; this flag lets produtoMudou treat it
    // as stepping through the list.
    m_setas = true;
    if (!q.isEmpty()) {
        if (proximo)
            q.next();
        else
            q.prior();
    }
    // Called outright, so labels and colour are brought up to date even where the list is empty
    // and no row changes.
    produtoMudou();
    m_setas = false;
    // From here on the arrow keys act on the grid itself, since teclaPrevia steps in only while
    // the search field has the focus.
    focar(dbgProdutos);
}

// ---- Entry sequence

void TfrmPesquisaProdutos::aceitarProduto(bool daPesquisa)
{
    TQuery &produtos = dtmBrelvin().qryProdutos;
    // Enter in the search field with nothing found is answered with a message; Enter in the grid
    // without a row does nothing, by the test further down.
    if (daPesquisa && (!produtos.active() || produtos.isEmpty())) {
        dialogs().warning(pedido().mensagem(TSituacaoPedido::SemProduto));
        focar(edtPesquisa);
        edtQuantidade->setEnabled(false);
        habilitarLinhas(false);
        DbgItem->hide();
        return;
    }
    if (produtos.currentRow() < 0)
        return;
    // The product is fixed here. linhaDigitada uses this code and not the grid's current row, so
    // moving through the products later doesn't change the line being entered.
    iCodigoVerificar = produtos.field(QStringLiteral("CODIGO")).asInteger();
    TRespostaPedido r;
    // When the check itself fails, the sequence stays where it was and Enter can be pressed again.
    if (!protegido([&] { r = pedido().conferirProduto(iCodigoVerificar); }))
        return;
    // A product gone from the catalogue meanwhile is told when the line is included.
    if (r.eSituacao == TSituacaoPedido::Adicional) {
        // Drops the search result too, so the refused add-on can't be picked again from the list.
        produtos.close();
        dialogs().warning(r.sMensagem);
        edtPesquisa->clear();
        focar(edtPesquisa);
        return;
    }
    edtQuantidade->setEnabled(true);
    // Starts at zero, a value Enter refuses, so a quantity has to be typed or weighed for each
    // product.
    edtQuantidade->setText(FormatFloat(QStringLiteral(",##0.000"), 0));
    focar(edtQuantidade);
    edtQuantidade->selectAll();
    if (daPesquisa) {
        DbgItem->setEnabled(false);
        habilitarLinhas(false);
    }
}

// Answers whether the entry may go on. Called on Enter, when the user leaves the field by mouse or
// Tab, and again before the include. No waiter counts as valid; a code that isn't registered
// brings the focus back to the field.
bool TfrmPesquisaProdutos::conferirGarcom()
{
    const QString texto = edtGarcom->text().trimmed();
    if (texto.isEmpty()) {
        lblGarcom->clear();
        return true;
    }
    bool ok = false;
    const int codigo = texto.toInt(&ok);
    // "007" is looked up as waiter 7, while "000" becomes "0" and means no waiter.
    if (!ok || codigo <= 0) {
        edtGarcom->setText(QStringLiteral("0"));
        return true;
    }
    TRespostaPedido r;
    QString nome;
    // A database error has been shown by protegido; false holds the entry here without a second
    // message.
    if (!protegido([&] { r = pedido().conferirGarcom(codigo, &nome); }))
        return false;
    if (r.ok()) {
        lblGarcom->setText(nome);
        return true;
    }
    dialogs().warning(r.sMensagem);
    focar(edtGarcom);
    edtGarcom->selectAll();
    return false;
}

void TfrmPesquisaProdutos::abrirConsultaGarcom()
{
    lblGarcom->clear();
    QVariantMap saida;
    if (WindowOpener::open(QStringLiteral("TfrmConsGarcon"), this, {}, &saida) != QDialog::Accepted)
        return;
    // The lookup window leaves the chosen waiter as the current row of this shared query. When the
    // query has no row, the code from the outputs is used, without a name.
    const TQuery &v = dtmBrelvin().qryVendedor;
    if (v.active() && v.currentRow() >= 0) {
        edtGarcom->setText(FormatFloat(QStringLiteral("000"), v.field(QStringLiteral("CODIGO")).asInteger()));
        lblGarcom->setText(v.field(QStringLiteral("NOME")).asString());
    } else if (saida.contains(QStringLiteral("CODIGO"))) {
        edtGarcom->setText(FormatFloat(QStringLiteral("000"), saida.value(QStringLiteral("CODIGO")).toInt()));
    }
}

bool TfrmPesquisaProdutos::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type tipo = event->type();
    // Closing a message box gives the focus back to the field it was shown over; passing that on
    // would repeat the very check that raised the message.
    if ((tipo == QEvent::FocusIn || tipo == QEvent::FocusOut) && !focoDoUsuario(event))
        return QDialog::eventFilter(watched, event);
    if (tipo == QEvent::FocusIn) {
        if (watched == edtQuantidade) {
            btnBalanca->setEnabled(true);
            habilitarLinhas(false);
        } else if (watched == edtPesquisa) {
            // Coming back to the search rereads the lines, which also brings in what other
            // workstations have launched.
            protegido([this] { CarregarItensMesa(); });
            if (!dtmBrelvin().qryMesaItem.isEmpty()) {
                habilitarLinhas(true);
                DbgItem->show();
            }
        } else if (watched == dbgProdutos) {
            Muda_Label();
        }
    } else if (tipo == QEvent::FocusOut) {
        if (watched == DbgItem) {
            // The list may be showing the add-ons stored with the clicked line. linhaDigitada
            // takes whatever rows are there, so they must not remain for the next line.
            FDMemTable1->emptyTable();
        } else if (saidaDoUsuario(event) && watched == edtGarcom && edtGarcom->isEnabled()) {
            // The answer isn't needed, as a refusal has already moved the focus back. The
            // isEnabled() test matters because Qt passes on the focus of a field being disabled as
            // if Tab had been pressed.
            conferirGarcom();
        } else if (saidaDoUsuario(event) && watched == edtQuantidade && edtQuantidade->isEnabled() &&
                   TauxNumero::StrToFloatAux(edtQuantidade->text()) <= 0) {
            recusarQuantidade();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Sees the keys before the widget they are meant for. True means the key has been dealt with here,
// false leaves it to the widget.
bool TfrmPesquisaProdutos::teclaPrevia(QWidget *target, QKeyEvent *key)
{
    const int k = key->key();
    // The keypad's Enter carries a modifier of its own, which is left out of this test, so it
    // counts as a bare Enter.
    const bool semModificador = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    QWidget *foco = QApplication::focusWidget();
    switch (k) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        if (foco == edtPesquisa) {
            // In the search field Page Up and Page Down move by a single product, like the arrows.
            moverProduto(k == Qt::Key_Down || k == Qt::Key_PageDown);
            return true;
        }
        return false;
    case Qt::Key_F1:
        reject();
        return true;
    case Qt::Key_F2:
        // F2 weighs while the quantity has the focus. Elsewhere it goes to the next search order:
        // code, name, bar code, reference and back to code.
        if (btnBalanca->isEnabled() && foco == edtQuantidade)
            btnBalancaClick();
        else
            escolherCampo((sCampoPesquisaProduto == QLatin1String("REFERENCIA")) ? 0
                          : sCampoPesquisaProduto == QLatin1String("CODIGO") ? 1
                          : sCampoPesquisaProduto == QLatin1String("NOME")   ? 2
                                                                             : 3);
        return true;
    case Qt::Key_F3:
        // Includes the line when the entry has reached its end; before that it opens the waiter
        // lookup, and only from the waiter field.
        if (btnAdicional->isEnabled())
            btnAdicionalClick();
        else if (foco == edtGarcom)
            abrirConsultaGarcom();
        return true;
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
        // F6 gives 2, the bar code. This rests on Qt numbering the function keys in sequence and
        // on the order of kCampos.
        escolherCampo(k - Qt::Key_F4);
        return true;
    case Qt::Key_F10:
        // The handler is called directly, which a disabled button would not prevent, so its state
        // is tested first.
        if (btnExcluirTodosItens->isEnabled())
            btnExcluirTodosItensClick();
        return true;
    case Qt::Key_F11:
        if (btnMarcaDesmarca->isEnabled())
            btnMarcaDesmarcaClick();
        return true;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // Either decimal key gives the decimal comma, as the keypad's key does on any keyboard.
        if (target == edtQuantidade && !edtQuantidade->isReadOnly()) {
            // insert() replaces the selection and goes through the validator, so a second comma is
            // refused.
            edtQuantidade->insert(QStringLiteral(","));
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: {
        const bool enter = k != Qt::Key_Escape;
        // A cell being edited in the add-on list: its value is kept (or dropped on Esc) and the key then
        // counts for the list itself.
        if (target != dbgParcela && dbgParcela->isAncestorOf(target)) {
            // The value must be committed before the editor is closed, or it would be lost. Both
            // slots are protected in the item view, hence the calls by name.
            auto *editor = target;
            if (enter)
                QMetaObject::invokeMethod(dbgParcela, "commitData", Q_ARG(QWidget *, editor));
            QMetaObject::invokeMethod(dbgParcela, "closeEditor", Q_ARG(QWidget *, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
            return enterOuEsc(dbgParcela, enter);
        }
        if (target == mmObservacao && enter && !semModificador) {
            // The note takes its line breaks with Shift or Ctrl; a bare Enter goes on to the add-ons.
            mmObservacao->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        return enterOuEsc(target, enter);
    }
    default:
        return false;
    }
}

bool TfrmPesquisaProdutos::enterOuEsc(QWidget *target, bool enter)
{
    // From here each branch is one step of the entry: Enter goes forward and Esc goes back,
    // opening the field it goes to. A delivery goes straight from quantity to note and back.
    const bool entrega = EhEntrega(iCodMesa);
    if (target == edtPesquisa) {
        if (enter)
            aceitarProduto(true);
        else
            focar(dbgProdutos);
        return true;
    }
    if (target == dbgProdutos) {
        if (enter) {
            aceitarProduto(false);
        } else {
            edtPesquisa->clear();
            focar(edtPesquisa);
        }
        return true;
    }
    if (target == edtQuantidade) {
        if (enter) {
            if (TauxNumero::StrToFloatAux(edtQuantidade->text()) <= 0) {
                recusarQuantidade();
                return true;
            }
            if (entrega) {
                edtGarcom->setEnabled(false);
                focar(mmObservacao);
            } else {
                focar(edtGarcom);
                edtGarcom->selectAll();
                // The quantity, the scale and the note are closed while the waiter is asked; Esc
                // or an accepted waiter opens what comes next.
                edtQuantidade->setEnabled(false);
                btnBalanca->setEnabled(false);
                mmObservacao->setEnabled(false);
            }
        } else {
            btnBalanca->setEnabled(false);
            edtQuantidade->setEnabled(false);
            // Esc in the quantity gives up the product and starts a new search.
            edtPesquisa->clear();
            focar(edtPesquisa);
            DbgItem->setEnabled(false);
            habilitarLinhas(false);
        }
        return true;
    }
    if (target == edtGarcom) {
        if (enter) {
            // conferirGarcom has already shown the message and put the focus back.
            if (!conferirGarcom())
                return true;
            if (TauxNumero::StrToFloatAux(edtQuantidade->text()) == 0)
                edtQuantidade->setEnabled(true);
            focar(mmObservacao);
            edtGarcom->setEnabled(false);
        } else {
            btnBalanca->setEnabled(true);
            focar(edtQuantidade);
            edtQuantidade->selectAll();
            edtGarcom->setEnabled(false);
            habilitarLinhas(false);
        }
        return true;
    }
    if (target == mmObservacao) {
        if (enter) {
            mmObservacao->setEnabled(false);
            focar(dbgParcela);
            // The list is built anew each time the note is left with Enter, so quantities chosen
            // before an Esc back to the note start again at 0. After a failed read the user can
            // still go on to the include.
            protegido([this] { AbreAdicional(); });
        } else if (entrega) {
            edtGarcom->setEnabled(false);
            focar(edtQuantidade);
        } else {
            focar(edtGarcom);
            mmObservacao->setEnabled(false);
            habilitarLinhas(false);
        }
        return true;
    }
    if (target == dbgParcela) {
        if (enter) {
            // Enter in the list only reaches the button; including takes another Enter, or F3.
            focar(btnAdicional);
            habilitarLinhas(false);
        } else {
            focar(mmObservacao);
            btnAdicional->setEnabled(false);
            dbgParcela->setEnabled(false);
            habilitarLinhas(false);
        }
        return true;
    }
    if (target == DbgItem) {
        // The line grid is no step of the entry: the keys only move on, and Esc must not close the window.
        focusNextPrevChild(enter);
        return true;
    }
    if (target == btnAdicional) {
        if (enter) {
            btnAdicionalClick();
        } else {
            btnAdicional->setEnabled(false);
            focar(dbgParcela);
            for (QPushButton *b : {btnExcluirTodosItens, btnMarcaDesmarca, btnImprimir})
                b->setEnabled(false);
        }
        return true;
    }
    // The widget is no step of the entry, so the key is left to it.
    return false;
}

// ---- Add-ons

void TfrmPesquisaProdutos::AbreAdicional()
{
    // Read before the list is emptied, so a database error leaves the list as it was.
    const QList<TAdicionalPedido> oferecidos = pedido().adicionaisOferecidos();
    FDMemTable1->emptyTable();
    for (const TAdicionalPedido &a : oferecidos)
        FDMemTable1->appendRecord({a.iCodigo, a.sNome, a.rValor, a.rQuantidade});
    if (!FDMemTable1->isEmpty()) {
        FDMemTable1->first();
        // Puts the cursor on the first quantity, ready for typing.
        dbgParcela->setCurrentIndex(m_gradeAdicionais->index(0, 2));
    }
}

// Shows the add-ons stored with the clicked line, found by iSeq, in the same list that offers them
// during an entry.
void TfrmPesquisaProdutos::PesquisaAdicional()
{
    if (FDMemTable1->fieldNames().isEmpty())
        recriarAdicionais();
    FDMemTable1->emptyTable();
    const QList<TAdicionalPedido> daLinha = pedido().adicionais(iSeq);
    if (daLinha.isEmpty())
        return;
    for (const TAdicionalPedido &a : daLinha)
        FDMemTable1->appendRecord({a.iCodigo, a.sNome, a.rValor, a.rQuantidade});
    // Stored add-ons are for reading: a disabled list takes no typing, and nothing here would
    // write a change back.
    dbgParcela->setEnabled(false);
}

// ---- Include

TPedido TfrmPesquisaProdutos::pedido() const { return TPedido(dtmBrelvin().ConnBrelvin, iCodMesa); }

// Collects the entry as plain values and checks nothing; btnAdicionalClick and TPedido do that.
TLinhaPedido TfrmPesquisaProdutos::linhaDigitada() const
{
    TLinhaPedido linha;
    linha.iCodProduto = iCodigoVerificar;
    linha.rQuantidade = TauxNumero::StrToFloatAux(edtQuantidade->text());
    // An empty field or "000" gives 0, so the line goes to the table's own waiter.
    linha.iGarcom = edtGarcom->text().trimmed().toInt();
    linha.sObs = mmObservacao->toPlainText();
    // Add-ons left at quantity 0 go along too; incluir writes only those above 0.
    for (int r = 0; r < FDMemTable1->recordCount(); ++r)
        linha.Adicionais.append({FDMemTable1->value(r, QStringLiteral("CODIGO")).toInt(),
                                 FDMemTable1->value(r, QStringLiteral("NOMEADICIONAL")).toString(),
                                 FDMemTable1->value(r, QStringLiteral("VALORADICIONAL")).toDouble(),
                                 FDMemTable1->value(r, QStringLiteral("QUANTIDADE")).toDouble()});
    return linha;
}

void TfrmPesquisaProdutos::btnAdicionalClick()
{
    const TPedido ped = pedido();
    const TLinhaPedido linha = linhaDigitada();
    // The code is 0 after a finished include, so a second press ends here instead of storing the
    // line again.
    if (linha.iCodProduto <= 0) {
        dialogs().warning(ped.mensagem(TSituacaoPedido::SemProduto));
        return;
    }
    if (!ped.conferirQuantidade(linha.rQuantidade).ok()) {
        recusarQuantidade();
        return;
    }
    // The waiter step may have been left by mouse: the code is checked again before it is written.
    if (!EhEntrega(iCodMesa) && !conferirGarcom())
        return;

    TRespostaPedido r;
    try {
        // incluir checks product, quantity, waiter and note once more in its own transaction, so
        // the answers below can still come after the checks above have passed.
        r = ped.incluir(linha);
    } catch (const EDatabaseError &e) {
        // Everything stays as typed, so the user can include again.
        dialogs().error(e.message());
        return;
    }
    switch (r.eSituacao) {
    case TSituacaoPedido::Ok:
        break;
    case TSituacaoPedido::SemProduto:
    case TSituacaoPedido::Adicional:
        dialogs().warning(r.sMensagem);
        // The chosen product can't be sold as a line, so the choice is dropped along with the
        // search result.
        voltarAPesquisa();
        return;
    case TSituacaoPedido::MesaFechada:
        dialogs().warning(r.sMensagem);
        // The table was closed at another workstation; the board behind is refreshed before this
        // window goes, so that it shows the table's new state.
        protegido([this] { atualizarPlacar(); });
        reject();
        return;
    case TSituacaoPedido::QuantidadeInvalida:
        recusarQuantidade();
        return;
    case TSituacaoPedido::GarcomInexistente:
    case TSituacaoPedido::NotaLonga:
    case TSituacaoPedido::ItemExcluido:
        // Checked above or held short by the note's own limit.
        dialogs().warning(r.sMensagem);
        return;
    }

    // The line is stored: the entry is over before anything is read again, so that a failed read can not
    // leave the line on the screen ready to be launched twice.
    if (EhEntrega(iCodMesa))
        edtQuantidade->setText(FormatFloat(QStringLiteral(",##0.000"), 0));
    LimpaVariaveis();
    // From here the same entry can't be stored twice, whatever the reads below do.
    iCodigoVerificar = 0;
    focar(edtPesquisa);
    mmObservacao->setEnabled(true);
    btnAdicional->setEnabled(false);
    // incluir has ticked all the lines of the table, so the next F11 has to untick them.
    MesaItem.bImprimir = true;
    habilitarLinhas(true);
    DbgItem->show();
    dbgParcela->setEnabled(false);
    // Clears the add-on quantities, which belonged to the line just stored.
    recriarAdicionais();
    // An error in one of these reads skips the rest and is shown, but the line is already stored
    // and the entry reset.
    protegido([this] {
        atualizarPlacar();
        CarregarItensMesa();
        SomaItem();
    });
}

// Drops the product after a refusal and closes the later steps. The waiter and the note are left
// as typed, for use with the next product chosen.
void TfrmPesquisaProdutos::voltarAPesquisa()
{
    dtmBrelvin().qryProdutos.close();
    iCodigoVerificar = 0;
    for (QWidget *w : {static_cast<QWidget *>(btnAdicional), static_cast<QWidget *>(dbgParcela),
                       static_cast<QWidget *>(edtQuantidade), static_cast<QWidget *>(btnBalanca),
                       static_cast<QWidget *>(edtGarcom)})
        w->setEnabled(false);
    FDMemTable1->emptyTable();
    mmObservacao->setEnabled(true);
    edtPesquisa->clear();
    focar(edtPesquisa);
}

// ---- Delete, marks, print, scale

void TfrmPesquisaProdutos::btnExcluirTodosItensClick()
{
    TQuery &itens = dtmBrelvin().qryMesaItem;
    if (!itens.active() || itens.currentRow() < 0)
        return;
    // Taken before the reload below, which moves the cursor to another line.
    const int seq = itens.field(QStringLiteral("SEQ_PRODUTO")).asInteger();
    TRespostaPedido r;
    const bool ok = protegido([&] {
        const TPedido ped = pedido();
        // The answer isn't tested: when another workstation had already deleted the line, the
        // reload and the new total are needed just the same, and the message tells which case it
        // was.
        r = ped.excluir(seq);
        const double total = ped.total();
        CarregarItensMesa();
        lbTot->show();
        lbTot->setText(mascaraTotal(total));
        atualizarPlacar();
    });
    if (!ok)
        return;
    dialogs().warning(r.sMensagem);
    // Without a line number of at least 1 under the cursor the table has no lines left, so the
    // grid and its buttons are put away.
    if (itens.field(QStringLiteral("SEQ_PRODUTO")).asInteger() < 1) {
        DbgItem->hide();
        habilitarLinhas(false);
    }
}

void TfrmPesquisaProdutos::btnMarcaDesmarcaClick()
{
    protegido([this] {
        const bool marcar = !MesaItem.bImprimir;
        pedido().marcarTodas(marcar);
        // Changed only after the database accepted the marks; after an error the next press tries
        // the same thing again.
        MesaItem.bImprimir = marcar;
        CarregarItensMesa();
    });
}

void TfrmPesquisaProdutos::DbgItemCellClick(const QModelIndex &index)
{
    TQuery &itens = dtmBrelvin().qryMesaItem;
    // The click may carry a row that a reload has since taken away.
    if (!index.isValid() || index.row() >= itens.recordCount())
        return;
    itens.setCurrentRow(index.row());
    // Also tells PesquisaAdicional and the note editor which line is meant.
    iSeq = itens.field(QStringLiteral("SEQ_PRODUTO")).asInteger();
    const bool marcado = itens.field(QStringLiteral("IMPRIMIR")).asString() == QLatin1String("S");
    protegido([&] {
        if (index.column() == 0) {
            const TRespostaPedido r = pedido().marcarLinha(iSeq, !marcado);
            if (!r.ok()) {
                dialogs().warning(r.sMensagem);
                // Another workstation deleted the line; reading the list again removes it from the
                // grid.
                CarregarItensMesa();
                return;
            }
            // Changes the row in place. A full reload would send the cursor to the last line at
            // each tick.
            itens.setValue(QStringLiteral("IMPRIMIR"), marcado ? QStringLiteral("") : QStringLiteral("S"));
            // The mark-all toggle follows the last click: after one line is ticked, F11 unticks
            // them all.
            MesaItem.bImprimir = !marcado;
        }
        PesquisaAdicional();
    });
    // Uses the mark as it was when the cell was clicked, so the editor opens exactly where the
    // word "Obs" was drawn.
    if (index.column() == 1 && marcado) {
        // Moves the cursor off the OBS cell before the editor covers the grid.
        DbgItem->setCurrentIndex(index.siblingAtColumn(2));
        TObsItemBar obs(this);
        obs.iCod = iCodMesa;
        obs.iSeq = iSeq;
        // The result can be ignored, since the editor gives its own messages and no column of this
        // grid shows the note.
        obs.exec();
    }
}

void TfrmPesquisaProdutos::btnImprimirClick()
{
    QVariantMap entrada;
    entrada.insert(QStringLiteral("iCodMesa"), iCodMesa);
    // The print action shows its own messages, so the answer is not looked at here.
    WindowOpener::open(QStringLiteral("TfrmImprimirItens"), this, entrada);
    // Printing can take the mark off a line whose group has no printer; the reload shows the marks
    // as stored.
    protegido([this] { CarregarItensMesa(); });
}

void TfrmPesquisaProdutos::btnBalancaClick()
{
    // A weighed quantity is not typed over for the rest of this visit.
    edtQuantidade->setReadOnly(true);
    // The reading tells the user itself what a failed weighing means; its code never shows as a quantity.
    QVariantMap saida;
    double peso = 0;
    // On -1 the outputs are not read and the weight stays 0. A failed reading reports 0 as well,
    // so both leave an empty quantity.
    if (WindowOpener::open(QStringLiteral("LerBalanca"), this, {}, &saida) != -1)
        peso = saida.value(QStringLiteral("PESO")).toDouble();
    // Below a thousandth the field shows zero, which Enter and the include refuse. A weight of
    // 0.3456 keeps all its places in the field and is stored as 0.35.
    if (peso < 0.001)
        edtQuantidade->setText(FormatFloat(QStringLiteral(",##0.000"), 0));
    else
        // Shown with three places, kept with all it read: the include rounds it.
        edtQuantidade->setText(FloatToStr(peso));
}
