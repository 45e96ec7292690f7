#pragma once

#include "dbquery.h"
#include "untConsBase.h"

class QPlainTextEdit;

// CFOP pick list; the chosen code stays current in QryCFOP.
class TFConsCodFiscal : public TfrmConsBase
{
    Q_OBJECT
public:
    explicit TFConsCodFiscal(QWidget *parent = nullptr);

    TQuery QryCFOP;
    // The code to show first; set before the list is shown.
    QString sCodigo;
    QPlainTextEdit *MemoTexto = nullptr;

    TQuery &lista() override { return QryCFOP; }

protected:
    void showEvent(QShowEvent *event) override;
    void montaTopo(QVBoxLayout *layout) override;
    bool teclaExtra(QKeyEvent *evento) override;

private:
    bool m_posicionado = false;
};
