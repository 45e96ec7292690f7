#pragma once

#include <QString>

// Only the ASCII digits of a text: keys, CNPJs and ids are made of nothing else.
inline QString soNumero(const QString &s)
{
    QString r;
    for (const QChar c : s)
        if (c >= u'0' && c <= u'9') r += c;
    return r;
}
