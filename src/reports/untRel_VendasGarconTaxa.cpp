/*
 * Supplies the rows of the delivery report, while the layout and the sums come from the base
 * class. Only sales marked as deliveries are taken, either the normal or the cancelled ones, never
 * both together.
 */
#include "untRel_VendasGarconTaxa.h"

TRel_VendasGarconTaxa::TRel_VendasGarconTaxa(const TSelecaoVendas &selecao)
    : TRelVendasPorVenda(selecao, Tipo::Entrega)
{
    // The code range keeps the parameter names CLIEINI and CLIEFIM but is compared with the seller
    // here. The seller also leads the ordering, since the lines are grouped by it; otherwise one
    // seller could get several headers and partial totals.
    Query1.add(QStringLiteral("Select"))
        .add(QStringLiteral("v.CODIGO,v.DT_EMISSAO,v.NRO_NOTA,v.VLR_ENTREGA,"))
        .add(QStringLiteral("v.VENDEDOR,v.VLRTOT_PROD,v.VLRTOT_SERV,v.VLR_IPI,"))
        .add(QStringLiteral("v.VLR_ICM,v.VLR_DESC,v.VLRENC_FIN,v.VLRTOT_NOTA,"))
        .add(QStringLiteral("v.STATUS,v.ENTREGA,"))
        .add(QStringLiteral("v.GERENTE_STATUS,v.DATA_STATUS,v.MOTIVO_CANCELAMENTO,v.USUARIO_CANCELAMENTO,"))
        .add(QStringLiteral("vd.CODIGO AS CODVEND,vd.NOME,"))
        .add(QStringLiteral("vc.NOME As VENDCANNOME"))
        .add(QStringLiteral("From VENDAS v"))
        .add(QStringLiteral("Left Join ACADVEND vd On vd.CODIGO = v.VENDEDOR"))
        .add(QStringLiteral("Left Join ACADVEND vc On vc.CODIGO = v.GERENTE_STATUS"))
        .add(QStringLiteral("Where (v.VENDEDOR>=:CLIEINI And v.VENDEDOR<=:CLIEFIM)"))
        .add(QStringLiteral("And (v.DT_EMISSAO>=:DTINI And v.DT_EMISSAO<=:DTFIM)"))
        .add(QStringLiteral("And (v.VLRTOT_PROD <> 0 Or v.VLRTOT_SERV <> 0)"))
        .add(Selecao.bCancelada ? QStringLiteral("And v.STATUS = 'C'") : QStringLiteral("And v.STATUS = 'N'"))
        .add(QStringLiteral("And v.ENTREGA = 'SIM'"))
        .add(QStringLiteral("Order By v.VENDEDOR,v.DT_EMISSAO,v.CODIGO,v.NRO_NOTA"));
}
