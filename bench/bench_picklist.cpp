// The customer pick list over 100,000 customers: the time from creating the window to its first screenful
// shown, the time of each further screenful read as the grid is scrolled down, and a search typed in it, each
// beside the floor of the database measured in the same run (the same statement prepared once and executed
// again, reading the same rows through a bare QSqlQuery). Then the customer registration over the same
// customers: the name search typed a keystroke at a time, "Inicio" and "Meio", and the similar names shown
// while a new name is typed. Prints medians and p90. Usage: bench_picklist [template.fdb] [customers]
#include "benchsupport.h"
#include "dbquery.h"
#include "untCadClientes.h"
#include "untConsCliente.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <vector>

using Bench::exec;

namespace {

// Names of a first name out of 40, a surname out of 50, a second surname out of 50 and the code: some two
// thousand customers share each first name, as in a large delivery register. Stored in code order, which is
// not name order.
void clientes(TdtmBrelvin &dm, int n)
{
    TConnection &conn = dm.ConnBrelvin;
    const QString nome = Bench::customerName();
    exec(conn,
         QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 2; BEGIN WHILE (i <= %1) DO BEGIN "
                        "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, ENDERECO, NUMERO, BAIRRO, CIDADE, UF, "
                        "FONE, CPF) VALUES (:i, %2, 'CLIENTE ' || :i, 'RUA DAS FLORES', MOD(:i, 2000), "
                        "'CENTRO', 'SANTOS', 'SP', '(13) 3' || LPAD(:i, 7, '0'), LPAD(:i, 11, '0')); "
                        "i = i + 1; END END")
             .arg(n + 1)
             .arg(nome));
    exec(conn, QStringLiteral("SET STATISTICS INDEX IX_ACADCLIE_NOME"));
}

// The statement the list opens with, prepared once and executed again, reading `linhas` rows each time.
std::vector<double> piso(TdtmBrelvin &dm, const QString &sql, const QString &padrao, int linhas, int vezes)
{
    std::vector<double> ms;
    QSqlQuery q(dm.ConnBrelvin.database());
    q.setForwardOnly(true);
    q.prepare(sql);
    QElapsedTimer t;
    for (int i = 0; i < vezes; ++i) {
        t.start();
        q.bindValue(QStringLiteral(":PESQ"), padrao);
        if (sql.contains(QLatin1String(":PREFIXO")))
            q.bindValue(QStringLiteral(":PREFIXO"), QString(padrao).remove(u'%'));
        q.exec();
        int r = 0;
        while (r < linhas && q.next())
            ++r;
        ms.push_back(Bench::elapsedMs(t));
    }
    return ms;
}

void linha(const char *oque, const std::vector<double> &v, const std::vector<double> &chao)
{
    std::printf("%-44s %s   | floor %s\n", oque, Bench::medianP90(v).c_str(), Bench::medianP90(chao).c_str());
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
    const double carga = Bench::timeMs([&] { clientes(dm, n); });
    std::printf("register: %d customers loaded in %.1f s\n", n, carga / 1000);

    TQuery &q = dm.qryClientes;
    const int pagina = TQuery::kLinhasPorLeitura;

    // The statements as the list sends them, for the floor: the opening one and a "starts with" search.
    q.setFetchOnDemand(pagina);
    dm.GetClienteByField(QStringLiteral("NOME"), QStringLiteral("%"));
    const QString sqlAbertura = q.sqlText();
    dm.GetClienteByField(QStringLiteral("NOME"), QStringLiteral("MARIA S%"));
    const QString sqlInicio = q.sqlText();
    dm.GetClienteByField(QStringLiteral("NOME"), QStringLiteral("%SILVA%"));
    const QString sqlMeio = q.sqlText();
    q.close();
    q.setFetchAll();

    {
        // What opening cost when the list read every customer at once.
        std::vector<double> v;
        for (int i = 0; i < 3; ++i) {
            v.push_back(
                Bench::timeMs([&] { dm.GetClienteByField(QStringLiteral("NOME"), QStringLiteral("%")); }));
        }
        std::printf("every customer read at once (before):         median %8.2f ms (%d rows)\n",
                    Bench::median(v), q.recordCount());
        q.close();
    }

    const std::vector<double> chaoAbertura = piso(dm, sqlAbertura, QStringLiteral("%"), pagina, 30);
    const std::vector<double> chaoPaginas = piso(dm, sqlAbertura, QStringLiteral("%"), pagina * 20, 10);
    const std::vector<double> chaoInicio = piso(dm, sqlInicio, QStringLiteral("MARIA S%"), pagina, 30);
    const std::vector<double> chaoMeio = piso(dm, sqlMeio, QStringLiteral("%SILVA%"), pagina, 10);

    // The opening statement alone, prepared afresh as every open does, without the window.
    std::vector<double> soConsulta;
    {
        q.setFetchOnDemand(pagina);
        for (int i = 0; i < 30; ++i) {
            soConsulta.push_back(
                Bench::timeMs([&] { dm.GetClienteByField(QStringLiteral("NOME"), QStringLiteral("%")); }));
        }
        q.close();
        q.setFetchAll();
    }

    std::vector<double> abertura;
    std::vector<double> paginas;
    std::vector<double> busca;
    QElapsedTimer t;
    for (int i = 0; i < 31; ++i) {
        t.start();
        TfrmConsCliente w;
        w.show();
        QCoreApplication::processEvents();
        const double ms = Bench::elapsedMs(t);
        if (i > 0) // the first meets cold caches and builds the widgets' styles
            abertura.push_back(ms);
        if (q.rowCount() != pagina || !q.canFetchMore(QModelIndex())) {
            std::fprintf(stderr, "the list did not open on its first screenful (%d rows)\n", q.rowCount());
            return 1;
        }
        if (i < 5) {
            // Twenty screenfuls down, the way the grid asks for them.
            auto *grade = w.findChild<QTableView *>(QStringLiteral("dbgConsulta"));
            for (int p = 0; p < 20; ++p) {
                const int antes = q.rowCount();
                t.start();
                grade->verticalScrollBar()->setValue(grade->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
                paginas.push_back(Bench::elapsedMs(t));
                if (q.rowCount() != antes + pagina) {
                    std::fprintf(stderr, "scrolling did not read one more screenful\n");
                    return 1;
                }
            }
        }
        if (i < 10) {
            // "MARIA S", a keystroke at a time.
            QLineEdit *e = w.findChild<QLineEdit *>(QStringLiteral("EditPesquisa"));
            for (const QChar c : QStringLiteral("MARIA S")) {
                busca.push_back(Bench::timeMs([&] { QTest::keyClick(e, c.toLatin1()); }));
            }
        }
        w.reject();
    }
    std::printf("%d customers, %d rows a screenful\n", n, pagina);
    linha("opening statement, first screenful read", soConsulta, chaoAbertura);
    linha("pick list opened on its first screenful", abertura, chaoAbertura);
    std::vector<double> chaoPorPagina;
    for (double ms : chaoPaginas)
        chaoPorPagina.push_back(ms / 20);
    linha("next screenful read by scrolling", paginas, chaoPorPagina);
    linha("\"MARIA S\" typed, per keystroke (Inicio)", busca, chaoInicio);

    // The registration window: the same search, both ways, and the similar names of a new customer.
    std::vector<double> cadInicio;
    std::vector<double> cadMeio;
    std::vector<double> semelhantes;
    for (int i = 0; i < 6; ++i) {
        TfrmCadClientes w;
        w.show();
        QCoreApplication::processEvents();
        QLineEdit *e = w.findChild<QLineEdit *>(QStringLiteral("EditPesquisa"));
        for (const QChar c : QStringLiteral("MARIA S"))
            cadInicio.push_back(Bench::timeMs([&] { QTest::keyClick(e, c.toLatin1()); }));
        e->clear();
        for (QRadioButton *b : w.findChildren<QRadioButton *>())
            if (b->text() == QLatin1String("&Meio")) b->click();
        for (const QChar c : QStringLiteral("SILVA"))
            cadMeio.push_back(Bench::timeMs([&] { QTest::keyClick(e, c.toLatin1()); }));
        if (q.rowCount() == 0) {
            std::fprintf(stderr, "the search in the middle found nobody\n");
            return 1;
        }
        w.btnIncluirClick();
        for (const QChar c : QStringLiteral("MARIA SOUZA"))
            semelhantes.push_back(Bench::timeMs([&] { QTest::keyClick(w.edtNome, c.toLatin1()); }));
        w.reject();
    }
    linha("registration: \"MARIA S\" per keystroke (Inicio)", cadInicio, chaoInicio);
    linha("registration: \"SILVA\" per keystroke (Meio)", cadMeio, chaoMeio);
    std::printf("%-44s %s\n", "registration: similar names per keystroke",
                Bench::medianP90(semelhantes).c_str());
    return 0;
}
