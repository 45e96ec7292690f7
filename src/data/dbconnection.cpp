#include "dbconnection.h"

#include "dberror.h"

#include <QSqlError>


bool isEmbeddedDatabase(const QString &database)
{
    // "C:\x.fdb" names a drive; a longer prefix names a host ("localhost:/x.fdb", "10.0.0.5:C:\x.fdb").
    return database.trimmed().indexOf(u':') <= 1;
}

TConnection::TConnection(const QString &name) : m_name(name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    Q_UNUSED(db);
}

TConnection::~TConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void TConnection::configure(const TConnectionParams &params)
{
    close();
    m_params = params;
}

QSqlDatabase TConnection::database() const { return QSqlDatabase::database(m_name, false); }

void TConnection::applyParams(QSqlDatabase &db) const
{
    QString host;
    QString path = m_params.database.trimmed();
    if (!isEmbeddedDatabase(path)) {
        const qsizetype colon = path.indexOf(u':');
        host = path.left(colon);
        path = path.mid(colon + 1);
    }
    db.setHostName(host);
    db.setPort(host.isEmpty() ? -1 : m_params.port);
    db.setDatabaseName(path);
    db.setUserName(m_params.userName);
    db.setPassword(m_params.password);
    QString options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
    if (!m_params.role.isEmpty())
        options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + m_params.role;
    db.setConnectOptions(options);
}

void TConnection::open()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
    applyParams(db);
    m_inTransaction = false;
    if (!db.open()) {
        const QSqlError e = db.lastError();
        throw EDatabaseError(e.databaseText().isEmpty() ? e.text() : e.databaseText(), sqlCode(e));
    }
}

void TConnection::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
    m_inTransaction = false;
}

bool TConnection::connected() const { return database().isOpen(); }

void TConnection::startTransaction()
{
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("Transação já está ativa"), 0);
    QSqlDatabase db = database();
    if (!db.isOpen())
        open();
    if (!db.transaction()) {
        // The server may have dropped us since the last statement: a transaction is the first thing to find out.
        if (recoverFrom(db.lastError()) && db.transaction()) {
            m_inTransaction = true;
            return;
        }
        const QSqlError e = db.lastError();
        throw EDatabaseError(e.databaseText().isEmpty() ? e.text() : e.databaseText(), sqlCode(e));
    }
    m_inTransaction = true;
}

bool TConnection::startTransactionIfNone()
{
    if (m_inTransaction)
        return false;
    startTransaction();
    return true;
}

void TConnection::commit()
{
    QSqlDatabase db = database();
    m_inTransaction = false;
    if (!db.commit()) {
        const QSqlError e = db.lastError();
        db.rollback();
        throw EDatabaseError(e.databaseText().isEmpty() ? e.text() : e.databaseText(), sqlCode(e));
    }
}

void TConnection::commitIfOpen()
{
    if (m_inTransaction)
        commit();
}

void TConnection::rollback()
{
    QSqlDatabase db = database();
    m_inTransaction = false;
    db.rollback();
}

void TConnection::rollbackIfOpen()
{
    if (m_inTransaction)
        rollback();
}

int TConnection::sqlCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

bool TConnection::isConnectionLost(const QSqlError &error)
{
    // -902 is what the engine answers for a shut-down attachment, a broken network link and a server restart.
    return sqlCode(error) == -902;
}

bool TConnection::recoverFrom(const QSqlError &error)
{
    if (!isConnectionLost(error) || m_inTransaction)
        return false;
    QSqlDatabase db = database();
    db.close();
    applyParams(db);
    if (!db.open())
        return false;
    ++m_reconnects;
    return true;
}

TTransaction::~TTransaction()
{
    if (m_owner && !m_done && m_conn.inTransaction())
        m_conn.rollback();
}

void TTransaction::commit()
{
    m_done = true;
    if (m_owner)
        m_conn.commit();
}
