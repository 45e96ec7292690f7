/*
 * Turns a text into its MD5 digest as upper-case hexadecimal.
 */
#include "Tseg.h"

#include <QCryptographicHash>

QString Tseg::HashText(const QString &Texto)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(Texto.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}
