/*
 * Tests the printing of kitchen tickets and the reading of a serial scale, end to end but without
 * real devices. Each test starts from a fresh database holding table 5, adds order lines and
 * add-ons to it, and then runs the printing either directly or through the window opener. Print
 * jobs land as PDF files whose text is read back, dialogs are recorded instead of shown, and the
 * clock stands still so that printed times can be compared exactly. The scale tests put a thread
 * behind a pseudo-terminal and hand its device name to the reading code, directly or through an
 * ini file.
 */
#include "clock.h"
#include "printers.h"
#include "recordingdialogs.h"
#include "tablerows.h"
#include "testdb.h"
#include "testini.h"
#include "tickets.h"
#include "ticketswindows.h"
#include "untImprimirItens.h"
#include "untPesquisaProdutos.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Returns an empty string if pdftotext cannot start or takes longer than 20 seconds. An absence
// check alone would pass on that empty text, so callers also need a check for text that must be
// present. The final "-" sends the result to standard output, and -layout keeps label and value
// side by side on one line.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every expected time follows from this value: it is printed as "15/12/26 10:30:00" and stored as
// HORA_ULTIMO of the table.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 30, 0));

// A scale on the other end of a pseudo-terminal: it waits for the request and answers with the bytes it was
// given (nothing at all for a silent scale).
class PtyScale
{
public:
    // The thread starts only when the terminal pair was opened, so a test has to check ok() before
    // it relies on port() or on an answer.
    explicit PtyScale(QByteArray answer) : m_answer(std::move(answer))
    {
        struct termios raw;
        cfmakeraw(&raw);
        m_ok = openpty(&m_master, &m_slave, nullptr, &raw, nullptr) == 0;
        if (m_ok)
            m_thread = std::thread([this] { serve(); });
    }
    // The join comes before the closes so that serve() never works on a closed descriptor. If no
    // request arrives, the join waits until the three-second poll in serve() runs out.
    ~PtyScale()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_ok) {
            ::close(m_master);
            ::close(m_slave);
        }
    }
    bool ok() const { return m_ok; }
    // This is the path of the slave side, which the code under test opens as if it were a serial
    // port.
    QString port() const { return m_ok ? QString::fromLocal8Bit(ttyname(m_slave)) : QString(); }
    bool askedForWeight() const { return m_asked; }

private:
    // Handles a single exchange and then ends. The first chunk read must contain the byte 0x05;
    // other bytes in it are ignored, and a chunk without it gets no answer.
    void serve()
    {
        struct pollfd p
        {
            m_master, POLLIN, 0
        };
        // The time limit lets the thread end even when the code under test never writes, since the
        // destructor waits for it.
        if (poll(&p, 1, 3000) <= 0)
            return;
        char buf[64];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0 && QByteArray(buf, static_cast<int>(n)).contains('\x05')) {
            // Set before the answer is written, so a reader that has received the answer can count
            // on askedForWeight() being true.
            m_asked = true;
            // A silent scale still records the request but writes nothing, which leaves the reader
            // to its own timeout.
            if (!m_answer.isEmpty() && ::write(m_master, m_answer.constData(), m_answer.size()) < 0)
                return;
        }
    }

    QByteArray m_answer;
    int m_master = -1;
    // Kept open for the whole life of the object, though nothing is read from it here. On Linux
    // the master side reports a hang-up once the last slave descriptor is closed, so this one
    // keeps the line up whatever the code under test does with its own.
    int m_slave = -1;
    bool m_ok = false;
    // Written by the serving thread and read by the test thread, hence atomic.
    std::atomic<bool> m_asked{false};
    std::thread m_thread;
};

} // namespace

// QtTest runs the private slots as tests: initTestCase once, then init and cleanup around each
// test and each data row. A slot ending in _data supplies the rows for the slot of the same name.
class TstTickets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A plain pointer for looking at the recorded jobs. The object is handed over to m_scope in
    // init(), so this pointer is valid only between init() and cleanup().
    PdfFilePrinters *m_printers = nullptr;
    std::unique_ptr<ScopedPrinterDevices> m_scope;

    // Adds a line to table 5 at a unit price of 10. A null obs becomes SQL NULL, while a null
    // imprimir becomes an empty string, which counts as not ticked. The texts go into the
    // statement as they are, so they must not contain apostrophes.
    static void addLine(int seq, int prod, double qtd, const QString &obs, const QString &imprimir)
    {
        exec(QStringLiteral(
                 "INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                 "VLR_UNITARIO, NOME, GARCOM, OBSERVACAO, IMPRIMIR) VALUES (5, %1, %2, %3, 10, 'X', 0, "
                 "%4, '%5')")
                 .arg(seq)
                 .arg(prod)
                 .arg(qtd)
                 .arg(obs.isNull() ? QStringLiteral("NULL") : u'\'' + obs + u'\'')
                 .arg(imprimir));
    }
    // The add-on belongs to the line of table 5 with the same seq, so that line should be added
    // with addLine() too.
    static void addAddon(int seq, int prod, double qtd) { TableRows::adicional(5, seq, prod, qtd, 2); }
    // init() stores 'E'; the tests expect 'I' after a printing run, even one that printed nothing.
    static QString status()
    {
        return scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=5")).toString();
    }
    // The lines the printing walks, in the order the database hands them out.
    static QList<int> tickedInDatabaseOrder()
    {
        // There is deliberately no ORDER BY: the tests take their expected order from this result
        // instead of assuming ascending line numbers. The inner join drops lines whose product is
        // unknown, while the left join keeps lines whose group is.
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT I.SEQ_PRODUTO FROM MESA_ITEM2 I"))
            .add(QStringLiteral("INNER JOIN ACADPROD P ON P.CODIGO=I.COD_PRODUTO"))
            .add(QStringLiteral("LEFT JOIN ACADGPRD G ON G.CODIGO=P.GRUPO"))
            .add(QStringLiteral("WHERE I.CODIGO_MESA=5 AND I.IMPRIMIR='S'"));
        q.open();
        QList<int> out;
        for (; !q.eof(); q.next())
            out << q.field(QStringLiteral("SEQ_PRODUTO")).asInteger();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // To look at the tickets: VORN_KEEP_PDF=1 keeps the folder and names it.
        if (qEnvironmentVariableIsSet("VORN_KEEP_PDF")) {
            m_dir.setAutoRemove(false);
            qInfo("tickets in %s", qPrintable(m_dir.path()));
        }
        // Has to be in place before any ticket is made, because the tests compare times for
        // equality with kNow.
        setAppClock(std::make_unique<FixedClock>(kNow));
        // The opener finds windows by name, so the names must be registered before a test calls
        // WindowOpener::open.
        registerTicketsWindows();
    }

    void init()
    {
        TestDb::openFresh();
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (10, 'PRATOS', 'COZINHA')"));
        // The blanks around the name are intended: the job is expected to go to "BAR", so the name
        // has to be trimmed on the way.
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (11, 'BEBIDAS', '  BAR ')"));
        // A name of blanks only has to count as no printer at all; product 104 in this group
        // triggers that error.
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (12, 'DIVERSOS', '  ')"));
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (13, 'ADICIONAL', 'COZINHA')"));
        // The group of the add-on products 201 and 202, which print inside the ticket of their
        // line and not as tickets of their own.
        exec(QStringLiteral(
            "INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (14, 'LOJA', 'VITRINE')"));
        const QStringList prods{
            QStringLiteral("101, 'BIFE ACEBOLADO', 10"), QStringLiteral("102, 'CAIPIRINHA', 11"),
            QStringLiteral("103, 'PUDIM', 10"),          QStringLiteral("104, 'CHAVEIRO', 12"),
            QStringLiteral("105, 'CAMISETA', 14"),       QStringLiteral("201, 'BACON', 13"),
            QStringLiteral("202, 'QUEIJO', 13")};
        for (const QString &p : prods)
            exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO) VALUES (%1)").arg(p));
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, HORA_INICIO, STATUS, GARCOM) "
                            "VALUES (5, '2026-12-15 09:00:00', 'E', 0)"));
        // VITRINE, the printer of group 14, is left out of this list, so a ticket for product 105
        // has nowhere to go and fails.
        m_printers = new PdfFilePrinters(m_dir.path(), {QStringLiteral("COZINHA"), QStringLiteral("BAR")});
        m_scope = std::make_unique<ScopedPrinterDevices>(std::unique_ptr<PrinterDevices>(m_printers));
    }

    // QtTest calls this after a failed test as well, so the replaced printers never carry over
    // into the next one.
    void cleanup() { m_scope.reset(); }

    void ticketsGoToTheirGroupsPrintersInDatabaseOrder()
    {
        addLine(1, 101, 2, QStringLiteral("sem cebola bem passado"), QStringLiteral("S"));
        addAddon(1, 201, 1);
        addAddon(1, 202, 2);
        addLine(2, 102, 1, QString(), QStringLiteral("S"));
        addLine(3, 103, 1.5, QString(), QStringLiteral("S"));
        addLine(4, 101, 1, QString(), QString()); // not ticked
        ScopedRecordingDialogs rec;

        QVariantMap out;
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmImprimirItens"), nullptr,
                                    {{QStringLiteral("iCodMesa"), 5}}, &out),
                 int(QDialog::Accepted));
        QCOMPARE(out.value(QStringLiteral("IMPRESSOS")).toInt(), 3);
        QVERIFY(rec->shown.isEmpty());
        QCOMPARE(status(), QStringLiteral("I"));
        QCOMPARE(scalar(QStringLiteral("SELECT HORA_ULTIMO FROM MESA2 WHERE CODIGO=5")).toDateTime(), kNow);

        // Job i must belong to the i-th line of this list, whatever order the database chose.
        const QList<int> order = tickedInDatabaseOrder();
        QCOMPARE(order.size(), 3);
        const QHash<int, QString> printerOf{
            {1, QStringLiteral("COZINHA")}, {2, QStringLiteral("BAR")}, {3, QStringLiteral("COZINHA")}};
        QCOMPARE(m_printers->jobs.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const int seq = order[i];
            QCOMPARE(m_printers->jobs[i].printer, printerOf[seq]);
            const QString text = pdfText(m_printers->jobs[i].file);
            // The gap between label and number depends on how pdftotext spaces the columns, so any
            // run of blanks is accepted.
            QVERIFY2(text.contains(QStringLiteral("Seq 0%1").arg(seq)) ||
                         text.contains(QRegularExpression(QStringLiteral("Seq\\s+0%1").arg(seq))),
                     qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("05")));
            QVERIFY(text.contains(QStringLiteral("Codigo")));
            QVERIFY(text.contains(QStringLiteral("15/12/26 10:30:00")));
            if (seq == 1) {
                QVERIFY(text.contains(QStringLiteral("000101")));
                QVERIFY(text.contains(QStringLiteral("BIFE ACEBOLADO")));
                QVERIFY(text.contains(QStringLiteral("2,00")));
                QVERIFY(text.contains(QStringLiteral("Observaçao:")));
                QVERIFY(text.contains(QStringLiteral("sem cebola")));
                QVERIFY(text.contains(QRegularExpression(QStringLiteral("BACON\\s+1,00"))));
                QVERIFY(text.contains(QRegularExpression(QStringLiteral("QUEIJO\\s+2,00"))));
            } else {
                QVERIFY(!text.contains(QStringLiteral("Observaçao:")));
                QVERIFY(!text.contains(QStringLiteral("BACON")));
            }
            if (seq == 3)
                QVERIFY(text.contains(QRegularExpression(QStringLiteral("PUDIM\\s+1,50"))));
        }
        // The marks stay, so pressing again prints the same lines again.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE IMPRIMIR='S'")).toInt(), 3);
        // The second run adds three jobs to the first three, which makes six.
        QCOMPARE(ImprimirItensProducao(5), 3);
        QCOMPARE(m_printers->jobs.size(), 6);
    }

    // The rows cover the two ways of printing nothing. With the switch at "N" even a ticked line
    // is skipped without a message; with "S" or NULL the search for ticked lines does run, and its
    // warning proves it.
    void nothingToPrintStillSendsTheTableToTheKitchen_data()
    {
        QTest::addColumn<QString>("instalada");
        QTest::addColumn<QString>("imprimir");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("printing off") << QStringLiteral("N") << QStringLiteral("S") << QStringList{};
        QTest::newRow("no line ticked")
            << QStringLiteral("S") << QString()
            << QStringList{QStringLiteral("Nenhum item selecionado para/Imprimir")};
        QTest::newRow("null switch prints")
            << QString() << QString() << QStringList{QStringLiteral("Nenhum item selecionado para/Imprimir")};
    }
    void nothingToPrintStillSendsTheTableToTheKitchen()
    {
        QFETCH(QString, instalada);
        QFETCH(QString, imprimir);
        QFETCH(QStringList, messages);
        // A null string in the row becomes SQL NULL, so the third row tests a switch that was
        // never set rather than an empty one.
        exec(QStringLiteral("UPDATE PARAMETR SET IMPRESSORA_INSTALADA=%1 WHERE CODIGO=1")
                 .arg(instalada.isNull() ? QStringLiteral("NULL") : u'\'' + instalada + u'\''));
        addLine(1, 101, 1, QString(), imprimir);
        ScopedRecordingDialogs rec;
        QCOMPARE(ImprimirItensProducao(5), 0);
        QCOMPARE(rec->texts(), messages);
        for (const auto &s : rec->shown)
            QCOMPARE(s.kind, RecordingDialogs::Warning);
        QVERIFY(m_printers->jobs.isEmpty());
        // The table moves on to 'I' although the count returned is 0.
        QCOMPARE(status(), QStringLiteral("I"));
    }

    void groupWithoutPrinterStopsAndUnticksTheCursorLine()
    {
        addLine(1, 101, 1, QString(), QStringLiteral("S"));
        addLine(2, 104, 1, QString(), QStringLiteral("S"));
        addLine(3, 103, 1, QString(), QStringLiteral("S"));
        // The order entry's line list, standing on line 3.
        TQuery &lines = dtmBrelvin().qryMesaItem;
        // The query is shared through dtmBrelvin(), so text left from earlier use has to go before
        // new text is added.
        lines.clearSql();
        lines.add(QStringLiteral(
            "SELECT I.* FROM MESA_ITEM2 I WHERE I.CODIGO_MESA=:CODIGO_MES ORDER BY SEQ_PRODUTO"));
        lines.setParam(QStringLiteral("CODIGO_MES"), 5);
        lines.open();
        QVERIFY(lines.locate(QStringLiteral("SEQ_PRODUTO"), 3));

        ScopedRecordingDialogs rec;
        const QList<int> order = tickedInDatabaseOrder();
        const int before = static_cast<int>(order.indexOf(2));
        QCOMPARE(ImprimirItensProducao(5), before);
        QCOMPARE(m_printers->jobs.size(), before);
        // The codes are padded with zeros: product 104 becomes "00104" and group 12 becomes "012".
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Impressora não selecionada no cadastro de grupo\r\n"
                                            "Produto/Grupo: \"00104/012\"")});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        QCOMPARE(
            scalar(QStringLiteral("SELECT IMPRIMIR FROM MESA_ITEM2 WHERE CODIGO_MESA=5 AND SEQ_PRODUTO=3"))
                .toString(),
            QString());
        // The open list must show the removed tick as well, not just the table behind it.
        QCOMPARE(lines.field(QStringLiteral("IMPRIMIR")).asString(), QString());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE IMPRIMIR='S'")).toInt(), 2);
        QCOMPARE(status(), QStringLiteral("I"));
        // Closes the shared query so that it does not stay open into the next test.
        lines.close();
    }

    // Here the group does name a printer, but one that is not available, so the error comes from
    // the printing itself and the ticket is not counted.
    void aFailingPrinterShowsThePlatformsErrorAndStops()
    {
        addLine(1, 105, 1, QString(), QStringLiteral("S"));
        ScopedRecordingDialogs rec;
        QCOMPARE(ImprimirItensProducao(5), 0);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Não foi possível imprimir na impressora \"VITRINE\".")});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
    }

    void ticketLayout()
    {
        addLine(1, 101, 1234.5, QString(), QStringLiteral("S"));
        addAddon(1, 201, 1);
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO) VALUES (203, 'MOLHO BARBECUE "
                            "DEFUMADO DA CASA', 13)"));
        addAddon(1, 203, 1);
        addLine(2, 103, 1,
                QStringLiteral("uma observação comprida que ocupa mais de uma linha do bilhete da cozinha\r\n"
                               "para ver a faixa crescer para baixo"),
                QStringLiteral("S"));
        // At 36 characters the name is too long for its box in the header; the checks below expect
        // a shortened beginning of it.
        exec(QStringLiteral(
            "UPDATE ACADPROD SET NOME='PICANHA NA CHAPA COM FRITAS E FAROFA' WHERE CODIGO=101"));
        TfrmImprimirItens t;
        QCOMPARE(t.windowTitle(), QStringLiteral("Imprimir Itens da Mesa"));
        // These two fields select the line that prepare() lays out, so they must be set before the
        // call.
        t.iCodMesa = 5;
        t.iSeqProduto = 1;
        ReportLayout l = t.prepare();
        QCOMPARE(l.pages.size(), 1);
        const QList<LaidItem> head = l.itemsOf(QStringLiteral("header"));
        QCOMPARE(head.size(), 7); // no note: neither the label nor the note
        QCOMPARE(head[0].text, QStringLiteral("05"));
        QCOMPARE(head[0].rect, QRectF(8, 0, 267, 24));
        QCOMPARE(head[0].fontPx, 21.0);
        QVERIFY(head[0].bold);
        QCOMPARE(head[0].alignment & Qt::AlignHCenter, Qt::AlignHCenter);
        QCOMPARE(head[1].text, QStringLiteral("Seq"));
        QCOMPARE(head[2].text, QStringLiteral("01"));
        QCOMPARE(head[2].rect, QRectF(38, 27, 21, 14));
        QCOMPARE(head[3].text, QStringLiteral("Codigo"));
        QCOMPARE(head[4].text, QStringLiteral("000101"));
        QVERIFY(QStringLiteral("PICANHA NA CHAPA COM FRITAS E FAROFA").startsWith(head[5].text));
        QVERIFY(head[5].text.size() < 36);
        // 1234.5 is printed with a point for thousands, a comma for decimals and two decimal
        // places.
        QCOMPARE(head[6].text, QStringLiteral("1.234,50"));
        QCOMPARE(head[6].rect, QRectF(114, 42, 34, 16));
        QCOMPARE(head[6].alignment & Qt::AlignRight, Qt::AlignRight);
        const QList<LaidItem> addon = l.itemsOf(QStringLiteral("detail"));
        // Two add-ons with a name and a quantity each give four items, so even indexes are names
        // and odd ones quantities.
        QCOMPARE(addon.size(), 4);
        // The header band without a note is 66 high and the texts sit 2 below the top of their
        // row.
        QCOMPARE(addon[0].rect, QRectF(8, 66 + 2, 86, 16));
        QCOMPARE(addon[1].text, QStringLiteral("1,00"));
        QCOMPARE(addon[1].rect, QRectF(100, 66 + 2, 47, 16));
        // A long add-on name keeps every word and makes its row taller.
        QCOMPARE(addon[2].text, QStringLiteral("MOLHO BARBECUE DEFUMADO DA CASA"));
        // One row of 24 further down: 66 + 24 + 2 = 92.
        QCOMPARE(addon[2].rect.top(), 66 + 24 + 2.0);
        // A name that fits on one line is 16 high; whatever exceeds that is pushed on to the
        // footer and the page length.
        const double grow = addon[2].rect.height() - 16;
        QVERIFY(grow > 0);
        const QList<LaidItem> foot = l.itemsOf(QStringLiteral("footer"));
        QCOMPARE(foot.size(), 1);
        QCOMPARE(foot[0].text, QStringLiteral("15/12/26 10:30:00"));
        // The footer follows the header of 66 and two rows of 24, plus the growth of the long
        // name.
        QCOMPARE(foot[0].rect, QRectF(8, 66 + 48 + grow, 267, 14));
        QCOMPARE(l.pageSizeMm.width(), 75.0);
        // The page is only as long as its content: 66 + 48 + 18 = 132 pixels plus the growth,
        // converted to millimetres. The small tolerance absorbs floating-point rounding.
        QVERIFY(qAbs(l.pageSizeMm.height() - reportPxToMm(66 + 48 + grow + 18)) < 1e-9);

        // The same form is used again for another line, so prepare() must not carry anything over
        // from the first layout.
        t.iSeqProduto = 2;
        l = t.prepare();
        const QList<LaidItem> head2 = l.itemsOf(QStringLiteral("header"));
        // The seven items of a ticket without a note, plus the label and the note itself.
        QCOMPARE(head2.size(), 9);
        QCOMPARE(head2[0].text, QStringLiteral("05"));
        QCOMPARE(head2[7].text, QStringLiteral("Observaçao:"));
        QCOMPARE(head2[7].rect, QRectF(8, 64, 76, 16));
        QCOMPARE(head2[8].rect.topLeft(), QPointF(11, 79));
        QVERIFY(head2[8].rect.height() >= 38);
        QVERIFY(head2[8].wrap);
        // The note was stored with a carriage return and line feed; the carriage return must not
        // reach the drawn text.
        QVERIFY(!head2[8].text.contains(u'\r'));
        QVERIFY(l.itemsOf(QStringLiteral("detail")).isEmpty());
        // With no add-on rows the footer starts right where the note ends, so it moves down as the
        // note grows.
        QCOMPARE(l.itemsOf(QStringLiteral("footer"))[0].rect.top(), 79 + head2[8].rect.height());
    }

    // A reading is five characters between 0x02 and 0x03. Five digits are a weight in thousandths,
    // so 01250 gives 1.25; five equal letters I, N or S report a state of the scale and give a
    // negative code with weight 0.
    void scaleReadings_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<double>("peso");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("message");
        // The literal is split because a hex escape takes in every hex digit that follows; in one
        // piece, the digits of the weight would become part of "\x02". The rows with I, N and S
        // need no split, as those are not hex digits.
        QTest::newRow("weight") << QByteArray("\x02"
                                              "01250"
                                              "\x03")
                                << 1.25 << 0 << QString();
        // The frame holding only "ab" has to be passed over, and the reading must go on to the
        // next one, 00350.
        QTest::newRow("noise around a weight") << QByteArray("zz\x02"
                                                             "ab\x03\x02"
                                                             "00350"
                                                             "\x03")
                                               << 0.35 << 0 << QString();
        QTest::newRow("zero") << QByteArray("\x02"
                                            "00000"
                                            "\x03")
                              << 0.0 << 0 << QString();
        QTest::newRow("unstable") << QByteArray("\x02IIIII\x03") << 0.0 << -1
                                  << QStringLiteral("Balança Instável");
        QTest::newRow("negative") << QByteArray("\x02NNNNN\x03") << 0.0 << -2
                                  << QStringLiteral("Balança com Peso Negativo");
        QTest::newRow("overload") << QByteArray("\x02SSSSS\x03") << 0.0 << -10
                                  << QStringLiteral("Sobrecarga de Peso");
        QTest::newRow("silent") << QByteArray() << 0.0 << -9 << QStringLiteral("Peso não foi recebido");
        // A letter among the digits spoils the frame and no good one follows, so the outcome is
        // the same as for a silent scale.
        QTest::newRow("garbage") << QByteArray("\x02"
                                               "12a45"
                                               "\x03"
                                               "xyz")
                                 << 0.0 << -9 << QStringLiteral("Peso não foi recebido");
    }
    void scaleReadings()
    {
        QFETCH(QByteArray, answer);
        QFETCH(double, peso);
        QFETCH(int, codigo);
        QFETCH(QString, message);
        PtyScale scale(answer);
        QVERIFY(scale.ok());
        ScaleSettings s;
        s.port = scale.port();
        ScopedRecordingDialogs rec;
        QElapsedTimer clock;
        clock.start();
        const TLeituraBalanca r = LerPesoBalanca(s, 1000);
        // Far above the limit of 1000 passed in, to allow for a slow machine, yet it still catches
        // a reading that ignores its limit.
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(scale.askedForWeight());
        QCOMPARE(r.rPeso, peso);
        QCOMPARE(r.iCodigo, codigo);
        // An empty message in the row means that no dialog may appear at all.
        QCOMPARE(rec->texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        for (const auto &shown : rec->shown)
            QCOMPARE(shown.kind, RecordingDialogs::Error);
    }

    // The port comes from the ini file this time, and the reading comes back through the opener's
    // output map: 02500 arrives as PESO 2.5 with CODIGO 0.
    void scaleThroughTheOpenerWithTheWorkstationsSettings()
    {
        PtyScale scale(QByteArray("\x02"
                                  "02500"
                                  "\x03"));
        QVERIFY(scale.ok());
        const QString ini = ticketsIniPath();
        // The test writes and later deletes this file, so it stops here if one already exists.
        QVERIFY(!QFile::exists(ini));
        writeIni(ini, QStringLiteral("[Balanca]\nPorta=%1\n").arg(scale.port()));
        ScopedRecordingDialogs rec;
        QVariantMap out;
        const int result = WindowOpener::open(QStringLiteral("LerBalanca"), nullptr, {}, &out);
        // Removed before the checks, because a failed QCOMPARE leaves the function at once and
        // would leave the file behind.
        QFile::remove(ini);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(out.value(QStringLiteral("PESO")).toDouble(), 2.5);
        QCOMPARE(out.value(QStringLiteral("CODIGO")).toInt(), 0);
        QVERIFY(rec->shown.isEmpty());
    }

    // F2 in the order entry with a scale that fails: the user is told what happened, and the quantity shows
    // only the reset value, never the scale's code.
    void failedWeighingInTheOrderEntry_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("unstable") << QByteArray("\x02IIIII\x03") << QStringLiteral("Balança Instável");
        QTest::newRow("overload") << QByteArray("\x02SSSSS\x03") << QStringLiteral("Sobrecarga de Peso");
        QTest::newRow("silent") << QByteArray() << QStringLiteral("Peso não foi recebido");
    }
    void failedWeighingInTheOrderEntry()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        PtyScale scale(answer);
        QVERIFY(scale.ok());
        const QString ini = ticketsIniPath();
        writeIni(ini, QStringLiteral("[Balanca]\nPorta=%1\n").arg(scale.port()));
        // Deletes the ini file on every way out, including the early return of a failed check.
        auto semIni = qScopeGuard([&] { QFile::remove(ini); });
        ScopedRecordingDialogs rec;
        TfrmPesquisaProdutos w;
        w.iCodMesa = 5;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Typing goes to whichever widget has the focus, as it would for a user. "bife" is meant
        // to find BIFE ACEBOLADO, and Return then has to lead to the quantity field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bife"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.edtQuantidade);
        QStringList mostrado;
        // Collects every text the field passes through, so a code such as -9 is caught even if it
        // is replaced at once.
        connect(w.edtQuantidade, &QLineEdit::textChanged, this, [&](const QString &t) { mostrado << t; });
        QTest::keyClick(w.edtQuantidade, Qt::Key_F2);
        QVERIFY(scale.askedForWeight());
        QCOMPARE(rec->texts(), QStringList{message});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        for (const QString &t : mostrado)
            QVERIFY2(!t.startsWith(u'-'), qPrintable(mostrado.join(u'|')));
        QCOMPARE(w.edtQuantidade->text(), QStringLiteral("0,000"));
        QVERIFY(w.edtQuantidade->isReadOnly());
    }

    // Starts without an ini file to pin down the default port and model, then points the port at a
    // path that does not exist.
    void scaleSettingsAndAMissingPort()
    {
        const QString ini = m_dir.filePath(QStringLiteral("vorn.ini"));
        ScaleSettings s = ScaleSettings::fromIni(ini);
        QCOMPARE(s.port, QStringLiteral("/dev/ttyS4"));
        QCOMPARE(s.model, QStringLiteral("balFilizola"));
        // Section and key are written in a different letter case than in the other tests, and must
        // be found all the same.
        writeIni(ini, QStringLiteral("[balanca]\nPORTA=%1\n").arg(m_dir.filePath(QStringLiteral("no-such-tty"))));
        s = ScaleSettings::fromIni(ini);
        QCOMPARE(s.port, m_dir.filePath(QStringLiteral("no-such-tty")));
        ScopedRecordingDialogs rec;
        const TLeituraBalanca r = LerPesoBalanca(s, 1000);
        // The same code as for a weight that never arrived; only the message tells the two apart.
        QCOMPARE(r.iCodigo, -9);
        QCOMPARE(r.rPeso, 0.0);
        QCOMPARE(rec->shown.size(), 1);
        // Only the beginning is compared, since the reason after the colon is not fixed by this
        // test.
        QVERIFY2(rec->last().startsWith(
                     QStringLiteral("Não foi possível abrir a porta da balança %1: ").arg(s.port)),
                 qPrintable(rec->last()));
    }
};

// Generates main() with an application object, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstTickets)
#include "tst_tickets.moc"
