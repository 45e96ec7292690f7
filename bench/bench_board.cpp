// Rebuild of the table board with 300 open tables on an embedded copy of the test template, on the offscreen
// platform unless another is chosen. Prints the median, fastest and slowest of the rebuilds, with and without
// the event processing that lays out and paints the new tiles. Usage: bench_board [template.fdb] [rebuilds]
#include "clock.h"
#include "untGlobais.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// A clock that never touches the machine's.
class ReadOnlyClock : public SystemClock
{
public:
    bool setSystemTime(const QDateTime &) override { return false; }
};

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %7.1f ms   fastest %7.1f ms   slowest %7.1f ms   (%zu rebuilds)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAppClock(std::make_unique<ReadOnlyClock>());
    const QString templ = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QCoreApplication::applicationDirPath() + QStringLiteral("/../testdb/template.fdb");
    const int rebuilds = argc > 2 ? std::max(3, atoi(argv[2])) : 21;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.fdb"));
    if (!QFile::copy(templ, db)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
        return 1;
    }
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);

    TdtmBrelvin dm;
    TConnectionParams p;
    p.database = db;
    dm.ConnBrelvin.configure(p);
    dm.ConnBrelvin.open();
    {
        TQuery ins(dm.ConnBrelvin);
        dm.ConnBrelvin.startTransaction();
        ins.add(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME, TIPO_VENDEDOR) VALUES (:C, :N, 'V')"));
        for (int i = 1; i <= 12; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.setParam(QStringLiteral("N"), QStringLiteral("GARÇOM %1").arg(i));
            ins.execSql();
        }
        ins.clearSql();
        ins.add(QStringLiteral("INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"));
        ins.add(QStringLiteral("VALUES (:C, :H, :H, :G, :O, :S, 1)"));
        const QDateTime agora = QDateTime::currentDateTime();
        const char *status[] = {"E", "E", "R", "I", "S"};
        for (int i = 1; i <= 300; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.setParam(QStringLiteral("H"), agora.addSecs(-60 * i));
            ins.setParam(QStringLiteral("G"), 1 + i % 12);
            ins.setParam(QStringLiteral("O"), i % 3 ? QStringLiteral("sem cebola, perto da janela") : QString());
            ins.setParam(QStringLiteral("S"), QString::fromLatin1(status[i % 5]));
            ins.execSql();
        }
        dm.ConnBrelvin.commit();
    }

    Globais::bLiberado = false; // the window's own resizes must not rebuild while we measure
    TfrmPrincipal frm(nullptr, dir.path());
    frm.resize(1920, 1080);
    frm.show();
    QCoreApplication::processEvents();
    Globais::bLiberado = true;
    frm.iColCount = TfrmPrincipal::colunasPara(frm.frameGeometry().width());
    frm.iRowCount = TfrmPrincipal::linhasPara(frm.frameGeometry().height());
    frm.CarregarMesas();
    frm.CriarMesas(); // warm-up
    QCoreApplication::processEvents();

    std::vector<double> build, shown;
    for (int i = 0; i < rebuilds; ++i) {
        QElapsedTimer t;
        t.start();
        frm.CriarMesas();
        build.push_back(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        shown.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("board of %lld tiles, %d per row\n", static_cast<long long>(frm.tiles().size()), frm.iColCount);
    report("CriarMesas", build);
    report("CriarMesas + layout and paint", shown);
    return 0;
}
