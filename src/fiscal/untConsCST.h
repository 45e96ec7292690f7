#pragma once

#include "dbquery.h"
#include "untConsBase.h"

// CST / CSOSN pick list; the chosen code stays current in qryCST.
class TFCons_acadCST : public TfrmConsBase
{
    Q_OBJECT
public:
    explicit TFCons_acadCST(QWidget *parent = nullptr);

    TQuery qryCST;

    TQuery &lista() override { return qryCST; }

protected:
    bool teclaExtra(QKeyEvent *evento) override;
};
