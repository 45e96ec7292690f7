/*
 * Prints sales by customer from one joined query, whose rows repeat the sale and item columns for
 * each add-on. The constructor writes the SQL and then lays out the bands, whose lambdas read the
 * query and the running sums only when a band prints. Opening the report also notes which sales
 * have add-ons, because a sale's titles print ahead of its items. The sale header adds the sale to
 * the customer and report sums, and the footers and the summary print them. The row order set in
 * the SQL is what keeps each group in one piece.
 */
#include "untRel_VendasCli.h"

#include "Lib.h"
#include "formatfloat.h"

using namespace RelVendas;

namespace {
// The item lines' columns.
constexpr Coluna kCodigo{10, 50};
constexpr Coluna kDescricao{62, 170};
// From here on each column starts 4 after the end of the one before: 62 + 170 = 232, so this one
// is at 236. Widening a column means moving those to its right.
constexpr Coluna kAdicional{236, 110};
constexpr Coluna kQtdeAdicional{350, 62};
constexpr Coluna kQuantidade{416, 66};
constexpr Coluna kUnitario{486, 70};
constexpr Coluna kDescto{560, 50};
constexpr Coluna kAcrescimoItem{614, 62};
constexpr Coluna kVlrTotal{680, 54};
} // namespace

// The left joins keep a sale in the report even when it has no items, add-ons or customer record.
// Customer and then sale code come ahead of the item in the ordering, so that the rows of one
// group stand together; a group key that came back later would open a second header and a second
// total. Both ends of the code and date ranges are included.
TRel_VendasCli::TRel_VendasCli(const TSelecaoVendas &selecao)
    : TRelVendas(selecao, QStringLiteral("Vendas Analítica por Cliente"), QStringLiteral("Cliente"))
{
    // Each add-on is joined to its own item (VENDA_ADICIONAL.SEQ_PROD is the item's SEQ_PRODUTO), so that an
    // item prints once with its add-ons and the items' amounts add up to the sale; the extra ordering keeps
    // an item's add-on lines together.
    Query1.add(QStringLiteral("Select"))
        .add(QStringLiteral("v.CODIGO AS COD_VENDAS,v.COD_CLIENTE,v.DT_EMISSAO,v.NRO_NOTA,"))
        .add(QStringLiteral("v.VENDEDOR,v.VLRTOT_PROD,v.VLRTOT_SERV,v.VLRENC_FIN,"))
        .add(QStringLiteral("v.VLR_DESC,v.VLRTOT_NOTA,v.STATUS,"))
        .add(QStringLiteral("v.GERENTE_STATUS,v.DATA_STATUS,v.MOTIVO_CANCELAMENTO,v.USUARIO_CANCELAMENTO,"))
        .add(QStringLiteral("c.CODIGO,c.FANTASIA AS FANTASIA,"))
        .add(QStringLiteral("vd.CODIGO,vd.NOME,"))
        .add(QStringLiteral("vc.NOME As VENDCANNOME,"))
        .add(QStringLiteral("vi.CODIGO_VENDA,vi.SEQ_PRODUTO,vi.QUANTIDADE,vi.VLR_UNITARIO,"))
        .add(QStringLiteral("vi.VLR_DESCONTO_FINAL,vi.VLR_TOTAL,vi.VLR_DESC,"))
        .add(QStringLiteral("vi.VLRENC_FIN_TOTAL,vi.COD_PRODUTO,"))
        .add(QStringLiteral("p.CODIGO,p.NOME AS NOME_PRODUTO,"))
        .add(QStringLiteral("a.COD_MESA,a.QUANTIDADE as QTDEADICIONAL,a.COD_PROD_ADICIONAL,"))
        .add(QStringLiteral("t.NOME AS NOMEADICIONAL"))
        .add(QStringLiteral("From VENDAS v"))
        .add(QStringLiteral("Left Join ACADCLIE c On c.CODIGO = v.COD_CLIENTE"))
        .add(QStringLiteral("Left Join ACADVEND vd On vd.CODIGO = v.VENDEDOR"))
        .add(QStringLiteral("Left Join ACADVEND vc On vc.CODIGO = v.GERENTE_STATUS"))
        .add(QStringLiteral("Left Join VENDITEM vi On vi.CODIGO_VENDA = v.CODIGO"))
        .add(QStringLiteral("Left Join ACADPROD p On p.CODIGO = vi.COD_PRODUTO"))
        .add(QStringLiteral(
            "Left Join VENDA_ADICIONAL a On a.COD_MESA = v.CODIGO And a.SEQ_PROD = vi.SEQ_PRODUTO"))
        .add(QStringLiteral("Left Join ACADPROD t On t.CODIGO = a.COD_PROD_ADICIONAL"))
        .add(QStringLiteral("Where (v.COD_CLIENTE>=:CLIEINI And v.COD_CLIENTE<=:CLIEFIM)"))
        .add(QStringLiteral("And (v.DT_EMISSAO>=:DTINI And v.DT_EMISSAO<=:DTFIM)"))
        .add(QStringLiteral("And (v.VLRTOT_PROD <> 0 Or v.VLRTOT_SERV <> 0)"))
        .add(Selecao.bCancelada ? QStringLiteral("And v.STATUS = 'C'") : QStringLiteral("And v.STATUS = 'N'"))
        .add(QStringLiteral(
            "Order By v.COD_CLIENTE,v.DT_EMISSAO,v.CODIGO,v.NRO_NOTA,vi.SEQ_PRODUTO,a.ID_ADICIONAL"));
    // No row is needed yet: the bands take functions that read the query later.
    monta();
}

// Clears the sale, customer and report levels together, whereas the customer header clears only
// its own.
void TRel_VendasCli::zeraAcumuladores()
{
    vlrtemp1 = perc_prod = perc_serv = vlr_prod = vlr_serv = 0;
    vlr_prod_tot = vlr_serv_tot = T1 = T2 = T3 = 0;
    vlr_prod_ger = vlr_serv_ger = TG1 = TG2 = TG3 = 0;
    // No stored item should equal this pair, so the first line counts as a new item. Without the
    // reset, a second run of a report with a single item would take that item for a repeat and
    // leave its columns blank.
    m_itemAnterior = {-1, -1};
}

void TRel_VendasCli::abre()
{
    // The base call comes first, as the loop below needs the rows it loads.
    TRelVendas::abre();
    m_vendasComAdicional.clear();
    // An add-on may belong only to the sale's last item, long after the titles have printed, so
    // every row is looked at beforehand. Rows without an add-on have a null quantity, which
    // converts to 0 and leaves the sale out of the set.
    for (int r = 0; r < Query1.recordCount(); ++r)
        if (Query1.value(r, QStringLiteral("QTDEADICIONAL")).toDouble() > 0)
            m_vendasComAdicional.insert(Query1.value(r, QStringLiteral("COD_VENDAS")).toInt());
}

// Runs from the sale header and not from the item line, because the sale's amounts repeat on all
// its rows. A sale with two items, one of them with three add-ons, gives four rows; adding a total
// of 50 on each would make 200.
void TRel_VendasCli::somaVenda()
{
    const double prod = campoValor("VLRTOT_PROD");
    const TRateioVenda r = TRateioVenda::calcula(prod, campoValor("VLRTOT_SERV"), campoValor("VLRENC_FIN"));
    vlrtemp1 = r.vlrtemp1;
    perc_prod = r.perc_prod;
    perc_serv = r.perc_serv;
    vlr_prod = r.vlr_prod;
    vlr_serv = r.vlr_serv;
    vlr_prod_tot += vlr_prod;
    vlr_serv_tot += vlr_serv;
    vlr_prod_ger += vlr_prod;
    vlr_serv_ger += vlr_serv;
    // The T sums restart with each customer and the TG sums run on. Customers with totals of 50
    // and 30 print T1 as 50 and then 30, and the summary prints TG1 as 80.
    T1 += campoValor("VLRTOT_NOTA");
    TG1 += campoValor("VLRTOT_NOTA");
    T2 += campoValor("VLR_DESC");
    TG2 += campoValor("VLR_DESC");
    T3 += campoValor("VLRENC_FIN");
    TG3 += campoValor("VLRENC_FIN");
}

// Builds the bands from the outside in. Whatever changes from row to row is given as a function,
// while positions and heights are fixed here once.
void TRel_VendasCli::monta()
{
    montaPagina(false);
    ReportDetail &d = detalhe();
    // Makes a reader for one column. It keeps only the pointer to the name, so the name must
    // outlive the report, as the string literals passed below do.
    const auto campo = [this](const char *c) { return [this, c] { return campoValor(c); }; };

    ReportGroup cliente;
    cliente.key = [this] { return QVariant(campoInteiro("COD_CLIENTE")); };
    cliente.header.name = QStringLiteral("cliente");
    cliente.header.height = 22;
    cliente.header.elements
        << rotulo(0, 4, QStringLiteral("CLIENTE :"), true)
        << ReportElement::field(
               QRectF(70, 4, 50, kLinha),
               [this] { return FormatFloat(QStringLiteral("00000"), campoInteiro("COD_CLIENTE")); }, kFonte,
               true)
        << nomeDoGrupo(125, 4, [this] { return campoTexto("FANTASIA"); });
    // The customer's sums start with the customer.
    cliente.header.beforePrint = [this](ReportBand &) {
        vlr_prod_tot = vlr_serv_tot = T1 = T2 = T3 = 0;
        return true;
    };

    ReportGroup venda;
    venda.key = [this] { return QVariant(campoInteiro("COD_VENDAS")); };
    ReportBand &vh = venda.header;
    vh.name = QStringLiteral("venda");
    vh.elements << texto(kNtFiscal, 2, [this] { return campoTexto("NRO_NOTA"); })
                << texto(kNrVenda, 2,
                         [this] { return FormatFloat(kMascaraCodigo, campoInteiro("COD_VENDAS")); })
                << texto(kEmissao, 2, [this] { return campoData("DT_EMISSAO"); })
                << texto(kVendedor, 2, [this] { return campoTexto("NOME"); });
    // Without the cancellation block the item titles move up.
    const double topoTitulos = 20 + blocoCancelamento(vh, 18);
    // Shared by both add-on titles, and asked again for each sale, since the set is filled only
    // when the report opens.
    const auto comAdicional = [this] { return m_vendasComAdicional.contains(campoInteiro("COD_VENDAS")); };
    ReportElement tituloAdicional = rotulo(kAdicional.x, topoTitulos, QStringLiteral("Adicional"), true);
    tituloAdicional.printWhen = comAdicional;
    ReportElement tituloQtdeAdicional =
        rotuloDireita(kQtdeAdicional, topoTitulos, QStringLiteral("Qtde adici."), true);
    tituloQtdeAdicional.printWhen = comAdicional;
    vh.elements << rotulo(kCodigo.x, topoTitulos, QStringLiteral("Código"), true)
                << rotulo(kDescricao.x, topoTitulos, QStringLiteral("Descrição do Produto"), true)
                << tituloAdicional << tituloQtdeAdicional
                << rotuloDireita(kQuantidade, topoTitulos, QStringLiteral("Quantidade"), true)
                << rotuloDireita(kUnitario, topoTitulos, QStringLiteral("Vlr. Unitário"), true)
                << rotuloDireita(kDescto, topoTitulos, QStringLiteral("Descto"), true)
                << rotuloDireita(kAcrescimoItem, topoTitulos, QStringLiteral("Acréscimo"), true)
                << rotuloDireita(kVlrTotal, topoTitulos, QStringLiteral("Vlr. Total"), true);
    // The height follows the titles: with no cancellation block they sit at 20 and the band is 22
    // plus one line high.
    vh.height = topoTitulos + kLinha + 2;
    vh.beforePrint = [this](ReportBand &) {
        somaVenda();
        return true;
    };

    // An item's own columns print on its first line; its further add-ons print alone under it.
    d.detail.name = QStringLiteral("detalhe");
    d.detail.height = kLinha;
    d.detail.beforePrint = [this](ReportBand &) {
        // A sale without items still arrives as one row, with a null product. Refusing the line
        // avoids an empty one, while the sale's header and footer still print.
        if (Query1.field(QStringLiteral("COD_PRODUTO")).isNull()) return false;
        const QPair<int, int> item{campoInteiro("COD_VENDAS"), campoInteiro("SEQ_PRODUTO")};
        // The comparison must come before the new pair is stored. The sale code is part of the
        // pair because item numbers can repeat between sales: (10,1), (10,1), (10,2), (11,2) give
        // true, false, true, true.
        m_primeiraDoItem = item != m_itemAnterior;
        m_itemAnterior = item;
        return true;
    };
    const auto doItem = [this] { return m_primeiraDoItem; };
    QList<ReportElement> item;
    item << texto(kCodigo, 0, [this] { return FormatFloat(kMascaraCodigo, campoInteiro("COD_PRODUTO")); })
         << texto(kDescricao, 0, [this] { return campoTexto("NOME_PRODUTO"); })
         << valor(kQuantidade, 0, campo("QUANTIDADE"), false, TValidStr::MaskQuant(false))
         << valor(kUnitario, 0, campo("VLR_UNITARIO"), false, kMascaraValor)
         << valor(kDescto, 0, campo("VLR_DESCONTO_FINAL"), false, kMascaraValor)
         << valor(kAcrescimoItem, 0, campo("VLRENC_FIN_TOTAL"), false, kMascaraValor)
         << valor(kVlrTotal, 0, campo("VLR_TOTAL"), false, kMascaraValor);
    // The condition has to be set before the list is added to the band, which receives copies of
    // these elements.
    for (ReportElement &e : item)
        e.printWhen = doItem;
    ReportElement qtdeAdicional =
        valor(kQtdeAdicional, 0, campo("QTDEADICIONAL"), false, TValidStr::MaskQuant(false));
    // Keeps a zero from printing in this column for items without add-ons.
    qtdeAdicional.printWhen = [this] { return campoValor("QTDEADICIONAL") > 0; };
    d.detail.elements << item << texto(kAdicional, 0, [this] { return campoTexto("NOMEADICIONAL"); })
                      << qtdeAdicional;

    // These amounts are the same on every row of the sale, so they are read straight from the
    // query and need no sums.
    ReportBand &vf = venda.footer;
    vf.name = QStringLiteral("totalVenda");
    vf.height = 22;
    vf.elements << ReportElement::line(QRectF(kAcrescimo.x, 1, kLargura - kAcrescimo.x, 0))
                << rotulo(kVendedor.x, 3, QStringLiteral("Total da Venda"), true)
                << valor(kAcrescimo, 3, campo("VLRENC_FIN")) << valor(kDesconto, 3, campo("VLR_DESC"))
                << valor(kTotalGeral, 3, campo("VLRTOT_NOTA"))
                << valor(kTotalProdutos, 3, campo("VLRTOT_PROD"));

    // T3 holds the surcharges, T2 the discounts and T1 the sale totals, in the order the columns
    // print them.
    ReportBand &cf = cliente.footer;
    cf.name = QStringLiteral("totalCliente");
    cf.height = 26;
    cf.elements << ReportElement::line(QRectF(0, 2, kLargura, 0))
                << rotulo(kVendedor.x, 6, QStringLiteral("Total do Cliente"), true)
                << valor(
                       kAcrescimo, 6, [this] { return T3; }, true)
                << valor(
                       kDesconto, 6, [this] { return T2; }, true)
                << valor(
                       kTotalGeral, 6, [this] { return T1; }, true)
                << valor(
                       kTotalProdutos, 6, [this] { return vlr_prod_tot; }, true);
    // The groups are copied in, so this must follow the last change to either one. The customer
    // goes first, as the outer group: its header zeroes the sums before the sale header adds to
    // them. The other way round, each customer's first sale would be lost from the total.
    d.groups << cliente << venda;

    // Only the sums that no group header touches are used here, so they cover all the customers.
    ReportBand &s = relatorio.summary;
    s.height = 30;
    s.elements << ReportElement::line(QRectF(0, 4, kLargura, 0), 2)
               << rotulo(kVendedor.x, 10, QStringLiteral("TOTAL GERAL"), true)
               << valor(
                      kAcrescimo, 10, [this] { return TG3; }, true)
               << valor(
                      kDesconto, 10, [this] { return TG2; }, true)
               << valor(
                      kTotalGeral, 10, [this] { return TG1; }, true)
               << valor(
                      kTotalProdutos, 10, [this] { return vlr_prod_ger; }, true);
}
