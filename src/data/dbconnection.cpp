#include "dbconnection.h"

#include "dberror.h"
#include "dbquery.h"
#include "diario.h"

#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace {
// The client library waits for a server's answer without any time limit, on the user-interface thread: when
// the server process hangs, or the network drops the packets, a till would freeze until it is killed. The
// library turns TCP keep-alive on, but with the system's timing (a first probe after two hours), and a hung
// server's machine answers the probes itself. So a thread of our own looks at the sockets that lead to a
// database server: it shortens their keep-alive (a dead peer is found within half a minute while idle),
// bounds how long sent data may stay unacknowledged, and shuts a socket down when a thread has waited on it
// longer than the limit without a byte coming in (the kernel tells which descriptor each thread is blocked
// on). The waiting call then fails like any lost connection (SQL code -902), the user sees the error, and the
// next statement attaches again.
class ServerWatch
{
public:
    static ServerWatch &instance()
    {
        static ServerWatch watch;
        return watch;
    }

    void watch(const QString &connection, int port, int limitSeconds)
    {
        std::lock_guard lock(m_mutex);
        m_watched[connection] = {port, qMax(1, limitSeconds) * 1000};
        if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    void forget(const QString &connection)
    {
        std::lock_guard lock(m_mutex);
        m_watched.erase(connection);
    }
    int cuts() const { return m_cuts; }
    // The limit that a cut of a socket `thread` waited on ended, taken once; 0 when there was none lately.
    int takeCutOf(long thread)
    {
        std::lock_guard lock(m_cutMutex);
        const auto it = m_cutWaiters.find(thread);
        if (it == m_cutWaiters.end()) return 0;
        const auto [when, limitMs] = it->second;
        m_cutWaiters.erase(it);
        // The waiting call fails as soon as its socket is shut down: a record this old belongs to no failure.
        return QDeadlineTimer::current().deadline() - when < 5000 ? (limitMs + 999) / 1000 : 0;
    }
    qint64 sinceLastCut() const
    {
        const qint64 last = m_lastCut;
        return last == 0 ? -1 : QDeadlineTimer::current().deadline() - last;
    }
    // True when a connection was cut within the last `ms` milliseconds.
    bool cutWithin(qint64 ms) const
    {
        const qint64 last = m_lastCut;
        return last != 0 && QDeadlineTimer::current().deadline() - last <= ms;
    }

    ~ServerWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    struct Watched
    {
        int port;
        int limitMs;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            std::map<int, int> limits; // port -> shortest limit
            for (const auto &[name, w] : m_watched) {
                const auto it = limits.find(w.port);
                if (it == limits.end() || w.limitMs < it->second) limits[w.port] = w.limitMs;
            }
            lock.unlock();
            if (!limits.empty()) scan(limits);
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stop; });
        }
    }

    void scan(const std::map<int, int> &limits)
    {
#ifdef Q_OS_LINUX
        DIR *fds = ::opendir("/proc/self/fd");
        if (!fds) return;
        const std::map<int, std::vector<long>> waitedOn = socketsWaitedOn();
        const qint64 now = QDeadlineTimer::current().deadline();
        std::set<ino_t> seen;
        while (const dirent *entry = ::readdir(fds)) {
            char *end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (*end != '\0' || end == entry->d_name || fd == ::dirfd(fds)) continue;
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            if (::getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &size) != 0) continue;
            int port = -1;
            if (peer.ss_family == AF_INET)
                port = ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
            else if (peer.ss_family == AF_INET6)
                port = ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
            const auto limit = limits.find(port);
            if (limit == limits.end()) continue;
            struct stat st
            {
            };
            if (::fstat(int(fd), &st) != 0) continue;
            seen.insert(st.st_ino);
            Socket &socket = m_sockets[st.st_ino];
            if (!socket.tuned) {
                tune(int(fd), limit->second);
                socket.tuned = true;
            }
            tcp_info info{};
            socklen_t infoSize = sizeof info;
            if (::getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0) continue;
            // Waiting: a thread of ours sits in the client library's wait on this socket, and nothing has
            // come in since we first saw it there.
            const qint64 lastIn = now - qint64(info.tcpi_last_data_recv);
            if (!waitedOn.contains(int(fd)) || socket.waitingSince == 0 || lastIn > socket.waitingSince) {
                socket.waitingSince = waitedOn.contains(int(fd)) ? now : 0;
            } else if (socket.waitingSince != 0 && now - socket.waitingSince >= limit->second) {
                // In the workstation's log and on the error output, so that a technician (or a failed test run)
                // tells a hung server from a dropped network.
                const QString linha = QStringLiteral("Conexão com o servidor (porta %1) cortada: %2 ms sem resposta")
                                          .arg(port)
                                          .arg(now - socket.waitingSince);
                qWarning("%s", qUtf8Printable(linha));
                Diario::conexao(linha);
                {
                    std::lock_guard lock(m_cutMutex);
                    for (long thread : waitedOn.at(int(fd)))
                        m_cutWaiters[thread] = {now, limit->second};
                }
                ::shutdown(int(fd), SHUT_RDWR);
                socket.waitingSince = 0;
                ++m_cuts;
                m_lastCut = now;
            }
        }
        ::closedir(fds);
        std::erase_if(m_sockets, [&seen](const auto &s) { return !seen.contains(s.first); });
#else
        Q_UNUSED(limits);
#endif
    }

#ifdef Q_OS_LINUX
    static void tune(int fd, int limitMs)
    {
        const int on = 1, idle = 10, interval = 5, count = 3;
        const unsigned unacknowledged = unsigned(limitMs);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, sizeof unacknowledged);
    }
    // The file descriptors that the threads of this process are blocked on, reading or polling, right now,
    // with the threads blocked on each.
    static std::map<int, std::vector<long>> socketsWaitedOn()
    {
        std::map<int, std::vector<long>> fds;
        DIR *tasks = ::opendir("/proc/self/task");
        if (!tasks) return fds;
        while (const dirent *task = ::readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            char path[300];
            std::snprintf(path, sizeof path, "/proc/self/task/%s/syscall", task->d_name);
            FILE *file = std::fopen(path, "re");
            if (!file) continue;
            long number = -1;
            unsigned long arg0 = 0, arg1 = 0;
            const int read = std::fscanf(file, "%ld %lx %lx", &number, &arg0, &arg1);
            std::fclose(file);
            if (read != 3) continue;
            const long thread = std::strtol(task->d_name, nullptr, 10);
            if (number == SYS_poll || number == SYS_ppoll) {
                // The thread is blocked, so its array of descriptors stays where the call points; a copy that
                // fails (the call just returned) is simply skipped.
                pollfd wanted[8];
                const size_t count = std::min<size_t>(arg1, std::size(wanted));
                iovec local{wanted, count * sizeof(pollfd)};
                iovec remote{reinterpret_cast<void *>(arg0), count * sizeof(pollfd)};
                if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == ssize_t(local.iov_len))
                    for (size_t i = 0; i < count; ++i)
                        fds[wanted[i].fd].push_back(thread);
            } else if (number == SYS_read || number == SYS_recvfrom || number == SYS_recvmsg) {
                fds[int(arg0)].push_back(thread);
            }
        }
        ::closedir(tasks);
        return fds;
    }

    struct Socket
    {
        bool tuned = false;
        qint64 waitingSince = 0;
    };
    std::map<ino_t, Socket> m_sockets; // touched by the watch thread only
#endif

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<QString, Watched> m_watched;
    std::thread m_thread;
    bool m_stop = false;
    std::atomic<int> m_cuts = 0;
    std::mutex m_cutMutex;
    // Threads that waited on a socket when it was cut: when, and the limit that ran out.
    std::map<long, std::pair<qint64, int>> m_cutWaiters;
    std::atomic<qint64> m_lastCut = 0;
};
} // namespace

int serverConnectionsCut()
{
    return ServerWatch::instance().cuts();
}

qint64 msSinceServerCut()
{
    return ServerWatch::instance().sinceLastCut();
}

int takeServerCutOnThisThread()
{
#ifdef Q_OS_LINUX
    return ServerWatch::instance().takeCutOf(long(::syscall(SYS_gettid)));
#else
    return 0;
#endif
}

bool isEmbeddedDatabase(const QString &database)
{
    // "C:\x.fdb" names a drive; a longer prefix names a host ("localhost:/x.fdb", "10.0.0.5:C:\x.fdb").
    return database.trimmed().indexOf(u':') <= 1;
}

TConnection::TConnection(const QString &name) : m_name(name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
    Q_UNUSED(db);
    // Made before any connection is complete, so that it outlives them all.
    ServerWatch::instance();
}

TConnection::~TConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        forgetAttachment();
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    ServerWatch::instance().forget(m_name);
}

void TConnection::configure(const TConnectionParams &params)
{
    close();
    m_params = params;
}

QSqlDatabase TConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void TConnection::applyParams(QSqlDatabase &db) const
{
    QString host;
    QString path = m_params.database.trimmed();
    if (!isEmbeddedDatabase(path)) {
        const qsizetype colon = path.indexOf(u':');
        host = path.left(colon);
        path = path.mid(colon + 1);
    }
    if (host.isEmpty())
        ServerWatch::instance().forget(m_name);
    else
        ServerWatch::instance().watch(m_name, m_params.port, m_params.answerLimitSeconds);
    db.setHostName(host);
    db.setPort(host.isEmpty() ? -1 : m_params.port);
    db.setDatabaseName(path);
    db.setUserName(m_params.userName);
    db.setPassword(m_params.password);
    Diario::segredo(m_params.password);
    QString options = QStringLiteral("ISC_DPB_LC_CTYPE=UTF8");
    if (!m_params.role.isEmpty()) options += QStringLiteral(";ISC_DPB_SQL_ROLE_NAME=") + m_params.role;
    db.setConnectOptions(options);
}

void TConnection::open()
{
    QSqlDatabase db = database();
    forgetAttachment();
    if (db.isOpen()) db.close();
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
    forgetAttachment();
    if (db.isOpen()) db.close();
    m_inTransaction = false;
}

bool TConnection::connected() const
{
    return database().isOpen();
}

Fb::Handle TConnection::attachment()
{
    QSqlDatabase db = database();
    if (!db.isOpen()) open();
    const QVariant handle = database().driver()->handle();
    // The driver hands its isc_db_handle over as such or, when it names no type of its own, as what the
    // handle is: an unsigned int.
    if (!handle.isValid() || !handle.constData() ||
        (handle.typeId() != QMetaType::UInt && qstrcmp(handle.typeName(), "isc_db_handle") != 0))
        throw EDatabaseError(QStringLiteral("Conexão com o banco de dados não está aberta"), -902);
    return *static_cast<const Fb::Handle *>(handle.constData());
}

namespace {
// The engine holds its oldest interesting transaction at a read transaction for as long as that lives, and
// the gap between it and the oldest snapshot is what starts the automatic sweep: a read transaction is begun
// anew once it has served for a while. When each connection's began, by connection.
constexpr qint64 kReadTransactionMs = 60000;
std::mutex g_readMutex;
std::map<const TConnection *, qint64> g_readSince;

void readBegan(const TConnection *conn)
{
    std::lock_guard lock(g_readMutex);
    g_readSince[conn] = QDeadlineTimer::current().deadline();
}
bool readExpired(const TConnection *conn)
{
    std::lock_guard lock(g_readMutex);
    const auto it = g_readSince.find(conn);
    return it == g_readSince.end() || QDeadlineTimer::current().deadline() - it->second > kReadTransactionMs;
}
void readEnded(const TConnection *conn)
{
    std::lock_guard lock(g_readMutex);
    g_readSince.erase(conn);
}
} // namespace

void TConnection::forgetAttachment() noexcept
{
    // The statements go first, while their attachment is there to free them; a list still reading keeps its
    // own until it lets go, which then fails quietly.
    m_statements.clear();
    Fb::rollback(m_trans);
    Fb::rollback(m_readTrans);
    readEnded(this);
    for (Fb::Handle h : m_own)
        Fb::rollback(h);
    m_own.clear();
    ++m_generation;
}

std::shared_ptr<TStatement> TConnection::acquire(const QString &sql)
{
    // A kept statement belongs to the attachment that is open: detaching drops them all.
    const auto it = m_statements.find(sql);
    if (it != m_statements.end() && !it->inUse) {
        it->inUse = true;
        it->lastUse = ++m_uses;
        return it->statement;
    }
    const Fb::Handle db = attachment();
    // Preparing reads the metadata in a transaction: the open one, or the one kept for reading.
    Fb::Handle &trans = m_trans ? m_trans : readTransaction();
    auto statement = std::make_shared<TStatement>(db, trans, sql);
    ++m_prepared;
    if (it == m_statements.end()) {
        if (m_statements.size() >= kStatementsKept) {
            auto oldest = m_statements.end();
            for (auto k = m_statements.begin(); k != m_statements.end(); ++k)
                if (!k->inUse && (oldest == m_statements.end() || k->lastUse < oldest->lastUse)) oldest = k;
            if (oldest != m_statements.end()) m_statements.erase(oldest);
        }
        m_statements.insert(sql, Kept{statement, true, ++m_uses});
    }
    return statement;
}

void TConnection::release(std::shared_ptr<TStatement> statement) noexcept
{
    if (!statement) return;
    const auto it = m_statements.find(statement->sql());
    if (it != m_statements.end() && it->statement == statement) it->inUse = false;
}

Fb::Handle &TConnection::readTransaction()
{
    if (m_readTrans && readExpired(this)) {
        try {
            Fb::commit(m_readTrans);
        } catch (const EDatabaseError &) {
            Fb::rollback(m_readTrans);
        }
    }
    if (!m_readTrans) {
        m_readTrans = Fb::startTransaction(attachment(), Fb::Tpb::ReadCommittedReadOnly);
        readBegan(this);
    }
    return m_readTrans;
}

Fb::Handle TConnection::startOwn(Fb::Tpb tpb)
{
    const Fb::Handle trans = Fb::startTransaction(attachment(), tpb);
    m_own.insert(trans);
    return trans;
}

void TConnection::endOwn(Fb::Handle &trans, bool commit)
{
    if (!trans) return;
    if (m_own.erase(trans) == 0) {
        // Already ended with its attachment.
        trans = 0;
        return;
    }
    if (!commit) {
        Fb::rollback(trans);
        return;
    }
    try {
        Fb::commit(trans);
    } catch (const EDatabaseError &) {
        Fb::rollback(trans);
        throw;
    }
}

void TConnection::startTransaction(int lockTimeoutSeconds)
{
    if (m_inTransaction) throw EDatabaseError(QStringLiteral("Transação já está ativa"), 0);
    try {
        m_trans = Fb::startTransaction(attachment(), Fb::Tpb::Snapshot, lockTimeoutSeconds);
    } catch (const EDatabaseError &e) {
        // The server may have dropped us since the last statement: a transaction is the first thing to find
        // out.
        if (!recoverFrom(e.sqlCode())) throw;
        m_trans = Fb::startTransaction(attachment(), Fb::Tpb::Snapshot, lockTimeoutSeconds);
    }
    m_inTransaction = true;
}

bool TConnection::startTransactionIfNone(int lockTimeoutSeconds)
{
    if (m_inTransaction) return false;
    startTransaction(lockTimeoutSeconds);
    return true;
}

void TConnection::commit()
{
    m_inTransaction = false;
    try {
        Fb::commit(m_trans);
    } catch (const EDatabaseError &) {
        Fb::rollback(m_trans);
        throw;
    }
}

void TConnection::commitIfOpen()
{
    if (m_inTransaction) commit();
}

void TConnection::rollback()
{
    m_inTransaction = false;
    Fb::rollback(m_trans);
}

void TConnection::rollbackIfOpen()
{
    if (m_inTransaction) rollback();
}

int TConnection::sqlCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

EDatabaseError TConnection::explain(const EDatabaseError &e)
{
    if (isConnectionLost(e.sqlCode()) || !connected()) return e;
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || !handle.constData()) return e;
    if (auto lost = Fb::lost(*static_cast<const Fb::Handle *>(handle.constData()))) return *lost;
    return e;
}

bool TConnection::recoverFrom(int code)
{
    if (!isConnectionLost(code) || m_inTransaction) return false;
    QSqlDatabase db = database();
    forgetAttachment();
    db.close();
    // A server that just stopped answering would most likely keep the new attachment waiting as well: the
    // user hears of it now, and the next statement attaches again.
    if (ServerWatch::instance().cutWithin(5000)) return false;
    applyParams(db);
    if (!db.open()) {
        Diario::conexao(QStringLiteral("Conexão com o banco de dados perdida; nova conexão recusada: ") +
                        connectionTextInPortuguese(db.lastError().text()));
        return false;
    }
    ++m_reconnects;
    Diario::conexao(QStringLiteral("Conexão com o banco de dados perdida e refeita"));
    return true;
}

qint64 TConnection::attachmentId()
{
    if (connected() && m_attachmentIdGeneration == m_generation) return m_attachmentId;
    TQuery q(*this);
    q.setSql(QStringLiteral("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE"));
    q.open();
    m_attachmentId = q.field(QStringLiteral("ID")).asLargeInt();
    m_attachmentIdGeneration = m_generation;
    return m_attachmentId;
}

bool TConnection::settleLostCommit(qint64 lostId)
{
    rollbackIfOpen();
    if (isEmbeddedDatabase(m_params.database)) return true;
    try {
        open();
        const QDeadlineTimer limit(qint64(qMax(1, m_params.answerLimitSeconds)) * 1000);
        TQuery lost(*this);
        lost.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID=:ID"));
        lost.setParam(QStringLiteral("ID"), lostId);
        for (;;) {
            lost.open(); // each open reads the monitoring tables afresh
            if (lost.field(QStringLiteral("N")).asInteger() == 0) return true;
            // The server lets it go once it reads the end of its socket, or once it ends what it was doing.
            if (limit.hasExpired()) return false;
            QThread::msleep(50);
        }
    } catch (const EDatabaseError &) {
        return false;
    }
}

TTransaction::~TTransaction()
{
    if (m_owner && !m_done && m_conn.inTransaction()) m_conn.rollback();
}

void TTransaction::commit()
{
    m_done = true;
    if (m_owner) m_conn.commit();
}
