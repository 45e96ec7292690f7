#include "fiscalwindows.h"

#include "untJustificativa.h"
#include "windowopener.h"

void registerFiscalWindows()
{
    WindowOpener::registerWindow(QStringLiteral("TFrmJustificativa"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
                                     TFrmJustificativa frm(parent);
                                     frm.setTitulo(inputs.value(QStringLiteral("Titulo")).toString());
                                     const int result = frm.exec();
                                     if (outputs)
                                         (*outputs)[QStringLiteral("TextoSaida")] = frm.TextoSaida;
                                     return result;
                                 });
}
