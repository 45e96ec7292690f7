// The nightly backup taken while a workstation keeps recording sales on the server, restored the way the
// README tells a technician to, and the books of the restored copy read back.
#include "dberror.h"
#include "dbquery.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Reads the first column of the first row, whatever the query named it. A query with no rows gives
// -1, which no count can be, so a check against 0 fails instead of passing by accident.
int conta(TConnection &conn, const QString &sql)
{
    TQuery q(conn);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? -1 : q.value(0, q.fieldNames().value(0)).toInt();
}

// Replaces whatever the file held, and closes it on return, so a process started afterwards reads
// the whole text. A file that cannot be opened ends the whole test program, since qFatal does not
// return.
void escreve(const QString &arquivo, const QByteArray &texto)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(arquivo));
    f.write(texto);
}
} // namespace

// initTestCase does the long work once: it fills a fresh database, runs the backup while another
// process records sales, restores the copy and leaves a connection open on it.
// backupRanWhileRecording and restoredBooksClose only read that result, through the members.
// oldCopiesGoOnlyAfterAGoodOne runs the script again on the same server database, but in a folder
// of its own for each row, so its runs do not disturb the first copy or its log.
class TstBackup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Has to be set before configuracao is called, which takes the database, port and user from
    // it; the rows of oldCopiesGoOnlyAfterAGoodOne_data read it too.
    TConnectionParams m_params;
    int m_antes = 0;  // sales recorded when the backup started
    int m_depois = 0; // and when it ended
    QString m_log;
    // File names without their folder, so a path has to be rebuilt from the backup folder before
    // use.
    QStringList m_copias;
    // Opened at the end of initTestCase and shared by the tests that read the restored copy. Being
    // declared after m_dir, it is destroyed before the folder that holds its database file.
    std::unique_ptr<TConnection> m_restaurada;

    // The settings as a technician writes them, the password in a file of its own; returns the file.
    QString configuracao(const QString &pasta, const QString &log, const QString &senha)
    {
        // The password and settings files go beside the backup folder, not in it, so the folder
        // itself need not exist yet and a listing of it shows neither.
        const QString arquivoSenha = pasta + QStringLiteral(".senha");
        escreve(arquivoSenha, senha.toUtf8() + '\n');
        QFile::setPermissions(arquivoSenha, QFile::ReadOwner | QFile::WriteOwner);
        // On a port other than 3050 the port goes between host and path: srv:/d/x.fdb on 3051
        // becomes srv/3051:/d/x.fdb. Everything after the first colon is kept as the path, further
        // colons included.
        const QString banco = m_params.port == 3050 ? m_params.database
                                                    : m_params.database.section(u':', 0, 0) + u'/' +
                                                          QString::number(m_params.port) + u':' +
                                                          m_params.database.section(u':', 1);
        const QString config = pasta + QStringLiteral(".conf");
        // All five values are filled in by one arg call, so a percent sign followed by a digit
        // inside a path is not taken for another placeholder.
        escreve(config, QStringLiteral("# cópias da noite\nBANCO=%1\nPASTA=%2\nDIAS=7\nUSUARIO=%3\n"
                                       "ARQUIVO_SENHA=%4\nPAPEL=RDB$ADMIN\nLOG=%5\n")
                            .arg(banco, pasta, m_params.userName, arquivoSenha, log)
                            .toUtf8());
        return config;
    }
    // Runs the script to its end and returns its exit code, with both output channels together in
    // saida. A script that does not start, or is still running after ten minutes, gives -1 and
    // leaves saida as it was; both callers compare with an exact code, so -1 fails them.
    static int copia(const QString &config, QByteArray *saida)
    {
        QProcess backup;
        backup.setProcessChannelMode(QProcess::MergedChannels);
        backup.start(QStringLiteral("bash"),
                     {QStringLiteral(VORN_BACKUP_SCRIPT), QStringLiteral("--config"), config});
        if (!backup.waitForFinished(600000)) return -1;
        *saida = backup.readAll();
        return backup.exitCode();
    }

private slots:
    void initTestCase()
    {
        // A skip here skips every test of the class, but cleanupTestCase still runs.
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        QVERIFY(m_dir.isValid());
        const TConnectionParams params = TestServer::freshDatabase();
        TConnection empresa(QStringLiteral("empresa"));
        empresa.configure(params);
        empresa.open();
        {
            // The rows must be committed before the workstation starts, because it works through a
            // connection of its own and sees only what is committed. The opening stock of 1000 for
            // products 10 and 20 is also written into the last query of restoredBooksClose_data;
            // change both together.
            TTransaction tr(empresa);
            TQuery q(empresa);
            for (const char *sql : {
                     "UPDATE PARAMETR SET CTACX_VENDAS = 11 WHERE CODIGO = 1",
                     "UPDATE PARAMETRO2 SET VENDA_BAIXA_ESTOQUE = 'S' WHERE CODIGO = 1",
                     "UPDATE PARAMETRO3 SET CFOP_VENDA_DENTRO = '5102', CFOP_VENDA_FORA = '6102' WHERE "
                     "CODIGO = 1",
                     "INSERT INTO UFICMS (UF, PERC_ICMS_VENDA, PERC_ICMS_VENDA_CPF) VALUES ('SP', 12, 18)",
                     "INSERT INTO ACADCLIE (CODIGO, NOME, UF, SALDO_LIMITE) VALUES (5, 'JOAO', 'SP', 100000)",
                     "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (1, 'DINHEIRO', "
                     "'P', 'S')",
                     "INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO, FLAG_FLUXOCAIXA) VALUES (3, "
                     "'CREDIARIO', "
                     "'A', 'S')",
                     "INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) VALUES (10, 'A', "
                     "'UN', 'P', 1000)",
                     "INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE, TIPO_PRODUTO, SALDO_ATU) VALUES (20, 'B', "
                     "'UN', 'P', 1000)",
                 }) {
                q.setSql(QString::fromLatin1(sql));
                q.execSql();
            }
            tr.commit();
        }

        m_params = params;
        // Neither this folder nor the one for the log is created by the test, so a run that passes
        // also shows that both come into being during the backup.
        const QString pasta = m_dir.filePath(QStringLiteral("copias"));
        m_log = m_dir.filePath(QStringLiteral("log/backup.log"));
        const QString config = configuracao(pasta, m_log, params.password);

        // A workstation records one sale after another for as long as the backup runs.
        QProcess estacao;
        estacao.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        estacao.start(QStringLiteral(VORN_RECORDING_WORKER), {params.database, QString::number(params.port),
                                                              QStringLiteral("0"), QStringLiteral("890")});
        // A failed QVERIFY returns from the function at once, so the guard is what stops the
        // workstation on every way out. It also keeps selling through the restore, until this
        // function ends.
        const auto para = qScopeGuard([&estacao] {
            estacao.kill();
            estacao.waitForFinished();
        });
        const auto vendas = [&empresa] {
            return conta(empresa, QStringLiteral("SELECT COUNT(*) FROM VENDAS"));
        };
        // Ends on the third sale or on the death of the process, so a workstation that never
        // started does not cost the full five minutes. The next line tells the two cases apart.
        // These three sales are committed before the backup begins, which is why
        // restoredBooksClose may demand at least three in the copy.
        QTRY_VERIFY_WITH_TIMEOUT(vendas() >= 3 || estacao.state() == QProcess::NotRunning, 300000);
        QVERIFY2(estacao.state() == QProcess::Running, "a estação parou antes da cópia");

        // The two counts must enclose the backup tightly in this order, as they are the bounds for
        // the copy: with 5 before and 9 after, the copy may hold 5 to 9 sales.
        m_antes = vendas();
        QByteArray saida;
        QVERIFY2(copia(config, &saida) == 0, saida.constData());
        m_depois = vendas();
        QVERIFY2(estacao.state() == QProcess::Running, "a estação parou durante a cópia");
        m_copias = QDir(pasta).entryList({QStringLiteral("*.fbk")}, QDir::Files);

        // The restore of the README: gbak -c into a new file, by the embedded engine.
        QVERIFY(!m_copias.isEmpty());
        const QString restaurada = m_dir.filePath(QStringLiteral("restaurada.fdb"));
        QProcess gbak;
        gbak.setProcessChannelMode(QProcess::MergedChannels);
        gbak.start(QStringLiteral("gbak"), {QStringLiteral("-c"), QDir(pasta).filePath(m_copias.first()),
                                            restaurada, QStringLiteral("-user"), QStringLiteral("SYSDBA")});
        QVERIFY(gbak.waitForFinished(300000));
        QVERIFY2(gbak.exitCode() == 0, gbak.readAll().constData());
        m_restaurada = std::make_unique<TConnection>(QStringLiteral("restaurada"));
        // Only the file path is set, with no host in front of it, unlike the parameters of the
        // server database.
        TConnectionParams local;
        local.database = restaurada;
        m_restaurada->configure(local);
        m_restaurada->open();
    }

    // One good copy, taken while sales went on being recorded, and one line in the log saying so.
    void backupRanWhileRecording()
    {
        QCOMPARE(m_copias.size(), 1);
        // A strict increase proves that at least one sale was committed while the script ran; with
        // equal counts the copy would say nothing about backing up a database in use.
        QVERIFY2(m_depois > m_antes, qPrintable(QStringLiteral("%1 -> %2").arg(m_antes).arg(m_depois)));
        QFile log(m_log);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList linhas = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(linhas.size(), 1);
        // Anchored at the start only, so text after the semicolon is free. The single capture is
        // the number of sales the script says it verified: "7 vendas;" gives 7, which must equal
        // the count read from this test's own restore.
        static const QRegularExpression ok(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d OK .*\\.fbk \\d+ bytes, restaurada e "
                           "verificada: \\d+ tabelas, (\\d+) vendas;"));
        const QRegularExpressionMatch m = ok.match(linhas.first());
        QVERIFY2(m.hasMatch(), qPrintable(linhas.first()));
        const int copiadas = conta(*m_restaurada, QStringLiteral("SELECT COUNT(*) FROM VENDAS"));
        QCOMPARE(m.captured(1).toInt(), copiadas);
        // The copy is one moment of the database between the start and the end of the backup.
        QVERIFY2(copiadas >= m_antes && copiadas <= m_depois,
                 qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(m_antes).arg(copiadas).arg(m_depois)));
    }

    // Each query counts the sales of the restored copy whose books do not close; every one must find none.
    void restoredBooksClose_data()
    {
        QTest::addColumn<QString>("sql");
        // Each recorded sale is expected to have exactly two items, so a sale copied without its
        // items counts 0 and is caught, and so is one with a single item or three.
        QTest::newRow("every sale has its items")
            << "SELECT COUNT(*) FROM VENDAS V WHERE (SELECT COUNT(*) FROM "
               "VENDITEM I WHERE I.CODIGO_VENDA = V.CODIGO) <> 2";
        // COALESCE turns the sum of no items into 0. Without it the sum would be NULL, the
        // comparison would not be true, and a sale that lost its items would go uncounted. The
        // 0.005 is half a cent.
        QTest::newRow("items come to the sale's products")
            << "SELECT COUNT(*) FROM VENDAS V WHERE ABS(V.VLRTOT_PROD - (SELECT COALESCE(SUM(I.VLR_TOTAL), "
               "0) "
               "FROM VENDITEM I WHERE I.CODIGO_VENDA = V.CODIGO)) > 0.005";
        QTest::newRow("the sale's total is its products") << "SELECT COUNT(*) FROM VENDAS V WHERE "
                                                             "ABS(V.VLRTOT_NOTA - V.VLRTOT_PROD) > 0.005";
        // The link is checked from both sides: the sale names the receivable by LANCTO, and the
        // receivable must name the same sale back and carry its total.
        QTest::newRow("every sale has its receivable")
            << "SELECT COUNT(*) FROM VENDAS V WHERE NOT EXISTS (SELECT 1 FROM CTARECEB C WHERE C.LANCTO = "
               "V.LANCTO_CTARECEBER AND C.COD_VENDA = V.CODIGO AND ABS(C.VALOR_TOTAL - V.VLRTOT_NOTA) < "
               "0.005)";
        QTest::newRow("instalments come to the total")
            << "SELECT COUNT(*) FROM VENDAS V WHERE ABS(V.VLRTOT_NOTA - (SELECT COALESCE(SUM(P.VALOR), 0) "
               "FROM "
               "PARCRECE P WHERE P.LANCTO = V.LANCTO_CTARECEBER)) > 0.005";
        QTest::newRow("as many instalments as the receivable says")
            << "SELECT COUNT(*) FROM CTARECEB C WHERE C.PARCELAS <> (SELECT COUNT(*) FROM PARCRECE P WHERE "
               "P.LANCTO = C.LANCTO)";
        QTest::newRow("no receivable without its sale")
            << "SELECT COUNT(*) FROM CTARECEB C WHERE NOT EXISTS (SELECT 1 FROM VENDAS V WHERE V.CODIGO = "
               "C.COD_VENDA)";
        QTest::newRow("a stock card per item")
            << "SELECT COUNT(*) FROM VENDAS V WHERE (SELECT COUNT(*) FROM FICHAEST F WHERE F.TIPO = 'V' "
               "AND F.CODIGO_TIPO = V.CODIGO) <> (SELECT COUNT(*) FROM VENDITEM I WHERE I.CODIGO_VENDA = "
               "V.CODIGO)";
        // There is no filter on TIPO here, so a stock card of any kind has to point to a sale.
        // Setup that moves stock in another way would break this row.
        QTest::newRow("no stock card without its sale")
            << "SELECT COUNT(*) FROM FICHAEST F WHERE NOT EXISTS (SELECT 1 FROM VENDAS V WHERE V.CODIGO = "
               "F.CODIGO_TIPO)";
        // Compares quantities without their sign and leaves missing cards to the row "a stock card
        // per item". The cards are summed per sale and product, so it expects a product at most
        // once in a sale.
        QTest::newRow("stock cards move the items' quantities")
            << "SELECT COUNT(*) FROM VENDITEM I WHERE ABS(I.QUANTIDADE) <> (SELECT SUM(ABS(F.QUANTIDADE)) "
               "FROM "
               "FICHAEST F WHERE F.CODIGO_TIPO = I.CODIGO_VENDA AND F.PRODUTO = I.COD_PRODUTO)";
        // If the items of product 10 add up to 5, its balance must be 995.
        QTest::newRow("stock is what the items left")
            << "SELECT COUNT(*) FROM ACADPROD P WHERE P.CODIGO IN (10, 20) AND ABS(P.SALDO_ATU - (1000 - "
               "(SELECT COALESCE(SUM(I.QUANTIDADE), 0) FROM VENDITEM I WHERE I.COD_PRODUTO = P.CODIGO))) > "
               "0.0001";
    }
    void restoredBooksClose()
    {
        QFETCH(QString, sql);
        // An empty copy would answer 0 to every query and pass them all; this line rules that out.
        QVERIFY(conta(*m_restaurada, QStringLiteral("SELECT COUNT(*) FROM VENDAS")) >= 3);
        QCOMPARE(conta(*m_restaurada, sql), 0);
    }

    // The days kept: old copies of this database go only once a good copy of today is in place; a failed run
    // says why in its line and keeps every copy there was.
    void oldCopiesGoOnlyAfterAGoodOne_data()
    {
        QTest::addColumn<bool>("senhaCerta");
        QTest::addColumn<QString>("linha");
        // Holds the keys of the copias map in the test below, not file names. With DIAS=7 the
        // ten-day-old "velha" goes after a good run and the three-day-old "recente" stays, while
        // "outro banco" is just as old as "velha" but stays because it carries another database's
        // name.
        QTest::addColumn<QStringList>("ficam");
        QTest::newRow("good copy") << true << "OK "
                                   << QStringList{QStringLiteral("recente"), QStringLiteral("outro banco")};
        QTest::newRow("refused password")
            << false
            << "FALHA " + m_params.database + ": cópia não feita: usuário ou senha recusados pelo servidor"
            << QStringList{QStringLiteral("velha"), QStringLiteral("recente"), QStringLiteral("outro banco")};
    }
    void oldCopiesGoOnlyAfterAGoodOne()
    {
        QFETCH(bool, senhaCerta);
        QFETCH(QString, linha);
        QFETCH(QStringList, ficam);
        QTemporaryDir dir;
        const QString pasta = dir.filePath(QStringLiteral("copias"));
        QVERIFY(QDir().mkpath(pasta));
        // For srv:/d/LOJA.fdb this gives LOJA, the start of the file name by which a copy belongs
        // to this database.
        const QString nome = QFileInfo(m_params.database.section(u':', 1)).completeBaseName();
        // The number is the age in days, stamped below as modification time relative to now; the
        // dates in the names are fixed and do not follow it.
        const QMap<QString, std::pair<QString, int>> copias{
            {QStringLiteral("velha"), {nome + QStringLiteral("-2026-12-01-033000.fbk"), 10}},
            {QStringLiteral("recente"), {nome + QStringLiteral("-2026-12-15-033000.fbk"), 3}},
            {QStringLiteral("outro banco"), {QStringLiteral("OUTRO-2026-12-01-033000.fbk"), 10}},
        };
        // Iterating a QMap this way yields its values, so the pair unpacked here is file name and
        // age; the key is not seen.
        for (const auto &[arquivo, dias] : copias) {
            QFile f(QDir(pasta).filePath(arquivo));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("copia");
            f.close(); // a write still buffered would stamp the file again when it closes
            // The file must be open for its time to be set, and ReadWrite opens it without
            // emptying it.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-dias),
                                  QFileDevice::FileModificationTime));
        }
        const QString log = dir.filePath(QStringLiteral("backup.log"));
        QByteArray saida;
        const int codigo = copia(
            configuracao(pasta, log, senhaCerta ? m_params.password : QStringLiteral("errada")), &saida);
        QCOMPARE(codigo, senhaCerta ? 0 : 1);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList linhas = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(linhas.size(), 1);
        // The first 20 characters are the timestamp: 10 for the date, a space, 8 for the time and
        // another space.
        QVERIFY2(linhas.first().mid(20).startsWith(linha), qPrintable(linhas.first()));
        QStringList ficaram;
        for (auto i = copias.begin(); i != copias.end(); ++i)
            if (QFile::exists(QDir(pasta).filePath(i.value().first))) ficaram << i.key();
        // The map gives its keys in sorted order while the rows list them freely, so both lists
        // are sorted before they are compared.
        ficaram.sort();
        ficam.sort();
        QCOMPARE(ficaram, ficam);
        // Besides those, the new copy when the run was good, and nothing half-made either way.
        const QStringList tudo =
            QDir(pasta).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(tudo.size(), ficam.size() + (senhaCerta ? 1 : 0));
    }

    void cleanupTestCase()
    {
        // The pointer is still null when initTestCase was skipped or failed before the restore.
        if (m_restaurada) m_restaurada->close();
    }
};

QTEST_MAIN(TstBackup)
#include "tst_backup.moc"
