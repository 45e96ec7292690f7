#pragma once

#include "clock.h"

#include <QDateTime>

#include <memory>

// Stands the application's clock still at a moment for as long as it lives, and gives the previous clock
// back.
class RelogioFixo
{
public:
    explicit RelogioFixo(const QDateTime &momento)
        : m_relogio(new FixedClock(momento)), m_anterior(setAppClock(std::unique_ptr<Clock>(m_relogio)))
    {
    }
    ~RelogioFixo() { setAppClock(std::move(m_anterior)); }
    RelogioFixo(const RelogioFixo &) = delete;
    RelogioFixo &operator=(const RelogioFixo &) = delete;

    void avanca(int segundos) { m_relogio->set(m_relogio->now().addSecs(segundos)); }

private:
    FixedClock *m_relogio;
    std::unique_ptr<Clock> m_anterior;
};
