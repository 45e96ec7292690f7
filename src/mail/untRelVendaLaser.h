#pragma once

#include "dbquery.h"
#include "report.h"

#include <QString>

class QWidget;

// The A4 sale sheet: the company, the sale, its customer, its items grouped as products and services, the
// add-ons, the totals, the instalments, the remark and the company's message. The queries are opened when
// the sheet is created; the report (QuickRep1) is what the preview shows and what is written as PDF.
class TRel_Venda_laser
{
public:
    explicit TRel_Venda_laser(int iCodVenda);
    TRel_Venda_laser(const TRel_Venda_laser &) = delete;
    TRel_Venda_laser &operator=(const TRel_Venda_laser &) = delete;

    const int iCod_Venda;
    // The company's logo (PARAMETR.LOGO) is drawn only while bound: the mailed copy goes without it.
    bool bLogoLigado = true;

    TQuery qryEmpresa;
    TQuery qryVenda;
    TQuery qryItens;
    TQuery qryAdicional;
    TQuery qryParcelas;
    Report QuickRep1;

    // What the preview and the PDF show, from the rows read when the sheet was created.
    ReportLayout prepare();
    bool exportPdf(const QString &arquivo, QString *erro);
    // The modal print preview, from which the user prints.
    void preview(QWidget *parent);

    // The company's message for the foot of the sheet, cut in lines of 105 characters (three at most).
    static QStringList LinhasMensagem(const QString &mensagem);

private:
    void openQueries();
    void buildReport();

    QStringList m_mensagem;
    QString m_mascaraQtd;
    QString m_mascaraUnt;
};
