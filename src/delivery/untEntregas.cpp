#include "untEntregas.h"

#include "Lib.h"
#include "aprovacao.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "focuscolour.h"
#include "formatfloat.h"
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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The longest delivery number a number field of the open dialog holds.
constexpr int kMaiorEntrega = 9999999;

} // namespace

TframeEntregas::TframeEntregas(QWidget *parent) : TfraMesa(parent)
{
    setStatus(QStringLiteral("Saiu p/ Entrega"), clPadrao);
}

TStatusMesa statusEntrega(const QString &status)
{
    if (status == QLatin1String("D")) return {QStringLiteral("Em Aberto"), 255};
    if (status == QLatin1String("S")) return {QStringLiteral("Na Rua"), 32768};
    if (status == QLatin1String("I")) return {QStringLiteral("Cozinha"), 16711680};
    return {QStringLiteral("Saiu p/ Entrega"), TfraMesa::clPadrao};
}

TfrmEntregas::TfrmEntregas(QWidget *parent) : QDialog(parent), QryPesquisaEntrega(dtmBrelvin().ConnBrelvin)
{
    montarTela();
    m_preview = new KeyPreview(this, [this](QWidget *t, QKeyEvent *e) {
        bool consumida = true;
        if (!guarded([&] { consumida = teclaPreview(t, e); })) return true;
        return consumida;
    });
    m_gerente = new TAprovacaoGerente(
        edtGerente, edtSenha, edtNrEntrega,
        [this] {
            mostrarGerente(false);
            setOperacao(toNada);
            edtNrEntrega->setEnabled(true);
            edtNrEntrega->setFocus();
        },
        this);
    // FormCreate
    CarregarEntregas();
    mostrarGerente(false);
}

TfrmEntregas::~TfrmEntregas()
{
    delete m_quadro;
}

bool TfrmEntregas::aprovado() const
{
    return m_gerente->aprovado();
}

void TfrmEntregas::encerrarAprovacao()
{
    m_gerente->encerrar();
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
    m_quadro = new TQuadro(scbMesas);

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
    const QRect outer = frameGeometry();
    iColCount = ColunasDoQuadro(outer.width());
    iRowCount = LinhasDoQuadro(outer.height());
    if (hasDtmBrelvin() && dtmBrelvin().ConnBrelvin.connected()) CriarEntrega();
}

void TfrmEntregas::CarregarEntregas()
{
    TQuery &q = dtmBrelvin().qryEntregas;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(QStringLiteral("M.CODIGO,M.HORA_INICIO,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.STATUS"));
    q.add(QStringLiteral("FROM MESA2 M"));
    q.add(QStringLiteral("WHERE M.CODIGO>'898'"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.open();
}

void TfrmEntregas::CarregarEntregasCliente()
{
    TQuery &q = QryPesquisaEntrega;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(QStringLiteral(
        "M.CODIGO,M.HORA_INICIO,M.CLIENTE,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.STATUS,"));
    q.add(QStringLiteral("C.NOME AS NOMECLIENTE"));
    q.add(QStringLiteral("FROM MESA2 M"));
    q.add(QStringLiteral("LEFT JOIN ACADCLIE C ON C.CODIGO=M.CLIENTE"));
    q.add(QStringLiteral("WHERE M.CODIGO>'898' AND CLIENTE=:CLIENTE"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.setParam(QStringLiteral("CLIENTE"), Cliente.iCodClie);
    q.open();
}

QList<TframeEntregas *> TfrmEntregas::tiles() const
{
    return m_quadro->conteudo()->findChildren<TframeEntregas *>();
}

void TfrmEntregas::CriarEntrega()
{
    scbMesas->hide();
    m_quadro->limpar();
    TQuery &q = dtmBrelvin().qryEntregas;
    if (q.sqlText().trimmed().isEmpty()) CarregarEntregas();
    q.close();
    q.open();
    if (q.isEmpty()) {
        for (QLabel *l : {lblEntAberta, lblEntregaRua, lblCozinha})
            l->setText(QStringLiteral("0"));
    } else {
        montarQuadro(q, false);
    }
    scbMesas->show();
}

void TfrmEntregas::PesquisaEntrega()
{
    scbMesas->hide();
    m_quadro->limpar();
    QryPesquisaEntrega.close();
    QryPesquisaEntrega.open();
    if (!QryPesquisaEntrega.isEmpty()) {
        CarregarEntregas();
        montarQuadro(QryPesquisaEntrega, true);
        scbMesas->show();
        return;
    }
    dialogs().warning(QStringLiteral("Nenehum Cliente Localizado na Entrega"));
    CarregarEntregas();
    CriarEntrega();
}

QList<CabecalhoQuadro::TContador> TfrmEntregas::contadores() const
{
    return {{"D", lblTxtEntAberta, lblEntAberta},
            {"S", lblTxtEntregaRua, lblEntregaRua},
            {"I", lblTxtCozinha, lblCozinha}};
}

void TfrmEntregas::atualizarContadores()
{
    CabecalhoQuadro::contarPorStatus(QStringLiteral("CODIGO>898"), contadores());
}

void TfrmEntregas::montarQuadro(TQuery &origem, bool filtrado)
{
    m_quadro->iniciar(iColCount, iRowCount);
    const QDateTime agora = appClock().now();

    TNomesVendedores entregadores;

    for (origem.first(); !origem.eof(); origem.next()) {
        const int codigo = origem.field(QStringLiteral("CODIGO")).asInteger();
        auto *tile = new TframeEntregas(m_quadro->proximaLinha(codigo));
        tile->setObjectName(QStringLiteral("fraMesa%1").arg(codigo));
        tile->iCodEntrega = codigo;
        tile->iCodMesa = codigo;

        const int garcom = origem.field(QStringLiteral("GARCOM")).asInteger();
        tile->lblGarcom->setText(entregadores.nome(garcom));
        Mesa.iVendedor = garcom;

        preencherMesa(tile, origem, agora);
        tile->lblNumeroMesa->setText(filtrado ? QStringLiteral("Entrega ") + NumeroMesa(codigo)
                                              : NumeroMesa(codigo));
        Mesa.sStatus = origem.field(QStringLiteral("STATUS")).asString();
        const TStatusMesa status = statusEntrega(Mesa.sStatus);
        tile->setStatus(status.caption, status.color);
        m_quadro->colocar(tile);
    }
    atualizarContadores();
    m_quadro->mostrar();
}

// ---- Commands

QString TfrmEntregas::legendaOperacao(TOperacao op)
{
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
    Operacao = op;
    // The arrival command has no caption of its own: the last one stays.
    if (op != toChegou) lblOperacao->setText(legendaOperacao(op));
}

void TfrmEntregas::mostrarGerente(bool visivel)
{
    CabecalhoQuadro::mostrar({lblGerente, edtGerente, lblSenha, edtSenha}, visivel);
}

void TfrmEntregas::prepararNumero(bool limpar)
{
    if (limpar) edtNrEntrega->clear();
    edtNrEntrega->setEnabled(true);
    CabecalhoQuadro::selecionar(edtNrEntrega);
}

void TfrmEntregas::resetarNumero()
{
    setOperacao(toNada);
    iNrEntrega = 0;
    edtNrEntrega->setText(QStringLiteral("000"));
    CabecalhoQuadro::selecionar(edtNrEntrega);
}

void TfrmEntregas::btnAbrirEntregaClick()
{
    encerrarAprovacao();
    mostrarGerente(false);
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
    iNrEntrega = dtmBrelvin().BuscaCodigoWatsMesa();
    edtNrEntrega->setText(NumeroMesa(iNrEntrega));
    prepararNumero(false);
}

void TfrmEntregas::btnFinalizandoEntregaClick()
{
    encerrarAprovacao();
    mostrarGerente(false);
    setOperacao(toFinalizarEnt);
    prepararNumero(true);
}

void TfrmEntregas::btnEditarEntregaClick()
{
    encerrarAprovacao();
    mostrarGerente(false);
    setOperacao(toEditar);
    prepararNumero(true);
}

void TfrmEntregas::btnExcluiEntClick()
{
    encerrarAprovacao();
    setOperacao(toExcluindoEnt);
    TQuery &q = dtmBrelvin().qryAux;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT CODIGO FROM MESA2")).add(QStringLiteral("WHERE CODIGO>888"));
    q.open();
    if (q.isEmpty()) {
        mostrarGerente(false);
        return;
    }
    mostrarGerente(true);
    m_gerente->iniciar();
}

void TfrmEntregas::edtGerenteExit()
{
    m_gerente->gerenteExit();
}

void TfrmEntregas::edtSenhaExit()
{
    m_gerente->senhaExit();
}

void TfrmEntregas::PesquisaGerente()
{
    m_gerente->pesquisarGerente(this);
}

void TfrmEntregas::edtNrEntregaEnter()
{
    // A deletion waits for the manager: without the approval the number goes nowhere.
    if (Operacao == toExcluindoEnt && !aprovado() && edtGerente->isVisible()) {
        edtGerente->setFocus();
        return;
    }
    AbrirMesa();
}

void TfrmEntregas::AbrirMesa()
{
    const int n = InteiroDigitado(edtNrEntrega->text());
    const QString texto = NumeroMesa(n);
    edtNrEntrega->setText(texto);
    const auto recusar = [this](const QString &mensagem) {
        dialogs().warning(mensagem);
        edtNrEntrega->setText(QStringLiteral("000"));
        CabecalhoQuadro::selecionar(edtNrEntrega);
    };
    // A number longer than the open dialog's field would be opened cut short, under another number.
    if (n <= 0 || n > kMaiorEntrega) return recusar(QStringLiteral("Numero da Entrega invalido"));
    if (n < kPrimeiraEntrega) return recusar(QStringLiteral("Numero da Entrega não pode ser MENOR que 899"));
    iNrMesa = n;

    TQuery &aux = dtmBrelvin().qryAux;
    aux.close();
    aux.clearSql();
    aux.add(QStringLiteral("SELECT CODIGO,VLR_TOTAL,GARCOM,OBSERVACAO,CLIENTE,STATUS FROM MESA2"));
    aux.add(QStringLiteral("WHERE CODIGO=:CODIG"));
    aux.setParam(QStringLiteral("CODIG"), n);
    aux.open();
    const bool existe = !aux.isEmpty();
    const double vlrTotal = aux.field(QStringLiteral("VLR_TOTAL")).asFloat();
    const int garcom = aux.field(QStringLiteral("GARCOM")).asInteger();
    const int cliente = aux.field(QStringLiteral("CLIENTE")).asInteger();
    const QString observacao = aux.field(QStringLiteral("OBSERVACAO")).asString();
    const QString status = aux.field(QStringLiteral("STATUS")).asString();
    const bool precisaLinha =
        Operacao == toExcluindoEnt || Operacao == toFinalizarEnt || Operacao == toEditar;

    if (existe && !precisaLinha) {
        if (Operacao == toAbrirEnt && n == iNrEntrega) {
            // The number this board proposed was opened by another workstation meanwhile: its order is not
            // this customer's.
            dialogs().warning(QStringLiteral("Entrega: ") + texto +
                              QStringLiteral("\rjá foi aberta em outro terminal. O quadro será atualizado."));
        } else {
            setOperacao(toIncluirItemEntrega);
            QVariantMap in;
            in.insert(QStringLiteral("iCodMesa"), n);
            in.insert(QStringLiteral("lblNrMesa"), QStringLiteral("Nº da Entrega ") + texto);
            in.insert(QStringLiteral("lbTot"), FormatFloat(QStringLiteral("R$ ###,###,#0.00"), vlrTotal));
            WindowOpener::open(QStringLiteral("TfrmPesquisaProdutos"), this, in);
        }
    } else if (!existe && precisaLinha) {
        dialogs().warning(QStringLiteral("Numero da Entrega: ") + texto +
                          QStringLiteral("\rnão esta aberta, não é possivel continuar"));
        if (edtGerente->isVisible()) mostrarGerente(false);
        encerrarAprovacao();
        setOperacao(toNada);
        return;
    } else {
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
                dlg.sStatus = status;
                dlg.edtEntregador->setText(NumeroMesa(garcom));
                dlg.mmObservacao->setPlainText(observacao);
                dlg.edtClienteEnt->setText(NumeroMesa(cliente));
            } else {
                dlg.lbCliente->setVisible(true);
                dlg.edtClienteEnt->setVisible(true);
                dlg.lbEntregador->setText(QStringLiteral("Entregador"));
            }
            dlg.exec();
            break;
        }
        case toFinalizarEnt:
            if (vlrTotal > 0) {
                QVariantMap in;
                in.insert(QStringLiteral("iNrMesa"), n);
                WindowOpener::open(QStringLiteral("TfrmFinalizarMesa"), this, in);
            } else {
                dialogs().warning(QStringLiteral("Nenhum Itens na Entrega"));
            }
            break;
        case toExcluindoEnt:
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
    encerrarAprovacao();
    resetarNumero();
    CriarEntrega();
}

bool TfrmEntregas::excluirEntrega(int n, const QString &texto)
{
    if (!dialogs().confirm(QStringLiteral("Tem certeza que deseja excluir a Entrega : ") + texto +
                           QStringLiteral(" ?\rNão sera Possivel Restaurar!!!"))) {
        mostrarGerente(false);
        return true;
    }
    // The approval was given earlier; the fields may have changed since, and so may the sellers.
    if (!m_gerente->confirmar()) return false;
    try {
        TTransaction tr(dtmBrelvin().ConnBrelvin);
        ApagarMesa(dtmBrelvin().qryExec, n);
        tr.commit();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    mostrarGerente(false);
    return true;
}

void TfrmEntregas::BtnPesquisarClieClick()
{
    encerrarAprovacao();
    QVariantMap out;
    if (WindowOpener::open(QStringLiteral("TfrmConsCliente"), this, {}, &out) != QDialog::Accepted) return;
    TQuery &c = dtmBrelvin().qryClientes;
    if (!c.active() || c.isEmpty()) return;
    Cliente.iCodClie = c.field(QStringLiteral("CODIGO")).asInteger();
    CarregarEntregasCliente();
    PesquisaEntrega();
}

void TfrmEntregas::btnFiltarMesasClick()
{
    encerrarAprovacao();
    CarregarEntregas();
    CriarEntrega();
}

void TfrmEntregas::BtnCadClieClick()
{
    encerrarAprovacao();
    Cliente.sVerificar = QStringLiteral("S");
    QVariantMap in;
    in.insert(QStringLiteral("Cliente.sVerificar"), Cliente.sVerificar);
    WindowOpener::open(QStringLiteral("TfrmCadClientes"), this, in);
}

void TfrmEntregas::btn2Click()
{
    encerrarAprovacao();
    WindowOpener::open(QStringLiteral("TFrmVendasPorTaxa"), this);
}

void TfrmEntregas::btnControleEntClick()
{
    encerrarAprovacao();
    TfrmControle controle(this);
    controle.exec();
    edtNrEntrega->setFocus();
}

bool TfrmEntregas::teclaPreview(QWidget *target, QKeyEvent *event)
{
    const int key = event->key();
    const bool noNumero = target == edtNrEntrega;
    switch (key) {
    case Qt::Key_F1:
        reject();
        return true;
    case Qt::Key_F2:
        if (noNumero) btnAbrirEntregaClick();
        return noNumero;
    case Qt::Key_F3:
        if (target == edtGerente) {
            PesquisaGerente();
            return true;
        }
        return false;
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
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool sai = enter || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape;
    if (noNumero && enter) {
        edtNrEntregaEnter();
        return true;
    }
    if (target == edtGerente && sai) {
        edtGerenteExit();
        return true;
    }
    if (target == edtSenha && sai) {
        edtSenhaExit();
        return true;
    }
    // Esc must not close the board as a dialog would: it moves back, like everywhere else.
    return false;
}
