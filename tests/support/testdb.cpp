#include "testdb.h"

#include "dberror.h"
#include "untdtmBrelvin.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

namespace {
QTemporaryDir &workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vorn-test-XXXXXX"));
    return dir;
}

void copyTemplate(const QString &target)
{
    const QString src = TestDb::templatePath();
    if (!QFile::copy(src, target))
        qFatal("cannot copy the template database %s to %s", qPrintable(src), qPrintable(target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
}
} // namespace

namespace TestDb {

QString templatePath()
{
    const QString path =
        qEnvironmentVariable("VORN_TEST_TEMPLATE", QStringLiteral(VORN_TEST_TEMPLATE_DEFAULT));
    if (!QFile::exists(path))
        qFatal("the template database %s is missing: build the project first", qPrintable(path));
    return path;
}

QString freshCopy()
{
    static int n = 0;
    const QString target = workDir().filePath(QStringLiteral("db%1.fdb").arg(++n));
    copyTemplate(target);
    return target;
}

TdtmBrelvin &module()
{
    static TdtmBrelvin *instance = nullptr;
    if (!instance) {
        QStandardPaths::setTestModeEnabled(true);
        instance = new TdtmBrelvin; // lives as long as the test program, like the real one
    }
    return *instance;
}

QString openFresh()
{
    TdtmBrelvin &dm = module();
    const QString path = freshCopy();
    TConnectionParams p;
    p.database = path;
    dm.ConnBrelvin.configure(p);
    dm.ConnBrelvin.open();
    return path;
}

void exec(const QString &sql)
{
    TQuery q(module().ConnBrelvin);
    q.setSql(sql);
    q.execSql();
}

QVariant scalar(const QString &sql)
{
    TQuery q(module().ConnBrelvin);
    q.setSql(sql);
    q.open();
    if (q.isEmpty()) return QVariant();
    return q.value(0, q.fieldNames().value(0));
}

} // namespace TestDb

namespace TestServer {

bool available()
{
    return !qEnvironmentVariable("VORN_TEST_FB_DIR").isEmpty();
}

QString skipReason()
{
    return QStringLiteral("no Firebird server for tests (VORN_TEST_FB_* unset; ./test.sh starts one)");
}

TConnectionParams freshDatabase()
{
    const QString dir = qEnvironmentVariable("VORN_TEST_FB_DIR");
    const QString file =
        QDir(dir).filePath(QStringLiteral("t-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
    copyTemplate(file);
    const QString user = qEnvironmentVariable("VORN_TEST_FB_USER");
    {
        // The schema belongs to SYSDBA: its owner gives the accounts their rights on the copy, opened
        // embedded before the server ever sees the file, the way db/README.md tells a restaurant to.
        TConnection owner(QStringLiteral("grant-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        TConnectionParams local;
        local.database = file;
        owner.configure(local);
        owner.open();
        TQuery grant(owner);
        grant.setSql(QStringLiteral("EXECUTE PROCEDURE CONCEDE_ESTACAO(:USUARIO)"));
        for (const QString &account : {user, qEnvironmentVariable("VORN_TEST_FB_STATION_USER")}) {
            if (account.isEmpty()) continue;
            grant.setParam(QStringLiteral("USUARIO"), account);
            grant.execSql();
        }
        // Cutting an attachment from the server side takes the administrator role.
        grant.setSql(QStringLiteral("GRANT RDB$ADMIN TO USER ") + user.toUpper());
        grant.execSql();
        owner.close();
    }
    TConnectionParams p;
    p.database = qEnvironmentVariable("VORN_TEST_FB_HOST", QStringLiteral("127.0.0.1")) + u':' + file;
    p.port = qEnvironmentVariableIntValue("VORN_TEST_FB_PORT");
    if (p.port == 0) p.port = 3050;
    p.userName = user;
    p.password = qEnvironmentVariable("VORN_TEST_FB_PASSWORD");
    // A server shared by the test programs running side by side can be far slower than a restaurant's: the
    // watch would cut a statement that is only slow. The tests of the watch set their own short limit.
    p.answerLimitSeconds = 120;
    return p;
}

TConnectionParams asAdmin(TConnectionParams params)
{
    params.role = QStringLiteral("RDB$ADMIN");
    return params;
}

bool stationAvailable()
{
    return !qEnvironmentVariable("VORN_TEST_FB_STATION_USER").isEmpty();
}

TConnectionParams asStation(TConnectionParams params)
{
    params.userName = qEnvironmentVariable("VORN_TEST_FB_STATION_USER");
    params.password = qEnvironmentVariable("VORN_TEST_FB_STATION_PASSWORD");
    params.role.clear();
    return params;
}

} // namespace TestServer
