#pragma once

#include <QFile>
#include <QString>

// Writes a configuration file exactly as given, the way an installer or a person with a text editor writes
// it: no escaping, no quoting, no reordering.
inline void writeIni(const QString &path, const QString &text,
                     QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(text.toUtf8());
    f.close();
    QFile::setPermissions(path, permissions);
}
