#pragma once

#include "dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <optional>

// Keeps what the program would have shown, in order, and answers questions from queues the test fills.
// A question with an empty queue answers No / Cancel.
class RecordingDialogs : public Dialogs
{
public:
    enum Kind { Warning, Error, Information, Confirm, Input };
    struct Shown
    {
        Kind kind;
        QString text;
        QString title;
        // For a question: the answer Enter would give.
        Dialogs::DefaultAnswer defaultAnswer = Dialogs::DefaultAnswer::No;
    };

    void warning(const QString &text, const QString &title) override;
    void error(const QString &text, const QString &title) override;
    void information(const QString &text, const QString &title) override;
    bool confirm(const QString &text, const QString &title, DefaultAnswer defaultAnswer) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt, const QString &initial,
                                     bool password) override;

    QList<Shown> shown;
    QQueue<bool> confirmAnswers;
    QQueue<std::optional<QString>> inputAnswers;

    QStringList texts() const;
    QString last() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); }
};

// Installs a recorder for the life of the scope and gives the previous service back afterwards.
class ScopedRecordingDialogs
{
public:
    ScopedRecordingDialogs();
    ~ScopedRecordingDialogs();
    RecordingDialogs *operator->() { return m_rec; }
    RecordingDialogs &operator*() { return *m_rec; }

private:
    RecordingDialogs *m_rec;
    std::unique_ptr<Dialogs> m_previous;
};
