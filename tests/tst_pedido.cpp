// The order lines of a table taken with plain values, as the order pad of the phones takes them: no window is
// created here.
#include "clock.h"
#include "dbquery.h"
#include "otherworkstation.h"
#include "pedido.h"
#include "printers.h"
#include "recordingdialogs.h"
#include "testdb.h"
#include "tickets.h"
#include "untdtmBrelvin.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Runs the order lines of one table or delivery through TPedido and then checks the database
// itself as well as the answer given. Before a test function or data row runs, init builds a fresh
// database with a small catalogue, two waiters, table 12 and delivery 905, and fixes the clock, so
// prices, line numbers and times can be written as literals. A test then takes lines with incluir,
// or writes them straight into MESA_ITEM2, and reads the result back through plain SQL or through
// TPedido. Some tests let a second workstation commit in between, to check how a lost line, a
// taken number or a closed table is told.
const QDate kHoje(2026, 12, 15);
// The instant the fixed clock gives: promotions are judged against its date, and an include on
// table 12 is expected to store exactly this value in HORA_ULTIMO.
const QDateTime kAgora(kHoje, QTime(20, 30));

// Builds the object on the application's shared connection, the one later asked whether a
// transaction was left open. The database must have been opened first, which init does.
TPedido pedido(int mesa)
{
    return TPedido(dtmBrelvin().ConnBrelvin, mesa);
}

// Reads one column of one stored line, found by table and line number together, because line
// numbers start again at 1 on each table. The column name goes into the statement as text, since
// SQL cannot bind an identifier.
QVariant daLinha(int mesa, int seq, const QString &coluna)
{
    return scalar(QStringLiteral("SELECT %1 FROM MESA_ITEM2 WHERE CODIGO_MESA=%2 AND SEQ_PRODUTO=%3")
                      .arg(coluna)
                      .arg(mesa)
                      .arg(seq));
}

// The text is appended after FROM, so it may be a bare table name or a table name with its own
// WHERE. Without a filter on CODIGO_MESA the count covers the lines of all tables.
int contar(const QString &where)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + where).toInt();
}

// Writes a line by plain SQL, past the checks of incluir, so the table needs no MESA2 row and no
// other line gets ticked. With the default, IMPRIMIR is stored as empty text, which is how an
// unticked line looks.
void linhaGravada(int mesa, int seq, int produto, const QString &imprimir = QString())
{
    exec(QStringLiteral(
             "INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, VLR_UNITARIO, "
             "NOME, GARCOM, IMPRIMIR) VALUES (%1, %2, %3, 1, 10, 'X', 7, '%4')")
             .arg(mesa)
             .arg(seq)
             .arg(produto)
             .arg(imprimir));
}

// Shortens the making of an entry. Waiter 0 means none was given, and the line then takes the
// waiter of the table's row: 2 on table 12, 3 on delivery 905.
TLinhaPedido linha(int produto, double quantidade, int garcom = 0, const QString &obs = QString(),
                   const QList<TAdicionalPedido> &adicionais = {})
{
    return {produto, quantidade, garcom, obs, adicionais};
}

// The number is padded to three digits, 12 becoming 012, and the break inside the message is a
// lone \r. Comparisons are exact, so both details matter.
const QString kFechada12 =
    QStringLiteral("Mesa/Comanda: 012\rfoi fechada em outro terminal. O quadro será atualizado.");
const QString kFechada905 =
    QStringLiteral("Entrega: 905\rfoi fechada em outro terminal. O quadro será atualizado.");
const QString kExcluido = QStringLiteral("Item já foi excluído em outro terminal.");

} // namespace

// Lets the test data columns carry the enum through Qt's meta-type system. The macro specialises a
// template in the global namespace, so it has to stay outside the unnamed one above.
Q_DECLARE_METATYPE(TSituacaoPedido)

class TstPedido : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test, and turns the standard paths to Qt's test locations, so
    // that settings or files looked up through them are not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test calls this before each test function and again before each data row, so no row sees
    // what an earlier one wrote. A change to these values reaches the literal codes, prices and
    // totals expected further down.
    void init()
    {
        TestDb::openFresh();
        setAppClock(std::make_unique<FixedClock>(kAgora));
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (1, 'LANCHES', 'COZINHA')"));
        // Group 2 holds the add-ons: products 50 and 51 belong to it and are refused as lines.
        // Groups 1 and 3 differ in their printer, which the ticket test relies on.
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (2, 'ADICIONAL', 'COZINHA')"));
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (3, 'BEBIDAS', 'BAR')"));
        exec(QStringLiteral(
            "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, COD_BARRA) "
            "VALUES (10, 'PICANHA NA CHAPA', 1, 89.9, 12, '7891000100101')"));
        // Products 11, 12 and 13 share the price 8.5 and the promotion price 6, and differ in flag
        // and end date. With the clock on 15 December, 11 ends today and costs 6, 12 ended the day
        // before and costs 8.5, and 13 has a later date but the flag N, so it costs 8.5 too.
        exec(QStringLiteral(
            "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, FLAG_PROMOCAO, "
            "PRECO_PROMOCAO, DATA_PROMOCAO) VALUES (11, 'PASTEL DE CARNE', 1, 8.5, 1.5, 'S', 6, "
            "'2026-12-15')"));
        exec(QStringLiteral(
            "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, FLAG_PROMOCAO, "
            "PRECO_PROMOCAO, DATA_PROMOCAO) VALUES (12, 'PASTEL DE QUEIJO', 1, 8.5, 3, 'S', 6, "
            "'2026-12-14')"));
        exec(QStringLiteral(
            "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, FLAG_PROMOCAO, "
            "PRECO_PROMOCAO, DATA_PROMOCAO) VALUES (13, 'PASTEL DE PALMITO', 1, 8.5, 3, 'N', 6, "
            "'2026-12-31')"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (125, 'SUCO DE LARANJA', 3, 7, 40)"));
        exec(QStringLiteral(
            "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, COD_BARRA) "
            "VALUES (50, 'BACON EXTRA', 2, 2.5, 100, '7891000100500')"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (51, 'CHEDDAR EXTRA', 2, 3, 100)"));
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (7, 'JOANA')"));
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (2, 'PEDRO')"));
        // Table 12 starts in status R, so a change to E shows that an include touched the row.
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, HORA_INICIO) "
                            "VALUES (12, 'R', 2, '2026-12-15 19:00:00')"));
        // Waiter 3 has no row in ACADVEND. The delivery still accepts lines under that code,
        // because a waiter taken from the table's row is not refused the way an unknown one given
        // with the entry is.
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM) VALUES (905, 'D', 3)"));
    }

    // Runs after each test or row, failed ones included, so the fixed clock does not outlive the
    // test that needed it.
    void cleanup() { setAppClock(std::make_unique<SystemClock>()); }

    // A line's product by code, whole name or bar code; an add-on is never a line, whichever way it is found.
    void productFound_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<TSituacaoPedido>("situacao");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<double>("preco");
        QTest::addColumn<QString>("mensagem");
        const auto ok = TSituacaoPedido::Ok;
        const auto sem = TSituacaoPedido::SemProduto;
        const auto adic = TSituacaoPedido::Adicional;
        const QString nenhum = QStringLiteral("Nenhum Produto Selecionado");
        QTest::newRow("code") << "CODIGO"
                              << "10" << ok << 10 << 89.9 << QString();
        QTest::newRow("code with zeros") << "CODIGO"
                                         << "0010" << ok << 10 << 89.9 << QString();
        QTest::newRow("name, any case") << "NOME"
                                        << "picanha na chapa" << ok << 10 << 89.9 << QString();
        QTest::newRow("bar code") << "COD_BARRA"
                                  << "7891000100101" << ok << 10 << 89.9 << QString();
        QTest::newRow("promotion ends today") << "CODIGO"
                                              << "11" << ok << 11 << 6.0 << QString();
        QTest::newRow("promotion ended yesterday") << "CODIGO"
                                                   << "12" << ok << 12 << 8.5 << QString();
        QTest::newRow("promotion not flagged") << "CODIGO"
                                               << "13" << ok << 13 << 8.5 << QString();
        QTest::newRow("unknown code") << "CODIGO"
                                      << "999" << sem << 0 << 0.0 << nenhum;
        QTest::newRow("letters for a code") << "CODIGO"
                                            << "ABC" << sem << 0 << 0.0 << nenhum;
        // A name must match whole, although case does not count: "picanha na chapa" finds product
        // 10 and "PICANHA" finds nothing.
        QTest::newRow("part of a name") << "NOME"
                                        << "PICANHA" << sem << 0 << 0.0 << nenhum;
        // A column that is not offered for searching gets the ordinary answer for an unknown
        // product, with code and price left at 0, and so does a column text holding a piece of
        // SQL.
        QTest::newRow("a column of no search") << "REFERENCIA"
                                               << "CARNE-1" << sem << 0 << 0.0 << nenhum;
        QTest::newRow("statement in the column") << "CODIGO=10 OR 1"
                                                 << "10" << sem << 0 << 0.0 << nenhum;
        // An add-on is refused, yet the product is still filled in with its code 50 and price 2.5.
        // A caller must therefore go by the situation and not by whether a code came back.
        QTest::newRow("add-on by code") << "CODIGO"
                                        << "50" << adic << 50 << 2.5 << "Produto : 50 Esta como Adicional";
        QTest::newRow("add-on by bar code")
            << "COD_BARRA"
            << "7891000100500" << adic << 50 << 2.5 << "Produto : 50 Esta como Adicional";
    }
    // Looks the product up through procurarProduto and compares both the answer and the filled
    // product. QTEST fetches the expected value from the data column of the given name, so those
    // names must match the ones declared in the data function.
    void productFound()
    {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(TSituacaoPedido, situacao);
        TProdutoPedido p;
        const TRespostaPedido r = pedido(12).procurarProduto(campo, valor, &p);
        QCOMPARE(r.eSituacao, situacao);
        QTEST(r.sMensagem, "mensagem");
        QTEST(p.iCodigo, "codigo");
        QTEST(p.rPreco, "preco");
    }

    // The entry's checks with their messages: nothing is written for any of them.
    void includeRefused_data()
    {
        QTest::addColumn<int>("mesa");
        QTest::addColumn<int>("produto");
        QTest::addColumn<double>("quantidade");
        QTest::addColumn<int>("garcom");
        QTest::addColumn<TSituacaoPedido>("situacao");
        QTest::addColumn<QString>("mensagem");
        const QString qtd = QStringLiteral("Quantidade invalida");
        QTest::newRow("no product") << 12 << 0 << 1.0 << 0 << TSituacaoPedido::SemProduto
                                    << "Nenhum Produto Selecionado";
        QTest::newRow("product gone")
            << 12 << 999 << 1.0 << 0 << TSituacaoPedido::SemProduto << "Nenhum Produto Selecionado";
        QTest::newRow("an add-on") << 12 << 51 << 1.0 << 0 << TSituacaoPedido::Adicional
                                   << "Produto : 51 Esta como Adicional";
        QTest::newRow("quantity 0") << 12 << 10 << 0.0 << 0 << TSituacaoPedido::QuantidadeInvalida << qtd;
        QTest::newRow("negative quantity")
            << 12 << 10 << -1.0 << 0 << TSituacaoPedido::QuantidadeInvalida << qtd;
        // The quantity is judged after rounding to two decimals: 0.004 becomes 0.00 and is refused
        // like a plain zero, though it is above zero as typed.
        QTest::newRow("rounds to no cent")
            << 12 << 10 << 0.004 << 0 << TSituacaoPedido::QuantidadeInvalida << qtd;
        QTest::newRow("unknown waiter") << 12 << 10 << 1.0 << 99 << TSituacaoPedido::GarcomInexistente
                                        << "Graçon / Atendente não cadastrado";
        // Neither 40 nor 906 has a row in MESA2, and a missing row is what counts as closed. The
        // message still tells a table from a delivery, so that choice cannot come from the row.
        QTest::newRow("table closed")
            << 40 << 10 << 1.0 << 0 << TSituacaoPedido::MesaFechada
            << "Mesa/Comanda: 040\rfoi fechada em outro terminal. O quadro será atualizado.";
        QTest::newRow("delivery closed")
            << 906 << 10 << 1.0 << 0 << TSituacaoPedido::MesaFechada
            << "Entrega: 906\rfoi fechada em outro terminal. O quadro será atualizado.";
    }
    // Sends a note and a valid add-on along with each refused entry, so the zero counts prove that
    // no part of it was stored. Table 12 must also keep its R, and the connection must be out of
    // any transaction, or the next piece of work would join the abandoned one.
    void includeRefused()
    {
        QFETCH(int, mesa);
        QFETCH(int, produto);
        QFETCH(double, quantidade);
        QFETCH(int, garcom);
        const TRespostaPedido r = pedido(mesa).incluir(
            linha(produto, quantidade, garcom, QStringLiteral("x"), {{50, QString(), 2.5, 1}}));
        QTEST(r.eSituacao, "situacao");
        QTEST(r.sMensagem, "mensagem");
        QCOMPARE(contar(QStringLiteral("MESA_ITEM2")), 0);
        QCOMPARE(contar(QStringLiteral("MESA2_ITEM_ADICIONAL")), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=12")).toString(),
                 QStringLiteral("R"));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    void waiterChecked_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("nome");
        // Code 0 passes with an empty name, because leaving the waiter out is allowed. Only a code
        // that was given and is not registered is an error.
        QTest::newRow("none") << 0 << true << QString();
        QTest::newRow("registered") << 7 << true << "JOANA";
        QTest::newRow("unknown") << 99 << false << QString();
    }
    void waiterChecked()
    {
        QFETCH(int, codigo);
        QString nome;
        const TRespostaPedido r = pedido(12).conferirGarcom(codigo, &nome);
        QTEST(r.ok(), "ok");
        QTEST(nome, "nome");
        QCOMPARE(r.sMensagem, r.ok() ? QString() : QStringLiteral("Graçon / Atendente não cadastrado"));
    }

    // What an included line writes, on a table and on a delivery: the line, its add-ons, the table's row, and
    // the mark of every line of the table for the next production print.
    void includeWrites_data()
    {
        QTest::addColumn<int>("mesa");
        QTest::addColumn<int>("garcom");
        QTest::addColumn<double>("quantidade");
        QTest::addColumn<double>("gravada");
        QTest::addColumn<int>("garcomDaLinha");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("garcomDaMesa");
        QTest::newRow("table, waiter given") << 12 << 7 << 2.0 << 2.0 << 7 << "E" << 7;
        QTest::newRow("table, the table's waiter") << 12 << 0 << 2.0 << 2.0 << 2 << "E" << 2;
        // A half cent goes to the even digit: 0.345 is stored as 0.34 while 0.355 becomes 0.36.
        // Ordinary rounding up would give 0.35 for the first.
        QTest::newRow("quantity rounded down") << 12 << 7 << 0.345 << 0.34 << 7 << "E" << 7;
        QTest::newRow("quantity rounded up") << 12 << 7 << 0.355 << 0.36 << 7 << "E" << 7;
        QTest::newRow("delivery, row left alone") << 905 << 0 << 1.0 << 1.0 << 3 << "D" << 3;
    }
    // Starts with one unticked line already on the table, so the new one must get number 2 and the
    // old one must become ticked by the include. Add-ons 52 and 53 come with quantities 0 and -1
    // and are expected to be left out without refusing the line.
    void includeWrites()
    {
        QFETCH(int, mesa);
        QFETCH(int, garcom);
        QFETCH(double, quantidade);
        linhaGravada(mesa, 1, 125); // printed already, unticked
        const TRespostaPedido r =
            pedido(mesa).incluir(linha(10, quantidade, garcom, QStringLiteral("sem sal\nbem passada"),
                                       {{50, QStringLiteral("BACON EXTRA"), 2.5, 1},
                                        {51, QStringLiteral("CHEDDAR EXTRA"), 3, 2},
                                        {52, QStringLiteral("NADA"), 1, 0},
                                        {53, QStringLiteral("NADA"), 1, -1}}));
        QVERIFY2(r.ok(), qPrintable(r.sMensagem));
        QCOMPARE(r.sMensagem, QString());
        QCOMPARE(r.iSeq, 2);
        QCOMPARE(daLinha(mesa, 2, QStringLiteral("COD_PRODUTO")).toInt(), 10);
        QTEST(daLinha(mesa, 2, QStringLiteral("QUANTIDADE")).toDouble(), "gravada");
        QCOMPARE(daLinha(mesa, 2, QStringLiteral("VLR_UNITARIO")).toDouble(), 89.9);
        QCOMPARE(daLinha(mesa, 2, QStringLiteral("NOME")).toString(), QStringLiteral("PICANHA NA CHAPA"));
        QTEST(daLinha(mesa, 2, QStringLiteral("GARCOM")).toInt(), "garcomDaLinha");
        // On an include the note is put in capitals, its \n turned into \r\n, and a closing \r\n
        // added after the last line. The column holds that form, not the text as typed.
        QCOMPARE(daLinha(mesa, 2, QStringLiteral("OBSERVACAO")).toString(),
                 QStringLiteral("SEM SAL\r\nBEM PASSADA\r\n"));
        // Two ticks, the new line and the one stored earlier: an include marks the whole table
        // again, so lines already printed go out once more unless someone unticks them.
        QCOMPARE(contar(QStringLiteral("MESA_ITEM2 WHERE IMPRIMIR='S' AND CODIGO_MESA=%1").arg(mesa)), 2);

        TQuery q(dtmBrelvin().ConnBrelvin);
        q.setSql(QStringLiteral("SELECT SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, VLR_UNITARIO "
                                "FROM MESA2_ITEM_ADICIONAL ORDER BY COD_PROD_ADICIONAL"));
        // Sorted by add-on code, so row 0 is product 50 and row 1 is product 51. The unit price is
        // stored apart from the quantity, 3.0 with quantity 2, and is not multiplied.
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.value(0, QStringLiteral("SEQ_PROD")).toInt(), 2);
        QCOMPARE(q.value(0, QStringLiteral("QUANTIDADE")).toDouble(), 1.0);
        QCOMPARE(q.value(0, QStringLiteral("VLR_UNITARIO")).toDouble(), 2.5);
        QCOMPARE(q.value(1, QStringLiteral("QUANTIDADE")).toDouble(), 2.0);
        QCOMPARE(q.value(1, QStringLiteral("VLR_UNITARIO")).toDouble(), 3.0);

        QTEST(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=%1").arg(mesa)).toString(),
              "status");
        QTEST(scalar(QStringLiteral("SELECT GARCOM FROM MESA2 WHERE CODIGO=%1").arg(mesa)).toInt(),
              "garcomDaMesa");
        const QVariant hora =
            scalar(QStringLiteral("SELECT HORA_ULTIMO FROM MESA2 WHERE CODIGO=%1").arg(mesa));
        // The time of the last order is written on a table's row only. A delivery's row keeps its
        // status, waiter and empty time, which is why the two cases part here.
        if (mesa == 12)
            QCOMPARE(hora.toDateTime(), kAgora);
        else
            QVERIFY(hora.isNull());
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    // What a phone reads back: the lines in launch order with the database's totals, the add-ons offered and
    // those of each line.
    void linesAndTotalRead()
    {
        const TPedido p = pedido(12);
        QCOMPARE(p.linhas().size(), 0);
        QCOMPARE(p.total(), 0.0);
        // The add-ons on offer come with quantity 0, ready for the caller to fill in, and that is
        // also the quantity that incluir skips.
        QCOMPARE(p.adicionaisOferecidos(),
                 (QList<TAdicionalPedido>{{50, QStringLiteral("BACON EXTRA"), 2.5, 0},
                                          {51, QStringLiteral("CHEDDAR EXTRA"), 3, 0}}));
        QVERIFY(p.incluir(linha(10, 3, 7, QStringLiteral("ao ponto"), {{51, QString(), 3, 2}})).ok());
        QVERIFY(p.incluir(linha(125, 1)).ok());
        QVERIFY(p.incluir(linha(11, 2)).ok());

        const QList<TItemPedido> l = p.linhas();
        QCOMPARE(l.size(), 3);
        QCOMPARE(l[0].iSeq, 1);
        QCOMPARE(l[0].sNome, QStringLiteral("PICANHA NA CHAPA"));
        QCOMPARE(l[0].rQuantidade, 3.0);
        // For the first line, 3 x 89.9 gives 269.7, the add-on adds 2 x 3 = 6, and together they
        // make 275.7. The add-ons are counted once for the line and not once per unit, otherwise
        // they would come to 18.
        QCOMPARE(l[0].rSubTotal, 269.7);
        QCOMPARE(l[0].rValorAdicional, 6.0);
        QCOMPARE(l[0].rValorTotal, 275.7);
        QCOMPARE(l[0].sNomeGarcom, QStringLiteral("JOANA"));
        // Read back, the note loses the closing line break that is stored with it, but keeps the
        // capitals.
        QCOMPARE(l[0].sObs, QStringLiteral("AO PONTO"));
        QVERIFY(l[0].bImprimir);
        QCOMPARE(l[1].iCodProduto, 125);
        QCOMPARE(l[2].rValorUnitario, 6.0);
        // 275.7 for the first line, 7 for the juice and 2 x 6 = 12 for the product on promotion
        // make 294.7.
        QCOMPARE(p.total(), 294.7);
        // Here the value is the whole add-on amount, 2 x 3 = 6, while the offered list carries the
        // unit price 3 in the same field. The name comes back filled although the entry was sent
        // with an empty one.
        QCOMPARE(p.adicionais(1), (QList<TAdicionalPedido>{{51, QStringLiteral("CHEDDAR EXTRA"), 6, 2}}));
        QCOMPARE(p.adicionais(2), QList<TAdicionalPedido>{});
    }

    // Change and delete find the line as it was read; one another workstation deleted is told, not claimed.
    void changeAndDelete()
    {
        const TPedido p = pedido(12);
        for (int i = 0; i < 3; ++i)
            QVERIFY(p.incluir(linha(10, 1, 7, QString(), {{50, QString(), 2.5, 1}})).ok());

        // 2.345 is stored as 2.34, the half going to the even digit, and 2.34 x 89.9 = 210.366
        // gives the subtotal 210.37.
        TRespostaPedido r = p.alterarQuantidade(2, 2.345);
        QVERIFY(r.ok());
        QCOMPARE(daLinha(12, 2, QStringLiteral("QUANTIDADE")).toDouble(), 2.34);
        QCOMPARE(daLinha(12, 2, QStringLiteral("SUB_TOTAL")).toDouble(), 210.37);
        QCOMPARE(p.total(), 89.9 + 210.37 + 89.9 + 7.5);
        r = p.alterarQuantidade(2, 0);
        QCOMPARE(r.eSituacao, TSituacaoPedido::QuantidadeInvalida);
        QCOMPARE(r.sMensagem, QStringLiteral("Quantidade invalida"));
        QCOMPARE(daLinha(12, 2, QStringLiteral("QUANTIDADE")).toDouble(), 2.34);

        r = p.excluir(3);
        QCOMPARE(r.eSituacao, TSituacaoPedido::Ok);
        QCOMPARE(r.sMensagem, QStringLiteral("Item Excluido com sucesso"));
        QCOMPARE(contar(QStringLiteral("MESA_ITEM2")), 2);
        // The add-ons must go with their line, because number 3 is handed out again just below.
        // Rows left behind would attach themselves to the new line.
        QCOMPARE(contar(QStringLiteral("MESA2_ITEM_ADICIONAL WHERE SEQ_PROD=3")), 0);
        // The next line takes the highest number plus one again.
        QCOMPARE(p.incluir(linha(125, 1)).iSeq, 3);

        OtherWorkstation({QStringLiteral("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=12 AND SEQ_PRODUTO=1")});
        const QList<TRespostaPedido> perdidas{p.alterarQuantidade(1, 5), p.excluir(1),
                                              p.marcarLinha(1, false),
                                              p.gravarNota(1, QStringLiteral("sem gelo"))};
        for (const TRespostaPedido &perdida : perdidas) {
            QCOMPARE(perdida.eSituacao, TSituacaoPedido::ItemExcluido);
            QCOMPARE(perdida.sMensagem, kExcluido);
        }
        QCOMPARE(contar(QStringLiteral("MESA_ITEM2")), 2);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    // The note of a stored line keeps its case and its lines; a note the column cannot hold is refused whole.
    void noteOfAStoredLine_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("gravada");
        QTest::newRow("two lines") << "Sem cebola\nmolho a parte" << true
                                   << "Sem cebola\r\nmolho a parte\r\n";
        QTest::newRow("emptied") << QString() << true << QString();
        // Two characters are kept back for the closing \r\n, so the longest single line is
        // kTamanhoNota - 2. One more x makes kTamanhoNota + 1 in all, which is the length the
        // refusal message states.
        QTest::newRow("fills the column") << QString(kTamanhoNota - 2, u'x') << true
                                          << QString(kTamanhoNota - 2, u'x') + QStringLiteral("\r\n");
        QTest::newRow("one over") << QString(kTamanhoNota - 1, u'x') << false << "AO PONTO\r\n";
    }
    // Begins with a note taken by incluir, stored in capitals, and replaces it with gravarNota,
    // which keeps the case. When the new text is refused, the old note must remain untouched,
    // neither cut nor emptied.
    void noteOfAStoredLine()
    {
        QFETCH(QString, texto);
        QFETCH(bool, ok);
        QFETCH(QString, gravada);
        const TPedido p = pedido(12);
        QVERIFY(p.incluir(linha(10, 1, 0, QStringLiteral("ao ponto"))).ok());
        QCOMPARE(p.nota(1), QStringLiteral("AO PONTO"));
        const TRespostaPedido r = p.gravarNota(1, texto);
        QCOMPARE(r.ok(), ok);
        if (!ok) {
            QCOMPARE(r.eSituacao, TSituacaoPedido::NotaLonga);
            QCOMPARE(r.sMensagem,
                     QStringLiteral("Observação muito longa: %1 caracteres, o máximo é %2 (cada "
                                    "quebra de linha conta como 2). Encurte o texto para gravar.")
                         .arg(kTamanhoNota + 1)
                         .arg(kTamanhoNota));
        }
        QCOMPARE(daLinha(12, 1, QStringLiteral("OBSERVACAO")).toString(), gravada);
        // nota must agree with NotaParaTexto applied to the stored form, for a replaced note and
        // for a refused one alike.
        QCOMPARE(p.nota(1), NotaParaTexto(gravada));
    }

    void markOfPrint()
    {
        const TPedido p = pedido(12);
        linhaGravada(12, 1, 10);
        linhaGravada(12, 2, 10);
        linhaGravada(40, 1, 10); // another table's line is never touched
        // Counts ticks on all tables on purpose: had marcarTodas reached table 40, the count would
        // be 3 instead of 2.
        auto marcadas = [] { return contar(QStringLiteral("MESA_ITEM2 WHERE IMPRIMIR='S'")); };
        p.marcarTodas(true);
        QCOMPARE(marcadas(), 2);
        QVERIFY(p.marcarLinha(2, false).ok());
        QCOMPARE(daLinha(12, 2, QStringLiteral("IMPRIMIR")).toString(), QString());
        QCOMPARE(marcadas(), 1);
        p.marcarTodas(false);
        QCOMPARE(marcadas(), 0);
        QVERIFY(p.marcarLinha(1, true).ok());
        QCOMPARE(marcadas(), 1);
        // An include ticks every line of the table with the new one.
        QVERIFY(p.incluir(linha(125, 1)).ok());
        QCOMPARE(marcadas(), 3);
        QCOMPARE(daLinha(40, 1, QStringLiteral("IMPRIMIR")).toString(), QString());
    }

    // Lines taken without any window are printed on the production printers from the same marks: one ticket
    // per ticked line on its group's printer, with its note and add-ons.
    void ticketsFromLinesTakenWithoutWindow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto *impressoras =
            new PdfFilePrinters(dir.path(), {QStringLiteral("COZINHA"), QStringLiteral("BAR")});
        // Takes ownership of the printers and keeps them in place until the test ends. The plain
        // pointer stays valid for reading the jobs only while this object lives, so the two belong
        // in the same scope.
        ScopedPrinterDevices escopo{std::unique_ptr<PrinterDevices>(impressoras)};
        ScopedRecordingDialogs rec;
        const TPedido p = pedido(12);
        QVERIFY(p.incluir(linha(10, 2, 7, QStringLiteral("sem cebola"), {{50, QString(), 2.5, 1}})).ok());
        QVERIFY(p.incluir(linha(125, 1, 7)).ok());
        QVERIFY(p.marcarLinha(1, false).ok());
        QVERIFY(p.incluir(linha(11, 1, 7)).ok()); // ticks line 1 again

        QCOMPARE(ImprimirItensProducao(12), 3);
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
        QStringList destinos;
        QString cozinha;
        for (const PdfFilePrinters::Job &job : impressoras->jobs) {
            destinos << job.printer;
            QProcess pdf;
            // Needs the pdftotext program on the machine. If it cannot be started, the wait
            // returns false and the test fails there. The final dash sends the text to standard
            // output.
            pdf.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), job.file, QStringLiteral("-")});
            QVERIFY(pdf.waitForFinished(20000));
            const QString texto = QString::fromUtf8(pdf.readAllStandardOutput());
            // Two tickets go to COZINHA, so the one to inspect is picked by its product name and
            // not by its printer or position.
            if (texto.contains(QStringLiteral("PICANHA"))) cozinha = texto;
        }
        // Sorted before comparing, so the test settles which printers got a ticket but not the
        // order in which they were served.
        destinos.sort();
        QCOMPARE(destinos,
                 (QStringList{QStringLiteral("BAR"), QStringLiteral("COZINHA"), QStringLiteral("COZINHA")}));
        QVERIFY2(cozinha.contains(QStringLiteral("Observaçao:")) &&
                     cozinha.contains(QStringLiteral("SEM CEBOLA")) &&
                     cozinha.contains(QStringLiteral("BACON")),
                 qPrintable(cozinha));
        // Printing moves the table on from E, left by the includes, to I.
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=12")).toString(),
                 QStringLiteral("I"));
    }

    // Another workstation works on the same table during the include: a refusal by the engine runs the whole
    // include again and both keep their work; a table closed meanwhile gets no line.
    void anotherWorkstationMeanwhile_data()
    {
        QTest::addColumn<int>("mesa");
        QTest::addColumn<QStringList>("outra");
        QTest::addColumn<TSituacaoPedido>("situacao");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<int>("linhas");
        const QString lancaSuco =
            QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, "
                           "QUANTIDADE, VLR_UNITARIO, NOME, GARCOM, IMPRIMIR) "
                           "VALUES (%1, 1, 125, 1, 7, 'SUCO', 7, '')");
        QTest::newRow("same line number, table")
            << 12
            << QStringList{QStringLiteral("UPDATE MESA2 SET STATUS='E' WHERE CODIGO=12"), lancaSuco.arg(12)}
            << TSituacaoPedido::Ok << QString() << 2;
        // The other side writes only a line here and leaves the MESA2 row alone, so what the two
        // workstations share is line number 1. On table 12 the other side also updates the row
        // that an include itself writes.
        QTest::newRow("same line number, delivery")
            << 905 << QStringList{lancaSuco.arg(905)} << TSituacaoPedido::Ok << QString() << 2;
        QTest::newRow("table closed")
            << 12 << QStringList{QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=12")}
            << TSituacaoPedido::MesaFechada << kFechada12 << 0;
        QTest::newRow("delivery closed")
            << 905 << QStringList{QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=905")}
            << TSituacaoPedido::MesaFechada << kFechada905 << 0;
    }
    // Includes a line while the other workstation's statements are pending. When both lines
    // survive, the other one holds number 1 and this one must come out as 2, which shows that the
    // number was worked out again on the repeated run. The inner block destroys the other
    // workstation before anything is counted.
    void anotherWorkstationMeanwhile()
    {
        QFETCH(int, mesa);
        QFETCH(QStringList, outra);
        QFETCH(int, linhas);
        TRespostaPedido r;
        {
            // Commits while this workstation waits on the row it holds.
            OtherWorkstation estacao(outra, 400);
            r = pedido(mesa).incluir(linha(10, 1, 0, QString(), {{50, QString(), 2.5, 1}}));
        }
        QTEST(r.eSituacao, "situacao");
        QTEST(r.sMensagem, "mensagem");
        QCOMPARE(contar(QStringLiteral("MESA_ITEM2 WHERE CODIGO_MESA=%1").arg(mesa)), linhas);
        // Exactly one add-on row after a repeated include: a second one would mean that the first
        // try left something behind. For a closed table there must be none.
        QCOMPARE(contar(QStringLiteral("MESA2_ITEM_ADICIONAL")), linhas == 0 ? 0 : 1);
        if (linhas) {
            QCOMPARE(r.iSeq, 2);
            QCOMPARE(daLinha(mesa, 1, QStringLiteral("COD_PRODUTO")).toInt(), 125);
            QCOMPARE(daLinha(mesa, 2, QStringLiteral("COD_PRODUTO")).toInt(), 10);
            QCOMPARE(contar(QStringLiteral("MESA_ITEM2 WHERE IMPRIMIR='S'")), 2);
        }
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    // The catalogue changed after the product was chosen: the line is refused, not written as an add-on.
    void productMadeAnAddOnMeanwhile()
    {
        const TPedido p = pedido(12);
        // A good answer from this check holds only for the moment it is given. incluir has to read
        // the product again, since its group may change between the choice and the entry, as the
        // update below does.
        QVERIFY(p.conferirProduto(10).ok());
        exec(QStringLiteral("UPDATE ACADPROD SET GRUPO=2 WHERE CODIGO=10"));
        const TRespostaPedido r = p.incluir(linha(10, 1));
        QCOMPARE(r.eSituacao, TSituacaoPedido::Adicional);
        QCOMPARE(r.sMensagem, QStringLiteral("Produto : 10 Esta como Adicional"));
        QCOMPARE(contar(QStringLiteral("MESA_ITEM2")), 0);
    }
};

// The moc include after this line has to stay: the class with Q_OBJECT is defined in this source
// file, so its generated code is compiled only by being included here.
QTEST_MAIN(TstPedido)
#include "tst_pedido.moc"
