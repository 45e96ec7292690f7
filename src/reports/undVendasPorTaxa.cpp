/*
 * Sets up the delivery selection window, whose code range picks sellers, and builds its report.
 */
#include "undVendasPorTaxa.h"

#include "untRel_VendasGarconTaxa.h"

TFrmVendasPorTaxa::TFrmVendasPorTaxa(QWidget *parent)
    : TfrmSelecaoVendas(parent, QStringLiteral("Relatorio das Entregas"),
                        {QStringLiteral("Não emite os Produtos")}, QStringLiteral("Vendedor"),
                        QStringLiteral("TfrmConsGarcon"))
{
    setObjectName(QStringLiteral("FrmVendasPorTaxa"));
}

std::unique_ptr<TRelVendas> TFrmVendasPorTaxa::criaRelatorio() const
{
    // Any index other than 0 gives a null pointer, so callers must test the result.
    if (RadioGroup1->itemIndex() != 0) return nullptr;
    return std::make_unique<TRel_VendasGarconTaxa>(selecao());
}
