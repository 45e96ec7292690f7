#pragma once

#include "dbconnection.h"

#include <QString>

// The turn of this workstation to record a sale. Every workstation running this program records its sales one
// after the other: before its sale's transaction starts it takes the row of TRAVA_GRAVACAO through an
// attachment of its own, and it gives the row back by rolling that transaction back once the sale has been
// committed or has failed. The engine hands the row to the waiting workstations in the order they asked for
// it, and since the row is never committed a waiter goes on without an update conflict; its sale then starts
// after the previous sale's commit and sees the counters that sale left.
//
// The queue only spares the retries: programs that do not take the row (the back office) still collide with a
// sale, which then runs again, and a database without the table records sales without the queue.
class TFilaGravacao
{
public:
    enum class Resultado {
        Vez,      // the row is ours until sai()
        SemFila,  // no queue on this database (no table, no right, no attachment): record without it
        Esgotado, // another workstation kept the row beyond the wait allowed
    };

    // The queue of the database `params` names. One per process.
    static TFilaGravacao &instancia();

    // Waits at most `segundos` (whole seconds: the engine's lock time-out counts in seconds) for the row.
    Resultado entra(const TConnectionParams &params, int segundos);
    // Gives the row back. Safe to call when the row is not held.
    void sai();
    // The attachment's reason when entra() answered SemFila.
    QString motivo() const { return m_motivo; }

    // Seconds a recording waits for its turn: [Gravacao] EsperaVez of the configuration file, 20 by default.
    static int esperaConfigurada();

    ~TFilaGravacao();

private:
    TFilaGravacao() = default;
    bool anexa(const TConnectionParams &params);
    void desanexa();

    unsigned int m_banco = 0;     // isc_db_handle
    unsigned int m_transacao = 0; // isc_tr_handle
    QString m_anexado;            // the database of m_banco
    QString m_motivo;
};
