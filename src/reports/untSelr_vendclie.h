#pragma once

#include "selecaovendas.h"

// "Relatorio de Vendas Por Cliente": the analytic or the synthetic sales report per customer.
class TfrmSelr_vendclie : public TfrmSelecaoVendas
{
    Q_OBJECT
public:
    explicit TfrmSelr_vendclie(QWidget *parent = nullptr);
    std::unique_ptr<TRelVendas> criaRelatorio() const override;
};
