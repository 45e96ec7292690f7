// Lists and the database's oldest transactions. 1) A customer search typed a keystroke at a time in the pick
// list's statement, read on demand (its first screenful per keystroke), beside the floors measured in the
// same run: the same statement prepared once and run through the client library in a transaction of its own,
// the read-write snapshot lists used to read in and the read-only read-committed one they read in now, and
// those two transactions' start and commit alone. 2) A list left open half read while another workstation
// commits 1,500 transactions: the database's oldest active and oldest snapshot as they go, for the list as it
// reads now and for the same list held in a read-write snapshot, as lists were read before. Through the test
// server when VORN_TEST_FB_* describe one (./test.sh exports them), else on an embedded copy of the template.
// Usage: bench_snapshot [template.fdb] [customers] [keystroke rounds]
#include "benchsupport.h"
#include "dbquery.h"
#include "dbstatement.h"
#include "testdb.h"
#include "untdtmBrelvin.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

using Bench::exec;

namespace {

const QStringList kNomes = {"ANA",     "ANTONIO", "BEATRIZ", "BRUNO", "CARLA",  "CARLOS", "DANIEL",
                            "EDUARDO", "FABIO",   "HELENA",  "JOAO",  "JOSE",   "LUCAS",  "MARCOS",
                            "MARIA",   "MARTA",   "PAULO",   "PEDRO", "RAFAEL", "SANDRA"};

void clientes(TConnection &conn, int n)
{
    exec(conn,
         QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 2; BEGIN WHILE (i <= %1) DO BEGIN "
                        "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, CIDADE, UF) VALUES (:i, %2 || ' ' "
                        "|| :i, 'CLIENTE ' || :i, 'SANTOS', 'SP'); i = i + 1; END END")
             .arg(n + 1)
             .arg(Bench::decodeWords(QStringLiteral(":i * 7"), kNomes)));
    exec(conn, QStringLiteral("SET STATISTICS INDEX IX_ACADCLIE_NOME"));
}

struct Oldest
{
    qint64 active = 0;
    qint64 snapshot = 0;
    qint64 next = 0;
};

// Read afresh at every call: each open of a select on the monitoring tables takes a transaction of its own.
Oldest oldest(TConnection &conn)
{
    TQuery q(conn);
    q.setSql(
        QStringLiteral("SELECT MON$OLDEST_ACTIVE AS OAT, MON$OLDEST_SNAPSHOT AS OST, MON$NEXT_TRANSACTION "
                       "AS NXT FROM MON$DATABASE"));
    q.open();
    return {q.field(QStringLiteral("OAT")).asLargeInt(), q.field(QStringLiteral("OST")).asLargeInt(),
            q.field(QStringLiteral("NXT")).asLargeInt()};
}

// The newest transaction of `attachment`: a list's, right after it opened.
qint64 newestOf(TConnection &conn, qint64 attachment)
{
    TQuery q(conn);
    q.setSql(QStringLiteral(
        "SELECT MAX(MON$TRANSACTION_ID) AS T FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID=:A"));
    q.setParam(QStringLiteral("A"), attachment);
    q.open();
    return q.field(QStringLiteral("T")).asLargeInt();
}

// Another workstation commits 1,500 transactions, one small write each, while `listTransaction` stays open;
// the oldest active and oldest snapshot are printed every 300.
void outraEstacao(TConnection &other, qint64 listTransaction, const char *como)
{
    std::printf("%s: the list's transaction %lld\n", como, listTransaction);
    TQuery w(other);
    w.setSql(QStringLiteral("UPDATE ACADCLIE SET FANTASIA=:F WHERE CODIGO=:C"));
    for (int i = 1; i <= 1500; ++i) {
        w.setParam(QStringLiteral("F"), QStringLiteral("ALTERADO %1").arg(i));
        w.setParam(QStringLiteral("C"), 2 + i % 1000);
        w.execSql();
        if (i % 300 == 0) {
            const Oldest o = oldest(other);
            std::printf(
                "  after %4d commits elsewhere: oldest active %7lld (%s), oldest snapshot %7lld (%s), "
                "next %7lld\n",
                i, o.active, o.active > listTransaction ? "moved past the list" : "held at the list",
                o.snapshot, o.snapshot > listTransaction ? "moved past the list" : "held at the list",
                o.next);
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString templ = Bench::templatePath(argc, argv);
    const int n = Bench::intArg(argc, argv, 2, 20000);
    const int rodadas = Bench::intArg(argc, argv, 3, 60);
    qputenv("VORN_TEST_TEMPLATE", templ.toLocal8Bit());

    QTemporaryDir dir;
    TConnectionParams params;
    TConnectionParams admin;
    const bool servidor = TestServer::available();
    if (servidor) {
        params = TestServer::freshDatabase();
        admin = TestServer::asAdmin(params);
    } else {
        params.database = dir.filePath(QStringLiteral("bench.fdb"));
        if (!QFile::copy(templ, params.database)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
            return 1;
        }
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        admin = params;
    }
    std::printf(
        "%s, %d customers\n",
        servidor ? "through the test server on 127.0.0.1"
                 : qPrintable(QStringLiteral("embedded (no test server: %1)").arg(TestServer::skipReason())),
        n);

    {
        TConnection preparo(QStringLiteral("preparo"));
        preparo.configure(admin);
        preparo.open();
        clientes(preparo, n);
    }
    TdtmBrelvin dm;
    TConnection &conn = dm.ConnBrelvin;
    conn.configure(params);
    conn.open();

    // 1) Per keystroke.
    TQuery &lista = dm.qryClientes;
    const int pagina = TQuery::kLinhasPorLeitura;
    lista.setFetchOnDemand(pagina);
    const QStringList teclas = {QStringLiteral("M%"), QStringLiteral("MA%"), QStringLiteral("MAR%"),
                                QStringLiteral("MARI%"), QStringLiteral("MARIA%")};
    dm.GetClienteByField(QStringLiteral("NOME"), teclas.first());
    const QString sql = lista.sqlText();
    lista.close();

    // The floors: the statement as the list sent it, prepared once, its first screenful read in a transaction
    // of its own of either kind; and the transactions alone. Measured in turn with the list, keystroke by
    // keystroke, so that what else runs on the machine weighs on all alike.
    TConnection piso(QStringLiteral("piso"));
    piso.configure(params);
    piso.open();
    TStatement st(piso.attachment(), piso.readTransaction(), sql);
    QHash<QString, QVariant> valores;
    const auto leitura = [&](Fb::Tpb tpb, bool ler) {
        return Bench::timeMs([&] {
            Fb::Handle trans = Fb::startTransaction(piso.attachment(), tpb);
            if (ler) {
                st.execute(trans, valores);
                QVariantList row;
                for (int i = 0; i < pagina && st.fetch(trans, row); ++i) {
                }
                st.closeCursor();
            }
            Fb::commit(trans);
        });
    };
    std::vector<double> tecla, antes, agora, soAntes, soAgora;
    for (int r = 0; r < rodadas + 2; ++r)
        for (const QString &t : teclas) {
            valores.insert(QStringLiteral("PESQ"), t);
            valores.insert(QStringLiteral("PREFIXO"), QString(t).remove(u'%'));
            const double g = leitura(Fb::Tpb::ReadCommittedReadOnly, true);
            const double ms = Bench::timeMs([&] { dm.GetClienteByField(QStringLiteral("NOME"), t); });
            if (lista.rowCount() == 0) {
                std::fprintf(stderr, "the search \"%s\" found nobody\n", qPrintable(t));
                return 1;
            }
            const double a = leitura(Fb::Tpb::Snapshot, true);
            const double sa = leitura(Fb::Tpb::Snapshot, false);
            const double sg = leitura(Fb::Tpb::ReadCommittedReadOnly, false);
            if (r < 2) continue; // the first rounds warm the caches
            tecla.push_back(ms);
            antes.push_back(a);
            agora.push_back(g);
            soAntes.push_back(sa);
            soAgora.push_back(sg);
        }
    lista.close();
    std::printf("\"MARIA\" typed a keystroke at a time, first %d rows of each, %d keystrokes:\n", pagina,
                int(tecla.size()));
    std::printf("  %-58s %s\n", "the pick list's query, read on demand:", Bench::medianP90(tecla).c_str());
    std::printf("  %-58s %s\n",
                "floor, read-only read-committed transaction (lists now):", Bench::medianP90(agora).c_str());
    std::printf("  %-58s %s\n",
                "floor, read-write snapshot transaction (lists before):", Bench::medianP90(antes).c_str());
    std::printf("  %-58s %s\n",
                "start and commit alone, read-only read-committed:", Bench::medianP90(soAgora).c_str());
    std::printf("  %-58s %s\n",
                "start and commit alone, read-write snapshot:", Bench::medianP90(soAntes).c_str());
    std::fflush(stdout);

    // 2) A list left open, half read.
    TConnection outra(QStringLiteral("outra-estacao"));
    outra.configure(admin);
    outra.open();
    const qint64 anexo = conn.attachmentId();
    {
        dm.GetClienteByField(QStringLiteral("NOME"), QStringLiteral("M%"));
        lista.fetchMore(QModelIndex());
        outraEstacao(outra, newestOf(outra, anexo), "a list open, half read, as lists read now");
        if (!lista.canFetchMore(QModelIndex())) {
            std::fprintf(stderr, "the list was read to its end too soon\n");
            return 1;
        }
        const int linhas = lista.recordCount();
        std::printf("  the list then read on to its end: %d rows\n", linhas);
        lista.close();
    }
    {
        // The same list held as lists were read before: its cursor in a read-write snapshot of its own.
        const qint64 anexoPiso = piso.attachmentId();
        Fb::Handle trans = piso.startOwn(Fb::Tpb::Snapshot);
        valores.insert(QStringLiteral("PESQ"), QStringLiteral("M%"));
        valores.insert(QStringLiteral("PREFIXO"), QStringLiteral("M"));
        st.execute(trans, valores);
        QVariantList row;
        for (int i = 0; i < 2 * pagina && st.fetch(trans, row); ++i) {
        }
        outraEstacao(outra, newestOf(outra, anexoPiso), "the same list in a read-write snapshot (before)");
        st.closeCursor();
        piso.endOwn(trans, true);
    }
    const Oldest fim = oldest(outra);
    std::printf("both lists closed: oldest active %lld, oldest snapshot %lld, next %lld\n", fim.active,
                fim.snapshot, fim.next);
    return 0;
}
