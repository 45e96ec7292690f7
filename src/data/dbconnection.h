#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlError;

// Where and how to attach. `database` is "path" (opened embedded, no server) or "host:path"; a one-letter
// prefix such as "C:\dados\x.fdb" is a drive, not a host.
struct TConnectionParams
{
    QString database;
    QString userName = QStringLiteral("SYSDBA");
    QString password;
    int port = 3050;
    QString role; // empty: none
    // How long a statement may wait for a server that does not answer before its connection is cut and the
    // statement fails (the client library itself would wait forever). A database opened embedded has none.
    int answerLimitSeconds = 30;
};

// Connections cut because their server stopped answering, since the process started.
int serverConnectionsCut();

// True when `database` names a file this process opens itself (no "host:" in front), which no other process
// can have open at the same time.
bool isEmbeddedDatabase(const QString &database);

// The one database connection of the process. It knows whether a transaction is open, because the writers
// "start one unless one is open" and "commit if one is open", and it attaches again by itself after the
// server dropped it: the next statement outside a transaction reconnects and runs.
class TConnection
{
public:
    explicit TConnection(const QString &name = QStringLiteral("ConnBrelvin"));
    ~TConnection();
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    void configure(const TConnectionParams &params);
    const TConnectionParams &params() const { return m_params; }
    // Attaches; throws EDatabaseError with the database's text on failure.
    void open();
    void close();
    bool connected() const;
    QString name() const { return m_name; }
    QSqlDatabase database() const;

    bool inTransaction() const { return m_inTransaction; }
    void startTransaction();
    // Starts one when none is open; true when this call started it (and so owns its end).
    bool startTransactionIfNone();
    void commit();
    void commitIfOpen();
    void rollback();
    void rollbackIfOpen();

    // After a statement failed with `error`: when the connection was lost and no transaction is open, attach
    // again and answer true so that the statement is run once more.
    bool recoverFrom(const QSqlError &error);
    static bool isConnectionLost(const QSqlError &error);
    static int sqlCode(const QSqlError &error);
    int reconnects() const { return m_reconnects; }

private:
    void applyParams(QSqlDatabase &db) const;

    QString m_name;
    TConnectionParams m_params;
    bool m_inTransaction = false;
    int m_reconnects = 0;
};

// Owns a transaction for one unit of work: starts one unless the connection already has one, commits on
// commit(), and rolls back when the scope is left without commit (an exception). A guard that found a
// transaction open leaves its end to the owner.
class TTransaction
{
public:
    explicit TTransaction(TConnection &conn) : m_conn(conn), m_owner(conn.startTransactionIfNone()) {}
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;
    void commit();
    bool owner() const { return m_owner; }

private:
    TConnection &m_conn;
    bool m_owner;
    bool m_done = false;
};
