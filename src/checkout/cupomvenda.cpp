/*
 * Reads a recorded sale from the database, lays it out as receipt lines and sends them to the
 * printer. LeVenda fills a TDados, Copias has LinhasCopia lay it out once per copy, LeImpressora
 * fetches the printer's settings and Envia prints. The layout step touches neither database nor
 * printer, so it depends only on the TDados it receives. That structure can also describe a
 * partial delivery bill (bParcial), whose totals are added up from its items instead of taken from
 * the sale.
 */
#include "cupomvenda.h"

#include "Lib.h"
#include "dbquery.h"
#include "formatfloat.h"
#include "receiptprinter.h"
#include "untDados.h"
#include "reparte.h"

#include <cmath>

namespace CupomVenda {

namespace {

// The left margin. It counts towards the width at which a line is cut.
const QString M = QStringLiteral(" ");
const QString kSeparador = M + QStringLiteral("--------------------------------------");
// Characters kept of each line; LeImpressora sets the printer to 48 columns, so a cut line fits in
// one row.
constexpr int kLargura = 47;

QString a9(double v)
{
    return FormatFloat(QStringLiteral("##,##0.00"), v);
}
QString b9(double v)
{
    return FormatFloat(QStringLiteral("###,##0.00"), v);
}
QString pad10(const QString &s)
{
    // Pads but never cuts: a text longer than 10 characters prints whole and pushes the columns
    // after it to the right.
    return s.rightJustified(10);
}
double reais(qint64 c)
{
    return double(c) / 100;
}
QString data(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QString();
}

// Every line is cut before it is kept, printer tags counted as characters. A line break typed into a
// registry field would start a line the layout does not know of: it prints as a space.
class Texto
{
public:
    void WriteLN_Linha(QString s)
    {
        // Each break is replaced by one space, so the length stays the same for the cut below.
        // Envia joins the lines with line feeds, so a break left inside one would print as an
        // extra line.
        s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_linhas << s.left(kLargura);
    }
    QStringList m_linhas;
};

void blocoEntrega(Texto &t, const TDados &d)
{
    const TEndereco &e = d.Entrega;
    t.WriteLN_Linha(M + QStringLiteral("********* DADOS PARA ENTREGA  **********"));
    t.WriteLN_Linha(M + e.sCodigo + QStringLiteral(" - ") + e.sNome.left(35));
    t.WriteLN_Linha(M + e.sEndereco.left(35));
    t.WriteLN_Linha(M + e.sBairro + QStringLiteral(" - ") + e.sUF);
    t.WriteLN_Linha(M + e.sCidade + QStringLiteral(" - ") + e.sCep);
    t.WriteLN_Linha(M + QStringLiteral("Fone : ") + e.sFone);
    // A partial bill prints only the address; the agreement and carrier lines belong to a recorded
    // sale.
    if (!d.bParcial) {
        if (d.iConvenio > 0) {
            t.WriteLN_Linha(QString());
            t.WriteLN_Linha(M + QStringLiteral("Convenio : ") + d.sNomeConv.left(35));
            t.WriteLN_Linha(M + QStringLiteral("Observacao : ") + d.sObsSituacao.left(35));
        }
        if (d.iTransportadora > 0) {
            t.WriteLN_Linha(M + QStringLiteral("Transpor: ") + d.sNomeTran.left(35));
            t.WriteLN_Linha(M + QStringLiteral("    Fone: ") + d.sFoneTran.left(35));
        }
    }
    t.WriteLN_Linha(kSeparador);
}

} // namespace

// Builds one copy from top to bottom: company, customer, sale data, items, totals, instalments,
// address and signature. The copy number only affects the blank lines at the top, and bEntrega
// moves the customer's details from the head to the address block near the end.
QStringList LinhasCopia(const TDados &d, int iCopia, bool bEntrega)
{
    Texto t;
    const TEmpresa &emp = d.Empresa;
    // Tags are ordinary text at this point; the printer interprets them because LeImpressora
    // switches traduzirTags on.
    t.WriteLN_Linha(QStringLiteral("</zera>"));
    // Copies after the first start with three blank lines, which set them apart from the one
    // before.
    if (iCopia > 1)
        for (int i = 0; i < 3; ++i)
            t.WriteLN_Linha(QString(20, QLatin1Char(' ')));
    t.WriteLN_Linha(QStringLiteral("<n>") + M + emp.sFantasia.left(40));
    // The tag and the margin take 6 of the 47 characters, so at most 41 characters of the address
    // are printed although 47 are asked for.
    t.WriteLN_Linha(QStringLiteral("</fn>") + M + emp.sEndereco.left(47));
    t.WriteLN_Linha(M + emp.sBairro + QStringLiteral("     ") + emp.sUF);
    t.WriteLN_Linha(M + emp.sCidade + QStringLiteral("     ") + emp.sCep);
    t.WriteLN_Linha(M + emp.sFone);
    t.WriteLN_Linha(kSeparador);

    // Left out for a delivery or a partial bill, where blocoEntrega prints the customer instead.
    if (!bEntrega && !d.bParcial) {
        t.WriteLN_Linha(M + QStringLiteral("CLIENTE : ") + QString::number(d.iCodCliente) +
                        QStringLiteral(" - ") + d.sNomeCliente.left(35));
        if (d.iConvenio > 0) {
            t.WriteLN_Linha(M + QStringLiteral("CONVENIO: ") + d.sNomeConv.left(38));
            t.WriteLN_Linha(M + QStringLiteral("OBSERV..: ") + d.sObsSituacao.left(38));
        }
        if (d.iTransportadora > 0) {
            t.WriteLN_Linha(M + QStringLiteral("Transpor: ") + d.sNomeTran.left(38));
            t.WriteLN_Linha(M + QStringLiteral("    Fone: ") + d.sFoneTran.left(38));
        }
        t.WriteLN_Linha(kSeparador);
    }

    t.WriteLN_Linha(M + QStringLiteral("* * *  NAO VALE COMO CUPOM FISCAL  * * *"));
    if (d.bParcial)
        t.WriteLN_Linha(M + QStringLiteral("Data: ") + data(d.dData) + QStringLiteral(" Entrega: ") +
                        QString::number(d.iCodigo));
    else
        t.WriteLN_Linha(M + QStringLiteral("Data: ") + data(d.dData) + QStringLiteral(" Venda: ") +
                        QString::number(d.iCodigo) + QStringLiteral(" Lancto: ") +
                        QString::number(d.iLancto));
    t.WriteLN_Linha(M + QStringLiteral("Vendedor(a) : ") + QString::number(d.iVendedor) +
                    QStringLiteral(" - ") + d.sNomeVend.left(30));
    t.WriteLN_Linha(kSeparador);
    t.WriteLN_Linha(M + QStringLiteral("Codigo Descricao do Produto         "));
    t.WriteLN_Linha(M + (d.bParcial ? QStringLiteral("Quantidade         vl.Unit.   Vl.Total")
                                    : QStringLiteral("Quantidade Unid.   vl.Unit.   Vl.Total")));
    t.WriteLN_Linha(kSeparador);

    double rTotalItens = 0;
    for (const TItem &i : d.Itens) {
        // Margin, 6 digits, a space and up to 31 letters make 39 characters, the width of the full
        // item row below. Product 42 prints as 000042; a code of more than 6 digits is not
        // shortened.
        t.WriteLN_Linha(M + QString::number(i.iCodProduto).rightJustified(6, QLatin1Char('0')) +
                        QLatin1Char(' ') + i.sNome.left(31));
        if (d.bParcial) {
            t.WriteLN_Linha(M + pad10(a9(i.rQuantidade)) + pad10(a9(i.rVlrUnitario)) +
                            pad10(a9(i.rVlrTotal)));
            // Only a partial bill needs this sum; a recorded sale brings its own items' total.
            rTotalItens += i.rVlrTotal;
            continue;
        }
        // The columns add up to 1 + 10 + 1 + 5 + 1 + 10 + 1 + 10 = 39 characters.
        t.WriteLN_Linha(M + pad10(a9(i.rQuantidade)) + QLatin1Char(' ') + i.sUnidade.leftJustified(5) +
                        QLatin1Char(' ') + pad10(a9(i.rVlrUnitario)) + QLatin1Char(' ') +
                        pad10(a9(i.rVlrTotal)));
        // Aligned to 39 characters so that the discount ends under the item's total.
        if (i.rVlrDesc > 0)
            t.WriteLN_Linha((M + QStringLiteral("Desconto: ") + a9(i.rVlrDesc)).rightJustified(39));
    }
    t.WriteLN_Linha(kSeparador);

    // The voucher balance is shown to a registered customer only; the cut may drop it.
    const QString valeTroco = d.iCodCliente > 1 && d.rValeTroco > 0
                                  ? QStringLiteral(" VALE TROCO: ") + b9(d.rValeTroco)
                                  : QString();
    // SUB - Descto + Acresc. = TOTAL, to the cent. A sale stores the charges net of the discount (VLRENC_FIN
    // is the total less the items), so they are not printed as stored.
    const qint64 sub = Centavos(d.bParcial ? rTotalItens : d.rVlrTotProd);
    const qint64 desconto = Centavos(d.rDesconto);
    // A partial bill has no stored total, so it is built from the items, the discount and the
    // charge; a recorded sale prints the total it was stored with.
    const qint64 total = d.bParcial ? sub - desconto + Centavos(d.rAcrescimo) : Centavos(d.rVlrTotNota);
    // Worked back from the other three amounts so that the printed line always adds up. Items of
    // 100.00, a discount of 10.00 and a total of 95.00 give charges of 5.00. For a partial bill
    // this yields the charge that went into the total.
    const qint64 acrescimo = total - sub + desconto;
    t.WriteLN_Linha(M + QStringLiteral("SUB: ") + a9(reais(sub)) + QStringLiteral(" Descto: ") +
                    a9(reais(desconto)) + QStringLiteral(" Acresc.: ") + a9(reais(acrescimo)));
    t.WriteLN_Linha(kSeparador);
    if (d.bParcial) {
        // The courier collects what is still owed; change only when the payments exceed the bill.
        const qint64 pago = Centavos(d.rVlrPago);
        t.WriteLN_Linha(M + QStringLiteral("TOTAL: ") + a9(reais(total)) + QStringLiteral(" VLR.PAGO: ") +
                        b9(reais(pago)));
        // Payments that match the bill exactly take the other branch and print a remainder of
        // zero.
        if (pago > total)
            t.WriteLN_Linha(M + QStringLiteral("TROCO: ") + b9(reais(pago - total)) + valeTroco);
        else
            t.WriteLN_Linha(M + QStringLiteral("FALTA PAGAR: ") + b9(reais(total - pago)) + valeTroco);
    } else {
        // The change is printed as the sale stored it, not worked out from the amount paid and the
        // total.
        t.WriteLN_Linha(M + QStringLiteral("TOTAL: ") + a9(reais(total)) + QStringLiteral(" VLR.PAGO: ") +
                        b9(d.rVlrPago) + QStringLiteral(" TROCO: ") + b9(d.rTroco) + valeTroco);
    }
    t.WriteLN_Linha(kSeparador);

    bool bAssinatura = false;
    for (const TParcela &p : d.Parcelas) {
        // The pad and the second cut leave the name at exactly 13 characters, so the amounts stay
        // in one column. With the amount in 9 characters and a date of 8, the row is 39 wide.
        t.WriteLN_Linha(M + QStringLiteral("Moeda ") + p.sMoeda.left(15).leftJustified(14).left(13) +
                        QLatin1Char(' ') + TValidStr::FormatTot(p.rValor).rightJustified(9) +
                        QLatin1Char(' ') + data(p.dVencto));
        // One open instalment is enough to ask for the customer's signature below. The comparison
        // is exact, so the status must arrive without padding.
        if (p.sStatus == QLatin1String("ABERTA")) bAssinatura = true;
    }
    t.WriteLN_Linha(kSeparador);

    if (bEntrega || d.bParcial) blocoEntrega(t, d);

    t.WriteLN_Linha(M + sAssinaturaFornecedor + d.sHora);
    if (bAssinatura) {
        t.WriteLN_Linha(QString());
        t.WriteLN_Linha(QString());
        t.WriteLN_Linha(M + QStringLiteral("Ass. ---------------------------------"));
        t.WriteLN_Linha(M + QStringLiteral("     ") + d.sNomeCliente.left(33));
    }
    t.WriteLN_Linha(QString());
    // The cut comes last, after a blank line, so that everything above stays on this copy's piece
    // of paper.
    t.WriteLN_Linha(QStringLiteral("</corte_total>"));
    return t.m_linhas;
}

QList<QStringList> Copias(const TDados &d, int iNrCopia, bool bEntrega)
{
    QList<QStringList> copias;
    // Counted from 1 because LinhasCopia treats number 1 as the copy without the extra top lines.
    // A count of 0 or less gives an empty list.
    for (int c = 1; c <= iNrCopia; ++c)
        copias << LinhasCopia(d, c, bEntrega);
    return copias;
}

TEmpresa LeEmpresa(TConnection &conn)
{
    TQuery q(conn);
    q.add(QStringLiteral("SELECT * FROM PARAMETR"));
    q.open();
    TEmpresa e;
    // Without a company row the header fields stay blank and the receipt can still be laid out.
    if (q.isEmpty()) return e;
    const auto f = [&q](const char *nome) { return q.field(QString::fromLatin1(nome)).asString(); };
    e.sFantasia = f("FANTASIA");
    e.sEndereco = f("ENDERECO");
    e.sBairro = f("BAIRRO");
    e.sUF = f("UF");
    e.sCidade = f("CIDADE");
    e.sCep = f("CEP");
    e.sFone = f("FONE");
    return e;
}

TEndereco LeEndereco(TConnection &conn, int iCodCliente)
{
    TQuery q(conn);
    q.add(QStringLiteral("Select")).add(QStringLiteral("CODIGO,NOME,ENDERECO,BAIRRO,CIDADE,UF,CEP,FONE"));
    q.add(QStringLiteral("From ACADCLIE")).add(QStringLiteral("Where CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), iCodCliente);
    q.open();
    TEndereco e;
    // Taken from the argument before the row is tested, so the code prints even when the customer
    // is not found: 7 becomes 00007.
    e.sCodigo = QString::number(iCodCliente).rightJustified(5, QLatin1Char('0'));
    if (q.isEmpty()) return e;
    // The address block is printed in upper case, unlike the name in the receipt's head, which
    // LeVenda keeps as stored.
    const auto f = [&q](const char *nome) { return q.field(QString::fromLatin1(nome)).asString().toUpper(); };
    e.sNome = f("NOME");
    e.sEndereco = f("ENDERECO");
    e.sBairro = f("BAIRRO");
    e.sCidade = f("CIDADE");
    e.sUF = f("UF");
    e.sCep = f("CEP");
    e.sFone = f("FONE");
    return e;
}

// Reads the sale with the names it refers to, then its items, then its instalments. A missing sale
// raises EAValidacException, while a missing company or customer record only leaves blanks.
TDados LeVenda(TConnection &conn, int iCodVenda)
{
    TDados d;
    // One transaction for every read: the sale, its items and instalments as one moment saw them, and one
    // commit instead of one per statement.
    TTransaction leitura(conn);
    TQuery v(conn);
    v.add(QStringLiteral("Select"));
    v.add(QStringLiteral("v.CODIGO,v.COD_CLIENTE,v.DT_EMISSAO,v.LANCTO_CTARECEBER,v.VENDEDOR,v.VLRTOT_PROD,"
                         "v.VLRTOT_SERV,"));
    v.add(QStringLiteral("v.VLR_DESC,v.VLRENC_FIN,v.VLRTOT_NOTA,v.VLR_PAGO,v.TROCO,v.HR_SAIDA,"));
    v.add(QStringLiteral("vd.NOME As NOMEVEND,"));
    v.add(QStringLiteral(
        "cl.NOME As NOMECLIE,cl.CONVENIO,cl.TRANSPORTADORA,cl.VALE_TROCO,cl.ENDERECO,cl.BAIRRO,"
        "cl.CEP,cl.FONE,"));
    v.add(QStringLiteral("ci.UF,ci.NOME As CIDADE,"));
    v.add(QStringLiteral("co.NOME As NOMECONV,co.OBS_SITUACAO,"));
    v.add(QStringLiteral("tr.NOME As NOMETRAN,tr.FONE As FONETRAN"));
    v.add(QStringLiteral("From VENDAS v"));
    // Left joins throughout: a sale whose seller, customer, city, agreement or carrier has no
    // record is still found, and only those names are absent.
    v.add(QStringLiteral("Left Join ACADVEND vd On vd.CODIGO = v.VENDEDOR"));
    v.add(QStringLiteral("Left Join ACADCLIE cl On cl.CODIGO = v.COD_CLIENTE"));
    v.add(QStringLiteral("Left Join CIDADE   ci On ci.CODIGO = cl.CIDADE_ASMAT"));
    v.add(QStringLiteral("Left Join CONVENIO co On co.CODIGO = cl.CONVENIO"));
    v.add(QStringLiteral("Left Join ACADTRAN tr On tr.CODIGO = cl.TRANSPORTADORA"));
    v.add(QStringLiteral("Where v.CODIGO=:CODIG"));
    v.setParam(QStringLiteral("CODIG"), iCodVenda);
    v.open();
    if (v.isEmpty()) throw EAValidacException(QStringLiteral("Venda não encontrada: %1").arg(iCodVenda));
    const auto s = [&v](const char *nome) { return v.field(QString::fromLatin1(nome)).asString(); };
    const auto n = [&v](const char *nome) { return v.field(QString::fromLatin1(nome)).asFloat(); };
    const auto i = [&v](const char *nome) { return v.field(QString::fromLatin1(nome)).asInteger(); };

    d.Empresa = LeEmpresa(conn);
    d.iCodigo = i("CODIGO");
    d.iCodCliente = i("COD_CLIENTE");
    d.sNomeCliente = s("NOMECLIE");
    d.iConvenio = i("CONVENIO");
    d.sNomeConv = s("NOMECONV");
    d.sObsSituacao = s("OBS_SITUACAO");
    d.iTransportadora = i("TRANSPORTADORA");
    d.sNomeTran = s("NOMETRAN");
    d.sFoneTran = s("FONETRAN");
    // This is the balance in the customer's record at the time of reading, not a figure kept with
    // the sale, so a reprint can show another amount.
    d.rValeTroco = n("VALE_TROCO");
    d.dData = v.field(QStringLiteral("DT_EMISSAO")).asDate();
    d.iLancto = i("LANCTO_CTARECEBER");
    d.iVendedor = i("VENDEDOR");
    d.sNomeVend = s("NOMEVEND");
    d.rVlrTotProd = n("VLRTOT_PROD");
    d.rDesconto = n("VLR_DESC");
    d.rVlrTotNota = n("VLRTOT_NOTA");
    d.rVlrPago = n("VLR_PAGO");
    d.rTroco = n("TROCO");
    d.sHora = s("HR_SAIDA");
    // Needs the customer's code read above, and runs on the same connection as the other reads so
    // that it shares their transaction.
    d.Entrega = LeEndereco(conn, d.iCodCliente);

    TQuery it(conn);
    it.add(QStringLiteral("Select"));
    it.add(QStringLiteral("vi.SEQ_PRODUTO,vi.COD_PRODUTO,vi.QUANTIDADE,vi.UNIDADE,vi.VLR_UNITARIO,"));
    // VLR_DESC is a discount per unit, so it is multiplied before the item's share of the final
    // discount is added: 3 units at 0.50 and a share of 0.20 give 1.70. The alias reuses the
    // column's name, so the field read below is this result.
    it.add(QStringLiteral("vi.VLR_TOTAL,(vi.VLR_DESC * vi.QUANTIDADE) + vi.VLR_DESCONTO_FINAL As VLR_DESC,"
                          "vi.VLR_TOTPRODUTO,"));
    it.add(QStringLiteral("p.NOME"));
    it.add(QStringLiteral("FROM VENDITEM vi"));
    it.add(QStringLiteral("Left Join ACADPROD p On p.CODIGO = vi.COD_PRODUTO"));
    it.add(QStringLiteral("Where vi.CODIGO_VENDA=:CODVENDA"));
    it.add(QStringLiteral("Order By vi.SEQ_PRODUTO"));
    it.setParam(QStringLiteral("CODVENDA"), iCodVenda);
    for (it.open(); !it.eof(); it.next()) {
        const auto f = [&it](const char *nome) { return it.field(QString::fromLatin1(nome)); };
        // The values are matched to TItem's fields by position; a change in that structure's order
        // has to be repeated here.
        d.Itens << TItem{f("COD_PRODUTO").asInteger(), f("NOME").asString(),        f("QUANTIDADE").asFloat(),
                         f("UNIDADE").asString(),      f("VLR_UNITARIO").asFloat(), f("VLR_TOTAL").asFloat(),
                         f("VLR_DESC").asFloat()};
    }

    TQuery pr(conn);
    pr.add(QStringLiteral("Select"));
    pr.add(QStringLiteral("pr.PARCELA,pr.STATUS,pr.LANCTO,pr.MOEDA_APAGAR,pr.VALOR,pr.DT_VENCTO,"));
    pr.add(QStringLiteral("m.NOME"));
    pr.add(QStringLiteral("From PARCRECE pr"));
    pr.add(QStringLiteral("Left Join TPMOEDAS m On m.CODIGO = pr.MOEDA_APAGAR"));
    pr.add(QStringLiteral("Where pr.LANCTO=:LANCT"));
    // The instalments in their own order, whatever order the engine hands them in.
    pr.add(QStringLiteral("Order By pr.PARCELA"));
    // Instalments are tied to the sale by its LANCTO_CTARECEBER, not by the sale's code, so the
    // sale has to be read first.
    pr.setParam(QStringLiteral("LANCT"), d.iLancto);
    for (pr.open(); !pr.eof(); pr.next()) {
        const auto f = [&pr](const char *nome) { return pr.field(QString::fromLatin1(nome)); };
        // Padding is removed because LinhasCopia compares the status with "ABERTA" exactly;
        // trailing blanks would drop the signature lines.
        d.Parcelas << TParcela{f("NOME").asString(), f("VALOR").asFloat(), f("DT_VENCTO").asDate(),
                               f("STATUS").asString().trimmed()};
    }
    leitura.commit();
    return d;
}

TPosPrinterSettings LeImpressora(TConnection &conn, const QString &sPath)
{
    // A blank path means nothing was chosen, and gets its own message instead of the one for an
    // unregistered printer.
    if (sPath.trimmed().isEmpty()) throw EPrinterError(QStringLiteral("Nenhuma Impressora Selecionada"));
    TTransaction leitura(conn);
    TQuery imp(conn);
    imp.add(QStringLiteral("SELECT * FROM IMPRESSORAS")).add(QStringLiteral("WHERE PATH_IMPRE=:PATH_IMPRE"));
    imp.setParam(QStringLiteral("PATH_IMPRE"), sPath);
    imp.open();
    if (imp.isEmpty()) throw EPrinterError(QStringLiteral("Impressora não cadastrada: \"%1\"").arg(sPath));
    TQuery par(conn);
    par.add(QStringLiteral("SELECT LINHAS_EJETAR FROM PARAMETR WHERE CODIGO=1"));
    par.open();
    // Both queries are still read after this commit, so they rely on TQuery keeping its current
    // row once the transaction has ended.
    leitura.commit();

    TPosPrinterSettings s;
    s.porta = imp.field(QStringLiteral("PATH_IMPRE")).asString();
    // A missing parameter row only means no extra lines between receipts, while a missing printer
    // row stops the printing above.
    s.linhasEntreCupons = par.isEmpty() ? 0 : par.field(QStringLiteral("LINHAS_EJETAR")).asInteger();
    // Has to stay at least as wide as kLargura, or full lines would no longer fit in one row.
    s.colunas = 48;
    s.espacoEntreLinhas = 0;
    s.cortaPapel = true;
    s.traduzirTags = true;
    s.paginaDeCodigo = 437;
    return s;
}

void Envia(const TPosPrinterSettings &impressora, const QList<QStringList> &copias)
{
    TPosPrinter &printer = receiptPrinter();
    // The settings go in before activation. Both calls stand outside the try, so a failure in
    // either reaches the caller without a deactivate().
    printer.configure(impressora);
    printer.activate();
    try {
        // Each copy is sent as one text ending in a line feed. If the second of three fails, the
        // first has already been sent and the third is not tried.
        for (const QStringList &copia : copias)
            printer.Imprimir(copia.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    } catch (const EPrinterError &) {
        // A printer that failed while printing may fail to close as well; that second error is
        // dropped so that the throw below passes on the first one.
        try {
            printer.deactivate();
        } catch (const EPrinterError &) {
        }
        throw;
    }
    // Outside the try on purpose of the error path: here a failure to close is not swallowed but
    // reaches the caller, even though every copy was sent.
    printer.deactivate();
}

} // namespace CupomVenda
