#pragma once

#include <QString>

class QFileInfo;
class TIniFile;

// The database account of an installation. The user name is an installation setting; the password never
// lives in the program or in clear in the configuration file: it comes from the environment
// (VORN_DB_PASSWORD) or from a file that the configuration names and that only its owner can read. A
// database opened embedded needs none.
struct TDbAccount
{
    QString userName;
    QString password;
};

// Reads section "Acesso" ("User_Name", default "sysdba"; "PasswordFile", relative to the configuration
// file's folder). False, with a message for the user in `error`, when the password file is missing, belongs
// to someone else or can be read by other users.
bool readDbAccount(const TIniFile &ini, TDbAccount &account, QString &error);

// A file trusted with a secret must belong to the user running the program, and no one else may read or
// change it.
bool ownedByUser(const QFileInfo &info);
bool closedToOthers(const QFileInfo &info);
