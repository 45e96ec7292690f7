#pragma once

#include "untRel_VendasClisint.h"

// "Vendas Sintetica Por Entregas": the delivery sales per seller (the delivery person), one line per sale
// with the delivery fee.
class TRel_VendasGarconTaxa : public TRelVendasPorVenda
{
public:
    explicit TRel_VendasGarconTaxa(const TSelecaoVendas &selecao);
};
