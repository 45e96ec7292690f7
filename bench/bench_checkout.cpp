// The checkout of a table of 30 lines on an embedded copy of the test template: the time from the command
// that opens it to the window shown with its totals, and the time from Enter in the amount editor to the
// instalment added. Prints medians. Usage: bench_checkout [template.fdb] [runs]
#include "benchsupport.h"
#include "untFinalizarMesa.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <vector>

using Bench::exec;

int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    const int runs = Bench::intArg(argc, argv, 2, 50);
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;
    TConnection &conn = dm.ConnBrelvin;
    conn.startTransaction();
    exec(conn, QStringLiteral("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (1, "
                              "'DINHEIRO', 'P', '01')"));
    exec(conn,
         QStringLiteral(
             "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (2, 'CARTAO', 'P', 'CC')"));
    exec(conn, QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (10, 'E', 1, 1)"));
    for (int i = 1; i <= 30; ++i)
        exec(conn,
             QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                            "VLR_UNITARIO, NOME, GARCOM) VALUES (10, %1, %1, 2, 12.35, 'ITEM %1', 1)")
                 .arg(i));
    conn.commit();

    // Opening: creation, the reads of the table and customer, the totals, the window on screen.
    std::vector<double> abrir;
    QString total;
    for (int r = 0; r < runs + 3; ++r) {
        QElapsedTimer t;
        t.start();
        auto *w = new TfrmFinalizarMesa;
        w->iNrMesa = 10;
        w->show();
        QCoreApplication::processEvents();
        const double ms = Bench::elapsedMs(t);
        if (r >= 3) abrir.push_back(ms);
        total = w->LbTotGeral->text();
        delete w;
    }

    // Payments of 0,01 until the runs are done: each Enter adds one instalment and goes back to the types.
    std::vector<double> pagar;
    TfrmFinalizarMesa w;
    w.iNrMesa = 10;
    w.show();
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) {
        std::fprintf(stderr, "window not active\n");
        return 1;
    }
    QTest::keyClick(w.edtCodClie, Qt::Key_Return);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    for (int r = 0; r < runs + 3; ++r) {
        if (QApplication::focusWidget() != w.DbgMoeda) {
            std::fprintf(stderr, "payment grid lost the focus\n");
            return 1;
        }
        QTest::keyClick(w.DbgMoeda, Qt::Key_Return);
        w.edtValorParcela->setText(QStringLiteral("0,01"));
        const int antes = w.cdsRecTemp.recordCount();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w.edtValorParcela, Qt::Key_Return);
        const double ms = Bench::elapsedMs(t);
        if (w.cdsRecTemp.recordCount() != antes + 1) {
            std::fprintf(stderr, "no instalment added\n");
            return 1;
        }
        if (r >= 3) pagar.push_back(ms);
    }

    std::printf("checkout of a table of 30 lines (total %s), %d runs\n", qPrintable(total), runs);
    std::printf("  open to window shown with totals: median %.2f ms (target < 100 ms)\n",
                Bench::median(abrir));
    std::printf("  Enter in the amount to instalment added: median %.2f ms (target < 20 ms)\n",
                Bench::median(pagar));
    return 0;
}
