#pragma once

#include "dbquery.h"
#include "report.h"

#include <QDialog>

// The production ticket of one order line: the table's number, the line, its note and its add-ons, on a 75 mm
// roll. It is never shown; its creator fills the public fields, prints it on the group's printer and frees
// it.
class TfrmImprimirItens : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImprimirItens(QWidget *parent = nullptr);

    // Set by the creator before printing.
    int iCodMesa = 0;
    int iSeqProduto = 0;

    TQuery qryItens;
    TQuery QryAdicional;

    // Opens both queries for the line and lays the ticket out (what the printer will receive).
    ReportLayout prepare();
    // Prints the ticket on the named printer without any dialog; false with the platform's reason in `error`.
    bool print(const QString &printerName, QString *error);

private:
    void buildReport();
    void openQueries();

    Report m_report;
};
