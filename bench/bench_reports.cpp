// The analytic customer report over a month of 10,000 sales of 3 items (one item in four with an add-on), 200
// customers: reading its rows, laying out every page, the print preview up to its first page on screen, and
// the PDF file; the synthetic report over the same sales beside it. Prints medians of a few runs.
// Usage: bench_reports [template.fdb] [sales] [runs]
#include "benchsupport.h"
#include "dbquery.h"
#include "reportpreview.h"
#include "untRel_VendasCli.h"
#include "untRel_VendasClisint.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <vector>

using Bench::exec;

namespace {

void vendas(TdtmBrelvin &dm, int n)
{
    TConnection &conn = dm.ConnBrelvin;
    exec(conn, QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 2; BEGIN WHILE (i <= 200) DO BEGIN "
                              "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA) VALUES (:i, 'CLIENTE ' || :i, "
                              "'RESTAURANTE DO CLIENTE ' || :i); i = i + 1; END END"));
    exec(conn, QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 40) DO BEGIN "
                              "INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO) VALUES (:i, "
                              "'PRODUTO DO CARDAPIO NUMERO ' || :i, 'UN', 'P'); i = i + 1; END END"));
    exec(conn, QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (1, 'CARLOS DA SILVA')"));
    exec(conn, QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (2, 'PEDRO SOUZA')"));
    exec(conn,
         QStringLiteral(
             "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE s INTEGER; BEGIN WHILE (i <= %1) DO BEGIN "
             "INSERT INTO VENDAS (CODIGO, DT_EMISSAO, COD_CLIENTE, VENDEDOR, ENTREGA, STATUS, NRO_NOTA, "
             "VLRTOT_PROD, VLRTOT_SERV, VLRTOT_NOTA, VLR_DESC, VLRENC_FIN, VLR_ENTREGA) VALUES (:i, "
             "DATEADD(MOD(:i, 30) DAY TO DATE '2026-11-01'), MOD(:i, 200) + 1, MOD(:i, 2) + 1, "
             "IIF(MOD(:i, 3) = 0, 'SIM', 'NAO'), 'N', :i, 60, 0, 64.5, 1.5, 4.5, 0); "
             "s = 1; WHILE (s <= 3) DO BEGIN "
             "INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, VLR_UNITARIO, "
             "VLR_TOTAL, VLR_DESCONTO_FINAL, VLRENC_FIN_TOTAL) VALUES (:i, :s, MOD(:i * 3 + :s, 40) + 1, 2, "
             "10, 20, 0.5, 2); "
             "IF (MOD(:i * 3 + :s, 4) = 0) THEN INSERT INTO VENDA_ADICIONAL (ID_ADICIONAL, COD_MESA, "
             "SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, VLR_UNITARIO, VLR_TOTAL) VALUES (:i * 3 + :s, :i, "
             ":s, 40, 1, 2.5, 2.5); s = s + 1; END i = i + 1; END END")
             .arg(n));
}

TSelecaoVendas novembro()
{
    TSelecaoVendas s;
    s.sDataIni = QStringLiteral("01/11/26");
    s.sDataFim = QStringLiteral("30/11/26");
    return s;
}

// CPU time of this process: on a machine shared with other work, what the report itself costs.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Wall-clock and CPU times of one step over the runs.
struct Medida
{
    std::vector<double> relogio, cpu;
    template <class F> void mede(F &&f)
    {
        const double antes = cpuMs();
        relogio.push_back(Bench::timeMs(f));
        cpu.push_back(cpuMs() - antes);
    }
    void mostra(const char *oque) const
    {
        std::printf("  %-30s wall %s   cpu median %8.1f ms\n", oque, Bench::medianRange(relogio).c_str(),
                    Bench::median(cpu));
    }
};

template <class Relatorio> void mede(const char *nome, int vezes, const QString &pasta)
{
    Medida leitura, disposicao, previa, pdf;
    int linhas = 0, paginas = 0;
    for (int i = 0; i < vezes; ++i) {
        Relatorio r(novembro());
        // Reading alone: the query as the report opens it.
        leitura.mede([&] {
            r.Query1.close();
            r.Query1.setParam(QStringLiteral("CLIEINI"), 1);
            r.Query1.setParam(QStringLiteral("CLIEFIM"), 999999);
            r.Query1.setParam(QStringLiteral("DTINI"), QDate(2026, 11, 1));
            r.Query1.setParam(QStringLiteral("DTFIM"), QDate(2026, 11, 30));
            r.Query1.open();
            linhas = r.Query1.recordCount();
        });
        ReportLayout l;
        disposicao.mede([&] { l = layoutReport(r.relatorio); });
        paginas = static_cast<int>(l.pages.size());
        // From "Gerar" to the preview on screen with its first page, once its event loop runs.
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<ReportPreview *>(QApplication::activeModalWidget())) {
                vigia.stop();
                QApplication::processEvents();
                d->reject();
            }
        });
        vigia.start(0);
        previa.mede([&] { r.visualiza(nullptr); });
        QString erro;
        pdf.mede([&] { r.salvaPdf(pasta + QStringLiteral("/r.pdf"), &erro); });
    }
    std::printf("%s: %d rows, %d pages\n", nome, linhas, paginas);
    leitura.mostra("rows read");
    disposicao.mostra("every page laid out");
    previa.mostra("Gerar to the preview shown");
    pdf.mostra("PDF file (read, laid out)");
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    const int n = Bench::intArg(argc, argv, 2, 10000);
    const int vezes = Bench::intArg(argc, argv, 3, 3);
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;
    const double carga = Bench::timeMs([&] { vendas(dm, n); });
    std::printf("%d sales of 3 items loaded in %.1f s\n", n, carga / 1000);
    mede<TRel_VendasCli>("analytic report", vezes, dir.path());
    mede<TRel_VendasClisint>("synthetic report", vezes, dir.path());
    return 0;
}
