// The bill's rules without a window: totals and adjustments, the split, the payments and the customer's
// standing, on the real database where they read it.
#include "conta.h"
#include "recordingdialogs.h"
#include "reparte.h"
#include "testdb.h"
#include "untdtmBrelvin.h"

#include <QtTest>

using TestDb::exec;
using TestDb::scalar;

namespace {

// A fixed day, handed to BloqueiaSeAtrasado as today, so the overdue rows count their days from
// here and give the same result whatever the machine's clock says.
const QDate kHoje(2026, 12, 15);

// The data module's own connection, the one the database-reading rules get as an argument.
// bloqueio also asks it whether a transaction was left open.
TConnection &conn()
{
    return dtmBrelvin().ConnBrelvin;
}

// Payments from what each keeps and what was handed over for it (a negative amount: nothing recorded).
QList<TPagamentoConta> pagamentos(const QList<double> &valores, const QList<double> &recebidos)
{
    QList<TPagamentoConta> lista;
    for (qsizetype i = 0; i < valores.size(); ++i) {
        TPagamentoConta p;
        // Instalments are numbered from 1. Type and customer are 1 throughout and the status is
        // paid, so rows differ just in the amounts and in what was handed over.
        p.Parcela = TParcelaConta{int(i + 1), 1, valores[i], QString(), 1, QStringLiteral("PAGA")};
        // value() gives -1 past the end of the list, so a missing entry counts as nothing recorded
        // too. A zero is not negative and is recorded as zero handed over.
        if (recebidos.value(i, -1) >= 0) p.rRecebido = recebidos[i];
        lista << p;
    }
    return lista;
}

// Amounts are compared as whole cents, because a sum of doubles seldom equals the typed decimal
// exactly: 0.1 + 0.2 is not 0.3, but both sides give 30 cents.
QList<qint64> centavos(const QList<double> &valores)
{
    QList<qint64> c;
    for (double v : valores)
        c << Centavos(v);
    return c;
}

// Reads what each instalment keeps for the bill, not what was handed over for it, in the list's
// order, so the result lines up with the expected column.
QList<qint64> centavosDe(const QList<TPagamentoConta> &lista)
{
    QList<qint64> c;
    for (const TPagamentoConta &p : lista)
        c << Centavos(p.Parcela.rValor);
    return c;
}

// The payment is "P" for paid at once or "A" for on the account. The default sped text suits rows
// that need no card receipt number; card rows pass their own.
TMoedaConta moeda(int codigo, const char *pagamento, const char *sped = "01")
{
    return {codigo, QString::fromLatin1(pagamento), QString::fromLatin1(sped)};
}

} // namespace

// QTest keeps data columns as values looked up by meta type, so the project types used in
// addColumn and QFETCH are registered here. The macro specialises a Qt template and therefore has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TMoedaConta)
Q_DECLARE_METATYPE(TSaldoConta::TTipo)
Q_DECLARE_METATYPE(TRecusaConta::TCampo)
Q_DECLARE_METATYPE(TConta::TAjuste)

class TstConta : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before every data row, not once per test. Rows can therefore insert
    // customer 5 again without a clash of keys, and a block or a changed setting from one row does
    // not reach the next.
    void init() { TestDb::openFresh(); }

    // ---- Totals and adjustments

    void totaliza_data()
    {
        QTest::addColumn<double>("mesa");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<double>("taxa");
        QTest::addColumn<double>("entrega");
        QTest::addColumn<double>("couvert");
        QTest::addColumn<double>("pessoas");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("totCouvert");
        QTest::addColumn<double>("taxaTot");
        QTest::newRow("items only") << 87.30 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 87.30 << 0.0 << 0.0;
        QTest::newRow("service") << 100.0 << 0.0 << 10.0 << 0.0 << 0.0 << 0.0 << 110.0 << 0.0 << 10.0;
        // 3 persons at 12,50 make 37,50 of covers, which go into the grand total (100 + 37,50) and
        // are reported apart, not as part of the fees.
        QTest::newRow("covers 3 x 12,50")
            << 100.0 << 0.0 << 0.0 << 0.0 << 12.50 << 3.0 << 137.50 << 37.50 << 0.0;
        // A price without persons charges nothing: 0 x 12,50 adds 0.
        QTest::newRow("covers priced, none counted")
            << 100.0 << 0.0 << 0.0 << 0.0 << 12.50 << 0.0 << 100.0 << 0.0 << 0.0;
        // The delivery fee is reported in the total of fees, the same figure that holds the
        // service charge.
        QTest::newRow("delivery fee") << 45.90 << 0.0 << 0.0 << 7.50 << 0.0 << 0.0 << 53.40 << 0.0 << 7.50;
        QTest::newRow("discount") << 100.0 << 15.0 << 0.0 << 0.0 << 0.0 << 0.0 << 85.0 << 0.0 << 0.0;
        // 200 - 20 + 20 + 5 + 2 x 10 = 225. Each adjustment is added or taken off as an amount,
        // none is worked out on top of another; the fees are 20 + 5 = 25.
        QTest::newRow("everything, never compounded")
            << 200.0 << 20.0 << 20.0 << 5.0 << 10.0 << 2.0 << 225.0 << 20.0 << 25.0;
        // The total is not held at zero: 30 - 40 gives -10. The refusal of such a bill comes
        // later, in the payments' rules.
        QTest::newRow("discount above the bill goes negative")
            << 30.0 << 40.0 << 0.0 << 0.0 << 0.0 << 0.0 << -10.0 << 0.0 << 0.0;
        QTest::newRow("cents that binary fractions lose")
            << 0.1 << 0.0 << 0.2 << 0.0 << 0.0 << 0.0 << 0.3 << 0.0 << 0.2;
    }
    void totaliza()
    {
        QFETCH(double, mesa);
        QFETCH(double, desconto);
        QFETCH(double, taxa);
        QFETCH(double, entrega);
        QFETCH(double, couvert);
        QFETCH(double, pessoas);
        QFETCH(double, total);
        QFETCH(double, totCouvert);
        QFETCH(double, taxaTot);
        TValores v;
        v.rVlDescTot = desconto;
        v.rVlTaxa = taxa;
        v.rVlTaxaEnt = entrega;
        v.rVlCouver = couvert;
        v.rQtdCouver = pessoas;
        // A value other than the default, and one no row uses for persons, so that a change to the
        // split made by Totaliza would show in the check below.
        v.Rdiv = 4;
        // Totaliza returns the grand total and also writes the derived figures into v: the covers,
        // the sum of the fees and the financial total. The checks below read both the result and
        // v.
        const double geral = TConta::Totaliza(mesa, v);
        QCOMPARE(Centavos(geral), Centavos(total));
        QCOMPARE(Centavos(v.rVlTotCouver), Centavos(totCouvert));
        QCOMPARE(Centavos(v.rVlTaxaTot), Centavos(taxaTot));
        // Compared with the returned value and not with the table's, since the field has to hold
        // the very total that the caller got.
        QCOMPARE(v.rVlrEncargosFinanceiro, geral);
        // The split and the adjustments as typed are left as they were.
        QCOMPARE(v.Rdiv, 4.0);
        QCOMPARE(v.rVlDescTot, desconto);
    }

    void porcentagem_data()
    {
        QTest::addColumn<double>("porcento");
        QTest::addColumn<double>("subTotal");
        QTest::addColumn<double>("valor");
        QTest::newRow("10 % of 87,30") << 10.0 << 87.30 << 8.73;
        // 33,33 x 12,5 / 100 = 4,16625 is kept with its fraction of a cent. Rounded to 4,17 it
        // would give back about 12,511 % on the way home and fail the check below.
        QTest::newRow("12,5 % of 33,33") << 12.5 << 33.33 << 4.16625;
        QTest::newRow("100 %") << 100.0 << 59.90 << 59.90;
        QTest::newRow("nothing") << 0.0 << 59.90 << 0.0;
    }
    // Goes from percentage to value and back again, so the two conversions are held to be inverses
    // of each other on the same sub-total.
    void porcentagem()
    {
        QFETCH(double, porcento);
        QFETCH(double, subTotal);
        QFETCH(double, valor);
        QCOMPARE(TConta::ValorDaPorcentagem(porcento, subTotal), valor);
        const std::optional<double> volta = TConta::PorcentagemDoValor(valor, subTotal);
        QVERIFY(volta);
        // The way back divides and may leave a residue in the last binary digits, so a tiny
        // absolute difference is allowed instead of asking for equality.
        QVERIFY(qAbs(*volta - porcento) < 1e-9);
    }

    void porcentagemSemItens_data()
    {
        QTest::addColumn<double>("valor");
        QTest::newRow("a value") << 5.0;
        QTest::newRow("nothing") << 0.0;
        QTest::newRow("a negative value") << -5.0;
    }
    // With a sub-total of zero no percentage exists, and the answer is an empty optional instead
    // of a division by zero. That holds for a value of zero as well, where 0 / 0 would not be a
    // number.
    void porcentagemSemItens()
    {
        QFETCH(double, valor);
        QVERIFY(!TConta::PorcentagemDoValor(valor, 0.0));
    }

    void recusaAjuste_data()
    {
        QTest::addColumn<TConta::TAjuste>("ajuste");
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("subTotal");
        // An empty text means the adjustment is accepted; otherwise it is the exact message shown
        // to the user.
        QTest::addColumn<QString>("recusa");
        const QString percentual = QStringLiteral("Percentual inválido: informe um valor de 0 a 100");
        using A = TConta::TAjuste;
        // Both ends of the range are allowed, 0 and 100. The service charge, the discount and the
        // commission share one message when they are given as percentages.
        QTest::newRow("service 0 %") << A::TaxaPorcento << 0.0 << 50.0 << QString();
        QTest::newRow("service 100 %") << A::TaxaPorcento << 100.0 << 50.0 << QString();
        QTest::newRow("service 100,01 %") << A::TaxaPorcento << 100.01 << 50.0 << percentual;
        QTest::newRow("discount -1 %") << A::DescontoPorcento << -1.0 << 50.0 << percentual;
        QTest::newRow("commission 150 %") << A::Comissao << 150.0 << 50.0 << percentual;
        // A value may equal the items' total but not pass it: 50,00 on 50,00 is accepted and 50,01
        // refused. The message quotes the limit, not the amount typed.
        QTest::newRow("discount the whole bill") << A::DescontoValor << 50.0 << 50.0 << QString();
        QTest::newRow("discount above the items")
            << A::DescontoValor << 50.01 << 50.0
            << QStringLiteral("O desconto não pode ser maior que o total dos itens: R$ 50,00");
        QTest::newRow("service the whole bill") << A::TaxaValor << 1234.5 << 1234.5 << QString();
        // The limit is written in the Brazilian manner, with a point for thousands and a comma for
        // cents, whatever the locale of the machine that runs the test.
        QTest::newRow("service above the items")
            << A::TaxaValor << 1234.51 << 1234.5
            << QStringLiteral("A taxa de serviço não pode ser maior que o total dos itens: R$ 1.234,50");
        // With items worth nothing the upper limit is not applied to the service charge; otherwise
        // any charge above zero would be refused here.
        QTest::newRow("service on items worth nothing") << A::TaxaValor << 10.0 << 0.0 << QString();
        QTest::newRow("covers have no limit") << A::Outro << 1000.0 << 10.0 << QString();
    }
    void recusaAjuste()
    {
        QFETCH(TConta::TAjuste, ajuste);
        QFETCH(double, valor);
        QFETCH(double, subTotal);
        QFETCH(QString, recusa);
        QCOMPARE(TConta::RecusaAjuste(ajuste, valor, subTotal), recusa);
    }

    void divide_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("pessoas");
        QTest::addColumn<double>("porPessoa");
        QTest::addColumn<QList<double>>("partes");
        QTest::newRow("even") << 90.0 << 3 << 30.0 << QList<double>{30, 30, 30};
        // 10000 cents among 3 give 3333 each and leave 1 over, which goes to the first share.
        // Rounding every share alone would lose that cent.
        QTest::newRow("a cent left over") << 100.0 << 3 << 100.0 / 3 << QList<double>{33.34, 33.33, 33.33};
        // 10001 cents leave 2 over after 3 x 3333, handed out one by one from the front, so shares
        // never differ by more than a cent.
        QTest::newRow("two cents left over")
            << 100.01 << 3 << 100.01 / 3 << QList<double>{33.34, 33.34, 33.33};
        // 2 cents among 4 give a base of 0, and the first two persons take a cent each. The price
        // per person stays 0,005, unrounded.
        QTest::newRow("fewer cents than persons") << 0.02 << 4 << 0.005 << QList<double>{0.01, 0.01, 0, 0};
        QTest::newRow("one person") << 87.30 << 1 << 87.30 << QList<double>{87.30};
        // A count of zero or less is treated as one share holding the whole total, which also
        // keeps the division away from zero.
        QTest::newRow("nobody: one share") << 87.30 << 0 << 87.30 << QList<double>{87.30};
        QTest::newRow("negative count: one share") << 87.30 << -2 << 87.30 << QList<double>{87.30};
    }
    void divide()
    {
        QFETCH(double, total);
        QFETCH(int, pessoas);
        QFETCH(double, porPessoa);
        QFETCH(QList<double>, partes);
        // PorPessoa is the plain quotient for display, as 33,333... for 100 among 3, while Divide
        // gives amounts in whole cents that can really be charged.
        QCOMPARE(TConta::PorPessoa(total, pessoas), porPessoa);
        const QList<double> dadas = TConta::Divide(total, pessoas);
        QCOMPARE(centavos(dadas), centavos(partes));
        // Checked apart from the table's own shares: whatever the rounding, the shares have to add
        // up to the bill to the cent.
        qint64 soma = 0;
        for (double p : dadas)
            soma += Centavos(p);
        QCOMPARE(soma, Centavos(total));
    }

    // ---- Payments

    void pagamentos_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QList<double>>("valores");
        QTest::addColumn<QList<double>>("recebidos"); // negative: nothing recorded as handed over
        QTest::addColumn<QList<double>>("ficam");
        QTest::addColumn<TSaldoConta::TTipo>("saldo");
        QTest::addColumn<double>("saldoValor");
        QTest::addColumn<double>("troco");
        QTest::addColumn<bool>("podeGravar");
        QTest::addColumn<double>("aReceber");
        using S = TSaldoConta::TTipo;
        // Without payments the balance reads Quitada with 0, though 50 is still due. Quitada alone
        // therefore does not mean the bill can be recorded; PodeGravar and AReceber tell that.
        QTest::newRow("nothing paid") << 50.0 << QList<double>{} << QList<double>{} << QList<double>{}
                                      << S::Quitada << 0.0 << 0.0 << false << 50.0;
        QTest::newRow("part paid") << 50.0 << QList<double>{20} << QList<double>{20} << QList<double>{20}
                                   << S::Restante << 30.0 << 0.0 << false << 30.0;
        QTest::newRow("paid exactly") << 50.0 << QList<double>{50} << QList<double>{50} << QList<double>{50}
                                      << S::Quitada << 0.0 << 0.0 << true << 0.0;
        // 20 + 40 is 10 above the bill, so the last payment is cut from 40 to 30. The change is
        // what was handed over less what is kept: 40 - 30 = 10.
        QTest::newRow("change out of the last payment")
            << 50.0 << QList<double>{20, 40} << QList<double>{20, 40} << QList<double>{20, 30} << S::Troco
            << 10.0 << 10.0 << true << 0.0;
        QTest::newRow("a cent of change")
            << 33.33 << QList<double>{10, 23.34} << QList<double>{10, 23.34} << QList<double>{10, 23.33}
            << S::Troco << 0.01 << 0.01 << true << 0.0;
        // The same cut happens when the bill shrinks after the payment: 50 was handed over, the
        // bill is now 40, so 40 is kept and 10 goes back.
        QTest::newRow("discount after paying turns into change")
            << 40.0 << QList<double>{50} << QList<double>{50} << QList<double>{40} << S::Troco << 10.0 << 10.0
            << true << 0.0;
        // The last payment comes in already cut to 30 out of 40 handed over. With the bill at 65
        // it is restored to 40 before anything is cut, so 20 + 40 = 60 and 5 is due. Starting from
        // the cut value would claim 15.
        QTest::newRow("charge after the change turns it back into due")
            << 65.0 << QList<double>{20, 30} << QList<double>{20, 40} << QList<double>{20, 40} << S::Restante
            << 5.0 << 0.0 << false << 5.0;
        // The first 60 already cover the 50, so taking the excess of 20 out of a last payment of
        // 10 would leave it below zero. Nothing is cut, no change is given and the bill cannot be
        // recorded.
        QTest::newRow("payments before the last cover the bill: none cut")
            << 50.0 << QList<double>{60, 10} << QList<double>{60, 10} << QList<double>{60, 10} << S::Excesso
            << 20.0 << 0.0 << false << 0.0;
        // Change can come just from an amount known to be handed over. Without one the payment
        // keeps its 60, and the 10 too much is an excess that blocks the recording.
        QTest::newRow("payment put in without what was handed over stays")
            << 50.0 << QList<double>{60} << QList<double>{-1} << QList<double>{60} << S::Excesso << 10.0
            << 0.0 << false << 0.0;
        // A payment of 0 against -10 is 10 too much, so this is an excess, with nothing left to
        // receive.
        QTest::newRow("bill gone negative is never recorded")
            << -10.0 << QList<double>{0} << QList<double>{-1} << QList<double>{0} << S::Excesso << 10.0 << 0.0
            << false << 0.0;
        // The comparison is in cents: 10,004 counts as 1000, the same as the payment, so the stray
        // fraction neither leaves a debt nor blocks the recording.
        QTest::newRow("total with a fraction of a cent")
            << 10.004 << QList<double>{10} << QList<double>{10} << QList<double>{10} << S::Quitada << 0.0
            << 0.0 << true << 0.0;
    }
    void pagamentos()
    {
        QFETCH(double, total);
        QFETCH(QList<double>, valores);
        QFETCH(QList<double>, recebidos);
        QFETCH(QList<double>, ficam);
        QFETCH(TSaldoConta::TTipo, saldo);
        QFETCH(double, saldoValor);
        QFETCH(double, troco);
        QFETCH(bool, podeGravar);
        QFETCH(double, aReceber);
        // The leading :: is needed, since inside the class this slot's own name hides the helper
        // that builds the list.
        QList<TPagamentoConta> lista = ::pagamentos(valores, recebidos);
        // Reparte changes the list in place and comes first, because the balance, the change and
        // the permission to record are then read from the amounts it leaves.
        TConta::Reparte(lista, total);
        QCOMPARE(centavosDe(lista), centavos(ficam));
        const TSaldoConta s = TConta::Saldo(lista, total);
        QCOMPARE(s.Tipo, saldo);
        QCOMPARE(Centavos(s.rValor), Centavos(saldoValor));
        QCOMPARE(Centavos(TConta::Troco(lista)), Centavos(troco));
        QCOMPARE(TConta::PodeGravar(lista, total), podeGravar);
        QCOMPARE(Centavos(TConta::AReceber(lista, total)), Centavos(aReceber));
        // The recording takes the bill exactly when the checkout lets it be recorded.
        TContaVenda conta;
        // Just the grand total is set by hand; Paga carries the instalments and the change over to
        // the sale that the recording checks.
        conta.rVlTotGeral = total;
        TConta::Paga(conta, lista);
        QCOMPARE(conta.Parcelas.size(), lista.size());
        QCOMPARE(conta.rTroco, TConta::Troco(lista));
        // ConferePagarcelas answers with an empty text when it accepts the sale, so this ties two
        // separately written rules together for every row, refused ones included.
        QCOMPARE(TGravacaoVenda::ConfereParcelas(conta).isEmpty(), podeGravar);
        // Worked out again on the same bill, nothing moves.
        TConta::Reparte(lista, total);
        QCOMPARE(centavosDe(lista), centavos(ficam));
    }

    void novoPagamento_data()
    {
        QTest::addColumn<QString>("pagamento");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("docto");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("fica");
        QTest::addColumn<QString>("doctoFica");
        // The payment type decides the status: "P" is settled at once and becomes PAGA, "A" goes
        // on the customer's account and stays ABERTA.
        QTest::newRow("paid at once") << "P" << 20.0 << ""
                                      << "PAGA" << 20.0 << "";
        QTest::newRow("on the account") << "A" << 35.5 << ""
                                        << "ABERTA" << 35.5 << "";
        QTest::newRow("receipt number in upper case") << "P" << 12.0 << "nsu 778a"
                                                      << "PAGA" << 12.0 << "NSU 778A";
        QTest::newRow("to the cent") << "P" << 10.006 << ""
                                     << "PAGA" << 10.01 << "";
        // 10,005 lies midway between 1000 and 1001 cents and goes to the even one, 10,00, where
        // the usual rounding up would give 10,01. The row above is past the middle and does go up.
        QTest::newRow("a half cent to the even cent (ABNT)") << "P" << 10.005 << ""
                                                             << "PAGA" << 10.0 << "";
    }
    void novoPagamento()
    {
        QFETCH(QString, pagamento);
        QFETCH(double, valor);
        QFETCH(QString, docto);
        QFETCH(QString, status);
        QFETCH(double, fica);
        QFETCH(QString, doctoFica);
        // The instalment number 3, the type 8 and the customer 5 all differ, so a mix-up between
        // these integers would show in the checks below.
        const TPagamentoConta p =
            TConta::NovoPagamento(3, {8, pagamento, QStringLiteral("CD")}, valor, docto, 5);
        QCOMPARE(p.Parcela.iParcela, 3);
        QCOMPARE(p.Parcela.iMoeda, 8);
        QCOMPARE(p.Parcela.iCliente, 5);
        QCOMPARE(p.Parcela.sStatus, status);
        QCOMPARE(p.Parcela.sDocto, doctoFica);
        QCOMPARE(Centavos(p.Parcela.rValor), Centavos(fica));
        QVERIFY(p.rRecebido);
        // What was handed over is stored as the rounded amount, not as typed. Keeping 10,006
        // beside an instalment of 10,01 would leave a difference that looks like change.
        QCOMPARE(*p.rRecebido, p.Parcela.rValor);
    }

    // ---- The customer and its standing

    void cliente_data()
    {
        QTest::addColumn<int>("mesa");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<bool>("existe");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<double>("taxa");
        // The fee is reached through the customer's TIPO_ATIV, which points at the row of ACADATIV
        // inserted below. Table 900 counts as delivery and takes it; table 12 does not, for the
        // same customer.
        QTest::newRow("delivery takes the neighbourhood's fee") << 900 << 5 << true << "JOAO" << 7.5;
        QTest::newRow("a table takes no fee") << 12 << 5 << true << "JOAO" << 0.0;
        // Customer 1 is not inserted by this test: it comes with the fresh database, and without a
        // neighbourhood its fee is 0.
        QTest::newRow("no neighbourhood") << 900 << 1 << true << "CONSUMIDOR" << 0.0;
        QTest::newRow("no such customer") << 900 << 77 << false << "" << 0.0;
    }
    void cliente()
    {
        QFETCH(int, mesa);
        QFETCH(int, codigo);
        QFETCH(bool, existe);
        QFETCH(QString, nome);
        QFETCH(double, taxa);
        exec(
            QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (3, 'CENTRO', 7.5)"));
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, TIPO_ATIV, TIPO_MENSAGEM_VISUAL) "
                            "VALUES (5, 'JOAO', 'JOAO', 3, 'A')"));
        const std::optional<TClienteConta> c = TConta::LeCliente(conn(), codigo);
        QCOMPARE(bool(c), existe);
        const double bairro = c ? c->rTaxaBairro : 0.0;
        QCOMPARE(TConta::TaxaEntrega(mesa, bairro), taxa);
        // An unknown customer gives an empty optional, so the fields below can be read just after
        // this point.
        if (!c) return;
        QCOMPARE(c->iCodigo, codigo);
        QCOMPARE(c->sNome, nome);
        QCOMPARE(c->sTipoMensagem, codigo == 5 ? QStringLiteral("A") : QString());
    }

    void bloqueio_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QDate>("vencto");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("conceito");
        // DIAS_BLOQUEIO is 30.
        QTest::newRow("31 days overdue") << 5 << kHoje.addDays(-31) << "ABERTA"
                                         << "R";
        QTest::newRow("30 days overdue") << 5 << kHoje.addDays(-30) << "ABERTA"
                                         << "";
        QTest::newRow("due today") << 5 << kHoje << "ABERTA"
                                   << "";
        // Age alone does not block. A paid instalment is left out of the count however old it is.
        QTest::newRow("paid long ago") << 5 << kHoje.addDays(-90) << "PAGA"
                                       << "";
        QTest::newRow("the consumer is never blocked") << 1 << kHoje.addDays(-90) << "ABERTA"
                                                       << "";
    }
    void bloqueio()
    {
        QFETCH(int, codigo);
        QFETCH(QDate, vencto);
        QFETCH(QString, status);
        QFETCH(QString, conceito);
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA) VALUES (5, 'JOAO', 'JOAO')"));
        // A single instalment is the customer's whole history here, so the due date, the status
        // and the customer in the row decide the outcome by themselves.
        exec(QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, CLIENTE, STATUS) "
                            "VALUES (1, '01', '%1', 40, %2, '%3')")
                 .arg(vencto.toString(Qt::ISODate))
                 .arg(codigo)
                 .arg(status));
        // Records dialogs from here to the end of the test, so it has to exist before the call.
        // The rule is expected to open none, even when it blocks.
        ScopedRecordingDialogs rec;
        // The empty text is expected in the blocking rows too: the block shows in the customer's
        // CONCEITO, read back below, and not in the returned value.
        QCOMPARE(TConta::BloqueiaSeAtrasado(conn(), codigo, kHoje), QString());
        QCOMPARE(rec->texts(), QStringList());
        QCOMPARE(
            scalar(QStringLiteral("SELECT CONCEITO FROM ACADCLIE WHERE CODIGO=%1").arg(codigo)).toString(),
            conceito);
        // The block is committed at once, not left to the next transaction.
        QVERIFY(!conn().inTransaction());
    }

    // ---- Payment type, release and receipt number

    void escolheMoeda_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("conceito");
        QTest::addColumn<QString>("pagamento");
        QTest::addColumn<bool>("recusada");
        QTest::addColumn<TRecusaConta::TCampo>("campo");
        QTest::addColumn<QString>("aviso");
        using C = TRecusaConta::TCampo;
        const QString bloqueado =
            QStringLiteral("Cliente Bloqueado - Precisa da Senha do Gerente p/ Liberar a Venda");
        const QString consumidor = QStringLiteral("Moeda invalido P/ Consumidor");
        QTest::newRow("customer, account") << 5 << ""
                                           << "A" << false << C::Valor << "";
        QTest::newRow("customer, cash") << 5 << ""
                                        << "P" << false << C::Valor << "";
        // A blocked customer is stopped when buying on the account, and the refusal points to the
        // password field, where a manager can release the sale. Paying at once passes despite the
        // block, as the next row shows.
        QTest::newRow("blocked, account: password") << 5 << "R"
                                                    << "A" << true << C::Senha << bloqueado;
        QTest::newRow("blocked, cash passes") << 5 << "R"
                                              << "P" << false << C::Valor << "";
        // The consumer, customer 1, cannot buy on the account; the refusal points to the payment
        // type, as another type is the way out.
        QTest::newRow("consumer, account") << 1 << ""
                                           << "A" << true << C::Moeda << consumidor;
        QTest::newRow("consumer, cash") << 1 << ""
                                        << "P" << false << C::Valor << "";
        // Both rules apply here, but the block is tested first and just its message comes out.
        // Swapping the two checks would change the field and the text.
        QTest::newRow("blocked consumer, account: password first") << 1 << "R"
                                                                   << "A" << true << C::Senha << bloqueado;
    }
    void escolheMoeda()
    {
        QFETCH(int, codigo);
        QFETCH(QString, conceito);
        QFETCH(QString, pagamento);
        QFETCH(bool, recusada);
        QFETCH(TRecusaConta::TCampo, campo);
        QFETCH(QString, aviso);
        // Customer 1 is already in the fresh database, so inserting is needed just for customer 5;
        // the update below then sets the standing of either one.
        if (codigo != 1)
            exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA) VALUES (5, 'JOAO', 'JOAO')"));
        exec(QStringLiteral("UPDATE ACADCLIE SET CONCEITO='%1' WHERE CODIGO=%2").arg(conceito).arg(codigo));
        const TRecusaConta r = TConta::EscolheMoeda(conn(), codigo, {3, pagamento, QStringLiteral("05")});
        QCOMPARE(r.bRecusada, recusada);
        QCOMPARE(r.Avisos, aviso.isEmpty() ? QStringList() : QStringList{aviso});
        // Accepted rows carry a field value merely to fill the column, so it is compared for
        // refusals alone.
        if (recusada) QCOMPARE(r.Campo, campo);
    }

    void senhaGerente_data()
    {
        QTest::addColumn<QString>("senha");
        QTest::addColumn<bool>("libera");
        QTest::newRow("the manager's") << "4321" << true;
        // The password belongs to a seller on file, but one whose TIPO_VENDEDOR is not "G", so
        // knowing a password is not enough.
        QTest::newRow("a waiter's") << "1111" << false;
        QTest::newRow("none typed") << "" << false;
        QTest::newRow("the initial text") << "0000" << false;
        // The whole password has to match; the beginning of the right one does not release.
        QTest::newRow("a prefix") << "432" << false;
        // The quotes have to reach the database as part of the value. Pasted into the SQL text
        // they would end the literal and turn the condition true for any row.
        QTest::newRow("quoted text stays a password") << "' OR '1'='1" << false;
    }
    void senhaGerente()
    {
        QFETCH(QString, senha);
        QFETCH(bool, libera);
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, TIPO_VENDEDOR, SENHA) VALUES (1, 'GERENTE', 'G', '4321')"));
        exec(QStringLiteral(
            "INSERT INTO ACADVEND (CODIGO, NOME, TIPO_VENDEDOR, SENHA) VALUES (2, 'GARCOM', 'V', '1111')"));
        QCOMPARE(TConta::SenhaGerente(conn(), senha), libera);
    }

    void comprovante_data()
    {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("sped");
        QTest::addColumn<QString>("docto");
        QTest::addColumn<bool>("exige");
        // Credit and debit cards, "CC" and "CD", need a receipt number, and one made of blanks
        // counts as missing.
        QTest::newRow("credit card without it") << 2 << "CC"
                                                << "" << true;
        QTest::newRow("debit card with blanks") << 8 << "CD"
                                                << "   " << true;
        // A code above 1000 stands for a card brand and needs the number whatever its sped text
        // says; 1000 itself is still below that range.
        QTest::newRow("card brand code without it") << 1001 << "99"
                                                    << "" << true;
        QTest::newRow("credit card with it") << 2 << "CC"
                                             << "NSU 1" << false;
        QTest::newRow("cash") << 1 << "01"
                              << "" << false;
        QTest::newRow("code 1000 is no brand") << 1000 << "99"
                                               << "" << false;
    }
    void comprovante()
    {
        QFETCH(int, codigo);
        QFETCH(QString, sped);
        QFETCH(QString, docto);
        QFETCH(bool, exige);
        QCOMPARE(TConta::RecusaComprovante({codigo, QStringLiteral("P"), sped}, docto),
                 exige ? QStringLiteral("Obrigatório Digitar o Nr do comprovante do Cartão") : QString());
    }

    // ---- Adding a payment

    void recusaValor_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<int>("moedaParcela"); // 0: no instalment yet
        QTest::addColumn<QStringList>("avisos");
        const QString invalido = QStringLiteral("Valor Invalido");
        const QString troca = QStringLiteral("Deleta as Parcelas Primeiro - Para Trocar de Moeda");
        // Having another type on the instalments is no obstacle while there is an amount to add:
        // type 3 is entered, type 1 is chosen, and 0,01 passes.
        QTest::newRow("an amount") << 0.01 << 3 << QStringList();
        QTest::newRow("nothing") << 0.0 << 0 << QStringList{invalido};
        QTest::newRow("negative") << -5.0 << 0 << QStringList{invalido};
        QTest::newRow("nothing, same type") << 0.0 << 1 << QStringList{invalido};
        // Both warnings are given, in this order: first that the instalments must go before the
        // type can change, then that the amount is invalid.
        QTest::newRow("nothing, another type") << 0.0 << 3 << QStringList{troca, invalido};
    }
    void recusaValor()
    {
        QFETCH(double, valor);
        QFETCH(int, moedaParcela);
        QFETCH(QStringList, avisos);
        // The table cannot leave a cell empty, so 0 stands for no instalment and becomes nullopt
        // here. The last argument, 1, is the type being chosen.
        const TRecusaConta r =
            TConta::RecusaValor(valor, moedaParcela ? std::optional<int>(moedaParcela) : std::nullopt, 1);
        QCOMPARE(r.bRecusada, !avisos.isEmpty());
        QCOMPARE(r.Avisos, avisos);
    }

    void conferePagamento_data()
    {
        QTest::addColumn<TMoedaConta>("tipo");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("docto");
        QTest::addColumn<int>("cliente");
        QTest::addColumn<QList<double>>("vales"); // the customer's voucher payments already entered
        QTest::addColumn<bool>("recusada");
        QTest::addColumn<TRecusaConta::TCampo>("campo");
        QTest::addColumn<QString>("mensagem"); // warning or information
        QTest::addColumn<double>("valeTroco");
        using C = TRecusaConta::TCampo;
        const QString cartao = QStringLiteral("Obrigatório Digitar o Nr do comprovante do Cartão");
        const QString saldo =
            QStringLiteral("Saldo Vale Troco Insuficiente para esta operação\r\nSaldo Atual: R$ 10,00");
        // Voucher type 7 (MOEDA_VALETROCO); customer 5 holds R$ 10,00 of vouchers.
        QTest::newRow("cash") << moeda(1, "P") << 20.0 << "" << 1 << QList<double>{} << false << C::Valor
                              << "" << 0.0;
        QTest::newRow("card without its number") << moeda(2, "P", "CC") << 20.0 << "" << 5 << QList<double>{}
                                                 << true << C::Comprovante << cartao << 0.0;
        QTest::newRow("card with its number") << moeda(2, "P", "CC") << 20.0 << "NSU 1" << 5
                                              << QList<double>{} << false << C::Valor << "" << 0.0;
        QTest::newRow("agreement") << moeda(6, "P") << 20.0 << "" << 5 << QList<double>{} << true << C::Valor
                                   << "Moeda (Convenio) Invalida" << 0.0;
        // Refused for want of a customer before any balance is looked at, which is why the voucher
        // sum stays 0.
        QTest::newRow("voucher on the account for the consumer")
            << moeda(7, "A") << 5.0 << "" << 1 << QList<double>{} << true << C::Cliente
            << "Obrigatorio Selecionar o Cliente" << 0.0;
        QTest::newRow("voucher paid at once for the consumer: no balance to check")
            << moeda(7, "P") << 50.0 << "" << 1 << QList<double>{} << false << C::Valor << "" << 0.0;
        // The 4 already entered and the 6 being added make 10, exactly the balance, and using it
        // up entirely is allowed.
        QTest::newRow("voucher within the balance")
            << moeda(7, "A") << 6.0 << "" << 5 << QList<double>{4} << false << C::Valor << "" << 10.0;
        // 7 alone would fit in the balance of 10, but with the 4 already on the bill it makes 11.
        // The sum is handed back even though the payment is refused.
        QTest::newRow("vouchers of this bill pass the balance")
            << moeda(7, "P") << 7.0 << "" << 5 << QList<double>{4} << true << C::Valor << saldo << 11.0;
        QTest::newRow("one voucher above the balance")
            << moeda(7, "P") << 10.01 << "" << 5 << QList<double>{} << true << C::Valor << saldo << 10.01;
    }
    void conferePagamento()
    {
        QFETCH(TMoedaConta, tipo);
        QFETCH(double, valor);
        QFETCH(QString, docto);
        QFETCH(int, cliente);
        QFETCH(QList<double>, vales);
        QFETCH(bool, recusada);
        QFETCH(TRecusaConta::TCampo, campo);
        QFETCH(QString, mensagem);
        QFETCH(double, valeTroco);
        // Makes type 7 the voucher type for this row's database; the rule depends on this setting
        // to tell vouchers from other payments.
        exec(QStringLiteral("UPDATE PARAMETRO2 SET MOEDA_VALETROCO=7 WHERE CODIGO=1"));
        exec(QStringLiteral(
            "INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, VALE_TROCO) VALUES (5, 'JOAO', 'JOAO', 10)"));
        QList<TPagamentoConta> feitos;
        for (double v : vales) {
            feitos << TConta::NovoPagamento(int(feitos.size() + 1), moeda(7, "P"), v, QString(), cliente);
            // A voucher of another customer and another type with the customer do not count.
            feitos << TConta::NovoPagamento(int(feitos.size() + 1), moeda(7, "P"), 100, QString(), 9);
            // For an earlier voucher of 4 the list also holds two payments of 100 that must be
            // left out. Counting either would push the sum past 100 and fail the row that fits
            // exactly.
            feitos << TConta::NovoPagamento(int(feitos.size() + 1), moeda(1, "P"), 100, QString(), cliente);
        }
        ScopedRecordingDialogs rec;
        double somaVales = 0;
        const TRecusaConta r =
            TConta::ConferePagamento(conn(), feitos, tipo, valor, docto, cliente, &somaVales);
        QCOMPARE(r.bRecusada, recusada);
        // A message can come out by three ways: the warnings, the information text or a dialog.
        // They are gathered into one list, so the check also fails if a message is told twice.
        QStringList mensagens = r.Avisos;
        if (!r.sInformacao.isEmpty()) mensagens << r.sInformacao;
        // The voucher balance tells its own.
        mensagens << rec->texts();
        QCOMPARE(mensagens, mensagem.isEmpty() ? QStringList() : QStringList{mensagem});
        if (recusada) QCOMPARE(r.Campo, campo);
        QCOMPARE(Centavos(somaVales), Centavos(valeTroco));
    }
};

// Supplies main(), which creates the application object and runs the slots. The include below
// brings in the meta-object code of a class declared in a .cpp file; without it the Q_OBJECT class
// would not link.
QTEST_MAIN(TstConta)
#include "tst_conta.moc"
