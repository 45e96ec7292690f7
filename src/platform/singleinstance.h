#pragma once

#include <QString>
#include <memory>

class QLockFile;

// Tells a second copy of the program on the same workstation that one already runs. The first copy holds a
// lock file for as long as it lives; a lock left behind by a copy that died is taken over, so a crash never
// locks the workstation out. The lock lives in the user's own runtime folder, as a named semaphore lives in
// the user's session: another user's leftovers can neither block nor be removed.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this copy holds the lock; false when another live copy does.
    bool acquire();
    bool held() const { return m_held; }
    QString path() const;

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
