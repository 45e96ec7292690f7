// One workstation of the several-workstations run: records a number of sales, one after the other, on a
// database of the test server. Each sale is its own table (numbers apart from the other workstations') with
// 2 of product 10 and 1 of product 20, paid 25,00 in cash and 10,00 on customer 5's account.
// Usage: recording_worker host:path port workstation sales
// The account comes from VORN_TEST_FB_USER / VORN_TEST_FB_PASSWORD. Prints
// "ok <attempts beyond the first> <most attempts of one sale> <sales that failed>"; a failed sale is reported
// on standard error, the others go on, and the exit code is 1 when any failed.
#include "clock.h"
#include "dberror.h"
#include "recordingdialogs.h"
#include "untFinalizarMesa.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: recording_worker host:path port workstation sales\n");
        return 2;
    }
    setAppClock(std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 15), QTime(14, 0))));
    auto rec = std::make_unique<RecordingDialogs>();
    RecordingDialogs *dlg = rec.get();
    setDialogs(std::move(rec));

    TdtmBrelvin dm;
    TConnectionParams p;
    p.database = QString::fromLocal8Bit(argv[1]);
    p.port = atoi(argv[2]);
    p.userName = qEnvironmentVariable("VORN_TEST_FB_USER");
    p.password = qEnvironmentVariable("VORN_TEST_FB_PASSWORD");
    const int estacao = atoi(argv[3]);
    const int vendas = atoi(argv[4]);
    int repeticoes = 0;
    int maior = 0;
    int falhas = 0;
    try {
        dm.ConnBrelvin.configure(p);
        dm.ConnBrelvin.open();
        for (int i = 0; i < vendas; ++i) {
            const int nr = 1 + estacao * 200 + i;
            {
                TTransaction tr(dm.ConnBrelvin);
                TQuery q(dm.ConnBrelvin);
                q.setSql(QStringLiteral(
                    "INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (:C, 'E', 1, 5)"));
                q.setParam(QStringLiteral("C"), nr);
                q.execSql();
                q.setSql(QStringLiteral(
                    "INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                    "VLR_UNITARIO, NOME, GARCOM) VALUES (:C, :S, :P, :Q, :U, 'X', 1)"));
                for (const auto &[seq, prod, qtd, unit] :
                     {std::tuple{1, 10, 2.0, 10.0}, std::tuple{2, 20, 1.0, 15.0}}) {
                    q.setParam(QStringLiteral("C"), nr);
                    q.setParam(QStringLiteral("S"), seq);
                    q.setParam(QStringLiteral("P"), prod);
                    q.setParam(QStringLiteral("Q"), qtd);
                    q.setParam(QStringLiteral("U"), unit);
                    q.execSql();
                }
                tr.commit();
            }
            TfrmFinalizarMesa w;
            w.iNrMesa = nr;
            w.FormShow();
            w.Cliente.iCodClie = 5;
            w.cdsRecTemp.appendRecord(
                {1, QDate(2026, 12, 15), 1, 25.0, QString(), 5, QStringLiteral("PAGA")});
            w.cdsRecTemp.appendRecord(
                {2, QDate(2026, 12, 15), 3, 10.0, QString(), 5, QStringLiteral("ABERTA")});
            w.Totaliza();
            w.btnGravaVenda->setEnabled(true);
            dlg->clear();
            w.btnGravaVendaClick();
            if (w.bErro || !dlg->last().startsWith(QStringLiteral("Venda Finalizada: "))) {
                std::fprintf(stderr, "workstation %d, sale %d: %s\n", estacao, i,
                             qPrintable(dlg->texts().join(QStringLiteral(" | "))));
                ++falhas;
            }
            repeticoes += w.iTentativas - 1;
            maior = std::max(maior, w.iTentativas);
        }
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "workstation %d: %s\n", estacao, qPrintable(e.message()));
        return 1;
    }
    std::printf("ok %d %d %d\n", repeticoes, maior, falhas);
    return falhas ? 1 : 0;
}
