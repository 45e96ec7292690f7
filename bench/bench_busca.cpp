// The "Meio" and "Fim" searches over 100,000 products and 100,000 customers: the first screenful of the list
// for a fragment found in most names, in a few and in none, typed into the customer pick list and asked of the
// data module as every list asks it; the first search of a column, which reads it whole, and the memory the
// columns take; a search right after another attachment renamed a row. Each figure beside the floor measured
// in the same run through a bare QSqlQuery: the pattern's statement that answered before (reading its first
// screenful) and the statement that now reads the screenful by code. Prints medians and p90.
// Usage: bench_busca [template.fdb] [rows]
#include "benchsupport.h"
#include "buscafragmento.h"
#include "dbquery.h"
#include "untConsCliente.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <unistd.h>
#include <vector>

using Bench::exec;

namespace {

// Product names as a large menu has them (about 200 products share each dish word), customer names of a first
// name, two surnames and the code, as a large delivery register has them.
void dados(TdtmBrelvin &dm, int n)
{
    TConnection &conn = dm.ConnBrelvin;
    const QString produto = Bench::menuProductName();
    exec(conn, QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                              "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, COD_BARRA, "
                              "REFERENCIA) VALUES (:i, %2, 1, 5 + MOD(:i, 90), MOD(:i, 7) - 1, "
                              "'789' || LPAD(:i, 10, '0'), 'R' || :i); i = i + 1; END END")
                   .arg(n)
                   .arg(produto));
    const QString cliente = Bench::customerName();
    exec(conn, QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 2; BEGIN WHILE (i <= %1) DO BEGIN "
                              "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, ENDERECO, NUMERO, BAIRRO, CIDADE, UF, "
                              "FONE, CPF) VALUES (:i, %2, 'CLIENTE ' || :i, 'RUA DAS FLORES', MOD(:i, 2000), "
                              "'CENTRO', 'SANTOS', 'SP', '(13) 3' || LPAD(:i, 7, '0'), LPAD(:i, 11, '0')); "
                              "i = i + 1; END END")
                   .arg(n + 1)
                   .arg(cliente));
    exec(conn, QStringLiteral("SET STATISTICS INDEX IX_ACADCLIE_NOME"));
    exec(conn, QStringLiteral("SET STATISTICS INDEX IX_ACADPROD_NOME"));
}

// Resident memory of the process, in MB.
double residente()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> campos = f.readAll().split(' ');
    return campos.size() > 1 ? campos[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// A statement prepared once and run again `vezes` times, reading at most `linhas` rows each time.
std::vector<double> piso(TdtmBrelvin &dm, const QString &sql, const QHash<QString, QVariant> &params, int linhas,
                         int vezes)
{
    std::vector<double> ms;
    QSqlQuery q(dm.ConnBrelvin.database());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (int i = 0; i < vezes; ++i) {
        ms.push_back(Bench::timeMs([&] {
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                q.bindValue(u':' + it.key(), it.value());
            q.exec();
            int r = 0;
            while (r < linhas && q.next())
                ++r;
            q.finish();
        }));
    }
    return ms;
}

struct Caso
{
    const char *tabela;
    const char *campo;
    const char *padrao;
    const char *tipo;
};

bool busca(TdtmBrelvin &dm, const Caso &c)
{
    const QString campo = QString::fromLatin1(c.campo), padrao = QString::fromUtf8(c.padrao);
    return qstrcmp(c.tabela, "ACADPROD") == 0 ? dm.GetProdutoByField(campo, padrao)
                                              : dm.GetClienteByField(campo, padrao);
}

TQuery &lista(TdtmBrelvin &dm, const Caso &c)
{
    return qstrcmp(c.tabela, "ACADPROD") == 0 ? dm.qryProdutos : dm.qryClientes;
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreen();
    QApplication app(argc, argv);
    const int n = Bench::intArg(argc, argv, 2, 100000);
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;
    const double carga = Bench::timeMs([&] { dados(dm, n); });
    std::printf("%d products and %d customers loaded in %.1f s\n", n, n, carga / 1000);
    const int pagina = TQuery::kLinhasPorLeitura;
    dm.qryProdutos.setFetchOnDemand(pagina);
    dm.qryClientes.setFetchOnDemand(pagina);

    // The first fragment search of each column reads it whole.
    std::printf("\nfirst search of a column (reads it whole):\n");
    for (const Caso &c : {Caso{"ACADPROD", "NOME", "%ZZZ%", ""}, Caso{"ACADCLIE", "NOME", "%ZZZ%", ""},
                          Caso{"ACADCLIE", "FANTASIA", "%ZZZ%", ""}}) {
        const double antes = residente();
        const double ms = Bench::timeMs([&] { busca(dm, c); });
        std::printf("  %s.%-9s %8.1f ms, resident memory +%.1f MB\n", c.tabela, c.campo, ms, residente() - antes);
    }
    std::printf("  values held for the three columns: %.1f MB\n",
                double(dm.buscaFragmento()->memoria()) / (1 << 20));

    const Caso casos[] = {
        {"ACADPROD", "NOME", "%A%", "common"},         {"ACADPROD", "NOME", "%GRELHA%", "common"},
        {"ACADPROD", "NOME", "%1234%", "rare"},        {"ACADPROD", "NOME", "%ZZZ%", "absent"},
        {"ACADPROD", "NOME", "%1234", "rare"},         {"ACADPROD", "NOME", "%ZZZ", "absent"},
        {"ACADCLIE", "NOME", "%S%", "common"},         {"ACADCLIE", "NOME", "%SILVA%", "common"},
        {"ACADCLIE", "NOME", "%1234%", "rare"},        {"ACADCLIE", "NOME", "%ZZZ%", "absent"},
        {"ACADCLIE", "NOME", "%SILVA", "absent"},      {"ACADCLIE", "NOME", "%1234", "rare"},
        {"ACADCLIE", "FANTASIA", "%1234%", "rare"},
    };
    // The codes in order alone, with the question for changes, on values of their own.
    TBuscaFragmento soMemoria(dm.ConnBrelvin);
    std::printf("\nfirst screenful (%d rows) from the data module, 30 runs each; of which the codes in order "
                "from memory; the floor of the page read by code; before: the pattern's statement:\n",
                pagina);
    for (const Caso &c : casos) {
        std::vector<double> ms;
        TQuery &q = lista(dm, c);
        QString sqlPagina;
        QHash<QString, QVariant> paramsPagina;
        dm.ConnBrelvin.setObserver([&](const TConnection::Run &r) {
            if (r.sql.contains(QLatin1String("CODIGO IN (")) && r.sql.contains(QLatin1String(" LIKE "))) {
                sqlPagina = r.sql;
                paramsPagina = r.params;
            }
        });
        for (int i = 0; i < 30; ++i)
            ms.push_back(Bench::timeMs([&] { busca(dm, c); }));
        dm.ConnBrelvin.setObserver(nullptr);
        const int linhas = q.rowCount();
        const int achados = q.recordCount();
        q.close();
        if (linhas != std::min(pagina, achados)) {
            std::fprintf(stderr, "%s: the first screenful held %d rows\n", c.padrao, linhas);
            return 1;
        }
        const QString campo = QString::fromLatin1(c.campo);
        const QString antes = QStringLiteral("SELECT CODIGO, %1 FROM %2 WHERE %1 LIKE CAST(:PESQ AS VARCHAR(200)) "
                                             "ORDER BY %1")
                                  .arg(campo, QString::fromLatin1(c.tabela));
        const std::vector<double> chaoAntes = piso(dm, antes, {{QStringLiteral("PESQ"), QString::fromUtf8(c.padrao)}},
                                                   pagina, 5);
        const std::vector<double> chaoPagina = piso(dm, sqlPagina, paramsPagina, pagina, 30);
        QString texto = QString::fromUtf8(c.padrao).mid(1);
        const auto forma = texto.endsWith(u'%') ? TBuscaFragmento::Forma::Meio : TBuscaFragmento::Forma::Fim;
        if (forma == TBuscaFragmento::Forma::Meio) texto.chop(1);
        soMemoria.busca(QString::fromLatin1(c.tabela), campo, texto, forma); // reads the column
        std::vector<double> memoria;
        for (int i = 0; i < 30; ++i)
            memoria.push_back(Bench::timeMs(
                [&] { soMemoria.busca(QString::fromLatin1(c.tabela), campo, texto, forma); }));
        std::printf("  %s.%-8s %-8s %-6s %6d matches\n      now %s\n      codes in order %s\n      floor %s\n"
                    "      before %s\n",
                    c.tabela, c.campo, c.padrao, c.tipo, achados, Bench::medianP90(ms).c_str(),
                    Bench::medianP90(memoria).c_str(), Bench::medianP90(chaoPagina).c_str(),
                    Bench::medianP90(chaoAntes).c_str());
    }

    // Another attachment renames a customer before each search: the search reads that row again.
    {
        TConnection outra(QStringLiteral("outra"));
        outra.configure(dm.ConnBrelvin.params());
        outra.open();
        TQuery u(outra);
        u.setSql(QStringLiteral("UPDATE ACADCLIE SET NOME = :N WHERE CODIGO = :C"));
        std::vector<double> ms;
        const Caso c{"ACADCLIE", "NOME", "%SILVA%", ""};
        for (int i = 0; i < 30; ++i) {
            u.setParam(QStringLiteral("N"), QStringLiteral("RENOMEADO SILVA %1").arg(i));
            u.setParam(QStringLiteral("C"), 1000 + i);
            u.execSql();
            ms.push_back(Bench::timeMs([&] { busca(dm, c); }));
        }
        dm.qryClientes.close();
        std::printf("\n\"%%SILVA%%\" after another attachment renamed a customer: %s (%lld rows read again in "
                    "all)\n",
                    Bench::medianP90(ms).c_str(), dm.buscaFragmento()->linhasRelidas());
    }

    // The pick list, "Meio" chosen, a fragment typed a keystroke at a time.
    {
        TfrmConsCliente w;
        w.show();
        QCoreApplication::processEvents();
        for (QRadioButton *r : w.findChildren<QRadioButton *>())
            if (r->text() == QLatin1String("&Meio")) r->click();
        QLineEdit *e = w.findChild<QLineEdit *>(QStringLiteral("EditPesquisa"));
        std::vector<double> ms;
        for (int vez = 0; vez < 5; ++vez)
            for (const char *palavra : {"SILVA", "1234", "ZZZ"}) {
                e->clear();
                for (const char *c = palavra; *c; ++c)
                    ms.push_back(Bench::timeMs([&] {
                        QTest::keyClick(e, *c);
                        QCoreApplication::processEvents();
                    }));
            }
        std::printf("customer pick list, \"SILVA\", \"1234\" and \"ZZZ\" typed with Meio: %s per keystroke\n",
                    Bench::medianP90(ms).c_str());
        w.reject();
    }
    return 0;
}
