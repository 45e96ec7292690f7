#pragma once

#include <QString>
#include <memory>

class QLockFile;

// Tells a second copy of the program on the same workstation that one already runs. The first copy holds a
// lock file in the temporary folder for as long as it lives; a lock left behind by a copy that died is
// taken over, so a crash never locks the workstation out.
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
