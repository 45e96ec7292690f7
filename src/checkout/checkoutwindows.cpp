/*
 * Gives the window opener one handler for each window name. A handler builds its dialog on the
 * stack, copies the named inputs into it, runs it with exec() and returns that result. Inputs and
 * outputs travel as maps keyed by text, so both sides must spell a key alike.
 */
#include "checkoutwindows.h"

#include "Lib.h"
#include "untEmite_CUPOM_PARCELAS.h"
#include "untFinalizarMesa.h"
#include "untImpressorasFD.h"
#include "windowopener.h"

#include <QLabel>
#include <QLineEdit>

void registerCheckoutWindows()
{
    WindowOpener::registerWindow(
        QStringLiteral("TfrmFinalizarMesa"), [](QWidget *parent, const QVariantMap &inputs, QVariantMap *) {
            TfrmFinalizarMesa janela(parent);
            // A key the caller did not send yields an invalid QVariant, which toInt() turns into
            // 0.
            janela.iNrMesa = inputs.value(QStringLiteral("iNrMesa")).toInt();
            janela.iGarcoComissao = inputs.value(QStringLiteral("iGarcoComissao")).toInt();
            // An editor is written only when its key was sent; otherwise it keeps the text the
            // window's constructor left in it.
            if (inputs.contains(QStringLiteral("edtComissao")))
                janela.edtComissao->setText(
                    TValidStr::FormatTot(inputs.value(QStringLiteral("edtComissao")).toDouble()));
            if (inputs.contains(QStringLiteral("edtCodClie")))
                janela.edtCodClie->setText(inputs.value(QStringLiteral("edtCodClie")).toString());
            if (inputs.contains(QStringLiteral("lblNomeCliente")))
                janela.lblNomeCliente->setText(inputs.value(QStringLiteral("lblNomeCliente")).toString());
            return janela.exec();
        });
    WindowOpener::registerWindow(
        QStringLiteral("TImpressorasFD"), [](QWidget *parent, const QVariantMap &, QVariantMap *outputs) {
            TImpressorasFD janela(parent);
            const int resultado = janela.exec();
            // Read while the dialog still exists and whatever its result was; a null map means the
            // caller wants no outputs.
            if (outputs) outputs->insert(QStringLiteral("Edit_impressora"), janela.Edit_impressora->text());
            return resultado;
        });
    WindowOpener::registerWindow(QStringLiteral("TEmite_CUPOM_PARCELAS"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
                                     TEmite_CUPOM_PARCELAS janela(parent);
                                     janela.iCod_Venda = inputs.value(QStringLiteral("iCod_Venda")).toInt();
                                     const int resultado = janela.exec();
                                     if (outputs)
                                         outputs->insert(QStringLiteral("Impresso"), janela.bImpresso);
                                     return resultado;
                                 });
}
