#pragma once

#include <QString>
#include <string>

// Numbers as the people at the counter read them: decimal ",", thousands ".", whatever the machine's locale
// says. Every label, grid column, report field and typed amount goes through these functions, so a receipt
// never shows "1,234.50" on a workstation set up in English.

// A double as decimal digits: value = 0.digits x 10^exponent. `digits` has no leading or trailing zeros and
// is empty for zero (a zero is never negative).
struct TFloatDecimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool isZero() const { return digits.empty(); }
};

// The one rounding rule of everything shown: the value's decimal form at 15 significant digits, then that
// decimal text rounded to `decimals` places after the point, half away from zero. Working on the text and
// not on the binary value is what makes 1.005 show "1,01" and 0.1 + 0.2 show "0,30", as the cashier
// expects. A negative `decimals` rounds to tens, hundreds...
TFloatDecimal FloatToDecimal(double value, int decimals);

// Picture masks: "0" a required digit, "#" an optional one, "." the decimal point (only the first counts),
// "," anywhere before it switches on thousands grouping, text in '...' or "..." and any other character are
// copied as they are. Up to three sections "positive;negative;zero": a negative value with no negative
// section gets a leading "-", and a value that rounds to zero uses the zero section when there is one (and
// never shows "-0"). An empty mask gives FloatToStr. Exponent masks ("0.0E+00") are not supported: "E" is
// copied as text.
QString FormatFloat(const QString &mask, double value);

// Fixed places, with or without thousands grouping: 1234.5 with 2 places reads "1.234,50".
QString FormatFloatDigits(double value, int decimals, bool thousands = true);

// General format: up to 15 significant digits, no grouping, no trailing zeros ("1234,5", "0,3"); beyond
// 15 integer digits or below 0,00001 it switches to "1,5E20" / "1E-6".
QString FloatToStr(double value);
