/*
 * Sets up the customer sales window and turns its report choice into one of two reports.
 */
#include "untSelr_vendclie.h"

#include "untRel_VendasCli.h"
#include "untRel_VendasClisint.h"

TfrmSelr_vendclie::TfrmSelr_vendclie(QWidget *parent)
    : TfrmSelecaoVendas(
          parent, QStringLiteral("Relatorio de Vendas Por Cliente"),
          {QStringLiteral("Emite os Produtos das Vendas"), QStringLiteral("Não emite os Produtos")},
          QStringLiteral("Cliente"), QStringLiteral("TfrmConsCliente"))
{
    setObjectName(QStringLiteral("frmSelr_vendclie"));
}

std::unique_ptr<TRelVendas> TfrmSelr_vendclie::criaRelatorio() const
{
    // Index 0 is the report with items; every other index gives the one without, so the result is
    // never null.
    if (RadioGroup1->itemIndex() == 0) return std::make_unique<TRel_VendasCli>(selecao());
    return std::make_unique<TRel_VendasClisint>(selecao());
}
