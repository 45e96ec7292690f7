/*
 * Runs the main window of a table-service program: start-up, a board of tiles for the open tables,
 * and the commands that act on a table number. Button clicks and previewed keys reach the same
 * click methods; several of these just set FOperacao, and AbrirMesa later reads the typed number
 * and carries the pending operation out. Tile clicks skip the typing and go straight to AbrirMesa
 * as a billing. The board is drawn from the shared qryMesas, or from QryPesquisaEntrega when
 * filtered by customer, through montarQuadro. FormShow must grant access through the company
 * dialog before the board is built, and FormResize checks for that. Approval for deletions and the
 * number, manager and password fields are handled by m_comando.
 */
#include "untPrincipal.h"

#include "Lib.h"
#include "clock.h"
#include "comandoquadro.h"
#include "dialogs.h"
#include "focuscolour.h"
#include "guarded.h"
#include "inifile.h"
#include "keypreview.h"
#include "singleinstance.h"
#include "tcolor.h"
#include "untGlobais.h"
#include "untInstalar.h"
#include "untMesas.h"
#include "untOperacoes.h"
#include "untQuadro.h"
#include "untdtmBrelvin.h"
#include "untfraMesa.h"
#include "windowopener.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>
#include <optional>

TfrmPrincipal::TfrmPrincipal(QWidget *parent, const QString &pathAplicacao)
    : QMainWindow(parent), QryPesquisaEntrega(dtmBrelvin().ConnBrelvin)
{
    // The widgets must exist first, because m_comando below is handed the number, manager and
    // password controls by pointer.
    montarTela();
    m_preview = new KeyPreview(
        this, KeyPreview::guardedHandler([this](QWidget *t, QKeyEvent *e) { return teclaPreview(t, e); }));

    // FormCreate
    QString pasta = pathAplicacao.isEmpty() ? QCoreApplication::applicationDirPath() : pathAplicacao;
    // The trailing slash matters because names are appended directly: "C:/Vorn" becomes
    // "C:/Vorn/", and the folder below becomes "C:/Vorn/PDF".
    if (!pasta.endsWith(u'/'))
        pasta += u'/';
    Globais::sPathAplicacao = pasta;
    sArquivoIni = Globais::ArquivoIni();
    const QString pdf = Globais::sPathAplicacao + QStringLiteral("PDF");
    // mkpath also succeeds when the folder already exists, so the warning means it could not be
    // created. Start-up goes on either way.
    if (!QDir().mkpath(pdf))
        dialogs().warning(QStringLiteral("Falha ao tentar criar o caminho: ") + pdf, QStringLiteral("Atenção"));
    // The callback lets the helper put the window back to no pending operation while the caption
    // stays in step, since it goes through setOperacao.
    m_comando = std::make_unique<TComandoQuadro>(this, edtNrMesa, lblGerente, edtGerente, lblSenha, edtSenha,
                                                 [this] { setOperacao(toNenhum); });
    m_comando->mostrarGerente(false);
}

// Defaulted here and not in the header, because the unique_ptr members need the complete
// SingleInstance and TComandoQuadro, which the header merely forward-declares. The members are
// destroyed before the base class deletes the child widgets they work on.
TfrmPrincipal::~TfrmPrincipal() = default;

bool TfrmPrincipal::aprovado() const
{
    return m_comando->aprovado();
}

// Called once, from the constructor, before m_comando exists. The connections made here touch
// m_comando through `this` when a click arrives, not while the screen is being built.
void TfrmPrincipal::montarTela()
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Vorn Brelvin"));
    auto *central = new QWidget(this);
    setCentralWidget(central);

    using namespace CabecalhoQuadro;
    lblTitulo = titulo(central, QStringLiteral("VornCom Brelvin"));
    btnAbrirMesa = botao(central, "btnAbrirMesa", QStringLiteral("F2 - Abrir mesa"));
    btnTranferirMesa = botao(central, "btnTranferirMesa", QStringLiteral("F3 - Transferir mesa"));
    btnExcluirMesa = botao(central, "btnExcluirMesa", QStringLiteral("F4 - Excluir mesa"));
    btnFinalizarMesa = botao(central, "btnFinalizarMesa", QStringLiteral("F5 - Finalizar mesa"));
    btnEditarMesa = botao(central, "btnEditarMesa", QStringLiteral("F6 - Editar Mesa"));
    btnDelivery = botao(central, "btnDelivery", QStringLiteral("F7 - Delivery"));
    BtnPesquisaClieMesa =
        botao(central, "BtnPesquisaClieMesa", QStringLiteral("F8 - Pesquisar Cliente Na  Mesa"));
    botao_sair = botao(central, "botao_sair", QStringLiteral("F1-Fechar"));
    btn4 = botao(central, "btn4", QStringLiteral("Relatórios de Venda"));
    BtnCadClie = botao(central, "BtnCadClie", QStringLiteral("Cadastro de Clientes"));
    btnFiltarMesas = botao(central, "btnFiltarMesas", QStringLiteral("Atualizar Mesas"));
    btnMenuVenda = botao(central, "btnMenuVenda", QStringLiteral("F9 - Menu da Venda"));

    lblMesaComanda = rotulo(central, "lblMesaComanda", QStringLiteral("Mesa/Comanda:"));
    edtNrMesa = campo(central, "edtNrMesa", 90);
    lblOperacao = rotulo(central, "lblOperacao", legendaOperacao(toNenhum));
    destacarNumero(edtNrMesa, lblOperacao);
    lblGerente = rotulo(central, "lblGerente", QStringLiteral("GERENTE"));
    edtGerente = campo(central, "edtGerente", 90);
    lblSenha = rotulo(central, "lblSenha", QStringLiteral("SENHA"));
    edtSenha = campo(central, "edtSenha", 90);
    campoSenha(edtSenha);

    lblTxtOcupadas = rotulo(central, "lblTxtOcupadas", QStringLiteral("Mesas Ocupadas"));
    LblMesasOcupadas = rotulo(central, "LblMesasOcupadas", QStringLiteral("0"));
    lblTxtReservadas = rotulo(central, "lblTxtReservadas", QStringLiteral("Mesas Reservadas"));
    LblMesasReservadas = rotulo(central, "LblMesasReservadas", QStringLiteral("0"));
    lblTxtCozinha = rotulo(central, "lblTxtCozinha", QStringLiteral("Pedido na Cozinha"));
    lblCozinha = rotulo(central, "lblCozinha", QStringLiteral("0"));
    destacarContador(lblTxtOcupadas, LblMesasOcupadas, TColors::clRed);
    destacarContador(lblTxtReservadas, LblMesasReservadas, TColors::clGreen);
    destacarContador(lblTxtCozinha, lblCozinha, TColors::clBlue);

    scbMesas = new QScrollArea(central);
    scbMesas->setObjectName(QStringLiteral("scbMesas"));
    // The board calls this factory whenever it needs a tile for a row widget. The connection is
    // queued because FrameClick opens dialogs and ends by rebuilding the board; it therefore runs
    // from the event loop, after the tile's own mouse handling has returned.
    m_quadro = std::make_unique<TQuadro>(scbMesas, [this](QWidget *linha) {
        auto *tile = new TfraMesa(linha);
        connect(
            tile, &TfraMesa::clicked, this, [this](int cod) { guarded([this, cod] { FrameClick(cod); }); },
            Qt::QueuedConnection);
        return tile;
    });

    SbInfo = new QStatusBar(this);
    SbInfo->setObjectName(QStringLiteral("SbInfo"));
    SbInfo->setSizeGripEnabled(false);
    // FormShow writes the date into SbInfoPanels[1], the 400-pixel panel, so the list must keep at
    // least two entries in this order. The object name takes the list size before the append,
    // which numbers the panels from SbInfoPanel0 to SbInfoPanel3.
    for (int largura : {250, 400, 200, 50}) {
        auto *painel = new QLabel(SbInfo);
        painel->setObjectName(QStringLiteral("SbInfoPanel%1").arg(SbInfoPanels.size()));
        painel->setFixedWidth(largura);
        SbInfo->addWidget(painel);
        SbInfoPanels << painel;
    }
    setStatusBar(SbInfo);

    // Rows of commands that share whatever width the window has, down to the smallest screens; the
    // longest caption gets two cells.
    auto *comandos = CabecalhoQuadro::comandos(
        {btnAbrirMesa, btnTranferirMesa, btnExcluirMesa, btnFinalizarMesa, btnEditarMesa, btnDelivery,
         BtnPesquisaClieMesa, btn4, BtnCadClie, btnFiltarMesas, btnMenuVenda, botao_sair},
        {BtnPesquisaClieMesa});
    auto *numero =
        linhaDoNumero(lblMesaComanda, edtNrMesa, lblOperacao, {lblGerente, edtGerente, lblSenha, edtSenha});
    auto *linhaContadores = linhaDeContadores(contadores());

    auto *tela = new QVBoxLayout(central);
    tela->setContentsMargins(4, 4, 4, 0);
    tela->addWidget(lblTitulo);
    tela->addLayout(comandos);
    tela->addLayout(numero);
    tela->addLayout(linhaContadores);
    // The stretch factor of 1 gives the board the height the other rows leave over. Its viewport
    // size is what montarQuadro later passes on for laying out the tiles.
    tela->addWidget(scbMesas, 1);

    // The buttons run the same methods as the function keys in teclaPreview, but without the
    // condition on focus that F2 to F5 have there.
    connect(btnAbrirMesa, &QPushButton::clicked, this, [this] { guarded([this] { btnAbrirMesaClick(); }); });
    connect(btnTranferirMesa, &QPushButton::clicked, this, [this] { guarded([this] { btnTranferirMesaClick(); }); });
    connect(btnExcluirMesa, &QPushButton::clicked, this, [this] { guarded([this] { btnExcluirMesaClick(); }); });
    connect(btnFinalizarMesa, &QPushButton::clicked, this, [this] { guarded([this] { btnFinalizarMesaClick(); }); });
    connect(btnEditarMesa, &QPushButton::clicked, this, [this] { guarded([this] { btnEditarMesaClick(); }); });
    connect(btnDelivery, &QPushButton::clicked, this, [this] { guarded([this] { btnDeliveryClick(); }); });
    connect(BtnPesquisaClieMesa, &QPushButton::clicked, this, [this] { guarded([this] { BtnPesquisaClieMesaClick(); }); });
    connect(botao_sair, &QPushButton::clicked, this, &QWidget::close);
    connect(btn4, &QPushButton::clicked, this, [this] { guarded([this] { btn4Click(); }); });
    connect(BtnCadClie, &QPushButton::clicked, this, [this] { guarded([this] { BtnCadClieClick(); }); });
    connect(btnFiltarMesas, &QPushButton::clicked, this, [this] { guarded([this] { btnFiltarMesasClick(); }); });
    connect(btnMenuVenda, &QPushButton::clicked, this, [this] { guarded([this] { btnMenuVendaClick(); }); });
}

// ---- Start-up

bool TfrmPrincipal::FormShow()
{
    // Cleared so that the access decision below rests on the company dialog of this run and not on
    // an earlier value.
    Globais::bLiberado = false;
    const QString mensagemInstancia =
        QStringLiteral("Uma instância do WebService já está em execução.\rNão é possível abrir outra instância.");
    // Kept in a member and not in a local variable, so that the instance object lives on after
    // start-up.
    m_instancia = std::make_unique<SingleInstance>(sNomeInstancia);
    // A second copy is turned away at one of two points: right here when a configured database is
    // embedded, or further down, after the company dialog and the first queries, when the
    // databases are on a server.
    const bool unica = m_instancia->acquire();
    if (!unica && bancoLocal()) {
        // A database file that the running copy opened itself cannot be opened here: this copy would never get
        // past the company dialog to learn that it is the second one.
        dialogs().information(mensagemInstancia);
        close();
        return false;
    }
    {
        // The inner scope destroys the dialog, along with its own two listing connections and
        // queries, before the board is loaded.
        TfrmInstalar instalar(sArquivoIni, this);
        instalar.exec();
    }
    // Leaving the dialog without being granted access keeps the flag false, which closes the
    // window and ends start-up.
    if (!Globais::bLiberado) {
        dialogs().warning(QStringLiteral("Acesso ao Sistema Negado"));
        close();
        return false;
    }
    // This needs the connection that the dialog has just pointed at the chosen company. It fills
    // the query but draws nothing; the tiles come from FormResize at the end.
    CarregarMesas();

    TQuery parametros(dtmBrelvin().ConnBrelvin);
    parametros.add(QStringLiteral("SELECT")).add(QStringLiteral("RAZAO_SOCIAL,FANTASIA"));
    parametros.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
    parametros.open();

    // Every amount and date formatted or parsed from here on follows the Brazilian conventions.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The clock is read once at this point of start-up, so the panel shows the time of entry and
    // not a running time.
    SbInfoPanels[1]->setText(QStringLiteral("Data : ") +
                             appClock().now().toString(QStringLiteral("dd/MM/yy hh:mm:ss")));

    if (!unica) {
        dialogs().information(mensagemInstancia);
        close();
        return false;
    }

    sRazao = parametros.field(QStringLiteral("RAZAO_SOCIAL")).asString();
    sFantasia = parametros.field(QStringLiteral("FANTASIA")).asString();
    setWindowTitle(sFantasia);
    edtNrMesa->setFocus();
    // The maximised window got its size before the company was entered; this is its first build.
    FormResize();
    return true;
}

// Looks at both company sections of the configuration file; one embedded database is enough for
// true. With VORN1 blank and VORN2 naming an embedded file, the first section is skipped and the
// second decides. When neither qualifies, a second copy may go on to the company dialog.
bool TfrmPrincipal::bancoLocal() const
{
    const TIniFile ini(sArquivoIni);
    for (const char *secao : {"VORN1", "VORN2"}) {
        const QString banco = ini.readString(QString::fromLatin1(secao), QStringLiteral("Database")).trimmed();
        if (!banco.isEmpty() && isEmbeddedDatabase(banco))
            return true;
    }
    return false;
}

// ---- Board

int TfrmPrincipal::colunasPara(int largura) { return ColunasDoQuadro(largura); }

int TfrmPrincipal::linhasPara(int altura) { return LinhasDoQuadro(altura); }

// Qt also sends resize events before the company is chosen. The check in FormResize keeps those
// from querying a connection that is not ready.
void TfrmPrincipal::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    guarded([this] { FormResize(); });
}

void TfrmPrincipal::FormResize()
{
    // The grid is derived from the outer frame, title bar and borders included, whereas
    // montarQuadro hands over the viewport size separately. The counts are stored even before
    // access is granted, so that the first build finds them set.
    const QRect outer = frameGeometry();
    iColCount = colunasPara(outer.width());
    iRowCount = linhasPara(outer.height());
    // The order of the tests matters: hasDtmBrelvin must confirm that the data module exists
    // before dtmBrelvin() is used to ask for the connection state.
    if (Globais::bLiberado && hasDtmBrelvin() && dtmBrelvin().ConnBrelvin.connected())
        CriarMesas();
}

// Opens the shared table query for codes below 898, which keeps the delivery marker row and the
// numbers above it off this board. Callers that want the screen to change must follow it with a
// build, usually CriarMesas.
void TfrmPrincipal::CarregarMesas()
{
    AbrirMesasDoQuadro(dtmBrelvin().qryMesas, QStringLiteral("M.CODIGO<898"));
}

// Uses the customer code that PesquisarCliente left in Cliente, so that search must come first.
// The rows go into a query of their own and leave qryMesas untouched.
void TfrmPrincipal::CarregarMesasCliente()
{
    AbrirMesasDoCliente(QryPesquisaEntrega, QStringLiteral("M.CODIGO<'898'"), Cliente.iCodClie);
}

// findChildren searches recursively, which is needed because the tiles are children of row widgets
// and not of the content widget itself.
QList<TfraMesa *> TfrmPrincipal::tiles() const
{
    return m_quadro->conteudo()->findChildren<TfraMesa *>();
}

// Draws the unfiltered board with the current column and row counts. It is invokable by name, so
// it can run while another window is open above this one.
void TfrmPrincipal::CriarMesas()
{
    TQuery &q = dtmBrelvin().qryMesas;
    // An empty SQL text means the table query was never set up, so it is loaded here before the
    // board uses it.
    if (q.sqlText().trimmed().isEmpty())
        CarregarMesas();
    m_quadro->criar(q, contadores(), [this](TQuery &origem) { montarQuadro(origem, false); });
}

// Expects CarregarMesasCliente to have opened QryPesquisaEntrega. On a match the tiles come from
// that filter while qryMesas is reloaded with the full list, so the next CriarMesas shows all
// tables again. Without a match the user is told and the full board is rebuilt at once.
void TfrmPrincipal::PesquisaEntrega()
{
    const bool achou = m_quadro->filtrar(QryPesquisaEntrega, [this](TQuery &filtro) {
        CarregarMesas();
        montarQuadro(filtro, true);
    });
    if (achou) return;
    dialogs().warning(QStringLiteral("Nenehum Cliente Localizado na Mesa"));
    CarregarMesas();
    CriarMesas();
}

// Ties each status letter to its caption and number label. The counter row, the board and the
// counting all take this one list, so a status added here reaches all three.
QList<CabecalhoQuadro::TContador> TfrmPrincipal::contadores() const
{
    return {{"E", lblTxtOcupadas, LblMesasOcupadas},
            {"R", lblTxtReservadas, LblMesasReservadas},
            {"I", lblTxtCozinha, lblCozinha}};
}

void TfrmPrincipal::atualizarContadores()
{
    // The counts come from a condition on the table codes and not from the tiles, so a board
    // filtered for one customer still shows the totals of the whole range.
    CabecalhoQuadro::contarPorStatus(QStringLiteral("CODIGO<898"), contadores());
}

// The steps depend on their order: the grid is prepared for the current counts and viewport, then
// the tiles are filled from `origem`, then the counters are refreshed and the result is shown.
// `filtrado` does not select rows; it is passed to statusMesa, which picks the caption and colour.
void TfrmPrincipal::montarQuadro(TQuery &origem, bool filtrado)
{
    m_quadro->iniciar(iColCount, iRowCount, scbMesas->viewport()->size());
    m_quadro->montarMesas(origem, Mesa, [filtrado](TfraMesa *tile, int codigo, const QString &sStatus) {
        tile->lblNumeroMesa->setText(QStringLiteral("Mesa ") + NumeroMesa(codigo));
        const TStatusMesa status = statusMesa(sStatus, filtrado);
        tile->setStatus(status.caption, status.color);
    });
    atualizarContadores();
    m_quadro->mostrar();
}

// A click on a tile means billing that table. The number goes through edtNrMesa because AbrirMesa
// reads it from there, and the operation must be set before the call. Ending the approval first
// keeps a deletion approved earlier from carrying over to this table.
void TfrmPrincipal::FrameClick(int codMesa)
{
    m_quadro->selecionar(codMesa);
    edtNrMesa->setText(NumeroMesa(codMesa));
    m_comando->encerrarAprovacao();
    setOperacao(toFinalizar);
    AbrirMesa();
}

// ---- Commands

QString TfrmPrincipal::legendaOperacao(TOperacao op)
{
    // There is no default case, so a compiler can warn when a new operation lacks a caption. A
    // value outside the enumeration falls through to the empty string.
    switch (op) {
    case toNenhum:
        return QStringLiteral("Aguardando Comando...");
    case toAbrir:
        return QStringLiteral("Abrindo Mesa...");
    case toTranferir:
        return QStringLiteral("Tranferindo Mesa...");
    case toExcluir:
        return QStringLiteral("Excluindo Mesa...");
    case toFinalizar:
        return QStringLiteral("Finalizando Mesa...");
    case toEditarMesa:
        return QStringLiteral("Editando Mesa...");
    case toIncluirItem:
        return QStringLiteral("Incluindo item na Mesa...");
    }
    return QString();
}

// Use this instead of assigning FOperacao: it keeps the label in step, and AbrirMesa copies that
// label's text into the operations dialog.
void TfrmPrincipal::setOperacao(TOperacao op)
{
    FOperacao = op;
    lblOperacao->setText(legendaOperacao(op));
}

void TfrmPrincipal::resetarNumero()
{
    setOperacao(toNenhum);
    m_comando->zerarNumero();
}

// Pressing F2 opens nothing yet. It records the operation and prepares the number field; the work
// starts when Return in that field leads to AbrirMesa.
void TfrmPrincipal::btnAbrirMesaClick()
{
    m_comando->encerrarAprovacao();
    setOperacao(toAbrir);
    // "000" reads as 0, which AbrirMesa refuses as below 1, so a real number has to be typed
    // before anything is opened.
    edtNrMesa->setText(QStringLiteral("000"));
    m_comando->prepararNumero(false);
    lblMesaComanda->setText(QStringLiteral("Mesa/Comanda:"));
    m_comando->mostrarGerente(false);
}

// AbrirMesa accepts this operation just for a number that already has a row, and then shows the
// second number field for the transfer in the operations dialog.
void TfrmPrincipal::btnTranferirMesaClick()
{
    m_comando->encerrarAprovacao();
    setOperacao(toTranferir);
    m_comando->prepararNumero(false);
    lblMesaComanda->setText(QStringLiteral("Mesa/Comanda:"));
    m_comando->mostrarGerente(false);
}

void TfrmPrincipal::btnFinalizarMesaClick()
{
    m_comando->encerrarAprovacao();
    setOperacao(toFinalizar);
    m_comando->prepararNumero(true);
    lblMesaComanda->setText(QStringLiteral("Mesa/Comanda:"));
    m_comando->mostrarGerente(false);
}

void TfrmPrincipal::btnEditarMesaClick()
{
    m_comando->encerrarAprovacao();
    setOperacao(toEditarMesa);
    m_comando->prepararNumero(true);
}

// Any approval still held is dropped first, so every F4 asks for a manager again. The operation
// must be toExcluir before the number is entered, because edtNrMesaEnter tests for it to decide
// whether to wait for the approval.
void TfrmPrincipal::btnExcluirMesaClick()
{
    m_comando->encerrarAprovacao();
    setOperacao(toExcluir);
    m_comando->pedirGerente(QStringLiteral("CODIGO<888"));
}

void TfrmPrincipal::edtGerenteExit()
{
    m_comando->gerenteExit();
}

void TfrmPrincipal::edtSenhaExit()
{
    m_comando->senhaExit();
}

void TfrmPrincipal::PesquisaGerente()
{
    m_comando->pesquisarGerente();
}

// Called by teclaPreview when Return or Enter is pressed in the number field, not when the field
// gains focus.
void TfrmPrincipal::edtNrMesaEnter()
{
    // A deletion waits for the manager: without the approval the number goes nowhere.
    if (!m_comando->aguardarGerente(FOperacao == toExcluir)) AbrirMesa();
}

// Carries out the pending operation on the typed number. It validates the number, reads the
// table's row, and lets the row's existence together with FOperacao choose between order entry, a
// refusal, the operations dialog, deletion and billing. The dialogs are modal steps within this
// one call; afterwards the approval, the number and the board are reset together at the end,
// except on the paths that return early.
void TfrmPrincipal::AbrirMesa()
{
    const int n = InteiroDigitado(edtNrMesa->text());
    const QString texto = NumeroMesa(n);
    edtNrMesa->setText(texto);
    if (n < 1) return m_comando->recusar(QStringLiteral("Numero da Mesa/Comanda invalido"));
    // The comparison is strict, so the first delivery number itself passes here and is dealt with
    // by the delivery check below.
    if (n > kPrimeiraEntrega)
        return m_comando->recusar(QStringLiteral("Numero da Mesa/Comanda não pode ser Maior que 899"));
    // The marker row keeps the delivery numbering: as a table it would bill on no board.
    if (n == kMarcadorEntrega)
        return m_comando->recusar(
            QStringLiteral("Numero da Mesa/Comanda invalido\r898 é reservado para o controle das Entregas"));

    // The row is read once, before a dialog opens. The status, total and waiter used further down
    // all come from this reading.
    const TMesaDigitada mesa = TComandoQuadro::LerMesa(n);
    const bool existe = mesa.existe;
    const QString &status = mesa.status;
    // These four operations act on a table that is already open. For the others, a missing row
    // means the table is to be opened.
    const bool precisaLinha = FOperacao == toTranferir || FOperacao == toExcluir || FOperacao == toFinalizar ||
                              FOperacao == toEditarMesa;

    // Deliveries are opened for a customer on the delivery board; a table in their range shows on neither,
    // and the table dialog would edit a delivery into a table (status 'D' lost).
    if (EhEntrega(n) && ((!existe && !precisaLinha) || FOperacao == toEditarMesa))
        return m_comando->recusar(QStringLiteral("Mesa/Comanda: ") + texto +
                                  QStringLiteral("\ré numero de Entrega: abra pelo F7 - Delivery"));

    // An open table typed with no command pending, or after F2, goes to order entry: with table 12
    // open, typing 12 adds items to it instead of opening it a second time.
    if (existe && !precisaLinha) {
        setOperacao(toIncluirItem);
        TComandoQuadro::AbrirPedido(this, n, QStringLiteral("Mesa ") + texto, mesa.vlrTotal);
    } else if (!existe && precisaLinha) {
        m_comando->semLinha(QStringLiteral("Mesa/Comanda: ") + texto +
                            QStringLiteral("\rnão esta aberta, não é possivel continuar"));
        // This path returns before the common ending, so the board is not rebuilt; nothing was
        // changed that it would have to show.
        setOperacao(toNenhum);
        return;
    } else {
        // A missing row gets this far just when no operation that needs one is pending, so typing
        // a free number with nothing chosen counts as opening it.
        if (!existe)
            setOperacao(toAbrir);
        switch (FOperacao) {
        case toAbrir:
        case toTranferir:
        case toEditarMesa: {
            // One dialog serves opening, transferring and editing. Its fields are set before exec;
            // editing fills them from the existing row, while the other two start from the opening
            // defaults.
            TfrmOperacoes dlg(this);
            dlg.FOperacao = FOperacao;
            dlg.lblOperacao->setText(lblOperacao->text());
            dlg.edtNrMesa->setText(texto);
            dlg.sStatus = existe ? status : QString();
            dlg.pnlEntregador->setVisible(true);
            dlg.CheckReserva->setVisible(true);
            if (FOperacao == toEditarMesa) {
                dlg.lbl4->setText(QStringLiteral("Nº da Mesa"));
                dlg.CheckReserva->setChecked(status == QLatin1String("R"));
                dlg.preencherEdicao(mesa);
            } else {
                dlg.prepararAbertura(QStringLiteral("Garcom"));
                const bool transferir = FOperacao == toTranferir;
                // The warning and the second table number belong to a transfer, so a plain opening
                // hides them.
                dlg.lblTxtCuidado->setVisible(transferir);
                dlg.lblMesa2->setVisible(transferir);
                dlg.edtNrMesa2->setVisible(transferir);
            }
            // The dialog's result is not examined. Whether it was confirmed or cancelled, the
            // method goes on to rebuild the board from the database.
            dlg.exec();
            setOperacao(toNenhum);
            break;
        }
        case toExcluir:
            if (aprovado()) {
                // Refused at the last moment: the deletion stays pending for a manager's code.
                if (!excluirMesa(n, texto))
                    return;
            } else if (edtGerente->isVisible()) {
                edtGerente->setFocus();
            }
            break;
        case toFinalizar:
            // A table whose total is zero has nothing to bill, so it gets a warning in place of
            // the closing window. The number and the board are still reset afterwards.
            if (mesa.vlrTotal > 0) {
                TQuery v(dtmBrelvin().ConnBrelvin);
                v.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,COMISSAO_SOBRE_TELEVENDAS"));
                v.add(QStringLiteral("FROM ACADVEND")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
                v.setParam(QStringLiteral("CODIG"), mesa.garcom);
                v.open();
                QVariantMap in;
                in.insert(QStringLiteral("iNrMesa"), n);
                in.insert(QStringLiteral("iGarcoComissao"), mesa.garcom);
                // The commission rate comes from the waiter's record. If the waiter stored on the
                // table has no record, the closing window receives 0 instead of a field read from
                // an empty result.
                in.insert(QStringLiteral("edtComissao"),
                          v.isEmpty() ? 0 : v.field(QStringLiteral("COMISSAO_SOBRE_TELEVENDAS")).asInteger());
                // Billing starts with customer code 1 under the name CONSUMIDOR; these are the
                // values handed to the closing window.
                in.insert(QStringLiteral("edtCodClie"), QStringLiteral("1"));
                in.insert(QStringLiteral("lblNomeCliente"), QStringLiteral("CONSUMIDOR"));
                WindowOpener::open(QStringLiteral("TfrmFinalizarMesa"), this, in);
            } else {
                dialogs().warning(QStringLiteral("Nenhum Itens na mesa"));
            }
            break;
        default:
            break;
        }
    }
    // Common ending for the branches that did not return: the approval is spent, the operation and
    // number are cleared, and the board is drawn again so that it reflects what the dialogs
    // changed.
    m_comando->encerrarAprovacao();
    resetarNumero();
    CriarMesas();
}

// Turns the three-way outcome of the deletion into a yes or no for AbrirMesa. On false the caller
// returns at once, keeping the operation and number; on true it goes through its normal ending.
bool TfrmPrincipal::excluirMesa(int n, const QString &texto)
{
    switch (m_comando->excluir(n, QStringLiteral("Tem certeza que deseja excluir a Mesa : ") + texto +
                                      QStringLiteral(" ?\rNão sera Possivel Restaurar!!!"))) {
    case TComandoQuadro::exRecusada:
        return false;
    case TComandoQuadro::exFeita:
        m_comando->mostrarGerente(false);
        break;
    // An outcome that is neither a refusal nor a completed deletion also counts as settled, so the
    // command is cleared, but the manager fields are not hidden here.
    default:
        break;
    }
    return true;
}

void TfrmPrincipal::btnDeliveryClick()
{
    m_comando->encerrarAprovacao();
    // A failure to open the board is caught here so that the lines below still run and no earlier
    // command stays pending.
    try {
        WindowOpener::open(QStringLiteral("TfrmEntregas"), this);
    } catch (const std::exception &) {
        dialogs().error(QStringLiteral("Erro ao abrir o Delivery"));
    }
    if (edtGerente->isVisible()) m_comando->mostrarGerente(false);
    // Closing the delivery board leaves nothing pending here.
    setOperacao(toNenhum);
}

void TfrmPrincipal::BtnPesquisaClieMesaClick()
{
    m_comando->encerrarAprovacao();
    // Without a chosen customer the board and the pending operation stay as they were.
    if (!TComandoQuadro::PesquisarCliente(this, Cliente)) return;
    CarregarMesasCliente();
    PesquisaEntrega();
}

void TfrmPrincipal::btn4Click()
{
    m_comando->encerrarAprovacao();
    WindowOpener::open(QStringLiteral("TfrmSelr_vendclie"), this);
}

void TfrmPrincipal::BtnCadClieClick()
{
    m_comando->encerrarAprovacao();
    TComandoQuadro::CadastrarClientes(this, Cliente);
}

// Reloads the full table list before drawing, so it also takes the board out of a customer filter.
void TfrmPrincipal::btnFiltarMesasClick()
{
    m_comando->encerrarAprovacao();
    CarregarMesas();
    CriarMesas();
}

void TfrmPrincipal::btnMenuVendaClick()
{
    m_comando->encerrarAprovacao();
    if (edtGerente->isVisible()) m_comando->mostrarGerente(false);
    setOperacao(toNenhum);
    const std::optional<QString> resposta =
        dialogs().inputText(QStringLiteral("Menu Geral de Venda"), QStringLiteral("Informe o Nº da Venda"));
    // Cancelling gives no value and an empty confirmation gives blank text; both just return the
    // focus to the number field.
    if (!resposta || resposta->trimmed().isEmpty()) {
        edtNrMesa->setFocus();
        return;
    }
    const int venda = InteiroDigitado(*resposta);
    bool existe = false;
    // A number of zero or less skips the query and ends in the same "not found" message as an
    // unknown sale. Checking first means the sale menu is opened with a code that exists.
    if (venda > 0) {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT CODIGO FROM VENDAS")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), venda);
        q.open();
        existe = !q.isEmpty();
    }
    if (!existe)
        dialogs().warning(QStringLiteral("Venda Nr: ") + resposta->trimmed() +
                          QStringLiteral(" Não Localizada"));
    else
        WindowOpener::open(QStringLiteral("Tmenu_venda_geral"), this,
                           {{QStringLiteral("iCod_Venda"), venda}});
    edtNrMesa->setFocus();
}

// Returns true when the key has been dealt with and false to let it continue to the focused
// control.
bool TfrmPrincipal::teclaPreview(QWidget *target, QKeyEvent *event)
{
    // The manager fields get the first look at a key, so a key they handle never reaches the
    // shortcuts below.
    if (m_comando->teclaGerente(target, event)) return true;
    const int key = event->key();
    const bool noNumero = target == edtNrMesa;
    switch (key) {
    case Qt::Key_F1:
        close();
        return true;
    case Qt::Key_F2:
        // F2 to F5 act just while the number field has the focus. Elsewhere they return false and
        // pass through, whereas F1 and F6 to F9 work from any control.
        if (noNumero)
            btnAbrirMesaClick();
        return noNumero;
    case Qt::Key_F3:
        if (noNumero)
            btnTranferirMesaClick();
        return noNumero;
    case Qt::Key_F4:
        if (noNumero)
            btnExcluirMesaClick();
        return noNumero;
    case Qt::Key_F5:
        if (noNumero)
            btnFinalizarMesaClick();
        return noNumero;
    case Qt::Key_F6:
        btnEditarMesaClick();
        return true;
    case Qt::Key_F7:
        btnDeliveryClick();
        return true;
    case Qt::Key_F8:
        BtnPesquisaClieMesaClick();
        return true;
    case Qt::Key_F9:
        btnMenuVendaClick();
        return true;
    default:
        break;
    }
    // Both the main Return key and the keypad Enter confirm the number, which is the step that
    // starts the pending operation.
    if (noNumero && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        edtNrMesaEnter();
        return true;
    }
    return false;
}
