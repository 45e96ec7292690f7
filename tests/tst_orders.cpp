/*
 * Types and clicks through the order entry window as a waiter would, then checks the database, the
 * screen and the messages. Before each test init() opens a fresh database, stops the clock and
 * inserts the same products, waiter and table 12. abrir() shows the window, preencher() types one
 * line up to the include button and lancar() also includes it; linhas() and daLinha() read the
 * stored lines back. Keys go to whatever has the focus, so each step must land where the next
 * expects it. Messages are recorded instead of shown, except where a test needs real boxes.
 */
#include "clock.h"
#include "dbquery.h"
#include "gradecolunas.h"
#include "modal.h"
#include "orderswindows.h"
#include "otherworkstation.h"
#include "recordingdialogs.h"
#include "tcolor.h"
#include "testdb.h"
#include "untMesas.h"
#include "untObs.h"
#include "untPesquisaProdutos.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// The day the program believes it is. The promotion rows count their dates from it and the launch
// test expects it as the time of the last order.
const QDate kHoje(2026, 12, 15);

// Comparing object names lets a failed check print which field had the focus; with no focus at all
// the result is an empty string and not a crash.
QString focado() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

std::unique_ptr<TfrmPesquisaProdutos> abrir(int mesa)
{
    auto w = std::make_unique<TfrmPesquisaProdutos>();
    // The number goes in before show() because opening the window already works on the table's
    // lines: marksAndNotes finds them ticked as soon as this function returns.
    w->iCodMesa = mesa;
    w->show();
    // An inactive window has no focus widget, so the helpers could not type into it. QVERIFY
    // cannot be used in a function that returns a value, so a window that stays inactive only
    // leaves a warning and the focus checks that follow fail.
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("order entry window not active");
    return w;
}

// One line entered from the keyboard up to the include button: search by name, quantity, waiter (tables only;
// an empty one keeps the waiter shown), note, add-on quantities in the order the add-on list shows them.
void preencher(const QString &busca, const QString &qtd, const QString &garcom = QStringLiteral("7"),
               const QString &nota = QString(), const QList<int> &adicionais = {})
{
    digitar(busca);
    tecla(Qt::Key_Return);
    // A check that fails here returns from this helper only, which is why lancar() asks for the
    // test's state before it presses the last key.
    QCOMPARE(focado(), QStringLiteral("edtQuantidade"));
    digitar(qtd);
    tecla(Qt::Key_Return);
    // For a delivery the waiter field is hidden and Enter goes straight to the note, so this step
    // depends on where the focus landed and not on the table number.
    if (focado() == QLatin1String("edtGarcom")) {
        if (!garcom.isEmpty()) {
            // The field shows three digits, such as 000, so three Backspaces empty it before the
            // waiter is typed. An empty argument skips this and leaves the number as shown.
            tecla(Qt::Key_Backspace);
            tecla(Qt::Key_Backspace);
            tecla(Qt::Key_Backspace);
            digitar(garcom);
        }
        tecla(Qt::Key_Return);
    }
    QCOMPARE(focado(), QStringLiteral("mmObservacao"));
    // An empty note still gives one empty line, so the loop runs once and types nothing. Plain
    // Enter would leave the memo, hence Shift+Enter for a break inside the note.
    const QStringList linhas = nota.split(u'\n');
    for (int i = 0; i < linhas.size(); ++i) {
        if (i > 0)
            tecla(Qt::Key_Return, Qt::ShiftModifier);
        digitar(linhas[i]);
    }
    tecla(Qt::Key_Return);
    QCOMPARE(focado(), QStringLiteral("dbgParcela"));
    // With {1, 2}: type 1, Enter jumps to the include button, Escape returns to the list, Down,
    // type 2, Enter, and the focus ends on the button. With {0, 0} the loop only moves down once.
    for (int i = 0; i < adicionais.size(); ++i) {
        if (i > 0)
            tecla(Qt::Key_Down);
        if (adicionais[i] > 0) {
            digitar(QString::number(adicionais[i]));
            tecla(Qt::Key_Return); // keeps the typed cell, then goes on to the include button
            if (i + 1 < adicionais.size()) {
                QCOMPARE(focado(), QStringLiteral("btnAdicional"));
                tecla(Qt::Key_Escape); // back into the add-on list
            }
        }
    }
    // Reached when the last add-on got no quantity, or none were given: the focus is still in the
    // list and one more Enter is needed to get to the button.
    if (focado() == QLatin1String("dbgParcela"))
        tecla(Qt::Key_Return);
    QCOMPARE(focado(), QStringLiteral("btnAdicional"));
}

// The same line, included.
void lancar(const QString &busca, const QString &qtd, const QString &garcom = QStringLiteral("7"),
            const QString &nota = QString(), const QList<int> &adicionais = {})
{
    preencher(busca, qtd, garcom, nota, adicionais);
    // If a focus check failed on the way, Enter would act on whichever control has the focus, so
    // the include is pressed only after a clean run.
    if (!QTest::currentTestFailed()) tecla(Qt::Key_Return);
}

int linhas(int mesa) { return scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=%1").arg(mesa)).toInt(); }

// The column name is put into the statement as text, so it has to be a plain column of MESA_ITEM2.
// Lines are addressed by their stored number, which starts at 1, not by their row in the grid.
QVariant daLinha(int mesa, int seq, const QString &coluna)
{
    return scalar(QStringLiteral("SELECT %1 FROM MESA_ITEM2 WHERE CODIGO_MESA=%2 AND SEQ_PRODUTO=%3")
                      .arg(coluna)
                      .arg(mesa)
                      .arg(seq));
}

// Rows and columns count from 0: column 0 is the print mark and column 1 the note, while the tests
// use column 3 to select a line without triggering either.
void clicarLinha(TfrmPesquisaProdutos *w, int row, int col)
{
    // visualRect() is in viewport coordinates, so the click goes to the viewport; sent to the view
    // itself it would be off by the headers.
    const QRect r = w->DbgItem->visualRect(w->DbgItem->model()->index(row, col));
    QTest::mouseClick(w->DbgItem->viewport(), Qt::LeftButton, {}, r.center());
}

// The window manager gives the keyboard back to the window once the window in front of it has closed.
void devolverTeclado(QWidget *janela)
{
    // The box in front may close a little after the call that opened it returned, so this waits
    // until no other modal window is left before it asks for activation.
    QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == janela);
    janela->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(janela));
}

void clicar(QWidget *campo) { QTest::mouseClick(campo, Qt::LeftButton, {}, QPoint(5, campo->height() / 2)); }

// Stores a line behind the window's back: quantity 1 at 10.00, so the totals expected by the tests
// are ten times the number of lines. Without the last argument the print mark is empty.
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

} // namespace

// The slots share objects that outlive a test, namely the data module behind dtmBrelvin(), the
// application clock and the dialogs. init() and cleanup() reset the first two; a test that changes
// the dialogs restores them itself, mostly through a scoped object.
class TstOrders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // In test mode QStandardPaths points to separate folders, so settings or files written by
        // the windows do not mix with the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Fills in the names through which windows are opened; openedByName depends on it.
        registerOrdersWindows();
    }

    void init()
    {
        // QTest calls init() before each data row too, so every row starts from the same tables
        // and a row cannot see the lines of the one before.
        TestDb::openFresh();
        setAppClock(std::make_unique<FixedClock>(QDateTime(kHoje, QTime(20, 30))));
        exec(QStringLiteral("INSERT INTO ACADGPRD (CODIGO, DESCRICAO) VALUES (1, 'LANCHES')"));
        // Group 2 is what makes a product an add-on: products 50 and 51 fill the add-on list and
        // are refused as lines of their own.
        exec(QStringLiteral("INSERT INTO ACADGPRD (CODIGO, DESCRICAO) VALUES (2, 'ADICIONAL')"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, COD_BARRA, "
                            "REFERENCIA) VALUES (10, 'PICANHA NA CHAPA', 1, 89.9, 12, '7891000100101', 'CARNE-1')"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU, COD_BARRA, "
                            "REFERENCIA) VALUES (11, 'PASTEL DE CARNE', 1, 8.5, 1.5, '7891000100118', 'PAST-2')"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (125, 'SUCO DE LARANJA', 1, 7, 40)"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (50, 'BACON EXTRA', 2, 2.5, 100)"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (51, 'CHEDDAR EXTRA', 2, 3, 100)"));
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (7, 'JOANA')"));
        // Status R and waiter 0 are the state before the first order. Including a line has to
        // change the status to E, and tests of a refused include check that R is still there.
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, HORA_INICIO) "
                            "VALUES (12, 'R', 0, '2026-12-15 19:00:00')"));
    }

    // The clock belongs to the application and not to the test object, so the real one is put back
    // after each test.
    void cleanup() { setAppClock(std::make_unique<SystemClock>()); }

    // The limit lies far above 888: 889 and 897 are still tables, 899 and 1500 are deliveries.
    // Names pad the number to three digits, so 1 becomes 001 while 1500 stays as it is.
    void tableOrNumberRule_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<bool>("entrega");
        QTest::addColumn<QString>("nome");
        QTest::newRow("1") << 1 << false << "Mesa/Comanda: 001";
        QTest::newRow("888") << 888 << false << "Mesa/Comanda: 888";
        QTest::newRow("889") << 889 << false << "Mesa/Comanda: 889";
        QTest::newRow("897") << 897 << false << "Mesa/Comanda: 897";
        QTest::newRow("899") << 899 << true << "Entrega: 899";
        QTest::newRow("1500") << 1500 << true << "Entrega: 1500";
    }
    void tableOrNumberRule()
    {
        QFETCH(int, numero);
        QFETCH(bool, entrega);
        QCOMPARE(EhEntrega(numero), entrega);
        // QTEST compares with the column of that name in the current data row, so no QFETCH is
        // needed for it.
        QTEST(NomeMesa(numero), "nome");
    }

    // A table's lines: numbered from 1, max + 1 after a delete, the table row updated, totals as the database
    // keeps them, note with CR LF after each line.
    void launchDeleteAndRenumber()
    {
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        QCOMPARE(w->lblNrMesa->text(), QStringLiteral("Mesa 012"));
        // With no lines stored the line grid stays hidden; it appears after the first include,
        // checked below.
        QVERIFY(!w->DbgItem->isVisible());
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));

        lancar(QStringLiteral("pic"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("sem sal\nbem passada"));
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
        QCOMPARE(linhas(12), 1);
        QCOMPARE(daLinha(12, 1, QStringLiteral("COD_PRODUTO")).toInt(), 10);
        QCOMPARE(daLinha(12, 1, QStringLiteral("QUANTIDADE")).toDouble(), 2.0);
        QCOMPARE(daLinha(12, 1, QStringLiteral("VLR_UNITARIO")).toDouble(), 89.9);
        QCOMPARE(daLinha(12, 1, QStringLiteral("NOME")).toString(), QStringLiteral("PICANHA NA CHAPA"));
        QCOMPARE(daLinha(12, 1, QStringLiteral("GARCOM")).toInt(), 7);
        // A note typed in the entry window is stored in upper case, with CR LF after the last line
        // as well. A note edited later through the note window keeps its case, see marksAndNotes.
        QCOMPARE(daLinha(12, 1, QStringLiteral("OBSERVACAO")).toString(),
                 QStringLiteral("SEM SAL\r\nBEM PASSADA\r\n"));
        QCOMPARE(daLinha(12, 1, QStringLiteral("IMPRIMIR")).toString(), QStringLiteral("S"));
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=12")).toString(), QStringLiteral("E"));
        QCOMPARE(scalar(QStringLiteral("SELECT GARCOM FROM MESA2 WHERE CODIGO=12")).toInt(), 7);
        QCOMPARE(scalar(QStringLiteral("SELECT HORA_ULTIMO FROM MESA2 WHERE CODIGO=12")).toDateTime(),
                 QDateTime(kHoje, QTime(20, 30)));
        // 2 x 89.90.
        QCOMPARE(w->lbTot->text(), QStringLiteral("R$ 179,80"));
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        // After an include the field goes back to 000, which for the next line means the waiter
        // the table already has.
        QCOMPARE(w->edtGarcom->text(), QStringLiteral("000"));
        QVERIFY(w->DbgItem->isVisible());
        QVERIFY(w->btnExcluirTodosItens->isEnabled());

        lancar(QStringLiteral("past"), QStringLiteral("1"));
        lancar(QStringLiteral("suco"), QStringLiteral("3"));
        QCOMPARE(linhas(12), 3);
        // 179.80 + 8.50 + 3 x 7.00 = 209.30.
        QCOMPARE(scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=12")).toDouble(), 209.3);

        // The cursor rests on the newest line: F10 takes line 3 away, the next launch is 3 again.
        QCOMPARE(dtmBrelvin().qryMesaItem.field(QStringLiteral("SEQ_PRODUTO")).asInteger(), 3);
        tecla(Qt::Key_F10);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Item Excluido com sucesso")});
        QCOMPARE(linhas(12), 2);
        // Without the three juices: 209.30 - 21.00 = 188.30.
        QCOMPARE(w->lbTot->text(), QStringLiteral("R$ 188,30"));
        lancar(QStringLiteral("pic"), QStringLiteral("1"));
        QCOMPARE(daLinha(12, 3, QStringLiteral("COD_PRODUTO")).toInt(), 10);
        // The flag tells the caller that something was written; openedByName receives it in the
        // output map, false there because nothing changed.
        QCOMPARE(w->bAlterado, true);
    }

    void deliverySkipsWaiterAndLeavesRowAlone()
    {
        ScopedRecordingDialogs rec;
        // The delivery's row already names person 3. No such code exists in ACADVEND, and the
        // include goes through all the same, since the waiter step is passed over.
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM) VALUES (901, 'D', 3)"));
        auto w = abrir(901);
        QCOMPARE(w->lblNrMesa->text(), QStringLiteral("Nº da Entrega 901"));
        QVERIFY(!w->edtGarcom->isVisible());
        digitar(QStringLiteral("pic"));
        tecla(Qt::Key_Return);
        digitar(QStringLiteral("1"));
        tecla(Qt::Key_Return);
        QCOMPARE(focado(), QStringLiteral("mmObservacao"));
        // The three Enters leave the note, then the add-on list, and then press the include
        // button.
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
        // The line is the delivery person's.
        QCOMPARE(daLinha(901, 1, QStringLiteral("GARCOM")).toInt(), 3);
        // For a table the include sets the status to E and may change the waiter; for a delivery
        // both columns must stay as they were.
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=901")).toString(), QStringLiteral("D"));
        QCOMPARE(scalar(QStringLiteral("SELECT GARCOM FROM MESA2 WHERE CODIGO=901")).toInt(), 3);
        QCOMPARE(w->edtQuantidade->text(), QStringLiteral("0,000"));
    }

    // "000" in the waiter field means the waiter the table already has (or the delivery's person): the table
    // keeps him and every line is his, however many are ordered. A waiter typed takes the table over.
    void waiterKeptOverSeveralLines_data()
    {
        QTest::addColumn<int>("mesa");
        // What is typed into the waiter field for each line; an empty text types nothing and
        // leaves the 000 shown.
        QTest::addColumn<QStringList>("digitados");
        QTest::addColumn<QList<int>>("dasLinhas");
        QTest::addColumn<int>("daMesa");
        QTest::newRow("table opened from the main window")
            << 30 << QStringList{"", "", ""} << QList<int>{2, 2, 2} << 2;
        // The first line still belongs to waiter 2. Typing 7 for the second gives the table to 7,
        // so the third, left at 000, is his as well.
        QTest::newRow("table, another waiter typed halfway")
            << 30 << QStringList{"", "7", ""} << QList<int>{2, 7, 7} << 7;
        // The table's waiter is NULL here and counts as 0, so an order without any waiter is
        // accepted.
        QTest::newRow("table without a waiter") << 31 << QStringList{"", ""} << QList<int>{0, 0} << 0;
        QTest::newRow("delivery") << 901 << QStringList{"", "", ""} << QList<int>{3, 3, 3} << 3;
    }
    void waiterKeptOverSeveralLines()
    {
        QFETCH(int, mesa);
        QFETCH(QStringList, digitados);
        QFETCH(QList<int>, dasLinhas);
        QFETCH(int, daMesa);
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (2, 'PEDRO')"));
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM) VALUES (30, 'E', 2)"));
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM) VALUES (31, 'E', NULL)"));
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM) VALUES (901, 'D', 3)"));
        ScopedRecordingDialogs rec;
        auto w = abrir(mesa);
        for (const QString &garcom : digitados) {
            // Checked before each line: the waiter of the previous line must not stay in the
            // field, otherwise he would be taken as typed again.
            QCOMPARE(w->edtGarcom->text(), QStringLiteral("000"));
            lancar(QStringLiteral("pic"), QStringLiteral("1"), garcom);
        }
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
        QList<int> linhasGarcom;
        // The database is fresh and the window numbers from 1, so the line number follows the
        // order of entry.
        for (int seq = 1; seq <= digitados.size(); ++seq)
            linhasGarcom << daLinha(mesa, seq, QStringLiteral("GARCOM")).toInt();
        QCOMPARE(linhasGarcom, dasLinhas);
        // COALESCE makes a NULL waiter and a stored 0 the same for the comparison; either one
        // means that the table has none.
        QCOMPARE(
            scalar(QStringLiteral("SELECT COALESCE(GARCOM, 0) FROM MESA2 WHERE CODIGO=%1").arg(mesa)).toInt(),
            daMesa);
    }

    // Passes 888 but is below the deliveries, so the number must follow the table path from end to
    // end: the label says Mesa, the waiter is asked for and the status becomes E.
    void highTableNumberIsStillATable()
    {
        ScopedRecordingDialogs rec;
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (895, 'R')"));
        auto w = abrir(895);
        QCOMPARE(w->lblNrMesa->text(), QStringLiteral("Mesa 895"));
        lancar(QStringLiteral("pic"), QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=895")).toString(), QStringLiteral("E"));
    }

    void quantityRoundedToCents_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<double>("gravado");
        // Exact halves go to the even cent: 34.5 becomes 34 here and 35.5 becomes 36 in the next
        // row. Rounding halves up would give 0.35 here.
        QTest::newRow("0,345") << QStringLiteral("0,345") << 0.34;
        QTest::newRow("0,355") << QStringLiteral("0,355") << 0.36;
        QTest::newRow("1,5") << QStringLiteral("1,5") << 1.5;
        // The numeric keypad types a point, which the field must take as the decimal comma.
        QTest::newRow("keypad point") << QStringLiteral("2.25") << 2.25;
    }
    void quantityRoundedToCents()
    {
        QFETCH(QString, digitado);
        QFETCH(double, gravado);
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        lancar(QStringLiteral("pic"), digitado);
        QCOMPARE(daLinha(12, 1, QStringLiteral("QUANTIDADE")).toDouble(), gravado);
    }

    // The reading itself (and its messages) is the scale's: here only what the window makes of its weight.
    void scaleReading_data()
    {
        QTest::addColumn<double>("peso");
        QTest::addColumn<QString>("quantidade");
        QTest::newRow("0,355 kg") << 0.355 << QStringLiteral("0,355");
        // Less than half a gram disappears in the three places shown, so this weight ends like a
        // failed reading.
        QTest::newRow("0,0004 kg") << 0.0004 << QStringLiteral("0,000");
        QTest::newRow("failed reading") << 0.0 << QStringLiteral("0,000");
    }
    void scaleReading()
    {
        QFETCH(double, peso);
        QFETCH(QString, quantidade);
        ScopedRecordingDialogs rec;
        // Replaces the scale window: the weight goes out under PESO and a weight of zero is
        // reported as Rejected, so both outcomes run without a device. The override lasts as long
        // as this object.
        ScopedWindowOverride balanca(QStringLiteral("LerBalanca"),
                                     [&](QWidget *, const QVariantMap &, QVariantMap *out) {
                                         out->insert(QStringLiteral("PESO"), peso);
                                         out->insert(QStringLiteral("CODIGO"), peso > 0 ? 0 : -9);
                                         return int(peso > 0 ? QDialog::Accepted : QDialog::Rejected);
                                     });
        auto w = abrir(12);
        digitar(QStringLiteral("pic"));
        tecla(Qt::Key_Return);
        tecla(Qt::Key_F2);
        QVERIFY(rec->shown.isEmpty());
        QCOMPARE(w->edtQuantidade->text(), quantidade);
        // A weight from the scale cannot be corrected by hand.
        QVERIFY(w->edtQuantidade->isReadOnly());
        QCOMPARE(w->campoPesquisa(), QStringLiteral("NOME")); // F2 read the scale, not the next column
        tecla(Qt::Key_Return);
        // A failed reading says nothing by itself in this window; the zero it leaves is refused by
        // the ordinary quantity check when the user goes on.
        if (quantidade == QLatin1String("0,000")) {
            QCOMPARE(rec->texts(), QStringList{QStringLiteral("Quantidade invalida")});
            QCOMPARE(focado(), QStringLiteral("edtQuantidade"));
            return;
        }
        tecla(Qt::Key_Return); // waiter 000: none
        // From here the Enters pass the note and the add-on list and press the include button.
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        // The field shows three places but the line is stored in hundredths: 0.355 becomes 0.36,
        // by the same rule as a typed quantity.
        QCOMPARE(daLinha(12, 1, QStringLiteral("QUANTIDADE")).toDouble(), 0.36);
    }

    void promotionPrice_data()
    {
        QTest::addColumn<QString>("flag");
        // Days from kHoje to the end of the promotion: 0 is the last day, on which the price still
        // holds, and -1 means it ended yesterday.
        QTest::addColumn<int>("diasAteFim");
        QTest::addColumn<double>("preco");
        QTest::newRow("last day") << QStringLiteral("S") << 0 << 6.5;
        QTest::newRow("still on") << QStringLiteral("S") << 3 << 6.5;
        QTest::newRow("ended yesterday") << QStringLiteral("S") << -1 << 8.5;
        QTest::newRow("flag off") << QStringLiteral("N") << 5 << 8.5;
    }
    void promotionPrice()
    {
        QFETCH(QString, flag);
        QFETCH(int, diasAteFim);
        QFETCH(double, preco);
        exec(QStringLiteral("UPDATE ACADPROD SET FLAG_PROMOCAO='%1', PRECO_PROMOCAO=6.5, DATA_PROMOCAO='%2' "
                            "WHERE CODIGO=11")
                 .arg(flag, kHoje.addDays(diasAteFim).toString(Qt::ISODate)));
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        digitar(QStringLiteral("past"));
        // The row's expected price tells whether the promotion applies. The comparison with == is
        // exact because 6.5 has an exact binary form and both sides come from the same literal.
        const bool promocao = preco == 6.5;
        QCOMPARE(w->lblPromocao->isVisible(), promocao);
        if (promocao) {
            QCOMPARE(w->lblValorPromocao->text(), QStringLiteral("6,50"));
            QCOMPARE(w->lblDataPromocao->text(), kHoje.addDays(diasAteFim).toString(QStringLiteral("dd/MM/yy")));
        }
        // The text typed to see the labels must go first, since lancar() types its own search into
        // the same field.
        edtClear(w.get());
        lancar(QStringLiteral("past"), QStringLiteral("1"));
        QCOMPARE(daLinha(12, 1, QStringLiteral("VLR_UNITARIO")).toDouble(), preco);
    }

    void stockLabel_data()
    {
        QTest::addColumn<double>("saldo");
        QTest::addColumn<QString>("texto"); // empty: hidden
        // The colour is a separate column because it does not follow the text: a low stock shows a
        // warning on white, while zero and negative stock also change the colour.
        QTest::addColumn<int>("cor");
        QTest::newRow("1,5") << 1.5 << QStringLiteral("Produto Com Estoque Minimo") << TColors::clWhite;
        QTest::newRow("0,5") << 0.5 << QStringLiteral("Produto Com Estoque Minimo") << TColors::clWhite;
        // Above the limit there is no warning; together with the 1.5 row this places the limit
        // between 1.5 and 2.5.
        QTest::newRow("2,5") << 2.5 << QString() << TColors::clWhite;
        QTest::newRow("0") << 0.0 << QStringLiteral("Produto Com Estoque Zerado") << 0xF0CAA6;
        QTest::newRow("-1") << -1.0 << QStringLiteral("Produto Com Estoque Negativo") << 0xF0CAA6;
    }
    void stockLabel()
    {
        QFETCH(double, saldo);
        QFETCH(QString, texto);
        QFETCH(int, cor);
        // arg() writes a double with a decimal point whatever the locale, which is what SQL needs.
        exec(QStringLiteral("UPDATE ACADPROD SET SALDO_ATU=%1 WHERE CODIGO=11").arg(saldo));
        auto w = abrir(12);
        // The previous product left a warning behind; the new one decides for itself.
        exec(QStringLiteral("UPDATE ACADPROD SET SALDO_ATU=0 WHERE CODIGO=10"));
        digitar(QStringLiteral("pic"));
        QVERIFY(w->LblEstoque->isVisible());
        // The search is emptied without leaving the field, so the second product is judged while
        // the label of the first, set to zero stock above, is still on screen.
        w->edtPesquisa->clear();
        digitar(QStringLiteral("past"));
        QCOMPARE(w->LblEstoque->isVisible(), !texto.isEmpty());
        if (!texto.isEmpty())
            QCOMPARE(w->LblEstoque->text(), texto);
        auto *grade = static_cast<TColunasGrade *>(w->dbgProdutos->model());
        QCOMPARE(grade->cor(1), cor);
        // The timer is only checked for running at one second; the ticks themselves are called
        // directly below, so the test neither waits nor depends on timing.
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 1000);
        // Each tick swaps red and teal on the warning labels.
        w->Timer1Timer();
        // The first tick gives red and the second teal, so the labels start from a state in which
        // red comes next.
        QCOMPARE(w->LblEstoque->palette().color(QPalette::WindowText), fromTColor(TColors::clRed));
        w->Timer1Timer();
        QCOMPARE(w->LblEstoque->palette().color(QPalette::WindowText), fromTColor(TColors::clTeal));
        QCOMPARE(w->lblPromocao->palette().color(QPalette::WindowText), fromTColor(TColors::clTeal));
    }

    void productSearchReadsAScreenfulAtATime()
    {
        // More products than several screenfuls, stored out of name order.
        exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 131) DO BEGIN "
                            "INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, PRECOVENDA_TELA, SALDO_ATU) "
                            "VALUES (1000 + :I, 'PRATO ' || LPAD(MOD(:I * 37, 131), 3, '0'), 1, 10, 5); "
                            "I = I + 1; END END"));
        // Codes are looked up by name because they do not follow it. As 131 is prime, I * 37 mod
        // 131 takes each value from 0 to 130 once: code 1000 is PRATO 000, but 1001 is PRATO 037.
        const auto codigo = [](const char *nome) {
            return scalar(
                       QStringLiteral("SELECT CODIGO FROM ACADPROD WHERE NOME='%1'").arg(QLatin1String(nome)))
                .toInt();
        };
        // Asks Firebird's monitoring table for the transactions of this connection. The one the
        // question itself runs in may be among them, so only the difference from semLista has a
        // meaning.
        const auto transacoes = [] {
            return scalar(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE "
                                         "MON$ATTACHMENT_ID=CURRENT_CONNECTION"))
                .toInt();
        };
        const int semLista = transacoes();
        TQuery &q = dtmBrelvin().qryProdutos;
        // Continues from an accepted product: quantity 1, waiter left at 000, past the note and
        // the add-on list, include. The focus checks catch a step lost while rows are still being
        // read.
        const auto incluir = [] {
            QCOMPARE(focado(), QStringLiteral("edtQuantidade"));
            digitar(QStringLiteral("1"));
            tecla(Qt::Key_Return);
            QCOMPARE(focado(), QStringLiteral("edtGarcom"));
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Return);
            tecla(Qt::Key_Return);
            QCOMPARE(focado(), QStringLiteral("btnAdicional"));
            tecla(Qt::Key_Return);
        };
        ScopedRecordingDialogs rec;
        {
            auto w = abrir(12);
            digitar(QStringLiteral("pra"));
            // 131 products match, but only the first 50 are read; the grid must report the same
            // number as the query.
            QCOMPARE(q.rowCount(), 50);
            QCOMPARE(w->dbgProdutos->model()->rowCount(), 50);
            // One transaction more than before the search: the open cursor needs it until the last
            // row has been read or the query is closed.
            QCOMPARE(transacoes(), semLista + 1); // the rows still to come

            // Included while the rest is still unread.
            tecla(Qt::Key_Return);
            incluir();
            QCOMPARE(daLinha(12, 1, QStringLiteral("COD_PRODUTO")).toInt(), codigo("PRATO 000"));
            // The include runs in a transaction of its own, which must be finished even though the
            // product list keeps its reading transaction open.
            QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());

            // Down from the search edit reads on, and so does moving down the grid, up to the last product.
            w->edtPesquisa->clear();
            digitar(QStringLiteral("pra"));
            // Each Down from the search field moves on by one product and takes the focus to the
            // grid, so the focus is set back every time. Fifty steps from PRATO 000 lead to PRATO
            // 050, the first row of the second batch.
            for (int i = 0; i < 50; ++i) {
                w->edtPesquisa->setFocus();
                tecla(Qt::Key_Down);
            }
            QCOMPARE(q.field(QStringLiteral("NOME")).asString(), QStringLiteral("PRATO 050"));
            // Stepping onto row 51 brought in a second batch of 50.
            QCOMPARE(q.rowCount(), 100);
            // From 050 to 130 takes 80 steps; the limit of 100 ends the loop if the last product
            // never comes, and the checks below then fail.
            for (int i = 0;
                 i < 100 && q.field(QStringLiteral("NOME")).asString() != QLatin1String("PRATO 130"); ++i)
                tecla(Qt::Key_Down);
            QCOMPARE(focado(), QStringLiteral("dbgProdutos"));
            QCOMPARE(q.field(QStringLiteral("NOME")).asString(), QStringLiteral("PRATO 130"));
            QCOMPARE(w->dbgProdutos->model()->rowCount(), 131);
            QCOMPARE(transacoes(), semLista); // the last row read ended it
            tecla(Qt::Key_Return);
            incluir();
            QCOMPARE(daLinha(12, 2, QStringLiteral("COD_PRODUTO")).toInt(), codigo("PRATO 130"));

            // Closing with rows still unread leaves no transaction behind.
            w->edtPesquisa->clear();
            // A new search gives a new unread remainder, so the window is closed in the state in
            // which a transaction is still open.
            digitar(QStringLiteral("pr"));
            QVERIFY(q.canFetchMore(QModelIndex()));
            tecla(Qt::Key_F1);
            QCOMPARE(w->result(), int(QDialog::Rejected));
            QCOMPARE(transacoes(), semLista);
        }
        // The product query belongs to the shared data module and outlives the window, so reading
        // on demand must be off again for whoever uses it next.
        QVERIFY(!q.fetchesOnDemand());
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
    }

    void arrowsFromSearchPaintNoStockAqua()
    {
        // Product 11 comes first by name among those beginning with P and is the one without
        // stock, so one Down and one Up are enough to leave it and come back.
        exec(QStringLiteral("UPDATE ACADPROD SET SALDO_ATU=0 WHERE CODIGO=11"));
        auto w = abrir(12);
        digitar(QStringLiteral("p"));
        QCOMPARE(dtmBrelvin().qryProdutos.field(QStringLiteral("CODIGO")).asInteger(), 11); // ordered by name
        // This single key both enters the grid and moves to the second row; it does not stop on
        // the first.
        tecla(Qt::Key_Down);
        QCOMPARE(focado(), QStringLiteral("dbgProdutos"));
        QCOMPARE(dtmBrelvin().qryProdutos.field(QStringLiteral("CODIGO")).asInteger(), 10);
        tecla(Qt::Key_Up);
        QCOMPARE(dtmBrelvin().qryProdutos.field(QStringLiteral("CODIGO")).asInteger(), 11);
        // While moving through the grid a product without stock is painted aqua, unlike the colour
        // stockLabel expects right after typing a search.
        QCOMPARE(static_cast<TColunasGrade *>(w->dbgProdutos->model())->cor(1), TColors::clAqua);
        // Escape gives up the selection: back to the search field, with its text cleared.
        tecla(Qt::Key_Escape);
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        QVERIFY(w->edtPesquisa->text().isEmpty());
    }

    void searchColumnsAndModes_data()
    {
        QTest::addColumn<Qt::Key>("campo");
        QTest::addColumn<int>("forma"); // 0 Inicio, 1 Meio, 2 Fim
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QList<int>>("achados");
        QTest::newRow("name begins") << Qt::Key_F5 << 0 << QStringLiteral("pa") << QList<int>{11};
        QTest::newRow("name contains") << Qt::Key_F5 << 1 << QStringLiteral("de") << QList<int>{11, 125};
        QTest::newRow("name ends") << Qt::Key_F5 << 2 << QStringLiteral("chapa") << QList<int>{10};
        QTest::newRow("name untrimmed") << Qt::Key_F5 << 1 << QStringLiteral("de ") << QList<int>{11, 125};
        // What the user types may hold the pattern's own wildcards; they keep matching as they always did.
        QTest::newRow("typed underscore") << Qt::Key_F5 << 0 << QStringLiteral("past_l") << QList<int>{11};
        QTest::newRow("typed percent") << Qt::Key_F5 << 0 << QStringLiteral("%carne") << QList<int>{11};
        QTest::newRow("code begins") << Qt::Key_F4 << 0 << QStringLiteral("12") << QList<int>{125};
        // For a code the letter is thrown away, so 1x0 searches for 10. Products 11 and 125 do not
        // begin with that.
        QTest::newRow("code drops letters") << Qt::Key_F4 << 0 << QStringLiteral("1x0") << QList<int>{10};
        QTest::newRow("bar code") << Qt::Key_F6 << 0 << QStringLiteral("7891000100118") << QList<int>{11};
        QTest::newRow("reference") << Qt::Key_F7 << 1 << QStringLiteral("arne") << QList<int>{10};
    }
    void searchColumnsAndModes()
    {
        QFETCH(Qt::Key, campo);
        QFETCH(int, forma);
        QFETCH(QString, texto);
        QFETCH(QList<int>, achados);
        auto w = abrir(12);
        // The option buttons are found by their captions, mnemonic sign included, so a changed
        // caption would leave the mode as it was and the rows for the other modes would fail.
        const QStringList formas = {QStringLiteral("&Inicio"), QStringLiteral("&Meio"), QStringLiteral("&Fim")};
        for (QRadioButton *r : w->RgpPesq->findChildren<QRadioButton *>())
            if (r->text() == formas[forma])
                r->click();
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        // The column key comes before the text because changing the column empties the search
        // field, see searchKeysAndBlanks.
        tecla(campo);
        digitar(texto);
        QList<int> codigos;
        const TQuery &q = dtmBrelvin().qryProdutos;
        for (int r = 0; r < q.recordCount(); ++r)
            codigos << q.value(r, QStringLiteral("CODIGO")).toInt();
        // Results are ordered by the program, not by code; sorting makes the comparison one of
        // content only.
        std::sort(codigos.begin(), codigos.end());
        QCOMPARE(codigos, achados);
    }

    void searchKeysAndBlanks()
    {
        auto w = abrir(12);
        QCOMPARE(w->campoPesquisa(), QStringLiteral("NOME"));
        QCOMPARE(w->Label_pesquisa->text(), QStringLiteral("Nome"));
        // Four presses of F2 from the name go once round the columns and end on the name again.
        const QStringList ordem = {QStringLiteral("COD_BARRA"), QStringLiteral("REFERENCIA"),
                                   QStringLiteral("CODIGO"), QStringLiteral("NOME")};
        for (const QString &c : ordem) {
            tecla(Qt::Key_F2);
            QCOMPARE(w->campoPesquisa(), c);
        }
        // The length allowed follows the column: 68 for the name and, further down, 7 for the
        // code.
        QCOMPARE(w->edtPesquisa->maxLength(), 68);
        digitar(QStringLiteral("   "));
        QVERIFY(!dtmBrelvin().qryProdutos.active()); // blanks search nothing
        // The key changes the column and also removes the blanks typed before, so no text of one
        // column is searched in another.
        tecla(Qt::Key_F4);
        QCOMPARE(w->Label_pesquisa->text(), QStringLiteral("Código"));
        QCOMPARE(w->edtPesquisa->maxLength(), 7);
        QVERIFY(w->edtPesquisa->text().isEmpty());
    }

    void badInputKeepsTheEntry()
    {
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        // Nothing found.
        digitar(QStringLiteral("lasanha"));
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Nenhum Produto Selecionado")});
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        // The quantity opens only once a product has been accepted, so a refused search offers
        // nothing to fill in.
        QVERIFY(!w->edtQuantidade->isEnabled());

        // An add-on is not a line.
        rec->clear();
        w->edtPesquisa->clear();
        digitar(QStringLiteral("bacon"));
        tecla(Qt::Key_Return);
        // The refusal names the code of the product found and, unlike the empty search above, also
        // clears the text.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Produto : 50 Esta como Adicional")});
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        QVERIFY(w->edtPesquisa->text().isEmpty());

        // Quantity 0.
        rec->clear();
        digitar(QStringLiteral("pic"));
        tecla(Qt::Key_Return);
        // The second Enter leaves the quantity at its initial 0,000, which is refused with the
        // focus staying in the field.
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Quantidade invalida")});
        QCOMPARE(focado(), QStringLiteral("edtQuantidade"));

        // Unknown waiter; then a known one goes on to the note.
        rec->clear();
        digitar(QStringLiteral("2"));
        tecla(Qt::Key_Return);
        QCOMPARE(focado(), QStringLiteral("edtGarcom"));
        // Only waiter 7 exists in the test data.
        digitar(QStringLiteral("99"));
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Graçon / Atendente não cadastrado")});
        QCOMPARE(focado(), QStringLiteral("edtGarcom"));
        // Typed straight after the refusal with no clearing, and found as 7, so the refused number
        // is replaced and not continued.
        digitar(QStringLiteral("7"));
        tecla(Qt::Key_Return);
        QCOMPARE(w->lblGarcom->text(), QStringLiteral("JOANA"));
        QCOMPARE(focado(), QStringLiteral("mmObservacao"));
        // Counted since the last clear(): the unknown waiter is the only complaint, and the known
        // one adds none.
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Warning);

        // Back out step by step: note -> waiter -> quantity -> search.
        tecla(Qt::Key_Escape);
        QCOMPARE(focado(), QStringLiteral("edtGarcom"));
        tecla(Qt::Key_Escape);
        QCOMPARE(focado(), QStringLiteral("edtQuantidade"));
        tecla(Qt::Key_Escape);
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        // Going back past the quantity disables it again, so the next line starts with a product.
        QVERIFY(!w->edtQuantidade->isEnabled());
        QCOMPARE(linhas(12), 0);
    }

    void waiterPickList()
    {
        ScopedRecordingDialogs rec;
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (15, 'MARCOS')"));
        // Takes the place of the waiter list: it moves the shared waiter query to code 15, as a
        // choice would, and returns the code. The name shown later comes from ACADVEND.
        ScopedWindowOverride lista(QStringLiteral("TfrmConsGarcon"), [](QWidget *, const QVariantMap &, QVariantMap *out) {
            dtmBrelvin().GetVendedorByField(QStringLiteral("CODIGO"), QStringLiteral("15"));
            out->insert(QStringLiteral("CODIGO"), 15);
            return int(QDialog::Accepted);
        });
        auto w = abrir(12);
        digitar(QStringLiteral("pic"));
        tecla(Qt::Key_Return);
        digitar(QStringLiteral("1"));
        tecla(Qt::Key_Return);
        // In the waiter field F3 opens the list; on the include button the same key includes the
        // line, as failedIncludeRollsBackAndKeepsTheEntry uses it.
        tecla(Qt::Key_F3);
        QCOMPARE(w->edtGarcom->text(), QStringLiteral("015"));
        QCOMPARE(w->lblGarcom->text(), QStringLiteral("MARCOS"));
        // The waiter chosen from the list still passes the ordinary check on Enter; the other keys
        // pass the note and the add-ons and include the line.
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        QCOMPARE(daLinha(12, 1, QStringLiteral("GARCOM")).toInt(), 15);
        QVERIFY(rec->shown.isEmpty());
    }

    void addOnsWrittenPerLine()
    {
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        // The add-on list is in name order: BACON EXTRA, CHEDDAR EXTRA.
        lancar(QStringLiteral("pic"), QStringLiteral("3"), QStringLiteral("7"), QString(), {1, 2});
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.setSql(QStringLiteral("SELECT SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, VLR_UNITARIO, VLR_TOTAL "
                                "FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=12 ORDER BY COD_PROD_ADICIONAL"));
        q.open();
        QCOMPARE(q.recordCount(), 2);
        // SEQ_PROD is the number of the line the add-on belongs to, so the pair of table and line
        // number links the two tables.
        QCOMPARE(q.value(0, QStringLiteral("SEQ_PROD")).toInt(), 1);
        QCOMPARE(q.value(0, QStringLiteral("COD_PROD_ADICIONAL")).toInt(), 50);
        QCOMPARE(q.value(0, QStringLiteral("QUANTIDADE")).toDouble(), 1.0);
        QCOMPARE(q.value(0, QStringLiteral("VLR_UNITARIO")).toDouble(), 2.5);
        QCOMPARE(q.value(1, QStringLiteral("QUANTIDADE")).toDouble(), 2.0);
        QCOMPARE(q.value(1, QStringLiteral("VLR_UNITARIO")).toDouble(), 3.0);
        // 3 x 89,90 + 2,50 + 6,00
        QCOMPARE(daLinha(12, 1, QStringLiteral("VLR_ADICIONAL")).toDouble(), 8.5);
        // Add-ons are charged once per line and not once per portion: 269.70 + 8.50 = 278.20,
        // where three times the add-ons would have made 295.20.
        QCOMPARE(scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=12")).toDouble(), 278.2);
        QCOMPARE(w->lbTot->text(), QStringLiteral("R$ 278,20"));
        // The add-on quantities are emptied with the include; left in place they would go into the
        // next line too.
        QCOMPARE(w->FDMemTable1->recordCount(), 0);

        // A line without add-ons writes none.
        lancar(QStringLiteral("suco"), QStringLiteral("1"), QStringLiteral("7"), QString(), {0, 0});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL WHERE SEQ_PROD=2")).toInt(), 0);

        // Clicking a stored line shows its add-ons, read-only; a line without any shows an empty list.
        auto clicar = [&](int row, int col) {
            const QRect r = w->DbgItem->visualRect(w->DbgItem->model()->index(row, col));
            QTest::mouseClick(w->DbgItem->viewport(), Qt::LeftButton, {}, r.center());
        };
        clicar(0, 3);
        QCOMPARE(w->FDMemTable1->recordCount(), 2);
        QCOMPARE(w->FDMemTable1->value(1, QStringLiteral("NOMEADICIONAL")).toString(), QStringLiteral("CHEDDAR EXTRA"));
        // The value shown is quantity times unit price, 2 x 3.00.
        QCOMPARE(w->FDMemTable1->value(1, QStringLiteral("VALORADICIONAL")).toDouble(), 6.0);
        QVERIFY(!w->dbgParcela->isEnabled());
        clicar(1, 3);
        QCOMPARE(w->FDMemTable1->recordCount(), 0);
    }

    void marksAndNotes()
    {
        ScopedRecordingDialogs rec;
        // Both lines are stored with an empty print mark, so the ticks found after opening can
        // only come from the window.
        for (int seq = 1; seq <= 2; ++seq)
            exec(QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                                "VLR_UNITARIO, NOME, GARCOM, OBSERVACAO, IMPRIMIR) VALUES (12, %1, 10, 1, 89.9, "
                                "'PICANHA NA CHAPA', 7, 'AO PONTO\r\n', '')")
                     .arg(seq));
        auto w = abrir(12);
        // Opening ticks every line, printed or not.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE IMPRIMIR='S'")).toInt(), 2);
        QVERIFY(w->DbgItem->isVisible());

        // F11 switches all lines together: everything is ticked now, so the first press clears
        // them and the second ticks them again.
        tecla(Qt::Key_F11);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE IMPRIMIR='S'")).toInt(), 0);
        tecla(Qt::Key_F11);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE IMPRIMIR='S'")).toInt(), 2);

        auto clicar = [&](int row, int col) {
            const QRect r = w->DbgItem->visualRect(w->DbgItem->model()->index(row, col));
            QTest::mouseClick(w->DbgItem->viewport(), Qt::LeftButton, {}, r.center());
        };
        w->DbgItem->setFocus();
        tecla(Qt::Key_Escape);
        QVERIFY(w->isVisible()); // Esc in the line grid moves on, it does not close the window
        clicar(0, 0); // "IMP" of line 1
        QCOMPARE(daLinha(12, 1, QStringLiteral("IMPRIMIR")).toString(), QString());
        // The window's copy of the current line has to follow the database, as the click on OBS
        // below depends on the mark.
        QVERIFY(!w->MesaItem.bImprimir);

        // "OBS" of the unticked line opens nothing.
        bool abriu = false;
        QTimer::singleShot(0, [&] {
            if (auto *d = qobject_cast<TObsItemBar *>(QApplication::activeModalWidget())) {
                abriu = true;
                d->reject();
            }
        });
        clicar(0, 1);
        // Nothing modal opens, so no event loop has run the timer yet. Waiting lets it look for
        // the window before the check, and keeps it from firing during the next click.
        QTest::qWait(10);
        QVERIFY(!abriu);

        // "OBS" of the ticked line edits its note: two lines, each ended by CR LF.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TObsItemBar *>(QApplication::activeModalWidget());
            // If the window did not open, abriu stays false and the check after the click fails.
            if (!d)
                return;
            abriu = true;
            QCOMPARE(d->windowTitle(), QStringLiteral("ObsItemBar"));
            // The CR LF that ends the stored note is not shown as an empty last line.
            QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("AO PONTO"));
            d->Memo1->selectAll();
            QTest::keyClicks(d->Memo1, QStringLiteral("Sem cebola"));
            QTest::keyClick(d->Memo1, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(d->Memo1, QStringLiteral("molho a parte"));
            d->BitBtn1->click();
        });
        // The timer was set first because this click does not return until the note window has
        // closed; the callback runs inside that window's event loop.
        clicar(1, 1);
        QVERIFY(abriu);
        QCOMPARE(daLinha(12, 2, QStringLiteral("OBSERVACAO")).toString(),
                 QStringLiteral("Sem cebola\r\nmolho a parte\r\n"));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());

        // "Imprimir" hands the table to the production tickets.
        QVariantMap visto;
        ScopedWindowOverride tickets(QStringLiteral("TfrmImprimirItens"), [&](QWidget *, const QVariantMap &in, QVariantMap *) {
            visto = in;
            return int(QDialog::Accepted);
        });
        w->btnImprimir->click();
        // Compared as a whole map: the table number is the only thing handed over.
        QCOMPARE(visto, (QVariantMap{{QStringLiteral("iCodMesa"), 12}}));
    }

    void noteHelpers_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("nota");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("one line") << QStringLiteral("A") << QStringLiteral("A\r\n");
        QTest::newRow("two lines") << QStringLiteral("A\nB") << QStringLiteral("A\r\nB\r\n");
        // An empty line inside the note keeps its own CR LF, so the gap is still there when the
        // note is read back.
        QTest::newRow("blank middle line") << QStringLiteral("A\n\nB") << QStringLiteral("A\r\n\r\nB\r\n");
    }
    void noteHelpers()
    {
        QFETCH(QString, texto);
        QFETCH(QString, nota);
        QCOMPARE(LinhasDaNota(texto), nota);
        // Reading a stored note into the editor and storing it unchanged must give the same bytes;
        // otherwise each edit would add or lose a line end.
        QCOMPARE(LinhasDaNota(NotaParaTexto(nota)), nota);
    }

    // The note of a stored line holds what its column takes, counted as stored: characters (an emoji is one)
    // and a CR LF after every line. A longer one is refused in Portuguese, and kept in the editor to be cut.
    void storedLineNoteLength_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("tamanho"); // as stored; above 4000 refused
        // One line of 3998 characters plus its CR LF is exactly 4000, the longest that fits; the
        // next row is one over.
        QTest::newRow("3998 characters") << QString(3998, u'A') << 4000;
        QTest::newRow("3999 characters") << QString(3999, u'A') << 4001;
        QTest::newRow("4000 characters") << QString(4000, u'A') << 4002;
        // Each short line takes 3 as stored, one letter and CR LF: 1333 x 3 = 3999, then AB and
        // its CR LF make 4003, although the text as typed has only 2668 characters.
        QTest::newRow("short lines whose breaks pass the limit")
            << QStringLiteral("A\n").repeated(1333) + QStringLiteral("AB") << 4003;
        // In a QString each emoji takes two units, so size() would say 7996. Counted as characters
        // it is 3998 + 2 = 4000 and fits.
        QTest::newRow("3998 emoji") << QStringLiteral("\U0001F600").repeated(3998) << 4000;
    }
    void storedLineNoteLength()
    {
        QFETCH(QString, texto);
        QFETCH(int, tamanho);
        exec(QStringLiteral(
            "INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
            "VLR_UNITARIO, OBSERVACAO, IMPRIMIR) VALUES (12, 1, 10, 1, 89.9, 'AO PONTO', 'S')"));
        ScopedRecordingDialogs rec;
        TObsItemBar nota;
        // The note window is used on its own here: table and line number are all it needs to find
        // the line, and show() instead of exec() lets the test call the button's handler directly.
        nota.iCod = 12;
        nota.iSeq = 1;
        nota.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nota));
        nota.Memo1->setPlainText(texto);
        nota.BitBtn1Click();
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        if (tamanho <= kTamanhoNota) {
            QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'\n')));
            QCOMPARE(nota.result(), int(QDialog::Accepted));
            QCOMPARE(daLinha(12, 1, QStringLiteral("OBSERVACAO")).toString(), LinhasDaNota(texto));
            return;
        }
        // The number in the message is the length as stored, line ends included, not the length of
        // the text in the editor.
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Observação muito longa: %1 caracteres, o máximo é "
                                            "4000 (cada quebra de linha conta como 2). Encurte o "
                                            "texto para gravar.")
                                 .arg(tamanho)});
        QVERIFY(nota.isVisible());
        QCOMPARE(nota.Memo1->toPlainText(), texto);
        QCOMPARE(daLinha(12, 1, QStringLiteral("OBSERVACAO")).toString(), QStringLiteral("AO PONTO"));
    }

    // After "Quantidade invalida" the quantity is selected, however the field was left: the digits typed
    // next replace "0,000", which would take no further digit.
    void refusedQuantityIsSelected_data()
    {
        QTest::addColumn<QString>("saida");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Tab") << "tab";
        QTest::newRow("click on the search") << "clique";
    }
    void refusedQuantityIsSelected()
    {
        QFETCH(QString, saida);
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        digitar(QStringLiteral("pic"));
        tecla(Qt::Key_Return);
        QCOMPARE(focado(), QStringLiteral("edtQuantidade"));
        QCOMPARE(w->edtQuantidade->text(), QStringLiteral("0,000"));
        // The three ways out take different paths through the window, by key handler, tab order
        // and mouse, and all must end in the same check.
        if (saida == QLatin1String("enter"))
            tecla(Qt::Key_Return);
        else if (saida == QLatin1String("tab"))
            tecla(Qt::Key_Tab);
        else
            clicar(w->edtPesquisa);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Quantidade invalida")});
        // The focus may come back only after pending events have run, so focus and selection are
        // awaited and not read once.
        QTRY_COMPARE(focado(), QStringLiteral("edtQuantidade"));
        QTRY_COMPARE(w->edtQuantidade->selectedText(), QStringLiteral("0,000"));
        digitar(QStringLiteral("1"));
        QCOMPARE(w->edtQuantidade->text(), QStringLiteral("1"));
        tecla(Qt::Key_Return);
        QCOMPARE(focado(), QStringLiteral("edtGarcom"));
        // Still the one message from before: the new quantity was accepted on the way to the
        // waiter.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Quantidade invalida")});
    }

    // A statement of the include fails: nothing of the line stays, no transaction is left open, the database's
    // text reaches the user and the entry is still there to include again.
    void failedIncludeRollsBackAndKeepsTheEntry()
    {
        ScopedRecordingDialogs rec;
        exec(QStringLiteral("CREATE EXCEPTION E_TESTE 'adicional recusado'"));
        // The trigger refuses the add-on and not the line itself, so the include fails on a
        // statement other than the line's insert, and the rollback has to cover both tables and
        // the table's row.
        exec(QStringLiteral("CREATE TRIGGER T_TESTE FOR MESA2_ITEM_ADICIONAL BEFORE INSERT AS "
                            "BEGIN EXCEPTION E_TESTE; END"));
        auto w = abrir(12);
        // One add-on is needed, since without it the trigger would never fire.
        lancar(QStringLiteral("pic"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("x"), {1});
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        QVERIFY2(rec->last().contains(QStringLiteral("adicional recusado")), qPrintable(rec->last()));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(linhas(12), 0);
        // The change of status to E is undone too; a table without lines must not look occupied.
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=12")).toString(), QStringLiteral("R"));
        QCOMPARE(focado(), QStringLiteral("btnAdicional"));
        QCOMPARE(w->FDMemTable1->value(0, QStringLiteral("QUANTIDADE")).toDouble(), 1.0);

        // With the cause removed, F3 on the include button repeats the entry as it stands, with
        // nothing typed again.
        exec(QStringLiteral("DROP TRIGGER T_TESTE"));
        rec->clear();
        tecla(Qt::Key_F3);
        QVERIFY(rec->shown.isEmpty());
        QCOMPARE(linhas(12), 1);
        QCOMPARE(daLinha(12, 1, QStringLiteral("OBSERVACAO")).toString(), QStringLiteral("X\r\n"));
        // Exactly one row, so the failed attempt left no add-on behind.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL")).toInt(), 1);
    }

    // Another workstation works on the same table while this one includes: this one waits, is refused and
    // runs its whole include again, so both workstations' work stays and the user is told of nothing.
    void concurrentIncludeRunsAgain_data()
    {
        QTest::addColumn<int>("mesa");
        QTest::addColumn<QStringList>("outra");
        QTest::addColumn<int>("linhasDepois");
        // Also takes number 1, the number this window would give its own line, so the two collide.
        // The table number is filled in for each row.
        const QString lancaSuco = QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, "
                                                 "COD_PRODUTO, QUANTIDADE, VLR_UNITARIO, NOME, GARCOM, "
                                                 "IMPRIMIR) VALUES (%1, 1, 125, 1, 7, 'SUCO', 7, '')");
        QTest::newRow("same line number, table")
            << 12
            << QStringList{QStringLiteral("UPDATE MESA2 SET STATUS='E', GARCOM=7 WHERE CODIGO=12"),
                           lancaSuco.arg(12)}
            << 2;
        QTest::newRow("same line number, delivery") << 905 << QStringList{lancaSuco.arg(905)} << 2;
        // The row claim and the line go through; the tick of every line meets the other's change of a mark.
        QTest::newRow("a mark changed, table")
            << 12 << QStringList{QStringLiteral("UPDATE MESA_ITEM2 SET IMPRIMIR='' WHERE CODIGO_MESA=12")}
            << 2;
        QTest::newRow("a mark changed, delivery")
            << 905 << QStringList{QStringLiteral("UPDATE MESA_ITEM2 SET IMPRIMIR='' WHERE CODIGO_MESA=905")}
            << 2;
    }
    void concurrentIncludeRunsAgain()
    {
        QFETCH(int, mesa);
        QFETCH(QStringList, outra);
        QFETCH(int, linhasDepois);
        if (mesa != 12)
            exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (%1, 'D')").arg(mesa));
        // Changing a mark needs a line to change, so it is stored beforehand. When the other
        // workstation adds the line itself, the table starts empty; both ways end with two lines.
        const bool temLinha = outra.first().startsWith(QLatin1String("UPDATE MESA_ITEM2"));
        if (temLinha)
            linhaGravada(mesa, 1, 125, QStringLiteral("S"));
        ScopedRecordingDialogs rec;
        auto w = abrir(mesa);
        preencher(QStringLiteral("pic"), QStringLiteral("1"), QString());
        {
            // Commits while this workstation waits on the row it holds.
            OtherWorkstation estacao(outra, 400);
            // The other workstation holds its change for 400 ms, so this include starts while that
            // is uncommitted and has to wait. The block ends the other side's work before the
            // results are read.
            tecla(Qt::Key_Return);
        }

        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
        QCOMPARE(linhas(mesa), linhasDepois);
        // The other workstation committed first and keeps number 1; the repeated include looks for
        // the number again and takes 2.
        QCOMPARE(daLinha(mesa, 1, QStringLiteral("COD_PRODUTO")).toInt(), 125);
        QCOMPARE(daLinha(mesa, 2, QStringLiteral("COD_PRODUTO")).toInt(), 10);
        // Including ticks every line of the table, so the mark the other workstation removed is
        // set again by the second run.
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=%1 AND IMPRIMIR='S'")
                       .arg(mesa))
                .toInt(),
            linhasDepois);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        // The entry is over: nothing invites launching the line again.
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        QVERIFY(!w->btnAdicional->isEnabled());
        QCOMPARE(dtmBrelvin().qryMesaItem.recordCount(), linhasDepois);
    }

    // The entry reaches the include with another product current in the result list (the user searched again
    // while the waiter step waited) or with a product the back office has made an add-on since it was
    // accepted: the line is the accepted product's, and an add-on is never a line.
    void includeWritesTheProductChecked_data()
    {
        QTest::addColumn<bool>("reagrupado");
        QTest::newRow("searched again, waiter clicked") << false;
        QTest::newRow("made an add-on meanwhile") << true;
    }
    void includeWritesTheProductChecked()
    {
        QFETCH(bool, reagrupado);
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        digitar(QStringLiteral("pic"));
        tecla(Qt::Key_Return);
        digitar(QStringLiteral("1"));
        tecla(Qt::Key_Return);
        QCOMPARE(focado(), QStringLiteral("edtGarcom"));
        // The group changes after the product was accepted with Enter, so only a check made at the
        // include itself can notice it.
        if (reagrupado)
            exec(QStringLiteral("UPDATE ACADPROD SET GRUPO=2 WHERE CODIGO=10"));
        clicar(w->edtPesquisa);
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        w->edtPesquisa->clear();
        digitar(QStringLiteral("bacon"));
        // The shared product query now stands on the bacon. An include that took the product from
        // there would write 50, so the accepted one must have been kept apart.
        QCOMPARE(dtmBrelvin().qryProdutos.field(QStringLiteral("CODIGO")).asInteger(), 50);
        clicar(w->edtGarcom);
        QCOMPARE(focado(), QStringLiteral("edtGarcom"));
        // Waiter, note and add-on list are passed unchanged.
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        tecla(Qt::Key_Return);
        QCOMPARE(focado(), QStringLiteral("btnAdicional"));
        tecla(Qt::Key_Return);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        if (!reagrupado) {
            QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
            QCOMPARE(linhas(12), 1);
            QCOMPARE(daLinha(12, 1, QStringLiteral("COD_PRODUTO")).toInt(), 10);
            QCOMPARE(daLinha(12, 1, QStringLiteral("NOME")).toString(), QStringLiteral("PICANHA NA CHAPA"));
            QCOMPARE(daLinha(12, 1, QStringLiteral("VLR_UNITARIO")).toDouble(), 89.9);
            return;
        }
        // The refusal names product 10, the one accepted, and not 50, the one current in the list.
        // Nothing is written and the table keeps its status.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Produto : 10 Esta como Adicional")});
        QCOMPARE(linhas(12), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=12")).toString(),
                 QStringLiteral("R"));
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        QVERIFY(!w->btnAdicional->isEnabled());
        // The entry has been dropped together with the refusal, so the include key finds nothing
        // left to write.
        tecla(Qt::Key_F3);
        QCOMPARE(linhas(12), 0);
    }

    // The table (or delivery) was closed on another workstation while this one was taking the order: the line
    // is not left behind on the number, the user is told, and the entry closes.
    void includeOnATableClosedElsewhere_data()
    {
        QTest::addColumn<int>("mesa");
        // With 400 the deletion is still uncommitted when Enter is pressed, so the include has to
        // wait for the row and then finds it gone.
        QTest::addColumn<int>("segurarMs"); // 0: closed before the include; else while the include waits
        QTest::addColumn<QString>("mensagem");
        // The names follow the number rule: a padded Mesa/Comanda for 12 and Entrega for 905. The
        // carriage return after the number is part of the text compared.
        const QString mesa =
            QStringLiteral("Mesa/Comanda: 012\rfoi fechada em outro terminal. O quadro será atualizado.");
        const QString entrega =
            QStringLiteral("Entrega: 905\rfoi fechada em outro terminal. O quadro será atualizado.");
        QTest::newRow("table, closed before") << 12 << 0 << mesa;
        QTest::newRow("table, closed meanwhile") << 12 << 400 << mesa;
        QTest::newRow("delivery, closed before") << 905 << 0 << entrega;
        QTest::newRow("delivery, closed meanwhile") << 905 << 400 << entrega;
    }
    void includeOnATableClosedElsewhere()
    {
        QFETCH(int, mesa);
        QFETCH(int, segurarMs);
        QFETCH(QString, mensagem);
        if (mesa != 12)
            exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS) VALUES (%1, 'D')").arg(mesa));
        ScopedRecordingDialogs rec;
        auto w = abrir(mesa);
        // The add-on gives the include something to write in a second table, so the checks below
        // cover both.
        preencher(QStringLiteral("pic"), QStringLiteral("1"), QString(), QString(), {1}); // one add-on
        {
            OtherWorkstation fecha({QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=%1").arg(mesa)},
                                   segurarMs);
            tecla(Qt::Key_Return);
        }
        QCOMPARE(rec->texts(), QStringList{mensagem});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Warning);
        QCOMPARE(linhas(mesa), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL")).toInt(), 0);
        // For delivery 905 the count is 1 because table 12 from init() is still there. In both
        // cases the closed number must not be created again by the include.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2")).toInt(), mesa == 12 ? 0 : 1);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QVERIFY(!w->isVisible());
        // The window closes as Rejected, since no line was included, and yet reports a change so
        // that the caller reads the tables again.
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QVERIFY(w->bAlterado); // the board behind is rebuilt
    }

    // F10 on a line that another workstation deleted first: no success is claimed for it.
    void deleteLostToAnotherWorkstation_data()
    {
        QTest::addColumn<int>("segurarMs"); // 0: deleted before F10; else while F10 waits
        QTest::newRow("deleted before") << 0;
        QTest::newRow("deleted meanwhile") << 400;
    }
    void deleteLostToAnotherWorkstation()
    {
        QFETCH(int, segurarMs);
        ScopedRecordingDialogs rec;
        for (int seq = 1; seq <= 3; ++seq)
            linhaGravada(12, seq, 10);
        exec(QStringLiteral(
            "INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, "
            "VLR_UNITARIO) VALUES (12, 3, 50, 1, 2.5)"));
        auto w = abrir(12);
        // The cursor starts on the newest line, the one the other workstation is about to delete.
        QCOMPARE(dtmBrelvin().qryMesaItem.field(QStringLiteral("SEQ_PRODUTO")).asInteger(), 3);
        {
            // Removes line and add-on in one go, as deleting from a window would. With 0 it is
            // finished before F10; with 400 the F10 meets the uncommitted deletion and waits.
            OtherWorkstation apaga(
                {QStringLiteral("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=12 AND SEQ_PRODUTO=3"),
                 QStringLiteral("DELETE FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=12 AND SEQ_PROD=3")},
                segurarMs);
            tecla(Qt::Key_F10);
        }
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Item já foi excluído em outro terminal.")});
        QCOMPARE(linhas(12), 2);
        QCOMPARE(dtmBrelvin().qryMesaItem.recordCount(), 2);
        // Two lines of 10.00 are left: the grid and the total are read again even though this
        // window deleted nothing.
        QCOMPARE(w->lbTot->text(), QStringLiteral("R$ 20,00"));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());

        // The next F10 deletes a line that is there, and says so.
        rec->clear();
        tecla(Qt::Key_F10);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Item Excluido com sucesso")});
        QCOMPARE(linhas(12), 1);
    }

    // Ticking a line, or writing its note, when another workstation has deleted it meanwhile: the user is told
    // and nothing is written.
    void markOrNoteOfALineDeletedElsewhere()
    {
        ScopedRecordingDialogs rec;
        linhaGravada(12, 1, 10);
        linhaGravada(12, 2, 11);
        auto w = abrir(12);
        // A temporary object without a holding time: the deletion is complete at the end of this
        // statement, while the window still shows both lines.
        OtherWorkstation({QStringLiteral("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=12 AND SEQ_PRODUTO=1")});
        clicarLinha(w.get(), 0, 0);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Item já foi excluído em outro terminal.")});
        // The refused tick also refreshes the grid, so the deleted line disappears from it.
        QCOMPARE(dtmBrelvin().qryMesaItem.recordCount(), 1);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());

        rec->clear();
        int resultado = -1;
        // Registered before the click because the note window is modal. The line is deleted while
        // that window is open, so the check must happen when the note is written and not just when
        // it is opened.
        quandoModal("TObsItemBar", [&](QWidget *janela) {
            auto *nota = static_cast<TObsItemBar *>(janela);
            OtherWorkstation(
                {QStringLiteral("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=12 AND SEQ_PRODUTO=2")});
            QTest::keyClicks(nota->Memo1, QStringLiteral("sem gelo"));
            nota->BitBtn1->click();
            // The result is read here, while the note window still exists; the initial -1 would
            // show that the callback never ran.
            resultado = nota->result();
        });
        clicarLinha(w.get(), 0, 1);
        QCOMPARE(resultado, int(QDialog::Rejected));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Item já foi excluído em outro terminal.")});
        QCOMPARE(linhas(12), 0);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    // Focus that comes back to the window from a message box or the note window is no step of the user's.
    void focusComingBackFromAnotherWindow()
    {
        linhaGravada(12, 1, 10);
        linhaGravada(12, 2, 11);
        exec(QStringLiteral(
            "INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, "
            "VLR_UNITARIO) VALUES (12, 1, 50, 1, 2.5)"));
        // Recorded messages open no window and so never move the focus; this test needs real
        // message boxes. The guard puts the previous dialogs back on every way out, a failed check
        // included.
        std::unique_ptr<Dialogs> anterior = setDialogs(std::make_unique<MessageBoxDialogs>());
        auto volta = qScopeGuard([&] { setDialogs(std::move(anterior)); });
        auto w = abrir(12);

        // Opening the note of a line keeps the line's add-ons on show.
        clicarLinha(w.get(), 0, 3);
        QCOMPARE(w->FDMemTable1->recordCount(), 1);
        // Starts at -1, so a note window that never opened cannot be taken for an empty add-on
        // list.
        int adicionaisComANota = -1;
        quandoModal("TObsItemBar", [&](QWidget *nota) {
            adicionaisComANota = w->FDMemTable1->recordCount();
            static_cast<TObsItemBar *>(nota)->reject();
        });
        clicarLinha(w.get(), 0, 1);
        QCOMPARE(adicionaisComANota, 1);
        // The return of the focus is the moment being tested: it must not count as entering the
        // field again, which would clear the add-ons shown.
        devolverTeclado(w.get());
        QCOMPARE(w->FDMemTable1->recordCount(), 1);

        // After "Nenhum Produto Selecionado" the line grid and its buttons stay away.
        w->edtPesquisa->setFocus();
        QString texto;
        quandoModal([&](QWidget *caixa) { texto = static_cast<QMessageBox *>(caixa)->text(); });
        digitar(QStringLiteral("lasanha"));
        tecla(Qt::Key_Return);
        QCOMPARE(texto, QStringLiteral("Nenhum Produto Selecionado"));
        devolverTeclado(w.get());
        QCOMPARE(focado(), QStringLiteral("edtPesquisa"));
        QVERIFY(!w->DbgItem->isVisible());
        QVERIFY(!w->btnExcluirTodosItens->isEnabled());
        // With the line grid hidden F10 has no line to act on; both stored lines must survive it.
        tecla(Qt::Key_F10);
        QCOMPARE(linhas(12), 2);
    }

    // A field check runs however the focus leaves the field, not only on Enter.
    void checksOnLeavingByMouse()
    {
        ScopedRecordingDialogs rec;
        auto w = abrir(12);
        digitar(QStringLiteral("pic"));
        tecla(Qt::Key_Return);
        // Leaving with the quantity still at 0,000 brings the same refusal as Enter, and the focus
        // returns to the quantity instead of staying where the click went.
        clicar(w->edtPesquisa);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Quantidade invalida")});
        QCOMPARE(focado(), QStringLiteral("edtQuantidade"));

        rec->clear();
        w->edtQuantidade->clear();
        digitar(QStringLiteral("1"));
        tecla(Qt::Key_Return);
        digitar(QStringLiteral("99"));
        // The waiter field is left with an unknown number, so the click is refused in the same
        // way.
        clicar(w->edtPesquisa);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Graçon / Atendente não cadastrado")});
        QCOMPARE(focado(), QStringLiteral("edtGarcom"));
    }

    void openedByName()
    {
        ScopedRecordingDialogs rec;
        exec(QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                            "VLR_UNITARIO, NOME, GARCOM) VALUES (12, 1, 10, 1, 89.9, 'PICANHA NA CHAPA', 7)"));
        QString titulo, garcom, total;
        // Opening by name blocks until the window closes, so the callback is queued first and runs
        // inside the modal loop. It copies the texts out because the window cannot be relied on
        // after the call.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TfrmPesquisaProdutos *>(QApplication::activeModalWidget());
            if (!d)
                return;
            titulo = d->lblNrMesa->text();
            garcom = d->edtGarcom->text();
            total = d->lbTot->text();
            // F1 goes to the focus widget, which exists only once the window is active.
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        });
        QVariantMap saida;
        // The input map is keyed by field names: the table number, the waiter and the total are
        // handed over by the caller and must appear in the window as given.
        const int r = WindowOpener::open(QStringLiteral("TfrmPesquisaProdutos"), nullptr,
                                         {{QStringLiteral("iCodMesa"), 12},
                                          {QStringLiteral("edtGarcom"), QStringLiteral("007")},
                                          {QStringLiteral("lbTot"), QStringLiteral("R$ 89,90")}},
                                         &saida);
        QCOMPARE(r, int(QDialog::Rejected));
        QCOMPARE(titulo, QStringLiteral("Mesa 012"));
        QCOMPARE(garcom, QStringLiteral("007"));
        QCOMPARE(total, QStringLiteral("R$ 89,90"));
        // Nothing was included or deleted, so the caller is told that there is no need to read the
        // tables again.
        QCOMPARE(saida.value(QStringLiteral("bAlterado")).toBool(), false);
    }

private:
    static void edtClear(TfrmPesquisaProdutos *w) { w->edtPesquisa->clear(); }
};

QTEST_MAIN(TstOrders)
#include "tst_orders.moc"
