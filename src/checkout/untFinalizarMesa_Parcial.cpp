// The partial bill: F4 prints what a table or delivery owes so far, with the payments entered, while nothing
// of the sale is recorded.
#include "untFinalizarMesa.h"

#include "Lib.h"
#include "checkoutvalores.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "inifile.h"
#include "untGlobais.h"
#include "untImprimirItensParcial.h"
#include "untMesas.h"
#include "untdtmBrelvin.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

using CheckoutValores::valor;

namespace {
const QString kCRLF = QStringLiteral("\r\n");
const QString kMaskTotal = QStringLiteral("###,###,#0.00");
constexpr int kEsperaPadrao = 10;
constexpr int kTentativas = 10;

// Seconds F4 waits for the rows of its bill that another workstation holds: [Gravacao] EsperaBloqueio of the
// configuration file, 10 by default. Keep it below the connection's answer limit, which would cut the wait.
int esperaBloqueio()
{
    const int s = TIniFile(Globais::ArquivoIni())
                      .readInteger(QStringLiteral("Gravacao"), QStringLiteral("EsperaBloqueio"), 0);
    return s > 0 ? s : kEsperaPadrao;
}

// Runs `trabalho` in a transaction of its own that waits, `segundos` in all, for rows another workstation
// holds. When that workstation wrote the same rows first, the work runs again on what it committed. False
// when the wait ran out with nothing written; any other failure is thrown, rolled back.
bool comEspera(TConnection &conn, int segundos, const std::function<void()> &trabalho)
{
    QElapsedTimer relogio;
    relogio.start();
    const qint64 limite = qint64(segundos) * 1000;
    for (int tentativa = 1;; ++tentativa) {
        const qint64 resta = std::max<qint64>(1000, limite - relogio.elapsed());
        try {
            TTransaction t(conn, int((resta + 999) / 1000));
            trabalho();
            t.commit();
            return true;
        } catch (const EDatabaseError &e) {
            // Inside a transaction somebody else opened nothing is run again.
            if (!e.podeRepetir() || conn.inTransaction()) throw;
            if (relogio.elapsed() >= limite || tentativa >= kTentativas) return false;
        }
    }
}
} // namespace

bool TfrmFinalizarMesa::GravaPagamentosParcial()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const int segundos = esperaBloqueio();
    try {
        // Only this table's payments are replaced, in one transaction: a partial bill printed at the same
        // moment on another workstation keeps its own. The same table's at the same moment: the last one
        // printed stays.
        if (comEspera(conn, segundos, [&] {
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
                    ins.setParam(QStringLiteral("SEQUENCIA"),
                                 seq.field(QStringLiteral("SEQUENCIA")).asInteger() + 1);
                    ins.setParam(QStringLiteral("NRMESA"), iNrMesa);
                    ins.setParam(QStringLiteral("VALOR"),
                                 TauxNumero::RoundABNT(
                                     cdsRecTemp.value(r, QStringLiteral("VALOR")).toDouble(), 2, 0.00001));
                    ins.setParam(QStringLiteral("MOEDA"),
                                 cdsRecTemp.value(r, QStringLiteral("MOEDA")).toInt());
                    ins.execSql();
                }
                if (EhEntrega(iNrMesa)) {
                    // Recorded or cancelled elsewhere, the delivery has no receipt to print.
                    TQuery aberta(conn);
                    aberta.add(QStringLiteral("SELECT CODIGO FROM MESA2 WHERE CODIGO=:CODIG"));
                    aberta.setParam(QStringLiteral("CODIG"), iNrMesa);
                    aberta.open();
                    if (aberta.isEmpty())
                        throw EAValidacException(
                            QStringLiteral("A entrega %1 não está mais aberta.").arg(iNrMesa));
                }
            }))
            return true;
        dialogs().error(
            QStringLiteral("Outro terminal está imprimindo a parcial da %1 e a espera de %2 s acabou.\r"
                           "Nada foi impresso: tente de novo em instantes.")
                .arg(NomeMesa(iNrMesa))
                .arg(segundos));
    } catch (const EAValidacException &e) {
        dialogs().error(e.message());
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    return false;
}

bool TfrmFinalizarMesa::MarcaEntregaNaRua()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const int segundos = esperaBloqueio();
    int marcadas = 0;
    try {
        if (comEspera(conn, segundos, [&] {
                TQuery st(conn);
                st.add(QStringLiteral("UPDATE MESA2 SET"))
                    .add(QStringLiteral("STATUS=:STATUS,HORA_ULTIMO=:HORA_ULTIMO"))
                    .add(QStringLiteral("WHERE CODIGO=:CODIG"));
                st.setParam(QStringLiteral("STATUS"), QStringLiteral("S"));
                st.setParam(QStringLiteral("HORA_ULTIMO"), appClock().now());
                st.setParam(QStringLiteral("CODIG"), iNrMesa);
                marcadas = st.execSql();
            })) {
            if (marcadas > 0) return true;
            dialogs().error(QStringLiteral("A entrega %1 não está mais aberta.").arg(iNrMesa));
            return false;
        }
        dialogs().error(QStringLiteral("Outro terminal está alterando a %1 e a espera de %2 s acabou.\r"
                                       "Ela não foi marcada Na Rua: tente de novo em instantes.")
                            .arg(NomeMesa(iNrMesa))
                            .arg(segundos));
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    return false;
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
    if (instalada == QLatin1String("N")) {
        if (EhEntrega(iNrMesa)) MarcaEntregaNaRua();
        return;
    }

    if (EhEntrega(iNrMesa)) {
        // The delivery leaves with its receipt, and only then is it on its way: a receipt that did not print
        // leaves it as it was. The payments are taken when it comes back.
        if (IMPRIMIR_TICKET() && MarcaEntregaNaRua()) reject();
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
