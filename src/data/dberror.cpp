/*
 * Puts the client library's connection messages into Portuguese before EDatabaseError stores them.
 * The exception's constructor hands its message to shownText, which answers with a text of its own
 * when this thread's connection was cut for not responding, and otherwise goes through
 * connectionTextInPortuguese. That function splits the message into parts, and translated looks up
 * each one in the fixed texts first and in the patterns after them. What the exception stores is
 * already translated, so code that searches message() for a connection text must expect the
 * Portuguese words.
 */
#include "dberror.h"

#include "dbconnection.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

struct Text
{
    // Compared with the whole trimmed part, case included, so an entry has to match the client's
    // text to the last full stop.
    const char *english;
    const char *portuguese;
};

// The client library's texts of a connection that could not be made, was lost or was cut, and the system's
// texts it adds to them, as they come, one part of a message each.
constexpr Text kTexts[] = {
    {"Error reading data from the connection.",
     "A conexão com o banco de dados foi perdida (erro ao receber dados)."},
    {"Error writing data to the connection.",
     "A conexão com o banco de dados foi perdida (erro ao enviar dados)."},
    {"connection shutdown", "A conexão com o banco de dados foi encerrada pelo servidor."},
    {"connection lost to database", "A conexão com o banco de dados foi perdida."},
    {"Connection lost to pipe server", "A conexão com o banco de dados foi perdida."},
    {"Failed to establish a connection.", "Não foi possível estabelecer a conexão."},
    {"Connection not established", "A conexão não foi estabelecida."},
    {"connection rejected by remote interface", "A conexão foi recusada pelo servidor."},
    {"Failed to locate host machine.", "O servidor não foi encontrado na rede."},
    {"The specified name was not found in the hosts file or Domain Name Services.",
     "O nome do servidor não consta do arquivo hosts nem do DNS."},
    {"Error initializing the network software.", "Não foi possível iniciar a rede."},
    {"Connection refused", "Conexão recusada."},
    {"Connection reset by peer", "Conexão interrompida pelo servidor."},
    {"Connection timed out", "O tempo de espera da conexão acabou."},
    {"Broken pipe", "Conexão interrompida."},
    {"No route to host", "Não há caminho na rede até o servidor."},
    {"Network is unreachable", "A rede não está acessível."},
};

struct Pattern
{
    // Anchored at both ends, with the name to carry over in its first capture group; translated
    // puts that group where the Portuguese text has \1.
    QRegularExpression english;
    QString portuguese;
};

// Built at the first call and shared from then on, so the expressions are not made again for each
// error.
const std::vector<Pattern> &patterns()
{
    static const std::vector<Pattern> list = {
        {QRegularExpression(QStringLiteral("^Unable to complete network request to host \"(.*)\"\\.$")),
         QStringLiteral("Não foi possível comunicar com o servidor do banco de dados \"\\1\".")},
        {QRegularExpression(QStringLiteral("^Connection to database (.*) lost\\.$")),
         QStringLiteral("A conexão com o banco de dados \\1 foi perdida.")},
        {QRegularExpression(QStringLiteral("^database (.*) shutdown$")),
         QStringLiteral("O banco de dados \\1 foi fechado pelo administrador do servidor.")},
        {QRegularExpression(QStringLiteral("^(.*) server is shutdown$")),
         QStringLiteral("O servidor \\1 foi desligado.")},
    };
    return list;
}

QString translated(const QString &part)
{
    // Trimmed for the comparison only: a part that nothing matches is returned with its own
    // spaces, so the joined message stays unchanged.
    const QString english = part.trimmed();
    for (const Text &t : kTexts)
        if (english == QLatin1String(t.english)) return QString::fromUtf8(t.portuguese);
    for (const Pattern &p : patterns()) {
        const QRegularExpressionMatch m = p.english.match(english);
        // For example, "alpha server is shutdown" captures "alpha" and becomes "O servidor alpha
        // foi desligado."
        if (m.hasMatch()) return QString(p.portuguese).replace(QLatin1String("\\1"), m.captured(1));
    }
    return part;
}

} // namespace

QString connectionTextInPortuguese(const QString &text)
{
    static const QString separator = QStringLiteral(" - ");
    QStringList parts = text.split(separator);
    for (QString &part : parts)
        part = translated(part);
    return parts.join(separator);
}

QString EDatabaseError::shownText(const QString &message, int sqlCode)
{
    // Zero or less from takeServerCutOnThisThread falls through to the usual translation. With 30
    // the user reads "não respondeu em 30 s" and the client's own message is dropped.
    if (sqlCode == -902) {
        const int seconds = takeServerCutOnThisThread();
        if (seconds > 0)
            return QStringLiteral(
                       "O servidor do banco de dados não respondeu em %1 s e a conexão foi cortada.")
                .arg(seconds);
    }
    return connectionTextInPortuguese(message);
}
