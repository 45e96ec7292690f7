// Rebuild of the table board with 300 open tables on an embedded copy of the test template, on the offscreen
// platform unless another is chosen. Prints the median, fastest and slowest of the rebuilds, with and without
// the event processing that lays out and paints the new tiles. Usage: bench_board [template.fdb] [rebuilds]
#include "benchsupport.h"
#include "clock.h"
#include "untGlobais.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
void report(const char *what, const std::vector<double> &ms)
{
    std::printf("%-44s %s   (%zu rebuilds)\n", what, Bench::medianRange(ms).c_str(), ms.size());
}
} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    setAppClock(std::make_unique<Bench::ReadOnlyClock>());
    const int rebuilds = std::max(3, Bench::intArg(argc, argv, 2, 21));
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;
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
        ins.add(QStringLiteral(
            "INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"));
        ins.add(QStringLiteral("VALUES (:C, :H, :H, :G, :O, :S, 1)"));
        const QDateTime agora = QDateTime::currentDateTime();
        const char *status[] = {"E", "E", "R", "I", "S"};
        for (int i = 1; i <= 300; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.setParam(QStringLiteral("H"), agora.addSecs(-60 * i));
            ins.setParam(QStringLiteral("G"), 1 + i % 12);
            ins.setParam(QStringLiteral("O"),
                         i % 3 ? QStringLiteral("sem cebola, perto da janela") : QString());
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
        build.push_back(Bench::elapsedMs(t));
        QCoreApplication::processEvents();
        shown.push_back(Bench::elapsedMs(t));
    }
    std::printf("board of %lld tiles, %d per row\n", static_cast<long long>(frm.tiles().size()),
                frm.iColCount);
    report("CriarMesas", build);
    report("CriarMesas + layout and paint", shown);
    return 0;
}
