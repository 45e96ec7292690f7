#pragma once

#include <QString>
#include <stdexcept>

// A statement the database refused. Carries the database's own text (shown to the user as it is) and its
// SQL code, so callers can tell an update conflict (-913) or a duplicate key (-803) from other failures.
class EDatabaseError : public std::runtime_error
{
public:
    EDatabaseError(const QString &message, int sqlCode)
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlCode(sqlCode)
    {
    }
    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    // Two transactions wanted the same row: worth running the whole unit of work again.
    bool isConflict() const { return m_sqlCode == -913 || m_sqlCode == -901 || m_sqlCode == -615; }
    bool isDuplicateKey() const { return m_sqlCode == -803; }
    // The row's key is taken: another workstation wrote the same number first. Only this says so; -901
    // covers lock conflicts and many other failures. A lock conflict that ends in the key check reports
    // -901 with the key violation's text after it.
    bool isKeyViolation() const
    {
        return m_sqlCode == -803 ||
               m_message.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY constraint"),
                                  Qt::CaseInsensitive);
    }

private:
    QString m_message;
    int m_sqlCode;
};
