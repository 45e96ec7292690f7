/*
 * Runs the statements on a second connection in its own thread, while a promise tells the
 * constructor when they are done.
 */
#include "otherworkstation.h"

#include "dbquery.h"
#include "untdtmBrelvin.h"

#include <chrono>
#include <future>

OtherWorkstation::OtherWorkstation(const QStringList &sqls, int holdMs, End end)
{
    const TConnectionParams params = dtmBrelvin().ConnBrelvin.params();
    std::promise<void> done;
    // Taken before the promise moves into the thread.
    std::future<void> ready = done.get_future();
    m_thread = std::thread([params, sqls, holdMs, end, done = std::move(done)]() mutable {
        TConnection conn(QStringLiteral("other-workstation"));
        conn.configure(params);
        conn.open();
        conn.startTransaction();
        TQuery q(conn);
        for (const QString &sql : sqls) {
            q.setSql(sql);
            q.execSql();
        }
        // Signalled with the transaction still open, so the constructor returns while the rows are
        // held, if holdMs is not 0.
        done.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        if (end == End::Commit)
            conn.commit();
        else
            conn.rollback();
        conn.close();
    });
    ready.wait();
    if (holdMs == 0) m_thread.join();
}

OtherWorkstation::~OtherWorkstation()
{
    if (m_thread.joinable()) m_thread.join();
}
