// The totals the database keeps for open tables, and the rights a workstation's account needs.
#include "Lib.h"
#include "dberror.h"
#include "testdb.h"
#include "untMesas.h"
#include "untdtmBrelvin.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <map>

using TestDb::exec;

namespace {

double abnt(double v)
{
    return TauxNumero::RoundABNT(v, 2, 0.00001);
}

// Amounts are compared as whole cents because doubles don't hold them exactly: 0.29 * 100 comes
// out just under 29, and cutting it off would lose a cent. NaN has no defined result here, so
// callers test for it separately.
qint64 centavos(double v)
{
    return std::llround(v * 100);
}

// An add-on of a line. Its quantity stands by itself and isn't multiplied by the quantity of the
// line it belongs to.
struct Adicional
{
    int produto;
    double quantidade;
    double unitario;
};

// What the test remembers of a stored line. The line number isn't kept here; callers use the
// number returned by inclui or transfere as the key of a map.
struct Linha
{
    double quantidade;
    double unitario;
    QList<Adicional> adicionais;
};

// What the program makes of a line: each amount rounded by RoundABNT, sums rounded again.
double subTotal(const Linha &l)
{
    return abnt(l.quantidade * l.unitario);
}
// Each add-on is rounded before it is summed, and the order matters: 1 x 0.125 and 3 x 2.375 give
// 0.12 + 7.12 = 7.24, while rounding the raw sum would give 7.25.
double adicionais(const Linha &l)
{
    double soma = 0;
    for (const Adicional &a : l.adicionais)
        soma += abnt(a.quantidade * a.unitario);
    // Rounding the sum again takes away the binary drift of the additions. A line without add-ons
    // gives 0.
    return abnt(soma);
}
// Adds two amounts that are already rounded. 0.35 x 45.90 is 16.065, so 16.06, and with add-ons of
// 7.24 the line comes to 23.30.
double totalLinha(const Linha &l)
{
    return abnt(subTotal(l) + adicionais(l));
}

// The statements of order entry, the open and transfer dialog and the deletion, on any attachment.
class Balcao
{
public:
    explicit Balcao(TConnection &conn) : m_conn(conn) {}

    // Writes the table's row without naming VLR_TOTAL, so the total is the database's own work. It
    // starts no transaction itself, which lets a caller put many tables and lines into one.
    void abre(int mesa)
    {
        TQuery q(m_conn);
        q.add(QStringLiteral("INSERT INTO MESA2"))
            .add(QStringLiteral("(CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral("(:CODIG,:HORA_INICI,:HORA_ULTIM,:GARCO,:OBSERVACA,:STATU,:CLIENTE)"));
        q.setParam(QStringLiteral("CODIG"), mesa);
        q.setParam(QStringLiteral("HORA_INICI"), QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
        q.setParam(QStringLiteral("HORA_ULTIM"), QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
        q.setParam(QStringLiteral("GARCO"), 1);
        q.setParam(QStringLiteral("OBSERVACA"), QString());
        q.setParam(QStringLiteral("STATU"), QStringLiteral("E"));
        q.setParam(QStringLiteral("CLIENTE"), 1);
        q.execSql();
    }

    // Order entry's include: the next line number, the line, then its add-ons.
    int inclui(int mesa, const Linha &l)
    {
        // The number, the line and its add-ons belong to one transaction.
        // drawnLinesAgreeWithTheProgram calls this while its own TTransaction is open on the same
        // connection, so it also has to work nested.
        TTransaction tr(m_conn);
        TQuery q(m_conn);
        q.add(QStringLiteral("SELECT MAX(SEQ_PRODUTO) As SEQ_PRODUTO"))
            .add(QStringLiteral("From MESA_ITEM2 WHERE CODIGO_MESA=:CODIGO_MESA"));
        q.setParam(QStringLiteral("CODIGO_MESA"), mesa);
        q.open();
        const int seq = q.field(QStringLiteral("SEQ_PRODUTO")).asInteger() + 1;
        q.clearSql();
        // SUB_TOTAL, VLR_ADICIONAL and VLR_TOTAL are left out on purpose of the column list: they
        // are the values under test, and writing them here would hide what the database computes.
        q.add(QStringLiteral("INSERT INTO MESA_ITEM2"))
            .add(QStringLiteral("(CODIGO_MESA,SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,NOME,"))
            .add(QStringLiteral("GARCOM,OBSERVACAO,IMPRIMIR)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:CODIGO_MESA,:SEQ_PRODUTO,:COD_PRODUTO,:QUANTIDADE,:VLR_UNITARIO,:NOM,"))
            .add(QStringLiteral(":GARCOM,:OBSERVACAO,:IMPRIMI)"));
        q.setParam(QStringLiteral("CODIGO_MESA"), mesa);
        q.setParam(QStringLiteral("SEQ_PRODUTO"), seq);
        q.setParam(QStringLiteral("COD_PRODUTO"), 10);
        q.setParam(QStringLiteral("QUANTIDADE"), l.quantidade);
        q.setParam(QStringLiteral("VLR_UNITARIO"), l.unitario);
        q.setParam(QStringLiteral("NOM"), QStringLiteral("PRATO"));
        q.setParam(QStringLiteral("GARCOM"), 1);
        q.setParam(QStringLiteral("OBSERVACAO"), QString());
        q.setParam(QStringLiteral("IMPRIMI"), QStringLiteral(""));
        q.execSql();
        q.clearSql();
        q.add(QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL"))
            .add(QStringLiteral("(COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral("(:COD_MESA,:SEQ_PROD,:COD_PROD_ADICIONAL,:QUANTIDADE,:VLR_UNITARIO)"));
        // The statement is set once and only its parameters change. The same seq ties each add-on
        // to the line just written; with an empty list the statement never runs.
        for (const Adicional &a : l.adicionais) {
            q.setParam(QStringLiteral("COD_MESA"), mesa);
            q.setParam(QStringLiteral("SEQ_PROD"), seq);
            q.setParam(QStringLiteral("COD_PROD_ADICIONAL"), a.produto);
            q.setParam(QStringLiteral("QUANTIDADE"), a.quantidade);
            q.setParam(QStringLiteral("VLR_UNITARIO"), a.unitario);
            q.execSql();
        }
        tr.commit();
        return seq;
    }

    // The transfer of the open and transfer dialog: the lines and add-ons copied under the new number as
    // read, the row written, the old number removed. Returns the new number of each line.
    std::map<int, int> transfere(int de, int para)
    {
        // The order of steps is fixed: lines first, because they yield the new numbers, then the
        // add-ons that need those numbers, then the table's row, and the source removed last, once
        // everything has been read from it. One transaction covers it all.
        TTransaction tr(m_conn);
        TQuery aux(m_conn);
        TQuery q(m_conn);
        aux.add(QStringLiteral("SELECT * FROM MESA_ITEM2"))
            .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES"));
        aux.setParam(QStringLiteral("CODIGO_MES"), de);
        aux.open();
        std::map<int, int> novaSeq;
        for (aux.first(); !aux.eof(); aux.next()) {
            // A third query is needed because aux is still walking the source lines and q carries
            // the insert. It runs again for each line, since each insert raises the maximum: onto
            // a table whose last line is 4, two lines become 5 and 6.
            TQuery m(m_conn);
            m.add(QStringLiteral("SELECT MAX(SEQ_PRODUTO)")).add(QStringLiteral("FROM MESA_ITEM2"));
            m.add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES"));
            m.setParam(QStringLiteral("CODIGO_MES"), para);
            m.open();
            // The MAX column has no alias here, so it is fetched by position through the first
            // field name.
            const int s = m.field(m.fieldNames().value(0)).asInteger() + 1;
            q.clearSql();
            // This list is shorter than the one in inclui: NOME, OBSERVACAO and IMPRIMIR are not
            // carried over. Quantity and price are, and the totals are computed afresh from them.
            q.add(QStringLiteral("INSERT INTO MESA_ITEM2"))
                .add(QStringLiteral("(CODIGO_MESA,SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,GARCOM)"))
                .add(QStringLiteral("VALUES"))
                .add(QStringLiteral("(:CODIGO_MES,:SEQ_PRODUT,:COD_PRODUT,:QUANTIDAD,:VLR_UNITARI,:GARCO)"));
            q.setParam(QStringLiteral("CODIGO_MES"), para);
            q.setParam(QStringLiteral("SEQ_PRODUT"), s);
            q.setParam(QStringLiteral("COD_PRODUT"), aux.field(QStringLiteral("COD_PRODUTO")).asVariant());
            q.setParam(QStringLiteral("QUANTIDAD"), aux.field(QStringLiteral("QUANTIDADE")).asVariant());
            q.setParam(QStringLiteral("VLR_UNITARI"), aux.field(QStringLiteral("VLR_UNITARIO")).asVariant());
            q.setParam(QStringLiteral("GARCO"), aux.field(QStringLiteral("GARCOM")).asVariant());
            q.execSql();
            // The old number leads to the new one. The numbers can differ when the source has gaps
            // or the target already has lines, and the SELECT gives no order, so callers must go
            // through this map.
            novaSeq[aux.field(QStringLiteral("SEQ_PRODUTO")).asInteger()] = s;
        }
        aux.close();
        aux.clearSql();
        aux.add(QStringLiteral("SELECT * FROM MESA2_ITEM_ADICIONAL"))
            .add(QStringLiteral("WHERE COD_MESA=:COD_MESA"));
        aux.setParam(QStringLiteral("COD_MESA"), de);
        aux.open();
        q.clearSql();
        q.add(QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL"))
            .add(QStringLiteral("(COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral("(:COD_MESA,:SEQ_PROD,:COD_PROD_ADICIONAL,:QUANTIDADE,:VLR_UNITARIO)"));
        for (aux.first(); !aux.eof(); aux.next()) {
            q.setParam(QStringLiteral("COD_MESA"), para);
            // at() throws std::out_of_range for an add-on whose line wasn't copied, so a stray
            // add-on stops the transfer instead of being attached to the wrong line.
            q.setParam(QStringLiteral("SEQ_PROD"),
                       novaSeq.at(aux.field(QStringLiteral("SEQ_PROD")).asInteger()));
            q.setParam(QStringLiteral("COD_PROD_ADICIONAL"),
                       aux.field(QStringLiteral("COD_PROD_ADICIONAL")).asVariant());
            q.setParam(QStringLiteral("QUANTIDADE"), aux.field(QStringLiteral("QUANTIDADE")).asVariant());
            q.setParam(QStringLiteral("VLR_UNITARIO"), aux.field(QStringLiteral("VLR_UNITARIO")).asVariant());
            q.execSql();
        }
        q.clearSql();
        // Matching on CODIGO updates the row if the target table is already open and inserts it
        // otherwise. The lines are in place by now, so for a new table the total must come out
        // right even though the row arrives after them.
        q.add(QStringLiteral("UPDATE OR INSERT INTO MESA2"))
            .add(QStringLiteral("(CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral("(:CODIG,:HORA_INICI,:HORA_ULTIM,:GARCO,:OBSERVACA,:STATUS,:CLIENTE)"))
            .add(QStringLiteral("MATCHING(CODIGO)"));
        q.setParam(QStringLiteral("CODIG"), para);
        q.setParam(QStringLiteral("HORA_INICI"), QDateTime(QDate(2026, 12, 15), QTime(12, 30)));
        q.setParam(QStringLiteral("HORA_ULTIM"), QDateTime(QDate(2026, 12, 15), QTime(12, 30)));
        q.setParam(QStringLiteral("GARCO"), 1);
        q.setParam(QStringLiteral("OBSERVACA"), QString());
        q.setParam(QStringLiteral("STATUS"), QStringLiteral("E"));
        q.setParam(QStringLiteral("CLIENTE"), 1);
        q.execSql();
        // Must stay after both copies and before the commit: earlier, there would be nothing left
        // to read; later, the source and the copy could both be seen as open.
        ApagarMesa(q, de);
        tr.commit();
        return novaSeq;
    }

    // F10 in order entry: the line and its add-ons.
    void excluiLinha(int mesa, int seq)
    {
        // The line goes first and its add-ons after it, so the second delete touches add-ons whose
        // line is already gone, and the table's total has to survive that. The remaining lines
        // keep their numbers.
        TTransaction tr(m_conn);
        TQuery q(m_conn);
        q.add(QStringLiteral("DELETE FROM MESA_ITEM2"))
            .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES AND SEQ_PRODUTO=:SEQ_PRODUT"));
        q.setParam(QStringLiteral("CODIGO_MES"), mesa);
        q.setParam(QStringLiteral("SEQ_PRODUT"), seq);
        q.execSql();
        q.clearSql();
        q.add(QStringLiteral("DELETE FROM MESA2_ITEM_ADICIONAL"))
            .add(QStringLiteral("WHERE COD_MESA=:COD_MESA AND SEQ_PROD=:SEQ_PROD"));
        q.setParam(QStringLiteral("COD_MESA"), mesa);
        q.setParam(QStringLiteral("SEQ_PROD"), seq);
        q.execSql();
        tr.commit();
    }

    // Changes the quantity alone. Price and add-ons stay as they are, so only SUB_TOTAL and the
    // totals built on it should move.
    void mudaQuantidade(int mesa, int seq, double quantidade)
    {
        TQuery q(m_conn);
        q.add(QStringLiteral("UPDATE MESA_ITEM2 SET QUANTIDADE=:QUANTIDADE"))
            .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MESA AND SEQ_PRODUTO=:SEQ_PRODUTO"));
        q.setParam(QStringLiteral("QUANTIDADE"), quantidade);
        q.setParam(QStringLiteral("CODIGO_MESA"), mesa);
        q.setParam(QStringLiteral("SEQ_PRODUTO"), seq);
        q.execSql();
    }

    // The first column of the first row; NaN when there is no row.
    double numero(const QString &sql, const QVariantList &params = {})
    {
        // Values are bound by position: the first entry of params goes to :P0, the second to :P1.
        // NaN lets a test tell a table that is gone from one whose total is zero.
        TQuery q(m_conn);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(QStringLiteral("P%1").arg(i), params[i]);
        q.open();
        return q.isEmpty() ? std::nan("") : q.field(q.fieldNames().value(0)).asFloat();
    }
    double totalMesa(int mesa)
    {
        return numero(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=:P0"), {mesa});
    }
    // A column name can't be a parameter, so it is pasted into the statement; pass only literals
    // from the code.
    double coluna(const char *col, int mesa, int seq)
    {
        return numero(QStringLiteral("SELECT %1 FROM MESA_ITEM2 WHERE CODIGO_MESA=:P0 AND SEQ_PRODUTO=:P1")
                          .arg(QLatin1String(col)),
                      {mesa, seq});
    }

private:
    // Held by reference, so the connection must outlive the Balcao.
    TConnection &m_conn;
};

// Compares a table's stored totals with what the program computes for its lines; returns the differences.
QStringList confere(Balcao &b, int mesa, const std::map<int, Linha> &linhas)
{
    // linhas must hold every line of the table. A line that exists only in the database isn't
    // reported by itself; it shows up as a difference in the table's total.
    QStringList erros;
    double soma = 0;
    auto difere = [&](const QString &onde, double banco, double programa) {
        // The NaN test catches a missing row, for which the conversion to cents would give an
        // unspecified number that might happen to match.
        if (centavos(banco) != centavos(programa) || std::isnan(banco))
            erros << QStringLiteral("%1: banco %2, RoundABNT %3")
                         .arg(onde)
                         .arg(banco, 0, 'f', 2)
                         .arg(programa, 0, 'f', 2);
    };
    for (const auto &[seq, l] : linhas) {
        const QString onde =
            QStringLiteral("mesa %1 linha %2 (%3 x %4)").arg(mesa).arg(seq).arg(l.quantidade).arg(l.unitario);
        difere(onde + QStringLiteral(" SUB_TOTAL"), b.coluna("SUB_TOTAL", mesa, seq), subTotal(l));
        difere(onde + QStringLiteral(" VLR_ADICIONAL"), b.coluna("VLR_ADICIONAL", mesa, seq), adicionais(l));
        difere(onde + QStringLiteral(" VLR_TOTAL"), b.coluna("VLR_TOTAL", mesa, seq), totalLinha(l));
        // The table's total is the sum of rounded line totals, not of raw products, just as each
        // line is the sum of rounded parts.
        soma += totalLinha(l);
    }
    difere(QStringLiteral("mesa %1 VLR_TOTAL").arg(mesa), b.totalMesa(mesa), abnt(soma));
    return erros;
}

// Quantities with 3 places and prices with 2: plain draws, and draws where the product lands exactly on a
// half cent or one step either side of it (the cases where half away from zero and the ABNT rule part).
struct Sorteio
{
    // Public because the test also draws the number of add-ons from it. The sequence depends on
    // the seed and on every draw before, so one extra draw changes all later lines.
    QRandomGenerator gen;
    double quantidade = 0;
    double unitario = 0;

    // The same seed gives the same lines again, which makes a failure repeatable.
    explicit Sorteio(quint32 semente) : gen(semente) {}

    // Draws whole thousandths and whole cents and tries again until the product fits the chosen
    // kind. The limits must be large enough to reach it: with both at 10 the product never passes
    // 100, and a draw of a half cent would loop for ever.
    void sorteia(int maxMilesimos, int maxCentavos)
    {
        const int tipo = gen.bounded(3);
        for (;;) {
            // bounded() leaves out its upper limit, so adding 1 gives 1 up to and including the
            // maximum and avoids zero quantities and prices.
            const qint64 q = 1 + gen.bounded(maxMilesimos);
            const qint64 p = 1 + gen.bounded(maxCentavos);
            // With integers the test for a half is exact. 0.350 x 45.90 is 350 * 4590 = 1606500,
            // which leaves 500: 1606 cents and exactly a half.
            const qint64 resto =
                (q * p) % 1000; // the part of the amount below the cent, in thousandths of it
            if (tipo == 0 || (tipo == 1 && resto == 500) || (tipo == 2 && (resto == 499 || resto == 501))) {
                quantidade = q / 1000.0;
                unitario = p / 100.0;
                return;
            }
        }
    }
};

} // namespace

class TstDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and also before every data row, which is why
    // each row can open table 5 again.
    void init() { TestDb::openFresh(); }

    void halvesGoToTheEvenCent_data()
    {
        // The expected values are in cents. 0.5 x 12.25 = 6.125 stays at 612 because 2 is even,
        // 0.135 goes up to 14 because 13 is odd, and 1.001 x 0.125 = 0.125125 is past the half and
        // rounds up to 13.
        QTest::addColumn<double>("quantidade");
        QTest::addColumn<double>("unitario");
        QTest::addColumn<qint64>("esperado");
        QTest::newRow("1 x 0,125") << 1.0 << 0.125 << qint64(12);
        QTest::newRow("0,5 x 12,25") << 0.5 << 12.25 << qint64(612);
        QTest::newRow("0,35 x 45,90") << 0.35 << 45.90 << qint64(1606);
        QTest::newRow("3 x 2,375") << 3.0 << 2.375 << qint64(712);
        QTest::newRow("0,25 x 10,10") << 0.25 << 10.10 << qint64(252);
        QTest::newRow("odd cent goes up: 1 x 0,135") << 1.0 << 0.135 << qint64(14);
        QTest::newRow("beyond the half: 1,001 x 0,125") << 1.001 << 0.125 << qint64(13);
        QTest::newRow("below the half: 0,999 x 0,125") << 0.999 << 0.125 << qint64(12);
    }
    // The line and an add-on of the same amount, so every stored total meets the rule once.
    void halvesGoToTheEvenCent()
    {
        QFETCH(double, quantidade);
        QFETCH(double, unitario);
        QFETCH(qint64, esperado);
        // The program's own rounding is checked first, so a failure here points to RoundABNT and a
        // later one to the database.
        QCOMPARE(centavos(abnt(quantidade * unitario)), esperado);

        Balcao b(dtmBrelvin().ConnBrelvin);
        b.abre(5);
        const Linha l{quantidade, unitario, {{90, quantidade, unitario}}};
        const int seq = b.inclui(5, l);
        QCOMPARE(centavos(b.coluna("SUB_TOTAL", 5, seq)), esperado);
        // No WHERE is needed: the database is fresh and holds this one add-on.
        QCOMPARE(
            centavos(TestDb::scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2_ITEM_ADICIONAL")).toDouble()),
            esperado);
        QCOMPARE(centavos(b.coluna("VLR_ADICIONAL", 5, seq)), esperado);
        // Twice the rounded amount, not the rounded double: 0.125 + 0.125 gives 0.12 + 0.12 =
        // 0.24, where rounding once at the end would give 0.25.
        QCOMPARE(centavos(b.coluna("VLR_TOTAL", 5, seq)), 2 * esperado);
        QCOMPARE(centavos(b.totalMesa(5)), 2 * esperado);
    }

    // A few hundred drawn lines with add-ons on ten tables, stored through the program's include and compared
    // with RoundABNT line by line.
    void drawnLinesAgreeWithTheProgram()
    {
        const quint32 semente = 20261215;
        Sorteio s(semente);
        Balcao b(dtmBrelvin().ConnBrelvin);
        std::map<int, std::map<int, Linha>> mesas;
        // One commit for all: the triggers do the same inside a transaction, without a flush per line.
        TTransaction tr(dtmBrelvin().ConnBrelvin);
        for (int mesa = 1; mesa <= 10; ++mesa) {
            b.abre(mesa);
            for (int i = 0; i < 30; ++i) {
                s.sorteia(20000, 50000); // up to 20 kg at up to R$ 500,00
                // The line must take its values before the add-ons are drawn, because sorteia
                // overwrites quantidade and unitario in the same object.
                Linha l{s.quantidade, s.unitario, {}};
                const int n = s.gen.bounded(3);
                for (int a = 0; a < n; ++a) {
                    s.sorteia(5000, 2000);
                    // Counting up from 90 gives the add-ons of one line different product codes.
                    l.adicionais.append({90 + a, s.quantidade, s.unitario});
                }
                mesas[mesa][b.inclui(mesa, l)] = l;
            }
        }
        tr.commit();
        QStringList erros;
        for (const auto &[mesa, linhas] : mesas)
            erros << confere(b, mesa, linhas);
        // The seed is printed so the run can be repeated, and only the first ten differences are
        // shown, since one broken rule can upset hundreds of amounts.
        QVERIFY2(erros.isEmpty(), qPrintable(QStringLiteral("seed %1: ").arg(semente) +
                                             erros.mid(0, 10).join(QStringLiteral("; "))));
    }

    // Every other path that rewrites the totals: a transfer, a quantity change, a line and an add-on deleted.
    void otherPathsKeepTheRule()
    {
        Balcao b(dtmBrelvin().ConnBrelvin);
        b.abre(7);
        std::map<int, Linha> linhas;
        // The table is empty, so the lines get numbers 1 to 4. Their totals are 23.30, 6.12, 2.64
        // and 71.32, which makes 103.38 for the table.
        for (const Linha &l : {Linha{0.35, 45.90, {{90, 1, 0.125}, {91, 3, 2.375}}}, Linha{0.5, 12.25, {}},
                               Linha{0.25, 10.10, {{92, 0.5, 0.25}}}, Linha{1.234, 56.78, {{90, 2, 0.625}}}})
            linhas[b.inclui(7, l)] = l;
        QCOMPARE(confere(b, 7, linhas), QStringList());

        const std::map<int, int> novaSeq = b.transfere(7, 8);
        std::map<int, Linha> destino;
        for (const auto &[seq, l] : linhas)
            destino[novaSeq.at(seq)] = l;
        // NaN means the source row itself is gone, not that its total fell to zero.
        QVERIFY(std::isnan(b.totalMesa(7)));
        QCOMPARE(
            TestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM MESA_ITEM2 WHERE CODIGO_MESA=7")).toInt(), 0);
        QCOMPARE(confere(b, 8, destino), QStringList());

        const int primeira = novaSeq.at(1);
        b.mudaQuantidade(8, primeira, 0.45); // 0,45 x 45,90 = 20,655
        // destino is the test's own model of table 8 and must be changed along with each change in
        // the database before confere runs again.
        destino[primeira].quantidade = 0.45;
        // 20.655 lies on a half and 65 is odd, so it goes up to 20.66.
        QCOMPARE(centavos(b.coluna("SUB_TOTAL", 8, primeira)), 2066);
        QCOMPARE(confere(b, 8, destino), QStringList());

        // Removes a single add-on while its line stays. What is left is 3 x 2.375, so the line
        // becomes 20.66 + 7.12 = 27.78.
        exec(QStringLiteral("DELETE FROM MESA2_ITEM_ADICIONAL WHERE COD_MESA=8 AND SEQ_PROD=%1 AND "
                            "COD_PROD_ADICIONAL=90")
                 .arg(primeira));
        destino[primeira].adicionais.removeFirst();
        QCOMPARE(confere(b, 8, destino), QStringList());

        b.excluiLinha(8, novaSeq.at(2));
        destino.erase(novaSeq.at(2));
        QCOMPARE(confere(b, 8, destino), QStringList());
    }

    // A workstation's account that is not the owner, with nothing but the rights the README gives, opens a
    // table, includes a line with add-ons, transfers it and writes the rows of a sale whose triggers take
    // numbers from sequences; then the program records sales with it.
    void workstationAccountNeedsOnlyTableRights()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        if (!TestServer::stationAvailable())
            QSKIP("no second account on the test server (VORN_TEST_FB_STATION_*; ./test.sh makes one)");
        // Both parameter sets are for the same new database: dono connects as its owner, estacao
        // as the second account.
        const TConnectionParams dono = TestServer::freshDatabase();
        const TConnectionParams estacao = TestServer::asStation(dono);
        try {
            TConnection conn(QStringLiteral("estacao"));
            conn.configure(estacao);
            conn.open();
            TQuery q(conn);
            // Makes sure the test proves something: the account must not own MESA2, must have no
            // role that could lend it rights, and must hold no direct grant on anything but
            // tables, whose object type is 0. Grants to PUBLIC are not counted.
            q.add(QStringLiteral("SELECT CURRENT_USER AS QUEM, CURRENT_ROLE AS PAPEL,"))
                .add(QStringLiteral(
                    "(SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                    "'MESA2') AS DONO,"))
                .add(QStringLiteral(
                    "(SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = CURRENT_USER AND "
                    "RDB$OBJECT_TYPE <> 0) AS OUTROS"))
                .add(QStringLiteral("FROM RDB$DATABASE"));
            q.open();
            // System columns are padded and unquoted account names are stored in upper case, hence
            // the trimming and toUpper().
            QCOMPARE(q.field(QStringLiteral("QUEM")).asString().trimmed(), estacao.userName.toUpper());
            QVERIFY(q.field(QStringLiteral("DONO")).asString() != estacao.userName.toUpper());
            QCOMPARE(q.field(QStringLiteral("PAPEL")).asString().trimmed(), QStringLiteral("NONE"));
            QCOMPARE(q.field(QStringLiteral("OUTROS")).asInteger(), 0); // no routine, no sequence of its own

            Balcao b(conn);
            b.abre(5);
            const Linha l{0.35, 45.90, {{90, 1, 0.125}}};
            b.inclui(5, l);
            b.mudaQuantidade(5, 1, 0.5);
            b.transfere(5, 6);
            QCOMPARE(centavos(b.totalMesa(6)), 2295 + 12); // 0,5 x 45,90 and 1 x 0,125

            // The rows of a sale that take their keys from sequences, and the closing.
            TTransaction tr(conn);
            for (const char *sql :
                 {"INSERT INTO VENDA_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, QUANTIDADE, "
                  "VLR_UNITARIO, "
                  "VLR_TOTAL) VALUES (1, 1, 90, 1, 0.125, 0.12)",
                  "INSERT INTO FICHAVALE (DATA, LEGENDA, CLIENTE, SALDO_MOVTO) VALUES ('2026-12-15', 'VT', "
                  "1, 5)",
                  "INSERT INTO LOGNFE (CODIGO_NF, TIPO_NFE, MSGNFE) VALUES (1, 'NC', 'teste')"}) {
                q.setSql(QString::fromLatin1(sql));
                q.execSql();
            }
            // Table 6 has to go, because recordsWithTheProgram later expects no open table in this
            // same database.
            ApagarMesa(q, 6);
            tr.commit();
            QVERIFY(std::isnan(b.totalMesa(6)));
            for (const char *t : {"VENDA_ADICIONAL", "FICHAVALE", "LOGNFE"})
                QCOMPARE(b.numero(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))), 1.0);
        } catch (const EDatabaseError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // Runs after the station's connection has gone out of scope. It stays the last call
        // because a failed check in the helper returns only from the helper.
        recordsWithTheProgram(dono, estacao);
    }

private:
    // The program's own recording, run by the several-workstations worker under the workstation's account.
    void recordsWithTheProgram(const TConnectionParams &dono, const TConnectionParams &estacao)
    {
        // The master data is written as the owner, so the workstation's account is used only for
        // the recording itself.
        TConnection conn(QStringLiteral("empresa"));
        conn.configure(dono);
        conn.open();
        TQuery q(conn);
        for (const char *sql : {
                 "UPDATE PARAMETR SET CTACX_VENDAS = 11 WHERE CODIGO = 1",
                 "UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = 'S' WHERE CODIGO = 1",
                 "UPDATE PARAMETRO3 SET CFOP_VENDA_DENTRO = '5102', CFOP_VENDA_FORA = '6102' WHERE CODIGO = "
                 "1",
                 "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('SP', 12, 18)",
                 "INSERT INTO ACADCLIE (CODIGO, NOME, UF, SALDO_LIMITE) VALUES (5, 'JOAO', 'SP', 100)",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (1, 'DINHEIRO', "
                 "'P', 'S')",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (3, 'CREDIARIO', "
                 "'A', 'S')",
                 "INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) VALUES (10, 'A', "
                 "'UN', 'P', 50)",
                 "INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) VALUES (20, 'B', "
                 "'UN', 'P', 50)",
             }) {
            q.setSql(QString::fromLatin1(sql));
            q.execSql();
        }

        QProcess worker;
        // The worker inherits the whole environment and only the account is replaced, so it
        // connects as the workstation and not as the user of this test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORN_TEST_FB_USER"), estacao.userName);
        env.insert(QStringLiteral("VORN_TEST_FB_PASSWORD"), estacao.password);
        worker.setProcessEnvironment(env);
        // Errors of the worker go straight to the test's output, while its standard output stays
        // readable for the check of its answer below.
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker.start(QStringLiteral(VORN_RECORDING_WORKER), {estacao.database, QString::number(estacao.port),
                                                             QStringLiteral("0"), QStringLiteral("2")});
        // False if the worker couldn't start or is still running after two minutes.
        QVERIFY(worker.waitForFinished(120000));
        QCOMPARE(worker.exitCode(), 0);
        QVERIFY(worker.readAllStandardOutput().startsWith("ok "));
        // Read over the owner's connection after the worker has ended, so these are the sales it
        // really committed. The earlier steps write nothing to VENDAS, so the count is the
        // worker's alone.
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N, SUM(VLRTOT_NOTA) AS T FROM VENDAS"));
        q.open();
        QCOMPARE(q.field(QStringLiteral("N")).asInteger(), 2);
        QCOMPARE(q.field(QStringLiteral("T")).asFloat(), 70.0);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MESA2"));
        q.open();
        QCOMPARE(q.field(QStringLiteral("N")).asInteger(), 0);
    }
};

// Supplies main(). The moc file has to be included below it because the Q_OBJECT class is declared
// in this source file and not in a header.
QTEST_MAIN(TstDb)
#include "tst_db.moc"
