/*
 * Reads one weight at a time from a serial scale, with its settings taken from an INI file. Each
 * readWeight() opens the port, sends one ENQ, collects bytes until a frame decodes to a weight or
 * a status, and closes the port on return. Weights and statuses share the same double, the
 * statuses being negative.
 */
#include "scale.h"

#include "inifile.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace {
constexpr char ENQ = 0x05;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
} // namespace

QString ScaleSettings::defaultPort()
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM5");
#else
    return QStringLiteral("/dev/ttyS4");
#endif
}

ScaleSettings ScaleSettings::fromIni(const QString &iniPath)
{
    ScaleSettings s;
    const TIniFile ini(iniPath);
    const QString secao = QStringLiteral("Balanca");
    s.port = ini.readString(secao, QStringLiteral("Porta"), s.port).trimmed();
    s.model = ini.readString(secao, QStringLiteral("Modelo"), s.model).trimmed();
    s.baudRate = ini.readInteger(secao, QStringLiteral("Velocidade"), s.baudRate);
    // A key present but blank also falls back to the default. The model does not: a blank one is
    // refused by readWeight().
    if (s.port.isEmpty()) s.port = defaultPort();
    if (s.baudRate <= 0) s.baudRate = 9600;
    return s;
}

SerialScale::SerialScale(ScaleSettings settings) : m_settings(std::move(settings)) {}

double SerialScale::decodeFilizola(const QByteArray &payload)
{
    if (payload.size() != 5) return ScaleSilent;
    if (payload == "IIIII") return ScaleUnstable;
    if (payload == "NNNNN") return ScaleNegative;
    if (payload == "SSSSS") return ScaleOverload;
    // Five digits reach 99999 at most, so the sum can not overflow; "01250" gives 1250 and then
    // 1.25.
    int grams = 0;
    for (char c : payload) {
        if (c < '0' || c > '9') return ScaleSilent;
        grams = grams * 10 + (c - '0');
    }
    return grams / 1000.0;
}

double SerialScale::readWeight(int timeoutMs)
{
    m_error.clear();
    if (m_settings.model.compare(QStringLiteral("balFilizola"), Qt::CaseInsensitive) != 0) {
        m_error = QStringLiteral("Modelo de balança não suportado: %1").arg(m_settings.model);
        return ScaleSilent;
    }
    QSerialPort port;
    port.setPortName(m_settings.port);
    if (!port.open(QIODevice::ReadWrite)) {
        m_error = QStringLiteral("Não foi possível abrir a porta da balança %1: %2")
                      .arg(m_settings.port, port.errorString());
        return ScaleSilent;
    }
    port.setBaudRate(m_settings.baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // Drops bytes left from before, which could pass for the answer to this request.
    port.clear();

    // One time limit covers the sending and all the reads together.
    const QDeadlineTimer deadline(timeoutMs);
    port.write(QByteArray(1, ENQ));
    port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));

    QByteArray buffer;
    while (!deadline.hasExpired()) {
        if (port.bytesAvailable() == 0 && !port.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        buffer += port.readAll();
        // Take the frames out one by one; a frame that is not a weight or a status is skipped.
        for (;;) {
            const qsizetype end = buffer.indexOf(ETX);
            if (end < 0) break;
            // The last STX before the ETX wins, so a frame that broke off and started again still
            // reads: STX "01" STX "01250" ETX gives "01250".
            const qsizetype start = buffer.lastIndexOf(STX, end);
            const QByteArray payload = start < 0 ? QByteArray() : buffer.mid(start + 1, end - start - 1);
            // Whatever follows the ETX stays, so a frame split between two reads is completed by
            // the next one.
            buffer.remove(0, end + 1);
            const double value = decodeFilizola(payload);
            // Unstable, negative and overload are answers too and end the reading at once.
            if (value != static_cast<double>(ScaleSilent)) return value;
        }
    }
    return ScaleSilent;
}
