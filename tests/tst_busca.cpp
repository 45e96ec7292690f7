// The "Meio" and "Fim" searches of products, customers and waiters, answered from the values held in memory:
// the same rows in the same order as the pattern's statement, and what another attachment commits is seen at
// the next search.
#include "buscafragmento.h"
#include "dbquery.h"
#include "testdb.h"
#include "untdtmBrelvin.h"

#include <QtTest>

using TestDb::exec;

namespace {

// Values that tell the collation's rules apart: case, accents, trailing blanks and a tab (a shorter text is
// padded with spaces), characters beyond the 16-bit range (code point order, not UTF-16's), the empty text,
// null, names that tie, and enough "SILVA" to fill several pages of a list read on demand.
const QStringList kValores = {
    QStringLiteral("JOÃO DA SILVA"), QStringLiteral("joão da silva"), QStringLiteral("JOAO DA SILVA"),
    QStringLiteral("ANA SILVA "),    QStringLiteral("ANA SILVA"),     QStringLiteral("ANA SILVA\t"),
    QStringLiteral("ANA SILVA"),     QStringLiteral("AÇAÍ NA TIGELA"), QStringLiteral("ACAI NA TIGELA"),
    QStringLiteral("ÁGUA 1234"),     QStringLiteral("AGUA"),          QStringLiteral("ZEBRA"),
    QStringLiteral("SILVA"),         QStringLiteral("Ñ SILVA"),       QStringLiteral("X1234Y"),
    QStringLiteral(""),              QStringLiteral("A"),             QStringLiteral("😀 FESTA A"),
    QStringLiteral("ﬁ FESTA A"),     QStringLiteral("PAÇOCA "),       QStringLiteral("100% SUCO"),
};

struct Coluna
{
    const char *tabela;
    const char *campo;
};

// Fills the column of `tabela` with the values above, a null and 130 generated values, codes from 1000 up, in
// one statement.
void preenche(const Coluna &c)
{
    const QString tabela = QString::fromLatin1(c.tabela);
    const QString campo = QString::fromLatin1(c.campo);
    QString bloco = QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN ");
    int codigo = 1000;
    for (const QString &v : kValores) {
        QString literal = u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\'';
        literal.replace(QStringLiteral("\t"), QStringLiteral("' || ASCII_CHAR(9) || '"));
        bloco += QStringLiteral("INSERT INTO %1 (CODIGO, %2) VALUES (%3, %4); ")
                     .arg(tabela, campo, QString::number(codigo++), literal);
    }
    bloco += QStringLiteral("INSERT INTO %1 (CODIGO, %2) VALUES (%3, NULL); ")
                 .arg(tabela, campo, QString::number(codigo++));
    bloco += QStringLiteral("WHILE (I < 130) DO BEGIN INSERT INTO %1 (CODIGO, %2) VALUES (2000 + :I, 'ITEM ' || "
                            "MOD(:I * 37, 130) || IIF(MOD(:I, 3) = 0, ' SILVA', ' SOUZA')); I = I + 1; END END")
                 .arg(tabela, campo);
    exec(bloco);
}

bool busca(const Coluna &c, const QString &padrao)
{
    TdtmBrelvin &dm = dtmBrelvin();
    const QString campo = QString::fromLatin1(c.campo);
    if (qstrcmp(c.tabela, "ACADPROD") == 0) return dm.GetProdutoByField(campo, padrao);
    if (qstrcmp(c.tabela, "ACADCLIE") == 0) return dm.GetClienteByField(campo, padrao);
    return dm.GetVendedorByField(campo, padrao);
}

TQuery &lista(const Coluna &c)
{
    TdtmBrelvin &dm = dtmBrelvin();
    if (qstrcmp(c.tabela, "ACADPROD") == 0) return dm.qryProdutos;
    if (qstrcmp(c.tabela, "ACADCLIE") == 0) return dm.qryClientes;
    return dm.qryVendedor;
}

// The codes of the list the search left, every row read.
QList<int> codigos(TQuery &q)
{
    QList<int> r;
    for (int i = 0; i < q.recordCount(); ++i)
        r << q.value(i, QStringLiteral("CODIGO")).toInt();
    return r;
}

// The codes the pattern's own statement gives, ties by code.
QList<int> peloBanco(const Coluna &c, const QString &padrao)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT CODIGO FROM %1 WHERE %2 LIKE CAST(:P AS VARCHAR(200)) ORDER BY %2, CODIGO")
              .arg(QString::fromLatin1(c.tabela), QString::fromLatin1(c.campo)));
    q.setParam(QStringLiteral("P"), padrao);
    q.open();
    return codigos(q);
}

// The search, with the list read on demand as the windows read it; false in `emMemoria` when the statements
// it ran show that the database searched the pattern itself.
QList<int> pelaBusca(const Coluna &c, const QString &padrao, bool *emMemoria = nullptr)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    bool porCodigos = false;
    conn.setObserver([&](const TConnection::Run &run) {
        if (run.sql.contains(QLatin1String("WHERE CODIGO IN ("))) porCodigos = true;
    });
    TQuery &q = lista(c);
    q.setFetchOnDemand(TQuery::kLinhasPorLeitura);
    busca(c, padrao);
    conn.setObserver(nullptr);
    const QList<int> r = codigos(q);
    q.close();
    q.setFetchAll();
    if (emMemoria) *emMemoria = porCodigos;
    return r;
}

const Coluna kColunas[] = {
    {"ACADPROD", "NOME"}, {"ACADPROD", "REFERENCIA"}, {"ACADCLIE", "NOME"},
    {"ACADCLIE", "FANTASIA"}, {"ACADCLIE", "FONE"}, {"ACADVEND", "NOME"},
};

} // namespace

Q_DECLARE_METATYPE(Coluna)

class TstBusca : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestDb::openFresh(); }

    void mesmasLinhasQueOBanco_data();
    void mesmasLinhasQueOBanco();
    void alteracoesDeOutraEstacao_data();
    void alteracoesDeOutraEstacao();
    void transacaoAbertaDuranteALeitura();
};

void TstBusca::mesmasLinhasQueOBanco_data()
{
    QTest::addColumn<Coluna>("coluna");
    QTest::addColumn<QStringList>("padroes");
    // Fragments found in many values, in a few, in none; accents and case; blanks; wildcards typed.
    const QStringList fragmentos = {
        QStringLiteral("A"),    QStringLiteral("SILVA"), QStringLiteral("silva"), QStringLiteral("JOÃO"),
        QStringLiteral("AÇAÍ"), QStringLiteral("1234"),  QStringLiteral("ZZZ"),   QStringLiteral(" "),
        QStringLiteral("A "),   QStringLiteral("Ç"),     QStringLiteral("😀"),    QStringLiteral("ITEM 1"),
        QStringLiteral("% S"),  QStringLiteral("_A"),
    };
    QStringList padroes;
    for (const QString &f : fragmentos)
        padroes << u'%' + f + u'%' << u'%' + f;
    for (const Coluna &c : kColunas)
        QTest::addRow("%s.%s", c.tabela, c.campo) << c << padroes;
}

void TstBusca::mesmasLinhasQueOBanco()
{
    QFETCH(Coluna, coluna);
    QFETCH(QStringList, padroes);
    preenche(coluna);
    // The codes in order straight from the values held, before a page's statement sorts them again.
    TBuscaFragmento busca(dtmBrelvin().ConnBrelvin);
    for (const QString &padrao : padroes) {
        bool emMemoria = false;
        const QList<int> obtidos = pelaBusca(coluna, padrao, &emMemoria);
        QList<int> esperados = peloBanco(coluna, padrao);
        // LIKE's own wildcards typed in the text are left to the database, whose statement leaves the order of
        // equal values open.
        const bool curingas = padrao.mid(1).contains(QRegularExpression(QStringLiteral("[%_].")));
        QCOMPARE(emMemoria, !curingas);
        if (curingas) {
            QList<int> r = obtidos;
            std::sort(r.begin(), r.end());
            std::sort(esperados.begin(), esperados.end());
            QVERIFY2(r == esperados, qPrintable(padrao));
        } else {
            QVERIFY2(obtidos == esperados, qPrintable(padrao));
            const bool meio = padrao.endsWith(u'%');
            const std::optional<std::vector<int>> codigos =
                busca.busca(QString::fromLatin1(coluna.tabela), QString::fromLatin1(coluna.campo),
                            padrao.mid(1, padrao.size() - (meio ? 2 : 1)),
                            meio ? TBuscaFragmento::Forma::Meio : TBuscaFragmento::Forma::Fim);
            QVERIFY(codigos);
            QVERIFY2(QList<int>(codigos->begin(), codigos->end()) == esperados, qPrintable(padrao));
        }
    }
}

void TstBusca::alteracoesDeOutraEstacao_data()
{
    QTest::addColumn<Coluna>("coluna");
    QTest::addColumn<QString>("sql");
    for (const Coluna &c : {kColunas[0], kColunas[1], kColunas[2], kColunas[4], kColunas[5]}) {
        const QString t = QString::fromLatin1(c.tabela), f = QString::fromLatin1(c.campo);
        const auto linha = [&](const char *caso, const QString &sql) {
            QTest::addRow("%s.%s %s", c.tabela, c.campo, caso)
                << c << QString(sql).replace(QLatin1String("%1"), t).replace(QLatin1String("%2"), f);
        };
        linha("inserida", QStringLiteral("INSERT INTO %1 (CODIGO, %2) VALUES (900, 'NOVA SILVA')"));
        linha("renomeada para achar", QStringLiteral("UPDATE %1 SET %2 = 'ZEBRA SILVA' WHERE CODIGO = 1011"));
        linha("renomeada para não achar", QStringLiteral("UPDATE %1 SET %2 = 'ANA SOUZA' WHERE CODIGO = 1000"));
        linha("nova ordem", QStringLiteral("UPDATE %1 SET %2 = 'AAA SILVA' WHERE CODIGO = 2003"));
        linha("excluída", QStringLiteral("DELETE FROM %1 WHERE CODIGO = 1012"));
        linha("código trocado", QStringLiteral("UPDATE %1 SET CODIGO = 901 WHERE CODIGO = 1012"));
        linha("esvaziada", QStringLiteral("UPDATE %1 SET %2 = NULL WHERE CODIGO = 2000"));
    }
}

void TstBusca::alteracoesDeOutraEstacao()
{
    QFETCH(Coluna, coluna);
    QFETCH(QString, sql);
    preenche(coluna);
    const QString padrao = QStringLiteral("%SILVA%");
    const QList<int> antes = pelaBusca(coluna, padrao);
    QCOMPARE(antes, peloBanco(coluna, padrao));

    TConnection outra(QStringLiteral("outra-estacao"));
    outra.configure(dtmBrelvin().ConnBrelvin.params());
    outra.open();
    outra.startTransaction();
    TQuery q(outra);
    q.setSql(sql);
    q.execSql();
    outra.commit();

    for (const QString &p : {padrao, QStringLiteral("%SILVA")}) {
        bool emMemoria = false;
        const QList<int> depois = pelaBusca(coluna, p, &emMemoria);
        QVERIFY(emMemoria);
        QCOMPARE(depois, peloBanco(coluna, p));
    }
    QVERIFY(pelaBusca(coluna, padrao) != antes);
}

// A change made in a transaction that is still open when the values are read, and committed after, is found
// at the next search all the same.
void TstBusca::transacaoAbertaDuranteALeitura()
{
    const Coluna c{"ACADCLIE", "NOME"};
    preenche(c);
    TConnection outra(QStringLiteral("outra-estacao"));
    outra.configure(dtmBrelvin().ConnBrelvin.params());
    outra.open();
    outra.startTransaction();
    TQuery q(outra);
    q.setSql(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (900, 'ANTES DA LEITURA SILVA')"));
    q.execSql();
    q.setSql(QStringLiteral("UPDATE ACADCLIE SET NOME = 'SEM O SOBRENOME' WHERE CODIGO = 1012"));
    q.execSql();

    const QString padrao = QStringLiteral("%SILVA%");
    const QList<int> antes = pelaBusca(c, padrao);
    QVERIFY(!antes.contains(900));
    QVERIFY(antes.contains(1012));
    // A search while it is still open changes nothing of what it will be seen to have done.
    QCOMPARE(pelaBusca(c, padrao), antes);
    outra.commit();

    const QList<int> depois = pelaBusca(c, padrao);
    QVERIFY(depois.contains(900));
    QVERIFY(!depois.contains(1012));
    QCOMPARE(depois, peloBanco(c, padrao));
}

QTEST_MAIN(TstBusca)
#include "tst_busca.moc"
