#pragma once

#include "relvendas.h"

#include <QSet>

// "Vendas Analítica por Cliente": per customer, each sale with its items and their add-ons, the sale's total
// and the customer's and the report's sums.
class TRel_VendasCli : public TRelVendas
{
public:
    explicit TRel_VendasCli(const TSelecaoVendas &selecao);

    // Per sale
    double vlrtemp1 = 0, perc_prod = 0, perc_serv = 0, vlr_prod = 0, vlr_serv = 0;
    // Per customer
    double vlr_prod_tot = 0, vlr_serv_tot = 0, T1 = 0, T2 = 0, T3 = 0;
    // Whole report
    double vlr_prod_ger = 0, vlr_serv_ger = 0, TG1 = 0, TG2 = 0, TG3 = 0;

protected:
    void zeraAcumuladores() override;
    void abre() override;

private:
    void monta();
    void somaVenda();

    // Sales with at least one add-on: only they show the add-on titles.
    QSet<int> m_vendasComAdicional;
    // The item of the last line printed: an item with several add-ons prints its own amounts once.
    QPair<int, int> m_itemAnterior{-1, -1};
    bool m_primeiraDoItem = true;
};
