// 10,000 parameterised single-row selects through the program's query class against the same through a bare
// QSqlQuery prepared for each select, and against the floor: the statement prepared once and run again. On an
// embedded copy of the test template. Usage: bench_query [template.fdb] [count]
#include "benchsupport.h"
#include "untdtmBrelvin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const char *kSql = "SELECT CODIGO, NOME, PRECOVENDA_TELA FROM ACADPROD WHERE CODIGO=:CODIG";

double perSecond(qint64 ns, int n)
{
    return n / (static_cast<double>(ns) / 1e9);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = Bench::intArg(argc, argv, 2, 10000);
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;
    {
        TQuery ins(dm.ConnBrelvin);
        ins.add(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, PRECOVENDA_TELA) VALUES (:C, :N, :P)"));
        dm.ConnBrelvin.startTransaction();
        for (int i = 1; i <= 100; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.setParam(QStringLiteral("N"), QStringLiteral("PRODUTO %1").arg(i));
            ins.setParam(QStringLiteral("P"), i * 1.25);
            ins.execSql();
        }
        dm.ConnBrelvin.commit();
    }

    double checksum = 0;
    QElapsedTimer t;
    // Warm-up, so both runs meet the same caches.
    for (int i = 0; i < 200; ++i) {
        TQuery q(dm.ConnBrelvin);
        q.add(QString::fromLatin1(kSql));
        q.setParam(QStringLiteral("CODIG"), 1 + i % 100);
        q.open();
    }

    t.start();
    TQuery &q = dm.qryAux;
    q.clearSql();
    q.add(QString::fromLatin1(kSql));
    for (int i = 0; i < n; ++i) {
        q.setParam(QStringLiteral("CODIG"), 1 + i % 100);
        q.open();
        checksum += q.field(QStringLiteral("PRECOVENDA_TELA")).asFloat();
    }
    const qint64 ours = t.nsecsElapsed();

    QSqlDatabase sdb = dm.ConnBrelvin.database();
    t.restart();
    for (int i = 0; i < n; ++i) {
        // Prepared per select, as a statement must be to see other workstations' commits.
        QSqlQuery b(sdb);
        b.setForwardOnly(true);
        b.prepare(QString::fromLatin1(kSql));
        b.bindValue(QStringLiteral(":CODIG"), 1 + i % 100);
        b.exec();
        b.next();
        checksum -= b.value(2).toDouble();
    }
    const qint64 bare = t.nsecsElapsed();

    // The floors: the same statement prepared once and run again, through Qt's driver (which keeps reading
    // the snapshot of its first run) and through the client library in the connection's read transaction.
    QSqlQuery once(sdb);
    once.setForwardOnly(true);
    once.prepare(QString::fromLatin1(kSql));
    t.restart();
    for (int i = 0; i < n; ++i) {
        once.bindValue(QStringLiteral(":CODIG"), 1 + i % 100);
        once.exec();
        once.next();
        checksum += 0 * once.value(2).toDouble();
    }
    const qint64 prepared = t.nsecsElapsed();
    once.finish();

    Bench::Floor floor(dm.ConnBrelvin);
    TConnection::Run run{QString::fromLatin1(kSql), {}, false, true};
    double floorMs = 0;
    for (int i = 0; i < n; ++i) {
        run.params.insert(QStringLiteral("CODIG"), 1 + i % 100);
        floorMs += floor.read(run);
    }
    const qint64 client = static_cast<qint64>(floorMs * 1e6);

    std::printf("selects: %d (checksum %.2f)\n", n, checksum);
    std::printf("TQuery (shared query, reopened):       %8.1f ms  %8.0f/s  %6.1f us/select\n", ours / 1e6,
                perSecond(ours, n), ours / 1e3 / n);
    std::printf("bare QSqlQuery prepared per select:    %8.1f ms  %8.0f/s  %6.1f us/select\n", bare / 1e6,
                perSecond(bare, n), bare / 1e3 / n);
    std::printf("floor, QSqlQuery prepared once:        %8.1f ms  %8.0f/s  %6.1f us/select\n", prepared / 1e6,
                perSecond(prepared, n), prepared / 1e3 / n);
    std::printf("floor, client library prepared once:   %8.1f ms  %8.0f/s  %6.1f us/select\n", client / 1e6,
                perSecond(client, n), client / 1e3 / n);
    std::printf("TQuery / floor (Qt, client library):   %8.2f x  %6.2f x\n",
                static_cast<double>(ours) / prepared, static_cast<double>(ours) / client);
    return 0;
}
