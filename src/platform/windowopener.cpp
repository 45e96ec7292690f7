/*
 * Keeps one process-wide table from window name to factory; registering, asking, opening and
 * overriding all read or write that table, with a later entry replacing an earlier one of the same
 * name.
 */
#include "windowopener.h"

#include <QHash>

namespace {
QHash<QString, WindowOpener::Factory> &registry()
{
    // Built on first use, so a registration made during static initialisation already finds it.
    static QHash<QString, WindowOpener::Factory> r;
    return r;
}
} // namespace

void WindowOpener::registerWindow(const QString &name, Factory factory) { registry().insert(name, std::move(factory)); }

bool WindowOpener::has(const QString &name) { return static_cast<bool>(registry().value(name)); }

int WindowOpener::open(const QString &name, QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs)
{
    const Factory f = registry().value(name);
    if (!f)
        return -1;
    return f(parent, inputs, outputs);
}

ScopedWindowOverride::ScopedWindowOverride(const QString &name, WindowOpener::Factory factory)
    : m_name(name), m_previous(registry().value(name))
{
    registry().insert(name, std::move(factory));
}

ScopedWindowOverride::~ScopedWindowOverride()
{
    if (m_previous)
        registry().insert(m_name, m_previous);
    else
        registry().remove(m_name);
}
