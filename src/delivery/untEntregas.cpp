/*
 * Shows the deliveries whose code is above 898 as tiles and runs the commands given on them by
 * button or function key. A command records itself in Operacao and readies the number field; Enter
 * there leads to AbrirMesa, which reads the row for that number and opens an order, the opening or
 * editing dialog, the closing window or the deletion. Afterwards the approval, the command and the
 * number are cleared and the board is drawn again. The full board is fed by the shared
 * qryEntregas, a customer search by the dialog's own QryPesquisaEntrega.
 */
#include "untEntregas.h"

#include "Lib.h"
#include "comandoquadro.h"
#include "dberror.h"
#include "dialogs.h"
#include "focuscolour.h"
#include "guarded.h"
#include "keypreview.h"
#include "tcolor.h"
#include "untControle.h"
#include "untMesas.h"
#include "untOperacoes.h"
#include "untQuadro.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QCheckBox>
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
// The longest delivery number a number field of the open dialog holds.
constexpr int kMaiorEntrega = 9999999;

} // namespace

TframeEntregas::TframeEntregas(QWidget *parent) : TfraMesa(parent)
{
    // Starting look of a new tile; montarQuadro replaces it with the status of the row the tile
    // stands for.
    setStatus(QStringLiteral("Saiu p/ Entrega"), clPadrao);
}

// Turns the status letter of a row into the tile's caption and colour. Colours are packed
// blue-green-red, so 255 is red, 32768 (0x008000) green and 16711680 (0xFF0000) blue, the same as
// the three counters. Any other letter, or an empty one, gets the look of a new tile.
TStatusMesa statusEntrega(const QString &status)
{
    if (status == QLatin1String("D")) return {QStringLiteral("Em Aberto"), 255};
    if (status == QLatin1String("S")) return {QStringLiteral("Na Rua"), 32768};
    if (status == QLatin1String("I")) return {QStringLiteral("Cozinha"), 16711680};
    return {QStringLiteral("Saiu p/ Entrega"), TfraMesa::clPadrao};
}

// The widgets must exist before m_comando, which is handed their pointers. Only the query is
// loaded here; the tiles are drawn by FormResize, once the window has a size to derive columns and
// rows from.
TfrmEntregas::TfrmEntregas(QWidget *parent) : QDialog(parent), QryPesquisaEntrega(dtmBrelvin().ConnBrelvin)
{
    montarTela();
    m_preview = new KeyPreview(
        this, KeyPreview::guardedHandler([this](QWidget *t, QKeyEvent *e) { return teclaPreview(t, e); }));
    m_comando = std::make_unique<TComandoQuadro>(this, edtNrEntrega, lblGerente, edtGerente, lblSenha,
                                                 edtSenha, [this] { setOperacao(toNada); });
    // FormCreate
    CarregarEntregas();
    m_comando->mostrarGerente(false);
}

// The board and command helpers are held by unique_ptr, which needs their complete types where it
// destroys them; both headers are included here.
TfrmEntregas::~TfrmEntregas() = default;

bool TfrmEntregas::aprovado() const
{
    return m_comando->aprovado();
}

void TfrmEntregas::montarTela()
{
    setObjectName(QStringLiteral("frmEntregas"));
    setWindowTitle(QStringLiteral("Delivery / Entrega"));
    setModal(true);

    using namespace CabecalhoQuadro;
    lblTitulo = titulo(this, QStringLiteral("Delivery / Entrega"));
    btnAbrirEntrega = botao(this, "btnAbrirEntrega", QStringLiteral("F2 - Abrindo Entrega"));
    btnExcluiEnt = botao(this, "btnExcluiEnt", QStringLiteral("F4 - Excluir Entrega"));
    btnFinalizandoEntrega = botao(this, "btnFinalizandoEntrega", QStringLiteral("F5 - Finalizar Entrega"));
    btnEditarEntrega = botao(this, "btnEditarEntrega", QStringLiteral("F6 - Editar Entrega"));
    BtnPesquisarClie = botao(this, "BtnPesquisarClie", QStringLiteral("F7 - Pesquisar  Cliente na Entrega"));
    btnFiltarMesas = botao(this, "btnFiltarMesas", QStringLiteral("Atualizar Todas Entregas"));
    BtnCadClie = botao(this, "BtnCadClie", QStringLiteral("Cadastro de Clientes"));
    btn2 = botao(this, "btn2", QStringLiteral("Relatórios das Entregas"));
    botao_sair = botao(this, "botao_sair", QStringLiteral("F1-Fechar"));
    btnControleEnt = botao(this, "btnControleEnt", QStringLiteral("F7 - Controle de Entregas Finalizada"));
    // F7 is the customer search here: the dispatch control is reached by a click, or by Enter once the
    // button has the focus.
    btnControleEnt->setFocusPolicy(Qt::StrongFocus);

    lblNrEntrega = rotulo(this, "lblNrEntrega", QStringLiteral("Nº da Entrega:"));
    edtNrEntrega = campo(this, "edtNrEntrega", 110);
    lblOperacao = rotulo(this, "lblOperacao", legendaOperacao(toNada));
    destacarNumero(edtNrEntrega, lblOperacao);
    lblGerente = rotulo(this, "lblGerente", QStringLiteral("Gerente"));
    edtGerente = campo(this, "edtGerente", 110);
    lblSenha = rotulo(this, "lblSenha", QStringLiteral("Senha"));
    edtSenha = campo(this, "edtSenha", 110);
    campoSenha(edtSenha);

    lblTxtEntAberta = rotulo(this, "lblTxtEntAberta", QStringLiteral("Entregas em Aberto"));
    lblEntAberta = rotulo(this, "lblEntAberta", QStringLiteral("0"));
    lblTxtEntregaRua = rotulo(this, "lblTxtEntregaRua", QStringLiteral("Entregas Na Rua"));
    lblEntregaRua = rotulo(this, "lblEntregaRua", QStringLiteral("0"));
    lblTxtCozinha = rotulo(this, "lblTxtCozinha", QStringLiteral("Entregas Na Cozinha"));
    lblCozinha = rotulo(this, "lblCozinha", QStringLiteral("0"));
    destacarContador(lblTxtEntAberta, lblEntAberta, TColors::clRed);
    destacarContador(lblTxtEntregaRua, lblEntregaRua, TColors::clGreen);
    destacarContador(lblTxtCozinha, lblCozinha, TColors::clBlue);

    scbMesas = new QScrollArea(this);
    scbMesas->setObjectName(QStringLiteral("scbMesas"));
    // Every tile on this board comes from this factory, which is what makes the static_cast in
    // montarQuadro valid. A replacement must still return a TframeEntregas.
    m_quadro = std::make_unique<TQuadro>(scbMesas, [](QWidget *linha) { return new TframeEntregas(linha); });

    auto *comandos = CabecalhoQuadro::comandos({btnAbrirEntrega, btnExcluiEnt, btnFinalizandoEntrega,
                                                btnEditarEntrega, BtnPesquisarClie, btnFiltarMesas,
                                                BtnCadClie, btn2, btnControleEnt, botao_sair},
                                               {BtnPesquisarClie, btnControleEnt});
    auto *numero =
        linhaDoNumero(lblNrEntrega, edtNrEntrega, lblOperacao, {lblGerente, edtGerente, lblSenha, edtSenha});
    auto *linhaContadores = linhaDeContadores(contadores());

    auto *tela = new QVBoxLayout(this);
    tela->setContentsMargins(4, 4, 4, 4);
    tela->addWidget(lblTitulo);
    tela->addLayout(comandos);
    tela->addLayout(numero);
    tela->addLayout(linhaContadores);
    tela->addWidget(scbMesas, 1);

    // Binds a button to a member function and runs it inside guarded, since an exception must not
    // travel through Qt's signal delivery. The exit button is connected apart because it only
    // rejects the dialog.
    const auto ligar = [this](QPushButton *b, void (TfrmEntregas::*acao)()) {
        connect(b, &QPushButton::clicked, this, [this, acao] { guarded([this, acao] { (this->*acao)(); }); });
    };
    ligar(btnAbrirEntrega, &TfrmEntregas::btnAbrirEntregaClick);
    ligar(btnExcluiEnt, &TfrmEntregas::btnExcluiEntClick);
    ligar(btnFinalizandoEntrega, &TfrmEntregas::btnFinalizandoEntregaClick);
    ligar(btnEditarEntrega, &TfrmEntregas::btnEditarEntregaClick);
    ligar(BtnPesquisarClie, &TfrmEntregas::BtnPesquisarClieClick);
    ligar(btnFiltarMesas, &TfrmEntregas::btnFiltarMesasClick);
    ligar(BtnCadClie, &TfrmEntregas::BtnCadClieClick);
    ligar(btn2, &TfrmEntregas::btn2Click);
    ligar(btnControleEnt, &TfrmEntregas::btnControleEntClick);
    connect(botao_sair, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- Board

void TfrmEntregas::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt can send more than one show event to the same window. The flag lets FormShow run for the
    // first only, so a later one does not select the number field again while somebody is typing.
    if (m_mostrada) return;
    m_mostrada = true;
    guarded([this] { FormShow(); });
}

void TfrmEntregas::FormShow()
{
    CabecalhoQuadro::tituloDaEmpresa(this);
    CabecalhoQuadro::selecionar(edtNrEntrega);
}

void TfrmEntregas::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    guarded([this] { FormResize(); });
}

void TfrmEntregas::FormResize()
{
    // The frame is included, so the column and row counts follow the outer size of the window, not
    // its client area.
    const QRect outer = frameGeometry();
    iColCount = ColunasDoQuadro(outer.width());
    iRowCount = LinhasDoQuadro(outer.height());
    // A resize can arrive while the data module or the connection is missing; then only the counts
    // are updated. The module is tested first, so that dtmBrelvin() is not called without one.
    if (hasDtmBrelvin() && dtmBrelvin().ConnBrelvin.connected()) CriarEntrega();
}

void TfrmEntregas::CarregarEntregas()
{
    // The comparison is strict, which keeps the marker row 898 off the board: the first delivery
    // that can appear is 899.
    AbrirMesasDoQuadro(dtmBrelvin().qryEntregas, QStringLiteral("M.CODIGO>'898'"));
}

void TfrmEntregas::CarregarEntregasCliente()
{
    // Uses the customer held in Cliente, so PesquisarCliente must have filled it before this is
    // called.
    AbrirMesasDoCliente(QryPesquisaEntrega, QStringLiteral("M.CODIGO>'898'"), Cliente.iCodClie);
}

QList<TframeEntregas *> TfrmEntregas::tiles() const
{
    // findChildren searches all levels below the content widget, which is needed because the tiles
    // are children of the row widgets.
    return m_quadro->conteudo()->findChildren<TframeEntregas *>();
}

void TfrmEntregas::CriarEntrega()
{
    TQuery &q = dtmBrelvin().qryEntregas;
    // The SQL is set here only when the query has none yet. Callers that want the list loaded anew
    // call CarregarEntregas first, as btnFiltarMesasClick does.
    if (q.sqlText().trimmed().isEmpty()) CarregarEntregas();
    m_quadro->criar(q, contadores(), [this](TQuery &origem) { montarQuadro(origem, false); });
}

void TfrmEntregas::PesquisaEntrega()
{
    // Draws the tiles from the customer's query, while the shared query is put back to the full
    // list for the next CriarEntrega. When nothing is found, the user is warned and the full board
    // is drawn instead.
    const bool achou = m_quadro->filtrar(QryPesquisaEntrega, [this](TQuery &filtro) {
        CarregarEntregas();
        montarQuadro(filtro, true);
    });
    if (achou) return;
    dialogs().warning(QStringLiteral("Nenehum Cliente Localizado na Entrega"));
    CarregarEntregas();
    CriarEntrega();
}

QList<CabecalhoQuadro::TContador> TfrmEntregas::contadores() const
{
    // Ties each status letter to its caption and number labels. The letters must agree with those
    // in statusEntrega; a row with another letter has a tile but no counter.
    return {{"D", lblTxtEntAberta, lblEntAberta},
            {"S", lblTxtEntregaRua, lblEntregaRua},
            {"I", lblTxtCozinha, lblCozinha}};
}

void TfrmEntregas::atualizarContadores()
{
    // The condition names no customer, so after a customer search the counters still cover all
    // deliveries and not just the tiles on view.
    CabecalhoQuadro::contarPorStatus(QStringLiteral("CODIGO>898"), contadores());
}

void TfrmEntregas::montarQuadro(TQuery &origem, bool filtrado)
{
    // The grid is set to the current columns and rows before any tile is placed, and shown only
    // after the tiles and counters are filled.
    m_quadro->iniciar(iColCount, iRowCount);
    m_quadro->montarMesas(origem, Mesa, [filtrado](TfraMesa *mesa, int codigo, const QString &sStatus) {
        auto *tile = static_cast<TframeEntregas *>(mesa);
        tile->iCodEntrega = codigo;
        tile->lblNumeroMesa->setText(filtrado ? QStringLiteral("Entrega ") + NumeroMesa(codigo)
                                              : NumeroMesa(codigo));
        const TStatusMesa status = statusEntrega(sStatus);
        tile->setStatus(status.caption, status.color);
    });
    atualizarContadores();
    m_quadro->mostrar();
}

// ---- Commands

QString TfrmEntregas::legendaOperacao(TOperacao op)
{
    // There is no default branch, so a compiler can warn when a new operation has no caption. An
    // operation without one yields an empty string.
    switch (op) {
    case toNada:
        return QStringLiteral("Aguardando Comando...");
    case toIncluirItemEntrega:
        return QStringLiteral("Incluindo item na Entrega...");
    case toAbrirEnt:
        return QStringLiteral("Abrindo Entrega...");
    case toExcluindoEnt:
        return QStringLiteral("Excluindo Entrega...");
    case toFinalizarEnt:
        return QStringLiteral("Finalizando Entrega...");
    case toEditar:
        return QStringLiteral("Editando Entrega...");
    case toChegou:
        break;
    }
    return QString();
}

void TfrmEntregas::setOperacao(TOperacao op)
{
    // Commands should be changed through this method and not by assigning Operacao, because
    // AbrirMesa copies the label's text into the dialog it opens.
    Operacao = op;
    // The arrival command has no caption of its own: the last one stays.
    if (op != toChegou) lblOperacao->setText(legendaOperacao(op));
}

void TfrmEntregas::resetarNumero()
{
    // Zeroing iNrEntrega forgets the proposed number. AbrirMesa accepts only numbers from 899 up,
    // so zero can never match one.
    setOperacao(toNada);
    iNrEntrega = 0;
    m_comando->zerarNumero();
}

void TfrmEntregas::btnAbrirEntregaClick()
{
    // An approval given for an earlier deletion must not outlive a change of command, so it is
    // dropped before anything else.
    m_comando->encerrarAprovacao();
    m_comando->mostrarGerente(false);
    setOperacao(toAbrirEnt);
    TQuery &aux = dtmBrelvin().qryAux;
    aux.close();
    aux.clearSql();
    aux.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO")).add(QStringLiteral("FROM MESA2"));
    aux.add(QStringLiteral("WHERE CODIGO=898"));
    aux.open();
    if (aux.isEmpty()) {
        // The marker keeps the highest number at 898 while no delivery is open, so that the first one is 899.
        TQuery &exec = dtmBrelvin().qryExec;
        exec.close();
        exec.clearSql();
        exec.add(QStringLiteral("INSERT INTO MESA2")).add(QStringLiteral("(CODIGO)"));
        exec.add(QStringLiteral("VALUES")).add(QStringLiteral("(:CODIGO)"));
        exec.setParam(QStringLiteral("CODIGO"), kMarcadorEntrega);
        try {
            TTransaction tr(dtmBrelvin().ConnBrelvin);
            exec.execSql();
            tr.commit();
        } catch (const EDatabaseError &e) {
            // Another workstation put the marker there a moment earlier: it is there, which is all we need.
            if (!e.isKeyViolation()) throw;
        }
    }
    // The marker must be in place before the number is looked up. Nothing reserves the result:
    // another workstation may open the same number before Enter is pressed, so it is kept in
    // iNrEntrega for AbrirMesa to compare.
    iNrEntrega = dtmBrelvin().BuscaCodigoWatsMesa();
    edtNrEntrega->setText(NumeroMesa(iNrEntrega));
    m_comando->prepararNumero(false);
}

void TfrmEntregas::btnFinalizandoEntregaClick()
{
    m_comando->encerrarAprovacao();
    m_comando->mostrarGerente(false);
    setOperacao(toFinalizarEnt);
    m_comando->prepararNumero(true);
}

void TfrmEntregas::btnEditarEntregaClick()
{
    m_comando->encerrarAprovacao();
    m_comando->mostrarGerente(false);
    setOperacao(toEditar);
    m_comando->prepararNumero(true);
}

void TfrmEntregas::btnExcluiEntClick()
{
    // Deletion asks for the manager first. The number typed afterwards is held back by
    // edtNrEntregaEnter until aguardarGerente lets it through.
    m_comando->encerrarAprovacao();
    setOperacao(toExcluindoEnt);
    m_comando->pedirGerente(QStringLiteral("CODIGO>888"));
}

void TfrmEntregas::edtGerenteExit()
{
    m_comando->gerenteExit();
}

void TfrmEntregas::edtSenhaExit()
{
    m_comando->senhaExit();
}

void TfrmEntregas::PesquisaGerente()
{
    m_comando->pesquisarGerente();
}

void TfrmEntregas::edtNrEntregaEnter()
{
    // A deletion waits for the manager: without the approval the number goes nowhere.
    if (!m_comando->aguardarGerente(Operacao == toExcluindoEnt)) AbrirMesa();
}

// Acts on the typed number by crossing two facts: whether its row exists and whether the command
// needs one. With 905 open and no command, its order is opened; with 905 not open, editing is
// refused, while no command at all starts an opening.
void TfrmEntregas::AbrirMesa()
{
    const int n = InteiroDigitado(edtNrEntrega->text());
    const QString texto = NumeroMesa(n);
    edtNrEntrega->setText(texto);
    // A number longer than the open dialog's field would be opened cut short, under another number.
    if (n <= 0 || n > kMaiorEntrega) return m_comando->recusar(QStringLiteral("Numero da Entrega invalido"));
    // Refusing everything below 899 also protects the marker: typing 898 can neither edit nor
    // delete it.
    if (n < kPrimeiraEntrega)
        return m_comando->recusar(QStringLiteral("Numero da Entrega não pode ser MENOR que 899"));
    iNrMesa = n;

    const TMesaDigitada mesa = TComandoQuadro::LerMesa(n);
    const bool existe = mesa.existe;
    // These three commands work on a delivery that is already open; the others may also be given a
    // free number.
    const bool precisaLinha =
        Operacao == toExcluindoEnt || Operacao == toFinalizarEnt || Operacao == toEditar;

    if (existe && !precisaLinha) {
        // If 905 was proposed and is now taken, the user is warned. If the user typed 903 over it
        // and 903 is open, that was a choice, and its order is opened for more items.
        if (Operacao == toAbrirEnt && n == iNrEntrega) {
            // The number this board proposed was opened by another workstation meanwhile: its order is not
            // this customer's.
            dialogs().warning(QStringLiteral("Entrega: ") + texto +
                              QStringLiteral("\rjá foi aberta em outro terminal. O quadro será atualizado."));
        } else {
            setOperacao(toIncluirItemEntrega);
            TComandoQuadro::AbrirPedido(this, n, QStringLiteral("Nº da Entrega ") + texto, mesa.vlrTotal);
        }
    } else if (!existe && precisaLinha) {
        m_comando->semLinha(QStringLiteral("Numero da Entrega: ") + texto +
                            QStringLiteral("\rnão esta aberta, não é possivel continuar"));
        setOperacao(toNada);
        return;
    } else {
        // Without a row, only commands that can do without one get this far, so a free number
        // always means an opening. Going through setOperacao also refreshes the caption passed to
        // the dialog below.
        if (!existe) setOperacao(toAbrirEnt);
        switch (Operacao) {
        case toAbrirEnt:
        case toEditar: {
            TfrmOperacoes dlg(this);
            dlg.bEntrega = true;
            dlg.Operacao = Operacao;
            dlg.lblOperacao->setText(lblOperacao->text());
            dlg.edtNrMesa->setText(texto);
            dlg.lbl4->setText(QStringLiteral("Nº da Entrega"));
            dlg.CheckReserva->setVisible(false);
            dlg.pnlEntregador->setVisible(true);
            if (Operacao == toEditar) {
                // Editing starts from the row read above, before the dialog was shown; it is not
                // read again here.
                dlg.sStatus = mesa.status;
                dlg.preencherEdicao(mesa);
            } else {
                dlg.prepararAbertura(QStringLiteral("Entregador"));
            }
            dlg.exec();
            break;
        }
        case toFinalizarEnt:
            // A delivery with a total of zero has nothing to close: the user is warned, and the
            // command ends with the usual clean-up.
            if (mesa.vlrTotal > 0) {
                QVariantMap in;
                in.insert(QStringLiteral("iNrMesa"), n);
                WindowOpener::open(QStringLiteral("TfrmFinalizarMesa"), this, in);
            } else {
                dialogs().warning(QStringLiteral("Nenhum Itens na Entrega"));
            }
            break;
        case toExcluindoEnt:
            // Without an approval nothing is deleted. If the manager field is on screen it gets
            // the focus and the command stays pending; if it is hidden, the command ends below
            // like any other.
            if (aprovado()) {
                // Refused at the last moment: the deletion stays pending for a manager's code.
                if (!excluirEntrega(n, texto)) return;
            } else if (edtGerente->isVisible()) {
                edtGerente->setFocus();
                return;
            }
            break;
        default:
            break;
        }
    }
    // Common end of the finished commands: the approval is spent, so the next deletion needs a new
    // one, and the redraw shows the board after the change.
    m_comando->encerrarAprovacao();
    resetarNumero();
    CriarEntrega();
}

bool TfrmEntregas::excluirEntrega(int n, const QString &texto)
{
    // Only a refusal returns false and keeps the manager fields on screen. Any other outcome hides
    // them and lets AbrirMesa finish the command.
    if (m_comando->excluir(n, QStringLiteral("Tem certeza que deseja excluir a Entrega : ") + texto +
                                  QStringLiteral(" ?\rNão sera Possivel Restaurar!!!")) ==
        TComandoQuadro::exRecusada)
        return false;
    m_comando->mostrarGerente(false);
    return true;
}

void TfrmEntregas::BtnPesquisarClieClick()
{
    m_comando->encerrarAprovacao();
    // Giving up the search leaves the board as it is, though a pending approval has already been
    // dropped.
    if (!TComandoQuadro::PesquisarCliente(this, Cliente)) return;
    CarregarEntregasCliente();
    PesquisaEntrega();
}

void TfrmEntregas::btnFiltarMesasClick()
{
    m_comando->encerrarAprovacao();
    CarregarEntregas();
    CriarEntrega();
}

void TfrmEntregas::BtnCadClieClick()
{
    m_comando->encerrarAprovacao();
    TComandoQuadro::CadastrarClientes(this, Cliente);
}

void TfrmEntregas::btn2Click()
{
    m_comando->encerrarAprovacao();
    WindowOpener::open(QStringLiteral("TFrmVendasPorTaxa"), this);
}

void TfrmEntregas::btnControleEntClick()
{
    m_comando->encerrarAprovacao();
    TfrmControle controle(this);
    controle.exec();
    // Opening the control by click or Enter leaves the focus on its button. It goes back to the
    // number field because F2, F4, F5 and F6 work only from there.
    edtNrEntrega->setFocus();
}

bool TfrmEntregas::teclaPreview(QWidget *target, QKeyEvent *event)
{
    // The manager fields get each key first; what they do not take is handled below. F1 and F7
    // then work from any field, while the other command keys are passed on unless the number field
    // has the focus.
    if (m_comando->teclaGerente(target, event)) return true;
    const int key = event->key();
    const bool noNumero = target == edtNrEntrega;
    switch (key) {
    case Qt::Key_F1:
        reject();
        return true;
    case Qt::Key_F2:
        if (noNumero) btnAbrirEntregaClick();
        return noNumero;
    case Qt::Key_F4:
        if (noNumero) btnExcluiEntClick();
        return noNumero;
    case Qt::Key_F5:
        if (noNumero) btnFinalizandoEntregaClick();
        return noNumero;
    case Qt::Key_F6:
        if (noNumero) btnEditarEntregaClick();
        return noNumero;
    case Qt::Key_F7:
        BtnPesquisarClieClick();
        return true;
    default:
        break;
    }
    // Enter is consumed here; otherwise QDialog could take it as a click on its default button.
    if (noNumero && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        edtNrEntregaEnter();
        return true;
    }
    // Esc must not close the board as a dialog would: it moves back, like everywhere else.
    return false;
}
