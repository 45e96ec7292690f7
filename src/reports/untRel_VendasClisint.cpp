/*
 * Prints one line per sale with group and report totals, for two kinds of report that share the
 * same bands. The base constructor lays out the bands for its kind, and the derived constructor
 * then fills in the SQL, which works because the bands read the query only when they print. Before
 * each line prints, the sale's figures are worked out into members that the line shows, and are
 * added to both levels of sums. The group header zeroes the group level, and the footer and the
 * summary print the results.
 */
#include "untRel_VendasClisint.h"

#include "formatfloat.h"

using namespace RelVendas;

// The kind is stored before the layout runs, because the layout chooses the group, the titles and
// the fee column by it. A derived class must supply a query with the columns read here, ordered by
// the group's column first.
TRelVendasPorVenda::TRelVendasPorVenda(const TSelecaoVendas &selecao, Tipo tipo)
    : TRelVendas(selecao,
                 tipo == Tipo::Cliente ? QStringLiteral("Vendas Sintética por Cliente")
                                       : QStringLiteral("Vendas Sintetica Por Entregas"),
                 tipo == Tipo::Cliente ? QStringLiteral("Cliente") : QStringLiteral("Vendedor")),
      m_tipo(tipo)
{
    monta();
}

// Sets every level back to zero, including the report sums that no band resets, so that a new run
// does not start from the last one's totals.
void TRelVendasPorVenda::zeraAcumuladores()
{
    vlrtemp1 = perc_prod = perc_serv = vlr_prod = vlr_serv = vlr_serv1 = 0;
    vlr_prod_tot = vlr_serv_tot = vlr_serv1Tot = T1 = T2 = T3 = 0;
    vlr_prod_ger = vlr_serv_ger = vlr_serv1TotGeral = TG1 = TG2 = TG3 = 0;
}

// Adds the current row to the sums, so it must run exactly once per row; a second call for the
// same sale would count it twice.
void TRelVendasPorVenda::somaVenda()
{
    const double prod = campoValor("VLRTOT_PROD"), encargos = campoValor("VLRENC_FIN"),
                 desconto = campoValor("VLR_DESC");
    const TRateioVenda r = TRateioVenda::calcula(prod, campoValor("VLRTOT_SERV"), encargos);
    vlrtemp1 = r.vlrtemp1;
    perc_prod = r.perc_prod;
    perc_serv = r.perc_serv;
    // The customer report splits the whole total between goods and services; the delivery report lists the
    // items as sold.
    vlr_prod = m_tipo == Tipo::Cliente ? TRateioVenda::produtosDoTotal(r, campoValor("VLRTOT_NOTA")) : r.vlr_prod;
    vlr_serv = r.vlr_serv;
    // Read for both kinds, though only the delivery report prints it, so the customer query has to
    // select this column too.
    vlr_serv1 = campoValor("VLR_ENTREGA");
    // The group and report sums grow by the same amounts, so the grand total equals the group
    // totals added up: fees of 5 and 7 under one seller and 4 under another give 12, 4 and 16.
    vlr_prod_tot += vlr_prod;
    vlr_serv_tot += vlr_serv;
    vlr_serv1Tot += vlr_serv1;
    vlr_prod_ger += vlr_prod;
    vlr_serv_ger += vlr_serv;
    vlr_serv1TotGeral += vlr_serv1;
    T1 += campoValor("VLRTOT_NOTA");
    TG1 += campoValor("VLRTOT_NOTA");
    T2 += desconto;
    TG2 += desconto;
    T3 += encargos;
    TG3 += encargos;
}

void TRelVendasPorVenda::monta()
{
    const bool entrega = m_tipo == Tipo::Entrega;
    montaPagina(entrega);
    ReportDetail &d = detalhe();
    const auto campo = [this](const char *c) { return [this, c] { return campoValor(c); }; };

    ReportGroup grupo;
    // The group's key and the code in its header both come from this column, so they cannot
    // differ. The pointer is captured by value and refers to a literal, so it stays valid after
    // this method returns.
    const char *campoGrupo = entrega ? "VENDEDOR" : "COD_CLIENTE";
    grupo.key = [this, campoGrupo] { return QVariant(campoInteiro(campoGrupo)); };
    grupo.header.name = entrega ? QStringLiteral("vendedor") : QStringLiteral("cliente");
    grupo.header.height = 22;
    grupo.header.elements
        << rotulo(0, 4, entrega ? QStringLiteral("VENDEDOR:") : QStringLiteral("CLIENTE :"), true)
        << ReportElement::field(
               QRectF(70, 4, 50, kLinha),
               [this, campoGrupo] { return FormatFloat(QStringLiteral("00000"), campoInteiro(campoGrupo)); },
               kFonte, true)
        << nomeDoGrupo(125, 4, [this, entrega] { return campoTexto(entrega ? "NOME" : "FANTASIA"); });
    // Runs ahead of the group's first line, so that line's sale is already counted in the new
    // sums.
    grupo.header.beforePrint = [this](ReportBand &) {
        vlr_prod_tot = vlr_serv_tot = vlr_serv1Tot = T1 = T2 = T3 = 0;
        return true;
    };

    ReportBand &l = d.detail;
    l.name = QStringLiteral("detalhe");
    // In the delivery report the seller is named in the group header, which frees the seller
    // column for the delivery fee.
    l.elements << texto(kNtFiscal, 0, [this] { return campoTexto("NRO_NOTA"); })
               << texto(kNrVenda, 0, [this] { return FormatFloat(kMascaraCodigo, campoInteiro("CODIGO")); })
               << texto(kEmissao, 0, [this] { return campoData("DT_EMISSAO"); })
               << (entrega ? valor(kVendedor, 0, [this] { return vlr_serv1; })
                           : texto(kVendedor, 0, [this] { return campoTexto("NOME"); }))
               << valor(kAcrescimo, 0, campo("VLRENC_FIN")) << valor(kDesconto, 0, campo("VLR_DESC"))
               << valor(kTotalGeral, 0, campo("VLRTOT_NOTA"))
               << valor(kTotalProdutos, 0, [this] { return vlr_prod; })
               << valor(kTotalServicos, 0, [this] { return vlr_serv; });
    // The cancellation block goes under the sale's line and the band grows by the height it
    // returns.
    l.height = kLinha + blocoCancelamento(l, kLinha);
    // The line's goods, services and fee come from members, so they must be worked out before it
    // prints, or it would show the sale before. Here each row is a whole sale, so summing per line
    // is right.
    l.beforePrint = [this](ReportBand &) {
        somaVenda();
        return true;
    };

    // Places the same totals in a footer or in the summary. The inner functions keep their own
    // copy of the flag because they run long after this call has ended.
    const auto somas = [&](ReportBand &b, double y, bool geral) {
        b.elements << valor(
                          kAcrescimo, y, [this, geral] { return geral ? TG3 : T3; }, true)
                   << valor(
                          kDesconto, y, [this, geral] { return geral ? TG2 : T2; }, true)
                   << valor(
                          kTotalGeral, y, [this, geral] { return geral ? TG1 : T1; }, true)
                   << valor(
                          kTotalProdutos, y, [this, geral] { return geral ? vlr_prod_ger : vlr_prod_tot; },
                          true)
                   << valor(
                          kTotalServicos, y, [this, geral] { return geral ? vlr_serv_ger : vlr_serv_tot; },
                          true);
        if (entrega)
            b.elements << valor(
                kVendedor, y, [this, geral] { return geral ? vlr_serv1TotGeral : vlr_serv1Tot; }, true);
    };
    ReportBand &gf = grupo.footer;
    gf.name = entrega ? QStringLiteral("totalVendedor") : QStringLiteral("totalCliente");
    gf.height = 26;
    gf.elements << ReportElement::line(QRectF(0, 2, kLargura, 0))
                << rotulo(0, 6,
                          entrega ? QStringLiteral("Total do Vendedor") : QStringLiteral("Total do Cliente"),
                          true);
    somas(gf, 6, false);
    // The group is copied here, so its header and footer must be complete by now.
    d.groups << grupo;

    ReportBand &s = relatorio.summary;
    s.height = 30;
    s.elements << ReportElement::line(QRectF(0, 4, kLargura, 0), 2)
               << rotulo(0, 10, QStringLiteral("TOTAL GERAL"), true);
    somas(s, 10, true);
}

TRel_VendasClisint::TRel_VendasClisint(const TSelecaoVendas &selecao)
    : TRelVendasPorVenda(selecao, Tipo::Cliente)
{
    // Items are not joined, so each sale gives a single row. The customer code leads the ordering
    // because it is the group's key.
    Query1.add(QStringLiteral("Select"))
        .add(QStringLiteral("v.CODIGO,v.COD_CLIENTE,v.DT_EMISSAO,v.NRO_NOTA,v.VLR_ENTREGA,"))
        .add(QStringLiteral("v.VENDEDOR,v.VLRTOT_PROD,v.VLRTOT_SERV,v.VLR_IPI,"))
        .add(QStringLiteral("v.VLR_ICM,v.VLR_DESC,v.VLRENC_FIN,v.VLRTOT_NOTA,"))
        .add(QStringLiteral("v.STATUS,"))
        .add(QStringLiteral("v.GERENTE_STATUS,v.DATA_STATUS,v.MOTIVO_CANCELAMENTO,v.USUARIO_CANCELAMENTO,"))
        .add(QStringLiteral("c.CODIGO,c.FANTASIA,"))
        .add(QStringLiteral("vd.CODIGO,vd.NOME,"))
        .add(QStringLiteral("vc.NOME As VENDCANNOME"))
        .add(QStringLiteral("From VENDAS v"))
        .add(QStringLiteral("Left Join ACADCLIE c On c.CODIGO = v.COD_CLIENTE"))
        .add(QStringLiteral("Left Join ACADVEND vd On vd.CODIGO = v.VENDEDOR"))
        .add(QStringLiteral("Left Join ACADVEND vc On vc.CODIGO = v.GERENTE_STATUS"))
        .add(QStringLiteral("Where (v.COD_CLIENTE>=:CLIEINI And v.COD_CLIENTE<=:CLIEFIM)"))
        .add(QStringLiteral("And (v.DT_EMISSAO>=:DTINI And v.DT_EMISSAO<=:DTFIM)"))
        .add(QStringLiteral("And (v.VLRTOT_PROD <> 0 Or v.VLRTOT_SERV <> 0)"))
        .add(Selecao.bCancelada ? QStringLiteral("And v.STATUS = 'C'") : QStringLiteral("And v.STATUS = 'N'"))
        .add(QStringLiteral("Order By v.COD_CLIENTE,v.DT_EMISSAO,v.CODIGO,v.NRO_NOTA"));
}
