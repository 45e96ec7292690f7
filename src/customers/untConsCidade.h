#pragma once

#include "dbquery.h"
#include "untConsBase.h"

// City pick list over its own query; the chosen city stays current in QryCidade.
class TfrmConsCidade : public TfrmConsBase
{
    Q_OBJECT
public:
    explicit TfrmConsCidade(QWidget *parent = nullptr);

    TQuery QryCidade;

    TQuery &lista() override { return QryCidade; }

protected:
    bool teclaExtra(QKeyEvent *evento) override;
};
