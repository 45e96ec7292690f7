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

        const TConnectionParams p = TestServer::freshDatabase();
        const QString host = p.database.left(p.database.indexOf(u':'));
        const auto liga = [&p](TConnection &conn, const StallingProxy &rede, int limite) {
            TConnectionParams viaRede = p;
            viaRede.port = rede.port();
            viaRede.answerLimitSeconds = limite;
            conn.configure(viaRede);
            conn.open();
        };

        // The network drops the connection: the next statement attaches again and runs. The server's slowest
        // answer under a loaded suite stays far inside the limit of this one.
        StallingProxy rede(host, p.port);
        TConnection conn(QStringLiteral("noite-") + QUuid::createUuid().toString(QUuid::Id128));
        liga(conn, rede, 120);
        TQuery q(conn);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MESA2"));
        q.open();
        rede.dropOpen();
        q.open();
        QCOMPARE(conn.reconnects(), 1);

        // Later the server hangs: the watch cuts the wait of a workstation that waits 1 s.
        StallingProxy servidor(host, p.port);
        TConnection outra(QStringLiteral("noite-") + QUuid::createUuid().toString(QUuid::Id128));
        liga(outra, servidor, 1);
        TQuery r(outra);
        r.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MESA2"));
        r.open();
        servidor.stall(600000);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, r.open());
        servidor.resume();

        QFile f(dir.filePath(Diario::arquivoDoDia(QDate::currentDate())));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        const QStringList linhas = log.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(
            linhas.filter(QStringLiteral(" conexao Conexão com o banco de dados perdida e refeita")).size() ==
                1,
            qPrintable(log));
        // A loaded server may be cut more than once before the stall ends.
        QVERIFY2(!linhas
                      .filter(QRegularExpression(QStringLiteral(
                          " conexao Conexão com o servidor \\(porta \\d+\\) cortada: \\d+ ms sem resposta")))
                      .isEmpty(),
                 qPrintable(log));
        // The password the connection used is masked wherever it would appear.
        Diario::erro(QStringLiteral("Login recusado para ") + p.userName + u'/' + p.password);
        f.seek(0);
        const QString depois = QString::fromUtf8(f.readAll());
        QVERIFY(!p.password.isEmpty());
        QVERIFY2(!depois.contains(p.password), qPrintable(depois));
        QVERIFY(
            depois.contains(QStringLiteral("Login recusado para ") + p.userName + QStringLiteral("/******")));
    }
};

QTEST_MAIN(TstDiario)
#include "tst_diario.moc"
