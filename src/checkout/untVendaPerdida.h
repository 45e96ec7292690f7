#pragma once

#include <QString>

class TConnection;

// What one attempt of a sale wrote that tells its VENDAS row apart from any other sale's: the numbers it took
// and the digest and time it recorded.
struct TMarcaVenda
{
    int iCodVenda = 0;
    int iCtaReceber = 0;
    QString sHash;
    QString sHrSaida;
};

// The connection lost while a sale was being recorded, and what the cashier is told. Before the commit
// nothing can have been recorded: the transaction dies with its attachment. When the commit's answer is what
// was lost, the sale may or may not have been recorded, and only the database can tell.
class TVendaPerdida
{
public:
    enum class Desfecho {
        Gravada,
        NaoGravada,
        // No new attachment, or the lost one still held by the server: nothing can be said yet.
        Incerta,
    };

    // After the answer to the commit of attempt `marca` was lost on attachment `anexoPerdido`: attaches
    // again, waits for the server to let the lost attachment go, and looks for the sale's row.
    static Desfecho Apura(TConnection &conn, qint64 anexoPerdido, const TMarcaVenda &marca);

    // The message of a recording whose connection was lost before its commit: `falha`, the step's own
    // message (or the connection's text itself), then the connection's text and that nothing was recorded.
    static QString AntesDaConfirmacao(const QString &falha, const QString &conexao);
    // The message when the commit's answer was lost and the sale was found not recorded, or could not be
    // looked for.
    static QString NaConfirmacao(const QString &conexao, Desfecho desfecho, int iCodVenda);
};
