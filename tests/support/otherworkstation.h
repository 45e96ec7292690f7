#pragma once

#include <QStringList>
#include <thread>

// Another workstation on the database of the test's data module: its own attachment runs `sqls` in one
// transaction. With `holdMs` it keeps that transaction open so long, from another thread, while the test goes
// on (and waits on the rows it holds); without, it ends at once. The constructor returns once the statements
// have run; the destructor waits for the end of the transaction.
class OtherWorkstation
{
public:
    enum class End { Commit, Rollback };

    explicit OtherWorkstation(const QStringList &sqls, int holdMs = 0, End end = End::Commit);
    ~OtherWorkstation();
    OtherWorkstation(const OtherWorkstation &) = delete;
    OtherWorkstation &operator=(const OtherWorkstation &) = delete;

private:
    std::thread m_thread;
};
