/*
 * Makes the after-sale menu available by name: each opening builds the window, sets the sale code
 * (0 when absent), runs it modally and returns its result.
 */
#include "mailwindows.h"

#include "untMenuVendaGeral.h"
#include "windowopener.h"

void registerMailWindows()
{
    WindowOpener::registerWindow(QStringLiteral("Tmenu_venda_geral"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *) {
                                     Tmenu_venda_geral janela(parent);
                                     janela.iCod_Venda = inputs.value(QStringLiteral("iCod_Venda")).toInt();
                                     return janela.exec();
                                 });
}
