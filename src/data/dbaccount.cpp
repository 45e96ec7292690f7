/*
 * Settles the user name first, then looks for a password in the environment and, failing that, in
 * the file the configuration names. The file is opened only after it passes the existence, owner
 * and permission checks, in that order, and each refusal puts its own message in `error`.
 */
#include "dbaccount.h"

#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {
QString passwordFilePath(const TIniFile &ini, const QString &value)
{
    if (QDir::isAbsolutePath(value)) return value;
    // With the configuration in /etc/app/x.ini, "db.pwd" becomes /etc/app/db.pwd, whatever the
    // working directory.
    return QFileInfo(ini.fileName()).absoluteDir().filePath(value);
}
} // namespace

bool readDbAccount(const TIniFile &ini, TDbAccount &account, QString &error)
{
    account.userName =
        ini.readString(QStringLiteral("Acesso"), QStringLiteral("User_Name"), QStringLiteral("sysdba"))
            .trimmed();
    // Cleared up front, so a false return leaves no earlier password in `account`.
    account.password.clear();
    error.clear();

    // Set but empty still counts: the password is then empty and the file is not consulted.
    if (qEnvironmentVariableIsSet("VORN_DB_PASSWORD")) {
        account.password = qEnvironmentVariable("VORN_DB_PASSWORD");
        return true;
    }
    const QString named = ini.readString(QStringLiteral("Acesso"), QStringLiteral("PasswordFile")).trimmed();
    if (named.isEmpty()) return true;

    const QString path = passwordFilePath(ini, named);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        error = QStringLiteral("Arquivo de senha do banco de dados não encontrado:\r") + path;
        return false;
    }
    if (!ownedByUser(info)) {
        error = QStringLiteral("O arquivo de senha do banco de dados pertence a outro usuário:\r") + path;
        return false;
    }
    if (!closedToOthers(info)) {
        error = QStringLiteral("O arquivo de senha do banco de dados pode ser lido ou alterado por outros "
                               "usuários:\r") +
                path + QStringLiteral("\rDeixe-o acessível somente ao seu dono (chmod 600).");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Não foi possível ler o arquivo de senha do banco de dados:\r") + path;
        return false;
    }
    // Only the first line counts, and only its line ending is dropped: spaces belong to the
    // password.
    account.password = QString::fromUtf8(file.readLine()).remove(u'\r').remove(u'\n');
    return true;
}

bool ownedByUser(const QFileInfo &info)
{
    return info.ownerId() == ::getuid();
}

bool closedToOthers(const QFileInfo &info)
{
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Mode 0640 fails on ReadGroup; 0600 passes, and so does 0711, since execute bits are not
    // tested.
    return !(info.permissions() & others);
}
