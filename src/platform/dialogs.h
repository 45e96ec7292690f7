#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

// Every message box, confirmation and input box of the program goes through this one service, so that
// tests can read what a user would have been shown and answer in the user's place.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual void warning(const QString &text, const QString &title = QString()) = 0;
    virtual void error(const QString &text, const QString &title = QString()) = 0;
    virtual void information(const QString &text, const QString &title = QString()) = 0;
    // Which answer Enter gives. No, the safe one, where No cancels a deletion or an exit; Yes where both
    // answers act (print or mail) and the first one is what the user came for.
    enum class DefaultAnswer { No, Yes };
    // Yes/No question; true for Yes.
    virtual bool confirm(const QString &text, const QString &title = QString(),
                         DefaultAnswer defaultAnswer = DefaultAnswer::No) = 0;
    // A one-line input; nullopt when the user cancels. `password` hides what is typed.
    virtual std::optional<QString> inputText(const QString &title, const QString &prompt,
                                             const QString &initial = QString(), bool password = false) = 0;
};

// The service in use. Until one is installed, the message-box version serves.
Dialogs &dialogs();
// Installs a service (tests install a recorder); returns the previous one.
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> service);

// The message-box version, parented to the active window.
class MessageBoxDialogs : public Dialogs
{
public:
    void warning(const QString &text, const QString &title) override;
    void error(const QString &text, const QString &title) override;
    void information(const QString &text, const QString &title) override;
    bool confirm(const QString &text, const QString &title,
                 DefaultAnswer defaultAnswer = DefaultAnswer::No) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt, const QString &initial,
                                     bool password) override;
};
