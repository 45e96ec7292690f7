// Sale recording: the numbered steps of one sale, each a function of its own, on the bill the checkout hands
// over.
#include "untGravarVenda.h"

#include "Lib.h"
#include "Tseg.h"
#include "checkoutglobais.h"
#include "clock.h"
#include "dberror.h"
#include "dbquery.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "reparte.h"
#include "untFilaGravacao.h"
#include "untMesas.h"
#include "untVendaPerdida.h"

#include <QHash>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

// Attempts of one recording when programs outside the queue keep colliding with it.
constexpr int kTentativas = 10;

double dinheiro(double v)
{
    return TauxNumero::RoundABNT(v, 2, 0.00001);
}

// Texts are written as the screens read them: a missing value is an empty text, not a NULL.
QString texto(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// After a collision the rows come free when the other program commits, and the first to come back gets them
// next: the pause shrinks with the attempts already lost, so a recording that keeps losing comes back before
// the ones that lost less; a little chance settles equals.
void pausa(int tentativa)
{
    // After attempt 1 there are 9 steps, a pause of 9 to just under 10 ms; after attempt 9 there
    // is 1 step, 1 to just under 2 ms. The max keeps the product from turning negative, which the
    // unsigned cast would make a huge wait.
    const int passos = std::max(0, kTentativas - tentativa);
    QThread::usleep(static_cast<unsigned long>(passos * 1000 + QRandomGenerator::global()->bounded(1000)));
}

QString nomeMesa(int nr)
{
    return NomeMesa(nr);
}

// A failure of the recording with its message: its kind, whether it only came from another program holding
// or changing the same rows, whether the table no longer holds the bill that was paid, and the connection's
// text when the connection was lost.
struct Falha
{
    // The text the cashier gets; Gravar copies it to sMensagem.
    QString texto;
    // Passed on as bErro. The refusals of a bill leave it false, while a missing product or
    // payment type sets it.
    bool erro = false;
    // True lets Gravar run the whole attempt again, as long as attempts remain.
    bool repetir = false;
    // Set by reservaMesa alone and passed on as bContaMudou, so that the caller can tell a changed
    // bill from other refusals.
    bool contaMudou = false;
    // Empty means that the connection was not lost. Gravar looks at it before repetir, so a lost
    // connection ends the recording even when the error could be repeated.
    QString conexao = {};
};

// Callers test the result with isEmpty: a text means that the connection is gone, an empty one
// that the error was of another kind.
QString conexaoPerdida(const EDatabaseError &e)
{
    return TConnection::isConnectionLost(e.sqlCode()) ? e.message() : QString();
}

// Runs one numbered step: whatever it throws becomes the step's own message.
template <class F> void passo(const QString &mensagem, F &&f)
{
    // A Falha thrown inside the step has no base class, so none of these handlers takes it and it
    // reaches Gravar with its own message and flags. The database's text is replaced by the
    // numbered message, but whether the error can be repeated and whether the connection was lost
    // are kept, because Gravar decides on them.
    try {
        f();
    } catch (const EAValidacBancoException &e) {
        throw Falha{mensagem, false, e.podeRepetir(), false, conexaoPerdida(e.causa())};
    } catch (const EDatabaseError &e) {
        throw Falha{mensagem, false, e.podeRepetir(), false, conexaoPerdida(e)};
    } catch (const std::exception &) {
        // An exception that is not from the database would come back the same on another attempt,
        // so it is marked as not repeatable.
        throw Falha{mensagem, false, false};
    }
}

// One recording: the bill, what was read before the transaction, and the records of one attempt.
class Gravacao
{
public:
    // Both are kept as references and have to outlive the object. The bill is Gravar's own copy,
    // and perguntaEstoque adds its answers to it.
    Gravacao(TConnection &conn, TContaVenda &conta) : conn(conn), conta(conta) {}

    // ---- Before the transaction
    void confereParcelas();
    void leCliente();
    // Has to run before perguntaEstoque, which decides by the sBaixa read here whether there is
    // anything to ask.
    void leModoEstoque();
    void perguntaEstoque();
    void reparteConta();

    // ---- One attempt, inside the sale's transaction
    void tentativa();

    // Public, like the two records after it, because Gravar takes the sale, receivable and
    // register numbers from them once the commit is done.
    TVenda Venda;
    TReceber Receber;
    TCaixa Caixa;
    // What the attempt's VENDAS row holds that no other sale's does.
    TMarcaVenda marca() const
    {
        // Valid only after tentativa has run to its end: the hash text is built line by line in
        // gravaItem and the time is set in gravaVenda. Both have to match what VENDAS received, or
        // a sale whose commit answer was lost could not be recognised.
        return {Venda.iCod_Venda, Receber.iCta_Receber, Tseg::HashText(MesaItem.sTxtHash), sHrSaida};
    }

private:
    void reservaMesa();
    void numeraVenda();
    void registraCompraCliente();
    void leParametros();
    void gravaItens();
    // `parte` is the position among the recorded lines, counted from 0, and picks the line's share
    // in partesDesconto and partesEncargos.
    void gravaItem(const TLinhaConta &linha, qsizetype parte, bool baixar);
    void baixaEstoque(int produto, double quantidade, const QString &tipo);
    void gravaReceber();
    void gravaParcela(const TParcelaConta &p);
    void gravaSaldoMoeda(const TParcelaConta &p);
    void gravaPagamento(const TParcelaConta &p, bool aVista);
    void gravaCaixa(const TParcelaConta &p);
    void gravaVenda();
    void copiaAdicionais();
    void liberaMesa();

    TConnection &conn;
    TContaVenda &conta;

    // The customer, read once before the transaction.
    int iCodClieLido = 0;
    // Read with the customer and written to VENDAS as PRACA_CLIENTE.
    int iPraca = 0;
    // Chooses the UFICMS row and, compared with the company's state, the CFOP and the tax rate of
    // products made in house.
    QString sUfCliente;
    bool bEmpresa = false;
    // "S" takes the stock out without asking, "P" follows the cashier's answer for the line, and
    // other values leave the stock alone.
    QString sBaixa;

    // Settings of the attempt's snapshot.
    QString sUfEmpresa;
    double rIcmsFabricacao = 0;
    // The customer's state rate: for companies, or for consumers.
    double rIcmsEstado = 0;
    // The account of the sale: it goes to the receivable's instalments, the cash movements, the
    // cash balance and PLANO_CTA of VENDAS.
    int iCtaVendas = 0;
    QString sCfop;
    QString sCodStrib;
    bool bKits = false;
    // An instalment paid with this type also moves the customer's balance through
    // MovimentaValeTrocoFD.
    int iMoedaValeTroco = 0;
    bool bSemComissao = false;
    // Set while the lines are recorded and then written to the VENDAS row, so a bill without a
    // recorded line leaves it empty.
    QString sCfopVenda;
    // Places of quantities and of unit prices.
    int iCasasQtd = 0;
    int iCasasUnt = 2;

    // Each line's part of the discount and of the charges, over the lines recorded, in their order.
    QList<double> partesDesconto;
    // Has the same positions as partesDesconto. Both skip lines with product 0, so an index into
    // them is not an index into conta.Linhas.
    QList<double> partesEncargos;

    // Records of the attempt.
    TValores Valores;
    // Holds the line being recorded and also the running sums of tax, line count and hash text.
    // The sums go on from line to line, while the other fields are overwritten.
    TMesaItem MesaItem;
    TProduto Produto;
    // Its PERC_ICMS_FABRICACAO carries the rate chosen for the current line, which may be the
    // state's rate and not the one for products made in house.
    TUF UF;
    // VENDITEM.SEQ_PRODUTO of each table line recorded, by its MESA_ITEM2.SEQ_PRODUTO.
    QHash<int, int> seqVenda;
    // Kept as the very text written to HR_SAIDA, because marca() hands it over to find the row
    // again.
    QString sHrSaida;
};

// Nothing is recorded unless the payments cover exactly a bill that is not negative: the window's own checks
// ran when the payments were typed, and the adjustments may have changed since.
void Gravacao::confereParcelas()
{
    // The rule itself is a static function that needs no database, and an empty text means that it
    // is met. The Falha made here has all flags false: a plain refusal, with no second attempt.
    const QString motivo = TGravacaoVenda::ConfereParcelas(conta);
    if (!motivo.isEmpty()) throw Falha{motivo};
}

// Runs once per recording and not once per attempt: a repeated attempt goes on with the state,
// PRACA and company flag read here.
void Gravacao::leCliente()
{
    TQuery clie(conn);
    clie.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME,PRACA,UF,CGC"));
    clie.add(QStringLiteral("FROM ACADCLIE")).add(QStringLiteral("WHERE CODIGO=:CODIGO"));
    clie.setParam(QStringLiteral("CODIGO"), conta.iCodClie);
    clie.open();
    // Stops before the queue is entered, so a bill with an unknown customer takes no turn and
    // locks no row.
    if (clie.isEmpty()) throw Falha{QStringLiteral("Nao foi possivel localizar o cliente")};
    iCodClieLido = clie.field(QStringLiteral("CODIGO")).asInteger();
    iPraca = clie.field(QStringLiteral("PRACA")).asInteger();
    sUfCliente = clie.field(QStringLiteral("UF")).asString();
    // A customer counts as a company when SoNumero leaves something of CGC; leParametros picks the
    // column of the tax rate by this flag.
    bEmpresa = !TValidStr::SoNumero(clie.field(QStringLiteral("CGC")).asString()).isEmpty();
}

void Gravacao::leModoEstoque()
{
    TQuery q(conn);
    q.add(QStringLiteral("SELECT")).add(QStringLiteral("VENDA_BAIXA_ESTOQUE"));
    q.add(QStringLiteral("FROM PARAMETRO2")).add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    sBaixa = q.field(QStringLiteral("VENDA_BAIXA_ESTOQUE")).asString();
}

// The stock question, once for every line recorded, is asked before the sale waits for its turn and takes its
// rows: the other workstations never wait for a cashier's answer.
void Gravacao::perguntaEstoque()
{
    if (sBaixa != QLatin1String("P")) return;
    // Counts the recorded lines, so that answers that came with the bill are kept: with one answer
    // present and three recorded lines, the first line is passed over and two questions are asked.
    qsizetype n = 0;
    for (const TLinhaConta &l : std::as_const(conta.Linhas)) {
        // The same lines are left out in reparteConta and gravaItens. If the three differed,
        // answers and shares would go to the wrong lines.
        if (l.iCodProduto == 0) continue;
        if (n++ < conta.RespostasEstoque.size()) continue;
        // Without a callback from the caller a general question is asked, which does not name the
        // line.
        conta.RespostasEstoque << (conta.PerguntaEstoque ? conta.PerguntaEstoque(l)
                                                         : dialogs().confirm(QStringLiteral(
                                                               "Deseja BAIXAR o ESTOQUE dos Produtos ?")));
    }
}

// The bill's discount and its charges (service, delivery fee, covers) are handed out over the lines recorded
// in whole cents, so that the lines add up to the bill to the cent (and so does the note made of them). A
// bill whose parts do not add up to it is not recorded.
void Gravacao::reparteConta()
{
    // The weights are the lines' totals, in the order in which gravaItens will count them.
    QList<double> pesos;
    for (const TLinhaConta &l : std::as_const(conta.Linhas))
        if (l.iCodProduto != 0) pesos << l.rValorTotal;
    const TValores &v = conta.Valores;
    const double encargos = v.rVlTaxaTot + v.rVlTotCouver;
    // A discount of 1,00 over three lines of 10,00 cannot be 0,33 three times, which gives 0,99;
    // one line has to carry 0,34. The sum check further down holds Reparte to that.
    partesDesconto = Reparte(v.rVlDescTot, pesos);
    partesEncargos = Reparte(encargos, pesos);
    // Adds whole cents as integers, so the comparison with the bill is exact and needs no
    // tolerance.
    const auto soma = [](const QList<double> &partes) {
        qint64 s = 0;
        for (double p : partes)
            s += Centavos(p);
        return s;
    };
    // This also catches a bill with a discount or charges but no line to carry them: the parts
    // then add up to 0 and differ from the amount.
    if (soma(partesDesconto) != Centavos(v.rVlDescTot) || soma(partesEncargos) != Centavos(encargos))
        throw Falha{
            QStringLiteral("O desconto (") + TValidStr::FormatTot(v.rVlDescTot) +
            QStringLiteral(") e os acréscimos (") + TValidStr::FormatTot(encargos) +
            QStringLiteral(") não puderam ser repartidos entre os itens da venda. Nada foi gravado.")};
    // With items of 100,00, a discount of 10,00 and charges of 8,00, the total has to be exactly
    // 98,00. One cent more or less stops the sale here, before anything is written.
    if (Centavos(conta.rVlTotGeral) !=
        Centavos(conta.rTotalMesa) - Centavos(v.rVlDescTot) + Centavos(encargos))
        throw Falha{QStringLiteral("O total da venda (") + TValidStr::FormatTot(conta.rVlTotGeral) +
                    QStringLiteral(") não confere com os itens (") + TValidStr::FormatTot(conta.rTotalMesa) +
                    QStringLiteral("), o desconto (") + TValidStr::FormatTot(v.rVlDescTot) +
                    QStringLiteral(") e os acréscimos (") + TValidStr::FormatTot(encargos) +
                    QStringLiteral("). Confira a conta; nada foi gravado.")};
}

// Does all the writing of one sale and relies on Gravar for the transaction, the commit and the
// repetition. Since it can run up to ten times on the same object, it first puts back everything
// an earlier attempt may have changed. The order of the steps matters: lines and instalments come
// before the VENDAS row, which takes its totals from them, and the table goes last.
void Gravacao::tentativa()
{
    // A fresh copy each time, because gravaItem uses up rAbate_Desconto. Without it a second
    // attempt would find the discount already spent and compute too much tax.
    Valores = conta.Valores;
    Valores.rAbate_Desconto = Valores.rVlDescTot;
    Venda = TVenda();
    Receber = TReceber();
    // REGMOVTOCAIXA of the first instalment is empty: no register has been produced by this recording yet.
    Caixa.Clear();
    MesaItem = TMesaItem();
    Produto = TProduto();
    UF.Clear();
    // Entries of an attempt that was rolled back must not stay: copiaAdicionais takes a table line
    // found in this map for a recorded one.
    seqVenda.clear();

    // Comes before the numbers are drawn: a table that was closed or changed elsewhere ends the
    // attempt with nothing else touched.
    reservaMesa();
    passo(QStringLiteral("Erro(001) ao Encontrar CODIGO do CONTAS A RECEBER"), [&] {
        Receber.iCta_Receber =
            TauxNumero::Procura_Lancto_FD(conn, QStringLiteral("CAR"), QStringLiteral("Contas a Receber"),
                                          QStringLiteral("LANCTO"), QStringLiteral("CTARECEB"));
    });
    // The lines, the receivable, the instalments and the stock card all carry this number, so it
    // is needed well before the VENDAS row is inserted.
    passo(QStringLiteral("Erro(002) ao Encontrar CODIGO da VENDA"), [&] { numeraVenda(); });
    registraCompraCliente();
    leParametros();
    gravaItens();
    gravaReceber();
    // Runs before gravaVenda because REG_CAIXA of the sale is the register that gravaCaixa leaves
    // in Caixa.sReg.
    for (const TParcelaConta &p : std::as_const(conta.Parcelas))
        gravaParcela(p);
    // The add-ons are copied while the table still exists, and after gravaItens has filled the map
    // from table lines to sale lines.
    passo(QStringLiteral("Erro(004) ao GRAVAR A VENDA"), [&] {
        gravaVenda();
        copiaAdicionais();
    });
    liberaMesa();
}

// Two cashiers closing the same table must not both record it, and a sale records the bill that was paid. The
// sale claims the table's row first (lines and add-ons change it through their triggers, so whoever changes
// the bill now waits for this sale), then finds in it the total and the lines the bill was made of.
void Gravacao::reservaMesa()
{
    // Setting the column to its own value changes no data, but it is a write and takes the row's
    // lock until the transaction ends. A plain SELECT would let a second workstation pass the
    // checks below at the same time.
    TQuery mesa(conn);
    mesa.add(QStringLiteral("UPDATE MESA2 SET HORA_ULTIMO=HORA_ULTIMO"))
        .add(QStringLiteral("WHERE CODIGO=:CODIGO"));
    mesa.setParam(QStringLiteral("CODIGO"), conta.iNrMesa);
    // No row updated means that the table has already left MESA2. The flags stay false, so Gravar
    // reports this without another attempt.
    if (mesa.execSql() == 0)
        throw Falha{nomeMesa(conta.iNrMesa) + QStringLiteral("\rjá foi finalizada em outro terminal.")};

    TQuery total(conn);
    total.add(QStringLiteral("SELECT VLR_TOTAL FROM MESA2")).add(QStringLiteral("WHERE CODIGO=:CODIGO"));
    total.setParam(QStringLiteral("CODIGO"), conta.iNrMesa);
    total.open();
    // The lines are compared as well as the total, since two changes can cancel out: one product
    // swapped for another at the same price leaves VLR_TOTAL as it was. LerLinhas sorts by
    // SEQ_PRODUTO, which keeps the order of the rows from causing a difference.
    if (dinheiro(total.field(QStringLiteral("VLR_TOTAL")).asFloat()) != dinheiro(conta.rTotalMesa) ||
        TGravacaoVenda::LerLinhas(conn, conta.iNrMesa) != conta.Linhas)
        throw Falha{nomeMesa(conta.iNrMesa) +
                        QStringLiteral("\rfoi alterada em outro terminal. Nada foi gravado: confira a conta "
                                       "atualizada e receba de novo."),
                    false, false, true};
}

void Gravacao::numeraVenda()
{
    Venda.iCod_Venda = TauxNumero::Procura_Lancto_FD(conn, QStringLiteral("VDA"), QStringLiteral("Vendas"),
                                                     QStringLiteral("CODIGO"), QStringLiteral("VENDAS"));
}

// Runs outside passo, so a database error here reaches Gravar with the database's own text and not
// with a numbered message. FLAG_DELETA is set to N whatever it held before.
void Gravacao::registraCompraCliente()
{
    TQuery q(conn);
    q.add(QStringLiteral("Update ACADCLIE Set"))
        .add(QStringLiteral("DT_ULTIMA_COMPRA=:DT_ULTIMA_COMPR,"))
        .add(QStringLiteral("FLAG_DELETA=:FLAG_DELET"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    q.setParam(QStringLiteral("DT_ULTIMA_COMPR"), conta.dDTVenda);
    q.setParam(QStringLiteral("FLAG_DELET"), QStringLiteral("N"));
    q.setParam(QStringLiteral("CODIG"), conta.iCodClie);
    q.execSql();
}

// Settings of the lines. The transaction reads one snapshot, so reading them again for every line, as the
// back office's own recording does, would only give the same rows again.
void Gravacao::leParametros()
{
    TQuery param(conn);
    param.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,UF,PERC_ICMS_FABRICACAO,CTACX_VENDAS,"))
        .add(QStringLiteral("NRDIGITO_QTDE_ESTOQUE,NRDIGITO_PRECOUNITARIO"));
    param.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
    param.open();
    // The row is chosen by the customer's state and not the company's; its two rate columns are
    // told apart further down.
    TQuery uf(conn);
    uf.add(QStringLiteral("SELECT * FROM UFICMS WHERE UF=:UF"));
    uf.setParam(QStringLiteral("UF"), sUfCliente);
    uf.open();
    TQuery dfe(conn);
    dfe.add(QStringLiteral("SELECT")).add(QStringLiteral("NFE_CST_CSOSN"));
    dfe.add(QStringLiteral("FROM CONFIG_DFE")).add(QStringLiteral("WHERE CODIGO=1"));
    dfe.open();
    TQuery par2(conn);
    par2.add(QStringLiteral("SELECT")).add(QStringLiteral("MOEDA_VALETROCO,PEGAR_COMISSAO_POR_VENDA"));
    par2.add(QStringLiteral("FROM PARAMETRO2")).add(QStringLiteral("WHERE CODIGO=1"));
    par2.open();
    TQuery par3(conn);
    par3.add(QStringLiteral("SELECT")).add(QStringLiteral("IMP_ITEM_KITS,CFOP_VENDA_DENTRO,CFOP_VENDA_FORA"));
    par3.add(QStringLiteral("FROM PARAMETRO3")).add(QStringLiteral("WHERE CODIGO=1"));
    par3.open();

    sUfEmpresa = param.field(QStringLiteral("UF")).asString();
    rIcmsFabricacao = param.field(QStringLiteral("PERC_ICMS_FABRICACAO")).asFloat();
    iCtaVendas = param.field(QStringLiteral("CTACX_VENDAS")).asInteger();
    iCasasQtd = param.field(QStringLiteral("NRDIGITO_QTDE_ESTOQUE")).asInteger();
    // Unit prices never have fewer than 2 places.
    iCasasUnt = std::max(param.field(QStringLiteral("NRDIGITO_PRECOUNITARIO")).asInteger(), 2);
    // An exact comparison of the two texts. It decides the CFOP here and, in gravaItem, whether a
    // product made in house gets its own rate.
    const bool mesmoEstado = sUfCliente == sUfEmpresa;
    sCfop = mesmoEstado ? par3.field(QStringLiteral("CFOP_VENDA_DENTRO")).asString()
                        : par3.field(QStringLiteral("CFOP_VENDA_FORA")).asString();
    bKits = par3.field(QStringLiteral("IMP_ITEM_KITS")).asString() == QLatin1String("S");
    // Cut to three characters; this one code goes to COD_STRIB of all the sale's lines.
    sCodStrib = dfe.field(QStringLiteral("NFE_CST_CSOSN")).asString().left(3);
    iMoedaValeTroco = par2.field(QStringLiteral("MOEDA_VALETROCO")).asInteger();
    bSemComissao = par2.field(QStringLiteral("PEGAR_COMISSAO_POR_VENDA")).asString() == QLatin1String("N");
    // The column name depends on the customer: companies take PERC_ICMS_VENDA, and customers
    // without a number in CGC take PERC_ICMS_VENDA_CPF.
    const QString campo =
        bEmpresa ? QStringLiteral("PERC_ICMS_VENDA") : QStringLiteral("PERC_ICMS_VENDA_CPF");
    // A state without a row in UFICMS gives a rate of 0, so its lines are recorded without tax and
    // add nothing to the tax base.
    rIcmsEstado = uf.isEmpty() ? 0.0 : uf.field(campo).asFloat();
}

// The lines as the bill was paid for them (the same the table holds, as reservaMesa found), in SEQ_PRODUTO
// order, which decides the line sequence and the lines that absorb the discount.
void Gravacao::gravaItens()
{
    Produto.rVtot_Produto = 0;
    Produto.rVtot_Servico = 0;
    Produto.rSoma_PesoBruto = 0;
    Produto.rSoma_PesoLiquido = 0;
    MesaItem.iCont = 0;
    MesaItem.sTxtHash.clear();
    MesaItem.rBase_Icms = 0;
    MesaItem.rValor_Icms = 0;
    Venda.rDesc_Prod = 0;

    // Advances only on recorded lines, so it matches the positions of the answers and of the
    // shares: when the second of three lines has product 0, the third one uses position 1.
    qsizetype gravada = 0;
    for (const TLinhaConta &linha : std::as_const(conta.Linhas)) {
        if (linha.iCodProduto == 0) continue;
        bool baixar = sBaixa == QLatin1String("S");
        // An answer missing from the list counts as no, and the line is recorded without moving
        // stock.
        if (sBaixa == QLatin1String("P")) baixar = conta.RespostasEstoque.value(gravada, false);
        gravaItem(linha, gravada++, baixar);
    }
}

// Records one line: it picks the tax rate, takes the line's share of discount and charges, adds to
// the sums gravaVenda will write, inserts the VENDITEM row and, when `baixar` says so, moves the
// stock. The lines have to come in order, because the discount left for the tax base and the hash
// text pass from one call to the next.
void Gravacao::gravaItem(const TLinhaConta &linha, qsizetype parte, bool baixar)
{
    MesaItem.iCodProduto = linha.iCodProduto;
    MesaItem.rValorTotal = linha.rValorTotal;
    MesaItem.rQuantidade = linha.rQuantidade;
    // The price with the places the company prices with: 2,375 stays 2,375, or 3 of them would bill 7,14.
    MesaItem.rValorUnitario = TauxNumero::RoundABNT(linha.rValorUnitario, iCasasUnt, 0.00001);
    MesaItem.iGarcon = linha.iGarcon;

    TQuery prod(conn);
    prod.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,CUSTO_REPOSICAO,TIPO_PRODUTO,UNIDADE,PRODUTO_FABRICADO,"))
        .add(QStringLiteral("PESO_BRUTO,PESO_LIQUI"))
        .add(QStringLiteral("FROM ACADPROD"))
        .add(QStringLiteral("WHERE CODIGO=:CODIGO"));
    prod.setParam(QStringLiteral("CODIGO"), MesaItem.iCodProduto);
    prod.open();
    // Stops the whole sale and not just this line; the rollback in Gravar undoes the lines already
    // inserted.
    if (prod.isEmpty())
        throw Falha{QStringLiteral("Não foi possível encontrar o produto: ") +
                        QString::number(MesaItem.iCodProduto),
                    true};
    Produto.Tipo_Produto = prod.field(QStringLiteral("TIPO_PRODUTO")).asString();
    ++MesaItem.iCont;
    // Remembers which sale line the table line became, for the add-ons that still refer to the
    // table's number.
    seqVenda.insert(linha.iSeq, MesaItem.iCont);
    sCfopVenda = sCfop;

    // The rate for products made in house needs both conditions: customer and company in the same
    // state, and PRODUTO_FABRICADO "S". Failing either, the line takes the customer's state rate.
    if (sUfCliente == sUfEmpresa &&
        prod.field(QStringLiteral("PRODUTO_FABRICADO")).asString() == QLatin1String("S"))
        UF.PERC_ICMS_FABRICACAO = rIcmsFabricacao;
    else
        UF.PERC_ICMS_FABRICACAO = rIcmsEstado;
    Produto.rCustoReposicao = prod.field(QStringLiteral("CUSTO_REPOSICAO")).asFloat();

    // The bill's discount comes off the first lines' tax base until it is used up.
    if (Valores.rAbate_Desconto >= MesaItem.rValorTotal) {
        // With a discount of 15,00 over lines of 10,00 and 20,00, the first line has no tax and
        // leaves 5,00. The second is taxed on 15,00, which at 18% gives 2,70, and nothing is left
        // for later lines.
        Valores.rAbate_Desconto -= MesaItem.rValorTotal;
        MesaItem.Parametro8 = 0;
    } else {
        const double base = MesaItem.rValorTotal - Valores.rAbate_Desconto;
        MesaItem.rValor = UF.PERC_ICMS_FABRICACAO / 100 * base;
        MesaItem.Parametro8 = MesaItem.rValor;
        // A line with rate 0 stays out of the base, so BASE_ICMS of the sale covers taxed lines
        // only.
        if (UF.PERC_ICMS_FABRICACAO > 0) MesaItem.rBase_Icms += base;
        // Added up unrounded; gravaVenda rounds the sum once.
        MesaItem.rValor_Icms += MesaItem.rValor;
        Valores.rAbate_Desconto = 0;
    }

    MesaItem.rVlrTemp = conta.rTotalMesa != 0 ? MesaItem.rValorTotal * 100 / conta.rTotalMesa : 0.0;
    // The share worked out before the transaction, in whole cents. It is separate from the
    // discount taken off the tax base above, which is used up line by line.
    MesaItem.rVlrTemp_Descto = partesDesconto.value(parte);
    MesaItem.rVlrTemp_Acrescimo = partesEncargos.value(parte);
    // Lines of type "S" are left out, so DESCTO_ACUM_PRODUTOS holds the discount on the other
    // lines alone.
    if (Produto.Tipo_Produto != QLatin1String("S")) Venda.rDesc_Prod += MesaItem.rVlrTemp_Descto;

    // The line as the table billed it (its add-ons are recorded apart), so that the items and the add-ons
    // add up to the items' total to the cent.
    const double totalLinha = dinheiro(linha.rSubTotal);
    if (Produto.Tipo_Produto == QLatin1String("S"))
        Produto.rVtot_Servico += MesaItem.rValorTotal;
    else
        Produto.rVtot_Produto += MesaItem.rValorTotal;
    // Each recorded line adds its piece to one long text, whose hash goes to HASHVENDITEM and into
    // marca(). The order of the pieces and the format of the numbers are part of the result:
    // changing either gives other hashes for the same sale.
    MesaItem.sTxtHash += QString::number(MesaItem.iCont) + QString::number(MesaItem.iCodProduto) +
                         QString::number(conta.iCodClie) +
                         conta.dDTVenda.toString(QStringLiteral("dd/MM/yy")) +
                         FormatFloatDigits(MesaItem.rQuantidade, iCasasQtd, true) +
                         TValidStr::FormatTot(totalLinha + MesaItem.rVlrTemp_Acrescimo - Valores.rVlDescTot);

    passo(QStringLiteral("Erro(003) ao GRAVAR A VENDA"), [&] {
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
        grava.setParam(QStringLiteral("CODIGO_VEND"), Venda.iCod_Venda);
        grava.setParam(QStringLiteral("SEQ_PRODUT"), MesaItem.iCont);
        grava.setParam(QStringLiteral("COD_PRODUT"), MesaItem.iCodProduto);
        grava.setParam(QStringLiteral("UNIDAD"), texto(prod.field(QStringLiteral("UNIDADE")).asString()));
        grava.setParam(QStringLiteral("COD_CLIENT"), conta.iCodClie);
        grava.setParam(QStringLiteral("QUANTIDAD"), MesaItem.rQuantidade);
        grava.setParam(QStringLiteral("VLR_UNITARI"), MesaItem.rValorUnitario);
        grava.setParam(QStringLiteral("PERC_ICM"), UF.PERC_ICMS_FABRICACAO);
        grava.setParam(QStringLiteral("VLR_ICM"), dinheiro(MesaItem.Parametro8));
        // The discount columns of the line itself stay 0; its share of the bill's discount goes to
        // VLR_DESCONTO_FINAL further down.
        grava.setParam(QStringLiteral("PERC_DES"), 0.0);
        grava.setParam(QStringLiteral("VLR_DES"), 0.0);
        grava.setParam(QStringLiteral("PERC_IP"), 0.0);
        grava.setParam(QStringLiteral("VLR_IP"), 0.0);
        // The line's amount before discount and charges. It comes from SUB_TOTAL of the table
        // line, while the tax and the shares are worked out on VLR_TOTAL.
        grava.setParam(QStringLiteral("VLR_TOTA"), dinheiro(totalLinha));
        grava.setParam(QStringLiteral("DT_NOT"), conta.dDTVenda);
        grava.setParam(QStringLiteral("TBLPREC"), 0);
        grava.setParam(QStringLiteral("CLAS_FIS"), QString(QLatin1String("")));
        grava.setParam(QStringLiteral("VLR_TOTPRODUT"), dinheiro(totalLinha));
        grava.setParam(QStringLiteral("VENDEDO"), MesaItem.iGarcon);
        grava.setParam(QStringLiteral("STATU"), QStringLiteral("N"));
        grava.setParam(QStringLiteral("CUSTO_REPOSICAO_UNITARI"), Produto.rCustoReposicao);
        // Stored beside the line's amount and not taken off it. Over all the lines these shares
        // add up to the bill's discount to the cent, as reparteConta checked.
        grava.setParam(QStringLiteral("VLR_DESCONTO_FINA"), MesaItem.rVlrTemp_Descto);
        grava.setParam(QStringLiteral("VLRENC_FIN_TOTA"), MesaItem.rVlrTemp_Acrescimo);
        grava.setParam(QStringLiteral("CFO"), texto(sCfop));
        grava.setParam(QStringLiteral("COD_STRI"), texto(sCodStrib));
        grava.setParam(QStringLiteral("TIPO_PRODUT"), texto(Produto.Tipo_Produto));
        grava.execSql();
    });

    // The line is already inserted at this point; without stock movement only the steps below are
    // left out.
    if (!baixar) return;
    baixaEstoque(MesaItem.iCodProduto, MesaItem.rQuantidade, Produto.Tipo_Produto);
    // Weights are summed for the stock moved without a question only.
    if (sBaixa != QLatin1String("S")) return;
    Produto.rVlr_PesoBruto = prod.field(QStringLiteral("PESO_BRUTO")).asFloat() * MesaItem.rQuantidade;
    Produto.rVlr_PesoLiquido = prod.field(QStringLiteral("PESO_LIQUI")).asFloat() * MesaItem.rQuantidade;
    Produto.rSoma_PesoBruto += Produto.rVlr_PesoBruto;
    Produto.rSoma_PesoLiquido += Produto.rVlr_PesoLiquido;
}

// Stock out of one product with its card line; a kit also moves its components.
void Gravacao::baixaEstoque(int produto, double quantidade, const QString &tipo)
{
    Valores.rQtde = quantidade;
    // Takes the product out of stock and returns the balance that the card line below records. The
    // two calls stay in this order because the second needs the first one's result.
    const double saldo = TauxOtr::Mvto_ProdutoFD(conn, QStringLiteral("-"), produto, Valores.rQtde);
    // The card line gets the quantity as a negative number, while the stock call above took it as
    // positive with a "-" sign.
    Valores.rQtde = -Valores.rQtde;
    TauxOtr::Mvto_Ficha_FD(conn, conta.dDTVenda, QStringLiteral("V"), Venda.iCod_Venda, produto,
                           Valores.rQtde, saldo);
    // Components move only when IMP_ITEM_KITS is "S" and the product is of type "K". This goes one
    // level down: a component that is a kit itself is moved as a single product.
    if (!bKits || tipo != QLatin1String("K")) return;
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
        // rQtde is already negative here. For 2 kits with 3 of a component each this gives 3 * -2
        // = -6; the stock call takes its absolute value, 6, and the card line gets -6.
        Valores.rQtdItemKit = kit.field(QStringLiteral("QUANTIDADE")).asFloat() * Valores.rQtde;
        const double saldoKit =
            TauxOtr::Mvto_ProdutoFD(conn, QStringLiteral("-"), componente, std::fabs(Valores.rQtdItemKit));
        Valores.rQtdItemKit = -std::fabs(Valores.rQtdItemKit);
        TauxOtr::Mvto_Ficha_FD(conn, conta.dDTVenda, QStringLiteral("V"), Venda.iCod_Venda, componente,
                               Valores.rQtdItemKit, saldoKit);
    }
}

// Inserts the head of the receivable. Its number was drawn at the start of the attempt and is
// repeated in the instalments and in the VENDAS row, which ties the three together.
void Gravacao::gravaReceber()
{
    passo(QStringLiteral("Erro(005) ao GRAVAR A VENDA"), [&] {
        // The cash account is read again for the receivable, as the back office does.
        TQuery param(conn);
        param.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("CODIGO,UF,PERC_ICMS_FABRICACAO,CTACX_VENDAS"));
        param.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        param.open();
        TQuery q(conn);
        q.add(QStringLiteral("INSERT INTO CTARECEB"))
            .add(QStringLiteral("(LANCTO,CLIENTE,CTA_RECEITA,HISTORICO,NRO_NOTA,DT_LANCTO,"))
            .add(QStringLiteral("VALOR_TOTAL,PARCELAS,FLAG_AUTOMATICO,COD_VENDA)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:LANCT,:CLIENT,:CTA_RECEIT,:HISTORIC,:NRO_NOT,:DT_LANCT,"))
            .add(QStringLiteral(":VALOR_TOTA,:PARCELA,:FLAG_AUTOMATIC,:COD_VEND)"));
        q.setParam(QStringLiteral("LANCT"), Receber.iCta_Receber);
        q.setParam(QStringLiteral("CLIENT"), iCodClieLido);
        q.setParam(QStringLiteral("CTA_RECEIT"), param.field(QStringLiteral("CTACX_VENDAS")).asInteger());
        // Sale 120 with receivable 87 reads "Venda nr. 120/87".
        q.setParam(QStringLiteral("HISTORIC"), QStringLiteral("Venda nr. ") +
                                                   QString::number(Venda.iCod_Venda) + u'/' +
                                                   QString::number(Receber.iCta_Receber));
        q.setParam(QStringLiteral("NRO_NOT"), QString(QLatin1String("")));
        q.setParam(QStringLiteral("DT_LANCT"), conta.dDTVenda);
        q.setParam(QStringLiteral("VALOR_TOTA"), dinheiro(conta.rVlTotGeral));
        q.setParam(QStringLiteral("PARCELA"), static_cast<int>(conta.Parcelas.size()));
        q.setParam(QStringLiteral("FLAG_AUTOMATIC"), QStringLiteral("A"));
        q.setParam(QStringLiteral("COD_VEND"), Venda.iCod_Venda);
        q.execSql();
    });
}

// Carries one instalment through the tables it touches, and the payment type decides which. The
// numbers in the messages do not follow the order of the steps. That order matters: gravaPagamento
// stores the register found in Caixa.sReg, and gravaCaixa then replaces it with a new one.
void Gravacao::gravaParcela(const TParcelaConta &p)
{
    // One read of the type serves its three uses: the transaction sees the same row each time.
    TQuery moeda(conn);
    moeda.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,NOME,PAGAMENTO,TPMOEDA_SPED,FLAG_FLUXOCAIXA"))
        .add(QStringLiteral("FROM TPMOEDAS"))
        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
    moeda.setParam(QStringLiteral("CODIG"), p.iMoeda);
    moeda.open();
    // An unknown payment type ends the sale: without its row there is no telling whether the
    // instalment is paid on the spot or enters the cash flow.
    if (moeda.isEmpty())
        throw Falha{QStringLiteral("Moeda não encontrada: ") + QString::number(p.iMoeda), true};
    const bool aVista = moeda.field(QStringLiteral("PAGAMENTO")).asString() == QLatin1String("P");

    // Uses the instalment's own customer, as the limit and the cash movement do, and not the
    // customer of the bill.
    if (p.iMoeda == iMoedaValeTroco) {
        passo(QStringLiteral("Erro(006) ao GRAVAR A VENDA"), [&] {
            TauxOtr::MovimentaValeTrocoFD(conn, QStringLiteral("-"), p.iCliente, p.rValor,
                                          QStringLiteral("MBN"), Venda.iCod_Venda,
                                          QString(QLatin1String("")));
        });
    }
    if (!aVista) {
        passo(QStringLiteral("Erro(007) ao GRAVAR A VENDA"), [&] {
            TQuery q(conn);
            // Coalesce counts an empty balance as 0; without it NULL plus the value would stay
            // NULL. The sum is made in the database, on the row's own value.
            q.add(QStringLiteral("Update ACADCLIE Set"))
                .add(QStringLiteral("SALDO_LIMITE = Coalesce(SALDO_LIMITE,0) + :SALDO_LIMIT"))
                .add(QStringLiteral("Where CODIGO=:CODIG"));
            q.setParam(QStringLiteral("SALDO_LIMIT"), p.rValor);
            q.setParam(QStringLiteral("CODIG"), p.iCliente);
            q.execSql();
        });
    }
    passo(QStringLiteral("Erro(009) ao GRAVAR A VENDA"), [&] { gravaSaldoMoeda(p); });
    passo(QStringLiteral("Erro(010) ao GRAVAR A VENDA"), [&] { gravaPagamento(p, aVista); });
    // Types without this flag get no TBLCAIXA row and draw no register, so Caixa.sReg keeps the
    // one from an earlier instalment, or stays empty.
    if (moeda.field(QStringLiteral("FLAG_FLUXOCAIXA")).asString() == QLatin1String("S"))
        passo(QStringLiteral("Erro(008) ao GRAVAR A VENDA"), [&] { gravaCaixa(p); });
}

// The cash account's balance and the day balance of the payment type.
void Gravacao::gravaSaldoMoeda(const TParcelaConta &p)
{
    TauxOtr::Atlz_SaldoCX_FD(conn, conta.dDTVenda, QDate(), std::fabs(p.rValor), 0,
                             QStringLiteral("INCLUSAO"), iCtaVendas, 0);
    // The SELECT and the UPDATE share this condition, so the row that is found is the row that is
    // changed. It is appended to the query's text and therefore has to be called after the first
    // part was added.
    const auto chave = [&](TQuery &q) {
        q.add(QStringLiteral("Where DATA=:DAT And TERMINAL=:TERMINA"))
            .add(QStringLiteral("And TURNO=:TURN And TPMOEDA=:TPMOED"));
        q.setParam(QStringLiteral("DAT"), conta.dDTVenda);
        q.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
        q.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
        q.setParam(QStringLiteral("TPMOED"), p.iMoeda);
    };
    TQuery q(conn);
    q.add(QStringLiteral("SELECT DATA FROM ABREMOED"));
    chave(q);
    q.open();
    TQuery g(conn);
    // The first payment of a type on a date creates its balance row and later ones add to it. With
    // 30,00 and then 20,00, the row starts at 30,00 and ends at 50,00.
    if (!q.isEmpty()) {
        g.add(QStringLiteral("UPDATE ABREMOED SET")).add(QStringLiteral("SALDO=Coalesce(SALDO,0)+:SALD"));
        chave(g);
    } else {
        g.add(QStringLiteral("INSERT INTO ABREMOED"))
            .add(QStringLiteral("(DATA,TERMINAL,TURNO,TPMOEDA,SALDO)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:DAT,:TERMINA,:TURN,:TPMOED,:SALD)"));
        g.setParam(QStringLiteral("DAT"), conta.dDTVenda);
        g.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
        g.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
        g.setParam(QStringLiteral("TPMOED"), p.iMoeda);
    }
    // Both statements name this parameter SALD, so it is bound once for either of them.
    g.setParam(QStringLiteral("SALD"), std::fabs(p.rValor));
    g.execSql();
}

void Gravacao::gravaPagamento(const TParcelaConta &p, bool aVista)
{
    TQuery q(conn);
    q.add(QStringLiteral("INSERT INTO PARCRECE"))
        .add(QStringLiteral("(LANCTO,PARCELA,DT_VENCTO,VALOR,DOCUMENTO,CLIENTE,"))
        .add(QStringLiteral("MOEDA_APAGAR,CODIGO_CONVENIO,STATUS,DATAMOVTOCAIXA,"))
        .add(QStringLiteral("REGMOVTOCAIXA,CODIGO_VENDA,VLR_PAGO,VLRABAIXAR,NRO_NOTA,"))
        .add(QStringLiteral("CTA_RECEITA,NRDOCTO_CARTAO,"));
    // The column list here and the value list further down grow under the same condition. They
    // have to keep the same order, or values would land in the wrong columns; USUARIO closes both.
    if (aVista)
        q.add(QStringLiteral("CTA_CORRENTE,DT_PAGTO,MOEDA_PAGTO,DOCUMENTO_PAGTO,RECEBEU_AUTOMATICO,"));
    q.add(QStringLiteral("USUARIO)"))
        .add(QStringLiteral("Values"))
        .add(QStringLiteral("(:LANCT,:PARCEL,:DT_VENCT,:VALO,:DOCUMENT,:CLIENT,"))
        .add(QStringLiteral(":MOEDA_APAGA,:CODIGO_CONVENI,:STATU,:DATAMOVTOCAIX,"))
        .add(QStringLiteral(":REGMOVTOCAIX,:CODIGO_VEND,:VLR_PAG,:VLRABAIXA,:NRO_NOT,"))
        .add(QStringLiteral(":CTA_RECEIT,:NRDOCTO_CARTA,"));
    if (aVista) {
        q.add(QStringLiteral(":CTA_CORRENT,:DT_PAGT,:MOEDA_PAGT,:DOCUMENTO_PAGT,:RECEBEU_AUTOMATIC,"));
        q.setParam(QStringLiteral("CTA_CORRENT"), 0);
        q.setParam(QStringLiteral("DT_PAGT"), conta.dDTVenda);
        q.setParam(QStringLiteral("MOEDA_PAGT"), p.iMoeda);
        q.setParam(QStringLiteral("DOCUMENTO_PAGT"), QString(QLatin1String("")));
        q.setParam(QStringLiteral("RECEBEU_AUTOMATIC"), QStringLiteral("S"));
    }
    q.add(QStringLiteral(":USUARI)"));
    q.setParam(QStringLiteral("LANCT"), Receber.iCta_Receber);
    // The number is stored as text with two digits, so instalment 1 becomes "01".
    q.setParam(QStringLiteral("PARCEL"), FormatFloat(QStringLiteral("00"), p.iParcela));
    q.setParam(QStringLiteral("DT_VENCT"), conta.dDTVenda);
    q.setParam(QStringLiteral("VALO"), p.rValor);
    q.setParam(QStringLiteral("DOCUMENT"), texto(p.sDocto));
    q.setParam(QStringLiteral("CLIENT"), p.iCliente);
    q.setParam(QStringLiteral("MOEDA_APAGA"), p.iMoeda);
    q.setParam(QStringLiteral("CODIGO_CONVENI"), 0);
    q.setParam(QStringLiteral("STATU"), texto(p.sStatus));
    q.setParam(QStringLiteral("DATAMOVTOCAIX"), conta.dDTVenda);
    // The register left by an earlier instalment of this sale, since gravaCaixa for the present
    // one runs later; empty when none has been drawn yet.
    q.setParam(QStringLiteral("REGMOVTOCAIX"), texto(Caixa.sReg));
    q.setParam(QStringLiteral("CODIGO_VEND"), Venda.iCod_Venda);
    q.setParam(QStringLiteral("VLR_PAG"), p.rValor);
    q.setParam(QStringLiteral("VLRABAIXA"), p.rValor);
    q.setParam(QStringLiteral("NRO_NOT"), QString(QLatin1String("")));
    q.setParam(QStringLiteral("CTA_RECEIT"), iCtaVendas);
    // Only the first 16 characters go here; DOCUMENTO above receives the whole text.
    q.setParam(QStringLiteral("NRDOCTO_CARTA"), texto(p.sDocto.left(16)));
    q.setParam(QStringLiteral("USUARI"), QString(QLatin1String("")));
    q.execSql();
}

void Gravacao::gravaCaixa(const TParcelaConta &p)
{
    // Draws the next number of the sale's date and pads it to six digits, 42 becoming "000042". It
    // stays in Caixa.sReg for the next instalment, for REG_CAIXA of the sale and for Gravar's
    // result.
    Caixa.sReg = FormatFloat(QStringLiteral("000000"),
                             TauxNumero::ProximoDATAREG(conn, QStringLiteral("C"), conta.dDTVenda));
    TQuery q(conn);
    q.add(QStringLiteral("INSERT INTO TBLCAIXA"))
        .add(QStringLiteral("(DATAMOV,REG,FLAG_CTRL,MOEDA,VALOR,COMP_HIS,"))
        .add(QStringLiteral("CONTA,DEB_CRE,MES_FG,ANO_FG,CLIFOR,"))
        .add(QStringLiteral("HORA,TERMINAL,TURNO)"))
        .add(QStringLiteral("Values"))
        .add(QStringLiteral("(:DATAMO,:RE,:FLAG_CTR,:MOED,:VALO,:COMP_HI,"))
        .add(QStringLiteral(":CONT,:DEB_CR,:MES_F,:ANO_F,:CLIFO,:HOR,:TERMINA,:TURN)"));
    q.setParam(QStringLiteral("DATAMO"), conta.dDTVenda);
    q.setParam(QStringLiteral("RE"), Caixa.sReg);
    q.setParam(QStringLiteral("FLAG_CTR"), QStringLiteral("F"));
    q.setParam(QStringLiteral("MOED"), p.iMoeda);
    q.setParam(QStringLiteral("VALO"), std::fabs(p.rValor));
    // The first instalment of sale 120 with receivable 87 reads "Venda 120 Fin. 87-1".
    q.setParam(QStringLiteral("COMP_HI"),
               QStringLiteral("Venda ") + QString::number(Venda.iCod_Venda) + QStringLiteral(" Fin. ") +
                   QString::number(Receber.iCta_Receber) + u'-' + QString::number(p.iParcela));
    q.setParam(QStringLiteral("CONT"), iCtaVendas);
    q.setParam(QStringLiteral("DEB_CR"), QStringLiteral("Credito"));
    q.setParam(QStringLiteral("MES_F"), conta.dDTVenda.month());
    q.setParam(QStringLiteral("ANO_F"), conta.dDTVenda.year());
    q.setParam(QStringLiteral("CLIFO"), p.iCliente);
    // The time comes from the clock and DATAMOV from the bill, so the two need not describe the
    // same calendar day.
    q.setParam(QStringLiteral("HOR"), appClock().now().toString(QStringLiteral("HH:mm:ss")));
    q.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
    q.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
    q.execSql();
}

// Inserts the sale's own row after lines and instalments, because tax, weights, hash text, CFOP
// and register are known only then. Amounts that came with the bill are taken from `conta` and
// `Valores`, the summed ones from the attempt's records.
void Gravacao::gravaVenda()
{
    const double total = dinheiro(conta.rVlTotGeral);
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
    q.setParam(QStringLiteral("DT_EMISSA"), conta.dDTVenda);
    q.setParam(QStringLiteral("COD_CLIENT"), conta.iCodClie);
    q.setParam(QStringLiteral("CFO"), texto(sCfopVenda));
    // Numbers from kMarcadorEntrega upwards are deliveries and lower ones are tables, so the
    // number alone decides this column.
    q.setParam(QStringLiteral("ENTREG"),
               conta.iNrMesa >= kMarcadorEntrega ? QStringLiteral("SIM") : QStringLiteral("NAO"));
    q.setParam(QStringLiteral("VENDEDO"), conta.iVendedor);
    q.setParam(QStringLiteral("CONVENI"), 0);
    q.setParam(QStringLiteral("DT_SAID"), conta.dDTVenda);
    // Taken once and kept, so that the row and marca() hold the same text; a second reading of the
    // clock could differ by a second.
    sHrSaida = appClock().now().toString(QStringLiteral("HH:mm:ss"));
    q.setParam(QStringLiteral("HR_SAID"), sHrSaida);
    q.setParam(QStringLiteral("VLR_DES"), Valores.rVlDescTot);
    // The items before discount and charges. VLRTOT_NOTA next to it is the amount after both, for
    // example 100,00 against 98,00.
    q.setParam(QStringLiteral("VLRTOT_PRO"), dinheiro(conta.rTotalMesa));
    q.setParam(QStringLiteral("VLRTOT_NOT"), total);
    q.setParam(QStringLiteral("PRACA_CLIENT"), iPraca);
    q.setParam(QStringLiteral("VLR_PAG"), total);
    q.setParam(QStringLiteral("TROC"), conta.rTroco);
    q.setParam(QStringLiteral("PLANO_CT"), iCtaVendas);
    q.setParam(QStringLiteral("MES_F"), conta.dDTVenda.month());
    q.setParam(QStringLiteral("ANO_F"), conta.dDTVenda.year());
    q.setParam(QStringLiteral("LANCTO_CTARECEBE"), Receber.iCta_Receber);
    q.setParam(QStringLiteral("STATU"), QStringLiteral("N"));
    // rComissao is a percentage of the final total: 10 on 98,00 gives 9,80.
    q.setParam(QStringLiteral("VLR_COMIS"), dinheiro(conta.rComissao * total / 100));
    // Records by how much rVlrEncargosFinanceiro exceeds the items' total: 108,00 against 100,00
    // gives 8,00.
    q.setParam(QStringLiteral("VLRENC_FI"), dinheiro(Valores.rVlrEncargosFinanceiro - conta.rTotalMesa));
    q.setParam(QStringLiteral("VLR_IP"), 0.0);
    q.setParam(QStringLiteral("VLR_IC"), dinheiro(MesaItem.rValor_Icms));
    q.setParam(QStringLiteral("BASE_ICM"), dinheiro(MesaItem.rBase_Icms));
    q.setParam(QStringLiteral("BASE_IP"), 0.0);
    q.setParam(QStringLiteral("VLRTOT_IS"), 0.0);
    q.setParam(QStringLiteral("VLRTOT_SER"), dinheiro(Produto.rVtot_Servico));
    q.setParam(QStringLiteral("TOT_PESOBRUT"), Produto.rSoma_PesoBruto);
    q.setParam(QStringLiteral("TOT_PESOLIQUI"), Produto.rSoma_PesoLiquido);
    // With several instalments this is the register of the last one that entered the cash flow,
    // and an empty text when none did.
    q.setParam(QStringLiteral("REG_CAIX"), texto(Caixa.sReg));
    q.setParam(QStringLiteral("PERC_COMISSA"), bSemComissao ? 0.0 : conta.rComissao);
    q.setParam(QStringLiteral("DESCTO_ACUM_PRODUTO"), dinheiro(Venda.rDesc_Prod));
    q.setParam(QStringLiteral("QTD_COUVE"), Valores.rQtdCouver);
    q.setParam(QStringLiteral("VLR_UNIT_COVE"), Valores.rVlCouver);
    q.setParam(QStringLiteral("VLR_ENTREG"), Valores.rVlTaxaEnt);
    q.setParam(QStringLiteral("VLR_GARCO"), Valores.rVlTaxa);
    q.setParam(QStringLiteral("TERMINA"), QStringLiteral("00"));
    q.setParam(QStringLiteral("TURN"), QStringLiteral("0"));
    // Has to be the same hash of the same text as in marca(), or the search after a lost commit
    // would not find this sale.
    q.setParam(QStringLiteral("HASHVENDITE"), Tseg::HashText(MesaItem.sTxtHash));
    q.execSql();
}

// Each add-on row follows its item: SEQ_PROD names the sale's line sequence of the table line it was ordered
// with, and the add-ons of one line keep the order they were ordered in. Add-ons of a line that is not
// recorded (product 0) have no item to follow and stay out.
void Gravacao::copiaAdicionais()
{
    TQuery adic(conn);
    adic.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO,VLR_TOTAL"))
        .add(QStringLiteral("FROM MESA2_ITEM_ADICIONAL"))
        .add(QStringLiteral("WHERE COD_MESA=:COD_MESA"))
        .add(QStringLiteral("ORDER BY SEQ_PROD,ID_ADICIONAL"));
    adic.setParam(QStringLiteral("COD_MESA"), conta.iNrMesa);
    adic.open();
    TQuery copia(conn);
    copia.add(QStringLiteral("INSERT INTO VENDA_ADICIONAL"))
        .add(QStringLiteral("(COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO,VLR_TOTAL)"))
        .add(QStringLiteral("VALUES"))
        .add(
            QStringLiteral("(:COD_MESA,:SEQ_PROD,:COD_PROD_ADICIONAL,:QUANTIDADE,:VLR_UNITARIO,:VLR_TOTAL)"));
    for (adic.first(); !adic.eof(); adic.next()) {
        const auto item = seqVenda.constFind(adic.field(QStringLiteral("SEQ_PROD")).asInteger());
        // Skips add-ons whose table line was not recorded; reading the iterator at the end of the
        // map would be undefined.
        if (item == seqVenda.constEnd()) continue;
        // In VENDA_ADICIONAL the column COD_MESA holds the number of the sale, not that of the
        // table.
        copia.setParam(QStringLiteral("COD_MESA"), Venda.iCod_Venda);
        copia.setParam(QStringLiteral("SEQ_PROD"), *item);
        // The four columns have the same names in both tables and are handed over as variants,
        // without rounding or conversion on the way.
        for (const char *c : {"COD_PROD_ADICIONAL", "QUANTIDADE", "VLR_UNITARIO", "VLR_TOTAL"})
            copia.setParam(QString::fromLatin1(c), adic.field(QString::fromLatin1(c)).asVariant());
        copia.execSql();
    }
}

// The table leaves with its sale, in the same transaction: a sale is recorded exactly when its table is gone,
// whatever happens between the commit and the next statement.
void Gravacao::liberaMesa()
{
    TQuery mesa(conn);
    ApagarMesa(mesa, conta.iNrMesa);
}

} // namespace

// Returns the reason for refusing the bill, or an empty text when the payments fit. It reads
// nothing but its argument, so it can be called at any time without a connection.
QString TGravacaoVenda::ConfereParcelas(const TContaVenda &conta)
{
    if (conta.Parcelas.isEmpty()) return QStringLiteral("DataSet Moeda vazio!");
    // Rounded before the sign is tested, so a tiny negative remainder of the arithmetic, such as
    // -0,001, counts as zero and is accepted.
    const double total = dinheiro(conta.rVlTotGeral);
    if (total < 0)
        return QStringLiteral("O total da venda (") + TValidStr::FormatTot(total) +
               QStringLiteral(") não pode ser negativo. Confira o desconto; nada foi gravado.");
    double soma = 0;
    for (const TParcelaConta &p : conta.Parcelas)
        soma += p.rValor;
    // Sums of doubles drift: 0,10 + 0,20 is not exactly 0,30. Rounding the sum to cents takes the
    // drift away before the comparison.
    soma = dinheiro(soma);
    // The tolerance is a tenth of a cent. It absorbs what is left of the binary representation,
    // while a real difference of 0,01 is still refused.
    if (std::fabs(soma - total) > 0.001)
        return QStringLiteral("A soma das parcelas (") + TValidStr::FormatTot(soma) +
               QStringLiteral(") não confere com o total da venda (") + TValidStr::FormatTot(total) +
               QStringLiteral("). Confira os pagamentos; nada foi gravado.");
    return {};
}

// Returns the table's lines with the values as stored, product 0 included. reservaMesa compares
// this list with the one on the bill, so rounding or filtering here would hide a change or report
// a false one. A table without lines gives an empty list.
QList<TLinhaConta> TGravacaoVenda::LerLinhas(TConnection &conn, int nrMesa)
{
    TQuery itens(conn);
    itens.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,VLR_TOTAL,GARCOM,SUB_TOTAL"))
        .add(QStringLiteral("FROM MESA_ITEM2"))
        .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MESA"))
        .add(QStringLiteral("ORDER BY SEQ_PRODUTO"));
    itens.setParam(QStringLiteral("CODIGO_MESA"), nrMesa);
    itens.open();
    QList<TLinhaConta> linhas;
    for (itens.first(); !itens.eof(); itens.next())
        linhas << TLinhaConta{itens.field(QStringLiteral("SEQ_PRODUTO")).asInteger(),
                              itens.field(QStringLiteral("COD_PRODUTO")).asInteger(),
                              itens.field(QStringLiteral("QUANTIDADE")).asFloat(),
                              itens.field(QStringLiteral("VLR_UNITARIO")).asFloat(),
                              itens.field(QStringLiteral("VLR_TOTAL")).asFloat(),
                              itens.field(QStringLiteral("GARCOM")).asInteger(),
                              itens.field(QStringLiteral("SUB_TOTAL")).asFloat()};
    return linhas;
}

QDate TGravacaoVenda::DiaDaVenda(TConnection &conn, const QDateTime &agora, QString *horaFechamento)
{
    return TauxNumero::DiaComercial(conn, agora, horaFechamento);
}

// Checks and questions come first, outside any transaction; then each attempt takes a turn in the
// queue, opens a transaction, writes and commits. The bill comes by value, so the answers added to
// it do not reach the caller. Failures of the kinds caught here come back as a message in the
// result.
TResultadoGravacao TGravacaoVenda::Gravar(TConnection &conn, TContaVenda conta)
{
    TResultadoGravacao r;
    // One object serves all the attempts, so a repetition neither reads the customer again nor
    // asks the stock question twice.
    Gravacao g(conn, conta);
    const auto falhou = [&r](const QString &texto, bool erro) {
        r.sMensagem = texto;
        r.bErro = erro;
        return r;
    };

    try {
        g.confereParcelas();
        g.leCliente();
        g.reparteConta();
        g.leModoEstoque();
        // Comes last of the checks, so that the cashier is not asked about a sale that would be
        // refused anyway.
        g.perguntaEstoque();
    } catch (const Falha &f) {
        return falhou(f.texto, f.erro);
    } catch (const EDatabaseError &e) {
        // Nothing has been written yet, so a connection lost here gets the message for a loss
        // before the commit.
        if (!conexaoPerdida(e).isEmpty())
            return falhou(TVendaPerdida::AntesDaConfirmacao(e.message(), e.message()), true);
        return falhou(e.message(), true);
    }

    TFilaGravacao &fila = TFilaGravacao::instancia();
    const int espera = TFilaGravacao::esperaConfigurada();
    for (r.iTentativas = 1;; ++r.iTentativas) {
        // The turn is asked for again on each attempt, because the previous one was given back
        // after the failure. Each request may wait the full configured time.
        if (fila.entra(conn.params(), espera) == TFilaGravacao::Resultado::Esgotado)
            return falhou(QStringLiteral("Outro terminal está gravando uma venda e a espera de %1 s acabou.\r"
                                         "Nada foi gravado: tente de novo em instantes.")
                              .arg(espera),
                          false);
        // Used after a commit that succeeded, or one whose answer was lost but whose sale was
        // found. iUltimaVenda is therefore not set by a failed recording.
        const auto gravou = [&] {
            CheckoutGlobais::iUltimaVenda = g.Venda.iCod_Venda;
            r.bGravou = true;
            r.iCodVenda = g.Venda.iCod_Venda;
            r.iCtaReceber = g.Receber.iCta_Receber;
            r.sReg = g.Caixa.sReg;
            return r;
        };
        Falha falha;
        try {
            // The server's number of the attachment the sale's transaction runs on, should the answer to its
            // commit be lost.
            const qint64 anexo = conn.attachmentId();
            // Started after the turn came, so that the snapshot holds the sale recorded just before.
            TTransaction transacao(conn);
            g.tentativa();
            // Has a handler of its own because a connection lost during the commit leaves the
            // outcome open: the server may or may not have completed it. A loss before this point
            // needs no such search.
            try {
                transacao.commit();
            } catch (const EDatabaseError &e) {
                // Other commit errors go on to the outer handlers, where a collision can lead to
                // another attempt.
                if (conexaoPerdida(e).isEmpty()) throw;
                // The turn is given back before the search, so that other workstations do not wait
                // for it.
                fila.sai();
                const TVendaPerdida::Desfecho d = TVendaPerdida::Apura(conn, anexo, g.marca());
                if (d == TVendaPerdida::Desfecho::Gravada) return gravou();
                // Returns without another attempt, whatever the outcome: repeating a sale that
                // might already be recorded could record it twice.
                return falhou(TVendaPerdida::NaConfirmacao(e.message(), d, g.Venda.iCod_Venda), true);
            }
            fila.sai();
            return gravou();
        } catch (const Falha &f) {
            // Only noted here and dealt with after the try block, where the transaction object no
            // longer exists.
            falha = f;
        } catch (const EAValidacBancoException &e) {
            falha = Falha{e.message(), true, e.podeRepetir(), false, conexaoPerdida(e.causa())};
        } catch (const EAValidacException &e) {
            falha = Falha{e.message(), true};
        } catch (const EDatabaseError &e) {
            falha = Falha{e.message(), true, e.podeRepetir(), false, conexaoPerdida(e)};
        }
        // Done before the turn is given back, so that the next in the queue does not run into rows
        // this attempt still holds.
        conn.rollbackIfOpen();
        fila.sai();
        // Before the commit a lost connection takes the whole transaction with it.
        if (!falha.conexao.isEmpty())
            return falhou(TVendaPerdida::AntesDaConfirmacao(falha.texto, falha.conexao), true);
        // Another attempt needs both a failure that came from a collision and an attempt left;
        // after the tenth the message of the last failure is returned.
        if (!falha.repetir || r.iTentativas >= kTentativas) {
            r.bContaMudou = falha.contaMudou;
            return falhou(falha.texto, falha.erro);
        }
        // Waits with the transaction closed and the turn given back, so the pause holds up nobody
        // else.
        pausa(r.iTentativas);
    }
}
