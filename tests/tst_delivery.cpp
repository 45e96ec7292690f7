/*
 * Drives the delivery board and the dispatch control with real key strokes, then checks the
 * widgets, the messages shown and the rows left in the database. A test seeds its rows first and
 * builds the window afterwards, because the first board is drawn from what the tables hold at that
 * moment. Messages are caught by a recorder with a queue of answers, and windows opened by class
 * name are either replaced by a `Gravador` or handled by a `quandoModal` callback. Answers and
 * callbacks must be in place before the key that needs them, since that key does not return until
 * the dialog has closed. Tests share a fixed clock and a database opened afresh before each run.
 */
#include "checkoutwindows.h"
#include "clock.h"
#include "dberror.h"
#include "deliverywindows.h"
#include "focuscolour.h"
#include "modal.h"
#include "orderswindows.h"
#include "otherworkstation.h"
#include "recordingdialogs.h"
#include "retratoquadro.h"
#include "tablerows.h"
#include "testdb.h"
#include "untConsItensControle.h"
#include "untControle.h"
#include "untEntregas.h"
#include "untFinalizarMesa.h"
#include "untGlobais.h"
#include "untOperacoes.h"
#include "untPesquisaProdutos.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Forty minutes past midnight: a delivery started at 23:10 the evening before is 01:30 old, and
// with a later closing hour the business day still differs from the calendar's.
const QDateTime kAgora(QDate(2026, 3, 10), QTime(0, 40));

// Puts one row in MESA2, which holds tables and deliveries alike; the number tells them apart. By
// default it was opened ten minutes ago, was last used five minutes ago, and belongs to person 1
// and customer 2, both of whom `init` inserts.
void mesa(int codigo, const QString &status, int garcom = 1, int cliente = 2, const QString &obs = QString(),
          const QDateTime &inicio = kAgora.addSecs(-600), const QDateTime &ultimo = kAgora.addSecs(-300))
{
    TableRows::mesa(codigo, status, garcom, cliente, obs, inicio, ultimo);
}

using TableRows::adicional;
using TableRows::item;

// A recorded sale; ENTREGA 'SIM' while it is on its way.
void venda(int codigo, const QDate &data, const QString &entrega, int vendedor, int cliente, double total,
           const QString &saida = QStringLiteral("00:10:00"))
{
    // The values are pasted into the statement as text, so they must hold no quote. `arg` writes a
    // double with a point whatever the locale, 55.5 for instance, which is the form SQL needs.
    TestDb::exec(
        QStringLiteral("INSERT INTO VENDAS (CODIGO,DT_EMISSAO,COD_CLIENTE,ENTREGA,VENDEDOR,VLRTOT_NOTA,"
                       "HR_SAIDA) VALUES (%1,'%2',%3,'%4',%5,%6,'%7')")
            .arg(codigo)
            .arg(data.toString(Qt::ISODate))
            .arg(cliente)
            .arg(entrega)
            .arg(vendedor)
            .arg(total)
            .arg(saida));
}

// Meant for COUNT queries, which return one row even when nothing matches. A null or a text that
// is no number would come out as 0 too, so other queries need `TestDb::scalar` itself.
int contar(const QString &sql)
{
    return TestDb::scalar(sql).toInt();
}

// Takes the colour from the widget's palette and not from painted pixels, so it works without a
// screen grab and gives an exact value to compare.
QColor cor(QWidget *w)
{
    return w->palette().color(QPalette::Window);
}

// A window of another folder replaced by a recorder of its inputs.
struct Gravador
{
    // While the object lives, opening the window called `nome` only notes the inputs, runs
    // `efeito` and gives back `resposta`. The lambda keeps `this`, so a Gravador must stay where
    // it was built: a copied or moved one would leave the lambda writing to the old object.
    Gravador(const QString &nome, int resposta = QDialog::Accepted, std::function<void()> efeito = {})
        : over(nome, [this, resposta, efeito](QWidget *, const QVariantMap &in, QVariantMap *) {
              // The inputs are noted before the effect runs, so a call is counted even if the
              // effect fails a check and returns early.
              chamadas << in;
              // An empty `std::function` tests false; calling it would throw.
              if (efeito) efeito();
              return resposta;
          })
    {
    }
    // Declared before `over` on purpose of lifetime: members are destroyed in reverse order, so
    // the override is gone before the list its lambda writes to.
    QList<QVariantMap> chamadas;
    ScopedWindowOverride over;
};

// Turns the braced literals of a data row into a list of statements, read as UTF-8 so that accents
// survive.
QStringList linhasSql(std::initializer_list<const char *> l)
{
    QStringList r;
    for (const char *s : l) r << QString::fromUtf8(s);
    return r;
}

// Shows a window at a fixed size and waits until its number field can take keys. The size matters
// because the column count and the tile widths are worked out from it. It works for both boards,
// as it asks of `W` only an `edtNrEntrega` member; false means that the window was not exposed or
// the focus did not arrive in time.
template <typename W> bool mostrar(W &w)
{
    w.resize(1024, 768);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return false;
    // `hasFocus` is true only inside the active window, so the window is activated before the
    // field is given the focus.
    w.activateWindow();
    w.edtNrEntrega->setFocus();
    // Activation arrives as an event, later than the call. `qWaitFor` keeps the event loop running
    // for up to two seconds until the focus is really there.
    return QTest::qWaitFor([&w] { return w.edtNrEntrega->hasFocus(); }, 2000);
}
} // namespace

// A slot whose name ends in `_data` supplies the rows for the slot of the same name without it.
// `init` and `cleanup` run around every one of those rows, so a row cannot see what the row before
// it wrote.
class TstDelivery : public QObject
{
    Q_OBJECT
    std::unique_ptr<Clock> m_relogioAnterior;
    // A member and not a local, so that the reference `quadro` returns stays valid for the rest of
    // the slot. `cleanup` destroys the board, even when a failed check has left the slot early.
    std::unique_ptr<TfrmEntregas> m_frm;

    // Builds and shows the board. Call it after the rows are seeded, because rows added later do
    // not appear until a rebuild. A missing focus gives only a warning here: QVERIFY returns
    // without a value and cannot be used in a function that returns a reference.
    TfrmEntregas &quadro()
    {
        m_frm = std::make_unique<TfrmEntregas>();
        if (!mostrar(*m_frm)) qWarning("the delivery number field did not get the focus");
        return *m_frm;
    }

    // F4 on the number, then manager 9 and his password, each ended with Enter.
    void aprovarExclusao(TfrmEntregas &frm)
    {
        // F4 goes to the number field by name, since the command keys act only from there. The
        // keys after it go to whatever has the focus, so this relies on F4 moving it to the
        // manager's code and on Enter moving it to the password.
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F4);
        digitar(QStringLiteral("9"));
        tecla(Qt::Key_Return);
        digitar(QStringLiteral("1234"));
        tecla(Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        // Swapped before the first window is built, so that the boards are drawn with the fixed
        // time. The clock that was there is kept and given back in `cleanupTestCase`.
        m_relogioAnterior = setAppClock(std::make_unique<FixedClock>(kAgora));
        registerDeliveryWindows();
        // As the program does: the window under a closed dialog takes the keys again.
        reactivateAfterDialogs();
    }
    void cleanupTestCase() { setAppClock(std::move(m_relogioAnterior)); }

    void init()
    {
        // The new database comes before the inserts below. Person 1 is an ordinary seller, type V,
        // and person 9 a manager, type G: the approval tests need one who is refused and one who
        // is accepted.
        TestDb::openFresh();
        TestDb::exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO,NOME,TIPO_VENDEDOR,SENHA) "
                                    "VALUES (1,'JOÃO MOTOBOY','V','1111')"));
        TestDb::exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO,NOME,TIPO_VENDEDOR,SENHA) "
                                    "VALUES (9,'GERENTE','G','1234')"));
        TestDb::exec(
            QStringLiteral("INSERT INTO ACADCLIE (CODIGO,NOME,ENDERECO) VALUES (2,'MARIA','RUA A, 10')"));
        TestDb::exec(
            QStringLiteral("INSERT INTO ACADCLIE (CODIGO,NOME,ENDERECO) VALUES (3,'JOSE','RUA B, 20')"));
        // The rebuild tests move the clock on by 125 seconds, so it is put back before each run.
        // The cast is unchecked and holds because `initTestCase` installed a `FixedClock`.
        static_cast<FixedClock &>(appClock()).set(kAgora);
    }
    // The board is destroyed here, after the slot's own recorders and overrides have gone, and
    // before the next `init` replaces the database.
    void cleanup() { m_frm.reset(); }

    // ---- Delivery board

    void boardShowsTilesCaptionsColoursAndCounters()
    {
        mesa(3, QStringLiteral("E")); // a table is not on this board
        mesa(898, QString());         // nor the marker
        // At 00:40 on the 10th, a start at 23:10 on the 9th is 90 minutes ago and a last order at
        // 00:10 is 30 minutes ago. The tile must therefore read 01:30 and 00:30, with the first
        // span crossing midnight.
        mesa(899, QStringLiteral("D"), 1, 2, QStringLiteral("portão azul"),
             QDateTime(QDate(2026, 3, 9), QTime(23, 10)), QDateTime(QDate(2026, 3, 10), QTime(0, 10)));
        // Two units at 6.25 make the 12.50 expected on the tile further down.
        item(899, 1, 10, 2, 6.25);
        // `init` inserts no person 42, so this delivery points at nobody and its tile must show an
        // empty name instead of failing or being left out.
        mesa(900, QStringLiteral("S"), 42);
        mesa(901, QStringLiteral("I"));
        mesa(902, QStringLiteral("E"));
        mesa(903, QStringLiteral("S"));
        TfrmEntregas &frm = quadro();
        // The window takes its title from the company row of the database, so the expected text is
        // read from there and not written here.
        QCOMPARE(frm.windowTitle(),
                 TestDb::scalar(QStringLiteral("SELECT FANTASIA FROM PARAMETR")).toString());
        // The first build, when the window got its size, shares out the board's room.
        QCOMPARE(frm.iColCount, 5);
        QCOMPARE(frm.iRowCount, 4);
        const QSize sala = frm.scbMesas->size();
        // Tiles are found by object name, `fraMesa` followed by the number, and the same pattern
        // serves throughout the tests.
        auto *primeira = frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899"));
        QVERIFY(primeira);
        // The division is a whole-number one after 20 pixels are held back: a room 1000 wide would
        // give (1000 - 20) / 5 = 196 for each tile. The height of a row works the same way with 3
        // pixels held back and four rows.
        QCOMPARE(primeira->width(), (sala.width() - 20) / 5);
        QCOMPARE(primeira->parentWidget()->height(), (sala.height() - 3) / 4);
        // The column count is forced to 3 to get an incomplete second row. The build must use the
        // value it finds and not work it out again, or the row checks below would see five tiles
        // in one row.
        frm.iColCount = 3;
        frm.CriarEntrega();

        // Seven rows were inserted but five become tiles: table 3 and marker 898 stay out.
        QCOMPARE(frm.tiles().size(), 5);
        // A row panel bears the number of its first delivery. With three columns the first row
        // holds 899, 900 and 901, and the second starts at 902 and holds 903 as well.
        auto *linha1 = frm.findChild<QWidget *>(QStringLiteral("pnlMesa899"));
        auto *linha2 = frm.findChild<QWidget *>(QStringLiteral("pnlMesa902"));
        QVERIFY(linha1 && linha2);
        QCOMPARE(linha1->findChildren<TframeEntregas *>().size(), 3);
        QCOMPARE(linha2->findChildren<TframeEntregas *>().size(), 2);

        struct Esperado
        {
            int codigo;
            const char *caption;
            QColor cor;
        };
        const Esperado esperados[] = {{899, "Em Aberto", QColor(0xFF, 0, 0)},
                                      {900, "Na Rua", QColor(0, 0x80, 0)},
                                      {901, "Cozinha", QColor(0, 0, 0xFF)},
                                      {902, "Saiu p/ Entrega", QColor(0xFF, 0x80, 0)}};
        for (const Esperado &e : esperados) {
            auto *t = frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa%1").arg(e.codigo));
            // Must come before the pointer is used, as a failed check leaves the slot. The number
            // goes into the message because the loop gives the same source line for each tile.
            QVERIFY2(t, qPrintable(QString::number(e.codigo)));
            QCOMPARE(t->iCodEntrega, e.codigo);
            QCOMPARE(t->lblNumeroMesa->text(), QString::number(e.codigo));
            QCOMPARE(t->statusCaption(), QString::fromUtf8(e.caption));
            QCOMPARE(cor(t->pnlStatus), e.cor);
            QCOMPARE(cor(t->pnlStatus1), e.cor);
        }
        // Looked up again after the rebuild instead of using `primeira`, which was found on the
        // board built before it.
        auto *t899 = frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899"));
        QCOMPARE(t899->lblVlrTotal->text(), QStringLiteral("R$ 12,50"));
        QCOMPARE(t899->lblObservacao->text(), QStringLiteral("portão azul"));
        QCOMPARE(t899->lblGarcom->text(), QStringLiteral("JOÃO MOTOBOY"));
        QCOMPARE(t899->lblTempoAberta->text(), QStringLiteral("Aberta: 01:30\nUltimo: 00:30"));
        QCOMPARE(frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa900"))->lblGarcom->text(), QString());

        // The three counters add up to 4 although five tiles are shown: one D, two S (900 and 903)
        // and one I. Delivery 902, with status E, has its own caption and colour but belongs to no
        // counter.
        QCOMPARE(frm.lblTxtEntAberta->text(), QStringLiteral("Entregas em Aberto"));
        QCOMPARE(frm.lblEntAberta->text(), QStringLiteral("1"));
        QCOMPARE(frm.lblTxtEntregaRua->text(), QStringLiteral("Entregas Na Rua"));
        QCOMPARE(frm.lblEntregaRua->text(), QStringLiteral("2"));
        QCOMPARE(frm.lblTxtCozinha->text(), QStringLiteral("Entregas Na Cozinha"));
        QCOMPARE(frm.lblCozinha->text(), QStringLiteral("1"));
        QCOMPARE(frm.lblEntregaRua->palette().color(QPalette::WindowText), QColor(0, 0x80, 0));
        QCOMPARE(frm.lblEntAberta->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
        QCOMPARE(frm.lblCozinha->palette().color(QPalette::WindowText), QColor(0, 0, 0xFF));

        // A click on a tile does nothing; the board is rebuilt from scratch by the refresh button.
        ScopedRecordingDialogs rec;
        QTest::mouseClick(t899->lblGarcom, Qt::LeftButton);
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        // The board does not notice this delete by itself; the tiles change when the button
        // rebuilds them. Table 3 and marker 898 stay in MESA2, but 899 is the one delivery left to
        // show.
        TestDb::exec(QStringLiteral("DELETE FROM MESA2 WHERE CODIGO > 899"));
        frm.btnFiltarMesas->click();
        QCOMPARE(frm.tiles().size(), 1);
        // A counter that falls to zero hides its caption, while its figure is still set to 0, as
        // the last loop checks.
        QVERIFY(!frm.lblTxtEntregaRua->isVisible());
        // This takes the marker and the table away too, so the rebuild meets a wholly empty MESA2.
        // It must draw no tile and raise no message.
        TestDb::exec(QStringLiteral("DELETE FROM MESA2"));
        frm.btnFiltarMesas->click();
        QVERIFY(frm.tiles().isEmpty());
        for (QLabel *l : {frm.lblEntAberta, frm.lblEntregaRua, frm.lblCozinha})
            QCOMPARE(l->text(), QStringLiteral("0"));
        QVERIFY(rec->shown.isEmpty());
    }

    void buttonsAndCaptions()
    {
        TfrmEntregas &frm = quadro();
        const QList<std::pair<QPushButton *, const char *>> botoes = {
            {frm.btnAbrirEntrega, "F2 - Abrindo Entrega"},
            {frm.btnExcluiEnt, "F4 - Excluir Entrega"},
            {frm.btnFinalizandoEntrega, "F5 - Finalizar Entrega"},
            {frm.btnEditarEntrega, "F6 - Editar Entrega"},
            {frm.BtnPesquisarClie, "F7 - Pesquisar  Cliente na Entrega"},
            {frm.btnFiltarMesas, "Atualizar Todas Entregas"},
            {frm.BtnCadClie, "Cadastro de Clientes"},
            {frm.btn2, "Relatórios das Entregas"},
            {frm.botao_sair, "F1-Fechar"},
            {frm.btnControleEnt, "F7 - Controle de Entregas Finalizada"}};
        for (const auto &[b, texto] : botoes) {
            QCOMPARE(b->text(), QString::fromUtf8(texto));
            QVERIFY(b->isVisible());
        }
        // The manager's fields stay hidden until a deletion is asked for.
        QVERIFY(!frm.edtGerente->isVisible() && !frm.edtSenha->isVisible());
        QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("000"));

        // The order matters. MESA2 starts empty here, and F2 is what inserts marker 898; with a
        // number above 888 present, F4 then shows the manager's fields. F4 comes last so that
        // `edtGerente` is visible and can take the focus below, and so that the pending command is
        // the deletion.
        const QList<std::pair<Qt::Key, const char *>> comandos = {{Qt::Key_F5, "Finalizando Entrega..."},
                                                                  {Qt::Key_F6, "Editando Entrega..."},
                                                                  {Qt::Key_F2, "Abrindo Entrega..."},
                                                                  {Qt::Key_F4, "Excluindo Entrega..."}};
        for (const auto &[k, legenda] : comandos) {
            // F4 and the commands before it may move the focus, and a command pressed from another
            // field would be ignored.
            frm.edtNrEntrega->setFocus();
            QTest::keyClick(frm.edtNrEntrega, k);
            QCOMPARE(frm.lblOperacao->text(), QString::fromUtf8(legenda));
        }
        // The command keys act only from the number field.
        frm.edtGerente->setFocus();
        QVERIFY(frm.edtGerente->hasFocus());
        QTest::keyClick(frm.edtGerente, Qt::Key_F6);
        // F6 would have set the editing command. The deletion chosen by the last F4 is still
        // pending, so the key was ignored here.
        QCOMPARE(frm.Operacao, TfrmEntregas::toExcluindoEnt);

        // Other folders' windows by name; the report is not there yet and nothing happens.
        Gravador cadastro(QStringLiteral("TfrmCadClientes"));
        frm.BtnCadClie->click();
        QCOMPARE(cadastro.chamadas.size(), 1);
        // The customer window learns from this flag how it was opened. The board hands over a copy
        // of its own `Cliente` field, so both places are checked.
        QCOMPARE(cadastro.chamadas.first().value(QStringLiteral("Cliente.sVerificar")).toString(),
                 QStringLiteral("S"));
        QCOMPARE(frm.Cliente.sVerificar, QStringLiteral("S"));
        {
            // The inner braces end this override before the button is clicked again. The first
            // click proves that the button asks for this window, the second that it copes with
            // there being none.
            Gravador relatorio(QStringLiteral("TFrmVendasPorTaxa"));
            frm.btn2->click();
            QCOMPARE(relatorio.chamadas.size(), 1);
        }
        frm.btn2->click();
        QVERIFY(frm.isVisible());
    }

    void proposesTheNextNumber_data()
    {
        QTest::addColumn<QList<int>>("abertas");
        QTest::addColumn<int>("proposto");
        QList<int> mesas;
        for (int i = 1; i <= 40; ++i)
            mesas << i;
        // In these rows the proposal is one above the highest number once the marker is there: 898
        // gives 899 and 905 gives 906. Tables 1 to 40 do not count, since the marker lies above
        // them.
        QTest::newRow("empty MESA2: the marker is inserted") << QList<int>{} << 899;
        QTest::newRow("tables 1 to 40, no delivery") << mesas << 899;
        // The marker is already among the rows here, so F2 must not insert it a second time; the
        // count below expects exactly one.
        QTest::newRow("deliveries 899 to 905") << QList<int>{898, 899, 900, 901, 902, 903, 904, 905} << 906;
    }
    void proposesTheNextNumber()
    {
        QFETCH(QList<int>, abertas);
        QFETCH(int, proposto);
        // Numbers below 898 are seeded as occupied tables and the rest as open deliveries, the
        // marker included.
        for (int c : abertas)
            mesa(c, c < 898 ? QStringLiteral("E") : QStringLiteral("D"));
        TfrmEntregas &frm = quadro();
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F2);
        QCOMPARE(frm.edtNrEntrega->text(), QString::number(proposto));
        QCOMPARE(frm.iNrEntrega, proposto);
        QVERIFY(frm.edtNrEntrega->hasFocus());
        // The proposal is selected, so a user who wants another number simply types over it.
        QCOMPARE(frm.edtNrEntrega->selectedText(), QString::number(proposto));
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=898")), 1);
        // F2 may have written the marker. That write has to be finished by now, because the user
        // can sit at this field for a long time and an open transaction would hold its locks
        // meanwhile.
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        // The marker shows on no board.
        QVERIFY(!frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa898")));
    }

    void badInputWritesNothing_data()
    {
        // `Key_unknown` means that no command key is pressed before the number is entered.
        QTest::addColumn<Qt::Key>("comando");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("mensagem");
        const QString invalido = QStringLiteral("Numero da Entrega invalido");
        const QString menor = QStringLiteral("Numero da Entrega não pode ser MENOR que 899");
        QTest::newRow("0") << Qt::Key_unknown << "0" << invalido;
        QTest::newRow("letters") << Qt::Key_unknown << "abc" << invalido;
        // 898 is the marker, so it is refused just as a table's number is: 899 is the lowest
        // number a delivery can have.
        QTest::newRow("898") << Qt::Key_F2 << "898" << menor;
        QTest::newRow("a table's number") << Qt::Key_unknown << "5" << menor;
        // Too long for a delivery number: it is refused as invalid, not looked up and reported as
        // not open.
        QTest::newRow("99999999") << Qt::Key_unknown << "99999999" << invalido;
        const QString fechada =
            QStringLiteral("Numero da Entrega: 950\rnão esta aberta, não é possivel continuar");
        QTest::newRow("close, not open") << Qt::Key_F5 << "950" << fechada;
        QTest::newRow("edit, not open") << Qt::Key_F6 << "950" << fechada;
    }
    void badInputWritesNothing()
    {
        QFETCH(Qt::Key, comando);
        QFETCH(QString, digitado);
        QFETCH(QString, mensagem);
        mesa(899, QStringLiteral("D"));
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();
        if (comando != Qt::Key_unknown) QTest::keyClick(frm.edtNrEntrega, comando);
        // Kept so that it can be compared after Enter: no command for the rows without a key,
        // otherwise the one just pressed.
        const TfrmEntregas::TOperacao pendente = frm.Operacao;
        // Letters are typed past the digits-only filter, as a paste would bring them.
        frm.edtNrEntrega->setText(digitado);
        // Drops whatever was recorded while the board opened or the command was chosen, so that
        // the next check sees only what Enter produced.
        rec->clear();
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{mensagem});
        // F2 alone adds a row, the marker, which makes two with delivery 899. In the other cases
        // just the seeded row may be there.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), comando == Qt::Key_F2 ? 2 : 1);
        // The board is itself modal. Finding it as the active modal widget shows that no further
        // dialog was left open above it.
        QCOMPARE(QApplication::activeModalWidget(), &frm);
        // The colon tells the two kinds of refusal apart. A valid number that is not open ends the
        // command, while an invalid or too small one, whose message has no colon after "Entrega",
        // leaves it pending.
        if (mensagem.startsWith(QStringLiteral("Numero da Entrega:"))) {
            QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        } else {
            // A rejected number keeps the command, so that the user can retype it.
            QCOMPARE(frm.Operacao, pendente);
            QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("000"));
            QVERIFY(frm.edtNrEntrega->hasFocus());
        }
    }

    void closingNeedsItems()
    {
        mesa(899, QStringLiteral("D"));
        mesa(900, QStringLiteral("D"));
        // Delivery 900 gets a line and 899 gets none, which is the one difference between being
        // let through to checkout and being refused.
        item(900, 1, 10, 1, 42);
        ScopedRecordingDialogs rec;
        Gravador checkout(QStringLiteral("TfrmFinalizarMesa"));
        TfrmEntregas &frm = quadro();
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F5);
        // F5 empties the field, so the digits can be typed straight after it without selecting the
        // old text first.
        QCOMPARE(frm.edtNrEntrega->text(), QString());
        digitar(QStringLiteral("899"));
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Nenhum Itens na Entrega")});
        QVERIFY(checkout.chamadas.isEmpty());
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F5);
        digitar(QStringLiteral("900"));
        tecla(Qt::Key_Return);
        // The recorder accepts at once, as if the bill had been paid. The board must then drop the
        // command and put the field back to 000.
        QCOMPARE(checkout.chamadas.size(), 1);
        QCOMPARE(checkout.chamadas.first().value(QStringLiteral("iNrMesa")).toInt(), 900);
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("000"));
    }

    void anOpenNumberGoesToOrderEntry()
    {
        mesa(905, QStringLiteral("D"));
        item(905, 1, 10, 3, 10);
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmEntregas &frm = quadro();
        // No command key is pressed here, so the field still shows 000; selecting it makes the
        // typed digits replace the zeros.
        frm.edtNrEntrega->selectAll();
        digitar(QStringLiteral("905"));
        QString legenda;
        // Takes over from the recorder above and also reads the caption while order entry is open.
        // Afterwards would be too late, as the caption goes back to waiting when the window
        // closes.
        Gravador espia(QStringLiteral("TfrmPesquisaProdutos"), QDialog::Accepted,
                       [&] { legenda = frm.lblOperacao->text(); });
        tecla(Qt::Key_Return);
        QCOMPARE(espia.chamadas.size(), 1);
        const QVariantMap in = espia.chamadas.first();
        QCOMPARE(in.value(QStringLiteral("iCodMesa")).toInt(), 905);
        QCOMPARE(in.value(QStringLiteral("lblNrMesa")).toString(), QStringLiteral("Nº da Entrega 905"));
        // Three units at 10 make 30. The total is handed over as finished text, with the currency
        // sign and a decimal comma.
        QCOMPARE(in.value(QStringLiteral("lbTot")).toString(), QStringLiteral("R$ 30,00"));
        QCOMPARE(legenda, QStringLiteral("Incluindo item na Entrega..."));
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
    }

    void openingAndEditingThroughTheDialog()
    {
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmEntregas &frm = quadro();
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F2);
        bool visto = false;
        // Registered before the Enter that opens the dialog, because that key press does not
        // return until the dialog is closed.
        quandoModal("TfrmOperacoes", [&](QWidget *w) {
            auto *dlg = static_cast<TfrmOperacoes *>(w);
            // A failed check inside the callback leaves just the callback, and one that never ran
            // would fail nothing. The flag proves afterwards that the dialog did open.
            visto = true;
            QCOMPARE(dlg->lblOperacao->text(), QStringLiteral("Abrindo Entrega..."));
            QCOMPARE(dlg->lbl4->text(), QStringLiteral("Nº da Entrega"));
            QCOMPARE(dlg->edtNrMesa->text(), QStringLiteral("899"));
            QCOMPARE(dlg->lbEntregador->text(), QStringLiteral("Entregador"));
            QVERIFY(!dlg->CheckReserva->isVisible());
            QVERIFY(dlg->edtClienteEnt->isVisible());
            QVERIFY(dlg->edtEntregador->hasFocus());
            digitar(QStringLiteral("1"));
            tecla(Qt::Key_Return);
            QVERIFY(dlg->edtClienteEnt->hasFocus());
            // The typed 3 has to replace what the customer field holds, not be added to it.
            dlg->edtClienteEnt->selectAll();
            digitar(QStringLiteral("3"));
            tecla(Qt::Key_Return);
            digitar(QStringLiteral("casa amarela"));
            // Typed in the notes, which Enter on the customer has reached; F2 saves and closes the
            // dialog from there.
            tecla(Qt::Key_F2);
        });
        tecla(Qt::Key_Return);
        QVERIFY(visto);
        QCOMPARE(rec->texts(), QStringList{});
        // Joining with `||` gives null if one of the columns is null, so this single comparison
        // also catches a column that was not written. The order is status, customer, delivery
        // person, note.
        QCOMPARE(TestDb::scalar(
                     QStringLiteral("SELECT STATUS || '/' || CLIENTE || '/' || GARCOM || '/' || OBSERVACAO "
                                    "FROM MESA2 WHERE CODIGO=899"))
                     .toString(),
                 QStringLiteral("D/3/1/casa amarela"));
        // A newly opened delivery goes straight on to order entry with its number, without another
        // key from the user.
        QCOMPARE(pedido.chamadas.size(), 1);
        QCOMPARE(pedido.chamadas.first().value(QStringLiteral("iCodMesa")).toInt(), 899);
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("000"));
        auto *tile = frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899"));
        QVERIFY(tile);
        QCOMPARE(tile->statusCaption(), QStringLiteral("Em Aberto"));

        // Editing keeps the status; the dialog comes filled with the row.
        TestDb::exec(QStringLiteral("UPDATE MESA2 SET STATUS='S' WHERE CODIGO=899"));
        // The focus comes back to the board through events after the dialog has closed, so it is
        // waited for before the next key.
        QTRY_VERIFY(frm.edtNrEntrega->hasFocus());
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F6);
        quandoModal("TfrmOperacoes", [&](QWidget *w) {
            auto *dlg = static_cast<TfrmOperacoes *>(w);
            QCOMPARE(dlg->lblOperacao->text(), QStringLiteral("Editando Entrega..."));
            QCOMPARE(dlg->lbl4->text(), QStringLiteral("Nº da Entrega"));
            // Codes are shown padded to three digits, so 1 reads 001 and 3 reads 003.
            QCOMPARE(dlg->edtEntregador->text(), QStringLiteral("001"));
            QCOMPARE(dlg->edtClienteEnt->text(), QStringLiteral("003"));
            QCOMPARE(dlg->mmObservacao->toPlainText(), QStringLiteral("casa amarela"));
            dlg->edtEntregador->setText(QStringLiteral("9"));
            tecla(Qt::Key_F2);
        });
        QTest::keyClicks(frm.edtNrEntrega, QStringLiteral("899"));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        // Person 9 was saved and status S was kept. The tile checked next follows, since the board
        // is rebuilt after the edit.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT STATUS || '/' || GARCOM FROM MESA2 WHERE CODIGO=899"))
                     .toString(),
                 QStringLiteral("S/9"));
        QCOMPARE(frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899"))->statusCaption(),
                 QStringLiteral("Na Rua"));
    }

    // Two workstations propose 899: the one that writes second gets the message, writes nothing, and sees the
    // other's delivery on its rebuilt board.
    void twoWorkstationsOpenTheSameNumber_data()
    {
        // True lets the other workstation write while our dialog is open, so the clash appears on
        // saving. False lets it write between the proposal and Enter, so the clash appears before
        // a dialog is opened.
        QTest::addColumn<bool>("duranteDialogo");
        QTest::newRow("both in the open dialog") << true;
        QTest::newRow("the other opened it before Enter") << false;
    }
    void twoWorkstationsOpenTheSameNumber()
    {
        QFETCH(bool, duranteDialogo);
        ScopedRecordingDialogs rec;
        Gravador pedido(QStringLiteral("TfrmPesquisaProdutos"));
        TfrmEntregas &frm = quadro();
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F2);
        QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("899"));
        // Person 9, customer 2 and a note of its own: values our side does not enter, so the row
        // that remains tells who wrote it.
        const QStringList outro{QStringLiteral(
            "INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,CLIENTE,STATUS) "
            "VALUES (899,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP,9,'outro terminal',2,'D')")};
        bool dialogo = false;
        if (duranteDialogo) {
            quandoModal("TfrmOperacoes", [&](QWidget *w) {
                dialogo = true;
                auto *dlg = static_cast<TfrmOperacoes *>(w);
                {
                    // The braces end the other workstation before our side saves, so its work is
                    // over and what is tested is a taken number, not a lock still held.
                    OtherWorkstation estacao(outro);
                }
                dlg->edtEntregador->setText(QStringLiteral("1"));
                dlg->edtClienteEnt->setText(QStringLiteral("3"));
                // F2 is sent to the focused widget, so the focus is put inside the dialog first.
                dlg->mmObservacao->setFocus();
                tecla(Qt::Key_F2);
                // If the refused save left the dialog open, it is closed here. Otherwise the Enter
                // that opened it would never return and the run would hang.
                if (QApplication::activeModalWidget() == dlg) dlg->reject();
            });
        } else {
            OtherWorkstation estacao(outro);
        }
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        // In the second row the number is found to be taken as soon as Enter is pressed, and the
        // dialog must not open at all.
        QCOMPARE(dialogo, duranteDialogo);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral(
                     "Entrega: 899\rjá foi aberta em outro terminal. O quadro será atualizado.")});
        QVERIFY(pedido.chamadas.isEmpty());
        // Our side entered person 1 and customer 3. Finding 9 and 2 shows that the first writer's
        // row was neither replaced nor changed.
        QCOMPARE(
            TestDb::scalar(QStringLiteral("SELECT GARCOM || '/' || CLIENTE || '/' || OBSERVACAO FROM MESA2 "
                                          "WHERE CODIGO=899"))
                .toString(),
            QStringLiteral("9/2/outro terminal"));
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO>898")), 1);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        // The other's delivery came in after our board was drawn, so its tile can be there only
        // through a rebuild.
        QVERIFY(frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899")));
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        // The next proposal is the next free number.
        QTRY_VERIFY(frm.edtNrEntrega->hasFocus());
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F2);
        // 899 now exists, so the proposal moves on by one.
        QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("900"));
    }

    void editOfADeliveryClosedElsewhere()
    {
        mesa(899, QStringLiteral("D"), 1, 2, QStringLiteral("portão azul"));
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F6);
        bool dialogo = false;
        quandoModal("TfrmOperacoes", [&](QWidget *w) {
            dialogo = true;
            // Meanwhile the bill is closed at the cashier's.
            {
                // The row goes while the dialog still holds the values it read earlier, so saving
                // finds nothing to update.
                OtherWorkstation caixa({QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=899")});
            }
            static_cast<TfrmOperacoes *>(w)->mmObservacao->setPlainText(QStringLiteral("portão verde"));
            tecla(Qt::Key_F2);
        });
        QTest::keyClicks(frm.edtNrEntrega, QStringLiteral("899"));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        QVERIFY(dialogo);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral(
                     "Entrega: 899\rfoi fechada em outro terminal. O quadro será atualizado.")});
        // No row at all: the save did not put the closed delivery back by inserting it. F2 was not
        // used on the board, so no marker is counted either.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
        QVERIFY(frm.tiles().isEmpty());
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
    }

    void deletionWithTheManager()
    {
        // Delivery 899 has a line and an add-on, so each of the three tables has something to
        // delete. Delivery 900 has a line too and shows that the deletes keep to one number.
        mesa(899, QStringLiteral("D"));
        item(899, 1, 10, 1, 5);
        adicional(899, 1, 20, 1, 1);
        mesa(900, QStringLiteral("D"));
        item(900, 1, 10, 1, 5);
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();

        // Without the approval the number goes back to the manager's code.
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F4);
        QVERIFY(frm.edtGerente->isVisible() && frm.edtSenha->isVisible());
        QCOMPARE(frm.lblGerente->text(), QStringLiteral("Gerente"));
        QCOMPARE(frm.lblSenha->text(), QStringLiteral("Senha"));
        QVERIFY(frm.edtGerente->hasFocus());
        // The user skips the manager's code and goes back to the number. Enter there must lead to
        // the code again and delete nothing.
        frm.edtNrEntrega->setFocus();
        frm.edtNrEntrega->setText(QStringLiteral("899"));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        QVERIFY(frm.edtGerente->hasFocus());

        // A waiter's code: refused; giving up drops the deletion.
        digitar(QStringLiteral("1"));
        // The answer is queued before the key that asks, since the question is put and answered
        // within that key press. True here means leaving the deletion.
        rec->confirmAnswers.enqueue(true);
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), (QStringList{QStringLiteral("NAO É CODIGO DE GERENTE"),
                                            QStringLiteral("Deseja sair da Exclusao da mesa ")}));
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        QVERIFY(!frm.edtGerente->isVisible());
        QVERIFY(frm.edtNrEntrega->hasFocus());

        // Approved, answered No: nothing deleted; approved again, Yes: the delivery, its lines and add-ons
        // go.
        rec->clear();
        aprovarExclusao(frm);
        QVERIFY(frm.aprovado());
        frm.edtNrEntrega->setText(QStringLiteral("899"));
        // This No is for the deletion itself. It needs its own entry in the queue, as the earlier
        // answer has been used.
        rec->confirmAnswers.enqueue(false);
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral(
                     "Tem certeza que deseja excluir a Entrega : 899 ?\rNão sera Possivel Restaurar!!!")});
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=899")), 1);
        // An approval serves for one attempt, even one answered No. The manager has to approve
        // again before the next, which is why `aprovarExclusao` is called a second time.
        QVERIFY(!frm.aprovado());
        QVERIFY(!frm.edtGerente->isVisible());

        aprovarExclusao(frm);
        frm.edtNrEntrega->setText(QStringLiteral("899"));
        rec->confirmAnswers.enqueue(true);
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=899")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=899")), 0);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=899")), 0);
        // The line of delivery 900 has the same sequence and product numbers as the deleted one,
        // so only the delivery number keeps it.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=900")), 1);
        QVERIFY(!frm.edtGerente->isVisible());
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        QVERIFY(!frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899")));
    }

    void deletionRollsBackOnADatabaseError()
    {
        mesa(899, QStringLiteral("D"));
        item(899, 1, 10, 2, 5);
        adicional(899, 1, 20, 1, 1);
        // The database refuses the last of the three deletes.
        TestDb::exec(QStringLiteral("CREATE EXCEPTION E_TESTE 'recusado pelo teste'"));
        TestDb::exec(
            QStringLiteral("CREATE TRIGGER T_TESTE FOR MESA2_ITEM_ADICIONAL ACTIVE BEFORE DELETE POSITION 9 "
                           "AS BEGIN EXCEPTION E_TESTE; END"));
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();
        aprovarExclusao(frm);
        frm.edtNrEntrega->setText(QStringLiteral("899"));
        rec->confirmAnswers.enqueue(true);
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        // The question comes first and the error second; neither a success message nor a second
        // error may follow.
        QCOMPARE(rec->shown.size(), 2);
        QCOMPARE(rec->shown.last().kind, RecordingDialogs::Error);
        QVERIFY(rec->last().contains(QStringLiteral("recusado pelo teste")));
        // A failed deletion must still end its transaction. Left open, it would hold its locks and
        // carry the half-done deletes into the next command.
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        // The delivery and its lines had already been deleted when the add-on was refused. They
        // are back only if the three deletes share one transaction that was rolled back as a
        // whole.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=899")), 1);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=899")), 1);
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=899")), 1);
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        QVERIFY(frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899")));
    }

    void deletionWithOnlyTheMarker()
    {
        mesa(3, QStringLiteral("E"));
        // The marker has no status and no tile, yet it is enough for F4 to ask for the manager.
        mesa(898, QString());
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();
        // The marker is above 888: the manager is asked for all the same.
        aprovarExclusao(frm);
        QVERIFY(frm.edtGerente->isVisible());
        QVERIFY(frm.aprovado());
        frm.edtNrEntrega->setText(QStringLiteral("950"));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        // No answer is queued, because a number that is not open is reported before the question
        // is put. The approval is used up and the fields are hidden again.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral(
                                   "Numero da Entrega: 950\rnão esta aberta, não é possivel continuar")});
        QVERIFY(!frm.edtGerente->isVisible());
        QCOMPARE(frm.Operacao, TfrmEntregas::toNada);
        // Table 3 and the marker are untouched.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 2);

        // Nothing above 888 at all: the fields stay hidden.
        TestDb::exec(QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=898"));
        // Table 3 is still there but lies below 888. The command is pending all the same, as its
        // check shows; only the approval fields are left out.
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F4);
        QVERIFY(!frm.edtGerente->isVisible());
        QCOMPARE(frm.Operacao, TfrmEntregas::toExcluindoEnt);
    }

    void escHalfwayThroughTheApproval()
    {
        mesa(899, QStringLiteral("D"));
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F4);
        // The manager's code alone is accepted and moves on to the password. It approves nothing
        // yet.
        digitar(QStringLiteral("9"));
        tecla(Qt::Key_Return);
        QVERIFY(frm.edtSenha->hasFocus());
        // Esc from the password without one: refused, nothing approved, nothing deleted.
        tecla(Qt::Key_Escape);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("SENHA Invalida")});
        QVERIFY(!frm.aprovado());
        frm.edtNrEntrega->setFocus();
        frm.edtNrEntrega->setText(QStringLiteral("899"));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        // The number leads back to the code, just as if F4 had only now been pressed.
        QVERIFY(frm.edtGerente->hasFocus());
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=899")), 1);
    }

    void managerPickedFromTheWaiterSearch()
    {
        mesa(899, QStringLiteral("D"));
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();
        // Captured by reference, so changing it between two key presses changes whom the search
        // picks.
        int codigo = 1;
        Gravador busca(QStringLiteral("TfrmConsGarcon"), QDialog::Accepted, [&] {
            // The search passes its choice through the shared data module: it loads the person
            // there, and the board reads the loaded record once the window has been accepted.
            dtmBrelvin().GetVendedorByField(QStringLiteral("CODIGO"), QString::number(codigo));
        });
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F4);
        QTest::keyClick(frm.edtGerente, Qt::Key_F3);
        QCOMPARE(frm.edtGerente->text(), QStringLiteral("1"));
        // Only the refusal is shown. A code typed and ended with Enter also brings the question
        // whether to leave the deletion; one picked from the search does not.
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("NAO É CODIGO DE GERENTE")});
        codigo = 9;
        rec->clear();
        QTest::keyClick(frm.edtGerente, Qt::Key_F3);
        QCOMPARE(frm.edtGerente->text(), QStringLiteral("9"));
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(busca.chamadas.size(), 2);
    }

    // A rebuild gives the tiles already on the board to whatever deliveries the board has now: it must show
    // exactly what a board built afresh shows, the focus staying where it was.
    void rebuildShowsWhatAFreshBoardShows_data()
    {
        // True starts from one customer's deliveries instead of the whole board.
        QTest::addColumn<bool>("filtrado");
        QTest::addColumn<QStringList>("mudancas");
        // Seven deliveries fill one row of five and part of a second. Taking three away leaves
        // four, so the second row has to disappear.
        QTest::newRow("fewer deliveries, one row less")
            << false << linhasSql({"DELETE FROM MESA2 WHERE CODIGO IN (900,901,905)"});
        QTest::newRow("more deliveries, a new row")
            << false
            << linhasSql({"INSERT INTO MESA2 (CODIGO,STATUS,GARCOM,OBSERVACAO) VALUES (906,'I',1,'interfone')",
                          "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM) VALUES (907,'S',42)"});
        // The number of tiles stays the same, so a rebuild that compared only the count would
        // leave the old numbers standing.
        QTest::newRow("as many deliveries, other ones")
            << false
            << linhasSql({"DELETE FROM MESA2 WHERE CODIGO IN (899,900)",
                          "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM) VALUES (910,'S',1)",
                          "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM,OBSERVACAO) VALUES (911,'D',42,'troco p/ 50')"});
        // The values also become empty: person 42 has no name and 901 loses its note. A reused
        // tile that only writes texts that are not empty would keep the old ones.
        QTest::newRow("status, note and delivery person change")
            << false
            << linhasSql({"UPDATE MESA2 SET STATUS='S', GARCOM=42 WHERE CODIGO=899",
                          "UPDATE MESA2 SET STATUS='D', OBSERVACAO='' WHERE CODIGO=901",
                          "UPDATE MESA2 SET STATUS='X' WHERE CODIGO=902"});
        QTest::newRow("every delivery closed") << false << linhasSql({"DELETE FROM MESA2 WHERE CODIGO>898"});
        // Tiles of a customer's board read "Entrega 899" where the whole board reads "899", so
        // reused tiles have to lose the prefix.
        QTest::newRow("from a customer's deliveries to the whole board") << true << QStringList();
        QTest::newRow("from a customer's deliveries, deliveries changed")
            << true
            << linhasSql({"DELETE FROM MESA2 WHERE CODIGO=899",
                          "INSERT INTO MESA2 (CODIGO,STATUS,GARCOM,CLIENTE) VALUES (920,'I',1,2)"});
    }
    void rebuildShowsWhatAFreshBoardShows()
    {
        QFETCH(bool, filtrado);
        QFETCH(QStringList, mudancas);
        // Seven deliveries, with the marker beside them. Customer 2 has 899, 901, 903 and 905, so
        // even the filtered board starts with four tiles to reuse.
        mesa(898, QString());
        mesa(899, QStringLiteral("D"), 1, 2, QStringLiteral("portão azul"));
        item(899, 1, 10, 2, 6.25);
        mesa(900, QStringLiteral("S"), 42, 3);
        mesa(901, QStringLiteral("I"), 1, 2, QStringLiteral("casa dos fundos"));
        mesa(902, QStringLiteral("D"), 1, 3, QString(), kAgora.addSecs(-3600), kAgora.addSecs(-60));
        mesa(903, QStringLiteral("S"), 1, 2);
        mesa(904, QStringLiteral("D"), 1, 3);
        mesa(905, QStringLiteral("D"), 1, 2);
        // Gives the snapshot a name for each tile that does not depend on the object. The cast
        // holds because this board contains no other kind of tile.
        const auto codigo = [](TfraMesa *t) {
            return QStringLiteral("entrega %1").arg(static_cast<TframeEntregas *>(t)->iCodEntrega);
        };

        TfrmEntregas &frm = quadro();
        if (filtrado) {
            // Sets the filter directly, without passing through the customer search.
            frm.Cliente.iCodClie = 2;
            frm.CarregarEntregasCliente();
            frm.PesquisaEntrega();
        }
        QVERIFY(frm.tiles().size() >= 4);
        for (const QString &mudanca : std::as_const(mudancas))
            TestDb::exec(mudanca);
        // Time moves on together with the rows: a delivery opened 600 seconds ago is now 725
        // seconds old. A tile that kept its old time text would differ from a fresh one.
        static_cast<FixedClock &>(appClock()).set(kAgora.addSecs(125));
        QVERIFY(frm.edtNrEntrega->hasFocus());
        frm.CriarEntrega();
        // Checked before and after, since a rebuild that hides or deletes a focused widget would
        // throw the user out of the number field.
        QVERIFY(frm.edtNrEntrega->hasFocus());
        const QStringList reaproveitado = retratoDoQuadro(frm.scbMesas->widget(), codigo);

        // This window has not shown other rows or a filter, so nothing old can remain in it. It
        // reads the same database at the same fixed time as the reused board.
        TfrmEntregas novo;
        QVERIFY(mostrar(novo));
        // With different column counts the snapshots would differ for a reason that has nothing to
        // do with reusing tiles.
        QCOMPARE(novo.iColCount, frm.iColCount);
        novo.CriarEntrega();
        QCOMPARE(reaproveitado, retratoDoQuadro(novo.scbMesas->widget(), codigo));
    }

    void customerFilteredBoard()
    {
        // Customer 2 has two deliveries. Customer 3 has one and also sits at table 5, which no
        // list of deliveries may show.
        mesa(899, QStringLiteral("D"), 1, 2);
        mesa(900, QStringLiteral("S"), 1, 3);
        mesa(901, QStringLiteral("I"), 1, 2);
        mesa(5, QStringLiteral("E"), 1, 3);
        ScopedRecordingDialogs rec;
        int escolhido = 2;
        Gravador consulta(QStringLiteral("TfrmConsCliente"), QDialog::Accepted, [&] {
            // Leaves the chosen customer loaded in the data module, which is where the board picks
            // it up after the search is accepted. `escolhido` is read at each call, so the test
            // can change the choice.
            dtmBrelvin().GetClienteByField(QStringLiteral("CODIGO"), QString::number(escolhido));
        });
        TfrmEntregas &frm = quadro();
        // Hidden until a deletion, so it is shown by hand here: a hidden widget cannot receive the
        // focus.
        frm.edtGerente->show();
        frm.edtGerente->setFocus();
        // F7 acts from anywhere.
        QTest::keyClick(frm.edtGerente, Qt::Key_F7);
        QCOMPARE(consulta.chamadas.size(), 1);
        QCOMPARE(frm.Cliente.iCodClie, 2);
        QCOMPARE(frm.tiles().size(), 2);
        auto *t = frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899"));
        QVERIFY(t);
        QCOMPARE(t->lblNumeroMesa->text(), QStringLiteral("Entrega 899"));
        QCOMPARE(t->statusCaption(), QStringLiteral("Em Aberto"));
        // The counters count the whole board.
        QCOMPARE(frm.lblEntregaRua->text(), QStringLiteral("1"));

        // A customer without deliveries: the warning, then the whole board.
        TestDb::exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO,NOME) VALUES (4,'ANA')"));
        escolhido = 4;
        tecla(Qt::Key_F7);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Nenehum Cliente Localizado na Entrega")});
        // The three deliveries are back without the prefix in their captions; table 5 stays out.
        QCOMPARE(frm.tiles().size(), 3);
        QCOMPARE(frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899"))->lblNumeroMesa->text(),
                 QStringLiteral("899"));

        // A search left without choosing changes nothing.
        rec->clear();
        // Replaces the recorder above and closes as if the user had left. The customer chosen
        // before is still loaded in the data module, so the board must go by the answer and not by
        // the record.
        Gravador cancelada(QStringLiteral("TfrmConsCliente"), QDialog::Rejected);
        tecla(Qt::Key_F7);
        QVERIFY(rec->shown.isEmpty());
        QCOMPARE(frm.tiles().size(), 3);
    }

    void f7OnTheMainWindowOpensTheBoardAndClosingResetsTheCommand()
    {
        mesa(899, QStringLiteral("D"));
        QTemporaryDir pasta;
        TfrmPrincipal principal(nullptr, pasta.path());
        Globais::bLiberado = true;
        // The steps of `mostrar` are repeated by hand, because the main window's field is called
        // `edtNrMesa`.
        principal.resize(1024, 768);
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        principal.activateWindow();
        principal.edtNrMesa->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return principal.edtNrMesa->hasFocus(); }, 2000));
        // Leaves a command pending on the main window, so that the reset after the board has
        // closed can be seen.
        QTest::keyClick(principal.edtNrMesa, Qt::Key_F2);
        QCOMPARE(principal.FOperacao, toAbrir);
        bool aberta = false;
        quandoModal("TfrmEntregas", [&](QWidget *w) {
            auto *frm = static_cast<TfrmEntregas *>(w);
            aberta = true;
            QVERIFY(frm->isMaximized() || frm->windowState() & Qt::WindowMaximized);
            QVERIFY(frm->findChild<TframeEntregas *>(QStringLiteral("fraMesa899")));
            QVERIFY(frm->edtNrEntrega->hasFocus());
            // F1 closes the board; without it the F7 press below would not return.
            tecla(Qt::Key_F1);
        });
        QTest::keyClick(principal.edtNrMesa, Qt::Key_F7);
        QVERIFY(aberta);
        QCOMPARE(principal.FOperacao, toNenhum);
        QCOMPARE(principal.lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
    }

    // One delivery from F2 to the recorded sale, through the real open dialog, order entry and checkout: the
    // customer's neighbourhood brings the fee, the sale leaves on its way and shows on the dispatch control.
    void aWholeDelivery()
    {
        // The fee belongs to the neighbourhood, not to the customer: customer 5 points to row 3
        // through TIPO_ATIV and so gets 7.50.
        TestDb::exec(
            QStringLiteral("INSERT INTO ACADATIV (CODIGO,DESCRICAO,VALOR_TAXA) VALUES (3,'CENTRO',7.5)"));
        TestDb::exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO,NOME,FANTASIA,ENDERECO,TIPO_ATIV) "
                                    "VALUES (5,'CARLA','CARLA','RUA C, 30',3)"));
        TestDb::exec(QStringLiteral("INSERT INTO ACADGPRD (CODIGO,DESCRICAO) VALUES (1,'PIZZAS')"));
        TestDb::exec(
            QStringLiteral("INSERT INTO ACADPROD (CODIGO,NOME,GRUPO,PRECOVENDA_TELA,SALDO_ATU,UNIDADE,"
                           "TIPO_PRODUTO) VALUES (10,'PIZZA GRANDE',1,45.5,100,'UN','P')"));
        TestDb::exec(
            QStringLiteral("INSERT INTO TPMOEDAS (CODIGO,NOME,PAGAMENTO,TPMOEDA_SPED,FLAG_FLUXOCAIXA) "
                           "VALUES (1,'DINHEIRO','P','01','S')"));
        // Here order entry and checkout are the real windows, not recorders.
        registerOrdersWindows();
        registerCheckoutWindows();
        ScopedRecordingDialogs rec;
        TfrmEntregas &frm = quadro();

        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F2);
        QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("899"));
        bool pedido = false;
        quandoModal("TfrmOperacoes", [&](QWidget *) {
            digitar(QStringLiteral("1"));
            tecla(Qt::Key_Return);
            // Clears the customer field through its property, since the test knows just that it
            // has the focus. The 5 would otherwise be added to the text already there.
            foco()->setProperty("text", QString());
            digitar(QStringLiteral("5"));
            tecla(Qt::Key_Return);
            // Registered inside the first callback, before the F2 that saves the dialog, because
            // order entry opens by itself right after that.
            quandoModal("TfrmPesquisaProdutos", [&](QWidget *w) {
                auto *entrada = static_cast<TfrmPesquisaProdutos *>(w);
                pedido = true;
                QCOMPARE(entrada->lblNrMesa->text(), QStringLiteral("Nº da Entrega 899"));
                // The delivery person was chosen in the dialog, so order entry does not ask for
                // one again.
                QVERIFY(!entrada->edtGarcom->isVisible());
                digitar(QStringLiteral("pizza"));
                tecla(Qt::Key_Return);
                // Two units; the Enters that follow pass through the remaining fields and record
                // the line.
                digitar(QStringLiteral("2"));
                tecla(Qt::Key_Return);
                tecla(Qt::Key_Return);
                tecla(Qt::Key_Return);
                tecla(Qt::Key_Return);
                // 2 x 45.50 = 91. The total is read from the table while the window is still open,
                // so the line was written on entry and not on closing.
                QCOMPARE(
                    TestDb::scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=899")).toDouble(),
                    91.0);
                tecla(Qt::Key_F1);
            });
            tecla(Qt::Key_F2);
        });
        tecla(Qt::Key_Return);
        QVERIFY(pedido);
        QVERIFY2(rec->shown.isEmpty(), qPrintable(rec->texts().join(u'|')));
        auto *tile = frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899"));
        QVERIFY(tile);
        QCOMPARE(tile->lblVlrTotal->text(), QStringLiteral("R$ 91,00"));
        QCOMPARE(tile->lblGarcom->text(), QStringLiteral("JOÃO MOTOBOY"));

        // Closed with the fee of the customer's neighbourhood, paid in cash.
        QTRY_VERIFY(frm.edtNrEntrega->hasFocus());
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F5);
        bool caixa = false;
        quandoModal("TfrmFinalizarMesa", [&](QWidget *w) {
            auto *c = static_cast<TfrmFinalizarMesa *>(w);
            caixa = true;
            QCOMPARE(c->edtCodClie->text(), QStringLiteral("5"));
            QCOMPARE(c->lblNomeCliente->text(), QStringLiteral("CARLA"));
            tecla(Qt::Key_Return);
            QCOMPARE(c->edtVlrEntrega->text(), QStringLiteral("7,50"));
            // Enter walks through the fields until the payment list has the focus. The limit of 12
            // ends the loop if it never gets there, and the comparison after it reports that.
            for (int i = 0; i < 12 && foco() != c->DbgMoeda; ++i)
                tecla(Qt::Key_Return);
            QCOMPARE(foco(), c->DbgMoeda);
            c->DbgMoeda->setCurrentIndex(c->qryMoedas.index(0, 1));
            tecla(Qt::Key_Return);
            QCOMPARE(foco(), c->edtValorParcela);
            // The fee is included: 91.00 + 7.50 = 98.50, proposed as a single payment.
            QCOMPARE(c->edtValorParcela->text(), QStringLiteral("98,50"));
            tecla(Qt::Key_Return);
            QTest::keyClick(foco(), Qt::Key_F9);
        });
        QTest::keyClicks(frm.edtNrEntrega, QStringLiteral("899"));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_Return);
        QVERIFY(caixa);
        // Checkout may show other messages, so only an error as the last one fails the test; the
        // texts are printed in that case.
        QVERIFY2(rec->shown.isEmpty() || rec->shown.last().kind != RecordingDialogs::Error,
                 qPrintable(rec->texts().join(u'|')));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).toInt(), 1);
        QCOMPARE(
            TestDb::scalar(QStringLiteral("SELECT ENTREGA || '/' || COD_CLIENTE FROM VENDAS")).toString(),
            QStringLiteral("SIM/5"));
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT VLR_ENTREGA FROM VENDAS")).toDouble(), 7.5);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT VLRTOT_NOTA FROM VENDAS")).toDouble(), 98.5);
        // Closing turns the delivery into a sale, so its MESA2 row has to go, and the tile with
        // it.
        QCOMPARE(contar(QStringLiteral("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=899")), 0);
        QVERIFY(!frm.findChild<TframeEntregas *>(QStringLiteral("fraMesa899")));

        // On its way: the dispatch control shows it.
        const int venda = TestDb::scalar(QStringLiteral("SELECT CODIGO FROM VENDAS")).toInt();
        TfrmControle controle;
        QVERIFY(mostrar(controle));
        auto *saida = controle.findChild<TframeControle *>(QStringLiteral("fraMesa%1").arg(venda));
        QVERIFY(saida);
        QCOMPARE(saida->lblCliente->text(), QStringLiteral("CARLA"));
        QCOMPARE(saida->lblVlrTotal->text(), QStringLiteral("R$ 98,50"));
    }

    // ---- Dispatch control

    void dispatchControlTilesAndCounter()
    {
        const QDate hoje = kAgora.date();
        // It left at 23:50 and it is now 00:40. Only a time is stored, so one later than now is
        // taken as the evening before, which gives 50 minutes.
        venda(101, hoje, QStringLiteral("SIM"), 1, 2, 55.5, QStringLiteral("23:50:00"));
        // Seller 0 stands for nobody, so the tile must appear with an empty name.
        venda(102, hoje, QStringLiteral("SIM"), 0, 3, 20);
        venda(103, hoje, QStringLiteral("ENT"), 1, 2, 30);
        venda(104, hoje, QStringLiteral("NAO"), 1, 2, 30);
        venda(90, hoje.addDays(-1), QStringLiteral("SIM"), 1, 3, 12); // yesterday's, still on its way
        ScopedRecordingDialogs rec;
        TfrmEntregas &entregas = quadro();
        bool visto = false;
        quandoModal("TfrmControle", [&](QWidget *w) {
            auto *frm = static_cast<TfrmControle *>(w);
            visto = true;
            QCOMPARE(frm->lblTitulo->text(), QStringLiteral("Controle de Entregas na Rua Finalizada"));
            QCOMPARE(frm->lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
            QCOMPARE(frm->lblNrEntrega->text(), QStringLiteral("Nº da Venda"));
            // Only 101 and 102 have tiles: 103 has arrived, 104 is no delivery and 90 is dated
            // yesterday. The counter below gives 3 because it takes in sales of other days still
            // on their way.
            QCOMPARE(frm->tiles().size(), 2);
            QCOMPARE(frm->lblTxtEntRua->text(), QStringLiteral("Entregas na Rua"));
            QCOMPARE(frm->lblEntRua->text(), QStringLiteral("3"));
            auto *t = frm->findChild<TframeControle *>(QStringLiteral("fraMesa101"));
            QVERIFY(t);
            // The same sum as on the delivery board: 20 pixels are held back and the rest is
            // shared among the columns.
            QCOMPARE(t->width(), (frm->scbMesas->width() - 20) / frm->iColCount);
            QCOMPARE(t->iCodEntrega, 101);
            QCOMPARE(t->lblNumeroMesa->text(), QStringLiteral("Venda 101"));
            QCOMPARE(t->statusCaption(), QStringLiteral("Na Rua"));
            QCOMPARE(cor(t->pnlStatus), QColor(0, 0x80, 0));
            QCOMPARE(cor(t->pnlStatus1), QColor(0, 0x80, 0));
            QCOMPARE(t->lblVlrTotal->text(), QStringLiteral("R$ 55,50"));
            QCOMPARE(t->lblTempoAberta->text(), QStringLiteral("Aberta: 00:50"));
            QCOMPARE(t->lblGarcom->text(), QStringLiteral("JOÃO MOTOBOY"));
            QCOMPARE(t->lblCliente->text(), QStringLiteral("MARIA"));
            QCOMPARE(t->lblEndereco->text(), QStringLiteral("RUA A, 10"));
            QCOMPARE(frm->findChild<TframeControle *>(QStringLiteral("fraMesa102"))->lblGarcom->text(),
                     QString());
            QVERIFY(!frm->findChild<TframeControle *>(QStringLiteral("fraMesa90")));
            tecla(Qt::Key_F1);
        });
        // The board's button, by Enter once it has the focus.
        entregas.btnControleEnt->setFocus();
        QTest::keyClick(entregas.btnControleEnt, Qt::Key_Return);
        QVERIFY(visto);
        QVERIFY(rec->shown.isEmpty());
    }

    // The same for the sales on their way.
    void dispatchRebuildShowsWhatAFreshBoardShows_data()
    {
        QTest::addColumn<bool>("filtrado");
        QTest::addColumn<QStringList>("mudancas");
        QTest::newRow("fewer sales, one row less")
            << false << linhasSql({"UPDATE VENDAS SET ENTREGA='ENT' WHERE CODIGO IN (102,104,105)"});
        // 106 and 107 are seeded as arrived, so setting them to SIM makes them appear without new
        // sales.
        QTest::newRow("more sales, a new row")
            << false << linhasSql({"UPDATE VENDAS SET ENTREGA='SIM' WHERE CODIGO IN (106,107)"});
        QTest::newRow("as many sales, other ones")
            << false
            << linhasSql({"UPDATE VENDAS SET ENTREGA='ENT' WHERE CODIGO IN (101,102)",
                          "UPDATE VENDAS SET ENTREGA='SIM' WHERE CODIGO IN (106,107)"});
        // Seller 0 has no name, so 101 must lose the one it showed. Sale 103 changes its customer,
        // which changes name and address together.
        QTest::newRow("delivery person, amount and customer change")
            << false
            << linhasSql({"UPDATE VENDAS SET VENDEDOR=0, VLRTOT_NOTA=99.9, HR_SAIDA='00:35:00' WHERE CODIGO=101",
                          "UPDATE VENDAS SET COD_CLIENTE=2 WHERE CODIGO=103"});
        QTest::newRow("every sale arrived") << false << linhasSql({"UPDATE VENDAS SET ENTREGA='ENT'"});
        // The filtered board also holds sale 90 of yesterday, whose tile has to be reused for a
        // sale of today or go.
        QTest::newRow("from a delivery person's sales to today's") << true << QStringList();
    }
    void dispatchRebuildShowsWhatAFreshBoardShows()
    {
        QFETCH(bool, filtrado);
        QFETCH(QStringList, mudancas);
        const QDate hoje = kAgora.date();
        venda(101, hoje, QStringLiteral("SIM"), 1, 2, 55.5, QStringLiteral("23:50:00"));
        venda(102, hoje, QStringLiteral("SIM"), 0, 3, 20);
        venda(103, hoje, QStringLiteral("SIM"), 9, 3, 31);
        venda(104, hoje, QStringLiteral("SIM"), 1, 2, 12.25, QStringLiteral("00:30:00"));
        venda(105, hoje, QStringLiteral("SIM"), 1, 3, 8);
        venda(106, hoje, QStringLiteral("ENT"), 9, 2, 40);
        venda(107, hoje, QStringLiteral("ENT"), 1, 3, 41);
        venda(90, hoje.addDays(-1), QStringLiteral("SIM"), 1, 3, 12);
        Gravador consulta(QStringLiteral("TfrmConsGarcon"), QDialog::Accepted,
                          [] { dtmBrelvin().GetVendedorByField(QStringLiteral("CODIGO"), QStringLiteral("1")); });
        const auto codigo = [](TfraMesa *t) {
            return QStringLiteral("venda %1").arg(static_cast<TframeControle *>(t)->iCodEntrega);
        };

        TfrmControle frm;
        QVERIFY(mostrar(frm));
        // Calls the button's handler directly; the recorder above answers it with seller 1.
        if (filtrado) frm.btnPesquisarEntregadorClick();
        // Today's board has five tiles. Seller 1 has 101, 104 and 105 today and 90 from yesterday,
        // so both cases start with tiles to reuse.
        QVERIFY(frm.tiles().size() >= 3);
        for (const QString &mudanca : std::as_const(mudancas))
            TestDb::exec(mudanca);
        // Sale 104 left at 00:30, so its ten minutes become a little over twelve and the old text
        // would show.
        static_cast<FixedClock &>(appClock()).set(kAgora.addSecs(125));
        QVERIFY(frm.edtNrEntrega->hasFocus());
        frm.CriarControle();
        QVERIFY(frm.edtNrEntrega->hasFocus());
        const QStringList reaproveitado = retratoDoQuadro(frm.scbMesas->widget(), codigo);

        TfrmControle novo;
        QVERIFY(mostrar(novo));
        QCOMPARE(novo.iColCount, frm.iColCount);
        novo.CriarControle();
        QCOMPARE(reaproveitado, retratoDoQuadro(novo.scbMesas->widget(), codigo));
    }

    void todayIsTheDayTheSalesAreDatedBy()
    {
        // Closing at 04:00: at 00:40 the evening's deliveries are still today's, the calendar's are not yet.
        TestDb::exec(QStringLiteral("UPDATE PARAMETRO3 SET HR_FECHACX='04:00' WHERE CODIGO=1"));
        const QDate hoje = kAgora.date();
        venda(101, hoje.addDays(-1), QStringLiteral("SIM"), 1, 2, 10, QStringLiteral("23:30:00"));
        venda(102, hoje, QStringLiteral("SIM"), 1, 3, 20);
        TfrmControle frm;
        QVERIFY(mostrar(frm));
        // The business day is still 9 March, so 101 has the only tile although the calendar says
        // the 10th. The counter gives 2, since it does not go by the day.
        QCOMPARE(frm.tiles().size(), 1);
        QVERIFY(frm.findChild<TframeControle *>(QStringLiteral("fraMesa101")));
        QCOMPARE(frm.lblEntRua->text(), QStringLiteral("2"));
    }

    void sellerFilter()
    {
        const QDate hoje = kAgora.date();
        venda(101, hoje, QStringLiteral("SIM"), 1, 2, 10);
        venda(102, hoje, QStringLiteral("SIM"), 9, 3, 20);
        venda(90, hoje.addDays(-1), QStringLiteral("SIM"), 1, 3, 12);
        ScopedRecordingDialogs rec;
        int escolhido = 1;
        Gravador consulta(QStringLiteral("TfrmConsGarcon"), QDialog::Accepted, [&] {
            dtmBrelvin().GetVendedorByField(QStringLiteral("CODIGO"), QString::number(escolhido));
        });
        TfrmControle frm;
        QVERIFY(mostrar(frm));
        // Today's 101 and 102. The filter below also gives two tiles, 101 and 90, so the count
        // alone proves nothing there and the two lookups by number decide.
        QCOMPARE(frm.tiles().size(), 2);
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F3);
        QCOMPARE(frm.Vendedor.iCodvend, 1);
        // Every date: yesterday's sale is there too.
        QCOMPARE(frm.tiles().size(), 2);
        QVERIFY(frm.findChild<TframeControle *>(QStringLiteral("fraMesa90")));
        QVERIFY(!frm.findChild<TframeControle *>(QStringLiteral("fraMesa102")));

        TestDb::exec(
            QStringLiteral("INSERT INTO ACADVEND (CODIGO,NOME,TIPO_VENDEDOR) VALUES (5,'SEM ENTREGA','V')"));
        // Seller 5 exists but has no sales, which brings the warning and then today's board with
        // 102 on it again.
        escolhido = 5;
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F3);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Nenehum Vendedor Localizado na Entrega")});
        QCOMPARE(frm.tiles().size(), 2);
        QVERIFY(frm.findChild<TframeControle *>(QStringLiteral("fraMesa102")));

        // F4 brings back today's board.
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F3);
        TestDb::exec(QStringLiteral("UPDATE VENDAS SET ENTREGA='ENT' WHERE CODIGO=101"));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F4);
        // 101 has arrived, so today's board keeps only 102. The counter still gives 2 with
        // yesterday's 90.
        QCOMPARE(frm.tiles().size(), 1);
        QCOMPARE(frm.lblEntRua->text(), QStringLiteral("2"));
    }

    void arrival_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<bool>("resposta");
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<QString>("entrega");
        const QString pergunta = QStringLiteral(
            "Tem certeza que deseja Confirmar a Chegada da Entrega : 101 ?\rNão sera Possivel Restaurar!!!");
        QTest::newRow("confirmed") << 101 << true << QStringList{pergunta} << "ENT";
        QTest::newRow("answered No") << 101 << false << QStringList{pergunta} << "SIM";
        QTest::newRow("already delivered")
            << 103 << true
            << QStringList{QStringLiteral("Numero da Entrega: 103\rnão Localizada, não é possivel continuar")}
            << "ENT";
        QTest::newRow("not a delivery")
            << 104 << true
            << QStringList{QStringLiteral("Numero da Entrega: 104\rnão Localizada, não é possivel continuar")}
            << "NAO";
        // No row is found for 999, so the value read back is an empty text.
        QTest::newRow("no such sale")
            << 999 << true
            << QStringList{QStringLiteral("Numero da Entrega: 999\rnão Localizada, não é possivel continuar")}
            << "";
        // Zero is refused before the sale is looked up, with a message of its own.
        QTest::newRow("zero") << 0 << true << QStringList{QStringLiteral("Numero da Entrega invalido")} << "";
    }
    void arrival()
    {
        QFETCH(int, numero);
        QFETCH(bool, resposta);
        QFETCH(QStringList, mensagens);
        QFETCH(QString, entrega);
        const QDate hoje = kAgora.date();
        venda(101, hoje, QStringLiteral("SIM"), 1, 2, 10);
        venda(103, hoje, QStringLiteral("ENT"), 1, 2, 30);
        venda(104, hoje, QStringLiteral("NAO"), 1, 2, 30);
        ScopedRecordingDialogs rec;
        TfrmControle frm;
        QVERIFY(mostrar(frm));
        QTest::keyClick(frm.edtNrEntrega, Qt::Key_F2);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Entrega Realizada..."));
        frm.edtNrEntrega->selectAll();
        digitar(QString::number(numero));
        // Queued in each case; where the number is refused first, no question is put and the
        // answer is left over.
        rec->confirmAnswers.enqueue(resposta);
        tecla(Qt::Key_Return);
        QCOMPARE(rec->texts(), mensagens);
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT ENTREGA FROM VENDAS WHERE CODIGO=%1").arg(numero))
                     .toString(),
                 entrega);
        // An invalid number keeps the command, so that the user can retype it.
        QCOMPARE(frm.lblOperacao->text(), numero == 0 ? QStringLiteral("Entrega Realizada...")
                                                      : QStringLiteral("Aguardando Comando..."));
        QCOMPARE(frm.edtNrEntrega->text(), QStringLiteral("000"));
        // Only 101 starts on its way, so there is one tile unless its arrival was confirmed. The
        // number has to be tested as well, because 103 also ends as ENT without a change.
        QCOMPARE(frm.tiles().size(), entrega == QLatin1String("ENT") && numero == 101 ? 0 : 1);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    void itemsAndAddOns_data()
    {
        QTest::addColumn<bool>("comAdicional");
        QTest::newRow("with add-ons") << true;
        QTest::newRow("without add-ons") << false;
    }
    void itemsAndAddOns()
    {
        QFETCH(bool, comAdicional);
        const QDate hoje = kAgora.date();
        // Differs on purpose of the check from the sum of the lines, 50 + 2000 = 2050. The window
        // must show the total of the sale itself.
        venda(101, hoje, QStringLiteral("SIM"), 1, 2, 1234.5);
        TestDb::exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO,NOME) VALUES (10,'PIZZA GRANDE')"));
        TestDb::exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO,NOME) VALUES (20,'BORDA RECHEADA')"));
        TestDb::exec(QStringLiteral(
            "INSERT INTO VENDITEM (CODIGO_VENDA,SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,"
            "VLR_TOTAL,VENDEDOR) VALUES (101,1,10,1,50,50,1)"));
        TestDb::exec(QStringLiteral(
            "INSERT INTO VENDITEM (CODIGO_VENDA,SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,"
            "VLR_TOTAL,VENDEDOR) VALUES (101,2,10,2,1000,2000,1)"));
        if (comAdicional)
            TestDb::exec(QStringLiteral(
                "INSERT INTO VENDA_ADICIONAL (ID_ADICIONAL,COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,"
                "QUANTIDADE,VLR_UNITARIO,VLR_TOTAL) VALUES (1,101,1,20,2,3.5,7)"));
        ScopedRecordingDialogs rec;
        TfrmControle frm;
        QVERIFY(mostrar(frm));
        bool itens = false, adicionais = false;
        quandoModal("TfrmConsItensControle", [&](QWidget *w) {
            auto *janela = static_cast<TfrmConsItensControle *>(w);
            itens = true;
            QCOMPARE(janela->windowTitle(), QStringLiteral("Itens da Entrega"));
            QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Consultando Itens da Entrega..."));
            QCOMPARE(janela->lblNrMesa->text(), QStringLiteral("Venda 101"));
            QCOMPARE(janela->LbTotSub->text(), QStringLiteral("R$ 1.234,50"));
            QCOMPARE(janela->qryItens.recordCount(), 2);
            const QModelIndex atual = janela->dbgItens->selectionModel()->selectedRows().value(0);
            // Rows count from 0, so the window opens with the second and last line selected.
            QCOMPARE(atual.row(), 1);
            const int total = janela->qryItens.fieldIndex(QStringLiteral("VLR_TOTAL"));
            QCOMPARE(janela->qryItens.index(1, total).data().toString(), QStringLiteral("2.000,00"));
            const int nome = janela->qryItens.fieldIndex(QStringLiteral("NOME"));
            QCOMPARE(janela->qryItens.index(0, nome).data().toString(), QStringLiteral("PIZZA GRANDE"));
            QCOMPARE(janela->lblAdicional->isVisible(), comAdicional);
            if (comAdicional) {
                quandoModal("TfrmAdicional", [&](QWidget *a) {
                    auto *ad = static_cast<TfrmAdicional *>(a);
                    adicionais = true;
                    QCOMPARE(ad->windowTitle(), QStringLiteral("Adicionais do Item"));
                    QCOMPARE(ad->lblNrMesa->text(), QStringLiteral("Venda Nº  101"));
                    QCOMPARE(ad->qryAdicional.recordCount(), 1);
                    const int n = ad->qryAdicional.fieldIndex(QStringLiteral("NOMEADICIONAL"));
                    QCOMPARE(ad->qryAdicional.index(0, n).data().toString(),
                             QStringLiteral("BORDA RECHEADA"));
                    const int u = ad->qryAdicional.fieldIndex(QStringLiteral("VLR_UNITARIO"));
                    QCOMPARE(ad->qryAdicional.index(0, u).data().toString(), QStringLiteral("3,50"));
                    tecla(Qt::Key_F1);
                });
                janela->lblAdicional->click();
                // The focus returns through events after the add-ons close. Without the wait, F1
                // could miss the items window and leave it open.
                QTRY_VERIFY(foco() && foco()->window() == janela);
            }
            tecla(Qt::Key_F1);
        });
        // No command is pressed, so Enter offers to open the items instead of confirming an
        // arrival.
        frm.edtNrEntrega->selectAll();
        digitar(QStringLiteral("101"));
        rec->confirmAnswers.enqueue(true);
        tecla(Qt::Key_Return);
        QVERIFY(itens);
        QCOMPARE(adicionais, comAdicional);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Deseja Abrir os Itens da Entrega? : 101 ?")});
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
        // Looking changes nothing.
        QCOMPARE(TestDb::scalar(QStringLiteral("SELECT ENTREGA FROM VENDAS WHERE CODIGO=101")).toString(),
                 QStringLiteral("SIM"));
    }

    void elapsedTimeSinceTheOrderLeft_data()
    {
        QTest::addColumn<QString>("saida");
        QTest::addColumn<QString>("texto");
        QTest::newRow("same day") << "00:10:00"
                                  << "Aberta: 00:30";
        // 23:10 is later than 00:40, so it counts as the day before: 50 minutes to midnight and 40
        // after it make 01:30.
        QTest::newRow("before midnight") << "23:10:00"
                                         << "Aberta: 01:30";
        // A sale without a time shows zero instead of a span counted from midnight.
        QTest::newRow("no time") << ""
                                 << "Aberta: 00:00";
    }
    void elapsedTimeSinceTheOrderLeft()
    {
        QFETCH(QString, saida);
        QFETCH(QString, texto);
        // The text depends only on the two values passed in, so no window is built and the time is
        // given directly.
        QCOMPARE(TframeControle::textoSaida(saida, kAgora), texto);
    }
};

// Creates the QApplication that the widgets need and runs the slots. The include after it is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TstDelivery)
#include "tst_delivery.moc"
