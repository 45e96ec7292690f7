/*
 * Writes raw bytes to a path and drives one serial printer to kick the cash drawer. Settings go in
 * through configure, activate opens the port, and only then can abreGaveta send its pulse. An open
 * port is the sole sign of being active, and failures on the serial side are thrown.
 */
#include "cashdrawer.h"

#include <QFile>
#include <QSerialPort>
#include <QThread>

bool WriteRawToPath(const QString &path, const QByteArray &bytes, QString *errorText)
{
    QFile f(path);
    // Unbuffered: a printer device must see the bytes now, not when some buffer fills.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (errorText)
            *errorText = f.errorString();
        return false;
    }
    // A short write counts as failure, just like the -1 of an error.
    if (f.write(bytes) != bytes.size()) {
        if (errorText)
            *errorText = f.errorString();
        return false;
    }
    f.close();
    return true;
}

TFiscalPrinter::TFiscalPrinter() = default;

TFiscalPrinter::~TFiscalPrinter() { deactivate(); }

void TFiscalPrinter::configure(const TFiscalPrinterSettings &settings)
{
    // The new settings take effect only at the next activate.
    deactivate();
    m_settings = settings;
}

bool TFiscalPrinter::active() const { return m_port && m_port->isOpen(); }

void TFiscalPrinter::activate()
{
    if (active())
        return;
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(m_settings.porta);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The reason is copied before reset destroys the port that holds it; the null pointer lets
        // a later activate start afresh.
        const QString reason = m_port->errorString();
        m_port.reset();
        throw EPrinterError(QStringLiteral("Falha ao abrir a porta \"%1\" da impressora fiscal\r\n%2")
                                .arg(m_settings.porta, reason));
    }
    m_port->setBaudRate(m_settings.baudRate > 0 ? m_settings.baudRate : 9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
}

void TFiscalPrinter::deactivate()
{
    if (m_port) {
        if (m_port->isOpen())
            m_port->close();
        m_port.reset();
    }
}

// The length 5 is explicit because the third byte is zero, where a plain C string would end.
QByteArray TFiscalPrinter::comandoGaveta()
{
    // ESC p m t1 t2: pulse on pin 2, 50 ms on, 500 ms off.
    return QByteArray("\x1B\x70\x00\x19\xFA", 5);
}

void TFiscalPrinter::abreGaveta()
{
    if (!active())
        throw EPrinterError(QStringLiteral("Impressora fiscal não está ativa"));
    const QByteArray cmd = comandoGaveta();
    // Zero or negative falls back to 3, giving 3000 ms.
    const int timeoutMs = (m_settings.timeoutSegundos > 0 ? m_settings.timeoutSegundos : 3) * 1000;
    if (m_port->write(cmd) != cmd.size() || !m_port->waitForBytesWritten(timeoutMs))
        throw EPrinterError(QStringLiteral("Falha ao enviar o comando da gaveta à impressora fiscal\r\n%1")
                                .arg(m_port->errorString()));
    if (m_settings.intervaloAposComando > 0)
        QThread::msleep(static_cast<unsigned long>(m_settings.intervaloAposComando));
}

TFiscalPrinter &fiscalPrinter()
{
    // Built on the first call; callers share its port and settings.
    static TFiscalPrinter printer;
    return printer;
}
