/*
 * Runs the two device actions behind the order entry: printing a table's ticked lines as
 * production tickets, and taking one weight from the scale. Printing first marks the table in
 * MESA2, then reads its ticked lines with each product's group printer and gives every line a
 * TfrmImprimirItens of its own, stopping at the first one that can't be printed. The weighing
 * turns a single number from the scale into either a quantity or a code with its message. Both
 * tell the user what failed through dialogs() and hand the caller a plain result.
 */
#include "tickets.h"

#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "pedido.h"
#include "untImprimirItens.h"
#include "untdtmBrelvin.h"

#include <cmath>

namespace {

// Writes status "I" and the time of this call, then commits at once, so the mark stands whatever
// becomes of the tickets afterwards.
void marcaMesaNaCozinha(TConnection &conn, int iCodMesa)
{
    TQuery q(conn);
    q.add(QStringLiteral("UPDATE MESA2 SET"))
        .add(QStringLiteral("STATUS=:STATUS,HORA_ULTIMO=:HORA_ULTIMO"))
        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
    q.setParam(QStringLiteral("STATUS"), QStringLiteral("I"));
    q.setParam(QStringLiteral("HORA_ULTIMO"), appClock().now());
    q.setParam(QStringLiteral("CODIG"), iCodMesa);
    q.execSql();
    conn.commitIfOpen();
}

bool impressaoDesligada(TConnection &conn)
{
    TQuery q(conn);
    q.add(QStringLiteral("SELECT")).add(QStringLiteral("IMPRESSORA_INSTALADA"));
    q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
    q.open();
    // Only an exact "N" turns printing off; with another value there the tickets go ahead.
    return q.field(QStringLiteral("IMPRESSORA_INSTALADA")).asString() == QLatin1String("N");
}

// The line under the cursor of the order-line list loses its mark, as the order entry has always done before
// it reports a group without printer. Only a cursor on this table's lines counts: the shared list may stand
// on another table's.
void desmarcaLinhaDoCursor(TConnection &conn, int iCodMesa)
{
    // This is the query the order window's grid shows, so nothing here may move its cursor.
    TQuery &lines = dtmBrelvin().qryMesaItem;
    if (!lines.active() || lines.isEmpty() || lines.currentRow() < 0)
        return;
    // The shared query could have been opened with other columns; without these three the line
    // can't be identified.
    if (lines.fieldIndex(QStringLiteral("IMPRIMIR")) < 0 ||
        lines.fieldIndex(QStringLiteral("CODIGO_MESA")) < 0 ||
        lines.fieldIndex(QStringLiteral("SEQ_PRODUTO")) < 0)
        return;
    if (lines.field(QStringLiteral("CODIGO_MESA")).asInteger() != iCodMesa ||
        lines.field(QStringLiteral("IMPRIMIR")).asString() != QLatin1String("S"))
        return;
    TPedido(conn, iCodMesa).marcarLinha(lines.field(QStringLiteral("SEQ_PRODUTO")).asInteger(), false);
    // marcarLinha changed the database only; this puts the same blank into the row already on the
    // screen, without reading the list again.
    lines.setValue(QStringLiteral("IMPRIMIR"), QString(QLatin1String("")));
}

} // namespace

int ImprimirItensProducao(int iCodMesa)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    int impressos = 0;
    try {
        // Comes before the checks below, so the table gets its status even where printing is off
        // or no line is ticked.
        marcaMesaNaCozinha(conn, iCodMesa);
        if (impressaoDesligada(conn) || iCodMesa <= 0)
            return 0;

        TQuery linhas(conn);
        // The LEFT JOIN keeps a product without a group in the result, with an empty printer, so
        // that it is reported below instead of being passed over silently.
        linhas.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("I.SEQ_PRODUTO,"))
            .add(QStringLiteral("P.CODIGO AS CODPRD,"))
            .add(QStringLiteral("G.IMPRESSORA,G.CODIGO AS CODGRP"))
            .add(QStringLiteral("FROM MESA_ITEM2 I"))
            .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO=I.COD_PRODUTO"))
            .add(QStringLiteral("LEFT JOIN ACADGPRD G ON G.CODIGO=P.GRUPO"))
            .add(QStringLiteral("WHERE I.CODIGO_MESA=:CODIGO_MES AND I.IMPRIMIR='S'"));
        linhas.setParam(QStringLiteral("CODIGO_MES"), iCodMesa);
        linhas.open();
        if (linhas.isEmpty()) {
            dialogs().warning(QStringLiteral("Nenhum item selecionado para/Imprimir"));
            return 0;
        }

        for (linhas.first(); !linhas.eof(); linhas.next()) {
            const QString impressora = linhas.field(QStringLiteral("IMPRESSORA")).asString().trimmed();
            if (impressora.isEmpty()) {
                // Product 12 of group 3 reads "00012/003".
                const QString msg =
                    QStringLiteral("Impressora não selecionada no cadastro de grupo") +
                    QStringLiteral("\r\n") + QStringLiteral("Produto/Grupo: ") + u'"' +
                    FormatFloat(QStringLiteral("00000"), linhas.field(QStringLiteral("CODPRD")).asInteger()) +
                    u'/' +
                    FormatFloat(QStringLiteral("000"), linhas.field(QStringLiteral("CODGRP")).asInteger()) +
                    u'"';
                desmarcaLinhaDoCursor(conn, iCodMesa);
                dialogs().error(msg);
                // Lines after this one are not tried. With three ticked lines and the second
                // lacking a printer, the answer is 1.
                return impressos;
            }
            // A new ticket for each line, so its queries and fields start fresh; both numbers must
            // be set before print() opens the queries.
            TfrmImprimirItens ticket;
            ticket.iCodMesa = iCodMesa;
            ticket.iSeqProduto = linhas.field(QStringLiteral("SEQ_PRODUTO")).asInteger();
            QString erro;
            if (!ticket.print(impressora, &erro)) {
                dialogs().error(erro);
                return impressos;
            }
            ++impressos;
        }
    } catch (const EDatabaseError &e) {
        // The count still holds the tickets printed before the database failed.
        dialogs().error(e.message());
    }
    return impressos;
}

TLeituraBalanca LerPesoBalanca(const ScaleSettings &settings, int timeoutMs)
{
    TLeituraBalanca r;
    SerialScale scale(settings);
    const double leitura = scale.readWeight(timeoutMs);
    // Asked before the number is looked at, since a port failure has its own text. The caller gets
    // the same code as for a silent scale.
    if (!scale.lastError().isEmpty()) {
        // The port itself failed: the platform's reason says more than "nothing received".
        dialogs().error(scale.lastError());
        r.iCodigo = ScaleSilent;
        return r;
    }
    // The codes are negative whole numbers, so a real weight can't match one: 1.25 gives 1 and
    // 0.35 gives 0, and both fall to the default branch.
    const int codigo = static_cast<int>(std::trunc(leitura));
    switch (codigo) {
    case ScaleOverload:
        dialogs().error(QStringLiteral("Sobrecarga de Peso"));
        break;
    case ScaleSilent:
        dialogs().error(QStringLiteral("Peso não foi recebido"));
        break;
    case ScaleNegative:
        dialogs().error(QStringLiteral("Balança com Peso Negativo"));
        break;
    case ScaleUnstable:
        dialogs().error(QStringLiteral("Balança Instável"));
        break;
    default:
        // A reading of 0.0004 becomes 0 with code 0, which still counts as a successful reading.
        r.rPeso = leitura < 0.001 ? 0 : leitura;
        return r;
    }
    r.iCodigo = codigo;
    return r;
}
