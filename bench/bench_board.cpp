// Rebuild of the table board with 300 open tables on an embedded copy of the test template, on the offscreen
// platform unless another is chosen: a minute after the last rebuild (every elapsed time changes), and after a
// table near the top closed or opened (every tile after it shows another table). Prints median and p90 of the
// rebuilds, with and without the event processing that lays out and paints the tiles.
// Usage: bench_board [template.fdb] [rebuilds]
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

int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    const QDateTime agora = QDateTime::currentDateTime();
    setAppClock(std::make_unique<FixedClock>(agora));
    const auto minutoDepois = [] {
        auto &relogio = static_cast<FixedClock &>(appClock());
        relogio.set(relogio.now().addSecs(60));
    };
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
    const auto criar = [&frm] { frm.CriarMesas(); };
    Bench::boardRebuilds("CriarMesas, a minute later", rebuilds, criar, minutoDepois);
    Bench::boardRebuilds("CriarMesas, table 1 closed or opened again", rebuilds, criar, [&] {
        Bench::exec(dm.ConnBrelvin, QStringLiteral("UPDATE MESA2 SET CODIGO=IIF(CODIGO=1,897,1) "
                                                   "WHERE CODIGO IN (1,897)"));
        minutoDepois();
    });
    std::printf("board of %lld tiles, %d per row\n", static_cast<long long>(frm.tiles().size()),
                frm.iColCount);
    return 0;
}
