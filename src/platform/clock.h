#pragma once

#include <QDate>
#include <QDateTime>
#include <memory>

// The one source of "now" for the program: business days, promotion ends, elapsed times and the
// workstation clock all go through it, so that tests can stand at any moment without touching the machine.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Sets the workstation's clock; false when the system refuses (callers ignore the refusal).
    virtual bool setSystemTime(const QDateTime &moment) = 0;
    QDate today() const { return now().date(); }
};

Clock &appClock();
std::unique_ptr<Clock> setAppClock(std::unique_ptr<Clock> clock);

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    bool setSystemTime(const QDateTime &moment) override;
};

// A clock that stands still until told otherwise; setSystemTime moves it.
class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime moment) : m_now(std::move(moment)) {}
    QDateTime now() const override { return m_now; }
    bool setSystemTime(const QDateTime &moment) override
    {
        m_now = moment;
        return true;
    }
    void set(const QDateTime &moment) { m_now = moment; }

private:
    QDateTime m_now;
};
