#pragma once

#include "untConsBase.h"

// Waiter pick list over the data module's qryVendedor: the chosen waiter stays current there.
class TfrmConsGarcon : public TfrmConsBase
{
    Q_OBJECT
public:
    explicit TfrmConsGarcon(QWidget *parent = nullptr);

    QString sCampoPesquisaProduto;

    TQuery &lista() override;
};
