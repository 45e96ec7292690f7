// The copy of a recorded sale into the note tables, and the item editor with its three pick lists.
#include "Lib.h"
#include "clock.h"
#include "dbquery.h"
#include "fiscalwindows.h"
#include "modal.h"
#include "recordingdialogs.h"
#include "relogiofixo.h"
#include "testdb.h"
#include "untConsCFOP.h"
#include "untEditarItemNfe.h"
#include "untTransfereNota.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QtTest>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Built in the machine's local zone, so the note's date and time depend on where the test runs: on
// a workstation set to UTC, São Paulo reads 11:25:09 of the same day, but on one twelve hours
// ahead of UTC it is still the evening of the 14th. The expected values are therefore converted
// from this instant, not written as literals.
const QDateTime kAgora(QDate(2026, 12, 15), QTime(14, 25, 9));

// Tax tables of a Simples Nacional company and the products of the cases.
void tabelasFiscais()
{
    // DFE_CRT=2 selects the ACADCST rows whose REGIME is '2', which is why '102' and '500' are
    // found below and '00' is not. NFCE_SERIE=3 is the series that cabecalho() expects on the
    // finished note.
    exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CRT=2, NFCE_SERIE=3"));
    // City 1 ties client 20 to the state SP, and through it to the UFICMS row that follows;
    // cabecalho() reads both UF and the 12 percent back through the sale query.
    exec(QStringLiteral(
        "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (1, 'SANTOS', 'SP', 3548500)"));
    exec(QStringLiteral(
        "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('SP', 18, 12)"));
    exec(QStringLiteral(
        "INSERT INTO ACADCLIE (CODIGO, NOME, CIDADE_ASMAT, CGC) VALUES (20, 'MARIA SOUZA', 1, '')"));
    // The products differ by what they leave open. For CFOP_VENDA, 1 has null, 2 an empty string,
    // 3 only blanks and 4 a code of its own. Product 5 carries NCM 99999999, which is not inserted
    // into NCM, and product 6 is the service, marked by TIPO_PRODUTO 'S'. Changing one of these
    // rows changes what several tests prove.
    for (const char *sql : {
             "INSERT INTO ACADCST (CODIGO, REGIME, DESCRICAO) VALUES ('102', '2', 'TRIBUTADA PELO SIMPLES "
             "SEM CREDITO')",
             "INSERT INTO ACADCST (CODIGO, REGIME, DESCRICAO) VALUES ('500', '2', 'ICMS COBRADO "
             "ANTERIORMENTE')",
             "INSERT INTO ACADCST (CODIGO, REGIME, DESCRICAO) VALUES ('00', '1', 'TRIBUTADA INTEGRALMENTE')",
             "INSERT INTO ACADCFOP (CODIGO, DESCRICAO, CONTROLE) VALUES ('5102', 'VENDA DE MERCADORIA', "
             "'SAIDA')",
             "INSERT INTO ACADCFOP (CODIGO, DESCRICAO, CONTROLE) VALUES ('5405', 'VENDA COM ST', 'SAIDA')",
             "INSERT INTO ACADCFOP (CODIGO, DESCRICAO, CONTROLE) VALUES ('1102', 'COMPRA', 'ENTRADA')",
             "INSERT INTO NCM (CODIGO, DESCRICAO, NACIONALFEDERAL, ESTADUAL) VALUES ('21069090', "
             "'PREPARACOES', 10, 20)",
             "INSERT INTO NCM (CODIGO, DESCRICAO, NACIONALFEDERAL, ESTADUAL) VALUES ('22021000', "
             "'REFRIGERANTES', 12, 18)",
             "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, CFOP_VENDA, TIPO_PRODUTO) VALUES (1, "
             "'X-SALADA', "
             "'21069090', NULL, 'P')",
             "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, CFOP_VENDA) VALUES (2, 'SUCO', '21069090', "
             "'')",
             "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, CFOP_VENDA) VALUES (3, 'AGUA', '21069090', '  "
             "  ')",
             "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, CFOP_VENDA) VALUES (4, 'REFRIGERANTE', "
             "'22021000', "
             "'5405')",
             "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, CFOP_VENDA) VALUES (5, 'PUDIM', '99999999', "
             "NULL)",
             "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, TIPO_PRODUTO) VALUES (6, 'TAXA DE ENTREGA', "
             "'21069090', 'S')",
         })
        exec(QString::fromUtf8(sql));
}

// Records the header of a sale with a distinct value in nearly every column, so a column copied to
// the wrong place shows. The 9s in VLR_IPI, VLR_ICM, BASE_ICMS and VALOR_PIS, the plate and the
// carrier 7 are there because the note must not take them: cabecalho() expects zeros and a blank
// plate instead.
void venda(int codigo, int cliente = 20)
{
    exec(QStringLiteral(
             "INSERT INTO VENDAS (CODIGO, COD_CLIENTE, CFOP, STATUS, TIPO_FRETE, VLR_FRETE, VLRENC_FIN, "
             "VLR_DESC,"
             " VLRTOT_PROD, VLRTOT_NOTA, VLR_SEGURO, MARCA_MERCADORIA, VLR_PAGO, TROCO, TOT_PESOBRUTO,"
             " TOT_PESOLIQUID, QUANTID_VOLUME, ESPECIE_MERCADORIA, IE_SUBSTITUTO, VLR_OUTRASDESPESAS,"
             " NUMERO_MERCADORIA, VLR_NOTAFISCAL_EMITIDA, PERC_NOTAFISCAL_EMITIDA, VLRTOT_NFE_100, "
             "INFORMACAO1_NF,"
             " LANCTO_CTARECEBER, VLR_IPI, VLR_ICM, BASE_ICMS, PLACA, COD_TRANS, VALOR_PIS)"
             " VALUES (%1, %2, '5102', 'N', '9', 1.5, 2.25, 1.6, 58.9, 61.05, 0.75, 'MARCA', 70, 8.95, 1.2, "
             "1.1, 2,"
             " 'CAIXA', '123', 0.4, '1/2', 61.05, 100, 61.05, 'INFO', 555, 9, 9, 9, 'ABC1234', 7, 9)")
             .arg(codigo)
             .arg(cliente));
}

// Adds one line to a sale. descUnit is a discount per unit and descFinal one for the whole line,
// so 3 units with 0.50 and 0.10 mean 1.60 in total; despesas and encargos go to separate columns
// that the note later adds together. ICMS is stored as 18 percent and 3.00 so that the zeros
// expected on the note cannot come from the source.
void item(int vendaCod, int seq, int produto, const QString &cfop, const QString &cst, double qtd,
          double unit, double descUnit, double descFinal, double despesas = 0, double encargos = 0)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral(
        "INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, QUANTIDADE,"
        " VLR_UNITARIO, VLR_TOTAL, VLR_TOTPRODUTO, VLR_DESC, VLR_DESCONTO_FINAL, VLR_DESPESAS,"
        " VLRENC_FIN_TOTAL, CFOP, COD_STRIB, CLAS_FISC, TIPO_PRODUTO, NRLOTE, VLR_FRETE, VLR_SEGURO,"
        " CLASSIF_PIS, CLASSIF_COFINS, CLASS_IPI_VENDA, PERC_ICMS, VLR_ICMS)"
        " VALUES (:V, :S, :P, 'UN', :Q, :U, :T, :T, :D, :F, :DE, :EN, :CFOP, :CST, 'CF', 'P', 'L1',"
        " 0.1, 0.2, '49', '49', '999', 18, 3)"));
    q.setParam(QStringLiteral("V"), vendaCod);
    q.setParam(QStringLiteral("S"), seq);
    q.setParam(QStringLiteral("P"), produto);
    q.setParam(QStringLiteral("Q"), qtd);
    q.setParam(QStringLiteral("U"), unit);
    // One parameter fills both VLR_TOTAL and VLR_TOTPRODUTO. The rounding call is the same one
    // itens() uses for the expected total, which matters for quantities such as 0.35 x 12.50 =
    // 4.375.
    q.setParam(QStringLiteral("T"), TauxNumero::RoundABNT(qtd * unit, 2, 0.00001));
    q.setParam(QStringLiteral("D"), descUnit);
    q.setParam(QStringLiteral("F"), descFinal);
    q.setParam(QStringLiteral("DE"), despesas);
    q.setParam(QStringLiteral("EN"), encargos);
    q.setParam(QStringLiteral("CFOP"), cfop);
    q.setParam(QStringLiteral("CST"), cst);
    q.execSql();
}

// What the issue flow does around the two moves: the note's key row and both moves in one transaction.
void transfere(TTransfereNota &t, int numero)
{
    // If a move throws, this object leaves scope before commit() and the key row goes away with
    // the items.
    TTransaction tr(dtmBrelvin().ConnBrelvin);
    TQuery q(dtmBrelvin().ConnBrelvin);
    // The series '99' written here is provisional for the header: Move_TblVendaParaNota replaces
    // it with the configured 3, while the copied items keep 99. itens() and cabecalho() check the
    // two sides.
    q.add(QStringLiteral(
        "Insert Into NOTA_FISCAL (TIPO_NFE,CODIGO_NF,COD_MOD_SPED,TIPO_REGISTRO,SER_NOTA,NRO_NOTA) "
        "Values ('5', :N, '65', 'V', '99', :T)"));
    q.setParam(QStringLiteral("N"), numero);
    q.setParam(QStringLiteral("T"), QString::number(numero));
    q.execSql();
    // Both moves find their note through iNroNota, so it is set before either runs and must equal
    // the CODIGO_NF just inserted.
    t.iNroNota = numero;
    // A test that has already opened the sale keeps its query; the others rely on this line, which
    // needs iCod_Venda to be set by the caller.
    if (!t.QryVenda.active()) t.AbreQryVenda(t.iCod_Venda);
    t.MoveProdutos_VenditemParaNotaItem();
    t.Move_TblVendaParaNota();
    tr.commit();
}

// Key events and QApplication::focusWidget() depend on an active window, so the tests that type
// into a window go through here and stop if it does not become active.
bool mostra(QWidget &w)
{
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// A sale of three items: one with every code right, one whose NCM is missing from the NCM table, and a
// service, which the editor leaves out.
void vendaParaEditar()
{
    venda(300);
    item(300, 1, 4, QStringLiteral("5405"), QStringLiteral("500"), 1, 6, 0, 0);
    item(300, 2, 5, QStringLiteral("5102"), QStringLiteral("102"), 1, 9, 0, 0);
    item(300, 3, 6, QStringLiteral("5102"), QStringLiteral("102"), 1, 5, 0, 0);
}

// Gives the stored codes of sale 300 as one text, such as "1:500/5405;2:102/5102;3:102/5102", so a
// test can compare before and after in a single step. The service is included, which shows that it
// stays untouched. COALESCE matters because a null code would make the whole concatenation null
// and LIST would drop that item.
QString itensGravados()
{
    return scalar(QStringLiteral(
                      "SELECT LIST(X, ';') FROM (SELECT SEQ_PRODUTO || ':' || COALESCE(COD_STRIB, '') ||"
                      " '/' || COALESCE(CFOP, '') AS X FROM VENDITEM WHERE CODIGO_VENDA=300"
                      " ORDER BY SEQ_PRODUTO)"))
        .toString();
}

} // namespace

// QtTest runs the private slots as tests, with init() and cleanup() around each one and around
// each data row. Since init() opens a fresh database, the tests can reuse codes such as sale 100
// or 300 and do not depend on their order.
class TstFiscalNota : public QObject
{
    Q_OBJECT

    // No test may leave a real message box waiting for a click.
    std::unique_ptr<ScopedRecordingDialogs> m_semCaixas;

private slots:
    // The recorder goes in first so that a box raised while the database is being opened is caught
    // too. The tax tables need the open database, so they come last.
    void init()
    {
        m_semCaixas = std::make_unique<ScopedRecordingDialogs>();
        TestDb::openFresh();
        tabelasFiscais();
    }

    void cleanup() { m_semCaixas.reset(); }

    // One item per case: the CFOP the product imposes, the CST of the configured regime, and the discount
    // and expenses as stored, equal to the database's own rounding of the same sums.
    void itens_data()
    {
        // cfopLido is what the item query must read, not what the note stores: the note takes the
        // CFOP from sCfop. temCst tells whether the query finds the item's CST among those of the
        // configured regime.
        QTest::addColumn<int>("produto");
        QTest::addColumn<QString>("cfopItem");
        QTest::addColumn<QString>("cst");
        QTest::addColumn<double>("qtd");
        QTest::addColumn<double>("descUnit");
        QTest::addColumn<double>("descFinal");
        QTest::addColumn<QString>("cfopLido");
        QTest::addColumn<bool>("temCst");
        QTest::addColumn<double>("descGravado");
        QTest::addColumn<double>("despesas");
        QTest::addColumn<double>("encargos");
        // The unit discount is multiplied by the quantity and the final one added once: 0.50 x 3 +
        // 0.10 = 1.60.
        QTest::newRow("cfop nulo, 0,50 x 3 + 0,10")
            << 1 << "5102"
            << "102" << 3.0 << 0.50 << 0.10 << "5102" << true << 1.60 << 0.0 << 0.0;
        // An empty CFOP on the product counts as none, so the item's 5102 is read. This row also
        // carries the two charges, which the note adds up: 0.40 + 0.35 = 0.75.
        QTest::newRow("cfop vazio") << 2 << "5102"
                                    << "102" << 1.0 << 0.0 << 0.0 << "5102" << true << 0.0 << 0.4 << 0.35;
        // Blanks count as none as well. The item has 5101 here, unlike the 5102 typed on the
        // screen, so the query's result and the note's CFOP can be told apart.
        QTest::newRow("cfop em branco") << 3 << "5101"
                                        << "102" << 2.0 << 0.0 << 0.0 << "5101" << true << 0.0 << 0.0 << 0.0;
        // The product has a CFOP of its own, and it wins over the item's 5102 in the query.
        QTest::newRow("cfop do produto") << 4 << "5102"
                                         << "500" << 1.0 << 0.0 << 0.0 << "5405" << true << 0.0 << 0.0 << 0.0;
        // '00' exists in ACADCST, but under regime 1, so the lookup comes back null while the note
        // still receives the text "00".
        QTest::newRow("cst de outro regime")
            << 1 << "5102"
            << "00" << 1.0 << 0.0 << 0.0 << "5102" << false << 0.0 << 0.0 << 0.0;
        QTest::newRow("sem cst") << 1 << "5102"
                                 << "" << 1.0 << 0.0 << 0.0 << "5102" << false << 0.0 << 0.0 << 0.0;
        // 0.125 lies exactly between two cents and goes to the even one, 0.12; ordinary rounding
        // up would give 0.13.
        QTest::newRow("meio centavo par")
            << 1 << "5102"
            << "102" << 1.0 << 0.125 << 0.0 << "5102" << true << 0.12 << 0.0 << 0.0;
        // 0.045 x 3 = 0.135 is again a tie, but here the even cent is the upper one, 0.14.
        // Together with the row above it rules out both plain rounding up and truncation.
        QTest::newRow("meio centavo impar")
            << 1 << "5102"
            << "102" << 3.0 << 0.045 << 0.0 << "5102" << true << 0.14 << 0.0 << 0.0;
        // 0.35 x 1.10 = 0.385, plus 0.02 gives 0.405, a tie that binary floating point cannot hold
        // exactly. It must still be taken as a tie and go to 0.40.
        QTest::newRow("0,35 x 1,10 + 0,02 = 0,405")
            << 1 << "5102"
            << "102" << 0.35 << 1.10 << 0.02 << "5102" << true << 0.40 << 0.0 << 0.0;
    }

    // Each row is checked twice: first what AbreQryVendItem reads, then what the move leaves in
    // ITEM_NOTA_FISCAL. The two differ on purpose for the CFOP.
    void itens()
    {
        QFETCH(int, produto);
        QFETCH(QString, cfopItem);
        QFETCH(QString, cst);
        QFETCH(double, qtd);
        QFETCH(double, descUnit);
        QFETCH(double, descFinal);
        QFETCH(QString, cfopLido);
        QFETCH(bool, temCst);
        QFETCH(double, descGravado);
        QFETCH(double, despesas);
        QFETCH(double, encargos);
        // The clock is fixed before the move because the note's date comes from it.
        RelogioFixo relogio(kAgora);
        venda(100);
        item(100, 1, produto, cfopItem, cst, qtd, 12.5, descUnit, descFinal, despesas, encargos);
        TTransfereNota t;
        t.iCod_Venda = 100;
        t.sCfop = QStringLiteral("5102");
        QVERIFY(t.AbreQryVenda(100));
        QVERIFY(t.AbreQryVendItem());
        QCOMPARE(t.QryVendItem[QStringLiteral("CFOP")].asString().trimmed(), cfopLido);
        // A null CODCST next to a filled COD_STRIB is how the query shows a code that does not
        // belong to the company's regime.
        QCOMPARE(t.QryVendItem[QStringLiteral("CODCST")].isNull(), !temCst);
        QCOMPARE(t.QryVendItem[QStringLiteral("CODPROD")].asInteger(), produto);
        // The rows use products 1 to 4, whose NCM is in the table, so the field must be filled in
        // all of them; the missing NCM of product 5 is read in itensComAdicionais().
        QCOMPARE(t.QryVendItem[QStringLiteral("CODNCM")].isNull(), produto == 5);

        transfere(t, 41);
        TQuery n(dtmBrelvin().ConnBrelvin);
        // The database repeats the discount from the sale's own columns. Casting to NUMERIC(18,4)
        // makes it work in exact decimals, so a difference between the program's rounding of
        // doubles and ARREDONDA_ABNT would show on the tie rows.
        n.add(QStringLiteral(
            "SELECT i.*, ARREDONDA_ABNT(CAST(v.VLR_DESC AS NUMERIC(18,4)) * "
            "CAST(v.QUANTIDADE AS NUMERIC(18,4)) + CAST(v.VLR_DESCONTO_FINAL AS NUMERIC(18,4)), 2)"
            " AS BANCO FROM ITEM_NOTA_FISCAL i JOIN VENDITEM v ON v.CODIGO_VENDA=100 AND"
            " v.SEQ_PRODUTO=i.SEQ_PRODUTO"));
        n.open();
        QCOMPARE(n.recordCount(), 1);
        QCOMPARE(n[QStringLiteral("VLR_DESC")].asFloat(), descGravado);
        QCOMPARE(n[QStringLiteral("VLR_DESC")].asFloat(), n[QStringLiteral("BANCO")].asFloat());
        QCOMPARE(n[QStringLiteral("VLR_DESPESAS")].asFloat(), despesas + encargos);
        // The CFOP typed on the screen, whatever the item or the product carry.
        QCOMPARE(n[QStringLiteral("CFOP")].asString(), QStringLiteral("5102"));
        // The CST is copied as typed on the item even when the lookup found nothing; judging it is
        // not the move's task.
        QCOMPARE(n[QStringLiteral("COD_STRIB")].asString(), cst);
        QCOMPARE(n[QStringLiteral("TIPO_NFE")].asString(), QStringLiteral("5"));
        QCOMPARE(n[QStringLiteral("SER_NOTA")].asString(), QStringLiteral("99"));
        // The date is that of São Paulo at the fixed instant, which can differ from the
        // workstation's own date.
        QCOMPARE(n[QStringLiteral("DT_NOTA")].asDate(),
                 kAgora.toTimeZone(QTimeZone("America/Sao_Paulo")).date());
        QCOMPARE(n[QStringLiteral("QUANTIDADE")].asFloat(), qtd);
        QCOMPARE(n[QStringLiteral("VLR_UNITARIO")].asFloat(), 12.5);
        QCOMPARE(n[QStringLiteral("VLR_TOTAL")].asFloat(), TauxNumero::RoundABNT(qtd * 12.5, 2, 0.00001));
        // QCOMPARE tolerates a small relative difference between doubles, but against 0.0 only an
        // exact zero passes. PERC_ICMS and VLR_ICMS were 18 and 3 on the sale's item, so a plain
        // copy would fail here.
        for (const char *zero :
             {"PERC_ICMS", "VLR_ICMS", "BASE_ICM", "PERC_IPI", "VLR_IPI", "PERC_SUBSTITUTO", "VLR_SUBSTITUTO",
              "BASE_SUBSTITUTO", "ALIQ_ICMS_SUBSTTRIB"})
            QCOMPARE(n[QString::fromLatin1(zero)].asFloat(), 0.0);
        for (const char *igual : {"CLAS_FISC", "TIPO_PRODUTO", "NRLOTE", "CLASSIF_PIS", "CLASSIF_COFINS"})
            QVERIFY(!n[QString::fromLatin1(igual)].asString().isEmpty());
        QCOMPARE(n[QStringLiteral("VLR_FRETE")].asFloat(), 0.1);
        QCOMPARE(n[QStringLiteral("VLR_SEGURO")].asFloat(), 0.2);
    }

    // Priced add-ons become items of the note after their item, with their own product and the item's tax
    // situation; the item's discount and charges are shared among them by their totals, in whole cents that
    // add up to the item's (2,33 over 20,00 + 3,00 + 7,00 gives 1,55 + 0,23 + 0,55). A free add-on stays off.
    void itensComAdicionais()
    {
        RelogioFixo relogio(kAgora);
        venda(100);
        // With its add-ons this item is worth 20 + 3 + 7 = 30. Rounded one by one, the discount
        // shares 1.553, 0.233 and 0.544 give 1.55 + 0.23 + 0.54 = 2.32, a cent short of 2.33; the
        // expected 0.55 on the third line holds that cent.
        item(100, 1, 1, QStringLiteral("5102"), QStringLiteral("102"), 2, 10, 0, 2.33, 0.5, 1.01);
        // An item without add-ons keeps its whole discount and charges. It is number 2 in the sale
        // and becomes number 4 on the note, after the two priced add-ons of item 1.
        item(100, 2, 4, QStringLiteral("5102"), QStringLiteral("500"), 1, 5, 0, 0.4, 0, 0.2);
        // An add-on finds its item by COD_MESA, which holds the sale's code here, and SEQ_PROD,
        // the item's number in the sale. Both are needed: the last row has the number of an
        // existing item but belongs to sale 101.
        for (const char *sql :
             {"INSERT INTO VENDA_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, VLR_UNITARIO,"
              " VLR_TOTAL) VALUES (100, 1, 2, 2, 1.5, 3)",
              "INSERT INTO VENDA_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, VLR_UNITARIO,"
              " VLR_TOTAL) VALUES (100, 1, 3, 1, 0, 0)",
              "INSERT INTO VENDA_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, VLR_UNITARIO,"
              " VLR_TOTAL) VALUES (100, 1, 5, 1, 7, 7)",
              // Another sale's add-on on an item of the same number.
              "INSERT INTO VENDA_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, VLR_UNITARIO,"
              " VLR_TOTAL) VALUES (101, 2, 2, 1, 9, 9)"})
            exec(QString::fromLatin1(sql));
        TTransfereNota t;
        t.iCod_Venda = 100;
        t.sCfop = QStringLiteral("5102");
        QVERIFY(t.AbreQryVenda(100));
        QVERIFY(t.AbreQryVendItem());
        QStringList lidos;
        // The add-ons already come as rows of the item query, so whatever walks through it sees
        // them as ordinary items.
        for (t.QryVendItem.first(); !t.QryVendItem.eof(); t.QryVendItem.next()) {
            auto f = [&t](const char *c) { return t.QryVendItem.field(QString::fromLatin1(c)); };
            // An empty CODNCM leaves two blanks side by side, which is how product 5 appears in
            // the expected list.
            lidos << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(f("COD_PRODUTO").asString(), f("CFOP").asString().trimmed(),
                              f("COD_STRIB").asString(), f("CODNCM").asString(), f("CODCST").asString());
        }
        // The add-on's own product (no NCM for 5: the checks name it), the item's CFOP and CST.
        QCOMPARE(lidos, (QStringList{"1 5102 102 21069090 102", "2 5102 102 21069090 102", "5 5102 102  102",
                                     "4 5405 500 22021000 500"}));

        transfere(t, 41);
        // The last but two value is the charges, and its shares are not simply 1.51 split by
        // totals. The 0.50 of VLR_DESPESAS stays with the item, and only the 1.01 of
        // VLRENC_FIN_TOTAL is shared: 0.67 + 0.10 + 0.24. The item therefore shows 0.50 + 0.67 =
        // 1.17. The casts fix two decimals so that the texts can be compared.
        QCOMPARE(
            scalar(QStringLiteral(
                       "SELECT LIST(X, ';') FROM (SELECT SEQ_PRODUTO || ':' || COD_PRODUTO || ':' ||"
                       " CAST(QUANTIDADE AS NUMERIC(9,2)) || ':' || CAST(VLR_UNITARIO AS NUMERIC(9,2)) ||"
                       " ':' || CAST(VLR_TOTAL AS NUMERIC(9,2)) || ':' || CAST(VLR_DESC AS NUMERIC(9,2)) ||"
                       " ':' || CAST(VLR_DESPESAS AS NUMERIC(9,2)) || ':' || COD_STRIB || ':' || CFOP AS X"
                       " FROM ITEM_NOTA_FISCAL WHERE TIPO_NFE='5' AND CODIGO_NF=41 ORDER BY SEQ_PRODUTO)"))
                .toString(),
            QStringLiteral("1:1:2.00:10.00:20.00:1.55:1.17:102:5102;"
                           "2:2:2.00:1.50:3.00:0.23:0.10:102:5102;"
                           "3:5:1.00:7.00:7.00:0.55:0.24:102:5102;"
                           "4:4:1.00:5.00:5.00:0.40:0.20:500:5102"));
    }

    // Follows the header from the sale to the note, column by column: those copied, those replaced
    // by the screen, the configuration or the clock, and those that must end as zero, blank or
    // null.
    void cabecalho()
    {
        RelogioFixo relogio(kAgora);
        venda(100);
        // The items are stored out of sequence, 2 before 1, and the note must still hold numbers 1
        // and 2.
        item(100, 2, 1, QStringLiteral("5102"), QStringLiteral("102"), 2, 10, 0, 0);
        item(100, 1, 4, QStringLiteral("5102"), QStringLiteral("500"), 1, 5, 0, 0);
        TTransfereNota t;
        QString codigo, nome;
        // Set before transfere(), because the sale is opened in there and the client is handed
        // over during that call. The code arrives as text padded to six digits: 20 becomes
        // "000020".
        t.mostraCliente = [&](const QString &c, const QString &n) {
            codigo = c;
            nome = n;
        };
        t.iCod_Venda = 100;
        // The sale itself carries CFOP 5102, so finding 5405 on the note proves that the typed
        // code is the one used.
        t.sCfop = QStringLiteral("5405");
        transfere(t, 7);
        QCOMPARE(codigo, QStringLiteral("000020"));
        QCOMPARE(nome, QStringLiteral("MARIA SOUZA"));
        // The state and its ICMS rate come with the sale query, reached from the client through
        // its city.
        QCOMPARE(t.QryVenda[QStringLiteral("UF")].asString(), QStringLiteral("SP"));
        QCOMPARE(t.QryVenda[QStringLiteral("PERC_ICMS_VENDA_CPF")].asFloat(), 12.0);
        QCOMPARE(
            scalar(QStringLiteral("SELECT LIST(SEQ_PRODUTO) FROM (SELECT SEQ_PRODUTO FROM ITEM_NOTA_FISCAL "
                                  "ORDER BY SEQ_PRODUTO)"))
                .toString(),
            QStringLiteral("1,2"));

        TQuery n(dtmBrelvin().ConnBrelvin);
        n.add(QStringLiteral("SELECT * FROM NOTA_FISCAL WHERE TIPO_NFE='5' AND CODIGO_NF=7"));
        n.open();
        // Short readers by column name, one for text and one for numbers, used for the long list
        // that follows.
        auto s = [&n](const char *c) { return n.field(QString::fromLatin1(c)).asString(); };
        auto d = [&n](const char *c) { return n.field(QString::fromLatin1(c)).asFloat(); };
        QCOMPARE(s("NRO_NOTA"), QStringLiteral("7"));
        QCOMPARE(n[QStringLiteral("NOTAFISCAL_EMITIDA")].asInteger(), 7);
        // The configured series has taken the place of the '99' that transfere() put in the key
        // row.
        QCOMPARE(s("SER_NOTA"), QStringLiteral("3"));
        QCOMPARE(s("COD_MOD_SPED"), QStringLiteral("65"));
        // The note's dates and exit time are the company's state's (no city here: Brasília's time), whatever
        // the workstation's zone; the status stamp is the workstation's clock.
        const QDateTime emSP = kAgora.toTimeZone(QTimeZone("America/Sao_Paulo"));
        QCOMPARE(n[QStringLiteral("DT_EMISSAO")].asDate(), emSP.date());
        QCOMPARE(n[QStringLiteral("DT_SAIDA")].asDate(), emSP.date());
        QCOMPARE(n[QStringLiteral("DATA_NOTAFISCAL_EMITIDA")].asDate(), emSP.date());
        // Unlike the dates above, this stamp is compared as a full date and time with the
        // unconverted clock.
        QCOMPARE(n[QStringLiteral("DATA_STATUS")].asDateTime(), kAgora);
        QCOMPARE(s("HR_SAIDA"), emSP.toString(QStringLiteral("hh:mm:ss")));
        QCOMPARE(n[QStringLiteral("COD_CLIENTE")].asInteger(), 20);
        QCOMPARE(s("CFOP"), QStringLiteral("5405"));
        QCOMPARE(s("TIPO_FRETE"), QStringLiteral("9"));
        QCOMPARE(d("VLR_FRETE"), 1.5);
        QCOMPARE(d("VLRENC_FIN"), 2.25);
        QCOMPARE(d("VLR_DESC"), 1.6);
        QCOMPARE(d("VLRTOT_PROD"), 58.9);
        QCOMPARE(d("VLRTOT_NOTA"), 61.05);
        QCOMPARE(d("VLR_SEGURO"), 0.75);
        QCOMPARE(s("MARCA_MERCADORIA"), QStringLiteral("MARCA"));
        QCOMPARE(d("VLR_PAGO"), 70.0);
        QCOMPARE(d("TROCO"), 8.95);
        QCOMPARE(d("TOT_PESOBRUTO"), 1.2);
        QCOMPARE(d("TOT_PESOLIQUID"), 1.1);
        QCOMPARE(d("QUANTID_VOLUME"), 2.0);
        QCOMPARE(s("ESPECIE_MERCADORIA"), QStringLiteral("CAIXA"));
        QCOMPARE(s("IE_SUBSTITUTO"), QStringLiteral("123"));
        QCOMPARE(d("VLR_OUTRASDESPESAS"), 0.4);
        QCOMPARE(s("NUMERO_MERCADORIA"), QStringLiteral("1/2"));
        QCOMPARE(d("VLR_NOTAFISCAL_EMITIDA"), 61.05);
        QCOMPARE(d("PERC_NOTAFISCAL_EMITIDA"), 100.0);
        QCOMPARE(d("VLRTOT_NFE_100"), 61.05);
        QCOMPARE(s("INFORMACAO1_NF"), QStringLiteral("INFO"));
        QCOMPARE(n[QStringLiteral("CODIGO_VENDA")].asInteger(), 100);
        QCOMPARE(n[QStringLiteral("LANCTO_CTARECEBER")].asInteger(), 555);
        QCOMPARE(s("STATUS"), QStringLiteral("N"));
        // The sale has carrier 7 and a plate, yet neither goes over to the note.
        QCOMPARE(n[QStringLiteral("COD_TRANS")].asInteger(), 0);
        QCOMPARE(s("PLACA"), QString());
        // These two have to stay null; a zero or an empty string would not pass.
        QVERIFY(n[QStringLiteral("EMITIU")].isNull());
        QVERIFY(n[QStringLiteral("COD_SIT_SPED")].isNull());
        // venda() puts 9 in VLR_IPI, VLR_ICM, BASE_ICMS and VALOR_PIS, so the zeros must be
        // written by the move and are not leftovers of the source.
        for (const char *zero : {"VLR_IPI", "VLR_ICM", "BASE_ICMS", "BASE_IPI", "VLR_SUBSTTRIB",
                                 "VLRBASE_SUBSTTRIB", "VLRICM_SUBSTTRIB", "VALOR_PIS", "BASE_COFINS"})
            QCOMPARE(d(zero), 0.0);
        // The sale itself is not changed.
        QCOMPARE(scalar(QStringLiteral("SELECT VLR_IPI FROM VENDAS WHERE CODIGO=100")).toDouble(), 9.0);
    }

    // Opening the item query just answers false, without a message. The move is what tells the
    // user and closes the screen, so a caller may probe for items silently.
    void vendaSemItens()
    {
        venda(100);
        // This second recorder takes over from the one made by init() until the test ends, so the
        // count below starts from nothing.
        ScopedRecordingDialogs dlg;
        TTransfereNota t;
        int fechou = 0;
        t.fechaTela = [&] { ++fechou; };
        t.iCod_Venda = 100;
        QVERIFY(t.AbreQryVenda(100));
        QVERIFY(!t.AbreQryVendItem());
        QCOMPARE(dlg->shown.size(), 0);
        t.iNroNota = 1;
        // With no items the move does not throw: it shows one error, calls fechaTela once and
        // writes no row.
        t.MoveProdutos_VenditemParaNotaItem();
        QCOMPARE(dlg->texts(),
                 QStringList{QStringLiteral("(004)Não Foi Possivel Localizar o(s) Item(s) da Venda")});
        QCOMPARE(dlg->shown.at(0).kind, RecordingDialogs::Error);
        QCOMPARE(fechou, 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM_NOTA_FISCAL")).toInt(), 0);
    }

    // The same division as for missing items: AbreQryVenda answers false without closing anything,
    // and Move_TblVendaParaNota shows the message with the sale's code and asks for the screen to
    // be closed.
    void vendaInexistente()
    {
        ScopedRecordingDialogs dlg;
        TTransfereNota t;
        int fechou = 0;
        t.fechaTela = [&] { ++fechou; };
        t.iCod_Venda = 999;
        QVERIFY(!t.AbreQryVenda(999));
        QCOMPARE(fechou, 0);
        t.iNroNota = 1;
        t.Move_TblVendaParaNota();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Nr:999 Não Localizada(006)")});
        QCOMPARE(fechou, 1);
    }

    // A refused insert raises with the move's text; the caller's rollback leaves nothing of the note.
    void falhaLevantaParaQuemChama()
    {
        venda(100);
        item(100, 1, 1, QStringLiteral("5102"), QStringLiteral("102"), 1, 10, 0, 0);
        TTransfereNota t;
        t.iCod_Venda = 100;
        t.sCfop = QStringLiteral("5102");
        try {
            // Declared inside the try block, so unwinding destroys the transaction before the
            // catch body runs. The checks after it then see the database already rolled back.
            TTransaction tr(dtmBrelvin().ConnBrelvin);
            // The key row is inserted within the same transaction, which lets the test prove that
            // it disappears too and not only the items.
            exec(QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF) VALUES ('5', 9)"));
            t.iNroNota = 9;
            t.AbreQryVenda(100);
            t.MoveProdutos_VenditemParaNotaItem();
            t.MoveProdutos_VenditemParaNotaItem(); // the same items again: the key refuses them
            QFAIL("no exception");
        } catch (const EAValidacException &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral(
                         "NÃO FOI POSSIVEL MOVER A TABELA VENDITEM PARA ITEM_NOTA_FISCAL\r\n")),
                     qPrintable(e.message()));
            // The fixed text with its line break is 64 characters long, so a message above 70 must
            // carry something more after it: the cause of the refusal.
            QVERIFY(e.message().size() > 70);
        }
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM NOTA_FISCAL")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM_NOTA_FISCAL")).toInt(), 0);
    }

    // ---- Item editor

    // It cannot be left while an item's NCM is missing from the NCM table; once mended, every listed item is
    // written: CST and CFOP into the sale's items, the NCM into the product.
    void editorRecusaNcm()
    {
        vendaParaEditar();
        TEditaItemNFE frm;
        // Given in lower case on purpose: FormShow turns the name into upper case, and the label
        // shows it that way.
        frm.TABELA = QStringLiteral("venditem");
        frm.iCod_Venda = 300;
        // FormShow is called directly, so the items are loaded and checked without a visible
        // window.
        QVERIFY(frm.FormShow());
        QCOMPARE(frm.TABELA, QStringLiteral("VENDITEM"));
        QCOMPARE(frm.LbTabela->text(), QStringLiteral("VENDITEM"));
        QCOMPARE(frm.CdsItem.recordCount(), 2); // the service is not there
        QCOMPARE(frm.CdsItem.value(0, QStringLiteral("CODPROD")).toInt(), 4);
        QCOMPARE(frm.CdsItem.value(1, QStringLiteral("NCM")).toString(), QStringLiteral("99999999"));
        QCOMPARE(frm.dbgItens->currentIndex().column(), TEditaItemNFE::kColunaCST);

        // The first asterisk reaches the scoped object held by the pointer, the second the
        // recorder inside it. clear() then drops whatever was shown while loading, so the list
        // below holds just the closing message.
        RecordingDialogs &dlg = **m_semCaixas;
        dlg.clear();
        QVERIFY(!frm.FormCloseQuery());
        QCOMPARE(dlg.texts(), QStringList{QStringLiteral("NCM Invalido Prod:5\r\n")});
        QCOMPARE(dlg.shown.at(0).kind, RecordingDialogs::Error);
        // done() passes through the same check as closing the window, so accepting the dialog is
        // no way around it; the result stays at its initial 0.
        frm.done(QDialog::Accepted);
        QCOMPARE(frm.result(), 0); // still open
        const QString antes = itensGravados();

        // Typed over in the grid: only digits, at most 8.
        QAbstractItemModel *m = frm.dbgItens->model();
        // Row 1 is the item with the missing NCM. Its NCM cell accepts typing, while column 2 of
        // the same row does not.
        QVERIFY(m->flags(m->index(1, TEditaItemNFE::kColunaNCM)) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->index(1, 2)) & Qt::ItemIsEditable));
        // Dropping the points and the letter leaves 220210009, nine digits, and the cut to eight
        // gives 22021000, a code that exists in the NCM table.
        QVERIFY(
            m->setData(m->index(1, TEditaItemNFE::kColunaNCM), QStringLiteral("2202.10.00x9"), Qt::EditRole));
        QCOMPARE(frm.CdsItem.value(1, QStringLiteral("NCM")).toString(), QStringLiteral("22021000"));
        QCOMPARE(itensGravados(), antes); // nothing written before closing
        // A successful FormCloseQuery is also the step that writes, so calling it has effects
        // beyond its answer.
        QVERIFY(frm.FormCloseQuery());
        QCOMPARE(itensGravados(), QStringLiteral("1:500/5405;2:102/5102;3:102/5102"));
        // The NCM belongs to the product, not to the sale's item, so mending it here changes
        // product 5 for later sales as well.
        QCOMPARE(scalar(QStringLiteral("SELECT REFERENCIA5 FROM ACADPROD WHERE CODIGO=5")).toString(),
                 QStringLiteral("22021000"));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    void editorListaTodosOsErros()
    {
        vendaParaEditar();
        // Gives item 1 two wrong codes at once, besides the NCM already missing on item 2. No sale
        // filter is needed because sale 300 is the only one in this fresh database.
        exec(QStringLiteral("UPDATE VENDITEM SET COD_STRIB='00', CFOP='9999' WHERE SEQ_PRODUTO=1"));
        TEditaItemNFE frm;
        frm.TABELA = QStringLiteral("VENDITEM");
        frm.iCod_Venda = 300;
        QVERIFY(frm.FormShow());
        RecordingDialogs &dlg = **m_semCaixas;
        dlg.clear();
        // The check does not stop at the first problem: all three come in a single box, one line
        // each, so the user can mend them in one pass.
        QVERIFY(!frm.FormCloseQuery());
        // "00" is a CST of the normal regime; the company is in the Simples Nacional.
        QCOMPARE(dlg.last(),
                 QStringLiteral("CST Invalido Prod:4\r\nCFOP Invalido Prod:4\r\nNCM Invalido Prod:5\r\n"));
    }

    void editorTodos()
    {
        vendaParaEditar();
        TEditaItemNFE frm;
        frm.TABELA = QStringLiteral("VENDITEM");
        frm.iCod_Venda = 300;
        QVERIFY(frm.FormShow());
        // An empty CST edit changes nothing; the CFOP applies whatever the CST edit holds.
        frm.edtCfopTodos->setText(QStringLiteral("5102"));
        // The handlers are called directly, without showing the window. With the CST edit still
        // empty, the first one must leave the 500 of item 1 alone.
        frm.btnAlterarCstClick();
        frm.btnAlterarCfopClick();
        QCOMPARE(frm.CdsItem.value(0, QStringLiteral("CST")).toString(), QStringLiteral("500"));
        QCOMPARE(frm.CdsItem.value(0, QStringLiteral("CFOP")).toString(), QStringLiteral("5102"));
        QCOMPARE(frm.CdsItem.value(1, QStringLiteral("CFOP")).toString(), QStringLiteral("5102"));

        RecordingDialogs &dlg = **m_semCaixas;
        dlg.clear();
        frm.EdtCstTodos->setText(QStringLiteral("00"));
        // Leaving the edit validates the code against the company's regime. '00' is refused with a
        // warning and a false result, although it exists in ACADCST for regime 1.
        QVERIFY(!frm.EdtCstTodosExit());
        QCOMPARE(dlg.texts(), QStringList{QStringLiteral("CST Invalido")});
        QCOMPARE(dlg.shown.at(0).kind, RecordingDialogs::Warning);
        frm.EdtCstTodos->setText(QStringLiteral("102"));
        // A valid code also fills the label with its description from ACADCST.
        QVERIFY(frm.EdtCstTodosExit());
        QCOMPARE(frm.LblCST->text(), QStringLiteral("TRIBUTADA PELO SIMPLES SEM CREDITO"));
        // The code goes to all listed items, replacing the 500 of the first one.
        frm.btnAlterarCstClick();
        QCOMPARE(frm.CdsItem.value(0, QStringLiteral("CST")).toString(), QStringLiteral("102"));
        QCOMPARE(frm.CdsItem.value(1, QStringLiteral("CST")).toString(), QStringLiteral("102"));
    }

    // F3 opens the list of the column the grid is on; a CST comes back as a number.
    void editorF3()
    {
        vendaParaEditar();
        TEditaItemNFE frm;
        frm.TABELA = QStringLiteral("VENDITEM");
        frm.iCod_Venda = 300;
        QList<QPair<int, QString>> pedidos;
        // Stands in for the modal pick lists, so the test needs no second window. It notes which
        // list was asked for and the code it would open on, then answers: a code is a choice,
        // nullopt a list closed without one.
        frm.escolheCodigo = [&](TEditaItemNFE::Lista l, const QString &inicial) -> std::optional<QString> {
            pedidos.append({int(l), inicial});
            switch (l) {
            case TEditaItemNFE::Lista::CST:
                return QStringLiteral("0102");
            case TEditaItemNFE::Lista::CFOP:
                return QStringLiteral("5102");
            case TEditaItemNFE::Lista::NCM:
                return std::nullopt; // closed without a choice
            }
            return std::nullopt;
        };
        // This test shows the window for real, since key presses and focus are what it checks.
        QVERIFY(mostra(frm));
        QTRY_COMPARE(QApplication::focusWidget(), frm.dbgItens);
        // The grid starts on the CST of the first item. The answer "0102" passes through a number,
        // which drops the leading zero and stores "102".
        QTest::keyClick(frm.dbgItens, Qt::Key_F3);
        QCOMPARE(frm.CdsItem.value(0, QStringLiteral("CST")).toString(), QStringLiteral("102"));
        frm.dbgItens->setCurrentIndex(frm.dbgItens->model()->index(0, TEditaItemNFE::kColunaCFOP));
        QTest::keyClick(frm.dbgItens, Qt::Key_F3);
        QCOMPARE(frm.CdsItem.value(0, QStringLiteral("CFOP")).toString(), QStringLiteral("5102"));
        // The list is closed without a choice here, so the cell must keep 99999999.
        frm.dbgItens->setCurrentIndex(frm.dbgItens->model()->index(1, TEditaItemNFE::kColunaNCM));
        QTest::keyClick(frm.dbgItens, Qt::Key_F3);
        QCOMPARE(frm.CdsItem.value(1, QStringLiteral("NCM")).toString(), QStringLiteral("99999999"));
        // F3 in the edit for all items opens the CST list too, on an empty code because nothing
        // was typed yet.
        frm.EdtCstTodos->setFocus();
        QTest::keyClick(frm.EdtCstTodos, Qt::Key_F3);
        QCOMPARE(frm.EdtCstTodos->text(), QStringLiteral("102"));
        // The requests in order, each with the code its cell held at that moment: 500, 5405 and
        // 99999999 from the grid, then the empty edit.
        QCOMPARE(pedidos,
                 (QList<QPair<int, QString>>{{int(TEditaItemNFE::Lista::CST), QStringLiteral("500")},
                                             {int(TEditaItemNFE::Lista::CFOP), QStringLiteral("5405")},
                                             {int(TEditaItemNFE::Lista::NCM), QStringLiteral("99999999")},
                                             {int(TEditaItemNFE::Lista::CST), QString()}}));
        // F1 tries to close: the NCM is still missing, so the window stays.
        frm.dbgItens->setFocus();
        QTest::keyClick(frm.dbgItens, Qt::Key_F1);
        QVERIFY(frm.isVisible());
        QCOMPARE(QApplication::focusWidget(), frm.dbgItens);
        // The NCM is mended straight in the data set, with a code present in the NCM table, so
        // that the next F1 passes the check.
        frm.CdsItem.setCurrentRow(1);
        frm.CdsItem.setValue(QStringLiteral("NCM"), QStringLiteral("21069090"));
        QTest::keyClick(frm.dbgItens, Qt::Key_F1);
        QVERIFY(!frm.isVisible());
        // Closing has written the codes chosen through F3: item 1 went from 500/5405 to 102/5102,
        // and the service kept its own.
        QCOMPARE(itensGravados(), QStringLiteral("1:102/5102;2:102/5102;3:102/5102"));
    }

    // Both cases must end exec() by themselves with Rejected; a window that stayed open would hang
    // the test.
    void editorTabelaOuItensAusentes()
    {
        venda(300);
        RecordingDialogs &dlg = **m_semCaixas;
        // The table name is matched as a whole: another existing table, an accepted name followed
        // by more text and an empty name are refused alike, with the same message.
        for (const char *tabela : {"VENDAS", "VENDITEM; DROP TABLE NCM", ""}) {
            dlg.clear();
            TEditaItemNFE frm;
            frm.TABELA = QString::fromLatin1(tabela);
            frm.iCod_Venda = 300;
            QCOMPARE(frm.exec(), int(QDialog::Rejected));
            QCOMPARE(dlg.texts(), QStringList{QStringLiteral("Nome da TABELA Invalida")});
        }
        dlg.clear();
        TEditaItemNFE frm;
        // COMPITEM is an accepted name, so this goes past the name check and stops at the next
        // one, a document without items. The message then gives the table and the code.
        frm.TABELA = QStringLiteral("COMPITEM");
        frm.iCod_Venda = 300;
        QCOMPARE(frm.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.texts(),
                 QStringList{QStringLiteral("Não Foi Possivel Carregar o(s) Item(s) da TABELA: COMPITEM"
                                            "\r\nCODIGO: 300")});
    }

    // An item removed by another workstation while the editor was open: nothing is written, and the user is
    // told.
    void editorItemSumiu()
    {
        vendaParaEditar();
        // Product 5 gets a valid NCM first; otherwise the closing check would refuse before
        // reaching the writing that this test is about.
        exec(QStringLiteral("UPDATE ACADPROD SET REFERENCIA5='21069090' WHERE CODIGO=5"));
        TEditaItemNFE frm;
        frm.TABELA = QStringLiteral("VENDITEM");
        frm.iCod_Venda = 300;
        QVERIFY(frm.FormShow());
        // Changes item 1, which still exists, so there is a pending edit that must not be written
        // when item 2 turns out to be gone.
        frm.CdsItem.setCurrentRow(0);
        frm.CdsItem.setValue(QStringLiteral("CFOP"), QStringLiteral("5102"));
        exec(QStringLiteral("DELETE FROM VENDITEM WHERE CODIGO_VENDA=300 AND SEQ_PRODUTO=2"));
        // Taken after the removal, so it holds items 1 and 3 with item 1 still at 500/5405. An
        // equal text after closing proves that the edit of item 1 was not kept.
        const QString antes = itensGravados();
        RecordingDialogs &dlg = **m_semCaixas;
        dlg.clear();
        frm.done(QDialog::Accepted);
        QCOMPARE(dlg.texts(),
                 QStringList{QStringLiteral(
                     "O item 002 (Prod:5) não existe mais na TABELA VENDITEM: nada foi gravado")});
        QCOMPARE(itensGravados(), antes);
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    // ---- Pick lists

    void listaCfop()
    {
        // Gives 5405 a long text, so the memo has something to show for the row the window opens
        // on.
        exec(QStringLiteral(
            "UPDATE ACADCFOP SET TEXTO_ORIGINAL='Classificam-se neste codigo' WHERE CODIGO='5405'"));
        TFConsCodFiscal w;
        // Set before showing: the list opens positioned on this code instead of on its first row.
        w.sCodigo = QStringLiteral("5405");
        QVERIFY(mostra(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Consulta de CFOP"));
        QLineEdit *e = w.pesquisa->EditPesquisa;
        QTRY_COMPARE(QApplication::focusWidget(), e);
        QCOMPARE(w.QryCFOP.field(QStringLiteral("CODIGO")).asString(), QStringLiteral("5405"));
        QCOMPARE(w.MemoTexto->toPlainText(), QStringLiteral("Classificam-se neste codigo"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(),
                 QStringLiteral("Descricao"));

        // F4 changes the search from description to code, and the label follows.
        QTest::keyClick(e, Qt::Key_F4);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(), QStringLiteral("Codigo"));
        // While searching by code the edit drops the letter, leaving "51", and the list moves to
        // the first match by its beginning, 5102.
        QTest::keyClicks(e, QStringLiteral("5a1"));
        QCOMPARE(e->text(), QStringLiteral("51"));
        QCOMPARE(w.QryCFOP.field(QStringLiteral("CODIGO")).asString(), QStringLiteral("5102"));
        // F5 goes back to searching by description, where letters count again. The lower-case text
        // finds COMPRA, an entry code, so the list is not limited to sale codes.
        QTest::keyClick(e, Qt::Key_F5);
        QTest::keyClicks(e, QStringLiteral("compra"));
        QCOMPARE(w.QryCFOP.field(QStringLiteral("CODIGO")).asString(), QStringLiteral("1102"));
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void listasPeloNome_data()
    {
        // janela is the name under which the window is registered, so one test body can serve the
        // three lists without knowing their classes.
        QTest::addColumn<QString>("janela");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("cst") << "TFCons_acadCST"
                             << "Consulta de CST/CSOSN"
                             << "icms"
                             << "500";
        // A beginning in lower case is enough to find REFRIGERANTES.
        QTest::newRow("ncm") << "TConsulta_NCM"
                             << "Consulta NCM/Produtos"
                             << "refri"
                             << "22021000";
        // "venda" alone would fit both 5102 and 5405; the "com" is what separates VENDA COM ST
        // from VENDA DE MERCADORIA.
        QTest::newRow("cfop") << "TFConsCodFiscal"
                              << "Consulta de CFOP"
                              << "venda com"
                              << "5405";
    }

    void listasPeloNome()
    {
        QFETCH(QString, janela);
        QFETCH(QString, titulo);
        QFETCH(QString, digitado);
        QFETCH(QString, codigo);
        // WindowOpener finds windows by name, so they have to be registered before open() is
        // called.
        registerFiscalWindows();
        QVariantMap saida;
        QString tituloVisto;
        // open() blocks until the window closes, so the typing is arranged beforehand and runs
        // while the window is up. It goes to whichever widget has the focus, which also proves
        // that the search edit receives it on opening.
        quandoModal([&](QWidget *w) {
            tituloVisto = w->windowTitle();
            QTest::keyClicks(QApplication::focusWidget(), digitado);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        // The chosen row comes back through saida; Return must both accept the window and fill
        // CODIGO.
        QCOMPARE(WindowOpener::open(janela, nullptr, {}, &saida), int(QDialog::Accepted));
        QCOMPARE(tituloVisto, titulo);
        QCOMPARE(saida.value(QStringLiteral("CODIGO")).toString(), codigo);
    }
};

// Provides main() with an application object for the windows. The class is declared in this source
// file, so its generated moc code has to be included right after.
QTEST_MAIN(TstFiscalNota)
#include "tst_fiscal_nota.moc"
