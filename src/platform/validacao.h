#pragma once

#include <QString>
#include <stdexcept>

// Raised by the shared stock and receivables routines after they rolled back, and by the fiscal document
// layer when a note cannot be built, signed, checked or sent; the message says why, and reaches the user as
// it is.
class EAValidacException : public std::runtime_error
{
public:
    explicit EAValidacException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
