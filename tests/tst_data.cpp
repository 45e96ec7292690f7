/*
 * Exercises the database layer on a Firebird database through Qt Test: connections, transactions,
 * queries, lookups, triggers and error texts. Qt Test calls init() before a case, which opens a
 * fresh database behind the shared dtmBrelvin() connection that most of the simpler cases use.
 * Cases about several workstations or a lost connection open their own connections on a test
 * server and skip when there is none. Helpers cut an attachment from the server's side, at rest or
 * in the middle of a read. Slots run in the order they are declared, and the last three rely on
 * it, because a cut by the connection watch delays later reconnection.
 */
#include "dberror.h"
#include "stallingproxy.h"
#include "testdb.h"
#include "untDados.h"
#include "untdtmBrelvin.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>
#include <QtTest>
#include <future>
#include <thread>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Five rows; the third divides by zero.
const QString kThirdRowFails = QStringLiteral(
    "WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 5)\n"
    "SELECT N, 6 / (N - 3) AS V FROM R");

// The route by which a test reaches the failing row of kThirdRowFails. Open and OpenInTransaction
// fail inside open() itself; the others open well with two rows and meet the error while reading
// on.
enum class Path { Open, Next, Locate, RecordCount, Last, Grid, OpenInTransaction };

// Stands in for another workstation and for the server's administrator: holds MESA2 row 1 locked until the
// statement of attachment `victim` is running (and so waiting for that row), then cuts the attachment from
// the server side and lets the row go. The victim's read is stopped half-way, after it began.
class CutWhileReading
{
public:
    // Returns once the worker holds the row lock or has failed to get it. A statement the caller
    // starts afterwards on MESA2 row 1 therefore meets the lock and cannot slip past before it is
    // taken.
    CutWhileReading(const TConnectionParams &params, qint64 victim)
    {
        std::promise<void> locked;
        // The future has to be taken before the promise is moved into the thread, since the
        // moved-from promise no longer has a shared state.
        std::future<void> ready = locked.get_future();
        // The parameters and the id are copied into the lambda, so the worker does not depend on
        // the caller's variables. It is mutable because run() takes the captured promise by
        // non-const reference.
        m_thread =
            std::thread([this, params, victim, l = std::move(locked)]() mutable { run(params, victim, l); });
        ready.wait();
    }
    ~CutWhileReading()
    {
        // Needed when a failed check or an exception leaves the caller's block before result() is
        // called: destroying a std::thread that is still joinable ends the process, and the worker
        // also writes to this object.
        if (m_thread.joinable()) m_thread.join();
    }
    // Waits for the cut; empty when it happened, otherwise what went wrong.
    QString result()
    {
        // m_failure is written by the worker without a lock. Joining first is what makes reading
        // it here correct, and joinable() lets result() be called more than once.
        if (m_thread.joinable()) m_thread.join();
        return m_failure;
    }

private:
    // The worker's whole life: lock the row, watch until the victim's statement is active, delete
    // its attachment, then roll the lock back. It uses two connections of its own because the
    // monitoring work must go on while the lock's transaction stays open. Database errors end up
    // in m_failure, as an exception that left the thread's function would end the process.
    void run(const TConnectionParams &params, qint64 victim, std::promise<void> &locked)
    {
        // A new suffix for each run keeps the names of these two connections apart from those of
        // an earlier cutter in the same process.
        const QString id = QUuid::createUuid().toString(QUuid::Id128);
        TConnection locker(QStringLiteral("locker-") + id);
        // Remembers whether the constructor was already released, because setting a promise a
        // second time throws.
        bool promised = false;
        try {
            locker.configure(TestServer::asAdmin(params));
            locker.open();
            locker.startTransaction();
            TQuery lock(locker);
            // The update is left uncommitted on purpose: the open transaction is the lock, and it
            // lasts until the rollback at the end of the method.
            lock.setSql(QStringLiteral("UPDATE MESA2 SET STATUS='R' WHERE CODIGO=1"));
            lock.execSql();
            locked.set_value();
            promised = true;

            TConnection admin(QStringLiteral("admin-") + id);
            admin.configure(TestServer::asAdmin(params));
            admin.open();
            // State 1 marks an active statement. Counting just those matters because an attachment
            // can also list prepared statements that are idle, and cutting then would come before
            // the read had begun.
            TQuery waiting(admin);
            waiting.add(QStringLiteral("SELECT COUNT(*) AS N FROM MON$STATEMENTS"))
                .add(QStringLiteral("WHERE MON$ATTACHMENT_ID=:ID AND MON$STATE=1"));
            waiting.setParam(QStringLiteral("ID"), victim);
            // Polls with a pause of 10 ms. The limit is tested after the query and before the
            // pause, so it gives up on the 1001st look, after 1000 pauses, or at least 10 seconds.
            for (int i = 0;; ++i) {
                waiting.open(); // each open reads the monitoring tables afresh
                if (waiting.field(QStringLiteral("N")).asInteger() > 0) break;
                // Caught a few lines below like any database error, so the text reaches the caller
                // through result() and the row lock is still rolled back.
                if (i == 1000) throw EDatabaseError(QStringLiteral("the victim's statement never ran"), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            TQuery kill(admin);
            kill.add(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID=:ID"));
            kill.setParam(QStringLiteral("ID"), victim);
            // The delete must report exactly one row. Another count means the attachment was not
            // there to be cut, and the victim's outcome would prove nothing.
            if (kill.execSql() != 1) m_failure = QStringLiteral("the attachment was not cut");
            waiting.close();
            kill.close();
            admin.close();
        } catch (const EDatabaseError &e) {
            m_failure = e.message();
        }
        // Comes after the cut, on success and on failure alike. Letting the row go earlier would
        // allow the victim's statement to finish normally instead of being stopped half-way.
        locker.rollbackIfOpen();
        locker.close();
        // The failure came before the lock was held, so the constructor is still waiting.
        // m_failure is already filled in at this point, and the caller finds the reason in
        // result().
        if (!promised) locked.set_value();
    }

    // Started in the constructor's body and not in its initializer list, so m_failure, declared
    // after it, already exists when the worker can first write to it.
    std::thread m_thread;
    QString m_failure;
};

// CURRENT_CONNECTION is the number that the monitoring tables call MON$ATTACHMENT_ID. It changes
// when the connection attaches again, so callers ask for it shortly before a cut and do not keep
// an old one.
qint64 attachmentId(TConnection &conn)
{
    TQuery q(conn);
    q.add(QStringLiteral("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE"));
    q.open();
    return q.field(QStringLiteral("ID")).asLargeInt();
}

// Tells whether the server still lists the attachment. It is asked through another connection,
// since the attachment in question may be gone; the count is 0 or 1 because the id is unique.
bool listed(TConnection &admin, qint64 attachment)
{
    TQuery q(admin);
    q.add(QStringLiteral("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID=:ID"));
    q.setParam(QStringLiteral("ID"), attachment);
    q.open(); // each open reads the monitoring tables afresh
    return q.field(QStringLiteral("N")).asInteger() > 0;
}

// Cuts an attachment from the server's side and waits until the server has let it go, so that what the
// victim sends next meets an attachment that is gone, never one the server is still taking down.
void cut(TConnection &admin, qint64 victim)
{
    TQuery kill(admin);
    kill.add(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID=:ID"));
    kill.setParam(QStringLiteral("ID"), victim);
    // A failed check returns from this helper and not from the test that called it. A caller that
    // must not go on after a failed cut asks QTest::currentTestFailed().
    QCOMPARE(kill.execSql(), 1);
    // The condition is evaluated again and again until it holds, with a new query each time, for
    // up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!listed(admin, victim), 60000);
}

} // namespace

// Lets a Path be stored in a column of a test table and fetched from it. It stands outside the
// unnamed namespace because the macro specializes a Qt template, which must be done at global
// scope.
Q_DECLARE_METATYPE(Path)

class TstData : public QObject
{
    Q_OBJECT

private:
    // Reads the total stored on the table's own row, which the triggers maintain. Comparing it
    // with linesTotal() shows whether that stored value still agrees with the lines.
    static double mesaTotal(int mesa)
    {
        return scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=%1").arg(mesa)).toDouble();
    }
    // Adds up the lines afresh. SUM over no rows is NULL, and COALESCE turns that into 0, so a
    // table without lines compares equal to a stored total of zero.
    static double linesTotal(int mesa)
    {
        return scalar(QStringLiteral("SELECT COALESCE(SUM(VLR_TOTAL),0) FROM MESA_ITEM2 WHERE CODIGO_MESA=%1")
                          .arg(mesa))
            .toDouble();
    }
    // Writes a line with quantity and unit price and leaves its totals out, so the totals the
    // tests read back come from the database. A second line with the same mesa and seq raises
    // EDatabaseError, which duplicateLineNumberIsRefused() depends on.
    static void addLine(int mesa, int seq, double qtd, double unit)
    {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                             "VLR_UNITARIO, NOME, GARCOM)"))
            .add(QStringLiteral("VALUES (:CODIGO_MES, :SEQ_PRODUT, 1, :QUANTIDAD, :VLR_UNITARI, 'X', 1)"));
        // The parameter names are shorter than the column names. What counts is that they match
        // the placeholders in the VALUES list, not the columns.
        q.setParam(QStringLiteral("CODIGO_MES"), mesa);
        q.setParam(QStringLiteral("SEQ_PRODUT"), seq);
        q.setParam(QStringLiteral("QUANTIDAD"), qtd);
        q.setParam(QStringLiteral("VLR_UNITARI"), unit);
        q.execSql();
    }
    // Hangs an add-on on line `seq` of the table. As in addLine(), just quantity and unit price
    // are given, and the line's VLR_ADICIONAL and the totals above it are expected to follow.
    static void addAddon(int mesa, int seq, int prod, double qtd, double unit)
    {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, "
                             "QUANTIDADE, VLR_UNITARIO)"))
            .add(QStringLiteral("VALUES (:COD_MES, :SEQ_PRO, :COD_PROD_ADICIONA, :QUANTIDAD, :VLR_UNITARI)"));
        q.setParam(QStringLiteral("COD_MES"), mesa);
        q.setParam(QStringLiteral("SEQ_PRO"), seq);
        q.setParam(QStringLiteral("COD_PROD_ADICIONA"), prod);
        q.setParam(QStringLiteral("QUANTIDAD"), qtd);
        q.setParam(QStringLiteral("VLR_UNITARI"), unit);
        q.execSql();
    }

private slots:
    // Qt Test runs this before each test function and also before each row of a data table, so
    // rows of MESA2 inserted for one data row are not there for the next.
    void init() { TestDb::openFresh(); }

    // Compares the live schema with a list of needed columns kept in a text file, whose path comes
    // from the VORN_SCHEMA_COLUMNS macro. Columns present in the database but not in the file are
    // accepted; the check goes one way.
    void schemaHasEveryColumnTheProgramUses()
    {
        QFile f(QStringLiteral(VORN_SCHEMA_COLUMNS));
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QSet<QString> have;
        TQuery q(dtmBrelvin().ConnBrelvin);
        // Builds one key per column, table name and column name with a single blank between them,
        // to equal the lines of the file. TRIM is needed because the system tables pad names with
        // blanks.
        q.add(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || ' ' || TRIM(RDB$FIELD_NAME) AS C"))
            .add(QStringLiteral("FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG = 0"));
        q.open();
        for (; !q.eof(); q.next())
            have.insert(q.field(QStringLiteral("C")).asString());
        QStringList missing;
        // Counts the entries really compared. Without it a file that is empty or holds nothing but
        // remarks would pass with nothing checked.
        int expected = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            ++expected;
            // Gathers the absent columns instead of stopping at the first, so one failure message
            // names them together.
            if (!have.contains(line)) missing << line;
        }
        QVERIFY(expected > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    // Sets fields of three kinds, text, flag and number, before clearing, so that a Clear() that
    // skipped one kind would leave a visible value behind.
    void clearEmptiesRecords()
    {
        TMesaItem item;
        item.sObs = QStringLiteral("sem cebola");
        item.sTxtHash = QStringLiteral("abc");
        item.bImprimir = true;
        item.rQuantidade = 2;
        item.Clear();
        QVERIFY(item.sObs.isEmpty());
        QVERIFY(item.sTxtHash.isEmpty());
        QVERIFY(!item.bImprimir);
        QCOMPARE(item.rQuantidade, 0.0);
    }

    // The expected numbers fit one more than the highest code, never below 899: no rows gives 899,
    // a highest code of 898 also gives 899, and 905 gives 906. Code 3 in the last row shows that
    // low table numbers do not disturb the count.
    void nextDeliveryNumber_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QList<int>{} << 899;
        QTest::newRow("marker only") << QList<int>{898} << 899;
        QTest::newRow("deliveries to 905") << QList<int>{3, 898, 899, 905} << 906;
    }
    void nextDeliveryNumber()
    {
        QFETCH(QList<int>, rows);
        QFETCH(int, expected);
        for (int r : rows)
            exec(QStringLiteral("INSERT INTO MESA2 (CODIGO) VALUES (%1)").arg(r));
        QCOMPARE(dtmBrelvin().BuscaCodigoWatsMesa(), expected);
    }

    void lookupsByColumn()
    {
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (10, 'PICANHA NA CHAPA', 89.9, 12.5)"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (11, 'PASTEL DE CARNE', 1234.5, 3)"));
        TdtmBrelvin &dm = dtmBrelvin();

        // The column name is given in lower case here and in capitals further down; both must be
        // accepted.
        QVERIFY(dm.GetProdutoByField(QStringLiteral("nome"), QStringLiteral("P%")));
        QCOMPARE(dm.qryProdutos.recordCount(), 2);
        // Ordered by the search column: the caller lands on the first match.
        QCOMPARE(dm.qryProdutos.field(QStringLiteral("CODIGO")).asInteger(), 11);
        // Amounts are shown with a point for thousands and a comma for decimals, two places for
        // the price and three for the stock: 1234.5 becomes 1.234,50 and 3 becomes 3,000.
        QCOMPARE(dm.qryProdutos.field(QStringLiteral("PRECOVENDA_TELA")).displayText(),
                 QStringLiteral("1.234,50"));
        QCOMPARE(dm.qryProdutos.field(QStringLiteral("SALDO_ATU")).displayText(), QStringLiteral("3,000"));

        // Finding nothing returns false but leaves the query open on an empty result, already at
        // its end. Callers may therefore test or loop over qryProdutos after a failed search
        // without an error.
        QVERIFY(!dm.GetProdutoByField(QStringLiteral("NOME"), QStringLiteral("%LASANHA%")));
        QVERIFY(dm.qryProdutos.active());
        QVERIFY(dm.qryProdutos.isEmpty());
        QVERIFY(dm.qryProdutos.eof());

        QVERIFY(dm.GetClienteByField(QStringLiteral("NOME"), QStringLiteral("CONS%")));
        // The customer found comes with the fresh database. Its code 1 is displayed with leading
        // zeros to five digits.
        QCOMPARE(dm.qryClientes.field(QStringLiteral("CODIGO")).displayText(), QStringLiteral("00001"));
        QVERIFY(dm.SQLcliente().startsWith(QStringLiteral("SELECT\nCODIGO,NOME,FANTASIA")));

        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME, DESCTO_MAXIMO, TIPO_VENDEDOR) "
                            "VALUES (7, 'JOANA', 10, 'G')"));
        QVERIFY(dm.GetVendedorByField(QStringLiteral("CODIGO"), QStringLiteral("7")));
        QCOMPARE(dm.qryVendedor.field(QStringLiteral("TIPO_VENDEDOR")).asString(), QStringLiteral("G"));
        QCOMPARE(dm.qryVendedor.field(QStringLiteral("DESCTO_MAXIMO")).displayText(),
                 QStringLiteral("10,000"));
    }

    // The code search finds its rows through the key's ranges: the same rows, in the same order, as the LIKE
    // on the code's text alone, around the edges of the ranges and of the integer.
    void codeSearchKeepsTheRowsOfItsText_data()
    {
        // The patterns cover prefixes, exact codes, wildcards in the middle or in front, signs,
        // and letters. 01% can match nothing, as a number's text has no leading zero, and
        // 2147483648% starts beyond the largest 32-bit integer, where computing a range's bounds
        // could overflow.
        QTest::addColumn<QString>("pattern");
        for (const char *p :
             {"1%",           "12%", "129%", "13",  "12",          "1_9%",       "12%9",
              "0%",           "0",   "01%",  "9%",  "2147483647%", "214748364%", "2147483648%",
              "99999999999%", "%12", "%2%",  "-1%", "-%",          "%",          "A%"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void codeSearchKeepsTheRowsOfItsText()
    {
        QFETCH(QString, pattern);
        // The codes sit on both sides of the range edges. For 12% the ranges are 12, 120 to 129,
        // 1200 to 1299 and so on, so 119 and 130, or 1199 and 1300, must stay out while 120, 129,
        // 1200 and 1299 come in. The largest integer is there for the top edge.
        for (int c : {-12,   -1,    0,     1,     9,      10,      12,        13,         19,
                      20,    119,   120,   129,   130,    1199,    1200,      1299,       1300,
                      12000, 12999, 13000, 99999, 129999, 1200000, 214748364, 2147483640, 2147483647})
            exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME) VALUES (%1, 'P%1')").arg(c));
        QList<int> before;
        // The reference answer: a plain LIKE on the code's text, with no ranges. The cast fixes
        // the parameter as text wide enough for the longest pattern instead of leaving its type to
        // be derived from the column.
        TQuery old(dtmBrelvin().ConnBrelvin);
        old.add(QStringLiteral("SELECT CODIGO FROM ACADPROD WHERE CODIGO LIKE CAST(:PESQ AS VARCHAR(200))"))
            .add(QStringLiteral("ORDER BY CODIGO"));
        old.setParam(QStringLiteral("PESQ"), pattern);
        old.open();
        for (; !old.eof(); old.next())
            before << old.field(QStringLiteral("CODIGO")).asInteger();

        TQuery &q = dtmBrelvin().qryProdutos;
        // The return value must also agree with the reference: true exactly when the plain LIKE
        // finds a row. Then the codes are compared as lists, so a wrong order or a row returned
        // twice fails as well as a missing one.
        QCOMPARE(dtmBrelvin().GetProdutoByField(QStringLiteral("CODIGO"), pattern), !before.isEmpty());
        QList<int> now;
        for (q.first(); !q.eof(); q.next())
            now << q.field(QStringLiteral("CODIGO")).asInteger();
        QCOMPARE(now, before);
    }

    // A column name cannot be bound as a parameter the way the searched value can, so a name the
    // lookup does not know has to end in an error. Valid SQL written after a real column name must
    // be refused too.
    void lookupRefusesColumnsOutsideItsStatement()
    {
        const QStringList hostile = {QStringLiteral("SENHA"), QStringLiteral("NOME LIKE '%' OR 1=1 --"),
                                     QStringLiteral("")};
        for (const QString &f : hostile) {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, dtmBrelvin().GetVendedorByField(f, QStringLiteral("%")));
        }
    }

    // Follows one table's total through inserts, updates, a transfer and deletes. The figures
    // build on each other, so a step added in the middle changes the expected values after it.
    void triggersKeepTotals()
    {
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (5, 'E')"));
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (6, 'E')"));
        QCOMPARE(mesaTotal(5), 0.0);

        // Two at 10.005 make 20.01; rounding the unit price to two places before multiplying would
        // give another figure. With the next line's 7.50 the table stands at 27.51.
        addLine(5, 1, 2, 10.005); // 20.01
        addLine(5, 2, 1, 7.5);
        QCOMPARE(mesaTotal(5), 27.51);
        QCOMPARE(
            scalar(QStringLiteral("SELECT SUB_TOTAL FROM MESA_ITEM2 WHERE CODIGO_MESA=5 AND SEQ_PRODUTO=1"))
                .toDouble(),
            20.01);

        addAddon(5, 1, 90, 2, 1.5);
        addAddon(5, 1, 91, 1, 4);
        QCOMPARE(scalar(QStringLiteral("SELECT VLR_ADICIONAL FROM MESA_ITEM2 WHERE CODIGO_MESA=5 AND "
                                       "SEQ_PRODUTO=1"))
                     .toDouble(),
                 7.0);
        QCOMPARE(mesaTotal(5), 34.51);

        // The line of 7.50 goes from one unit to three, which adds 15.00: 34.51 becomes 49.51.
        exec(QStringLiteral("UPDATE MESA_ITEM2 SET QUANTIDADE=3 WHERE CODIGO_MESA=5 AND SEQ_PRODUTO=2"));
        QCOMPARE(mesaTotal(5), 49.51);
        // One unit less of the add-on at 1.50 takes the total to 48.01, and deleting the one at
        // 4.00 then takes it to 44.01.
        exec(QStringLiteral("UPDATE MESA2_ITEM_ADICIONAL SET QUANTIDADE=1 WHERE COD_MESA=5 AND "
                            "COD_PROD_ADICIONAL=90"));
        QCOMPARE(mesaTotal(5), 48.01);
        exec(QStringLiteral("DELETE FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=5 AND COD_PROD_ADICIONAL=91"));
        QCOMPARE(mesaTotal(5), 44.01);
        QCOMPARE(mesaTotal(5), linesTotal(5));

        // A transfer moves the lines and their add-ons to another number; both rows stay right.
        addLine(6, 1, 1, 3);
        exec(QStringLiteral(
            "UPDATE MESA_ITEM2 SET CODIGO_MESA=6, SEQ_PRODUTO=SEQ_PRODUTO+1 WHERE CODIGO_MESA=5"));
        // The add-ons need the same shift as the lines; otherwise they would hang on another line
        // of table 6.
        exec(QStringLiteral(
            "UPDATE MESA2_ITEM_ADICIONAL SET COD_MESA=6, SEQ_PROD=SEQ_PROD+1 WHERE COD_MESA=5"));
        QCOMPARE(mesaTotal(5), 0.0);
        // The 44.01 moved over plus the 3.00 already there. The old table must fall to zero at the
        // same time, so the triggers have to handle both the old and the new number of an updated
        // line.
        QCOMPARE(mesaTotal(6), 47.01);
        QCOMPARE(mesaTotal(6), linesTotal(6));

        exec(QStringLiteral("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=6 AND SEQ_PRODUTO=2"));
        QCOMPARE(mesaTotal(6), linesTotal(6));

        // The closing order: the row first, then its lines, then the add-ons.
        exec(QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=6"));
        // With the table's row already gone, the triggers on lines and add-ons have no total to
        // update. They must neither fail nor bring the row back, which the count at the end
        // confirms.
        exec(QStringLiteral("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=6"));
        exec(QStringLiteral("DELETE FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=6"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=6")).toInt(), 0);
    }

    void duplicateLineNumberIsRefused()
    {
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (5, 'E')"));
        addLine(5, 1, 1, 1);
        // Reaching QFAIL means the insert was accepted. The error must be recognizable as a key
        // violation and not just as some database error, and the total afterwards shows that the
        // first line was left alone.
        try {
            addLine(5, 1, 1, 1);
            QFAIL("a second line 1 was written");
        } catch (const EDatabaseError &e) {
            QVERIFY(e.isKeyViolation());
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(linesTotal(5), 1.0);
    }

    // Covers both roles of the transaction guard: the outermost one, which owns the transaction,
    // and one created while a transaction is already open.
    void failedTransactionLeavesNothing()
    {
        TConnection &conn = dtmBrelvin().ConnBrelvin;
        try {
            TTransaction tr(conn);
            QVERIFY(tr.owner());
            exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (7, 'E')"));
            // The repeated key raises the error, so commit() is not reached. Leaving the block
            // destroys the guard before the handler runs, and that has to undo the first insert as
            // well.
            exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (7, 'E')"));
            tr.commit();
            QFAIL("duplicate accepted");
        } catch (const EDatabaseError &) {
        }
        QVERIFY(!conn.inTransaction());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2")).toInt(), 0);

        // A guard inside an open transaction leaves the end to the owner.
        conn.startTransaction();
        {
            // This guard finds a transaction already open, so it does not own it and its commit()
            // must not end it. The rollback that follows still removes row 8, which proves nothing
            // was committed here.
            TTransaction inner(conn);
            QVERIFY(!inner.owner());
            exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (8, 'E')"));
            inner.commit();
        }
        QVERIFY(conn.inTransaction());
        conn.rollback();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2")).toInt(), 0);
    }

    void reopenedQuerySeesOtherAttachments()
    {
        // A second attachment to the same file stands in for another workstation.
        TConnection other(QStringLiteral("other-workstation"));
        // Taking the parameters of the main connection makes both attach to the same database; the
        // different connection name keeps them separate attachments.
        TConnectionParams p = dtmBrelvin().ConnBrelvin.params();
        other.configure(p);
        other.open();
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, OBSERVACAO) VALUES (3, 'E', 'a')"));
        TQuery &q = dtmBrelvin().qryAux;
        q.clearSql();
        q.add(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), 3);
        q.open();
        QCOMPARE(q.field(QStringLiteral("OBSERVACAO")).asString(), QStringLiteral("a"));
        TQuery u(other);
        u.setSql(QStringLiteral("UPDATE MESA2 SET OBSERVACAO='b' WHERE CODIGO=3"));
        QCOMPARE(u.execSql(), 1);
        // Opened again without a close in between. The query must run its statement anew and give
        // 'b', not hand back the row it already holds.
        q.open();
        QCOMPARE(q.field(QStringLiteral("OBSERVACAO")).asString(), QStringLiteral("b"));
    }

    // The values a statement reads and binds are those Qt's driver would give and send: the callers were
    // written against it.
    void valuesAsQtsDriverHasThem_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariant>("param");
        // An invalid QVariant, for the rows that write their value into the expression itself.
        const QVariant none;
        QTest::newRow("integer") << "CAST(-7 AS INTEGER)" << none;
        QTest::newRow("bigint") << "CAST(9000000000 AS BIGINT)" << none;
        QTest::newRow("smallint") << "CAST(12 AS SMALLINT)" << none;
        QTest::newRow("numeric 15,2") << "CAST(1234.56 AS NUMERIC(15,2))" << none;
        QTest::newRow("numeric 9,3") << "CAST(-1.005 AS NUMERIC(9,3))" << none;
        QTest::newRow("numeric 4,1") << "CAST(3.5 AS NUMERIC(4,1))" << none;
        QTest::newRow("double") << "CAST(0.1 AS DOUBLE PRECISION) + 0.2" << none;
        QTest::newRow("float") << "CAST(1.25 AS FLOAT)" << none;
        QTest::newRow("date") << "CAST('2026-02-28' AS DATE)" << none;
        QTest::newRow("time") << "CAST('23:59:58.123' AS TIME)" << none;
        QTest::newRow("timestamp") << "CAST('2026-12-31 04:00:01.5' AS TIMESTAMP)" << none;
        // The trailing blank and the accented letters are deliberate: trimming or a wrong
        // character set would show as a difference. The CHAR(3) row after it does the same for the
        // blanks that pad a fixed-length text.
        QTest::newRow("varchar") << "CAST('ação ' AS VARCHAR(20))" << none;
        QTest::newRow("char") << "CAST('S' AS CHAR(3))" << none;
        QTest::newRow("text blob") << "CAST('Feijoada' AS BLOB SUB_TYPE TEXT)" << none;
        QTest::newRow("binary blob") << "CAST('ab' AS BLOB SUB_TYPE BINARY)" << none;
        QTest::newRow("boolean") << "TRUE" << none;
        QTest::newRow("null integer") << "CAST(NULL AS INTEGER)" << none;
        QTest::newRow("null numeric") << "CAST(NULL AS NUMERIC(15,2))" << none;
        QTest::newRow("null date") << "CAST(NULL AS DATE)" << none;
        QTest::newRow("null varchar") << "CAST(NULL AS VARCHAR(5))" << none;
        QTest::newRow("int param") << "CAST(:P AS INTEGER)" << QVariant(42);
        QTest::newRow("text to int param") << "CAST(:P AS INTEGER)" << QVariant(QStringLiteral("17"));
        QTest::newRow("double to int param") << "CAST(:P AS INTEGER)" << QVariant(2.6);
        // 1.005 and -2.675 have no exact binary form and lie next to a rounding tie at two
        // decimals, so a different way of scaling them would give a different cent. No figure is
        // written here, as the driver's own result is the measure.
        QTest::newRow("money param") << "CAST(:P AS NUMERIC(15,2))" << QVariant(1.005);
        QTest::newRow("money param, negative") << "CAST(:P AS NUMERIC(15,2))" << QVariant(-2.675);
        QTest::newRow("money param as text")
            << "CAST(:P AS NUMERIC(15,2))" << QVariant(QStringLiteral("3.5"));
        QTest::newRow("double param") << "CAST(:P AS DOUBLE PRECISION)" << QVariant(1.0 / 3);
        QTest::newRow("text param") << "CAST(:P AS VARCHAR(30))" << QVariant(QStringLiteral("Pão de queijo"));
        QTest::newRow("number to text param") << "CAST(:P AS VARCHAR(30))" << QVariant(12);
        QTest::newRow("date param") << "CAST(:P AS DATE)" << QVariant(QDate(2027, 1, 1));
        QTest::newRow("timestamp param")
            << "CAST(:P AS TIMESTAMP)" << QVariant(QDateTime(QDate(2026, 6, 1), QTime(0, 40, 5, 250)));
        QTest::newRow("date as timestamp param") << "CAST(:P AS TIMESTAMP)" << QVariant(QDate(2026, 6, 1));
        // A variant that is null but still carries the type int, which is not the same as an
        // invalid one.
        QTest::newRow("null param") << "CAST(:P AS INTEGER)" << QVariant(QMetaType::fromType<int>());
        // There is no CAST around this parameter, so its type has to come from the other operand
        // of COALESCE.
        QTest::newRow("untyped param") << "COALESCE(:P, 'x')" << QVariant(QStringLiteral("y"));
        QTest::newRow("blob param") << "CAST(:P AS BLOB SUB_TYPE TEXT)"
                                    << QVariant(QStringLiteral("linha\nação"));
    }

    void valuesAsQtsDriverHasThem()
    {
        QFETCH(QString, expr);
        QFETCH(QVariant, param);
        const QString sql = QStringLiteral("SELECT %1 AS V FROM RDB$DATABASE").arg(expr);
        TConnection &conn = dtmBrelvin().ConnBrelvin;
        // The same SQL is run twice on the same connection, first through QSqlQuery for the
        // expected value and then through TQuery.
        QSqlQuery qt(conn.database());
        QVERIFY2(qt.prepare(sql), qPrintable(qt.lastError().text()));
        if (expr.contains(u':')) qt.bindValue(QStringLiteral(":P"), param);
        QVERIFY2(qt.exec() && qt.next(), qPrintable(qt.lastError().text()));
        // The value is taken while the Qt query still stands on its row. Only then is the query
        // finished, so that it holds nothing open when TQuery runs.
        const QVariant expected = qt.value(0);
        qt.finish();

        TQuery q(conn);
        q.setSql(sql);
        if (expr.contains(u':')) q.setParam(QStringLiteral("P"), param);
        q.open();
        const QVariant got = q.field(QStringLiteral("V")).asVariant();
        // Type and null state are checked on their own first because comparing two variants may
        // convert between types: an int 12 and a 64-bit 12 would count as equal.
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got.isNull(), expected.isNull());
        QCOMPARE(got, expected);
    }

    void errorsCarryTheDatabaseText()
    {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT NO_SUCH_COLUMN FROM MESA2"));
        try {
            q.open();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("NO_SUCH_COLUMN")), qPrintable(e.message()));
        }
        // A failed open leaves the query closed, and reading a field then raises an error instead
        // of returning an empty value.
        QVERIFY(!q.active());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.field(QStringLiteral("X")));
    }

    // The client's English texts of a connection refused, lost or cut reach the user in Portuguese; the
    // database's other texts keep their words (the collision checks read them).
    void connectionTextsInPortuguese_data()
    {
        // Pairs the client's text with what the user should read. Rows whose two columns are equal
        // check that a text passes through unchanged.
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("shown");
        QTest::newRow("read") << "Error reading data from the connection."
                              << "A conexão com o banco de dados foi perdida (erro ao receber dados).";
        QTest::newRow("write") << "Error writing data to the connection."
                               << "A conexão com o banco de dados foi perdida (erro ao enviar dados).";
        QTest::newRow("ended by the server") << "connection shutdown"
                                             << "A conexão com o banco de dados foi encerrada pelo servidor.";
        QTest::newRow("lost") << "connection lost to database"
                              << "A conexão com o banco de dados foi perdida.";
        // The client joins several messages with " - ". Every part has to be translated and joined
        // again in the same order, with the host name carried over.
        QTest::newRow("refused")
            << "Unable to complete network request to host \"10.0.0.5\". - Failed to "
               "establish a connection. - Connection refused"
            << "Não foi possível comunicar com o servidor do banco de dados \"10.0.0.5\". - "
               "Não foi possível estabelecer a conexão. - Conexão recusada.";
        QTest::newRow("unknown host")
            << "Unable to complete network request to host \"caixa2\". - Failed to locate host machine. - "
               "The "
               "specified name was not found in the hosts file or Domain Name Services."
            << "Não foi possível comunicar com o servidor do banco de dados \"caixa2\". - O servidor não foi "
               "encontrado na rede. - O nome do servidor não consta do arquivo hosts nem do DNS.";
        QTest::newRow("with the system's reason")
            << "Error reading data from the connection. - Connection reset by peer"
            << "A conexão com o banco de dados foi perdida (erro ao receber dados). - Conexão interrompida "
               "pelo "
               "servidor.";
        QTest::newRow("rejected") << "connection rejected by remote interface"
                                  << "A conexão foi recusada pelo servidor.";
        QTest::newRow("database shut down")
            << "database /dados/VORN.FDB shutdown"
            << "O banco de dados /dados/VORN.FDB foi fechado pelo administrador do servidor.";
        // Holds the same separator as the connection texts but must come through word for word,
        // because other code recognizes collisions by this wording.
        QTest::newRow("key violation")
            << "violation of PRIMARY or UNIQUE KEY constraint \"PK_MESA2\" on table \"MESA2\" - Problematic "
               "key value is (\"CODIGO\" = 7)"
            << "violation of PRIMARY or UNIQUE KEY constraint \"PK_MESA2\" on table \"MESA2\" - Problematic "
               "key value is (\"CODIGO\" = 7)";
        QTest::newRow("trigger's exception") << "exception 1 - E_TRAVA - cliente travado pelo escritorio"
                                             << "exception 1 - E_TRAVA - cliente travado pelo escritorio";
        QTest::newRow("system's own text") << "Campo 'X' não encontrado"
                                           << "Campo 'X' não encontrado";
    }
    void connectionTextsInPortuguese()
    {
        QFETCH(QString, client);
        QFETCH(QString, shown);
        QCOMPARE(connectionTextInPortuguese(client), shown);
        // Checks the exception as well as the function: message() and what() must both give the
        // translated text, so a handler that knows just std::exception shows Portuguese too.
        const EDatabaseError e(client, -902);
        QCOMPARE(e.message(), shown);
        QCOMPARE(QString::fromStdString(e.what()), shown);
    }

    // A server that cannot be reached, as the client library itself tells it.
    void refusedAttachmentIsToldInPortuguese()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        TConnectionParams p = TestServer::freshDatabase();
        // Finds a port where nothing listens. Listening without naming a port makes the system
        // choose a free one, and closing the socket at once leaves that port with nobody behind
        // it.
        QTcpServer nobody;
        QVERIFY(nobody.listen(QHostAddress::LocalHost));
        p.port = nobody.serverPort();
        nobody.close();
        TConnection conn(QStringLiteral("refused-") + QUuid::createUuid().toString(QUuid::Id128));
        conn.configure(p);
        try {
            conn.open();
            QFAIL("attached to a port where nothing listens");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.sqlCode(), -902);
            // The database is written as host:path, so the text before the first colon is the host
            // name the message has to quote.
            QCOMPARE(e.message(),
                     QStringLiteral("Não foi possível comunicar com o servidor do banco de dados "
                                    "\"%1\". - Não foi possível estabelecer a conexão.")
                         .arg(p.database.left(p.database.indexOf(u':'))));
        }
    }

    void textsAndDatesRoundTrip()
    {
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO) VALUES (9)"));
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(
            QStringLiteral("UPDATE MESA2 SET OBSERVACAO=:OBSERVACA, HORA_INICIO=:HORA_INICI WHERE CODIGO=9"));
        q.setParam(QStringLiteral("OBSERVACA"), QStringLiteral("Feijoada sem paio, ação"));
        // Whole seconds, so that the value read back can be compared for equality without any
        // question of how finely the column keeps fractions.
        const QDateTime when(QDate(2026, 12, 31), QTime(23, 59, 58));
        q.setParam(QStringLiteral("HORA_INICI"), when);
        q.execSql();
        // The same TQuery goes from an update with parameters to a select without any, so
        // clearSql() has to leave it ready for a new statement.
        q.clearSql();
        q.add(QStringLiteral("SELECT OBSERVACAO, HORA_INICIO FROM MESA2 WHERE CODIGO=9"));
        q.open();
        QCOMPARE(q.field(QStringLiteral("OBSERVACAO")).asString(), QStringLiteral("Feijoada sem paio, ação"));
        QCOMPARE(q.field(QStringLiteral("HORA_INICIO")).asDateTime(), when);
        QCOMPARE(q.field(QStringLiteral("HORA_INICIO")).displayText(), QStringLiteral("31/12/26 23:59:58"));
    }

    // Uses TQuery with no SQL: the fields are declared by hand and the records live in memory,
    // while moving, searching and editing work as on a result.
    void cursorAndMemoryTable()
    {
        TQuery t(dtmBrelvin().ConnBrelvin);
        t.defineFields({QStringLiteral("COD"), QStringLiteral("VALOR")});
        t.setDisplayFormat(QStringLiteral("VALOR"), QStringLiteral(",##0.00"));
        QVERIFY(t.isEmpty());
        t.appendRecord({1, 10.5});
        t.appendRecord({2, 1500.0});
        // Appending makes the new record current, so after two appends the position, counted from
        // zero, is 1.
        QCOMPARE(t.currentRow(), 1);
        // The grid's view of the second record's VALOR. It reads through the model and so gets the
        // formatted text, not the number 1500.
        QCOMPARE(t.data(t.index(1, 1)).toString(), QStringLiteral("1.500,00"));
        t.first();
        int sum = 0;
        while (!t.eof()) {
            sum += t.field(QStringLiteral("COD")).asInteger();
            t.next();
        }
        QCOMPARE(sum, 3);
        // Goes back to the first record, edits it and deletes it. The record after it takes its
        // place as the current one, hence COD 2.
        QVERIFY(t.locate(QStringLiteral("COD"), 1));
        t.setValue(QStringLiteral("VALOR"), 11.0);
        t.deleteCurrent();
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.field(QStringLiteral("COD")).asInteger(), 2);
    }

    // The failure has to be noticed by whichever call first needs the third row. In each case the
    // two good rows must not pass for a complete answer.
    void fetchErrorsRaise_data()
    {
        QTest::addColumn<Path>("path");
        QTest::newRow("open, every row") << Path::Open;
        QTest::newRow("next, on demand") << Path::Next;
        QTest::newRow("locate, on demand") << Path::Locate;
        QTest::newRow("recordCount, on demand") << Path::RecordCount;
        QTest::newRow("last, on demand") << Path::Last;
        QTest::newRow("grid, on demand") << Path::Grid;
        QTest::newRow("on demand inside a transaction") << Path::OpenInTransaction;
    }
    void fetchErrorsRaise()
    {
        QFETCH(Path, path);
        TConnection &conn = dtmBrelvin().ConnBrelvin;
        TQuery q(conn);
        q.setSql(kThirdRowFails);
        // A batch of two ends exactly before the bad row: N=1 and N=2 give -3 and -6, and N=3
        // divides by zero. For Path::Open the default stays, which reads everything at open.
        if (path != Path::Open) q.setFetchOnDemand(2);
        // Checks the code and the words, so that some other failure is not accepted in place of
        // the division by zero. A failed check in here returns from the lambda alone.
        const auto divisionByZero = [](const EDatabaseError &e) {
            QCOMPARE(e.sqlCode(), -802);
            QVERIFY2(e.message().contains(QStringLiteral("divide by zero")), qPrintable(e.message()));
        };
        if (path == Path::Open || path == Path::OpenInTransaction) {
            TTransaction tr(conn);
            // Committing at once makes open() run outside a transaction for Path::Open. For
            // OpenInTransaction the guard stays in force, and although the query is set to read on
            // demand, a transaction makes it read all rows at open and so meet the error there.
            if (path == Path::Open) tr.commit();
            try {
                q.open();
                QFAIL("the rows before the failure were taken for the whole result");
            } catch (const EDatabaseError &e) {
                divisionByZero(e);
            }
            // Nothing of the two rows already received may remain: after a failed open the query
            // is closed and empty.
            QVERIFY(!q.active());
            QVERIFY(q.isEmpty());
            return;
        }

        q.open();
        // Here the open succeeds, since the first batch stops short of the bad row, and
        // canFetchMore() tells that there is more to come.
        QCOMPARE(q.rowCount(), 2);
        QVERIFY(q.canFetchMore(QModelIndex()));
        try {
            switch (path) {
            case Path::Next:
                // The first step stays within the rows already read; the second needs row 3 and
                // must raise the error.
                q.next();
                QCOMPARE(q.field(QStringLiteral("N")).asInteger(), 2);
                q.next();
                break;
            case Path::Locate:
                // The value 5 lies beyond the bad row. Returning false would claim it is not in
                // the result, when the search in fact could not be finished.
                q.locate(QStringLiteral("N"), 5);
                break;
            case Path::RecordCount:
                q.recordCount();
                break;
            case Path::Last:
                q.last();
                break;
            case Path::Grid: {
                // A view cannot take an exception: it is told, and the rows stop where they stopped.
                QSignalSpy told(&q, &TQuery::fetchFailed);
                q.fetchMore(QModelIndex());
                QCOMPARE(told.size(), 1);
                // The second argument of fetchFailed is the SQL code, the same one an exception
                // would carry.
                QCOMPARE(told.at(0).at(1).toInt(), -802);
                QVERIFY(!q.canFetchMore(QModelIndex()));
                QCOMPARE(q.rowCount(), 2);
                // Brings the grid's case to the shared check: after the silent fetch, a direct
                // call must still raise the stored error.
                q.last();
                break;
            }
            default:
                break;
            }
            QFAIL("the rows before the failure were taken for the whole result");
        } catch (const EDatabaseError &e) {
            divisionByZero(e);
        }
        // Asking again gives the same answer, never an end of the rows.
        QVERIFY(!q.eof());
        // The failure is remembered. Counting must raise again and keep the two rows, as a count
        // of 2 would look like a complete list.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.recordCount());
        QCOMPARE(q.rowCount(), 2);
    }

    void onDemandReadsWhatIsCommitted()
    {
        // Seven odd codes, 1 to 13. With batches of three the first one holds 1, 3 and 5, which
        // leaves codes on both sides of the reading position for the changes below.
        for (int c = 1; c <= 13; c += 2)
            exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (%1, 'E')").arg(c));
        const QString sql = QStringLiteral("SELECT CODIGO FROM MESA2 ORDER BY CODIGO");
        TQuery all(dtmBrelvin().ConnBrelvin);
        all.setSql(sql);
        all.open();
        QCOMPARE(all.rowCount(), 7);
        QVERIFY(!all.canFetchMore(QModelIndex()));

        TQuery q(dtmBrelvin().ConnBrelvin);
        q.setFetchOnDemand(3);
        q.setSql(sql);
        q.open();
        QCOMPARE(q.rowCount(), 3);
        QVERIFY(q.canFetchMore(QModelIndex()));

        // Another workstation changes the table while the list is being read: the rows read stay as they were
        // read, and the list goes on, in its order, with what is committed by then.
        TConnection other(QStringLiteral("other-workstation"));
        other.configure(dtmBrelvin().ConnBrelvin.params());
        other.open();
        TQuery u(other);
        // Code 2 sorts before the position already passed and must not appear; 12 lies ahead and
        // must. 13 is deleted before it is reached and drops out, while 3 is deleted after it was
        // read and stays.
        for (const QString &change : {QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (2, 'E')"),
                                      QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (12, 'E')"),
                                      QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=13"),
                                      QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=3")}) {
            u.setSql(change);
            QCOMPARE(u.execSql(), 1);
        }

        QList<int> codes;
        for (q.first(); !q.eof(); q.next())
            codes << q.field(QStringLiteral("CODIGO")).asInteger();
        QCOMPARE(codes, (QList<int>{1, 3, 5, 7, 9, 11, 12}));
        QCOMPARE(q.recordCount(), 7);
        QVERIFY(!q.canFetchMore(QModelIndex()));
        QVERIFY(!q.locate(QStringLiteral("CODIGO"), 13));

        // The next open starts from what was committed.
        q.open();
        // The committed codes are now 1, 2, 5, 7, 9, 11 and 12. Code 11 lies past the first three,
        // so locate() has to read further to find it, and looking for 3 has to read to the end
        // before saying no.
        QCOMPARE(q.rowCount(), 3);
        QVERIFY(q.locate(QStringLiteral("CODIGO"), 11));
        QVERIFY(!q.locate(QStringLiteral("CODIGO"), 3));
        QCOMPARE(q.recordCount(), 7);

        // Stopped before the end, the rows read stay and the rest is refused, not cut short.
        q.open();
        // Gives up the rest of the list. The three rows stay readable with the first one current,
        // but anything that needs the whole result raises an error, since a count of 3 would be
        // wrong.
        q.releaseCursor();
        QCOMPARE(q.rowCount(), 3);
        QCOMPARE(q.field(QStringLiteral("CODIGO")).asInteger(), 1);
        QVERIFY(!q.canFetchMore(QModelIndex()));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.recordCount());

        // Inside a transaction everything is read at open: committing leaves a whole result.
        {
            TTransaction tr(dtmBrelvin().ConnBrelvin);
            // The query is still set to batches of three, yet all seven rows arrive at open. A
            // cursor left half read would not survive the commit that follows.
            q.open();
            QVERIFY(!q.canFetchMore(QModelIndex()));
            tr.commit();
        }
        QCOMPARE(q.rowCount(), 7);
        QCOMPARE(q.recordCount(), 7);
    }

    // A list read on demand through a select that writes: refused by a read-only transaction, it runs again
    // in one that may, and reads all its rows.
    void onDemandSelectThatWrites()
    {
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (1, 'E')"));
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.setFetchOnDemand(2);
        // The block updates a row and then returns N from 1 to 5. With a batch of two, both the
        // first rows and the rest have to arrive after the statement has been run a second time.
        q.setSql(QStringLiteral("EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN "
                                "UPDATE MESA2 SET STATUS='I' WHERE CODIGO=1; N = 1; "
                                "WHILE (N <= 5) DO BEGIN SUSPEND; N = N + 1; END END"));
        q.open();
        QCOMPARE(q.rowCount(), 2);
        QCOMPARE(q.recordCount(), 5);
        // Read through another query after the list has ended: the update must have been
        // committed, not undone when the list's transaction closed.
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=1")).toString(),
                 QStringLiteral("I"));
    }

    // A list left open on screen, half read, holds back no other workstation: as they commit, the database's
    // oldest active and oldest snapshot move past the list's transaction (so garbage can go), and the list
    // still reads on to its end.
    void openListHoldsNoSnapshot()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        try {
            const TConnectionParams p = TestServer::freshDatabase();
            TConnection conn(QStringLiteral("list-workstation"));
            conn.configure(p);
            conn.open();
            TConnection other(QStringLiteral("other-workstation"));
            // Connected as administrator because the monitoring tables show an ordinary user just
            // that user's own attachments, and this test has to look at the list's one.
            other.configure(TestServer::asAdmin(p));
            other.open();
            TQuery w(other);
            w.setSql(QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 2; BEGIN WHILE (I <= 3000) DO BEGIN "
                "INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (:I, 'CLIENTE ' || :I); I = I + 1; END END"));
            w.execSql();
            w.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM ACADCLIE"));
            w.open();
            // Counted rather than assumed: the loop adds codes 2 to 3000 to whatever customers the
            // fresh database already has.
            const int customers = w.field(QStringLiteral("N")).asInteger();
            const qint64 listAttachment = attachmentId(conn);

            TQuery q(conn);
            q.setFetchOnDemand(TQuery::kLinhasPorLeitura);
            q.setSql(QStringLiteral("SELECT CODIGO, NOME FROM ACADCLIE ORDER BY NOME"));
            q.open();
            // One batch from open() and one more from the grid's call. The list is then well under
            // way but far from its end.
            q.fetchMore(QModelIndex());
            QCOMPARE(q.rowCount(), 2 * TQuery::kLinhasPorLeitura);
            QVERIFY(q.canFetchMore(QModelIndex()));

            // The list's transaction is the newest of its attachment, and stays open while the list does.
            TQuery mon(other);
            mon.setSql(QStringLiteral("SELECT MAX(MON$TRANSACTION_ID) AS T FROM MON$TRANSACTIONS "
                                      "WHERE MON$ATTACHMENT_ID=:A"));
            mon.setParam(QStringLiteral("A"), listAttachment);
            mon.open();
            const qint64 listTransaction = mon.field(QStringLiteral("T")).asLargeInt();
            QVERIFY(listTransaction > 0);

            // Other work commits, each in a transaction of its own.
            w.setSql(QStringLiteral("UPDATE ACADCLIE SET FANTASIA=:F WHERE CODIGO=:C"));
            // Changes customers 100, 200 and so on to 2000, with twenty separate commits, so that
            // the database's transaction counter moves on while the list stays open.
            for (int i = 1; i <= 20; ++i) {
                w.setParam(QStringLiteral("F"), QStringLiteral("ALTERADO %1").arg(i));
                w.setParam(QStringLiteral("C"), i * 100);
                QCOMPARE(w.execSql(), 1);
            }

            TQuery db(other);
            db.setSql(QStringLiteral("SELECT MON$OLDEST_ACTIVE AS OAT, MON$OLDEST_SNAPSHOT AS OST, "
                                     "MON$NEXT_TRANSACTION AS NEXT FROM MON$DATABASE"));
            db.open(); // each open reads the monitoring tables afresh
            const QString seen =
                QStringLiteral("list's transaction %1, oldest active %2, oldest snapshot %3, next %4")
                    .arg(listTransaction)
                    .arg(db.field(QStringLiteral("OAT")).asLargeInt())
                    .arg(db.field(QStringLiteral("OST")).asLargeInt())
                    .arg(db.field(QStringLiteral("NEXT")).asLargeInt());
            // Transaction numbers grow, so an oldest active and oldest snapshot above the list's
            // number mean the open list is not what holds them back.
            QVERIFY2(db.field(QStringLiteral("OAT")).asLargeInt() > listTransaction, qPrintable(seen));
            QVERIFY2(db.field(QStringLiteral("OST")).asLargeInt() > listTransaction, qPrintable(seen));
            // Makes sure the twenty updates really used transactions of their own after the
            // list's. Without that, the two checks before this one would prove little.
            QVERIFY(db.field(QStringLiteral("NEXT")).asLargeInt() > listTransaction + 20);
            mon.open();
            // The list still has the transaction it started with, so the markers moved on while it
            // was open and not because it had been closed or replaced.
            QCOMPARE(mon.field(QStringLiteral("T")).asLargeInt(), listTransaction);

            // The list reads on, in its order, to its last row; then its transaction is gone.
            QCOMPARE(q.recordCount(), customers);
            QString previous;
            for (q.first(); !q.eof(); q.next()) {
                const QString name = q.field(QStringLiteral("NOME")).asString();
                QVERIFY2(previous <= name, qPrintable(previous + QStringLiteral(" > ") + name));
                previous = name;
            }
            mon.open();
            QVERIFY(mon.field(QStringLiteral("T")).asLargeInt() != listTransaction);
        } catch (const EDatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Two workstations on the server: a statement prepared once and run again reads what the other one
    // committed in between, outside a transaction and at the start of each new one, while a transaction
    // keeps reading its own snapshot.
    void reusedStatementSeesOtherWorkstations()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        try {
            const TConnectionParams p = TestServer::freshDatabase();
            TConnection conn(QStringLiteral("server-conn"));
            conn.configure(p);
            conn.open();
            TConnection other(QStringLiteral("other-workstation"));
            other.configure(p);
            other.open();
            TQuery setup(other);
            setup.setSql(
                QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, OBSERVACAO) VALUES (3, 'E', 'a')"));
            setup.execSql();

            TQuery q(conn);
            q.setSql(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=:CODIG"));
            q.setParam(QStringLiteral("CODIG"), 3);
            TQuery u(other);
            u.setSql(QStringLiteral("UPDATE MESA2 SET OBSERVACAO=:OBS WHERE CODIGO=3"));
            // Writes through the second connection with no explicit transaction, so the change is
            // committed by the time the lambda returns.
            const auto otherWrites = [&u](const QString &text) {
                u.setParam(QStringLiteral("OBS"), text);
                QCOMPARE(u.execSql(), 1);
            };
            const auto reads = [&q] {
                q.open();
                return q.field(QStringLiteral("OBSERVACAO")).asString();
            };

            QCOMPARE(reads(), QStringLiteral("a"));
            // Taken after the first open has prepared the statement. The last check of the test
            // compares with this number, so statements prepared on `conn` in between would break
            // it; that is why the other work runs on other connections.
            const int prepared = conn.statementsPrepared();
            otherWrites(QStringLiteral("b"));
            QCOMPARE(reads(), QStringLiteral("b"));
            otherWrites(QStringLiteral("c"));
            QCOMPARE(reads(), QStringLiteral("c"));

            // The other workstation's writes were committed: a third attachment reads them too.
            TConnection third(QStringLiteral("third-workstation"));
            // A separate attachment can see committed data only. It shows that the first
            // connection's 'c' did not come from something the two others share.
            third.configure(p);
            third.open();
            TQuery t(third);
            t.setSql(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=3"));
            t.open();
            QCOMPARE(t.field(QStringLiteral("OBSERVACAO")).asString(), QStringLiteral("c"));

            {
                TTransaction tr(conn);
                // The read before the other workstation's write and the one after it both give
                // 'c', as the transaction keeps its view. After the commit the same statement
                // gives 'd'.
                QCOMPARE(reads(), QStringLiteral("c"));
                otherWrites(QStringLiteral("d"));
                QCOMPARE(reads(), QStringLiteral("c")); // the transaction's own snapshot
                tr.commit();
            }
            QCOMPARE(reads(), QStringLiteral("d"));
            {
                // A reused statement must take part in the new transaction and not keep the view
                // of the one that has ended.
                TTransaction tr(conn);
                QCOMPARE(reads(), QStringLiteral("d"));
                tr.commit();
            }

            // A list read on demand, with the same statement.
            q.setFetchOnDemand(1);
            otherWrites(QStringLiteral("e"));
            QCOMPARE(reads(), QStringLiteral("e"));
            q.close();
            q.setFetchAll();
            otherWrites(QStringLiteral("f"));
            QCOMPARE(reads(), QStringLiteral("f"));

            // Every run above reused the statement prepared by the first.
            QCOMPARE(conn.statementsPrepared(), prepared);
        } catch (const EDatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Runs before the cut-while-reading cases: when the server is slow to end a killed attachment that waits
    // on a lock, the connection watch cuts it instead, and right after such a cut the program deliberately
    // does not attach again for a few seconds.
    void reconnectsAfterTheServerDropsTheConnection()
    {
        try {
            // The steps live in a private method so that a database error they let out can be
            // caught here. It becomes an ordinary failure that also tells how often the watch cut
            // a connection, which helps tell a slow server from a wrong result.
            reconnects();
        } catch (const EDatabaseError &e) {
            QFAIL(qPrintable(
                e.message() +
                QStringLiteral(" (connections cut by the watch: %1)").arg(serverConnectionsCut())));
        }
    }

    void fetchErrorsRaiseWhenTheServerCutsTheAttachment()
    {
        try {
            cutWhileReading();
        } catch (const EDatabaseError &e) {
            QFAIL(qPrintable(
                e.message() +
                QStringLiteral(" (connections cut by the watch: %1)").arg(serverConnectionsCut())));
        }
    }

    // Runs last: the watch's cut holds reconnection back for a few seconds.
    void hungServerIsToldInPortuguese()
    {
        // The server accepts the connection and then falls silent, which is different from a
        // refusal or a cut: no error arrives from the network, and the answer limit has to end the
        // wait.
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        TConnectionParams p = TestServer::freshDatabase();
        // Stands between the client and the real server, whose host is the part of the database
        // text before the colon. Declared before the connection, it is destroyed after it, so the
        // connection can still use it while closing.
        StallingProxy server(p.database.left(p.database.indexOf(u':')), p.port);
        p.port = server.port();
        // A limit of one second keeps the test short, and the same figure has to appear in the
        // message.
        p.answerLimitSeconds = 1;
        TConnection conn(QStringLiteral("hung-") + QUuid::createUuid().toString(QUuid::Id128));
        conn.configure(p);
        conn.open();
        TQuery q(conn);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MESA2"));
        // Runs once while the proxy still passes traffic, so the failure that follows can be put
        // down to the stall and not to the statement or the connection.
        q.open();
        // Longer than any wait of the test: the watch's cut is what ends it.
        server.stall(600000);
        try {
            q.open();
            QFAIL("a hung server answered");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.sqlCode(), -902);
            QCOMPARE(
                e.message(),
                QStringLiteral("O servidor do banco de dados não respondeu em 1 s e a conexão foi cortada."));
        }
        // Lets traffic through again before the query and the connection are taken down.
        server.resume();
    }

private:
    // Takes one connection through four cuts in turn: during a read in a transaction, during a
    // read outside one, between two batches, and under the grid's way of fetching. Each stage
    // begins with the connection lost in the one before, so their order matters.
    void cutWhileReading()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        waitOutCutHold();
        const TConnectionParams p = TestServer::freshDatabase();
        TConnection conn(QStringLiteral("server-conn"));
        conn.configure(p);
        conn.open();
        TConnection admin(QStringLiteral("server-admin"));
        admin.configure(TestServer::asAdmin(p));
        admin.open();
        TQuery setup(conn);
        // The row that CutWhileReading locks. It must be committed before the cutter starts, or
        // its update would find nothing to hold.
        setup.setSql(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (1, 'E')"));
        setup.execSql();
        setup.setSql(
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 2; BEGIN WHILE (I <= 3000) DO BEGIN "
                           "INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (:I, 'CLIENTE ' || :I); "
                           "I = I + 1; END END"));
        setup.execSql();

        // A read that stops on the server half-way: row 3 waits for a row that another attachment holds, and
        // the attachment is cut meanwhile.
        const QString stopsHalfWay =
            QStringLiteral("EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; N = 2; SUSPEND; "
                           "UPDATE MESA2 SET STATUS='E' WHERE CODIGO=1; N = 3; SUSPEND; END");
        TQuery q(conn);
        q.setSql(stopsHalfWay);

        // Inside a transaction nothing can be run again: the caller hears of the lost connection.
        conn.startTransaction();
        {
            // The id is read inside the transaction already started, from the attachment whose
            // read is about to be stopped.
            CutWhileReading cutter(p, attachmentId(conn));
            try {
                q.open();
                QFAIL(qPrintable(QStringLiteral("a cut read gave %1 rows and no error").arg(q.rowCount())));
            } catch (const EDatabaseError &e) {
                QCOMPARE(e.sqlCode(), -902);
            }
            // Waits for the worker to finish and shows that the cut really took place, so the
            // error caught above was not raised for another reason.
            QCOMPARE(cutter.result(), QString());
        }
        // Ends the transaction on the client's side, its attachment being gone. Until then the
        // connection counts as inside a transaction and may not run anything again.
        conn.rollback();
        QVERIFY(!q.active());

        // Outside one, nothing has reached the caller yet: the statement runs again on a new attachment.
        {
            waitOutCutHold();
            // Asking for the id already makes the connection attach again after the previous cut.
            // The number of reconnects is therefore read after it, so that the difference checked
            // below belongs to this read alone.
            const qint64 victim = attachmentId(conn);
            const int before = conn.reconnects();
            CutWhileReading cutter(p, victim);
            q.open();
            QCOMPARE(cutter.result(), QString());
            // Exactly three rows: the two the server had produced before the cut must not be added
            // to those of the second run.
            QCOMPARE(q.recordCount(), 3);
            QCOMPARE(conn.reconnects(), before + 1);
        }

        // On demand, a cut between two rowsets: the rows already read are not the whole list.
        q.setFetchOnDemand(20);
        q.clearSql();
        q.add(QStringLiteral("SELECT CODIGO, NOME FROM ACADCLIE ORDER BY NOME"));
        q.open();
        QCOMPARE(q.rowCount(), 20);
        // Batches of 20 leave the list far from its end, and the attachment is cut while no
        // statement is running. The loss shows when the next batch is asked for.
        cut(admin, attachmentId(conn));
        try {
            while (!q.eof())
                q.next();
            QFAIL(qPrintable(QStringLiteral("a cut read ended after %1 rows").arg(q.rowCount())));
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.sqlCode(), -902);
        }
        // The rows in hand are fewer than the 3000 customers, so the list did stop part-way and
        // the error was not raised after a complete read.
        QVERIFY(q.rowCount() < 3000);

        // And the grid's way of reading.
        q.open();
        cut(admin, attachmentId(conn));
        QSignalSpy told(&q, &TQuery::fetchFailed);
        // The loop must end by itself: the failed fetch makes canFetchMore() false. A view that
        // kept asking would otherwise never stop, or would be told of the same failure again and
        // again.
        while (q.canFetchMore(QModelIndex()))
            q.fetchMore(QModelIndex());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(1).toInt(), -902);
        QVERIFY(q.rowCount() < 3000);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.last());

        // The next open attaches again.
        waitOutCutHold();
        // The remembered failure belongs to the earlier result. A new open clears it and reads the
        // full list, customer 1 and the 2999 added above.
        q.open();
        QCOMPARE(q.recordCount(), 3000);
    }

    // Reconnection ends attachments from the server's side, which then may leave the rollback of the lost
    // transaction unanswered: a short answer limit lets the watch end that wait soon.
    static TConnectionParams cutSooner(TConnectionParams p)
    {
        // Changes its own copy, so the caller's parameters keep their usual limit.
        p.answerLimitSeconds = 15;
        return p;
    }

    // A connection the watch cut earlier in this process (a server too slow under load) holds reconnection
    // back for a few seconds; these cases are about reconnecting, so they start after that hold.
    static void waitOutCutHold()
    {
        const qint64 since = msSinceServerCut();
        // A negative value means there was no cut to wait for. A cut 2000 ms ago leaves 4000 ms of
        // waiting, and one older than 6 seconds leaves none.
        if (since >= 0 && since < 6000) {
            qInfo("waiting out the hold after a cut by the watch %lld ms ago", since);
            QTest::qWait(int(6000 - since));
        }
    }

    // Cuts the connection twice, once at rest and once inside a transaction. The first loss must
    // go unnoticed by the caller and the second must be reported, as part of that work is gone.
    void reconnects()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        waitOutCutHold();
        const TConnectionParams p = cutSooner(TestServer::freshDatabase());
        TConnection conn(QStringLiteral("server-conn"));
        conn.configure(p);
        conn.open();
        TQuery q(conn);
        // The query answers with the id of the attachment it runs on, so its own result shows
        // whether it came back on a new one.
        q.add(QStringLiteral("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE"));
        q.open();
        const qint64 first = q.field(QStringLiteral("ID")).asLargeInt();

        TConnection admin(QStringLiteral("server-admin"));
        admin.configure(TestServer::asAdmin(p));
        admin.open();
        cut(admin, first);
        // A check that fails inside cut() returns from cut() alone. Going on with the attachment
        // still alive would make the following checks fail for a misleading reason.
        if (QTest::currentTestFailed()) return;

        q.open(); // must attach again and run
        QVERIFY(q.field(QStringLiteral("ID")).asLargeInt() != first);
        QCOMPARE(conn.reconnects(), 1);

        // Inside a transaction nothing is run again: the work of the lost transaction is gone.
        conn.startTransaction();
        // The id comes from the row the query still holds, that of the attachment made by the last
        // open, so no further statement is needed inside the transaction.
        cut(admin, q.field(QStringLiteral("ID")).asLargeInt());
        if (QTest::currentTestFailed()) return;
        try {
            q.open();
            QFAIL("a statement of a lost transaction ran");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.sqlCode(), -902);
            // The server's answer to the attachment it ended, or the end of its socket: said in Portuguese.
            QVERIFY2(e.message().startsWith(QStringLiteral("A conexão com o banco de dados foi ")),
                     qPrintable(e.message()));
        }
        // The server that ended the attachment does not always answer the rollback of the lost transaction:
        // the watch then cuts that wait, as on a workstation, and holds reconnection back for a moment.
        conn.rollback();
        waitOutCutHold();
        q.open();
        // The count goes from 1 to 2 with this open. The refused attempt inside the transaction
        // must not have attached again.
        QCOMPARE(conn.reconnects(), 2);
    }
};

// Supplies main() and runs the private slots. The moc output is included after it because the
// class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TstData)
#include "tst_data.moc"
