/*
 * Shows the deliveries still on the street as a board of tiles, and lets the user open one's lines
 * or record its arrival. The tiles come from the data module's QryControle, which holds one sales
 * day, or from QryPesquisaEntrega, which holds one deliverer's sales of any date; both take only
 * sales whose ENTREGA is SIM. Operacao decides what Enter in the number field leads to: confirming
 * the arrival after F2, otherwise viewing the lines. A confirmed arrival writes ENT, which removes
 * the sale from both queries, and the board is then rebuilt from QryControle.
 */
#include "untControle.h"

#include "Lib.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "focuscolour.h"
#include "formatfloat.h"
#include "guarded.h"
#include "keypreview.h"
#include "maximize.h"
#include "tcolor.h"
#include "untConsItensControle.h"
#include "untGravarVenda.h"
#include "untMesas.h"
#include "untQuadro.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The highest sale number accepted from the field: nine digits, which fit an int.
constexpr int kMaiorVenda = 999999999;
} // namespace

TframeControle::TframeControle(QWidget *parent) : TfraMesa(parent)
{
    // Customer and address take the note's place; the board holds hundreds of tiles, so they are two plain
    // labels in the tile's own column rather than a panel with a layout of its own.
    pnlObservacao->hide();
    lblCliente = new QLabel(this);
    lblCliente->setObjectName(QStringLiteral("lblCliente"));
    lblCliente->setContentsMargins(4, 0, 4, 0);
    QFont negrito = lblCliente->font();
    negrito.setBold(true);
    lblCliente->setFont(negrito);
    lblEndereco = new QLabel(this);
    lblEndereco->setObjectName(QStringLiteral("lblEndereco"));
    lblEndereco->setContentsMargins(4, 0, 4, 0);
    lblEndereco->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    inserirNaColuna(1, lblCliente);
    inserirNaColuna(2, lblEndereco, 1);
    // Set once per tile, since montarQuadro does not touch the status: each row it reads is a sale
    // still on the street.
    setStatus(QStringLiteral("Na Rua"), clNaRua);
}

// Builds the elapsed-time caption from a departure hour stored as text without a date. The hour is
// tried with seconds, then without; empty or unreadable text gives the zero caption.
QString TframeControle::textoSaida(const QString &hrSaida, const QDateTime &now)
{
    QTime saida = QTime::fromString(hrSaida.trimmed(), QStringLiteral("hh:mm:ss"));
    if (!saida.isValid()) saida = QTime::fromString(hrSaida.trimmed(), QStringLiteral("hh:mm"));
    if (!saida.isValid()) return QStringLiteral("Aberta: 00:00");
    // The hour is first taken as today's. At 00:20 a departure of 23:50 would lie ahead of now, so
    // it moves back one day and counts 30 minutes. The date of the sale plays no part, so the
    // elapsed time stays within a day.
    QDateTime desde(now.date(), saida);
    // Left before midnight, seen after it.
    if (desde > now) desde = desde.addDays(-1);
    return QStringLiteral("Aberta: ") + tempoDecorrido(desde, now);
}

// The order of the steps matters: setOperacao writes to a label that montarTela creates, and a
// resize leads through FormResize to CriarControle, which needs m_quadro. Maximising therefore
// comes last.
TfrmControle::TfrmControle(QWidget *parent) : QDialog(parent), QryPesquisaEntrega(dtmBrelvin().ConnBrelvin)
{
    montarTela();
    m_preview = new KeyPreview(
        this, KeyPreview::guardedHandler([this](QWidget *t, QKeyEvent *e) { return teclaPreview(t, e); }));
    // FormCreate
    OpenDataSet();
    setOperacao(ToNada);
    maximizeOnScreen(*this);
}

TfrmControle::~TfrmControle()
{
    // This body runs before the base destructor deletes the child widgets, so the board goes while
    // scbMesas, which it was given, still exists.
    delete m_quadro;
}

void TfrmControle::montarTela()
{
    setObjectName(QStringLiteral("frmControle"));
    setWindowTitle(QStringLiteral("Controle de Entregas na Rua Finalizada"));
    setModal(true);

    using namespace CabecalhoQuadro;
    lblTitulo = titulo(this, QStringLiteral("Controle de Entregas na Rua Finalizada"));
    btnChegou = botao(this, "btnChegou", QStringLiteral("F2 - Confirmar Chegada da Entrega"));
    btnPesquisarEntregador =
        botao(this, "btnPesquisarEntregador", QStringLiteral("F3 - Pesquisar  Entregador na Entrega"));
    btnAtualizar = botao(this, "btnAtualizar", QStringLiteral("F4 - Atualizar Entregas"));
    botao_sair = botao(this, "botao_sair", QStringLiteral("F1-Fechar"));

    lblNrEntrega = rotulo(this, "lblNrEntrega", QStringLiteral("Nº da Venda"));
    edtNrEntrega = campo(this, "edtNrEntrega", 130);
    lblOperacao = rotulo(this, "lblOperacao", legendaOperacao(ToNada));
    destacarNumero(edtNrEntrega, lblOperacao);

    lblTxtEntRua = rotulo(this, "lblTxtEntRua", QStringLiteral("Entregas na Rua"));
    lblEntRua = rotulo(this, "lblEntRua", QStringLiteral("0"));
    destacarContador(lblTxtEntRua, lblEntRua, TColors::clGreen);

    scbMesas = new QScrollArea(this);
    scbMesas->setObjectName(QStringLiteral("scbMesas"));
    // The board makes its tiles through this function, which is what allows montarQuadro to cast
    // the result of proxima to TframeControle.
    m_quadro = new TQuadro(scbMesas, [](QWidget *linha) { return new TframeControle(linha); });

    // Four commands only: one row, equal shares.
    auto *comandos = new QHBoxLayout;
    for (QPushButton *b : {btnChegou, btnPesquisarEntregador, btnAtualizar, botao_sair}) {
        b->setMinimumHeight(34);
        // With the Ignored policy the layout disregards the width of each caption, so the equal
        // stretch factors give four buttons of the same width.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        comandos->addWidget(b, 1);
    }
    auto *numero = linhaDoNumero(lblNrEntrega, edtNrEntrega, lblOperacao, {lblTxtEntRua, lblEntRua});

    auto *tela = new QVBoxLayout(this);
    tela->setContentsMargins(4, 4, 4, 4);
    tela->addWidget(lblTitulo);
    tela->addLayout(comandos);
    tela->addLayout(numero);
    tela->addWidget(scbMesas, 1);

    connect(btnChegou, &QPushButton::clicked, this, [this] { guarded([this] { btnChegouClick(); }); });
    connect(btnPesquisarEntregador, &QPushButton::clicked, this,
            [this] { guarded([this] { btnPesquisarEntregadorClick(); }); });
    connect(btnAtualizar, &QPushButton::clicked, this, [this] { guarded([this] { btnAtualizarClick(); }); });
    connect(botao_sair, &QPushButton::clicked, this, &QDialog::reject);
}

// An operation without a case of its own gets an empty caption, so a new one needs its text here.
QString TfrmControle::legendaOperacao(TOperacao op)
{
    switch (op) {
    case ToNada:
        return QStringLiteral("Aguardando Comando...");
    case toChegou:
        return QStringLiteral("Entrega Realizada...");
    case toItensEntrega:
        return QStringLiteral("Consultando Itens da Entrega...");
    }
    return QString();
}

// The command and its caption change together here; assigning Operacao directly would leave the
// label announcing the previous command.
void TfrmControle::setOperacao(TOperacao op)
{
    Operacao = op;
    lblOperacao->setText(legendaOperacao(op));
}

void TfrmControle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later show events, such as a restore after minimising, must not select the number field
    // again while the user works.
    if (m_mostrada) return;
    m_mostrada = true;
    guarded([this] { FormShow(); });
}

void TfrmControle::FormShow()
{
    CabecalhoQuadro::tituloDaEmpresa(this);
    CabecalhoQuadro::selecionar(edtNrEntrega);
}

void TfrmControle::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    guarded([this] { FormResize(); });
}

void TfrmControle::FormResize()
{
    const QRect outer = frameGeometry();
    iColCount = ColunasDoQuadro(outer.width());
    iRowCount = LinhasDoQuadro(outer.height());
    // A resize reads the day's sales again and rebuilds the board with the new counts, so it also
    // replaces a deliverer's search. Without a data module or an open connection only the counts
    // are stored.
    if (hasDtmBrelvin() && dtmBrelvin().ConnBrelvin.connected()) CriarControle();
}

// QDialog brings accept, reject and the window's close button through done, so a pending arrival
// command is dropped whichever way the window ends.
void TfrmControle::done(int result)
{
    setOperacao(ToNada);
    QDialog::done(result);
}

// Writes the day's statement into the shared QryControle and opens it. CriarControle later runs
// the same statement and parameters again, so this is the place where the sales day is worked out.
void TfrmControle::OpenDataSet()
{
    TQuery &q = dtmBrelvin().QryControle;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(
        QStringLiteral("M.CODIGO,M.ENTREGA,M.VENDEDOR,M.VLRTOT_NOTA,M.HR_SAIDA,M.COD_CLIENTE,M.DT_EMISSAO,"));
    q.add(QStringLiteral("C.NOME AS NOMECLIENTE,C.ENDERECO"));
    q.add(QStringLiteral("FROM VENDAS M"));
    // The inner join gives a tile only to sales whose customer exists in ACADCLIE; the search by
    // deliverer follows the same rule.
    q.add(QStringLiteral("INNER JOIN ACADCLIE C ON C.CODIGO = M.COD_CLIENTE"));
    q.add(QStringLiteral("WHERE DT_EMISSAO=:DT_EMISSAO AND M.ENTREGA=:ENTREG"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.setParam(QStringLiteral("ENTREG"), QStringLiteral("SIM"));
    // Today as the sales are dated: until the closing hour the evening's deliveries are still today's.
    q.setParam(QStringLiteral("DT_EMISSAO"),
               TGravacaoVenda::DiaDaVenda(dtmBrelvin().ConnBrelvin, appClock().now()));
    q.open();
}

QList<TframeControle *> TfrmControle::tiles() const
{
    // findChildren searches the whole subtree, so it reaches the tiles although their parent is a
    // row widget.
    return m_quadro->conteudo()->findChildren<TframeControle *>();
}

void TfrmControle::CriarControle()
{
    m_quadro->reconstruir([this] {
        TQuery &q = dtmBrelvin().QryControle;
        // The statement is normally there already, and closing and opening it brings fresh rows
        // for the day set earlier. Moving to a new sales day takes OpenDataSet, which F4 calls
        // first.
        if (q.sqlText().trimmed().isEmpty()) OpenDataSet();
        q.close();
        q.open();
        montarQuadro(q);
    });
}

// Draws the rows QryPesquisaEntrega already holds without running it again, so the caller must
// have opened it.
void TfrmControle::PesquisaEntrega()
{
    m_quadro->reconstruir([this] { montarQuadro(QryPesquisaEntrega); });
}

void TfrmControle::atualizarContador()
{
    // Every date counts: a sale still on its way since yesterday is still on the street.
    TQuery conta(dtmBrelvin().ConnBrelvin);
    conta.add(QStringLiteral("SELECT COUNT (ENTREGA) FROM VENDAS"));
    conta.add(QStringLiteral("WHERE ENTREGA=:ENTREG"));
    conta.setParam(QStringLiteral("ENTREG"), QStringLiteral("SIM"));
    conta.open();
    // The count has no alias, so its column is found by position, as the first field name. The
    // deliverer is not a condition either, so the number can exceed the tiles on the board.
    const int n = conta.isEmpty() ? 0 : conta.field(conta.fieldNames().value(0)).asInteger();
    lblEntRua->setText(FormatFloat(QStringLiteral("#,###,##0"), n));
}

// Fills the board from an open query; both callers run it inside reconstruir. iniciar takes the
// grid size before the first tile is requested, and mostrar follows once all are filled.
void TfrmControle::montarQuadro(TQuery &origem)
{
    m_quadro->iniciar(iColCount, iRowCount);
    // Read once, so that all tiles measure their elapsed time against the same moment.
    const QDateTime agora = appClock().now();
    TNomesVendedores vendedores;

    // Starts from first() because the cursor may stand anywhere in a query that was already open.
    for (origem.first(); !origem.eof(); origem.next()) {
        const int codigo = origem.field(QStringLiteral("CODIGO")).asInteger();
        auto *tile = static_cast<TframeControle *>(m_quadro->proxima(codigo));
        tile->iCodEntrega = codigo;

        const int vendedor = origem.field(QStringLiteral("VENDEDOR")).asInteger();
        tile->lblGarcom->setText(vendedores.nome(vendedor));
        Mesa.iVendedor = vendedor;
        tile->lblNumeroMesa->setText(QStringLiteral("Venda ") + NumeroMesa(codigo));
        tile->lblVlrTotal->setText(FormatFloat(QStringLiteral("R$ ###,###,#0.00"),
                                               origem.field(QStringLiteral("VLRTOT_NOTA")).asFloat()));
        tile->lblTempoAberta->setText(
            TframeControle::textoSaida(origem.field(QStringLiteral("HR_SAIDA")).asString(), agora));
        tile->lblCliente->setText(origem.field(QStringLiteral("NOMECLIENTE")).asString());
        tile->lblEndereco->setText(origem.field(QStringLiteral("ENDERECO")).asString());
    }
    atualizarContador();
    m_quadro->mostrar();
}

// Returns to the neutral command with 000 in the field. InteiroDigitado reads that as 0, which
// LocalizarEntrega refuses, so a stray Enter brings only a warning.
void TfrmControle::resetarNumero()
{
    setOperacao(ToNada);
    edtNrEntrega->setText(QStringLiteral("000"));
    CabecalhoQuadro::selecionar(edtNrEntrega);
}

// Only arms the command: nothing is written until a number is entered and the question confirmed
// in LocalizarEntrega.
void TfrmControle::btnChegouClick()
{
    setOperacao(toChegou);
    CabecalhoQuadro::selecionar(edtNrEntrega);
}

void TfrmControle::btnAtualizarClick()
{
    // Rewrites the statement first, so the sales day is worked out again and the board leaves a
    // deliverer's search.
    OpenDataSet();
    CriarControle();
}

void TfrmControle::btnPesquisarEntregadorClick()
{
    QVariantMap out;
    if (WindowOpener::open(QStringLiteral("TfrmConsGarcon"), this, {}, &out) != QDialog::Accepted) return;
    // The person chosen is read from the current row of the shared qryVendedor, not from the
    // window's output map. With the query closed or empty, the board stays as it is.
    TQuery &v = dtmBrelvin().qryVendedor;
    if (!v.active() || v.isEmpty()) return;
    Vendedor.iCodvend = v.field(QStringLiteral("CODIGO")).asInteger();
    TQuery &q = QryPesquisaEntrega;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(QStringLiteral("M.CODIGO,M.ENTREGA,M.VENDEDOR,M.VLRTOT_NOTA,M.HR_SAIDA,M.COD_CLIENTE,"));
    q.add(QStringLiteral("C.NOME AS NOMECLIENTE,C.ENDERECO"));
    q.add(QStringLiteral("FROM VENDAS M"));
    q.add(QStringLiteral("INNER JOIN ACADCLIE C ON C.CODIGO = M.COD_CLIENTE"));
    // No date condition here, unlike OpenDataSet: a deliverer's sales from earlier days appear as
    // well.
    q.add(QStringLiteral("WHERE M.VENDEDOR=:VENDEDOR AND M.ENTREGA=:ENTREG"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.setParam(QStringLiteral("VENDEDOR"), Vendedor.iCodvend);
    q.setParam(QStringLiteral("ENTREG"), QStringLiteral("SIM"));
    q.open();
    if (!q.isEmpty()) {
        PesquisaEntrega();
        return;
    }
    dialogs().warning(QStringLiteral("Nenehum Vendedor Localizado na Entrega"));
    // With nothing found, the board goes back to the day's deliveries.
    OpenDataSet();
    CriarControle();
}

// Handles Enter in the number field: checks the number, confirms that the sale is still on the
// street, then carries out whichever command Operacao holds.
void TfrmControle::LocalizarEntrega()
{
    const int n = InteiroDigitado(edtNrEntrega->text());
    const QString texto = NumeroMesa(n);
    // The field shows the number as it was understood: "7" becomes 007, while letters or an empty
    // field become 000 and are refused below.
    edtNrEntrega->setText(texto);
    if (n <= 0 || n > kMaiorVenda) {
        dialogs().warning(QStringLiteral("Numero da Entrega invalido"));
        // Only the field is reset here, not the command: after F2 the user can type another number
        // and still confirm an arrival. A valid number that is not found goes through
        // resetarNumero, which drops the command.
        edtNrEntrega->setText(QStringLiteral("000"));
        CabecalhoQuadro::selecionar(edtNrEntrega);
        return;
    }
    iNrMesa = n;
    TQuery &aux = dtmBrelvin().qryAux;
    aux.close();
    aux.clearSql();
    aux.add(QStringLiteral("SELECT"));
    aux.add(QStringLiteral("CODIGO,ENTREGA,VENDEDOR,VLRTOT_NOTA,HR_SAIDA"));
    aux.add(QStringLiteral("FROM VENDAS"));
    // The search has no date, so a delivery from an earlier day is found even when the board has
    // no tile for it.
    aux.add(QStringLiteral("WHERE CODIGO=:CODIG AND ENTREGA=:ENTREG"));
    aux.setParam(QStringLiteral("CODIG"), n);
    aux.setParam(QStringLiteral("ENTREG"), QStringLiteral("SIM"));
    aux.open();
    if (aux.isEmpty()) {
        dialogs().warning(QStringLiteral("Numero da Entrega: ") + texto +
                          QStringLiteral("\rnão Localizada, não é possivel continuar"));
        resetarNumero();
        return;
    }
    // The total is copied while the row is still open, as qryAux is closed before any question or
    // window appears.
    const double total = aux.field(QStringLiteral("VLRTOT_NOTA")).asFloat();
    aux.close();

    if (Operacao != toChegou) {
        if (dialogs().confirm(QStringLiteral("Deseja Abrir os Itens da Entrega? : ") + texto +
                              QStringLiteral(" ?"))) {
            setOperacao(toItensEntrega);
            TfrmConsItensControle itens(this);
            // Number, caption and total go in before exec: the window reads its lines when first
            // shown and does not look up the total itself.
            itens.iNrMesa = n;
            itens.lblNrMesa->setText(QStringLiteral("Venda ") + texto);
            itens.LbTotSub->setText(FormatFloat(QStringLiteral("R$ ###,###,#0.00"), total));
            itens.exec();
        }
    } else if (dialogs().confirm(QStringLiteral("Tem certeza que deseja Confirmar a Chegada da Entrega : ") +
                                 texto + QStringLiteral(" ?\rNão sera Possivel Restaurar!!!"))) {
        TQuery &exec = dtmBrelvin().qryExec;
        exec.close();
        exec.clearSql();
        exec.add(QStringLiteral("UPDATE VENDAS SET")).add(QStringLiteral("ENTREGA=:ENTREG"));
        exec.add(QStringLiteral("WHERE CODIGO=:CODIG"));
        // ENT takes the sale out of the board, the search, the counter and this lookup, all of
        // which ask for SIM. That is why the question warns that there is no way back.
        exec.setParam(QStringLiteral("ENTREG"), QStringLiteral("ENT"));
        exec.setParam(QStringLiteral("CODIG"), n);
        try {
            // The commit comes only after the update has run; a database error skips it and goes
            // to the handler below, which shows the message.
            TTransaction tr(dtmBrelvin().ConnBrelvin);
            const int alteradas = exec.execSql();
            tr.commit();
            // The sale was cancelled at another workstation while the question was on screen.
            if (alteradas == 0)
                dialogs().warning(QStringLiteral("Numero da Entrega: ") + texto +
                                  QStringLiteral("\rnão Localizada, não é possivel continuar"));
        } catch (const EDatabaseError &e) {
            dialogs().error(e.message());
        }
    }
    // Reached after a confirmation, a refusal or a database error alike: the command is cleared
    // and the board is read again from the day's query, even if it was showing a deliverer's
    // search.
    resetarNumero();
    CriarControle();
}

// F1 to F4 do the work of the four buttons whichever widget has the focus, while Enter counts only
// in the number field. The result is true for the keys acted on here and false for the rest.
bool TfrmControle::teclaPreview(QWidget *target, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        reject();
        return true;
    case Qt::Key_F2:
        btnChegouClick();
        return true;
    case Qt::Key_F3:
        btnPesquisarEntregadorClick();
        return true;
    case Qt::Key_F4:
        btnAtualizarClick();
        return true;
    default:
        break;
    }
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // tested.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (target == edtNrEntrega && enter) {
        LocalizarEntrega();
        return true;
    }
    return false;
}
