#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

class QSerialPort;

// A receipt or fiscal printer that refused to start or to take a command. The message is meant for the user.
class EPrinterError : public std::runtime_error
{
public:
    explicit EPrinterError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Sends raw bytes to a printer port or share path (a device or a file): the file is created or emptied,
// written and closed. False with the system's reason in `errorText` when it cannot be opened or written.
bool WriteRawToPath(const QString &path, const QByteArray &bytes, QString *errorText = nullptr);

struct TFiscalPrinterSettings
{
    int modelo = 0;
    QString porta;
    int baudRate = 9600;
    int timeoutSegundos = 3;
    // Pause after each command, in milliseconds.
    int intervaloAposComando = 0;
    bool arredondaPorQtd = false;
    bool gavetaSinalInvertido = false;
};

// The fiscal printer on a serial port, used only to kick the cash drawer that hangs on it. It speaks the
// drawer pulse every printer of this kind accepts (ESC p, pin 2); the other settings are kept for the
// printers whose drivers read them.
class TFiscalPrinter
{
public:
    TFiscalPrinter();
    ~TFiscalPrinter();
    TFiscalPrinter(const TFiscalPrinter &) = delete;
    TFiscalPrinter &operator=(const TFiscalPrinter &) = delete;

    // Takes new settings; an active printer is closed first.
    void configure(const TFiscalPrinterSettings &settings);
    const TFiscalPrinterSettings &settings() const { return m_settings; }
    bool active() const;
    // Opens the port (8 data bits, no parity, 1 stop bit); throws EPrinterError when it cannot.
    void activate();
    void deactivate();
    // Sends the drawer pulse and waits until it has left; throws EPrinterError on a closed port or a
    // time-out.
    void abreGaveta();

    static QByteArray comandoGaveta();

private:
    TFiscalPrinterSettings m_settings;
    std::unique_ptr<QSerialPort> m_port;
};

// The process-wide fiscal printer (the one device of its kind a workstation has).
TFiscalPrinter &fiscalPrinter();
