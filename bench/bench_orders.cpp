// Order entry on a catalogue of 100,000 products: the time from one keystroke in the search edit to the
// result list filled, for name searches that begin with and that contain the typed text and for the code,
// each beside the floor of its statements measured in the same run, and the time of one include with two
// add-ons. Prints medians and p90. Usage: bench_orders [template.fdb] [products]
#include "benchsupport.h"
#include "dbquery.h"
#include "untPesquisaProdutos.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using Bench::exec;

namespace {

// Names of three words: a dish word out of 500 (25 first syllables x 20 endings, so about 200 products share
// each), a variant out of 16 and the code. A prefix or a fragment then matches what it would in a large menu.
void catalogo(TdtmBrelvin &dm, int n)
{
    TConnection &conn = dm.ConnBrelvin;
    exec(conn, QStringLiteral("INSERT INTO ACADGPRD (CODIGO, DESCRICAO) VALUES (1, 'COZINHA')"));
    exec(conn, QStringLiteral("INSERT INTO ACADGPRD (CODIGO, DESCRICAO) VALUES (2, 'ADICIONAL')"));
    const QString nome = Bench::menuProductName();
    exec(conn,
         QStringLiteral(
             "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
             "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, COD_BARRA, REFERENCIA) "
             "VALUES (:i, %2, 1, 5 + MOD(:i, 90), MOD(:i, 7) - 1, "
             "'789' || LPAD(:i, 10, '0'), 'R' || :i); i = i + 1; END END")
             .arg(n)
             .arg(nome));
    exec(conn,
         QStringLiteral(
             "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA) VALUES (%1, 'BACON EXTRA', 2, 2.5)")
             .arg(n + 1));
    exec(conn,
         QStringLiteral(
             "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA) VALUES (%1, 'CHEDDAR EXTRA', 2, 3)")
             .arg(n + 2));
    exec(conn, QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (7, 'JOANA')"));
    exec(conn, QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (12, 'E')"));
    exec(conn, QStringLiteral("SET STATISTICS INDEX IX_ACADPROD_NOME"));
}

// What the keystrokes cost and the floor of each: the statements it ran, each prepared once and run again
// right after it, reading the rows the product list read (the other statements' rows all).
struct Medida
{
    std::vector<double> ms, piso;
};

// Every keystroke of typing each word, one word after another; the edit is emptied between words untimed.
Medida digitacao(TfrmPesquisaProdutos &w, Bench::Floor &floor, const QStringList &palavras, int *linhas)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    std::vector<TConnection::Run> rodadas;
    conn.setObserver([&rodadas](const TConnection::Run &r) { rodadas.push_back(r); });
    Medida m;
    *linhas = 0;
    for (const QString &p : palavras) {
        w.edtPesquisa->clear();
        for (const QChar c : p) {
            rodadas.clear();
            m.ms.push_back(Bench::timeMs([&] { QTest::keyClick(w.edtPesquisa, c.toLatin1()); }));
            const TQuery &lista = dtmBrelvin().qryProdutos;
            *linhas += lista.rowCount(); // what the grid holds, not what matched
            double piso = 0;
            for (const TConnection::Run &r : rodadas)
                piso += floor.read(r, r.sql == lista.sqlText() ? lista.rowCount() : -1);
            m.piso.push_back(piso);
        }
    }
    conn.setObserver(nullptr);
    return m;
}

void imprime(const char *rotulo, const Medida &m, int linhas)
{
    std::printf("%s %s per keystroke, slowest %.1f ms; floor %s, slowest %.1f ms (%zu keystrokes, %.0f rows "
                "read on average)\n",
                rotulo, Bench::medianP90(m.ms).c_str(), *std::max_element(m.ms.begin(), m.ms.end()),
                Bench::medianP90(m.piso).c_str(), *std::max_element(m.piso.begin(), m.piso.end()),
                m.ms.size(), double(linhas) / m.ms.size());
}

void tecla(Qt::Key k)
{
    QTest::keyClick(QApplication::focusWidget(), k);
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
    const double carga = Bench::timeMs([&] { catalogo(dm, n); });
    std::printf("catalogue: %d products loaded in %.1f s\n", n, carga / 1000);

    {
        // The statement alone, without the window: how much of a keystroke is the database's.
        for (const char *pat : {"P%", "PA%", "PACANHA%", "PACANHA G%", "%GRELHA%", "%G%"}) {
            std::vector<double> v;
            for (int i = 0; i < 5; ++i) {
                v.push_back(Bench::timeMs(
                    [&] { dm.GetProdutoByField(QStringLiteral("NOME"), QString::fromLatin1(pat)); }));
            }
            std::printf("query only %-12s median %.2f ms (%d rows)\n", pat, Bench::median(v),
                        dm.qryProdutos.recordCount());
        }
        for (const char *pat : {"1%", "123%", "12345%"}) {
            std::vector<double> v;
            for (int i = 0; i < 5; ++i) {
                v.push_back(Bench::timeMs(
                    [&] { dm.GetProdutoByField(QStringLiteral("CODIGO"), QString::fromLatin1(pat)); }));
            }
            std::printf("query only CODIGO %-8s median %.2f ms (%d rows)\n", pat, Bench::median(v),
                        dm.qryProdutos.recordCount());
        }
        // The code typed digit by digit in "Inicio", as order entry sends it: one search per keystroke.
        std::vector<double> codigo;
        for (int volta = 0; volta < 2; ++volta) {
            if (volta == 1) codigo.clear(); // the first round warms the caches
            for (const char *cod : {"12345", "98765", "5021", "100000", "7", "3333", "64", "81818"}) {
                const QString texto = QString::fromLatin1(cod);
                for (qsizetype k = 1; k <= texto.size(); ++k) {
                    const QString padrao = texto.left(k) + u'%';
                    codigo.push_back(
                        Bench::timeMs([&] { dm.GetProdutoByField(QStringLiteral("CODIGO"), padrao); }));
                }
            }
        }
        std::printf("Inicio code search (query): %s per keystroke (%zu keystrokes)\n",
                    Bench::medianP90(codigo).c_str(), codigo.size());
    }

    TfrmPesquisaProdutos w;
    w.iCodMesa = 12;
    w.show();
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) std::fprintf(stderr, "the window did not become active\n");

    const QStringList palavras = {QStringLiteral("PACANHA G"), QStringLiteral("FRANGO A"),
                                  QStringLiteral("MOSTEL"),    QStringLiteral("GRIZZA C"),
                                  QStringLiteral("SALADA D"),  QStringLiteral("VIPIOCA")};
    const QStringList fragmentos = {QStringLiteral("GRELHA"), QStringLiteral("QUEIJO"),
                                    QStringLiteral("CALAB"),  QStringLiteral("FRITAS"),
                                    QStringLiteral("LIGHT"),  QStringLiteral("12345")};
    Bench::Floor floor(dm.ConnBrelvin);
    int linhas = 0;
    digitacao(w, floor, palavras, &linhas); // warm-up: caches and the first plans
    imprime("Inicio name search:", digitacao(w, floor, palavras, &linhas), linhas);

    for (QRadioButton *r : w.findChildren<QRadioButton *>())
        if (r->text() == QLatin1String("&Meio")) r->click();
    digitacao(w, floor, fragmentos, &linhas);
    imprime("Meio name search:  ", digitacao(w, floor, fragmentos, &linhas), linhas);
    for (QRadioButton *r : w.findChildren<QRadioButton *>())
        if (r->text() == QLatin1String("&Inicio")) r->click();

    const QStringList codigos = {QStringLiteral("12345"), QStringLiteral("67890"), QStringLiteral("24680"),
                                 QStringLiteral("13579"), QStringLiteral("99999")};
    w.edtPesquisa->setFocus();
    tecla(Qt::Key_F4);
    digitacao(w, floor, codigos, &linhas);
    imprime("code search:       ", digitacao(w, floor, codigos, &linhas), linhas);
    w.edtPesquisa->setFocus();
    tecla(Qt::Key_F5);

    std::vector<double> inclusao;
    for (int i = 0; i < 30; ++i) {
        w.edtPesquisa->setFocus();
        w.edtPesquisa->clear();
        QTest::keyClicks(w.edtPesquisa, QStringLiteral("PACANHA GRELHADO"));
        tecla(Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        tecla(Qt::Key_Return); // waiter
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
        tecla(Qt::Key_Return); // note
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("SEM SAL"));
        tecla(Qt::Key_Return); // add-ons
        TQuery &adicionais = *w.FDMemTable1;
        adicionais.setCurrentRow(0);
        adicionais.setValue(QStringLiteral("QUANTIDADE"), 1.0);
        adicionais.setCurrentRow(1);
        adicionais.setValue(QStringLiteral("QUANTIDADE"), 2.0);
        tecla(Qt::Key_Return);
        if (!w.btnAdicional->hasFocus()) {
            std::fprintf(stderr, "the entry did not reach the include button\n");
            return 1;
        }
        inclusao.push_back(Bench::timeMs([&] { w.btnAdicionalClick(); }));
    }
    TQuery conta(dm.ConnBrelvin);
    conta.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=12"));
    conta.open();
    std::printf("include with two add-ons: %s (%zu includes, %d add-on rows written)\n",
                Bench::medianP90(inclusao).c_str(), inclusao.size(),
                conta.field(QStringLiteral("N")).asInteger());
    return 0;
}
