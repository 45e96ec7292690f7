// Whole-process start-up: from the moment the process exists to the end of the first build of the board, on
// a copy of the embedded demo database with 30 open tables, the company entered at once. The parent runs
// the measured start-up in fresh child processes and prints the median, fastest and slowest.
// Usage: bench_startup [runs] [demo.fdb]   (without a demo database, one is built from db/)
#include "benchsupport.h"
#include "clock.h"
#include "tableswindows.h"
#include "untInstalar.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {
// Milliseconds since the kernel started this process.
double sinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The process name sits in parentheses and may itself hold spaces or a closing parenthesis, so
    // splitting starts after the last one. Skipping ") " makes index 0 field 3, which puts field
    // 22 at index 19.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now{};
    // The start time in stat counts from boot with suspended time included, so it must be compared
    // with the boot-time clock; the monotonic one stops during suspend.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    // With 100 ticks a second, 12345 ticks become 123450 ms, and the result is then no finer than
    // 10 ms.
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

// The measured process: it builds the main form, lets a timer answer the company dialog, and
// prints one line with the elapsed milliseconds and the tile count for the parent to parse. Its
// exit code tells whether FormShow succeeded.
int child(int argc, char *argv[], const QString &ini)
{
    QApplication app(argc, argv);
    setAppClock(std::make_unique<Bench::ReadOnlyClock>());
    TdtmBrelvin dataModule;
    registerTablesWindows();
    TfrmPrincipal frm;
    frm.sArquivoIni = ini;
    frm.sNomeInstancia = QStringLiteral("VornBrelvin-bench-%1").arg(QCoreApplication::applicationPid());
    frm.showMaximized();
    // The user presses "Entrar" as soon as the company dialog is up.
    auto *entrar = new QTimer(&app);
    // FormShow does not return while the modal dialog is up, but timers still fire in the dialog's
    // own event loop; polling every millisecond adds little to the measured time.
    entrar->setInterval(1);
    QObject::connect(entrar, &QTimer::timeout, [entrar] {
        if (auto *dlg = qobject_cast<TfrmInstalar *>(QApplication::activeModalWidget())) {
            // Until the grid has a company row, the click waits for a later tick.
            if (dlg->DBGrid1->model()->rowCount() > 0) {
                // Stopped before the click, so that events handled during it cannot press the
                // button a second time.
                entrar->stop();
                dlg->botao_Entrar->click();
            }
        }
    });
    entrar->start();
    // Queued so that FormShow runs once the event loop has started, since the exit call below has
    // an effect only on a running loop.
    QTimer::singleShot(0, &frm, [&frm] {
        const bool ok = frm.FormShow();
        // Handles the events still pending after the build, so that their cost falls within the
        // printed time.
        QCoreApplication::processEvents();
        std::printf("%.1f %lld\n", sinceProcessStart(), static_cast<long long>(frm.tiles().size()));
        std::fflush(stdout);
        QCoreApplication::exit(ok ? 0 : 1);
    });
    return QApplication::exec();
}
} // namespace

int main(int argc, char *argv[])
{
    // Decided before any application object exists, because a process may have only one: the child
    // needs a QApplication, the parent just a QCoreApplication.
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0) {
        Bench::offscreen();
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    // At least one run, so the summary has a sample even when 0 is asked for.
    const int runs = std::max(1, Bench::intArg(argc, argv, 1, 9));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("VORN.FDB"));
    const QString demo = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QCoreApplication::applicationDirPath() + QStringLiteral("/demo/VORN.FDB");
    if (QFile::exists(demo)) {
        QFile::copy(demo, db);
    } else {
        const QString src = QStringLiteral(VORN_SOURCE_DIR);
        const int rc = QProcess::execute(QStringLiteral("bash"), {src + QStringLiteral("/db/build-db.sh"), db,
                                                                  QStringLiteral("--demo-dir"), dir.path(),
                                                                  src + QStringLiteral("/db/schema.sql"),
                                                                  src + QStringLiteral("/db/demo.sql")});
        if (rc != 0) return 1;
    }
    // A copied file keeps the permissions of its source, which may be read-only, while the inserts
    // below need to write.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The block closes this connection and destroys the data module before the first child
        // starts.
        TdtmBrelvin dm;
        Bench::connect(dm, db);
        TQuery ins(dm.ConnBrelvin);
        ins.add(QStringLiteral(
            "UPDATE OR INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,STATUS,CLIENTE)"));
        // Matching on the code updates a table already in the demo data instead of failing on a
        // duplicate, so tables 1 to 30 end up open either way.
        ins.add(
            QStringLiteral("VALUES (:C, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 1, 'E', 1) MATCHING (CODIGO)"));
        for (int i = 1; i <= 30; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.execSql();
        }
        dm.ConnBrelvin.close();
    }
    const QString ini = dir.filePath(QStringLiteral("VornBrelvin.ini"));
    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[VORN1]\nDatabase=%1\n").arg(db).toUtf8());
    }

    std::vector<double> ms;
    long long tiles = 0;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), ini});
        // False also when the child could not be started or is still running after 60 seconds; one
        // failed run ends the benchmark without a summary.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "start-up run %d failed: %s\n", i, p.readAllStandardError().constData());
            return 1;
        }
        // A line such as "812.4 30" splits into the milliseconds and the tile count; the count
        // printed at the end is that of the last run.
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
        ms.push_back(out.value(0).toDouble());
        tiles = out.value(1).toLongLong();
    }
    std::printf("start-up to the built board (%lld tiles): %s   (%d runs)\n", tiles,
                Bench::medianRange(ms).c_str(), runs);
    return 0;
}
