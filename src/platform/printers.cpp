/*
 * Resolves a printer name to a QPrinter through a replaceable set of devices and prints a report
 * on it without a dialog. One process-wide holder owns the devices in use, and printReportOn()
 * asks it each time, so swapping its content redirects later reports without any change in the
 * callers. The printer is checked before the report is laid out, and a failure comes back as one
 * message that names the printer.
 */
#include "printers.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
std::unique_ptr<PrinterDevices> &current()
{
    static std::unique_ptr<PrinterDevices> d = std::make_unique<SystemPrinters>();
    return d;
}

QString cannotPrint(const QString &name)
{
    return QStringLiteral("Não foi possível imprimir na impressora \"%1\".").arg(name);
}
} // namespace

PrinterDevices &printerDevices()
{
    return *current();
}

std::unique_ptr<PrinterDevices> setPrinterDevices(std::unique_ptr<PrinterDevices> devices)
{
    // After the swap the parameter holds the former devices, so their ownership passes to the
    // caller, who can put them back later.
    std::swap(current(), devices);
    return devices;
}

std::unique_ptr<QPrinter> SystemPrinters::printerFor(const QString &name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (!info.isNull()) return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // The unmatched name is still set, so that printReportOn() can compare it with the name the
    // printer then reports.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(name);
    return printer;
}

PdfFilePrinters::PdfFilePrinters(QString folder, QStringList names)
    : m_folder(std::move(folder)), m_names(std::move(names))
{
}

std::unique_ptr<QPrinter> PdfFilePrinters::printerFor(const QString &name)
{
    // No printer at all for an unknown name: any QPrinter left without a file turns back into the system's
    // default printer, which may be a real one.
    if (!m_names.contains(name)) return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The number counts the jobs of all names together: one job for "A" and then one for "B" give
    // "A-1.pdf" and "B-2.pdf".
    const QString file = QDir(m_folder).filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(jobs.size() + 1));
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    jobs.append({name, file});
    return printer;
}

ScopedPrinterDevices::ScopedPrinterDevices(std::unique_ptr<PrinterDevices> devices)
    : m_previous(setPrinterDevices(std::move(devices)))
{
}

ScopedPrinterDevices::~ScopedPrinterDevices()
{
    setPrinterDevices(std::move(m_previous));
}

bool printReportOn(Report &report, const QString &printerName, QString *error)
{
    std::unique_ptr<QPrinter> printer = printerDevices().printerFor(printerName);
    // A system printer that did not take the name would print on whatever printer the system chose instead.
    if (!printer ||
        (printer->outputFormat() == QPrinter::NativeFormat && printer->printerName() != printerName)) {
        if (error) *error = cannotPrint(printerName);
        return false;
    }
    const ReportLayout layout = layoutReport(report);
    QString why;
    if (!printReportLayout(layout, *printer, &why)) {
        if (error) *error = cannotPrint(printerName);
        return false;
    }
    return true;
}
