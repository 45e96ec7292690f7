#pragma once

#include "relvendas.h"

// A report of one line per sale, grouped by customer or by seller, with the sale's goods and services
// shares, its delivery fee, and the group's and the report's sums. The synthetic customer report and the
// delivery report differ only in their rows, their group and the fee column.
class TRelVendasPorVenda : public TRelVendas
{
public:
    // Per sale
    double vlrtemp1 = 0, perc_prod = 0, perc_serv = 0, vlr_prod = 0, vlr_serv = 0, vlr_serv1 = 0;
    // Per group
    double vlr_prod_tot = 0, vlr_serv_tot = 0, vlr_serv1Tot = 0, T1 = 0, T2 = 0, T3 = 0;
    // Whole report
    double vlr_prod_ger = 0, vlr_serv_ger = 0, vlr_serv1TotGeral = 0, TG1 = 0, TG2 = 0, TG3 = 0;

protected:
    enum class Tipo { Cliente, Entrega };
    TRelVendasPorVenda(const TSelecaoVendas &selecao, Tipo tipo);
    void zeraAcumuladores() override;

private:
    void monta();
    void somaVenda();
    Tipo m_tipo;
};

// "Vendas Sintética por Cliente": per customer, one line per sale.
class TRel_VendasClisint : public TRelVendasPorVenda
{
public:
    explicit TRel_VendasClisint(const TSelecaoVendas &selecao);
};
