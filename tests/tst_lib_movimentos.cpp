/*
 * Runs the movement, counter, interest, printer and cash-drawer routines of TauxOtr, TauxNumero,
 * TValidStr and TValidBol against a real database and compares what they return, what they store
 * and the exact text of their errors. A test seeds a few rows, calls a routine and reads the
 * tables back over the same connection, so it also sees work not yet committed. Two rules come
 * back in many tests: a routine leaves its transaction open for the caller, and a refused
 * statement rolls back the caller's whole transaction. Helpers at the top write SQL literals,
 * watch windows and links, and play the far end of a serial line. The last tests set two
 * connections against each other on a server, first in a fixed order and then in threads.
 */
#include "Lib.h"
#include "cashdrawer.h"
#include "clock.h"
#include "dberror.h"
#include "recordingdialogs.h"
#include "testdb.h"
#include "untStatus.h"
#include "untdtmBrelvin.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

using TestDb::exec;
using TestDb::scalar;

namespace {

// The fixed clock is set to this day, so an expected "today" in the tests, whether a date in SQL
// text or a count of days late, must agree with it.
const QDate kHoje(2024, 6, 15);

// The connection on which the tests check and end the transactions left open by routines that are
// called without a connection argument.
TConnection &conn()
{
    return dtmBrelvin().ConnBrelvin;
}

// Writes a value as an SQL literal for pasting into a statement. Text goes between quotes as it
// is, so it must hold no apostrophe.
QString lit(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString)
        return u'\'' + v.toString() + u'\'';
    if (v.typeId() == QMetaType::QDate)
        return u'\'' + v.toDate().toString(Qt::ISODate) + u'\'';
    // Whole numbers end here too, so 5 becomes 5. With 17 significant digits a double keeps its
    // exact value on the way through the text.
    return QString::number(v.toDouble(), 'g', 17);
}

// The product starts with FLAG_DELETA at 'S', so that estoque() can see a movement turn it to 'N'.
// A null saldo gives a product without a balance.
void produto(int codigo, const QVariant &saldo)
{
    exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, SALDO_ATU, FLAG_DELETA) VALUES (%1, 'P', %2, 'S')")
             .arg(codigo)
             .arg(lit(saldo)));
}

// A null vale leaves the client without a voucher balance, which the tests keep apart from a
// balance of 0.
void cliente(int codigo, const QVariant &vale)
{
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, VALE_TROCO) VALUES (%1, 'C', %2)")
             .arg(codigo)
             .arg(lit(vale)));
}

// The database's own text for a statement, to compare whole messages.
QString erroDoBanco(const QString &sql)
{
    try {
        exec(sql);
    } catch (const EDatabaseError &e) {
        // Ends the transaction of the refused statement, because falhaDesfazTudo() starts its own
        // right after this call.
        conn().rollbackIfOpen();
        return e.message();
    }
    // An empty text means that the database took the statement; falhaDesfazTudo() checks for that
    // before it relies on the text.
    return QString();
}

// Gives the bytes as hex pairs with spaces, such as "0d 0a", so that control and zero bytes show
// in a failed comparison. A file that can't be opened gives an empty text.
QString lerArquivo(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll().toHex(' '));
}

// Sees the status window whenever it shows or hides.
class StatusSpy : public QObject
{
public:
    // One entry of title, bar and label text for each time the window came to the front, in order.
    QStringList mostrados;
    bool escondido = false;

protected:
    // The filter is installed on the application, so events of all kinds of objects pass through
    // here and the cast picks out the status window.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (auto *st = qobject_cast<TfrmStatus *>(o)) {
            // Every showing brings the window to the front, also when it is already visible.
            if (e->type() == QEvent::ZOrderChange)
                mostrados << st->windowTitle() + u'|' + st->lblTexto->text();
            if (e->type() == QEvent::Hide)
                escondido = true;
        }
        // False lets the event go on to its receiver; true would swallow it and change how the
        // window behaves.
        return false;
    }
};

// QDesktopServices calls its handler by the name of the slot, so the class needs Q_OBJECT and the
// string given to setUrlHandler must stay equal to the name of the slot.
class UrlSpy : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void abre(const QUrl &url) { urls << url; }
};

// A serial line whose far end the test reads.
struct Pty
{
    // A value of -1 marks an end that was not opened, and the destructor closes just the others.
    int master = -1;
    // Kept open for the life of the object: on Linux a read on the master fails once the last
    // handle on this end is closed, which could happen as soon as the code under test lets go of
    // the port.
    int slave = -1;
    QString nome;
    Pty()
    {
        char name[256] = {};
        // On failure nome stays empty, and the test that needs the line skips itself on that.
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            nome = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    // Collects bytes until at least esperado have come. Each wait lasts up to 3 seconds, and a
    // timeout or read error returns what there is, so a missing byte shows as a failed comparison
    // and not as a hang. Reads take up to 64 bytes, so surplus bytes that arrive together with the
    // others are returned as well.
    QByteArray le(int esperado)
    {
        QByteArray out;
        while (out.size() < esperado) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0)
                break;
            char buf[64];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }
};

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, a slot ending in _data to fill the
// table of its namesake, and init() and cleanup() around each row of that table. A new test must
// be declared among these slots to run.
class TstLibMovimentos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void estoque_data();
    void estoque();
    void estoqueFicaNaTransacaoDoChamador();
    void sequenciaDaFichaPorDia();
    void falhaDesfazTudo_data();
    void falhaDesfazTudo();

    void saldoCaixa();
    void saldoCaixaAlteraExclui_data();
    void saldoCaixaAlteraExclui();
    void saldoCaixaOutrasOperacoes();

    void valeTroco_data();
    void valeTroco();
    void valeTrocoConsumidorNuncaMovimenta();
    void valeTrocoOperacaoDesconhecida();
    void possueValeTroco_data();
    void possueValeTroco();

    void procuraLancto();
    void procuraLanctoMostraStatus();
    void procuraLanctoRecusaNomesInvalidos();
    void proximoDataReg();

    void juros_data();
    void juros();
    void jurosPorFaixaDeClientes();

    void impressoras_data();
    void impressoras();
    void comandoGaveta_data();
    void comandoGaveta();
    void gavetaNaPorta_data();
    void gavetaNaPorta();
    void gavetaPortaQueNaoAbre();
    void gavetaDaImpressoraFiscal();
    void gavetaImpressoraFiscalSemPorta();
    void consultaStatusSefaz();

    void contadoresEntreDuasEstacoes_data();
    void contadoresEntreDuasEstacoes();
    void contadorDisputadoPorDuasEstacoes();

private:
    // Owns the clock that setAppClock() gave back. It is not put in again, so the fixed time holds
    // for the whole run.
    std::unique_ptr<Clock> m_clock;
};

void TstLibMovimentos::initTestCase()
{
    // Stops the application's time at 10:00 on kHoje, so results that depend on today are the same
    // on whatever day the tests run.
    m_clock = setAppClock(std::make_unique<FixedClock>(QDateTime(kHoje, QTime(10, 0))));
}

void TstLibMovimentos::init()
{
    // Runs before each data row as well. The tests reuse the same codes and count whole tables, so
    // rows left by an earlier one would break them.
    TestDb::openFresh();
}

void TstLibMovimentos::cleanup()
{
    // Qt Test calls this after a failed check too, where the test returned early and may have left
    // its transaction open.
    conn().rollbackIfOpen();
}

// ---- Stock and stock card

void TstLibMovimentos::estoque_data()
{
    QTest::addColumn<QString>("proc");
    QTest::addColumn<QVariant>("antes");
    QTest::addColumn<double>("depois");
    // The amount is 3 in each row: 10 - 3 = 7 going out, 3 itself when the balance is set, and 10
    // + 3 = 13 coming in.
    QTest::newRow("out") << "-" << QVariant(10.0) << 7.0;
    QTest::newRow("set") << "A" << QVariant(10.0) << 3.0;
    QTest::newRow("in") << "+" << QVariant(10.0) << 13.0;
    QTest::newRow("anything else is in") << "E" << QVariant(10.0) << 13.0;
    // A null balance counts as 0 and the stock may go below zero: 0 - 3 = -3.
    QTest::newRow("out of no stock") << "-" << QVariant() << -3.0;
}

// Follows a movement in its two steps: Mvto_ProdutoFD changes the stock and returns the new
// balance, which the caller hands to Mvto_Ficha_FD for the card.
void TstLibMovimentos::estoque()
{
    QFETCH(QString, proc);
    QFETCH(QVariant, antes);
    QFETCH(double, depois);
    produto(5, antes);
    // A second product, whose balance must still be 50 at the end, shows that the update is
    // limited to the product asked for.
    produto(6, 50.0);

    const double saldo = TauxOtr::Mvto_ProdutoFD(proc, 5, 3);
    QCOMPARE(saldo, depois);
    // The date is the day before kHoje, so the card's date and the last-sale date, which comes
    // from the clock, can't be mistaken for each other.
    TauxOtr::Mvto_Ficha_FD(QDate(2024, 6, 14), QStringLiteral("V"), 55, 5, -3, saldo);

    QCOMPARE(scalar("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO=5").toDouble(), depois);
    QCOMPARE(scalar("SELECT FLAG_DELETA FROM ACADPROD WHERE CODIGO=5").toString(), QStringLiteral("N"));
    // Every movement, incoming ones too, stamps the last-sale date with today.
    QCOMPARE(scalar("SELECT ULTM_VENDA FROM ACADPROD WHERE CODIGO=5").toDate(), kHoje);
    QCOMPARE(scalar("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO=6").toDouble(), 50.0);

    TQuery q(conn());
    q.setSql(QStringLiteral("SELECT * FROM FICHAEST"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.field("PRODUTO").asInteger(), 5);
    QCOMPARE(q.field("DATA").asDate(), QDate(2024, 6, 14));
    QCOMPARE(q.field("SEQUENCIA").asInteger(), 1);
    QCOMPARE(q.field("TIPO").asString(), QStringLiteral("V"));
    // The card keeps the quantity with the sign it was given. It is -3 here even in the rows where
    // the stock went up, so giving the right sign is up to the caller.
    QCOMPARE(q.field("QUANTIDADE").asFloat(), -3.0);
    QCOMPARE(q.field("CODIGO_TIPO").asInteger(), 55);
    QCOMPARE(q.field("SALDO_ATUALIZADO").asFloat(), depois);
    QCOMPARE(q.field("DOCTO_FISCAL").asString(), QString());
    QCOMPARE(q.field("SALDO_ATUALIZADO_FISCAL").asFloat(), 0.0);
}

// Covers both ways of calling: without an open transaction the routine opens one and leaves it
// open, and inside the caller's own it just joins in.
void TstLibMovimentos::estoqueFicaNaTransacaoDoChamador()
{
    produto(5, 10.0);
    // Without this check, an open transaction after the call could be one left over from the
    // setup.
    QVERIFY(!conn().inTransaction());
    TauxOtr::Mvto_ProdutoFD(QStringLiteral("-"), 5, 3);
    QVERIFY2(conn().inTransaction(), "the routine must leave its transaction to the caller");
    // The rollback can bring the balance back to 10 only because the routine did not commit.
    conn().rollback();
    QCOMPARE(scalar("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO=5").toDouble(), 10.0);

    // Inside the caller's transaction it neither starts another one nor commits.
    conn().startTransaction();
    TauxOtr::Mvto_ProdutoFD(QStringLiteral("-"), 5, 3);
    TauxOtr::Mvto_Ficha_FD(kHoje, QStringLiteral("V"), 1, 5, -3, 7);
    QVERIFY(conn().inTransaction());
    // One commit by the caller stores both the stock, 10 - 3 = 7, and the card.
    conn().commit();
    QCOMPARE(scalar("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO=5").toDouble(), 7.0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM FICHAEST").toInt(), 1);
}

// The sequence belongs to the day and runs across products and types. Products 10, 11 and 12 get
// 1, 2 and 3 on the 14th, although a movement of the 15th comes in between, and the 15th starts
// again at 1.
void TstLibMovimentos::sequenciaDaFichaPorDia()
{
    const QDate dia1(2024, 6, 14);
    const QDate dia2(2024, 6, 15);
    TauxOtr::Mvto_Ficha_FD(dia1, QStringLiteral("V"), 1, 10, -1, 0);
    TauxOtr::Mvto_Ficha_FD(dia1, QStringLiteral("V"), 1, 11, -1, 0);
    TauxOtr::Mvto_Ficha_FD(dia2, QStringLiteral("V"), 2, 10, -1, 0);
    TauxOtr::Mvto_Ficha_FD(dia1, QStringLiteral("E"), 3, 12, 5, 0);
    // The inner select sorts the rows before LIST joins them, so the text can be compared as a
    // whole.
    QCOMPARE(scalar("SELECT LIST(DATA || ':' || SEQUENCIA || ':' || PRODUTO, ' ') FROM "
                    "(SELECT * FROM FICHAEST ORDER BY DATA, SEQUENCIA)")
                 .toString(),
             QStringLiteral("2024-06-14:1:10 2024-06-14:2:11 2024-06-14:3:12 2024-06-15:1:10"));
}

// A statement refused by the database: the whole unit of work of the caller is rolled back and the message
// is the routine's prefix, its name in quotes, CR LF and the database's text.
void TstLibMovimentos::falhaDesfazTudo_data()
{
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("evento");
    // Position of the call in the rotinas list of falhaDesfazTudo(). The two must be kept in step
    // when a routine is added or moved.
    QTest::addColumn<int>("rotina");
    QTest::addColumn<QString>("cabecalho");
    QTest::addColumn<QString>("provoca"); // a statement of our own that meets the same refusal

    QTest::newRow("stock update") << "ACADPROD" << "UPDATE" << 0
                                  << "Erro(0101) ao Movimentar o Estoque:\"Mvto_ProdutoFD\"\r\n"
                                  << "UPDATE ACADPROD SET NOME=NOME";
    QTest::newRow("stock card") << "FICHAEST" << "INSERT" << 1
                                << "Erro(0204) ao Movimentar o Estoque:\"Mvto_Ficha\"\r\n"
                                << "INSERT INTO FICHAEST (DATA, SEQUENCIA, PRODUTO) VALUES ('2000-01-01', 1, 1)";
    // Goes with the call for kHoje, a day that has no row yet and so needs an insert. The next row
    // uses the 14th, which the setup does fill, and so meets the update of the same routine.
    QTest::newRow("first cash row of the day") << "SLDCAIXA" << "INSERT" << 2
                                               << "Erro(0305) ao Atualizar Saldo Caixa:\"Atlz_SaldoCX_FD\"\r\n"
                                               << "INSERT INTO SLDCAIXA (DT_CAIXA) VALUES ('2000-01-01')";
    QTest::newRow("cash row update") << "SLDCAIXA" << "UPDATE" << 3
                                     << "Erro(0307) ao Atualizar Saldo Caixa:\"Atlz_SaldoCX_FD\"\r\n"
                                     << "UPDATE SLDCAIXA SET SALDO=SALDO";
    QTest::newRow("counter") << "ACADMEST" << "UPDATE" << 4
                             << "Erro(0401) ao Gerar Codigo:\"Procura_Lancto_FD\"\r\n"
                             << "UPDATE ACADMEST SET MST_PROX=MST_PROX";
    QTest::newRow("day register") << "DATAREG" << "INSERT" << 5
                                  << "Erro(0501) ao Gerar Registro:\"ProximoDATAREG\"\r\n"
                                  << "INSERT INTO DATAREG (TIPO, DATA, REG) VALUES ('Z', '2000-01-01', 1)";
    QTest::newRow("interest") << "PARCRECE" << "UPDATE" << 6
                              << "Erro ao Calcular JUROS e MULTA \"TValidNro.CalculaJurosReceberClie\"\r\n"
                              << "UPDATE PARCRECE SET JUROS=JUROS";
}

void TstLibMovimentos::falhaDesfazTudo()
{
    QFETCH(QString, tabela);
    QFETCH(QString, evento);
    QFETCH(int, rotina);
    QFETCH(QString, cabecalho);
    QFETCH(QString, provoca);

    // A row trigger fires just for rows that a statement touches. The tables whose update is to be
    // refused therefore need a row first; on an empty table the update would go through.
    produto(5, 10.0);
    exec("INSERT INTO SLDCAIXA (DT_CAIXA, CREDITO, DEBITO, SALDO) VALUES ('2024-06-14', 0, 1, 1)");
    exec("INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('VDA', 'Vendas', 7)");
    exec("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
         "VALUES (1, '01', '2024-06-01', 10, 1, 'ABERTA')");
    exec("CREATE EXCEPTION E_TESTE 'gravacao recusada'");
    // A BEFORE trigger that raises an exception lets the chosen statement fail at will, without
    // depending on a key or on bad data.
    exec(QStringLiteral("CREATE TRIGGER T_TESTE FOR %1 BEFORE %2 AS BEGIN EXCEPTION E_TESTE; END").arg(tabela, evento));
    // Has to run before startTransaction(): it ends with a rollback, which would take the caller's
    // work below with it.
    const QString banco = erroDoBanco(provoca);

    // The caller's earlier work in the same transaction.
    conn().startTransaction();
    // Stands for what the caller did before the routine. It must be gone afterwards, which shows
    // that the rollback covers more than the routine's own statement.
    exec("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (99, 'DO CHAMADOR')");
    // Wrapped in functions so that just the one chosen by rotina runs. The order is that of the
    // numbers in the data table.
    const std::vector<std::function<void()>> rotinas = {
        [] { TauxOtr::Mvto_ProdutoFD(QStringLiteral("-"), 5, 1); },
        [] { TauxOtr::Mvto_Ficha_FD(kHoje, QStringLiteral("V"), 1, 5, -1, 9); },
        [] { TauxOtr::Atlz_SaldoCX_FD(kHoje, QDate(), 5, 0, QStringLiteral("INCLUSAO"), 1, 0); },
        [] { TauxOtr::Atlz_SaldoCX_FD(QDate(2024, 6, 14), QDate(), 5, 0, QStringLiteral("INCLUSAO"), 1, 0); },
        [] { TauxNumero::Procura_Lancto_FD(QStringLiteral("VDA"), QStringLiteral("Vendas"), QString(), QString()); },
        [] { TauxNumero::ProximoDATAREG(QStringLiteral("C"), kHoje); },
        [] { TauxNumero::CalculaJurosReceberClie(1, 0); },
    };
    try {
        rotinas[static_cast<size_t>(rotina)]();
        QFAIL("the refused statement went unnoticed");
    } catch (const EAValidacBancoException &e) {
        // Checked before the comparison below, which with an empty text would no longer prove that
        // the database's message is passed on.
        QVERIFY2(!banco.isEmpty(), "the trigger did not fire on its own");
        QCOMPARE(e.message(), cabecalho + banco);
        // The trigger would refuse the same statement again, so the exception must not invite a
        // retry. The conflicts between two stations further down are the opposite case.
        QVERIFY(!e.podeRepetir());
    }
    // The routine itself has ended the transaction by the time its exception arrives; the caller
    // has nothing left to roll back.
    QVERIFY(!conn().inTransaction());
    QVERIFY(scalar("SELECT COUNT(*) FROM ACADCLIE WHERE CODIGO=99").toInt() == 0);
    QCOMPARE(scalar("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO=5").toDouble(), 10.0);
}

// ---- Cash book

void TstLibMovimentos::saldoCaixa()
{
    // The first booking of a day makes its row, with credits 0, debits 50 and balance 50. The next
    // one adds to that row: 50 + 20 = 70.
    TauxOtr::Atlz_SaldoCX_FD(kHoje, QDate(), 50, 0, QStringLiteral("INCLUSAO"), 1, 0);
    // The expected text is put together by the database as well, so the way it writes a double
    // does not matter to the comparison.
    QCOMPARE(scalar("SELECT CREDITO || ' ' || DEBITO || ' ' || SALDO FROM SLDCAIXA WHERE DT_CAIXA='2024-06-15'")
                 .toString(),
             scalar("SELECT CAST(0 AS DOUBLE PRECISION) || ' ' || CAST(50 AS DOUBLE PRECISION) || ' ' || "
                    "CAST(50 AS DOUBLE PRECISION) FROM RDB$DATABASE")
                 .toString());
    TauxOtr::Atlz_SaldoCX_FD(kHoje, QDate(), 20, 0, QStringLiteral("INCLUSAO"), 1, 0);
    QCOMPARE(scalar("SELECT DEBITO FROM SLDCAIXA WHERE DT_CAIXA='2024-06-15'").toDouble(), 70.0);
    QCOMPARE(scalar("SELECT SALDO FROM SLDCAIXA WHERE DT_CAIXA='2024-06-15'").toDouble(), 70.0);

    // A day that already holds credits: the balance is credits plus debits, kept to the cent.
    exec("INSERT INTO SLDCAIXA (DT_CAIXA, CREDITO, DEBITO, SALDO) VALUES ('2024-06-14', 10.1, 0.2, 10.3)");
    // Debits become 0.2 + 0.1 = 0.3 and the balance 10.1 + 0.3 = 10.4.
    TauxOtr::Atlz_SaldoCX_FD(QDate(2024, 6, 14), QDate(), 0.1, 0, QStringLiteral("INCLUSAO"), 1, 0);
    QCOMPARE(scalar("SELECT DEBITO FROM SLDCAIXA WHERE DT_CAIXA='2024-06-14'").toDouble(), 0.3);
    QCOMPARE(scalar("SELECT SALDO FROM SLDCAIXA WHERE DT_CAIXA='2024-06-14'").toDouble(), 10.4);
    // Three bookings on two days leave two rows, so a later booking on a day did not add a row of
    // its own.
    QCOMPARE(scalar("SELECT COUNT(*) FROM SLDCAIXA").toInt(), 2);
    QVERIFY(conn().inTransaction());
}

// An edited movement leaves the day it was booked on, from the side its old account books on, and is booked
// as it is now; a deleted one only leaves. Days 14 and 15 start with credits 30 / debits 50 and 5 / 10;
// account 101 books debits, 201 credits, 301 is not in the chart.
void TstLibMovimentos::saldoCaixaAlteraExclui_data()
{
    QTest::addColumn<QString>("proc");
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QDate>("dataAnt");
    QTest::addColumn<double>("valor");
    QTest::addColumn<double>("valorAnt");
    QTest::addColumn<int>("conta");
    QTest::addColumn<int>("contaAnt");
    QTest::addColumn<QString>("saldos"); // day:credits:debits:balance, by day

    const QDate d14(2024, 6, 14);
    const QDate d15(2024, 6, 15);
    const QDate d16(2024, 6, 16);
    // The old 50 leaves the debits and the new 70 enters: 50 - 50 + 70 = 70, and the balance is 30
    // + 70 = 100.
    QTest::newRow("new amount, same day and account")
        << "ALTERACAO" << d14 << d14 << 70.0 << 50.0 << 101 << 101 << "14:30:70:100 15:5:10:15";
    QTest::newRow("nothing changed leaves the balance")
        << "ALTERACAO" << d14 << d14 << 50.0 << 50.0 << 101 << 101 << "14:30:50:80 15:5:10:15";
    // Day 14 loses 20 of its debits, 50 - 20 = 30, and day 15 gains them, 10 + 20 = 30. Both
    // balances are worked out again, to 60 and 35.
    QTest::newRow("moved to another day")
        << "ALTERACAO" << d15 << d14 << 20.0 << 20.0 << 101 << 101 << "14:30:30:60 15:5:30:35";
    // The 20 leaves the debits, 50 - 20 = 30, and enters the credits, 30 + 20 = 50, so the balance
    // stays at 80.
    QTest::newRow("moved to a credit account")
        << "ALTERACAO" << d14 << d14 << 20.0 << 20.0 << 201 << 101 << "14:50:30:80 15:5:10:15";
    // The old 30 is taken from the credits, 30 - 30 = 0, and the new 5 goes to the debits, 50 + 5
    // = 55.
    QTest::newRow("old account missing from the chart books credits")
        << "ALTERACAO" << d14 << d14 << 5.0 << 30.0 << 101 << 301 << "14:0:55:55 15:5:10:15";
    // Day 15 gives up its 10 and day 16 gets a row made for it, with 0 credits and 10 debits.
    QTest::newRow("moved to a day without a row")
        << "ALTERACAO" << d16 << d15 << 10.0 << 10.0 << 101 << 101 << "14:30:50:80 15:5:0:5 16:0:10:10";
    // With no day to leave, just the new booking is done: credits 5 + 10 = 15, balance 15 + 10 =
    // 25.
    QTest::newRow("no previous date books the new one only")
        << "ALTERACAO" << d15 << QDate() << 10.0 << 0.0 << 201 << 0 << "14:30:50:80 15:15:10:25";
    // Debits 10 - 10.1 + 10.3 = 10.2, balance 5 + 10.2 = 15.2.
    QTest::newRow("kept to the cent")
        << "ALTERACAO" << d15 << d15 << 10.3 << 10.1 << 101 << 101 << "14:30:50:80 15:5:10.2:15.2";
    // The amount leaves the previous date, day 14, by its old amount and account: 50 - 50 = 0
    // debits, balance 30. Day 15, passed as the new date, stays as it was.
    QTest::newRow("delete a debit") << "EXCLUSAO" << d15 << d14 << 0.0 << 50.0 << 0 << 101
                                    << "14:30:0:30 15:5:10:15";
    QTest::newRow("delete a credit") << "EXCLUSAO" << d14 << d15 << 0.0 << 5.0 << 0 << 201
                                     << "14:30:50:80 15:0:10:10";
    // Same result as the first deletion: the 99, the 16th and account 201 have no effect, and no
    // row is made for the 16th.
    QTest::newRow("delete ignores the new day, amount and account")
        << "EXCLUSAO" << d16 << d14 << 99.0 << 50.0 << 201 << 101 << "14:30:0:30 15:5:10:15";
    // The day to take the amount from is the previous date, so without it both rows keep their
    // values even though a new date is given.
    QTest::newRow("delete without a previous date does nothing")
        << "EXCLUSAO" << d14 << QDate() << 50.0 << 50.0 << 101 << 101 << "14:30:50:80 15:5:10:15";
}

void TstLibMovimentos::saldoCaixaAlteraExclui()
{
    QFETCH(QString, proc);
    QFETCH(QDate, data);
    QFETCH(QDate, dataAnt);
    QFETCH(double, valor);
    QFETCH(double, valorAnt);
    QFETCH(int, conta);
    QFETCH(int, contaAnt);
    QFETCH(QString, saldos);

    exec("INSERT INTO PLANOCTA (CODIGO, DESCRICAO, DEB_CRE) VALUES (101, 'VENDAS', 'Debito')");
    exec("INSERT INTO PLANOCTA (CODIGO, DESCRICAO, DEB_CRE) VALUES (201, 'DESPESAS', 'Credito')");
    exec("INSERT INTO SLDCAIXA (DT_CAIXA, CREDITO, DEBITO, SALDO) VALUES ('2024-06-14', 30, 50, 80)");
    exec("INSERT INTO SLDCAIXA (DT_CAIXA, CREDITO, DEBITO, SALDO) VALUES ('2024-06-15', 5, 10, 15)");

    // New and old values alternate in the argument list, while the operation stands between the
    // amounts and the accounts. Dates or amounts swapped by mistake would still compile.
    TauxOtr::Atlz_SaldoCX_FD(data, dataAnt, valor, valorAnt, proc, conta, contaAnt);
    QVERIFY(conn().inTransaction());
    TQuery q(conn());
    q.setSql(QStringLiteral("SELECT DT_CAIXA, CREDITO, DEBITO, SALDO FROM SLDCAIXA ORDER BY DT_CAIXA"));
    q.open();
    QStringList dias;
    // Each row becomes day:credits:debits:balance. QString::number writes six significant digits
    // by default, so 10.2 reads as "10.2" whatever its last binary digits are.
    for (q.first(); !q.eof(); q.next())
        dias << QStringList{QString::number(q.field(QStringLiteral("DT_CAIXA")).asDate().day()),
                            QString::number(q.field(QStringLiteral("CREDITO")).asFloat()),
                            QString::number(q.field(QStringLiteral("DEBITO")).asFloat()),
                            QString::number(q.field(QStringLiteral("SALDO")).asFloat())}
                    .join(u':');
    QCOMPARE(dias.join(u' '), saldos);
}

// An operation that the routine does not know must raise an error and not pass for a booking that
// was done.
void TstLibMovimentos::saldoCaixaOutrasOperacoes()
{
    try {
        TauxOtr::Atlz_SaldoCX_FD(kHoje, kHoje, 50, 0, QStringLiteral("ESTORNO"), 1, 0);
        QFAIL("an unknown operation was taken for done");
    } catch (const EAValidacException &e) {
        // The prefix is the same as that of a refused cash row update, but the rest is the
        // routine's own text, because no statement failed.
        QCOMPARE(e.message(), QStringLiteral("Erro(0307) ao Atualizar Saldo Caixa:\"Atlz_SaldoCX_FD\"\r\n"
                                             "Operação não disponível: ESTORNO"));
    }
    QCOMPARE(scalar("SELECT COUNT(*) FROM SLDCAIXA").toInt(), 0);
}

// ---- Change vouchers

void TstLibMovimentos::valeTroco_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QVariant>("saldo");
    QTest::addColumn<double>("valor");
    QTest::addColumn<double>("anterior");
    QTest::addColumn<double>("movimento");
    QTest::addColumn<double>("atual");

    // A half cent goes to the even neighbour: 12.345 becomes 12.34, as its 4 is even, while the
    // 5.555 of the next row becomes 5.56, as its 5 is odd. The balances follow: 20 - 12.34 = 7.66
    // and 20 + 5.56 = 25.56.
    QTest::newRow("take 12.345 of 20") << "-" << QVariant(20.0) << 12.345 << 20.0 << -12.34 << 7.66;
    QTest::newRow("add 5.555") << "+" << QVariant(20.0) << 5.555 << 20.0 << 5.56 << 25.56;
    // A null balance counts as 0 and is written as 0 in the card's previous balance.
    QTest::newRow("add to no balance") << "+" << QVariant() << 10.0 << 0.0 << 10.0 << 10.0;
    // Setting the balance puts the new value in all three columns of the card. The former 20 is
    // not kept there.
    QTest::newRow("set") << "A" << QVariant(20.0) << 30.0 << 30.0 << 30.0 << 30.0;
    QTest::newRow("take 0") << "-" << QVariant(20.0) << 0.0 << 20.0 << 0.0 << 20.0;
    // The operation decides the sign, not the amount: taking -3 is the same as taking 3, so 20 - 3
    // = 17.
    QTest::newRow("negative amount counts as its size") << "-" << QVariant(20.0) << -3.0 << 20.0 << -3.0 << 17.0;
    // The balance goes to 5 - 12 = -7. A caller that must not overdraw has to ask
    // PossueValeTrocoFD first.
    QTest::newRow("more than the balance is not checked here") << "-" << QVariant(5.0) << 12.0 << 5.0 << -12.0
                                                              << -7.0;
}

void TstLibMovimentos::valeTroco()
{
    QFETCH(QString, op);
    QFETCH(QVariant, saldo);
    QFETCH(double, valor);
    QFETCH(double, anterior);
    QFETCH(double, movimento);
    QFETCH(double, atual);
    cliente(7, saldo);

    TauxOtr::MovimentaValeTrocoFD(op, 7, valor, QStringLiteral("MBN"), 77, QStringLiteral("01"));

    TQuery q(conn());
    q.setSql(QStringLiteral("SELECT * FROM FICHAVALE"));
    q.open();
    // Each movement writes exactly one card row, including the one that moves 0.
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.field("DATA").asDate(), kHoje);
    QCOMPARE(q.field("LEGENDA").asString(), QStringLiteral("MBN"));
    QCOMPARE(q.field("CLIENTE").asInteger(), 7);
    QCOMPARE(q.field("COD_OPERACAO").asInteger(), 77);
    QCOMPARE(q.field("PARCELA").asString(), QStringLiteral("01"));
    QCOMPARE(q.field("USUARIO").asString(), QString());
    QCOMPARE(q.field("SALDO_ANTER").asFloat(), anterior);
    QCOMPARE(q.field("SALDO_MOVTO").asFloat(), movimento);
    // QCOMPARE takes -0.0 and 0.0 as equal, so the comparison above can't see the sign. Taking 0
    // is the case that could leave a negative zero.
    QVERIFY2(!std::signbit(q.field("SALDO_MOVTO").asFloat()) || movimento != 0, "a zero movement shows as -0");
    QCOMPARE(q.field("SALDO_ATUAL").asFloat(), atual);
    // The client's balance is rounded to two places before it is compared, unlike the card's
    // values, which are compared as they come.
    QCOMPARE(TauxNumero::RoundABNT(scalar("SELECT VALE_TROCO FROM ACADCLIE WHERE CODIGO=7").toDouble(), 2, 0.00001),
             atual);
}

// Codes 1, 0 and -4 are passed over without an error, both for adding and for setting: no card row
// and no balance.
void TstLibMovimentos::valeTrocoConsumidorNuncaMovimenta()
{
    // Gives code 0 a client row, so that a movement wrongly let through would have a balance to
    // change.
    exec("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (0, 'ZERO')");
    for (const int c : {1, 0, -4}) {
        TauxOtr::MovimentaValeTrocoFD(QStringLiteral("+"), c, 10, QStringLiteral("MBN"), 1, QString());
        TauxOtr::MovimentaValeTrocoFD(QStringLiteral("A"), c, 10, QStringLiteral("MBN"), 1, QString());
    }
    QCOMPARE(scalar("SELECT COUNT(*) FROM FICHAVALE").toInt(), 0);
    QVERIFY(scalar("SELECT VALE_TROCO FROM ACADCLIE WHERE CODIGO=1").isNull());
    QVERIFY(scalar("SELECT VALE_TROCO FROM ACADCLIE WHERE CODIGO=0").isNull());
}

// An unknown operation is refused before the card or the balance is touched. Mvto_ProdutoFD
// differs here: it takes an unknown code as incoming stock.
void TstLibMovimentos::valeTrocoOperacaoDesconhecida()
{
    cliente(7, 20.0);
    QVERIFY_THROWS_EXCEPTION(EAValidacException, TauxOtr::MovimentaValeTrocoFD(QStringLiteral("X"), 7, 10,
                                                                               QStringLiteral("MBN"), 1, QString()));
    QCOMPARE(scalar("SELECT COUNT(*) FROM FICHAVALE").toInt(), 0);
    QCOMPARE(scalar("SELECT VALE_TROCO FROM ACADCLIE WHERE CODIGO=7").toDouble(), 20.0);
}

// The columns mostra and cobre are independent: mostra says whether a shortage is told to the
// user, cobre whether the balance is enough.
void TstLibMovimentos::possueValeTroco_data()
{
    QTest::addColumn<QVariant>("saldo");
    QTest::addColumn<double>("valor");
    QTest::addColumn<bool>("mostra");
    QTest::addColumn<bool>("cobre");
    QTest::addColumn<QString>("mensagem");

    QTest::newRow("all of it") << QVariant(20.0) << 20.0 << true << true << "";
    // The amount is rounded before it is compared: 20.004 counts as 20.00, which a balance of 20
    // covers, while 20.01 in the next row does not round away.
    QTest::newRow("rounds to the balance") << QVariant(20.0) << 20.004 << true << true << "";
    QTest::newRow("a cent more") << QVariant(20.0) << 20.01 << true << false
                                 << "Saldo Vale Troco Insuficiente para esta operação\r\nSaldo Atual: R$ 20,00";
    QTest::newRow("thousands") << QVariant(1234.5) << 2000.0 << true << false
                               << "Saldo Vale Troco Insuficiente para esta operação\r\nSaldo Atual: R$ 1.234,50";
    // A null balance counts as 0 and is shown as 0,00, so even one cent is too much.
    QTest::newRow("no balance") << QVariant() << 0.01 << true << false
                                << "Saldo Vale Troco Insuficiente para esta operação\r\nSaldo Atual: R$ 0,00";
    // The answer is still false, but with mostra off no dialog may appear.
    QTest::newRow("silent") << QVariant(5.0) << 12.345 << false << false << "";
}

void TstLibMovimentos::possueValeTroco()
{
    QFETCH(QVariant, saldo);
    QFETCH(double, valor);
    QFETCH(bool, mostra);
    QFETCH(bool, cobre);
    QFETCH(QString, mensagem);
    cliente(7, saldo);
    // Has to be in place before the call, since the messages are read from it afterwards.
    ScopedRecordingDialogs rec;
    QCOMPARE(TValidBol::PossueValeTrocoFD(7, valor, mostra), cobre);
    QCOMPARE(rec->texts(), mensagem.isEmpty() ? QStringList() : QStringList{mensagem});
    // The list is empty when no message is expected, and first() must not be called on an empty
    // list.
    if (!mensagem.isEmpty())
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Warning);
    // Asking about the balance leaves no trace on the voucher card.
    QCOMPARE(scalar("SELECT COUNT(*) FROM FICHAVALE").toInt(), 0);
}

// ---- Counters

void TstLibMovimentos::procuraLancto()
{
    // First use: the row is made with 1 and the table is not looked at.
    cliente(1000, QVariant());
    // The answer is 1 although client 1000 exists, so a new counter does not start from the
    // highest code in the table.
    QCOMPARE(TauxNumero::Procura_Lancto_FD("CLI", "Clientes", "CODIGO", "ACADCLIE"), 1);
    QCOMPARE(scalar("SELECT MST_PROX || ' ' || MST_DESC FROM ACADMEST WHERE MST_CADS='CLI'").toString(),
             QStringLiteral("1 Clientes"));
    QVERIFY(conn().inTransaction());
    conn().commit();

    // MST_PROX holds the last number given out, not the next one. From 41 the search tries 42 and
    // 43, finds both in use, and returns and stores 44.
    exec("UPDATE ACADMEST SET MST_PROX=41 WHERE MST_CADS='CLI'");
    cliente(42, QVariant());
    cliente(43, QVariant());
    QCOMPARE(TauxNumero::Procura_Lancto_FD("CLI", "Clientes", "CODIGO", "ACADCLIE"), 44);
    QCOMPARE(scalar("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='CLI'").toInt(), 44);

    // Without a table the next number is taken as it is.
    conn().commit();
    exec("INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('NFC', 'Nota Fiscal Consumidor', 42)");
    // From 42 the two calls give 43 and 44: the second sees the first one's update, as both run in
    // the same transaction.
    QCOMPARE(TauxNumero::Procura_Lancto_FD("NFC", "Nota Fiscal Consumidor", "", ""), 43);
    QCOMPARE(TauxNumero::Procura_Lancto_FD("NFC", "Nota Fiscal Consumidor", "", ""), 44);
    // The counter goes back to 42, so a number counts as taken only once the caller commits. This
    // keeps gaps out of the numbering when a sale is given up.
    conn().rollback();
    QCOMPARE(scalar("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='NFC'").toInt(), 42);
}

void TstLibMovimentos::procuraLanctoMostraStatus()
{
    // The counter stands at 1000 and the next 70 codes are in use, so the search has to step over
    // all of them to 1071.
    exec("INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CLI', 'Clientes', 1000)");
    for (int c = 1001; c <= 1070; ++c)
        cliente(c, QVariant());
    StatusSpy spy;
    // Installed on the application because the window belongs to the routine and the test has no
    // pointer to it.
    qApp->installEventFilter(&spy);
    const int n = TauxNumero::Procura_Lancto_FD("CLI", "Clientes", "CODIGO", "ACADCLIE");
    qApp->removeEventFilter(&spy);
    QCOMPARE(n, 1071);
    const QString titulo = QStringLiteral("Procurando Codigo        Aguarde...|Codigo Atual: ");
    // The window appears at the 51st number tried, 1051, and is renewed at each tenth one after
    // it. The number is shown with a point for the thousands.
    QCOMPARE(spy.mostrados, (QStringList{titulo + "1.051", titulo + "1.061", titulo + "1.071"}));
    QVERIFY(spy.escondido);

    // 49 used numbers in a row: no window.
    exec("UPDATE ACADMEST SET MST_PROX=2000 WHERE MST_CADS='CLI'");
    for (int c = 2001; c <= 2049; ++c)
        cliente(c, QVariant());
    // A fresh spy, so that the showings of the first search are not counted here. The 50th number
    // tried, 2050, is free, one short of the window's start.
    StatusSpy quieto;
    qApp->installEventFilter(&quieto);
    QCOMPARE(TauxNumero::Procura_Lancto_FD("CLI", "Clientes", "CODIGO", "ACADCLIE"), 2050);
    qApp->removeEventFilter(&quieto);
    QVERIFY(quieto.mostrados.isEmpty());
}

// Table and field names can't be bound as parameters and become part of the statement's text, so
// the routine has to check them before it builds the statement.
void TstLibMovimentos::procuraLanctoRecusaNomesInvalidos()
{
    exec("INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CLI', 'Clientes', 5)");
    try {
        TauxNumero::Procura_Lancto_FD("CLI", "Clientes", "CODIGO", "ACADCLIE; DELETE FROM ACADCLIE");
        QFAIL("a table name with SQL in it reached the statement");
    } catch (const EAValidacException &e) {
        QCOMPARE(e.message(), QStringLiteral("Erro(0401) ao Gerar Codigo:\"Procura_Lancto_FD\"\r\n"
                                             "Nome de tabela ou campo inválido: ACADCLIE; DELETE FROM ACADCLIE.CODIGO"));
    }
    // The refusal comes before the counter moves, so no number is lost.
    QCOMPARE(scalar("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='CLI'").toInt(), 5);
    // The test adds no client of its own: the one row was already in the fresh database, and a
    // DELETE that ran would have left 0.
    QCOMPARE(scalar("SELECT COUNT(*) FROM ACADCLIE").toInt(), 1);
}

// Each pair of type and day has a counter of its own that starts at 1, so neither the earlier day
// nor type D goes on from the 2 already reached.
void TstLibMovimentos::proximoDataReg()
{
    QCOMPARE(TauxNumero::ProximoDATAREG("C", QDate(2024, 6, 14)), 1);
    QCOMPARE(TauxNumero::ProximoDATAREG("C", QDate(2024, 6, 14)), 2);
    QCOMPARE(TauxNumero::ProximoDATAREG("C", QDate(2024, 6, 13)), 1);
    QCOMPARE(TauxNumero::ProximoDATAREG("D", QDate(2024, 6, 14)), 1);
    // No date: today.
    QCOMPARE(TauxNumero::ProximoDATAREG("C", QDate()), 1);
    // Continues at 2 because the call without a date made the row for kHoje; both share one
    // counter.
    QCOMPARE(TauxNumero::ProximoDATAREG("C", kHoje), 2);
    QCOMPARE(scalar("SELECT LIST(TIPO || DATA || '=' || REG, ' ') FROM (SELECT * FROM DATAREG ORDER BY TIPO, DATA)")
                 .toString(),
             QStringLiteral("C2024-06-13=1 C2024-06-14=2 C2024-06-15=2 D2024-06-14=1"));
    QVERIFY(conn().inTransaction());
}

// ---- Interest and fines

void TstLibMovimentos::juros_data()
{
    QTest::addColumn<QVariant>("carencia");
    QTest::addColumn<double>("multa");
    QTest::addColumn<double>("juros");
    QTest::addColumn<QVariant>("vencimento"); // days from today, null for no due date
    QTest::addColumn<double>("valor");
    QTest::addColumn<double>("encargo");
    QTest::addColumn<int>("dias");

    // 40 - 5 = 35 days count. The fine is 2% of 100 = 2.00, and interest of 3% for 30 days is 0.1%
    // a day, so 35 days give 3.50; together 5.50.
    QTest::newRow("40 days late, 5 of grace") << QVariant(5) << 2.0 << 3.0 << QVariant(-40) << 100.0 << 5.5 << 35;
    QTest::newRow("never charge") << QVariant(9999) << 2.0 << 3.0 << QVariant(-400) << 100.0 << 0.0 << 0;
    // The last day of grace: 5 - 5 = 0 days count, and the fine is not charged either.
    QTest::newRow("within the grace") << QVariant(5) << 2.0 << 3.0 << QVariant(-5) << 100.0 << 0.0 << 0;
    // From the first day past the grace the whole fine falls due, with one day of interest: 2.00 +
    // 0.10 = 2.10.
    QTest::newRow("one day past the grace") << QVariant(5) << 2.0 << 3.0 << QVariant(-6) << 100.0 << 2.1 << 1;
    QTest::newRow("due today, no grace") << QVariant(0) << 2.0 << 3.0 << QVariant(0) << 100.0 << 0.0 << 0;
    QTest::newRow("not yet due") << QVariant(0) << 2.0 << 3.0 << QVariant(10) << 100.0 << 0.0 << 0;
    // The fine is 0.6666 and ten days of interest are 33.33 * 1% / 30 * 10 = 0.1111; the sum of
    // 0.7777 is stored as 0.78.
    QTest::newRow("charge to the cent") << QVariant(0) << 2.0 << 1.0 << QVariant(-10) << 33.33 << 0.78 << 10;
    // A null grace counts as 0, so the 10 days are recorded although there is nothing to charge.
    QTest::newRow("no rules") << QVariant() << 0.0 << 0.0 << QVariant(-10) << 50.0 << 0.0 << 10;
    // Without a due date the parcel can't be late, yet its amount still counts in the total.
    QTest::newRow("no due date") << QVariant(0) << 2.0 << 3.0 << QVariant() << 100.0 << 0.0 << 0;
}

void TstLibMovimentos::juros()
{
    QFETCH(QVariant, carencia);
    QFETCH(double, multa);
    QFETCH(double, juros);
    QFETCH(QVariant, vencimento);
    QFETCH(double, valor);
    QFETCH(double, encargo);
    QFETCH(int, dias);

    exec(QStringLiteral("UPDATE PARAMETR SET DIAS_ATRASO=%1, PERC_MULTA_ATRASO=%2, PERC_JUROS_ATRASO=%3")
             .arg(lit(carencia), lit(multa), lit(juros)));
    // A missing due date stays null so that lit() writes NULL; addDays() on toInt() would turn it
    // into today.
    const QVariant vencto = vencimento.isNull() ? QVariant() : QVariant(kHoje.addDays(vencimento.toInt()));
    // JUROS and DIAS_ATRASO start at 99, so an expected 0 proves that the routine wrote the
    // columns and did not just leave them alone.
    exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS, JUROS, DIAS_ATRASO) "
                        "VALUES (8, '01', %1, %2, 5, 'ABERTA', 99, 99)")
             .arg(lit(vencto), lit(valor)));

    const double total = TauxNumero::CalculaJurosReceberClie(5, 0);
    // The return value is the amount plus the charge. Fifteen digits keep the last binary digits
    // of the sum out of the comparison.
    QCOMPARE(QString::number(total, 'g', 15), QString::number(valor + encargo, 'g', 15));
    QCOMPARE(scalar("SELECT JUROS FROM PARCRECE").toDouble(), encargo);
    QCOMPARE(scalar("SELECT DIAS_ATRASO FROM PARCRECE").toInt(), dias);
    QVERIFY(conn().inTransaction());
}

// The two arguments are the first and last client of a range, and 0 as the last limits it to the
// first.
void TstLibMovimentos::jurosPorFaixaDeClientes()
{
    exec("UPDATE PARAMETR SET DIAS_ATRASO=5, PERC_MULTA_ATRASO=2, PERC_JUROS_ATRASO=3");
    const QString ins = QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                                       "VALUES (%1, '%2', '2024-05-06', %3, %4, '%5')");
    // Client 4 has one open and one paid parcel, client 5 an open one, and client 6 an open one
    // outside the ranges asked for below.
    exec(ins.arg(1).arg("01").arg(100).arg(4).arg("ABERTA"));
    exec(ins.arg(1).arg("02").arg(100).arg(4).arg("PAGA"));
    exec(ins.arg(2).arg("01").arg(10).arg(5).arg("ABERTA"));
    exec(ins.arg(3).arg("01").arg(1000).arg(6).arg("ABERTA"));

    // 40 days late: 100 gets 5.50, 10 gets 0.55.
    QCOMPARE(TauxNumero::CalculaJurosReceberClie(4, 5), 100 + 5.5 + 10 + 0.55);
    QCOMPARE(TauxNumero::CalculaJurosReceberClie(5, 0), 10 + 0.55);
    // A client without parcels gives a total of 0 and no error.
    QCOMPARE(TauxNumero::CalculaJurosReceberClie(7, 0), 0.0);
    // The paid parcel is left out of the sum and its JUROS stays null, although its client was in
    // the range.
    QVERIFY(scalar("SELECT JUROS FROM PARCRECE WHERE LANCTO=1 AND PARCELA='02'").isNull());
    QVERIFY(scalar("SELECT JUROS FROM PARCRECE WHERE LANCTO=3").isNull());
}

// ---- Printers and the cash drawer

void TstLibMovimentos::impressoras_data()
{
    QTest::addColumn<QString>("dado");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("caminho");
    // Input that does not give a positive number falls back to code 10, the same printer as for no
    // input at all.
    QTest::newRow("empty means 10") << "" << "Balcao" << "\\\\srv\\balcao";
    QTest::newRow("3") << "3" << "Cozinha" << "LPT2";
    QTest::newRow("0 means 10") << "0" << "Balcao" << "\\\\srv\\balcao";
    QTest::newRow("negative means 10") << "-2" << "Balcao" << "\\\\srv\\balcao";
    QTest::newRow("text means 10") << "abc" << "Balcao" << "\\\\srv\\balcao";
    // Code 99 has no row. The answer is the row with the lowest code, 1, even though it is
    // inserted last.
    QTest::newRow("missing code: first row") << "99" << "Caixa" << "LPT1";
}

void TstLibMovimentos::impressoras()
{
    QFETCH(QString, dado);
    QFETCH(QString, nome);
    QFETCH(QString, caminho);
    // The codes go in as 10, 3 and 1, so a routine that took the first row inserted would return a
    // different printer for the missing code.
    exec("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE) VALUES (10, 'Balcao', '\\\\srv\\balcao')");
    exec("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE) VALUES (3, 'Cozinha', 'LPT2')");
    exec("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE) VALUES (1, 'Caixa', 'LPT1')");
    QCOMPARE(TValidStr::Retorna_Impressora(dado), nome);
    QCOMPARE(TValidStr::Retorna_PathImpre(dado), caminho);
}

void TstLibMovimentos::comandoGaveta_data()
{
    QTest::addColumn<QString>("marca");
    QTest::addColumn<QByteArray>("bytes");
    // The brand is read from the number at the start, so text after it does no harm, and a single
    // digit without the leading zero works as well.
    QTest::newRow("1") << "01 - Bematech" << QByteArray("\x1B\x76\x8C", 3);
    QTest::newRow("2") << "02" << QByteArray("\x1B\x8C", 2);
    QTest::newRow("3") << "03" << QByteArray("\x1B\x70\x30\x32", 4);
    // The length is given because the command holds a zero byte, at which a plain C string would
    // end.
    QTest::newRow("4") << "04" << QByteArray("\x1B\x70\x00\x32\xC8", 5);
    QTest::newRow("5") << "05" << QByteArray("\x1B\x76\x8C", 3);
    QTest::newRow("6") << "06" << QByteArray("\x1B\x70\x30\x32\xC8", 5);
    QTest::newRow("7") << "7" << QByteArray("\xFE", 1);
    // Brands without a command, and text that is not a number, give an empty array and no error.
    QTest::newRow("8") << "08" << QByteArray();
    QTest::newRow("not a number") << "XX" << QByteArray();
}

void TstLibMovimentos::comandoGaveta()
{
    QFETCH(QString, marca);
    QFETCH(QByteArray, bytes);
    // Asked first with CAIXA_PDV still empty: no row gives no command.
    QCOMPARE(TValidStr::ComandoAbreGaveta(), QByteArray());
    exec(QStringLiteral("INSERT INTO CAIXA_PDV (CODIGO, MARCA_GAVETA) VALUES (2, '%1')").arg(marca));
    // There is no row with code 0, so the lowest code, 2, is used and this one must be ignored.
    exec("INSERT INTO CAIXA_PDV (CODIGO, MARCA_GAVETA) VALUES (5, '02')");
    QCOMPARE(TValidStr::ComandoAbreGaveta(), bytes);
}

void TstLibMovimentos::gavetaNaPorta_data()
{
    QTest::addColumn<QString>("modelo");
    QTest::addColumn<QString>("gaveta");
    QTest::addColumn<int>("codigo");
    // An empty text would stand for a file that was made but left empty, so a mark of its own is
    // needed for a port that was not opened.
    QTest::addColumn<QString>("bytes"); // hex of what reaches the port; "-" for nothing

    // The drawer's command is followed by a carriage return and a line feed.
    QTest::newRow("brand 1") << "01 - Porta" << "01" << 0 << "1b 76 8c 0d 0a";
    QTest::newRow("brand 4 with a zero byte") << "01" << "04" << 0 << "1b 70 00 32 c8 0d 0a";
    QTest::newRow("no row 0: the first") << "01" << "01" << 3 << "1b 76 8c 0d 0a";
    // Unlike drawer 00, an unknown brand still opens the port; with no command to send, the line
    // end goes out alone.
    QTest::newRow("unknown brand: only the line end") << "01" << "09" << 0 << "0d 0a";
    QTest::newRow("drawer 00") << "01" << "00" << 0 << "-";
    QTest::newRow("model 0") << "00" << "01" << 0 << "-";
    QTest::newRow("model not a number") << "Porta" << "01" << 0 << "-";
}

void TstLibMovimentos::gavetaNaPorta()
{
    QFETCH(QString, modelo);
    QFETCH(QString, gaveta);
    QFETCH(int, codigo);
    QFETCH(QString, bytes);
    // An ordinary file takes the place of the port, so what was sent can be read back and its
    // absence shows that the port was not opened.
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("gaveta"));
    exec(QStringLiteral("INSERT INTO CAIXA_PDV (CODIGO, MODELO_IMPRESSORA, MARCA_GAVETA, CAMINHO_PORTA_GAVETA) "
                        "VALUES (%1, '%2', '%3', '%4')")
             .arg(codigo)
             .arg(modelo, gaveta, porta));
    // Another workstation's row, which must not be used.
    exec(QStringLiteral("INSERT INTO CAIXA_PDV (CODIGO, MODELO_IMPRESSORA, MARCA_GAVETA, CAMINHO_PORTA_GAVETA) "
                        "VALUES (7, '01', '02', '%1')")
             .arg(dir.filePath(QStringLiteral("outra"))));
    ScopedRecordingDialogs rec;
    TauxOtr::AbreGavetaCaixa();
    QVERIFY(rec->shown.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("outra"))));
    // It is not enough that nothing was written: the file must not exist, since opening the port
    // for writing would have made it.
    if (bytes == QLatin1String("-"))
        QVERIFY(!QFile::exists(porta));
    else
        QCOMPARE(lerArquivo(porta), bytes);
}

void TstLibMovimentos::gavetaPortaQueNaoAbre()
{
    const QString porta = QStringLiteral("/nao-existe/LPT1");
    exec(QStringLiteral("INSERT INTO CAIXA_PDV (CODIGO, MODELO_IMPRESSORA, MARCA_GAVETA, CAMINHO_PORTA_GAVETA) "
                        "VALUES (0, '01', '01', '%1')")
             .arg(porta));
    // The test opens the same path itself to get the system's own words for the failure, which
    // depend on the machine and its language.
    QFile f(porta);
    QVERIFY(!f.open(QIODevice::WriteOnly));
    ScopedRecordingDialogs rec;
    TauxOtr::AbreGavetaCaixa();
    QCOMPARE(rec->texts(), QStringList{QStringLiteral("Falha ao Iniciar Impressora/Gaveta \"/nao-existe/LPT1  Caixa Nr: "
                                                      "00   \"\r\n") +
                                       f.errorString()});
    // A drawer port that fails is reported in a dialog and the call returns. The fiscal printer
    // further down throws instead.
    QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
}

void TstLibMovimentos::gavetaDaImpressoraFiscal()
{
    Pty pty;
    if (pty.nome.isEmpty())
        QSKIP("no pseudo-terminal on this machine");
    exec(QStringLiteral("INSERT INTO CAIXA_PDV (CODIGO, MODELO_IMPRESSORA, MARCA_GAVETA, PORTA_IMPRESSORA, "
                        "BAUD_RATE_ECF, TIMEOUT, INTERVALO, ARREDONDA_QTDE, GAVETA_SINAL_INVERTIDO) "
                        "VALUES (0, '02 - ECF', '01', '%1', 115200, 2, 10, 'T', 'F')")
             .arg(pty.nome));
    TauxOtr::AbreGavetaCaixa();
    // The row names drawer brand 01, but these are not that brand's bytes: with this model the
    // command comes from the fiscal printer and goes out on its serial line.
    QCOMPARE(pty.le(5).toHex(' '), QByteArray("1b 70 00 19 fa"));
    // The settings must come from the CAIXA_PDV row: the model from the number at the start of its
    // text, and the switches from 'T' and 'F'.
    const TFiscalPrinterSettings &s = fiscalPrinter().settings();
    QCOMPARE(s.modelo, 2);
    QCOMPARE(s.porta, pty.nome);
    QCOMPARE(s.baudRate, 115200);
    QCOMPARE(s.timeoutSegundos, 2);
    QCOMPARE(s.intervaloAposComando, 10);
    QVERIFY(s.arredondaPorQtd);
    QVERIFY(!s.gavetaSinalInvertido);
    // The printer object is shared between the tests. It has to let go of the line before the Pty
    // closes it, and the next test expects it to be inactive.
    fiscalPrinter().deactivate();
}

// A missing fiscal printer reaches the caller as an exception, and the printer must not stay
// marked as active after the failed attempt.
void TstLibMovimentos::gavetaImpressoraFiscalSemPorta()
{
    exec("INSERT INTO CAIXA_PDV (CODIGO, MODELO_IMPRESSORA, MARCA_GAVETA, PORTA_IMPRESSORA) "
         "VALUES (0, '03', '01', '/dev/nao-existe')");
    try {
        TauxOtr::AbreGavetaCaixa();
        QFAIL("a missing fiscal printer went unnoticed");
    } catch (const EPrinterError &e) {
        // Just the beginning is compared, as the rest of the text comes from the system.
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("Falha ao abrir a porta \"/dev/nao-existe\" da impressora fiscal\r\n")),
                 qPrintable(e.message()));
    }
    QVERIFY(!fiscalPrinter().active());
}

void TstLibMovimentos::consultaStatusSefaz()
{
    UrlSpy spy;
    // Takes the place of the browser: the link is handed to the spy and no window opens.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &spy, "abre");
    TauxOtr::ConsultaStatusSefaz();
    // Taken out again before the checks, because one that fails returns at once and the spy is a
    // local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(spy.urls.size(), 1);
    const QUrl url = spy.urls.first();
    QCOMPARE(url.host(), QStringLiteral("www.nfe.fazenda.gov.br"));
    QCOMPARE(url.path(), QStringLiteral("/portal/disponibilidade.aspx"));
    const QUrlQuery query(url);
    // The two parameters have to be there; their values are left unchecked.
    QVERIFY(query.hasQueryItem(QStringLiteral("versao")));
    QVERIFY(query.hasQueryItem(QStringLiteral("tipoConteudo")));
}

// ---- Two workstations on a server

// Workstation B opened its transaction before A took its number and committed: B computes the same number
// and the database refuses it; B gets the routine's exception, may retry, and then gets the next number.
void TstLibMovimentos::contadoresEntreDuasEstacoes_data()
{
    // Picks the counter in the toma function below: 0 for the codes, 1 for the day register, 2 for
    // the stock card.
    QTest::addColumn<int>("contador");
    QTest::addColumn<bool>("linhaExiste");
    QTest::addColumn<QString>("cabecalho");
    QTest::addColumn<int>("sqlCode");

    // With an existing row both stations update it, and B meets a version newer than its
    // transaction: a conflict, -913. Without a row both insert the same key, and the refusal is a
    // key violation, -803.
    QTest::newRow("code counter") << 0 << true << "Erro(0401) ao Gerar Codigo:\"Procura_Lancto_FD\"\r\n" << -913;
    QTest::newRow("code counter, first use") << 0 << false << "Erro(0401) ao Gerar Codigo:\"Procura_Lancto_FD\"\r\n"
                                             << -803;
    QTest::newRow("day register") << 1 << true << "Erro(0501) ao Gerar Registro:\"ProximoDATAREG\"\r\n" << -913;
    QTest::newRow("day register, first of the day") << 1 << false
                                                    << "Erro(0501) ao Gerar Registro:\"ProximoDATAREG\"\r\n" << -803;
    QTest::newRow("stock card sequence") << 2 << false << "Erro(0204) ao Movimentar o Estoque:\"Mvto_Ficha\"\r\n"
                                         << -803;
}

void TstLibMovimentos::contadoresEntreDuasEstacoes()
{
    QFETCH(int, contador);
    QFETCH(bool, linhaExiste);
    QFETCH(QString, cabecalho);
    QFETCH(int, sqlCode);
    if (!TestServer::available())
        QSKIP(qPrintable(TestServer::skipReason()));
    // A database on the server, apart from the one init() opens, because two connections have to
    // reach it at the same time.
    const TConnectionParams p = TestServer::freshDatabase();
    TConnection a(QStringLiteral("estacao-a"));
    TConnection b(QStringLiteral("estacao-b"));
    a.configure(p);
    b.configure(p);
    a.open();
    b.open();
    if (linhaExiste) {
        TQuery setup(a);
        // The counter stands at 10, so the first number taken is 11.
        setup.setSql(contador == 0 ? QStringLiteral("INSERT INTO ACADMEST VALUES ('VDA', 'Vendas', 10)")
                                   : QStringLiteral("INSERT INTO DATAREG VALUES ('C', '2024-06-15', 10)"));
        setup.execSql();
    }
    // Takes a number on the given connection and leaves the transaction open. Mvto_Ficha_FD
    // returns nothing, so for the stock card the number is read back as the highest sequence,
    // which works because the table starts empty.
    auto toma = [contador](TConnection &c) {
        switch (contador) {
        case 0:
            return TauxNumero::Procura_Lancto_FD(c, "VDA", "Vendas", "CODIGO", "VENDAS");
        case 1:
            return TauxNumero::ProximoDATAREG(c, "C", kHoje);
        default:
            TauxOtr::Mvto_Ficha_FD(c, kHoje, "V", 1, 5, -1, 0);
            TQuery q(c);
            q.setSql(QStringLiteral("SELECT MAX(SEQUENCIA) AS S FROM FICHAEST"));
            q.open();
            return q.field("S").asInteger();
        }
    };
    // 11 when the row was set up with 10, otherwise 1. The stock card has no counter row and
    // starts at 1.
    const int primeiro = linhaExiste || contador == 2 ? (contador == 2 ? 1 : 11) : 1;

    // B must begin before A commits, so that its view of the data is older than A's number.
    // Started later, it would see that number and simply take the next.
    b.startTransaction();
    QCOMPARE(toma(a), primeiro);
    a.commit();
    try {
        toma(b);
        QFAIL("two workstations got the same number");
    } catch (const EAValidacBancoException &e) {
        QVERIFY2(e.message().startsWith(cabecalho), qPrintable(e.message()));
        QCOMPARE(e.sqlCode(), sqlCode);
        QCOMPARE(e.causa().isConflict(), sqlCode == -913);
        QCOMPARE(e.causa().isKeyViolation(), sqlCode == -803);
        // Both refusals come from timing, not from the data, so the same call can succeed in a new
        // transaction.
        QVERIFY(e.podeRepetir());
    }
    // The routine has rolled B back, which is what lets the retry below start with a new view of
    // the data.
    QVERIFY(!b.inTransaction());
    // The retry, in a new transaction, sees A's number and takes the next one.
    QCOMPARE(toma(b), primeiro + 1);
    b.commit();
}

// Two threads draw 25 numbers each from one counter. Whatever the order, the committed numbers
// must be 1 to 50, without gaps or doubles.
void TstLibMovimentos::contadorDisputadoPorDuasEstacoes()
{
    if (!TestServer::available())
        QSKIP(qPrintable(TestServer::skipReason()));
    const TConnectionParams p = TestServer::freshDatabase();
    constexpr int porEstacao = 25;
    // Guards numeros and erros, which both threads write to; the two counters are atomic and need
    // no lock.
    std::mutex m;
    QList<int> numeros;
    std::atomic<int> repeticoes{0};
    QStringList erros;
    std::atomic<int> prontas{0};

    // Runs in a thread with a connection of its own. It holds the variables of the test by
    // reference, so both threads must be joined before the test can return.
    auto estacao = [&](const QString &nome) {
        TConnection c(nome);
        c.configure(p);
        try {
            c.open();
            // Both attached before either starts, so that their sales really overlap.
            ++prontas;
            while (prontas.load() < 2)
                std::this_thread::yield();
            for (int i = 0; i < porEstacao; ++i) {
                // Repeats one sale until it is committed. Each try starts a new transaction, since
                // the refused one has already been rolled back.
                for (;;) {
                    try {
                        c.startTransaction();
                        const int n = TauxNumero::Procura_Lancto_FD(c, "CAR", "Contas a Receber", "", "");
                        // The rest of the sale, while the other workstation wants the same counter.
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        // The number is noted only after the commit, so one that was drawn and
                        // then rolled back is not counted.
                        c.commit();
                        std::lock_guard<std::mutex> g(m);
                        numeros << n;
                        break;
                    } catch (const EAValidacBancoException &e) {
                        // An error that a retry can't cure goes on to the outer catch, which ends
                        // this thread; repeating it would never stop.
                        if (!e.podeRepetir())
                            throw;
                        ++repeticoes;
                    }
                }
            }
        } catch (const std::exception &e) {
            // Errors are collected here and checked by the main thread after the join, because a
            // failed check in a thread would merely leave this function.
            std::lock_guard<std::mutex> g(m);
            erros << QString::fromStdString(e.what());
            // Counts this station as ready even though it failed. If open() threw, the other
            // thread would otherwise wait for it forever.
            ++prontas;
        }
        c.close();
    };
    std::thread t1(estacao, QStringLiteral("disputa-1"));
    std::thread t2(estacao, QStringLiteral("disputa-2"));
    t1.join();
    t2.join();

    QVERIFY2(erros.isEmpty(), qPrintable(erros.join(u'\n')));
    // The threads add their numbers in turn as they commit, so the list must be sorted before it
    // is compared.
    std::sort(numeros.begin(), numeros.end());
    QList<int> esperado;
    for (int i = 1; i <= 2 * porEstacao; ++i)
        esperado << i;
    QCOMPARE(numeros, esperado);
    // Without a single retry the stations did not get in each other's way, and the correct numbers
    // would prove nothing about the conflict.
    QVERIFY2(repeticoes.load() > 0, "the workstations never met at the counter");
}

// The .moc file included below is needed because classes with Q_OBJECT are defined in a .cpp file,
// and it has to come after their definitions.
QTEST_MAIN(TstLibMovimentos)
#include "tst_lib_movimentos.moc"
