/*
 * Drives the checkout window with simulated keys and clicks and checks what the cashier sees and
 * what gets recorded. Before each data row the database is opened afresh and filled with the
 * payment types; a test then adds its own bill and customer and opens the window through Janela.
 * Janela walks the focus from the customer code through the adjustments to the payment grid, so
 * its helpers have to be called in that order. Messages are collected by a recorder instead of
 * blocking, and recording the sale goes through a hook that a test replaces. Checks read the
 * widgets, the window's temporary instalments and, where a sale is really written, the tables.
 */
#include "checkoutglobais.h"
#include "checkoutwindows.h"
#include "clock.h"
#include "modal.h"
#include "recordingdialogs.h"
#include "tablerows.h"
#include "tcolor.h"
#include "testdb.h"
#include "untFinalizarMesa.h"
#include "untGlobais.h"
#include "untImpressorasFD.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <functional>

using TestDb::exec;
using TestDb::scalar;

// QCOMPARE inside a void helper of a struct.
#define QCOMPARE_EQ_VOID(a, b)                                                                               \
    do {                                                                                                     \
        if (!QTest::qCompare(a, b, #a, #b, __FILE__, __LINE__)) return;                                      \
    } while (false)

namespace {

// The day every test runs on, because initTestCase() fixes the application clock to it. Overdue
// cases count back from here: 31 days earlier is 2026-11-14. Literal due dates elsewhere, such as
// 2026-12-20, are only early or late relative to this day, so moving it changes what they test.
const QDate kHoje(2026, 12, 15);

// A table or delivery with a stored total (the order lines' triggers are not needed for the checkout).
void mesa(int codigo, double total, const QString &cliente = QStringLiteral("NULL"), int garcom = 0)
{
    // The customer goes in as bare SQL text, which is why the default is the word NULL and callers
    // pass a code as a string such as "5". Nothing here checks that the customer exists; one row
    // of opening_data() depends on that.
    exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (%1, 'E', %2, %3)")
             .arg(codigo)
             .arg(garcom)
             .arg(cliente));
    exec(QStringLiteral("UPDATE MESA2 SET VLR_TOTAL = %1 WHERE CODIGO = %2").arg(total).arg(codigo));
}

// Adds a customer whose name also fills FANTASIA. Extra columns come as two parallel lists without
// a leading comma, which is added here only when a list is not empty. The name is quoted by the
// statement, but text in valores must bring its own quotes: "VALE_TROCO" with "10" ends in
// FANTASIA, VALE_TROCO) VALUES (5, 'JOAO', 'JOAO', 10).
void cliente(int codigo, const QString &nome, const QString &colunas = QString(),
             const QString &valores = QString())
{
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA%1) VALUES (%2, '%3', '%3'%4)")
             .arg(colunas.isEmpty() ? QString() : QStringLiteral(", ") + colunas)
             .arg(codigo)
             .arg(nome)
             .arg(valores.isEmpty() ? QString() : QStringLiteral(", ") + valores));
}

// Rows of the payment grid, in code order: 1 cash, 2 credit card, 3 account, 6 agreement, 7 voucher, 8 debit
// card, 1001 a card brand.
void moedas()
{
    // The order and number of these rows are mirrored in linhaMoeda(), which turns a code into a
    // grid row. A type added or removed here has to be changed there too, or the tests would pick
    // the neighbouring type.
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (1, 'DINHEIRO', 'P', '01')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (2, 'CARTAO', 'P', 'CC')"));
    // The one type set up with PAGAMENTO 'A'. The tests rely on that letter: a blocked customer
    // needs the manager's password for it, and the consumer is refused it.
    // cardReceiptNumberAfterRelease() switches the credit card to 'A' for the same reason.
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (3, 'CREDIARIO', 'A', '05')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (6, 'CONVENIO', 'P', '05')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (7, 'VALE TROCO', 'P', '99')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (8, 'DEBITO', 'P', 'CD')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (1001, 'BANDEIRA', 'P', '99')"));
}
// Gives the grid row of a payment code by its place in the sorted list: code 6 is row 3 and code
// 1001 is row 6. A code not in the list gives -1, which is no valid row, so escolhe() would then
// select nothing.
int linhaMoeda(int codigo)
{
    const QList<int> codigos{1, 2, 3, 6, 7, 8, 1001};
    return static_cast<int>(codigos.indexOf(codigo));
}

// Returns an empty string when no widget has the focus, so a comparison with an expected name
// fails with readable text instead of dereferencing null.
QString nomeFoco()
{
    return foco() ? foco()->objectName() : QString();
}

// Labels paint their text with the WindowText role. The line edits are checked with QPalette::Text
// instead, so this helper is for labels such as lblTroco.
QColor corTexto(QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

// Owns one checkout window for the length of a test and offers the cashier's moves as short calls.
// Most helpers send keys to whatever has the focus, so they depend on the window being active. A
// constructor cannot fail a test, so it stores the outcome in ok and each test verifies that
// before doing anything else.
struct Janela
{
    explicit Janela(int nr)
    {
        // The number has to be in place before the window is shown: right after construction the
        // tests already expect the title, customer and total of that table on screen.
        w.iNrMesa = nr;
        w.show();
        w.activateWindow();
        // Key clicks go to the focus widget, and there is a dependable one only once the window is
        // active. The wait gives up after its timeout and returns false, which the tests see as ok
        // being false.
        ok = QTest::qWaitForWindowActive(&w);
    }
    TfrmFinalizarMesa w;
    bool ok = false;

    // Without a target the key goes to the current focus widget, so a series of calls follows the
    // focus as the window moves it. The first step names edtCodClie explicitly and so does not
    // depend on where the focus is.
    void enter(QWidget *alvo = nullptr) { QTest::keyClick(alvo ? alvo : foco(), Qt::Key_Return); }
    // Types into the focused widget, not into a named one, so a caller has to bring the focus
    // there first with clica(), vaiPara() or Enter.
    void digita(const QString &texto)
    {
        // The editor selected its text on entry: typing replaces it; an empty text is a Backspace.
        if (texto.isEmpty())
            QTest::keyClick(foco(), Qt::Key_Backspace);
        else
            QTest::keyClicks(foco(), texto);
    }
    // Enter on the customer code (the consumer unless told otherwise), then through the adjustments with the
    // texts given, up to the payment grid.
    void ajustes(const QHash<QString, QString> &textos = {})
    {
        // This Enter runs the customer lookup, which may open message windows, block the customer
        // or set the delivery fee. Tests that need those effects get them just by calling
        // ajustes().
        enter(w.edtCodClie);
        // The names stand in the order in which Enter visits the editors. edtComissao is not among
        // them because Enter does not pass through it; the tests reach it with a click.
        for (const char *nome : {"edtTaxaPorce", "edtTaxaValor", "edtDesctoPorcen", "edtDesctoValor",
                                 "edtCouvertQtde", "edtVlrCouvert", "edtVlrEntrega", "edtDividir"}) {
            // Checks the focus before typing, so a text never lands in the wrong editor. A
            // mismatch marks the test as failed and leaves ajustes() early, but the calling test
            // still runs on, and later failures in the same row may only follow from this one.
            QCOMPARE_EQ_VOID(nomeFoco(), QString::fromLatin1(nome));
            // contains() separates an editor that is not listed, which keeps its value and just
            // gets Enter, from one listed with an empty text, which digita() clears with a
            // Backspace. The rows "edtDividir=" and "edtDesctoPorcen=" need that difference.
            if (textos.contains(QString::fromLatin1(nome))) digita(textos.value(QString::fromLatin1(nome)));
            enter();
        }
    }
    // In the payment grid: the type of that code, Enter, a card's receipt number, then the amount and Enter.
    void paga(int moeda, const QString &valor)
    {
        // The grid has to be usable at this point, that is after ajustes() or after an earlier
        // payment that left something due. The row is chosen directly and Enter then does what it
        // does for the cashier.
        escolhe(moeda);
        enter();
        // The receipt number editor gets the focus only for card types, so the same call serves
        // cash and cards. For a card the fixed number 123 is entered to get on to the amount.
        if (foco() == w.EdtDcto) {
            QTest::keyClicks(foco(), QStringLiteral("123"));
            enter();
        }
        // When the type was refused or a password is asked for, the focus is not in the amount and
        // the call ends without typing. It reports nothing, so a test that expects a refusal has
        // to look at the messages and the instalment count itself.
        if (nomeFoco() != QLatin1String("edtValorParcela")) return;
        digita(valor);
        enter();
    }
    // Only moves the grid's current row to the type with that code; nothing is chosen until Enter
    // or a click follows. Column 1 is used just to have a cell to stand on.
    void escolhe(int moeda) { w.DbgMoeda->setCurrentIndex(w.qryMoedas.index(linhaMoeda(moeda), 1)); }
    // The focus goes into an editor with the mouse, which leaves the caret where it was clicked; what is
    // typed then replaces the whole text, as after the keyboard's entry.
    void clica(QLineEdit *e)
    {
        QTest::mouseClick(e, Qt::LeftButton);
        e->selectAll();
    }
    // From the customer code through the adjustments with Enter, up to `alvo`; the commission is clicked.
    void vaiPara(QLineEdit *alvo)
    {
        // Enter never arrives at the commission, so the loop below could not reach it.
        if (alvo == w.edtComissao) {
            clica(alvo);
            return;
        }
        // The first Enter is sent only while the customer code still has the focus. On a second
        // call the walk goes on from the current editor, and since it only moves forward, the
        // pairs of a test row must be listed in Enter order, as edtCouvertQtde before
        // edtVlrCouvert.
        if (foco() == w.edtCodClie) enter();
        // The limit of ten keeps a target that never gets the focus from looping for ever. The
        // farthest editor is seven Enters away from the first adjustment, so ten is enough. The
        // caller compares the focus afterwards to see whether the walk arrived.
        for (int i = 0; i < 10 && foco() != alvo; ++i)
            enter();
    }
    QString texto(const QString &nome) const
    {
        // Looks the control up by object name and accepts a line edit or a label. Any other
        // result, including no such control, gives a marker such as <LbDiv?>, so the comparison
        // fails and shows the name instead of crashing.
        QWidget *c = w.findChild<QWidget *>(nome);
        if (auto *e = qobject_cast<QLineEdit *>(c)) return e->text();
        if (auto *l = qobject_cast<QLabel *>(c)) return l->text();
        return QStringLiteral("<%1?>").arg(nome);
    }
    QList<double> valores() const
    {
        // Collects VALOR by row number in the order the payments were added. These are the amounts
        // as recorded, which can be lower than what was typed: 20 and then 40 on a bill of 50
        // gives 20 and 30.
        QList<double> r;
        for (int i = 0; i < w.cdsRecTemp.recordCount(); ++i)
            r << w.cdsRecTemp.value(i, QStringLiteral("VALOR")).toDouble();
        return r;
    }
};

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the test of the
// same name. Qt Test calls init() before every row, so no row sees the bills, customers or
// parameters of another. Expected values are read with QFETCH or compared directly with QTEST
// against the column named in it.
class TstCheckout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Done once for the whole run. Tests that need a different window for one name put a
        // ScopedWindowOverride over it, which lasts until the end of their scope.
        registerCheckoutWindows();
        // A clock that stands still keeps due dates and overdue days the same on whatever day the
        // tests run.
        setAppClock(std::make_unique<FixedClock>(QDateTime(kHoje, QTime(14, 0))));
    }

    void init()
    {
        // The database has to be open before moedas() can insert into it. Starting afresh also
        // lets the tests use fixed codes such as table 10 and customer 5 again and again without
        // key conflicts.
        TestDb::openFresh();
        moedas();
        // These hooks are static and would outlive a test. With both cleared, a window records or
        // prints only through the hook a test sets on its own instance.
        TfrmFinalizarMesa::gravaVendaPadrao = nullptr;
        TfrmFinalizarMesa::imprimirParcialPadrao = nullptr;
    }

    // ---- Opening

    void opening_data()
    {
        QTest::addColumn<int>("nr");
        QTest::addColumn<QString>("clienteMesa");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("rotulo");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<int>("vendedor");
        // The table is given waiter 4 in every row, yet 0 is expected here: iVendedor takes the
        // waiter only when the bill's customer was found. Without one the window falls back to
        // customer 1, CONSUMIDOR.
        QTest::newRow("table without customer") << 10 << "NULL"
                                                << "Mesa 010"
                                                << "Total Mesa"
                                                << "1"
                                                << "CONSUMIDOR" << 0;
        // Checks the boundary between tables and deliveries from the table side: 897 still reads
        // "Mesa", while 899 in the next row is a delivery with other captions.
        QTest::newRow("last table number") << 897 << "1"
                                           << "Mesa 897"
                                           << "Total Mesa"
                                           << "1"
                                           << "CONSUMIDOR" << 4;
        QTest::newRow("delivery with customer") << 899 << "5"
                                                << "Nº da Entrega 899"
                                                << "Total Delivery"
                                                << "5"
                                                << "JOAO" << 4;
        // Code 77 is written on the bill but has no row in ACADCLIE. The window has to behave as
        // for no customer at all: code 1, CONSUMIDOR and seller 0.
        QTest::newRow("customer row missing") << 12 << "77"
                                              << "Mesa 012"
                                              << "Total Mesa"
                                              << "1"
                                              << "CONSUMIDOR" << 0;
    }
    // Checks the state before the first key: captions, total, customer, focus and the controls
    // that stay disabled or hidden until there is a payment.
    void opening()
    {
        QFETCH(int, nr);
        QFETCH(QString, clienteMesa);
        cliente(5, QStringLiteral("JOAO"));
        // The 4 passed here is what the "vendedor" column is compared with, so that column shows
        // whether the waiter was taken over.
        mesa(nr, 87.3, clienteMesa, 4);
        Janela j(nr);
        QVERIFY(j.ok);
        QCOMPARE(j.w.windowTitle(), QStringLiteral("Finalizaçao de Mesa"));
        QTEST(j.w.lblTitulo->text(), "titulo");
        QTEST(j.w.Label7->text(), "rotulo");
        QTEST(j.w.edtCodClie->text(), "codigo");
        QTEST(j.w.lblNomeCliente->text(), "nome");
        QTEST(j.w.Mesa.iVendedor, "vendedor");
        QCOMPARE(j.w.edtSubTotal->text(), QStringLiteral("87,30"));
        QCOMPARE(j.w.LbTotGeral->text(), QStringLiteral("R$ 87,30"));
        QCOMPARE(j.w.Mesa.iCodMesa, nr);
        // The focus may settle only after some events have run, so this retries until it arrives.
        // The yellow background checked next belongs to the editor that has the focus, so it has
        // to be checked after this line.
        QTRY_COMPARE(foco(), j.w.edtCodClie);
        QCOMPARE(j.w.edtCodClie->palette().color(QPalette::Base), fromTColor(TColors::clYellow));
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        QVERIFY(!j.w.btnParcial->isEnabled());
        QVERIFY(!j.w.GroupBoxSenha->isVisible());
        QVERIFY(!j.w.Label_F4->isVisible());
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 0);
    }

    // ---- Adjustments typed with the keys

    void adjustments_data()
    {
        QTest::addColumn<double>("itens");
        QTest::addColumn<QStringList>("digitado"); // editor=text pairs
        QTest::addColumn<QStringList>("esperado"); // control=text pairs after the split editor was left
        QTest::addColumn<double>("total");
        // 10 % of 87,30 is 8,73, and 87,30 + 8,73 gives 96,03. Typing the percentage has to fill
        // in the value and reformat the percentage itself to 10,00.
        QTest::newRow("service 10 % of 87,30")
            << 87.3 << QStringList{"edtTaxaPorce=10"}
            << QStringList{"edtTaxaValor=8,73", "edtTaxaPorce=10,00", "LbTotGeral=R$ 96,03"} << 96.03;
        // 50 + 5 service - 10 discount + 2 covers at 5 gives 55. Typed values work back to
        // percentages of the items: 5 of 50 is 10 % and 10 of 50 is 20 %. The cover count is shown
        // padded to ten characters, so the spaces in the expected text matter.
        QTest::newRow("discount, service and covers")
            << 50.0
            << QStringList{"edtTaxaValor=5", "edtDesctoValor=10", "edtCouvertQtde=2", "edtVlrCouvert=5"}
            << QStringList{"edtTaxaPorce=10,00", "edtDesctoPorcen=20,00", "edtCouvertQtde=      2,00",
                           "edtVlrCouvert=5,00", "LbTotGeral=R$ 55,00"}
            << 55.0;
        // With 5,00 of service on the bill, 10 % of 55 would be 5,50. The expected 5,00 shows that
        // the discount is taken from the 50,00 of items alone, which brings the total back to
        // 50,00.
        QTest::newRow("discount percentage of the items, not of the service")
            << 50.0 << QStringList{"edtTaxaPorce=10", "edtDesctoPorcen=10"}
            << QStringList{"edtTaxaValor=5,00", "edtDesctoValor=5,00", "LbTotGeral=R$ 50,00"} << 50.0;
        // Nothing after the equals sign means the editor is cleared, not skipped. An empty
        // percentage has to count as zero and be written back as 0,00.
        QTest::newRow("cleared discount percentage")
            << 50.0 << QStringList{"edtDesctoPorcen="}
            << QStringList{"edtDesctoPorcen=0,00", "edtDesctoValor=0,00"} << 50.0;
        // 100 / 3 is shown rounded to 33,33 and padded to ten characters. The split is only
        // information for the guests: the total to pay stays 100.
        QTest::newRow("split by 3") << 100.0 << QStringList{"edtDividir=3"} << QStringList{"LbDiv=     33,33"}
                                    << 100.0;
        QTest::newRow("empty split counts as 1")
            << 100.0 << QStringList{"edtDividir="} << QStringList{"LbDiv=    100,00"} << 100.0;
        QTest::newRow("split by 0 shows the whole bill")
            << 100.0 << QStringList{"edtDividir=0"} << QStringList{"LbDiv=    100,00"} << 100.0;
        // With no items there is no base for a percentage, so 5 / 0 must not be worked out. The
        // value is still charged and the percentage stays 0,00.
        QTest::newRow("service value on an empty bill")
            << 0.0 << QStringList{"edtTaxaValor=5"} << QStringList{"edtTaxaPorce=0,00", "LbTotGeral=R$ 5,00"}
            << 5.0;
    }
    // Enters the adjustments with the keyboard alone, on through the split editor, and compares
    // the controls with the stored totals afterwards.
    void adjustments()
    {
        QFETCH(double, itens);
        QFETCH(QStringList, digitado);
        QFETCH(QStringList, esperado);
        QFETCH(double, total);
        mesa(10, itens);
        Janela j(10);
        QVERIFY(j.ok);
        QHash<QString, QString> textos;
        for (const QString &par : digitado)
            textos.insert(par.section(QLatin1Char('='), 0, 0), par.section(QLatin1Char('='), 1));
        // The map loses the order of the pairs, which does no harm here because ajustes() visits
        // the editors in its own fixed order.
        j.ajustes(textos);
        QCOMPARE(foco(), j.w.DbgMoeda);
        for (const QString &par : esperado) {
            auto *w = j.w.findChild<QWidget *>(par.section(QLatin1Char('='), 0, 0));
            QVERIFY2(w, qPrintable(par));
            // Names in "esperado" must belong to a line edit or a label. Whatever is not a line
            // edit is read as a label without a further check.
            const QString texto = qobject_cast<QLineEdit *>(w) ? qobject_cast<QLineEdit *>(w)->text()
                                                               : qobject_cast<QLabel *>(w)->text();
            QCOMPARE(texto, par.section(QLatin1Char('='), 1));
        }
        QCOMPARE(j.w.Parcela.rVlTotGeral, total);
        // Until something is paid, this second figure has to equal the bill's total; both are
        // compared because the window keeps them separately.
        QCOMPARE(j.w.Valores.rVlrEncargosFinanceiro, total);
        // The split editor was the last one left, so its highlight must be gone: yellow while
        // focused, white afterwards.
        QCOMPARE(j.w.edtDividir->palette().color(QPalette::Base), fromTColor(TColors::clWhite));
    }

    // With automatic decimals the last two digits typed are the cents. The test also follows Esc
    // backwards through the same chain that Enter goes forwards.
    void keyFilterAndAutomaticDecimals()
    {
        exec(QStringLiteral("UPDATE PARAMETRO3 SET DECIMAL_AUTOMATICO='S' WHERE CODIGO=1"));
        mesa(10, 87.3);
        Janela j(10);
        QVERIFY(j.ok);
        j.enter(j.w.edtCodClie);
        QCOMPARE(foco(), j.w.edtTaxaPorce);
        // The letters and the typed comma are dropped, leaving the digits 1000, which read as
        // 10,00. The text has its comma before the editor is left, so the formatting happens while
        // typing.
        QTest::keyClicks(foco(), QStringLiteral("1a0,x00"));
        QCOMPARE(j.w.edtTaxaPorce->text(), QStringLiteral("10,00"));
        j.enter();
        QCOMPARE(j.w.edtTaxaValor->text(), QStringLiteral("8,73"));
        // Typing replaces the 8,73 worked out from the percentage, because the editor selected its
        // text on entry. 1234 becomes 12,34 and the total 87,30 + 12,34 = 99,64.
        QTest::keyClicks(foco(), QStringLiteral("1234"));
        QCOMPARE(j.w.edtTaxaValor->text(), QStringLiteral("12,34"));
        j.enter();
        QCOMPARE(j.w.LbTotGeral->text(), QStringLiteral("R$ 99,64"));
        // Esc goes back, and from the service percentage back into the customer code, enabled again.
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.w.edtTaxaValor);
        // From the service value, one Esc leads to the percentage and the next to the customer
        // code. That editor was disabled by the lookup and has to be enabled again, and the window
        // must still be open.
        QTest::keyClick(foco(), Qt::Key_Escape);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.w.edtCodClie);
        QVERIFY(j.w.edtCodClie->isEnabled());
        QVERIFY(j.w.isVisible());
    }

    // ---- Typed amounts: the decimal comma, with and without automatic decimals, left with the mouse

    void typedAmounts_data()
    {
        QTest::addColumn<bool>("automatico");
        QTest::addColumn<QStringList>("digitado"); // editor=keys, typed in this order
        QTest::addColumn<QStringList>("esperado"); // control=text once the last editor was left by a click
        QTest::addColumn<double>("total");
        // All rows start from items of 50,00. Here 15,45 / 50 is 30,90 % and 34,55 is left to pay.
        QTest::newRow("discount value 15,45")
            << false << QStringList{"edtDesctoValor=15,45"}
            << QStringList{"edtDesctoValor=15,45", "edtDesctoPorcen=30,90", "LbTotGeral=R$ 34,55"} << 34.55;
        QTest::newRow("discount percentage 12,5")
            << false << QStringList{"edtDesctoPorcen=12,5"}
            << QStringList{"edtDesctoPorcen=12,50", "edtDesctoValor=6,25"} << 43.75;
        QTest::newRow("service percentage 12,5")
            << false << QStringList{"edtTaxaPorce=12,5"}
            << QStringList{"edtTaxaPorce=12,50", "edtTaxaValor=6,25"} << 56.25;
        // 5,50 of 50,00 is 11 %, which shows that the percentage is worked out from a typed value
        // with decimals too.
        QTest::newRow("service value 5,5")
            << false << QStringList{"edtTaxaValor=5,5"}
            << QStringList{"edtTaxaValor=5,50", "edtTaxaPorce=11,00", "LbTotGeral=R$ 55,50"} << 55.5;
        // 2 x 7,25 is 14,50, added to 50,00. The count has to come first in the list because the
        // walk to the price goes forward only.
        QTest::newRow("two covers at 7,25")
            << false << QStringList{"edtCouvertQtde=2", "edtVlrCouvert=7,25"}
            << QStringList{"edtVlrCouvert=7,25", "LbTotGeral=R$ 64,50"} << 64.5;
        QTest::newRow("delivery fee 3,9") << false << QStringList{"edtVlrEntrega=3,9"}
                                          << QStringList{"edtVlrEntrega=3,90", "LbTotGeral=R$ 53,90"} << 53.9;
        // The commission is reformatted when left but does not belong to the bill, so the total
        // stays 50.
        QTest::newRow("commission 2,5")
            << false << QStringList{"edtComissao=2,5"} << QStringList{"edtComissao=2,50"} << 50.0;
        // Of the keys 1a2,3,4x the filter keeps 1, 2, the first comma, 3 and 4, giving 12,34 and a
        // total of 37,66.
        QTest::newRow("letters and a second comma refused") << false << QStringList{"edtDesctoValor=1a2,3,4x"}
                                                            << QStringList{"edtDesctoValor=12,34"} << 37.66;
        // A point with one digit after it stands for the decimal comma, so 2.5 is 2,50. The rows
        // below cover the other meaning, where a point followed by exactly three digits groups
        // thousands.
        QTest::newRow("the keypad's point is the comma")
            << false << QStringList{"edtTaxaValor=2.5"} << QStringList{"edtTaxaValor=2,50"} << 52.5;
        QTest::newRow("cover price with a thousands point")
            << false << QStringList{"edtCouvertQtde=1", "edtVlrCouvert=1.000,00"}
            << QStringList{"edtVlrCouvert=1.000,00", "LbTotGeral=R$ 1.050,00"} << 1050.0;
        // The same key as in 2.5 means something else here: three digits follow the point, so the
        // fee is 1000 and not 1,00. The choice depends on the whole text and not on the key.
        QTest::newRow("a point grouping three digits is a thousand")
            << false << QStringList{"edtVlrEntrega=1.000"}
            << QStringList{"edtVlrEntrega=1.000,00", "LbTotGeral=R$ 1.050,00"} << 1050.0;
        QTest::newRow("delivery fee in three groups")
            << false << QStringList{"edtVlrEntrega=1.234.567,89"}
            << QStringList{"edtVlrEntrega=1.234.567,89", "LbTotGeral=R$ 1.234.617,89"} << 1234617.89;
        // The minus key is ignored while typing and the 5 remains. No message is expected, as an
        // ignored key is no refused value.
        QTest::newRow("no sign") << false << QStringList{"edtVlrEntrega=-5"}
                                 << QStringList{"edtVlrEntrega=5,00"} << 55.0;
        // Ten digits are typed and the tenth does not get in, so 123.456.789 stays and the total
        // is 50 more. The limit acts while typing, without a message.
        QTest::newRow("nine whole digits at most")
            << false << QStringList{"edtVlrEntrega=1234567890"}
            << QStringList{"edtVlrEntrega=123.456.789,00", "LbTotGeral=R$ 123.456.839,00"} << 123456839.0;
        // The four digits 1545 read as 15,45 and lead to the same percentage and total as the
        // first row, which typed the comma.
        QTest::newRow("auto: discount value 1545")
            << true << QStringList{"edtDesctoValor=1545"}
            << QStringList{"edtDesctoValor=15,45", "edtDesctoPorcen=30,90", "LbTotGeral=R$ 34,55"} << 34.55;
        QTest::newRow("auto: the comma typed changes nothing")
            << true << QStringList{"edtDesctoValor=15,45"} << QStringList{"edtDesctoValor=15,45"} << 34.55;
        QTest::newRow("auto: discount percentage 1250")
            << true << QStringList{"edtDesctoPorcen=1250"}
            << QStringList{"edtDesctoPorcen=12,50", "edtDesctoValor=6,25"} << 43.75;
        QTest::newRow("auto: service percentage 1250")
            << true << QStringList{"edtTaxaPorce=1250"}
            << QStringList{"edtTaxaPorce=12,50", "edtTaxaValor=6,25"} << 56.25;
        QTest::newRow("auto: service value 550")
            << true << QStringList{"edtTaxaValor=550"} << QStringList{"edtTaxaValor=5,50"} << 55.5;
        QTest::newRow("auto: two covers at 725")
            << true << QStringList{"edtCouvertQtde=2", "edtVlrCouvert=725"}
            << QStringList{"edtVlrCouvert=7,25", "LbTotGeral=R$ 64,50"} << 64.5;
        QTest::newRow("auto: delivery fee 390")
            << true << QStringList{"edtVlrEntrega=390"} << QStringList{"edtVlrEntrega=3,90"} << 53.9;
        // The automatic decimals do not apply to the commission: 2,5 stays two and a half. Read as
        // cents, the digits 25 would have become 0,25.
        QTest::newRow("auto: commission keeps its comma")
            << true << QStringList{"edtComissao=2,5"} << QStringList{"edtComissao=2,50"} << 50.0;
        // Twelve digits are typed and eleven kept: 12345678901 reads as 123.456.789,01, which is
        // nine whole digits and two decimals, the same size as the limit without automatic
        // decimals.
        QTest::newRow("auto: eleven digits at most")
            << true << QStringList{"edtVlrEntrega=123456789012"}
            << QStringList{"edtVlrEntrega=123.456.789,01"} << 123456839.01;
    }
    // Enters the values with the keys but leaves the last editor with the mouse, so the formatting
    // and recalculation must not depend on Enter.
    void typedAmounts()
    {
        QFETCH(bool, automatico);
        QFETCH(QStringList, digitado);
        QFETCH(QStringList, esperado);
        QFETCH(double, total);
        // The parameter is written before the window is opened, as the window is expected to
        // follow it from the first key on.
        exec(QStringLiteral("UPDATE PARAMETRO3 SET DECIMAL_AUTOMATICO='%1' WHERE CODIGO=1")
                 .arg(automatico ? QLatin1Char('S') : QLatin1Char('N')));
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        QLineEdit *ultimo = nullptr;
        for (const QString &par : digitado) {
            ultimo = j.w.findChild<QLineEdit *>(par.section(QLatin1Char('='), 0, 0));
            QVERIFY2(ultimo, qPrintable(par));
            j.vaiPara(ultimo);
            QCOMPARE(foco(), ultimo);
            j.digita(par.section(QLatin1Char('='), 1));
        }
        // The click needs an editor other than the one being tested. The commission serves for all
        // but itself, and then the service percentage takes its place.
        QTest::mouseClick(ultimo == j.w.edtComissao ? j.w.edtTaxaPorce : j.w.edtComissao, Qt::LeftButton);
        QVERIFY(foco() != ultimo);
        for (const QString &par : esperado)
            QCOMPARE(j.texto(par.section(QLatin1Char('='), 0, 0)), par.section(QLatin1Char('='), 1));
        // The labels were compared above as the click left them. The total is then worked out once
        // more, so the stored figure is compared for every row, including those where leaving the
        // editor did not refresh it.
        j.w.Totaliza();
        QCOMPARE(j.w.Parcela.rVlTotGeral, total);
        // None of these inputs may bring up a message. The texts are joined into the failure
        // output so that an unexpected one can be read there.
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join(QLatin1Char('|'))));
    }

    // The bill is always 50,00. The expected instalment is never above what is due: 50,90 handed
    // over is recorded as 50 with 0,90 of change, and 1.000,00 as 50 with 950,00.
    void paymentAmounts_data()
    {
        QTest::addColumn<bool>("automatico");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QList<double>>("parcelas");
        QTest::addColumn<QString>("rotulo");
        QTest::addColumn<int>("cor");
        QTest::addColumn<QString>("troco");
        QTest::newRow("20,50 of 50,00")
            << false << "20,50" << QList<double>{20.5} << "Vlr.Restante:" << TColors::clRed << "29,50";
        QTest::newRow("50,90 of 50,00")
            << false << "50,90" << QList<double>{50} << "Vlr. Troco:" << TColors::clGreen << "0,90";
        QTest::newRow("1.000,00 of 50,00")
            << false << "1.000,00" << QList<double>{50} << "Vlr. Troco:" << TColors::clGreen << "950,00";
        QTest::newRow("the keypad's point")
            << false << "20.5" << QList<double>{20.5} << "Vlr.Restante:" << TColors::clRed << "29,50";
        QTest::newRow("auto: 20,50 of 50,00")
            << true << "20,50" << QList<double>{20.5} << "Vlr.Restante:" << TColors::clRed << "29,50";
        // The payment is never typed in cents: 2050 is what the customer handed over.
        QTest::newRow("auto: 2050 of 50,00")
            << true << "2050" << QList<double>{50} << "Vlr. Troco:" << TColors::clGreen << "2.000,00";
    }
    // Pays once in cash and checks the balance line. When something is left over, it goes on to
    // see what the window proposes for the next payment.
    void paymentAmounts()
    {
        QFETCH(bool, automatico);
        QFETCH(QString, digitado);
        QFETCH(QString, rotulo);
        QFETCH(int, cor);
        QFETCH(QString, troco);
        exec(QStringLiteral("UPDATE PARAMETRO3 SET DECIMAL_AUTOMATICO='%1' WHERE CODIGO=1")
                 .arg(automatico ? QLatin1Char('S') : QLatin1Char('N')));
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        j.paga(1, digitado);
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join(QLatin1Char('|'))));
        QTEST(j.valores(), "parcelas");
        QCOMPARE(j.w.lblTroco->text(), rotulo);
        QCOMPARE(corTexto(j.w.lblTroco), fromTColor(cor));
        QCOMPARE(j.w.edtTroco->text(), troco);
        // Red stands for an amount still due in these rows, so the colour column also decides
        // whether recording must be possible and whether the rest of the test applies.
        const bool restante = cor == TColors::clRed;
        QCOMPARE(j.w.btnGravaVenda->isEnabled(), !restante);
        if (!restante) return;
        // The next payment is proposed for what is still due, and the field says so in red.
        QCOMPARE(foco(), j.w.DbgMoeda);
        j.escolhe(1);
        j.enter();
        QCOMPARE(foco(), j.w.edtValorParcela);
        // For the first row this is 29,50, that is 50,00 less the 20,50 paid. The balance shown
        // has to stay the same while the new amount is only proposed.
        QCOMPARE(j.w.edtValorParcela->text(), troco);
        QCOMPARE(j.w.lblTroco->text(), QStringLiteral("Vlr.Restante:"));
        QCOMPARE(j.w.edtTroco->text(), troco);
        QCOMPARE(j.w.edtTroco->palette().color(QPalette::Text), fromTColor(TColors::clRed));
    }

    // ---- Values the bill cannot take

    void refusedValues_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("antes"); // accepted first, empty for none
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<bool>("comMouse"); // left by a click, or by Enter
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("fica"); // the editor's text afterwards
        QTest::addColumn<QString>("totalGeral");
        // The messages quote the limit itself, so they hold only for the 50,00 of items that
        // refusedValues() puts on the bill.
        const QString desconto =
            QStringLiteral("O desconto não pode ser maior que o total dos itens: R$ 50,00");
        const QString percentual = QStringLiteral("Percentual inválido: informe um valor de 0 a 100");
        QTest::newRow("discount above the bill, click") << "edtDesctoValor"
                                                        << ""
                                                        << "60" << true << desconto << "0,00"
                                                        << "R$ 50,00";
        // One cent above the items is enough for a refusal. The row "the whole bill as discount"
        // is its counterpart: exactly 50 is accepted and the total becomes 0,00.
        QTest::newRow("discount above the bill, Enter") << "edtDesctoValor"
                                                        << ""
                                                        << "50,01" << false << desconto << "0,00"
                                                        << "R$ 50,00";
        // A refused text brings back the value accepted before it, not zero: the 10,00 stays and
        // the total remains 40,00.
        QTest::newRow("discount above the bill keeps the one before") << "edtDesctoValor"
                                                                      << "10"
                                                                      << "60" << true << desconto << "10,00"
                                                                      << "R$ 40,00";
        QTest::newRow("the whole bill as discount") << "edtDesctoValor"
                                                    << ""
                                                    << "50" << true << ""
                                                    << "50,00"
                                                    << "R$ 0,00";
        QTest::newRow("discount 101 %") << "edtDesctoPorcen"
                                        << ""
                                        << "101" << true << percentual << "0,00"
                                        << "R$ 50,00";
        // The 10 % accepted first is 5,00 of discount, so the total has to stay at 45,00 after 101
        // was refused.
        QTest::newRow("discount 101 % keeps the one before") << "edtDesctoPorcen"
                                                             << "10"
                                                             << "101" << false << percentual << "10,00"
                                                             << "R$ 45,00";
        QTest::newRow("discount 100 %") << "edtDesctoPorcen"
                                        << ""
                                        << "100" << true << ""
                                        << "100,00"
                                        << "R$ 0,00";
        QTest::newRow("service 101 %") << "edtTaxaPorce"
                                       << ""
                                       << "101" << true << percentual << "0,00"
                                       << "R$ 50,00";
        // The percentage limit is checked to the hundredth: 100,01 is refused, while 100 is
        // accepted in the discount row above.
        QTest::newRow("service 100,01 %") << "edtTaxaPorce"
                                          << ""
                                          << "100,01" << false << percentual << "0,00"
                                          << "R$ 50,00";
        QTest::newRow("commission 101 %") << "edtComissao"
                                          << ""
                                          << "101" << true << percentual << "0,00"
                                          << "R$ 50,00";
        // The same limit when the service is typed as a value: 500,00 on a bill of 50,00 is 1.000 %.
        const QString servico =
            QStringLiteral("A taxa de serviço não pode ser maior que o total dos itens: R$ 50,00");
        QTest::newRow("service value ten times the bill") << "edtTaxaValor"
                                                          << ""
                                                          << "500" << true << servico << "0,00"
                                                          << "R$ 50,00";
        QTest::newRow("service value above the bill keeps the one before") << "edtTaxaValor"
                                                                           << "5"
                                                                           << "50,01" << false << servico
                                                                           << "5,00"
                                                                           << "R$ 55,00";
        // The service may be as high as the items, 50,00 on 50,00, which doubles the bill to
        // 100,00. Only a value above that is refused.
        QTest::newRow("service value of the whole bill") << "edtTaxaValor"
                                                         << ""
                                                         << "50" << true << ""
                                                         << "50,00"
                                                         << "R$ 100,00";
        // What an amount cannot hold is refused with its reason, never cut to fit.
        QTest::newRow("a third place") << "edtVlrEntrega"
                                       << ""
                                       << "12,345" << true << "Valor com mais de 2 casas decimais: 12,345"
                                       << "0,00"
                                       << "R$ 50,00";
        QTest::newRow("a third place keeps the one before") << "edtTaxaValor"
                                                            << "1"
                                                            << "1,999" << false
                                                            << "Valor com mais de 2 casas decimais: 1,999"
                                                            << "1,00"
                                                            << "R$ 51,00";
        // Percentages take two decimals like amounts do, and the message repeats the text as it
        // was typed.
        QTest::newRow("a third place in a percentage") << "edtDesctoPorcen"
                                                       << ""
                                                       << "12,345" << false
                                                       << "Valor com mais de 2 casas decimais: 12,345"
                                                       << "0,00"
                                                       << "R$ 50,00";
        // Each point would have to be followed by groups of three digits. In 1.0.0 neither reading
        // fits, decimal or thousands, so the text is refused as a whole instead of being guessed
        // at.
        QTest::newRow("points that group nothing") << "edtVlrCouvert"
                                                   << ""
                                                   << "1.0.0" << true << "Valor inválido: 1.0.0"
                                                   << "0,00"
                                                   << "R$ 50,00";
    }
    // Types a value the bill cannot take and checks three things: one message with the reason, the
    // editor back at its last accepted value, and a total that did not move.
    void refusedValues()
    {
        QFETCH(QString, editor);
        QFETCH(QString, antes);
        QFETCH(QString, digitado);
        QFETCH(bool, comMouse);
        QFETCH(QString, mensagem);
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        auto *e = j.w.findChild<QLineEdit *>(editor);
        QVERIFY(e);
        // The total is shown when it changes: the discount value's exit shows it.
        QLineEdit *outro = e == j.w.edtComissao ? j.w.edtDesctoValor : j.w.edtComissao;
        ScopedRecordingDialogs rec;
        // The earlier value has to be accepted before the bad one is typed, so its editor is left
        // by a click. Only then is there something to fall back to.
        if (!antes.isEmpty()) {
            j.clica(e);
            j.digita(antes);
            j.clica(outro);
        }
        j.clica(e);
        j.digita(digitado);
        if (comMouse)
            QTest::mouseClick(outro, Qt::LeftButton);
        else
            j.enter();
        // A refusal does not hold the cashier in the editor: the focus moves on, and the old value
        // is put back. The list compared next has one entry at most, so the same refusal may not
        // be announced twice.
        QVERIFY(foco() != e);
        QCOMPARE(rec->texts(), mensagem.isEmpty() ? QStringList{} : QStringList{mensagem});
        QTEST(e->text(), "fica");
        // Leaving a percentage does not by itself show the new total. Visiting the discount value
        // and leaving it again in the next step does, so the label is up to date when it is
        // compared.
        if (e == j.w.edtDesctoPorcen || e == j.w.edtTaxaPorce) j.clica(j.w.edtDesctoValor);
        j.clica(j.w.edtComissao);
        QTEST(j.w.LbTotGeral->text(), "totalGeral");
        QVERIFY(j.w.Parcela.rVlTotGeral >= 0);
    }

    // ---- A bill changed after it was paid

    void billChangedAfterPayment_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("acao"); // what the cashier does while still typing in the editor
        QTest::addColumn<QString>("totalGeral");
        QTest::addColumn<QString>("rotulo");
        QTest::addColumn<QString>("troco");
        QTest::addColumn<double>("parcela");
        // A lower bill: the 50,00 handed over still settles it, and what is over is change.
        QTest::newRow("discount raised, F9") << "edtDesctoValor"
                                             << "10"
                                             << "F9"
                                             << "R$ 40,00"
                                             << "Vlr. Troco:"
                                             << "10,00" << 40.0;
        QTest::newRow("discount raised, click on the button") << "edtDesctoValor"
                                                              << "10"
                                                              << "botao"
                                                              << "R$ 40,00"
                                                              << "Vlr. Troco:"
                                                              << "10,00" << 40.0;
        QTest::newRow("discount raised, left, F6") << "edtDesctoValor"
                                                   << "10"
                                                   << "F6"
                                                   << "R$ 40,00"
                                                   << "Vlr. Troco:"
                                                   << "10,00" << 40.0;
        // 20 % of 50 is 10, so this must end like the rows that type the value. It makes sure that
        // a percentage still being typed counts at F9 too.
        QTest::newRow("discount percentage raised, F9") << "edtDesctoPorcen"
                                                        << "20"
                                                        << "F9"
                                                        << "R$ 40,00"
                                                        << "Vlr. Troco:"
                                                        << "10,00" << 40.0;
        // A higher one: something is still due, and nothing is recorded.
        QTest::newRow("service added, F9") << "edtTaxaValor"
                                           << "5"
                                           << "F9"
                                           << "R$ 55,00"
                                           << "Vlr.Restante:"
                                           << "5,00" << 50.0;
        // The test has one cover on the bill already, at no price. Typing 5 as the price therefore
        // adds 1 x 5, giving 55,00 with 5,00 due.
        QTest::newRow("cover added, left, F6") << "edtVlrCouvert"
                                               << "5"
                                               << "F6"
                                               << "R$ 55,00"
                                               << "Vlr.Restante:"
                                               << "5,00" << 50.0;
    }
    // Pays the bill in full, changes an adjustment and tries to record at once. A value still
    // being typed must count before the sale is recorded, whichever way the cashier records.
    void billChangedAfterPayment()
    {
        QFETCH(QString, editor);
        QFETCH(QString, digitado);
        QFETCH(QString, acao);
        QFETCH(QString, rotulo);
        QFETCH(double, parcela);
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        int gravou = 0;
        TContaVenda gravada;
        // Takes a copy of the bill at the very moment of recording, since that is what would be
        // stored. The counter shows that recording ran exactly once, or not at all.
        j.w.onGravaVenda = [&](TfrmFinalizarMesa &f) {
            ++gravou;
            gravada = f.ContaDaTela();
        };
        ScopedRecordingDialogs rec;
        // One cover already counted: a cover price typed later is what changes the bill.
        j.ajustes({{QStringLiteral("edtCouvertQtde"), QStringLiteral("1")}});
        j.paga(1, QStringLiteral("50"));
        QVERIFY(j.w.btnGravaVenda->isEnabled());
        auto *e = j.w.findChild<QLineEdit *>(editor);
        j.clica(e);
        j.digita(digitado);
        // F9 is pressed with the focus still in the edited field and the button is clicked
        // straight from it. In the third way the editor is left first, and F6 is pressed before
        // F9.
        if (acao == QLatin1String("F9")) {
            QTest::keyClick(foco(), Qt::Key_F9);
        } else if (acao == QLatin1String("botao")) {
            QTest::mouseClick(j.w.btnGravaVenda, Qt::LeftButton);
        } else {
            QTest::mouseClick(j.w.edtComissao, Qt::LeftButton);
            QTest::keyClick(foco(), Qt::Key_F6);
            QTest::keyClick(foco(), Qt::Key_F9);
        }
        // In the lower bill the temporary instalment itself was cut to 40. In the higher one it
        // stays at 50, as no more money was handed over.
        QCOMPARE(j.valores(), QList<double>{parcela});
        if (rotulo == QLatin1String("Vlr. Troco:")) {
            QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join(QLatin1Char('|'))));
            QCOMPARE(gravou, 1);
            // 50 handed over against a bill of 40: the total is 40, the change 10 and the single
            // instalment 40, so the instalments add up to the total.
            QCOMPARE(gravada.rVlTotGeral, 40.0);
            QCOMPARE(gravada.rTroco, 10.0);
            QCOMPARE(gravada.Parcelas.size(), 1);
            QCOMPARE(gravada.Parcelas.first().rValor, 40.0);
            QTEST(j.w.LbTotGeral->text(), "totalGeral");
            QCOMPARE(j.w.lblTroco->text(), rotulo);
            QTEST(j.w.edtTroco->text(), "troco");
            QCOMPARE(corTexto(j.w.lblTroco), fromTColor(TColors::clGreen));
            return;
        }
        QCOMPARE(gravou, 0);
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        // F6 normally enables recording again. While 50 is paid on a bill of 55 it must not, and
        // F9 after it must leave the counter at 0.
        QTest::keyClick(foco(), Qt::Key_F6);
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        QTest::keyClick(foco(), Qt::Key_F9);
        QCOMPARE(gravou, 0);
        j.clica(j.w.edtComissao);
        QTEST(j.w.LbTotGeral->text(), "totalGeral");
        QCOMPARE(j.w.lblTroco->text(), rotulo);
        QTEST(j.w.edtTroco->text(), "troco");
        // F9 on payments that no longer settle the bill says why nothing happens.
        QFETCH(QString, totalGeral);
        // mid(3) takes the "R$ " off the expected total, so "R$ 55,00" enters the message as
        // 55,00.
        const QString porque = QStringLiteral("A soma das parcelas (50,00) não confere com o total da venda (") +
                               totalGeral.mid(3) + QStringLiteral("). Confira os pagamentos; nada foi gravado.");
        // How many times the reason is shown depends on which keys the row pressed, so the test
        // asks for at least one message and compares the text of each.
        QVERIFY(!rec->texts().isEmpty());
        for (const QString &t : rec->texts())
            QCOMPARE(t, porque);
        // Put back as it was paid, the bill may be recorded again.
        for (QLineEdit *volta :
             {j.w.edtDesctoValor, j.w.edtDesctoPorcen, j.w.edtTaxaValor, j.w.edtVlrCouvert}) {
            // Every adjustment that a row may have changed is set to zero, so one loop serves them
            // all. The cover count of 1 may stay, because its price is 0 again, and the bill is
            // back at 50,00.
            j.clica(volta);
            j.digita(QStringLiteral("0"));
        }
        j.clica(j.w.edtComissao);
        QTest::keyClick(foco(), Qt::Key_F6);
        QVERIFY(j.w.btnGravaVenda->isEnabled());
        QTest::keyClick(foco(), Qt::Key_F9);
        // Counts the refused attempts as well: 1 here means that recording went through only after
        // the bill was settled again, now with no change.
        QCOMPARE(gravou, 1);
        QCOMPARE(gravada.rTroco, 0.0);
    }

    // ---- The change recorded: worked out at F9 from what was handed over and the bill as it is then

    void changeRecordedAtF9_data()
    {
        QTest::addColumn<double>("itens");
        QTest::addColumn<QStringList>("pagamentos"); // amounts handed over in cash, in order
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("digitado"); // typed after the payments; F6 and F9 pressed while in it
        QTest::addColumn<QString>("rotulo");   // on screen as soon as it is typed
        QTest::addColumn<QString>("saldo");
        QTest::addColumn<int>("cor");
        QTest::addColumn<double>("nota"); // VENDAS.VLRTOT_NOTA; below 0 when nothing is recorded
        QTest::addColumn<double>("troco");
        QTest::addColumn<QList<double>>("parcelas"); // PARCRECE.VALOR in order
        QTest::addColumn<QString>("mensagem");       // why F9 records nothing
        // Builds the expected message from the sum paid and the bill. The sum is what was handed
        // over, such as 60,13, and not the 50 that was recorded of it.
        const auto naoConfere = [](const char *pago, const char *total) {
            return QStringLiteral("A soma das parcelas (%1) não confere com o total da venda (%2). Confira os "
                                  "pagamentos; nada foi gravado.")
                .arg(QLatin1String(pago), QLatin1String(total));
        };
        // 69,90 - 49,90 is 20,00, exactly what was paid, so a payment that was short at first now
        // settles the bill. A balance of zero is shown as change, in black.
        QTest::newRow("table 47: 20,00 paid, the discount raised to 49,90")
            << 69.9 << QStringList{"20"} << "edtDesctoValor"
            << "49,90"
            << "Vlr. Troco:"
            << "0,00" << TColors::clBlack << 20.0 << 0.0 << QList<double>{20} << QString();
        QTest::newRow("paid exactly, then a discount")
            << 50.0 << QStringList{"50"} << "edtDesctoValor"
            << "10"
            << "Vlr. Troco:"
            << "10,00" << TColors::clGreen << 40.0 << 10.0 << QList<double>{40} << QString();
        // 60,13 handed over on 50 was recorded as 50. With the bill down to 45 the change is 60,13
        // - 45 = 15,13 and not 5, so the amount handed over has to be remembered next to the
        // recorded one.
        QTest::newRow("overpaid, then a discount")
            << 50.0 << QStringList{"60,13"} << "edtDesctoValor"
            << "5"
            << "Vlr. Troco:"
            << "15,13" << TColors::clGreen << 45.0 << 15.13 << QList<double>{45} << QString();
        // The bill goes up to 55 but 60,13 still covers it. The instalment grows from 50 to 55 and
        // the change shrinks from 10,13 to 5,13.
        QTest::newRow("overpaid, then a service within the change")
            << 50.0 << QStringList{"60,13"} << "edtTaxaValor"
            << "5"
            << "Vlr. Troco:"
            << "5,13" << TColors::clGreen << 55.0 << 5.13 << QList<double>{55} << QString();
        // The second 30 was first recorded as 20 to fill the bill of 50. With a bill of 45 the
        // first stays at 30, the last becomes 15, and the change is 60 - 45 = 15.
        QTest::newRow("two payments, then a discount: the change comes from the last")
            << 50.0 << QStringList{"30", "30"} << "edtDesctoValor"
            << "5"
            << "Vlr. Troco:"
            << "15,00" << TColors::clGreen << 45.0 << 15.0 << QList<double>{30, 15} << QString();
        // 69,90 - 10 is 59,90, and with 20,00 paid 39,90 is still due. The note of -1 marks the
        // rows in which nothing may be recorded.
        QTest::newRow("20,00 paid, a discount that leaves some due")
            << 69.9 << QStringList{"20"} << "edtDesctoValor"
            << "10"
            << "Vlr.Restante:"
            << "39,90" << TColors::clRed << -1.0 << 0.0 << QList<double>{} << naoConfere("20,00", "59,90");
        // 50 + 15 is 65, which is more than the 60,13 handed over, so the change of 10,13 turns
        // into 4,87 still due.
        QTest::newRow("overpaid, then a service beyond what was handed over")
            << 50.0 << QStringList{"60,13"} << "edtTaxaValor"
            << "15"
            << "Vlr.Restante:"
            << "4,87" << TColors::clRed << -1.0 << 0.0 << QList<double>{} << naoConfere("60,13", "65,00");
        // The first payment alone covers the new bill: the last one cannot be change, it is to be removed.
        QTest::newRow("two payments, the first covers the lower bill")
            << 50.0 << QStringList{"30", "20"} << "edtDesctoValor"
            << "25"
            << "Vlr. Troco:"
            << "25,00" << TColors::clRed << -1.0 << 0.0 << QList<double>{} << naoConfere("50,00", "25,00");
    }
    // Runs the real recording instead of a counter and compares the tables with the screen. The
    // fresh database gives the sale number 1, which the queries below count on.
    void changeRecordedAtF9()
    {
        QFETCH(double, itens);
        QFETCH(QStringList, pagamentos);
        QFETCH(QString, editor);
        QFETCH(QString, digitado);
        QFETCH(int, cor);
        QFETCH(double, nota);
        QFETCH(QString, mensagem);
        // The sale recorded as F9 records it, the drawer opened through a file standing for its port.
        exec(QStringLiteral("UPDATE PARAMETRO3 SET CFOP_VENDA_DENTRO = '5102' WHERE CODIGO = 1"));
        // Customer 1, the consumer, is updated and not inserted because it comes with the fresh
        // database. Its state is set to the one that has a row in UFICMS just below.
        exec(QStringLiteral("UPDATE ACADCLIE SET UF = 'SP' WHERE CODIGO = 1"));
        exec(QStringLiteral(
            "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('SP', 12, 18)"));
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) "
                            "VALUES (10, 'PROD 10', 'UN', 'P', 100)"));
        // Declared before the window, so the folder is removed after the window is gone. The
        // drawer's file lives inside it and disappears with it.
        QTemporaryDir pasta;
        exec(QStringLiteral("INSERT INTO CAIXA_PDV (CODIGO, MODELO_IMPRESSORA, MARCA_GAVETA, "
                            "CAMINHO_PORTA_GAVETA) VALUES (0, '01', '01', '%1')")
                 .arg(pasta.filePath(QStringLiteral("gaveta"))));
        // mesa() is not used here, because a sale that is really recorded needs an order line. The
        // total comes from that line and is not written into the table row by hand.
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (47, 'E', 4, 1)"));
        TableRows::item(47, 1, 10, 1, itens);
        Janela j(47);
        QVERIFY(j.ok);
        // Replaces the counter of the other tests with the window's own recording, so the queries
        // at the end read rows that a sale really wrote.
        j.w.onGravaVenda = [](TfrmFinalizarMesa &f) { f.FinalizaVenda(); };
        ScopedRecordingDialogs rec;
        j.ajustes();
        for (const QString &p : pagamentos)
            j.paga(1, p);
        auto *e = j.w.findChild<QLineEdit *>(editor);
        QVERIFY(e);
        j.clica(e);
        j.digita(digitado);
        // Compared while the editor still has the focus: the balance has to follow the typing,
        // before F6, F9 or leaving the field.
        QTEST(j.w.lblTroco->text(), "rotulo");
        QTEST(j.w.edtTroco->text(), "saldo");
        QCOMPARE(corTexto(j.w.lblTroco), fromTColor(cor));
        QTest::keyClick(foco(), Qt::Key_F6);
        QTest::keyClick(foco(), Qt::Key_F9);
        // A refused sale must leave one message, an empty VENDAS and the window still open for the
        // cashier to correct the payments.
        if (nota < 0) {
            QCOMPARE(rec->texts(), QStringList{mensagem});
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).toInt(), 0);
            QVERIFY(j.w.isVisible());
            return;
        }
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        QCOMPARE(scalar(QStringLiteral("SELECT VLRTOT_NOTA FROM VENDAS WHERE CODIGO = 1")).toDouble(), nota);
        QTEST(scalar(QStringLiteral("SELECT TROCO FROM VENDAS WHERE CODIGO = 1")).toDouble(), "troco");
        QList<double> parcelas;
        TQuery q(TestDb::module().ConnBrelvin);
        // Sorted by instalment number so that the list can be compared position by position. In
        // the two-payment row the adjusted one has to come last: 30, then 15.
        q.setSql(QStringLiteral("SELECT VALOR FROM PARCRECE ORDER BY PARCELA"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            parcelas << q.field(QStringLiteral("VALOR")).asFloat();
        QTEST(parcelas, "parcelas");
    }

    // ---- The total follows every amount as it is typed

    void totalsFollowTheTyping_data()
    {
        QTest::addColumn<QStringList>("digitado"); // editor=keys; the last one keeps the focus
        QTest::addColumn<QString>("totalGeral");
        QTest::newRow("delivery fee") << QStringList{"edtVlrEntrega=5"} << "R$ 55,00";
        QTest::newRow("service value") << QStringList{"edtTaxaValor=5,5"} << "R$ 55,50";
        QTest::newRow("discount value") << QStringList{"edtDesctoValor=10"} << "R$ 40,00";
        // The price comes first and the count last, the reverse of the next row. Until the count
        // is typed the price adds nothing; both orders have to end at 50 + 2 x 7,25 = 64,50.
        QTest::newRow("covers") << QStringList{"edtVlrCouvert=7,25", "edtCouvertQtde=2"} << "R$ 64,50";
        QTest::newRow("cover price") << QStringList{"edtCouvertQtde=2", "edtVlrCouvert=7,25"} << "R$ 64,50";
        QTest::newRow("a thousands point") << QStringList{"edtVlrEntrega=1.000"} << "R$ 1.050,00";
    }
    // Types the values and compares the total while the last editor still has the focus.
    void totalsFollowTheTyping()
    {
        QFETCH(QStringList, digitado);
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        QLineEdit *ultimo = nullptr;
        for (const QString &par : digitado) {
            ultimo = j.w.findChild<QLineEdit *>(par.section(QLatin1Char('='), 0, 0));
            QVERIFY2(ultimo, qPrintable(par));
            j.clica(ultimo);
            j.digita(par.section(QLatin1Char('='), 1));
        }
        // Proves that the last editor was not left, so the total below cannot come from the
        // recalculation done on leaving.
        QCOMPARE(foco(), ultimo);
        QTEST(j.w.LbTotGeral->text(), "totalGeral");
    }

    // ---- A tap or a click into an amount selects it: what is typed replaces it

    void tappedFieldReplacesItsText_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("esperado"); // once left
        QTest::newRow("service percentage showing 0,00") << "edtTaxaPorce"
                                                         << "10"
                                                         << "10,00";
        QTest::newRow("service value") << "edtTaxaValor"
                                       << "5"
                                       << "5,00";
        QTest::newRow("discount percentage") << "edtDesctoPorcen"
                                             << "10"
                                             << "10,00";
        QTest::newRow("discount value") << "edtDesctoValor"
                                        << "7"
                                        << "7,00";
        // Unlike the amounts, the cover count is padded to ten characters when left, hence the six
        // spaces before 3,00.
        QTest::newRow("covers") << "edtCouvertQtde"
                                << "3"
                                << "      3,00";
        QTest::newRow("cover price") << "edtVlrCouvert"
                                     << "4"
                                     << "4,00";
        QTest::newRow("delivery fee") << "edtVlrEntrega"
                                      << "6"
                                      << "6,00";
        QTest::newRow("commission") << "edtComissao"
                                    << "2"
                                    << "2,00";
    }
    // Clicks into an editor that already holds text, types, clicks a second time and leaves. The
    // first click selects the text, the second must not, or a cashier could never correct a single
    // digit.
    void tappedFieldReplacesItsText()
    {
        QFETCH(QString, editor);
        QFETCH(QString, digitado);
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        auto *e = j.w.findChild<QLineEdit *>(editor);
        QVERIFY(e);
        // Text in it first, as after an earlier visit.
        e->setText(e == j.w.edtCouvertQtde ? QStringLiteral("      1,00") : QStringLiteral("1,00"));
        // The click lands in the middle of the text, where the caret would go.
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 12, e->height() / 2));
        QCOMPARE(foco(), e);
        QCOMPARE(e->selectedText(), e->text());
        QTest::keyClicks(e, digitado);
        // Only the typed text is there, neither appended to 1,00 nor formatted yet. The two
        // decimals appear once the editor is left.
        QCOMPARE(e->text(), digitado);
        // A second click places the caret as usual.
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
        QVERIFY(!e->hasSelectedText());
        // Same choice of target as in typedAmounts(): the commission cannot be left by clicking on
        // itself.
        QTest::mouseClick(e == j.w.edtComissao ? j.w.edtTaxaPorce : j.w.edtComissao, Qt::LeftButton);
        QTEST(e->text(), "esperado");
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join(QLatin1Char('|'))));
    }

    // ---- Text that arrives whole is held to the editor's rule: refused, never cut to fit

    void pastedIntoEveryCountAndAmount_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("colado");
        // Eleven editors with five texts each make 55 rows. The list names the editors that take a
        // number, the customer code and the payment amount among them.
        const QStringList editores{"edtCodClie",    "edtTaxaPorce",  "edtTaxaValor", "edtDesctoPorcen",
                                   "edtDesctoValor", "edtCouvertQtde", "edtVlrCouvert", "edtVlrEntrega",
                                   "edtDividir",    "edtComissao",    "edtValorParcela"};
        for (const QString &editor : editores)
            for (const char *colado : {"-5", "1e308", "1234567890123456789012", "+5", "5e2"})
                QTest::addRow("%s %s", qPrintable(editor), colado) << editor << QString::fromLatin1(colado);
    }
    // Puts text in through the clipboard, which does not pass through the keys one by one. The
    // editor must keep its old text and the total must not move.
    void pastedIntoEveryCountAndAmount()
    {
        QFETCH(QString, editor);
        QFETCH(QString, colado);
        mesa(10, 134.85);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        auto *e = j.w.findChild<QLineEdit *>(editor);
        QVERIFY(e);
        // A cover price in place: a count pasted into the covers would move the total.
        j.w.edtVlrCouvert->setText(QStringLiteral("5,00"));
        // Some of these editors are still disabled at this stage, such as the payment amount
        // before a type is chosen. A disabled editor takes neither the focus nor Ctrl+V.
        e->setEnabled(true);
        e->setFocus();
        const QString antes = e->text();
        const QString totalAntes = j.w.LbTotGeral->text();
        e->selectAll();
        QGuiApplication::clipboard()->setText(colado);
        e->paste();
        // The whole text was selected, so an accepted paste would have replaced it. Taking over
        // just the part that fits, such as the 5 of -5, would also show up as a difference here.
        QCOMPARE(e->text(), antes);
        // Through the keys too, as Ctrl+V.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->text(), antes);
        QCOMPARE(j.w.LbTotGeral->text(), totalAntes);
        // With a cover price of 5 in place, 1e308 covers would be 5e308, more than a double can
        // hold, and the total would become infinite.
        QVERIFY(std::isfinite(j.w.Parcela.rVlTotGeral));
    }

    // Three codes that all have to ask for a receipt number: the two card types and 1001, which is
    // set up with the same TPMOEDA_SPED '99' as the voucher and so can only stand out by its code.
    void cardReceiptNumberOnEveryCardPayment_data()
    {
        QTest::addColumn<int>("moeda");
        QTest::newRow("credit card") << 2;
        QTest::newRow("debit card") << 8;
        QTest::newRow("code above 1000") << 1001;
    }
    // Tries the ways past the empty receipt number, by Enter, by a click on the amount and by
    // choosing the type again, and ends with a valid payment.
    void cardReceiptNumberOnEveryCardPayment()
    {
        QFETCH(int, moeda);
        const QStringList pede{QStringLiteral("Obrigatório Digitar o Nr do comprovante do Cartão")};
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        // Cash asks for no number.
        j.escolhe(1);
        j.enter();
        QCOMPARE(foco(), j.w.edtValorParcela);
        QVERIFY(!j.w.EdtDcto->isEnabled());
        // Gives up the cash payment and returns to the types, so the card is chosen from a clean
        // start and nothing has been recorded.
        QTest::keyClick(foco(), Qt::Key_Escape);
        j.escolhe(moeda);
        j.enter();
        QCOMPARE(foco(), j.w.EdtDcto);
        j.enter();
        QCOMPARE(rec->texts(), pede);
        QCOMPARE(foco(), j.w.EdtDcto);
        // Clicking past the number does not leave it out either.
        rec->clear();
        QTest::mouseClick(j.w.edtValorParcela, Qt::LeftButton);
        QCOMPARE(rec->texts(), pede);
        // The click first moves the focus to the amount and the window then sends it back, so the
        // check has to wait for events to run.
        QTRY_COMPARE(foco(), j.w.EdtDcto);
        // Going back to the types by a click is choosing again; a click on the amount after choosing the card
        // there finds the number missing when the payment is added.
        rec->clear();
        QTest::mouseClick(j.w.DbgMoeda->viewport(), Qt::LeftButton, {},
                          j.w.DbgMoeda->visualRect(j.w.qryMoedas.index(linhaMoeda(moeda), 1)).center());
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(foco(), j.w.DbgMoeda);
        j.escolhe(moeda);
        QTest::mouseClick(j.w.edtValorParcela, Qt::LeftButton);
        QCOMPARE(foco(), j.w.edtValorParcela);
        j.enter();
        QCOMPARE(rec->texts(), pede);
        // The amount was reached without a number, so the check at the end of the payment has to
        // stop it: no instalment, and the focus back in the number editor.
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 0);
        QCOMPARE(foco(), j.w.EdtDcto);
        // Typed in small letters and stored as NSU 778: the editor turns the text into capitals,
        // and letters and spaces are allowed in it.
        QTest::keyClicks(foco(), QStringLiteral("nsu 778"));
        j.enter();
        QCOMPARE(foco(), j.w.edtValorParcela);
        QCOMPARE(j.w.edtValorParcela->text(), QStringLiteral("50,00"));
        j.enter();
        QCOMPARE(j.valores(), QList<double>{50});
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("DOCTO")).asString(), QStringLiteral("NSU 778"));
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("MOEDA")).asInteger(), moeda);
        // Still the one message from before the number was typed, so the valid payment added none.
        // With 50,00 the bill is settled and the focus goes to the record button.
        QCOMPARE(rec->texts(), pede);
        QCOMPARE(foco(), j.w.btnGravaVenda);
    }

    // The customer code is read again when a payment is added, so a bad text at that point has to
    // stop the payment with a message.
    void customerCodeThatIsNoNumber()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        // setText() does not go through the key filter and works on the disabled editor, so it can
        // put in a text that could not be typed there.
        j.w.edtCodClie->setText(QStringLiteral("1x"));
        j.paga(1, QStringLiteral("50"));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("'1x' não é um valor inteiro válido")});
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 0);
    }

    // The customer field, disabled once the customer is found, looks disabled, also when a message window
    // took the keyboard during the lookup.
    void disabledCustomerFieldLooksDisabled()
    {
        // These two columns make the lookup open the customer's message window, which is replaced
        // below.
        cliente(5, QStringLiteral("JOAO"), QStringLiteral("TIPO_MENSAGEM_VISUAL, MENSAGEM_VISUAL"),
                QStringLiteral("'A', 'PAGA NA HORA'"));
        mesa(10, 50, QStringLiteral("5"));
        // The override has to exist before the lookup runs. It opens a real dialog with an editor
        // of its own, because only a window that takes the keyboard reproduces the loss of focus
        // this test is about.
        ScopedWindowOverride msg(QStringLiteral("TMensagem_Cliente"),
                                 [](QWidget *pai, const QVariantMap &, QVariantMap *) {
                                     QDialog d(pai);
                                     auto *campo = new QLineEdit(&d);
                                     campo->setFocus();
                                     // Started before exec(), which blocks until the dialog
                                     // closes. The timer belongs to the dialog and accepts it from
                                     // within its own event loop after 50 ms.
                                     QTimer::singleShot(50, &d, &QDialog::accept);
                                     return d.exec();
                                 });
        Janela j(10);
        QVERIFY(j.ok);
        QCOMPARE(j.w.edtCodClie->palette().color(QPalette::Base), fromTColor(TColors::clYellow));
        j.enter(j.w.edtCodClie);
        // The window manager gives the keyboard back to the window the message came from.
        j.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j.w));
        QCOMPARE(foco(), j.w.edtTaxaPorce);
        QVERIFY(!j.w.edtCodClie->isEnabled());
        // The colour is compared with the application's disabled palette and not with a fixed one,
        // as it depends on the style. Yellow left over from the focus would fail here.
        QCOMPARE(j.w.edtCodClie->palette().color(QPalette::Base),
                 QApplication::palette(j.w.edtCodClie).color(QPalette::Disabled, QPalette::Base));
        QCOMPARE(j.w.edtTaxaPorce->palette().color(QPalette::Base), fromTColor(TColors::clYellow));
    }

    // ---- Customer lookup

    void customerLookupRejects_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "99";
    }
    // An empty code and an unknown one get the same answer. The focus stays in the editor and the
    // editor stays enabled, so the cashier can type another code at once.
    void customerLookupRejects()
    {
        QFETCH(QString, codigo);
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.w.edtCodClie->setText(codigo);
        j.enter(j.w.edtCodClie);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Cliente não cadastrado")});
        QCOMPARE(foco(), j.w.edtCodClie);
        QVERIFY(j.w.edtCodClie->isEnabled());
    }

    // A lookup that has everything to do at once: a district with a fee, a message for the
    // customer and open instalments to show.
    void customerLookupOpensMessageAndPendingAndSetsTheDeliveryFee()
    {
        exec(
            QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (3, 'CENTRO', 7.5)"));
        // TIPO_ATIV 3 points to the ACADATIV row inserted above, and it is through that row that
        // the fee of 7,50 reaches the bill.
        cliente(5, QStringLiteral("JOAO"), QStringLiteral("TIPO_ATIV, TIPO_MENSAGEM_VISUAL, MENSAGEM_VISUAL"),
                QStringLiteral("3, 'A', 'PAGA NA HORA'"));
        exec(QStringLiteral("UPDATE PARAMETR SET MOSTRA_PARCELAS_CLIENTE='S' WHERE CODIGO=1"));
        // Due five days after the test's date, so it is open but not overdue: it has to appear in
        // the pending window without blocking the customer.
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '2026-12-20', 40, 5, 'ABERTA')"));
        mesa(900, 60, QStringLiteral("5"));
        QStringList abertas;
        // Makes a handler that writes down the window's name and the customer code passed to it,
        // and then accepts. The name is captured by copy because the handler is used after this
        // call has returned; the list is shared by reference.
        const auto registra = [&abertas](const QString &nome) {
            return [&abertas, nome](QWidget *, const QVariantMap &in, QVariantMap *) {
                abertas << nome + QLatin1Char(':') + in.value(QStringLiteral("sCodCliente")).toString();
                return int(QDialog::Accepted);
            };
        };
        ScopedWindowOverride msg(QStringLiteral("TMensagem_Cliente"),
                                 registra(QStringLiteral("TMensagem_Cliente")));
        ScopedWindowOverride pend(QStringLiteral("TPendencia_cliente2"),
                                  registra(QStringLiteral("TPendencia_cliente2")));
        Janela j(900);
        QVERIFY(j.ok);
        j.enter(j.w.edtCodClie);
        // Fixes the order as well: first the message, then the pending instalments, each once and
        // for customer 5.
        QCOMPARE(abertas, (QStringList{"TMensagem_Cliente:5", "TPendencia_cliente2:5"}));
        QCOMPARE(j.w.edtVlrEntrega->text(), QStringLiteral("7,50"));
        // The total shows the fee at once, before Enter has passed the fee's editor.
        QCOMPARE(j.w.LbTotGeral->text(), QStringLiteral("R$ 67,50"));
        QCOMPARE(foco(), j.w.edtTaxaPorce);
        QVERIFY(!j.w.edtCodClie->isEnabled());
        // Not overdue: the customer stays as it was.
        QVERIFY(scalar(QStringLiteral("SELECT CONCEITO FROM ACADCLIE WHERE CODIGO=5")).isNull());
        // The fee counts in the bill: the amount proposed is items plus fee.
        for (int i = 0; i < 8; ++i)
            j.enter();
        QCOMPARE(foco(), j.w.DbgMoeda);
        j.escolhe(1);
        j.enter();
        QCOMPARE(j.w.edtValorParcela->text(), QStringLiteral("67,50"));
    }

    // The limit is more than 30 days. With the date fixed to 15 December, 31 days back is 14
    // November, which blocks, and 30 days back is 15 November, which does not.
    void overdueBlocks_data()
    {
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("conceito");
        QTest::newRow("31 days over 30") << 31 << "R";
        QTest::newRow("30 days") << 30 << "";
    }
    // The lookup itself marks an overdue customer with 'R' and shows no message for it. An empty
    // expected value stands for a column still null, since a null turns into an empty string.
    void overdueBlocks()
    {
        QFETCH(int, dias);
        cliente(5, QStringLiteral("JOAO"));
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '%1', 40, 5, 'ABERTA')")
                 .arg(kHoje.addDays(-dias).toString(Qt::ISODate)));
        mesa(10, 50, QStringLiteral("5"));
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.enter(j.w.edtCodClie);
        QTEST(scalar(QStringLiteral("SELECT CONCEITO FROM ACADCLIE WHERE CODIGO=5")).toString(), "conceito");
        QVERIFY(rec->texts().isEmpty());
        // The block is written in a transaction of its own, which has to be finished in both
        // cases, or later statements would end up in it.
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    // The update that blocks the customer is made to fail in the database. The failure is
    // reported, but it must not keep the customer from being served.
    void blockingFailureIsReported()
    {
        cliente(5, QStringLiteral("JOAO"));
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '2026-10-01', 40, 5, 'ABERTA')"));
        // The trigger raises this exception on every update of ACADCLIE, so it is created only
        // after the customer was inserted. The instalment due on 1 October is 75 days late, which
        // makes sure that the update is tried.
        exec(QStringLiteral("CREATE EXCEPTION E_TESTE 'recusado'"));
        exec(QStringLiteral(
            "CREATE TRIGGER T_TESTE FOR ACADCLIE BEFORE UPDATE AS BEGIN EXCEPTION E_TESTE; END"));
        mesa(10, 50, QStringLiteral("5"));
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.enter(j.w.edtCodClie);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Erro(015) ao ATUALIZAR CLIENTE")});
        // Still null and no transaction open: the failed update was rolled back completely.
        QVERIFY(scalar(QStringLiteral("SELECT CONCEITO FROM ACADCLIE WHERE CODIGO=5")).isNull());
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        // The lookup goes on.
        QCOMPARE(foco(), j.w.edtTaxaPorce);
        QCOMPARE(j.w.lblNomeCliente->text(), QStringLiteral("JOAO"));
    }

    // ---- Blocked customer and the manager's password

    void blockedCustomer_data()
    {
        QTest::addColumn<int>("moeda");
        QTest::addColumn<QString>("senha"); // empty: no password box expected
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<QString>("focoFinal");
        QTest::addColumn<bool>("liberado");
        const QString bloqueado =
            QStringLiteral("Cliente Bloqueado - Precisa da Senha do Gerente p/ Liberar a Venda");
        // A blocked customer may still pay at once, so cash goes straight to the amount without a
        // password box.
        QTest::newRow("paid at once passes") << 1 << "" << QStringList{} << "edtValorParcela" << false;
        QTest::newRow("account type, manager's password")
            << 3 << "4321" << QStringList{bloqueado} << "edtValorParcela" << true;
        // 1111 is a password that exists, but it belongs to a seller of type 'V' and not 'G'. It
        // has to be refused just like the unknown 9999 in the next row.
        QTest::newRow("account type, a waiter's password")
            << 3 << "1111" << QStringList{bloqueado, "SENHA Invalida"} << "DbgMoeda" << false;
        QTest::newRow("account type, wrong password")
            << 3 << "9999" << QStringList{bloqueado, "SENHA Invalida"} << "DbgMoeda" << false;
    }
    // Blocks the customer through an overdue instalment and then chooses a type. Only PAGAMENTO
    // 'A' opens the password box.
    void blockedCustomer()
    {
        QFETCH(int, moeda);
        QFETCH(QString, senha);
        QFETCH(QString, focoFinal);
        QFETCH(bool, liberado);
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, TIPO_VENDEDOR, SENHA) VALUES (1, 'GERENTE', 'G', '4321')"));
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, TIPO_VENDEDOR, SENHA) VALUES (2, 'GARCOM', 'V', '1111')"));
        cliente(5, QStringLiteral("JOAO"));
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '%1', 40, 5, 'ABERTA')")
                 .arg(kHoje.addDays(-31).toString(Qt::ISODate)));
        mesa(10, 50, QStringLiteral("5"));
        // Starts from the opposite of the expected result, so the comparison further down can only
        // pass if the password check really set the flag.
        Globais::bLiberado = !liberado;
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        QCOMPARE(scalar(QStringLiteral("SELECT CONCEITO FROM ACADCLIE WHERE CODIGO=5")).toString(),
                 QStringLiteral("R"));
        j.escolhe(moeda);
        j.enter();
        if (!senha.isEmpty()) {
            QCOMPARE(foco(), j.w.EdtSenha);
            QVERIFY(j.w.GroupBoxSenha->isVisible());
            // While the password is asked for, grid and amount are disabled, so the payment cannot
            // go on around the box.
            QVERIFY(!j.w.DbgMoeda->isEnabled());
            QVERIFY(!j.w.edtValorParcela->isEnabled());
            QCOMPARE(j.w.EdtSenha->echoMode(), QLineEdit::Password);
            QTest::keyClicks(foco(), senha);
            j.enter();
            // The box closes after any answer. A wrong password leads back to the types, and the
            // right one goes on to the amount.
            QVERIFY(!j.w.GroupBoxSenha->isVisible());
            QCOMPARE(Globais::bLiberado, liberado);
        }
        QTEST(rec->texts(), "mensagens");
        QCOMPARE(nomeFoco(), focoFinal);
    }

    // Combines both hurdles on one payment: after the manager's password the card's receipt number
    // must still be asked for.
    void cardReceiptNumberAfterRelease()
    {
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, TIPO_VENDEDOR, SENHA) VALUES (1, 'GERENTE', 'G', '4321')"));
        // Turns the credit card into an account type, because a type set up with 'P' passes a
        // blocked customer without a password. The customer is inserted as blocked already, so no
        // overdue instalment is needed.
        exec(QStringLiteral("UPDATE TPMOEDAS SET PAGAMENTO='A' WHERE CODIGO=2"));
        cliente(5, QStringLiteral("JOAO"), QStringLiteral("CONCEITO"), QStringLiteral("'R'"));
        mesa(10, 50, QStringLiteral("5"));
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        j.escolhe(2);
        j.enter();
        QTest::keyClicks(foco(), QStringLiteral("4321"));
        j.enter();
        QCOMPARE(foco(), j.w.EdtDcto);
        rec->clear();
        j.enter();
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Obrigatório Digitar o Nr do comprovante do Cartão")});
        QCOMPARE(foco(), j.w.EdtDcto);
        QTest::keyClicks(foco(), QStringLiteral("ab12"));
        QCOMPARE(j.w.EdtDcto->text(), QStringLiteral("AB12"));
        j.enter();
        QCOMPARE(foco(), j.w.edtValorParcela);
        QCOMPARE(j.w.edtValorParcela->text(), QStringLiteral("50,00"));
        j.enter();
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 1);
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("DOCTO")).asString(), QStringLiteral("AB12"));
        // A payment of type 'A' stays open, due on the test's own date and tied to customer 5. The
        // types with 'P' are stored as PAGA, as payments() checks.
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("STATUS")).asString(), QStringLiteral("ABERTA"));
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("CLIENTE")).asInteger(), 5);
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("DT_VENCTO")).asDate(), kHoje);
        QCOMPARE(foco(), j.w.btnGravaVenda);
    }

    // ---- Payments

    void payments_data()
    {
        QTest::addColumn<QStringList>("pagamentos"); // type:amount
        QTest::addColumn<QString>("rotulo");
        QTest::addColumn<int>("cor");
        QTest::addColumn<QString>("troco");
        QTest::addColumn<QList<double>>("parcelas");
        QTest::addColumn<bool>("gravar");
        // 20 + 40 is 60 on a bill of 50. The last payment is recorded as 30, so the instalments
        // add up to the bill, and the other 10 is the change.
        QTest::newRow("20 then 40 on 50") << QStringList{"1:20", "2:40"} << "Vlr. Troco:" << TColors::clGreen
                                          << "10,00" << QList<double>{20, 30} << true;
        QTest::newRow("exactly 50") << QStringList{"1:50"} << "Vlr. Troco:" << TColors::clBlack << "0,00"
                                    << QList<double>{50} << true;
        QTest::newRow("20 only") << QStringList{"1:20"} << "Vlr.Restante:" << TColors::clRed << "30,00"
                                 << QList<double>{20} << false;
        // 10 + 15 + 30 is 55: the change of 5 comes off the last payment only, leaving 10, 15 and
        // 25.
        QTest::newRow("three types with change")
            << QStringList{"1:10", "2:15", "1:30"} << "Vlr. Troco:" << TColors::clGreen << "5,00"
            << QList<double>{10, 15, 25} << true;
    }
    // Makes the payments one after the other. While something is due the focus returns to the
    // types, and once the bill is settled it goes to the record button.
    void payments()
    {
        QFETCH(QStringList, pagamentos);
        QFETCH(int, cor);
        QFETCH(QList<double>, parcelas);
        QFETCH(bool, gravar);
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        for (const QString &p : pagamentos) {
            QCOMPARE(foco(), j.w.DbgMoeda);
            j.paga(p.section(QLatin1Char(':'), 0, 0).toInt(), p.section(QLatin1Char(':'), 1));
        }
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join(QLatin1Char('|'))));
        QTEST(j.w.lblTroco->text(), "rotulo");
        QCOMPARE(corTexto(j.w.lblTroco), fromTColor(cor));
        QCOMPARE(j.w.edtTroco->palette().color(QPalette::Text), fromTColor(cor));
        QTEST(j.w.edtTroco->text(), "troco");
        QCOMPARE(j.valores(), parcelas);
        QCOMPARE(j.w.btnGravaVenda->isEnabled(), gravar);
        // The two widgets have different classes, and the conditional needs one common type, hence
        // the cast.
        QCOMPARE(foco(), gravar ? static_cast<QWidget *>(j.w.btnGravaVenda) : j.w.DbgMoeda);
        QVERIFY(j.w.btnParcial->isEnabled());
        QVERIFY(j.w.Label_F4->isVisible());
        QCOMPARE(j.w.Label_F5->text(), QStringLiteral("F6-Sair    "));
        double soma = 0;
        for (double v : parcelas)
            soma += v;
        // The sum paid shows the recorded amounts and not what was handed over: 50,00 in each
        // settled row, even where 60 was given.
        QCOMPARE(j.w.dbeVlrPago->text(), gravar ? QStringLiteral("50,00") : QStringLiteral("20,00"));
        QCOMPARE(j.w.VlrPago(), soma);
        // field() reads the current record, which after these steps is the payment added last.
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("STATUS")).asString(), QStringLiteral("PAGA"));
    }

    void paymentRejects_data()
    {
        QTest::addColumn<int>("clienteMesa");
        QTest::addColumn<int>("moeda");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<int>("antes"); // amount paid in cash first, 0 for none
        QTest::newRow("amount 0") << 0 << 1 << "0" << QStringList{"Valor Invalido"} << 0;
        // Changing the type after a payment brings a warning but does not stop the cashier, who
        // can go on to the amount. The zero is then refused as a second step, so the order of the
        // messages counts.
        QTest::newRow("amount 0 in another type")
            << 0 << 2 << "0"
            << QStringList{"Deleta as Parcelas Primeiro - Para Trocar de Moeda", "Valor Invalido"} << 20;
        QTest::newRow("agreement type") << 0 << 6 << "50" << QStringList{"Moeda (Convenio) Invalida"} << 0;
        QTest::newRow("a third place")
            << 0 << 1 << "12,345" << QStringList{"Valor com mais de 2 casas decimais: 12,345"} << 0;
        QTest::newRow("points that group nothing")
            << 0 << 1 << "1.00.0" << QStringList{"Valor inválido: 1.00.0"} << 0;
        QTest::newRow("consumer on account")
            << 0 << 3 << "" << QStringList{"Moeda invalido P/ Consumidor"} << 0;
        // The customer has 10,00 of voucher credit, set in the test, and wants to pay 30. The
        // message contains the current balance.
        QTest::newRow("voucher above the balance")
            << 5 << 7 << "30"
            << QStringList{QStringLiteral(
                   "Saldo Vale Troco Insuficiente para esta operação\r\nSaldo Atual: R$ 10,00")}
            << 0;
    }
    // Whatever the reason, a refused payment may add no instalment and must leave recording
    // disabled. An earlier cash payment stays as it was.
    void paymentRejects()
    {
        QFETCH(int, clienteMesa);
        QFETCH(int, moeda);
        QFETCH(QString, valor);
        // The voucher type is known by this parameter and not by its name. Without it, code 7
        // would be an ordinary type and no balance would be checked.
        exec(QStringLiteral("UPDATE PARAMETRO2 SET MOEDA_VALETROCO=7 WHERE CODIGO=1"));
        cliente(5, QStringLiteral("JOAO"), QStringLiteral("VALE_TROCO"), QStringLiteral("10"));
        mesa(10, 50, clienteMesa ? QString::number(clienteMesa) : QStringLiteral("NULL"));
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        QFETCH(int, antes);
        j.ajustes();
        if (antes) j.paga(1, QString::number(antes));
        j.paga(moeda, valor);
        QTEST(rec->texts(), "mensagens");
        QCOMPARE(j.w.cdsRecTemp.recordCount(), antes ? 1 : 0);
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
    }

    // The balance applies to all voucher payments of a bill together and not to each one alone: 20
    // fits into 25, and another 10 does not.
    void voucherWithinTheBalance()
    {
        exec(QStringLiteral("UPDATE PARAMETRO2 SET MOEDA_VALETROCO=7 WHERE CODIGO=1"));
        cliente(5, QStringLiteral("JOAO"), QStringLiteral("VALE_TROCO"), QStringLiteral("25"));
        mesa(10, 50, QStringLiteral("5"));
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        j.paga(7, QStringLiteral("20"));
        QCOMPARE(j.valores(), QList<double>{20});
        // Both voucher payments together exceed the balance of 25.
        j.paga(7, QStringLiteral("10"));
        QCOMPARE(rec->texts().size(), 1);
        QVERIFY(rec->texts().constFirst().startsWith(QStringLiteral("Saldo Vale Troco Insuficiente")));
        QCOMPARE(j.valores(), QList<double>{20});
        // 20 + 10: the running voucher sum holds the refused amount as well, while the instalments
        // still hold only the 20.
        QCOMPARE(j.w.Moeda.rVlrValeTrocoTemp, 30.0);
    }

    // ---- Removing instalments and the function keys

    void deletingTheOnlyInstalmentResetsTheAdjustments()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        // The bill becomes 50 + 5 service - 2 discount + 1 cover at 3 = 56. After 20 in cash 36,00
        // is due, which is compared right after the payment.
        j.ajustes({{QStringLiteral("edtTaxaPorce"), QStringLiteral("10")},
                   {QStringLiteral("edtDesctoValor"), QStringLiteral("2")},
                   {QStringLiteral("edtCouvertQtde"), QStringLiteral("1")},
                   {QStringLiteral("edtVlrCouvert"), QStringLiteral("3")},
                   {QStringLiteral("edtDividir"), QStringLiteral("2")}});
        j.paga(1, QStringLiteral("20"));
        QCOMPARE(j.w.edtTroco->text(), QStringLiteral("36,00"));
        QTest::keyClick(foco(), Qt::Key_F5);
        QCOMPARE(foco(), j.w.dbgParcela);
        // The mouse events go to the grid's viewport, so the position has to come from
        // visualRect(), which uses the same coordinates. The row has to be on screen for that.
        const QRect linha = j.w.dbgParcela->visualRect(j.w.dbgParcela->model()->index(0, 1));
        QTest::mouseClick(j.w.dbgParcela->viewport(), Qt::LeftButton, {}, linha.center());
        // The double click removes the instalment. A single click is sent first, as a real mouse
        // would do, and it must not delete anything by itself.
        QTest::mouseDClick(j.w.dbgParcela->viewport(), Qt::LeftButton, {}, linha.center());
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 0);
        for (QLineEdit *e : {j.w.edtTaxaPorce, j.w.edtTaxaValor, j.w.edtDesctoPorcen, j.w.edtDesctoValor,
                             j.w.edtCouvertQtde, j.w.edtVlrCouvert, j.w.edtVlrEntrega, j.w.edtDividir})
            QCOMPARE(e->text(), QStringLiteral("0,00"));
        QCOMPARE(j.w.LbTotGeral->text(), QStringLiteral("R$ 50,00"));
        QCOMPARE(j.w.LbDiv->text(), QStringLiteral("0,00"));
        QCOMPARE(j.w.lblTroco->text(), QStringLiteral("Vlr. Troco:"));
        QCOMPARE(j.w.edtTroco->text(), QStringLiteral("0,00"));
        QVERIFY(!j.w.Label_F4->isVisible());
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        // Only the amounts start over. The customer stays chosen, so its editor remains disabled
        // and the cashier is back at the types.
        QVERIFY(!j.w.edtCodClie->isEnabled());
        QCOMPARE(foco(), j.w.DbgMoeda);
        // The next payment is proposed for the items alone: the service charge does not come back.
        j.escolhe(1);
        j.enter();
        QCOMPARE(j.w.edtValorParcela->text(), QStringLiteral("50,00"));
        j.enter();
        QCOMPARE(j.valores(), QList<double>{50});
    }

    // Follows one bill through the function keys and counts how often recording and partial
    // printing really ran. Keys that are not due at a stage must do nothing.
    void functionKeys()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        int gravou = 0;
        int parcial = 0;
        // The comparison leaves the hook before the counter when the sum is wrong, so a wrong sum
        // fails the test and also leaves gravou behind.
        j.w.onGravaVenda = [&gravou](TfrmFinalizarMesa &f) {
            QCOMPARE_EQ_VOID(f.VlrPago(), 50.0);
            ++gravou;
        };
        j.w.onImprimirParcial = [&parcial](TfrmFinalizarMesa &) { ++parcial; };
        // Before the first payment there is nothing to record or print, so neither F9 nor F4 may
        // reach a hook.
        QTest::keyClick(foco(), Qt::Key_F9);
        QTest::keyClick(foco(), Qt::Key_F4);
        QCOMPARE(gravou, 0);
        QCOMPARE(parcial, 0);
        j.ajustes();
        j.paga(1, QStringLiteral("20"));
        QTest::keyClick(foco(), Qt::Key_F4);
        QCOMPARE(parcial, 1);
        // With 20 of 50 paid F6 must not enable recording. Later, with the bill settled, the same
        // key does.
        QTest::keyClick(foco(), Qt::Key_F6);
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        j.paga(1, QStringLiteral("30"));
        QCOMPARE(foco(), j.w.btnGravaVenda);
        // Esc on the record button goes back to the amount; F6 enables recording again; F5 disables it.
        QTest::keyClick(foco(), Qt::Key_Escape);
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        QCOMPARE(foco(), j.w.edtValorParcela);
        QTest::keyClick(foco(), Qt::Key_F6);
        QCOMPARE(foco(), j.w.btnGravaVenda);
        QTest::keyClick(foco(), Qt::Key_F5);
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        QCOMPARE(foco(), j.w.dbgParcela);
        // F5 went to the instalments and disabled recording, so F9 is ignored until F6 has enabled
        // it again.
        QTest::keyClick(foco(), Qt::Key_F9);
        QCOMPARE(gravou, 0);
        QTest::keyClick(foco(), Qt::Key_F6);
        QTest::keyClick(foco(), Qt::Key_F9);
        QCOMPARE(gravou, 1);
        QTest::keyClick(foco(), Qt::Key_F1);
        QVERIFY(!j.w.isVisible());
        // F1 closes the window as rejected and leaves the table's row in place. The hook here
        // records nothing, so a deleted row would have to come from closing.
        QCOMPARE(j.w.result(), int(QDialog::Rejected));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2")).toInt(), 1);
    }

    // In the list of instalments only the due date may be changed. The amount is tied to the bill
    // and can only go away with the whole payment.
    void onlyTheDueDateIsEdited()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        j.ajustes();
        j.paga(1, QStringLiteral("20"));
        QTest::keyClick(foco(), Qt::Key_F5);
        QAbstractItemModel *m = j.w.dbgParcela->model();
        // The field numbers of the data set are used as column numbers of the grid's model, which
        // works because the model has one column per field in the same order.
        const int data = j.w.cdsRecTemp.fieldIndex(QStringLiteral("DT_VENCTO"));
        const int valor = j.w.cdsRecTemp.fieldIndex(QStringLiteral("VALOR"));
        QVERIFY(m->flags(m->index(0, data)) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->index(0, valor)) & Qt::ItemIsEditable));
        // The model itself has to refuse the value as well. The missing flag only keeps the view
        // from opening an editor.
        QVERIFY(!m->setData(m->index(0, valor), 99.0));
        QVERIFY(m->setData(m->index(0, data), QDate(2027, 1, 10)));
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("DT_VENCTO")).asDate(), QDate(2027, 1, 10));
        // The date is stored as a full date but shown as day, month and two-digit year.
        QCOMPARE(m->index(0, data).data().toString(), QStringLiteral("10/01/27"));
        QCOMPARE(j.valores(), QList<double>{20});
    }

    // The password box can be left without an answer, by clicking elsewhere or with Esc, and then
    // no payment may have been added.
    void passwordBoxLeavesOnAClickOrEsc()
    {
        cliente(5, QStringLiteral("JOAO"), QStringLiteral("CONCEITO"), QStringLiteral("'R'"));
        mesa(10, 50, QStringLiteral("5"));
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.ajustes();
        j.escolhe(3);
        j.enter();
        QVERIFY(j.w.GroupBoxSenha->isVisible());
        // The click takes the focus out of the box, which has to hide and disable it. A box only
        // hidden could still be reached later.
        QTest::mouseClick(j.w.edtComissao, Qt::LeftButton);
        QVERIFY(!j.w.GroupBoxSenha->isVisible());
        QVERIFY(!j.w.GroupBoxSenha->isEnabled());
        // Esc in the box goes back to the types; Esc in the amount does too.
        j.w.DbgMoeda->setEnabled(true);
        // Opening the box disabled the grid, and leaving by a click to the commission does not
        // bring the cashier back there. The test therefore enables and focuses the grid itself to
        // try the second way out.
        j.w.DbgMoeda->setFocus();
        j.escolhe(3);
        j.enter();
        QCOMPARE(foco(), j.w.EdtSenha);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.w.DbgMoeda);
        QVERIFY(!j.w.GroupBoxSenha->isVisible());
        j.escolhe(1);
        j.enter();
        QCOMPARE(foco(), j.w.edtValorParcela);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.w.DbgMoeda);
        QVERIFY(!j.w.edtValorParcela->isEnabled());
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 0);
        QVERIFY(j.w.isVisible());
    }

    // Going back from the types to the adjustments would change a bill that is partly paid, so Esc
    // removes the payments first and disables the grid. The way forward is then through the split
    // editor again.
    void escInTheGridDropsThePayments()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        j.ajustes();
        j.paga(1, QStringLiteral("20"));
        QCOMPARE(foco(), j.w.DbgMoeda);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.w.edtDividir);
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 0);
        QVERIFY(!j.w.DbgMoeda->isEnabled());
        QVERIFY(!j.w.Label_F4->isVisible());
        QVERIFY(j.w.isVisible());
    }

    // The pick list is replaced by a handler that returns its choice through the output map. This
    // test adds no customer 42, so code and name on screen have to come from that map and not from
    // a lookup.
    void customerPickListWithF3()
    {
        mesa(10, 50);
        ScopedWindowOverride lista(QStringLiteral("TfrmConsCliente"),
                                   [](QWidget *, const QVariantMap &, QVariantMap *out) {
                                       out->insert(QStringLiteral("CODIGO"), 42);
                                       out->insert(QStringLiteral("NOME"), QStringLiteral("MARIA"));
                                       return int(QDialog::Accepted);
                                   });
        Janela j(10);
        QVERIFY(j.ok);
        QTest::keyClick(j.w.edtCodClie, Qt::Key_F3);
        QCOMPARE(j.w.edtCodClie->text(), QStringLiteral("42"));
        QCOMPARE(j.w.lblNomeCliente->text(), QStringLiteral("MARIA"));
    }

    // ---- Printer choice

    void printerChoice_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<int>("linhaCursor");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QStringList>("mensagens");
        // Printers are chosen with a single digit, so 0 stands for printer 10. The number is kept
        // as the "0" typed, while the path is that of the row with code 10.
        QTest::newRow("0 is printer 10") << "0" << 0 << "0"
                                         << "/dev/p10" << QStringList{};
        QTest::newRow("a digit") << "2" << 0 << "2"
                                 << "/dev/p2" << QStringList{};
        // With nothing valid typed, a message asks for a digit, and the row under the cursor is
        // taken all the same. Row 1 is the second printer, code 2.
        QTest::newRow("empty takes the row under the cursor")
            << "" << 1 << "2"
            << "/dev/p2" << QStringList{"Favor digitar numeros entre 0 a 9 "};
    }
    // Opens the printer list with F10 and answers it from a callback. The first printer's path has
    // to be shown before any choice is made.
    void printerChoice()
    {
        QFETCH(QString, digitado);
        QFETCH(int, linhaCursor);
        for (int c : {1, 2, 10})
            exec(QStringLiteral("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE, NRIMPRE) "
                                "VALUES (%1, 'IMP %1', '/dev/p%1', %1)")
                     .arg(c));
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        QCOMPARE(j.w.Label_path->text(), QStringLiteral("/dev/p1"));
        ScopedRecordingDialogs rec;
        // Set inside the callback. If the list never opened, the callback would not run and the
        // check after the key would fail.
        bool visto = false;
        // Has to be arranged before F10 is pressed, because the key click returns only after the
        // modal window was closed, and the callback is what closes it.
        quandoModal("TImpressorasFD", [&](QWidget *w) {
            auto *d = static_cast<TImpressorasFD *>(w);
            visto = d->windowTitle() == QLatin1String("Selecionar Impressora") &&
                    foco() == d->Edit_impressora &&
                    d->dbgImpressoras->model()->headerData(2, Qt::Horizontal).toString() ==
                        QLatin1String("CAMINHO");
            d->dbgImpressoras->setCurrentIndex(d->dbgImpressoras->model()->index(linhaCursor, 0));
            // The extra "x" has to be ignored by the editor: "2x" still chooses printer 2 without
            // a message, and with an empty entry nothing is left of it.
            QTest::keyClicks(d->Edit_impressora, digitado + QStringLiteral("x"));
            QTest::keyClick(d->Edit_impressora, Qt::Key_Return);
        });
        QTest::keyClick(j.w.edtCodClie, Qt::Key_F10);
        QVERIFY(visto);
        QTEST(CheckoutGlobais::sNrImpressora, "numero");
        QTEST(j.w.Label_path->text(), "caminho");
        QTEST(rec->texts(), "mensagens");
        if (!digitado.isEmpty()) QTRY_COMPARE(foco(), j.w.edtDividir);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots. The
// class is declared in a .cpp, so its generated meta-object code has to be included at the end,
// after the class.
QTEST_MAIN(TstCheckout)
#include "tst_checkout.moc"
