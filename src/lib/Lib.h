#pragma once

#include <QChar>
#include <QString>

class QLineEdit;
class QObject;

// The utility library: stateless classes whose members are all class methods, called on the class.
// Each class is declared once here; its members are grouped by concern and implemented in the Lib_*.cpp
// file of that concern.

class TauxNumero
{
public:
    TauxNumero() = delete;

    // ---- Rounding, decimal places, parsing (Lib_numeros.cpp)

    // The ABNT rule: half to even, unless anything beyond `Delta` follows the half. Digits' sign is ignored.
    static double RoundABNT(double aValue, int Digits, double Delta);
    static double RoundABNT(const QString &aValue, int Digits, double Delta);
    static double RoundABNTqtd(double AValue);
    static double RoundABNTunt(double AValue);
    // Company-wide places of quantities and of unit prices (unit prices never below 2).
    static int DecimalQtd();
    static int DecimalUnt();
    // A typed amount ("1.234,56") as a number; 0 when it is not one.
    static double StrToFloatAux(const QString &aValue);
    // Key filter of numeric edits: Key becomes QChar(0) unless it is a digit, Backspace, Enter or Esc.
    static void KeyNumero(QObject *Sender, QChar &Key);
    // The same filter on a Qt edit: refused characters never reach it. The filter object belongs to the edit.
    static void InstallKeyNumero(QLineEdit *edit);
};

class TValidStr
{
public:
    TValidStr() = delete;

    // ---- Formatted numbers and display masks (Lib_numeros.cpp)

    static QString FormatQtd(double rValue);
    static QString FormatTot(double rValue);
    static QString FormatUnt(double rValue);
    static QString MaskQuant(bool MostraMilhar);
    static QString MaskVlrUni(bool MostraMilhar);
    static QString MaskVlrTot(bool MostraMilhar);
    // As-you-type amount entry for the text-change handler of an edit: the typed digits read as a number
    // with QtdCsDecimal places ("123" -> "1,23"). Returns the edit's new text, or "" when switched off.
    static QString FormatDecimalAuto(QLineEdit *Campo, int QtdCsDecimal);

    // ---- Text cleaning

    // Only the digits "0" to "9" of the text.
    static QString SoNumero(const QString &aValue);
};

class TValidBol
{
public:
    TValidBol() = delete;

    // ---- Settings (Lib_numeros.cpp)

    // The company entered amounts as-you-type (PARAMETRO3.DECIMAL_AUTOMATICO = "S").
    static bool DecimalAuto();
};

class TauxOtr
{
public:
    TauxOtr() = delete;

    // ---- Key filter (Lib_numeros.cpp)

    static void KeyNumero(QObject *Sender, QChar &Key);
};
