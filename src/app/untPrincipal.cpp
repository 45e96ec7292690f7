#include "untPrincipal.h"

#include "Lib.h"
#include "aprovacao.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "focuscolour.h"
#include "formatfloat.h"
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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmPrincipal::TfrmPrincipal(QWidget *parent, const QString &pathAplicacao)
    : QMainWindow(parent), QryPesquisaEntrega(dtmBrelvin().ConnBrelvin)
{
    montarTela();
    m_preview = new KeyPreview(this, [this](QWidget *t, QKeyEvent *e) {
        bool consumida = true;
        if (!guarded([&] { consumida = teclaPreview(t, e); }))
            return true;
        return consumida;
    });

    // FormCreate
    QString pasta = pathAplicacao.isEmpty() ? QCoreApplication::applicationDirPath() : pathAplicacao;
    if (!pasta.endsWith(u'/'))
        pasta += u'/';
    Globais::sPathAplicacao = pasta;
    sArquivoIni = Globais::ArquivoIni();
    const QString pdf = Globais::sPathAplicacao + QStringLiteral("PDF");
    if (!QDir().mkpath(pdf))
        dialogs().warning(QStringLiteral("Falha ao tentar criar o caminho: ") + pdf, QStringLiteral("Atenção"));
    m_gerente = new TAprovacaoGerente(
        edtGerente, edtSenha, edtNrMesa,
        [this] {
            mostrarGerente(false);
            setOperacao(toNenhum);
            edtNrMesa->setEnabled(true);
            edtNrMesa->setFocus();
        },
        this);
    mostrarGerente(false);
}

TfrmPrincipal::~TfrmPrincipal() = default;

bool TfrmPrincipal::aprovado() const { return m_gerente->aprovado(); }

void TfrmPrincipal::encerrarAprovacao() { m_gerente->encerrar(); }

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
    m_quadro = std::make_unique<TQuadro>(scbMesas);

    SbInfo = new QStatusBar(this);
    SbInfo->setObjectName(QStringLiteral("SbInfo"));
    SbInfo->setSizeGripEnabled(false);
    for (int largura : {250, 400, 200, 50}) {
        auto *painel = new QLabel(SbInfo);
        painel->setObjectName(QStringLiteral("SbInfoPanel%1").arg(SbInfoPanels.size()));
        painel->setFixedWidth(largura);
        SbInfo->addWidget(painel);
        SbInfoPanels << painel;
    }
    setStatusBar(SbInfo);

    // Two rows of commands that share whatever width the window has, down to the smallest screens; the
    // longest caption gets two cells.
    auto *comandos = CabecalhoQuadro::comandos(
        {btnAbrirMesa, btnTranferirMesa, btnExcluirMesa, btnFinalizarMesa, btnEditarMesa, btnDelivery,
         BtnPesquisaClieMesa, btn4, BtnCadClie, btnFiltarMesas, botao_sair},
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
    tela->addWidget(scbMesas, 1);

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
}

// ---- Start-up

bool TfrmPrincipal::FormShow()
{
    Globais::bLiberado = false;
    const QString mensagemInstancia =
        QStringLiteral("Uma instância do WebService já está em execução.\rNão é possível abrir outra instância.");
    m_instancia = std::make_unique<SingleInstance>(sNomeInstancia);
    const bool unica = m_instancia->acquire();
    if (!unica && bancoLocal()) {
        // A database file that the running copy opened itself cannot be opened here: this copy would never get
        // past the company dialog to learn that it is the second one.
        dialogs().information(mensagemInstancia);
        close();
        return false;
    }
    {
        TfrmInstalar instalar(sArquivoIni, this);
        instalar.exec();
    }
    if (!Globais::bLiberado) {
        dialogs().warning(QStringLiteral("Acesso ao Sistema Negado"));
        close();
        return false;
    }
    CarregarMesas();

    TQuery parametros(dtmBrelvin().ConnBrelvin);
    parametros.add(QStringLiteral("SELECT")).add(QStringLiteral("RAZAO_SOCIAL,FANTASIA"));
    parametros.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
    parametros.open();

    // Every amount and date formatted or parsed from here on follows the Brazilian conventions.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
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

void TfrmPrincipal::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    guarded([this] { FormResize(); });
}

void TfrmPrincipal::FormResize()
{
    const QRect outer = frameGeometry();
    iColCount = colunasPara(outer.width());
    iRowCount = linhasPara(outer.height());
    if (Globais::bLiberado && hasDtmBrelvin() && dtmBrelvin().ConnBrelvin.connected())
        CriarMesas();
}

void TfrmPrincipal::CarregarMesas()
{
    TQuery &q = dtmBrelvin().qryMesas;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(QStringLiteral("M.CODIGO,M.HORA_INICIO,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.STATUS"));
    q.add(QStringLiteral("FROM MESA2 M"));
    q.add(QStringLiteral("WHERE M.CODIGO<898"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.open();
}

void TfrmPrincipal::CarregarMesasCliente()
{
    TQuery &q = QryPesquisaEntrega;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT"));
    q.add(QStringLiteral("M.CODIGO,M.HORA_INICIO,M.CLIENTE,M.HORA_ULTIMO,M.GARCOM,M.OBSERVACAO,M.VLR_TOTAL,M.STATUS,"));
    q.add(QStringLiteral("C.NOME AS NOMECLIENTE"));
    q.add(QStringLiteral("FROM MESA2 M"));
    q.add(QStringLiteral("LEFT JOIN ACADCLIE C ON C.CODIGO=M.CLIENTE"));
    q.add(QStringLiteral("WHERE M.CODIGO<'898' AND CLIENTE=:CLIENTE"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.setParam(QStringLiteral("CLIENTE"), Cliente.iCodClie);
    q.open();
}

QList<TfraMesa *> TfrmPrincipal::tiles() const
{
    return m_quadro->conteudo()->findChildren<TfraMesa *>();
}

void TfrmPrincipal::CriarMesas()
{
    scbMesas->hide();
    m_quadro->limpar();
    TQuery &q = dtmBrelvin().qryMesas;
    if (q.sqlText().trimmed().isEmpty())
        CarregarMesas();
    q.close();
    q.open();
    if (q.isEmpty()) {
        for (QLabel *l : {LblMesasOcupadas, LblMesasReservadas, lblCozinha})
            l->setText(QStringLiteral("0"));
    } else {
        montarQuadro(q, false);
    }
    scbMesas->show();
}

void TfrmPrincipal::PesquisaEntrega()
{
    scbMesas->hide();
    m_quadro->limpar();
    QryPesquisaEntrega.close();
    QryPesquisaEntrega.open();
    if (!QryPesquisaEntrega.isEmpty()) {
        CarregarMesas();
        montarQuadro(QryPesquisaEntrega, true);
        scbMesas->show();
        return;
    }
    dialogs().warning(QStringLiteral("Nenehum Cliente Localizado na Mesa"));
    CarregarMesas();
    CriarMesas();
}

QList<CabecalhoQuadro::TContador> TfrmPrincipal::contadores() const
{
    return {{"E", lblTxtOcupadas, LblMesasOcupadas},
            {"R", lblTxtReservadas, LblMesasReservadas},
            {"I", lblTxtCozinha, lblCozinha}};
}

void TfrmPrincipal::atualizarContadores()
{
    CabecalhoQuadro::contarPorStatus(QStringLiteral("CODIGO<898"), contadores());
}

void TfrmPrincipal::montarQuadro(TQuery &origem, bool filtrado)
{
    m_quadro->iniciar(iColCount, iRowCount, scbMesas->viewport()->size());
    const QDateTime agora = appClock().now();

    TNomesVendedores garcons;

    for (origem.first(); !origem.eof(); origem.next()) {
        const int codigo = origem.field(QStringLiteral("CODIGO")).asInteger();
        auto *tile = new TfraMesa(m_quadro->proximaLinha(codigo));
        tile->setObjectName(QStringLiteral("fraMesa%1").arg(codigo));
        tile->iCodMesa = codigo;

        const int garcom = origem.field(QStringLiteral("GARCOM")).asInteger();
        tile->lblGarcom->setText(garcons.nome(garcom));
        Mesa.iVendedor = garcom;

        preencherMesa(tile, origem, agora);
        tile->lblNumeroMesa->setText(QStringLiteral("Mesa ") + NumeroMesa(codigo));
        Mesa.sStatus = origem.field(QStringLiteral("STATUS")).asString();
        const TStatusMesa status = statusMesa(Mesa.sStatus, filtrado);
        tile->setStatus(status.caption, status.color);

        m_quadro->colocar(tile);
        connect(
            tile, &TfraMesa::clicked, this, [this](int cod) { guarded([this, cod] { FrameClick(cod); }); },
            Qt::QueuedConnection);
    }
    atualizarContadores();
    m_quadro->mostrar();
}

void TfrmPrincipal::FrameClick(int codMesa)
{
    for (TfraMesa *t : tiles())
        t->setBackground(t->iCodMesa == codMesa ? TfraMesa::clSelecionada : TfraMesa::clFundo);
    edtNrMesa->setText(NumeroMesa(codMesa));
    encerrarAprovacao();
    setOperacao(toFinalizar);
    AbrirMesa();
}

// ---- Commands

QString TfrmPrincipal::legendaOperacao(TOperacao op)
{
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

void TfrmPrincipal::setOperacao(TOperacao op)
{
    FOperacao = op;
    lblOperacao->setText(legendaOperacao(op));
}

void TfrmPrincipal::mostrarGerente(bool visivel)
{
    CabecalhoQuadro::mostrar({lblGerente, edtGerente, lblSenha, edtSenha}, visivel);
}

void TfrmPrincipal::prepararNumero(bool limpar)
{
    if (limpar)
        edtNrMesa->clear();
    edtNrMesa->setEnabled(true);
    CabecalhoQuadro::selecionar(edtNrMesa);
}

void TfrmPrincipal::resetarNumero()
{
    setOperacao(toNenhum);
    edtNrMesa->setText(QStringLiteral("000"));
    CabecalhoQuadro::selecionar(edtNrMesa);
}

void TfrmPrincipal::btnAbrirMesaClick()
{
    encerrarAprovacao();
    setOperacao(toAbrir);
    edtNrMesa->setText(QStringLiteral("000"));
    prepararNumero(false);
    lblMesaComanda->setText(QStringLiteral("Mesa/Comanda:"));
    mostrarGerente(false);
}

void TfrmPrincipal::btnTranferirMesaClick()
{
    encerrarAprovacao();
    setOperacao(toTranferir);
    prepararNumero(false);
    lblMesaComanda->setText(QStringLiteral("Mesa/Comanda:"));
    mostrarGerente(false);
}

void TfrmPrincipal::btnFinalizarMesaClick()
{
    encerrarAprovacao();
    setOperacao(toFinalizar);
    prepararNumero(true);
    lblMesaComanda->setText(QStringLiteral("Mesa/Comanda:"));
    mostrarGerente(false);
}

void TfrmPrincipal::btnEditarMesaClick()
{
    encerrarAprovacao();
    setOperacao(toEditarMesa);
    prepararNumero(true);
}

void TfrmPrincipal::btnExcluirMesaClick()
{
    encerrarAprovacao();
    setOperacao(toExcluir);
    TQuery &q = dtmBrelvin().qryAux;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT CODIGO FROM MESA2")).add(QStringLiteral("WHERE CODIGO<888"));
    q.open();
    if (q.isEmpty()) {
        mostrarGerente(false);
        return;
    }
    mostrarGerente(true);
    m_gerente->iniciar();
}

void TfrmPrincipal::edtGerenteExit()
{
    m_gerente->gerenteExit();
}

void TfrmPrincipal::edtSenhaExit()
{
    m_gerente->senhaExit();
}

void TfrmPrincipal::PesquisaGerente() { m_gerente->pesquisarGerente(this); }

void TfrmPrincipal::edtNrMesaEnter()
{
    // A deletion waits for the manager: without the approval the number goes nowhere.
    if (FOperacao == toExcluir && !aprovado() && edtGerente->isVisible()) {
        edtGerente->setFocus();
        return;
    }
    AbrirMesa();
}

void TfrmPrincipal::AbrirMesa()
{
    const int n = InteiroDigitado(edtNrMesa->text());
    const QString texto = NumeroMesa(n);
    edtNrMesa->setText(texto);
    const auto recusar = [this](const QString &mensagem) {
        dialogs().warning(mensagem);
        edtNrMesa->setText(QStringLiteral("000"));
        CabecalhoQuadro::selecionar(edtNrMesa);
    };
    if (n < 1)
        return recusar(QStringLiteral("Numero da Mesa/Comanda invalido"));
    if (n > kPrimeiraEntrega)
        return recusar(QStringLiteral("Numero da Mesa/Comanda não pode ser Maior que 899"));
    // The marker row keeps the delivery numbering: as a table it would bill on no board.
    if (n == kMarcadorEntrega)
        return recusar(
            QStringLiteral("Numero da Mesa/Comanda invalido\r898 é reservado para o controle das Entregas"));

    TQuery &aux = dtmBrelvin().qryAux;
    aux.close();
    aux.clearSql();
    aux.add(QStringLiteral("SELECT CODIGO,VLR_TOTAL,GARCOM,CLIENTE,OBSERVACAO,STATUS FROM MESA2"));
    aux.add(QStringLiteral("WHERE CODIGO=:CODIG"));
    aux.setParam(QStringLiteral("CODIG"), n);
    aux.open();
    const bool existe = !aux.isEmpty();
    const double vlrTotal = aux.field(QStringLiteral("VLR_TOTAL")).asFloat();
    const int garcom = aux.field(QStringLiteral("GARCOM")).asInteger();
    const int cliente = aux.field(QStringLiteral("CLIENTE")).asInteger();
    const QString observacao = aux.field(QStringLiteral("OBSERVACAO")).asString();
    const QString status = aux.field(QStringLiteral("STATUS")).asString();
    const bool precisaLinha = FOperacao == toTranferir || FOperacao == toExcluir || FOperacao == toFinalizar ||
                              FOperacao == toEditarMesa;

    // Deliveries are opened for a customer on the delivery board; a table in their range shows on neither,
    // and the table dialog would edit a delivery into a table (status 'D' lost).
    if (EhEntrega(n) && ((!existe && !precisaLinha) || FOperacao == toEditarMesa))
        return recusar(QStringLiteral("Mesa/Comanda: ") + texto +
                       QStringLiteral("\ré numero de Entrega: abra pelo F7 - Delivery"));

    if (existe && !precisaLinha) {
        setOperacao(toIncluirItem);
        QVariantMap in;
        in.insert(QStringLiteral("iCodMesa"), n);
        in.insert(QStringLiteral("lblNrMesa"), QStringLiteral("Mesa ") + texto);
        in.insert(QStringLiteral("lbTot"), FormatFloat(QStringLiteral("R$ ###,###,#0.00"), vlrTotal));
        WindowOpener::open(QStringLiteral("TfrmPesquisaProdutos"), this, in);
    } else if (!existe && precisaLinha) {
        dialogs().warning(QStringLiteral("Mesa/Comanda: ") + texto +
                          QStringLiteral("\rnão esta aberta, não é possivel continuar"));
        if (edtGerente->isVisible()) mostrarGerente(false);
        encerrarAprovacao();
        setOperacao(toNenhum);
        return;
    } else {
        if (!existe)
            setOperacao(toAbrir);
        switch (FOperacao) {
        case toAbrir:
        case toTranferir:
        case toEditarMesa: {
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
                dlg.edtEntregador->setText(NumeroMesa(garcom));
                dlg.mmObservacao->setPlainText(observacao);
                dlg.edtClienteEnt->setText(NumeroMesa(cliente));
            } else {
                dlg.lbCliente->setVisible(true);
                dlg.edtClienteEnt->setVisible(true);
                dlg.lbEntregador->setText(QStringLiteral("Garcom"));
                const bool transferir = FOperacao == toTranferir;
                dlg.lblTxtCuidado->setVisible(transferir);
                dlg.lblMesa2->setVisible(transferir);
                dlg.edtNrMesa2->setVisible(transferir);
            }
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
            if (vlrTotal > 0) {
                TQuery v(dtmBrelvin().ConnBrelvin);
                v.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,COMISSAO_SOBRE_TELEVENDAS"));
                v.add(QStringLiteral("FROM ACADVEND")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
                v.setParam(QStringLiteral("CODIG"), garcom);
                v.open();
                QVariantMap in;
                in.insert(QStringLiteral("iNrMesa"), n);
                in.insert(QStringLiteral("iGarcoComissao"), garcom);
                in.insert(QStringLiteral("edtComissao"),
                          v.isEmpty() ? 0 : v.field(QStringLiteral("COMISSAO_SOBRE_TELEVENDAS")).asInteger());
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
    encerrarAprovacao();
    resetarNumero();
    CriarMesas();
}

bool TfrmPrincipal::excluirMesa(int n, const QString &texto)
{
    if (!dialogs().confirm(QStringLiteral("Tem certeza que deseja excluir a Mesa : ") + texto +
                           QStringLiteral(" ?\rNão sera Possivel Restaurar!!!")))
        return true;
    // The approval was given earlier; the fields may have changed since, and so may the sellers.
    if (!m_gerente->confirmar())
        return false;
    TQuery &q = dtmBrelvin().qryExec;
    try {
        TTransaction tr(dtmBrelvin().ConnBrelvin);
        ApagarMesa(q, n);
        tr.commit();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return true;
    }
    mostrarGerente(false);
    return true;
}

void TfrmPrincipal::btnDeliveryClick()
{
    encerrarAprovacao();
    try {
        WindowOpener::open(QStringLiteral("TfrmEntregas"), this);
    } catch (const std::exception &) {
        dialogs().error(QStringLiteral("Erro ao abrir o Delivery"));
    }
    if (edtGerente->isVisible()) mostrarGerente(false);
    // Closing the delivery board leaves nothing pending here.
    setOperacao(toNenhum);
}

void TfrmPrincipal::BtnPesquisaClieMesaClick()
{
    encerrarAprovacao();
    QVariantMap out;
    if (WindowOpener::open(QStringLiteral("TfrmConsCliente"), this, {}, &out) != QDialog::Accepted)
        return;
    TQuery &c = dtmBrelvin().qryClientes;
    if (!c.active() || c.isEmpty())
        return;
    Cliente.iCodClie = c.field(QStringLiteral("CODIGO")).asInteger();
    CarregarMesasCliente();
    PesquisaEntrega();
}

void TfrmPrincipal::btn4Click()
{
    encerrarAprovacao();
    WindowOpener::open(QStringLiteral("TfrmSelr_vendclie"), this);
}

void TfrmPrincipal::BtnCadClieClick()
{
    encerrarAprovacao();
    Cliente.sVerificar = QStringLiteral("S");
    QVariantMap in;
    in.insert(QStringLiteral("Cliente.sVerificar"), Cliente.sVerificar);
    WindowOpener::open(QStringLiteral("TfrmCadClientes"), this, in);
}

void TfrmPrincipal::btnFiltarMesasClick()
{
    encerrarAprovacao();
    CarregarMesas();
    CriarMesas();
}

bool TfrmPrincipal::teclaPreview(QWidget *target, QKeyEvent *event)
{
    const int key = event->key();
    const bool noNumero = target == edtNrMesa;
    switch (key) {
    case Qt::Key_F1:
        close();
        return true;
    case Qt::Key_F2:
        if (noNumero)
            btnAbrirMesaClick();
        return noNumero;
    case Qt::Key_F3:
        if (target == edtGerente) {
            PesquisaGerente();
            return true;
        }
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
    default:
        break;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool sai = enter || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape;
    if (noNumero && enter) {
        edtNrMesaEnter();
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
    return false;
}
