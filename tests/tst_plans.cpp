#include "testdb.h"
#include "untdtmBrelvin.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The plans the engine chooses for the searches on a catalogue of a real size: a search that an index can
// serve must walk that index in the order it shows, never read and sort the whole table, whatever a later
// change does to the statements.
class TstPlans : public QObject
{
    Q_OBJECT

    QString m_catalogo;

    // Runs a script on the catalogue with the engine's own command-line client; returns what it printed.
    QString isql(const QString &script)
    {
        QProcess p;
        p.start(QStringLiteral("isql-fb"),
                {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), m_catalogo});
        if (!p.waitForStarted()) return QStringLiteral("isql-fb did not start: ") + p.errorString();
        p.write(script.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(300000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

private slots:
    void initTestCase()
    {
        TestDb::openFresh(); // the searches build their statements on this one
        m_catalogo = TestDb::freshCopy();
        const QString carga = isql(
            QStringLiteral("SET TERM ^;\n"
                           "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 100000) DO BEGIN\n"
                           "UPDATE OR INSERT INTO ACADPROD (CODIGO, NOME, COD_BARRA, REFERENCIA)\n"
                           "VALUES (:i, 'PRODUTO ' || :i, '789' || :i, 'R' || :i);\n"
                           "UPDATE OR INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, FONE, CPF, CGC)\n"
                           "VALUES (:i, 'CLIENTE ' || :i, 'LOJA ' || :i, '11' || :i, '0' || :i, '1' || :i);\n"
                           "IF (i <= 1000) THEN UPDATE OR INSERT INTO ACADVEND (CODIGO, NOME) VALUES (:i, "
                           "'GARCOM ' || :i);\n"
                           "i = i + 1; END END^\n"
                           "SET TERM ;^\n"
                           "COMMIT;\n"
                           "SELECT COUNT(*) AS PRODUTOS FROM ACADPROD;\n"));
        QVERIFY2(carga.contains(QStringLiteral("100000")), qPrintable(carga));
        // Statistics as a database in use has them, so the engine weighs the indexes by their real contents.
        QString stats;
        for (const char *ix :
             {"PK_ACADPROD", "IX_ACADPROD_NOME", "IX_ACADPROD_COD_BARRA", "IX_ACADPROD_REFERENCIA",
              "PK_ACADCLIE", "IX_ACADCLIE_NOME", "IX_ACADCLIE_FANTASIA", "IX_ACADCLIE_FONE",
              "IX_ACADCLIE_CPF", "IX_ACADCLIE_CGC", "PK_ACADVEND", "IX_ACADVEND_NOME"})
            stats += QStringLiteral("SET STATISTICS INDEX %1;\n").arg(QLatin1String(ix));
        const QString out = isql(stats + QStringLiteral("COMMIT;\n"));
        QVERIFY2(!out.contains(QStringLiteral("Statement failed")), qPrintable(out));
    }

    void searchesWalkTheirIndex_data()
    {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("padrao");
        QTest::addColumn<QString>("plano");
        QTest::addColumn<bool>("sobDemanda");
        const auto row = [](const char *lista, const char *campo, const char *padrao, const char *plano,
                            bool sobDemanda = false) {
            QTest::addRow("%s %s %s%s", lista, campo, padrao, sobDemanda ? " on demand" : "")
                << QString::fromLatin1(lista) << QString::fromLatin1(campo) << QString::fromLatin1(padrao)
                << QString::fromLatin1(plano) << sobDemanda;
        };
        // "Inicio": the index of the column, walked in its order from the typed text.
        row("produtos", "NOME", "PRODUTO 12%", "PLAN (ACADPROD ORDER IX_ACADPROD_NOME)");
        row("produtos", "NOME", "P%", "PLAN (ACADPROD ORDER IX_ACADPROD_NOME)");
        row("produtos", "COD_BARRA", "7891%", "PLAN (ACADPROD ORDER IX_ACADPROD_COD_BARRA)");
        row("produtos", "REFERENCIA", "R12%", "PLAN (ACADPROD ORDER IX_ACADPROD_REFERENCIA)");
        row("clientes", "NOME", "CLIENTE 5%", "PLAN (ACADCLIE ORDER IX_ACADCLIE_NOME)");
        row("clientes", "FANTASIA", "LOJA 5%", "PLAN (ACADCLIE ORDER IX_ACADCLIE_FANTASIA)");
        row("clientes", "FONE", "115%", "PLAN (ACADCLIE ORDER IX_ACADCLIE_FONE)");
        row("clientes", "CPF", "05%", "PLAN (ACADCLIE ORDER IX_ACADCLIE_CPF)");
        row("clientes", "CGC", "15%", "PLAN (ACADCLIE ORDER IX_ACADCLIE_CGC)");
        row("vendedores", "NOME", "GARCOM 1%", "PLAN (ACADVEND ORDER IX_ACADVEND_NOME)");
        // The code: its key, walked in order and read only inside the ranges of codes the digits begin.
        row("produtos", "CODIGO", "12%", "PLAN (ACADPROD ORDER PK_ACADPROD INDEX (PK_ACADPROD");
        row("produtos", "CODIGO", "1%", "PLAN (ACADPROD ORDER PK_ACADPROD INDEX (PK_ACADPROD");
        row("produtos", "CODIGO", "99999%", "PLAN (ACADPROD ORDER PK_ACADPROD INDEX (PK_ACADPROD");
        row("clientes", "CODIGO", "12%", "PLAN (ACADCLIE ORDER PK_ACADCLIE INDEX (PK_ACADCLIE");
        row("vendedores", "CODIGO", "7%", "PLAN (ACADVEND ORDER PK_ACADVEND INDEX (PK_ACADVEND");
        // "Meio" and "Fim" on a text column: the codes found in memory, a page of them read through the key and
        // sorted, read whole or on demand alike.
        row("produtos", "NOME", "%12%", "PLAN SORT (ACADPROD INDEX (PK_ACADPROD");
        row("produtos", "NOME", "%12", "PLAN SORT (ACADPROD INDEX (PK_ACADPROD");
        row("clientes", "NOME", "%12%", "PLAN SORT (ACADCLIE INDEX (PK_ACADCLIE");
        row("clientes", "FONE", "%12", "PLAN SORT (ACADCLIE INDEX (PK_ACADCLIE");
        row("vendedores", "NOME", "%12%", "PLAN SORT (ACADVEND INDEX (PK_ACADVEND");
        row("produtos", "NOME", "%12%", "PLAN SORT (ACADPROD INDEX (PK_ACADPROD", true);
        row("clientes", "NOME", "%12%", "PLAN SORT (ACADCLIE INDEX (PK_ACADCLIE", true);
        // The code's text, which no index holds: the table is read once in storage order and only the rows found
        // are sorted.
        row("produtos", "CODIGO", "%12%", "PLAN SORT (ACADPROD NATURAL)");
        // So is a text with the pattern's own wildcards typed in it, which the database matches itself; a list
        // read on demand walks the index instead, so its first screenful does not wait for the sort.
        row("produtos", "NOME", "%1_2%", "PLAN SORT (ACADPROD NATURAL)");
        row("produtos", "NOME", "%1_2%", "PLAN (ACADPROD ORDER IX_ACADPROD_NOME)", true);
        row("clientes", "NOME", "%1%2", "PLAN (ACADCLIE ORDER IX_ACADCLIE_NOME)", true);
        row("produtos", "NOME", "PRODUTO 12%", "PLAN (ACADPROD ORDER IX_ACADPROD_NOME)", true);
    }
    void searchesWalkTheirIndex()
    {
        QFETCH(QString, lista);
        QFETCH(QString, campo);
        QFETCH(QString, padrao);
        QFETCH(QString, plano);
        QFETCH(bool, sobDemanda);
        TdtmBrelvin &dm = dtmBrelvin();
        TQuery *q = lista == QLatin1String("produtos")   ? &dm.qryProdutos
                    : lista == QLatin1String("clientes") ? &dm.qryClientes
                                                         : &dm.qryVendedor;
        if (sobDemanda) q->setFetchOnDemand(TQuery::kLinhasPorLeitura);
        if (lista == QLatin1String("produtos"))
            dm.GetProdutoByField(campo, padrao);
        else if (lista == QLatin1String("clientes"))
            dm.GetClienteByField(campo, padrao);
        else
            dm.GetVendedorByField(campo, padrao);
        q->close();
        q->setFetchAll();
        // The statement as the search sent it, its parameters as the engine receives them.
        QString sql = q->sqlText();
        sql.replace(QRegularExpression(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*")), QStringLiteral("?"));
        const QString out = isql(QStringLiteral("SET PLANONLY ON;\n") + sql + QStringLiteral(";\n"));
        const QString plan = out.trimmed();
        QVERIFY2(plan.startsWith(plano), qPrintable(sql + QStringLiteral("\n=> ") + out));
    }

    // Each sale line takes the day's next stock-card sequence while its workstation holds the recording turn:
    // the highest of the day must come straight from an index, not from reading every card of the day.
    void nextStockCardSequenceOfTheDay()
    {
        const QString out = isql(QStringLiteral(
            "SET PLANONLY ON;\nSelect Max(SEQUENCIA) As SEQUENCIA From FICHAEST Where DATA=?;\n"));
        QVERIFY2(out.trimmed().startsWith(QStringLiteral("PLAN (FICHAEST ORDER IX_FICHAEST_DATA_SEQ_DESC)")),
                 qPrintable(out));
    }
};

QTEST_MAIN(TstPlans)
#include "tst_plans.moc"
