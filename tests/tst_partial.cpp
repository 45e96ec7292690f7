/*
 * Tests the partial bill that F4 prints from the checkout window, for tables on a production
 * printer and for deliveries on the receipt printer. Each test row starts from a fresh database
 * filled by cardapio, opens the window through Checkout, enters charges and payments, and presses
 * F4. It then compares the messages shown, the printed text, the PAGTO_MESA rows and the state of
 * the window. Several tests change the database after the window has opened, or hold a transaction
 * open from a second workstation, so the order of those steps is what they test.
 */
#include "checkoutwindows.h"
#include "clock.h"
#include "modal.h"
#include "otherworkstation.h"
#include "printers.h"
#include "recordingdialogs.h"
#include "testdb.h"
#include "untFinalizarMesa.h"
#include "untGlobais.h"
#include "untdtmBrelvin.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using TestDb::exec;
using TestDb::scalar;

namespace {

// The fixed time the tests run at. It appears on paper as "15/12/26 20:15:00", is the date given
// to the entered payments, and is the HORA_ULTIMO expected on a delivery that has left.
const QDateTime kAgora(QDate(2026, 12, 15), QTime(20, 15, 0));

// Needs pdftotext on the PATH. Returns an empty string if the program cannot start or takes more
// than 20 seconds. An empty text passes any "does not contain" check, so the tests look for a line
// that must be there first.
QString textoPdf(const QString &arquivo)
{
    QProcess p;
    // The layout option keeps a label and its amount on one line, as the patterns expect; the
    // final dash sends the text to standard output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    if (!p.waitForFinished(20000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool temLinha(const QString &texto, const QString &padrao)
{
    // With the multiline option, ^ and $ match at line breaks inside the text. Without it, a
    // pattern such as "Empresa Teste$" could match only at the very end of the document.
    return QRegularExpression(padrao, QRegularExpression::MultilineOption).match(texto).hasMatch();
}

// The menu, the groups with their production printers and a table and a delivery with their lines.
void cardapio(const QString &recibos)
{
    exec("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO) VALUES (1, 'DINHEIRO', 'P')");
    exec("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO) VALUES (2, 'CARTAO', 'P')");
    // The three groups cover the three printer cases: COZINHA is a device that init installs, the
    // blank name counts as no printer chosen, and SUMIU is a name that no installed device has.
    exec("INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (1, 'PRATOS', 'COZINHA')");
    exec("INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (2, 'SUCOS', '  ')");
    exec("INSERT INTO ACADGPRD (CODIGO, DESCRICAO, IMPRESSORA) VALUES (3, 'DOCES', 'SUMIU')");
    exec("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, UNIDADE) VALUES (42, 'PICANHA NA CHAPA', 1, 'UN')");
    exec("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, UNIDADE) VALUES (43, 'SUCO DE LARANJA', 2, 'UN')");
    exec("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, UNIDADE) VALUES (44, 'PUDIM', 3, 'UN')");
    exec("INSERT INTO ACADPROD (CODIGO, NOME, GRUPO, UNIDADE) VALUES (50, 'FAROFA EXTRA', 1, 'UN')");
    // Printer 1 gets a plain file as its path, so a test can read back the receipt that was sent
    // to it.
    exec(QStringLiteral("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE, NRIMPRE) VALUES "
                        "(1, 'CAIXA', '%1', 1)")
             .arg(recibos));
    exec("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (3, 'JOAO')");
    exec("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, ENDERECO, BAIRRO, CIDADE, UF, CEP, FONE) VALUES "
         "(25, 'MARIA DA SILVA', 'MARIA', 'RUA A, 10', 'JARDINS', 'SAO PAULO', 'SP', '01400-000', '1199')");
    // Table 12 is the one under test, table 20 shows that another table's payments are left alone,
    // and 905 is a delivery. The number decides the status and the client: 905 gets "D" and client
    // 25, the two tables get "E" and client 1.
    for (int mesa : {12, 20, 905}) {
        exec(QStringLiteral(
                 "INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE, HORA_INICIO) VALUES (%1, '%2', 3, %3, "
                 "'2026-12-15 19:40:00')")
                 .arg(mesa)
                 .arg(mesa > 898 ? "D" : "E")
                 .arg(mesa > 898 ? 25 : 1));
        // Two at 40,00 here and one at 8,00 below make 88,00 for each number. The first line is
        // still marked to print and the second is not, so it is the first line's group that leads
        // to the COZINHA printer.
        exec(QStringLiteral(
                 "INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, VLR_UNITARIO, "
                 "IMPRIMIR) VALUES (%1, 1, 42, 2, 40, 'S')")
                 .arg(mesa));
        exec(QStringLiteral(
                 "INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, VLR_UNITARIO, "
                 "IMPRIMIR) VALUES (%1, 2, 43, 1, 8, 'N')")
                 .arg(mesa));
    }
    // The extra belongs to table 12 alone, which raises its items from 88,00 to 94,50. The
    // delivery stays at 88,00, the subtotal its receipt is checked for.
    exec(
        "INSERT INTO MESA2_ITEM_ADICIONAL (ID_ADICIONAL, COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, "
        "VLR_UNITARIO) VALUES (1, 12, 1, 50, 1, 6.5)");
}

// Holds the checkout window for one table or delivery. A test must check ok before going on,
// because a failed QVERIFY returns just from the function it is in and could not stop the test
// from inside the constructor.
struct Checkout
{
    explicit Checkout(int mesa)
    {
        // The number has to be in place before the window is shown, since the window opens for
        // that number.
        w.iNrMesa = mesa;
        w.show();
        w.activateWindow();
        ok = QTest::qWaitForWindowActive(&w);
    }
    TfrmFinalizarMesa w;
    bool ok = false;

    // Service 5,00, two covers of 5,00, a discount of 3,00, and two payments entered.
    void contaComPagamentos()
    {
        // The charges add up to 5,00 + 2 x 5,00 - 3,00 = 12,00. Table 12 then totals 94,50 + 12,00
        // = 106,50, and half of that is the 53,25 per person set below. The fields are filled
        // before Totaliza so that the total takes them in.
        w.edtTaxaValor->setText(QStringLiteral("5,00"));
        w.edtCouvertQtde->setText(QStringLiteral("2"));
        w.edtVlrCouvert->setText(QStringLiteral("5,00"));
        w.edtDesctoValor->setText(QStringLiteral("3,00"));
        w.edtDividir->setText(QStringLiteral("2"));
        w.LbDiv->setText(QStringLiteral("53,25"));
        w.Totaliza();
        // The fields that matter to the checks are the sequence, the date, the currency code and
        // the amount: 50,00 in cash (1) and 30,00 by card (2), 80,00 in all. After F4 they are
        // expected back from pagamentos as "1:50:1" and "2:30:2".
        w.cdsRecTemp.appendRecord({1, kAgora.date(), 1, 50.0, QString(), 1, QStringLiteral("PAGA")});
        w.cdsRecTemp.appendRecord(
            {2, kAgora.date(), 2, 30.0, QStringLiteral("777"), 1, QStringLiteral("PAGA")});
        // The payments went straight into the dataset and not through the entry fields, so the
        // button is enabled by hand.
        w.btnParcial->setEnabled(true);
    }
    // The key goes to the widget that foco() returns, as it would for a user, and to the window
    // itself when there is none.
    void f4() { QTest::keyClick(foco() ? foco() : &w, Qt::Key_F4); }
};

// Reads the stored payments of one number as "sequence:amount:currency". The amount is formatted
// without trailing zeros, so 50,00 becomes "50", and the ordering by sequence lets a test compare
// the whole list.
QStringList pagamentos(int mesa)
{
    QStringList r;
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(
        QStringLiteral("SELECT SEQUENCIA, VALOR, MOEDA FROM PAGTO_MESA WHERE NRMESA=:M ORDER BY SEQUENCIA"));
    q.setParam(QStringLiteral("M"), mesa);
    for (q.open(); !q.eof(); q.next())
        r << QStringLiteral("%1:%2:%3")
                 .arg(q.field(QStringLiteral("SEQUENCIA")).asInteger())
                 .arg(q.field(QStringLiteral("VALOR")).asFloat())
                 .arg(q.field(QStringLiteral("MOEDA")).asInteger());
    return r;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data supplies the rows for the slot of
// the same name, and init and cleanup run around each row, so no row sees what an earlier one
// wrote to the database.
class TstPartial : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_recibos;
    // Not owned here: m_escopo holds the object. The pointer is valid from init until cleanup
    // resets the scope, and must not be used after that.
    PdfFilePrinters *m_impressoras = nullptr;
    std::unique_ptr<ScopedPrinterDevices> m_escopo;

private slots:
    void initTestCase()
    {
        registerCheckoutWindows();
        setAppClock(std::make_unique<FixedClock>(kAgora));
    }

    void init()
    {
        TestDb::openFresh();
        // The name comes from the test function and not from the data row, so rows of one test
        // share the file. It is removed here, or a receipt from the previous row would pass for a
        // new one.
        m_recibos = m_dir.filePath(QStringLiteral("recibos-%1.prn").arg(QTest::currentTestFunction()));
        QFile::remove(m_recibos);
        cardapio(m_recibos);
        // COZINHA is the one production printer that exists. A job for any other name, such as
        // SUMIU, has to fail.
        m_impressoras = new PdfFilePrinters(m_dir.path(), {QStringLiteral("COZINHA")});
        m_escopo = std::make_unique<ScopedPrinterDevices>(std::unique_ptr<PrinterDevices>(m_impressoras));
    }

    // The scope must end here and not in the next init: assigning a new one there would build it
    // before destroying the old one, and the old one's clean-up would then run over the new
    // devices.
    void cleanup() { m_escopo.reset(); }

    void captions_data()
    {
        // The rows sit on both sides of the change from table to delivery, 897 and 899, and the
        // number 5 shows that the caption pads to two digits.
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("legenda");
        QTest::newRow("table") << 12 << "MESA 12";
        QTest::newRow("tab") << 888 << "MESA 888";
        QTest::newRow("last tab") << 897 << "MESA 897";
        QTest::newRow("first delivery") << 899 << "ENTREGA 899";
        QTest::newRow("delivery") << 1250 << "ENTREGA 1250";
        QTest::newRow("one digit") << 5 << "MESA 05";
    }
    void captions()
    {
        QFETCH(int, numero);
        QTEST(TfrmFinalizarMesa::LegendaParcial(numero), "legenda");
    }

    void partialBillOfATable()
    {
        // A payment of another table, which must survive, and an old payment of this table, which
        // must be replaced.
        exec("INSERT INTO PAGTO_MESA (NRMESA, SEQUENCIA, VALOR, MOEDA) VALUES (20, 1, 10, 1)");
        exec("INSERT INTO PAGTO_MESA (NRMESA, SEQUENCIA, VALOR, MOEDA) VALUES (12, 1, 99, 1)");
        ScopedRecordingDialogs rec;
        Checkout c(12);
        QVERIFY(c.ok);
        c.contaComPagamentos();
        c.f4();
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
        QCOMPARE(m_impressoras->jobs.size(), 1);
        // The job goes to the printer of the group of the line still marked to print, not to the
        // receipt printer.
        QCOMPARE(m_impressoras->jobs.first().printer, QStringLiteral("COZINHA"));
        const QString texto = textoPdf(m_impressoras->jobs.first().file);
        // The juice line is expected although it is not marked to print: the mark helps choose the
        // printer but does not leave lines off the bill. The 12,00 of services is the service and
        // the covers less the discount.
        for (const QString &padrao :
             {QStringLiteral("^\\s*MESA 12\\s*$"), QStringLiteral("Empresa Teste$"),
              QStringLiteral("\\* \\* \\*P A R C I A L\\* \\* \\*"),
              QStringLiteral("^\\s*MESA 12\\s+106,50$"), QStringLiteral("Total dos Servicos\\s+12,00$"),
              QStringLiteral("Divido Por Pessoa\\s+2$"), QStringLiteral("Valor Por Pessoa\\s+53,25$"),
              QStringLiteral("000042\\s+PICANHA NA CHAPA\\s+2,00$"),
              QStringLiteral("000043\\s+SUCO DE LARANJA\\s+1,00$"),
              QStringLiteral("FAROFA EXTRA\\s+1,00\\s+6,50\\s+6,50$"), QStringLiteral("^\\s*1\\s+50,00$"),
              QStringLiteral("^\\s*2\\s+30,00$"), QStringLiteral("15/12/26 20:15:00$")})
            QVERIFY2(temLinha(texto, padrao), qPrintable(padrao + QStringLiteral("\n") + texto));
        // The old 99,00 was replaced before the bill was composed, so it must not be printed among
        // the payments.
        QVERIFY(!texto.contains(QStringLiteral("99,00")));
        // This table's payments replaced its old ones; the other table's stay. Nothing of the sale is
        // recorded.
        QCOMPARE(pagamentos(12), (QStringList{"1:50:1", "2:30:2"}));
        QCOMPARE(pagamentos(20), QStringList{"1:10:1"});
        QCOMPARE(scalar("SELECT COUNT(*) FROM VENDAS").toInt(), 0);
        QCOMPARE(scalar("SELECT STATUS FROM MESA2 WHERE CODIGO=12").toString(), QStringLiteral("E"));
        QVERIFY(c.w.isVisible());
        QCOMPARE(c.w.cdsRecTemp.recordCount(), 2);
    }

    // Nothing printed: the reason, and the checkout stays usable.
    void nothingPrinted_data()
    {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<bool>("comPagamento");
        QTest::addColumn<QStringList>("mensagens");
        // Tells how far F4 got. Without a payment or a printer path it stops before writing; in
        // the later rows the payments are already stored when printing is found to be impossible.
        QTest::addColumn<bool>("gravouPagamentos");
        QTest::newRow("no payment entered") << ""
                                            << "recibos" << false << QStringList{} << false;
        QTest::newRow("no printer path") << ""
                                         << "" << true << QStringList{"Impressora nao Selecionada "} << false;
        QTest::newRow("printing not installed") << "UPDATE PARAMETR SET IMPRESSORA_INSTALADA='N'"
                                                << "recibos" << true << QStringList{} << true;
        QTest::newRow("every line sent already")
            << "UPDATE MESA_ITEM2 SET IMPRIMIR='N'"
            << "recibos" << true << QStringList{"Nenhum item selecionado para/Imprimir"} << true;
        // Moves the mark to the second line, the juice, whose group 2 has a blank printer name.
        // The message names both as "00043/002".
        QTest::newRow("group without printer")
            << "UPDATE MESA_ITEM2 SET IMPRIMIR=IIF(SEQ_PRODUTO=2,'S','N')"
            << "recibos" << true
            << QStringList{"Impressora não selecionada no cadastro de grupo\r\nProduto/Grupo: \"00043/002\""}
            << true;
        // Turns the marked line into product 44 of group 3, whose printer SUMIU is not installed.
        QTest::newRow("printer that does not exist")
            << "UPDATE MESA_ITEM2 SET COD_PRODUTO=44 WHERE SEQ_PRODUTO=1"
            << "recibos" << true << QStringList{"Não foi possível imprimir na impressora \"SUMIU\"."} << true;
    }
    void nothingPrinted()
    {
        QFETCH(QString, preparo);
        QFETCH(QString, caminho);
        QFETCH(bool, comPagamento);
        QFETCH(QStringList, mensagens);
        QFETCH(bool, gravouPagamentos);
        if (!preparo.isEmpty()) exec(preparo);
        ScopedRecordingDialogs rec;
        Checkout c(12);
        QVERIFY(c.ok);
        if (comPagamento) c.contaComPagamentos();
        // Replaces the path the window loaded when it opened. In the data, "recibos" just stands
        // for the receipt file of this test; an empty value means no path.
        c.w.Label_path->setText(caminho.isEmpty() ? QString() : m_recibos);
        // Without payments the button has not been enabled, so the method is called directly to
        // reach its own check.
        if (comPagamento)
            c.f4();
        else
            c.w.ImprimeParcial();
        QCOMPARE(rec->texts(), mensagens);
        // A job may have been recorded for the missing printer, so the proof that nothing was
        // printed is that it left no file.
        QVERIFY(m_impressoras->jobs.isEmpty() || !QFile::exists(m_impressoras->jobs.first().file));
        QCOMPARE(pagamentos(12).size(), gravouPagamentos ? 2 : 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM VENDAS").toInt(), 0);
        QVERIFY(c.w.isVisible());
    }

    void partialReceiptOfADelivery()
    {
        ScopedRecordingDialogs rec;
        Checkout c(905);
        QVERIFY(c.ok);
        // Must come before contaComPagamentos, which calls Totaliza. The additions are then 5,00 +
        // 10,00 + 7,00 = 22,00, and the total is 88,00 - 3,00 + 22,00 = 107,00. With 80,00 paid,
        // 27,00 is left.
        c.w.edtVlrEntrega->setText(QStringLiteral("7,00"));
        c.contaComPagamentos();
        c.f4();
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
        QVERIFY(m_impressoras->jobs.isEmpty());
        QFile recibo(m_recibos);
        QVERIFY(recibo.open(QIODevice::ReadOnly));
        const QByteArray bytes = recibo.readAll();
        for (const char *linha : {" Data: 15/12/26 Entrega: 905", " SUB: 88,00 Descto: 3,00 Acresc.: 22,00",
                                  " TOTAL: 107,00 VLR.PAGO: 80,00", " FALTA PAGAR: 27,00",
                                  " Moeda CARTAO            30,00 15/12/26", " 25 - MARIA DA SILVA"})
            QVERIFY2(bytes.contains(linha), linha);
        // Out for delivery with a partial payment; the checkout closes and records nothing.
        QCOMPARE(scalar("SELECT STATUS FROM MESA2 WHERE CODIGO=905").toString(), QStringLiteral("S"));
        QCOMPARE(scalar("SELECT HORA_ULTIMO FROM MESA2 WHERE CODIGO=905").toDateTime(), kAgora);
        QCOMPARE(pagamentos(905), (QStringList{"1:50:1", "2:30:2"}));
        QCOMPARE(scalar("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=905").toInt(), 2);
        QCOMPARE(scalar("SELECT COUNT(*) FROM VENDAS").toInt(), 0);
        // Unlike a table's bill, a printed delivery receipt closes the window. The result is
        // Rejected because no sale was recorded.
        QVERIFY(!c.w.isVisible());
        QCOMPARE(c.w.result(), int(QDialog::Rejected));
    }

    // Cash handed over beyond the bill: the receipt says what the courier gives back, and nothing is owed.
    void partialReceiptWithChange()
    {
        ScopedRecordingDialogs rec;
        Checkout c(905);
        QVERIFY(c.ok);
        c.w.edtVlrEntrega->setText(QStringLiteral("7,00"));
        c.contaComPagamentos();
        // 107,00 due, 80,00 entered; then 30,00 more in cash for the 27,00 left: 3,00 back.
        c.w.cdsRecTemp.appendRecord({3, kAgora.date(), 1, 27.0, QString(), 1, QStringLiteral("PAGA"), 30.0});
        c.f4();
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
        QFile recibo(m_recibos);
        QVERIFY(recibo.open(QIODevice::ReadOnly));
        const QByteArray bytes = recibo.readAll();
        QVERIFY2(bytes.contains(" TOTAL: 107,00 VLR.PAGO: 110,00"), bytes.constData());
        QVERIFY2(bytes.contains(" TROCO: 3,00"), bytes.constData());
        QVERIFY(!bytes.contains("FALTA PAGAR"));
    }

    void deliveryClosedElsewhere()
    {
        ScopedRecordingDialogs rec;
        Checkout c(905);
        QVERIFY(c.ok);
        c.contaComPagamentos();
        // Deleted after the window has loaded the delivery, so F4 has to look at the database
        // again and not rely on what is on the screen.
        exec("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=905");
        exec("DELETE FROM MESA2 WHERE CODIGO=905");
        c.f4();
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("A entrega 905 não está mais aberta.")});
        QCOMPARE(pagamentos(905), QStringList{});
        QVERIFY(!QFile::exists(m_recibos));
        QVERIFY(c.w.isVisible());
    }

    // Another workstation rewrites the payments of its own table and has not committed yet: this partial bill
    // neither waits for it nor takes its rows away.
    void twoWorkstationsAtOnce()
    {
        exec("INSERT INTO PAGTO_MESA (NRMESA, SEQUENCIA, VALOR, MOEDA) VALUES (20, 1, 10, 1)");
        ScopedRecordingDialogs rec;
        Checkout c(12);
        QVERIFY(c.ok);
        c.contaComPagamentos();
        {
            // The block sets how long the other workstation lives. F4 must run inside it, while
            // the change to table 20 is still open, and the stored payments are compared after it,
            // when that change must be committed.
            OtherWorkstation outra({QStringLiteral("DELETE FROM PAGTO_MESA WHERE NRMESA=20"),
                                    QStringLiteral("INSERT INTO PAGTO_MESA (NRMESA, SEQUENCIA, VALOR, MOEDA) "
                                                   "VALUES (20, 1, 77, 2)")},
                                   1500);
            c.f4();
            QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
            QCOMPARE(m_impressoras->jobs.size(), 1);
            const QString texto = textoPdf(m_impressoras->jobs.first().file);
            QVERIFY(temLinha(texto, QStringLiteral("^\\s*1\\s+50,00$")));
            // 10,00 is table 20's committed payment and 77,00 the one still being written; neither
            // belongs on table 12's bill.
            QVERIFY(!texto.contains(QStringLiteral("77,00")) && !texto.contains(QStringLiteral("10,00")));
        }
        QCOMPARE(pagamentos(12), (QStringList{"1:50:1", "2:30:2"}));
        QCOMPARE(pagamentos(20), QStringList{"1:77:2"});
    }

    // The receipt printer fails: the delivery is not on its way (the board would show "Na Rua" for a courier
    // who has no receipt), the user is told, and the checkout stays open to print again.
    void deliveryStaysOpenWhenItsReceiptFails_data()
    {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("port that does not answer") << "TCP:127.0.0.1:CLOSED"
                                                   << "Não foi possível abrir a impressora \"TCP:127.0.0.1:";
        QTest::newRow("device that is not there") << "/dev/usb/lp97"
                                                  << "Não foi possível abrir a impressora \"/dev/usb/lp97\":";
    }
    void deliveryStaysOpenWhenItsReceiptFails()
    {
        QFETCH(QString, caminho);
        QFETCH(QString, mensagem);
        // Listening for a moment yields a port number that is free. Once closed, nothing answers
        // on it and the connection fails. The number differs from run to run, so the expected
        // message is compared by its beginning.
        QTcpServer livre;
        QVERIFY(livre.listen(QHostAddress::LocalHost));
        caminho.replace(QStringLiteral("CLOSED"), QString::number(livre.serverPort()));
        livre.close();
        exec(QStringLiteral("UPDATE IMPRESSORAS SET PATH_IMPRE='%1' WHERE CODIGO=1").arg(caminho));
        ScopedRecordingDialogs rec;
        Checkout c(905);
        QVERIFY(c.ok);
        // Confirms that the window took the path from printer 1, so the failure below comes from
        // the device set in this row.
        QCOMPARE(c.w.Label_path->text(), caminho);
        c.contaComPagamentos();
        c.f4();
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        QVERIFY2(rec->last().startsWith(mensagem), qPrintable(rec->last()));
        // Still "D" and with no departure time: the status may change only once the receipt has
        // gone out.
        QCOMPARE(scalar("SELECT STATUS FROM MESA2 WHERE CODIGO=905").toString(), QStringLiteral("D"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM MESA2 WHERE CODIGO=905 AND HORA_ULTIMO IS NULL").toInt(), 1);
        QVERIFY(c.w.isVisible());
        QCOMPARE(c.w.cdsRecTemp.recordCount(), 2);

        // Pointed at a printer that works, F4 prints it and sends it on its way.
        exec(QStringLiteral("UPDATE IMPRESSORAS SET PATH_IMPRE='%1' WHERE CODIGO=1").arg(m_recibos));
        // The open window keeps the path it loaded, so changing the table alone would not reach
        // it; the label is changed as well.
        c.w.Label_path->setText(m_recibos);
        // Drops the first error, or the check for no messages after the second F4 would fail on
        // it.
        rec->clear();
        c.f4();
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
        QVERIFY(QFile::exists(m_recibos));
        QCOMPARE(scalar("SELECT STATUS FROM MESA2 WHERE CODIGO=905").toString(), QStringLiteral("S"));
        QVERIFY(!c.w.isVisible());
    }

    // Another workstation prints the same table's partial bill and has written its payments but not
    // committed: this F4 waits for it. Once it has committed, this bill's payments replace its own; held
    // beyond the wait, the user is told in Portuguese and nothing of this bill is written or printed.
    void samePartialBillOnTwoWorkstations_data()
    {
        QTest::addColumn<int>("numero");
        // segura is how long the other workstation holds its transaction, in milliseconds, and
        // espera is the wait written to the settings, in seconds. Zero writes no setting and
        // leaves the default wait, which has to be longer than 1500 ms. In the failing rows, 6000
        // ms outlasts the 1 s wait.
        QTest::addColumn<int>("segura");
        QTest::addColumn<int>("espera");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("table, the other commits within the wait") << 12 << 1500 << 0 << QString();
        QTest::newRow("delivery, the other commits within the wait") << 905 << 1500 << 0 << QString();
        QTest::newRow("table, the other holds beyond the wait")
            << 12 << 6000 << 1
            << "Outro terminal está imprimindo a parcial da Mesa/Comanda: 012 e a espera de 1 s acabou.\r"
               "Nada foi impresso: tente de novo em instantes.";
        QTest::newRow("delivery, the other holds beyond the wait")
            << 905 << 6000 << 1
            << "Outro terminal está imprimindo a parcial da Entrega: 905 e a espera de 1 s acabou.\r"
               "Nada foi impresso: tente de novo em instantes.";
    }
    void samePartialBillOnTwoWorkstations()
    {
        QFETCH(int, numero);
        QFETCH(int, segura);
        QFETCH(int, espera);
        QFETCH(QString, mensagem);
        QFile ini(Globais::ArquivoIni());
        // Removes the settings file even when a check returns early, so the 1 s wait does not
        // carry over to later tests. It is declared after ini because it uses it, and so runs
        // before ini is destroyed.
        const auto apaga = qScopeGuard([&ini] { ini.remove(); });
        if (espera) {
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Text));
            ini.write(QStringLiteral("[Gravacao]\nEsperaBloqueio=%1\n").arg(espera).toUtf8());
            ini.close();
        }
        ScopedRecordingDialogs rec;
        Checkout c(numero);
        QVERIFY(c.ok);
        c.contaComPagamentos();
        {
            // Writes sequence 1 for the same number, the same sequence this bill will write. That
            // makes the two collide, unlike the test above where the tables differ.
            OtherWorkstation outra({QStringLiteral("INSERT INTO PAGTO_MESA (NRMESA, SEQUENCIA, VALOR, MOEDA) "
                                                   "VALUES (%1, 1, 77, 2)")
                                        .arg(numero)},
                                   segura);
            c.f4();
            if (mensagem.isEmpty()) {
                QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
            } else {
                QCOMPARE(rec->texts(), QStringList{mensagem});
                QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
            }
        }
        const bool impresso = mensagem.isEmpty();
        // If F4 waited successfully, its own two payments replace the other's. If it gave up, the
        // other's 77,00 stands alone. The parentheses keep the commas of the braced list from
        // splitting the macro's arguments.
        QCOMPARE(pagamentos(numero), impresso ? (QStringList{"1:50:1", "2:30:2"}) : QStringList{"1:77:2"});
        // A delivery shows success by its receipt file, status "S" and a closed window; a table by
        // its print job, with the window open either way.
        if (EhEntrega(numero)) {
            QCOMPARE(QFile::exists(m_recibos), impresso);
            QCOMPARE(
                scalar(QStringLiteral("SELECT STATUS FROM MESA2 WHERE CODIGO=%1").arg(numero)).toString(),
                impresso ? QStringLiteral("S") : QStringLiteral("D"));
            QCOMPARE(c.w.isVisible(), !impresso);
        } else {
            QCOMPARE(m_impressoras->jobs.size(), impresso ? 1 : 0);
            QVERIFY(c.w.isVisible());
        }
    }

    // Every message that names the number says "Entrega" for a delivery.
    void recordedElsewhereNamesTheNumber_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("table") << 12 << "Mesa/Comanda: 012\rjá foi finalizada em outro terminal.";
        QTest::newRow("first delivery") << 905 << "Entrega: 905\rjá foi finalizada em outro terminal.";
    }
    void recordedElsewhereNamesTheNumber()
    {
        QFETCH(int, numero);
        QFETCH(QString, mensagem);
        ScopedRecordingDialogs rec;
        Checkout c(numero);
        QVERIFY(c.ok);
        c.w.Totaliza();
        // One payment equal to the total leaves nothing to pay, so recording can go as far as
        // finding the table gone. Totaliza runs first because the amount comes from VlrTotal.
        c.w.cdsRecTemp.appendRecord(
            {1, kAgora.date(), 1, c.w.VlrTotal(), QString(), 1, QStringLiteral("PAGA")});
        c.w.btnGravaVenda->setEnabled(true);
        // The other terminal's finished sale is imitated by deleting the lines, the extras and the
        // table while this window still shows them.
        exec(QStringLiteral("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=%1").arg(numero));
        exec(QStringLiteral("DELETE FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=%1").arg(numero));
        exec(QStringLiteral("DELETE FROM MESA2 WHERE CODIGO=%1").arg(numero));
        c.w.btnGravaVendaClick();
        QCOMPARE(rec->texts(), QStringList{mensagem});
        QCOMPARE(scalar("SELECT COUNT(*) FROM VENDAS").toInt(), 0);
    }
};

// The test class is declared in this .cpp, so the moc file has to be included after it; without
// that include the Q_OBJECT members have no definition and the program does not link.
QTEST_MAIN(TstPartial)
#include "tst_partial.moc"
