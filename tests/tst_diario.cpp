// The daily log of a workstation after a night of faults on the server's connection: what a technician finds
// in the file, and no password in it.
#include "dberror.h"
#include "dbquery.h"
#include "diario.h"
#include "stallingproxy.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

class TstDiario : public QObject
{
    Q_OBJECT

private slots:
    void aNightOfConnectionFaults()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        QTemporaryDir dir;
        Diario::configurar(dir.path());
        const auto desliga = qScopeGuard([] { Diario::configurar(QString()); });

        TConnectionParams p = TestServer::freshDatabase();
        StallingProxy rede(p.database.left(p.database.indexOf(u':')), p.port);
        p.port = rede.port();
        p.answerLimitSeconds = 1;
        TConnection conn(QStringLiteral("noite-") + QUuid::createUuid().toString(QUuid::Id128));
        conn.configure(p);
        conn.open();
        TQuery q(conn);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MESA2"));
        q.open();

        // The network drops the connection: the next statement attaches again and runs.
        rede.dropOpen();
        q.open();
        QCOMPARE(conn.reconnects(), 1);

        // The server hangs: the watch cuts the wait.
        rede.stall(600000);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.open());
        rede.resume();

        QFile f(dir.filePath(Diario::arquivoDoDia(QDate::currentDate())));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        const QStringList linhas = log.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(linhas.filter(QStringLiteral(" conexao Conexão com o banco de dados perdida e refeita")).size() ==
                     1,
                 qPrintable(log));
        QVERIFY2(linhas.filter(QRegularExpression(QStringLiteral(
                                   " conexao Conexão com o servidor \\(porta \\d+\\) cortada: \\d+ ms sem resposta")))
                         .size() == 1,
                 qPrintable(log));
        // The password the connection used is masked wherever it would appear.
        Diario::erro(QStringLiteral("Login recusado para ") + p.userName + u'/' + p.password);
        f.seek(0);
        const QString depois = QString::fromUtf8(f.readAll());
        QVERIFY(!p.password.isEmpty());
        QVERIFY2(!depois.contains(p.password), qPrintable(depois));
        QVERIFY(depois.contains(QStringLiteral("Login recusado para ") + p.userName + QStringLiteral("/******")));
    }
};

QTEST_MAIN(TstDiario)
#include "tst_diario.moc"
