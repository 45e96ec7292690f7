#pragma once

#include <QString>

// Digests of the sale records (the item digest of a sale, checked by the back office).
class Tseg
{
public:
    Tseg() = delete;

    // MD5 of the text's bytes as 32 upper-case hexadecimal digits. The texts digested are built from digits,
    // commas and slashes only; any other character is taken as its Latin-1 byte.
    static QString HashText(const QString &Texto);
};
