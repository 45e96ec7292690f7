#pragma once

#include "dbquery.h"
#include "report.h"

#include <QDialog>

// The partial bill of a table that stays open: its order lines, add-ons and the payments entered so far, with
// the totals and the split, marked "* * *P A R C I A L* * *", on a 75 mm roll. It is never shown; the
// checkout fills the public fields, prints it once on the product group's printer and frees it.
class TfrmImprimirItensParcial : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImprimirItensParcial(QWidget *parent = nullptr);

    // Set by the creator before printing: the table and the captions of the header's labels.
    int iCodMesa = 0;
    QString lblCodMesa = QStringLiteral("MESA");
    QString lblTotalMesa;
    QString lblTotalServicos;
    QString RLLabelQtdePessoa;
    QString rlbValorPessoa;

    TQuery qryItens;
    TQuery QryAdicional;
    TQuery QryParametro;
    TQuery QryPagto;

    // Reopens the queries and lays the bill out (what the printer will receive).
    ReportLayout prepare();
    // Prints the bill on the named printer without any dialog; false with the platform's reason in `error`.
    bool print(const QString &printerName, QString *error);

private:
    void buildReport();
    // Every query is read again just before the bill is laid out.
    void RLReport1BeforePrint();

    Report m_report;
};
