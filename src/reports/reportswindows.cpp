/*
 * Gives the opener one factory per report window: each opening builds a fresh window on the stack,
 * runs it modally and ignores inputs and outputs.
 */
#include "reportswindows.h"

#include "undVendasPorTaxa.h"
#include "untSelr_vendclie.h"
#include "windowopener.h"

namespace {
template <typename Janela> int abre(QWidget *parent, const QVariantMap &, QVariantMap *)
{
    Janela janela(parent);
    return janela.exec();
}
} // namespace

void registerReportsWindows()
{
    WindowOpener::registerWindow(QStringLiteral("TfrmSelr_vendclie"), abre<TfrmSelr_vendclie>);
    WindowOpener::registerWindow(QStringLiteral("TFrmVendasPorTaxa"), abre<TFrmVendasPorTaxa>);
}
