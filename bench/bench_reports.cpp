// The analytic customer report over a month of 10,000 sales of 3 items (one item in four with an add-on), 200
// customers: reading its rows, laying out every page, the print preview up to its first page on screen, and
// the PDF file; the synthetic report over the same sales beside it. Prints medians of a few runs.
// Usage: bench_reports [template.fdb] [sales] [runs]
#include "benchsupport.h"
#include "dbquery.h"
#include "untRel_VendasCli.h"
#include "untRel_VendasClisint.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <cstdio>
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

struct Tempos
{
    std::vector<double> leitura, disposicao, previa, pdf;
    int linhas = 0, paginas = 0;
};

template <class Relatorio> Tempos mede(int vezes, const QString &pasta)
{
    Tempos t;
    for (int i = 0; i < vezes; ++i) {
        Relatorio r(novembro());
        t.leitura.push_back(Bench::timeMs([&] { r.prepara(); }));
        t.linhas = r.Query1.recordCount();
        ReportLayout l;
        t.disposicao.push_back(Bench::timeMs([&] { l = layoutReport(r.relatorio); }));
        t.paginas = static_cast<int>(l.pages.size());
        // The preview is on screen with its first page once its event loop runs.
        QElapsedTimer relogio;
        double ateAPrimeira = 0;
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
                vigia.stop();
                QApplication::processEvents();
                ateAPrimeira = Bench::elapsedMs(relogio);
                d->reject();
            }
        });
        vigia.start(0);
        relogio.start();
        r.visualiza(nullptr);
        t.previa.push_back(ateAPrimeira);
        QString erro;
        t.pdf.push_back(Bench::timeMs([&] { r.salvaPdf(pasta + QStringLiteral("/r.pdf"), &erro); }));
    }
    // The reading alone: prepara() read and laid out.
    for (size_t i = 0; i < t.leitura.size(); ++i)
        t.leitura[i] -= t.disposicao[i];
    return t;
}

void mostra(const char *nome, const Tempos &t)
{
    std::printf("%s: %d rows, %d pages\n", nome, t.linhas, t.paginas);
    std::printf("  rows read                     %s\n", Bench::medianRange(t.leitura).c_str());
    std::printf("  every page laid out           %s\n", Bench::medianRange(t.disposicao).c_str());
    std::printf("  preview, first page on screen %s\n", Bench::medianRange(t.previa).c_str());
    std::printf("  PDF file                      %s\n", Bench::medianRange(t.pdf).c_str());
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
    mostra("analytic report", mede<TRel_VendasCli>(vezes, dir.path()));
    mostra("synthetic report", mede<TRel_VendasClisint>(vezes, dir.path()));
    return 0;
}
