/*
 * Hands out the next code of a counter and works out the charges on late instalments, both with
 * SQL on the shared connection. The two functions do not call each other, but they put the same
 * duty on the caller: what they write lasts only once the caller commits. Their rollback on
 * failure also takes away whatever the caller had written and not yet committed on that
 * connection.
 */
#include "provisorio.h"

#include "Lib.h"
#include "clock.h"
#include "dberror.h"
#include "dbquery.h"
#include "untDados.h"
#include "untdtmBrelvin.h"

#include <cmath>

namespace Provisorio {

// MST_PROX holds the last code handed out, not the next one. With 7 stored, the candidate is 8; if
// 8 and 9 already exist in the table, the function returns 10 and stores 10.
int Procura_Lancto_FD(const QString &sPrefixo, const QString &sDescricao, const QString &sCampoPrimary,
                      const QString &sNomeTabela)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    conn.startTransactionIfNone();
    try {
        TQuery q(conn);
        q.add(QStringLiteral("Select MST_PROX From ACADMEST")).add(QStringLiteral("Where MST_CADS=:MST_CAD"));
        q.setParam(QStringLiteral("MST_CAD"), sPrefixo);
        q.open();
        // A prefix without a row gets one that starts at 1, so the following call tries 2.
        if (q.isEmpty()) {
            TQuery ins(conn);
            ins.add(QStringLiteral("Insert Into ACADMEST"))
                .add(QStringLiteral("(MST_CADS,MST_DESC,MST_PROX)"))
                .add(QStringLiteral("Values"))
                .add(QStringLiteral("(:MST_CAD,:MST_DES,:MST_PRO)"));
            ins.setParam(QStringLiteral("MST_CAD"), sPrefixo);
            ins.setParam(QStringLiteral("MST_DES"), sDescricao);
            ins.setParam(QStringLiteral("MST_PRO"), 1);
            ins.execSql();
            return 1;
        }
        int n = q.field(QStringLiteral("MST_PROX")).asInteger() + 1;
        // Leaving either name blank turns the search for used codes off, and the counter simply
        // moves up by one.
        if (!sCampoPrimary.trimmed().isEmpty() && !sNomeTabela.trimmed().isEmpty()) {
            TQuery usado(conn);
            // Column and table names cannot be bound as parameters, so they are part of the SQL
            // text; only the code being tested is bound.
            usado.add(QStringLiteral("Select ") + sCampoPrimary + QStringLiteral(" From ") + sNomeTabela)
                .add(QStringLiteral("Where ") + sCampoPrimary + QStringLiteral(" =:CODI"));
            for (;;) {
                usado.setParam(QStringLiteral("CODI"), n);
                usado.open();
                if (usado.isEmpty()) break;
                ++n;
            }
        }
        // The number finally chosen is stored, skipped codes included, so the next call does not
        // walk over them again.
        TQuery upd(conn);
        upd.add(QStringLiteral("Update ACADMEST Set"))
            .add(QStringLiteral("MST_PROX=:MST_PRO"))
            .add(QStringLiteral("Where MST_CADS=:MST_CAD"));
        upd.setParam(QStringLiteral("MST_PRO"), n);
        upd.setParam(QStringLiteral("MST_CAD"), sPrefixo);
        upd.execSql();
        return n;
    } catch (const EDatabaseError &e) {
        conn.rollbackIfOpen();
        throw EAValidacException(e.message());
    }
}

// For an amount of 100.00 with a fine of 2, interest of 3 and 5 days of grace, due 15 days ago, 10
// days count as late: 2.00 fine plus 100 x 3% / 30 x 10 = 1.00 interest. The instalment stores
// 3.00 and adds 103.00 to the total.
double CalculaJurosReceberClie(int iClieIni, int iClieFim)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    conn.startTransactionIfNone();
    try {
        TQuery parc(conn);
        parc.add(QStringLiteral("Select"))
            .add(QStringLiteral("LANCTO,PARCELA,DT_VENCTO,VALOR"))
            .add(QStringLiteral("From PARCRECE"))
            .add(QStringLiteral("Where (CLIENTE>=:CLIEINI And CLIENTE<=:CLIEFIM)"))
            .add(QStringLiteral("And STATUS='ABERTA'"));
        parc.setParam(QStringLiteral("CLIEINI"), iClieIni);
        parc.setParam(QStringLiteral("CLIEFIM"), iClieFim == 0 ? iClieIni : iClieFim);
        parc.open();

        TQuery regra(conn);
        regra.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("DIAS_ATRASO,PERC_MULTA_ATRASO,PERC_JUROS_ATRASO"))
            .add(QStringLiteral("FROM PARAMETR"))
            .add(QStringLiteral("WHERE CODIGO=1"));
        regra.open();
        const int carencia = regra.field(QStringLiteral("DIAS_ATRASO")).asInteger();
        const double multa = regra.field(QStringLiteral("PERC_MULTA_ATRASO")).asFloat();
        const double juros = regra.field(QStringLiteral("PERC_JUROS_ATRASO")).asFloat();

        const QDate hoje = appClock().today();
        double total = 0;
        TQuery grava(conn);
        grava.add(QStringLiteral("Update PARCRECE Set"))
            .add(QStringLiteral("JUROS=:JURO,DIAS_ATRASO=:DIAS_ATRAS"))
            .add(QStringLiteral("Where LANCTO=:LANCT And PARCELA=:PARCEL"));
        for (parc.first(); !parc.eof(); parc.next()) {
            const double valor = parc.field(QStringLiteral("VALOR")).asFloat();
            total += valor;
            const QDate vencto = parc.field(QStringLiteral("DT_VENCTO")).asDate();
            double encargo = 0;
            qint64 atraso = 0;
            const qint64 dias = vencto.isValid() ? vencto.daysTo(hoje) : 0;
            // Grace days are taken off the count: with 5 of them, day 5 costs nothing and day 6
            // counts as one day late. A value of 9999 switches charges off. An instalment without
            // a valid date is never late, yet its amount is in the total.
            if (vencto.isValid() && vencto <= hoje && carencia != 9999 && dias > carencia) {
                atraso = dias - carencia;
                // The fine is charged once, while the interest is a rate for 30 days spread by
                // day. Rounding comes before the sum, so the total agrees with the charges stored
                // row by row.
                encargo = TauxNumero::RoundABNT(
                    multa / 100 * valor + juros / 100 * valor / 30 * static_cast<double>(atraso), 2, 0.00001);
                total += encargo;
            }
            // Instalments that are not late are written too, with zeros, which wipes a charge left
            // by an earlier calculation.
            grava.setParam(QStringLiteral("JURO"), encargo);
            grava.setParam(QStringLiteral("DIAS_ATRAS"), static_cast<int>(atraso));
            grava.setParam(QStringLiteral("LANCT"), parc.field(QStringLiteral("LANCTO")).asInteger());
            grava.setParam(QStringLiteral("PARCEL"), parc.field(QStringLiteral("PARCELA")).asString());
            grava.execSql();
        }
        return total;
    } catch (const EDatabaseError &e) {
        conn.rollbackIfOpen();
        throw EAValidacException(
            QStringLiteral("Erro ao Calcular JUROS e MULTA \"TValidNro.CalculaJurosReceberClie\"\r\n") +
            e.message());
    }
}

} // namespace Provisorio
