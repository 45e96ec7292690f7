#pragma once

#include "selecaovendas.h"

// "Relatorio das Entregas": the delivery sales per delivery person with the delivery fee.
class TFrmVendasPorTaxa : public TfrmSelecaoVendas
{
    Q_OBJECT
public:
    explicit TFrmVendasPorTaxa(QWidget *parent = nullptr);
    std::unique_ptr<TRelVendas> criaRelatorio() const override;
};
