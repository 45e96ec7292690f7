#pragma once

#include "dbquery.h"
#include "untConsBase.h"

// NCM pick list; the chosen code stays current in QryNCM. The caller may set the search text before showing
// it.
class TConsulta_NCM : public TfrmConsBase
{
    Q_OBJECT
public:
    explicit TConsulta_NCM(QWidget *parent = nullptr);

    TQuery QryNCM;

    TQuery &lista() override { return QryNCM; }

protected:
    bool teclaExtra(QKeyEvent *evento) override;
};
