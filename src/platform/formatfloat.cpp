#include "formatfloat.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int kSignificant = 15;
// Above this many integer digits a fixed mask would print digits the double does not have.
constexpr int kMaxFixedExponent = 18;

const QChar kDecimalSep = QLatin1Char(',');
const QChar kThousandSep = QLatin1Char('.');

QString nonFinite(double value)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Digit at the 10^power place ('0' where the decimal has none).
char digitAt(const TFloatDecimal &d, int power)
{
    const int index = d.exponent - 1 - power;
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<size_t>(index)];
}

// The integer part's digits, most significant first, without leading zeros ("" for a value below 1).
std::string integerDigits(const TFloatDecimal &d)
{
    std::string out;
    for (int power = d.exponent - 1; power >= 0; --power)
        out += digitAt(d, power);
    return out;
}

std::string fractionDigits(const TFloatDecimal &d, int decimals, int minimum)
{
    std::string out;
    for (int place = 1; place <= decimals; ++place)
        out += digitAt(d, -place);
    while (static_cast<int>(out.size()) > minimum && out.back() == '0')
        out.pop_back();
    return out;
}

QString groupThousands(const std::string &intDigits, bool thousands)
{
    QString out;
    const int len = static_cast<int>(intDigits.size());
    for (int i = 0; i < len; ++i) {
        out += QLatin1Char(intDigits[static_cast<size_t>(i)]);
        const int power = len - 1 - i;
        if (thousands && power > 0 && power % 3 == 0) out += kThousandSep;
    }
    return out;
}

// Splits a mask into its sections, leaving ';' inside quotes alone.
QStringList maskSections(const QString &mask)
{
    QStringList sections(QString{});
    QChar quote;
    for (const QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections.append(QString{});
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

struct TMaskLayout
{
    int digitCount = 0;    // placeholders in the whole section
    int decimalIndex = -1; // placeholders before the decimal point
    int firstZero = -1;    // placeholder index of the first and last "0"
    int lastZero = -1;
    bool thousands = false;

    int decimals() const { return digitCount - decimalIndex; }
    // A "#" between the first "0" and the point is required too, as the picture reads.
    int minIntegerDigits() const
    {
        return firstZero >= 0 && firstZero < decimalIndex ? decimalIndex - firstZero : 0;
    }
    int minFractionDigits() const { return lastZero >= decimalIndex ? lastZero - decimalIndex + 1 : 0; }
};

TMaskLayout scanMask(const QString &section)
{
    TMaskLayout m;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
            if (m.firstZero < 0) m.firstZero = m.digitCount;
            m.lastZero = m.digitCount;
            ++m.digitCount;
            break;
        case '#':
            ++m.digitCount;
            break;
        case '.':
            if (m.decimalIndex < 0) m.decimalIndex = m.digitCount;
            break;
        case ',':
            if (m.decimalIndex < 0) m.thousands = true;
            break;
        default:
            break;
        }
    }
    if (m.decimalIndex < 0) m.decimalIndex = m.digitCount;
    return m;
}

QString applyMask(const QString &section, const TMaskLayout &m, const TFloatDecimal &d, bool withSign)
{
    std::string intDigits = integerDigits(d);
    if (static_cast<int>(intDigits.size()) < m.minIntegerDigits())
        intDigits.insert(0, static_cast<size_t>(m.minIntegerDigits()) - intDigits.size(), '0');
    const std::string frac = fractionDigits(d, m.decimals(), m.minFractionDigits());
    const int intLen = static_cast<int>(intDigits.size());

    QString out;
    if (withSign) out += QLatin1Char('-');

    // Digits beyond the mask's integer placeholders come out at the first one; every later placeholder
    // takes the digit of its own place.
    int nextPower = intLen - 1;
    auto emitDownTo = [&](int power) {
        for (; nextPower >= power; --nextPower) {
            if (nextPower >= intLen) continue;
            out += QLatin1Char(intDigits[static_cast<size_t>(intLen - 1 - nextPower)]);
            if (m.thousands && nextPower > 0 && nextPower % 3 == 0) out += kThousandSep;
        }
    };

    int placeholder = 0;
    bool pointSeen = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
        case '#':
            if (placeholder < m.decimalIndex) {
                emitDownTo(m.decimalIndex - 1 - placeholder);
            } else {
                emitDownTo(0);
                const int place = placeholder - m.decimalIndex;
                if (place < static_cast<int>(frac.size()))
                    out += QLatin1Char(frac[static_cast<size_t>(place)]);
            }
            ++placeholder;
            break;
        case '.':
            if (!pointSeen) {
                pointSeen = true;
                emitDownTo(0);
                if (!frac.empty()) out += kDecimalSep;
            }
            break;
        case ',':
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

} // namespace

TFloatDecimal FloatToDecimal(double value, int decimals)
{
    TFloatDecimal d;
    if (value == 0 || !std::isfinite(value)) return d;

    // to_chars, unlike printf, ignores the C locale that QCoreApplication sets from the environment.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                   kSignificant - 1);
    const std::string text(buf, res.ptr);
    const size_t e = text.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    d.exponent = exponent + 1;

    const long keep = static_cast<long>(d.exponent) + decimals;
    if (keep < static_cast<long>(digits.size())) {
        if (keep < 0) {
            digits.clear();
        } else {
            const bool up = digits[static_cast<size_t>(keep)] >= '5';
            digits.resize(static_cast<size_t>(keep));
            if (up) {
                long i = keep - 1;
                for (; i >= 0; --i) {
                    if (digits[static_cast<size_t>(i)] == '9') {
                        digits[static_cast<size_t>(i)] = '0';
                    } else {
                        ++digits[static_cast<size_t>(i)];
                        break;
                    }
                }
                if (i < 0) {
                    digits.insert(digits.begin(), '1');
                    ++d.exponent;
                }
            }
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    d.digits = std::move(digits);
    d.negative = value < 0 && !d.digits.empty();
    return d;
}

QString FloatToStr(double value)
{
    if (!std::isfinite(value)) return nonFinite(value);
    const TFloatDecimal d = FloatToDecimal(value, kSignificant + 400);
    if (d.isZero()) return QStringLiteral("0");

    QString out;
    if (d.negative) out += QLatin1Char('-');
    if (d.exponent > kSignificant || d.exponent < -4) {
        out += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1) {
            out += kDecimalSep;
            out += QLatin1String(d.digits.data() + 1, static_cast<qsizetype>(d.digits.size() - 1));
        }
        out += QLatin1Char('E') + QString::number(d.exponent - 1);
        return out;
    }
    const std::string intDigits = integerDigits(d);
    out += intDigits.empty() ? QStringLiteral("0") : QString::fromLatin1(intDigits);
    const int decimals = static_cast<int>(d.digits.size()) - d.exponent;
    if (decimals > 0) out += kDecimalSep + QString::fromLatin1(fractionDigits(d, decimals, 0));
    return out;
}

QString FormatFloatDigits(double value, int decimals, bool thousands)
{
    if (!std::isfinite(value)) return nonFinite(value);
    decimals = std::clamp(decimals, 0, kMaxFixedExponent);
    const TFloatDecimal d = FloatToDecimal(value, decimals);
    if (d.exponent > kSignificant) return FloatToStr(value);

    QString out;
    if (d.negative) out += QLatin1Char('-');
    const std::string intDigits = integerDigits(d);
    out += intDigits.empty() ? QStringLiteral("0") : groupThousands(intDigits, thousands);
    if (decimals > 0) out += kDecimalSep + QString::fromLatin1(fractionDigits(d, decimals, decimals));
    return out;
}

QString FormatFloat(const QString &mask, double value)
{
    if (mask.isEmpty()) return FloatToStr(value);
    if (!std::isfinite(value)) return nonFinite(value);

    const QStringList sections = maskSections(mask);
    const bool ownNegative = value < 0 && sections.size() > 1 && !sections[1].isEmpty();
    QString section = ownNegative ? sections[1] : sections[0];
    TMaskLayout layout = scanMask(section);
    TFloatDecimal d = FloatToDecimal(value, layout.decimals());

    if (d.isZero()) {
        section = sections.size() > 2 && !sections[2].isEmpty() ? sections[2] : sections[0];
        layout = scanMask(section);
        d = FloatToDecimal(0.0, layout.decimals());
    }
    if (d.exponent > kMaxFixedExponent) return FloatToStr(value);
    return applyMask(section, layout, d, d.negative && !ownNegative);
}
