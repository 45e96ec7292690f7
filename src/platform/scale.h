#pragma once

#include <QString>

// Where the scale hangs and what it speaks. The defaults are the fifth serial port (COM5 on Windows,
// /dev/ttyS4 on Linux) and the Filizola protocol; a workstation may name others in its INI file, section
// "Balanca", keys "Porta" and "Modelo".
struct ScaleSettings
{
    QString port = defaultPort();
    QString model = QStringLiteral("balFilizola");
    int baudRate = 9600;

    static QString defaultPort();
    // Reads the section "Balanca" of an INI file; what is missing keeps its default.
    static ScaleSettings fromIni(const QString &iniPath);
};

// What a reading answers besides a weight, as the order entry reads them.
enum ScaleCode {
    ScaleUnstable = -1,
    ScaleNegative = -2,
    ScaleSilent = -9, // nothing usable arrived before the time-out
    ScaleOverload = -10,
};

// A serial scale asked for one weight at a time.
//
// Filizola frame: the program sends ENQ (0x05); the scale answers STX (0x02), five characters and ETX (0x03).
// Five digits are the weight in grams ("01250" is 1,250 kg); "IIIII" means the weight is not yet stable,
// "NNNNN" that it is below zero and "SSSSS" that it is above the scale's capacity. Bytes around a frame and
// frames of any other shape are skipped; when no good frame arrives within the time-out the reading is
// "nothing received".
class SerialScale
{
public:
    explicit SerialScale(ScaleSettings settings);

    // The weight in kilograms, or one of the ScaleCode values. When the port can not be opened or the model
    // is not one this reader speaks, answers ScaleSilent and lastError() says why.
    double readWeight(int timeoutMs = 1000);
    QString lastError() const { return m_error; }

    // Reads one answer frame's five characters; ScaleSilent when they mean nothing.
    static double decodeFilizola(const QByteArray &payload);

private:
    ScaleSettings m_settings;
    QString m_error;
};
