#pragma once

#include "dbstatement.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <set>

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
// Milliseconds since the last of those cuts; -1 when there was none. Right after a cut the program does not
// attach again for a few seconds.
qint64 msSinceServerCut();

// When the watch cut a connection because the server left this thread waiting beyond the answer limit: that
// limit in seconds, told once (the first failure of the thread after the cut takes it); 0 otherwise.
int takeServerCutOnThisThread();

// True when `database` names a file this process opens itself (no "host:" in front), which no other process
// can have open at the same time.
bool isEmbeddedDatabase(const QString &database);

// The one database connection of the process. It knows whether a transaction is open, because the writers
// "start one unless one is open" and "commit if one is open", and it attaches again by itself after the
// server dropped it: the next statement outside a transaction reconnects and runs.
//
// Qt's driver attaches; statements and transactions go through the engine's client library on that
// attachment (see dbstatement.h), so that a statement is prepared once and run again in whichever
// transaction its run belongs to.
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
    // With `lockTimeoutSeconds` above 0 the transaction waits that long at most for a row another
    // workstation holds; otherwise as long as that workstation holds it.
    void startTransaction(int lockTimeoutSeconds = 0);
    // Starts one when none is open; true when this call started it (and so owns its end).
    bool startTransactionIfNone(int lockTimeoutSeconds = 0);
    void commit();
    void commitIfOpen();
    void rollback();
    void rollbackIfOpen();

    // After a statement failed with SQL code `sqlCode`: when the connection was lost and no transaction is
    // open, attach again and answer true so that the statement is run once more.
    bool recoverFrom(int sqlCode);
    static bool isConnectionLost(int sqlCode) { return sqlCode == -902; }
    // `e` as it stands, or the lost connection when that is what it came from.
    EDatabaseError explain(const EDatabaseError &e);
    static int sqlCode(const QSqlError &error);
    int reconnects() const { return m_reconnects; }

    // The server's number of this attachment (CURRENT_CONNECTION), attaching first when needed; asked once
    // per attachment. Throws EDatabaseError.
    qint64 attachmentId();
    // After the answer to a commit was lost with attachment `lostId`: attaches again at once (a commit's fate
    // is worth the wait the hold after a cut spares other statements) and waits, at most the answer limit,
    // until the server has let the lost attachment go, so that its transaction is either committed or never
    // will be. False when that cannot be known: no new attachment, or the old one is still there.
    bool settleLostCommit(qint64 lostId);

    // Statements, prepared once per attachment. acquire() hands out the kept statement of `sql`, preparing it
    // the first time, or a statement of its own while the kept one is in use (a list still reading its rows);
    // release() takes it back. Throws EDatabaseError.
    std::shared_ptr<TStatement> acquire(const QString &sql);
    void release(std::shared_ptr<TStatement> statement) noexcept;
    // Statements kept: beyond this the least recently used one is dropped.
    static constexpr int kStatementsKept = 400;
    int statementsPrepared() const { return m_prepared; }

    // Told of every statement the query class runs on this connection, before it runs: for benchmarks that
    // run the same statements again on their own to measure what the engine alone costs.
    struct Run
    {
        QString sql;
        QHash<QString, QVariant> params;
        bool inTransaction;
        bool select;
    };
    void setObserver(std::function<void(const Run &)> observer) { m_observer = std::move(observer); }
    void observe(const Run &run) const
    {
        if (m_observer) m_observer(run);
    }

    // The transaction of startTransaction(); 0 when none is open.
    Fb::Handle &transactionHandle() { return m_trans; }
    // A read-only read-committed transaction for the selects run outside startTransaction(): every run of a
    // statement in it reads what is committed at that moment. Started on first use, kept while attached.
    Fb::Handle &readTransaction();
    // A transaction of a single statement (the engine's default kind) or of a list read on demand (read only,
    // read committed), ended with endOwn(). The connection rolls back those still open when it detaches,
    // which it could not do with any open.
    Fb::Handle startOwn(Fb::Tpb tpb = Fb::Tpb::Snapshot);
    void endOwn(Fb::Handle &trans, bool commit);
    // Changes at every attach and detach: handles of another generation are gone.
    quint64 generation() const { return m_generation; }
    // Expires with the connection, for what may outlive it (a list still reading its rows).
    std::weak_ptr<const bool> lifetime() const { return m_lifetime; }

    // The engine's handle of the attachment, attaching first when needed. Throws EDatabaseError.
    Fb::Handle attachment();

private:
    void applyParams(QSqlDatabase &db) const;
    // Ends every transaction and statement of this attachment before Qt detaches (or after it was lost).
    void forgetAttachment() noexcept;

    struct Kept
    {
        std::shared_ptr<TStatement> statement;
        bool inUse = false;
        quint64 lastUse = 0;
    };

    QString m_name;
    TConnectionParams m_params;
    bool m_inTransaction = false;
    int m_reconnects = 0;
    Fb::Handle m_trans = 0;
    Fb::Handle m_readTrans = 0;
    std::set<Fb::Handle> m_own;
    QHash<QString, Kept> m_statements;
    quint64 m_uses = 0;
    quint64 m_generation = 1;
    qint64 m_attachmentId = 0;
    quint64 m_attachmentIdGeneration = 0;
    int m_prepared = 0;
    std::function<void(const Run &)> m_observer;
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};

// Owns a transaction for one unit of work: starts one unless the connection already has one, commits on
// commit(), and rolls back when the scope is left without commit (an exception). A guard that found a
// transaction open leaves its end to the owner.
class TTransaction
{
public:
    explicit TTransaction(TConnection &conn, int lockTimeoutSeconds = 0)
        : m_conn(conn), m_owner(conn.startTransactionIfNone(lockTimeoutSeconds))
    {
    }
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
