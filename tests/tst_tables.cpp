/*
 * Drives the table board (TfrmPrincipal with its TfraMesa tiles) and the open, transfer and edit
 * dialog (TfrmOperacoes), mostly by key presses and mouse clicks, then checks the widgets and the
 * rows left in the database. A test inserts its tables with mesa() and item() before it calls
 * principal(), because the window builds its tiles from those rows. Message boxes are caught by
 * ScopedRecordingDialogs, and windows such as order entry, checkout and searches are replaced by
 * Gravador. Tests share a stopped clock, the data module dtmBrelvin() and the flag
 * Globais::bLiberado, so whatever a test changes there must be set again before the next one
 * depends on it.
 */
#include "clock.h"
#include "dberror.h"
#include "focuscolour.h"
#include "modal.h"
#include "recordingdialogs.h"
#include "retratoquadro.h"
#include "tablerows.h"
#include "tableswindows.h"
#include "testdb.h"
#include "untGlobais.h"
#include "untOperacoes.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"
#include "untfraMesa.h"
#include "windowopener.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QDialog>
#include <QPointer>
#include <QtTest>

#include <ctime>
#include <functional>
#include <memory>

namespace {
// Forty minutes past midnight, so that times only an hour back already fall on the day before:
// 3600 seconds earlier is 23:40 on March 9.
const QDateTime kAgora(QDate(2026, 3, 10), QTime(0, 40));

// With the defaults a table belongs to seller 1 and customer 1, was opened 10 minutes before
// kAgora and last used 5 minutes before it. Tests that check times pass their own.
void mesa(int codigo, const QString &status, int garcom = 1, int cliente = 1, const QString &obs = QString(),
          const QDateTime &inicio = kAgora.addSecs(-600), const QDateTime &ultimo = kAgora.addSecs(-300))
{
    TableRows::mesa(codigo, status, garcom, cliente, obs, inicio, ultimo);
}

// Every line here has a kitchen note and is still to be printed.
void item(int codMesa, int seq, int produto, double qtd, double unitario, int garcom = 1)
{
    // transferRenumbersLinesAndMovesAddOns relies on the note and the print mark being filled
    // here: it expects both to come out empty on the lines of the target table.
    TableRows::item(codMesa, seq, produto, qtd, unitario, garcom, QString(), QStringLiteral("sem sal"),
                    QStringLiteral("S"));
}

using TableRows::adicional;

// A variant without a value turns into 0 here, so a query that yields nothing looks like a count
// of zero. Use it with COUNT(*), which gives one number even when no row matches.
int contar(const QString &sql) { return TestDb::scalar(sql).toInt(); }

// F4, then manager 9 and his password, each ended with Enter: the deletion is approved by keyboard.
void aprovarExclusao(TfrmPrincipal &frm)
{
    // Only F4 is sent to a named widget. The rest is typed where the focus is, so it relies on F4
    // moving the focus to the manager code and Enter moving it on to the password. F4 brings those
    // fields up only when a table below 888 is on the board, so insert one first.
    QTest::keyClick(frm.edtNrMesa, Qt::Key_F4);
    digitar(QStringLiteral("9"));
    tecla(Qt::Key_Return);
    digitar(QStringLiteral("1234"));
    tecla(Qt::Key_Return);
}

// A window of another folder replaced by a recorder of its inputs.
struct Gravador
{
    // The handler captures this, so a Gravador must stay where it was built and must not be copied
    // or moved. resposta is what the opener gets back as the result of the window; efeito stands
    // for what the user would have done in it, such as choosing a row in a search.
    Gravador(const QString &nome, int resposta = QDialog::Accepted, std::function<void()> efeito = {})
        : over(nome, [this, resposta, efeito](QWidget *, const QVariantMap &in, QVariantMap *) {
              // Stored before efeito runs, so the call is on record even if efeito throws.
              chamadas << in;
              if (efeito)
                  efeito();
              return resposta;
          })
    {
    }
    // Declared before over, so it is built first and destroyed last: the handler registered
    // through over writes into this list.
    QList<QVariantMap> chamadas;
    ScopedWindowOverride over;
};
} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the slot of the same name. init and cleanup run around each data row, not just around each
// function, so every row starts from its own fresh database and has no window left from the row
// before.
class TstTables : public QObject
{
    Q_OBJECT
    std::unique_ptr<Clock> m_relogioAnterior;
    // Handed to each TfrmPrincipal built here, so all the windows of a run share this folder.
    // QTemporaryDir removes it when the test object goes.
    QTemporaryDir m_pasta;
    // The window under test. principal() and resizeBuildsOnlyAfterTheCompanyWasEntered fill it,
    // and cleanup destroys it even when a check ended the test early.
    std::unique_ptr<TfrmPrincipal> m_frm;

    // Builds the main window, shows it and leaves the focus in the number field. Call it after the
    // rows are in the database, and once per test: a second call destroys the first window and
    // leaves the earlier reference dangling.
    TfrmPrincipal &principal()
    {
        m_frm = std::make_unique<TfrmPrincipal>(nullptr, m_pasta.path());
        // Must be true before the window gets its size: with false a resize builds no tiles, as
        // resizeBuildsOnlyAfterTheCompanyWasEntered shows.
        Globais::bLiberado = true;
        m_frm->resize(1024, 768);
        m_frm->show();
        // QVERIFY cannot be used in a function that returns a value, because it leaves with a
        // plain return. qFatal ends the whole run instead, since no test can go on without the
        // window.
        if (!QTest::qWaitForWindowExposed(m_frm.get()))
            qFatal("main window not exposed");
        m_frm->activateWindow();
        m_frm->edtNrMesa->setFocus();
        // The focus arrives through the event loop, so it is awaited for up to two seconds.
        // Failing to get it is only a warning here; tests that type into the focused widget would
        // then fail at their own checks.
        if (!QTest::qWaitFor([this] { return m_frm->edtNrMesa->hasFocus(); }, 2000))
            qWarning("the number field did not get the focus");
        return *m_frm;
    }

private slots:
    void initTestCase()
    {
        // setAppClock hands back the clock it replaces, which is kept so that cleanupTestCase can
        // restore it.
        m_relogioAnterior = setAppClock(std::make_unique<FixedClock>(kAgora));
        // WindowOpener::open returns -1 for a name that nobody registered, so the registration
        // comes before the tests that open a window by its name.
        registerTablesWindows();
    }
    // Puts the former clock back, and the FixedClock that comes out in exchange is dropped.
    void cleanupTestCase() { setAppClock(std::move(m_relogioAnterior)); }

    void init()
    {
        // Comes first: the rows below go into the new database, and anything a previous test wrote
        // or created, its trigger included, must not be seen here.
        TestDb::openFresh();
        // Type V makes seller 1 an ordinary waiter, whose code the deletion refuses. His 10 is the
        // commission that tileClickGoesToCheckout expects to reach the checkout window.
        TestDb::exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO,NOME,TIPO_VENDEDOR,SENHA,COMISSAO_SOBRE_TELEVENDAS) "
                                    "VALUES (1,'JOÃO SILVA','V','1111',10)"));
        // Type G makes 9 the one manager. deletionChecksTheManagerAgainWhenItActs changes this row
        // to see an approval refused.
        TestDb::exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO,NOME,TIPO_VENDEDOR,SENHA,COMISSAO_SOBRE_TELEVENDAS) "
                                    "VALUES (9,'GERENTE','G','1234',0)"));
        // Customer 1, CONSUMIDOR, is not inserted here although tests find it, so it comes with
        // the fresh database. Keep seller codes 42 and 77 and customer code 55 unused: tests rely
        // on them being unknown.
        TestDb::exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO,NOME) VALUES (2,'MARIA')"));
        TestDb::exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO,NOME) VALUES (3,'JOSE')"));
        // Some tests move the clock on, for instance by 60 or 125 seconds, so it goes back to
        // kAgora for each one. The cast holds because initTestCase installed a FixedClock.
        static_cast<FixedClock &>(appClock()).set(kAgora);
    }
    // The window goes here, before init opens the next database, so it does not outlive the data
    // it shows.
    void cleanup() { m_frm.reset(); }

    // ---- Board

    void gridFromWindowSize_data()
    {
        QTest::addColumn<int>("largura");
        QTest::addColumn<int>("altura");
        QTest::addColumn<int>("colunas");
        QTest::addColumn<int>("linhas");
        QTest::newRow("1024x768") << 1024 << 768 << 5 << 4;
        QTest::newRow("1920x1080") << 1920 << 1080 << 7 << 5;
        // The rows from here on come in pairs around a limit. A size equal to the limit still
        // belongs to the smaller grid and one pixel more gives the next: 1460 wide makes 6
        // columns, 1461 makes 7; 1000 high makes 4 rows, 1001 makes 5.
        QTest::newRow("1460x1000") << 1460 << 1000 << 6 << 4;
        QTest::newRow("1461x1001") << 1461 << 1001 << 7 << 5;
        QTest::newRow("1040x700") << 1040 << 700 << 5 << 3;
        QTest::newRow("1041x701") << 1041 << 701 << 6 << 4;
        QTest::newRow("880x580") << 880 << 580 << 4 << 2;
        QTest::newRow("881x581") << 881 << 581 << 5 << 3;
        // The lowest limits tested: a window of 700 by 500 still gets 3 columns and 1 row.
        QTest::newRow("700x500") << 700 << 500 << 3 << 1;
        QTest::newRow("701x501") << 701 << 501 << 4 << 2;
    }
    void gridFromWindowSize()
    {
        QFETCH(int, largura);
        QFETCH(int, altura);
        QFETCH(int, colunas);
        QFETCH(int, linhas);
        // Both functions are static, so no window is needed. Columns depend on the width alone and
        // rows on the height alone.
        QCOMPARE(TfrmPrincipal::colunasPara(largura), colunas);
        QCOMPARE(TfrmPrincipal::linhasPara(altura), linhas);
    }

    // Elapsed times count the hours that went by, also across a change of the clocks: in 2018 São Paulo
    // moved them forward at midnight of November 4 and back at midnight of February 17, 2019.
    void elapsedTimeAcrossAChangeOfTheClocks_data()
    {
        QTest::addColumn<QDateTime>("inicio");
        QTest::addColumn<QDateTime>("agora");
        QTest::addColumn<QString>("tempo");
        // These values are built under whatever zone the machine has. Only their date and time of
        // day matter, because the test makes new ones from them after it has switched the zone.
        const auto em = [](int a, int m, int d, int h, int n) { return QDateTime(QDate(a, m, d), QTime(h, n)); };
        // The wall clock reads two hours, from 23:30 to 01:30, but it jumped from 00:00 to 01:00
        // on the way, so one hour went by.
        QTest::newRow("clocks forward") << em(2018, 11, 3, 23, 30) << em(2018, 11, 4, 1, 30) << "01:00";
        // The wall clock gives 49:10. Less the hour that was skipped it is 48:10, and with the
        // hours starting again after every 24 this leaves 00:10.
        QTest::newRow("clocks forward two days before")
            << em(2018, 11, 3, 20, 0) << em(2018, 11, 5, 21, 10) << "00:10";
        // The wall clock gives two hours, but the hour from 23:00 to midnight ran twice, so three
        // went by.
        QTest::newRow("clocks back") << em(2019, 2, 16, 22, 0) << em(2019, 2, 17, 0, 0) << "03:00";
        QTest::newRow("a day after the change") << em(2019, 2, 18, 0, 30) << em(2019, 2, 18, 2, 45) << "02:15";
        // An opening time later than now gives the plain distance, 10:00 to 12:15, rather than a
        // negative time.
        QTest::newRow("opened later than now") << em(2019, 3, 10, 12, 15) << em(2019, 3, 10, 10, 0) << "02:15";
    }
    void elapsedTimeAcrossAChangeOfTheClocks()
    {
        QFETCH(QDateTime, inicio);
        QFETCH(QDateTime, agora);
        QFETCH(QString, tempo);
        const QByteArray zonaAnterior = qgetenv("TZ");
        // qgetenv gives an empty value both for an unset variable and for one set to nothing, so
        // whether TZ existed is kept apart. Otherwise the guard could not tell whether to set it
        // or remove it.
        const bool tinhaZona = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "America/Sao_Paulo");
        // The C library takes up a changed TZ when tzset is called, so it follows the change here
        // and again when the old zone comes back.
        tzset();
        // A guard, because QCOMPARE returns from the function when it fails: without it the São
        // Paulo zone would stay in force for all later tests.
        const auto volta = qScopeGuard([&] {
            if (tinhaZona)
                qputenv("TZ", zonaAnterior);
            else
                qunsetenv("TZ");
            tzset();
        });
        // Built again under the zone of the case.
        const QDateTime de(inicio.date(), inicio.time()), ate(agora.date(), agora.time());
        QCOMPARE(TfraMesa::tempoDecorrido(de, ate), tempo);
    }

    void boardShowsTilesRowsAndCounters()
    {
        // Opened at 23:10 the day before, last activity at 00:10: seen at 00:40.
        mesa(1, QStringLiteral("E"), 1, 1, QStringLiteral("janela"), QDateTime(QDate(2026, 3, 9), QTime(23, 10)),
             QDateTime(QDate(2026, 3, 10), QTime(0, 10)));
        // Two at 6,25 give the R$ 12,50 expected on the tile of table 1.
        item(1, 1, 10, 2, 6.25);
        mesa(2, QStringLiteral("R"));
        // Seller 42 does not exist, which leaves the waiter's name on this tile blank.
        mesa(3, QStringLiteral("I"), 42);
        mesa(4, QStringLiteral("S"));
        // Opened more than a day ago: the clock face starts again.
        mesa(5, QStringLiteral("E"), 1, 1, QString(), kAgora.addSecs(-(25 * 3600 + 5 * 60)), kAgora);
        for (int c : {6, 7, 8})
            mesa(c, QStringLiteral("E"));
        mesa(950, QStringLiteral("D")); // a delivery is not on this board

        TfrmPrincipal &frm = principal();
        // The window's outer size counts, frame included.
        const QSize moldura = frm.frameGeometry().size() - frm.geometry().size();
        // resize sets the size without the frame, so the frame is taken off first to end with an
        // outer size of exactly 1024 by 768, the one that gives 5 columns and 4 rows.
        frm.resize(QSize(1024, 768) - moldura);
        // The window system may apply the size later, so the check is repeated until it holds. The
        // column and row counts are read only after that.
        QTRY_COMPARE(frm.frameGeometry().size(), QSize(1024, 768));
        QCOMPARE(frm.iColCount, 5);
        QCOMPARE(frm.iRowCount, 4);
        // CriarMesas lays out by the column count it finds here and does not work it out again.
        // Seven columns make eight tables spill over: seven tiles in the first row and one in the
        // second.
        frm.iColCount = 7;
        frm.CriarMesas();

        QCOMPARE(frm.tiles().size(), 8);
        // A row is found by pnlMesa and a number. The second row answers to 8 here, where its
        // first tile is both the eighth on the board and table 8.
        auto *linha1 = frm.findChild<QWidget *>(QStringLiteral("pnlMesa1"));
        auto *linha2 = frm.findChild<QWidget *>(QStringLiteral("pnlMesa8"));
        QVERIFY(linha1 && linha2);
        QCOMPARE(linha1->findChildren<TfraMesa *>().size(), 7);
        QCOMPARE(linha2->findChildren<TfraMesa *>().size(), 1);
        QVERIFY(linha1->isVisible() && linha2->isVisible());

        auto *t1 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa1"));
        QVERIFY(t1);
        QCOMPARE(t1->iCodMesa, 1);
        QCOMPARE(t1->lblNumeroMesa->text(), QStringLiteral("Mesa 001"));
        QCOMPARE(t1->lblVlrTotal->text(), QStringLiteral("R$ 12,50"));
        QCOMPARE(t1->lblObservacao->text(), QStringLiteral("janela"));
        QCOMPARE(t1->lblGarcom->text(), QStringLiteral("JOÃO SILVA"));
        QCOMPARE(t1->lblTempoAberta->text(), QStringLiteral("Aberta: 01:30\nUltimo: 00:30"));
        QCOMPARE(t1->statusCaption(), QStringLiteral("Ocupada"));
        // Dark red stands for an occupied table on the whole board. On a board filtered by
        // customer the same status is plain red, which customerFilteredBoard checks.
        QCOMPARE(t1->pnlStatus->palette().color(QPalette::Window), QColor(0xA8, 0, 0));
        QCOMPARE(t1->pnlStatus1->palette().color(QPalette::Window), QColor(0xA8, 0, 0));
        QCOMPARE(t1->palette().color(QPalette::Window), QColor(0xDF, 0xDF, 0xDF));

        auto *t5 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa5"));
        // Opened 25 hours and 5 minutes before, shown as 01:05: the full day is dropped.
        QCOMPARE(t5->lblTempoAberta->text(), QStringLiteral("Aberta: 01:05\nUltimo: 00:00"));
        auto *t2 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa2"));
        QCOMPARE(t2->statusCaption(), QStringLiteral("Reservada"));
        QCOMPARE(t2->pnlStatus->palette().color(QPalette::Window), QColor(0, 0x80, 0));
        auto *t3 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa3"));
        QCOMPARE(t3->statusCaption(), QStringLiteral("Cozinha"));
        QCOMPARE(t3->pnlStatus->palette().color(QPalette::Window), QColor(0, 0, 0xFF));
        QCOMPARE(t3->lblGarcom->text(), QString()); // no such seller
        auto *t4 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa4"));
        QCOMPARE(t4->statusCaption(), QStringLiteral("Mesa"));
        QCOMPARE(t4->pnlStatus->palette().color(QPalette::Window), QColor(0xFF, 0x80, 0));

        // Status E is on tables 1, 5, 6, 7 and 8, hence 5. Table 4 with status S is in none of the
        // three counters, and neither is delivery 950.
        QCOMPARE(frm.LblMesasOcupadas->text(), QStringLiteral("5"));
        QCOMPARE(frm.LblMesasReservadas->text(), QStringLiteral("1"));
        QCOMPARE(frm.lblCozinha->text(), QStringLiteral("1"));
        QVERIFY(frm.lblTxtOcupadas->isVisible());

        // The board is rebuilt from scratch: a closed table disappears, names are reused.
        TestDb::exec(QStringLiteral("DELETE FROM MESA2 WHERE CODIGO IN (2,3)"));
        frm.btnFiltarMesas->click();
        QCOMPARE(frm.tiles().size(), 6);
        QVERIFY(!frm.findChild<TfraMesa *>(QStringLiteral("fraMesa2")));
        // Exactly one widget may carry the name after the rebuild. If an old tile kept it,
        // findChild could return the stale one, here and in the other tests that look tiles up by
        // name.
        QCOMPARE(frm.findChildren<TfraMesa *>(QStringLiteral("fraMesa1")).size(), 1);
        // With table 2 gone no reservation is left, and a counter at zero is hidden. The kitchen
        // caption goes the same way, because table 3 was the only one with status I.
        QVERIFY(!frm.LblMesasReservadas->isVisible());
        QVERIFY(!frm.lblTxtCozinha->isVisible());
    }

    void emptyBoardShowsZeroCounters()
    {
        mesa(3, QStringLiteral("E"));
        TfrmPrincipal &frm = principal();
        QCOMPARE(frm.tiles().size(), 1);
        TestDb::exec(QStringLiteral("DELETE FROM MESA2"));
        // The board held one tile before, so this checks that a rebuild without rows takes it away
        // and brings the occupied counter back from 1 to 0.
        frm.CriarMesas();
        QVERIFY(frm.tiles().isEmpty());
        QCOMPARE(frm.LblMesasOcupadas->text(), QStringLiteral("0"));
        QCOMPARE(frm.LblMesasReservadas->text(), QStringLiteral("0"));
        QCOMPARE(frm.lblCozinha->text(), QStringLiteral("0"));
    }

    void resizeBuildsOnlyAfterTheCompanyWasEntered()
    {
        mesa(3, QStringLiteral("E"));
        // Built by hand and not by principal(), which would set bLiberado to true before the first
        // resize.
        m_frm = std::make_unique<TfrmPrincipal>(nullptr, m_pasta.path());
        Globais::bLiberado = false;
        m_frm->resize(1024, 768);
        m_frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frm.get()));
        // The window has been resized and shown by now, and still has no tiles although a table is
        // open.
        QVERIFY(m_frm->tiles().isEmpty());
        Globais::bLiberado = true;
        // With the flag set, the next resize is enough: 1920 wide makes 7 columns and the tile of
        // table 3 appears.
        m_frm->resize(1920, 1080);
        QTRY_COMPARE(m_frm->iColCount, 7);
        QCOMPARE(m_frm->tiles().size(), 1);
    }

    void tileClickGoesToCheckout()
    {
        mesa(4, QStringLiteral("E"), 1);
        item(4, 1, 10, 1, 30);
        mesa(6, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        Gravador checkout(QStringLiteral("TfrmFinalizarMesa"));
        TfrmPrincipal &frm = principal();

        auto *t6 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa6"));
        // The click lands on a label inside the tile, which must count as a click on the tile
        // itself.
        QTest::mouseClick(t6->lblObservacao, Qt::LeftButton);
        // Table 6 has no lines, so the click ends in this message and checkout is not opened. The
        // click may be handled through the event loop, hence the wait.
        QTRY_COMPARE(rec->texts(), QStringList{QStringLiteral("Nenhum Itens na mesa")});
        QVERIFY(checkout.chamadas.isEmpty());
        QCOMPARE(frm.FOperacao, toNenhum);

        // Calls what a click on a tile leads to, with the table number. Table 4 has a line, so
        // this time checkout opens and its inputs can be checked.
        frm.FrameClick(4);
        QCOMPARE(checkout.chamadas.size(), 1);
        const QVariantMap in = checkout.chamadas.first();
        QCOMPARE(in.value(QStringLiteral("iNrMesa")).toInt(), 4);
        QCOMPARE(in.value(QStringLiteral("iGarcoComissao")).toInt(), 1);
        // The commission comes from the row of seller 1 in ACADVEND, through the waiter of the
        // table.
        QCOMPARE(in.value(QStringLiteral("edtComissao")).toInt(), 10);
        QCOMPARE(in.value(QStringLiteral("edtCodClie")).toString(), QStringLiteral("1"));
        QCOMPARE(in.value(QStringLiteral("lblNomeCliente")).toString(), QStringLiteral("CONSUMIDOR"));
        // Coming back from checkout ends the command: number field at 000 and the waiting caption.
        QCOMPARE(frm.edtNrMesa->text(), QStringLiteral("000"));
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
    }

    void tileClickSelectsTheTile()
    {
        mesa(4, QStringLiteral("E"));
        mesa(6, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        auto *t6 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa6"));
        auto *t4 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa4"));
        // Marked by hand as if it had been clicked before, so that the click on table 6 has a
        // selection to take away.
        t4->setBackground(TfraMesa::clSelecionada);
        // What the click did before the table's row was read.
        QString numero;
        int fundo6 = 0, fundo4 = 0;
        // The connection ends with this object. It is declared after the variables the lambda
        // writes to, so it is destroyed before them.
        QObject contexto;
        // Once the click is finished the command is reset and the number is gone from the field,
        // so the state is caught in the middle, at the moment qryAux opens to read the table.
        connect(&dtmBrelvin().qryAux, &TQuery::modelReset, &contexto, [&] {
            // Only the first reset counts. Later queries also go through qryAux, when the number
            // field may already be back at 000.
            if (!numero.isEmpty())
                return;
            numero = frm.edtNrMesa->text();
            fundo6 = t6->background();
            fundo4 = t4->background();
        });
        QTest::mouseClick(t6->lblGarcom, Qt::LeftButton);
        QTRY_COMPARE(numero, QStringLiteral("006"));
        QCOMPARE(fundo6, TfraMesa::clSelecionada);
        QCOMPARE(fundo4, TfraMesa::clFundo);
        QTRY_COMPARE(rec->texts(), QStringList{QStringLiteral("Nenhum Itens na mesa")});
    }

    // A rebuild gives the tiles already on the board to whatever rows the board has now: it must show exactly
    // what a board built afresh shows, the focus staying where it was. The selection stays with its table while
    // that table stays open (`mantida`), never with another one opened later under the same number; `depois`
    // changes the tables after a rebuild in between.
    void rebuildShowsWhatAFreshBoardShows_data()
    {
        // With filtrado the board shows only the tables of customer 2 before the rebuild, so fewer
        // tiles are there to be reused and they stand in other places.
        QTest::addColumn<bool>("filtrado");
        QTest::addColumn<QStringList>("mudancas");
        QTest::addColumn<int>("selecionada");
        QTest::addColumn<bool>("mantida");
        QTest::addColumn<QStringList>("depois");
        const auto sql = [](std::initializer_list<const char *> l) {
            QStringList r;
            for (const char *s : l)
                r << QString::fromUtf8(s);
            return r;
        };
        // With five columns the eight tables take two rows; the four that are left, 1, 4, 5 and 6,
        // fit in one.
        QTest::newRow("fewer tables, one row less")
            << false << sql({"DELETE FROM MESA2 WHERE CODIGO IN (2,3,7,8)"}) << 5 << true << QStringList();
        // Eight and four make twelve tables, which need a third row at five columns.
        QTest::newRow("more tables, a new row")
            << false
            << sql({"INSERT INTO MESA2 (CODIGO,STATUS,GARCOM,OBSERVACAO) VALUES (9,'I',1,'balcão')",
                    "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM) VALUES (10,'R',42)",
                    "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM) VALUES (11,'E',1)",
                    "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM) VALUES (12,'S',1)"})
            << 8 << true << QStringList();
        // Still eight tables, so the number of tiles does not change, only what they show. The
        // selected table 2 is among those deleted: no tile carries its number afterwards, so none
        // may look selected even though mantida is true.
        QTest::newRow("as many tables, other ones")
            << false
            << sql({"DELETE FROM MESA2 WHERE CODIGO IN (1,2)",
                    "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM,OBSERVACAO) VALUES (20,'R',42,'aniversário')",
                    "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM) VALUES (21,'E',1)"})
            << 2 << true << QStringList();
        // The same tables stay in the same places, so what is tested is that every part of a
        // reused tile is written again, an emptied note and a total without its lines included.
        QTest::newRow("status, waiter, note and amount change")
            << false
            << sql({"UPDATE MESA2 SET STATUS='R' WHERE CODIGO=1", "UPDATE MESA2 SET STATUS='E' WHERE CODIGO=2",
                    "UPDATE MESA2 SET STATUS='S', OBSERVACAO='' WHERE CODIGO=3",
                    "UPDATE MESA2 SET GARCOM=42, OBSERVACAO='cadeira de bebê' WHERE CODIGO=5",
                    "DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=1"})
            << 5 << true << QStringList();
        // No tile is left for the loop over the tiles to check; the comparison with the fresh
        // board does the work here.
        QTest::newRow("every table closed") << false << sql({"DELETE FROM MESA2"}) << 5 << true << QStringList();
        QTest::newRow("from a customer's tables to the whole board")
            << true << QStringList() << 6 << true << QStringList();
        // Table 30 belongs to customer 3, so it shows up only because the rebuild goes back to the
        // whole board.
        QTest::newRow("from a customer's tables, tables changed")
            << true
            << sql({"DELETE FROM MESA2 WHERE CODIGO IN (1,4)",
                    "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM,CLIENTE) VALUES (30,'E',1,3)"})
            << 6 << true << QStringList();
        // Opened again under its number a moment later, with another opening time, or with the same one (the
        // clock of a test stands still): either way another table.
        const QString reaberta = QStringLiteral("INSERT INTO MESA2 (CODIGO,STATUS,GARCOM,HORA_INICIO,HORA_ULTIMO) "
                                                "VALUES (5,'E',1,'%1','%1')");
        // The delete and the insert fall between two rebuilds, so the board never sees number 5
        // gone. The opening time tells the tables apart: 120 seconds before kAgora now, 3600
        // before.
        QTest::newRow("selected table closed, another opened under its number")
            << false
            << QStringList{QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=5"),
                           reaberta.arg(TableRows::ts(kAgora.addSecs(-120)))}
            << 5 << false << QStringList();
        // The new table has the same opening time as the first table 5, 3600 seconds before
        // kAgora, so the time cannot tell them apart. The rebuild in between, while number 5 is
        // closed, is what must drop the selection.
        QTest::newRow("selected table closed, board rebuilt, another opened under its number")
            << false << QStringList{QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=5")} << 5 << false
            << QStringList{reaberta.arg(TableRows::ts(kAgora.addSecs(-3600)))};
        // With tables 1, 2 and 3 gone, table 6 moves from the sixth place to the third. The
        // selection has to follow the number and not the tile that stood there.
        QTest::newRow("selected table only moved on the board")
            << false << QStringList{QStringLiteral("DELETE FROM MESA2 WHERE CODIGO IN (1,2,3)")} << 6 << true
            << QStringList();
    }

    void rebuildShowsWhatAFreshBoardShows()
    {
        QFETCH(bool, filtrado);
        QFETCH(QStringList, mudancas);
        QFETCH(int, selecionada);
        QFETCH(bool, mantida);
        QFETCH(QStringList, depois);
        mesa(1, QStringLiteral("E"), 1, 2, QStringLiteral("janela"));
        item(1, 1, 10, 2, 6.25);
        mesa(2, QStringLiteral("R"), 42);
        mesa(3, QStringLiteral("I"), 1, 1, QStringLiteral("sem pressa"));
        mesa(4, QStringLiteral("S"), 1, 2);
        mesa(5, QStringLiteral("E"), 1, 1, QString(), kAgora.addSecs(-3600), kAgora.addSecs(-60));
        for (int c : {6, 7, 8})
            mesa(c, QStringLiteral("E"), 1, 2);
        // The tables selected in the data rows have no lines, so FrameClick ends in a message that
        // is recorded here instead of stopping the test.
        ScopedRecordingDialogs rec;
        Gravador checkout(QStringLiteral("TfrmFinalizarMesa"));
        // Brings a board to its starting state: first the click that selects, then, if asked for,
        // the filter by customer 2. The customer is set directly, without the search window that
        // F8 would open.
        const auto montar = [&](TfrmPrincipal &frm) {
            frm.FrameClick(selecionada);
            if (!filtrado)
                return;
            frm.Cliente.iCodClie = 2;
            frm.CarregarMesasCliente();
            frm.PesquisaEntrega();
        };

        TfrmPrincipal &frm = principal();
        montar(frm);
        // Makes sure there are tiles to reuse; with an empty board the rebuild would build
        // everything afresh and the comparison would prove nothing.
        QVERIFY(frm.tiles().size() >= 4);
        for (const QString &mudanca : std::as_const(mudancas))
            TestDb::exec(mudanca);
        // The rebuild comes before the second batch of changes, so the board has seen the state in
        // between.
        if (!depois.isEmpty()) {
            frm.CriarMesas();
            for (const QString &mudanca : std::as_const(depois))
                TestDb::exec(mudanca);
        }
        // Time moves on by 125 seconds, so the elapsed times on reused tiles must be written again
        // too: table 5, open for 01:00 before, has to show 01:02.
        static_cast<FixedClock &>(appClock()).set(kAgora.addSecs(125));
        QVERIFY(frm.edtNrMesa->hasFocus());
        frm.CriarMesas();
        QVERIFY(frm.edtNrMesa->hasFocus());
        for (TfraMesa *t : frm.tiles())
            QCOMPARE(t->background(), mantida && t->iCodMesa == selecionada ? TfraMesa::clSelecionada
                                                                            : TfraMesa::clFundo);
        // One tile if the table is open and none if it is closed. A leftover tile under the old
        // name would make the count too high.
        QCOMPARE(frm.findChildren<TfraMesa *>(QStringLiteral("fraMesa%1").arg(selecionada)).size(),
                 contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=%1").arg(selecionada)));
        const QStringList reaproveitado = retratoDoQuadro(frm.scbMesas->widget());

        // A second window over the same rows and the same clock, so any difference between the two
        // boards comes from the reuse of tiles. It is a local object because principal() would
        // destroy the window it is compared with.
        TfrmPrincipal novo(nullptr, m_pasta.path());
        // The same size gives the same number of columns, without which the two layouts could not
        // be compared.
        novo.resize(frm.size());
        novo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&novo));
        QCOMPARE(novo.iColCount, frm.iColCount);
        // The fresh board gets the selection only where the rebuilt one should have kept it.
        if (mantida) novo.FrameClick(selecionada);
        novo.CriarMesas();
        QCOMPARE(reaproveitado, retratoDoQuadro(novo.scbMesas->widget()));
    }

    // ---- Commands

    void typingAFreeNumberOpensTheDialog()
    {
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmPrincipal &frm = principal();
        QString legenda;
        // Set up before the keys are sent, because the Enter that opens the dialog does not return
        // until the dialog has closed. A check that fails inside the callback leaves only the
        // callback, so the checks after the key press still run.
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            legenda = dlg->lblOperacao->text();
            QVERIFY(dlg->edtEntregador->hasFocus());
            QVERIFY(dlg->edtClienteEnt->isVisible());
            QVERIFY(dlg->CheckReserva->isVisible());
            // The field for the target number belongs to a transfer and is hidden while a table is
            // being opened.
            QVERIFY(!dlg->edtNrMesa2->isVisible());
            QCOMPARE(dlg->lbEntregador->text(), QStringLiteral("Garcom"));
            QCOMPARE(dlg->edtNrMesa->text(), QStringLiteral("005"));
            tecla(Qt::Key_Return); // waiter "000" becomes 1
            QCOMPARE(dlg->edtEntregador->text(), QStringLiteral("1"));
            QVERIFY(dlg->edtClienteEnt->hasFocus());
            // Enter on the untouched customer field fills in customer 1, in the same way as the
            // waiter.
            tecla(Qt::Key_Return);
            QCOMPARE(dlg->edtClienteEnt->text(), QStringLiteral("1"));
            QVERIFY(dlg->mmObservacao->hasFocus());
            digitar(QStringLiteral("perto da porta"));
            // "perto da porta" has 14 characters, spaces included.
            QCOMPARE(dlg->lblObservacao->text(), QStringLiteral("Observação 14 de 100"));
            tecla(Qt::Key_F2);
        });
        // No command key was pressed before: a number that is not open leads to the opening dialog
        // by itself. typingAnOpenNumberGoesToOrderEntry shows the other branch.
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("5"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);

        QCOMPARE(legenda, QStringLiteral("Abrindo Mesa..."));
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=5")).toString(),
                 QStringLiteral("E"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT GARCOM FROM MESA2 WHERE CODIGO=5")).toInt(), 1);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT CLIENTE FROM MESA2 WHERE CODIGO=5")).toInt(), 1);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=5")).toString(),
                 QStringLiteral("perto da porta"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT HORA_INICIO FROM MESA2 WHERE CODIGO=5")).toDateTime(), kAgora);
        // Recording the new table leads straight on to order entry, with the waiter's code padded
        // to three digits.
        QCOMPARE(pedido.chamadas.size(), 1);
        QCOMPARE(pedido.chamadas.first().value(QStringLiteral("iCodMesa")).toInt(), 5);
        QCOMPARE(pedido.chamadas.first().value(QStringLiteral("edtGarcom")).toString(), QStringLiteral("001"));
        // Back on the board: command reset, the new table on it.
        QCOMPARE(frm.FOperacao, toNenhum);
        QCOMPARE(frm.edtNrMesa->text(), QStringLiteral("000"));
        QVERIFY(frm.findChild<TfraMesa *>(QStringLiteral("fraMesa5")));
    }

    void typingAnOpenNumberGoesToOrderEntry()
    {
        mesa(5, QStringLiteral("E"));
        item(5, 1, 10, 3, 10);
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmPrincipal &frm = principal();
        // The number is open already, so the same two key presses skip the dialog and go to order
        // entry with the total so far, 3 at 10,00.
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("5"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(pedido.chamadas.size(), 1);
        const QVariantMap in = pedido.chamadas.first();
        QCOMPARE(in.value(QStringLiteral("iCodMesa")).toInt(), 5);
        QCOMPARE(in.value(QStringLiteral("lblNrMesa")).toString(), QStringLiteral("Mesa 005"));
        QCOMPARE(in.value(QStringLiteral("lbTot")).toString(), QStringLiteral("R$ 30,00"));
        QCOMPARE(frm.FOperacao, toNenhum);
        QCOMPARE(frm.edtNrMesa->text(), QStringLiteral("000"));
    }

    void badNumbersKeepTheCommand_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("zero") << "0" << "Numero da Mesa/Comanda invalido";
        QTest::newRow("letters") << "abc" << "Numero da Mesa/Comanda invalido";
        // The first number above the limit; number899IsAccepted covers 899 itself.
        QTest::newRow("900") << "900" << "Numero da Mesa/Comanda não pode ser Maior que 899";
    }
    void badNumbersKeepTheCommand()
    {
        QFETCH(QString, digitado);
        QFETCH(QString, mensagem);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        // A transfer is pending before the number is typed, so that the test can tell a kept
        // command from one that was reset.
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F3);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Tranferindo Mesa..."));
        frm.edtNrMesa->setText(digitado); // letters arrive by paste: the key filter lets none through
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{mensagem});
        QCOMPARE(frm.edtNrMesa->text(), QStringLiteral("000"));
        // The 000 is left selected, so the next digits replace it.
        QCOMPARE(frm.edtNrMesa->selectedText(), QStringLiteral("000"));
        QCOMPARE(frm.FOperacao, toTranferir);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
    }

    void number899IsAccepted()
    {
        // The row has to exist. Without it 899 is refused as a free delivery number, which
        // deliveryNumbersAreNoTables checks.
        mesa(899, QStringLiteral("D"));
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmPrincipal &frm = principal();
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("899"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(pedido.chamadas.size(), 1);
        QCOMPARE(pedido.chamadas.first().value(QStringLiteral("iCodMesa")).toInt(), 899);
    }

    void deliveryNumbersAreNoTables_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("marker 898")
            << "898" << "Numero da Mesa/Comanda invalido\r898 é reservado para o controle das Entregas";
        QTest::newRow("free delivery 899")
            << "899" << "Mesa/Comanda: 899\ré numero de Entrega: abra pelo F7 - Delivery";
    }
    void deliveryNumbersAreNoTables()
    {
        QFETCH(QString, digitado);
        QFETCH(QString, mensagem);
        mesa(898, QStringLiteral("D"), 0, 0); // the marker row of the delivery numbering
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmPrincipal &frm = principal();
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F2);
        QTest::keyClicks(frm.edtNrMesa, digitado);
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{mensagem});
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(pedido.chamadas.isEmpty());
        // Only the marker row inserted above is there, so the refused number opened nothing. The
        // command F2 stays pending for another try.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 1);
        QCOMPARE(frm.edtNrMesa->text(), QStringLiteral("000"));
        QCOMPARE(frm.FOperacao, toAbrir);
    }

    void anOpenDeliveryIsNotEditedAsATable()
    {
        mesa(899, QStringLiteral("D"), 0, 0);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        // An open delivery is turned away from F6 with the message a free delivery number gets on
        // F2, and no dialog comes up.
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F6);
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("899"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral(
                                   "Mesa/Comanda: 899\ré numero de Entrega: abra pelo F7 - Delivery")});
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=899 AND STATUS='D'")), 1);
    }

    void functionKeysStillWorkAfterEsc()
    {
        mesa(3, QStringLiteral("E"), 1, 1, QString(), kAgora.addSecs(-600), kAgora.addSecs(-300));
        TfrmPrincipal &frm = principal();
        // Esc goes twice to whatever has the focus. The number field must still have it
        // afterwards, since F2 acts from that field alone.
        QTest::keyClick(foco(), Qt::Key_Escape);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QVERIFY(frm.edtNrMesa->hasFocus());
        tecla(Qt::Key_F2);
        QCOMPARE(frm.FOperacao, toAbrir);
        tecla(Qt::Key_Escape);
        tecla(Qt::Key_F3);
        QCOMPARE(frm.FOperacao, toTranferir);
        tecla(Qt::Key_Escape);
        tecla(Qt::Key_F5);
        QCOMPARE(frm.FOperacao, toFinalizar);
    }

    void commandsNeedAnOpenRow_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::newRow("F3 transfer") << int(Qt::Key_F3);
        QTest::newRow("F5 close") << int(Qt::Key_F5);
        QTest::newRow("F6 edit") << int(Qt::Key_F6);
    }
    void commandsNeedAnOpenRow()
    {
        // This name hides the helper tecla() inside the function, so the keys are sent with
        // QTest::keyClick.
        QFETCH(int, tecla);
        mesa(3, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QTest::keyClick(frm.edtNrMesa, Qt::Key(tecla));
        QVERIFY(frm.FOperacao != toNenhum);
        QVERIFY(frm.edtNrMesa->hasFocus());
        frm.edtNrMesa->setText(QStringLiteral("7"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Mesa/Comanda: 007\rnão esta aberta, não é possivel continuar")});
        // Unlike a number that is out of range, a number that is not open drops the command.
        QCOMPARE(frm.FOperacao, toNenhum);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
    }

    void functionKeysFollowTheFocus()
    {
        // F4 shows the manager fields only if a table below 888 is on the board, so this row is
        // needed for the first step.
        mesa(3, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F4); // the manager fields come up and take the focus
        QVERIFY(frm.edtGerente->hasFocus());
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Excluindo Mesa..."));
        QTest::keyClick(frm.edtGerente, Qt::Key_F2); // F2 only acts from the number field
        QCOMPARE(frm.FOperacao, toExcluir);
        QTest::keyClick(frm.edtGerente, Qt::Key_F6); // F6 acts anywhere
        QCOMPARE(frm.FOperacao, toEditarMesa);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Editando Mesa..."));
        QVERIFY(frm.edtNrMesa->hasFocus());
        QCOMPARE(frm.edtNrMesa->text(), QString());
        // A new command takes the place of the pending one without Esc in between. F6 had left the
        // field empty, while F2 puts 000 in it.
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F2);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Abrindo Mesa..."));
        QCOMPARE(frm.edtNrMesa->text(), QStringLiteral("000"));
        QCOMPARE(frm.edtNrMesa->palette().color(QPalette::Base), QColor(Qt::yellow));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F5);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Finalizando Mesa..."));
        // F1 closes the window, so it has to be the last key of the test.
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F1);
        QVERIFY(!frm.isVisible());
    }

    void deletionNeedsTheManager()
    {
        mesa(5, QStringLiteral("E"));
        item(5, 1, 10, 1, 5);
        adicional(5, 1, 20, 1, 1);
        mesa(6, QStringLiteral("E"));
        item(6, 1, 10, 1, 5);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();

        // Manager code, wrong password: nothing can be deleted.
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F4);
        QVERIFY(frm.edtGerente->isVisible() && frm.edtSenha->isVisible());
        digitar(QStringLiteral("9"));
        tecla(Qt::Key_Return);
        QVERIFY(frm.edtSenha->hasFocus());
        digitar(QStringLiteral("0000"));
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("SENHA Invalida")});
        QVERIFY(frm.edtGerente->hasFocus());
        // Goes round the manager fields by putting the focus on the number straight away. Enter
        // then sends it back to the manager code instead of deleting.
        frm.edtNrMesa->setFocus();
        frm.edtNrMesa->setText(QStringLiteral("5"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QVERIFY(frm.edtGerente->hasFocus());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=5")), 1);
        // Still just the message about the password: without an approval the question whether to
        // delete is not even asked.
        QCOMPARE(rec->shown.size(), 1);

        // The right password, then the question answered No, then Yes.
        frm.edtSenha->setFocus();
        frm.edtSenha->clear();
        digitar(QStringLiteral("1234"));
        tecla(Qt::Key_Return);
        QVERIFY(frm.aprovado());
        QVERIFY(frm.edtNrMesa->hasFocus());
        QCOMPARE(frm.edtSenha->palette().color(QPalette::Base), QColor(Qt::white));
        frm.edtNrMesa->setText(QStringLiteral("5"));
        rec->clear();
        // Answers are taken from this queue, so each one goes in before the key that raises the
        // question.
        rec->confirmAnswers.enqueue(false);
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Tem certeza que deseja excluir a Mesa : 005 ?\rNão sera Possivel Restaurar!!!")});
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=5")), 1);
        QVERIFY(!frm.aprovado()); // the end of the deletion withdraws the approval

        // The answer No ended the deletion along with its approval, so the manager has to approve
        // once more.
        aprovarExclusao(frm);
        frm.edtNrMesa->setText(QStringLiteral("5"));
        rec->confirmAnswers.enqueue(true);
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=5")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=5")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=5")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=6")), 1);
        QVERIFY(!frm.edtGerente->isVisible());
        QCOMPARE(frm.FOperacao, toNenhum);
        QVERIFY(!frm.findChild<TfraMesa *>(QStringLiteral("fraMesa5")));
    }

    void aWaiterCannotApproveByMovingTheMouse()
    {
        mesa(5, QStringLiteral("E"));
        item(5, 1, 10, 1, 5);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F4);
        QVERIFY(frm.edtGerente->hasFocus());
        // Code 1 is a waiter. Clicking on the password leaves the code field, which must run the
        // same check as Enter.
        digitar(QStringLiteral("1"));
        // The answer No to the question whether to leave the deletion, so the command stays
        // pending.
        rec->confirmAnswers.enqueue(false);
        QTest::mouseClick(frm.edtSenha, Qt::LeftButton);
        QTRY_COMPARE(rec->texts(), (QStringList{QStringLiteral("NAO É CODIGO DE GERENTE"),
                                                QStringLiteral("Deseja sair da Exclusao da mesa ")}));
        QTRY_VERIFY(frm.edtGerente->hasFocus());
        // Refusing the code sets this flag to false, as aSellerIsNoManager checks. It is set back
        // so that the rest of the test runs on a released board.
        Globais::bLiberado = true;

        // The waiter's own password, typed after going round the code field, approves nothing.
        frm.edtSenha->setText(QStringLiteral("1111"));
        rec->clear();
        // Runs the check of the password field directly, as if the focus had left it.
        frm.edtSenhaExit();
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("SENHA Invalida")});
        QVERIFY(!frm.aprovado());
        frm.edtNrMesa->setFocus();
        frm.edtNrMesa->setText(QStringLiteral("5"));
        // A Yes is waiting, so the table would be gone if the question came up. That it is still
        // there shows the deletion stopped before asking.
        rec->confirmAnswers.enqueue(true);
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=5")), 1);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=5")), 1);
    }

    void aManagerApprovesByMouse()
    {
        mesa(5, QStringLiteral("E"));
        item(5, 1, 10, 1, 5);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F4);
        digitar(QStringLiteral("9"));
        // The click takes the focus from the code field and so runs its check. The later click on
        // the number field does the same for the password and gives the approval.
        QTest::mouseClick(frm.edtSenha, Qt::LeftButton);
        QTRY_VERIFY(frm.edtSenha->hasFocus());
        digitar(QStringLiteral("1234"));
        QTest::mouseClick(frm.edtNrMesa, Qt::LeftButton);
        QTRY_VERIFY(frm.aprovado());
        QVERIFY(rec->texts().isEmpty());
        QVERIFY(frm.edtNrMesa->hasFocus());
        frm.edtNrMesa->setText(QStringLiteral("5"));
        rec->confirmAnswers.enqueue(true);
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=5")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=5")), 0);
        QCOMPARE(frm.FOperacao, toNenhum);
    }

    void deletionChecksTheManagerAgainWhenItActs_data()
    {
        QTest::addColumn<QString>("mudanca");
        QTest::addColumn<QString>("mensagem");
        // In each row the manager has been approved properly first, and something changes between
        // the approval and the Enter that deletes.
        QTest::newRow("fields changed without leaving them") << "campos" << "NAO É CODIGO DE GERENTE";
        QTest::newRow("no longer a manager") << "tipo" << "NAO É CODIGO DE GERENTE";
        QTest::newRow("password changed") << "senha" << "SENHA Invalida";
    }
    void deletionChecksTheManagerAgainWhenItActs()
    {
        QFETCH(QString, mudanca);
        QFETCH(QString, mensagem);
        mesa(5, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        aprovarExclusao(frm);
        QVERIFY(frm.aprovado());
        // setText does not move the focus, so the checks made on leaving the fields do not run and
        // the earlier approval still stands when Enter is pressed.
        if (mudanca == QLatin1String("campos")) {
            frm.edtGerente->setText(QStringLiteral("1"));
            frm.edtSenha->setText(QStringLiteral("1111"));
        } else if (mudanca == QLatin1String("tipo")) {
            TestDb::exec(QStringLiteral("UPDATE ACADVEND SET TIPO_VENDEDOR='V' WHERE CODIGO=9"));
        } else {
            TestDb::exec(QStringLiteral("UPDATE ACADVEND SET SENHA='9999' WHERE CODIGO=9"));
        }
        frm.edtNrMesa->setText(QStringLiteral("5"));
        // With a Yes waiting, only the new check of the manager can keep the table from being
        // deleted.
        rec->confirmAnswers.enqueue(true);
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts().last(), mensagem);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=5")), 1);
        QVERIFY(!frm.aprovado());
        // The deletion stays pending for a manager's code.
        QCOMPARE(frm.FOperacao, toExcluir);
        QVERIFY(frm.edtGerente->hasFocus());
    }

    void approvalIsWithdrawnByAnotherCommand()
    {
        mesa(5, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        aprovarExclusao(frm);
        QVERIFY(frm.aprovado());
        // The approval belongs to the deletion it was given for: starting another command hides
        // the manager fields and takes it away.
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F2);
        QVERIFY(!frm.aprovado());
        QVERIFY(!frm.edtGerente->isVisible());
    }

    void aSellerIsNoManager()
    {
        mesa(5, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F4);
        digitar(QStringLiteral("1"));
        rec->confirmAnswers.enqueue(false);
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), (QStringList{QStringLiteral("NAO É CODIGO DE GERENTE"),
                                            QStringLiteral("Deseja sair da Exclusao da mesa ")}));
        QVERIFY(!Globais::bLiberado);
        QVERIFY(frm.edtGerente->hasFocus());
        rec->clear();
        rec->confirmAnswers.enqueue(true);
        // The code field still holds 1, so Enter raises the same refusal. This time the answer is
        // Yes, which leaves the deletion and resets the command.
        tecla(Qt::Key_Return);
        QVERIFY(!frm.edtGerente->isVisible());
        QVERIFY(frm.edtNrMesa->hasFocus());
        QCOMPARE(frm.FOperacao, toNenhum);
        // The flag is global and was set to false by the refusals, so it is put back for whatever
        // runs next.
        Globais::bLiberado = true;
    }

    void managerPickedFromTheWaiterSearch()
    {
        mesa(5, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        // The search captures this by reference, so changing it further down changes whom the
        // second search finds.
        int codigo = 1;
        // The choice made in the search is the seller left loaded in the data module, and the
        // window takes the code from there.
        Gravador busca(QStringLiteral("TfrmConsGarcon"), QDialog::Accepted,
                       [&] { dtmBrelvin().GetVendedorByField(QStringLiteral("CODIGO"), QString::number(codigo)); });
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F4);
        QTest::keyClick(frm.edtGerente, Qt::Key_F3);
        // The code found is written into the field and checked at once, so a waiter picked from
        // the search is refused just like one that was typed.
        QCOMPARE(frm.edtGerente->text(), QStringLiteral("1"));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("NAO É CODIGO DE GERENTE")});
        codigo = 9;
        rec->clear();
        QTest::keyClick(frm.edtGerente, Qt::Key_F3);
        QCOMPARE(frm.edtGerente->text(), QStringLiteral("9"));
        QVERIFY(rec->texts().isEmpty());
    }

    void deletionOfferedOnlyWithTablesBelow888()
    {
        mesa(950, QStringLiteral("D"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F4);
        // A delivery is the only open row, so there is no table to delete and no manager is asked
        // for. The command is still set and ends at the number that is not open.
        QVERIFY(!frm.edtGerente->isVisible());
        QCOMPARE(frm.FOperacao, toExcluir);
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("5"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Mesa/Comanda: 005\rnão esta aberta, não é possivel continuar")});
    }

    void customerFilteredBoard()
    {
        mesa(3, QStringLiteral("E"), 1, 2);
        mesa(4, QStringLiteral("R"), 1, 2);
        mesa(5, QStringLiteral("E"), 1, 3);
        // Belongs to customer 2 as well, but it is a delivery and must stay off the board, so two
        // tiles are expected and not three.
        mesa(950, QStringLiteral("D"), 1, 2);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        // Captured by reference in the search below, so the second F8 finds another customer.
        int cliente = 2;
        Gravador busca(QStringLiteral("TfrmConsCliente"), QDialog::Accepted,
                       [&] { dtmBrelvin().GetClienteByField(QStringLiteral("CODIGO"), QString::number(cliente)); });
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F8);
        QCOMPARE(frm.tiles().size(), 2);
        auto *t3 = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa3"));
        QCOMPARE(t3->pnlStatus->palette().color(QPalette::Window), QColor(0xFF, 0, 0));
        // Tables 3 and 5 are occupied. Table 5 belongs to customer 3 and is counted although its
        // tile is not shown.
        QCOMPARE(frm.LblMesasOcupadas->text(), QStringLiteral("2")); // counters over the whole board

        cliente = 1;
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F8);
        // Customer 1 has no table: after the message the whole board comes back with its three
        // tiles, and the occupied colour is dark red again.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Nenehum Cliente Localizado na Mesa")});
        QCOMPARE(frm.tiles().size(), 3);
        QCOMPARE(frm.findChild<TfraMesa *>(QStringLiteral("fraMesa3"))->pnlStatus->palette().color(QPalette::Window),
                 QColor(0xA8, 0, 0));
    }

    void deliveryBoardFailureIsReported()
    {
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        ScopedWindowOverride entregas(QStringLiteral("TfrmEntregas"), [](QWidget *, const QVariantMap &, QVariantMap *) -> int {
            throw EDatabaseError(QStringLiteral("falhou"), -902);
        });
        // Leaves a command pending, so that the reset after the failure can be seen.
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F2);
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F7);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Erro ao abrir o Delivery")});
        QCOMPARE(frm.FOperacao, toNenhum);
    }

    void databaseErrorInACommandIsShown()
    {
        mesa(5, QStringLiteral("E"));
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmPrincipal &frm = principal();
        // The rebuild at the end of the command fails: the error is shown and the window goes on working.
        dtmBrelvin().qryMesas.setSql(QStringLiteral("SELECT NADA FROM MESA2"));
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("5"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        // Order entry was reached before the failure: only the rebuild that follows it runs into
        // the broken query.
        QCOMPARE(pedido.chamadas.size(), 1);
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        QVERIFY(rec->last().contains(QStringLiteral("NADA")));
        frm.btnFiltarMesas->click();
        // This rebuild shows the table again, so it no longer runs the statement that was broken
        // above.
        QCOMPARE(frm.tiles().size(), 1);
    }

    void otherFoldersWindowsGetTheirInputs()
    {
        TfrmPrincipal &frm = principal();
        Gravador cadastro(QStringLiteral("TfrmCadClientes"));
        Gravador relatorio(QStringLiteral("TfrmSelr_vendclie"));
        frm.BtnCadClie->click();
        frm.btn4->click();
        QCOMPARE(cadastro.chamadas.size(), 1);
        // Inputs are passed by name, here with the member of the other window that they are meant
        // for.
        QCOMPARE(cadastro.chamadas.first().value(QStringLiteral("Cliente.sVerificar")).toString(), QStringLiteral("S"));
        QCOMPARE(relatorio.chamadas.size(), 1);
        // Nothing registered: nothing happens.
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmNaoExiste"), &frm), -1);
    }

    // ---- Open, transfer and edit dialog

    void fieldChecks_data()
    {
        // campo holds the object name of the field, by which the test finds it. An empty mensagem
        // means that the value is accepted and nothing is shown.
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("mesa");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("waiter 000") << "edtEntregador" << "005" << "000" << "1" << "";
        QTest::newRow("waiter known") << "edtEntregador" << "005" << "009" << "009" << "";
        QTest::newRow("waiter unknown") << "edtEntregador" << "005" << "77" << "77"
                                        << "Graçon / Atendente não cadastrado";
        QTest::newRow("customer 000") << "edtClienteEnt" << "005" << "000" << "1" << "";
        QTest::newRow("customer 1") << "edtClienteEnt" << "005" << "1" << "1" << "";
        // Customer 3 is on delivery 950, yet counts as free for table 5: the check looks only at
        // rows of the same kind as the number being opened.
        QTest::newRow("customer free") << "edtClienteEnt" << "005" << "3" << "3" << "";
        QTest::newRow("customer on a table") << "edtClienteEnt" << "005" << "2" << "2"
                                             << "Cliente Já Esta em uso na Mesa";
        // The same customer 3 is refused here because 951 is a delivery number, so delivery 950
        // counts.
        QTest::newRow("customer on a delivery") << "edtClienteEnt" << "951" << "3" << "3"
                                                << "Cliente Já Esta em uso na Entrega";
        QTest::newRow("customer unknown") << "edtClienteEnt" << "005" << "55" << "55" << "Cliente não cadastrado";
    }
    void fieldChecks()
    {
        QFETCH(QString, campo);
        // This name hides the helper mesa() inside the function, which is why it is called as
        // ::mesa below.
        QFETCH(QString, mesa);
        QFETCH(QString, valor);
        QFETCH(QString, texto);
        QFETCH(QString, mensagem);
        ::mesa(7, QStringLiteral("E"), 1, 2);
        ::mesa(950, QStringLiteral("D"), 1, 3);
        ScopedRecordingDialogs rec;
        TfrmOperacoes dlg;
        // Where a test fills this in itself, 1 opens, 2 transfers and 5 edits.
        dlg.FOperacao = 1;
        dlg.pnlEntregador->show();
        dlg.edtNrMesa->setText(mesa);
        auto *edit = dlg.findChild<QLineEdit *>(campo);
        edit->setText(valor);
        // The check that runs on leaving the field is called directly, and its result says whether
        // the value may stand. The dialog itself is not shown.
        const bool ok = campo == QLatin1String("edtEntregador") ? dlg.edtEntregadorExit() : dlg.edtClienteEntExit();
        QCOMPARE(ok, mensagem.isEmpty());
        QCOMPARE(edit->text(), texto);
        QCOMPARE(rec->texts(), mensagem.isEmpty() ? QStringList() : QStringList{mensagem});
    }

    void openWithReservationAndNoteLimit()
    {
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmOperacoes dlg;
        dlg.FOperacao = 1;
        dlg.edtNrMesa->setText(QStringLiteral("12"));
        dlg.edtEntregador->setText(QStringLiteral("1"));
        dlg.edtClienteEnt->setText(QStringLiteral("2"));
        dlg.CheckReserva->setChecked(true);
        // 130 characters, to see the note cut at 100.
        dlg.mmObservacao->setPlainText(QString(130, u'x'));
        QCOMPARE(dlg.mmObservacao->toPlainText().size(), 100);
        QCOMPARE(dlg.lblObservacao->text(), QStringLiteral("Observação 100 de 100"));
        // A note of blanks counts as empty, so the caption loses its counter.
        dlg.mmObservacao->setPlainText(QStringLiteral("   "));
        QCOMPARE(dlg.lblObservacao->text(), QStringLiteral("Observação"));
        QVERIFY(dlg.btnGravarClick());
        // Recording pads the number to three digits. The ticked box turns into status R on the new
        // row.
        QCOMPARE(dlg.edtNrMesa->text(), QStringLiteral("012"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=12")).toString(),
                 QStringLiteral("R"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT CLIENTE FROM MESA2 WHERE CODIGO=12")).toInt(), 2);
        QCOMPARE(pedido.chamadas.size(), 1);
    }

    void unknownCodesAreNeverWritten_data()
    {
        QTest::addColumn<QString>("garcom");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("waiter") << "77" << "1" << "Graçon / Atendente não cadastrado";
        QTest::newRow("customer") << "1" << "55" << "Cliente não cadastrado";
    }
    void unknownCodesAreNeverWritten()
    {
        QFETCH(QString, garcom);
        QFETCH(QString, cliente);
        QFETCH(QString, mensagem);
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmOperacoes dlg;
        dlg.FOperacao = 1;
        dlg.edtNrMesa->setText(QStringLiteral("12"));
        dlg.edtEntregador->setText(garcom);
        dlg.edtClienteEnt->setText(cliente);
        // setText goes round the checks made on leaving the fields, so recording has to check both
        // codes by itself.
        QVERIFY(!dlg.btnGravarClick());
        QCOMPARE(rec->texts(), QStringList{mensagem});
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
        QVERIFY(pedido.chamadas.isEmpty());
    }

    void anotherWorkstationOpenedTheNumberFirst()
    {
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmPrincipal &frm = principal();
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            // Meanwhile, at another workstation.
            mesa(5, QStringLiteral("R"), 9, 3, QStringLiteral("outro terminal"));
            dlg->edtEntregador->setText(QStringLiteral("1"));
            tecla(Qt::Key_F2);
            // If the dialog is still open after the refusal, it is closed here. Otherwise the key
            // press that opened it would not return and the test would hang.
            if (QApplication::activeModalWidget() == dlg)
                dlg->reject();
        });
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("5"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Mesa/Comanda: 005\rjá foi aberta em outro terminal. O quadro será atualizado.")});
        QVERIFY(pedido.chamadas.isEmpty());
        // The row of the other workstation keeps its note and its waiter: the failed insert did
        // not overwrite it.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=5")).toString(),
                 QStringLiteral("outro terminal"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT GARCOM FROM MESA2 WHERE CODIGO=5")).toInt(), 9);
        // The refused insert must not leave its transaction open on the shared connection.
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        auto *tile = frm.findChild<TfraMesa *>(QStringLiteral("fraMesa5"));
        QVERIFY(tile);
        // The board was rebuilt after the message and shows the table that the other workstation
        // opened.
        QCOMPARE(tile->statusCaption(), QStringLiteral("Reservada"));
    }

    void editKeepsTheKitchenAndDropsTheReservation_data()
    {
        QTest::addColumn<QString>("antes");
        QTest::addColumn<bool>("reservar");
        QTest::addColumn<QString>("depois");
        QTest::newRow("kitchen stays") << "I" << false << "I";
        QTest::newRow("reserved unticked") << "R" << false << "E";
        QTest::newRow("ticked") << "I" << true << "R";
        QTest::newRow("partial bill") << "S" << false << "E";
    }
    void editKeepsTheKitchenAndDropsTheReservation()
    {
        QFETCH(QString, antes);
        QFETCH(bool, reservar);
        QFETCH(QString, depois);
        mesa(8, antes, 1, 1, QStringLiteral("velha"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->lbl4->text(), QStringLiteral("Nº da Mesa"));
            QCOMPARE(dlg->CheckReserva->isChecked(), antes == QLatin1String("R"));
            QCOMPARE(dlg->edtEntregador->text(), QStringLiteral("001"));
            QCOMPARE(dlg->edtClienteEnt->text(), QStringLiteral("001"));
            QCOMPARE(dlg->mmObservacao->toPlainText(), QStringLiteral("velha"));
            QVERIFY(dlg->edtEntregador->hasFocus());
            dlg->CheckReserva->setChecked(reservar);
            dlg->edtEntregador->setText(QStringLiteral("9"));
            dlg->mmObservacao->setPlainText(QStringLiteral("nova"));
            tecla(Qt::Key_F2);
        });
        // Moved on by a minute before saving, so that the time of last activity written by the
        // edit differs from the one inserted with the row.
        static_cast<FixedClock &>(appClock()).set(kAgora.addSecs(60));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F6);
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("8"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=8")).toString(), depois);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT GARCOM FROM MESA2 WHERE CODIGO=8")).toInt(), 9);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=8")).toString(),
                 QStringLiteral("nova"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT HORA_ULTIMO FROM MESA2 WHERE CODIGO=8")).toDateTime(),
                 kAgora.addSecs(60));
        QCOMPARE(frm.FOperacao, toNenhum);
    }

    void editWithoutCustomerWritesNothing()
    {
        mesa(8, QStringLiteral("E"), 1, 0, QStringLiteral("velha"));
        ScopedRecordingDialogs rec;
        TfrmOperacoes dlg;
        // An edit recorded without a main window: the number, the customer, the note and the
        // status are filled in by hand.
        dlg.FOperacao = 5;
        dlg.sStatus = QStringLiteral("E");
        dlg.edtNrMesa->setText(QStringLiteral("008"));
        dlg.edtClienteEnt->setText(QStringLiteral("000"));
        dlg.mmObservacao->setPlainText(QStringLiteral("nova"));
        QVERIFY(!dlg.btnGravarClick());
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Cliente Obrigatório na Entrega")});
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=8")).toString(),
                 QStringLiteral("velha"));
    }

    void transferRenumbersLinesAndMovesAddOns()
    {
        mesa(3, QStringLiteral("I"), 1, 2, QStringLiteral("aniversário"));
        item(3, 1, 10, 1, 10);
        item(3, 2, 11, 2, 5);
        // Line number 3 is left out on purpose, so that the renumbering has a gap to close.
        item(3, 4, 12, 1, 20);
        adicional(3, 4, 30, 2, 1.5);
        const double total = TestDb::scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=3")).toDouble();
        // 10 for the first line, 2 times 5 for the second, 20 for the third and 2 times 1,50 for
        // the add-on make 43.
        QCOMPARE(total, 43.0);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->lblOperacao->text(), QStringLiteral("Tranferindo Mesa..."));
            QVERIFY(dlg->lblTxtCuidado->isVisible());
            QVERIFY(dlg->edtNrMesa2->hasFocus());
            // The table's own number is refused as soon as the field is left with Enter, before
            // anything is recorded, and the focus stays on the field.
            digitar(QStringLiteral("3"));
            tecla(Qt::Key_Return);
            QCOMPARE(rec->texts(),
                     QStringList{QStringLiteral("Numero da Mesa igual ao Numero da Transferencia Comando invalido")});
            QVERIFY(dlg->edtNrMesa2->hasFocus());
            // Emptied so that the check after the dialog sees only messages raised from here on.
            rec->clear();
            dlg->edtNrMesa2->setText(QStringLiteral("12"));
            tecla(Qt::Key_Return);
            QVERIFY(dlg->edtEntregador->hasFocus());
            tecla(Qt::Key_Return);
            // Customer 2 is already on table 3, but that is the table being moved, so no message
            // about a customer in use may appear.
            dlg->edtClienteEnt->setText(QStringLiteral("2"));
            tecla(Qt::Key_F2);
        });
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F3);
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("3"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);

        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=3")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=3")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=3")), 0);
        TQuery linhas(dtmBrelvin().ConnBrelvin);
        linhas.setSql(QStringLiteral("SELECT SEQ_PRODUTO, COD_PRODUTO, NOME, OBSERVACAO, IMPRIMIR FROM MESA_ITEM2 "
                                     "WHERE CODIGO_MESA=12 ORDER BY SEQ_PRODUTO"));
        linhas.open();
        // Each entry reads as line number, product, then name, note and print mark run together.
        // An entry that ends after the second colon has all three empty.
        QStringList vistas;
        for (linhas.first(); !linhas.eof(); linhas.next())
            vistas << QStringLiteral("%1:%2:%3%4%5")
                          .arg(linhas.field(QStringLiteral("SEQ_PRODUTO")).asInteger())
                          .arg(linhas.field(QStringLiteral("COD_PRODUTO")).asInteger())
                          .arg(linhas.field(QStringLiteral("NOME")).asString(),
                               linhas.field(QStringLiteral("OBSERVACAO")).asString(),
                               linhas.field(QStringLiteral("IMPRIMIR")).asString());
        QCOMPARE(vistas, (QStringList{QStringLiteral("1:10:"), QStringLiteral("2:11:"), QStringLiteral("3:12:")}));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT SEQ_PROD FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=12")).toInt(), 3);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=12")).toDouble(), total);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=12")).toString(),
                 QStringLiteral("I"));
        // The target counts as opened now and does not take over the opening time of table 3, ten
        // minutes earlier.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT HORA_INICIO FROM MESA2 WHERE CODIGO=12")).toDateTime(), kAgora);
        QVERIFY(frm.findChild<TfraMesa *>(QStringLiteral("fraMesa12")));
        QVERIFY(!frm.findChild<TfraMesa *>(QStringLiteral("fraMesa3")));
    }

    void transferOntoAnOpenRowWithoutLines()
    {
        mesa(3, QStringLiteral("E"), 9, 2, QStringLiteral("origem"));
        item(3, 1, 10, 1, 10);
        // The target is open but has no lines, which is allowed. Its waiter, customer, note and
        // status are all different from the source, so it shows which of them win.
        mesa(12, QStringLiteral("R"), 1, 3, QStringLiteral("destino"));
        ScopedRecordingDialogs rec;
        TfrmOperacoes dlg;
        dlg.FOperacao = 2;
        dlg.sStatus = QStringLiteral("E");
        dlg.edtNrMesa->setText(QStringLiteral("003"));
        dlg.edtNrMesa2->setText(QStringLiteral("12"));
        dlg.edtEntregador->setText(QStringLiteral("9"));
        dlg.edtClienteEnt->setText(QStringLiteral("2"));
        dlg.mmObservacao->setPlainText(QStringLiteral("origem"));
        QVERIFY(dlg.btnGravarClick());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 1);
        // All four values come from the dialog and nothing of the target's own row is left: the
        // reservation R has become E.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT GARCOM || '/' || CLIENTE || '/' || OBSERVACAO || '/' || STATUS "
                                               "FROM MESA2 WHERE CODIGO=12")).toString(),
                 QStringLiteral("9/2/origem/E"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=12")).toDouble(), 10.0);
    }

    void transferRefusals_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("mensagem");
        // The object name of the field that must get the focus, so that the user lands on the
        // value to correct.
        QTest::addColumn<QString>("foco");
        QTest::newRow("target 0") << "000" << "1" << "Numero da Mesa/Comanda invalido" << "edtNrMesa2";
        QTest::newRow("onto itself") << "3" << "1" << "Numero da Mesa igual ao Numero da Transferencia Comando invalido"
                                     << "edtNrMesa2";
        QTest::newRow("no customer") << "12" << "000" << "Cliente Obrigatório" << "edtClienteEnt";
        QTest::newRow("delivery marker 898") << "898" << "1"
                                             << "Numero da Mesa/Comanda invalido para Transferencia\r"
                                                "Mesas e Comandas vão de 001 a 897"
                                             << "edtNrMesa2";
        QTest::newRow("delivery 950") << "950" << "1"
                                      << "Numero da Mesa/Comanda invalido para Transferencia\r"
                                         "Mesas e Comandas vão de 001 a 897"
                                      << "edtNrMesa2";
        // Table 6 has a line of its own. Lines of two tables are not merged;
        // transferOntoAnOpenRowWithoutLines shows the case that passes.
        QTest::newRow("target with lines") << "6" << "1"
                                           << "Numero da Mesa/Comanda já Tem Itens na Mesa - Nao pode Transferir"
                                           << "edtNrMesa2";
    }
    void transferRefusals()
    {
        QFETCH(QString, destino);
        QFETCH(QString, cliente);
        QFETCH(QString, mensagem);
        // This name hides the helper foco(), so the focused widget is asked of QApplication
        // further down.
        QFETCH(QString, foco);
        mesa(3, QStringLiteral("E"));
        item(3, 1, 10, 1, 10);
        mesa(6, QStringLiteral("E"));
        item(6, 1, 10, 1, 7);
        ScopedRecordingDialogs rec;
        TfrmOperacoes dlg;
        dlg.FOperacao = 2;
        dlg.sStatus = QStringLiteral("E");
        dlg.pnlEntregador->show();
        dlg.edtNrMesa2->show();
        // The dialog has to be on screen, because a widget in a hidden window does not get the
        // focus that is checked below.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.edtNrMesa->setText(QStringLiteral("003"));
        dlg.edtNrMesa2->setText(destino);
        dlg.edtEntregador->setText(QStringLiteral("1"));
        dlg.edtClienteEnt->setText(cliente);
        QVERIFY(!dlg.btnGravarClick());
        QCOMPARE(rec->texts(), QStringList{mensagem});
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), foco);
        // A refusal comes before anything is written: the line stays on table 3, and table 6 keeps
        // its own total.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=3")), 1);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 2);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=6")).toDouble(), 7.0);
    }

    void transferTargetsStayOnTheirSide_data()
    {
        QTest::addColumn<int>("origem");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("peloMouse");
        QTest::addColumn<QString>("mensagem");
        const QString mesas = QStringLiteral("Numero da Mesa/Comanda invalido para Transferencia\r"
                                             "Mesas e Comandas vão de 001 a 897");
        QTest::newRow("table to 898, Enter") << 3 << "898" << false << mesas;
        QTest::newRow("table to 950, mouse") << 3 << "950" << true << mesas;
        // The number decides the side and not the status: the row for 899 is inserted with status
        // E and is still treated as a delivery.
        QTest::newRow("delivery to a table") << 899 << "12" << false
                                             << "Numero da Entrega invalido para Transferencia\r"
                                                "Uma Entrega só passa para outra Entrega (899 em diante)";
    }
    void transferTargetsStayOnTheirSide()
    {
        QFETCH(int, origem);
        QFETCH(QString, destino);
        QFETCH(bool, peloMouse);
        QFETCH(QString, mensagem);
        mesa(origem, QStringLiteral("E"));
        item(origem, 1, 10, 1, 10);
        mesa(950, QStringLiteral("D"), 1, 3);
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QStringList noCampo;
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            QTRY_VERIFY(dlg->edtNrMesa2->hasFocus());
            digitar(destino);
            // Leaving the field by mouse has to run the same check as Enter.
            if (peloMouse)
                QTest::mouseClick(dlg->mmObservacao, Qt::LeftButton);
            else
                tecla(Qt::Key_Return);
            QTRY_COMPARE(rec->texts(), QStringList{mensagem});
            QTRY_VERIFY(dlg->edtNrMesa2->hasFocus());
            // Kept outside the callback, so that the test can compare it once the dialog has
            // closed.
            noCampo = rec->texts();
            rec->clear();
            // Recording checks again.
            dlg->edtEntregador->setText(QStringLiteral("1"));
            dlg->edtClienteEnt->setText(QStringLiteral("1"));
            // Recording repeats the check, so a bad target cannot get through by way of F2 either.
            tecla(Qt::Key_F2);
            QCOMPARE(rec->texts(), QStringList{mensagem});
            // The dialog stays open after a refusal and has to be closed here, or the Enter that
            // opened it would not return.
            dlg->reject();
        });
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F3);
        QTest::keyClicks(frm.edtNrMesa, QString::number(origem));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(noCampo, QStringList{mensagem});
        // %1 takes the comparison and %2 the table number, so one text counts the lines still on
        // the source and the lines anywhere else.
        const QString linhas = QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA%1%2");
        QCOMPARE(contar(linhas.arg(QStringLiteral("="), QString::number(origem))), 1);
        QCOMPARE(contar(linhas.arg(QStringLiteral("<>"), QString::number(origem))), 0);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=950")).toString(),
                 QStringLiteral("D"));
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 2);
    }

    void theNoteMovesOnWithEnterAndBackWithEsc()
    {
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmPrincipal &frm = principal();
        bool abertoAposEsc = false;
        QString focoAposEsc;
        QString focoAposEnter;
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            dlg->mmObservacao->setFocus();
            QTRY_VERIFY(dlg->mmObservacao->hasFocus());
            digitar(QStringLiteral("perto da porta"));
            // Esc in the note goes back one field and leaves the dialog open.
            tecla(Qt::Key_Escape);
            abertoAposEsc = dlg->isVisible();
            focoAposEsc = foco()->objectName();
            dlg->mmObservacao->setFocus();
            // Enter moves on instead of starting a new line; the note compared at the end holds no
            // line break.
            tecla(Qt::Key_Return);
            focoAposEnter = foco()->objectName();
            tecla(Qt::Key_F2);
        });
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("5"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QVERIFY(abertoAposEsc);
        QCOMPARE(focoAposEsc, QStringLiteral("CheckReserva"));
        QVERIFY(focoAposEnter != QLatin1String("mmObservacao"));
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=5")).toString(),
                 QStringLiteral("perto da porta"));
    }

    // Tab and Shift+Tab go round the fields and the three buttons; the note takes no tab character; Esc from
    // the note lands on "Reservar Mesa", which shows it has the focus; Enter on a focused button presses it.
    void tabAndEscInTheEditDialog()
    {
        // Turns on the focus mark that the pixel count below looks for.
        showFocusOnButtons();
        mesa(8, QStringLiteral("E"), 1, 1, QStringLiteral("velha"));
        ScopedRecordingDialogs rec;
        TfrmPrincipal &frm = principal();
        QStringList adiante;
        QStringList atras;
        QString aposEsc;
        int marcaSemFoco = -1;
        int marcaComFoco = -1;
        int largura = 0;
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            QTRY_VERIFY(dlg->edtEntregador->hasFocus());
            // Seven stops make the full round, so the last Tab is back on the waiter field and the
            // way back starts from the same place.
            for (int i = 0; i < 7; ++i) {
                tecla(Qt::Key_Tab);
                adiante << foco()->objectName();
            }
            for (int i = 0; i < 7; ++i) {
                tecla(Qt::Key_Tab, Qt::ShiftModifier);
                atras << foco()->objectName();
            }
            const QColor destaque = dlg->CheckReserva->palette().color(QPalette::Active, QPalette::Highlight);
            // Counts the pixels of the box that have exactly the highlight colour, which makes the
            // focus mark measurable without comparing whole pictures.
            const auto marca = [&] {
                const QImage img = dlg->CheckReserva->grab().toImage();
                int n = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        n += QColor(img.pixel(x, y)) == destaque;
                return n;
            };
            largura = dlg->CheckReserva->width();
            // Measured while the focus is on the waiter field, where both rounds end, to have a
            // value to compare with.
            marcaSemFoco = marca();
            dlg->mmObservacao->setFocus();
            QTRY_VERIFY(dlg->mmObservacao->hasFocus());
            // The typed text replaces the old note, so the text saved at the end shows that Tab
            // added no character to it.
            dlg->mmObservacao->selectAll();
            digitar(QStringLiteral("perto da porta"));
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), dlg->btnGravar);
            // From a button Esc goes back to the note, and from the note to the check box: one
            // step back each time.
            tecla(Qt::Key_Escape);
            QCOMPARE(foco(), dlg->mmObservacao);
            tecla(Qt::Key_Escape);
            aposEsc = foco()->objectName();
            marcaComFoco = marca();
            // Two steps forward from the check box, over the note, to the button that records.
            tecla(Qt::Key_Tab);
            tecla(Qt::Key_Tab);
            QCOMPARE(foco(), dlg->btnGravar);
            tecla(Qt::Key_Return);
        });
        QTest::keyClick(frm.edtNrMesa, Qt::Key_F6);
        QTest::keyClicks(frm.edtNrMesa, QStringLiteral("8"));
        QTest::keyClick(frm.edtNrMesa, Qt::Key_Return);
        QCOMPARE(adiante, (QStringList{"edtClienteEnt", "CheckReserva", "mmObservacao", "btnGravar",
                                       "btnCancelar", "botao_sair", "edtEntregador"}));
        QCOMPARE(atras, (QStringList{"botao_sair", "btnCancelar", "btnGravar", "mmObservacao", "CheckReserva",
                                     "edtClienteEnt", "edtEntregador"}));
        QCOMPARE(aposEsc, QStringLiteral("CheckReserva"));
        // More than one full width of extra pixels is asked for, so a single thin line or a few
        // stray pixels would not pass as a visible mark.
        QVERIFY2(marcaComFoco > marcaSemFoco + largura, "no visible mark on the focused check box");
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT OBSERVACAO FROM MESA2 WHERE CODIGO=8")).toString(),
                 QStringLiteral("perto da porta"));
    }

    void onlyAKeyViolationMeansOpenedElsewhere_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("chave");
        // Code -803 is a duplicate key by itself. Code -901 covers many kinds of error, so there
        // the text has to name the key violation; the last three rows must not be taken for one.
        QTest::newRow("duplicate key") << -803 << "violation of PRIMARY or UNIQUE KEY constraint \"PK_MESA2\""
                                       << true;
        QTest::newRow("lock conflict on the key")
            << -901 << "lock conflict on no wait transaction\nviolation of PRIMARY or UNIQUE KEY constraint"
            << true;
        QTest::newRow("lock time-out") << -901 << "lock time-out on wait transaction" << false;
        QTest::newRow("other -901") << -901 << "internal Firebird consistency check" << false;
        QTest::newRow("update conflict") << -913 << "deadlock\nupdate conflicts with concurrent update"
                                         << false;
    }
    void onlyAKeyViolationMeansOpenedElsewhere()
    {
        QFETCH(int, codigo);
        QFETCH(QString, texto);
        QFETCH(bool, chave);
        QCOMPARE(EDatabaseError(texto, codigo).isKeyViolation(), chave);
    }

    void failedTransferChangesNothing()
    {
        mesa(3, QStringLiteral("E"), 1, 2, QStringLiteral("origem"));
        item(3, 1, 10, 1, 10);
        item(3, 2, 11, 1, 5);
        adicional(3, 2, 30, 1, 2);
        mesa(12, QStringLiteral("R"), 9, 3, QStringLiteral("destino"));
        // The database refuses the last step of the transfer.
        TestDb::exec(QStringLiteral("CREATE EXCEPTION E_TESTE 'recusado pelo teste'"));
        // Refuses to delete the row of table 3, so by then the lines, the add-on and the target
        // row have been written and must all be undone.
        TestDb::exec(QStringLiteral("CREATE TRIGGER T_TESTE FOR MESA2 ACTIVE BEFORE DELETE POSITION 9 AS "
                                    "BEGIN IF (OLD.CODIGO = 3) THEN EXCEPTION E_TESTE; END"));
        ScopedRecordingDialogs rec;
        TfrmOperacoes dlg;
        dlg.FOperacao = 2;
        dlg.sStatus = QStringLiteral("E");
        dlg.edtNrMesa->setText(QStringLiteral("003"));
        dlg.edtNrMesa2->setText(QStringLiteral("12"));
        dlg.edtEntregador->setText(QStringLiteral("1"));
        dlg.edtClienteEnt->setText(QStringLiteral("2"));
        QVERIFY(!dlg.btnGravarClick());
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        QVERIFY(rec->last().contains(QStringLiteral("recusado pelo teste")));
        // The transaction has to be closed by a rollback; one left open would be picked up by the
        // next statement on this connection.
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=3")), 2);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=3")), 1);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=12")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=12")), 0);
        // The target row has its own waiter, note and reservation back, although the transfer
        // would have replaced them.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT GARCOM || '/' || OBSERVACAO || '/' || STATUS FROM MESA2 "
                                               "WHERE CODIGO=12")).toString(),
                 QStringLiteral("9/destino/R"));
        // 10 and 5 for the lines and 2 for the add-on: the source is whole again.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=3")).toDouble(), 17.0);
    }

    void nextLineNumber()
    {
        // A table without lines starts at 1, even when the table itself does not exist yet.
        QCOMPARE(TfrmOperacoes::ProximaSeqProduto(3), 1);
        mesa(3, QStringLiteral("E"));
        item(3, 1, 10, 1, 1);
        item(3, 2, 10, 1, 1);
        item(3, 4, 10, 1, 1);
        QCOMPARE(TfrmOperacoes::ProximaSeqProduto(3), 5);
    }

    void deliveryBoardDrivesTheDialog()
    {
        mesa(950, QStringLiteral("S"), 9, 2, QStringLiteral("portão azul"));
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        // Opening a delivery without a customer writes nothing; with one, a 'D' row.
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->lblOperacao->text(), QStringLiteral("Abrindo Entrega..."));
            QVERIFY(!dlg->CheckReserva->isVisible());
            QVERIFY(dlg->edtEntregador->hasFocus());
            dlg->edtEntregador->setText(QStringLiteral("1"));
            // Without a customer F2 only shows the message and puts the focus on the customer
            // field. The dialog stays open, so the second F2 can record.
            tecla(Qt::Key_F2);
            QCOMPARE(rec->texts(), QStringList{QStringLiteral("Cliente Obrigatório na Entrega")});
            QVERIFY(dlg->edtClienteEnt->hasFocus());
            digitar(QStringLiteral("3"));
            tecla(Qt::Key_F2);
        });
        // Inputs go in by name, and a name with a dot sets a property of a widget. Operacao 2
        // opens a delivery here, while the tests that set FOperacao themselves use 1 to open and 2
        // to transfer, so do not copy numbers from one to the other.
        QVariantMap in{{QStringLiteral("bEntrega"), true},
                       {QStringLiteral("Operacao"), 2},
                       {QStringLiteral("lblOperacao"), QStringLiteral("Abrindo Entrega...")},
                       {QStringLiteral("edtNrMesa"), QStringLiteral("951")},
                       {QStringLiteral("lbl4"), QStringLiteral("Nº da Entrega")},
                       {QStringLiteral("lbEntregador"), QStringLiteral("Entregador")},
                       {QStringLiteral("CheckReserva.Visible"), false},
                       {QStringLiteral("pnlEntregador.Visible"), true}};
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmOperacoes"), nullptr, in), int(QDialog::Accepted));
        // A delivery is written with status D, where a table opened without a reservation gets E.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS || '/' || CLIENTE || '/' || GARCOM FROM MESA2 "
                                               "WHERE CODIGO=951")).toString(),
                 QStringLiteral("D/3/1"));
        QCOMPARE(pedido.chamadas.size(), 1);
        QCOMPARE(pedido.chamadas.first().value(QStringLiteral("iCodMesa")).toInt(), 951);

        // Editing a delivery keeps its status.
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmOperacoes *>(w);
            QVERIFY(dlg);
            dlg->mmObservacao->setPlainText(QStringLiteral("portão verde"));
            tecla(Qt::Key_F2);
        });
        // The status is passed in and must come out unchanged. Editing a table with status S turns
        // it into E instead, as editKeepsTheKitchenAndDropsTheReservation checks.
        QVariantMap edit{{QStringLiteral("bEntrega"), true},
                         {QStringLiteral("Operacao"), 5},
                         {QStringLiteral("sStatus"), QStringLiteral("S")},
                         {QStringLiteral("edtNrMesa"), QStringLiteral("950")},
                         {QStringLiteral("edtEntregador"), QStringLiteral("009")},
                         {QStringLiteral("edtClienteEnt"), QStringLiteral("002")},
                         {QStringLiteral("mmObservacao"), QStringLiteral("portão azul")},
                         {QStringLiteral("pnlEntregador.Visible"), true}};
        QCOMPARE(WindowOpener::open(QStringLiteral("TfrmOperacoes"), nullptr, edit), int(QDialog::Accepted));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS || '/' || OBSERVACAO || '/' || GARCOM FROM MESA2 "
                                               "WHERE CODIGO=950")).toString(),
                 QStringLiteral("S/portão verde/9"));
    }

    void searchesFillTheCodeFields()
    {
        ScopedRecordingDialogs rec;
        // The two searches leave the chosen seller and customer loaded in the data module, from
        // where the dialog takes the code and pads it to three digits.
        Gravador garcom(QStringLiteral("TfrmConsGarcon"), QDialog::Accepted,
                        [] { dtmBrelvin().GetVendedorByField(QStringLiteral("CODIGO"), QStringLiteral("9")); });
        Gravador cliente(QStringLiteral("TfrmConsCliente"), QDialog::Accepted,
                         [] { dtmBrelvin().GetClienteByField(QStringLiteral("CODIGO"), QStringLiteral("3")); });
        TfrmOperacoes dlg;
        dlg.FOperacao = 1;
        dlg.pnlEntregador->show();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.edtEntregador->setFocus();
        QTRY_VERIFY(dlg.edtEntregador->hasFocus());
        QTest::keyClick(dlg.edtEntregador, Qt::Key_F3);
        QCOMPARE(dlg.edtEntregador->text(), QStringLiteral("009"));
        dlg.edtClienteEnt->setFocus();
        QTest::keyClick(dlg.edtClienteEnt, Qt::Key_F3);
        QCOMPARE(dlg.edtClienteEnt->text(), QStringLiteral("003"));
        // A search closed without a choice changes nothing.
        ScopedWindowOverride fechado(QStringLiteral("TfrmConsCliente"),
                                     [](QWidget *, const QVariantMap &, QVariantMap *) { return int(QDialog::Rejected); });
        // Written without leading zeros, so the check can tell an untouched field from one that
        // was filled again.
        dlg.edtClienteEnt->setText(QStringLiteral("2"));
        QTest::keyClick(dlg.edtClienteEnt, Qt::Key_F3);
        QCOMPARE(dlg.edtClienteEnt->text(), QStringLiteral("2"));
        // F4 closes the dialog without recording anything.
        QTest::keyClick(dlg.edtClienteEnt, Qt::Key_F4);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
    }
};

// Creates the QApplication and runs the slots. The include after it is needed because the class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TstTables)
#include "tst_tables.moc"
