// Sale recording. 1) One sale of 30 lines with 2 payments on an embedded copy of the test template: the time
// of F9 (the sale's transaction, the table's deletion, the drawer and print-step reads), median and p90 of
// the runs, beside the floor: the statements the sale ran, replayed on a second copy in the same state, each
// prepared once and run again. On an empty day and on a busy one (100,000 products, 20,000 stock cards of the
// sale's day), each with and without the descending index on the day's stock-card sequence, and that
// index's statement alone.
// 2) When a test server is described by VORN_TEST_FB_* (./test.sh exports it): 4 and then 8 processes
// recording the same number of sales each at the same time on one database, taking turns, and the same
// without the turn (the database without its TRAVA_GRAVACAO table, so that colliding sales run again); sales
// per second, the attempts the collisions cost and the sales that failed. Usage: bench_recording
// [template.fdb] [runs] [sales per process]
#include "benchsupport.h"
#include "clock.h"
#include "dbquery.h"
#include "dialogs.h"
#include "testdb.h"
#include "untFinalizarMesa.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using Bench::exec;

namespace {

// The bench answers no question and shows nothing.
class Silencio : public Dialogs
{
public:
    void warning(const QString &, const QString &) override {}
    void error(const QString &t, const QString &) override { erros << t; }
    void information(const QString &, const QString &) override {}
    bool confirm(const QString &, const QString &, DefaultAnswer) override { return true; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    QStringList erros;
};

// What the workstations sell: products 1 to 30 (10 and 20 among them), cash and account payments, customer 5.
void empresa(TConnection &conn)
{
    conn.startTransaction();
    exec(conn, QStringLiteral("UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = 'S' WHERE CODIGO = 1"));
    exec(conn,
         QStringLiteral(
             "UPDATE PARAMETRO3 SET CFOP_VENDA_DENTRO = '5102', CFOP_VENDA_FORA = '6102' WHERE CODIGO = 1"));
    exec(conn, QStringLiteral(
                   "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('SP', 12, 18)"));
    exec(conn,
         QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, UF, SALDO_LIMITE) VALUES (5, 'JOAO', 'SP', 0)"));
    exec(conn, QStringLiteral("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (1, "
                              "'DINHEIRO', 'P', 'S')"));
    exec(conn, QStringLiteral("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (3, "
                              "'CREDIARIO', 'A', 'S')"));
    for (int p = 1; p <= 30; ++p)
        exec(conn, QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) "
                                  "VALUES (%1, 'PROD %1', 'UN', 'P', 100000)")
                       .arg(p));
    conn.commit();
}

// The mesa of a sale, written before the window opens.
void mesa(TConnection &conn)
{
    conn.startTransaction();
    exec(conn, QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (10, 'E', 1, 5)"));
    for (int i = 1; i <= 30; ++i)
        exec(conn,
             QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                            "VLR_UNITARIO, NOME, GARCOM) VALUES (10, %1, %1, 2, 12.35, 'ITEM %1', 1)")
                 .arg(i));
    conn.commit();
}

// The day the sales of the bench are recorded on (the fixed clock's, after the closing hour).
const QDate kDiaVenda(2026, 12, 15);

// A copy of the template at `destino` with the company's set-up; on a busy day also 100,000 products and
// 20,000 stock cards already recorded on the sale's day; without the index on the day's sequence when asked.
bool prepara(const QString &templ, const QString &destino, bool movimentado, bool comIndice)
{
    if (!QFile::copy(templ, destino)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
        return false;
    }
    QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner);
    TConnection conn(QStringLiteral("preparo-dia"));
    TConnectionParams params;
    params.database = destino;
    conn.configure(params);
    conn.open();
    empresa(conn);
    if (movimentado) {
        conn.startTransaction();
        exec(conn,
             QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 31; BEGIN WHILE (I <= 100000) DO BEGIN "
                            "INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) VALUES "
                            "(:I, 'PRODUTO ' || :I, 'UN', 'P', 1000); I = I + 1; END END"));
        // The day's earlier sales: their stock cards, over the products, in sequence.
        exec(conn,
             QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
                            "INSERT INTO FICHAEST (DATA, SEQUENCIA, PRODUTO, TIPO, QUANTIDADE, "
                            "CODIGO_TIPO, SALDO_ATUALIZADO, DOCTO_FISCAL, SALDO_ATUALIZADO_FISCAL) "
                            "VALUES ('%1', :I, MOD(:I * 7919, 100000) + 1, 'VD', 1, :I / 3 + 1, 999, '', 0); "
                            "I = I + 1; END END")
                 .arg(kDiaVenda.toString(Qt::ISODate)));
        conn.commit();
    }
    if (!comIndice) {
        conn.startTransaction();
        exec(conn, QStringLiteral("DROP INDEX IX_FICHAEST_DATA_SEQ_DESC"));
        conn.commit();
    }
    conn.close();
    return true;
}

int embutido(const QString &templ, int runs, bool movimentado, bool comIndice)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.fdb"));
    if (!prepara(templ, base, movimentado, comIndice)) return 1;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, base)) return 1;
    TConnection &conn = dm.ConnBrelvin;
    // The floor: a second copy that goes through the same statements, each sale's replayed there with every
    // statement prepared once and run again, in the sale's transactions.
    QTemporaryDir dirPiso;
    const QString copia = dirPiso.filePath(QStringLiteral("piso.fdb"));
    if (!QFile::copy(base, copia)) return 1;
    QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
    TConnection outra(QStringLiteral("piso"));
    TConnectionParams params;
    params.database = copia;
    outra.configure(params);
    outra.open();
    Bench::Floor floor(outra);
    std::vector<TConnection::Run> rodadas;

    std::vector<double> tempos, pisos;
    int comandos = 0;
    const int preparadosAntes = conn.statementsPrepared();
    for (int r = 0; r < runs + 3; ++r) {
        mesa(conn);
        mesa(outra);
        TfrmFinalizarMesa w;
        w.iNrMesa = 10;
        w.FormShow();
        w.Cliente.iCodClie = 5;
        w.cdsRecTemp.appendRecord({1, appClock().today(), 1, 500.0, QString(), 5, QStringLiteral("PAGA")});
        w.cdsRecTemp.appendRecord({2, appClock().today(), 3, 241.0, QString(), 5, QStringLiteral("ABERTA")});
        w.Totaliza();
        w.btnGravaVenda->setEnabled(true);
        rodadas.clear();
        conn.setObserver([&rodadas](const TConnection::Run &run) { rodadas.push_back(run); });
        const double ms = Bench::timeMs([&] { w.btnGravaVendaClick(); });
        conn.setObserver(nullptr);
        if (w.bErro) {
            std::fprintf(stderr, "the sale was not recorded\n");
            return 1;
        }
        const double piso = floor.replay(rodadas);
        if (r >= 3) { // the first runs warm the caches
            tempos.push_back(ms);
            pisos.push_back(piso);
            comandos = static_cast<int>(rodadas.size());
        }
    }
    // The stock cards of the day the sales added to, so that a busy day shows it was one.
    TQuery fichas(conn);
    fichas.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM FICHAEST WHERE DATA=:DAT"));
    fichas.setParam(QStringLiteral("DAT"), kDiaVenda);
    fichas.open();
    // The statement the index serves, alone, through the client library.
    const TConnection::Run maximo{
        QStringLiteral("Select Max(SEQUENCIA) As SEQUENCIA From FICHAEST Where DATA=:DAT"),
        {{QStringLiteral("DAT"), kDiaVenda}},
        false,
        true};
    std::vector<double> maximos;
    for (int i = 0; i < 203; ++i) {
        const double ms = floor.read(maximo);
        if (i >= 3) maximos.push_back(ms * 1000.0);
    }
    std::printf("embedded, %s day (%d stock cards of the day at the end), %s the day's descending index:\n"
                "  sale of 30 lines, 2 payments: %s; floor %s (%d statements, %d prepared over %d sales; "
                "median, p90 over %d runs)\n"
                "  the day's MAX(SEQUENCIA) alone (floor): median %.1f us, p90 %.1f us\n",
                movimentado ? "busy" : "empty", fichas.field(QStringLiteral("N")).asInteger(),
                comIndice ? "with" : "without", Bench::medianP90(tempos).c_str(),
                Bench::medianP90(pisos).c_str(), comandos, conn.statementsPrepared() - preparadosAntes,
                runs + 3, runs, Bench::median(maximos), Bench::p90(maximos));
    std::fflush(stdout);
    return 0;
}

int servidor(const QString &worker, int processos, int vendas, bool comVez)
{
    if (!TestServer::available()) {
        std::printf("server: skipped (%s)\n", qPrintable(TestServer::skipReason()));
        return 0;
    }
    const TConnectionParams params = TestServer::freshDatabase();
    {
        TConnection conn(QStringLiteral("preparo"));
        conn.configure(TestServer::asAdmin(params));
        conn.open();
        empresa(conn);
        if (!comVez) {
            conn.startTransaction();
            exec(conn, QStringLiteral("DROP TABLE TRAVA_GRAVACAO"));
            conn.commit();
        }
        conn.close();
    }
    QElapsedTimer t;
    t.start();
    std::vector<QProcess *> lista;
    for (int p = 0; p < processos; ++p) {
        auto *proc = new QProcess;
        proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc->start(worker, {params.database, QString::number(params.port), QString::number(p),
                             QString::number(vendas)});
        lista.push_back(proc);
    }
    int repeticoes = 0;
    int maior = 0;
    int falhas = 0;
    int paradas = 0;
    for (QProcess *proc : lista) {
        proc->waitForFinished(-1);
        const QList<QByteArray> saida = proc->readAllStandardOutput().trimmed().split(' ');
        if (saida.value(0) != "ok") ++paradas;
        repeticoes += saida.value(1).toInt();
        maior = std::max(maior, saida.value(2).toInt());
        falhas += saida.value(3).toInt();
        delete proc;
    }
    const double s = t.nsecsElapsed() / 1e9;
    const int total = processos * vendas;
    std::printf(
        "server, %s: %d processes x %d sales (each 2 lines, 2 payments, with the table's setup): %.1f s, "
        "%.1f sales/s, %d attempts beyond the first (%.2f per sale), at most %d attempts for one sale, "
        "%d sales failed, %d processes stopped\n",
        comVez ? "taking turns" : "without turns", processos, vendas, s, total / s, repeticoes,
        double(repeticoes) / total, maior, falhas, paradas);
    std::fflush(stdout);
    return falhas || paradas ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    setAppClock(std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 15), QTime(14, 0))));
    setDialogs(std::make_unique<Silencio>());
    const QString templ = Bench::templatePath(argc, argv);
    const int runs = Bench::intArg(argc, argv, 2, 30);
    qputenv("VORN_TEST_TEMPLATE", templ.toLocal8Bit());
    const int vendas = Bench::intArg(argc, argv, 3, 50);
    for (const bool movimentado : {false, true})
        for (const bool comIndice : {false, true})
            if (const int r = embutido(templ, runs, movimentado, comIndice)) return r;
    int r = 0;
    for (const bool comVez : {true, false})
        for (const int processos : {4, 8})
            r |= servidor(QStringLiteral(VORN_RECORDING_WORKER), processos, vendas, comVez);
    return r;
}
