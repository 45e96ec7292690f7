/*
 * Checks the three sales reports, analytic, synthetic and deliveries, and the windows that select
 * their data, against a database rebuilt for each test. Sales are mostly recorded through the real
 * checkout window, so the reports read what the application itself writes. A report is built from
 * a selection and laid out by prepara(); helpers then regroup the laid-out texts into printed
 * lines by band and pick values by column, to be compared with sums asked of the database
 * directly. The application clock is fixed and shared by everything here: recording a sale moves
 * it to the day of the sale, and it has to be put back before a report or window that depends on
 * today.
 */
#include "checkoutglobais.h"
#include "clock.h"
#include "formatfloat.h"
#include "modal.h"
#include "printers.h"
#include "recordingdialogs.h"
#include "reportpreview.h"
#include "reportswindows.h"
#include "tablerows.h"
#include "testdb.h"
#include "undVendasPorTaxa.h"
#include "untFinalizarMesa.h"
#include "untRel_VendasCli.h"
#include "untRel_VendasClisint.h"
#include "untRel_VendasGarconTaxa.h"
#include "untSelr_vendclie.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using TestDb::exec;
using TestDb::scalar;

namespace {

const QDate kHoje(2026, 12, 15);
constexpr double kMargem = 30; // the reports' left margin, where their columns start

// Replaces the application's clock with one that stands still, until the next call. Dates proposed
// by windows and printed in headers then do not depend on the day the tests run.
void setAgora(const QDateTime &momento)
{
    setAppClock(std::make_unique<FixedClock>(momento));
}

// Goods 10 and 20, add-ons 30 and 31, a service 40; customers 5 and 7 besides the consumer; waiters and
// delivery persons 4 and 6, manager 9.
void empresa()
{
    // The parameter rows and customer 1 already exist in a fresh database and are updated; the
    // rest of the master data is inserted.
    exec(QStringLiteral("UPDATE PARAMETR SET PERC_ICMS_FABRICACAO = 7, CTACX_VENDAS = 11 WHERE CODIGO = 1"));
    exec(QStringLiteral(
        "UPDATE PARAMETRO3 SET CFOP_VENDA_DENTRO = '5102', CFOP_VENDA_FORA = '6102' WHERE CODIGO = 1"));
    exec(QStringLiteral(
        "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('SP', 12, 18)"));
    exec(QStringLiteral("UPDATE ACADCLIE SET UF = 'SP' WHERE CODIGO = 1"));
    exec(QStringLiteral(
        "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, UF) VALUES (5, 'JOAO', 'BAR DO JOAO', 'SP')"));
    exec(QStringLiteral(
        "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, UF) VALUES (7, 'MARIA', 'MARIA LANCHES', 'SP')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (1, 'DINHEIRO', 'P', 'S')"));
    // The four goods are type 'P' with 100 in stock, which covers the quantities sold by the
    // tests. The service below is type 'S' with no stock.
    const QList<QPair<int, QString>> produtos{{10, QStringLiteral("PICANHA")},
                                              {20, QStringLiteral("REFRIGERANTE")},
                                              {30, QStringLiteral("BACON")},
                                              {31, QStringLiteral("QUEIJO")}};
    for (const auto &[codigo, nome] : produtos)
        exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) "
                            "VALUES (%1, '%2', 'UN', 'P', 100)")
                 .arg(codigo)
                 .arg(nome));
    exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) "
                        "VALUES (40, 'MUSICA AO VIVO', 'SV', 'S', 0)"));
    // Waiters, delivery persons and the manager share this table, so a sale's seller and the
    // manager of a cancellation are both looked up here by code.
    exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (4, 'CARLOS')"));
    exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (6, 'PEDRO')"));
    exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (9, 'GERENTE GERAL')"));
}

// One item of a sale. The add-ons default to none, so a plain item can be written {20, 1, 5}:
// product, quantity, unit price.
struct Linha
{
    int produto;
    double quantidade;
    double unitario;
    QList<QPair<int, double>> adicionais = {}; // product, quantity (at 2,50 each)
};

// Adjustments as the cashier types them, with a decimal comma, in the order service charge,
// discount, delivery fee. An empty string leaves the editor blank.
struct Ajustes
{
    QString servico = {};
    QString desconto = {};
    QString entrega = {};
};

// A sale recorded as the cashier records it: the table with its lines and add-ons, the checkout with its
// adjustments, paid in cash, F9. Answers the sale's number.
int vende(const QDate &dia, int nr, int cliente, int garcom, const QList<Linha> &linhas,
          const Ajustes &a = {})
{
    // The sale is dated by the application clock, so the clock goes to the day wanted. It stays
    // there afterwards.
    setAgora(QDateTime(dia, QTime(14, 0)));
    exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (%1, 'E', %2, %3)")
             .arg(nr)
             .arg(garcom)
             .arg(cliente));
    // Numbers the items within the table. An add-on is stored with the number of its item, which
    // is how the analytic report can print it beside the right one.
    int seq = 0;
    for (const Linha &l : linhas) {
        ++seq;
        TableRows::item(nr, seq, l.produto, l.quantidade, l.unitario, garcom, QStringLiteral("X"));
        for (const auto &[adicional, qtde] : l.adicionais)
            TableRows::adicional(nr, seq, adicional, qtde, 2.5);
    }
    // Collects the messages of the checkout, the last of which tells below whether the sale was
    // recorded.
    ScopedRecordingDialogs dlg;
    TfrmFinalizarMesa w;
    // The window is not shown; its handlers are called directly in the order a cashier would
    // trigger them. It has to know its table before FormShow() runs.
    w.iNrMesa = nr;
    w.FormShow();
    w.Cliente.iCodClie = cliente;
    w.edtCodClie->setText(QString::number(cliente));
    w.edtTaxaValor->setText(a.servico);
    w.edtDesctoValor->setText(a.desconto);
    w.edtVlrEntrega->setText(a.entrega);
    // Run twice on purpose: the first call works out the total from the adjustments, which the
    // cash payment below takes as its amount, and the second takes that payment into account.
    w.Totaliza();
    w.cdsRecTemp.appendRecord({1, dia, 1, w.Parcela.rVlTotGeral, QString(), cliente, QStringLiteral("PAGA")});
    w.Totaliza();
    w.btnGravaVenda->setEnabled(true);
    w.btnGravaVendaClick();
    // A refused sale does not stop the test here. The warning carries the messages of the
    // checkout, so it is the place to look when a count or a total further on does not match.
    if (!dlg->last().startsWith(QStringLiteral("Venda Finalizada")))
        qWarning() << "sale not recorded:" << dlg->texts();
    return CheckoutGlobais::iUltimaVenda;
}

// The month of the tests: sales of three customers, by two waiters, two of them deliveries; one sale before
// the period, one cancelled, one without goods or services, one whose goods and services cancel out.
struct Mes
{
    // Numbers of the sales. Several tests write them out as text ("000001", "000091"), so the
    // order of the calls in the constructor is part of the data: the six recorded sales take 1 to
    // 6 in a fresh database.
    int vendaServico, vendaAdicionais, entrega7, entrega1, cancelada, anterior, zerada, anulada;
    Mes()
    {
        // Goods 2 × 15 + 2,50 of add-on, service 20: items of 52,50. Adding 6,50 and taking off
        // 5,00 gives a total of 54,00.
        vendaServico = vende(QDate(2026, 12, 1), 12, 5, 4, {{10, 2, 15, {{30, 1}}}, {40, 1, 20}},
                             {QStringLiteral("6,50"), QStringLiteral("5,00")});
        // Two items and two add-ons, both with the first item.
        vendaAdicionais = vende(QDate(2026, 12, 3), 13, 5, 6, {{10, 1, 15, {{30, 1}, {31, 2}}}, {20, 1, 5}});
        // 30 + 2 × 5 = 40,00, less 2,00 of discount, plus the delivery fee of 4,00: a total of
        // 42,00. The next one makes 3 × 5 + 3 = 18,00.
        entrega7 = vende(QDate(2026, 12, 5), 901, 7, 6, {{10, 1, 30}, {20, 2, 5}},
                         {QString(), QStringLiteral("2,00"), QStringLiteral("4,00")});
        entrega1 = vende(QDate(2026, 12, 6), 902, 1, 4, {{20, 3, 5}},
                         {QString(), QString(), QStringLiteral("3,00")});
        // Recorded like a normal sale and then marked as cancelled straight in the table, with the
        // manager, date, reason and user that the cancelled reports print.
        cancelada = vende(QDate(2026, 12, 7), 14, 7, 4, {{10, 1, 40}});
        exec(
            QStringLiteral("UPDATE VENDAS SET STATUS = 'C', GERENTE_STATUS = 9, DATA_STATUS = '2026-12-08', "
                           "MOTIVO_CANCELAMENTO = 'CLIENTE DESISTIU DO PEDIDO', USUARIO_CANCELAMENTO = 'ANA' "
                           "WHERE CODIGO = %1")
                .arg(cancelada));
        // Lies outside the usual period and worth 15,00, it turns up only in the "ten years" case
        // of rangesAndPeriods.
        anterior = vende(QDate(2026, 11, 20), 15, 5, 4, {{10, 1, 15}});
        // What the back office may leave: no goods nor services, and goods and services that cancel out.
        zerada = 90;
        // Sale 91 has 10 of goods and -10 of services: each differs from 0, so the sale is listed,
        // but together they make 0. Sale 90 has 0 in both and must be left out.
        anulada = 91;
        exec(QStringLiteral("INSERT INTO VENDAS (CODIGO, DT_EMISSAO, COD_CLIENTE, VENDEDOR, ENTREGA, STATUS, "
                            "VLRTOT_PROD, VLRTOT_SERV, VLRTOT_NOTA, VLR_DESC, VLRENC_FIN, VLR_ENTREGA) "
                            "VALUES (90, '2026-12-09', 7, 6, 'SIM', 'N', 0, 0, 0, 0, 0, 0)"));
        exec(QStringLiteral("INSERT INTO VENDAS (CODIGO, DT_EMISSAO, COD_CLIENTE, VENDEDOR, ENTREGA, STATUS, "
                            "VLRTOT_PROD, VLRTOT_SERV, VLRTOT_NOTA, VLR_DESC, VLRENC_FIN, VLR_ENTREGA) "
                            "VALUES (91, '2026-12-10', 7, 6, 'SIM', 'N', 10, -10, 1, 0, 1, 1)"));
        // The last recorded sale left the clock in November.
        setAgora(QDateTime(kHoje, QTime(14, 0)));
    }
};

// The usual selection: 1 to 15 December 2026, the full code range, sales not cancelled. Dates and
// codes are given as text, in the form the selection windows show them.
TSelecaoVendas selecao(const QString &ini = QStringLiteral("01/12/26"),
                       const QString &fim = QStringLiteral("15/12/26"),
                       const QString &codIni = QStringLiteral("000001"),
                       const QString &codFim = QStringLiteral("999999"), bool cancelada = false)
{
    TSelecaoVendas s;
    s.sDataIni = ini;
    s.sDataFim = fim;
    s.sCodigoIni = codIni;
    s.sCodigoFim = codFim;
    s.bCancelada = cancelada;
    return s;
}

// The printed lines of a band: its texts grouped by page and height, each line left to right.
using Linhas = QList<QList<LaidItem>>;
// Groups by page first, so lines at the same height on two pages stay apart, and QMap hands them
// back from top to bottom. The height is compared exactly, so a text even slightly higher than its
// neighbours forms a line of its own. Blank texts are dropped: a position in a line is not a
// column number, and na() should be used to read a given column.
Linhas linhas(const ReportLayout &l, const QString &banda)
{
    Linhas out;
    for (const LaidPage &p : l.pages) {
        QMap<double, QList<LaidItem>> porAltura;
        for (const LaidItem &it : p.items)
            if (it.band == banda && it.kind == ReportElement::Text && !it.text.isEmpty())
                porAltura[it.rect.top()] << it;
        // Taken by value because the line is sorted in place. Items arrive in the order they were
        // laid out, which need not be left to right.
        for (QList<LaidItem> linha : porAltura) {
            std::sort(linha.begin(), linha.end(),
                      [](const LaidItem &a, const LaidItem &b) { return a.rect.left() < b.rect.left(); });
            out << linha;
        }
    }
    return out;
}
QStringList textos(const QList<LaidItem> &linha)
{
    QStringList t;
    for (const LaidItem &it : linha)
        t << it.text;
    return t;
}
// The text of a line in a column, empty when the column is blank there.
QString na(const QList<LaidItem> &linha, RelVendas::Coluna c)
{
    // A column is recognised by the left edge of its box, margin included, which holds for
    // right-aligned amounts too. The margin also keeps the values away from 0, where qFuzzyCompare
    // does not work.
    for (const LaidItem &it : linha)
        if (qFuzzyCompare(it.rect.left(), kMargem + c.x)) return it.text;
    return QString();
}
// For a column known only by its x. The second value of the column is not looked at by the other
// overload, so 0 will do.
QString na(const QList<LaidItem> &linha, double x)
{
    return na(linha, RelVendas::Coluna{x, 0});
}

// Formats an expected amount the way the reports print it: 1200 becomes "1.200,00".
QString dinheiro(double v)
{
    return FormatFloat(QStringLiteral(",##0.00"), v);
}
// An amount as printed ("-1.234,56"), in cents.
qlonglong centavos(QString texto)
{
    // Lets printed amounts be added exactly, with no floating-point error: "-11,00" becomes -1100.
    // The text must have two decimals. One that is not a number, a blank column included, gives a
    // value far from any real amount, so it cannot pass for 0.
    bool ok = false;
    const qlonglong c = texto.remove(u'.').remove(u',').toLongLong(&ok);
    return ok ? c : -999999999;
}
// SUM over no rows is NULL in SQL; COALESCE turns that into 0, which is what a report without
// sales has to print.
double soma(const QString &expr, const QString &onde)
{
    return scalar(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM VENDAS WHERE %2").arg(expr, onde))
        .toDouble();
}

// Empty when pdftotext cannot run or does not finish within 20 seconds, so the searches in the
// text then fail.
QString pdfTexto(const QString &arquivo)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    if (!p.waitForFinished(20000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Qt reports a focus widget only for an active window, so the tests that follow the focus have to
// wait for activation and not just for the window to appear.
bool mostra(QWidget &w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

class TstReports : public QObject
{
    Q_OBJECT

private slots:
    // Once for the whole run: the windows must be registered before a test can open them by name.
    void initTestCase() { registerReportsWindows(); }

    void init()
    {
        // Runs before each test and each data row, so sale numbers start at 1 again and a test may
        // change names, parameters or statuses freely. The database is opened first because
        // empresa() writes into it.
        TestDb::openFresh();
        setAgora(QDateTime(kHoje, QTime(14, 0)));
        empresa();
    }

    // Per customer, each sale with its items once and each add-on with its own item; sale, customer and
    // report sums as the database adds them up.
    void analyticByCustomer()
    {
        const Mes m;
        TRel_VendasCli r(selecao());
        const ReportLayout l = r.prepara();

        // The non-blank texts of the first page's header, in the order they were laid out, with
        // each value straight after its label.
        QStringList cabecalho;
        for (const LaidItem &it : l.pages[0].items)
            if (it.band == QLatin1String("cabecalho") && !it.text.isEmpty()) cabecalho << it.text;
        QCOMPARE(cabecalho.mid(0, 10),
                 (QStringList{QStringLiteral("Empresa Teste Ltda"), QStringLiteral("Data:"),
                              QStringLiteral("15/12/26"), QStringLiteral("Vendas Analítica por Cliente"),
                              QStringLiteral("Página:"), QStringLiteral("1"), QStringLiteral("Período"),
                              QStringLiteral("01/12/26 a 15/12/26"), QStringLiteral("Cliente"),
                              QStringLiteral("000001 a 999999")}));
        // With normal sales selected, neither the mark in the header nor the cancellation lines
        // may appear.
        QVERIFY(!l.texts().join(u'|').contains(QStringLiteral("Cancel")));

        QList<QStringList> clientes;
        for (const auto &linha : linhas(l, QStringLiteral("cliente")))
            clientes << textos(linha);
        // In order of customer code, printed with five digits. The name is the trade name in
        // FANTASIA ("BAR DO JOAO"), not NOME ("JOAO").
        QCOMPARE(
            clientes,
            (QList<QStringList>{
                {QStringLiteral("CLIENTE :"), QStringLiteral("00001"), QStringLiteral("CONSUMIDOR")},
                {QStringLiteral("CLIENTE :"), QStringLiteral("00005"), QStringLiteral("BAR DO JOAO")},
                {QStringLiteral("CLIENTE :"), QStringLiteral("00007"), QStringLiteral("MARIA LANCHES")}}));

        // Sales in the period only, not cancelled, with goods or services; the one whose shares divide by 0
        // prints all the same.
        QStringList vendas;
        // The band also prints lines without a sale number, such as the add-on titles, and those
        // are passed over.
        for (const auto &linha : linhas(l, QStringLiteral("venda")))
            if (!na(linha, RelVendas::kNrVenda).isEmpty()) vendas << na(linha, RelVendas::kNrVenda);
        // By customer first, then by sale: 4 belongs to customer 1, 1 and 2 to customer 5, 3 and
        // 91 to customer 7. Sale 5 is cancelled, 6 is from November and 90 has neither goods nor
        // services.
        QCOMPARE(vendas,
                 (QStringList{QStringLiteral("000004"), QStringLiteral("000001"), QStringLiteral("000002"),
                              QStringLiteral("000003"), QStringLiteral("000091")}));

        // The sale with two items and two add-ons of the first: the first item once with its first add-on,
        // its second add-on alone, the second item with none; each amount once.
        const Linhas detalhe = linhas(l, QStringLiteral("detalhe"));
        // Lines of sales 1, 2, 3 and 4; sale 91 has no items. On paper sale 4 comes first with one
        // line, then sale 1 with two, so the lines of sale 2 start at index 3.
        QCOMPARE(detalhe.size(), 2 + 3 + 2 + 1);
        const Linhas venda2 = detalhe.mid(3, 3);
        QCOMPARE(textos(venda2[0]),
                 (QStringList{QStringLiteral("000010"), QStringLiteral("PICANHA"), QStringLiteral("BACON"),
                              QStringLiteral("1,000"), QStringLiteral("1,000"), QStringLiteral("15,00"),
                              QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("15,00")}));
        // Just the name and quantity of the add-on. Repeating the item's code and amounts here
        // would make the item look sold twice.
        QCOMPARE(textos(venda2[1]), (QStringList{QStringLiteral("QUEIJO"), QStringLiteral("2,000")}));
        QCOMPARE(textos(venda2[2]).mid(0, 2),
                 (QStringList{QStringLiteral("000020"), QStringLiteral("REFRIGERANTE")}));
        QCOMPARE(na(venda2[2], 680), QStringLiteral("5,00"));
        // The items' amounts and their add-ons' (three at 2,50, which the report names without amounts) make
        // the sale's goods.
        QCOMPARE(FormatFloat(QStringLiteral("##,##0.00"), 15 + 5 + 3 * 2.5),
                 dinheiro(soma(QStringLiteral("VLRTOT_PROD"),
                               QStringLiteral("CODIGO = %1").arg(m.vendaAdicionais))));

        // Add-on titles only over a sale that has add-ons.
        const Linhas cabVendas = linhas(l, QStringLiteral("venda"));
        // Counts the lines holding the title; only sales 1 and 2 have add-ons.
        int comTitulo = 0;
        for (const auto &linha : cabVendas)
            comTitulo += textos(linha).contains(QStringLiteral("Adicional"));
        QCOMPARE(comTitulo, 2);

        // Sale footers, customer footers, report summary.
        const Linhas totVenda = linhas(l, QStringLiteral("totalVenda"));
        // One footer for each sale listed, in the same order as above, so index 1 is sale 1, the
        // one with a service charge and a discount.
        QCOMPARE(totVenda.size(), 5);
        QCOMPARE(
            na(totVenda[1], RelVendas::kTotalGeral),
            dinheiro(soma(QStringLiteral("VLRTOT_NOTA"), QStringLiteral("CODIGO = %1").arg(m.vendaServico))));
        QCOMPARE(na(totVenda[1], RelVendas::kDesconto), QStringLiteral("5,00"));
        // The surcharge column shows the service charge net of the discount: 6,50 - 5,00.
        QCOMPARE(na(totVenda[1], RelVendas::kAcrescimo), QStringLiteral("1,50"));
        // Restates in SQL what the report selects: the period, normal sales, and goods or services
        // other than 0. It must be kept in step with the report's own filter, or the sums below
        // compare different sets of sales.
        const QString periodo =
            QStringLiteral("DT_EMISSAO BETWEEN '2026-12-01' AND '2026-12-15' AND STATUS = 'N' "
                           "AND (VLRTOT_PROD <> 0 OR VLRTOT_SERV <> 0)");
        const Linhas totCliente = linhas(l, QStringLiteral("totalCliente"));
        QCOMPARE(totCliente.size(), 3);
        const QList<int> codigos{1, 5, 7};
        for (int i = 0; i < 3; ++i) {
            const QString onde = periodo + QStringLiteral(" AND COD_CLIENTE = %1").arg(codigos[i]);
            QCOMPARE(na(totCliente[i], RelVendas::kTotalGeral),
                     dinheiro(soma(QStringLiteral("VLRTOT_NOTA"), onde)));
            QCOMPARE(na(totCliente[i], RelVendas::kDesconto),
                     dinheiro(soma(QStringLiteral("VLR_DESC"), onde)));
            QCOMPARE(na(totCliente[i], RelVendas::kAcrescimo),
                     dinheiro(soma(QStringLiteral("VLRENC_FIN"), onde)));
            QCOMPARE(na(totCliente[i], RelVendas::kTotalProdutos),
                     dinheiro(soma(QStringLiteral("VLRTOT_PROD"), onde)));
        }
        // value(0) gives an empty line when the band is missing, so the comparisons below fail
        // instead of reading past the end.
        const QList<LaidItem> geral = linhas(l, QStringLiteral("totalGeral")).value(0);
        // The addition turns the column into a plain number, which selects the overload of na()
        // taking an x.
        QCOMPARE(na(geral, 0 + RelVendas::kVendedor.x), QStringLiteral("TOTAL GERAL"));
        QCOMPARE(na(geral, RelVendas::kTotalGeral), dinheiro(soma(QStringLiteral("VLRTOT_NOTA"), periodo)));
        QCOMPARE(na(geral, RelVendas::kDesconto), dinheiro(soma(QStringLiteral("VLR_DESC"), periodo)));
        QCOMPARE(na(geral, RelVendas::kAcrescimo), dinheiro(soma(QStringLiteral("VLRENC_FIN"), periodo)));
        QCOMPARE(na(geral, RelVendas::kTotalProdutos),
                 dinheiro(soma(QStringLiteral("VLRTOT_PROD"), periodo)));

        // A second layout (the preview printing) starts its sums again.
        const ReportLayout again = r.prepara();
        // The sums build up while the report is laid out. If they were not reset at the start of
        // prepara(), the second pass would print twice the totals.
        QCOMPARE(textos(linhas(again, QStringLiteral("totalGeral")).value(0)), textos(geral));
    }

    // One line per sale with its shares of goods and services; a sale whose goods and services add up to 0
    // has no shares (its divisions give 0), and the customer's and report's sums follow.
    void syntheticByCustomer()
    {
        const Mes m;
        TRel_VendasClisint r(selecao());
        const ReportLayout l = r.prepara();
        QVERIFY(l.texts().contains(QStringLiteral("Vendas Sintética por Cliente")));
        const Linhas detalhe = linhas(l, QStringLiteral("detalhe"));
        QCOMPARE(detalhe.size(), 5);

        // Expected sums, made of the shares already rounded per sale. Rounding only at the end
        // could differ by cents from the column printed.
        double prodGeral = 0, servGeral = 0;
        QHash<QString, QPair<double, double>> porCliente;
        // Reads the raw sales on its own, so the expected shares do not come from the report's
        // query.
        TQuery v(TestDb::module().ConnBrelvin);
        v.setSql(QStringLiteral("SELECT CODIGO, COD_CLIENTE, VLRTOT_PROD, VLRTOT_SERV, VLRENC_FIN, VLR_DESC, "
                                "VLRTOT_NOTA FROM VENDAS"));
        v.open();
        for (const auto &linha : detalhe) {
            // Moves the query to the sale printed on this line; toInt() drops the leading zeros of
            // "000091".
            QVERIFY(v.locate(QStringLiteral("CODIGO"), na(linha, RelVendas::kNrVenda).toInt()));
            // p already includes the services: 52,50 for sale 1, of which s is 20,00. For sale 91,
            // p = 10, s = -10 and e = 1, so services are -10 + 1 × -10 / 10 = -11. The test for p
            // == 0 avoids dividing by 0.
            const double p = v.field(QStringLiteral("VLRTOT_PROD")).asFloat(),
                         s = v.field(QStringLiteral("VLRTOT_SERV")).asFloat(),
                         e = v.field(QStringLiteral("VLRENC_FIN")).asFloat();
            // The service items and their part of what the bill adds to the items (net of the discount); the
            // goods the rest of the total.
            const double serv = std::round((s + (p == 0 ? 0 : e * s / p)) * 100) / 100;
            // Goods are what is left of the total, not a share computed and rounded by itself, so
            // the two columns add up to the cent.
            const double prod = v.field(QStringLiteral("VLRTOT_NOTA")).asFloat() - serv;
            QCOMPARE(na(linha, RelVendas::kTotalProdutos), dinheiro(prod));
            QCOMPARE(na(linha, RelVendas::kTotalServicos), dinheiro(serv));
            QCOMPARE(na(linha, RelVendas::kTotalGeral),
                     dinheiro(v.field(QStringLiteral("VLRTOT_NOTA")).asFloat()));
            // Checks the figures as printed, since that is what a reader would add up.
            QCOMPARE(centavos(na(linha, RelVendas::kTotalProdutos)) +
                         centavos(na(linha, RelVendas::kTotalServicos)),
                     centavos(na(linha, RelVendas::kTotalGeral)));
            prodGeral += prod;
            servGeral += serv;
            auto &c = porCliente[v.field(QStringLiteral("COD_CLIENTE")).asString()];
            c.first += prod;
            c.second += serv;
        }
        // The sale whose goods and services cancel out (as the back office left it): listed, its two parts
        // adding up to its total all the same.
        const auto anulada = detalhe.last();
        // The last line because customer 7 is the last customer and 91 the highest number. Its
        // total is 1,00, so the goods are 1 - (-11) = 12,00.
        QCOMPARE(na(anulada, RelVendas::kNrVenda), QStringLiteral("000091"));
        QCOMPARE(na(anulada, RelVendas::kTotalProdutos), QStringLiteral("12,00"));
        QCOMPARE(na(anulada, RelVendas::kTotalServicos), QStringLiteral("-11,00"));
        // The first sale: items 52,50 of which services 20,00; service charge 6,50 less the discount of 5,00
        // adds 1,50, of which the services take 20,00 / 52,50: services 20,57, goods 54,00 - 20,57.
        QCOMPARE(textos(detalhe[1]),
                 (QStringList{QStringLiteral("000001"), QStringLiteral("01/12/26"), QStringLiteral("CARLOS"),
                              QStringLiteral("1,50"), QStringLiteral("5,00"), QStringLiteral("54,00"),
                              QStringLiteral("33,43"), QStringLiteral("20,57")}));

        const Linhas totCliente = linhas(l, QStringLiteral("totalCliente"));
        QCOMPARE(totCliente.size(), 3);
        // Index 1 is customer 5, the second of the three in order of code.
        QCOMPARE(na(totCliente[1], RelVendas::kTotalProdutos),
                 dinheiro(porCliente[QStringLiteral("5")].first));
        QCOMPARE(na(totCliente[1], RelVendas::kTotalServicos),
                 dinheiro(porCliente[QStringLiteral("5")].second));
        const QList<LaidItem> geral = linhas(l, QStringLiteral("totalGeral")).value(0);
        const QString periodo =
            QStringLiteral("DT_EMISSAO BETWEEN '2026-12-01' AND '2026-12-15' AND STATUS = 'N' "
                           "AND (VLRTOT_PROD <> 0 OR VLRTOT_SERV <> 0)");
        QCOMPARE(na(geral, RelVendas::kTotalGeral), dinheiro(soma(QStringLiteral("VLRTOT_NOTA"), periodo)));
        QCOMPARE(na(geral, RelVendas::kTotalProdutos), dinheiro(prodGeral));
        QCOMPARE(na(geral, RelVendas::kTotalServicos), dinheiro(servGeral));
        // Despite its name this member holds the delivery fees of the sales listed: 3 + 4 + 1 = 8.
        QCOMPARE(r.vlr_serv1TotGeral, soma(QStringLiteral("VLR_ENTREGA"), periodo));
        // Goods and services add up to the total of every customer and of the report.
        for (const auto &t : totCliente + Linhas{geral})
            QCOMPARE(centavos(na(t, RelVendas::kTotalProdutos)) + centavos(na(t, RelVendas::kTotalServicos)),
                     centavos(na(t, RelVendas::kTotalGeral)));
    }

    // A month of sales with shares that do not divide evenly: the goods and services columns still add up to
    // the total, line by line and in the sums.
    void syntheticColumnsAddUpOverAMonth()
    {
        // The remainders vary quantity, service price, charge and discount from day to day, and
        // the customer alternates. On day 3 the items make 13,33 + 10,77 + 14,97 = 39,07 and the
        // charge less discount 0,24; the services take 10,77 + 0,24 × 10,77 / 39,07 = 10,84, and
        // the goods the remaining 28,47 of 39,31.
        for (int dia = 1; dia <= 28; ++dia)
            vende(QDate(2026, 11, dia), 20 + dia % 5, dia % 2 ? 5 : 7, 4,
                  {{10, double(1 + dia % 3), 13.33}, {40, 1, 7.77 + dia}, {20, 3, 4.99}},
                  {QStringLiteral("%1,37").arg(dia % 7), QStringLiteral("%1,13").arg(dia % 4)});
        TRel_VendasClisint r(selecao(QStringLiteral("01/11/26"), QStringLiteral("30/11/26")));
        const ReportLayout l = r.prepara();
        const Linhas detalhe = linhas(l, QStringLiteral("detalhe"));
        QCOMPARE(detalhe.size(), 28);
        // Sale lines, customer totals and the grand total go through the same check, because
        // rounding could part the columns at any of the three levels.
        for (const auto &t : detalhe + linhas(l, QStringLiteral("totalCliente")) +
                                 linhas(l, QStringLiteral("totalGeral")))
            QCOMPARE(centavos(na(t, RelVendas::kTotalProdutos)) + centavos(na(t, RelVendas::kTotalServicos)),
                     centavos(na(t, RelVendas::kTotalGeral)));
        const QList<LaidItem> geral = linhas(l, QStringLiteral("totalGeral")).value(0);
        // No condition on the status here: the database holds just these 28 sales, and none was
        // cancelled.
        QCOMPARE(na(geral, RelVendas::kTotalGeral),
                 dinheiro(soma(QStringLiteral("VLRTOT_NOTA"),
                               QStringLiteral("DT_EMISSAO BETWEEN '2026-11-01' AND '2026-11-30'"))));
    }

    // Only deliveries, per delivery person, each with its fee; the fee sums per person and in the summary.
    void deliveriesByDeliveryPerson()
    {
        const Mes m;
        TRel_VendasGarconTaxa r(selecao());
        const ReportLayout l = r.prepara();
        QVERIFY(l.texts().contains(QStringLiteral("Vendas Sintetica Por Entregas")));
        // The page header has several lines; the one with the column titles is recognised by
        // "Nt.Fiscal".
        QStringList colunas;
        for (const auto &linha : linhas(l, QStringLiteral("cabecalho")))
            if (textos(linha).contains(QStringLiteral("Nt.Fiscal"))) colunas = textos(linha);
        QCOMPARE(colunas, (QStringList{QStringLiteral("Nt.Fiscal"), QStringLiteral("Nr.Venda"),
                                       QStringLiteral("Emissão"), QStringLiteral("Tx. Entrega"),
                                       QStringLiteral("Acréscimo"), QStringLiteral("Desconto"),
                                       QStringLiteral("Total Geral"), QStringLiteral("Total Produtos"),
                                       QStringLiteral("Total Serviços")}));
        QVERIFY(l.texts().contains(QStringLiteral("Vendedor"))); // the code range's label
        QList<QStringList> grupos;
        for (const auto &linha : linhas(l, QStringLiteral("vendedor")))
            grupos << textos(linha);
        // The groups follow the seller's code. CARLOS has the delivery to the consumer, PEDRO sale
        // 3 and the one written by hand as 91.
        QCOMPARE(grupos,
                 (QList<QStringList>{
                     {QStringLiteral("VENDEDOR:"), QStringLiteral("00004"), QStringLiteral("CARLOS")},
                     {QStringLiteral("VENDEDOR:"), QStringLiteral("00006"), QStringLiteral("PEDRO")}}));
        const Linhas detalhe = linhas(l, QStringLiteral("detalhe"));
        QStringList vendas, taxas;
        // This report prints the delivery fee in the position where the other two have the seller,
        // hence kVendedor for the fees here and in the totals below.
        for (const auto &linha : detalhe) {
            vendas << na(linha, RelVendas::kNrVenda);
            taxas << na(linha, RelVendas::kVendedor);
        }
        QCOMPARE(vendas,
                 (QStringList{QStringLiteral("000004"), QStringLiteral("000003"), QStringLiteral("000091")}));
        QCOMPARE(taxas,
                 (QStringList{QStringLiteral("3,00"), QStringLiteral("4,00"), QStringLiteral("1,00")}));
        // Goods as sold, not spread.
        QCOMPARE(na(detalhe[1], RelVendas::kTotalProdutos), QStringLiteral("40,00"));

        const Linhas totais = linhas(l, QStringLiteral("totalVendedor"));
        QCOMPARE(totais.size(), 2);
        // The same selection as in the other reports with the deliveries picked out, so that it
        // matches the sales listed here.
        const QString entregas =
            QStringLiteral("DT_EMISSAO BETWEEN '2026-12-01' AND '2026-12-15' AND STATUS = 'N' "
                           "AND ENTREGA = 'SIM' AND (VLRTOT_PROD <> 0 OR VLRTOT_SERV <> 0)");
        // Index 1 is person 6, whose fees are 4,00 + 1,00.
        QCOMPARE(
            na(totais[1], RelVendas::kVendedor),
            dinheiro(soma(QStringLiteral("VLR_ENTREGA"), entregas + QStringLiteral(" AND VENDEDOR = 6"))));
        QCOMPARE(
            na(totais[1], RelVendas::kTotalGeral),
            dinheiro(soma(QStringLiteral("VLRTOT_NOTA"), entregas + QStringLiteral(" AND VENDEDOR = 6"))));
        const QList<LaidItem> geral = linhas(l, QStringLiteral("totalGeral")).value(0);
        // 3,00 + 4,00 + 1,00. The amount is written out here and then compared with the database,
        // so a mistake in the SQL condition cannot hide one in the report.
        QCOMPARE(na(geral, RelVendas::kVendedor), QStringLiteral("8,00"));
        QCOMPARE(na(geral, RelVendas::kVendedor), dinheiro(soma(QStringLiteral("VLR_ENTREGA"), entregas)));
        QCOMPARE(na(geral, RelVendas::kTotalProdutos),
                 dinheiro(soma(QStringLiteral("VLRTOT_PROD"), entregas)));
        QCOMPARE(na(geral, RelVendas::kDesconto), dinheiro(soma(QStringLiteral("VLR_DESC"), entregas)));
    }

    // "Cancelada" lists the cancelled sales alone, with the cancellation data and the mark in the header.
    void cancelledSalesWithTheirData_data()
    {
        // "tipo" picks the report, 0 analytic, 1 synthetic, 2 deliveries, as in the other tests
        // driven by data. "banda" is the band where that report prints the sale number and the
        // cancellation lines.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("marca");
        QTest::addColumn<QString>("banda");
        // The mark must match to the character, and the analytic report's has a different ending,
        // double space included.
        QTest::newRow("analytic") << 0 << QStringLiteral("( Vendas Canceladas )  - OK")
                                  << QStringLiteral("venda");
        QTest::newRow("synthetic") << 1 << QStringLiteral("( Vendas Canceladas )")
                                   << QStringLiteral("detalhe");
        QTest::newRow("deliveries") << 2 << QStringLiteral("( Vendas Canceladas )")
                                    << QStringLiteral("detalhe");
    }
    void cancelledSalesWithTheirData()
    {
        QFETCH(int, tipo);
        QFETCH(QString, marca);
        QFETCH(QString, banda);
        const Mes m;
        // A cancelled delivery too, so that the delivery report has one.
        exec(
            QStringLiteral("UPDATE VENDAS SET STATUS = 'C', GERENTE_STATUS = 9, DATA_STATUS = '2026-12-08', "
                           "MOTIVO_CANCELAMENTO = 'CLIENTE DESISTIU DO PEDIDO', USUARIO_CANCELAMENTO = 'ANA' "
                           "WHERE CODIGO = %1")
                .arg(m.entrega1));
        // Held through the common base class, so the checks below are the same for the three
        // reports. A "tipo" other than 0, 1 or 2 would leave the pointer null.
        std::unique_ptr<TRelVendas> r;
        const TSelecaoVendas s = selecao(QStringLiteral("01/12/26"), QStringLiteral("15/12/26"),
                                         QStringLiteral("000001"), QStringLiteral("999999"), true);
        if (tipo == 0) r = std::make_unique<TRel_VendasCli>(s);
        if (tipo == 1) r = std::make_unique<TRel_VendasClisint>(s);
        if (tipo == 2) r = std::make_unique<TRel_VendasGarconTaxa>(s);
        const ReportLayout l = r->prepara();
        QVERIFY(l.texts().contains(marca));
        const Linhas ls = linhas(l, banda);
        QStringList vendas;
        for (const auto &linha : ls)
            if (!na(linha, RelVendas::kNrVenda).isEmpty()) vendas << na(linha, RelVendas::kNrVenda);
        const QString cancelada = FormatFloat(QStringLiteral("000000"), m.cancelada),
                      entrega = FormatFloat(QStringLiteral("000000"), m.entrega1);
        // The delivery belongs to customer 1 and comes before the other cancelled sale, of
        // customer 7. The delivery report must leave out the second, which was made at a table.
        QCOMPARE(vendas, tipo == 2 ? QStringList{entrega} : (QStringList{entrega, cancelada}));
        QStringList dados;
        // Joined with a bar, a whole printed line can be compared at once, labels and values
        // together and in order.
        for (const auto &linha : ls)
            dados << textos(linha).join(u'|');
        QVERIFY(dados.contains(QStringLiteral("Dados do Cancelamento")));
        QVERIFY(dados.contains(
            QStringLiteral("Data Cancel|08/12/26|Gerente Cancel|009|GERENTE GERAL|Usuario Cancel|ANA")));
        QVERIFY(dados.contains(QStringLiteral("Motivo Cancel|CLIENTE DESISTIU DO PEDIDO")));
        // Without this the loop below would pass on an empty result.
        QCOMPARE(r->Query1.recordCount() > 0, true);
        for (int i = 0; i < r->Query1.recordCount(); ++i)
            QCOMPARE(r->Query1.value(i, QStringLiteral("STATUS")).toString(), QStringLiteral("C"));
    }

    // The code range and the period select the rows; a period without sales is an empty report with zero
    // totals; ten years are one report.
    void rangesAndPeriods_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("fim");
        QTest::addColumn<QString>("codIni");
        QTest::addColumn<QString>("codFim");
        QTest::addColumn<QStringList>("vendas");
        QTest::addColumn<QString>("total");
        // Builds the list of expected sale numbers from plain literals. The numbers are in printed
        // order, so a row checks the sorting as well as the selection.
        const auto l = [](std::initializer_list<const char *> v) {
            QStringList r;
            for (const char *s : v)
                r << QString::fromLatin1(s);
            return r;
        };
        // 54,00 + 27,50.
        QTest::newRow("customer 5") << 1 << "01/12/26"
                                    << "15/12/26"
                                    << "000005"
                                    << "000005" << l({"000001", "000002"}) << "81,50";
        // 42,00 + 1,00. There is no customer 6, so the range may begin at a code that does not
        // exist.
        QTest::newRow("customers 6 to 7") << 1 << "01/12/26"
                                          << "15/12/26"
                                          << "000006"
                                          << "000007" << l({"000003", "000091"}) << "43,00";
        // Both ends of the period count: the sales are of the 3rd and the 5th. 27,50 + 42,00.
        QTest::newRow("3rd to 5th") << 1 << "03/12/26"
                                    << "05/12/26"
                                    << "000001"
                                    << "999999" << l({"000002", "000003"}) << "69,50";
        QTest::newRow("one day") << 0 << "06/12/26"
                                 << "06/12/26"
                                 << "000001"
                                 << "999999" << l({"000004"}) << "18,00";
        // Sale 6, of November, comes before 1 and 2 of the same customer: within a customer the
        // date goes before the number. Its 15,00 brings the total to 157,50.
        QTest::newRow("ten years") << 1 << "01/01/20"
                                   << "31/12/29"
                                   << "000001"
                                   << "999999"
                                   << l({"000004", "000006", "000001", "000002", "000003", "000091"})
                                   << "157,50";
        // Selects nothing; the report must still have its page, its header and a total of 0,00.
        QTest::newRow("no sale") << 1 << "01/01/25"
                                 << "31/01/25"
                                 << "000001"
                                 << "999999" << QStringList() << "0,00";
        // In the delivery report the code range applies to the delivery person, not to the
        // customer.
        QTest::newRow("delivery person 4") << 2 << "01/12/26"
                                           << "15/12/26"
                                           << "000004"
                                           << "000004" << l({"000004"}) << "18,00";
        // Ends on the 4th, the day before the first delivery.
        QTest::newRow("no delivery") << 2 << "01/12/26"
                                     << "04/12/26"
                                     << "000001"
                                     << "999999" << QStringList() << "0,00";
    }
    void rangesAndPeriods()
    {
        QFETCH(int, tipo);
        QFETCH(QString, ini);
        QFETCH(QString, fim);
        QFETCH(QString, codIni);
        QFETCH(QString, codFim);
        QFETCH(QStringList, vendas);
        QFETCH(QString, total);
        const Mes m;
        std::unique_ptr<TRelVendas> r;
        const TSelecaoVendas s = selecao(ini, fim, codIni, codFim);
        if (tipo == 0) r = std::make_unique<TRel_VendasCli>(s);
        if (tipo == 1) r = std::make_unique<TRel_VendasClisint>(s);
        if (tipo == 2) r = std::make_unique<TRel_VendasGarconTaxa>(s);
        const ReportLayout l = r->prepara();
        QStringList vistas;
        // The analytic report has the sale number on the line that heads the sale; the other two
        // have one detail line per sale.
        for (const auto &linha : linhas(l, tipo == 0 ? QStringLiteral("venda") : QStringLiteral("detalhe")))
            if (!na(linha, RelVendas::kNrVenda).isEmpty()) vistas << na(linha, RelVendas::kNrVenda);
        QCOMPARE(vistas, vendas);
        QCOMPARE(l.pages.size(), 1);
        // The header repeats the selection just as it was given.
        QVERIFY(l.texts().contains(ini + QStringLiteral(" a ") + fim));
        QVERIFY(l.texts().contains(codIni + QStringLiteral(" a ") + codFim));
        QCOMPARE(na(linhas(l, QStringLiteral("totalGeral")).value(0), RelVendas::kTotalGeral), total);
    }

    // Names longer than their column print whole, going on under themselves, in every report.
    void longNamesPrintWhole_data()
    {
        // "sql" renames one record whose name the report prints, with %1 standing for the new
        // name, which goes in unescaped and so must not contain an apostrophe.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("nome");
        const QString vendedor = QStringLiteral("RODRIGO SANTOS (ENTREGADOR DA NOITE)");
        QTest::newRow("analytic, product")
            << 0 << "UPDATE ACADPROD SET NOME = '%1' WHERE CODIGO = 10"
            << "PICANHA NA CHAPA COM MANDIOCA FRITA E VINAGRETE DA CASA";
        QTest::newRow("analytic, seller") << 0 << "UPDATE ACADVEND SET NOME = '%1' WHERE CODIGO = 4" << vendedor;
        QTest::newRow("synthetic, seller") << 1 << "UPDATE ACADVEND SET NOME = '%1' WHERE CODIGO = 4" << vendedor;
        // Changes FANTASIA because that is the customer name on the report.
        QTest::newRow("synthetic, customer")
            << 1 << "UPDATE ACADCLIE SET FANTASIA = '%1' WHERE CODIGO = 5"
            << "BAR E RESTAURANTE DO JOAO DA ESQUINA DO MERCADO MUNICIPAL DE SAO PAULO CENTRO HISTORICO";
        QTest::newRow("deliveries, delivery person")
            << 2 << "UPDATE ACADVEND SET NOME = '%1' WHERE CODIGO = 6"
            << "PEDRO HENRIQUE DE ALBUQUERQUE CAVALCANTI (MOTOBOY DO FIM DE SEMANA)";
    }
    void longNamesPrintWhole()
    {
        QFETCH(int, tipo);
        QFETCH(QString, sql);
        QFETCH(QString, nome);
        const Mes m;
        // After the sales have been recorded: the reports print the name as it stands in its table
        // now.
        exec(sql.arg(nome));
        std::unique_ptr<TRelVendas> r;
        if (tipo == 0) r = std::make_unique<TRel_VendasCli>(selecao());
        if (tipo == 1) r = std::make_unique<TRel_VendasClisint>(selecao());
        if (tipo == 2) r = std::make_unique<TRel_VendasGarconTaxa>(selecao());
        // The layout keeps a wrapped name as a single text, so it can be looked for whole. Whether
        // it really fits on paper is checked on the PDF below.
        QVERIFY(r->prepara().texts().contains(nome));
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("vendas.pdf"));
        QString erro;
        QVERIFY2(r->salvaPdf(arquivo, &erro), qPrintable(erro));
        // On paper the words of the name, each whole, in their order (the name's lines may sit among other
        // columns' text).
        const QStringList palavras = pdfTexto(arquivo).split(QRegularExpression(QStringLiteral("\\s+")));
        // Where the next search starts. It moves past each word found, so the words must come in
        // order, and a repeated one such as "DO" needs an occurrence of its own.
        qsizetype de = 0;
        for (const QString &p : nome.split(u' ')) {
            const qsizetype achada = palavras.indexOf(p, de);
            QVERIFY2(achada >= 0, qPrintable(p));
            de = achada + 1;
        }
    }

    // What the user reads on paper: the preview's pages as a PDF file, and a printer chosen by name.
    void pdfAndNamedPrinter()
    {
        const Mes m;
        QTemporaryDir dir;
        TRel_VendasCli r(selecao());
        QString erro;
        const QString arquivo = dir.filePath(QStringLiteral("vendas.pdf"));
        QVERIFY(r.salvaPdf(arquivo, &erro));
        const QString pdf = pdfTexto(arquivo);
        // Literals with accents, so they are read as UTF-8. The text is also passed as the failure
        // message, to tell which one is missing.
        for (const char *t : {"Empresa Teste Ltda",
                              "Vendas Analítica por Cliente",
                              "Data:",
                              "Página:",
                              "Período",
                              "01/12/26 a 15/12/26",
                              "000001 a 999999",
                              "Nt.Fiscal",
                              "Nr.Venda",
                              "Emissão",
                              "Total Geral",
                              "Total Produtos",
                              "Total Serviços",
                              "Vendedor",
                              "Acréscimo",
                              "Desconto",
                              "CLIENTE :",
                              "BAR DO JOAO",
                              "Descrição do Produto",
                              "Qtde adici.",
                              "Vlr. Unitário",
                              "Total da Venda",
                              "Total do Cliente",
                              "TOTAL GERAL",
                              "QUEIJO"})
            QVERIFY2(pdf.contains(QString::fromUtf8(t)), t);
        const QString periodo =
            QStringLiteral("DT_EMISSAO BETWEEN '2026-12-01' AND '2026-12-15' AND STATUS = 'N' "
                           "AND (VLRTOT_PROD <> 0 OR VLRTOT_SERV <> 0)");
        // The grand total worked out by the database must be readable in the file too, thousands
        // separator included.
        QVERIFY(pdf.contains(dinheiro(soma(QStringLiteral("VLRTOT_NOTA"), periodo))));

        // Owned by the scope on the next line; the pointer is kept for looking at the jobs.
        auto *impressoras = new PdfFilePrinters(dir.path(), {QStringLiteral("ESCRITORIO")});
        ScopedPrinterDevices escopo{std::unique_ptr<PrinterDevices>(impressoras)};
        TRel_VendasGarconTaxa e(selecao());
        QVERIFY(e.imprime(QStringLiteral("ESCRITORIO"), &erro));
        QCOMPARE(impressoras->jobs.size(), 1);
        const QString impresso = pdfTexto(impressoras->jobs[0].file);
        QVERIFY(impresso.contains(QStringLiteral("Vendas Sintetica Por Entregas")));
        QVERIFY(impresso.contains(QStringLiteral("Tx. Entrega")));
        // Not among the names given to the substitute devices, so the report must refuse, naming
        // the printer.
        QVERIFY(!e.imprime(QStringLiteral("COZINHA"), &erro));
        QCOMPARE(erro, QStringLiteral("Não foi possível imprimir na impressora \"COZINHA\"."));
    }

    // A long report breaks into pages, each with its header and page number and the signature at the foot.
    void pagesCarryHeaderAndFooter()
    {
        // The 120 sales below are inserted straight into the table, without the checkout, and name
        // seller 1.
        exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (1, 'BALCAO')"));
        for (int i = 1; i <= 120; ++i)
            exec(QStringLiteral(
                     "INSERT INTO VENDAS (CODIGO, DT_EMISSAO, COD_CLIENTE, VENDEDOR, ENTREGA, STATUS, "
                     "VLRTOT_PROD, VLRTOT_SERV, VLRTOT_NOTA, VLR_DESC, VLRENC_FIN, VLR_ENTREGA) "
                     "VALUES (%1, '2026-12-02', %2, 1, 'NAO', 'N', 10, 0, 10, 0, 0, 0)")
                     .arg(i)
                     .arg(i % 2 ? 5 : 7));
        TRel_VendasClisint r(selecao());
        const ReportLayout l = r.prepara();
        // A lower limit, not an exact count, so small changes in line height do not break the
        // test.
        QVERIFY(l.pages.size() >= 3);
        for (int p = 0; p < l.pages.size(); ++p) {
            QStringList t;
            for (const LaidItem &it : l.pages[p].items)
                t << it.text;
            QVERIFY(t.contains(QStringLiteral("Vendas Sintética por Cliente")));
            // The page number is laid out right after its label, so it is the next text in the
            // list.
            QCOMPARE(t.at(t.indexOf(QStringLiteral("Página:")) + 1), QString::number(p + 1));
            // The signature has to be the last text of the page, below the rows.
            QVERIFY(t.last().startsWith(QStringLiteral("Vorn Brelvin")));
        }
        // 120 sales of 10,00, spread over the pages and counted once each.
        QCOMPARE(na(linhas(l, QStringLiteral("totalGeral")).value(0), RelVendas::kTotalGeral),
                 QStringLiteral("1.200,00"));
    }

    void windowsOpenByName()
    {
        QVERIFY(WindowOpener::has(QStringLiteral("TfrmSelr_vendclie")));
        QVERIFY(WindowOpener::has(QStringLiteral("TFrmVendasPorTaxa")));
        bool visto = false;
        // Arranged before open(), which does not return until the window has closed. F1 leaves the
        // window without generating a report, hence the Rejected below.
        quandoModal([&visto](QWidget *w) {
            visto = w->windowTitle() == QStringLiteral("Relatorio das Entregas");
            QTest::keyClick(w, Qt::Key_F1);
        });
        QCOMPARE(WindowOpener::open(QStringLiteral("TFrmVendasPorTaxa"), nullptr), int(QDialog::Rejected));
        QVERIFY(visto);
    }

    // Both selection windows open on the business day: after midnight, before the closing hour, the night's
    // sales are still the day before's.
    void selectionOpensOnTheBusinessDay_data()
    {
        // The closing hour is set to 04:00 by the test. The closing minute itself still belongs to
        // the night before; the new day begins at 04:01.
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QString>("dia");
        QTest::newRow("afternoon") << QTime(14, 0) << "15/12/26";
        QTest::newRow("just after midnight") << QTime(0, 40) << "14/12/26";
        QTest::newRow("a minute before closing") << QTime(3, 59) << "14/12/26";
        QTest::newRow("the closing minute") << QTime(4, 0) << "14/12/26";
        QTest::newRow("a minute after closing") << QTime(4, 1) << "15/12/26";
    }
    void selectionOpensOnTheBusinessDay()
    {
        QFETCH(QTime, hora);
        QFETCH(QString, dia);
        exec(QStringLiteral("UPDATE PARAMETRO3 SET HR_FECHACX = '04:00:00' WHERE CODIGO = 1"));
        // The clock and the closing hour have to be set before the windows are created, because
        // the dates are read below without showing them.
        setAgora(QDateTime(kHoje, hora));
        TfrmSelr_vendclie c;
        TFrmVendasPorTaxa e;
        // Goes through the common base class, since both windows have the same two date editors.
        for (const TfrmSelecaoVendas *w : QList<TfrmSelecaoVendas *>{&c, &e}) {
            QCOMPARE(w->MaskEdit1->text(), dia);
            QCOMPARE(w->MaskEdit2->text(), dia);
        }
    }

    // The selection windows as they open, and the report each choice creates.
    void selectionStartsWithTodayAndAllCodes()
    {
        TfrmSelr_vendclie c;
        QCOMPARE(c.windowTitle(), QStringLiteral("Relatorio de Vendas Por Cliente"));
        QCOMPARE(c.MaskEdit1->text(), QStringLiteral("15/12/26"));
        QCOMPARE(c.MaskEdit2->text(), QStringLiteral("15/12/26"));
        QCOMPARE(c.Edit_codigoI->text(), QStringLiteral("000001"));
        QCOMPARE(c.Edit_codigoF->text(), QStringLiteral("999999"));
        // The first choice in both groups: the report with products, of normal sales.
        QCOMPARE(c.RadioGroup1->itemIndex(), 0);
        QCOMPARE(c.RadioGroup2->itemIndex(), 0);
        QCOMPARE(c.RadioGroup2->caixa->title(), QStringLiteral("Tipo de Venda"));
        QStringList itens;
        for (QRadioButton *b : c.RadioGroup1->caixa->findChildren<QRadioButton *>())
            itens << b->text();
        QCOMPARE(itens, (QStringList{QStringLiteral("Emite os Produtos das Vendas"),
                                     QStringLiteral("Não emite os Produtos")}));
        // Only the class of the report is checked; the temporary object lives until the end of the
        // statement.
        QVERIFY(dynamic_cast<TRel_VendasCli *>(c.criaRelatorio().get()));
        // The first group decides between the analytic and synthetic report, the second asks for
        // cancelled sales. The two are independent, so changing both covers them in one go.
        c.RadioGroup1->setItemIndex(1);
        c.RadioGroup2->setItemIndex(1);
        auto sint = c.criaRelatorio();
        QVERIFY(dynamic_cast<TRel_VendasClisint *>(sint.get()));
        QVERIFY(sint->Selecao.bCancelada);

        TFrmVendasPorTaxa e;
        QCOMPARE(e.windowTitle(), QStringLiteral("Relatorio das Entregas"));
        itens.clear();
        for (QRadioButton *b : e.RadioGroup1->caixa->findChildren<QRadioButton *>())
            itens << b->text();
        // The delivery window offers a single kind of report, without the products.
        QCOMPARE(itens, QStringList{QStringLiteral("Não emite os Produtos")});
        QVERIFY(dynamic_cast<TRel_VendasGarconTaxa *>(e.criaRelatorio().get()));
    }

    // Codes are digits rewritten as six; dates must be real and in order; codes in order. Each refusal
    // tells the user and brings the focus back.
    void badInputIsRefusedOnLeaving_data()
    {
        // "campo" is the object name of the editor, "texto" what is typed, "mensagem" the refusal
        // expected, empty when the input is accepted, and "fica" the text left in the editor.
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("fica");
        QTest::newRow("code digits") << "Edit_codigoI"
                                     << "12" << QString() << "000012";
        // The editor ignores the letters, so 12 is left and is then filled up to six digits.
        QTest::newRow("letters are not typed") << "Edit_codigoI"
                                               << "a1b2" << QString() << "000012";
        // 0 is below the initial code, 000001 on opening. The code is rewritten with six digits
        // even though it is refused.
        QTest::newRow("final code below") << "Edit_codigoF"
                                          << "0"
                                          << "Código Final deve ser maior ou igual ao Inicial"
                                          << "000000";
        // Only digits are typed; the editor's mask supplies the slashes.
        QTest::newRow("no such day") << "MaskEdit1"
                                     << "310226"
                                     << "Data Inválida"
                                     << "31/02/26";
        QTest::newRow("blank date") << "MaskEdit1"
                                    << ""
                                    << "Data Inválida"
                                    << "//";
        QTest::newRow("half a date") << "MaskEdit2"
                                     << "1212"
                                     << "Data Inválida"
                                     << "12/12/";
        // One day before the initial date, which opens as 15/12/26. The next row shows that an
        // equal date is accepted, whatever the wording of the message.
        QTest::newRow("final date before") << "MaskEdit2"
                                           << "141226"
                                           << "Data Final deve ser Maior que Data Inicial"
                                           << "14/12/26";
        QTest::newRow("same day") << "MaskEdit2"
                                  << "151226" << QString() << "15/12/26";
    }
    void badInputIsRefusedOnLeaving()
    {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, mensagem);
        QFETCH(QString, fica);
        ScopedRecordingDialogs rec;
        TfrmSelr_vendclie w;
        // The checks depend on the focus, so the window must be active.
        QVERIFY(mostra(w));
        auto *e = w.findChild<QLineEdit *>(campo);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        // In an editor with a mask the digits go in at the cursor, so it has to be at the first
        // position after the clearing.
        e->setCursorPosition(0);
        QTest::keyClicks(e, texto);
        // Return moves on to the next field, and leaving the editor is what sets off the check.
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(e->text(), fica);
        // Exactly one message, or none at all: a second one from the focus coming back would fail
        // here.
        QCOMPARE(rec->texts(), mensagem.isEmpty() ? QStringList() : QStringList{mensagem});
        if (!mensagem.isEmpty()) {
            // Waits, as the focus may come back through the event loop and not during the key
            // press.
            QTRY_COMPARE(QApplication::focusWidget(), e);
            // Pressing "Gerar" with the mouse checks again and shows nothing else.
            rec->clear();
            // Counts the dialogs that open although the input is bad. The timer also runs inside a
            // dialog's own event loop and rejects it, so a preview opened by mistake makes the
            // test fail and not hang.
            int aberto = 0;
            QTimer vigia;
            connect(&vigia, &QTimer::timeout, [&aberto] {
                if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                    ++aberto;
                    d->reject();
                }
            });
            vigia.start(5);
            w.btnGerarClick();
            vigia.stop();
            // The list was cleared above, so this is the message of the second check alone, shown
            // once.
            QCOMPARE(rec->texts(), QStringList{mensagem});
            QCOMPARE(aberto, 0);
            QTRY_COMPARE(QApplication::focusWidget(), e);
        } else {
            QTRY_VERIFY(QApplication::focusWidget() != e);
        }
    }

    // A text that is not a number (pasted in) becomes 0.
    void pastedTextBecomesZero()
    {
        TFrmVendasPorTaxa w;
        // setText() bypasses the filter on typed characters, as this case needs. The exit handler
        // is then called directly, so the window need not be shown.
        w.Edit_codigoI->setText(QStringLiteral("abc"));
        w.Edit_codigoIExit();
        QCOMPARE(w.Edit_codigoI->text(), QStringLiteral("000000"));
    }

    // F3 in a code editor: the customer or waiter list, and the chosen code in the editor.
    void f3PicksTheCode_data()
    {
        QTest::addColumn<bool>("entregas");
        QTest::newRow("customers") << false;
        QTest::newRow("delivery persons") << true;
    }
    void f3PicksTheCode()
    {
        QFETCH(bool, entregas);
        const QString lista = entregas ? QStringLiteral("TfrmConsGarcon") : QStringLiteral("TfrmConsCliente");
        QStringList abertas;
        // Stands in for the list window: when the window of that name is asked for, this function
        // answers in its place, noting the call and giving back code 37 as if the user had picked
        // it.
        ScopedWindowOverride over(lista, [&](QWidget *, const QVariantMap &, QVariantMap *saida) {
            abertas << lista;
            saida->insert(QStringLiteral("CODIGO"), 37);
            return int(QDialog::Accepted);
        });
        std::unique_ptr<TfrmSelecaoVendas> w;
        if (entregas)
            w = std::make_unique<TFrmVendasPorTaxa>();
        else
            w = std::make_unique<TfrmSelr_vendclie>();
        QVERIFY(mostra(*w));
        w->Edit_codigoF->setFocus();
        QTest::keyClick(w->Edit_codigoF, Qt::Key_F3);
        QCOMPARE(abertas, QStringList{lista});
        // The picked code is written with six digits, like a typed one.
        QCOMPARE(w->Edit_codigoF->text(), QStringLiteral("000037"));
        // Not in a date.
        w->MaskEdit1->setFocus();
        QTest::keyClick(w->MaskEdit1, Qt::Key_F3);
        // Still the one call from the code editor.
        QCOMPARE(abertas.size(), 1);
    }

    // Enter walks the fields; leaving "Tipo de Venda" lands on "Gerar", whose Enter previews the report.
    void keyboardWalksToGerar()
    {
        ScopedRecordingDialogs rec;
        TfrmSelr_vendclie w;
        QVERIFY(mostra(w));
        QCOMPARE(QApplication::focusWidget(), w.MaskEdit1);
        // Focus is awaited before each key, so Return is sent to the field the walk has really
        // reached.
        for (QLineEdit *e : {w.MaskEdit1, w.MaskEdit2, w.Edit_codigoI, w.Edit_codigoF}) {
            QTRY_COMPARE(QApplication::focusWidget(), e);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        // The focus is on a radio button inside the group, so the test asks whether the group
        // contains it.
        QTRY_VERIFY(w.RadioGroup1->contem(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(w.RadioGroup2->contem(QApplication::focusWidget()));
        // Back and forth: Esc goes back, and leaving the sale kind by any way lands on "Gerar".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), w.btnGerar);
        QString titulo;
        // Arranged before the key press, because the preview is modal and the click does not
        // return while it is open.
        quandoModal([&titulo](QWidget *d) {
            titulo = d->windowTitle();
            QVERIFY(qobject_cast<ReportPreview *>(d));
        });
        QTest::keyClick(w.btnGerar, Qt::Key_Return);
        QCOMPARE(titulo, QStringLiteral("Vendas Analítica por Cliente"));
        // The walk with the values proposed on opening must not set off a refusal.
        QVERIFY(rec->texts().isEmpty());
    }
};

QTEST_MAIN(TstReports)
#include "tst_reports.moc"
