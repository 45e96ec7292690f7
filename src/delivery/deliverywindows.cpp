/*
 * Registers a handler that builds the delivery board on the stack, so each opening gets a new
 * window that is destroyed when exec returns.
 */
#include "deliverywindows.h"

#include "maximize.h"
#include "untEntregas.h"
#include "windowopener.h"

void registerDeliveryWindows()
{
    WindowOpener::registerWindow(QStringLiteral("TfrmEntregas"),
                                 [](QWidget *parent, const QVariantMap &, QVariantMap *) {
                                     TfrmEntregas janela(parent);
                                     maximizeOnScreen(janela);
                                     return janela.exec();
                                 });
}
