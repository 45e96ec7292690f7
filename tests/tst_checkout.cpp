#include "checkoutglobais.h"
#include "checkoutwindows.h"
#include "clock.h"
#include "modal.h"
#include "recordingdialogs.h"
#include "tcolor.h"
#include "testdb.h"
#include "untFinalizarMesa.h"
#include "untGlobais.h"
#include "untImpressorasFD.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <functional>

using TestDb::exec;
using TestDb::scalar;

// QCOMPARE inside a void helper of a struct.
#define QCOMPARE_EQ_VOID(a, b)                                                                               \
    do {                                                                                                     \
        if (!QTest::qCompare(a, b, #a, #b, __FILE__, __LINE__)) return;                                      \
    } while (false)

namespace {

const QDate kHoje(2026, 12, 15);

// A table or delivery with a stored total (the order lines' triggers are not needed for the checkout).
void mesa(int codigo, double total, const QString &cliente = QStringLiteral("NULL"), int garcom = 0)
{
    exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (%1, 'E', %2, %3)")
             .arg(codigo)
             .arg(garcom)
             .arg(cliente));
    exec(QStringLiteral("UPDATE MESA2 SET VLR_TOTAL = %1 WHERE CODIGO = %2").arg(total).arg(codigo));
}

void cliente(int codigo, const QString &nome, const QString &colunas = QString(),
             const QString &valores = QString())
{
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA%1) VALUES (%2, '%3', '%3'%4)")
             .arg(colunas.isEmpty() ? QString() : QStringLiteral(", ") + colunas)
             .arg(codigo)
             .arg(nome)
             .arg(valores.isEmpty() ? QString() : QStringLiteral(", ") + valores));
}

// Rows of the payment grid, in code order: 1 cash, 2 credit card, 3 account, 6 agreement, 7 voucher.
void moedas()
{
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (1, 'DINHEIRO', 'P', '01')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (2, 'CARTAO', 'P', 'CC')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (3, 'CREDIARIO', 'A', '05')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (6, 'CONVENIO', 'P', '05')"));
    exec(QStringLiteral(
        "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED) VALUES (7, 'VALE TROCO', 'P', '99')"));
}
int linhaMoeda(int codigo)
{
    const QList<int> codigos{1, 2, 3, 6, 7};
    return static_cast<int>(codigos.indexOf(codigo));
}

QWidget *foco()
{
    return QApplication::focusWidget();
}
QString nomeFoco()
{
    return foco() ? foco()->objectName() : QString();
}

QColor corTexto(QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

struct Janela
{
    explicit Janela(int nr)
    {
        w.iNrMesa = nr;
        w.show();
        w.activateWindow();
        ok = QTest::qWaitForWindowActive(&w);
    }
    TfrmFinalizarMesa w;
    bool ok = false;

    void enter(QWidget *alvo = nullptr) { QTest::keyClick(alvo ? alvo : foco(), Qt::Key_Return); }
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
        enter(w.edtCodClie);
        for (const char *nome : {"edtTaxaPorce", "edtTaxaValor", "edtDesctoPorcen", "edtDesctoValor",
                                 "edtCouvertQtde", "edtVlrCouvert", "edtVlrEntrega", "edtDividir"}) {
            QCOMPARE_EQ_VOID(nomeFoco(), QString::fromLatin1(nome));
            if (textos.contains(QString::fromLatin1(nome))) digita(textos.value(QString::fromLatin1(nome)));
            enter();
        }
    }
    // In the payment grid: the type of that code, Enter, then the amount and Enter.
    void paga(int moeda, const QString &valor)
    {
        escolhe(moeda);
        enter();
        if (nomeFoco() != QLatin1String("edtValorParcela")) return;
        digita(valor);
        enter();
    }
    void escolhe(int moeda) { w.DbgMoeda->setCurrentIndex(w.qryMoedas.index(linhaMoeda(moeda), 1)); }
    QList<double> valores() const
    {
        QList<double> r;
        for (int i = 0; i < w.cdsRecTemp.recordCount(); ++i)
            r << w.cdsRecTemp.value(i, QStringLiteral("VALOR")).toDouble();
        return r;
    }
};

} // namespace

class TstCheckout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerCheckoutWindows();
        setAppClock(std::make_unique<FixedClock>(QDateTime(kHoje, QTime(14, 0))));
    }

    void init()
    {
        TestDb::openFresh();
        moedas();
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
        QTest::newRow("table without customer") << 10 << "NULL"
                                                << "Mesa 010"
                                                << "Total Mesa"
                                                << "1"
                                                << "CONSUMIDOR" << 0;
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
        QTest::newRow("customer row missing") << 12 << "77"
                                              << "Mesa 012"
                                              << "Total Mesa"
                                              << "1"
                                              << "CONSUMIDOR" << 0;
    }
    void opening()
    {
        QFETCH(int, nr);
        QFETCH(QString, clienteMesa);
        cliente(5, QStringLiteral("JOAO"));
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
        QTest::newRow("service 10 % of 87,30")
            << 87.3 << QStringList{"edtTaxaPorce=10"}
            << QStringList{"edtTaxaValor=8,73", "edtTaxaPorce=10,00", "LbTotGeral=96,03"} << 96.03;
        QTest::newRow("discount, service and covers")
            << 50.0
            << QStringList{"edtTaxaValor=5", "edtDesctoValor=10", "edtCouvertQtde=2", "edtVlrCouvert=5"}
            << QStringList{"edtTaxaPorce=10,00", "edtDesctoPorcen=20,00", "edtCouvertQtde=      2,00",
                           "edtVlrCouvert=5,00", "LbTotGeral=55,00"}
            << 55.0;
        QTest::newRow("discount percentage of the items, not of the service")
            << 50.0 << QStringList{"edtTaxaPorce=10", "edtDesctoPorcen=10"}
            << QStringList{"edtTaxaValor=5,00", "edtDesctoValor=5,00", "LbTotGeral=50,00"} << 50.0;
        QTest::newRow("cleared discount percentage")
            << 50.0 << QStringList{"edtDesctoPorcen="}
            << QStringList{"edtDesctoPorcen=0,00", "edtDesctoValor=0,00"} << 50.0;
        QTest::newRow("split by 3") << 100.0 << QStringList{"edtDividir=3"} << QStringList{"LbDiv=     33,33"}
                                    << 100.0;
        QTest::newRow("empty split counts as 1")
            << 100.0 << QStringList{"edtDividir="} << QStringList{"LbDiv=    100,00"} << 100.0;
        QTest::newRow("split by 0 shows the whole bill")
            << 100.0 << QStringList{"edtDividir=0"} << QStringList{"LbDiv=    100,00"} << 100.0;
        QTest::newRow("service value on an empty bill")
            << 0.0 << QStringList{"edtTaxaValor=5"} << QStringList{"edtTaxaPorce=0,00", "LbTotGeral=5,00"}
            << 5.0;
    }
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
        j.ajustes(textos);
        QCOMPARE(foco(), j.w.DbgMoeda);
        for (const QString &par : esperado) {
            auto *w = j.w.findChild<QWidget *>(par.section(QLatin1Char('='), 0, 0));
            QVERIFY2(w, qPrintable(par));
            const QString texto = qobject_cast<QLineEdit *>(w) ? qobject_cast<QLineEdit *>(w)->text()
                                                               : qobject_cast<QLabel *>(w)->text();
            QCOMPARE(texto, par.section(QLatin1Char('='), 1));
        }
        QCOMPARE(j.w.Parcela.rVlTotGeral, total);
        QCOMPARE(j.w.Valores.rVlrEncargosFinanceiro, total);
        QCOMPARE(j.w.edtDividir->palette().color(QPalette::Base), fromTColor(TColors::clWhite));
    }

    void keyFilterAndAutomaticDecimals()
    {
        exec(QStringLiteral("UPDATE PARAMETRO3 SET DECIMAL_AUTOMATICO='S' WHERE CODIGO=1"));
        mesa(10, 87.3);
        Janela j(10);
        QVERIFY(j.ok);
        j.enter(j.w.edtCodClie);
        QCOMPARE(foco(), j.w.edtTaxaPorce);
        QTest::keyClicks(foco(), QStringLiteral("1a0,x00"));
        QCOMPARE(j.w.edtTaxaPorce->text(), QStringLiteral("10,00"));
        j.enter();
        QCOMPARE(j.w.edtTaxaValor->text(), QStringLiteral("8,73"));
        QTest::keyClicks(foco(), QStringLiteral("1234"));
        QCOMPARE(j.w.edtTaxaValor->text(), QStringLiteral("12,34"));
        j.enter();
        QCOMPARE(j.w.LbTotGeral->text(), QStringLiteral("R$ 99,64"));
        // Esc goes back, and from the service percentage back into the customer code, enabled again.
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.w.edtTaxaValor);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QTest::keyClick(foco(), Qt::Key_Escape);
        QCOMPARE(foco(), j.w.edtCodClie);
        QVERIFY(j.w.edtCodClie->isEnabled());
        QVERIFY(j.w.isVisible());
    }

    // ---- Customer lookup

    void customerLookupRejects_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "99";
    }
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

    void customerLookupOpensMessageAndPendingAndSetsTheDeliveryFee()
    {
        exec(
            QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (3, 'CENTRO', 7.5)"));
        cliente(5, QStringLiteral("JOAO"), QStringLiteral("TIPO_ATIV, TIPO_MENSAGEM_VISUAL, MENSAGEM_VISUAL"),
                QStringLiteral("3, 'A', 'PAGA NA HORA'"));
        exec(QStringLiteral("UPDATE PARAMETR SET MOSTRA_PARCELAS_CLIENTE='S' WHERE CODIGO=1"));
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '2026-12-20', 40, 5, 'ABERTA')"));
        mesa(900, 60, QStringLiteral("5"));
        QStringList abertas;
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
        QCOMPARE(abertas, (QStringList{"TMensagem_Cliente:5", "TPendencia_cliente2:5"}));
        QCOMPARE(j.w.edtVlrEntrega->text(), QStringLiteral("7,50"));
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

    void overdueBlocks_data()
    {
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("conceito");
        QTest::newRow("31 days over 30") << 31 << "R";
        QTest::newRow("30 days") << 30 << "";
    }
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
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    void blockingFailureIsReported()
    {
        cliente(5, QStringLiteral("JOAO"));
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '2026-10-01', 40, 5, 'ABERTA')"));
        exec(QStringLiteral("CREATE EXCEPTION E_TESTE 'recusado'"));
        exec(QStringLiteral(
            "CREATE TRIGGER T_TESTE FOR ACADCLIE BEFORE UPDATE AS BEGIN EXCEPTION E_TESTE; END"));
        mesa(10, 50, QStringLiteral("5"));
        Janela j(10);
        QVERIFY(j.ok);
        ScopedRecordingDialogs rec;
        j.enter(j.w.edtCodClie);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Erro(015) ao ATUALIZAR CLIENTE")});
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
        QTest::newRow("paid at once passes") << 1 << "" << QStringList{} << "edtValorParcela" << false;
        QTest::newRow("account type, manager's password")
            << 3 << "4321" << QStringList{bloqueado} << "edtValorParcela" << true;
        QTest::newRow("account type, a waiter's password")
            << 3 << "1111" << QStringList{bloqueado, "SENHA Invalida"} << "DbgMoeda" << false;
        QTest::newRow("account type, wrong password")
            << 3 << "9999" << QStringList{bloqueado, "SENHA Invalida"} << "DbgMoeda" << false;
    }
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
            QVERIFY(!j.w.DbgMoeda->isEnabled());
            QVERIFY(!j.w.edtValorParcela->isEnabled());
            QCOMPARE(j.w.EdtSenha->echoMode(), QLineEdit::Password);
            QTest::keyClicks(foco(), senha);
            j.enter();
            QVERIFY(!j.w.GroupBoxSenha->isVisible());
            QCOMPARE(Globais::bLiberado, liberado);
        }
        QTEST(rec->texts(), "mensagens");
        QCOMPARE(nomeFoco(), focoFinal);
    }

    void cardReceiptNumberAfterRelease()
    {
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, TIPO_VENDEDOR, SENHA) VALUES (1, 'GERENTE', 'G', '4321')"));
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
        QTest::newRow("20 then 40 on 50") << QStringList{"1:20", "2:40"} << "Vlr. Troco:" << TColors::clGreen
                                          << "10,00" << QList<double>{20, 30} << true;
        QTest::newRow("exactly 50") << QStringList{"1:50"} << "Vlr. Troco:" << TColors::clBlack << "0,00"
                                    << QList<double>{50} << true;
        QTest::newRow("20 only") << QStringList{"1:20"} << "Vlr.Restante:" << TColors::clRed << "30,00"
                                 << QList<double>{20} << false;
        QTest::newRow("three types with change")
            << QStringList{"1:10", "2:15", "1:30"} << "Vlr. Troco:" << TColors::clGreen << "5,00"
            << QList<double>{10, 15, 25} << true;
    }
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
        QCOMPARE(foco(), gravar ? static_cast<QWidget *>(j.w.btnGravaVenda) : j.w.DbgMoeda);
        QVERIFY(j.w.btnParcial->isEnabled());
        QVERIFY(j.w.Label_F4->isVisible());
        QCOMPARE(j.w.Label_F5->text(), QStringLiteral("F6-Sair    "));
        double soma = 0;
        for (double v : parcelas)
            soma += v;
        QCOMPARE(j.w.dbeVlrPago->text(), gravar ? QStringLiteral("50,00") : QStringLiteral("20,00"));
        QCOMPARE(j.w.VlrPago(), soma);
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
        QTest::newRow("amount 0 in another type")
            << 0 << 2 << "0"
            << QStringList{"Deleta as Parcelas Primeiro - Para Trocar de Moeda", "Valor Invalido"} << 20;
        QTest::newRow("agreement type") << 0 << 6 << "50" << QStringList{"Moeda (Convenio) Invalida"} << 0;
        QTest::newRow("consumer on account")
            << 0 << 3 << "" << QStringList{"Moeda invalido P/ Consumidor"} << 0;
        QTest::newRow("voucher above the balance")
            << 5 << 7 << "30"
            << QStringList{QStringLiteral(
                   "Saldo Vale Troco Insuficiente para esta operação\r\nSaldo Atual: R$ 10,00")}
            << 0;
    }
    void paymentRejects()
    {
        QFETCH(int, clienteMesa);
        QFETCH(int, moeda);
        QFETCH(QString, valor);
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
        QCOMPARE(j.w.Moeda.rVlrValeTrocoTemp, 30.0);
    }

    // ---- Removing instalments and the function keys

    void deletingTheOnlyInstalmentResetsTheAdjustments()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        j.ajustes({{QStringLiteral("edtTaxaPorce"), QStringLiteral("10")},
                   {QStringLiteral("edtDesctoValor"), QStringLiteral("2")},
                   {QStringLiteral("edtCouvertQtde"), QStringLiteral("1")},
                   {QStringLiteral("edtVlrCouvert"), QStringLiteral("3")},
                   {QStringLiteral("edtDividir"), QStringLiteral("2")}});
        j.paga(1, QStringLiteral("20"));
        QCOMPARE(j.w.edtTroco->text(), QStringLiteral("36,00"));
        QTest::keyClick(foco(), Qt::Key_F5);
        QCOMPARE(foco(), j.w.dbgParcela);
        const QRect linha = j.w.dbgParcela->visualRect(j.w.dbgParcela->model()->index(0, 1));
        QTest::mouseClick(j.w.dbgParcela->viewport(), Qt::LeftButton, {}, linha.center());
        QTest::mouseDClick(j.w.dbgParcela->viewport(), Qt::LeftButton, {}, linha.center());
        QCOMPARE(j.w.cdsRecTemp.recordCount(), 0);
        for (QLineEdit *e : {j.w.edtTaxaPorce, j.w.edtTaxaValor, j.w.edtDesctoPorcen, j.w.edtDesctoValor,
                             j.w.edtCouvertQtde, j.w.edtVlrCouvert, j.w.edtVlrEntrega, j.w.edtDividir})
            QCOMPARE(e->text(), QStringLiteral("0,00"));
        QCOMPARE(j.w.LbTotGeral->text(), QStringLiteral("50,00"));
        QCOMPARE(j.w.LbDiv->text(), QStringLiteral("0,00"));
        QVERIFY(!j.w.Label_F4->isVisible());
        QVERIFY(!j.w.btnGravaVenda->isEnabled());
        QVERIFY(!j.w.edtCodClie->isEnabled());
        QCOMPARE(foco(), j.w.DbgMoeda);
        // The next payment is proposed for the items alone: the service charge does not come back.
        j.escolhe(1);
        j.enter();
        QCOMPARE(j.w.edtValorParcela->text(), QStringLiteral("50,00"));
        j.enter();
        QCOMPARE(j.valores(), QList<double>{50});
    }

    void functionKeys()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        int gravou = 0;
        int parcial = 0;
        j.w.onGravaVenda = [&gravou](TfrmFinalizarMesa &f) {
            QCOMPARE_EQ_VOID(f.VlrPago(), 50.0);
            ++gravou;
        };
        j.w.onImprimirParcial = [&parcial](TfrmFinalizarMesa &) { ++parcial; };
        QTest::keyClick(foco(), Qt::Key_F9);
        QTest::keyClick(foco(), Qt::Key_F4);
        QCOMPARE(gravou, 0);
        QCOMPARE(parcial, 0);
        j.ajustes();
        j.paga(1, QStringLiteral("20"));
        QTest::keyClick(foco(), Qt::Key_F4);
        QCOMPARE(parcial, 1);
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
        QTest::keyClick(foco(), Qt::Key_F9);
        QCOMPARE(gravou, 0);
        QTest::keyClick(foco(), Qt::Key_F6);
        QTest::keyClick(foco(), Qt::Key_F9);
        QCOMPARE(gravou, 1);
        QTest::keyClick(foco(), Qt::Key_F1);
        QVERIFY(!j.w.isVisible());
        QCOMPARE(j.w.result(), int(QDialog::Rejected));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM MESA2")).toInt(), 1);
    }

    void onlyTheDueDateIsEdited()
    {
        mesa(10, 50);
        Janela j(10);
        QVERIFY(j.ok);
        j.ajustes();
        j.paga(1, QStringLiteral("20"));
        QTest::keyClick(foco(), Qt::Key_F5);
        QAbstractItemModel *m = j.w.dbgParcela->model();
        const int data = j.w.cdsRecTemp.fieldIndex(QStringLiteral("DT_VENCTO"));
        const int valor = j.w.cdsRecTemp.fieldIndex(QStringLiteral("VALOR"));
        QVERIFY(m->flags(m->index(0, data)) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->index(0, valor)) & Qt::ItemIsEditable));
        QVERIFY(!m->setData(m->index(0, valor), 99.0));
        QVERIFY(m->setData(m->index(0, data), QDate(2027, 1, 10)));
        QCOMPARE(j.w.cdsRecTemp.field(QStringLiteral("DT_VENCTO")).asDate(), QDate(2027, 1, 10));
        QCOMPARE(m->index(0, data).data().toString(), QStringLiteral("10/01/27"));
        QCOMPARE(j.valores(), QList<double>{20});
    }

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
        QTest::mouseClick(j.w.edtComissao, Qt::LeftButton);
        QVERIFY(!j.w.GroupBoxSenha->isVisible());
        QVERIFY(!j.w.GroupBoxSenha->isEnabled());
        // Esc in the box goes back to the types; Esc in the amount does too.
        j.w.DbgMoeda->setEnabled(true);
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
        QTest::newRow("0 is printer 10") << "0" << 0 << "0"
                                         << "/dev/p10" << QStringList{};
        QTest::newRow("a digit") << "2" << 0 << "2"
                                 << "/dev/p2" << QStringList{};
        QTest::newRow("empty takes the row under the cursor")
            << "" << 1 << "2"
            << "/dev/p2" << QStringList{"Favor digitar numeros entre 0 a 9 "};
    }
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
        bool visto = false;
        quandoModal("TImpressorasFD", [&](QWidget *w) {
            auto *d = static_cast<TImpressorasFD *>(w);
            visto = d->windowTitle() == QLatin1String("Selecionar Impressora") &&
                    foco() == d->Edit_impressora &&
                    d->dbgImpressoras->model()->headerData(2, Qt::Horizontal).toString() ==
                        QLatin1String("CAMINHO");
            d->dbgImpressoras->setCurrentIndex(d->dbgImpressoras->model()->index(linhaCursor, 0));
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

QTEST_MAIN(TstCheckout)
#include "tst_checkout.moc"
