/*
 * Holds the program's single replaceable clock, starting with the system one, and sets the
 * machine's time.
 */
#include "clock.h"

#include <ctime>
#include <sys/time.h>

namespace {
std::unique_ptr<Clock> &current()
{
    static std::unique_ptr<Clock> c = std::make_unique<SystemClock>();
    return c;
}
} // namespace

Clock &appClock() { return *current(); }

std::unique_ptr<Clock> setAppClock(std::unique_ptr<Clock> c)
{
    // The old clock goes back to the caller, who can restore it later.
    std::unique_ptr<Clock> previous = std::move(current());
    current() = std::move(c);
    return previous;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

bool SystemClock::setSystemTime(const QDateTime &moment)
{
    const qint64 ms = moment.toMSecsSinceEpoch();
    timeval tv{};
    // 1234 ms splits into 1 s and 234000 µs.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return settimeofday(&tv, nullptr) == 0;
}
