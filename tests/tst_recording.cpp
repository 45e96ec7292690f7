/*
 * Runs the checkout window and the recording behind F9 against a test database, then checks the
 * rows, messages and window state they leave. Before each row of test data, init opens a fresh
 * database, fixes the clock and seeds the company, so numbers, dates and balances start from known
 * values. The usual path is an order inserted by mesa, a Caixa opened on it, payments entered with
 * paga, the handler run by f9, and the tables read back. Dialogs, drawer and after-sale menu are
 * replaced by recorders that must be in place before f9. Tests that lose the connection or run
 * several programs move to a server database, seed it again, and are skipped without one.
 */
#include "Lib.h"
#include "Tseg.h"
#include "checkoutglobais.h"
#include "checkoutwindows.h"
#include "clock.h"
#include "dberror.h"
#include "otherworkstation.h"
#include "recordingdialogs.h"
#include "reparte.h"
#include "stallingproxy.h"
#include "tablerows.h"
#include "testdb.h"
#include "untFinalizarMesa.h"
#include "untGlobais.h"
#include "untGravarVenda.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Expected values spell this date out: 15/12/26 in the hash text, MES_FG 12 and ANO_FG 2026, and
// the 2026-12-15 rows of SLDCAIXA in the collision tests. Changing it means changing those as
// well.
const QDate kHoje(2026, 12, 15);
// 14:00 is the hour expected in HR_SAIDA and in the cash-book lines. With no closing hour set, the
// business day at this time is kHoje itself.
const QDateTime kTarde(kHoje, QTime(14, 0));

// The clock stays replaced until the next call. Since init sets it again before the next row, a
// test may move it without putting it back.
void setAgora(const QDateTime &momento)
{
    setAppClock(std::make_unique<FixedClock>(momento));
}

// The company in São Paulo with 18 % for consumers and 12 % for companies, stock moved on every sale,
// payment types: 1 cash (cash book), 3 account (cash book), 4 cheque outside the cash book, 7 change voucher.
void empresa()
{
    // The 7 % is the rate taxRateAndOperationCode expects for a product of own make sold inside
    // the state. Account 11 comes back as the sale's PLANO_CTA and as the account of the
    // receivable, the instalments and the cash book.
    exec(QStringLiteral("UPDATE PARAMETR SET PERC_ICMS_FABRICACAO = 7, CTACX_VENDAS = 11 WHERE CODIGO = 1"));
    // With 'S' the stock moves without a question; tests of the question or of bills without stock
    // movement overwrite it with 'P' or 'N'. MOEDA_VALETROCO must name the payment type 7 inserted
    // below, or the voucher would not be taken from the customer.
    exec(QStringLiteral("UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = 'S', MOEDA_VALETROCO = 7, "
                        "PEGAR_COMISSAO_POR_VENDA = 'S' WHERE CODIGO = 1"));
    // The first code is expected for a customer of the company's state, the second for one of
    // another state, as the RJ row of taxRateAndOperationCode shows.
    exec(QStringLiteral("UPDATE PARAMETRO3 SET CFOP_VENDA_DENTRO = '5102', CFOP_VENDA_FORA = '6102', "
                        "IMP_ITEM_KITS = 'S' WHERE CODIGO = 1"));
    exec(QStringLiteral("UPDATE CONFIG_DFE SET NFE_CST_CSOSN = '1020' WHERE CODIGO = 1"));
    exec(QStringLiteral(
        "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('SP', 12, 18)"));
    // A fresh database already has customer 1, so it is updated, while customer 5 is inserted. The
    // PRACA of 3 is on customer 1 alone; a sale to customer 5 is expected with PRACA_CLIENTE 0.
    exec(QStringLiteral("UPDATE ACADCLIE SET UF = 'SP', PRACA = 3 WHERE CODIGO = 1"));
    // The balances are starting points for later sums: an account instalment of 22 takes
    // SALDO_LIMITE from 100 to 122, and a voucher payment of 20 takes VALE_TROCO from 50 to 30.
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, UF, SALDO_LIMITE, VALE_TROCO) "
                        "VALUES (5, 'JOAO', 'SP', 100, 50)"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (1, 'DINHEIRO', 'P', 'S')"));
    // Caixa::paga recognises the account by this code 3 and not by the PAGAMENTO column, so a
    // second type with 'A' would be entered there as paid.
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (3, 'CREDIARIO', 'A', 'S')"));
    // With 'N' a payment still counts in the day's balance but writes no cash-book line;
    // cashBookOnlyForFlaggedTypes depends on both halves of that.
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (4, 'CHEQUE', 'P', 'N')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (7, 'VALE', 'P', 'S')"));
    // Products 10, 20, 30 goods, 40 a service, 50 a kit of two 10 and one 20.
    for (int p : {10, 20, 30})
        exec(QStringLiteral(
                 "INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, CUSTO_REPOSICAO, SALDO_ATU, "
                 "PESO_BRUTO, PESO_LIQUI) VALUES (%1, 'PROD %1', 'UN', 'P', 1.5, 100, 0.5, 0.4)")
                 .arg(p));
    exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) "
                        "VALUES (40, 'SERVICO', 'SV', 'S', 0)"));
    // The kit has a stock balance of its own besides those of its parts. Selling 2 kits takes 2
    // from product 50, 4 from product 10 and 2 from product 20.
    exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) "
                        "VALUES (50, 'COMBO', 'UN', 'K', 10)"));
    exec(QStringLiteral("INSERT INTO KITS (CODIGO_KITS, CODIGO_PRODUTO, QUANTIDADE) VALUES (50, 10, 2)"));
    exec(QStringLiteral("INSERT INTO KITS (CODIGO_KITS, CODIGO_PRODUTO, QUANTIDADE) VALUES (50, 20, 1)"));
}

// Creates an empty database on the server and points the data module at it, away from the one init
// opened. The caller checks TestServer::available() first and calls empresa() afterwards, because
// the earlier seed stayed in the other database. The parameters are returned so that further
// connections or processes can attach to the same one.
TConnectionParams bancoDoServidor()
{
    const TConnectionParams params = TestServer::freshDatabase();
    dtmBrelvin().ConnBrelvin.configure(params);
    dtmBrelvin().ConnBrelvin.open();
    return params;
}

struct Linha
{
    int produto;
    double quantidade;
    double unitario;
};

// A table (or delivery) with its order lines; the triggers keep its total.
void mesa(int nr, const QList<Linha> &linhas, int cliente = 1, int garcom = 4)
{
    exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (%1, 'E', %2, %3)")
             .arg(nr)
             .arg(garcom)
             .arg(cliente));
    int seq = 0;
    for (const Linha &l : linhas) {
        ++seq;
        TableRows::item(nr, seq, l.produto, l.quantidade, l.unitario, garcom + seq, QStringLiteral("X"));
    }
}

// A null or a text that is no number turns into 0 here, so a comparison with 0 does not tell a
// missing value from a stored zero.
int conta(const QString &sql)
{
    return scalar(sql).toInt();
}
double num(const QString &sql)
{
    return scalar(sql).toDouble();
}
// A null reads as an empty text, the same as a stored empty one. Queries where the difference
// matters wrap the column in COALESCE(..., 'null').
QString txt(const QString &sql)
{
    return scalar(sql).toString();
}
// An amount read in whole cents.
qint64 centavos(const QString &sql)
{
    // Rounded, not truncated: 0,29 times 100 is 28,999999999999996 in binary, which truncation
    // would make 28 cents.
    return std::llround(num(sql) * 100);
}
// The same rounding for an amount already in memory, so that a computed value and one read from
// the database are compared in the same whole cents.
qint64 centavos(double v)
{
    return std::llround(v * 100);
}

// A bill drawn at random: line totals, discount, service, covers and delivery fee, all in cents.
struct ContaSorteada
{
    // Whole cents make the sums exact. Amounts become doubles in reais() when they are handed to
    // the code being checked.
    QList<qint64> linhas;
    qint64 desconto = 0;
    qint64 servico = 0;
    qint64 couvertQtde = 0;
    qint64 couvertValor = 0;
    qint64 entrega = 0;
    // std::accumulate adds in the type of its start value, so it starts from qint64(0); a plain 0
    // would add the cents up in int.
    qint64 itens() const { return std::accumulate(linhas.begin(), linhas.end(), qint64(0)); }
    // Service 10,17, three covers at 3,33 and a fee of 5,00 make 1017 + 3 * 333 + 500 = 2516
    // cents. The discount is no part of it.
    qint64 encargos() const { return servico + couvertQtde * couvertValor + entrega; }
};

// The same seed gives the same bills as long as the draws keep their order and number. A draw
// added or moved here changes the bills that follow it in every test that uses the generator.
ContaSorteada sorteia(QRandomGenerator &r, int maxLinhas)
{
    ContaSorteada c;
    // bounded(n) gives 0 to n - 1, so the bill has from 1 to maxLinhas lines and is not empty.
    const int n = 1 + int(r.bounded(maxLinhas));
    // About one line in ten is free; the others cost from 0,01 to 300,00. Free lines give a share
    // of zero, and a bill made of nothing else has no weights to share by.
    for (int i = 0; i < n; ++i)
        c.linhas << (r.bounded(10) == 0 ? 0 : 1 + qint64(r.bounded(30000)));
    // The upper bound is exclusive, so the + 1 lets the discount reach the whole bill. It also
    // keeps the bound above zero when the lines add up to nothing.
    c.desconto = qint64(r.bounded(quint64(c.itens()) + 1));
    // No service in about a third of the bills; otherwise a tenth of the items, cut to whole
    // cents, plus up to 0,99, so the amount is seldom an even tenth.
    c.servico = r.bounded(3) == 0 ? 0 : c.itens() / 10 + qint64(r.bounded(100));
    // From 0 to 5 covers at 0,00 to 19,99. Either factor may be zero, and then the covers add
    // nothing to the charges.
    c.couvertQtde = qint64(r.bounded(6));
    c.couvertValor = qint64(r.bounded(2000));
    c.entrega = r.bounded(2) == 0 ? 0 : qint64(r.bounded(1500));
    return c;
}

// The division gives the double nearest to the cent amount, and centavos() takes it back without
// loss: 1017 becomes 10.17 and then 1017 again.
QList<double> reais(const QList<qint64> &centavos)
{
    QList<double> v;
    for (qint64 c : centavos)
        v << double(c) / 100;
    return v;
}

// One instalment as a test writes it. The document may be left out, so {1, 10} is ten in cash.
struct Pagamento
{
    int moeda;
    double valor;
    QString docto = {};
};

// The checkout of a table as the cashier leaves it before F9: totals read, adjustments typed, instalments in.
struct Caixa
{
    explicit Caixa(int nr, int cliente = 1)
    {
        // The table number goes in before FormShow, which reads the bill by it: tests use
        // Mesa.rSubTotal as soon as the constructor is done.
        w.iNrMesa = nr;
        w.FormShow();
        // The customer is set in the window's record as well as in its code field, because paga()
        // stamps the instalments with the record's code.
        w.Cliente.iCodClie = cliente;
        w.edtCodClie->setText(QString::number(cliente));
    }
    // setText raises textChanged but not textEdited, so what the window does here is what it hangs
    // on the first signal.
    void ajuste(QLineEdit *e, const QString &t) { e->setText(t); }
    // Instalments are numbered from 1 on every call and earlier ones are not removed. A second
    // call therefore needs an empty cdsRecTemp, as after a bill that changed or a failure without
    // payments.
    void paga(const QList<Pagamento> &pagamentos)
    {
        int n = 0;
        for (const Pagamento &p : pagamentos) {
            const bool aVista = p.moeda != 3;
            // Type 3 is due in 30 days and open; the other types are due today and paid. The date
            // comes from the replaced clock, not from the machine.
            w.cdsRecTemp.appendRecord({++n, appClock().today().addDays(aVista ? 0 : 30), p.moeda, p.valor,
                                       p.docto, w.Cliente.iCodClie,
                                       aVista ? QStringLiteral("PAGA") : QStringLiteral("ABERTA")});
        }
        // Totals are worked out after the instalments are in. The button is then enabled by hand,
        // in place of the F6 key that does it in the program.
        w.Totaliza();
        w.btnGravaVenda->setEnabled(true);
    }
    // F9 itself is driven through the keys by the checkout's own tests; here the handler runs as F9 runs it.
    void f9()
    {
        // A failed QVERIFY leaves this helper and not the test that called it: the failure is
        // recorded, the handler does not run, and the caller goes on to its own checks.
        QVERIFY(w.btnGravaVenda->isEnabled());
        w.btnGravaVendaClick();
    }
    // F6 finds the bill paid and enables recording again.
    void f6()
    {
        // keyClick delivers the key before it returns, so the button can be looked at right away.
        // The helper fails if the payments do not cover the bill.
        QTest::keyClick(&w, Qt::Key_F6);
        QVERIFY(w.btnGravaVenda->isEnabled());
    }
    // Held by value, so the window lives as long as its Caixa. Two of them at once stand for two
    // cashiers.
    TfrmFinalizarMesa w;
};

// Nothing of a sale is in the database.
void semVenda()
{
    // The table's name is the failure message, so a leftover row says where it was found. Like the
    // other helpers, this one returns alone when a check fails.
    for (const char *t : {"VENDAS", "VENDITEM", "VENDA_ADICIONAL", "CTARECEB", "PARCRECE", "TBLCAIXA",
                          "ABREMOED", "SLDCAIXA", "FICHAEST", "FICHAVALE", "DATAREG"})
        QVERIFY2(conta(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(t)) == 0, t);
    // The counters live here and a fresh database has no row, so an empty table shows that the
    // numbers drawn were rolled back too. A test that inserts a counter of its own cannot use this
    // helper.
    QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM ACADMEST")), 0);
    // Three products with 100 each. The helper holds for tests that start from the stock of
    // empresa().
    QCOMPARE(num(QStringLiteral("SELECT SUM(SALDO_ATU) FROM ACADPROD WHERE CODIGO IN (10, 20, 30)")), 300.0);
}

// The relationships every recorded sale keeps between its rows.
void relacoes(int venda)
{
    const QString v = QString::number(venda);
    // The receivable is found through the sale's link, and its COD_VENDA is compared with the sale
    // further down, so the two rows must point at each other.
    const int lancto = conta(QStringLiteral("SELECT LANCTO_CTARECEBER FROM VENDAS WHERE CODIGO = ") + v);
    const QString l = QString::number(lancto);
    QCOMPARE(conta(QStringLiteral("SELECT PARCELAS FROM CTARECEB WHERE LANCTO = ") + l),
             conta(QStringLiteral("SELECT COUNT(*) FROM PARCRECE WHERE LANCTO = ") + l));
    // The receivable must repeat the sale's total as stored, while the instalments are added up
    // first and compared within half a cent.
    const double nota = num(QStringLiteral("SELECT VLRTOT_NOTA FROM VENDAS WHERE CODIGO = ") + v);
    QCOMPARE(num(QStringLiteral("SELECT VALOR_TOTAL FROM CTARECEB WHERE LANCTO = ") + l), nota);
    QVERIFY(std::fabs(num(QStringLiteral("SELECT SUM(VALOR) FROM PARCRECE WHERE LANCTO = ") + l) - nota) <
            0.005);
    QCOMPARE(conta(QStringLiteral("SELECT COD_VENDA FROM CTARECEB WHERE LANCTO = ") + l), venda);
    // To the cent: the items' parts of the discount are the discount, their parts of the charges (service,
    // delivery fee and covers: the sale's financial charges plus its discount) are the charges, and the
    // items with their add-ons are the items' total; so the items with their parts come to the sale's total.
    const auto soma = [&](const char *sql) { return centavos(QString::fromLatin1(sql).arg(venda)); };
    const qint64 desconto = soma("SELECT VLR_DESC FROM VENDAS WHERE CODIGO = %1");
    // The column holds the charges less the discount. In recordsEveryTable it is 7,50: charges of
    // 6,50 + 2 * 3,00 = 12,50 less 5,00, so adding the discount back gives the 12,50.
    const qint64 encargos = soma("SELECT VLRENC_FIN FROM VENDAS WHERE CODIGO = %1") + desconto;
    // Without COALESCE a sale with no items would sum to null and not to 0.
    const qint64 partesDesconto =
        soma("SELECT COALESCE(SUM(VLR_DESCONTO_FINAL), 0) FROM VENDITEM WHERE CODIGO_VENDA = %1");
    const qint64 partesEncargos =
        soma("SELECT COALESCE(SUM(VLRENC_FIN_TOTAL), 0) FROM VENDITEM WHERE CODIGO_VENDA = %1");
    // In VENDA_ADICIONAL the column COD_MESA holds the sale's number, not the table's, which is
    // why the same argument fits both queries. The items' VLR_TOTAL leaves the add-ons out, so
    // both sums are needed.
    const qint64 itens = soma("SELECT COALESCE(SUM(VLR_TOTAL), 0) FROM VENDITEM WHERE CODIGO_VENDA = %1") +
                         soma("SELECT COALESCE(SUM(VLR_TOTAL), 0) FROM VENDA_ADICIONAL WHERE COD_MESA = %1");
    QCOMPARE(partesDesconto, desconto);
    QCOMPARE(partesEncargos, encargos);
    QCOMPARE(itens, soma("SELECT VLRTOT_PROD FROM VENDAS WHERE CODIGO = %1"));
    // With the numbers of recordsEveryTable: items 65,00 less parts of the discount 5,00 plus
    // parts of the charges 12,50 is the total of 72,50.
    QCOMPARE(itens - partesDesconto + partesEncargos,
             soma("SELECT VLRTOT_NOTA FROM VENDAS WHERE CODIGO = %1"));
}

// What follows a recorded sale: the drawer (its command goes to a file standing for the port) and the
// after-sale menu, replaced by one that remembers the sale it was opened for.
struct Depois
{
    // The replacement answers as if the menu had been accepted and keeps the number it was opened
    // with. It holds a pointer to this object, so a Depois must stay where it was created.
    Depois()
        : over(QStringLiteral("Tmenu_venda_geral"), [this](QWidget *, const QVariantMap &in, QVariantMap *) {
              vendas << in.value(QStringLiteral("iCod_Venda")).toInt();
              return int(QDialog::Accepted);
          })
    {
        // The row goes into the database open at this moment, so in the server tests a Depois is
        // created after the data module has been moved there.
        exec(QStringLiteral(
                 "INSERT INTO CAIXA_PDV (CODIGO, MODELO_IMPRESSORA, MARCA_GAVETA, CAMINHO_PORTA_GAVETA) "
                 "VALUES (0, '01', '01', '%1')")
                 .arg(porta()));
    }
    QString porta() const { return dir.filePath(QStringLiteral("gaveta")); }
    // Times the drawer was told to open.
    int aberturas() const
    {
        // No file means that nothing was ever sent to the port, which counts as no opening.
        // Otherwise the occurrences of the command in the file are counted.
        QFile f(porta());
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return int(f.readAll().count(QByteArray("\x1B\x76\x8C", 3)));
    }
    QList<int> vendas;
    QTemporaryDir dir;
    // Declared last, so the list and the directory exist before the replacement does, and it is
    // taken away before they go.
    ScopedWindowOverride over;
};

// A message of a connection lost at F9, line by line; a "*" line stands for the connection's own text, which
// depends on how the end of the attachment reached the client, and is in Portuguese all the same.
void confereMensagem(const QString &dada, const QString &esperada)
{
    // Lines are parted by a bare carriage return. The success text, which has a line feed as well,
    // splits into a part that begins with that line feed; both texts split alike, so the
    // comparison still holds.
    const QStringList linhas = dada.split(u'\r');
    const QStringList esperadas = esperada.split(u'\r');
    // The sizes are compared first because the loop indexes both lists by the lines of the given
    // one.
    QCOMPARE(linhas.size(), esperadas.size());
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        if (esperadas[i] == QLatin1String("*"))
            QVERIFY2(linhas[i].startsWith(QStringLiteral("A conexão com o banco de dados foi ")),
                     qPrintable(linhas[i]));
        else
            QCOMPARE(linhas[i], esperadas[i]);
    }
}

// How the connection is lost at F9.
enum class Corte {
    // The server ends the sale's attachment while its transaction is open.
    PeloServidor,
    // The server stops answering in the middle of the sale's transaction.
    ServidorParado,
    // The server carries the commit out, and its answer never reaches the workstation.
    RespostaPerdida,
    // The commit fails on the server, and that answer never reaches the workstation either.
    RecusaPerdida,
};

} // namespace

// The macro specialises a template of Qt's global namespace, so it stands outside the unnamed one.
// It lets Corte serve as a column of test data.
Q_DECLARE_METATYPE(Corte)

class TstRecording : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each of its data rows. The database is opened first,
    // since empresa() writes to whichever one is open.
    void init()
    {
        TestDb::openFresh();
        setAgora(kTarde);
        empresa();
        // These two belong to the program and not to the database, so they would carry the last
        // sale into the next row. The failure test checks that they stay at 0 and false.
        CheckoutGlobais::iUltimaVenda = 0;
        Globais::bLiberado = false;
    }

    void hashText()
    {
        // The digest is expected as 32 upper-case hexadecimal digits, the form in which
        // HASHVENDITEM is stored.
        QCOMPARE(Tseg::HashText(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        QCOMPARE(Tseg::HashText(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    }

    // A table with service charge, covers and a discount paid in cash and on the account, column by column.
    void recordsEveryTable()
    {
        // Turns the after-sale menu on, so that Depois can show which sale it was opened for.
        exec(QStringLiteral("UPDATE PARAMETR SET MENU_VENDA_GERAL = 'S' WHERE CODIGO = 1"));
        // The products are not in ascending order, so items kept in the table's order cannot be
        // confused with items sorted by code. The lines come to 30 + 20 + 10 = 60.
        mesa(12, {{10, 2, 15}, {40, 1, 20}, {20, 1, 10}}, 5);
        exec(QStringLiteral(
            "INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, "
            "VLR_UNITARIO) VALUES (12, 1, 30, 2, 2.5)"));
        // The replacements are made before the window and, being declared earlier, outlive it.
        ScopedRecordingDialogs dlg;
        Depois menu;
        Caixa c(12, 5);
        QCOMPARE(c.w.Mesa.rSubTotal, 65.0); // 30 + 5 of add-ons, 20, 10
        // The adjustments take the bill to 65,00 + 6,50 + 2 * 3,00 - 5,00 = 72,50, which is what
        // the payments of 50,50 and 22,00 come to. The 10 % commission on it is the 7,25 expected
        // below.
        c.ajuste(c.w.edtTaxaValor, QStringLiteral("6,50"));
        c.ajuste(c.w.edtDesctoValor, QStringLiteral("5,00"));
        c.ajuste(c.w.edtCouvertQtde, QStringLiteral("2"));
        c.ajuste(c.w.edtVlrCouvert, QStringLiteral("3,00"));
        c.ajuste(c.w.edtComissao, QStringLiteral("10,00"));
        // The document has 20 characters: DOCUMENTO keeps them all, while NRDOCTO_CARTAO is
        // expected with the first 16.
        c.paga({{1, 50.5, QStringLiteral("12345678901234567890")}, {3, 22}});
        // 52,00 handed over in cash: the change comes from the payments, not from what a field shows.
        c.ajuste(c.w.edtTroco, QStringLiteral("9,99"));
        // Row 0 is the cash instalment of 50,50; with 52,00 received the change is 1,50, the value
        // expected in TROCO.
        c.w.cdsRecTemp.setCurrentRow(0);
        c.w.cdsRecTemp.setValue(QStringLiteral("RECEBIDO"), 52.0);
        c.f9();

        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        // One attempt means that the recording met no collision and did not start over.
        QCOMPARE(c.w.iTentativas, 1);
        QCOMPARE(c.w.result(), int(QDialog::Accepted));
        QCOMPARE(CheckoutGlobais::iUltimaVenda, 1);
        QVERIFY(Globais::bLiberado);
        QCOMPARE(menu.vendas, QList<int>{1});
        QCOMPARE(menu.aberturas(), 1);

        const QString d = kHoje.toString(Qt::ISODate);
        // VENDAS
        TQuery v(TestDb::module().ConnBrelvin);
        v.setSql(QStringLiteral("SELECT * FROM VENDAS"));
        v.open();
        QCOMPARE(v.recordCount(), 1);
        // Reads a column of the row the query stands on. The helpers of the same kind below follow
        // their query too, so after next() they give the next row.
        const auto f = [&v](const char *c) { return v.field(QString::fromLatin1(c)); };
        QCOMPARE(f("CODIGO").asInteger(), 1);
        QCOMPARE(f("DT_EMISSAO").asDate(), kHoje);
        QCOMPARE(f("DT_SAIDA").asDate(), kHoje);
        QCOMPARE(f("HR_SAIDA").asString(), QStringLiteral("14:00:00"));
        QCOMPARE(f("COD_CLIENTE").asInteger(), 5);
        QCOMPARE(f("CFOP").asString(), QStringLiteral("5102"));
        QCOMPARE(f("ENTREGA").asString(), QStringLiteral("NAO"));
        QCOMPARE(f("VENDEDOR").asInteger(), 4);
        QCOMPARE(f("VLR_DESC").asFloat(), 5.0);
        // The 65,00 includes the service item and the add-ons; the 20,00 of VLRTOT_SERV is a part
        // of it, not an addition.
        QCOMPARE(f("VLRTOT_PROD").asFloat(), 65.0);
        QCOMPARE(f("VLRTOT_SERV").asFloat(), 20.0);
        QCOMPARE(f("VLRTOT_NOTA").asFloat(), 72.5);
        QCOMPARE(f("VLR_PAGO").asFloat(), 72.5);
        QCOMPARE(f("VLRENC_FIN").asFloat(), 7.5);
        QCOMPARE(f("TROCO").asFloat(), 1.5);
        QCOMPARE(f("PRACA_CLIENTE").asInteger(), 0);
        QCOMPARE(f("PLANO_CTA").asInteger(), 11);
        QCOMPARE(f("MES_FG").asInteger(), 12);
        QCOMPARE(f("ANO_FG").asInteger(), 2026);
        QCOMPARE(f("LANCTO_CTARECEBER").asInteger(), 1);
        QCOMPARE(f("STATUS").asString(), QStringLiteral("N"));
        QCOMPARE(f("VLR_COMISS").asFloat(), 7.25);
        QCOMPARE(f("PERC_COMISSAO").asFloat(), 10.0);
        // The sale keeps the last of the two cash-book registers it wrote, 000001 for the cash and
        // 000002 for the account.
        QCOMPARE(f("REG_CAIXA").asString(), QStringLiteral("000002"));
        QCOMPARE(f("QTD_COUVER").asFloat(), 2.0);
        QCOMPARE(f("VLR_UNIT_COVER").asFloat(), 3.0);
        QCOMPARE(f("VLR_ENTREGA").asFloat(), 0.0);
        QCOMPARE(f("VLR_GARCON").asFloat(), 6.5);
        QCOMPARE(f("TERMINAL").asString(), QStringLiteral("00"));
        QCOMPARE(f("TURNO").asString(), QStringLiteral("0"));
        // Three units at 0,5: two of product 10 and one of product 20. Neither the service nor the
        // two add-on units are weighed.
        QCOMPARE(f("TOT_PESOBRUTO").asFloat(), 1.5);
        // Discount 5,00 on goods of 35 + 10 out of 65: shares 2,69 and 0,77; the service's 1,54 is not goods.
        QCOMPARE(f("DESCTO_ACUM_PRODUTOS").asFloat(), 3.46);
        // Tax base: line 1 35 - 5 = 30 at 18 %, line 2 20, line 3 10: 60 and 10,80.
        QCOMPARE(f("BASE_ICMS").asFloat(), 60.0);
        QCOMPARE(f("VLR_ICM").asFloat(), 10.8);
        // Lines: sequence, product, customer, date, quantity, total + charges share - the discount typed.
        const QString texto = QStringLiteral("1105") + QStringLiteral("15/12/26") + QStringLiteral("2,000") +
                              QStringLiteral("31,73") + QStringLiteral("2405") + QStringLiteral("15/12/26") +
                              QStringLiteral("1,000") + QStringLiteral("18,85") + QStringLiteral("3205") +
                              QStringLiteral("15/12/26") + QStringLiteral("1,000") + QStringLiteral("6,92");
        QCOMPARE(f("HASHVENDITEM").asString(), Tseg::HashText(texto));

        // VENDITEM
        TQuery i(TestDb::module().ConnBrelvin);
        // The order matters: the checks walk through the rows by position, without looking the
        // sequence up.
        i.setSql(QStringLiteral("SELECT * FROM VENDITEM ORDER BY SEQ_PRODUTO"));
        i.open();
        QCOMPARE(i.recordCount(), 3);
        const auto g = [&i](const char *c) { return i.field(QString::fromLatin1(c)); };
        QCOMPARE(g("CODIGO_VENDA").asInteger(), 1);
        QCOMPARE(g("COD_PRODUTO").asInteger(), 10);
        QCOMPARE(g("UNIDADE").asString(), QStringLiteral("UN"));
        QCOMPARE(g("COD_CLIENTE").asInteger(), 5);
        QCOMPARE(g("QUANTIDADE").asFloat(), 2.0);
        QCOMPARE(g("VLR_UNITARIO").asFloat(), 15.0);
        // The line's total leaves the add-ons out; their 5,00 is in VENDA_ADICIONAL.
        QCOMPARE(g("VLR_TOTAL").asFloat(), 30.0);
        QCOMPARE(g("VLR_TOTPRODUTO").asFloat(), 30.0);
        QCOMPARE(g("PERC_ICMS").asFloat(), 18.0);
        // The tax does take the add-ons in and lets the first line absorb the discount: (30 + 5 -
        // 5) * 18 % = 5,40.
        QCOMPARE(g("VLR_ICMS").asFloat(), 5.4);
        QCOMPARE(g("PERC_DESC").asFloat(), 0.0);
        QCOMPARE(g("DT_NOTA").asDate(), kHoje);
        QCOMPARE(g("TBLPRECO").asInteger(), 0);
        QCOMPARE(g("CLAS_FISC").asString(), QString());
        QCOMPARE(g("VENDEDOR").asInteger(), 5);
        QCOMPARE(g("STATUS").asString(), QStringLiteral("N"));
        QCOMPARE(g("CUSTO_REPOSICAO_UNITARIO").asFloat(), 1.5);
        // The recorded share goes by weight, add-ons included: 5,00 * 35 / 65 = 2,69. The charges
        // follow the same weights: 12,50 * 35 / 65 = 6,73.
        QCOMPARE(g("VLR_DESCONTO_FINAL").asFloat(), 2.69);
        QCOMPARE(g("VLRENC_FIN_TOTAL").asFloat(), 6.73);
        QCOMPARE(g("CFOP").asString(), QStringLiteral("5102"));
        QCOMPARE(g("COD_STRIB").asString(), QStringLiteral("102"));
        QCOMPARE(g("TIPO_PRODUTO").asString(), QStringLiteral("P"));
        i.next();
        QCOMPARE(g("TIPO_PRODUTO").asString(), QStringLiteral("S"));
        QCOMPARE(g("VENDEDOR").asInteger(), 6);
        QCOMPARE(g("VLR_DESCONTO_FINAL").asFloat(), 1.54);
        QCOMPARE(g("VLRENC_FIN_TOTAL").asFloat(), 3.85);
        // The first line has used up the discount for the tax, so this line is taxed on its full
        // 20,00, although its recorded share of the discount is 1,54.
        QCOMPARE(g("VLR_ICMS").asFloat(), 3.6);

        // VENDA_ADICIONAL under the sale's number
        QCOMPARE(
            txt(QStringLiteral("SELECT COD_MESA || '/' || SEQ_PROD || '/' || COD_PROD_ADICIONAL || '/' || "
                               "CAST(QUANTIDADE AS INTEGER) || '/' || CAST(VLR_TOTAL * 100 AS INTEGER) FROM "
                               "VENDA_ADICIONAL")),
            QStringLiteral("1/1/30/2/500"));

        // CTARECEB
        QCOMPARE(txt(QStringLiteral(
                     "SELECT LANCTO || '|' || CLIENTE || '|' || CTA_RECEITA || '|' || HISTORICO || '|' "
                     "|| COALESCE(NRO_NOTA, 'null') || '|' || DT_LANCTO || '|' || PARCELAS || '|' || "
                     "FLAG_AUTOMATICO || '|' || COD_VENDA FROM CTARECEB")),
                 QStringLiteral("1|5|11|Venda nr. 1/1||") + d + QStringLiteral("|2|A|1"));
        QCOMPARE(num(QStringLiteral("SELECT VALOR_TOTAL FROM CTARECEB")), 72.5);

        // PARCRECE: cash paid at once, account open
        TQuery p(TestDb::module().ConnBrelvin);
        p.setSql(QStringLiteral("SELECT * FROM PARCRECE ORDER BY PARCELA"));
        p.open();
        QCOMPARE(p.recordCount(), 2);
        const auto h = [&p](const char *c) { return p.field(QString::fromLatin1(c)); };
        QCOMPARE(h("PARCELA").asString(), QStringLiteral("01"));
        QCOMPARE(h("DT_VENCTO").asDate(), kHoje);
        QCOMPARE(h("VALOR").asFloat(), 50.5);
        QCOMPARE(h("VLR_PAGO").asFloat(), 50.5);
        QCOMPARE(h("VLRABAIXAR").asFloat(), 50.5);
        QCOMPARE(h("DOCUMENTO").asString(), QStringLiteral("12345678901234567890"));
        QCOMPARE(h("NRDOCTO_CARTAO").asString(), QStringLiteral("1234567890123456"));
        QCOMPARE(h("CLIENTE").asInteger(), 5);
        QCOMPARE(h("MOEDA_APAGAR").asInteger(), 1);
        QCOMPARE(h("STATUS").asString(), QStringLiteral("PAGA"));
        // An instalment carries the register written before its own: none for the first one,
        // 000001 for the second.
        QCOMPARE(h("REGMOVTOCAIXA").asString(), QString());
        QCOMPARE(h("CODIGO_VENDA").asInteger(), 1);
        QCOMPARE(h("CTA_RECEITA").asInteger(), 11);
        QCOMPARE(h("CTA_CORRENTE").asInteger(), 0);
        // Tells a stored 0 from a null, which is what the open instalment has in the same column.
        QVERIFY(!h("CTA_CORRENTE").isNull());
        QCOMPARE(h("DT_PAGTO").asDate(), kHoje);
        QCOMPARE(h("MOEDA_PAGTO").asInteger(), 1);
        QCOMPARE(h("RECEBEU_AUTOMATICO").asString(), QStringLiteral("S"));
        p.next();
        QCOMPARE(h("PARCELA").asString(), QStringLiteral("02"));
        // The account instalment was entered with a date 30 days ahead; the recorded row is
        // expected with the day of the sale.
        QCOMPARE(h("DT_VENCTO").asDate(), kHoje);
        QCOMPARE(h("STATUS").asString(), QStringLiteral("ABERTA"));
        QCOMPARE(h("REGMOVTOCAIXA").asString(), QStringLiteral("000001"));
        // The payment columns stay null until the instalment is paid, unlike those of the cash
        // row, which was settled at once.
        QVERIFY(h("RECEBEU_AUTOMATICO").isNull());
        QVERIFY(h("DT_PAGTO").isNull());
        QVERIFY(h("CTA_CORRENTE").isNull());

        // The account part alone grows the customer's balance; the last purchase is stamped.
        QCOMPARE(num(QStringLiteral("SELECT SALDO_LIMITE FROM ACADCLIE WHERE CODIGO = 5")), 122.0);
        QCOMPARE(scalar(QStringLiteral("SELECT DT_ULTIMA_COMPRA FROM ACADCLIE WHERE CODIGO = 5")).toDate(),
                 kHoje);
        QCOMPARE(txt(QStringLiteral("SELECT FLAG_DELETA FROM ACADCLIE WHERE CODIGO = 5")),
                 QStringLiteral("N"));
        // Cash: balances per type, day balance, cash book
        QCOMPARE(num(QStringLiteral(
                     "SELECT SALDO FROM ABREMOED WHERE TPMOEDA = 1 AND TERMINAL = '00' AND TURNO = '0'")),
                 50.5);
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM ABREMOED WHERE TPMOEDA = 3")), 22.0);
        // The day's balance takes in both types, 50,50 + 22,00, while ABREMOED keeps a balance for
        // each type.
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM SLDCAIXA WHERE DT_CAIXA = '") + d + u'\''), 72.5);
        // LIST joins the rows in the order they reach it, so the sorting is done in the inner
        // query. The hour has colons of its own, which is why 14:00:00 looks like three fields in
        // the expected text.
        QCOMPARE(txt(QStringLiteral(
                     "SELECT LIST(REG || ':' || MOEDA || ':' || COMP_HIS || ':' || CONTA || ':' || DEB_CRE "
                     "|| ':' || MES_FG || ':' || ANO_FG || ':' || CLIFOR || ':' || HORA || ':' || "
                     "FLAG_CTRL || ':' || TERMINAL || ':' || TURNO, ';') FROM (SELECT * FROM TBLCAIXA "
                     "ORDER BY REG)")),
                 QStringLiteral("000001:1:Venda 1 Fin. 1-1:11:Credito:12:2026:5:14:00:00:F:00:0;"
                                "000002:3:Venda 1 Fin. 1-2:11:Credito:12:2026:5:14:00:00:F:00:0"));
        // Stock and stock card of the goods, not of the service
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 98.0);
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 20")), 99.0);
        // The card is expected in the order of the bill's lines, with the service's quantity among
        // them, though its stock balance is not looked at here.
        QCOMPARE(txt(QStringLiteral("SELECT LIST(PRODUTO || ':' || CAST(QUANTIDADE AS INTEGER) || ':' || "
                                    "CODIGO_TIPO || ':' || TIPO, ';') "
                                    "FROM (SELECT * FROM FICHAEST ORDER BY SEQUENCIA)")),
                 QStringLiteral("10:-2:1:V;40:-1:1:V;20:-1:1:V"));
        // The table is gone
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2")), 0);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL")), 0);
        relacoes(1);
    }

    void businessDay_data()
    {
        // Sales up to and including the closing minute belong to the day before, and the new day
        // starts a minute later. The last row leaves the parameter as the fresh database has it.
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QDate>("dia");
        QTest::newRow("03:59 before closing at 04:00") << "04:00" << QTime(3, 59) << kHoje.addDays(-1);
        QTest::newRow("04:00 is still the day before") << "04:00" << QTime(4, 0) << kHoje.addDays(-1);
        QTest::newRow("04:01 after closing") << "04:00" << QTime(4, 1) << kHoje;
        QTest::newRow("no closing hour") << "" << QTime(0, 1) << kHoje;
    }
    void businessDay()
    {
        QFETCH(QString, fecha);
        QFETCH(QTime, hora);
        QFETCH(QDate, dia);
        if (!fecha.isEmpty())
            exec(QStringLiteral("UPDATE PARAMETRO3 SET HR_FECHACX = '%1' WHERE CODIGO = 1").arg(fecha));
        // The hour is moved before the window is opened, so the whole checkout sees the same time.
        setAgora(QDateTime(kHoje, hora));
        mesa(12, {{10, 1, 10}});
        ScopedRecordingDialogs dlg;
        Caixa c(12);
        c.paga({{1, 10}});
        c.f9();
        QCOMPARE(c.w.dDTVenda, dia);
        const QString d = QStringLiteral("'") + dia.toString(Qt::ISODate) + u'\'';
        // One line and one paid instalment write a single row to each of these tables, so a count
        // of 1 shows that the row is there and bears the business day. Plain replacement is used
        // because some queries have no month marker.
        for (const QString &sql :
             {QStringLiteral(
                  "SELECT COUNT(*) FROM VENDAS WHERE DT_EMISSAO = %1 AND DT_SAIDA = %1 AND MES_FG = %2"),
              QStringLiteral("SELECT COUNT(*) FROM VENDITEM WHERE DT_NOTA = %1"),
              QStringLiteral("SELECT COUNT(*) FROM CTARECEB WHERE DT_LANCTO = %1"),
              QStringLiteral("SELECT COUNT(*) FROM PARCRECE WHERE DT_VENCTO = %1 AND DATAMOVTOCAIXA = %1 AND "
                             "DT_PAGTO = %1"),
              QStringLiteral("SELECT COUNT(*) FROM TBLCAIXA WHERE DATAMOV = %1 AND MES_FG = %2"),
              QStringLiteral("SELECT COUNT(*) FROM ABREMOED WHERE DATA = %1"),
              QStringLiteral("SELECT COUNT(*) FROM SLDCAIXA WHERE DT_CAIXA = %1"),
              QStringLiteral("SELECT COUNT(*) FROM FICHAEST WHERE DATA = %1"),
              QStringLiteral("SELECT COUNT(*) FROM ACADCLIE WHERE DT_ULTIMA_COMPRA = %1")})
            QVERIFY2(conta(QString(sql)
                               .replace(QStringLiteral("%1"), d)
                               .replace(QStringLiteral("%2"), QString::number(dia.month()))) == 1,
                     qPrintable(sql));
    }

    void discountAbsorbedByFirstLines_data()
    {
        // partes are the recorded shares of the discount and impostos the tax of each line. The
        // two follow different rules: shares go by weight, while for the tax the first lines
        // absorb the discount whole.
        QTest::addColumn<double>("desconto");
        QTest::addColumn<QList<double>>("partes");
        QTest::addColumn<QList<double>>("impostos");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("imposto");
        // Shares by weight are 6, 4 and 2. For the tax the first line falls to 30 - 12 = 18,
        // giving 3,24, and the others stay whole: the base is 18 + 20 + 10 = 48 and the tax 8,64.
        QTest::newRow("12,00 on 30, 20, 10")
            << 12.0 << QList<double>{6, 4, 2} << QList<double>{3.24, 3.6, 1.8} << 48.0 << 8.64;
        // The first line absorbs 30 and drops to a base of 0; the 5 left over take the second from
        // 20 to 15, which gives 2,70. The base is 0 + 15 + 10 = 25.
        QTest::newRow("35,00 passes the first line")
            << 35.0 << QList<double>{17.5, 11.67, 5.83} << QList<double>{0, 2.7, 1.8} << 25.0 << 4.5;
        QTest::newRow("no discount") << 0.0 << QList<double>{0, 0, 0} << QList<double>{5.4, 3.6, 1.8} << 60.0
                                     << 10.8;
    }
    void discountAbsorbedByFirstLines()
    {
        QFETCH(double, desconto);
        QFETCH(QList<double>, partes);
        QFETCH(QList<double>, impostos);
        mesa(12, {{10, 1, 30}, {20, 1, 20}, {30, 1, 10}});
        ScopedRecordingDialogs dlg;
        Caixa c(12);
        c.ajuste(c.w.edtDesctoValor, TValidStr::FormatTot(desconto));
        c.paga({{1, 60 - desconto}});
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        TQuery i(TestDb::module().ConnBrelvin);
        i.setSql(QStringLiteral(
            "SELECT VLR_DESCONTO_FINAL, VLR_ICMS, PERC_ICMS FROM VENDITEM ORDER BY SEQ_PRODUTO"));
        i.open();
        QList<double> p, t;
        for (; !i.eof(); i.next()) {
            p << i.field(QStringLiteral("VLR_DESCONTO_FINAL")).asFloat();
            t << i.field(QStringLiteral("VLR_ICMS")).asFloat();
            // The rate stays on the line even where the discount has brought its tax down to zero.
            QCOMPARE(i.field(QStringLiteral("PERC_ICMS")).asFloat(), 18.0);
        }
        QCOMPARE(p, partes);
        QCOMPARE(t, impostos);
        QTEST(num(QStringLiteral("SELECT BASE_ICMS FROM VENDAS")), "base");
        QTEST(num(QStringLiteral("SELECT VLR_ICM FROM VENDAS")), "imposto");
        relacoes(1);
    }

    // A whole handed out over weighted lines, in cents that add up to it; the bills of the first rows lost or
    // gained a cent when each line's part was rounded on its own.
    void shares_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QList<double>>("pesos");
        QTest::addColumn<QList<double>>("partes");
        // The exact parts are 2,2566, 2,2566 and 0,4867. Rounded one by one they come to 5,01, so
        // one of the two equal lines must give a cent up, and the later one does.
        QTest::newRow("discount 5,00 over three items")
            << 5.0 << QList<double>{45.9, 45.9, 9.9} << QList<double>{2.26, 2.25, 0.49};
        // The exact parts are 3,1469 twice, 5,9774 and 1,2488, which would round to 13,53 in all;
        // again the second of the equal lines is a cent lower.
        QTest::newRow("discount 13,52")
            << 13.52 << QList<double>{18.9, 18.9, 35.9, 7.5} << QList<double>{3.15, 3.14, 5.98, 1.25};
        QTest::newRow("discount 7,33 over 30 items")
            << 7.33 << QList<double>{18.90, 17.90, 35.90, 22.90, 19.90, 21.90, 5.00,  5.00,  6.90,  24.90,
                                     8.90,  22.90, 27.90, 29.90, 19.90, 11.90, 14.90, 19.90, 6.90,  19.90,
                                     5.00,  45.90, 29.90, 24.90, 7.50,  5.00,  17.90, 11.90, 39.90, 29.90}
            << QList<double>{0.24, 0.23, 0.45, 0.29, 0.25, 0.28, 0.06, 0.06, 0.09, 0.32,
                             0.11, 0.29, 0.35, 0.38, 0.25, 0.15, 0.19, 0.25, 0.09, 0.25,
                             0.06, 0.58, 0.38, 0.31, 0.10, 0.06, 0.23, 0.15, 0.50, 0.38};
        // The opposite case: 0,4147, 0,5029 and 0,4525 would round to 1,36. The missing cent goes
        // to the first line, which loses the largest fraction of a cent.
        QTest::newRow("discount 1,37 over three items")
            << 1.37 << QList<double>{32.9, 39.9, 35.9} << QList<double>{0.42, 0.50, 0.45};
        QTest::newRow("a tie goes to the earlier line")
            << 0.01 << QList<double>{10, 10} << QList<double>{0.01, 0};
        // A part may be larger than the line it falls on; the weights set proportions and not
        // limits.
        QTest::newRow("charges above the bill")
            << 100.0 << QList<double>{0.01, 0.02} << QList<double>{33.33, 66.67};
        // With weights of zero there is no proportion to follow, so the amount is split evenly and
        // the odd cent goes to the first line.
        QTest::newRow("free items share alike")
            << 10.0 << QList<double>{0, 0, 0} << QList<double>{3.34, 3.33, 3.33};
        QTest::newRow("one line takes it all") << 7.77 << QList<double>{12.34} << QList<double>{7.77};
        QTest::newRow("nothing to hand out") << 0.0 << QList<double>{10, 20} << QList<double>{0, 0};
        // With no lines the result is an empty list and the 5,00 is left unplaced. The recording
        // has to notice that itself, as partsThatDoNotAddUpAreRefused checks.
        QTest::newRow("no lines") << 5.0 << QList<double>{} << QList<double>{};
    }
    void shares()
    {
        QFETCH(double, valor);
        QFETCH(QList<double>, pesos);
        QTEST(Reparte(valor, pesos), "partes");
    }

    // Thousands of bills of 1 to 40 lines with discount, service, covers and delivery fee: the parts are the
    // discount and the charges to the cent, and no part is a cent or more away from its exact share.
    void sharesOverRandomBills()
    {
        // The fixed seed repeats the same bills on every run, so a failure naming a bill and a
        // line can be reproduced.
        QRandomGenerator r(20261218);
        for (int conta = 0; conta < 5000; ++conta) {
            const ContaSorteada c = sorteia(r, 40);
            // At most 40 lines of 30000 cents, that is 1200000. The products of two such amounts
            // in the check below stay near 1,44 * 10^12, well within qint64.
            const qint64 peso = c.itens();
            for (const qint64 valor : {c.desconto, c.encargos()}) {
                const QList<double> partes = Reparte(double(valor) / 100, reais(c.linhas));
                QCOMPARE(partes.size(), c.linhas.size());
                qint64 soma = 0;
                for (qsizetype i = 0; i < partes.size(); ++i) {
                    const qint64 parte = centavos(partes[i]);
                    // Going to cents and back must give the same double, which shows that the part
                    // is a whole number of cents.
                    QCOMPARE(double(parte) / 100, partes[i]);
                    // The check that follows multiplies both sides by the weight, so it needs no
                    // division and no rounding. A bill of free lines has no exact share to compare
                    // with and skips it.
                    soma += parte;
                    // |parte - valor * linha / peso| < 1 cent
                    if (peso > 0)
                        QVERIFY2(std::abs(parte * peso - valor * c.linhas[i]) < peso,
                                 qPrintable(QStringLiteral("conta %1, linha %2").arg(conta).arg(i)));
                }
                QCOMPARE(soma, valor);
                // A second call with the same input must place the odd cents on the same lines.
                QCOMPARE(Reparte(double(valor) / 100, reais(c.linhas)), partes);
            }
        }
    }

    // Bills recorded through the checkout: the items' parts are the bill's to the cent, and the items with
    // the parts come to the sale's total.
    void sharesRecorded_data()
    {
        QTest::addColumn<QList<double>>("unitarios");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<double>("servico");
        QTest::addColumn<int>("couvertQtde");
        QTest::addColumn<double>("couvertValor");
        QTest::addColumn<double>("entrega");
        QTest::addColumn<QList<double>>("partesDesconto"); // empty: only the sums are checked
        QTest::addColumn<QList<double>>("partesEncargos");
        // These are rows of shares_data again, this time through the window, the recording and the
        // columns of the database.
        QTest::newRow("discount 5,00 over three items")
            << QList<double>{45.9, 45.9, 9.9} << 5.0 << 0.0 << 0 << 0.0 << 0.0
            << QList<double>{2.26, 2.25, 0.49} << QList<double>{0, 0, 0};
        QTest::newRow("discount 13,52")
            << QList<double>{18.9, 18.9, 35.9, 7.5} << 13.52 << 0.0 << 0 << 0.0 << 0.0
            << QList<double>{3.15, 3.14, 5.98, 1.25} << QList<double>{0, 0, 0, 0};
        QTest::newRow("discount 7,33 over 30 items")
            << QList<double>{18.90, 17.90, 35.90, 22.90, 19.90, 21.90, 5.00,  5.00,  6.90,  24.90,
                             8.90,  22.90, 27.90, 29.90, 19.90, 11.90, 14.90, 19.90, 6.90,  19.90,
                             5.00,  45.90, 29.90, 24.90, 7.50,  5.00,  17.90, 11.90, 39.90, 29.90}
            << 7.33 << 0.0 << 0 << 0.0 << 0.0
            << QList<double>{0.24, 0.23, 0.45, 0.29, 0.25, 0.28, 0.06, 0.06, 0.09, 0.32,
                             0.11, 0.29, 0.35, 0.38, 0.25, 0.15, 0.19, 0.25, 0.09, 0.25,
                             0.06, 0.58, 0.38, 0.31, 0.10, 0.06, 0.23, 0.15, 0.50, 0.38}
            << QList<double>{};
        QTest::newRow("discount 1,37 over three items")
            << QList<double>{32.9, 39.9, 35.9} << 1.37 << 0.0 << 0 << 0.0 << 0.0
            << QList<double>{0.42, 0.50, 0.45} << QList<double>{0, 0, 0};
        // The charges are 10,17 + 3 * 3,33 + 5,00 = 25,16. The exact parts are 11,355 twice and
        // 2,449, which would round to 25,17, so the second line is a cent lower.
        QTest::newRow("service, covers and fee over three items")
            << QList<double>{45.9, 45.9, 9.9} << 0.0 << 10.17 << 3 << 3.33 << 5.0 << QList<double>{0, 0, 0}
            << QList<double>{11.36, 11.35, 2.45};
        // The items cost nothing, but the two covers make a bill of 10,00 that has to be carried
        // by the three lines.
        QTest::newRow("covers on free items") << QList<double>{0, 0, 0} << 0.0 << 0.0 << 2 << 5.0 << 0.0
                                              << QList<double>{0, 0, 0} << QList<double>{3.34, 3.33, 3.33};
        // With a fixed seed the row names stand for the same bills on every run.
        QRandomGenerator r(1812);
        for (int i = 1; i <= 6; ++i) {
            const ContaSorteada c = sorteia(r, 12);
            QTest::addRow("random bill %d", i)
                << reais(c.linhas) << double(c.desconto) / 100 << double(c.servico) / 100
                << int(c.couvertQtde) << double(c.couvertValor) / 100 << double(c.entrega) / 100
                << QList<double>{} << QList<double>{};
        }
    }
    void sharesRecorded()
    {
        QFETCH(QList<double>, unitarios);
        QFETCH(double, desconto);
        QFETCH(double, servico);
        QFETCH(int, couvertQtde);
        QFETCH(double, couvertValor);
        QFETCH(double, entrega);
        QFETCH(QList<double>, partesDesconto);
        QFETCH(QList<double>, partesEncargos);
        // Keeps these bills out of the stock tables, which relacoes() does not look at.
        exec(QStringLiteral("UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = 'N' WHERE CODIGO = 1"));
        QList<Linha> linhas;
        // The products go round 10, 20, 30, 10 and so on, so a bill may have more lines than there
        // are goods.
        for (qsizetype i = 0; i < unitarios.size(); ++i)
            linhas << Linha{10 + 10 * int(i % 3), 1, unitarios[i]};
        mesa(12, linhas);
        ScopedRecordingDialogs dlg;
        Caixa c(12);
        c.ajuste(c.w.edtDesctoValor, TValidStr::FormatTot(desconto));
        c.ajuste(c.w.edtTaxaValor, TValidStr::FormatTot(servico));
        c.ajuste(c.w.edtCouvertQtde, QString::number(couvertQtde));
        c.ajuste(c.w.edtVlrCouvert, TValidStr::FormatTot(couvertValor));
        c.ajuste(c.w.edtVlrEntrega, TValidStr::FormatTot(entrega));
        // The adjustments must be in the total before it is read for the payment; paga() then
        // works the totals out again with the instalment in.
        c.w.Totaliza();
        c.paga({{1, c.w.VlrTotal()}});
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        QCOMPARE(centavos(QStringLiteral("SELECT VLR_DESC FROM VENDAS")), centavos(desconto));
        // The expected total is built from the row's own inputs and not from the window, so an
        // error in the window's sum would show.
        QCOMPARE(centavos(QStringLiteral("SELECT VLRTOT_NOTA FROM VENDAS")),
                 centavos(std::accumulate(unitarios.begin(), unitarios.end(), 0.0) - desconto + servico +
                          couvertQtde * couvertValor + entrega));
        relacoes(1);
        // Reads one column over the items in the order of the bill. The column's name is put into
        // the statement as it is, so it has to be a name written in the code.
        const auto partes = [](const char *coluna) {
            TQuery q(TestDb::module().ConnBrelvin);
            q.setSql(
                QStringLiteral("SELECT %1 FROM VENDITEM ORDER BY SEQ_PRODUTO").arg(QLatin1String(coluna)));
            q.open();
            QList<double> v;
            for (; !q.eof(); q.next())
                v << q.field(QString::fromLatin1(coluna)).asFloat();
            return v;
        };
        if (!partesDesconto.isEmpty()) QCOMPARE(partes("VLR_DESCONTO_FINAL"), partesDesconto);
        if (!partesEncargos.isEmpty()) QCOMPARE(partes("VLRENC_FIN_TOTAL"), partesEncargos);
    }

    // A bill whose parts do not come to it is not recorded: nothing is written and the table stays.
    void partsThatDoNotAddUpAreRefused_data()
    {
        QTest::addColumn<int>("produto");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("mensagem");
        // The items come to 30,00 without adjustments, and the payment matches the 31,00, so what
        // is left to refuse the bill is the comparison of the total with its items.
        QTest::newRow("total apart from the items and adjustments")
            << 10 << 0.0 << 31.0
            << "O total da venda (31,00) não confere com os itens (30,00), o desconto (0,00) e os acréscimos "
               "(0,00). Confira a conta; nada foi gravado.";
        // The totals agree here, 30 - 5 = 25, but the line has product 0 and yields no item that
        // could carry the discount.
        QTest::newRow("no item recorded to carry the discount")
            << 0 << 5.0 << 25.0
            << "O desconto (5,00) e os acréscimos (0,00) não puderam ser repartidos entre os itens da venda. "
               "Nada foi gravado.";
    }
    void partsThatDoNotAddUpAreRefused()
    {
        QFETCH(int, produto);
        QFETCH(double, desconto);
        QFETCH(double, total);
        mesa(12, {{produto, 2, 15}});
        // The bill is built by hand and given to the recording directly, since it has to hold
        // totals that contradict its lines.
        TContaVenda v;
        v.iNrMesa = 12;
        v.rTotalMesa = 30;
        // The lines are read as they are in the table now, so the recording does not take the bill
        // for one changed by another workstation.
        v.Linhas = TGravacaoVenda::LerLinhas(TestDb::module().ConnBrelvin, 12);
        v.Valores.rVlDescTot = desconto;
        // Despite its name this field receives the bill's total here, as it does in
        // givenConnectionForEveryWrite, where a bill of 30 without charges passes 30.
        v.Valores.rVlrEncargosFinanceiro = total;
        v.rVlTotGeral = total;
        v.dDTVenda = kHoje;
        // The single instalment equals the total, so the comparison of payments with the total is
        // satisfied and cannot be what stops the recording.
        v.Parcelas = {TParcelaConta{1, 1, total, QString(), 1, QStringLiteral("PAGA")}};
        ScopedRecordingDialogs dlg;
        const TResultadoGravacao r = TGravacaoVenda::Gravar(TestDb::module().ConnBrelvin, v);
        QVERIFY(!r.bGravou);
        QTEST(r.sMensagem, "mensagem");
        semVenda();
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2")), 1);
    }

    // Prices with three or four places: the sale keeps the unit price with the company's places and each line
    // as the table billed it, so the items add up to the items' total to the cent.
    void unitPricesWithMorePlaces_data()
    {
        QTest::addColumn<int>("casas");
        QTest::addColumn<QList<double>>("quantidades");
        QTest::addColumn<QList<double>>("unitarios");
        QTest::addColumn<QList<double>>("totais"); // empty: as the table billed them
        // 3 * 2,375 is 7,125 and the table bills 7,12. The sale has to take that amount over;
        // multiplying again and rounding up would give 7,13.
        QTest::newRow("3 x 2,375 billed 7,12")
            << 3 << QList<double>{3} << QList<double>{2.375} << QList<double>{7.12};
        // The products are 16,0667, 2,001 and 4,99995, billed as 16,07, 2,00 and 5,00.
        QTest::newRow("four places") << 4 << QList<double>{0.35, 2, 1.5}
                                     << QList<double>{45.9049, 1.0005, 3.3333}
                                     << QList<double>{16.07, 2.0, 5.0};
        QRandomGenerator r(375);
        QList<double> quantidades;
        QList<double> unitarios;
        // About a quarter of the lines have a quantity with three places, from 0,001 to 2,000; the
        // others have 1 to 6 units. Prices run from 0,001 to 99,999.
        for (int i = 0; i < 200; ++i) {
            quantidades << (r.bounded(4) == 0 ? double(1 + r.bounded(2000)) / 1000
                                              : double(1 + r.bounded(6)));
            unitarios << double(1 + r.bounded(99999)) / 1000;
        }
        QTest::newRow("200 random lines with three places")
            << 3 << quantidades << unitarios << QList<double>{};
    }
    void unitPricesWithMorePlaces()
    {
        QFETCH(int, casas);
        QFETCH(QList<double>, quantidades);
        QFETCH(QList<double>, unitarios);
        QFETCH(QList<double>, totais);
        exec(QStringLiteral("UPDATE PARAMETR SET NRDIGITO_PRECOUNITARIO = %1 WHERE CODIGO = 1").arg(casas));
        exec(QStringLiteral("UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = 'N' WHERE CODIGO = 1"));
        QList<Linha> linhas;
        for (qsizetype i = 0; i < unitarios.size(); ++i)
            linhas << Linha{10 + 10 * int(i % 3), quantidades[i], unitarios[i]};
        mesa(12, linhas);
        // What the table billed is read back and becomes the expected value, because the database
        // works out SUB_TOTAL when the line is inserted.
        QList<double> faturados;
        TQuery q(TestDb::module().ConnBrelvin);
        q.setSql(QStringLiteral("SELECT SUB_TOTAL FROM MESA_ITEM2 ORDER BY SEQ_PRODUTO"));
        q.open();
        for (; !q.eof(); q.next())
            faturados << q.field(QStringLiteral("SUB_TOTAL")).asFloat();
        if (!totais.isEmpty()) QCOMPARE(faturados, totais);

        ScopedRecordingDialogs dlg;
        Caixa c(12);
        c.paga({{1, c.w.Mesa.rSubTotal}});
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        TQuery i(TestDb::module().ConnBrelvin);
        i.setSql(QStringLiteral("SELECT QUANTIDADE, VLR_UNITARIO, VLR_TOTAL, VLR_TOTPRODUTO FROM VENDITEM "
                                "ORDER BY SEQ_PRODUTO"));
        i.open();
        // The number of rows is checked before the loop, which uses the row's position as an index
        // into the lists.
        QCOMPARE(i.recordCount(), unitarios.size());
        for (qsizetype n = 0; !i.eof(); i.next(), ++n) {
            const QByteArray linha = QByteArray::number(n + 1);
            // Compared with plain equality and not with the tolerance of QCOMPARE; the line's
            // number, counted from 1, is the failure message.
            QVERIFY2(i.field(QStringLiteral("VLR_UNITARIO")).asFloat() == unitarios[n], linha);
            QVERIFY2(i.field(QStringLiteral("VLR_TOTAL")).asFloat() == faturados[n], linha);
            QVERIFY2(i.field(QStringLiteral("VLR_TOTPRODUTO")).asFloat() == faturados[n], linha);
        }
        QCOMPARE(centavos(QStringLiteral("SELECT SUM(VLR_TOTAL) FROM VENDITEM")),
                 centavos(QStringLiteral("SELECT VLRTOT_PROD FROM VENDAS")));
        relacoes(1);
    }

    // A recording given a connection of its own writes everything there, in its own transaction: nothing
    // reaches the database the data module points at.
    void givenConnectionForEveryWrite_data()
    {
        // naVenda is what the query must give in the database of the recording's own connection,
        // noModulo what it must still give in the one the data module is on.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<double>("naVenda");
        QTest::addColumn<double>("noModulo");
        QTest::newRow("stock") << "SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10" << 98.0 << 100.0;
        QTest::newRow("stock card") << "SELECT COUNT(*) FROM FICHAEST" << 1.0 << 0.0;
        QTest::newRow("cash balance") << "SELECT COALESCE(SUM(SALDO), 0) FROM SLDCAIXA" << 30.0 << 0.0;
        // The customer starts with 50 in both databases; the voucher instalment of 20 is taken off
        // in one of them alone.
        QTest::newRow("change voucher") << "SELECT VALE_TROCO FROM ACADCLIE WHERE CODIGO = 5" << 30.0 << 50.0;
        QTest::newRow("voucher ledger") << "SELECT COUNT(*) FROM FICHAVALE" << 1.0 << 0.0;
        // One row for each of the two payment types used, the voucher and cash.
        QTest::newRow("day balance of the type") << "SELECT COUNT(*) FROM ABREMOED" << 2.0 << 0.0;
        QTest::newRow("sale") << "SELECT COUNT(*) FROM VENDAS" << 1.0 << 0.0;
    }
    void givenConnectionForEveryWrite()
    {
        QFETCH(QString, sql);
        QFETCH(double, naVenda);
        mesa(12, {{10, 2, 15}}, 5);
        TContaVenda v;
        v.iNrMesa = 12;
        v.rTotalMesa = 30;
        v.Linhas = TGravacaoVenda::LerLinhas(TestDb::module().ConnBrelvin, 12);
        v.iCodClie = 5;
        v.iVendedor = 4;
        v.rVlTotGeral = 30;
        v.Valores.rVlrEncargosFinanceiro = 30;
        v.dDTVenda = kHoje;
        v.Parcelas = {TParcelaConta{1, 7, 20, QString(), 5, QStringLiteral("PAGA")},
                      TParcelaConta{2, 1, 10, QString(), 5, QStringLiteral("PAGA")}};
        // The parameters are kept before openFresh() moves the data module to a second database.
        // The table and its lines stay in the first, where the new connection then attaches.
        const TConnectionParams daVenda = TestDb::module().ConnBrelvin.params();
        TestDb::openFresh();
        // Both databases get the same seed, so a difference between them can come from the order
        // and the recording alone.
        empresa();
        TConnection outra(QStringLiteral("outra"));
        outra.configure(daVenda);
        outra.open();

        ScopedRecordingDialogs dlg;
        const TResultadoGravacao r = TGravacaoVenda::Gravar(outra, v);
        QVERIFY2(r.bGravou, qPrintable(r.sMensagem));
        QVERIFY(!outra.inTransaction());
        QVERIFY(!TestDb::module().ConnBrelvin.inTransaction());
        TQuery q(outra);
        q.setSql(sql);
        q.open();
        // The count has no name of its own in the statement, so the first column is fetched by
        // whatever name the query reports.
        QCOMPARE(q.value(0, q.fieldNames().value(0)).toDouble(), naVenda);
        QTEST(num(sql), "noModulo");
    }

    void taxRateAndOperationCode_data()
    {
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QString>("cgc");
        QTest::addColumn<QString>("fabricado");
        QTest::addColumn<double>("taxa");
        QTest::addColumn<QString>("cfop");
        // An empty cgc stands for a consumer and a filled one for a company, which selects between
        // the two rates of the state.
        QTest::newRow("consumer in the state") << "SP"
                                               << ""
                                               << "N" << 18.0 << "5102";
        QTest::newRow("company in the state") << "SP"
                                              << "12.345.678/0001-90"
                                              << "N" << 12.0 << "5102";
        QTest::newRow("own make in the state") << "SP"
                                               << ""
                                               << "S" << 7.0 << "5102";
        // The rate for own make is not used across the state line: the consumer rate of RJ
        // applies, together with the code for sales outside the state.
        QTest::newRow("own make outside the state") << "RJ"
                                                    << ""
                                                    << "S" << 20.0 << "6102";
    }
    void taxRateAndOperationCode()
    {
        QFETCH(QString, uf);
        QFETCH(QString, cgc);
        QFETCH(QString, fabricado);
        // The RJ rates differ from each other and from those of SP, so each expected rate points
        // to one source.
        exec(QStringLiteral(
            "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('RJ', 19, 20)"));
        exec(QStringLiteral("UPDATE ACADCLIE SET UF = '%1', CGC = '%2' WHERE CODIGO = 5").arg(uf, cgc));
        exec(QStringLiteral("UPDATE ACADPROD SET PRODUTO_FABRICADO = '%1' WHERE CODIGO = 10").arg(fabricado));
        mesa(12, {{10, 1, 10}}, 5);
        ScopedRecordingDialogs dlg;
        Caixa c(12, 5);
        c.paga({{1, 10}});
        c.f9();
        QTEST(num(QStringLiteral("SELECT PERC_ICMS FROM VENDITEM")), "taxa");
        QTEST(txt(QStringLiteral("SELECT CFOP FROM VENDITEM")), "cfop");
        QTEST(txt(QStringLiteral("SELECT CFOP FROM VENDAS")), "cfop");
    }

    void deliveryMark_data()
    {
        // Both rows record the same order without a fee, so the number of the bill is all that can
        // decide the mark.
        QTest::addColumn<int>("nr");
        QTest::addColumn<QString>("entrega");
        QTest::newRow("delivery 901") << 901 << "SIM";
        QTest::newRow("table 12") << 12 << "NAO";
    }
    void deliveryMark()
    {
        QFETCH(int, nr);
        mesa(nr, {{10, 1, 10}});
        ScopedRecordingDialogs dlg;
        Caixa c(nr);
        c.paga({{1, 10}});
        c.f9();
        QTEST(txt(QStringLiteral("SELECT ENTREGA FROM VENDAS")), "entrega");
    }

    // Two cashiers with the same table's bill on screen: the second F9 finds the table gone with the first
    // sale and records nothing.
    void sameTableClosedTwice()
    {
        mesa(12, {{10, 2, 15}});
        ScopedRecordingDialogs dlg;
        // Both windows read the bill while the table still exists; opened after the first sale,
        // the second would have nothing to show.
        Caixa primeiro(12);
        Caixa segundo(12);
        primeiro.paga({{1, 30}});
        segundo.paga({{1, 30}});
        primeiro.f9();
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), 1);
        // Drops the first cashier's success message, so that the list holds what the second one is
        // told.
        dlg->clear();
        segundo.f9();
        QCOMPARE(dlg->texts(),
                 QStringList{QStringLiteral("Mesa/Comanda: 012\rjá foi finalizada em outro terminal.")});
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM PARCRECE")), 1);
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 98.0);
    }

    // Another workstation changes the bill while the cashier takes the payment: nothing is recorded, the
    // window shows the bill as it is now, and paying that one records it.
    void billChangedMeanwhile_data()
    {
        QTest::addColumn<QStringList>("muda");
        QTest::addColumn<double>("novo");
        // The bill starts at 2 * 15 + 15 = 45, and the new line takes it to 55. Sequence 3 is
        // free, as the order has two lines.
        QTest::newRow("line included")
            << QStringList{"INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                           "VLR_UNITARIO, NOME, GARCOM) VALUES (12, 3, 30, 1, 10, 'X', 4)"}
            << 55.0;
        QTest::newRow("line deleted") << QStringList{"DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA = 12 AND "
                                                     "SEQ_PRODUTO = 2"}
                                      << 30.0;
        // The total stays at 45, so comparing totals would miss the change; the recording has to
        // compare the lines.
        QTest::newRow("line swapped for another of the same value")
            << QStringList{"DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA = 12 AND SEQ_PRODUTO = 2",
                           "INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                           "VLR_UNITARIO, NOME, GARCOM) VALUES (12, 3, 30, 1, 15, 'X', 4)"}
            << 45.0;
    }
    void billChangedMeanwhile()
    {
        QFETCH(QStringList, muda);
        QFETCH(double, novo);
        mesa(12, {{10, 2, 15}, {20, 1, 15}});
        ScopedRecordingDialogs dlg;
        Depois depois;
        Caixa c(12);
        c.paga({{1, 45}});
        // Runs after the window has read the bill and the payment is in, which is the moment the
        // recording must guard against.
        OtherWorkstation outra(muda); // commits at once
        c.f9();
        QCOMPARE(dlg->texts(),
                 QStringList{QStringLiteral("Mesa/Comanda: 012\rfoi alterada em outro terminal. "
                                            "Nada foi gravado: confira a conta atualizada e "
                                            "receba de novo.")});
        QCOMPARE(depois.aberturas(), 0);
        semVenda();
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 1);
        QCOMPARE(c.w.edtSubTotal->text(), TValidStr::FormatTot(novo));
        QCOMPARE(c.w.VlrTotal(), novo);
        // The payments taken for the old bill are thrown away. The next paga() can therefore
        // number its instalment from 1 again.
        QCOMPARE(c.w.cdsRecTemp.recordCount(), 0);
        QVERIFY(!c.w.btnGravaVenda->isEnabled());

        dlg->clear();
        c.paga({{1, novo}});
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        QCOMPARE(num(QStringLiteral("SELECT VLRTOT_PROD FROM VENDAS")), novo);
        QCOMPARE(num(QStringLiteral("SELECT SUM(VLR_TOTAL) FROM VENDITEM")), novo);
        // Both lines of goods move stock, so there is one card line per item, whichever way the
        // bill was changed.
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM FICHAEST")),
                 conta(QStringLiteral("SELECT COUNT(*) FROM VENDITEM")));
        relacoes(1);
    }

    // The adjustments changed after the payments were taken: F9 records nothing unless the payments add up
    // to a bill total that is not negative.
    void paymentsMustMatchTheTotal_data()
    {
        // Holds the objectName of the field to change; findChild below gives a null pointer for a
        // name no field has.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("mensagem");
        // 50,00 less 60,00 leaves -10,00. The sign is refused before the payments are compared, so
        // the message speaks of the discount.
        QTest::newRow("discount above the bill")
            << "edtDesctoValor"
            << "60,00"
            << "O total da venda (-10,00) não pode ser negativo. Confira o desconto; nada foi gravado.";
        QTest::newRow("discount raised after paying")
            << "edtDesctoValor"
            << "10,00"
            << "A soma das parcelas (50,00) não confere com o total da venda (40,00). Confira os pagamentos; "
               "nada foi gravado.";
        QTest::newRow("service added after paying")
            << "edtTaxaValor"
            << "5,00"
            << "A soma das parcelas (50,00) não confere com o total da venda (55,00). Confira os pagamentos; "
               "nada foi gravado.";
    }
    void paymentsMustMatchTheTotal()
    {
        QFETCH(QString, editor);
        QFETCH(QString, valor);
        mesa(12, {{10, 2, 25}});
        ScopedRecordingDialogs dlg;
        Depois depois;
        Caixa c(12);
        c.paga({{1, 50}});
        c.w.findChild<QLineEdit *>(editor)->setText(valor);
        // The window stops recording as soon as the bill and its payments part; the recording refuses such a
        // bill on its own all the same.
        QVERIFY(!c.w.btnGravaVenda->isEnabled());
        // Turned on by hand again, so that the handler runs and the recording's own refusal is
        // reached.
        c.w.btnGravaVenda->setEnabled(true);
        c.f9();
        QTEST(dlg->last(), "mensagem");
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(depois.aberturas(), 0);
        semVenda();
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2")), 1);
        // Here the payment is kept, unlike after a change of the lines: the cashier can correct
        // the adjustment or the payment.
        QCOMPARE(c.w.cdsRecTemp.recordCount(), 1);
        QVERIFY(!c.w.btnGravaVenda->isEnabled());
    }

    // Three items with add-ons, their lines numbered with gaps and stored out of order: the sale numbers its
    // items in the table's order and every add-on row names the item it was ordered with.
    void addOnsFollowTheirItems()
    {
        // Inserted directly because mesa() numbers its lines without gaps and in order.
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (12, 'E', 4, 1)"));
        // By sequence the products are 2 for 10, 5 for 20 and 7 for 30, which the sale must
        // renumber to 1, 2 and 3.
        for (const auto &[seq, produto] : {std::pair{5, 20}, std::pair{2, 10}, std::pair{7, 30}})
            exec(QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                                "VLR_UNITARIO, NOME, GARCOM) VALUES (12, %1, %2, 1, 10, 'X', 4)")
                     .arg(seq)
                     .arg(produto));
        // The add-on's unit price tells which item it came with: 1 for product 10, 2 for 20, 3 for 30.
        for (const auto &[seq, unitario] :
             {std::pair{7, 3}, std::pair{2, 1}, std::pair{5, 2}, std::pair{2, 1}})
            exec(QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, "
                                "QUANTIDADE, VLR_UNITARIO) VALUES (12, %1, 40, 1, %2)")
                     .arg(seq)
                     .arg(unitario));
        ScopedRecordingDialogs dlg;
        Caixa c(12);
        // Three items at 10 and add-ons of 3 + 1 + 2 + 1 make 37. The item of sequence 2 has two
        // add-on rows with the same price.
        const double total = c.w.Mesa.rSubTotal;
        QCOMPARE(total, 37.0);
        c.paga({{1, total}});
        c.f9();
        QCOMPARE(dlg->last(), QStringLiteral("Venda Finalizada: \r\n1"));
        TQuery itens(TestDb::module().ConnBrelvin);
        itens.setSql(QStringLiteral("SELECT SEQ_PRODUTO, COD_PRODUTO FROM VENDITEM ORDER BY SEQ_PRODUTO"));
        itens.open();
        QList<QPair<int, int>> vistos;
        for (; !itens.eof(); itens.next())
            vistos << qMakePair(itens.field(QStringLiteral("SEQ_PRODUTO")).asInteger(),
                                itens.field(QStringLiteral("COD_PRODUTO")).asInteger());
        // The list is in parentheses because the macro would otherwise split it at its commas.
        QCOMPARE(vistos, (QList<QPair<int, int>>{{1, 10}, {2, 20}, {3, 30}}));
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDA_ADICIONAL")), 4);
        // Ten times the add-on's price is the code of the product it was ordered with, so a row
        // linked to the wrong item drops out of the count.
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDA_ADICIONAL A JOIN VENDITEM I ON "
                                      "I.CODIGO_VENDA = A.COD_MESA AND I.SEQ_PRODUTO = A.SEQ_PROD "
                                      "WHERE A.VLR_UNITARIO * 10 = I.COD_PRODUTO")),
                 4);
        relacoes(1);
    }

    // Another workstation is recording (it holds the turn): this one waits and then records without a
    // collision, or tells the cashier when the wait set in the configuration ran out.
    void waitsForItsTurn_data()
    {
        // segura is how long the other workstation keeps its turn, in milliseconds. espera is the
        // configured wait in seconds, with 0 meaning that no configuration is written and the
        // program's own wait applies.
        QTest::addColumn<int>("segura");
        QTest::addColumn<int>("espera");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("the other sale ends") << 700 << 0 << "Venda Finalizada: \r\n1";
        QTest::newRow("the other keeps its turn beyond the wait")
            << 3500 << 1
            << "Outro terminal está gravando uma venda e a espera de 1 s acabou.\r"
               "Nada foi gravado: tente de novo em instantes.";
    }
    void waitsForItsTurn()
    {
        QFETCH(int, segura);
        QFETCH(int, espera);
        QFETCH(QString, mensagem);
        QFile ini(Globais::ArquivoIni());
        // The configuration file is at the program's own path, so it is removed even when a check
        // ends the test early; otherwise the short wait would reach the tests that follow.
        const auto apaga = qScopeGuard([&ini] { ini.remove(); });
        if (espera) {
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Text));
            ini.write(QStringLiteral("[Gravacao]\nEsperaVez=%1\n").arg(espera).toUtf8());
            // Closed before the recording starts, so that the setting is on disk when it is read.
            ini.close();
        }
        exec(QStringLiteral("UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = 'P' WHERE CODIGO = 1"));
        mesa(12, {{10, 1, 10}});
        // The stock question comes before the wait, with nothing of the sale begun.
        struct Pergunta : RecordingDialogs
        {
            bool emTransacao = false;
            bool confirm(const QString &text, const QString &title, DefaultAnswer defaultAnswer) override
            {
                // Once a question has been asked inside a transaction the flag stays set, whatever
                // the later ones find.
                emTransacao = emTransacao || dtmBrelvin().ConnBrelvin.inTransaction();
                return RecordingDialogs::confirm(text, title, defaultAnswer);
            }
        };
        auto nova = std::make_unique<Pergunta>();
        // The pointer is taken before ownership passes to setDialogs and stays good while these
        // dialogs are installed. The guard below puts the former ones back on every way out.
        Pergunta *dlg = nova.get();
        dlg->confirmAnswers.enqueue(true);
        auto anterior = setDialogs(std::move(nova));
        const auto devolve = qScopeGuard([&anterior] { setDialogs(std::move(anterior)); });
        Caixa c(12);
        c.paga({{1, 10}});

        {
            // The other side updates the row that stands for the turn and then rolls back, so it
            // leaves no change behind and the waiting itself is what is observed.
            OtherWorkstation outro({QStringLiteral("UPDATE TRAVA_GRAVACAO SET CODIGO = 1")}, segura,
                                   OtherWorkstation::End::Rollback);
            c.f9();
        }
        QCOMPARE(dlg->texts(),
                 (QStringList{QStringLiteral("Deseja BAIXAR o ESTOQUE dos Produtos ?"), mensagem}));
        QVERIFY(!dlg->emTransacao);
        // Waiting for the turn is not a collision and does not count as another attempt, even when
        // the wait runs out.
        QCOMPARE(c.w.iTentativas, 1);
        if (espera) {
            QVERIFY(c.w.bErro);
            semVenda();
            QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 1);
        } else {
            QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 99.0);
            relacoes(1);
        }
    }

    // A type outside the cash book writes no cash-book line; the sale keeps the last register written.
    void cashBookOnlyForFlaggedTypes_data()
    {
        QTest::addColumn<QList<int>>("moedas");
        QTest::addColumn<int>("linhas");
        QTest::addColumn<QString>("reg");
        // The register is expected as an empty text; a null would come back as the word null
        // through the COALESCE below.
        QTest::newRow("cheque only") << QList<int>{4} << 0 << "";
        QTest::newRow("cash then cheque") << QList<int>{1, 4} << 1 << "000001";
    }
    void cashBookOnlyForFlaggedTypes()
    {
        QFETCH(QList<int>, moedas);
        mesa(12, {{10, 2, 10}});
        ScopedRecordingDialogs dlg;
        Caixa c(12);
        QList<Pagamento> pg;
        for (int m : moedas)
            pg << Pagamento{m, 20.0 / moedas.size()};
        // The bill of 20 is split evenly: 20 for one type, 10 each for two.
        c.paga(pg);
        c.f9();
        QTEST(conta(QStringLiteral("SELECT COUNT(*) FROM TBLCAIXA")), "linhas");
        QTEST(txt(QStringLiteral("SELECT COALESCE(REG_CAIXA, 'null') FROM VENDAS")), "reg");
        // The day's balance is the same in both rows, so a cheque counts there even though it
        // writes no cash-book line.
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM SLDCAIXA")), 20.0);
        relacoes(1);
    }

    void changeVoucherTakenFromCustomer()
    {
        mesa(12, {{10, 1, 30}}, 5);
        ScopedRecordingDialogs dlg;
        Caixa c(12, 5);
        // The voucher pays 20 and cash the other 10, so 50 - 20 = 30 must stay with the customer.
        c.paga({{7, 20}, {1, 10}});
        c.f9();
        QCOMPARE(num(QStringLiteral("SELECT VALE_TROCO FROM ACADCLIE WHERE CODIGO = 5")), 30.0);
        // The cast fixes two decimals, so the amount can be compared as part of the text. A
        // voucher that is used goes into the ledger as a negative movement.
        QCOMPARE(txt(QStringLiteral("SELECT LEGENDA || ':' || COD_OPERACAO || ':' || CAST(SALDO_MOVTO AS "
                                    "NUMERIC(9, 2)) FROM FICHAVALE")),
                 QStringLiteral("MBN:1:-20.00"));
    }

    void stockQuestionPerLine_data()
    {
        // respostas are the answers queued for the question, in the order of the lines, and
        // perguntas is how often it must be asked.
        QTest::addColumn<QString>("baixa");
        QTest::addColumn<QList<bool>>("respostas");
        QTest::addColumn<int>("perguntas");
        QTest::addColumn<QList<double>>("saldos"); // 10, 20, 50
        // Product 10 loses the 3 sold directly and 2 * 2 in the kits, leaving 93; product 20 loses
        // 2 and the kit's own balance 2.
        QTest::newRow("S with a kit") << "S" << QList<bool>{} << 0 << QList<double>{93, 98, 8};
        QTest::newRow("P yes, no") << "P" << QList<bool>{true, false} << 2 << QList<double>{97, 100, 10};
        // The refused line leaves its 3 units alone, so product 10 loses just the 4 of the kits.
        QTest::newRow("P no, yes: the kit moves its parts")
            << "P" << QList<bool>{false, true} << 2 << QList<double>{96, 98, 8};
        QTest::newRow("N") << "N" << QList<bool>{} << 0 << QList<double>{100, 100, 10};
    }
    void stockQuestionPerLine()
    {
        QFETCH(QString, baixa);
        QFETCH(QList<bool>, respostas);
        QFETCH(QList<double>, saldos);
        exec(QStringLiteral("UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = '%1' WHERE CODIGO = 1").arg(baixa));
        mesa(12, {{10, 3, 5}, {50, 2, 10}});
        ScopedRecordingDialogs dlg;
        // One answer is taken for each question, so the first belongs to the line of product 10
        // and the second to the kit.
        for (bool r : respostas)
            dlg->confirmAnswers.enqueue(r);
        Caixa c(12);
        c.paga({{1, 35}});
        c.f9();
        int perguntas = 0;
        // The success message is in the same list, so the questions are picked out by kind.
        for (const auto &s : dlg->shown)
            if (s.kind == RecordingDialogs::Confirm) {
                QCOMPARE(s.text, QStringLiteral("Deseja BAIXAR o ESTOQUE dos Produtos ?"));
                ++perguntas;
            }
        QTEST(perguntas, "perguntas");
        QCOMPARE(dlg->last(), QStringLiteral("Venda Finalizada: \r\n1"));
        QList<double> s;
        for (int p : {10, 20, 50})
            s << num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = %1").arg(p));
        // 210 is the stock of the three products before the sale, 100 + 100 + 10. In the row with
        // 'S' the balances add up to 199, so the card must hold -11: 3 + 4 + 2 for the goods and 2
        // for the kit.
        QCOMPARE(s, saldos);
        // Every stock movement has its card line with the stock after it.
        QCOMPARE(num(QStringLiteral("SELECT COALESCE(SUM(QUANTIDADE), 0) FROM FICHAEST")),
                 std::accumulate(s.begin(), s.end(), 0.0) - 210);
    }

    // Failures: the message, nothing recorded, table and payments intact, no drawer, no print step; once the
    // cause is gone F9 records the sale once.
    void failureLeavesEverything_data()
    {
        // estraga is the statement that causes the failure and conserta the one that takes the
        // cause away; parcelas is 0 or 1, and tentativas the number of attempts the recording must
        // have made.
        QTest::addColumn<QString>("estraga");
        QTest::addColumn<QString>("conserta");
        QTest::addColumn<int>("parcelas");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("tentativas");
        // Refused before the recording begins, hence 0 attempts. The missing product and payment
        // type below are found during an attempt, and the 1 shows that such errors are not tried
        // again.
        QTest::newRow("no instalment")
            << ""
            << "" << 0 << "DataSet Moeda vazio!" << int(RecordingDialogs::Warning) << 0;
        QTest::newRow("customer deleted")
            << "DELETE FROM ACADCLIE WHERE CODIGO = 5"
            << "INSERT INTO ACADCLIE (CODIGO, NOME, UF) VALUES (5, 'JOAO', 'SP')" << 1
            << "Nao foi possivel localizar o cliente" << int(RecordingDialogs::Warning) << 0;
        QTest::newRow("product deleted")
            << "DELETE FROM ACADPROD WHERE CODIGO = 20"
            << "INSERT INTO ACADPROD (CODIGO, NOME, SALDO_ATU) VALUES (20, 'P', 100)" << 1
            << "Não foi possível encontrar o produto: 20" << int(RecordingDialogs::Error) << 1;
        QTest::newRow("payment type deleted")
            << "DELETE FROM TPMOEDAS WHERE CODIGO = 1"
            << "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO) VALUES (1, 'D', 'P')" << 1
            << "Moeda não encontrada: 1" << int(RecordingDialogs::Error) << 1;
        // The counter's first number is handed out without a look at the sales: a key that stays taken is
        // tried the few times a collision gets, then reported.
        QTest::newRow("sale number taken") << "INSERT INTO VENDAS (CODIGO) VALUES (1)"
                                           << "DELETE FROM VENDAS" << 1 << "Erro(004) ao GRAVAR A VENDA"
                                           << int(RecordingDialogs::Warning) << 10;
    }
    void failureLeavesEverything()
    {
        QFETCH(QString, estraga);
        QFETCH(QString, conserta);
        QFETCH(int, parcelas);
        QFETCH(QString, mensagem);
        QFETCH(int, tipo);
        exec(QStringLiteral("UPDATE PARAMETR SET MENU_VENDA_GERAL = 'S' WHERE CODIGO = 1"));
        mesa(12, {{10, 1, 10}, {20, 1, 10}}, 5);
        exec(QStringLiteral(
            "INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, "
            "VLR_UNITARIO) VALUES (12, 1, 30, 1, 1)"));
        ScopedRecordingDialogs dlg;
        Depois menu;
        Caixa c(12, 5);
        if (parcelas) c.paga({{1, 21}});
        // Enabled even without an instalment, so that the handler itself has to refuse.
        c.w.btnGravaVenda->setEnabled(true);
        // Done after the window has loaded the bill, so the failure meets the recording and not
        // the opening of the checkout.
        if (!estraga.isEmpty()) exec(estraga);
        // A marker: a failed recording must leave the window's register as it found it, and the
        // sale recorded afterwards must not take it over.
        c.w.Caixa.sReg = QStringLiteral("000009");
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{mensagem});
        QCOMPARE(int(dlg->shown.first().kind), tipo);
        QTEST(c.w.iTentativas, "tentativas");
        QVERIFY(c.w.bErro);
        QVERIFY(c.w.isVisible() || c.w.result() != QDialog::Accepted);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(menu.vendas, QList<int>{});
        QCOMPARE(menu.aberturas(), 0);
        QCOMPARE(CheckoutGlobais::iUltimaVenda, 0);
        QVERIFY(!Globais::bLiberado);
        QCOMPARE(c.w.cdsRecTemp.recordCount(), parcelas);
        QCOMPARE(c.w.Caixa.sReg, QStringLiteral("000009"));
        QCOMPARE(c.w.Venda.iCod_Venda, 0);
        // VENDAS is not in this list because one row of data puts a sale there itself. The check
        // after it looks for a sale linked to a receivable, which that row is not.
        for (const char *t : {"VENDITEM", "VENDA_ADICIONAL", "CTARECEB", "PARCRECE", "TBLCAIXA", "ABREMOED",
                              "SLDCAIXA", "FICHAEST", "ACADMEST"})
            QVERIFY2(conta(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(t)) == 0, t);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE LANCTO_CTARECEBER IS NOT NULL")), 0);
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 100.0);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2")), 2);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2_ITEM_ADICIONAL")), 1);

        // Recording stays off until F6 finds the bill paid.
        QVERIFY(!c.w.btnGravaVenda->isEnabled());
        if (!conserta.isEmpty()) exec(conserta);
        // In the row without instalments the payment is entered now, since F6 turns recording on
        // for a paid bill alone.
        if (!parcelas) c.paga({{1, 21}});
        c.f6();
        dlg->clear();
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        QCOMPARE(menu.vendas, QList<int>{1});
        QCOMPARE(menu.aberturas(), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM PARCRECE")), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDA_ADICIONAL")), 1);
        // The first instalment has an empty register, neither null nor the 000009 set before the
        // failure.
        QCOMPARE(txt(QStringLiteral("SELECT COALESCE(REGMOVTOCAIXA, 'null') FROM PARCRECE")), QString());
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
        relacoes(1);
    }

    // The customer's last-purchase update has no message of its own: the database's reason is shown, the
    // transaction is gone and nothing is recorded.
    void databaseErrorOutsideTheSteps()
    {
        exec(QStringLiteral("CREATE EXCEPTION E_CLIENTE_TRAVADO 'cliente travado pelo escritorio'"));
        // The recording sets FLAG_DELETA to 'N' when it stamps the last purchase, so the trigger
        // stops that update and leaves other updates with another flag alone.
        exec(QStringLiteral("CREATE TRIGGER ACADCLIE_TRAVA FOR ACADCLIE BEFORE UPDATE AS BEGIN "
                            "IF (NEW.FLAG_DELETA = 'N') THEN EXCEPTION E_CLIENTE_TRAVADO; END"));
        mesa(12, {{10, 1, 10}}, 5);
        ScopedRecordingDialogs dlg;
        Depois depois;
        Caixa c(12, 5);
        c.paga({{1, 10}});
        c.f9();
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(int(dlg->shown.first().kind), int(RecordingDialogs::Error));
        // Looked for inside the message, since the database may put text of its own around the
        // exception's.
        QVERIFY2(dlg->last().contains(QStringLiteral("cliente travado pelo escritorio")),
                 qPrintable(dlg->last()));
        QCOMPARE(c.w.iTentativas, 1);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(depois.aberturas(), 0);
        QCOMPARE(depois.vendas, QList<int>{});
        semVenda();
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2")), 1);
        QVERIFY(!c.w.btnGravaVenda->isEnabled());
        // The bill and its payment are intact, so F6 must be able to turn recording on again.
        c.f6();
    }

    // Another attachment holds a row the sale needs while F9 is pressed, and commits: the recording waits,
    // collides, and runs again, recording once and asking nothing twice.
    void collisionRunsAgain_data()
    {
        QTest::addColumn<QString>("baixa");
        QTest::addColumn<QString>("segura");
        QTest::addColumn<int>("lancto");
        // The counter holds the last number given. The other workstation moves it from 7 to 8, so
        // the sale must get 9; a recording that kept its first reading would take 8 a second time.
        QTest::newRow("receivable counter") << "S"
                                            << "UPDATE ACADMEST SET MST_PROX = 8 WHERE MST_CADS = 'CAR'" << 9;
        // The counter is left alone here, so the sale gets 7 + 1 = 8, and the other workstation's
        // debit of 5 must be in the balance the sale adds to.
        QTest::newRow("cash balance of the day, after the stock question")
            << "P"
            << "UPDATE SLDCAIXA SET DEBITO = 5, SALDO = 5 WHERE DT_CAIXA = '2026-12-15'" << 8;
    }
    void collisionRunsAgain()
    {
        QFETCH(QString, baixa);
        QFETCH(QString, segura);
        exec(QStringLiteral("UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = '%1' WHERE CODIGO = 1").arg(baixa));
        // Both rows exist beforehand because the other workstation can hold a row just when there
        // is one to update.
        exec(QStringLiteral(
            "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CAR', 'Contas a Receber', 7)"));
        exec(QStringLiteral(
            "INSERT INTO SLDCAIXA (DT_CAIXA, CREDITO, DEBITO, SALDO) VALUES ('2026-12-15', 0, 0, 0)"));
        mesa(12, {{10, 1, 10}});
        ScopedRecordingDialogs dlg;
        // Used in the row with 'P'; with 'S' nothing is asked and the answer stays in the queue.
        // One answer is enough because the second attempt must not ask again.
        dlg->confirmAnswers.enqueue(true);
        Caixa c(12);
        c.paga({{1, 10}});

        {
            // The row is held for 800 ms and then committed, long enough for F9 to run into it.
            OtherWorkstation outro({segura}, 800);
            c.f9();
        }
        QCOMPARE(dlg->last(), QStringLiteral("Venda Finalizada: \r\n1"));
        QCOMPARE(dlg->texts().count(QStringLiteral("Deseja BAIXAR o ESTOQUE dos Produtos ?")),
                 baixa == "P" ? 1 : 0);
        // The first attempt ends in the collision and the second records. The counts of 1 below
        // show that nothing of the first remained.
        QCOMPARE(c.w.iTentativas, 2);
        QTEST(conta(QStringLiteral("SELECT LANCTO_CTARECEBER FROM VENDAS")), "lancto");
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM CTARECEB")), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDITEM")), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM FICHAEST")), 1);
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 99.0);
        // With 'P' the other side's 5 and the sale's 10 make 15; in the other row the balance was
        // not touched by anyone else.
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM SLDCAIXA")), baixa == "P" ? 15.0 : 10.0);
        relacoes(1);
    }

    // The server drops the attachment in the middle of the sale's transaction, while it waits for a cash
    // balance another attachment holds: nothing stays, and once F6 and F9 are pressed again the sale is
    // recorded once.
    void connectionCutHalfway()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        const TConnectionParams params = bancoDoServidor();
        empresa();
        // The row must be there before the sale, as it is the one the other attachment locks to
        // stop the sale halfway.
        exec(QStringLiteral(
            "INSERT INTO SLDCAIXA (DT_CAIXA, CREDITO, DEBITO, SALDO) VALUES ('2026-12-15', 0, 0, 0)"));
        mesa(12, {{10, 1, 10}});
        ScopedRecordingDialogs dlg;
        Depois menu;
        Caixa c(12);
        c.paga({{1, 10}});

        // Set once the row is locked, or once the thread has failed, so that the wait before F9
        // ends either way.
        std::atomic<bool> segurando{false};
        std::atomic<bool> cortou{false};
        // Failures inside the thread are carried out as text: an exception leaving the thread
        // would end the program. The text is read after join().
        QString falhaDoAdmin;
        std::thread admin([&] {
            try {
                TConnection dono(QStringLiteral("dono"));
                dono.configure(params);
                dono.open();
                dono.startTransaction();
                TQuery q(dono);
                // Changes no value; its purpose is the lock, which lasts until the rollback.
                q.setSql(QStringLiteral("UPDATE SLDCAIXA SET DEBITO = 0 WHERE DT_CAIXA = '2026-12-15'"));
                q.execSql();
                segurando = true;
                TConnection vigia(QStringLiteral("vigia"));
                // Attached as administrator, in order to see and end an attachment that is not its
                // own.
                vigia.configure(TestServer::asAdmin(params));
                vigia.open();
                // The sale's own update of the balance, seen running on several looks in a row: it waits on
                // the row held above. A select of the same table runs only for an instant, and cutting then
                // would hit a later step on a busy machine.
                TQuery espera(vigia);
                // The query's own text contains the words it looks for, so its own attachment is
                // left out. MIN gives one row even when nothing matches.
                espera.setSql(
                    QStringLiteral("SELECT MIN(MON$ATTACHMENT_ID) AS ID FROM MON$STATEMENTS WHERE "
                                   "MON$STATE = 1 AND MON$SQL_TEXT CONTAINING 'Update SLDCAIXA' AND "
                                   "MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
                int seguidas = 0;
                qint64 venda = 0;
                // 1200 looks at 50 ms apart are about a minute before the thread gives up.
                for (int i = 0; i < 1200 && seguidas < 3; ++i) {
                    espera.open();
                    const qint64 id = espera.field(QStringLiteral("ID")).asLargeInt();
                    // The same attachment must be seen three times running: looks of 0, 7, 7 and 7
                    // count 0, 1, 2 and 3. Another number in between sets the count back to 0.
                    seguidas = id > 0 && (seguidas == 0 || id == venda) ? seguidas + 1 : 0;
                    venda = id;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                if (seguidas < 3)
                    throw EDatabaseError(QStringLiteral("a venda nunca esperou pelo saldo do caixa"), 0);
                // Only the sale's attachment is cut: cutting the one that holds the row as well, in whatever
                // order the server takes them, could free the row first and let the sale pass this step.
                TQuery corta(vigia);
                corta.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
                corta.setParam(QStringLiteral("ID"), venda);
                corta.execSql();
                cortou = true;
                vigia.close();
                // The row is freed after the cut, so the sale cannot get past this step while it
                // is still attached.
                dono.rollback();
            } catch (const EDatabaseError &e) {
                falhaDoAdmin = e.message();
                segurando = true;
            }
        });
        // F9 must not start before the row is locked, or the sale could finish without waiting.
        while (!segurando)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.f9();
        // Joined before the first check: a failed check returns from the test, and destroying a
        // thread that was not joined ends the program.
        admin.join();
        QCOMPARE(falhaDoAdmin, QString());
        QVERIFY(cortou);
        QCOMPARE(dlg->shown.size(), 1);
        confereMensagem(dlg->last(),
                        QStringLiteral("Erro(009) ao GRAVAR A VENDA\r*\rA venda NÃO foi gravada e a "
                                       "conta continua aberta.\rQuando a conexão voltar, pressione F6 "
                                       "e F9 para gravar de novo."));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(menu.vendas, QList<int>{});
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), 0);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDITEM")), 0);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM ACADMEST")), 0);
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 100.0);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2")), 1);
        QCOMPARE(c.w.cdsRecTemp.recordCount(), 1);

        dlg->clear();
        c.f6();
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), 1);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 99.0);
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM SLDCAIXA")), 10.0);
        relacoes(1);
    }

    // The connection is lost at F9. Before the commit nothing can have been recorded; when the commit's
    // answer is what was lost, the sale is looked for once the workstation has attached again. The cashier is
    // told which, in Portuguese, and the database agrees; a sale not recorded is recorded once at the next
    // F9.
    void connectionLostAtF9_data()
    {
        // corte selects how the connection is lost, gravada says whether the sale must be in the
        // database afterwards, and mensagem may have a "*" line for the connection's own text.
        QTest::addColumn<Corte>("corte");
        QTest::addColumn<bool>("gravada");
        QTest::addColumn<QString>("mensagem");
        const QString naoGravada =
            QStringLiteral("A venda NÃO foi gravada e a conta continua aberta.\r"
                           "Quando a conexão voltar, pressione F6 e F9 para gravar de novo.");
        QTest::newRow("attachment ended by the server before the commit")
            << Corte::PeloServidor << false
            << QStringLiteral("Erro(004) ao GRAVAR A VENDA\r*\r") + naoGravada;
        // The 1 s in the message is the answerLimitSeconds set for this case in the test.
        QTest::newRow("server stops answering before the commit")
            << Corte::ServidorParado << false
            << QStringLiteral(
                   "Erro(004) ao GRAVAR A VENDA\rO servidor do banco de dados não respondeu em 1 s e a "
                   "conexão foi cortada.\r") +
                   naoGravada;
        // The cashier sees the ordinary success message, because the sale is found when the
        // database is looked at again.
        QTest::newRow("commit carried out, its answer lost")
            << Corte::RespostaPerdida << true << QStringLiteral("Venda Finalizada: \r\n1");
        QTest::newRow("commit refused, that answer lost")
            << Corte::RecusaPerdida << false
            << QStringLiteral(
                   "A conexão com o banco de dados foi perdida (erro ao receber dados).\r"
                   "A conexão caiu ao confirmar a venda e, conferido o banco de dados, a venda NÃO foi "
                   "gravada: a conta continua aberta.\rPressione F6 e F9 para gravar de novo.");
    }
    void connectionLostAtF9()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        QFETCH(Corte, corte);
        QFETCH(bool, gravada);
        QFETCH(QString, mensagem);
        // bancoDoServidor() does not serve here, as it would attach the program straight to the
        // server, past the network that is to fail.
        const TConnectionParams direto = TestServer::freshDatabase();
        // The workstation's network: every attachment of the program goes through it.
        StallingProxy rede(direto.database.left(direto.database.indexOf(u':')), direto.port);
        TConnectionParams params = direto;
        // The port alone changes; the host in the database's name stays, so the program reaches
        // the proxy where it would reach the server.
        params.port = rede.port();
        // Set for the stalled server alone. In the commit cases the answer is held back on
        // purpose, and a limit this short could cut the connection first.
        if (corte == Corte::ServidorParado) params.answerLimitSeconds = 1;
        // The back office, on the server's own network: the database as it is.
        TConnection escritorio(QStringLiteral("escritorio"));
        escritorio.configure(TestServer::asAdmin(direto));
        escritorio.open();
        // Reads through the back office, so the checks do not depend on the connection that was
        // lost.
        const auto noBanco = [&escritorio](const QString &sql) {
            TQuery q(escritorio);
            q.setSql(sql);
            q.open();
            return q.value(0, q.fieldNames().value(0)).toInt();
        };
        const auto executa = [&escritorio](const QString &sql) {
            TQuery q(escritorio);
            q.setSql(sql);
            q.execSql();
        };
        const bool naConfirmacao = corte == Corte::RespostaPerdida || corte == Corte::RecusaPerdida;
        if (naConfirmacao) {
            // A gate in the commit of the transaction that wrote a sale: it tells it has arrived (row 2),
            // waits for row 1 held by another attachment, and refuses the commit when row 3 says so, after
            // telling that too (row 4). Made before the workstation attaches: an attachment reads the
            // database's triggers when it is made.
            executa(QStringLiteral("CREATE TABLE PORTEIRA (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"));
            executa(QStringLiteral("CREATE EXCEPTION E_PORTEIRA 'confirmacao recusada'"));
            executa(QStringLiteral("GRANT ALL ON PORTEIRA TO PUBLIC"));
            for (int id = 1; id <= 4; ++id)
                executa(QStringLiteral("INSERT INTO PORTEIRA (ID, N) VALUES (%1, 0)").arg(id));
            // RDB$RECORD_VERSION picks rows written by the committing transaction, so commits
            // without a sale pass the gate. The marks are made in autonomous transactions: other
            // attachments can see them while the commit is still waiting, and they remain when it
            // is refused.
            executa(QStringLiteral(
                "CREATE TRIGGER PORTEIRA_VENDA ON TRANSACTION COMMIT AS DECLARE RECUSA INTEGER; BEGIN "
                "IF (EXISTS (SELECT 1 FROM VENDAS WHERE RDB$RECORD_VERSION = CURRENT_TRANSACTION)) THEN "
                "BEGIN "
                "IN AUTONOMOUS TRANSACTION DO UPDATE PORTEIRA SET N = 1 WHERE ID = 2; "
                "IN AUTONOMOUS TRANSACTION DO UPDATE PORTEIRA SET N = N + 1 WHERE ID = 1; "
                "IN AUTONOMOUS TRANSACTION DO SELECT N FROM PORTEIRA WHERE ID = 3 INTO RECUSA; "
                "IF (RECUSA = 1) THEN BEGIN "
                "IN AUTONOMOUS TRANSACTION DO UPDATE PORTEIRA SET N = 1 WHERE ID = 4; "
                "EXCEPTION E_PORTEIRA; END END END"));
        }
        TConnection &conn = dtmBrelvin().ConnBrelvin;
        conn.configure(params);
        conn.open();
        empresa();
        exec(QStringLiteral("UPDATE PARAMETR SET MENU_VENDA_GERAL = 'S' WHERE CODIGO = 1"));
        mesa(12, {{10, 2, 5}});
        ScopedRecordingDialogs dlg;
        Depois menu;
        Caixa c(12);
        c.paga({{1, 10}});

        // Before the commit: at the sale's own row, cut from the server's side or left without answers.
        TConnection admin(QStringLiteral("admin"));
        admin.configure(TestServer::asAdmin(direto));
        admin.open();
        bool cortou = false;
        // The match is on the exact opening of the statement, line break included. Once it has
        // matched, cortou keeps the sale recorded later from being cut as well.
        conn.setObserver([&](const TConnection::Run &run) {
            if (cortou || !run.sql.startsWith(QLatin1String("INSERT INTO VENDAS\n"))) return;
            cortou = true;
            if (corte == Corte::ServidorParado) {
                rede.stall(600000);
                return;
            }
            if (corte != Corte::PeloServidor) return;
            // Read at the moment of the cut, so it is the attachment the sale is running on.
            const qint64 venda = conn.attachmentId();
            TQuery corta(admin);
            corta.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
            corta.setParam(QStringLiteral("ID"), venda);
            corta.execSql();
        });
        // The observer refers to locals of this test while the connection outlives it, so it is
        // removed on every way out.
        const auto semObservador = qScopeGuard([&conn] { conn.setObserver(nullptr); });

        // At the commit: the gate holds it until the network is frozen, then lets it end, and the network
        // drops the workstation once the server is done with it.
        std::atomic<bool> segurando{false};
        QString falhaDoPorteiro;
        std::thread porteiro;
        if (naConfirmacao) {
            // The order is what makes the case certain: hold row 1, wait until the commit has
            // reached the gate, freeze the network, let the commit go on, wait until the server
            // has finished with it, and drop the connection. Freezing later could let the answer
            // through; dropping earlier could leave the outcome open.
            porteiro = std::thread([&] {
                try {
                    TConnection dono(QStringLiteral("dono"));
                    dono.configure(TestServer::asAdmin(direto));
                    dono.open();
                    dono.startTransaction();
                    TQuery q(dono);
                    // The change is not meant to last: as long as it is uncommitted it holds row
                    // 1, and the rollback further down is what opens the gate.
                    q.setSql(QStringLiteral("UPDATE PORTEIRA SET N = 10 WHERE ID = 1"));
                    q.execSql();
                    segurando = true;
                    TConnection olho(QStringLiteral("olho"));
                    olho.configure(TestServer::asAdmin(direto));
                    olho.open();
                    TQuery linha(olho);
                    linha.setSql(QStringLiteral("SELECT N FROM PORTEIRA WHERE ID = :ID"));
                    const auto le = [&linha](int id) {
                        linha.setParam(QStringLiteral("ID"), id);
                        linha.open();
                        return linha.field(QStringLiteral("N")).asInteger();
                    };
                    // Looks every 20 ms, up to 1500 times, about 30 s, then throws with the text
                    // of what did not happen. The catch below turns that into the failure shown.
                    const auto espera = [](const std::function<bool()> &pronto, const char *oque) {
                        for (int i = 0; !pronto(); ++i) {
                            if (i == 1500) throw EDatabaseError(QString::fromUtf8(oque), 0);
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                    };
                    espera([&] { return le(2) == 1; }, "a confirmação da venda nunca chegou à porteira");
                    rede.freezeOpen();
                    // The refusal is written while row 1 is still held, because the trigger reads
                    // row 3 right after it gets past row 1.
                    if (corte == Corte::RecusaPerdida) {
                        TQuery recusa(olho);
                        recusa.setSql(QStringLiteral("UPDATE PORTEIRA SET N = 1 WHERE ID = 3"));
                        recusa.execSql();
                    }
                    dono.rollback();
                    // Seen from another attachment, the sale's row shows that its commit is done.
                    // A refused commit leaves no such row, so row 4 tells of it.
                    if (corte == Corte::RespostaPerdida) {
                        TQuery vendas(olho);
                        vendas.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM VENDAS"));
                        espera(
                            [&] {
                                vendas.open();
                                return vendas.field(QStringLiteral("N")).asInteger() == 1;
                            },
                            "a venda nunca foi confirmada no servidor");
                    } else {
                        espera([&] { return le(4) == 1; }, "a confirmação nunca foi recusada");
                    }
                    rede.dropOpen();
                } catch (const EDatabaseError &e) {
                    // Both sides that may be waiting are let go: the loop before F9 and the
                    // workstation on the frozen network.
                    falhaDoPorteiro = e.message();
                    segurando = true;
                    rede.dropOpen();
                }
            });
            while (!segurando)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Kept so that a new attachment can be recognised after F9.
        const qint64 anexo = conn.attachmentId();
        c.f9();
        // Joined ahead of the checks, which may leave the test. In the cases without a gate the
        // thread was never started, and joining it would be an error.
        if (porteiro.joinable()) porteiro.join();
        // The answer to the commit never came: the sale was looked for on a new attachment.
        if (naConfirmacao) QVERIFY(conn.attachmentId() != anexo);
        if (corte == Corte::ServidorParado) rede.resume();
        QVERIFY2(falhaDoPorteiro.isEmpty(),
                 qPrintable(falhaDoPorteiro + QStringLiteral(" / ") + dlg->texts().join(u'|')));
        // Before the commit the case counts only if the observer met the sale's insert; without
        // this, a changed statement would let the test pass with nothing cut.
        QVERIFY(naConfirmacao || cortou);

        QCOMPARE(dlg->shown.size(), 1);
        confereMensagem(dlg->last(), mensagem);
        // The success message is shown as a warning and the messages of a lost connection as
        // errors.
        QCOMPARE(int(dlg->shown.first().kind),
                 int(gravada ? RecordingDialogs::Warning : RecordingDialogs::Error));
        QVERIFY(!conn.inTransaction());
        QCOMPARE(noBanco(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), gravada ? 1 : 0);
        QCOMPARE(noBanco(QStringLiteral("SELECT COUNT(*) FROM CTARECEB")), gravada ? 1 : 0);
        QCOMPARE(noBanco(QStringLiteral("SELECT COUNT(*) FROM MESA2")), gravada ? 0 : 1);
        QCOMPARE(noBanco(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2")), gravada ? 0 : 1);
        QCOMPARE(noBanco(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")),
                 gravada ? 98 : 100);
        QCOMPARE(menu.vendas, gravada ? QList<int>{1} : QList<int>{});
        QCOMPARE(menu.aberturas(), gravada ? 1 : 0);
        QCOMPARE(CheckoutGlobais::iUltimaVenda, gravada ? 1 : 0);
        // A recorded sale has nothing to repeat, and the stalled server's case ends here. The
        // other two go on to record the bill again.
        if (gravada || corte == Corte::ServidorParado) return;

        // The connection is back: the same bill is recorded once.
        if (naConfirmacao) executa(QStringLiteral("UPDATE PORTEIRA SET N = 0"));
        dlg->clear();
        c.f6();
        c.f9();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Finalizada: \r\n1")});
        QCOMPARE(noBanco(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), 1);
        QCOMPARE(noBanco(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
        QCOMPARE(noBanco(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 98);
    }

    // Several programs record sales on one server at the same time.
    void severalWorkstations()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        const TConnectionParams params = bancoDoServidor();
        empresa();
        // 8 programs with 6 sales each make 48 sales. At 2 units a sale product 10 goes from 100
        // to 4, so a few more sales would take it below zero.
        const int processos = 8;
        const int vendas = 6;
        QList<QProcess *> lista;
        // A failed check leaves no workstation running.
        const auto encerra = qScopeGuard([&lista] {
            for (QProcess *proc : lista) {
                proc->kill();
                proc->waitForFinished();
                delete proc;
            }
        });
        for (int p = 0; p < processos; ++p) {
            auto *proc = new QProcess;
            // What the workers write to their error output appears with the test's own, while
            // their standard output is kept for the result line.
            proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The arguments are the database, its port, the worker's number and how many sales it
            // is to record.
            proc->start(QStringLiteral(VORN_RECORDING_WORKER), {params.database, QString::number(params.port),
                                                                QString::number(p), QString::number(vendas)});
            lista << proc;
        }
        int tentativas = 0;
        for (QProcess *proc : lista) {
            // Up to five minutes for each program in turn; they all run meanwhile.
            QVERIFY(proc->waitForFinished(300000));
            QCOMPARE(proc->exitCode(), 0);
            // A worker answers with "ok" and the number of attempts beyond the first, so "ok 0"
            // means that it met no collision.
            const QByteArray saida = proc->readAllStandardOutput().trimmed();
            QVERIFY2(saida.startsWith("ok "), saida.constData());
            tentativas += saida.split(' ').value(1).toInt();
        }
        qInfo("attempts beyond the first: %d", tentativas);
        // They took turns: none of them met another's change.
        QCOMPARE(tentativas, 0);
        const int total = processos * vendas;
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), total);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(DISTINCT LANCTO_CTARECEBER) FROM VENDAS")), total);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM CTARECEB")), total);
        // With 48 different numbers counted from 1, a highest number of 48 means that none was
        // skipped.
        QCOMPARE(conta(QStringLiteral("SELECT MAX(CODIGO) FROM VENDAS")), total);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDITEM")), total * 2);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM PARCRECE")), total * 2);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM MESA2")), 0);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM TBLCAIXA")), total * 2);
        // The register is unique within a day, so day and register together must give as many
        // values as there are lines.
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(DISTINCT DATAMOV || REG) FROM TBLCAIXA")), total * 2);
        // The register is a text padded with zeros, so the highest text is also the highest
        // number; conta() reads 000096 as 96.
        QCOMPARE(conta(QStringLiteral("SELECT MAX(REG) FROM TBLCAIXA")), total * 2);
        // Each sale: 2 of product 10 and 1 of product 20, paid 25,00 in cash and 10,00 on the account.
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 10")), 100.0 - 2 * total);
        QCOMPARE(num(QStringLiteral("SELECT SALDO_ATU FROM ACADPROD WHERE CODIGO = 20")), 100.0 - total);
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM FICHAEST")), total * 2);
        // 25 + 10 for each of 48 sales is 1680. A balance overwritten by a program that had read
        // an older value would come out lower.
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM SLDCAIXA")), 35.0 * total);
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM ABREMOED WHERE TPMOEDA = 1")), 25.0 * total);
        QCOMPARE(num(QStringLiteral("SELECT SALDO FROM ABREMOED WHERE TPMOEDA = 3")), 10.0 * total);
        // 10 on the account for each sale: 100 + 480 = 580.
        QCOMPARE(num(QStringLiteral("SELECT SALDO_LIMITE FROM ACADCLIE WHERE CODIGO = 5")),
                 100.0 + 10 * total);
        QCOMPARE(num(QStringLiteral("SELECT SUM(VALOR) FROM PARCRECE")), 35.0 * total);
        TQuery v(TestDb::module().ConnBrelvin);
        v.setSql(QStringLiteral("SELECT CODIGO FROM VENDAS"));
        v.open();
        // The totals above could be right with rows linked to the wrong sale, so the relationships
        // are checked sale by sale.
        for (; !v.eof(); v.next())
            relacoes(v.field(QStringLiteral("CODIGO")).asInteger());
    }
    // The after-sale menu opens for the sale just recorded only with printing installed and the menu on.
    void afterSaleMenu_data()
    {
        // instalada and menu are the two parameters the window looks at; the menu must open when
        // both are 'S'.
        QTest::addColumn<QString>("instalada");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("abre");
        QTest::newRow("menu on") << "S"
                                 << "S" << true;
        QTest::newRow("printing not installed") << "N"
                                                << "S" << false;
        QTest::newRow("menu off") << "S"
                                  << "N" << false;
    }
    void afterSaleMenu()
    {
        QFETCH(QString, instalada);
        QFETCH(QString, menu);
        QFETCH(bool, abre);
        // Set before the window is opened, together with the order, so the checkout works with
        // these parameters from the start.
        exec(QStringLiteral("UPDATE PARAMETR SET IMPRESSORA_INSTALADA = '%1', MENU_VENDA_GERAL = '%2' "
                            "WHERE CODIGO = 1")
                 .arg(instalada, menu));
        mesa(12, {{10, 1, 10}, {20, 1, 10}}, 5);
        exec(QStringLiteral(
            "INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, "
            "VLR_UNITARIO) VALUES (12, 1, 30, 1, 1)"));
        ScopedRecordingDialogs dlg;
        Depois depois;
        Caixa c(12, 5);
        c.paga({{1, 21}});
        c.f9();
        // The sale is recorded in all three rows, so a menu that stays closed is not the result of
        // a failed recording.
        QCOMPARE(conta(QStringLiteral("SELECT COUNT(*) FROM VENDAS")), 1);
        QCOMPARE(depois.vendas, abre ? QList<int>{1} : QList<int>{});
    }
};

// The macro creates the application object that the windows need before it runs the tests. The moc
// output is included after it because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TstRecording)
#include "tst_recording.moc"
