// The partial bill: F4 prints what a table or delivery owes so far, with the payments entered, while nothing
// of the sale is recorded.
#include "untFinalizarMesa.h"

#include "Lib.h"
#include "checkoutvalores.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "untImprimirItensParcial.h"
#include "untdtmBrelvin.h"

#include <QLabel>
#include <QLineEdit>

using CheckoutValores::valor;

namespace {
const QString kCRLF = QStringLiteral("\r\n");
const QString kMaskTotal = QStringLiteral("###,###,#0.00");
} // namespace

bool TfrmFinalizarMesa::GravaPagamentosParcial()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    try {
        // Only this table's payments are replaced, in one transaction: a partial bill printed at the same
        // moment on another workstation keeps its own.
        TTransaction t(conn);
        TQuery q(conn);
        q.add(QStringLiteral("DELETE FROM PAGTO_MESA WHERE NRMESA=:NRMESA"));
        q.setParam(QStringLiteral("NRMESA"), iNrMesa);
        q.execSql();
        TQuery seq(conn);
        seq.add(QStringLiteral("SELECT MAX(SEQUENCIA) As SEQUENCIA"))
            .add(QStringLiteral("From PAGTO_MESA WHERE NRMESA=:NRMESA"));
        TQuery ins(conn);
        ins.add(QStringLiteral("INSERT INTO PAGTO_MESA"))
            .add(QStringLiteral("(SEQUENCIA,NRMESA,VALOR,MOEDA)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral("(:SEQUENCIA,:NRMESA,:VALOR,:MOEDA)"));
        for (int r = 0; r < cdsRecTemp.recordCount(); ++r) {
            seq.setParam(QStringLiteral("NRMESA"), iNrMesa);
            seq.open();
            ins.setParam(QStringLiteral("SEQUENCIA"), seq.field(QStringLiteral("SEQUENCIA")).asInteger() + 1);
            ins.setParam(QStringLiteral("NRMESA"), iNrMesa);
            ins.setParam(
                QStringLiteral("VALOR"),
                TauxNumero::RoundABNT(cdsRecTemp.value(r, QStringLiteral("VALOR")).toDouble(), 2, 0.00001));
            ins.setParam(QStringLiteral("MOEDA"), cdsRecTemp.value(r, QStringLiteral("MOEDA")).toInt());
            ins.execSql();
        }
        if (EhEntrega(iNrMesa)) {
            // The delivery has taken a partial payment; recorded or cancelled elsewhere, it has no row to
            // mark.
            TQuery st(conn);
            st.add(QStringLiteral("UPDATE MESA2 SET"))
                .add(QStringLiteral("STATUS=:STATUS,HORA_ULTIMO=:HORA_ULTIMO"))
                .add(QStringLiteral("WHERE CODIGO=:CODIG"));
            st.setParam(QStringLiteral("STATUS"), QStringLiteral("S"));
            st.setParam(QStringLiteral("HORA_ULTIMO"), appClock().now());
            st.setParam(QStringLiteral("CODIG"), iNrMesa);
            if (st.execSql() == 0) {
                dialogs().error(QStringLiteral("A entrega %1 não está mais aberta.").arg(iNrMesa));
                return false; // the guard rolls the payments back
            }
        }
        t.commit();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
    return true;
}

void TfrmFinalizarMesa::ImprimeParcial()
{
    if (cdsRecTemp.isEmpty()) return;
    if (Label_path->text().trimmed().isEmpty()) {
        dialogs().warning(QStringLiteral("Impressora nao Selecionada "));
        return;
    }
    confirmaEditor();
    Totaliza();
    if (!GravaPagamentosParcial()) return;

    TConnection &conn = dtmBrelvin().ConnBrelvin;
    QString instalada;
    try {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("IMPRESSORA_INSTALADA"));
        q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        instalada = q.field(QStringLiteral("IMPRESSORA_INSTALADA")).asString();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    if (instalada == QLatin1String("N")) return;

    if (EhEntrega(iNrMesa)) {
        // The delivery leaves with its receipt; the payments are taken when it comes back.
        if (IMPRIMIR_TICKET()) reject();
        return;
    }

    QString impressora;
    try {
        TQuery q(conn);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("I.SEQ_PRODUTO,"))
            .add(QStringLiteral("P.CODIGO AS CODPRD,"))
            .add(QStringLiteral("G.IMPRESSORA,G.CODIGO AS CODGRP"))
            .add(QStringLiteral("FROM MESA_ITEM2 I"))
            .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO=I.COD_PRODUTO"))
            .add(QStringLiteral("LEFT JOIN ACADGPRD G ON G.CODIGO=P.GRUPO"))
            .add(QStringLiteral("WHERE I.CODIGO_MESA=:CODIGO_MES AND I.IMPRIMIR='S'"))
            // The first line still to be printed decides the printer.
            .add(QStringLiteral("ORDER BY I.SEQ_PRODUTO"));
        q.setParam(QStringLiteral("CODIGO_MES"), iNrMesa);
        q.open();
        if (q.isEmpty()) {
            dialogs().warning(QStringLiteral("Nenhum item selecionado para/Imprimir"));
            return;
        }
        impressora = q.field(QStringLiteral("IMPRESSORA")).asString().trimmed();
        if (impressora.isEmpty()) {
            dialogs().error(
                QStringLiteral("Impressora não selecionada no cadastro de grupo") + kCRLF +
                QStringLiteral("Produto/Grupo: ") + QLatin1Char('"') +
                FormatFloat(QStringLiteral("00000"), q.field(QStringLiteral("CODPRD")).asInteger()) +
                QLatin1Char('/') +
                FormatFloat(QStringLiteral("000"), q.field(QStringLiteral("CODGRP")).asInteger()) +
                QLatin1Char('"'));
            return;
        }
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }

    TfrmImprimirItensParcial relatorio(this);
    relatorio.iCodMesa = iNrMesa;
    relatorio.lblCodMesa = LegendaParcial(iNrMesa);
    const double servicos = TauxNumero::RoundABNT(
        Valores.rVlTaxa + Valores.rVlTaxaEnt + Valores.rVlTotCouver - Valores.rVlDescTot, 2, 0.00001);
    relatorio.lblTotalServicos = FormatFloat(kMaskTotal, servicos);
    relatorio.lblTotalMesa = FormatFloat(kMaskTotal, Parcela.rVlTotGeral);
    relatorio.RLLabelQtdePessoa =
        edtDividir->text().trimmed().isEmpty() ? QStringLiteral("00") : edtDividir->text();
    relatorio.rlbValorPessoa = LbDiv->text();
    QString erro;
    bool impresso = false;
    try {
        impresso = relatorio.print(impressora, &erro);
    } catch (const EDatabaseError &e) {
        erro = e.message();
    }
    if (!impresso) dialogs().error(erro);
}

QString TfrmFinalizarMesa::LegendaParcial(int iNrMesa)
{
    return (EhEntrega(iNrMesa) ? QStringLiteral("ENTREGA ") : QStringLiteral("MESA ")) +
           FormatFloat(QStringLiteral("00"), iNrMesa);
}
