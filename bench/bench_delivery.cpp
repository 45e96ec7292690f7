// Rebuild of the delivery board with 300 open deliveries, and of the dispatch control with 300 sales on their
// way, on an embedded copy of the test template, on the offscreen platform unless another is chosen. Prints
// the median, fastest and slowest of the rebuilds, with and without the event processing that lays out and
// paints the new tiles. Usage: bench_delivery [template.fdb] [rebuilds]
#include "benchsupport.h"
#include "clock.h"
#include "untControle.h"
#include "untEntregas.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {
void report(const char *what, const std::vector<double> &ms)
{
    std::printf("%-44s %s   (%zu rebuilds)\n", what, Bench::medianRange(ms).c_str(), ms.size());
}

// Processor time of this thread: on a machine shared with other work the wall clock also counts their turns.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void medir(const char *nome, int rebuilds, const std::function<void()> &rebuild)
{
    rebuild(); // warm-up
    QCoreApplication::processEvents();
    std::vector<double> build, shown, cpu;
    for (int i = 0; i < rebuilds; ++i) {
        QElapsedTimer t;
        t.start();
        const double inicio = cpuMs();
        rebuild();
        build.push_back(Bench::elapsedMs(t));
        QCoreApplication::processEvents();
        shown.push_back(Bench::elapsedMs(t));
        cpu.push_back(cpuMs() - inicio);
    }
    report(nome, build);
    report((QByteArray(nome) + " + layout and paint").constData(), shown);
    report((QByteArray(nome) + " + layout and paint, CPU").constData(), cpu);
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
            ins.setParam(QStringLiteral("N"), QStringLiteral("ENTREGADOR %1").arg(i));
            ins.execSql();
        }
        ins.clearSql();
        ins.add(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, ENDERECO) VALUES (:C, :N, :E)"));
        for (int i = 2; i <= 301; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.setParam(QStringLiteral("N"), QStringLiteral("CLIENTE %1").arg(i));
            ins.setParam(QStringLiteral("E"), QStringLiteral("RUA DAS FLORES, %1").arg(i));
            ins.execSql();
        }
        ins.clearSql();
        ins.add(QStringLiteral("INSERT INTO MESA2 (CODIGO) VALUES (898)"));
        ins.execSql();
        ins.clearSql();
        ins.add(QStringLiteral(
            "INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"));
        ins.add(QStringLiteral("VALUES (:C, :H, :H, :G, :O, :S, :K)"));
        const QDateTime agora = QDateTime::currentDateTime();
        const char *status[] = {"D", "D", "S", "I", "D"};
        for (int i = 1; i <= 300; ++i) {
            ins.setParam(QStringLiteral("C"), 898 + i);
            ins.setParam(QStringLiteral("H"), agora.addSecs(-60 * i));
            ins.setParam(QStringLiteral("G"), 1 + i % 12);
            ins.setParam(QStringLiteral("O"),
                         i % 3 ? QStringLiteral("portão azul, tocar a campainha") : QString());
            ins.setParam(QStringLiteral("S"), QString::fromLatin1(status[i % 5]));
            ins.setParam(QStringLiteral("K"), 1 + i);
            ins.execSql();
        }
        ins.clearSql();
        ins.add(
            QStringLiteral("INSERT INTO VENDAS (CODIGO,DT_EMISSAO,COD_CLIENTE,ENTREGA,VENDEDOR,VLRTOT_NOTA,"
                           "HR_SAIDA) VALUES (:C, :D, :K, 'SIM', :G, :V, :H)"));
        for (int i = 1; i <= 300; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.setParam(QStringLiteral("D"), agora.date());
            ins.setParam(QStringLiteral("K"), 1 + i);
            ins.setParam(QStringLiteral("G"), 1 + i % 12);
            ins.setParam(QStringLiteral("V"), 20.0 + i);
            ins.setParam(QStringLiteral("H"),
                         agora.addSecs(-30 * i).time().toString(QStringLiteral("hh:mm:ss")));
            ins.execSql();
        }
        dm.ConnBrelvin.commit();
    }

    {
        TfrmEntregas frm;
        frm.resize(1920, 1080);
        frm.show();
        QCoreApplication::processEvents();
        medir("CriarEntrega", rebuilds, [&frm] { frm.CriarEntrega(); });
        std::printf("delivery board of %lld tiles, %d per row\n", static_cast<long long>(frm.tiles().size()),
                    frm.iColCount);
    }
    {
        TfrmControle frm;
        frm.resize(1920, 1080);
        frm.show();
        QCoreApplication::processEvents();
        medir("CriarControle", rebuilds, [&frm] { frm.CriarControle(); });
        std::printf("dispatch control of %lld tiles, %d per row\n",
                    static_cast<long long>(frm.tiles().size()), frm.iColCount);
    }
    return 0;
}
