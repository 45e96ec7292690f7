/*
 * Checks the sales receipt from its text lines down to the bytes in a printer file. A sale built
 * in memory by venda() and the same sale stored by vendaNoBanco() must both give the lines of
 * kCopia, so one expected receipt serves the line tests, the database read and the print window.
 * Expected lines pass through copias() for further copies and bytesDe() for the printer commands
 * before they are compared with the file used as the printer port. initTestCase() registers the
 * windows and fixes the clock first; init() then gives each test a fresh database and removes the
 * old output file.
 */
#include "checkoutglobais.h"
#include "checkoutwindows.h"
#include "clock.h"
#include "cupomvenda.h"
#include "modal.h"
#include "receiptprinter.h"
#include "recordingdialogs.h"
#include "testdb.h"
#include "untEmite_CUPOM_PARCELAS.h"
#include "untFinalizarMesa.h"
#include "untImpressorasFD.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTableView>
#include <QtTest>

using CupomVenda::TDados;
using TestDb::exec;

// The after-sale menu as far as the receipt window knows it: the window it was opened from.
class Tmenu_venda_geral : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;
};

namespace {

// Date of the sale, of its payment and of the fixed clock. The expected lines spell it out as
// 15/12/26, and the due date 30 days later as 14/01/27, so a change here means changing those
// texts too.
const QDate kHoje(2026, 12, 15);
const QString S = QStringLiteral(" --------------------------------------");

// The sale of the golden receipt below: two items, paid in cash.
TDados venda()
{
    // The nested structures are filled by position, so reordering their fields could mix up values
    // of the same type. The amounts agree with one another: 2 x 15,50 = 31,00 and 1,5 x 5,00 =
    // 7,50 make 38,50, and 50,00 paid leaves 11,50 change.
    TDados d;
    d.Empresa = {QStringLiteral("Restaurante Bom Sabor"),
                 QStringLiteral("Rua das Flores, 100"),
                 QStringLiteral("Centro"),
                 QStringLiteral("SP"),
                 QStringLiteral("Sao Paulo"),
                 QStringLiteral("01000-000"),
                 QStringLiteral("(11) 3333-4444")};
    d.iCodCliente = 25;
    d.sNomeCliente = QStringLiteral("MARIA DA SILVA");
    d.dData = kHoje;
    d.iCodigo = 123;
    d.iLancto = 77;
    d.iVendedor = 3;
    d.sNomeVend = QStringLiteral("JOAO");
    d.Itens = {{42, QStringLiteral("X-BURGUER ESPECIAL"), 2, QStringLiteral("UN"), 15.5, 31.0, 0},
               {7, QStringLiteral("REFRIGERANTE LATA"), 1.5, QStringLiteral("LT"), 5, 7.5, 0}};
    d.rVlrTotProd = 38.5;
    d.rVlrTotNota = 38.5;
    d.rVlrPago = 50;
    d.rTroco = 11.5;
    d.Parcelas = {{QStringLiteral("DINHEIRO"), 50, kHoje, QStringLiteral("PAGA")}};
    // The delivery data is already in the form to be printed, with the code padded to five digits
    // and the names in capitals.
    d.Entrega = {QStringLiteral("00025"),     QStringLiteral("MARIA DA SILVA"),
                 QStringLiteral("RUA A, 10"), QStringLiteral("JARDINS"),
                 QStringLiteral("SP"),        QStringLiteral("SAO PAULO"),
                 QStringLiteral("01400-000"), QStringLiteral("11 99999-0000")};
    d.sHora = QStringLiteral("14:05");
    return d;
}

const QStringList kCopia{
    "</zera>",
    "<n> Restaurante Bom Sabor",
    "</fn> Rua das Flores, 100",
    " Centro     SP",
    " Sao Paulo     01000-000",
    " (11) 3333-4444",
    S,
    " CLIENTE : 25 - MARIA DA SILVA",
    S,
    " * * *  NAO VALE COMO CUPOM FISCAL  * * *",
    " Data: 15/12/26 Venda: 123 Lancto: 77",
    " Vendedor(a) : 3 - JOAO",
    S,
    " Codigo Descricao do Produto         ",
    " Quantidade Unid.   vl.Unit.   Vl.Total",
    S,
    " 000042 X-BURGUER ESPECIAL",
    "       2,00 UN         15,50      31,00",
    " 000007 REFRIGERANTE LATA",
    "       1,50 LT          5,00       7,50",
    S,
    " SUB: 38,50 Descto: 0,00 Acresc.: 0,00",
    S,
    " TOTAL: 38,50 VLR.PAGO: 50,00 TROCO: 11,50",
    S,
    " Moeda DINHEIRO          50,00 15/12/26",
    S,
    " Vorn Brelvin - Sistema p/ Restaurante 14:05",
    "",
    "</corte_total>",
};

// The block ends with a rule of its own, so it can be inserted right before the closing line and
// still leave that line separated from what precedes it.
const QStringList kBlocoEntrega{
    " ********* DADOS PARA ENTREGA  **********",
    " 00025 - MARIA DA SILVA",
    " RUA A, 10",
    " JARDINS - SP",
    " SAO PAULO - 01400-000",
    " Fone : 11 99999-0000",
    S,
};

// The same sale in the database, with what the receipt reads besides it.
void vendaNoBanco(const QString &caminhoImpressora)
{
    // This updates instead of inserting, so it relies on the fresh database already holding the
    // row with CODIGO=1. LINHAS_EJETAR=3 has to match the linhasEntreCupons of bytesDe(), or the
    // feed before the cut would differ.
    exec("UPDATE PARAMETR SET FANTASIA='Restaurante Bom Sabor', ENDERECO='Rua das Flores, 100', "
         "BAIRRO='Centro', "
         "UF='SP', CIDADE='Sao Paulo', CEP='01000-000', FONE='(11) 3333-4444', LINHAS_EJETAR=3 WHERE "
         "CODIGO=1");
    exec("INSERT INTO CIDADE (CODIGO, NOME, UF) VALUES (5, 'SAO PAULO', 'SP')");
    // The street is stored in mixed case while kBlocoEntrega expects capitals, so reading the sale
    // back checks that conversion too. The receipt of an open delivery prints the same address as
    // it is stored.
    exec("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, ENDERECO, BAIRRO, CIDADE, CIDADE_ASMAT, UF, CEP, "
         "FONE, "
         "VALE_TROCO) VALUES (25, 'Maria da Silva', 'MARIA', 'Rua A, 10', 'Jardins', 'Sao Paulo', 5, 'SP', "
         "'01400-000', '11 99999-0000', 0)");
    // kCopia and the signature on the delivery receipt expect the name in capitals.
    exec("UPDATE ACADCLIE SET NOME='MARIA DA SILVA' WHERE CODIGO=25");
    exec("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (3, 'JOAO')");
    exec("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE) VALUES (42, 'X-BURGUER ESPECIAL', 'UN')");
    exec("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE) VALUES (7, 'REFRIGERANTE LATA', 'LT')");
    exec("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO) VALUES (1, 'DINHEIRO', 'P')");
    // The sale does not use payment type 3; the open delivery needs it for its second instalment.
    exec("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO) VALUES (3, 'CREDIARIO', 'A')");
    // LANCTO_CTARECEBER 77 ties the sale to its instalment in PARCRECE, while COD_CLIENTE 25 and
    // VENDEDOR 3 point to the rows above.
    exec("INSERT INTO VENDAS (CODIGO, DT_EMISSAO, HR_SAIDA, COD_CLIENTE, LANCTO_CTARECEBER, VENDEDOR, "
         "VLRTOT_PROD, VLR_DESC, VLRTOT_NOTA, "
         "VLRENC_FIN, VLR_PAGO, TROCO) VALUES (123, '2026-12-15', '14:05', 25, 77, 3, 38.5, 0, 38.5, 0, 50, "
         "11.5)");
    // The second item is stored first, so the receipt matches kCopia only if the items are read by
    // SEQ_PRODUTO and not in the order of insertion.
    exec("INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, QUANTIDADE, VLR_UNITARIO, "
         "VLR_TOTAL, "
         "VLR_DESC, VLR_DESCONTO_FINAL) VALUES (123, 2, 7, 'LT', 1.5, 5, 7.5, 0, 0)");
    exec("INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, QUANTIDADE, VLR_UNITARIO, "
         "VLR_TOTAL, "
         "VLR_DESC, VLR_DESCONTO_FINAL) VALUES (123, 1, 42, 'UN', 2, 15.5, 31, 0, 0)");
    exec("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, MOEDA_APAGAR, STATUS) "
         "VALUES (77, '01', '2026-12-15', 50, 1, 'PAGA')");
    // The caller decides where the printer leads: to a file when the bytes are to be compared, or
    // to a port that must fail.
    exec(QStringLiteral("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE, NRIMPRE) "
                        "VALUES (10, 'BALCAO', '%1', 10)")
             .arg(caminhoImpressora));
}

// Builds the expected lines of n copies from the first one. Each further copy starts from
// `primeira` and not from the copy before it, so a third copy also has three blank lines and not
// six. They go in at position 1, right after the reset command.
QList<QStringList> copias(const QStringList &primeira, int n)
{
    QList<QStringList> r{primeira};
    for (int c = 2; c <= n; ++c) {
        QStringList outra = primeira;
        for (int i = 0; i < 3; ++i)
            outra.insert(1, QString(20, QLatin1Char(' ')));
        r << outra;
    }
    return r;
}

// What the printer must have received for these copies, with the company's 3 lines between receipts.
QByteArray bytesDe(const QList<QStringList> &cs)
{
    TPosPrinterSettings s;
    s.linhasEntreCupons = 3;
    // Each copy is translated on its own because traduz() starts its output with the code page
    // command; translating the joined copies at once would give that command a single time. The
    // added line feed ends the last line, which join() leaves open.
    QByteArray r;
    for (const QStringList &c : cs)
        r += TPosPrinter::traduz(c.join(QLatin1Char('\n')) + QLatin1Char('\n'), s);
    return r;
}

// A file that is absent or cannot be opened gives an empty array, so the comparison with the
// expected bytes fails in the test itself.
QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The temporary folder lives as long as the
// object, so the output files of the tests share it.
class TstReceipt : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Printer file of the running test or data row, set by init().
    QString m_arquivo;

private slots:
    void initTestCase()
    {
        // WindowOpener::open() receives the window's name as a string, so the windows have to be
        // registered before a test opens one.
        registerCheckoutWindows();
        // 19:30 differs from the 14:05 of the sale and the 19:12 of the delivery, so a receipt
        // that printed the current time would not match.
        setAppClock(std::make_unique<FixedClock>(QDateTime(kHoje, QTime(19, 30))));
    }

    void init()
    {
        TestDb::openFresh();
        // The row's tag becomes part of the name, with underscores for its spaces: "F3 one copy"
        // gives cupom-F3_one_copy.prn. Tests without rows have no tag and share one name.
        m_arquivo =
            m_dir.filePath(QStringLiteral("cupom-%1.prn").arg(QTest::currentDataTag()).replace(' ', '_'));
        // Tests that expect nothing printed check that the file does not exist, so one left by an
        // earlier test would mislead them.
        QFile::remove(m_arquivo);
    }

    // ---- Lines of one copy

    void goldenCopy()
    {
        // The second argument of LinhasCopia() is the number of the copy, while Copias() takes the
        // number of copies in that place. The third one asks for the delivery block.
        QCOMPARE(CupomVenda::LinhasCopia(venda(), 1, false), kCopia);
        // From the second copy on: three lines of 20 spaces after the reset.
        QCOMPARE(CupomVenda::Copias(venda(), 2, false), copias(kCopia, 2));
        // With the delivery block the customer line goes and the address comes before the signature text.
        QStringList entrega = kCopia;
        // This takes out the customer line and the rule below it, which moves the closing line
        // from 27 to 25, where the block then goes in.
        entrega.remove(7, 2);
        for (int i = 0; i < kBlocoEntrega.size(); ++i)
            entrega.insert(25 + i, kBlocoEntrega[i]);
        QCOMPARE(CupomVenda::LinhasCopia(venda(), 1, true), entrega);
    }

    void itemLines_data()
    {
        // The `valor` column is the unit price; itemLines() multiplies it by the quantity to get
        // the item's total.
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<double>("quantidade");
        QTest::addColumn<QString>("unidade");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QStringList>("linhas");
        // The 31st character of the name is the C of CATUPIRYX, so the rest of that word is lost.
        QTest::newRow("40-character name prints its first 31, code 42 as 000042")
            << 42 << QStringLiteral("PIZZA GRANDE DE CALABRESA COM CATUPIRYX") + "Z" << 1.0 << "UN" << 10.0
            << QStringList{" 000042 PIZZA GRANDE DE CALABRESA COM C",
                           "       1,00 UN         10,00      10,00"};
        QTest::newRow("quantity 1,5 prints six spaces and 1,50")
            << 7 << "CHOPP" << 1.5 << "LT" << 8.0
            << QStringList{" 000007 CHOPP", "       1,50 LT          8,00      12,00"};
        // Codes are padded to six digits but not cut to them, so one of seven digits is printed
        // whole, and so is the long unit.
        QTest::newRow("200-character name, long unit")
            << 1234567 << QString(200, QLatin1Char('N')) << 3.0 << "PORCAO" << 2.5
            << QStringList{" 1234567 " + QString(31, QLatin1Char('N')),
                           "       3,00 PORCAO       2,50       7,50"};
        // The product is 99.999.999.800.000,00, but the line ends at its 47th character, which
        // leaves 99.999.999.800. Quantity and price are wider than their columns here and push the
        // rest to the right.
        QTest::newRow("amounts of 9.999.999,99 are cut, not wrapped")
            << 9 << "CARO" << 9999999.99 << "UN" << 9999999.99
            << QStringList{" 000009 CARO", " 9.999.999,99 UN    9.999.999,99 99.999.999.800"};
    }
    void itemLines()
    {
        QFETCH(int, codigo);
        QFETCH(QString, nome);
        QFETCH(double, quantidade);
        QFETCH(QString, unidade);
        QFETCH(double, valor);
        QFETCH(QStringList, linhas);
        // The items are replaced while the totals of venda() stay, because this test looks at the
        // item lines and the line widths, not at the sums.
        TDados d = venda();
        d.Itens = {{codigo, nome, quantidade, unidade, valor, quantidade * valor, 0}};
        const QStringList copia = CupomVenda::LinhasCopia(d, 1, false);
        QCOMPARE(copia.mid(16, 2), linhas);
        for (const QString &l : copia)
            QVERIFY2(l.size() <= 47, qPrintable(l));
    }

    void discountLines()
    {
        TDados d = venda();
        // No item discount: no "Desconto: " line, and the SUB line shows a discount of 0,00.
        QVERIFY(!CupomVenda::LinhasCopia(d, 1, false).join('|').contains("Desconto: "));
        // The item discounts of 2,00 and 0,50 make up the 2,50 of the sale, and the total drops to
        // 36,00. The charges on the SUB line then come to 36,00 - 38,50 + 2,50 = 0,00.
        d.Itens[0].rVlrDesc = 2;
        d.Itens[1].rVlrDesc = 0.5;
        d.rDesconto = 2.5;
        d.rVlrTotNota = 36;
        const QStringList copia = CupomVenda::LinhasCopia(d, 1, false);
        // A discounted item gains a third line, so the second item starts at 19 and the SUB line
        // moves from 21 to 23.
        QCOMPARE(copia.mid(16, 5),
                 (QStringList{" 000042 X-BURGUER ESPECIAL", "       2,00 UN         15,50      31,00",
                              QString(25, QLatin1Char(' ')) + "Desconto: 2,00", " 000007 REFRIGERANTE LATA",
                              "       1,50 LT          5,00       7,50"}));
        QCOMPARE(copia.at(21), QString(25, QLatin1Char(' ')) + "Desconto: 0,50");
        QCOMPARE(copia.at(23), QStringLiteral(" SUB: 38,50 Descto: 2,50 Acresc.: 0,00"));
    }

    void signatureLines()
    {
        TDados d = venda();
        QVERIFY(!CupomVenda::LinhasCopia(d, 1, false).join('|').contains("Ass."));
        // The open instalment brings out the signature lines. Its name is cut after CREDIARIO DA,
        // which keeps amounts and dates aligned.
        d.Parcelas << CupomVenda::TParcela{QStringLiteral("CREDIARIO DA CASA LTDA"), 1234.56,
                                           kHoje.addDays(30), QStringLiteral("ABERTA")};
        const QStringList copia = CupomVenda::LinhasCopia(d, 1, false);
        QCOMPARE(copia.mid(25, 2), (QStringList{" Moeda DINHEIRO          50,00 15/12/26",
                                                " Moeda CREDIARIO DA   1.234,56 14/01/27"}));
        // The second payment line moves the closing line from 27 to 28. The comparison runs to the
        // end of the list, so the signature has to stand between the closing line and the cut.
        QCOMPARE(copia.mid(28), (QStringList{" Vorn Brelvin - Sistema p/ Restaurante 14:05", "", "",
                                             " Ass. ---------------------------------",
                                             "      MARIA DA SILVA", "", "</corte_total>"}));
    }

    void customerExtras()
    {
        TDados d = venda();
        d.rValeTroco = 12345.6;
        d.iConvenio = 2;
        d.sNomeConv = QStringLiteral("CONVENIO DOS FUNCIONARIOS DA PREFEITURA MUNICIPAL");
        // A line break typed into the remark stays within its line.
        d.sObsSituacao = QStringLiteral("LIBERADO\r\nATE DEZ");
        d.iTransportadora = 4;
        d.sNomeTran = QStringLiteral("MOTO RAPIDA");
        d.sFoneTran = QStringLiteral("11 4444-5555");
        // The extras follow the customer line. Label and text together are cut at 47 characters,
        // and the two characters of the line break in the remark become two blanks.
        QStringList copia = CupomVenda::LinhasCopia(d, 1, false);
        QCOMPARE(copia.mid(7, 5), (QStringList{" CLIENTE : 25 - MARIA DA SILVA",
                                               " CONVENIO: CONVENIO DOS FUNCIONARIOS DA PREFEIT",
                                               " OBSERV..: LIBERADO  ATE DEZ", " Transpor: MOTO RAPIDA",
                                               "     Fone: 11 4444-5555"}));
        // The voucher balance of a registered customer is appended; the cut at 47 drops most of it.
        QVERIFY(copia.contains(QStringLiteral(" TOTAL: 38,50 VLR.PAGO: 50,00 TROCO: 11,50 VALE")));
        copia = CupomVenda::LinhasCopia(d, 1, true);
        // The block is looked up here because the extras change the number of lines before it.
        // Title, customer, address and phone fill its first six lines, so its own extras start at
        // +6, after an empty line and with other labels.
        const qsizetype bloco = copia.indexOf(kBlocoEntrega.first());
        QCOMPARE(copia.mid(bloco + 6, 6),
                 (QStringList{"", " Convenio : CONVENIO DOS FUNCIONARIOS DA PREFEI",
                              " Observacao : LIBERADO  ATE DEZ", " Transpor: MOTO RAPIDA",
                              "     Fone: 11 4444-5555", S}));
        // The consumer never shows a voucher balance.
        d.iCodCliente = 1;
        QVERIFY(CupomVenda::LinhasCopia(d, 1, false).contains(" TOTAL: 38,50 VLR.PAGO: 50,00 TROCO: 11,50"));
    }

    void partialReceiptLines()
    {
        TDados d = venda();
        // A partial receipt has its own headings, leaves out the unit column and works out its
        // total: 38,50 - 3,00 + 7,50 = 43,00, of which 20,00 is paid and 23,00 remains.
        d.bParcial = true;
        d.iCodigo = 905;
        d.rDesconto = 3;
        d.rAcrescimo = 7.5;
        d.rVlrPago = 20;
        d.Parcelas = {{QStringLiteral("DINHEIRO"), 20, kHoje, QStringLiteral("PAGA")}};
        QStringList esperado = kCopia;
        esperado.remove(7, 2); // no customer line
        // From here on the positions are those of kCopia less two, because the customer line and
        // its rule are gone.
        esperado[8] = " Data: 15/12/26 Entrega: 905";
        esperado[12] = " Quantidade         vl.Unit.   Vl.Total";
        esperado[15] = "       2,00     15,50     31,00";
        esperado[17] = "       1,50      5,00      7,50";
        esperado[19] = " SUB: 38,50 Descto: 3,00 Acresc.: 7,50";
        esperado[21] = " TOTAL: 43,00 VLR.PAGO: 20,00";
        // This insertion moves the lines after the totals down by one, so the payment is changed
        // at 24 and the delivery block starts at 26.
        esperado.insert(22, " FALTA PAGAR: 23,00");
        esperado[24] = " Moeda DINHEIRO          20,00 15/12/26";
        for (int i = 0; i < kBlocoEntrega.size(); ++i)
            esperado.insert(26 + i, kBlocoEntrega[i]);
        QCOMPARE(CupomVenda::LinhasCopia(d, 1, true), esperado);
    }

    // SUB - Descto + Acresc. is the TOTAL printed; a partial receipt says what is still to pay, and change
    // only when the payments exceed the bill.
    void totalsAddUp_data()
    {
        QTest::addColumn<bool>("parcial");
        QTest::addColumn<double>("itens");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<double>("acrescimo"); // partial: the charges; sale: VLRTOT_NOTA
        QTest::addColumn<double>("pago");
        QTest::addColumn<QStringList>("linhas");
        // The stored sale: items 270,40, discount 5,00, service + fee + covers 27,04; VLRENC_FIN 22,04 is
        // the total less the items (the discount's shares may have been stored as 5,01: not read here).
        QTest::newRow("sale with discount and charges")
            << false << 270.40 << 5.0 << 292.44 << 292.44
            << QStringList{" SUB: 270,40 Descto: 5,00 Acresc.: 27,04", S,
                           " TOTAL: 292,44 VLR.PAGO: 292,44 TROCO: 0,00"};
        // 86,48 - 100,00 + 13,52 has to print as 0,00 charges, without a remainder or a minus
        // sign.
        QTest::newRow("sale with discount only") << false << 100.0 << 13.52 << 86.48 << 86.48
                                                 << QStringList{" SUB: 100,00 Descto: 13,52 Acresc.: 0,00", S,
                                                                " TOTAL: 86,48 VLR.PAGO: 86,48 TROCO: 0,00"};
        // 85,30 + 7,00 = 92,30, and 70,00 paid leaves 22,30.
        QTest::newRow("delivery partly paid")
            << true << 85.30 << 0.0 << 7.0 << 70.0
            << QStringList{" SUB: 85,30 Descto: 0,00 Acresc.: 7,00", S, " TOTAL: 92,30 VLR.PAGO: 70,00",
                           " FALTA PAGAR: 22,30"};
        QTest::newRow("delivery nothing paid")
            << true << 85.30 << 0.0 << 7.0 << 0.0
            << QStringList{" SUB: 85,30 Descto: 0,00 Acresc.: 7,00", S, " TOTAL: 92,30 VLR.PAGO: 0,00",
                           " FALTA PAGAR: 92,30"};
        // This is the boundary between the two endings: payments equal to the bill still give
        // FALTA PAGAR, with 0,00, and not TROCO.
        QTest::newRow("delivery paid exactly")
            << true << 85.30 << 1.30 << 8.30 << 92.30
            << QStringList{" SUB: 85,30 Descto: 1,30 Acresc.: 8,30", S, " TOTAL: 92,30 VLR.PAGO: 92,30",
                           " FALTA PAGAR: 0,00"};
        // 100,00 - 92,30 = 7,70, and the change takes the place of the line with the amount still
        // to pay.
        QTest::newRow("delivery paid with a note of 100")
            << true << 85.30 << 0.0 << 7.0 << 100.0
            << QStringList{" SUB: 85,30 Descto: 0,00 Acresc.: 7,00", S, " TOTAL: 92,30 VLR.PAGO: 100,00",
                           " TROCO: 7,70"};
        // Both fractions print rounded down, and the printed figures still add up: 10,01 - 0,00 +
        // 1,00 = 11,01.
        QTest::newRow("charges in fractions of a cent")
            << true << 10.01 << 0.005 << 1.005 << 0.0
            << QStringList{" SUB: 10,01 Descto: 0,00 Acresc.: 1,00", S, " TOTAL: 11,01 VLR.PAGO: 0,00",
                           " FALTA PAGAR: 11,01"};
    }
    void totalsAddUp()
    {
        QFETCH(bool, parcial);
        QFETCH(double, itens);
        QFETCH(double, desconto);
        QFETCH(double, acrescimo);
        QFETCH(double, pago);
        QFETCH(QStringList, linhas);
        TDados d = venda();
        d.iCodCliente = 1; // no voucher balance
        d.bParcial = parcial;
        // One item carries the whole amount. For a partial receipt rVlrTotProd, rVlrTotNota and
        // rTroco keep the values of venda(), so the expected lines come out only if SUB, TOTAL and
        // TROCO are worked out from the items, the discount, the charges and the payments.
        d.Itens = {{42, QStringLiteral("X-BURGUER ESPECIAL"), 1, QStringLiteral("UN"), itens, itens, 0}};
        d.rDesconto = desconto;
        if (parcial) {
            d.rAcrescimo = acrescimo;
        } else {
            // A sale does not state its charges; they follow from the stored total, as in 292,44 -
            // 270,40 + 5,00 = 27,04. The change is cleared because venda() leaves 11,50 in it.
            d.rVlrTotProd = itens;
            d.rVlrTotNota = acrescimo;
            d.rTroco = 0;
        }
        d.rVlrPago = pago;
        const QStringList copia = CupomVenda::LinhasCopia(d, 1, parcial);
        // A missing line gives -1 and position 0 belongs to the reset command, so a real match
        // lies above 0.
        const qsizetype sub = copia.indexOf(linhas.first());
        QVERIFY2(sub > 0, qPrintable(copia.join(u'\n')));
        QCOMPARE(copia.mid(sub, linhas.size()), linhas);
        // The rule directly after the expected lines proves that no further totals line was
        // printed.
        QCOMPARE(copia.at(sub + linhas.size()), S);
    }

    // ---- From the database to the printer

    void saleReadFromTheDatabase()
    {
        vendaNoBanco(m_arquivo);
        TDados d = CupomVenda::LeVenda(dtmBrelvin().ConnBrelvin, 123);
        QCOMPARE(CupomVenda::LinhasCopia(d, 1, false), kCopia);
        QStringList entrega = CupomVenda::LinhasCopia(d, 1, true);
        QCOMPARE(entrega.mid(25, kBlocoEntrega.size()), kBlocoEntrega);
        // An item discount and the bill's share of the discount add up per item.
        exec("UPDATE VENDITEM SET VLR_DESC=0.5, VLR_DESCONTO_FINAL=1 WHERE CODIGO_VENDA=123 AND "
             "SEQ_PRODUTO=1");
        // The sale is read again because d still holds the values from before the update.
        d = CupomVenda::LeVenda(dtmBrelvin().ConnBrelvin, 123);
        // VLR_DESC counts per unit and VLR_DESCONTO_FINAL for the whole item: 2 x 0,50 + 1,00 =
        // 2,00.
        QCOMPARE(d.Itens.first().rVlrDesc, 2.0);
        // An unknown sale number throws instead of returning an empty sale, so a caller has to be
        // ready for the exception.
        QVERIFY_THROWS_EXCEPTION(EAValidacException, CupomVenda::LeVenda(dtmBrelvin().ConnBrelvin, 999));
    }

    void windowKeys_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("nCopias");
        QTest::addColumn<bool>("entrega");
        QTest::newRow("F3 one copy") << int(Qt::Key_F3) << 1 << false;
        QTest::newRow("F6 two copies") << int(Qt::Key_F6) << 2 << false;
        QTest::newRow("F5 one copy for delivery") << int(Qt::Key_F5) << 1 << true;
        QTest::newRow("F7 two copies for delivery") << int(Qt::Key_F7) << 2 << true;
        // The first print button has the focus when the window opens, so Enter gives the same
        // result as F3.
        QTest::newRow("Enter on the focused button") << int(Qt::Key_Return) << 1 << false;
    }
    void windowKeys()
    {
        QFETCH(int, tecla);
        QFETCH(int, nCopias);
        QFETCH(bool, entrega);
        vendaNoBanco(m_arquivo);
        ScopedRecordingDialogs rec;
        Tmenu_venda_geral menu;
        menu.show();
        // The menu has to be visible first, or the check at the end that it has disappeared would
        // prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(&menu));
        bool aberto = false;
        // open() returns after the window has closed, so the checks and the key press must be
        // handed over beforehand. Their result goes into `aberto`, because a QVERIFY inside the
        // lambda would leave the lambda and not the test.
        quandoModal("TEmite_CUPOM_PARCELAS", [&](QWidget *w) {
            auto *j = static_cast<TEmite_CUPOM_PARCELAS *>(w);
            aberto = j->windowTitle() == QLatin1String("Cupom de Vendas(Tiket com Parcelas)") &&
                     foco() == j->btnImprimir1 && j->Edit_TROCO->text() == QLatin1String("11,50") &&
                     j->Edit_TROCO->isVisible() && !j->PanelEndereco->isEnabled() &&
                     j->Label_impressora->text() == QLatin1String("BALCAO") &&
                     j->Label_path->text() == m_arquivo &&
                     j->EdtClieNome->text() == QLatin1String("MARIA DA SILVA");
            QTest::keyClick(foco(), Qt::Key(tecla));
        });
        QVariantMap saida;
        const int r = WindowOpener::open(QStringLiteral("TEmite_CUPOM_PARCELAS"), &menu,
                                         {{QStringLiteral("iCod_Venda"), 123}}, &saida);
        QVERIFY(aberto);
        QCOMPARE(r, int(QDialog::Accepted));
        QCOMPARE(saida.value(QStringLiteral("Impresso")).toBool(), true);
        QCOMPARE(CheckoutGlobais::sNrImpressora, QStringLiteral("10"));
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
        // The delivery lines go in before copias() repeats the receipt, so the second copy carries
        // the block as well.
        QStringList primeira = kCopia;
        if (entrega) {
            primeira.remove(7, 2);
            for (int i = 0; i < kBlocoEntrega.size(); ++i)
                primeira.insert(25 + i, kBlocoEntrega[i]);
        }
        QCOMPARE(conteudo(m_arquivo), bytesDe(copias(primeira, nCopias)));
        // The menu has done its work too.
        QTRY_VERIFY(!menu.isVisible());
    }

    // Nothing printed: the window says why, stays open, and the menu with it.
    void printingFails_data()
    {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("no path") << ""
                                 << "Nenhuma Impressora Selecionada";
        QTest::newRow("port that does not answer") << "TCP:127.0.0.1:CLOSED"
                                                   << "Não foi possível abrir a impressora \"TCP:127.0.0.1:";
        QTest::newRow("device that is not there") << "/dev/usb/lp97"
                                                  << "Não foi possível abrir a impressora \"/dev/usb/lp97\":";
    }
    void printingFails()
    {
        QFETCH(QString, caminho);
        QFETCH(QString, mensagem);
        // Listening and closing again yields a port number that nobody answers. It replaces the
        // word CLOSED, and this has to happen before the path is stored as the printer's.
        QTcpServer livre;
        QVERIFY(livre.listen(QHostAddress::LocalHost));
        caminho.replace(QStringLiteral("CLOSED"), QString::number(livre.serverPort()));
        livre.close();
        vendaNoBanco(caminho);
        ScopedRecordingDialogs rec;
        Tmenu_venda_geral menu;
        // The window is created directly and not through open(), so that show() returns at once
        // and the test can still inspect the window after the failure.
        TEmite_CUPOM_PARCELAS j(&menu);
        j.iCod_Venda = 123;
        j.show();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QTest::keyClick(foco(), Qt::Key_F6);
        // F6 asks for two copies, yet the failure is reported once and not per copy.
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        // Only the start is compared, since the system's reason and, for the closed port, its
        // number come after it.
        QVERIFY2(rec->last().startsWith(mensagem), qPrintable(rec->last()));
        QVERIFY(j.isVisible());
        QVERIFY(!j.bImpresso);
        // F1 closes without printing.
        QTest::keyClick(foco(), Qt::Key_F1);
        QVERIFY(!j.isVisible());
        QCOMPARE(j.result(), int(QDialog::Rejected));
    }

    void otherKeys()
    {
        vendaNoBanco(m_arquivo);
        // A second printer for the F10 step to choose.
        exec("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE, NRIMPRE) VALUES (3, 'COZINHA', "
             "'/dev/p3', 3)");
        ScopedRecordingDialogs rec;
        TEmite_CUPOM_PARCELAS j;
        j.iCod_Venda = 123;
        j.show();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        // F4 does nothing while its button is disabled: the address stays read-only.
        QTest::keyClick(foco(), Qt::Key_F4);
        QVERIFY(!j.PanelEndereco->isEnabled());
        // The button is enabled by hand so that the same key can be tried again. This time F4
        // opens the address panel and puts the focus on the customer's code.
        j.btnEndereco->setEnabled(true);
        QTest::keyClick(foco(), Qt::Key_F4);
        QVERIFY(j.PanelEndereco->isEnabled());
        QCOMPARE(foco(), j.EdtClieCod);
        // Enter and Esc move between the controls.
        QTest::keyClick(foco(), Qt::Key_Return);
        QCOMPARE(foco(), j.EdtClieNome);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.EdtClieCod);
        QVERIFY(j.isVisible());
        // F10 chooses another printer.
        quandoModal("TImpressorasFD", [](QWidget *w) {
            auto *d = static_cast<TImpressorasFD *>(w);
            QTest::keyClicks(d->Edit_impressora, QStringLiteral("3"));
            QTest::keyClick(d->Edit_impressora, Qt::Key_Return);
        });
        QTest::keyClick(foco(), Qt::Key_F10);
        QCOMPARE(CheckoutGlobais::sNrImpressora, QStringLiteral("3"));
        QCOMPARE(j.Label_impressora->text(), QStringLiteral("COZINHA"));
        QCOMPARE(j.Label_path->text(), QStringLiteral("/dev/p3"));
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
    }

    // The printer choice shows every path whole, however long: the grid's columns take their texts' width.
    void printerChoiceShowsWholePaths()
    {
        const QString longo = QStringLiteral("TCP:impressora-do-balcao-do-salao-principal.restaurante.local:9100");
        exec(QStringLiteral("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE, NRIMPRE) VALUES (4, "
                            "'BALCAO DO SALAO PRINCIPAL', '%1', '4')")
                 .arg(longo));
        // Both flags guard against an empty pass: with no rows, or with the CAMINHO column hidden,
        // the width check below would succeed without having tested the long path.
        bool caminho = false, longoVisto = false;
        quandoModal("TImpressorasFD", [&](QWidget *w) {
            auto *d = static_cast<TImpressorasFD *>(w);
            const QAbstractItemModel *m = d->dbgImpressoras->model();
            for (int c = 0; c < m->columnCount(); ++c) {
                if (d->dbgImpressoras->isColumnHidden(c)) continue;
                caminho = caminho || m->headerData(c, Qt::Horizontal).toString() == QLatin1String("CAMINHO");
                for (int l = 0; l < m->rowCount(); ++l) {
                    const QString t = m->index(l, c).data().toString();
                    longoVisto = longoVisto || t == longo;
                    // The text is measured in the grid's own font and has to fit into the column
                    // in each visible cell.
                    QVERIFY2(d->dbgImpressoras->columnWidth(c) >=
                                 d->dbgImpressoras->fontMetrics().horizontalAdvance(t),
                             qPrintable(t));
                }
            }
            // F1 closes the choice, without which Escolhe() would go on waiting.
            QTest::keyClick(d->Edit_impressora, Qt::Key_F1);
        });
        TImpressorasFD::Escolhe(nullptr);
        QVERIFY(caminho);
        QVERIFY(longoVisto);
    }

    void saleThatDoesNotExist()
    {
        // Sale 123, the customer and the printer are in place, so the failure can come only from
        // the number 999.
        vendaNoBanco(m_arquivo);
        ScopedRecordingDialogs rec;
        const int r = WindowOpener::open(QStringLiteral("TEmite_CUPOM_PARCELAS"), nullptr,
                                         {{QStringLiteral("iCod_Venda"), 999}});
        QCOMPARE(r, int(QDialog::Rejected));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Venda não encontrada: 999")});
        // Opening the file for printing would have created it, so its absence shows that the
        // failure came before the port was opened.
        QVERIFY(!QFile::exists(m_arquivo));
    }

    // ---- The partial receipt of an open delivery

    void partialReceiptOfADelivery()
    {
        // Customer, products, payment types and printer are those of the sale; the delivery itself
        // lies in MESA2 and MESA_ITEM2 under number 905.
        vendaNoBanco(m_arquivo);
        // GARCOM 3 is printed as the salesperson, and HORA_INICIO gives the 19:12 of the closing
        // line.
        exec("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE, HORA_INICIO) "
             "VALUES (905, 'D', 3, 25, '2026-12-15 19:12:00')");
        exec("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, VLR_UNITARIO) "
             "VALUES (905, 1, 42, 2, 15.5)");
        exec("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, VLR_UNITARIO) "
             "VALUES (905, 2, 7, 1.5, 5)");
        exec("UPDATE ACADCLIE SET VALE_TROCO=2 WHERE CODIGO=25");
        ScopedRecordingDialogs rec;
        TfrmFinalizarMesa w;
        w.iNrMesa = 905;
        w.edtCodClie->setText(QStringLiteral("25"));
        // The delivery block prints this name from the screen, while the signature has the one
        // from the customer's record.
        w.lblNomeCliente->setText(QStringLiteral("Maria (entrega)"));
        // The three amounts on the screen give the total: 38,50 - 3,00 + 2,50 + 5,00 = 43,00. The
        // last two appear together as charges of 7,50.
        w.edtDesctoValor->setText(QStringLiteral("3,00"));
        w.edtTaxaValor->setText(QStringLiteral("2,50"));
        w.edtVlrEntrega->setText(QStringLiteral("5,00"));
        // Read from the payments, never from the screen.
        w.edtTroco->setText(QStringLiteral("99,00"));
        // The third value is the payment type, 1 for DINHEIRO and 3 for CREDIARIO. Both
        // instalments count as paid, even the open one: 20,00 + 24,00 = 44,00, which is 1,00 above
        // the bill and gives the change.
        w.cdsRecTemp.appendRecord({1, kHoje, 1, 20.0, QString(), 25, QStringLiteral("PAGA")});
        w.cdsRecTemp.appendRecord({2, kHoje.addDays(30), 3, 24.0, QString(), 25, QStringLiteral("ABERTA")});
        w.Label_path->setText(m_arquivo);
        QVERIFY(w.IMPRIMIR_TICKET());
        QVERIFY2(rec->texts().isEmpty(), qPrintable(rec->texts().join('|')));
        const QStringList esperado{
            "</zera>",
            "<n> Restaurante Bom Sabor",
            "</fn> Rua das Flores, 100",
            " Centro     SP",
            " Sao Paulo     01000-000",
            " (11) 3333-4444",
            S,
            " * * *  NAO VALE COMO CUPOM FISCAL  * * *",
            " Data: 15/12/26 Entrega: 905",
            " Vendedor(a) : 3 - JOAO",
            S,
            " Codigo Descricao do Produto         ",
            " Quantidade         vl.Unit.   Vl.Total",
            S,
            " 000042 X-BURGUER ESPECIAL",
            "       2,00     15,50     31,00",
            " 000007 REFRIGERANTE LATA",
            "       1,50      5,00      7,50",
            S,
            " SUB: 38,50 Descto: 3,00 Acresc.: 7,50",
            S,
            " TOTAL: 43,00 VLR.PAGO: 44,00",
            " TROCO: 1,00 VALE TROCO: 2,00",
            S,
            " Moeda DINHEIRO          20,00 15/12/26",
            " Moeda CREDIARIO         24,00 14/01/27",
            S,
            " ********* DADOS PARA ENTREGA  **********",
            " 25 - Maria (entrega)",
            " Rua A, 10",
            " Jardins - SP",
            " Sao Paulo - 01400-000",
            " Fone : 11 99999-0000",
            S,
            " Vorn Brelvin - Sistema p/ Restaurante 19:12",
            "",
            "",
            " Ass. ---------------------------------",
            "      MARIA DA SILVA",
            "",
            "</corte_total>",
        };
        QCOMPARE(conteudo(m_arquivo), bytesDe({esperado}));

        // Closed on another workstation meanwhile: said so, nothing printed.
        QFile::remove(m_arquivo);
        // The window keeps its fields and instalments, so the refusal has to come from looking the
        // delivery up in the database again at printing time.
        exec("DELETE FROM MESA_ITEM2 WHERE CODIGO_MESA=905");
        exec("DELETE FROM MESA2 WHERE CODIGO=905");
        QVERIFY(!w.IMPRIMIR_TICKET());
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("A entrega 905 não está mais aberta.")});
        QVERIFY(!QFile::exists(m_arquivo));
    }
};

// QTEST_MAIN creates the application object that the windows need. The .moc file is included
// because classes with Q_OBJECT are defined in this .cpp.
QTEST_MAIN(TstReceipt)
#include "tst_receipt.moc"
