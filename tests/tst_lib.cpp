/*
 * Checks number helpers for text in the Brazilian style, with a comma for decimals and points for
 * thousands: rounding, parsing, mask formatting and the rules that line edits apply to keys and
 * pasted text. Many tests come in pairs, where a slot ending in _data fills a table and its
 * partner runs once per row. Tests that depend on settings call TestDb::openFresh() first, then
 * change rows of PARAMETR or PARAMETRO3 through the small SQL helpers, and then call the library,
 * which has to pick up the new values. Doubles that come out of rounding or parsing are compared
 * as 17-digit text, because QCOMPARE on doubles tolerates small differences.
 */
#include "Lib.h"
#include "formatfloat.h"
#include "testdb.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QtTest>

#include <cmath>

using TestDb::exec;

namespace {

// Exact comparison: a rounded amount must be the very double its decimal text names, or sums and
// comparisons of stored money drift.
QString exact(double v)
{
    // Seventeen significant digits tell any two different doubles apart. 0.1 + 0.2 prints as
    // 0.30000000000000004 and 0.3 as 0.29999999999999999, so an unrounded sum fails the
    // comparison.
    return QString::number(v, 'g', 17);
}

// A null variant must become the bare keyword NULL; between quotes it would be stored as a
// four-letter text and the null rows would test something else.
QString sqlValue(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(v.toString());
}

void setPlaces(const QVariant &places)
{
    // %1 stands twice in the statement and a single arg() call replaces both, so quantity and unit
    // price get the same number of places. UPDATE changes nothing if the row with CODIGO=1 is
    // absent, so the database must be opened with its settings rows beforehand.
    exec(QStringLiteral(
             "UPDATE PARAMETR SET NRDIGITO_QTDE_ESTOQUE=%1, NRDIGITO_PRECOUNITARIO=%1 WHERE CODIGO=1")
             .arg(places.isNull() ? QStringLiteral("NULL") : QString::number(places.toInt())));
}

void setDecimalAuto(const QVariant &flag)
{
    exec(QStringLiteral("UPDATE PARAMETRO3 SET DECIMAL_AUTOMATICO=%1 WHERE CODIGO=1").arg(sqlValue(flag)));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a _data slot just before
// its partner, so the name pairs must stay in step. The class has no fields: what outlives a test
// is the settings database and the clipboard.
class TstLib : public QObject
{
    Q_OBJECT

private slots:
    void roundABNT_data();
    void roundABNT();
    void roundABNTText_data();
    void roundABNTText();
    void strToFloatAux_data();
    void strToFloatAux();
    void formatFloat_data();
    void formatFloat();
    void fixedAndGeneralFormats_data();
    void fixedAndGeneralFormats();

    void placesFromSettings_data();
    void placesFromSettings();
    void missingSettingsRows();
    void decimalAuto_data();
    void decimalAuto();
    void formatDecimalAuto_data();
    void formatDecimalAuto();
    void formatDecimalAutoWhileTyping();
    void formatDecimalAutoSwitchedOff();

    void keyNumero_data();
    void keyNumero();
    void keyNumeroOnEdit();
    void leValorDigitado_data();
    void leValorDigitado();
    void pastedIntoNumberEdits_data();
    void pastedIntoNumberEdits();
    void thousandsTypedIntoAnAmountEdit();
};

// Rows for rounding half to even. With 2 places, 2.345 lies midway between 2.34 and 2.35 and keeps
// the even 4, while 2.355 moves from the odd 5 to 2.36. A digit after the 5 that counts, as in
// 2.3451, rounds up whatever the kept digit is.
void TstLib::roundABNT_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("delta");
    QTest::addColumn<double>("expected");

    const double d = 0.00001;
    QTest::newRow("exact half, even kept digit") << 2.345 << 2 << d << 2.34;
    QTest::newRow("exact half, odd kept digit") << 2.355 << 2 << d << 2.36;
    QTest::newRow("something after the 5") << 2.3451 << 2 << d << 2.35;
    QTest::newRow("below the half") << 2.344999 << 2 << d << 2.34;
    QTest::newRow("negative is symmetric") << -2.345 << 2 << d << -2.34;
    QTest::newRow("negative odd") << -0.015 << 2 << d << -0.02;
    QTest::newRow("zero") << 0.0 << 2 << d << 0.0;
    QTest::newRow("negative to zero") << -0.001 << 2 << d << 0.0;
    QTest::newRow("whole 12.5") << 12.5 << 0 << d << 12.0;
    QTest::newRow("whole 13.5") << 13.5 << 0 << d << 14.0;
    QTest::newRow("whole 0.5") << 0.5 << 0 << d << 0.0;
    // The sign of the digit count is ignored: -1 still means one decimal place, so 123.456 gives
    // 123.5 and is not rounded to tens.
    QTest::newRow("negative digits") << 2.345 << -2 << d << 2.34;
    QTest::newRow("negative digits, 1 place") << 123.456 << -1 << d << 123.5;

    // Doubles that lie just below or above the decimal they were typed as: the 9th-place cleanup must
    // judge them by the typed decimal.
    QTest::newRow("1.005 (binary below)") << 1.005 << 2 << d << 1.0;
    QTest::newRow("1.015 (binary below)") << 1.015 << 2 << d << 1.02;
    // The nearest double to 2.675 is slightly smaller, about 2.6749999999999998. Judged by its
    // bits it would fall below the half and give 2.67; judged as typed it is a tie after an odd 7
    // and gives 2.68.
    QTest::newRow("2.675") << 2.675 << 2 << d << 2.68;
    QTest::newRow("0.125 exact binary half") << 0.125 << 2 << d << 0.12;
    QTest::newRow("0.135") << 0.135 << 2 << d << 0.14;
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 2 << d << 0.3;
    QTest::newRow("10.005 tens kept apart") << 10.005 << 2 << d << 10.0;
    QTest::newRow("million, odd half") << 1234567.895 << 2 << d << 1234567.9;
    // The kept digit is an odd 9, so the tie rounds up and the carry runs through all the nines,
    // adding a digit to the whole part.
    QTest::newRow("carry into the tens") << 99999999.995 << 2 << d << 100000000.0;
    QTest::newRow("4 places, odd half") << 1.23455 << 4 << d << 1.2346;
    // Together with the row above this shows both directions of a tie meeting in one result:
    // 1.23455 goes up from the odd 5, and 1.23465 stays at the even 6.
    QTest::newRow("4 places, even half") << 1.23465 << 4 << d << 1.2346;
    QTest::newRow("6 places, tiny") << 0.0000015 << 6 << d << 0.000002;
    QTest::newRow("very small to zero") << 1e-9 << 2 << d << 0.0;
    QTest::newRow("half of a cent to zero") << 0.005 << 2 << d << 0.0;

    // The tolerance decides whether what follows the 5 is noise or a digit.
    QTest::newRow("tail below delta") << 2.345000001 << 2 << d << 2.34;
    // Delta cannot be a plain difference, since both tails are far below 0.00001 as amounts.
    // Measured in units of the place where the 5 stands, the values are 2345.000001 and
    // 2345.00001: the first tail is a tenth of delta, the second reaches it and so counts as a
    // digit.
    QTest::newRow("tail above delta") << 2.34500001 << 2 << d << 2.35;
    QTest::newRow("delta zero takes any tail") << 2.345000001 << 2 << 0.0 << 2.35;

    // Neighbouring doubles near 1e17 are 16 apart, so there is no fraction to round and the value
    // must come back unchanged.
    QTest::newRow("no fraction left") << 1e17 << 2 << d << 1e17;
}

void TstLib::roundABNT()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(double, delta);
    QFETCH(double, expected);

    const double r = TauxNumero::RoundABNT(value, digits, delta);
    QCOMPARE(exact(r), exact(expected));
    // -0.0 compares equal to 0.0, so the sign bit has to be looked at separately. The row
    // "negative to zero" is one that reaches this case.
    QVERIFY2(!std::signbit(r) || r != 0, "a rounded zero must not carry a minus");
}

// The text overload has to parse before it rounds: "1.234,565" is read as 1234.565, a tie after
// the even 6, and gives 1234.56. Text that is no number counts as 0 and raises no error.
void TstLib::roundABNTText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("typed half") << "2,345" << 2.34;
    QTest::newRow("with thousands") << "1.234,565" << 1234.56;
    QTest::newRow("negative") << "-0,015" << -0.02;
    QTest::newRow("not a number") << "abc" << 0.0;
}

void TstLib::roundABNTText()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(exact(TauxNumero::RoundABNT(text, 2, 0.00001)), exact(expected));
}

// Points are dropped wherever they stand and the comma becomes the decimal separator, so "12.5" is
// 125 here, whereas LeValorDigitado reads the same text as 12.5. Text that is not a number as a
// whole gives 0, never the readable part of it, so a caller cannot tell "1,5x" from a typed zero.
void TstLib::strToFloatAux_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("thousands and decimals") << "1.234,56" << 1234.56;
    QTest::newRow("point is thousands") << "12.5" << 125.0;
    QTest::newRow("many groups") << "1.234.567,891" << 1234567.891;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("negative") << "-1,5" << -1.5;
    QTest::newRow("plus sign") << "+3" << 3.0;
    QTest::newRow("blanks around") << " 2,5 " << 2.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("exponent with decimals") << "1,5E-2" << 0.015;
    QTest::newRow("no integer digits") << ",5" << 0.5;
    QTest::newRow("trailing comma") << "5," << 5.0;
    QTest::newRow("two commas") << "1,2,3" << 0.0;
    QTest::newRow("blank inside") << "1 000" << 0.0;
    QTest::newRow("currency text") << "R$ 1,50" << 0.0;
    QTest::newRow("trailing letter") << "1,5x" << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("comma only") << "," << 0.0;
    QTest::newRow("exponent without digits") << "1e" << 0.0;
    QTest::newRow("double sign") << "--1" << 0.0;
    // 1e400 is beyond the largest double, about 1.8e308. The result has to be 0, because an
    // infinity would spread through later sums.
    QTest::newRow("overflow") << "1e400" << 0.0;
    QTest::newRow("infinity word") << "inf" << 0.0;
    // These are the Arabic-Indic digits one and two. Unicode classes them as digits, but the
    // parser accepts ASCII digits alone.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << 0.0;
}

void TstLib::strToFloatAux()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(exact(TauxNumero::StrToFloatAux(text)), exact(expected));
}

// Masks use 0 for a digit that is always printed, # for an optional one, and a comma for grouping
// by thousands. Ties round away from zero here, unlike in RoundABNT: 1.005 shows as 1,01 although
// RoundABNT gives 1.0.
void TstLib::formatFloat_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow(",##0.00 large") << ",##0.00" << 1234567.891 << "1.234.567,89";
    QTest::newRow(",##0.00 negative") << ",##0.00" << -1234.5 << "-1.234,50";
    QTest::newRow(",##0.00 zero") << ",##0.00" << 0.0 << "0,00";
    QTest::newRow(",##0.00 below one") << ",##0.00" << 0.5 << "0,50";
    QTest::newRow(",##0.00 1.005") << ",##0.00" << 1.005 << "1,01";
    QTest::newRow(",##0.00 -1.005") << ",##0.00" << -1.005 << "-1,01";
    QTest::newRow(",##0.00 2.675") << ",##0.00" << 2.675 << "2,68";
    QTest::newRow(",##0.00 0.1+0.2") << ",##0.00" << 0.1 + 0.2 << "0,30";
    // Rounding must come before grouping: 999.995 has three whole digits, but the carry makes it
    // 1000.00, which needs a separator.
    QTest::newRow(",##0.00 exact 999.995") << ",##0.00" << 999.995 << "1.000,00";
    // The minus depends on the rounded result. At two places -0.001 becomes 0,00 without a sign,
    // while the three-place mask further down keeps it as -0,001.
    QTest::newRow(",##0.00 rounds to -0") << ",##0.00" << -0.001 << "0,00";
    QTest::newRow(",##0.00 negative zero") << ",##0.00" << -0.0 << "0,00";
    QTest::newRow(",##0.000") << ",##0.000" << -1234.5675 << "-1.234,568";
    QTest::newRow(",##0.000 small negative") << ",##0.000" << -0.001 << "-0,001";
    QTest::newRow(",##0.0000") << ",##0.0000" << 1234567.12345 << "1.234.567,1235";
    // Where the commas stand in the mask makes no difference; having one switches on groups of
    // three, so the result equals that of ",##0.00".
    QTest::newRow("###,###,#0.00") << "###,###,#0.00" << 1234567.891 << "1.234.567,89";
    QTest::newRow("###,###,#0.00 small") << "###,###,#0.00" << 5.0 << "5,00";
    QTest::newRow("#########0.00 no grouping") << "#########0.00" << 1234567.891 << "1234567,89";
    QTest::newRow("#########0.00 negative") << "#########0.00" << -0.5 << "-0,50";
    // The placeholders set a minimum, not a limit: whole digits beyond the mask are printed and
    // never cut off.
    QTest::newRow("digits beyond the mask") << "#########0.00" << 123456789012345.0 << "123456789012345,00";
    QTest::newRow("000 pads") << "000" << 7.0 << "007";
    QTest::newRow("000 overflows") << "000" << 12345.0 << "12345";
    // Half to even would give 002; the display rule gives 003.
    QTest::newRow("000 rounds") << "000" << 2.5 << "003";
    QTest::newRow("000 negative") << "000" << -7.0 << "-007";
    QTest::newRow("00000") << "00000" << 42.0 << "00042";
    QTest::newRow("#,###,##0") << "#,###,##0" << 1234567.5 << "1.234.568";
    QTest::newRow("#,###,##0 zero") << "#,###,##0" << 0.0 << "0";
    QTest::newRow(",##0 negative") << ",##0" << -1234.4 << "-1.234";
    QTest::newRow(",##0 thousand exactly") << ",##0" << 1000.0 << "1.000";
    QTest::newRow(",##0 hundred") << ",##0" << 999.0 << "999";
    QTest::newRow("###########0") << "###########0" << 1234567.0 << "1234567";
    QTest::newRow("###,##0.00") << "###,##0.00" << 12345.678 << "12.345,68";
    QTest::newRow(",0.00") << ",0.00" << 1234.5 << "1.234,50";
    QTest::newRow(",0.00 below one") << ",0.00" << 0.07 << "0,07";
    // With # before the point, a zero whole part is left out altogether and the text starts with
    // the comma.
    QTest::newRow("optional digits only") << "#.##" << 0.5 << ",5";
    QTest::newRow("optional fraction dropped") << "0.##" << 3.0 << "3";
    QTest::newRow("optional fraction kept") << "0.0#" << 3.14159 << "3,14";
    QTest::newRow("literal text") << "R$ ,0.00" << 12.5 << "R$ 12,50";
    QTest::newRow("literal in quotes") << "0.00' un'" << 2.0 << "2,00 un";
    // Semicolons part the mask into sections for positive, negative and zero values. The negative
    // section gets the value without its minus, so the parentheses alone show the sign.
    QTest::newRow("negative section") << "0.00;(0.00)" << -3.5 << "(3,50)";
    // The section is chosen again after rounding: -0.001 shows as zero, so it uses the first
    // section and gets no parentheses.
    QTest::newRow("negative section, rounds to zero") << "0.00;(0.00)" << -0.001 << "0,00";
    QTest::newRow("zero section") << "0.00;(0.00);'zero'" << 0.0 << "zero";
    QTest::newRow("empty mask is general") << "" << 1234.5 << "1234,5";
    // 1e20 is too large for fixed notation, so the mask is dropped and the general form with an
    // exponent is used.
    QTest::newRow("beyond fixed range") << ",##0.00" << 1e20 << "1E20";
}

void TstLib::formatFloat()
{
    QFETCH(QString, mask);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloat(mask, value), expected);
}

// The same values go through the grouped two-place format, a plain three-place one and the general
// one. The limits to keep: 15 whole digits still print in full, 16 switch all three to an exponent
// with 15 significant digits, and the general form also turns to an exponent below 0.00001.
void TstLib::fixedAndGeneralFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("tot");     // FormatTot
    QTest::addColumn<QString>("plain");   // 3 places, no grouping
    QTest::addColumn<QString>("general"); // FloatToStr

    // clang-format off
    QTest::newRow("zero")               << 0.0                << "0,00"                   << "0,000"               << "0";
    QTest::newRow("negative thousands") << -1234.5            << "-1.234,50"              << "-1234,500"           << "-1234,5";
    QTest::newRow("1.005")              << 1.005              << "1,01"                   << "1,005"               << "1,005";
    QTest::newRow("0.1+0.2")            << 0.1 + 0.2          << "0,30"                   << "0,300"               << "0,3";
    QTest::newRow("rounds to -0")       << -0.001             << "0,00"                   << "-0,001"              << "-0,001";
    QTest::newRow("millions")           << 1234567.891        << "1.234.567,89"           << "1234567,891"         << "1234567,891";
    QTest::newRow("15 integer digits")  << 999999999999999.0  << "999.999.999.999.999,00" << "999999999999999,000" << "999999999999999";
    QTest::newRow("16 integer digits")  << 1234567890123456.0 << "1,23456789012346E15"    << "1,23456789012346E15" << "1,23456789012346E15";
    QTest::newRow("tiny")               << 0.000001           << "0,00"                   << "0,000"               << "1E-6";
    QTest::newRow("smallest fixed")     << 0.00001            << "0,00"                   << "0,000"               << "0,00001";
    QTest::newRow("not a number")       << std::nan("")       << "NAN"                    << "NAN"                 << "NAN";
    // clang-format on
}

void TstLib::fixedAndGeneralFormats()
{
    QFETCH(double, value);
    QFETCH(QString, tot);
    QFETCH(QString, plain);
    QFETCH(QString, general);
    QCOMPARE(TValidStr::FormatTot(value), tot);
    QCOMPARE(FormatFloatDigits(value, 3, false), plain);
    QCOMPARE(FloatToStr(value), general);
    QCOMPARE(FormatFloat(QString(), value), general);
}

// Null counts as 0 places for quantities, but unit prices never go below 2, so null, 0 and 1 all
// give 2 there. From 2 upwards both follow the setting.
void TstLib::placesFromSettings_data()
{
    // Both place columns get the same value; 1234.56785 shows both the display rule (half away from zero on
    // the text: ...5679) and the ABNT rule (half to even: ...5678) at 4 places.
    QTest::addColumn<QVariant>("places");
    QTest::addColumn<int>("decimalQtd");
    QTest::addColumn<int>("decimalUnt");
    QTest::addColumn<QString>("formatQtd");
    QTest::addColumn<QString>("formatUnt");
    QTest::addColumn<double>("roundQtd");
    QTest::addColumn<double>("roundUnt");
    QTest::addColumn<QString>("maskQuant");
    // The ungrouped quantity masks give up one # for each character the decimals need, so their
    // length stays the same from 0 to 4 places.
    QTest::addColumn<QString>("maskQuantPlain");
    QTest::addColumn<QString>("maskVlrUni");
    QTest::addColumn<QString>("maskVlrUniPlain");

    // clang-format off
    QTest::newRow("null") << QVariant()  << 0 << 2 << "1.235"       << "1.234,57"    << 1235.0     << 1234.57    << ",##0"      << "###########0" << ",##0.00"   << "###########0.00";
    QTest::newRow("0")    << QVariant(0) << 0 << 2 << "1.235"       << "1.234,57"    << 1235.0     << 1234.57    << ",##0"      << "###########0" << ",##0.00"   << "###########0.00";
    QTest::newRow("1")    << QVariant(1) << 1 << 2 << "1.234,6"     << "1.234,57"    << 1234.6     << 1234.57    << ",##0.0"    << "#########0.0" << ",##0.00"   << "###########0.00";
    QTest::newRow("2")    << QVariant(2) << 2 << 2 << "1.234,57"    << "1.234,57"    << 1234.57    << 1234.57    << ",##0.00"   << "########0.00" << ",##0.00"   << "###########0.00";
    QTest::newRow("3")    << QVariant(3) << 3 << 3 << "1.234,568"   << "1.234,568"   << 1234.568   << 1234.568   << ",##0.000"  << "#######0.000" << ",##0.000"  << "##########0.000";
    QTest::newRow("4")    << QVariant(4) << 4 << 4 << "1.234,5679"  << "1.234,5679"  << 1234.5678  << 1234.5678  << ",##0.0000" << "######0.0000" << ",##0.0000" << "#########0.0000";
    // Masks exist for up to 4 places. At 5 they fall back to the defaults of 0 and 2 places, while
    // formatting and rounding still use all 5.
    QTest::newRow("5")    << QVariant(5) << 5 << 5 << "1.234,56785" << "1.234,56785" << 1234.56785 << 1234.56785 << ",##0"      << "###########0" << ",##0.00"   << "###########0.00";
    // clang-format on
}

void TstLib::placesFromSettings()
{
    QFETCH(QVariant, places);
    QFETCH(int, decimalQtd);
    QFETCH(int, decimalUnt);
    QFETCH(QString, formatQtd);
    QFETCH(QString, formatUnt);
    QFETCH(double, roundQtd);
    QFETCH(double, roundUnt);
    QFETCH(QString, maskQuant);
    QFETCH(QString, maskQuantPlain);
    QFETCH(QString, maskVlrUni);
    QFETCH(QString, maskVlrUniPlain);

    // The setting changes from row to row within one process, so a number of places remembered
    // from an earlier row would make the later ones fail.
    TestDb::openFresh();
    setPlaces(places);

    const double value = 1234.56785;
    QCOMPARE(TauxNumero::DecimalQtd(), decimalQtd);
    QCOMPARE(TauxNumero::DecimalUnt(), decimalUnt);
    QCOMPARE(TValidStr::FormatQtd(value), formatQtd);
    QCOMPARE(TValidStr::FormatUnt(value), formatUnt);
    QCOMPARE(exact(TauxNumero::RoundABNTqtd(value)), exact(roundQtd));
    QCOMPARE(exact(TauxNumero::RoundABNTunt(value)), exact(roundUnt));
    QCOMPARE(TValidStr::MaskQuant(true), maskQuant);
    QCOMPARE(TValidStr::MaskQuant(false), maskQuantPlain);
    QCOMPARE(TValidStr::MaskVlrUni(true), maskVlrUni);
    QCOMPARE(TValidStr::MaskVlrUni(false), maskVlrUniPlain);
    // Totals ignore the settings.
    QCOMPARE(TValidStr::MaskVlrTot(true), QStringLiteral(",##0.00"));
    QCOMPARE(TValidStr::MaskVlrTot(false), QStringLiteral("#########0.00"));
    QCOMPARE(TValidStr::FormatTot(value), QStringLiteral("1.234,57"));
}

// Having no settings row is a different path from a row holding NULL, as the query then finds no
// record. Both must end in the same defaults: 0 places for quantities, 2 for unit prices and the
// automatic decimals off.
void TstLib::missingSettingsRows()
{
    TestDb::openFresh();
    exec(QStringLiteral("DELETE FROM PARAMETR"));
    exec(QStringLiteral("DELETE FROM PARAMETRO3"));

    QCOMPARE(TauxNumero::DecimalQtd(), 0);
    QCOMPARE(TauxNumero::DecimalUnt(), 2);
    QCOMPARE(TValidStr::MaskQuant(true), QStringLiteral(",##0"));
    QCOMPARE(TValidStr::MaskVlrUni(true), QStringLiteral(",##0.00"));
    QVERIFY(!TValidBol::DecimalAuto());
}

void TstLib::decimalAuto_data()
{
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<bool>("expected");

    QTest::newRow("S") << QVariant(QStringLiteral("S")) << true;
    // The comparison is case-sensitive: a capital S alone switches the feature on.
    QTest::newRow("lower-case s") << QVariant(QStringLiteral("s")) << false;
    QTest::newRow("N") << QVariant(QStringLiteral("N")) << false;
    QTest::newRow("null") << QVariant() << false;
}

void TstLib::decimalAuto()
{
    QFETCH(QVariant, flag);
    QFETCH(bool, expected);

    TestDb::openFresh();
    setDecimalAuto(flag);
    QCOMPARE(TValidBol::DecimalAuto(), expected);
}

// The formatter keeps just the digits and places the comma by counting from the right, ignoring
// any comma already typed. "R$ 1,5x" leaves 15, which at 2 places is 0,15, and "1234567" becomes
// 12.345,67. Outside 1 to 4 places the digits are shown as a plain whole number without grouping.
void TstLib::formatDecimalAuto_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");

    QTest::newRow("currency and letters") << "R$ 1,5x" << 2 << "0,15";
    QTest::newRow("already formatted") << "1.234,56" << 2 << "1.234,56";
    QTest::newRow("empty") << "" << 2 << "0,00";
    QTest::newRow("no digits") << "abc" << 2 << "0,00";
    QTest::newRow("leading zeros") << "0,012" << 2 << "0,12";
    QTest::newRow("grouping") << "1234567" << 2 << "12.345,67";
    QTest::newRow("1 place") << "5" << 1 << "0,5";
    QTest::newRow("3 places") << "12345" << 3 << "12,345";
    QTest::newRow("4 places") << "12345" << 4 << "1,2345";
    QTest::newRow("0 places is general") << "1.234" << 0 << "1234";
    QTest::newRow("5 places is general") << "1234" << 5 << "1234";
}

void TstLib::formatDecimalAuto()
{
    QFETCH(QString, text);
    QFETCH(int, places);
    QFETCH(QString, expected);

    TestDb::openFresh();
    setDecimalAuto(QStringLiteral("S"));
    QLineEdit edit(text);
    // A QLineEdit built with a text has its cursor at the end already. Moving it to the start
    // makes the last check meaningful, above all for "1.234,56", where the text itself does not
    // change.
    edit.setCursorPosition(0);
    QCOMPARE(TValidStr::FormatDecimalAuto(&edit, places), expected);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(edit.cursorPosition(), expected.size());
}

void TstLib::formatDecimalAutoWhileTyping()
{
    TestDb::openFresh();
    setDecimalAuto(QStringLiteral("S"));

    QLineEdit edit;
    // Counts the handler calls for a single key. The formatter changes the text from within
    // textChanged, which emits the signal again. QFAIL returns from the lambda alone, and as the
    // formatter is then skipped, the recursion stops.
    int calls = 0;
    connect(&edit, &QLineEdit::textChanged, &edit, [&] {
        // A handler that kept changing the text would recurse until the stack ran out.
        if (++calls > 100) QFAIL("the text-change handler does not settle");
        TValidStr::FormatDecimalAuto(&edit, 2);
    });

    // Digits push in from the right. After "0,01" the key 2 makes "0,012", whose digits are worth
    // 12, and this is shown as 0,12. A typed comma adds no digit, so the amount stays as it was.
    const QList<std::pair<QString, QString>> steps = {
        {"1", "0,01"},  {"2", "0,12"},   {"3", "1,23"},     {",", "1,23"},
        {"4", "12,34"}, {"5", "123,45"}, {"6", "1.234,56"},
    };
    for (const auto &[key, shown] : steps) {
        calls = 0;
        QTest::keyClicks(&edit, key);
        QCOMPARE(edit.text(), shown);
        QCOMPARE(edit.cursorPosition(), shown.size());
        // One call comes from the key and a second from the formatter's own change; the second
        // must find the text already in its final form and leave it alone.
        QVERIFY2(calls <= 2, qPrintable(QStringLiteral("%1 change handler calls").arg(calls)));
    }
    // Deleting works by the same rule: "1.234,5" leaves the digits 12345, so the comma moves left
    // and 123,45 is shown.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("123,45"));
}

// With the flag off the call returns an empty string and must leave the edit's text as it is, even
// where it holds letters.
void TstLib::formatDecimalAutoSwitchedOff()
{
    TestDb::openFresh();
    setDecimalAuto(QStringLiteral("N"));
    QLineEdit edit(QStringLiteral("R$ 1,5x"));
    QCOMPARE(TValidStr::FormatDecimalAuto(&edit, 2), QString());
    QCOMPARE(edit.text(), QStringLiteral("R$ 1,5x"));
}

void TstLib::keyNumero_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("kept");

    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    QTest::newRow("backspace") << QChar(8) << true;
    // Besides the digits, the control characters 8, 13 and 27 pass, so that erasing, confirming
    // and cancelling keep working. Tab, also a control character, does not.
    QTest::newRow("enter") << QChar(13) << true;
    QTest::newRow("esc") << QChar(27) << true;
    QTest::newRow("comma") << QChar(u',') << false;
    QTest::newRow("point") << QChar(u'.') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    QTest::newRow("tab") << QChar(9) << false;
    QTest::newRow("arabic-indic digit") << QChar(0x0661) << false;
}

void TstLib::keyNumero()
{
    QFETCH(QChar, key);
    QFETCH(bool, kept);
    // A refused key is reported by overwriting the character with code 0 through the reference; a
    // kept key stays unchanged.
    const QChar expected = kept ? key : QChar(0);

    QChar k = key;
    TauxNumero::KeyNumero(nullptr, k);
    QCOMPARE(k, expected);
    // The first call may have cleared k, so it is set again before the second class is held to the
    // same rule.
    k = key;
    TauxOtr::KeyNumero(nullptr, k);
    QCOMPARE(k, expected);
}

void TstLib::keyNumeroOnEdit()
{
    QLineEdit edit;
    TauxNumero::InstallKeyNumero(&edit);

    // When typed, each character is judged by itself: the refused ones vanish and the digits
    // around them stay. Pasted text is treated differently, as a whole.
    QTest::keyClicks(&edit, QStringLiteral("1a2,3-4 5."));
    QCOMPARE(edit.text(), QStringLiteral("12345"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("1234"));
    // Editing shortcuts are not characters and must still work.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    // If Ctrl+A had been swallowed by the filter, nothing would be selected and the text would
    // read 12347.
    QTest::keyClicks(&edit, QStringLiteral("7"));
    QCOMPARE(edit.text(), QStringLiteral("7"));
}

// A point is read by its position: before exactly three digits it groups, so "1.000" is 1000, and
// a single one elsewhere is the decimal separator, so "12.5" is 12.5. Signs, exponents and letters
// are refused, as are more than nine whole digits.
void TstLib::leValorDigitado_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("places");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("reason"); // empty when the text is read

    const QString acima = QStringLiteral("Valor acima do máximo permitido (999.999.999,99): ");
    QTest::newRow("thousands before the comma") << "1.000,00" << 2 << 1000.0 << "";
    QTest::newRow("a point grouping three digits") << "1.000" << 2 << 1000.0 << "";
    QTest::newRow("several groups") << "1.234.567,89" << 2 << 1234567.89 << "";
    QTest::newRow("several groups, no comma") << "1.234.567" << 2 << 1234567.0 << "";
    QTest::newRow("the keypad's point") << "12.5" << 2 << 12.5 << "";
    QTest::newRow("the keypad's point, two places") << "12.55" << 2 << 12.55 << "";
    QTest::newRow("a point before the digits") << ".5" << 2 << 0.5 << "";
    QTest::newRow("comma first") << ",5" << 2 << 0.5 << "";
    QTest::newRow("comma last") << "5," << 2 << 5.0 << "";
    // Places are counted without trailing zeros, so "12,340" fits into 2 places. This is also why
    // "2,00" is accepted further down for a count with 0 places.
    QTest::newRow("zeros beyond the places") << "12,340" << 2 << 12.34 << "";
    QTest::newRow("leading zeros") << "0001.000,00" << 2 << 1000.0 << "";
    QTest::newRow("blanks around") << "  7,5 " << 2 << 7.5 << "";
    QTest::newRow("empty") << "" << 2 << 0.0 << "";
    QTest::newRow("the largest amount") << "999.999.999,99" << 2 << 999999999.99 << "";
    QTest::newRow("a count shown with places") << "      2,00" << 0 << 2.0 << "";
    QTest::newRow("a third place") << "12,345" << 2 << 0.0 << "Valor com mais de 2 casas decimais: 12,345";
    QTest::newRow("a third place after the keypad's point")
        << "1.2345" << 2 << 0.0 << "Valor com mais de 2 casas decimais: 1.2345";
    QTest::newRow("a place in a count") << "2,5" << 0 << 0.0 << "Informe um número sem casas decimais: 2,5";
    QTest::newRow("ten whole digits") << "1.000.000.000" << 2 << 0.0 << acima + "1.000.000.000";
    QTest::newRow("22 digits") << "1234567890123456789012" << 2 << 0.0 << acima + "1234567890123456789012";
    // Two points cannot both be decimal separators, and the last group has a single digit, so
    // neither reading fits.
    QTest::newRow("points that do not group") << "1.000.5" << 2 << 0.0 << "Valor inválido: 1.000.5";
    QTest::newRow("two commas") << "1,000,00" << 2 << 0.0 << "Valor inválido: 1,000,00";
    QTest::newRow("a point after the comma") << "1,000.00" << 2 << 0.0 << "Valor inválido: 1,000.00";
    QTest::newRow("a sign") << "-5" << 2 << 0.0 << "Valor inválido: -5";
    QTest::newRow("an exponent") << "1e308" << 2 << 0.0 << "Valor inválido: 1e308";
    QTest::newRow("a lone point") << "." << 2 << 0.0 << "Valor inválido: .";
    QTest::newRow("letters") << "R$ 5" << 2 << 0.0 << "Valor inválido: R$ 5";
}

void TstLib::leValorDigitado()
{
    QFETCH(QString, text);
    QFETCH(int, places);
    QFETCH(double, expected);
    QFETCH(QString, reason);

    // Starting from -1 shows that a refusal writes 0 into the output itself; an untouched variable
    // would fail the comparison below.
    double valor = -1;
    QString motivo;
    QCOMPARE(TauxNumero::LeValorDigitado(text, places, TauxNumero::kInteirosValor, valor, &motivo),
             reason.isEmpty());
    QCOMPARE(motivo, reason);
    QCOMPARE(exact(valor), exact(expected));
}

// Text that arrives whole (pasted, dropped) is held to the edit's rule as typed text is: refused whole, never
// cut to fit.
void TstLib::pastedIntoNumberEdits_data()
{
    QTest::addColumn<bool>("codigo"); // a code or count edit, or an amount edit
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    const QString digitos22 = QStringLiteral("1234567890123456789012");
    // The rows in this loop must hold for both kinds of edit, so each is added twice with a prefix
    // that keeps the row names apart.
    for (const bool codigo : {true, false}) {
        const char *tipo = codigo ? "code: " : "amount: ";
        QTest::addRow("%s-5", tipo) << codigo << "-5"
                                    << "7";
        QTest::addRow("%s1e308", tipo) << codigo << "1e308"
                                       << "7";
        QTest::addRow("%s22 digits", tipo) << codigo << digitos22 << "7";
        QTest::addRow("%sblank inside", tipo) << codigo << "1 000"
                                              << "7";
        // The edit already holds 7, so eight pasted digits make nine and are accepted. The next
        // row pastes nine, which would make ten, and the edit keeps its 7.
        QTest::addRow("%sup to nine digits", tipo) << codigo << "12345678"
                                                   << "712345678";
        QTest::addRow("%sa tenth digit", tipo) << codigo << "123456789"
                                               << "7";
    }
    QTest::newRow("code: thousands") << true << "1.000,00"
                                     << "7";
    QTest::newRow("code: comma") << true << "2,5"
                                 << "7";
    // What is judged is the text that would result, not the pasted piece: ".000,00" behind the 7
    // makes a well-grouped 7.000,00.
    QTest::newRow("amount: thousands") << false << ".000,00"
                                       << "7.000,00";
    // A place too many still arrives: reading it is what refuses it, with its reason.
    QTest::newRow("amount: a third place") << false << ",345"
                                           << "7,345";
}

void TstLib::pastedIntoNumberEdits()
{
    QFETCH(bool, codigo);
    QFETCH(QString, pasted);

    QLineEdit edit;
    if (codigo)
        TauxNumero::InstallKeyNumero(&edit);
    else
        TauxNumero::InstallValorDigitado(&edit);
    // With a digit already there, a refused paste can be told from one that cleared the edit or
    // was cut to fit.
    QTest::keyClicks(&edit, QStringLiteral("7"));
    // Going through the clipboard and Ctrl+V takes the edit's own paste path, which setText()
    // would bypass. It replaces whatever the clipboard held.
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QTEST(edit.text(), "expected");
}

void TstLib::thousandsTypedIntoAnAmountEdit()
{
    QLineEdit edit;
    TauxNumero::InstallValorDigitado(&edit);
    // Every text on the way to "1.000,00" gets in: the point is no longer turned into the comma.
    QTest::keyClicks(&edit, QStringLiteral("1.000,00"));
    QCOMPARE(edit.text(), QStringLiteral("1.000,00"));
    QTest::keyClicks(&edit, QStringLiteral("-+e"));
    QCOMPARE(edit.text(), QStringLiteral("1.000,00"));
    edit.clear();
    // A tenth whole digit does not get in.
    QTest::keyClicks(&edit, QStringLiteral("1.234.567.8901"));
    // The nine digits 1 to 9 get in, and the 0 and 1 typed after them are dropped.
    QCOMPARE(edit.text(), QStringLiteral("1.234.567.89"));
    double valor = 0;
    // Typing has to admit unfinished groups, or "1.000" could never be entered, so a text may
    // stand in the edit and still be refused on reading. Here the last group has two digits
    // instead of three.
    QVERIFY(!TauxNumero::LeValorDigitado(edit.text(), 2, TauxNumero::kInteirosValor, valor));

    // With as-you-type cents one digit more than the places gets in for a moment, but no more digits than
    // the amount holds.
    edit.setText(QStringLiteral("123.456.789,01"));
    TauxNumero::CentavosAoDigitar(&edit, true);
    edit.setCursorPosition(static_cast<int>(edit.text().size()));
    QTest::keyClicks(&edit, QStringLiteral("2"));
    // Nine whole digits and two places are already there, so there is no room for another digit
    // even though the extra place is allowed.
    QCOMPARE(edit.text(), QStringLiteral("123.456.789,01"));
    edit.setText(QStringLiteral("1.234.567,89"));
    edit.setCursorPosition(static_cast<int>(edit.text().size()));
    QTest::keyClicks(&edit, QStringLiteral("1"));
    // Nine digits leave room for more, so the third place gets in. No formatter is connected to
    // this edit, which is why the passing state remains visible.
    QCOMPARE(edit.text(), QStringLiteral("1.234.567,891"));
}

// The macro supplies main() with the application object that the line edits and the clipboard
// need. The moc include after it is required because the Q_OBJECT class is defined in a source
// file, not in a header.
QTEST_MAIN(TstLib)
#include "tst_lib.moc"
