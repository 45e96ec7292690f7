#pragma once

#include <QString>
#include <stdexcept>

// The database client's own texts of a connection that is lost, refused or cut come in English; the user
// reads them in Portuguese. `text` is the client's parts joined by " - " (as the client library and Qt's
// driver join them); a part that is no connection text stays as it is, so the database's other texts (a key
// violation, a trigger's exception) keep their words.
QString connectionTextInPortuguese(const QString &text);

// A statement the database refused. Carries the database's own text (shown to the user as it is, the
// connection texts in Portuguese), its SQL code and, when the client library handed it over, the engine's own
// error code (the first GDS code of the status vector; 0 when unknown), so callers can tell a collision with
// another workstation from other failures.
class EDatabaseError : public std::runtime_error
{
public:
    // GDS codes of the collisions, as the engine numbers them.
    static constexpr long kIscDeadlock = 335544336L;       // "deadlock", SQL code -913
    static constexpr long kIscLockConflict = 335544345L;   // "lock conflict on no wait transaction", -901
    static constexpr long kIscUpdateConflict = 335544451L; // "update conflicts with concurrent update", -904
    static constexpr long kIscLockTimeout = 335544510L;    // "lock time-out on wait transaction", -901

    // `message` as the database gave it: a connection text of the client becomes Portuguese here.
    EDatabaseError(const QString &message, int sqlCode, long gdsCode = 0)
        : EDatabaseError(Shown{shownText(message, sqlCode)}, sqlCode, gdsCode)
    {
    }
    QString message() const { return m_message; }
    int sqlCode() const { return m_sqlCode; }
    long gdsCode() const { return m_gdsCode; }
    // Two transactions wanted the same row: worth running the whole unit of work again. SQL code -901 also
    // stands for many failures that are no collision (a cancelled statement, an exhausted resource...), so it
    // counts only with the engine's own code for a lock conflict or a lock time-out.
    bool isConflict() const
    {
        if (m_gdsCode != 0)
            return m_gdsCode == kIscDeadlock || m_gdsCode == kIscUpdateConflict ||
                   m_gdsCode == kIscLockConflict || m_gdsCode == kIscLockTimeout;
        return m_sqlCode == -913 || m_sqlCode == -615;
    }
    // The row's key is taken: another workstation wrote the same number first. Only this says so; -901
    // covers lock conflicts and many other failures. A lock conflict that ends in the key check reports
    // -901 with the key violation's text after it.
    bool isKeyViolation() const
    {
        return m_sqlCode == -803 ||
               m_message.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY constraint"),
                                  Qt::CaseInsensitive);
    }
    // Another workstation got there first (a collision or the same new number): running the whole unit of
    // work again in a new transaction is the answer.
    bool podeRepetir() const { return isConflict() || isKeyViolation(); }

private:
    struct Shown
    {
        QString text;
    };
    // The connection texts in Portuguese; a connection this thread waited on until the watch of hung servers
    // cut it is told as such (see dbconnection.h).
    static QString shownText(const QString &message, int sqlCode);
    EDatabaseError(const Shown &shown, int sqlCode, long gdsCode)
        : std::runtime_error(shown.text.toStdString()), m_message(shown.text), m_sqlCode(sqlCode),
          m_gdsCode(gdsCode)
    {
    }

    QString m_message;
    int m_sqlCode;
    long m_gdsCode;
};
