#pragma once

#include "report.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>

class QPrinter;

// Printers chosen by name, as the product groups and the settings tables name them. The real devices are the
// system's printers (CUPS); tests put a device of their own in their place that turns each print job into a
// PDF file.
class PrinterDevices
{
public:
    virtual ~PrinterDevices() = default;
    // A printer ready to receive one job for `name`, or none when the name is known to be nobody's. The
    // system's printers hand a name that no installed printer matches on unchanged, so the failure comes from
    // the print itself.
    virtual std::unique_ptr<QPrinter> printerFor(const QString &name) = 0;
};

// The devices in use. Until others are installed, the system's printers serve.
PrinterDevices &printerDevices();
std::unique_ptr<PrinterDevices> setPrinterDevices(std::unique_ptr<PrinterDevices> devices);

class SystemPrinters : public PrinterDevices
{
public:
    std::unique_ptr<QPrinter> printerFor(const QString &name) override;
};

// Each job sent to a known name becomes the next PDF file in a folder ("<name>-<n>.pdf"); unknown names get
// no printer, so they fail as a missing printer does and never reach a system printer. Keeps the jobs in the
// order they came.
class PdfFilePrinters : public PrinterDevices
{
public:
    struct Job
    {
        QString printer;
        QString file;
    };

    PdfFilePrinters(QString folder, QStringList names);
    std::unique_ptr<QPrinter> printerFor(const QString &name) override;

    QList<Job> jobs;

private:
    QString m_folder;
    QStringList m_names;
};

// Installs devices for the life of a scope and gives the previous ones back afterwards.
class ScopedPrinterDevices
{
public:
    explicit ScopedPrinterDevices(std::unique_ptr<PrinterDevices> devices);
    ~ScopedPrinterDevices();

private:
    std::unique_ptr<PrinterDevices> m_previous;
};

// Lays the report out and prints it on the printer of that name, without any dialog. False with the reason in
// `error` when the printer can not take it.
bool printReportOn(Report &report, const QString &printerName, QString *error);
