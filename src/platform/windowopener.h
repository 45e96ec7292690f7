#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

// Opens the windows of other folders by name. A caller needs no link to the window it opens, a folder
// registers its windows once at start-up, and a test replaces a window with a recorder. Inputs go in as the
// public fields of the window would be set; results come back in `outputs` (most windows answer through the
// database instead).
class WindowOpener
{
public:
    // Shows the window modally and answers its result code (QDialog::Accepted / Rejected).
    using Factory = std::function<int(QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs)>;

    static void registerWindow(const QString &name, Factory factory);
    static bool has(const QString &name);
    // Answers -1 without showing anything when no window of that name is registered (its folder has not
    // landed yet).
    static int open(const QString &name, QWidget *parent, const QVariantMap &inputs = {},
                    QVariantMap *outputs = nullptr);
};

// Replaces one window for the life of a scope (tests), restoring what was registered before.
class ScopedWindowOverride
{
public:
    ScopedWindowOverride(const QString &name, WindowOpener::Factory factory);
    ~ScopedWindowOverride();

private:
    QString m_name;
    WindowOpener::Factory m_previous;
};
