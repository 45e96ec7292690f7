/*
 * Runs the window that closes a table's or delivery's bill: adjustments, split, payments, then the
 * hand-over to recording or printing. FormShow loads the bill once; afterwards the event filter
 * turns focus changes into entrou() and saiu(), which check and reformat the editor and recompute
 * the total. Keys take another path, through teclaJanela() and teclaEditor(), and mostly move the
 * focus, so the same exits run. The editors hold the figures: Totaliza() reads them back into
 * Valores and Parcela, and the payments live in the rows of cdsRecTemp. The record button is the
 * shared gate: a change that unsettles the bill disables it, and pedeGravacao() checks again
 * before recording.
 */
#include "untFinalizarMesa.h"

#include "Lib.h"
#include "checkoutglobais.h"
#include "checkoutvalores.h"
#include "conta.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "keypreview.h"
#include "tcolor.h"
#include "untImpressorasFD.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

using CheckoutValores::kZero;
using CheckoutValores::valor;

// The constructor initialises each window's onGravaVenda and onImprimirParcial from these two
// defaults, so replacing a default must happen before the window is built.
TfrmFinalizarMesa::Handler TfrmFinalizarMesa::gravaVendaPadrao = [](TfrmFinalizarMesa &f) { f.FinalizaVenda(); };
TfrmFinalizarMesa::Handler TfrmFinalizarMesa::imprimirParcialPadrao = [](TfrmFinalizarMesa &f) {
    f.ImprimeParcial();
};

namespace {

// The bill total always shows its currency, also after an adjustment or a removed payment.
const QString kMaskTotalRS = QStringLiteral("R$ ###,###,#0.00");

// A grouped number with 2 places right-aligned in 10 characters, as the split and the covers show it.
QString largura10(double v)
{
    // Padding is with spaces on the left: 25 becomes five spaces and "25,00". A longer number is
    // not cut, and whoever reads the text back has to cope with the spaces.
    return FormatFloatDigits(v, 2).rightJustified(10);
}

// The instalments as their grid shows them: only the due date can be typed over.
class GradeParcelas : public QIdentityProxyModel
{
public:
    // Keeps a reference to the table besides the source model, because editing goes through the
    // table's own current row and field names.
    GradeParcelas(TQuery &parcelas, QObject *parent) : QIdentityProxyModel(parent), m_parcelas(parcelas)
    {
        setSourceModel(&parcelas);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The column is looked up by field name on each call, so the rule does not depend on where
        // DT_VENCTO stands among the fields.
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        if (index.isValid() && index.column() == m_parcelas.fieldIndex(QStringLiteral("DT_VENCTO")))
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Returning false makes the view drop the edit, so a blank or impossible date leaves the
        // instalment's old due date in place.
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !value.toDate().isValid())
            return false;
        // setValue() writes to the table's current row, not to the index being edited, so the row
        // has to be moved first.
        m_parcelas.setCurrentRow(index.row());
        m_parcelas.setValue(QStringLiteral("DT_VENCTO"), value.toDate());
        return true;
    }

private:
    TQuery &m_parcelas;
};

// Only an editor that can be typed in is coloured: a disabled one keeps the look of a disabled control, even
// when it was disabled while it had the focus.
void pinta(QWidget *w, int tcolor)
{
    // Only the Active and Inactive colour groups are set. The Disabled group keeps its own base
    // colour, which is what gives a disabled editor its usual look.
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::Base, fromTColor(tcolor));
    p.setColor(QPalette::Inactive, QPalette::Base, fromTColor(tcolor));
    w->setPalette(p);
}

} // namespace

// The order matters: montaTela() creates the widgets and sets the grids' models, and
// ligaEditores() then uses those pointers and the selection models that exist only once a model is
// set. The bill itself is not read here but on the first show, which leaves the caller time to set
// iNrMesa.
TfrmFinalizarMesa::TfrmFinalizarMesa(QWidget *parent)
    : QDialog(parent), qryMoedas(dtmBrelvin().ConnBrelvin), cdsRecTemp(dtmBrelvin().ConnBrelvin),
      onGravaVenda(gravaVendaPadrao), onImprimirParcial(imprimirParcialPadrao)
{
    setObjectName(QStringLiteral("frmFinalizarMesa"));
    setWindowTitle(QStringLiteral("Finalizaçao de Mesa"));
    montaTela();
    ligaEditores();
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) {
        // Combinations with Ctrl or Alt are left to Qt, so that shortcuts such as Ctrl+C in an
        // editor keep working.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        return teclaJanela(alvo, e->key());
    });

    // FormCreate: the receipt printer starts as printer 1.
    CheckoutGlobais::sNrImpressora = QStringLiteral("1");
    try {
        Label_path->setText(TValidStr::Retorna_PathImpre(CheckoutGlobais::sNrImpressora));
    } catch (const EDatabaseError &) {
        // Without a printer table the path stays blank; printing reports it when it is tried.
    }
}

TfrmFinalizarMesa::~TfrmFinalizarMesa() = default;

// Builds all widgets first and lays them out at the end. The object names are the member names, so
// a widget can be found by name from outside.
void TfrmFinalizarMesa::montaTela()
{
    const auto rotulo = [this](const char *nome, const QString &texto = QString()) {
        auto *l = new QLabel(texto, this);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    const auto editor = [this](const char *nome) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nome));
        e->setAlignment(Qt::AlignRight);
        e->setText(kZero);
        return e;
    };
    const auto grade = [this](const char *nome) {
        auto *g = new QTableView(this);
        g->setObjectName(QString::fromLatin1(nome));
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        // A grid is read-only unless its owner says otherwise; the instalment grid gets its own
        // trigger further down.
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        // Without this Tab would walk from cell to cell and never leave the grid.
        g->setTabKeyNavigation(false);
        return g;
    };

    lblTitulo = rotulo("lblTitulo");
    QFont titulo = lblTitulo->font();
    titulo.setBold(true);
    titulo.setPointSize(titulo.pointSize() + 6);
    lblTitulo->setFont(titulo);
    lblTitulo->setAutoFillBackground(true);
    QPalette barra = lblTitulo->palette();
    barra.setColor(QPalette::Window, fromTColor(5586950));
    barra.setColor(QPalette::WindowText, fromTColor(TColors::clWhite));
    lblTitulo->setPalette(barra);
    Label7 = rotulo("Label7");

    edtCodClie = editor("edtCodClie");
    edtCodClie->setAlignment(Qt::AlignLeft);
    edtCodClie->clear();
    lblNomeCliente = rotulo("lblNomeCliente");
    edtSubTotal = editor("edtSubTotal");
    edtSubTotal->setReadOnly(true);
    // A figure that is only displayed takes no focus, so neither a click nor Tab can make it the
    // current editor.
    edtSubTotal->setFocusPolicy(Qt::NoFocus);
    edtTaxaPorce = editor("edtTaxaPorce");
    edtTaxaValor = editor("edtTaxaValor");
    edtDesctoPorcen = editor("edtDesctoPorcen");
    edtDesctoValor = editor("edtDesctoValor");
    edtCouvertQtde = editor("edtCouvertQtde");
    edtCouvertQtde->setText(QStringLiteral("0"));
    edtVlrCouvert = editor("edtVlrCouvert");
    edtVlrEntrega = editor("edtVlrEntrega");
    edtDividir = editor("edtDividir");
    edtDividir->setText(QStringLiteral("0"));
    LbDiv = rotulo("LbDiv", kZero);
    LbTotGeral = rotulo("LbTotGeral", kZero);
    QFont grande = LbTotGeral->font();
    grande.setBold(true);
    grande.setPointSize(grande.pointSize() + 8);
    LbTotGeral->setFont(grande);
    edtComissao = editor("edtComissao");
    Label_path = rotulo("Label_path");

    GroupBoxSenha = new QGroupBox(QStringLiteral("SENHA GERENTE"), this);
    GroupBoxSenha->setObjectName(QStringLiteral("GroupBoxSenha"));
    EdtSenha = new QLineEdit(GroupBoxSenha);
    EdtSenha->setObjectName(QStringLiteral("EdtSenha"));
    EdtSenha->setMaxLength(4);
    EdtSenha->setEchoMode(QLineEdit::Password);
    EdtSenha->setText(QStringLiteral("0000"));
    auto *caixaSenha = new QHBoxLayout(GroupBoxSenha);
    caixaSenha->addWidget(EdtSenha);

    DbgMoeda = grade("DbgMoeda");
    // The model has to be set here because ligaEditores() connects to the grid's selection model.
    // Setting another model later would replace that selection model and lose the connection.
    DbgMoeda->setModel(&qryMoedas);
    EdtDcto = new QLineEdit(this);
    EdtDcto->setObjectName(QStringLiteral("EdtDcto"));
    EdtDcto->setMaxLength(15);
    edtValorParcela = editor("edtValorParcela");
    lblTroco = rotulo("lblTroco", QStringLiteral("Vlr. Troco:"));
    edtTroco = editor("edtTroco");
    edtTroco->setReadOnly(true);
    edtTroco->setFocusPolicy(Qt::NoFocus);
    dbgParcela = grade("dbgParcela");
    dbeVlrPago = rotulo("dbeVlrPago", kZero);
    Label_F4 = rotulo("Label_F4", QStringLiteral("F5-Alterar"));
    Label_F5 = rotulo("Label_F5", QStringLiteral("F6-Sair    "));

    btnGravaVenda = new QPushButton(QStringLiteral("F9 - Grava Venda"), this);
    btnGravaVenda->setObjectName(QStringLiteral("btnGravaVenda"));
    btnGravaVenda->setEnabled(false);
    // Inside a QDialog a push button is auto-default, and Enter in an editor would press it. Here
    // Enter moves to the next editor instead.
    btnGravaVenda->setAutoDefault(false);
    btnParcial = new QPushButton(QStringLiteral("F4 - IMPRIMIR PARCIAL"), this);
    btnParcial->setObjectName(QStringLiteral("btnParcial"));
    btnParcial->setEnabled(false);
    btnParcial->setAutoDefault(false);
    botao_sair = new QPushButton(QStringLiteral("F1-Fechar"), this);
    botao_sair->setObjectName(QStringLiteral("botao_sair"));
    botao_sair->setToolTip(QStringLiteral("Retorna a Tela Anterior"));
    botao_sair->setAutoDefault(false);
    // With no focus policy a click on this button does not take the focus from the editor, so
    // closing does not first run the editor's exit checks.
    botao_sair->setFocusPolicy(Qt::NoFocus);
    connect(botao_sair, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnGravaVenda, &QPushButton::clicked, this, &TfrmFinalizarMesa::pedeGravacao);
    connect(btnParcial, &QPushButton::clicked, this, &TfrmFinalizarMesa::btnParcialClick);
    connect(dbgParcela, &QTableView::doubleClicked, this, [this] { dbgParcelaDblClick(); });

    // The fields must be defined before the formats, the grid's model and the fieldIndex() calls
    // below, all of which refer to them. RECEBIDO stays null for a payment with no received amount
    // noted.
    cdsRecTemp.defineFields({QStringLiteral("PARCELA"), QStringLiteral("DT_VENCTO"), QStringLiteral("MOEDA"),
                             QStringLiteral("VALOR"), QStringLiteral("DOCTO"), QStringLiteral("CLIENTE"),
                             QStringLiteral("STATUS"), QStringLiteral("RECEBIDO")});
    cdsRecTemp.setDisplayFormat(QStringLiteral("PARCELA"), QStringLiteral("00"));
    cdsRecTemp.setDisplayFormat(QStringLiteral("MOEDA"), QStringLiteral("00"));
    cdsRecTemp.setDisplayFormat(QStringLiteral("VALOR"), QStringLiteral(",##0.00"));
    cdsRecTemp.setDisplayFormat(QStringLiteral("CLIENTE"), QStringLiteral("0000"));
    cdsRecTemp.setDisplayLabel(QStringLiteral("PARCELA"), QStringLiteral("PARC"));
    dbgParcela->setModel(new GradeParcelas(cdsRecTemp, this));
    // A double click removes an instalment; the due date is edited with F2.
    dbgParcela->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // CLIENTE and RECEBIDO are hidden in the grid only; Pagamentos() still reads both from the
    // rows.
    dbgParcela->setColumnHidden(cdsRecTemp.fieldIndex(QStringLiteral("CLIENTE")), true);
    dbgParcela->setColumnHidden(cdsRecTemp.fieldIndex(QStringLiteral("RECEBIDO")), true);
    // DOCTO is shown after STATUS.
    dbgParcela->horizontalHeader()->moveSection(cdsRecTemp.fieldIndex(QStringLiteral("DOCTO")),
                                                cdsRecTemp.fieldIndex(QStringLiteral("STATUS")));

    // ---- Layout
    auto *raiz = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    topo->addWidget(botao_sair);
    topo->addWidget(lblTitulo, 1);
    raiz->addLayout(topo);

    auto *corpo = new QHBoxLayout;
    auto *conta = new QGridLayout;
    int linha = 0;
    // Puts a caption, an editor and an optional second widget on the current grid row, then
    // advances the shared row counter. Rows added without it must advance the counter themselves.
    const auto par = [&](const QString &texto, QWidget *a, QWidget *b = nullptr) {
        conta->addWidget(new QLabel(texto, this), linha, 0);
        conta->addWidget(a, linha, 1);
        if (b) conta->addWidget(b, linha, 2);
        ++linha;
    };
    par(QStringLiteral("Cliente:"), edtCodClie, lblNomeCliente);
    conta->addWidget(Label7, linha, 0);
    conta->addWidget(edtSubTotal, linha++, 1);
    par(QStringLiteral("Taxa Serviço % / Valor:"), edtTaxaPorce, edtTaxaValor);
    par(QStringLiteral("Desconto % / Valor:"), edtDesctoPorcen, edtDesctoValor);
    par(QStringLiteral("Couvert Qtde / Valor:"), edtCouvertQtde, edtVlrCouvert);
    par(QStringLiteral("Taxa Entrega:"), edtVlrEntrega);
    par(QStringLiteral("Dividir por:"), edtDividir, LbDiv);
    par(QStringLiteral("Comissão %:"), edtComissao);
    par(QStringLiteral("Total Geral:"), LbTotGeral);
    conta->addWidget(GroupBoxSenha, linha++, 0, 1, 3);
    conta->addWidget(Label_path, linha++, 0, 1, 3);
    conta->setRowStretch(linha, 1);
    corpo->addLayout(conta, 1);

    auto *pagamento = new QVBoxLayout;
    pagamento->addWidget(DbgMoeda, 1);
    auto *valores = new QGridLayout;
    valores->addWidget(new QLabel(QStringLiteral("Nr. Comprovante:"), this), 0, 0);
    valores->addWidget(EdtDcto, 0, 1);
    valores->addWidget(new QLabel(QStringLiteral("Vlr. a Receber:"), this), 1, 0);
    valores->addWidget(edtValorParcela, 1, 1);
    valores->addWidget(lblTroco, 2, 0);
    valores->addWidget(edtTroco, 2, 1);
    pagamento->addLayout(valores);
    pagamento->addWidget(dbgParcela, 1);
    auto *pago = new QHBoxLayout;
    pago->addWidget(Label_F4);
    pago->addWidget(Label_F5);
    pago->addStretch();
    pago->addWidget(new QLabel(QStringLiteral("Vlr. Pago:"), this));
    pago->addWidget(dbeVlrPago);
    pagamento->addLayout(pago);
    corpo->addLayout(pagamento, 1);
    raiz->addLayout(corpo, 1);

    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btnParcial);
    botoes->addStretch();
    botoes->addWidget(btnGravaVenda);
    raiz->addLayout(botoes);

    // Tab follows this chain rather than the order of creation. Enter and Esc have their own
    // routes in teclaEditor(), so a new editor needs a place in both.
    const QList<QWidget *> ordem{
        edtCodClie,    edtTaxaPorce,    edtTaxaValor, edtDesctoPorcen, edtDesctoValor, edtCouvertQtde,
        edtVlrCouvert, edtVlrEntrega,   edtDividir,   edtComissao,     DbgMoeda,       EdtSenha,
        EdtDcto,       edtValorParcela, dbgParcela,   btnGravaVenda,   btnParcial};
    for (int i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);
    resize(900, 560);
}

void TfrmFinalizarMesa::ligaEditores()
{
    // These are the controls whose focus changes reach entrou() and saiu(). The password editor
    // and the buttons are left out and so have no entry or exit step.
    const QList<QWidget *> vigiados{edtCodClie,      edtTaxaPorce,   edtTaxaValor,  edtDesctoPorcen,
                                    edtDesctoValor,  edtCouvertQtde, edtVlrCouvert, edtVlrEntrega,
                                    edtDividir,      edtComissao,    DbgMoeda,      EdtDcto,
                                    edtValorParcela, dbgParcela};
    // Before this window's own filter, which must still see the click that gives the focus.
    for (QWidget *w : vigiados)
        if (auto *e = qobject_cast<QLineEdit *>(w)) CheckoutValores::substituiAoTocar(e);
    // Qt calls the filter installed last first, so this second loop must stay after the one above.
    for (QWidget *w : vigiados)
        w->installEventFilter(this);
    // Mouse presses on a table view arrive at its viewport, not at the view itself; eventFilter()
    // maps the viewport back to the grid.
    dbgParcela->viewport()->installEventFilter(this);

    // Codes and counts are typed as digits; amounts and percentages have cents. The covers and the split
    // are shown with places ("2,00") and so hold what an amount holds, though only digits are typed in them.
    for (QLineEdit *e : {edtCodClie, edtCouvertQtde, edtDividir, EdtSenha})
        TauxNumero::InstallKeyNumero(e);
    for (QLineEdit *e : {edtTaxaPorce, edtTaxaValor, edtDesctoPorcen, edtDesctoValor, edtCouvertQtde,
                         edtVlrCouvert, edtVlrEntrega, edtDividir, edtComissao, edtValorParcela})
        CheckoutValores::editorDeValor(e);
    // The total, what remains and the change follow every amount of the bill as it is typed, and the
    // delivery fee as the customer's lookup fills it in. A percentage counts once it became a value.
    for (QLineEdit *e : {edtTaxaValor, edtDesctoValor, edtCouvertQtde, edtVlrCouvert, edtVlrEntrega})
        connect(e, &QLineEdit::textChanged, this, &TfrmFinalizarMesa::atualizaTotais);

    // As-you-type amounts, when the company enters them that way. The payment amount and the commission are
    // always typed with their comma: the cashier types what the customer hands over.
    for (QLineEdit *e : editoresCentavos())
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (m_decimalAuto) TValidStr::FormatDecimalAuto(e, 2);
        });
    connect(EdtDcto, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString maiusculo = t.toUpper();
        if (maiusculo != t) {
            // setText() puts the cursor at the end, so its position is kept and restored;
            // otherwise a letter typed in the middle of the number would throw the cashier to its
            // end. setText() does not emit textEdited, so this does not call itself.
            const int pos = EdtDcto->cursorPosition();
            EdtDcto->setText(maiusculo);
            EdtDcto->setCursorPosition(pos);
        }
    });
    connect(DbgMoeda->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &atual) {
                // The table's current row follows the highlighted line, so code that reads the
                // current currency gets the one the cashier sees. An invalid index, as when the
                // selection is cleared, leaves the row alone.
                if (atual.isValid()) qryMoedas.setCurrentRow(atual.row());
            });
    connect(dbgParcela->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &atual) {
                if (atual.isValid()) cdsRecTemp.setCurrentRow(atual.row());
            });
}

void TfrmFinalizarMesa::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the window appears. The flag keeps a later one from emptying
    // the payments and loading the bill again.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

// Puts the controls in their starting state, loads the bill named by iNrMesa and empties the
// payments. A database error is shown and ends the loading at that point, but the payment list is
// still reset and the focus still set.
void TfrmFinalizarMesa::FormShow()
{
    Label_F4->hide();
    Label_F5->hide();
    // The change, receipt number, amount and payment grids start disabled. Those the cashier moves
    // to are enabled by the key handling on the way there.
    edtTroco->setEnabled(false);
    btnParcial->setEnabled(false);
    edtValorParcela->setEnabled(false);
    EdtDcto->setEnabled(false);
    GroupBoxSenha->setEnabled(false);
    GroupBoxSenha->hide();
    // The payment grid is reached from the split editor, which enables it.
    DbgMoeda->setEnabled(false);
    dbgParcela->setEnabled(false);

    try {
        // Read before any amount is put into the editors, because the typing mode of each cents
        // editor depends on it.
        m_decimalAuto = TValidBol::DecimalAuto();
        for (QLineEdit *e : editoresCentavos())
            TauxNumero::CentavosAoDigitar(e, m_decimalAuto);

        Mesa.Clear();
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral(
                "M.CODIGO,M.HORA_INICIO,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.CLIENTE"))
            .add(QStringLiteral("FROM MESA2 M"))
            .add(QStringLiteral("WHERE M.CODIGO=:CODIG"));
        // iNrMesa has to be set by the caller before the window is first shown.
        q.setParam(QStringLiteral("CODIG"), iNrMesa);
        q.open();
        Mesa.iCodMesa = iNrMesa;
        Mesa.rSubTotal = q.field(QStringLiteral("VLR_TOTAL")).asFloat();
        Mesa.rVlrDesconto = 0;
        Mesa.rVlrTotal = Mesa.rSubTotal;
        // The item lines are read right after the bill's total and kept in LinhasLidas.
        LinhasLidas = TGravacaoVenda::LerLinhas(dtmBrelvin().ConnBrelvin, iNrMesa);
        edtSubTotal->setText(TValidStr::FormatTot(Mesa.rSubTotal));
        LbTotGeral->setText(FormatFloat(kMaskTotalRS, Mesa.rVlrTotal));

        // Numbers up to 898 are tables and 899 upwards are deliveries. So 5 shows as "Mesa 005"
        // and 899 as "Nº da Entrega 899".
        if (iNrMesa < 899) {
            lblTitulo->setText(QStringLiteral("Mesa ") + FormatFloat(QStringLiteral("000"), iNrMesa));
            Label7->setText(QStringLiteral("Total Mesa"));
        } else {
            lblTitulo->setText(QStringLiteral("Nº da Entrega ") +
                               FormatFloat(QStringLiteral("000"), iNrMesa));
            Label7->setText(QStringLiteral("Total Delivery"));
        }

        TQuery c(dtmBrelvin().ConnBrelvin);
        c.add(QStringLiteral("SELECT"))
            .add(QStringLiteral(
                "M.CODIGO,M.HORA_INICIO,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.CLIENTE,"))
            .add(QStringLiteral("C.NOME AS NOMECLIENTE"))
            .add(QStringLiteral("FROM MESA2 M"))
            .add(QStringLiteral("INNER JOIN ACADCLIE C ON C.CODIGO = M.CLIENTE"))
            .add(QStringLiteral("WHERE M.CODIGO=:CODIG"));
        c.setParam(QStringLiteral("CODIG"), iNrMesa);
        c.open();
        // The inner join gives no row when the bill has no customer on file, and the code then
        // becomes 0.
        Cliente.iCodClie = c.isEmpty() ? 0 : c.field(QStringLiteral("CLIENTE")).asInteger();
        Mesa.iVendedor = c.isEmpty() ? 0 : c.field(QStringLiteral("GARCOM")).asInteger();
        if (Cliente.iCodClie > 0) {
            edtCodClie->setText(QString::number(Cliente.iCodClie));
            lblNomeCliente->setText(c.field(QStringLiteral("NOMECLIENTE")).asString());
        } else if (Cliente.iCodClie == 0) {
            // Only the editor shows 1 at this point; Cliente.iCodClie is still 0. Leaving the
            // editor is what stores the 1, in saiu().
            edtCodClie->setText(QStringLiteral("1"));
            lblNomeCliente->setText(QStringLiteral("CONSUMIDOR"));
        }
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }

    cdsRecTemp.emptyTable();
    m_proximaParcela = 0;
    atualizaVlrPago();
    // Setting the focus comes last, since it can run entrou() for the customer editor and that
    // should see the loaded text.
    edtCodClie->setFocus();
}

// ---- Totals

void TfrmFinalizarMesa::Totaliza()
{
    // Each call reads the editors afresh, so a figure changed only in Valores is lost here. To
    // last, a change has to be written to its editor.
    Valores.rVlDescTot = valor(edtDesctoValor);
    Valores.rVlTaxa = valor(edtTaxaValor);
    Valores.rVlTaxaEnt = valor(edtVlrEntrega);
    Valores.rVlCouver = valor(edtVlrCouvert);
    Valores.rQtdCouver = valor(edtCouvertQtde);
    // The base is Mesa.rVlrTotal, which FormShow set to the items' total. Adjustments are applied
    // to that base anew on each call, so repeated calls do not pile up.
    Parcela.rVlTotGeral = TConta::Totaliza(Mesa.rVlrTotal, Valores);
    // A bill changed after it was paid waits until its payments add up to it again.
    if (!PodeGravar()) btnGravaVenda->setEnabled(false);
}

// Builds the list afresh from the rows, in row order. repartePagamentos() relies on that order to
// write entry r back to row r.
QList<TPagamentoConta> TfrmFinalizarMesa::Pagamentos() const
{
    QList<TPagamentoConta> pagamentos;
    for (int r = 0; r < cdsRecTemp.recordCount(); ++r) {
        const auto campo = [&](const char *nome) { return cdsRecTemp.value(r, QString::fromLatin1(nome)); };
        const QVariant recebido = campo("RECEBIDO");
        pagamentos << TPagamentoConta{
            TParcelaConta{campo("PARCELA").toInt(), campo("MOEDA").toInt(), campo("VALOR").toDouble(),
                          campo("DOCTO").toString(), campo("CLIENTE").toInt(), campo("STATUS").toString()},
            recebido.isNull() ? std::nullopt : std::optional<double>(recebido.toDouble())};
    }
    return pagamentos;
}

// Lets TConta share the present total among the payments on a copy, then writes back the amounts
// that differ.
void TfrmFinalizarMesa::repartePagamentos()
{
    QList<TPagamentoConta> pagamentos = Pagamentos();
    TConta::Reparte(pagamentos, Parcela.rVlTotGeral);
    // Writing needs each changed row to be current, so the cashier's row is remembered and
    // restored at the end. The range test there covers an empty list.
    const int linha = cdsRecTemp.currentRow();
    for (int r = 0; r < pagamentos.size(); ++r) {
        const double novo = pagamentos[r].Parcela.rValor;
        // An exact comparison is enough: an amount that was not shared again is the same number
        // that was read from this row.
        if (cdsRecTemp.value(r, QStringLiteral("VALOR")).toDouble() == novo) continue;
        cdsRecTemp.setCurrentRow(r);
        cdsRecTemp.setValue(QStringLiteral("VALOR"), novo);
    }
    if (linha >= 0 && linha < pagamentos.size()) cdsRecTemp.setCurrentRow(linha);
}

double TfrmFinalizarMesa::Troco() const
{
    // Change, amount paid and permission to record are worked out from the rows on each call; no
    // copy is kept that could fall behind them.
    return TConta::Troco(Pagamentos());
}

// Recomputes everything that depends on the total. It runs on each change of an adjustment's text
// and when an adjustment is left after payments were entered.
void TfrmFinalizarMesa::atualizaTotais()
{
    // Recording stays enabled through a change that the payments still settle, with more or less change.
    const bool podia = btnGravaVenda->isEnabled();
    Totaliza();
    repartePagamentos();
    btnGravaVenda->setEnabled(podia && PodeGravar());
    LbTotGeral->setText(FormatFloat(kMaskTotalRS, Parcela.rVlTotGeral));
    // The split, once given, follows the total too.
    if (Valores.Rdiv >= 1) LbDiv->setText(largura10(Parcela.rVlTotGeral / Valores.Rdiv));
    atualizaVlrPago();
    mostraSaldo();
}

bool TfrmFinalizarMesa::PodeGravar() const
{
    return TConta::PodeGravar(Pagamentos(), Parcela.rVlTotGeral);
}

double TfrmFinalizarMesa::VlrPago() const
{
    return TConta::VlrPago(Pagamentos());
}

double TfrmFinalizarMesa::VlrTotal() const
{
    return TConta::VlrTotal(Parcela.rVlTotGeral);
}

QList<QLineEdit *> TfrmFinalizarMesa::editoresCentavos() const
{
    // The cover count and the split are not here because they are counts: digits typed in them
    // must not be taken as cents.
    return {edtTaxaPorce, edtTaxaValor, edtDesctoPorcen, edtDesctoValor, edtVlrCouvert, edtVlrEntrega};
}

void TfrmFinalizarMesa::LimpdarEdits()
{
    lblNomeCliente->clear();
    EdtDcto->clear();
    // Disabled before the editors are cleared, because clearing them runs atualizaTotais(), which
    // keeps a disabled button disabled.
    btnGravaVenda->setEnabled(false);
    for (QLineEdit *e : {edtTaxaPorce, edtTaxaValor, edtDesctoPorcen, edtDesctoValor, edtCouvertQtde,
                         edtVlrCouvert, edtVlrEntrega, edtDividir, edtTroco})
        e->setText(kZero);
    // The labels are reset after the editors. Clearing an editor emits textChanged, and the
    // recalculation that follows writes to these same labels.
    LbDiv->setText(kZero);
    LbTotGeral->setText(FormatFloat(kMaskTotalRS, 0));
}

// The percentage typed becomes a value of the items' total.
static void porcentagemParaValor(QLineEdit *porcento, QLineEdit *valorEdit, double base)
{
    if (porcento->text().isEmpty()) porcento->setText(kZero);
    // An untouched "0,00" ends here, so passing through the percentage does not wipe a value that
    // was typed directly.
    if (porcento->text().trimmed() == kZero) return;
    const double p = valor(porcento);
    // 10 on items of 85,00 writes 8,50 in the value editor, and that change of text updates the
    // total through atualizaTotais().
    valorEdit->setText(TValidStr::FormatTot(TConta::ValorDaPorcentagem(p, base)));
    porcento->setText(TValidStr::FormatTot(p));
}

// "0,00" when there are no items to take the percentage of.
static QString percentualDe(double v, double base)
{
    // The reverse of the step above: 8,50 on items of 85,00 gives 10,00. TConta returns no
    // percentage when there is no base to divide by.
    const std::optional<double> p = TConta::PorcentagemDoValor(v, base);
    return p ? TValidStr::FormatTot(*p) : kZero;
}

void TfrmFinalizarMesa::edtTaxaPorceExit()
{
    // The base is the items' total, not the bill's running total, so the service charge does not
    // depend on the discount or the covers.
    porcentagemParaValor(edtTaxaPorce, edtTaxaValor, Mesa.rSubTotal);
}

void TfrmFinalizarMesa::edtTaxaValorExit()
{
    // The editor is read into Valores first, as its text is then rewritten from there.
    Totaliza();
    LbTotGeral->setText(FormatFloat(kMaskTotalRS, Parcela.rVlTotGeral));
    edtTaxaValor->setText(TValidStr::FormatTot(Valores.rVlTaxa));
    rPegataxa = edtTaxaValor->text();
    // The rate is taken from the text just shown, rounded to 2 places, so the percentage below
    // agrees with what the cashier sees.
    Valores.rVlTaxa = TauxNumero::RoundABNT(rPegataxa, 2, 0.00001);
    // The percentage is worked back from the value and may differ a little from the one typed: 10
    // on 33,33 gives 3,33, which comes back as 9,99.
    edtTaxaPorce->setText(percentualDe(Valores.rVlTaxa, Mesa.rSubTotal));
}

void TfrmFinalizarMesa::edtDesctoPorcenExit()
{
    porcentagemParaValor(edtDesctoPorcen, edtDesctoValor, Mesa.rSubTotal);
}

void TfrmFinalizarMesa::edtDesctoValorExit()
{
    // Same order as for the service value: read, show the total, reformat, then derive the
    // percentage from the value.
    Totaliza();
    LbTotGeral->setText(FormatFloat(kMaskTotalRS, Parcela.rVlTotGeral));
    edtDesctoValor->setText(TValidStr::FormatTot(Valores.rVlDescTot));
    edtDesctoPorcen->setText(percentualDe(Valores.rVlDescTot, Mesa.rSubTotal));
}

void TfrmFinalizarMesa::edtCouvertQtdeExit()
{
    Totaliza();
    // A typed "2" becomes "2,00" padded to 10 characters. The new text fires textChanged, which
    // also brings the total label up to date.
    edtCouvertQtde->setText(largura10(Valores.rQtdCouver));
}

void TfrmFinalizarMesa::edtVlrCouvertExit()
{
    Totaliza();
    edtVlrCouvert->setText(TValidStr::FormatTot(Valores.rVlCouver));
    LbTotGeral->setText(FormatFloat(kMaskTotalRS, Parcela.rVlTotGeral));
}

void TfrmFinalizarMesa::edtVlrEntregaExit()
{
    Totaliza();
    LbTotGeral->setText(FormatFloat(kMaskTotalRS, Parcela.rVlTotGeral));
    edtVlrEntrega->setText(TValidStr::FormatTot(Valores.rVlTaxaEnt));
}

void TfrmFinalizarMesa::edtDividirEnter()
{
    // While the split is being typed the label shows the whole total with its currency; leaving
    // the editor replaces it with the share.
    LbDiv->setText(LbTotGeral->text());
}

void TfrmFinalizarMesa::edtDividirExit()
{
    bool inteiro = false;
    const int pessoas = edtDividir->text().trimmed().toInt(&inteiro);
    // Text that is not a whole number, such as a blank or "0,00", counts as one person. A typed
    // "0" is a valid number and stays 0, which atualizaTotais() tests for before dividing.
    Valores.Rdiv = inteiro ? pessoas : 1;
    Totaliza();
    LbDiv->setText(largura10(TConta::PorPessoa(Parcela.rVlTotGeral, static_cast<int>(Valores.Rdiv))));
}

// ---- Focus, mouse and keys

bool TfrmFinalizarMesa::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // From here on the viewport counts as its grid, so the comparisons below need to know the grid
    // alone.
    if (w == dbgParcela->viewport()) w = dbgParcela;
    switch (event->type()) {
    // A message box or another window taking the keyboard for a moment is no exit: the control is entered
    // once, when it gets the focus from another control of this window (or first of all).
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const bool deVolta = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        // The second test is for a window whose first focus comes from its activation: the reason
        // is the same as on a return, but the control was not the current one and has to be
        // entered.
        if (!deVolta || w != m_atual) {
            m_atual = w;
            entrou(w);
        }
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // The current control is cleared before its exit runs, so coming back to it later
            // counts as a new entry.
            if (m_atual == w) m_atual = nullptr;
            saiu(w);
        }
        break;
    }
    case QEvent::MouseButtonPress:
        // A click on another watched control drops a pending manager password. The three excepted
        // controls belong to the payment itself.
        if (w != DbgMoeda && w != EdtDcto && w != edtValorParcela) escondeSenha();
        break;
    default:
        break;
    }
    // The filter only observes; the event always goes on to the control.
    return QDialog::eventFilter(watched, event);
}

void TfrmFinalizarMesa::entrou(QWidget *w)
{
    // Kept before anything below can change the text, because confereValor() puts this text back
    // when it refuses a value.
    if (auto *e = qobject_cast<QLineEdit *>(w)) m_textoEntrada = e->text();
    if (w == DbgMoeda) {
        DbgMoedaEnter();
        return;
    }
    if (w == edtValorParcela) {
        edtValorParcelaEnter();
        pinta(w, TColors::clYellow);
        // Selecting comes after the entry handler so that it covers whatever text is there by
        // then, and the first digit typed replaces it.
        edtValorParcela->selectAll();
        return;
    }
    if (w == edtTaxaPorce) {
        GroupBoxSenha->hide();
        GroupBoxSenha->setEnabled(false);
    }
    if (w == edtDividir) edtDividirEnter();
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        pinta(e, TColors::clYellow);
        e->selectAll();
    }
}

// A value the bill cannot take is refused with its reason, and the editor gets back what it held when it was
// entered; the editor's own exit then runs on that.
void TfrmFinalizarMesa::confereValor(QLineEdit *e)
{
    // The rule depends on the editor. Those without one of their own, such as the covers and the
    // split, are checked as Outro.
    const TConta::TAjuste ajuste = e == edtTaxaPorce      ? TConta::TAjuste::TaxaPorcento
                                   : e == edtTaxaValor    ? TConta::TAjuste::TaxaValor
                                   : e == edtDesctoPorcen ? TConta::TAjuste::DescontoPorcento
                                   : e == edtDesctoValor  ? TConta::TAjuste::DescontoValor
                                   : e == edtComissao     ? TConta::TAjuste::Comissao
                                                          : TConta::TAjuste::Outro;
    QString motivo = CheckoutValores::motivoRecusa(e);
    // The number is looked at only if the text itself was accepted, so there is one warning at
    // most, about the first problem found.
    if (motivo.isEmpty()) motivo = TConta::RecusaAjuste(ajuste, valor(e), Mesa.rSubTotal);
    if (motivo.isEmpty()) return;
    dialogs().warning(motivo);
    // For a value editor this also fires textChanged, so the total returns to what it was before
    // the refused amount.
    e->setText(m_textoEntrada);
}

void TfrmFinalizarMesa::saiu(QWidget *w)
{
    if (qobject_cast<QLineEdit *>(w)) pinta(w, TColors::clWhite);
    const bool ajuste = ehAjuste(w);
    // The check comes before the editor's own exit, which therefore works on an accepted text or
    // on the restored one. The cast holds because ehAjuste() is true for line edits only.
    if (ajuste) confereValor(static_cast<QLineEdit *>(w));
    if (w == edtCodClie) {
        bool ok = false;
        const int codigo = edtCodClie->text().trimmed().toInt(&ok);
        // A blank or non-numeric code becomes -1, which keeps it apart from 0, the value for a
        // bill without a customer.
        Cliente.iCodClie = ok ? codigo : -1;
    } else if (w == edtTaxaPorce) {
        edtTaxaPorceExit();
    } else if (w == edtTaxaValor) {
        edtTaxaValorExit();
    } else if (w == edtDesctoPorcen) {
        edtDesctoPorcenExit();
    } else if (w == edtDesctoValor) {
        edtDesctoValorExit();
    } else if (w == edtCouvertQtde) {
        edtCouvertQtdeExit();
    } else if (w == edtVlrCouvert) {
        edtVlrCouvertExit();
    } else if (w == edtVlrEntrega) {
        edtVlrEntregaExit();
    } else if (w == edtDividir) {
        edtDividirExit();
    } else if (w == edtComissao) {
        edtComissao->setText(TValidStr::FormatTot(valor(edtComissao)));
    } else if (w == DbgMoeda) {
        DbgMoedaExit();
    } else if (w == EdtDcto) {
        EdtDctoExit();
    } else if (w == edtValorParcela) {
        edtValorParcelaExit();
    }
    // A bill changed after a payment tells what is still due, or the change.
    if (ajuste && !cdsRecTemp.isEmpty()) atualizaTotais();
}

// Tells the editors that alter the bill from the rest. A null pointer gives false, which
// confirmaEditor() relies on when no control is current.
bool TfrmFinalizarMesa::ehAjuste(QWidget *w) const
{
    return w == edtTaxaPorce || w == edtTaxaValor || w == edtDesctoPorcen || w == edtDesctoValor ||
           w == edtCouvertQtde || w == edtVlrCouvert || w == edtVlrEntrega || w == edtDividir ||
           w == edtComissao;
}

// A function key acts on what is being typed too: the editor that has the focus is taken (or refused) first,
// as leaving it would.
void TfrmFinalizarMesa::confirmaEditor()
{
    // A function key does not move the focus, so no FocusOut arrives and the exit has to be run by
    // hand.
    QWidget *w = m_atual;
    if (!ehAjuste(w)) return;
    saiu(w);
    // saiu() painted the editor as left although it still has the focus, so its colour is put
    // back. The accepted text then becomes the one a later refusal returns to.
    pinta(w, TColors::clYellow);
    m_textoEntrada = static_cast<QLineEdit *>(w)->text();
}

// F9, Enter on the button and a click on it: the bill is checked again at the moment the sale is recorded.
void TfrmFinalizarMesa::pedeGravacao()
{
    // The text still being typed must be taken before the total is computed; otherwise the sale
    // would be judged on the editor's earlier state. Totaliza() may then disable the button, which
    // the next test sees.
    confirmaEditor();
    Totaliza();
    if (!btnGravaVenda->isEnabled() || !PodeGravar()) {
        btnGravaVenda->setEnabled(false);
        // Payments typed before the bill changed: say why F9 does nothing, or the cashier is left guessing.
        if (!cdsRecTemp.isEmpty()) {
            const QString motivo = TGravacaoVenda::ConfereParcelas(ContaDaTela());
            if (!motivo.isEmpty()) dialogs().warning(motivo);
        }
        return;
    }
    btnGravaVendaClick();
}

// Receives keys before the focused control does. True means the key is used up, false lets the
// control handle it.
bool TfrmFinalizarMesa::teclaJanela(QWidget *alvo, int key)
{
    // Enter and Esc inside the due-date editor of the instalment grid end that edit.
    if (alvo && alvo != dbgParcela && dbgParcela->isAncestorOf(alvo)) return false;
    switch (key) {
    case Qt::Key_F1:
        reject();
        return true;
    case Qt::Key_F3:
        if (alvo == edtCodClie) teclaF3();
        return true;
    case Qt::Key_F4:
        if (btnParcial->isEnabled()) btnParcialClick();
        return true;
    case Qt::Key_F5:
        // Recording is shut while the instalments are being changed; F6 opens it again if the
        // payments still settle the bill.
        btnGravaVenda->setEnabled(false);
        dbgParcela->setEnabled(true);
        dbgParcela->setFocus();
        return true;
    case Qt::Key_F6:
        // The editor in use is confirmed first, so F6 judges the bill with the figure being typed.
        if (!btnGravaVenda->isEnabled()) {
            confirmaEditor();
            Totaliza();
            if (PodeGravar()) {
                btnGravaVenda->setEnabled(true);
                btnGravaVenda->setFocus();
            }
        }
        return true;
    case Qt::Key_F9:
        // With the button disabled F9 still goes on if there are payments, because pedeGravacao()
        // then explains what is wrong. With no payments it does nothing.
        if (btnGravaVenda->isEnabled() || !cdsRecTemp.isEmpty()) pedeGravacao();
        return true;
    case Qt::Key_F10:
        ImpressoraClick();
        return true;
    case Qt::Key_Delete:
        // Delete removes an instalment only from the grid; anywhere else it must return false so
        // that editors can still delete characters.
        if (alvo == dbgParcela) {
            dbgParcelaDblClick();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return teclaEditor(alvo, key);
    default:
        return false;
    }
}

// Enter goes forward and Esc back along the bill's editors. Moving the focus is what triggers the
// checks, since the control left behind gets its FocusOut.
bool TfrmFinalizarMesa::teclaEditor(QWidget *alvo, int key)
{
    const bool enter = key != Qt::Key_Escape;
    const auto vai = [](QWidget *w) {
        // Enabling comes first because a disabled widget cannot take the focus. This is also how
        // the payment controls that FormShow disabled become reachable.
        w->setEnabled(true);
        w->setFocus();
    };
    if (alvo == edtCodClie) {
        edtCodClieKeyPress(key);
    } else if (alvo == edtTaxaPorce) {
        vai(enter ? static_cast<QWidget *>(edtTaxaValor) : edtCodClie);
    } else if (alvo == edtTaxaValor) {
        vai(enter ? edtDesctoPorcen : edtTaxaPorce);
    } else if (alvo == edtDesctoPorcen) {
        vai(enter ? edtDesctoValor : edtTaxaValor);
    } else if (alvo == edtDesctoValor) {
        vai(enter ? edtCouvertQtde : edtDesctoPorcen);
    } else if (alvo == edtCouvertQtde) {
        vai(enter ? edtVlrCouvert : edtDesctoValor);
    } else if (alvo == edtVlrCouvert) {
        vai(enter ? edtVlrEntrega : edtCouvertQtde);
    } else if (alvo == edtVlrEntrega) {
        vai(enter ? edtDividir : edtVlrCouvert);
    } else if (alvo == edtDividir) {
        vai(enter ? static_cast<QWidget *>(DbgMoeda) : edtVlrEntrega);
    } else if (alvo == edtComissao) {
        vai(enter ? static_cast<QWidget *>(edtTaxaPorce) : edtDividir);
    } else if (alvo == DbgMoeda) {
        DbgMoedaKeyPress(key);
    } else if (alvo == EdtSenha) {
        EdtSenhaKeyPress(key);
    } else if (alvo == EdtDcto) {
        if (enter) {
            // A refused receipt number keeps the focus here, so the amount cannot be reached by
            // Enter until the number is accepted for the chosen currency.
            if (const QString aviso = TConta::RecusaComprovante(moedaEscolhida(), EdtDcto->text());
                !aviso.isEmpty()) {
                dialogs().warning(aviso);
                return true;
            }
            vai(edtValorParcela);
        } else {
            // setFocus() delivers the focus events before it returns, so EdtDctoExit() runs while
            // this flag is set. It is cleared right after, so that other ways of leaving the
            // editor find it false.
            m_saindoDcto = true;
            escondeSenha();
            vai(DbgMoeda);
            m_saindoDcto = false;
        }
    } else if (alvo == edtValorParcela) {
        edtValorParcelaKeyPress(key);
    } else if (alvo == dbgParcela) {
        // Enter does nothing in the grid, yet still counts as handled.
        if (!enter) vai(DbgMoeda);
    } else if (alvo == btnGravaVenda) {
        if (enter) {
            pedeGravacao();
        } else {
            // The focus moves before the button is disabled. In the opposite order Qt would itself
            // pass the focus from the disabled button to the next widget.
            vai(edtValorParcela);
            btnGravaVenda->setEnabled(false);
        }
    } else if (alvo && alvo->window() == this) {
        // Controls without a route of their own, such as the partial bill button, follow the tab
        // order: forward on Enter, back on Esc.
        focusNextPrevChild(enter);
    }
    // Enter and Esc never reach the dialog itself, which would close it.
    return true;
}

void TfrmFinalizarMesa::teclaF3()
{
    lblNomeCliente->clear();
    QVariantMap saida;
    if (WindowOpener::open(QStringLiteral("TfrmConsCliente"), this, {}, &saida) == QDialog::Accepted) {
        // Only the editor is filled here. Cliente.iCodClie takes the new code when the editor
        // loses the focus, which is why the focus returns to it below.
        edtCodClie->setText(saida.value(QStringLiteral("CODIGO")).toString());
        lblNomeCliente->setText(saida.value(QStringLiteral("NOME")).toString());
    }
    edtCodClie->setFocus();
}

void TfrmFinalizarMesa::escondeSenha()
{
    // Called on many clicks, so it ends at once when there is no password box on the screen.
    if (!GroupBoxSenha->isVisible()) return;
    GroupBoxSenha->hide();
    GroupBoxSenha->setEnabled(false);
}

// ---- Seams of the partial bill, the recording and the printer choice

void TfrmFinalizarMesa::btnGravaVendaClick()
{
    // An empty handler makes the button do nothing. The handler is given the window, so it can
    // read the bill and payments from it.
    if (onGravaVenda) onGravaVenda(*this);
}

void TfrmFinalizarMesa::btnParcialClick()
{
    // Called both by the button's click and by F4, which first checks that the button is enabled.
    if (onImprimirParcial) onImprimirParcial(*this);
}

void TfrmFinalizarMesa::ImpressoraClick()
{
    const QString escolhida = TImpressorasFD::Escolhe(this);
    // An empty answer means no printer was chosen, and the path on the screen stays as it was.
    if (escolhida.isEmpty()) return;
    try {
        // Unlike in the constructor, a failed lookup is reported, because here the cashier has
        // just asked for this printer.
        Label_path->setText(TValidStr::Retorna_PathImpre(escolhida));
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}
