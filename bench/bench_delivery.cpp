// Rebuild of the delivery board with 300 open deliveries, and of the dispatch control with 300 sales on their
// way, on an embedded copy of the test template, on the offscreen platform unless another is chosen: a minute
// after the last rebuild (every elapsed time changes), and after the first delivery or sale left the board or
// came back (every tile after it shows another one). Prints median and p90 of the rebuilds, with and without
// the event processing that lays out and paints the tiles. Usage: bench_delivery [template.fdb] [rebuilds]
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

// Seeds the database copy with couriers, customers, deliveries and sales in one transaction, then
// measures two windows over it, one after the other. Each window gives Bench::boardRebuilds a
// function that rebuilds it and a function that changes the state. The change functions move the
// one application clock forward and nothing sets it back, so the second window starts at the time
// the first one reached. The row times are fixed offsets from the same starting instant, which
// keeps the seeded data and the clock consistent.
int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so the platform has to be
    // settled before that.
    Bench::offscreen();
    QApplication app(argc, argv);
    const QDateTime agora = QDateTime::currentDateTime();
    setAppClock(std::make_unique<FixedClock>(agora));
    const auto minutoDepois = [] {
        // The cast is unchecked: it holds only while the clock installed above, a FixedClock, is
        // still the application's clock.
        auto &relogio = static_cast<FixedClock &>(appClock());
        relogio.set(relogio.now().addSecs(60));
    };
    const int rebuilds = std::max(3, Bench::intArg(argc, argv, 2, 21));
    QTemporaryDir dir;
    // Declared after dir and therefore destroyed before it, so the data module is gone when the
    // temporary directory is removed.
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
        // Codes 2 to 301 are the ones that the deliveries and the sales below refer to as 1 + i.
        for (int i = 2; i <= 301; ++i) {
            ins.setParam(QStringLiteral("C"), i);
            ins.setParam(QStringLiteral("N"), QStringLiteral("CLIENTE %1").arg(i));
            ins.setParam(QStringLiteral("E"), QStringLiteral("RUA DAS FLORES, %1").arg(i));
            ins.execSql();
        }
        ins.clearSql();
        // Only the code is given for 898; the 300 deliveries follow it as 899 to 1198.
        ins.add(QStringLiteral("INSERT INTO MESA2 (CODIGO) VALUES (898)"));
        ins.execSql();
        ins.clearSql();
        ins.add(QStringLiteral(
            "INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"));
        ins.add(QStringLiteral("VALUES (:C, :H, :H, :G, :O, :S, :K)"));
        const char *status[] = {"D", "D", "S", "I", "D"};
        // The row number drives every column. For i = 7 the delivery is 905, started 7 minutes
        // before agora, with courier 8, customer 8 and status[2], "S". Over the 300 rows that
        // makes 180 "D", 60 "S" and 60 "I", and each third row gets a null string as its note.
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
            // Departures lie 30 seconds apart: sale 1 left half a minute before agora, sale 300
            // two and a half hours before.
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
        // Handles the events pending from resize and show first, so they don't fall into the first
        // measured rebuild.
        QCoreApplication::processEvents();
        const auto criar = [&frm] { frm.CriarEntrega(); };
        Bench::boardRebuilds("CriarEntrega, a minute later", rebuilds, criar, minutoDepois);
        Bench::boardRebuilds("CriarEntrega, delivery 899 closed or opened again", rebuilds, criar, [&] {
            // One statement serves both directions: 899 becomes 9999, and the next run turns 9999
            // back into 899. No delivery inserted above uses 9999, so the swap does not collide
            // with them.
            Bench::exec(dm.ConnBrelvin, QStringLiteral("UPDATE MESA2 SET CODIGO=IIF(CODIGO=899,9999,899) "
                                                       "WHERE CODIGO IN (899,9999)"));
            minutoDepois();
        });
        std::printf("delivery board of %lld tiles, %d per row\n", static_cast<long long>(frm.tiles().size()),
                    frm.iColCount);
    }
    {
        TfrmControle frm;
        frm.resize(1920, 1080);
        frm.show();
        QCoreApplication::processEvents();
        const auto criar = [&frm] { frm.CriarControle(); };
        Bench::boardRebuilds("CriarControle, a minute later", rebuilds, criar, minutoDepois);
        Bench::boardRebuilds("CriarControle, sale 1 arrived or on its way again", rebuilds, criar, [&] {
            // Flips sale 1 between 'SIM' and 'ENT' on each run, leaving the other 299 sales
            // untouched.
            Bench::exec(dm.ConnBrelvin, QStringLiteral("UPDATE VENDAS SET ENTREGA=IIF(ENTREGA='SIM','ENT','SIM') "
                                                       "WHERE CODIGO=1"));
            minutoDepois();
        });
        std::printf("dispatch control of %lld tiles, %d per row\n",
                    static_cast<long long>(frm.tiles().size()), frm.iColCount);
    }
    return 0;
}
