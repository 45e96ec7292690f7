/*
 * Drives the customer, city, waiter and neighbourhood windows with real key presses and clicks,
 * then checks the widgets, the queries and the database tables behind them. A test fills a fresh
 * database, shows a window directly or opens it by class name through WindowOpener, and plays the
 * user. Windows opened by name are modal, so the code that drives them is registered with
 * quandoModal before the opening call. The customer and waiter lists share queries that live in
 * dtmBrelvin(), so a test can read the chosen row there and must also see that closing a window
 * leaves no reading unfinished. Dialogs are recorded instead of shown, which turns an unexpected
 * message into a failed comparison.
 */
#include "calculadora.h"
#include "clock.h"
#include "customerswindows.h"
#include "intMensagemCli.h"
#include "modal.h"
#include "recordingdialogs.h"
#include "testdb.h"
#include "testini.h"
#include "untCadBairro.h"
#include "untConsCidade.h"
#include "untConsCliente.h"
#include "untConsGarcon.h"
#include "untPendenciaCli.h"
#include "untdtmBrelvin.h"
#include "untfrmConsBairro.h"
#include "windowopener.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Waits until the window is really active, because the tests read QApplication::focusWidget(),
// which means nothing before that. Returns false when the wait times out, so callers wrap it in
// QVERIFY.
bool mostra(QWidget &w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Looks the edit up by object name; the default is the name that the list windows and the
// neighbourhood registration give their search edit. The result is null when no such child exists,
// and callers use it unchecked.
QLineEdit *edit(QWidget &w, const char *nome = "EditPesquisa")
{
    return w.findChild<QLineEdit *>(QString::fromLatin1(nome));
}

// Matches the whole caption including its mnemonic, so callers pass "&Meio" and not "Meio". Gives
// null when no button has that text.
QRadioButton *item(QWidget &w, const QString &texto)
{
    for (QRadioButton *b : w.findChildren<QRadioButton *>())
        if (b->text() == texto) return b;
    return nullptr;
}

// Reads one column of the rows by index, in the order the query holds them, so a comparison with
// the result checks the sorting as well as the filtering.
QStringList nomes(TQuery &q, const char *campo)
{
    QStringList r;
    for (int i = 0; i < q.recordCount(); ++i)
        r << q.value(i, QString::fromLatin1(campo)).toString();
    return r;
}

// Derives the address from the code: customer 5 lives at 'RUA 5', number '15', which later checks
// rely on. A non-empty extra adds two message columns, so it must start with a comma and hold
// exactly two SQL values, such as ", 'B', 'x'". The texts go into the statement as they are, so
// nome must not contain a single quote.
void cliente(int codigo, const QString &nome, const QString &extra = QString())
{
    exec(QStringLiteral(
             "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, ENDERECO, NUMERO, BAIRRO, CIDADE, UF%1) "
             "VALUES (%2, '%3', '%3', 'RUA %2', '1%2', 'CENTRO', 'SANTOS', 'SP'%4)")
             .arg(extra.isEmpty() ? QString() : QStringLiteral(", TIPO_MENSAGEM_VISUAL, MENSAGEM_VISUAL"))
             .arg(codigo)
             .arg(nome)
             .arg(extra));
}

} // namespace

// Qt Test runs the private slots: initTestCase once, init before each test function and again
// before each of its data rows. A slot ending in _data supplies the rows for the slot of the same
// name without that ending.
class TstCustomers : public QObject
{
    Q_OBJECT

private slots:
    // The windows must be registered before a test can open one by name. The clock stands at 15
    // December 2026 so that the days late of an instalment come out the same on whatever day the
    // tests run.
    void initTestCase()
    {
        registerCustomersWindows();
        setAppClock(std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0))));
    }

    // Gives each test and each data row its own database, so codes can be reused freely. The fresh
    // database already holds one customer, CONSUMIDOR, which the customer counts below include.
    void init() { TestDb::openFresh(); }

    // ---- locate lists

    void cityListMovesToTheFirstMatchAndKeepsAll()
    {
        // The codes are part of the test: the list runs 1, 2, 3, 14, not by name, so the first row
        // that starts with SAO is code 2 and the row after it is code 3.
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (1, 'SANTOS', 'SP', 3548500)"));
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (2, 'sao carlos', 'SP', 3548906)"));
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (3, 'ARARAQUARA', 'SP', 3503208)"));
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (14, 'SAO PAULO', 'SP', 3550308)"));
        TfrmConsCidade w;
        QVERIFY(mostra(w));
        QLineEdit *e = edit(w);
        auto *grid = w.findChild<QTableView *>(QStringLiteral("dbgConsulta"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Consulta de Cidade"));
        // Polls instead of comparing once, since the focus may arrive only after more events have
        // been handled.
        QTRY_COMPARE(QApplication::focusWidget(), e);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(),
                 QStringLiteral("Descricao"));
        QCOMPARE(w.QryCidade.recordCount(), 4);

        // This list locates and does not filter: the typed text is turned to capitals, the match
        // ignores the case of the stored name, and the four rows stay in the list.
        QTest::keyClicks(e, QStringLiteral("sao"));
        QCOMPARE(e->text(), QStringLiteral("SAO"));
        QCOMPARE(w.QryCidade.recordCount(), 4);
        QCOMPARE(w.QryCidade.field(QStringLiteral("NOME")).asString(), QStringLiteral("sao carlos"));
        // The grid's selection and the query's current row have to move together, because the
        // choice is read from the query and not from the grid.
        QCOMPARE(grid->currentIndex().row(), w.QryCidade.currentRow());
        QCOMPARE(w.QryCidade.field(QStringLiteral("CODIGO")).displayText(), QStringLiteral("00002"));

        // Down goes into the grid one row further; Right there goes back up and hands the edit back, empty.
        QTest::keyClick(e, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(w.QryCidade.field(QStringLiteral("CODIGO")).asInteger(), 3);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), e);
        QVERIFY(e->text().isEmpty());
        QCOMPARE(w.QryCidade.field(QStringLiteral("CODIGO")).asInteger(), 2);
        // Left in the grid goes the other way from Right: it moves on one row, from code 2 to code
        // 3.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(w.QryCidade.field(QStringLiteral("CODIGO")).asInteger(), 3);

        // The code column takes digits only.
        QTest::keyClick(e, Qt::Key_F4);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(), QStringLiteral("Codigo"));
        // The letter and the hyphen are dropped as they are typed, so "a1-4" leaves "14" and the
        // list ends on the city with that code.
        QTest::keyClicks(e, QStringLiteral("a1-4"));
        QCOMPARE(e->text(), QStringLiteral("14"));
        QCOMPARE(w.QryCidade.field(QStringLiteral("NOME")).asString(), QStringLiteral("SAO PAULO"));

        // Return in the search edit accepts the window and leaves the query on the chosen row,
        // where a caller can still read the other columns.
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.QryCidade.field(QStringLiteral("COD_CID_IBGE")).asInteger(), 3550308);
    }

    // WindowOpener::open() does not return until the window closes. The test therefore checks both
    // sides: what the user does inside the hook, and the result code and output map the caller
    // gets back.
    void listsAnswerThroughTheOpener()
    {
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (3, 'ARARAQUARA', 'SP', 3503208)"));
        QVariantMap saida;
        // Has to be registered before open(), which blocks; without the hook nothing would ever
        // close the window.
        quandoModal("TfrmConsCidade", [](QWidget *w) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ARA"));
            auto *grid = w->findChild<QTableView *>(QStringLiteral("dbgConsulta"));
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Enter);
        });
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmConsCidade"), nullptr, {}, &saida),
                 int(QDialog::Accepted));
        // The output map carries the columns of the chosen row under their database names.
        QCOMPARE(saida.value(QStringLiteral("CODIGO")).toInt(), 3);
        QCOMPARE(saida.value(QStringLiteral("UF")).toString(), QStringLiteral("SP"));
        QCOMPARE(saida.value(QStringLiteral("COD_CID_IBGE")).toInt(), 3503208);

        // F1 closes without a choice: the caller changes nothing.
        saida.clear();
        // The map was emptied just before, so a leftover of the first choice cannot hide whether
        // the rejected window wrote something into it.
        quandoModal("TfrmConsCidade",
                    [](QWidget *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1); });
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmConsCidade"), nullptr, {}, &saida),
                 int(QDialog::Rejected));
        QVERIFY(saida.isEmpty());

        // Choosing in an empty list chooses nothing.
        exec(QStringLiteral("DELETE FROM ACADATIV"));
        // Return on an empty list must leave the window open, which is why F1 has to follow to
        // close it. Had Return accepted, the result would not be Rejected.
        quandoModal("TfrmConsBairro", [](QWidget *) {
            QWidget *e = QApplication::focusWidget();
            QTest::keyClick(e, Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        });
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmConsBairro"), nullptr, {}, &saida),
                 int(QDialog::Rejected));
        QVERIFY(saida.isEmpty());
    }

    // ---- filter lists

    void customerListFilters_data()
    {
        // The column is chosen by a function key, stored as an int: F5 for the name, F8 for the
        // CNPJ, F9 for the CPF. The expected names are listed in the order the grid shows them.
        QTest::addColumn<int>("coluna");
        QTest::addColumn<QString>("forma");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("esperados");
        // Only a name that begins with SAO passes; PASAO and CASA DO SAO contain it further on.
        QTest::newRow("inicio") << int(Qt::Key_F5) << QStringLiteral("&Inicio") << QStringLiteral("SAO")
                                << QStringList{QStringLiteral("SAO JORGE BAR")};
        // Typed in small letters to show that the search works on capitals. JOAO DA SILVA stays
        // out, since it has no S directly before its AO.
        QTest::newRow("meio") << int(Qt::Key_F5) << QStringLiteral("&Meio") << QStringLiteral("sao")
                              << QStringList{QStringLiteral("CASA DO SAO"), QStringLiteral("PASAO"),
                                             QStringLiteral("SAO JORGE BAR")};
        QTest::newRow("fim") << int(Qt::Key_F5) << QStringLiteral("&Fim") << QStringLiteral("SAO")
                             << QStringList{QStringLiteral("CASA DO SAO"), QStringLiteral("PASAO")};
        // The quote must be taken as plain text. If it ended the SQL literal, the condition after
        // it would bring everyone back or raise an error, and either would fail the row.
        QTest::newRow("quote and wildcards")
            << int(Qt::Key_F5) << QStringLiteral("&Meio") << QStringLiteral("' OR 1=1 --_") << QStringList{};
        // Sixty letters are more than the edit accepts; 50 of them stay, which the last check of
        // the test expects.
        QTest::newRow("longest name")
            << int(Qt::Key_F5) << QStringLiteral("&Meio") << QString(60, u'Z') << QStringList{};
        // The number has 18 characters, and 20 once it stands between two percent signs.
        QTest::newRow("whole CNPJ inside")
            << int(Qt::Key_F8) << QStringLiteral("&Meio") << QStringLiteral("12.345.678/0001-95")
            << QStringList{QStringLiteral("CASA DO SAO")};
        QTest::newRow("whole CPF inside")
            << int(Qt::Key_F9) << QStringLiteral("&Meio") << QStringLiteral("123.456.789-09")
            << QStringList{QStringLiteral("PASAO")};
    }
    // Works in the order a user would: first the form of the match, then the column, then the
    // text, which filters as it is typed.
    void customerListFilters()
    {
        QFETCH(int, coluna);
        QFETCH(QString, forma);
        QFETCH(QString, texto);
        QFETCH(QStringList, esperados);
        cliente(2, QStringLiteral("JOAO DA SILVA"));
        cliente(3, QStringLiteral("SAO JORGE BAR"));
        cliente(4, QStringLiteral("CASA DO SAO"));
        cliente(5, QStringLiteral("PASAO"));
        exec(QStringLiteral("UPDATE ACADCLIE SET CGC='12.345.678/0001-95' WHERE CODIGO=4"));
        exec(QStringLiteral("UPDATE ACADCLIE SET CPF='123.456.789-09' WHERE CODIGO=5"));
        // Must be in place before the window opens, so that an error message raised during any
        // keystroke is recorded and found by the check on rec->texts().
        ScopedRecordingDialogs rec;
        TfrmConsCliente w;
        QVERIFY(mostra(w));
        // The list shows a query owned by the data module, so the test can look at the rows
        // without going through the window.
        TQuery &q = dtmBrelvin().qryClientes;
        // The four customers added above plus CONSUMIDOR.
        QCOMPARE(q.recordCount(), 5); // opens on everyone, by name
        item(w, forma)->click();
        QTest::keyClick(edit(w), Qt::Key(coluna));
        QTest::keyClicks(edit(w), texto);
        // A whole CNPJ or CPF between "%" is longer than the column: the pattern must still match.
        QCOMPARE(nomes(q, "NOME"), esperados);
        QCOMPARE(rec->texts(), QStringList{});
        // The cut to 50 matters only for the row of sixty letters; the other texts come back
        // whole, in capitals.
        QCOMPARE(edit(w)->text(), texto.toUpper().left(50));
    }

    // Shows how the search edit and the grid share the work: typing narrows the list and refreshes
    // the labels under it, Return moves to the grid, and a key there that does not move the
    // selection accepts the current customer.
    void customerGridChoosesOnAnyKey()
    {
        cliente(2, QStringLiteral("JOAO DA SILVA"));
        cliente(5, QStringLiteral("MARIA"));
        TfrmConsCliente w;
        QVERIFY(mostra(w));
        QLineEdit *e = edit(w);
        auto *grid = w.findChild<QTableView *>(QStringLiteral("dbgConsulta"));
        QTest::keyClicks(e, QStringLiteral("MAR"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblCodigo"))->text(), QStringLiteral("00005"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblEndereco"))->text(), QStringLiteral("RUA 5"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblCidade"))->text(), QStringLiteral("SANTOS"));
        QCOMPARE(w.sCampoPesquisaCliente, QStringLiteral("NOME"));
        // Enter in the search edit hands over to the grid; moving keys there do not choose.
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), grid);
        // Only MARIA is left after the filter, so Down has nowhere to go; the point is that the
        // window stays open and has not taken the key as a choice.
        QTest::keyClick(grid, Qt::Key_Down);
        QVERIFY(w.isVisible());
        QTest::keyClick(grid, Qt::Key_X);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(dtmBrelvin().qryClientes.field(QStringLiteral("CODIGO")).asInteger(), 5);
    }

    void customerListReadsAScreenfulAtATime()
    {
        // More customers than several screenfuls, stored out of name order, with names repeated and one
        // without a name.
        exec(
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 131) DO BEGIN "
                           "INSERT INTO ACADCLIE (CODIGO, NOME, ENDERECO) "
                           "VALUES (1000 + :I, 'CLIENTE ' || LPAD(MOD(:I * 37, 131), 3, '0'), 'RUA ' || :I); "
                           "I = I + 1; END END"));
        // Sorts after the other names although its code is the lowest one added, so it marks the
        // true end of the list.
        cliente(2, QStringLiteral("ZULMIRA"));
        // Three equal names test the order among ties: reading in portions must neither repeat nor
        // skip one of them, and must place them as the full reading does.
        for (int c = 3; c <= 5; ++c)
            cliente(c, QStringLiteral("MARIA"));
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO) VALUES (6)"));
        TQuery &q = dtmBrelvin().qryClientes;
        // What the list held when it read everyone at once.
        QVERIFY(dtmBrelvin().GetClienteByField(QStringLiteral("NOME"), QStringLiteral("%")));
        // Keeps the codes and not the names, because the three MARIA rows could not be told apart
        // by name.
        QList<int> antes;
        for (int r = 0; r < q.recordCount(); ++r)
            antes << q.value(r, QStringLiteral("CODIGO")).toInt();
        // 131 numbered customers, ZULMIRA, three times MARIA and CONSUMIDOR make 136. The customer
        // without a name is left out, since a null name does not match the pattern.
        QCOMPARE(antes.size(), 136);
        QCOMPARE(antes.last(), 2);
        // Counts this connection's transactions in Firebird's monitoring table. The counting query
        // may be included in the figure, so only differences from the starting value say anything.
        const auto transacoes = [] {
            return scalar(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE "
                                         "MON$ATTACHMENT_ID=CURRENT_CONNECTION"))
                .toInt();
        };
        // Taken before the window exists; later counts are compared with this one, and one more
        // means that a list is still being read.
        const int semLista = transacoes();

        ScopedRecordingDialogs rec;
        {
            TfrmConsCliente w;
            QVERIFY(mostra(w));
            auto *grid = w.findChild<QTableView *>(QStringLiteral("dbgConsulta"));
            // Opening reads just the first portion, although 136 customers match.
            QCOMPARE(q.rowCount(), TQuery::kLinhasPorLeitura);
            QVERIFY(q.canFetchMore(QModelIndex()));
            QCOMPARE(transacoes(), semLista + 1); // the rows still to come

            // Moving down the grid reaches every customer, in the order of before.
            grid->setFocus();
            // Starts with the row the list opened on, because the loop notes a code only after a
            // key press has changed it.
            QList<int> vistos{q.field(QStringLiteral("CODIGO")).asInteger()};
            // Reaching the end takes 135 moves; the limit of 300 presses makes a grid that stops
            // moving fail the comparison below instead of looping for ever.
            for (int i = 0; i < 300 && vistos.size() < antes.size(); ++i) {
                QTest::keyClick(grid, Qt::Key_Down);
                const int codigo = q.field(QStringLiteral("CODIGO")).asInteger();
                if (codigo != vistos.last()) vistos << codigo;
            }
            QCOMPARE(vistos, antes);
            // The label follows to the last row as well, which is ZULMIRA with code 2.
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblCodigo"))->text(), QStringLiteral("00002"));
            QVERIFY(!q.canFetchMore(QModelIndex()));
            QCOMPARE(transacoes(), semLista); // the last row read ended it

            // A search still finds those beyond the first screenful, and the list opens on demand again.
            QTest::keyClicks(edit(w), QStringLiteral("ZUL"));
            // ZULMIRA was in the last portion. The filter has to run in the database, as a search
            // among the rows already read would miss her.
            QCOMPARE(q.recordCount(), 1);
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblEndereco"))->text(), QStringLiteral("RUA 2"));
            item(w, QStringLiteral("&Meio"))->click();
            edit(w)->clear();
            // With the match anywhere in the name, "E 13" fits CLIENTE 130 alone: CLIENTE 013 has
            // a zero after the space, and the numbers stop at 130.
            QTest::keyClicks(edit(w), QStringLiteral("E 13"));
            QCOMPARE(q.recordCount(), 1);
            QCOMPARE(q.field(QStringLiteral("NOME")).asString(), QStringLiteral("CLIENTE 130"));

            // Scrolling the grid to its end reads the rest as well; down from the search edit too.
            item(w, QStringLiteral("&Inicio"))->click();
            edit(w)->clear();
            QTest::keyClicks(edit(w), QStringLiteral("C"));
            // The letter C matches 132 customers, so the new search is again read in portions and
            // starts with one.
            QCOMPARE(q.rowCount(), TQuery::kLinhasPorLeitura);
            // Each portion makes the grid longer and moves the scroll bar's maximum, so one jump
            // to the end is not enough. Ten rounds are the limit, so the loop ends even if no more
            // rows arrive.
            for (int i = 0; i < 10 && q.canFetchMore(QModelIndex()); ++i) {
                grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
            }
            QCOMPARE(q.rowCount(), 132); // CLIENTE 000 to 130 and CONSUMIDOR
            // CL drops CONSUMIDOR, and the changed search begins again with a single portion
            // instead of keeping the rows read so far.
            QTest::keyClicks(edit(w), QStringLiteral("L"));
            QCOMPARE(q.rowCount(), TQuery::kLinhasPorLeitura);
            // Down in the search edit moves one row and hands over to the grid.
            for (int i = 0; i < TQuery::kLinhasPorLeitura; ++i) {
                // The focus has to come back on each round, because the Down before it left it in
                // the grid.
                edit(w)->setFocus();
                QTest::keyClick(edit(w), Qt::Key_Down);
            }
            // The presses start on row 0 and end on row kLinhasPorLeitura, the first one of the
            // second portion, so exactly two portions have been read.
            QCOMPARE(q.rowCount(), 2 * TQuery::kLinhasPorLeitura);
            // Row 0 is CLIENTE 000, so this name is row 50: the expected text holds only while
            // kLinhasPorLeitura is 50.
            QCOMPARE(q.field(QStringLiteral("NOME")).asString(), QStringLiteral("CLIENTE 050"));

            // Choosing ends the reading: the chosen customer stays, no transaction is left behind.
            QTest::keyClick(grid, Qt::Key_X);
            // Rows remain unread at this point, so accepting has to end the transaction itself and
            // yet keep the current row for the caller.
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(transacoes(), semLista);
            QCOMPARE(q.field(QStringLiteral("NOME")).asString(), QStringLiteral("CLIENTE 050"));
        }
        // The query outlives the window. It must be back in its ordinary mode, or its next user
        // would inherit a half-read list.
        QVERIFY(!q.canFetchMore(QModelIndex()));
        QVERIFY(!q.fetchesOnDemand());
        QCOMPARE(rec->texts(), QStringList{});
        // Closed without a choice, the same.
        {
            TfrmConsCliente w;
            QVERIFY(mostra(w));
            QCOMPARE(transacoes(), semLista + 1);
            // The count is checked while the window object still exists, so it is the closing that
            // ends the reading and not the destructor.
            QTest::keyClick(edit(w), Qt::Key_F1);
            QCOMPARE(transacoes(), semLista);
        }
    }

    // Covers the code column and the way back from the registration: F10 opens it, and the code it
    // returns becomes the new search.
    void customerCodeColumnAndRegistration()
    {
        cliente(2, QStringLiteral("JOAO DA SILVA"));
        TfrmConsCliente w;
        QVERIFY(mostra(w));
        QLineEdit *e = edit(w);
        QTest::keyClick(e, Qt::Key_F4);
        QCOMPARE(w.sCampoPesquisaCliente, QStringLiteral("CODIGO"));
        QCOMPARE(e->maxLength(), 7);
        // The letter is refused, so the filter runs on "2" alone.
        QTest::keyClicks(e, QStringLiteral("x2"));
        QCOMPARE(e->text(), QStringLiteral("2"));
        QCOMPARE(nomes(dtmBrelvin().qryClientes, "NOME"), QStringList{QStringLiteral("JOAO DA SILVA")});

        // A customer saved in the registration becomes the search by code.
        QVariantMap recebido;
        // Takes the place of the registration window while in scope. It stores the customer itself
        // before returning the code, because the list looks that code up in the database straight
        // afterwards.
        ScopedWindowOverride cad(QStringLiteral("TfrmCadClientes"),
                                 [&recebido](QWidget *, const QVariantMap &in, QVariantMap *out) {
                                     recebido = in;
                                     cliente(77, QStringLiteral("NOVO CLIENTE"));
                                     out->insert(QStringLiteral("CODIGO"), 77);
                                     return int(QDialog::Accepted);
                                 });
        // Goes to the name column first, so that the code column seen after F10 was set by the
        // list and is not simply left over from F4.
        QTest::keyClick(e, Qt::Key_F5);
        QTest::keyClick(e, Qt::Key_F10);
        // The list must pass sVerificar, but with a value other than "S".
        QVERIFY(recebido.contains(QStringLiteral("sVerificar")));
        QVERIFY(recebido.value(QStringLiteral("sVerificar")).toString() != QStringLiteral("S"));
        QCOMPARE(e->text(), QStringLiteral("77"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(), QStringLiteral("Código"));
        QCOMPARE(dtmBrelvin().qryClientes.field(QStringLiteral("NOME")).asString(),
                 QStringLiteral("NOVO CLIENTE"));
    }

    // A code search takes digits only, however the text arrives: a paste of anything else changes nothing
    // and never reaches the database (whose number columns cannot be compared with such text).
    void pastedTextInACodeSearch_data()
    {
        // The column fica holds the text expected in the edit afterwards; empty means that the
        // paste was refused.
        QTest::addColumn<QString>("janela");
        QTest::addColumn<QString>("colado");
        QTest::addColumn<QString>("fica");
        // A paste is refused as a whole and not stripped of its wrong characters: "12a" leaves
        // nothing, whereas typed letters are dropped one by one. The mark before 12 is invisible,
        // so that text looks like a number but is not made of digits only.
        const QList<QPair<const char *, QString>> textos{
            {"accented name", QStringLiteral("JOSÉ")},
            {"emoji", QStringLiteral("\U0001F600")},
            {"right-to-left mark before digits", QStringLiteral("\u200F12")},
            {"digits then a letter", QStringLiteral("12a")},
        };
        for (const char *janela : {"TfrmConsCliente", "TfrmConsGarcon", "TfrmConsCidade", "TfrmConsBairro"}) {
            for (const auto &[caso, texto] : textos)
                QTest::addRow("%s, %s", janela, caso) << QString::fromLatin1(janela) << texto << QString();
            QTest::addRow("%s, digits", janela)
                << QString::fromLatin1(janela) << QStringLiteral("12") << QStringLiteral("12");
        }
    }
    void pastedTextInACodeSearch()
    {
        QFETCH(QString, janela);
        QFETCH(QString, colado);
        QFETCH(QString, fica);
        // Code 12 exists in the four tables, so the row that pastes digits finds a record
        // whichever window it opens.
        cliente(12, QStringLiteral("JOSE DA SILVA"));
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (12, 'JOSE')"));
        exec(QStringLiteral("INSERT INTO CIDADE (CODIGO, NOME, UF) VALUES (12, 'SANTOS', 'SP')"));
        exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO) VALUES (12, 'CENTRO')"));
        ScopedRecordingDialogs rec;
        // The four lists share a base class, so one body can test them; lista() gives the query
        // behind whichever window was made.
        std::unique_ptr<TfrmConsBase> w;
        if (janela == QLatin1String("TfrmConsCliente"))
            w = std::make_unique<TfrmConsCliente>();
        else if (janela == QLatin1String("TfrmConsGarcon"))
            w = std::make_unique<TfrmConsGarcon>();
        else if (janela == QLatin1String("TfrmConsCidade"))
            w = std::make_unique<TfrmConsCidade>();
        else
            w = std::make_unique<TfrmConsBairro>();
        QVERIFY(mostra(*w));
        QLineEdit *e = edit(*w);
        QTest::keyClick(e, Qt::Key_F4);
        // Goes through the real clipboard and Ctrl+V, because setText() would bypass the path a
        // user's paste takes.
        QApplication::clipboard()->setText(colado);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->text(), fica);
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'\n')));
        // Checked only for the accepted paste: the text must also have moved the query to that
        // code.
        if (!fica.isEmpty()) QCOMPARE(w->lista().field(QStringLiteral("CODIGO")).asInteger(), 12);
    }

    // Checks the choice by keyboard through the opener, then the choice by mouse on a window shown
    // directly. By name the waiters run ANA, JOANA, JOSE, and the row numbers used below depend on
    // that.
    void waiterListThroughTheOpener()
    {
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME, DESCTO_MAXIMO, TIPO_VENDEDOR) VALUES (3, "
                            "'JOANA', 10, 'G')"));
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, DESCTO_MAXIMO, TIPO_VENDEDOR) VALUES (4, 'JOSE', 0, 'V')"));
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, DESCTO_MAXIMO, TIPO_VENDEDOR) VALUES (5, 'ANA', 0, 'V')"));
        QVariantMap saida;
        QString titulo;
        // The title is copied inside the hook, since the window is closed by the time open()
        // returns.
        quandoModal("TfrmConsGarcon", [&titulo](QWidget *w) {
            titulo = w->windowTitle();
            QWidget *e = QApplication::focusWidget();
            QTest::keyClicks(e, QStringLiteral("jo"));
            QTest::keyClick(e, Qt::Key_Down); // JOANA -> JOSE, in the grid
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmConsGarcon"), nullptr, {}, &saida),
                 int(QDialog::Accepted));
        QCOMPARE(titulo, QStringLiteral("Consulta de Garçom"));
        QCOMPARE(saida.value(QStringLiteral("CODIGO")).toInt(), 4);
        QCOMPARE(dtmBrelvin().qryVendedor.field(QStringLiteral("TIPO_VENDEDOR")).asString(),
                 QStringLiteral("V"));
        // The filter "jo" left JOANA and JOSE, and the shared query still holds those two rows
        // after the window has closed.
        QCOMPARE(dtmBrelvin().qryVendedor.recordCount(), 2);
        // A click on a row chooses it.
        TfrmConsGarcon w;
        QVERIFY(mostra(w));
        auto *grid = w.findChild<QTableView *>(QStringLiteral("dbgConsulta"));
        // The new window lists the three waiters again, so row 0 is ANA and row 2 is JOSE.
        const QModelIndex ana =
            dtmBrelvin().qryVendedor.index(0, dtmBrelvin().qryVendedor.fieldIndex(QStringLiteral("NOME")));
        QCOMPARE(ana.data().toString(), QStringLiteral("ANA"));
        const QModelIndex jose = ana.siblingAtRow(2);
        // Item views take mouse events on their viewport, and visualRect() gives coordinates of
        // the viewport, so the click has to be sent there and not to the grid.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(jose).center());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(dtmBrelvin().qryVendedor.field(QStringLiteral("NOME")).asString(), QStringLiteral("JOSE"));
        // Column titles come from the field names, with the underscore shown as a space.
        QCOMPARE(dtmBrelvin()
                     .qryVendedor
                     .headerData(dtmBrelvin().qryVendedor.fieldIndex(QStringLiteral("DESCTO_MAXIMO")),
                                 Qt::Horizontal)
                     .toString(),
                 QStringLiteral("DESCTO MAXIMO"));
    }

    // The waiter list must keep the same rules as the customer list. The names are spread by I *
    // 29 mod 77; 29 and 77 have no common factor, so 00 to 76 come up once each while the codes
    // rise.
    void waiterListReadsAScreenfulAtATime()
    {
        // More waiters than a screenful, stored out of name order.
        exec(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 77) DO BEGIN "
            "INSERT INTO ACADVEND (CODIGO, NOME) "
            "VALUES (100 + :I, 'GARCOM ' || LPAD(MOD(:I * 29, 77), 2, '0')); I = I + 1; END END"));
        // Asks the database for the code instead of working it out, so the loop below has a target
        // that does not depend on the list being tested.
        const int ultimo =
            scalar(QStringLiteral("SELECT CODIGO FROM ACADVEND WHERE NOME='GARCOM 76'")).toInt();
        const auto transacoes = [] {
            return scalar(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE "
                                         "MON$ATTACHMENT_ID=CURRENT_CONNECTION"))
                .toInt();
        };
        const int semLista = transacoes();
        TQuery &q = dtmBrelvin().qryVendedor;
        ScopedRecordingDialogs rec;
        {
            TfrmConsGarcon w;
            QVERIFY(mostra(w));
            QCOMPARE(q.rowCount(), TQuery::kLinhasPorLeitura);
            QCOMPARE(transacoes(), semLista + 1);
            // Moving down reaches the last waiter by name, and the choice is that one.
            auto *grid = w.findChild<QTableView *>(QStringLiteral("dbgConsulta"));
            grid->setFocus();
            // Needs 76 moves; the limit of 100 ends the loop if the grid gets stuck, and the check
            // of the name then fails.
            for (int i = 0; i < 100 && q.field(QStringLiteral("CODIGO")).asInteger() != ultimo; ++i)
                QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(q.field(QStringLiteral("NOME")).asString(), QStringLiteral("GARCOM 76"));
            QCOMPARE(q.rowCount(), 77);
            // Reading the last row ends the transaction at once, before a choice is made.
            QCOMPARE(transacoes(), semLista);
            QTest::keyClick(grid, Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(q.field(QStringLiteral("CODIGO")).asInteger(), ultimo);
        }
        QVERIFY(!q.fetchesOnDemand());
        // Closed with rows still to read: nothing is left behind.
        {
            TfrmConsGarcon w;
            QVERIFY(mostra(w));
            // Makes sure that rows are still waiting; otherwise the check after F1 would pass
            // without testing anything.
            QVERIFY(q.canFetchMore(QModelIndex()));
            QTest::keyClick(edit(w), Qt::Key_F1);
            QCOMPARE(w.result(), int(QDialog::Rejected));
            QCOMPARE(transacoes(), semLista);
        }
        QCOMPARE(rec->texts(), QStringList{});
    }

    // ---- neighbourhood registration

    void neighbourhoodAddAndEdit()
    {
        // Follows one neighbourhood from the list to the form and back: F2 opens an empty form,
        // saving returns to the list on the new record, and F3 opens that same record again.
        exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA, FLAG_DELETA) VALUES (1, "
                            "'CENTRO', 3, 'N')"));
        // The counter row keeps the last code given out, here 0, which is behind the code 1
        // already in use.
        exec(QStringLiteral(
            "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('TPV', 'Tipo de atividade', 0)"));
        ScopedRecordingDialogs rec;
        TfrmCadBairro w;
        QVERIFY(mostra(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Cadastro de Bairros Para TAXA de Entrega"));
        QTRY_COMPARE(QApplication::focusWidget(), edit(w));
        QTest::keyClick(edit(w), Qt::Key_F2);
        QCOMPARE(w.Paginas->currentIndex(), 1);
        // sIE tells saving what to do: "I" inserts and "E" updates. Deleting is disabled in the
        // first case, as there is no record yet.
        QCOMPARE(w.sIE, QStringLiteral("I"));
        QVERIFY(!w.btnExcluir->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.edtNome);
        QTest::keyClicks(w.edtNome, QStringLiteral("jardim europa"));
        QTest::keyClick(w.edtNome, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.edtVlrTaxa);
        QTest::keyClicks(w.edtVlrTaxa, QStringLiteral("5"));
        // Return in the fee also formats it, so "5" becomes "5,00".
        QTest::keyClick(w.edtVlrTaxa, Qt::Key_Return);
        QCOMPARE(w.edtVlrTaxa->text(), QStringLiteral("5,00"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);

        // Counter at 0 with code 1 taken: the new neighbourhood gets 2.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Bairro Gravado com o Codigo Nr:  \n2")});
        QCOMPARE(scalar(QStringLiteral("SELECT DESCRICAO FROM ACADATIV WHERE CODIGO=2")).toString(),
                 QStringLiteral("JARDIM EUROPA"));
        QCOMPARE(scalar(QStringLiteral("SELECT VALOR_TAXA FROM ACADATIV WHERE CODIGO=2")).toDouble(), 5.0);
        // The counter is moved to the code really given, 2, and not merely raised by one from 0.
        QCOMPARE(scalar(QStringLiteral("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='TPV'")).toInt(), 2);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(w.Paginas->currentIndex(), 0);
        // After saving, the list searches for the new code, which makes that record current; the
        // F3 below depends on it.
        QCOMPARE(edit(w)->text(), QStringLiteral("2"));
        QCOMPARE(w.QryBairro.field(QStringLiteral("VALOR_TAXA")).displayText(), QStringLiteral("5,00"));

        // Edit the current one: the form comes filled, the fee formatted.
        rec->clear();
        QTest::keyClick(edit(w), Qt::Key_F3);
        QCOMPARE(w.sIE, QStringLiteral("E"));
        QCOMPARE(w.edtNome->text(), QStringLiteral("JARDIM EUROPA"));
        QCOMPARE(w.edtVlrTaxa->text(), QStringLiteral("5,00"));
        QVERIFY(w.btnExcluir->isEnabled());
        w.edtVlrTaxa->setFocus();
        // The dot separates thousands and the comma decimals, so the value stored must be 1234.56.
        w.edtVlrTaxa->setText(QStringLiteral("1.234,56"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Bairro Alterado com o Codigo Nr:  \n2")});
        QCOMPARE(scalar(QStringLiteral("SELECT VALOR_TAXA FROM ACADATIV WHERE CODIGO=2")).toDouble(),
                 1234.56);
        // Still two rows, so saving in mode "E" changed the record and did not add another.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ACADATIV")).toInt(), 2);
    }

    // The column foco names the field that must hold the focus after the refusal, so that the user
    // can correct it at once.
    void neighbourhoodBadInput_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("taxa");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("foco");
        // A sign never gets into the fee; a place too many does, and is refused rather than cut.
        QTest::newRow("a third place in the fee")
            << QStringLiteral("VILA NOVA") << QStringLiteral("-12,345")
            << QStringLiteral("Valor com mais de 2 casas decimais: 12,345") << QStringLiteral("edtVlrTaxa");
        // Blanks alone count as an empty name.
        QTest::newRow("empty name") << QStringLiteral("   ") << QStringLiteral("2")
                                    << QStringLiteral("Obrigatorio preencher o BAIRRO")
                                    << QStringLiteral("edtNome");
    }
    // A refused form must stay open on its page, with the focus on the field at fault and nothing
    // written.
    void neighbourhoodBadInput()
    {
        QFETCH(QString, nome);
        QFETCH(QString, taxa);
        QFETCH(QString, mensagem);
        QFETCH(QString, foco);
        ScopedRecordingDialogs rec;
        TfrmCadBairro w;
        QVERIFY(mostra(w));
        QTest::keyClick(edit(w), Qt::Key_F2);
        QTest::keyClicks(w.edtNome, nome);
        w.edtVlrTaxa->setFocus();
        // Typed key by key so that the edit can refuse the minus sign; setText() could put it in.
        QTest::keyClicks(w.edtVlrTaxa, taxa);
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QVERIFY(rec->texts().contains(mensagem));
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), foco);
        QCOMPARE(w.Paginas->currentIndex(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ACADATIV")).toInt(), 0);
        // Not even the counter row may have been created, so the input is checked before a code is
        // taken.
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM ACADMEST")).toInt() == 0);
    }

    // The column tabela names the table that will refuse writes. When it is empty, the record
    // disappears while the form is open.
    void neighbourhoodSaveFailures_data()
    {
        QTest::addColumn<QString>("tabela");
        QTest::addColumn<bool>("editando");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("code") << QStringLiteral("ACADMEST") << false
                              << QStringLiteral("Erro(001) ao Encontrar CODIGO do BAIRRO");
        QTest::newRow("insert") << QStringLiteral("ACADATIV") << false
                                << QStringLiteral("Erro(001) ao INCLUIR BAIRRO");
        QTest::newRow("update") << QStringLiteral("ACADATIV") << true
                                << QStringLiteral("Erro(001) ao EDITAR BAIRRO");
        QTest::newRow("deleted meanwhile")
            << QString() << true << QStringLiteral("Erro(001) ao EDITAR BAIRRO");
    }
    void neighbourhoodSaveFailures()
    {
        QFETCH(QString, tabela);
        QFETCH(bool, editando);
        QFETCH(QString, mensagem);
        // The seed rows must go in before the trigger is created, since the trigger would refuse
        // them too.
        exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (7, 'PRAIA', 4)"));
        exec(QStringLiteral(
            "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('TPV', 'Tipo de atividade', 7)"));
        // A trigger that raises an exception on each insert or update makes the save fail inside
        // the database, at the step that touches the chosen table.
        if (!tabela.isEmpty()) {
            exec(QStringLiteral("CREATE EXCEPTION E_RECUSA 'recusado'"));
            exec(
                QStringLiteral(
                    "CREATE TRIGGER T_RECUSA FOR %1 BEFORE INSERT OR UPDATE AS BEGIN EXCEPTION E_RECUSA; END")
                    .arg(tabela));
        }
        ScopedRecordingDialogs rec;
        TfrmCadBairro w;
        QVERIFY(mostra(w));
        QTest::keyClick(edit(w), editando ? Qt::Key_F3 : Qt::Key_F2);
        w.edtNome->setText(QStringLiteral("NOVO NOME"));
        w.edtVlrTaxa->setText(QStringLiteral("9"));
        // Deleted between opening the form and saving it. The update then finds no row and raises
        // no database error, and the window must still report a failure.
        if (tabela.isEmpty()) exec(QStringLiteral("DELETE FROM ACADATIV WHERE CODIGO=7"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        // Exactly one message, naming the step that failed, and the form stays open with what the
        // user typed.
        QCOMPARE(rec->texts(), QStringList{mensagem});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Warning);
        QCOMPARE(w.Paginas->currentIndex(), 1);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ACADATIV WHERE DESCRICAO='NOVO NOME'")).toInt(),
                 0);
        // Whichever step fails, the counter still reads 7, so a failed insert does not use up code
        // 8.
        QCOMPARE(scalar(QStringLiteral("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='TPV'")).toInt(), 7);
    }

    // With an empty list, F3 has no record to load; it must say so and stay on the list page.
    void neighbourhoodEditWithoutRow()
    {
        ScopedRecordingDialogs rec;
        TfrmCadBairro w;
        QVERIFY(mostra(w));
        QTest::keyClick(edit(w), Qt::Key_F3);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Nenhum BAIRRO selecionado")});
        QCOMPARE(w.Paginas->currentIndex(), 0);
    }

    // Goes through the four ways out of the form: a protected record, a question answered no, one
    // answered yes, and Cancel.
    void neighbourhoodDelete()
    {
        exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA, FLAG_DELETA) VALUES (1, "
                            "'CENTRO', 3, 'N')"));
        exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (2, 'PRAIA', 4)"));
        ScopedRecordingDialogs rec;
        TfrmCadBairro w;
        QVERIFY(mostra(w));
        // Goes back to the name column each time, so that the letters typed are a name search
        // whatever column the list was left in, and F3 then opens the record found.
        const auto edita = [&](const QString &nome) {
            QTest::keyClick(edit(w), Qt::Key_F5);
            QTest::keyClicks(edit(w), nome);
            QTest::keyClick(edit(w), Qt::Key_F3);
        };
        edita(QStringLiteral("CEN"));
        QCOMPARE(w.edtCodigo->text(), QStringLiteral("1"));
        // CENTRO carries FLAG_DELETA 'N', so it is refused without a question, and the form closes
        // with sIE emptied.
        QTest::mouseClick(w.btnExcluir, Qt::LeftButton);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("O Registro Não pode ser Excluído")});
        QCOMPARE(w.Paginas->currentIndex(), 0);
        QVERIFY(w.sIE.isEmpty());

        rec->clear();
        edita(QStringLiteral("PRA"));
        // The answer has to be queued before the click, because the question is asked and answered
        // while the click is being handled.
        rec->confirmAnswers.enqueue(false);
        QTest::mouseClick(w.btnExcluir, Qt::LeftButton);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Confirma exclusão do Bairro ?")});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ACADATIV")).toInt(), 2);

        edita(QStringLiteral("PRA"));
        rec->confirmAnswers.enqueue(true);
        QTest::mouseClick(w.btnExcluir, Qt::LeftButton);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ACADATIV WHERE CODIGO=2")).toInt(), 0);
        // The list is read again after the deletion and shows only CENTRO.
        QCOMPARE(w.QryBairro.recordCount(), 1);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());

        // Cancel goes back to the list without writing.
        edita(QStringLiteral("CEN"));
        w.edtNome->setText(QStringLiteral("OUTRO"));
        QTest::mouseClick(w.btnCancelar, Qt::LeftButton);
        QCOMPARE(w.Paginas->currentIndex(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT DESCRICAO FROM ACADATIV WHERE CODIGO=1")).toString(),
                 QStringLiteral("CENTRO"));
    }

    // Nests three windows' worth of steps: the list opens the registration with F10, the
    // registration saves a neighbourhood, and the list then offers it for choosing. Each modal
    // window needs its hook set before it appears.
    void neighbourhoodListOpensTheRegistration()
    {
        ScopedRecordingDialogs rec;
        QVariantMap saida;
        QString pesquisa;
        quandoModal("TfrmConsBairro", [&pesquisa](QWidget *) {
            quandoModal("TfrmCadBairro", [](QWidget *w) {
                // The cast relies on the hook being called for the window of the class name given
                // to quandoModal.
                auto *cad = static_cast<TfrmCadBairro *>(w);
                cad->btnIncluirClick();
                cad->edtNome->setText(QStringLiteral("BOA VISTA"));
                cad->edtVlrTaxa->setText(QStringLiteral("6,5"));
                cad->btnGravarClick();
                // The record was already written by btnGravarClick(), so rejecting the
                // registration only closes it and does not undo the save.
                cad->reject();
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
            // Back in the list: it searches by code for the new neighbourhood.
            quandoModal("TfrmConsBairro", [&pesquisa](QWidget *lista) {
                pesquisa = edit(*lista)->text();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
        });
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmConsBairro"), nullptr, {}, &saida),
                 int(QDialog::Accepted));
        // The database had no neighbourhood and no counter row, so the first code given is 1.
        QCOMPARE(pesquisa, QStringLiteral("1"));
        QCOMPARE(saida.value(QStringLiteral("CODIGO")).toInt(), 1);
        QCOMPARE(saida.value(QStringLiteral("DESCRICAO")).toString(), QStringLiteral("BOA VISTA"));
        QCOMPARE(saida.value(QStringLiteral("VALOR_TAXA")).toDouble(), 6.5);
    }

    // ---- customer message and open instalments

    void invalidCustomerCode_data()
    {
        // Two windows with five codes each. "12x" is there because a number at the start is not
        // enough: the whole text must be a positive number.
        QTest::addColumn<QString>("janela");
        QTest::addColumn<QString>("codigo");
        for (const char *janela : {"TMensagem_Cliente", "TPendencia_cliente2"})
            for (const char *codigo : {"abc", "0", "-3", "", "12x"})
                QTest::addRow("%s '%s'", janela, codigo)
                    << QString::fromLatin1(janela) << QString::fromLatin1(codigo);
    }
    void invalidCustomerCode()
    {
        QFETCH(QString, janela);
        QFETCH(QString, codigo);
        ScopedRecordingDialogs rec;
        // A window that would not close by itself would hang here.
        QCOMPARE(WindowOpener::open(janela, nullptr, {{QStringLiteral("sCodCliente"), codigo}}),
                 int(QDialog::Rejected));
        // One message and no second one, so the window gives up before it looks for data.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Cliente Invalido")});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
    }

    // Types A and B have a heading of their own; type C shows the message with an empty heading.
    void customerMessage_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("linha");
        QTest::newRow("A") << QStringLiteral("A") << QStringLiteral("A V I S O");
        QTest::newRow("B") << QStringLiteral("B") << QStringLiteral("B L O Q U E I O");
        QTest::newRow("C") << QStringLiteral("C") << QString();
    }
    void customerMessage()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, linha);
        // The two values fill the message type and the message text that cliente() adds as extra
        // columns.
        cliente(12, QStringLiteral("BAR DO ZE"), QStringLiteral(", '%1', 'Pagar so a vista'").arg(tipo));
        QWidget checkout;
        auto *taxa = new QLineEdit(&checkout);
        // On closing, the message window looks for a field of this name in its parent. The second
        // edit holds the focus at first, so that a move to this one can be noticed.
        taxa->setObjectName(QStringLiteral("edtTaxaPorce"));
        auto *outro = new QLineEdit(&checkout);
        QVERIFY(mostra(checkout));
        outro->setFocus();
        TMensagem_Cliente w(&checkout);
        // Must be set before the window is shown, because the labels are filled from it by the
        // time mostra() returns.
        w.sCodCliente = QStringLiteral("12");
        QVERIFY(mostra(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Mensagem para o Cliente"));
        QCOMPARE(w.lblCodigo->text(), QStringLiteral("00012"));
        QCOMPARE(w.lblNome->text(), QStringLiteral("BAR DO ZE"));
        QCOMPARE(w.lblTipoMensagem->text(), linha);
        QCOMPARE(w.mmMensagem->toPlainText(), QStringLiteral("Pagar so a vista"));
        QTRY_COMPARE(QApplication::focusWidget(), w.btnFechar);
        QTest::keyClick(w.btnFechar, Qt::Key_F1);
        QVERIFY(!w.isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), taxa);
    }

    // The customer's one instalment is already paid, so there is nothing to show: the window
    // closes by itself, without a message, and open() returns Rejected.
    void pendenciesWithoutOpenInstalmentsCloseThemselves()
    {
        cliente(2, QStringLiteral("JOAO DA SILVA"));
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '2026-01-10', 80, 2, 'PAGA')"));
        ScopedRecordingDialogs rec;
        QCOMPARE(WindowOpener::open(QStringLiteral("TPendencia_cliente2"), nullptr,
                                    {{QStringLiteral("sCodCliente"), QStringLiteral("2")}}),
                 int(QDialog::Rejected));
        QVERIFY(rec->shown.isEmpty());
    }

    // Checks the sum owed and that the interest is written back. Instalment 01: 40 days late less
    // 5 of grace gives 35; the fine is 2% of 100 = 2.00, and the interest is 3% for 30 days, so
    // 100 * 0.03 * 35 / 30 = 3.50. Instalment 02 is not yet due and stays at 50. The balance is
    // 100 + 5.50 + 50 = 155.50.
    void pendenciesShowInterest()
    {
        cliente(2, QStringLiteral("JOAO DA SILVA"), QStringLiteral(", 'B', 'x'"));
        exec(QStringLiteral("UPDATE PARAMETR SET DIAS_ATRASO=5, PERC_MULTA_ATRASO=2, PERC_JUROS_ATRASO=3"));
        // 40 days late with 5 days of grace: 2.00 fine + 3.50 interest.
        exec(QStringLiteral(
            "INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS, CODIGO_VENDA) "
            "VALUES (10, '01', '2026-11-05', 100, 2, 'ABERTA', 55)"));
        exec(QStringLiteral(
            "INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS, CODIGO_VENDA) "
            "VALUES (10, '02', '2027-01-14', 50, 2, 'ABERTA', 55)"));
        // This paid instalment and the next one, which belongs to customer 3, must stay out. Their
        // value of 999 would show up in the balance at once.
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (11, '01', '2026-10-01', 999, 2, 'PAGA')"));
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (12, '01', '2026-10-01', 999, 3, 'ABERTA')"));
        QWidget checkout;
        auto *codigo = new QLineEdit(&checkout);
        codigo->setObjectName(QStringLiteral("edtCodClie"));
        auto *outro = new QLineEdit(&checkout);
        QVERIFY(mostra(checkout));
        outro->setFocus();

        ScopedRecordingDialogs rec;
        TPendencia_cliente2 w(&checkout);
        w.sCodCliente = QStringLiteral("2");
        QVERIFY(mostra(w));
        // Gives the window time to close itself, as it does when nothing is open, before checking
        // that it stayed.
        QTest::qWait(20);
        QVERIFY(w.isVisible());
        QVERIFY(rec->shown.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Pendencias do Cliente"));
        QCOMPARE(w.lblCodigo->text(), QStringLiteral("00002"));
        QCOMPARE(w.lblTipoMensagem->text(), QStringLiteral("B L O Q U E I O"));
        QCOMPARE(w.lblSaldo->text(), QStringLiteral("155,50"));
        QCOMPARE(w.qryParcelas.recordCount(), 2);
        QCOMPARE(w.qryParcelas.field(QStringLiteral("JUROS")).displayText(), QStringLiteral("5,50"));
        // The days are counted after the grace period, hence 35 and not 40.
        QCOMPARE(w.qryParcelas.field(QStringLiteral("DIAS_ATRASO")).asInteger(), 35);
        QCOMPARE(w.qryParcelas.headerData(0, Qt::Horizontal).toString(), QStringLiteral("VENCIMENTO"));
        QCOMPARE(w.qryParcelas.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NR.VENDA"));
        // Opening the window also stores the calculated values in PARCRECE, with the fine and the
        // interest together in JUROS.
        QCOMPARE(
            scalar(QStringLiteral("SELECT JUROS FROM PARCRECE WHERE LANCTO=10 AND PARCELA='01'")).toDouble(),
            5.5);
        QCOMPARE(scalar(QStringLiteral("SELECT DIAS_ATRASO FROM PARCRECE WHERE LANCTO=10 AND PARCELA='02'"))
                     .toInt(),
                 0);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QTRY_COMPARE(QApplication::focusWidget(), w.btnFechar);

        QTest::keyClick(w.btnFechar, Qt::Key_F1);
        QVERIFY(!w.isVisible());
        // The focus goes to the parent's field named edtCodClie, whereas the message window
        // returns to edtTaxaPorce.
        QTRY_COMPARE(QApplication::focusWidget(), codigo);
    }

    // ---- calculator

    void calculatorFromTheLists()
    {
        // This is the command used while no ini file names another, so the check must come before
        // the file is written.
        QCOMPARE(ComandoCalculadora(), QStringLiteral("gnome-calculator"));
        QTemporaryDir dir;
        // The script below creates this file, which is how the test learns that the program really
        // ran.
        const QString marca = dir.filePath(QStringLiteral("iniciada"));
        const QString script = dir.filePath(QStringLiteral("calc.sh"));
        {
            // The inner block closes the file before the script is started; until then its text
            // might not be on disk.
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marca).toUtf8());
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        // The ini file stands beside the test program and has its base name, so it must be written
        // there to be found.
        const QString ini = exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
        // Replaces the setting between the two windows; the second launch has to pick up the new
        // program without a restart.
        const auto usa = [&ini](const QString &programa) {
            writeIni(ini, QStringLiteral("[Programas]\nCalculadora=%1\n").arg(programa));
        };
        ScopedRecordingDialogs rec;
        usa(script);
        {
            TfrmConsBairro w;
            QVERIFY(mostra(w));
            QTest::keyClick(edit(w), Qt::Key_F5, Qt::AltModifier);
            // The script runs as a separate process, so its file may appear some time after the
            // key press.
            QTRY_VERIFY(QFile::exists(marca));
            // Alt+F5 is not the name column's F5: the search stays as it was.
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(),
                     QStringLiteral("Descricao"));
        }
        usa(dir.filePath(QStringLiteral("nao-existe")));
        {
            TfrmConsCidade w;
            QVERIFY(mostra(w));
            QTest::keyClick(edit(w), Qt::Key_F5, Qt::AltModifier);
            QVERIFY(w.isVisible());
            // A program that cannot be started gives false and no message, and the list stays
            // usable.
            QVERIFY(!IniciaCalculadora());
        }
        QVERIFY(rec->shown.isEmpty());
        // The ini file outlives the temporary folder. Left behind, it would change the default
        // command checked at the start of the next run.
        QFile::remove(ini);
    }
};

// Supplies main() with a QApplication, which the widgets and the clipboard need. The moc output is
// included because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TstCustomers)
#include "tst_customers.moc"
