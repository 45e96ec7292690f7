// Sale recording of the checkout: the F9 frame and the writes of the sale.
#include "untFinalizarMesa.h"

#include "Lib.h"
#include "Tseg.h"
#include "checkoutglobais.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "untGlobais.h"
#include "untMesas.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Attempts of one recording when other workstations keep colliding with it. Each collision means another
// sale was just recorded, so a handful of attempts covers several cashiers pressing F9 together.
constexpr int kTentativas = 10;

double dinheiro(double v)
{
    return TauxNumero::RoundABNT(v, 2, 0.00001);
}

double valor(const QLineEdit *e)
{
    return TauxNumero::RoundABNT(e->text().trimmed(), 2, 0.00001);
}

// Texts are written as the screens read them: a missing value is an empty text, not a NULL.
QString texto(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

bool conflito(const EDatabaseError &e)
{
    return e.isConflict() || e.isDuplicateKey();
}

// The workstations that collided learn it at the same moment, when the sale that held the rows is committed,
// and the first of them to come back gets the rows next. So the pause shrinks with the attempts already lost:
// a recording that keeps losing comes back before the ones that lost less (a queue, in effect), instead of
// starving behind them; a little chance settles equals.
void pausa(int tentativa)
{
    const int passos = std::max(0, kTentativas - tentativa);
    QThread::usleep(static_cast<unsigned long>(passos * 1000 + QRandomGenerator::global()->bounded(1000)));
}

// The window state a recording changes, put back before another attempt and after a failure, so that each
// attempt starts from the bill the cashier sees.
struct Estado
{
    TValores Valores;
    TParcelas Parcela;
    TMoeda Moeda;
    TVenda Venda;
    TReceber Receber;
    TMesaItem MesaItem;
    TProduto Produto;
    TUF UF;
    TCaixa Caixa;
    TSaldoCaixa SaldoCaixa;
    TParametro Parametro;
    int iUltimaVenda = 0;
};

// A failure of the recording with its message: its kind, and whether it only came from another workstation
// holding or changing the same rows.
struct Falha
{
    QString texto;
    bool erro = false;
    bool repetir = false;
};

// Runs one numbered step: whatever it throws becomes the step's own message.
template <class F> void passo(const QString &mensagem, F &&f)
{
    try {
        f();
    } catch (const EAValidacBancoException &e) {
        throw Falha{mensagem, false, e.podeRepetir()};
    } catch (const EDatabaseError &e) {
        throw Falha{mensagem, false, conflito(e)};
    } catch (const std::exception &) {
        throw Falha{mensagem, false, false};
    }
}

} // namespace

void TfrmFinalizarMesa::FinalizaVenda()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    btnGravaVenda->setEnabled(false);
    const QDateTime agora = appClock().now();
    sHrNow = agora.toString(QStringLiteral("HH:mm"));

    // Business day: up to the closing hour a sale still belongs to the day before.
    try {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,HR_FECHACX"));
        q.add(QStringLiteral("FROM PARAMETRO3")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        const QVariant v = q.field(QStringLiteral("HR_FECHACX")).asVariant();
        const QTime fecha = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        sHrParam = (fecha.isValid() ? fecha : QTime(0, 0)).toString(QStringLiteral("HH:mm"));
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        btnGravaVenda->setEnabled(true);
        return;
    }
    Parametro.sTerminal = QStringLiteral("00");
    const QTime hrParam = QTime::fromString(sHrParam, QStringLiteral("HH:mm"));
    const QTime hrNow = QTime::fromString(sHrNow, QStringLiteral("HH:mm"));
    dDTVenda = hrParam >= hrNow ? agora.date().addDays(-1) : agora.date();

    Parcela.iContParc = 0;
    const int linha = cdsRecTemp.currentRow();
    for (cdsRecTemp.first(); !cdsRecTemp.eof(); cdsRecTemp.next())
        cdsRecTemp.setValue(QStringLiteral("PARCELA"), ++Parcela.iContParc);
    if (linha >= 0) cdsRecTemp.setCurrentRow(linha);

    Totaliza();

    Estado salvo{Valores, Parcela, Moeda, Venda,      Receber,   MesaItem,
                 Produto, UF,      Caixa, SaldoCaixa, Parametro, CheckoutGlobais::iUltimaVenda};
    const auto restaura = [&] {
        Valores = salvo.Valores;
        Parcela = salvo.Parcela;
        Moeda = salvo.Moeda;
        Venda = salvo.Venda;
        Receber = salvo.Receber;
        MesaItem = salvo.MesaItem;
        Produto = salvo.Produto;
        UF = salvo.UF;
        Caixa = salvo.Caixa;
        SaldoCaixa = salvo.SaldoCaixa;
        Parametro = salvo.Parametro;
        CheckoutGlobais::iUltimaVenda = salvo.iUltimaVenda;
    };

    m_respostasEstoque.clear();
    for (iTentativas = 1;; ++iTentativas) {
        m_podeRepetir = iTentativas < kTentativas;
        try {
            TTransaction venda(conn);
            GravarVenda();
            if (!bErro) venda.commit();
        } catch (const EDatabaseError &e) {
            // Starting or committing the transaction failed (the connection went): nothing was recorded.
            conn.rollbackIfOpen();
            bErro = true;
            m_repetir = false;
            dialogs().error(e.message());
        }
        if (!bErro || !m_repetir) break;
        restaura();
        pausa(iTentativas);
    }
    if (bErro) {
        // Nothing of the sale stays: the table, its lines and the payments are as they were, and F9 can
        // try again.
        conn.rollbackIfOpen();
        restaura();
        btnGravaVenda->setEnabled(true);
        return;
    }

    dialogs().warning(QStringLiteral("Venda Finalizada: ") + kCRLF + QString::number(Venda.iCod_Venda));
    LimpdarEdits();
    accept();
    Globais::bLiberado = true;

    try {
        TauxOtr::AbreGavetaCaixa();
    } catch (const std::exception &e) {
        dialogs().error(QString::fromStdString(e.what()));
    }
    imprimeVenda();
}

void TfrmFinalizarMesa::imprimeVenda()
{
    QString instalada;
    QString menu;
    try {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,IMPRESSORA_INSTALADA,MENU_VENDA_GERAL"));
        q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        instalada = q.field(QStringLiteral("IMPRESSORA_INSTALADA")).asString();
        menu = q.field(QStringLiteral("MENU_VENDA_GERAL")).asString();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    if (instalada == QLatin1String("N")) return;
    // Without the menu the direct print of the sale has nothing to print.
    if (menu == QLatin1String("S"))
        WindowOpener::open(QStringLiteral("TfrmMenuGeralImprimir"), this,
                           {{QStringLiteral("iCod_Venda"), CheckoutGlobais::iUltimaVenda}});
}

void TfrmFinalizarMesa::GravarVenda()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    bErro = false;
    m_repetir = false;
    QString texto;
    bool erro = true;
    try {
        gravaPassos();
        return;
    } catch (const Falha &f) {
        texto = f.texto;
        erro = f.erro;
        m_repetir = f.repetir && m_podeRepetir;
    } catch (const EAValidacBancoException &e) {
        texto = e.message();
        m_repetir = e.podeRepetir() && m_podeRepetir;
    } catch (const EAValidacException &e) {
        texto = e.message();
    } catch (const EDatabaseError &e) {
        texto = e.message();
        m_repetir = conflito(e) && m_podeRepetir;
    }
    conn.rollbackIfOpen();
    bErro = true;
    if (m_repetir) return;
    if (erro)
        dialogs().error(texto);
    else
        dialogs().warning(texto);
}

void TfrmFinalizarMesa::gravaPassos()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    Valores.rAbate_Desconto = Valores.rVlDescTot;
    const int mes = dDTVenda.month();
    const int ano = dDTVenda.year();
    // REGMOVTOCAIXA of the first instalment is empty: no register has been produced by this recording yet.
    Caixa.Clear();

    if (cdsRecTemp.recordCount() == 0) throw Falha{QStringLiteral("DataSet Moeda vazio!"), false, false};

    TQuery clie(conn);
    clie.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME,PRACA,UF,CGC"));
    clie.add(QStringLiteral("FROM ACADCLIE")).add(QStringLiteral("WHERE CODIGO=:CODIGO"));
    clie.setParam(QStringLiteral("CODIGO"), Cliente.iCodClie);
    clie.open();
    if (clie.isEmpty()) throw Falha{QStringLiteral("Nao foi possivel localizar o cliente"), false, false};
    const QString ufCliente = clie.field(QStringLiteral("UF")).asString();
    const bool empresa = !TValidStr::SoNumero(clie.field(QStringLiteral("CGC")).asString()).isEmpty();

    conn.startTransactionIfNone();

    // Two cashiers closing the same table must not both record it. The sale claims the table's row first: the
    // second one meets an update conflict, and when it runs again the table has gone with the first sale.
    {
        TQuery mesa(conn);
        mesa.add(QStringLiteral("UPDATE MESA2 SET HORA_ULTIMO=HORA_ULTIMO")).add(QStringLiteral("WHERE CODIGO=:CODIGO"));
        mesa.setParam(QStringLiteral("CODIGO"), Mesa.iCodMesa);
        if (mesa.execSql() == 0)
            throw Falha{QStringLiteral("Mesa/Comanda: ") + FormatFloat(QStringLiteral("000"), Mesa.iCodMesa) +
                            QStringLiteral("\rjá foi finalizada em outro terminal."),
                        false, false};
    }

    passo(QStringLiteral("Erro(001) ao Encontrar CODIGO do CONTAS A RECEBER"), [&] {
        Receber.iCta_Receber =
            TauxNumero::Procura_Lancto_FD(conn, QStringLiteral("CAR"), QStringLiteral("Contas a Receber"),
                                          QStringLiteral("LANCTO"), QStringLiteral("CTARECEB"));
    });
    passo(QStringLiteral("Erro(002) ao Encontrar CODIGO da VENDA"), [&] {
        Venda.iCod_Venda =
            TauxNumero::Procura_Lancto_FD(conn, QStringLiteral("VDA"), QStringLiteral("Vendas"),
                                          QStringLiteral("CODIGO"), QStringLiteral("VENDAS"));
    });

    {
        TQuery q(conn);
        q.add(QStringLiteral("Update ACADCLIE Set"))
            .add(QStringLiteral("DT_ULTIMA_COMPRA=:DT_ULTIMA_COMPR,"))
            .add(QStringLiteral("FLAG_DELETA=:FLAG_DELET"))
            .add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("DT_ULTIMA_COMPR"), dDTVenda);
        q.setParam(QStringLiteral("FLAG_DELET"), QStringLiteral("N"));
        q.setParam(QStringLiteral("CODIG"), Cliente.iCodClie);
        q.execSql();
    }

    Produto.rVtot_Produto = 0;
    Produto.rVtot_Servico = 0;
    Produto.rSoma_PesoBruto = 0;
    Produto.rSoma_PesoLiquido = 0;
    MesaItem.iCont = 0;
    MesaItem.sTxtHash.clear();
    MesaItem.rBase_Icms = 0;
    MesaItem.rValor_Icms = 0;
    Venda.rDesc_Prod = 0;

    // Settings of the lines. The transaction reads one snapshot, so reading them again for every line, as the
    // back office's own recording does, would only give the same rows again.
    TQuery param(conn);
    param.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,UF,PERC_ICMS_FABRICACAO,CTACX_VENDAS"));
    param.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
    param.open();
    TQuery uf(conn);
    uf.add(QStringLiteral("SELECT * FROM UFICMS WHERE UF=:UF"));
    uf.setParam(QStringLiteral("UF"), ufCliente);
    uf.open();
    TQuery dfe(conn);
    dfe.add(QStringLiteral("SELECT")).add(QStringLiteral("NFE_CST_CSOSN"));
    dfe.add(QStringLiteral("FROM CONFIG_DFE")).add(QStringLiteral("WHERE CODIGO=1"));
    dfe.open();
    TQuery par2(conn);
    par2.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("VENDA_BAIXA_ESTOQUE,MOEDA_VALETROCO,PEGAR_COMISSAO_POR_VENDA"));
    par2.add(QStringLiteral("FROM PARAMETRO2")).add(QStringLiteral("WHERE CODIGO=1"));
    par2.open();
    TQuery par3(conn);
    par3.add(QStringLiteral("SELECT")).add(QStringLiteral("IMP_ITEM_KITS,CFOP_VENDA_DENTRO,CFOP_VENDA_FORA"));
    par3.add(QStringLiteral("FROM PARAMETRO3")).add(QStringLiteral("WHERE CODIGO=1"));
    par3.open();

    const bool mesmoEstado = ufCliente == param.field(QStringLiteral("UF")).asString();
    const QString cfop = mesmoEstado ? par3.field(QStringLiteral("CFOP_VENDA_DENTRO")).asString()
                                     : par3.field(QStringLiteral("CFOP_VENDA_FORA")).asString();
    const QString baixa = par2.field(QStringLiteral("VENDA_BAIXA_ESTOQUE")).asString();
    const bool kits = par3.field(QStringLiteral("IMP_ITEM_KITS")).asString() == QLatin1String("S");
    const QString codStrib = dfe.field(QStringLiteral("NFE_CST_CSOSN")).asString().left(3);
    const int ctaVendas = param.field(QStringLiteral("CTACX_VENDAS")).asInteger();
    const double descontoEditor = valor(edtDesctoValor);
    QString cfopVenda;

    TQuery itens(conn);
    itens.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO_MESA,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,VLR_TOTAL,GARCOM"))
        .add(QStringLiteral("FROM MESA_ITEM2"))
        .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MESA"));
    itens.setParam(QStringLiteral("CODIGO_MESA"), Mesa.iCodMesa);
    itens.open();

    TQuery prod(conn);
    prod.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,CUSTO_REPOSICAO,TIPO_PRODUTO,UNIDADE,PRODUTO_FABRICADO,"))
        .add(QStringLiteral("PESO_BRUTO,PESO_LIQUI"))
        .add(QStringLiteral("FROM ACADPROD"))
        .add(QStringLiteral("WHERE CODIGO=:CODIGO"));

    // Stock out of one product with its card line; a kit also moves its components.
    const auto baixaEstoque = [&](int produto, double quantidade, const QString &tipo) {
        Valores.rQtde = quantidade;
        const double saldo = TauxOtr::Mvto_ProdutoFD(QStringLiteral("-"), produto, Valores.rQtde);
        Valores.rQtde = -Valores.rQtde;
        TauxOtr::Mvto_Ficha_FD(conn, dDTVenda, QStringLiteral("V"), Venda.iCod_Venda, produto, Valores.rQtde,
                               saldo);
        if (!kits || tipo != QLatin1String("K")) return;
        TQuery kit(conn);
        kit.add(QStringLiteral("Select"))
            .add(QStringLiteral("ACADPROD.CODIGO,KITS.QUANTIDADE"))
            .add(QStringLiteral("From ACADPROD"))
            .add(QStringLiteral("Inner Join KITS On (KITS.CODIGO_PRODUTO = ACADPROD.CODIGO)"))
            .add(QStringLiteral("Where KITS.CODIGO_KITS = :CODKITS"));
        kit.setParam(QStringLiteral("CODKITS"), produto);
        kit.open();
        for (kit.first(); !kit.eof(); kit.next()) {
            const int componente = kit.field(QStringLiteral("CODIGO")).asInteger();
            Valores.rQtdItemKit = kit.field(QStringLiteral("QUANTIDADE")).asFloat() * Valores.rQtde;
            const double saldoKit =
                TauxOtr::Mvto_ProdutoFD(QStringLiteral("-"), componente, std::fabs(Valores.rQtdItemKit));
            Valores.rQtdItemKit = -std::fabs(Valores.rQtdItemKit);
            TauxOtr::Mvto_Ficha_FD(conn, dDTVenda, QStringLiteral("V"), Venda.iCod_Venda, componente,
                                   Valores.rQtdItemKit, saldoKit);
        }
    };

    TQuery grava(conn);
    grava.add(QStringLiteral("INSERT INTO VENDITEM"))
        .add(QStringLiteral("(CODIGO_VENDA,SEQ_PRODUTO,COD_PRODUTO,UNIDADE,"))
        .add(QStringLiteral("COD_CLIENTE,QUANTIDADE,VLR_UNITARIO,PERC_ICMS,VLR_ICMS,PERC_DESC,VLR_DESC,"))
        .add(QStringLiteral("PERC_IPI,VLR_IPI,VLR_TOTAL,DT_NOTA,TBLPRECO,CLAS_FISC,VLR_TOTPRODUTO,"))
        .add(QStringLiteral("VENDEDOR,STATUS,CUSTO_REPOSICAO_UNITARIO,"))
        .add(QStringLiteral("VLR_DESCONTO_FINAL,VLRENC_FIN_TOTAL,CFOP,COD_STRIB,TIPO_PRODUTO)"))
        .add(QStringLiteral("Values"))
        .add(QStringLiteral("(:CODIGO_VEND,:SEQ_PRODUT,:COD_PRODUT,:UNIDAD,"))
        .add(QStringLiteral(":COD_CLIENT,:QUANTIDAD,:VLR_UNITARI,:PERC_ICM,:VLR_ICM,:PERC_DES,:VLR_DES,"))
        .add(QStringLiteral(":PERC_IP,:VLR_IP,:VLR_TOTA,:DT_NOT,:TBLPREC,:CLAS_FIS,:VLR_TOTPRODUT,"))
        .add(QStringLiteral(":VENDEDO,:STATU,:CUSTO_REPOSICAO_UNITARI,"))
        .add(QStringLiteral(":VLR_DESCONTO_FINA,:VLRENC_FIN_TOTA,:CFO,:COD_STRI,:TIPO_PRODUT)"));

    qsizetype pergunta = 0;
    for (itens.first(); !itens.eof(); itens.next()) {
        MesaItem.iCodProduto = itens.field(QStringLiteral("COD_PRODUTO")).asInteger();
        MesaItem.rValorTotal = itens.field(QStringLiteral("VLR_TOTAL")).asFloat();
        MesaItem.rQuantidade = itens.field(QStringLiteral("QUANTIDADE")).asFloat();
        MesaItem.rValorUnitario = dinheiro(itens.field(QStringLiteral("VLR_UNITARIO")).asFloat());
        MesaItem.iGarcon = itens.field(QStringLiteral("GARCOM")).asInteger();
        if (MesaItem.iCodProduto == 0) continue;

        prod.setParam(QStringLiteral("CODIGO"), MesaItem.iCodProduto);
        prod.open();
        if (prod.isEmpty())
            throw Falha{QStringLiteral("Não foi possível encontrar o produto: ") +
                            QString::number(MesaItem.iCodProduto),
                        true, false};
        Produto.Tipo_Produto = prod.field(QStringLiteral("TIPO_PRODUTO")).asString();
        ++MesaItem.iCont;
        cfopVenda = cfop;

        if (mesmoEstado && prod.field(QStringLiteral("PRODUTO_FABRICADO")).asString() == QLatin1String("S"))
            UF.PERC_ICMS_FABRICACAO = param.field(QStringLiteral("PERC_ICMS_FABRICACAO")).asFloat();
        else if (empresa)
            UF.PERC_ICMS_FABRICACAO =
                uf.isEmpty() ? 0.0 : uf.field(QStringLiteral("PERC_ICMS_VENDA")).asFloat();
        else
            UF.PERC_ICMS_FABRICACAO =
                uf.isEmpty() ? 0.0 : uf.field(QStringLiteral("PERC_ICMS_VENDA_CPF")).asFloat();
        Produto.rCustoReposicao = prod.field(QStringLiteral("CUSTO_REPOSICAO")).asFloat();

        // The bill's discount comes off the first lines' tax base until it is used up.
        if (Valores.rAbate_Desconto >= MesaItem.rValorTotal) {
            Valores.rAbate_Desconto -= MesaItem.rValorTotal;
            MesaItem.Parametro8 = 0;
        } else {
            const double base = MesaItem.rValorTotal - Valores.rAbate_Desconto;
            MesaItem.rValor = UF.PERC_ICMS_FABRICACAO / 100 * base;
            MesaItem.Parametro8 = MesaItem.rValor;
            if (UF.PERC_ICMS_FABRICACAO > 0) MesaItem.rBase_Icms += base;
            MesaItem.rValor_Icms += MesaItem.rValor;
            Valores.rAbate_Desconto = 0;
        }

        // A bill whose lines are all free has no shares to hand out.
        MesaItem.rVlrTemp = Mesa.rSubTotal != 0 ? MesaItem.rValorTotal * 100 / Mesa.rSubTotal : 0.0;
        MesaItem.rVlrTemp_Descto = dinheiro(MesaItem.rVlrTemp / 100 * Valores.rVlDescTot);
        MesaItem.rVlrTemp_Acrescimo =
            dinheiro((Valores.rVlTaxaTot + Valores.rVlTotCouver) * MesaItem.rVlrTemp / 100);
        if (Produto.Tipo_Produto != QLatin1String("S")) Venda.rDesc_Prod += MesaItem.rVlrTemp_Descto;

        const double totalLinha = MesaItem.rQuantidade * MesaItem.rValorUnitario;
        if (Produto.Tipo_Produto == QLatin1String("S"))
            Produto.rVtot_Servico += MesaItem.rValorTotal;
        else
            Produto.rVtot_Produto += MesaItem.rValorTotal;
        MesaItem.sTxtHash += QString::number(MesaItem.iCont) + QString::number(MesaItem.iCodProduto) +
                             QString::number(Cliente.iCodClie) +
                             dDTVenda.toString(QStringLiteral("dd/MM/yy")) +
                             TValidStr::FormatQtd(MesaItem.rQuantidade) +
                             TValidStr::FormatTot(totalLinha + MesaItem.rVlrTemp_Acrescimo - descontoEditor);

        passo(QStringLiteral("Erro(003) ao GRAVAR A VENDA"), [&] {
            grava.setParam(QStringLiteral("CODIGO_VEND"), Venda.iCod_Venda);
            grava.setParam(QStringLiteral("SEQ_PRODUT"), MesaItem.iCont);
            grava.setParam(QStringLiteral("COD_PRODUT"), MesaItem.iCodProduto);
            grava.setParam(QStringLiteral("UNIDAD"), texto(prod.field(QStringLiteral("UNIDADE")).asString()));
            grava.setParam(QStringLiteral("COD_CLIENT"), Cliente.iCodClie);
            grava.setParam(QStringLiteral("QUANTIDAD"), MesaItem.rQuantidade);
            grava.setParam(QStringLiteral("VLR_UNITARI"), MesaItem.rValorUnitario);
            grava.setParam(QStringLiteral("PERC_ICM"), UF.PERC_ICMS_FABRICACAO);
            grava.setParam(QStringLiteral("VLR_ICM"), dinheiro(MesaItem.Parametro8));
            grava.setParam(QStringLiteral("PERC_DES"), 0.0);
            grava.setParam(QStringLiteral("VLR_DES"), 0.0);
            grava.setParam(QStringLiteral("PERC_IP"), 0.0);
            grava.setParam(QStringLiteral("VLR_IP"), 0.0);
            grava.setParam(QStringLiteral("VLR_TOTA"), dinheiro(totalLinha));
            grava.setParam(QStringLiteral("DT_NOT"), dDTVenda);
            grava.setParam(QStringLiteral("TBLPREC"), 0);
            grava.setParam(QStringLiteral("CLAS_FIS"), QString(QLatin1String("")));
            grava.setParam(QStringLiteral("VLR_TOTPRODUT"), dinheiro(totalLinha));
            grava.setParam(QStringLiteral("VENDEDO"), MesaItem.iGarcon);
            grava.setParam(QStringLiteral("STATU"), QStringLiteral("N"));
            grava.setParam(QStringLiteral("CUSTO_REPOSICAO_UNITARI"), Produto.rCustoReposicao);
            grava.setParam(QStringLiteral("VLR_DESCONTO_FINA"), MesaItem.rVlrTemp_Descto);
            grava.setParam(QStringLiteral("VLRENC_FIN_TOTA"), MesaItem.rVlrTemp_Acrescimo);
            grava.setParam(QStringLiteral("CFO"), texto(cfop));
            grava.setParam(QStringLiteral("COD_STRI"), texto(codStrib));
            grava.setParam(QStringLiteral("TIPO_PRODUT"), texto(Produto.Tipo_Produto));
            grava.execSql();
        });

        if (baixa == QLatin1String("S")) {
            baixaEstoque(MesaItem.iCodProduto, MesaItem.rQuantidade, Produto.Tipo_Produto);
            Produto.rVlr_PesoBruto =
                prod.field(QStringLiteral("PESO_BRUTO")).asFloat() * MesaItem.rQuantidade;
            Produto.rVlr_PesoLiquido =
                prod.field(QStringLiteral("PESO_LIQUI")).asFloat() * MesaItem.rQuantidade;
            Produto.rSoma_PesoBruto += Produto.rVlr_PesoBruto;
            Produto.rSoma_PesoLiquido += Produto.rVlr_PesoLiquido;
        } else if (baixa == QLatin1String("P")) {
            if (pergunta >= m_respostasEstoque.size())
                m_respostasEstoque << dialogs().confirm(
                    QStringLiteral("Deseja BAIXAR o ESTOQUE dos Produtos ?"));
            if (m_respostasEstoque.at(pergunta++))
                baixaEstoque(MesaItem.iCodProduto, MesaItem.rQuantidade, Produto.Tipo_Produto);
        }
    }

    const int parcelas = cdsRecTemp.recordCount();
    passo(QStringLiteral("Erro(005) ao GRAVAR A VENDA"), [&] {
        param.open();
        TQuery q(conn);
        q.add(QStringLiteral("INSERT INTO CTARECEB"))
            .add(QStringLiteral("(LANCTO,CLIENTE,CTA_RECEITA,HISTORICO,NRO_NOTA,DT_LANCTO,"))
            .add(QStringLiteral("VALOR_TOTAL,PARCELAS,FLAG_AUTOMATICO,COD_VENDA)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:LANCT,:CLIENT,:CTA_RECEIT,:HISTORIC,:NRO_NOT,:DT_LANCT,"))
            .add(QStringLiteral(":VALOR_TOTA,:PARCELA,:FLAG_AUTOMATIC,:COD_VEND)"));
        q.setParam(QStringLiteral("LANCT"), Receber.iCta_Receber);
        q.setParam(QStringLiteral("CLIENT"), clie.field(QStringLiteral("CODIGO")).asInteger());
        q.setParam(QStringLiteral("CTA_RECEIT"), param.field(QStringLiteral("CTACX_VENDAS")).asInteger());
        q.setParam(QStringLiteral("HISTORIC"), QStringLiteral("Venda nr. ") +
                                                   QString::number(Venda.iCod_Venda) + u'/' +
                                                   QString::number(Receber.iCta_Receber));
        q.setParam(QStringLiteral("NRO_NOT"), QString(QLatin1String("")));
        q.setParam(QStringLiteral("DT_LANCT"), dDTVenda);
        q.setParam(QStringLiteral("VALOR_TOTA"), VlrTotal());
        q.setParam(QStringLiteral("PARCELA"), parcelas);
        q.setParam(QStringLiteral("FLAG_AUTOMATIC"), QStringLiteral("A"));
        q.setParam(QStringLiteral("COD_VEND"), Venda.iCod_Venda);
        q.execSql();
    });

    const int moedaValeTroco = par2.field(QStringLiteral("MOEDA_VALETROCO")).asInteger();
    TQuery moeda(conn);
    moeda.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,NOME,PAGAMENTO,TPMOEDA_SPED,FLAG_FLUXOCAIXA"))
        .add(QStringLiteral("FROM TPMOEDAS"))
        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
    for (int r = 0; r < parcelas; ++r) {
        const auto campo = [&](const char *nome) { return cdsRecTemp.value(r, QString::fromLatin1(nome)); };
        const int nrParcela = campo("PARCELA").toInt();
        const int tipo = campo("MOEDA").toInt();
        const double vlr = campo("VALOR").toDouble();
        const QString docto = campo("DOCTO").toString();
        const int clienteParcela = campo("CLIENTE").toInt();
        const QString status = campo("STATUS").toString();

        // One read of the type serves its three uses: the transaction sees the same row each time.
        moeda.setParam(QStringLiteral("CODIG"), tipo);
        moeda.open();
        if (moeda.isEmpty())
            throw Falha{QStringLiteral("Moeda não encontrada: ") + QString::number(tipo), true, false};
        const bool aVista = moeda.field(QStringLiteral("PAGAMENTO")).asString() == QLatin1String("P");

        if (tipo == moedaValeTroco) {
            passo(QStringLiteral("Erro(006) ao GRAVAR A VENDA"), [&] {
                TauxOtr::MovimentaValeTrocoFD(QStringLiteral("-"), clienteParcela, vlr, QStringLiteral("MBN"),
                                              Venda.iCod_Venda, QString(QLatin1String("")));
            });
        }

        if (!aVista) {
            passo(QStringLiteral("Erro(007) ao GRAVAR A VENDA"), [&] {
                TQuery q(conn);
                q.add(QStringLiteral("Update ACADCLIE Set"))
                    .add(QStringLiteral("SALDO_LIMITE = Coalesce(SALDO_LIMITE,0) + :SALDO_LIMIT"))
                    .add(QStringLiteral("Where CODIGO=:CODIG"));
                q.setParam(QStringLiteral("SALDO_LIMIT"), vlr);
                q.setParam(QStringLiteral("CODIG"), clienteParcela);
                q.execSql();
            });
        }

        passo(QStringLiteral("Erro(009) ao GRAVAR A VENDA"), [&] {
            SaldoCaixa.rVlrSaldo = dinheiro(vlr);
            Parametro.iConta = ctaVendas;
            TauxOtr::Atlz_SaldoCX_FD(dDTVenda, QDate(), std::fabs(vlr), 0, QStringLiteral("INCLUSAO"),
                                     ctaVendas, 0);
            Moeda.iMoeda = tipo;
            const auto chave = [&](TQuery &q) {
                q.add(QStringLiteral("Where DATA=:DAT And TERMINAL=:TERMINA"))
                    .add(QStringLiteral("And TURNO=:TURN And TPMOEDA=:TPMOED"));
                q.setParam(QStringLiteral("DAT"), dDTVenda);
                q.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
                q.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
                q.setParam(QStringLiteral("TPMOED"), Moeda.iMoeda);
            };
            TQuery q(conn);
            q.add(QStringLiteral("SELECT DATA FROM ABREMOED"));
            chave(q);
            q.open();
            TQuery g(conn);
            if (!q.isEmpty()) {
                g.add(QStringLiteral("UPDATE ABREMOED SET"))
                    .add(QStringLiteral("SALDO=Coalesce(SALDO,0)+:SALD"));
                chave(g);
            } else {
                g.add(QStringLiteral("INSERT INTO ABREMOED"))
                    .add(QStringLiteral("(DATA,TERMINAL,TURNO,TPMOEDA,SALDO)"))
                    .add(QStringLiteral("Values"))
                    .add(QStringLiteral("(:DAT,:TERMINA,:TURN,:TPMOED,:SALD)"));
                g.setParam(QStringLiteral("DAT"), dDTVenda);
                g.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
                g.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
                g.setParam(QStringLiteral("TPMOED"), Moeda.iMoeda);
            }
            g.setParam(QStringLiteral("SALD"), std::fabs(vlr));
            g.execSql();
        });

        passo(QStringLiteral("Erro(010) ao GRAVAR A VENDA"), [&] {
            TQuery q(conn);
            q.add(QStringLiteral("INSERT INTO PARCRECE"))
                .add(QStringLiteral("(LANCTO,PARCELA,DT_VENCTO,VALOR,DOCUMENTO,CLIENTE,"))
                .add(QStringLiteral("MOEDA_APAGAR,CODIGO_CONVENIO,STATUS,DATAMOVTOCAIXA,"))
                .add(QStringLiteral("REGMOVTOCAIXA,CODIGO_VENDA,VLR_PAGO,VLRABAIXAR,NRO_NOTA,"))
                .add(QStringLiteral("CTA_RECEITA,NRDOCTO_CARTAO,"));
            if (aVista)
                q.add(
                    QStringLiteral("CTA_CORRENTE,DT_PAGTO,MOEDA_PAGTO,DOCUMENTO_PAGTO,RECEBEU_AUTOMATICO,"));
            q.add(QStringLiteral("USUARIO)"))
                .add(QStringLiteral("Values"))
                .add(QStringLiteral("(:LANCT,:PARCEL,:DT_VENCT,:VALO,:DOCUMENT,:CLIENT,"))
                .add(QStringLiteral(":MOEDA_APAGA,:CODIGO_CONVENI,:STATU,:DATAMOVTOCAIX,"))
                .add(QStringLiteral(":REGMOVTOCAIX,:CODIGO_VEND,:VLR_PAG,:VLRABAIXA,:NRO_NOT,"))
                .add(QStringLiteral(":CTA_RECEIT,:NRDOCTO_CARTA,"));
            if (aVista) {
                q.add(
                    QStringLiteral(":CTA_CORRENT,:DT_PAGT,:MOEDA_PAGT,:DOCUMENTO_PAGT,:RECEBEU_AUTOMATIC,"));
                q.setParam(QStringLiteral("CTA_CORRENT"), 0);
                q.setParam(QStringLiteral("DT_PAGT"), dDTVenda);
                q.setParam(QStringLiteral("MOEDA_PAGT"), tipo);
                q.setParam(QStringLiteral("DOCUMENTO_PAGT"), QString(QLatin1String("")));
                q.setParam(QStringLiteral("RECEBEU_AUTOMATIC"), QStringLiteral("S"));
            }
            q.add(QStringLiteral(":USUARI)"));
            q.setParam(QStringLiteral("LANCT"), Receber.iCta_Receber);
            q.setParam(QStringLiteral("PARCEL"), FormatFloat(QStringLiteral("00"), nrParcela));
            q.setParam(QStringLiteral("DT_VENCT"), dDTVenda);
            q.setParam(QStringLiteral("VALO"), vlr);
            q.setParam(QStringLiteral("DOCUMENT"), texto(docto));
            q.setParam(QStringLiteral("CLIENT"), clienteParcela);
            q.setParam(QStringLiteral("MOEDA_APAGA"), tipo);
            q.setParam(QStringLiteral("CODIGO_CONVENI"), 0);
            q.setParam(QStringLiteral("STATU"), texto(status));
            q.setParam(QStringLiteral("DATAMOVTOCAIX"), dDTVenda);
            q.setParam(QStringLiteral("REGMOVTOCAIX"), texto(Caixa.sReg));
            q.setParam(QStringLiteral("CODIGO_VEND"), Venda.iCod_Venda);
            q.setParam(QStringLiteral("VLR_PAG"), vlr);
            q.setParam(QStringLiteral("VLRABAIXA"), vlr);
            q.setParam(QStringLiteral("NRO_NOT"), QString(QLatin1String("")));
            q.setParam(QStringLiteral("CTA_RECEIT"), ctaVendas);
            q.setParam(QStringLiteral("NRDOCTO_CARTA"), texto(docto.left(16)));
            q.setParam(QStringLiteral("USUARI"), QString(QLatin1String("")));
            q.execSql();
        });

        if (moeda.field(QStringLiteral("FLAG_FLUXOCAIXA")).asString() == QLatin1String("S")) {
            passo(QStringLiteral("Erro(008) ao GRAVAR A VENDA"), [&] {
                Caixa.sReg = FormatFloat(QStringLiteral("000000"),
                                         TauxNumero::ProximoDATAREG(conn, QStringLiteral("C"), dDTVenda));
                TQuery q(conn);
                q.add(QStringLiteral("INSERT INTO TBLCAIXA"))
                    .add(QStringLiteral("(DATAMOV,REG,FLAG_CTRL,MOEDA,VALOR,COMP_HIS,"))
                    .add(QStringLiteral("CONTA,DEB_CRE,MES_FG,ANO_FG,CLIFOR,"))
                    .add(QStringLiteral("HORA,TERMINAL,TURNO)"))
                    .add(QStringLiteral("Values"))
                    .add(QStringLiteral("(:DATAMO,:RE,:FLAG_CTR,:MOED,:VALO,:COMP_HI,"))
                    .add(QStringLiteral(":CONT,:DEB_CR,:MES_F,:ANO_F,:CLIFO,:HOR,:TERMINA,:TURN)"));
                q.setParam(QStringLiteral("DATAMO"), dDTVenda);
                q.setParam(QStringLiteral("RE"), Caixa.sReg);
                q.setParam(QStringLiteral("FLAG_CTR"), QStringLiteral("F"));
                q.setParam(QStringLiteral("MOED"), tipo);
                q.setParam(QStringLiteral("VALO"), std::fabs(vlr));
                q.setParam(QStringLiteral("COMP_HI"),
                           QStringLiteral("Venda ") + QString::number(Venda.iCod_Venda) +
                               QStringLiteral(" Fin. ") + QString::number(Receber.iCta_Receber) + u'-' +
                               QString::number(nrParcela));
                q.setParam(QStringLiteral("CONT"), ctaVendas);
                q.setParam(QStringLiteral("DEB_CR"), QStringLiteral("Credito"));
                q.setParam(QStringLiteral("MES_F"), mes);
                q.setParam(QStringLiteral("ANO_F"), ano);
                q.setParam(QStringLiteral("CLIFO"), clienteParcela);
                q.setParam(QStringLiteral("HOR"), appClock().now().toString(QStringLiteral("HH:mm:ss")));
                q.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
                q.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
                q.execSql();
            });
        }
    }

    const bool semComissao =
        par2.field(QStringLiteral("PEGAR_COMISSAO_POR_VENDA")).asString() == QLatin1String("N");
    passo(QStringLiteral("Erro(004) ao GRAVAR A VENDA"), [&] {
        const double comissao = valor(edtComissao);
        const double total = VlrTotal();
        TQuery q(conn);
        q.add(QStringLiteral("INSERT INTO VENDAS"))
            .add(QStringLiteral("(CODIGO,DT_EMISSAO,COD_CLIENTE,CFOP,ENTREGA,VENDEDOR,CONVENIO,DT_SAIDA,"))
            .add(QStringLiteral("HR_SAIDA,VLR_DESC,VLRTOT_PROD,VLRTOT_NOTA,PRACA_CLIENTE,VLR_PAGO,TROCO,"))
            .add(QStringLiteral("PLANO_CTA,MES_FG,ANO_FG,LANCTO_CTARECEBER,STATUS,"))
            .add(QStringLiteral("VLR_COMISS,VLRENC_FIN,VLR_IPI,VLR_ICM,BASE_ICMS,"))
            .add(QStringLiteral("BASE_IPI,VLRTOT_ISS,VLRTOT_SERV,TOT_PESOBRUTO,TOT_PESOLIQUID,"))
            .add(QStringLiteral("REG_CAIXA,PERC_COMISSAO,DESCTO_ACUM_PRODUTOS,"))
            .add(QStringLiteral("QTD_COUVER,VLR_UNIT_COVER,VLR_ENTREGA,VLR_GARCON,TERMINAL,TURNO,"))
            .add(QStringLiteral("HASHVENDITEM)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:CODIG,:DT_EMISSA,:COD_CLIENT,:CFO,:ENTREG,:VENDEDO,:CONVENI,:DT_SAID,"))
            .add(QStringLiteral(":HR_SAID,:VLR_DES,:VLRTOT_PRO,:VLRTOT_NOT,:PRACA_CLIENT,:VLR_PAG,:TROC,"))
            .add(QStringLiteral(":PLANO_CT,:MES_F,:ANO_F,:LANCTO_CTARECEBE,:STATU,"))
            .add(QStringLiteral(":VLR_COMIS,:VLRENC_FI,:VLR_IP,:VLR_IC,:BASE_ICM,"))
            .add(QStringLiteral(":BASE_IP,:VLRTOT_IS,:VLRTOT_SER,:TOT_PESOBRUT,:TOT_PESOLIQUI,"))
            .add(QStringLiteral(":REG_CAIX,:PERC_COMISSA,:DESCTO_ACUM_PRODUTO,"))
            .add(QStringLiteral(":QTD_COUVE,:VLR_UNIT_COVE,:VLR_ENTREG,:VLR_GARCO,:TERMINA,:TURN,"))
            .add(QStringLiteral(":HASHVENDITE)"));
        q.setParam(QStringLiteral("CODIG"), Venda.iCod_Venda);
        q.setParam(QStringLiteral("DT_EMISSA"), dDTVenda);
        q.setParam(QStringLiteral("COD_CLIENT"), Cliente.iCodClie);
        q.setParam(QStringLiteral("CFO"), texto(cfopVenda));
        q.setParam(QStringLiteral("ENTREG"),
                   iNrMesa >= kMarcadorEntrega ? QStringLiteral("SIM") : QStringLiteral("NAO"));
        q.setParam(QStringLiteral("VENDEDO"), Mesa.iVendedor);
        q.setParam(QStringLiteral("CONVENI"), 0);
        q.setParam(QStringLiteral("DT_SAID"), dDTVenda);
        q.setParam(QStringLiteral("HR_SAID"), appClock().now().toString(QStringLiteral("HH:mm:ss")));
        q.setParam(QStringLiteral("VLR_DES"), Valores.rVlDescTot);
        q.setParam(QStringLiteral("VLRTOT_PRO"), dinheiro(Mesa.rSubTotal));
        q.setParam(QStringLiteral("VLRTOT_NOT"), total);
        q.setParam(QStringLiteral("PRACA_CLIENT"), clie.field(QStringLiteral("PRACA")).asInteger());
        q.setParam(QStringLiteral("VLR_PAG"), total);
        q.setParam(QStringLiteral("TROC"), valor(edtTroco));
        q.setParam(QStringLiteral("PLANO_CT"), ctaVendas);
        q.setParam(QStringLiteral("MES_F"), mes);
        q.setParam(QStringLiteral("ANO_F"), ano);
        q.setParam(QStringLiteral("LANCTO_CTARECEBE"), Receber.iCta_Receber);
        q.setParam(QStringLiteral("STATU"), QStringLiteral("N"));
        q.setParam(QStringLiteral("VLR_COMIS"), dinheiro(comissao * total / 100));
        q.setParam(QStringLiteral("VLRENC_FI"), dinheiro(Valores.rVlrEncargosFinanceiro - Mesa.rSubTotal));
        q.setParam(QStringLiteral("VLR_IP"), 0.0);
        q.setParam(QStringLiteral("VLR_IC"), dinheiro(MesaItem.rValor_Icms));
        q.setParam(QStringLiteral("BASE_ICM"), dinheiro(MesaItem.rBase_Icms));
        q.setParam(QStringLiteral("BASE_IP"), 0.0);
        q.setParam(QStringLiteral("VLRTOT_IS"), 0.0);
        q.setParam(QStringLiteral("VLRTOT_SER"), dinheiro(Produto.rVtot_Servico));
        q.setParam(QStringLiteral("TOT_PESOBRUT"), Produto.rSoma_PesoBruto);
        q.setParam(QStringLiteral("TOT_PESOLIQUI"), Produto.rSoma_PesoLiquido);
        q.setParam(QStringLiteral("REG_CAIX"), texto(Caixa.sReg));
        q.setParam(QStringLiteral("PERC_COMISSA"), semComissao ? 0.0 : comissao);
        q.setParam(QStringLiteral("DESCTO_ACUM_PRODUTO"), dinheiro(Venda.rDesc_Prod));
        q.setParam(QStringLiteral("QTD_COUVE"), Valores.rQtdCouver);
        q.setParam(QStringLiteral("VLR_UNIT_COVE"), Valores.rVlCouver);
        q.setParam(QStringLiteral("VLR_ENTREG"), Valores.rVlTaxaEnt);
        q.setParam(QStringLiteral("VLR_GARCO"), Valores.rVlTaxa);
        q.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
        q.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
        q.setParam(QStringLiteral("HASHVENDITE"), Tseg::HashText(MesaItem.sTxtHash));
        q.execSql();
        CheckoutGlobais::iUltimaVenda = Venda.iCod_Venda;

        TQuery adic(conn);
        adic.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO,VLR_TOTAL"))
            .add(QStringLiteral("FROM MESA2_ITEM_ADICIONAL"))
            .add(QStringLiteral("WHERE COD_MESA=:COD_MESA"));
        adic.setParam(QStringLiteral("COD_MESA"), iNrMesa);
        adic.open();
        TQuery copia(conn);
        copia.add(QStringLiteral("INSERT INTO VENDA_ADICIONAL"))
            .add(QStringLiteral("(COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO,VLR_TOTAL)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral(
                "(:COD_MESA,:SEQ_PROD,:COD_PROD_ADICIONAL,:QUANTIDADE,:VLR_UNITARIO,:VLR_TOTAL)"));
        for (adic.first(); !adic.eof(); adic.next()) {
            copia.setParam(QStringLiteral("COD_MESA"), Venda.iCod_Venda);
            for (const char *c :
                 {"SEQ_PROD", "COD_PROD_ADICIONAL", "QUANTIDADE", "VLR_UNITARIO", "VLR_TOTAL"})
                copia.setParam(QString::fromLatin1(c), adic.field(QString::fromLatin1(c)).asVariant());
            copia.execSql();
        }
    });

    // The table leaves with its sale, in the same transaction: a sale is recorded exactly when its table is gone,
    // whatever happens between the commit and the next statement.
    TQuery mesa(conn);
    ApagarMesa(mesa, Mesa.iCodMesa);
}
