/*
 * Appends each call to one list and takes the answers from the queues, first in, first out. The
 * scoped class swaps such a recorder in and puts the former service back at its end.
 */
#include "recordingdialogs.h"

void RecordingDialogs::warning(const QString &text, const QString &title) { shown << Shown{Warning, text, title, {}}; }
void RecordingDialogs::error(const QString &text, const QString &title) { shown << Shown{Error, text, title, {}}; }
void RecordingDialogs::information(const QString &text, const QString &title)
{
    shown << Shown{Information, text, title, {}};
}

bool RecordingDialogs::confirm(const QString &text, const QString &title, DefaultAnswer defaultAnswer)
{
    shown << Shown{Confirm, text, title, defaultAnswer};
    // The answer does not follow defaultAnswer, which is only recorded.
    return confirmAnswers.isEmpty() ? false : confirmAnswers.dequeue();
}

std::optional<QString> RecordingDialogs::inputText(const QString &title, const QString &prompt, const QString &,
                                                   bool)
{
    shown << Shown{Input, prompt, title, {}};
    return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.dequeue();
}

QStringList RecordingDialogs::texts() const
{
    QStringList t;
    for (const Shown &s : shown)
        t << s.text;
    return t;
}

ScopedRecordingDialogs::ScopedRecordingDialogs()
{
    auto rec = std::make_unique<RecordingDialogs>();
    // Ownership goes to setDialogs below, so this plain pointer is valid only while the recorder
    // stays installed.
    m_rec = rec.get();
    m_previous = setDialogs(std::move(rec));
}

ScopedRecordingDialogs::~ScopedRecordingDialogs() { setDialogs(std::move(m_previous)); }
