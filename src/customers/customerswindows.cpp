/*
 * Registers the customer windows with WindowOpener by name, each with a function that opens it.
 * Every opener builds its window on the stack, runs it with exec and, where it has results to
 * give, copies them out before the window is destroyed. registerCustomersWindows must run before
 * the first of these names is asked for.
 */
#include "customerswindows.h"

#include "intMensagemCli.h"
#include "untCadBairro.h"
#include "untCadClientes.h"
#include "untConsCidade.h"
#include "untConsCliente.h"
#include "untConsGarcon.h"
#include "untPendenciaCli.h"
#include "untfrmConsBairro.h"
#include "windowopener.h"

namespace {
// outputs may be null, and it is filled only on acceptance, so a cancelled list leaves the
// caller's map untouched.
template <typename Lista> int abreLista(QWidget *parent, const QVariantMap &, QVariantMap *outputs)
{
    Lista janela(parent);
    const int resultado = janela.exec();
    if (resultado == QDialog::Accepted && outputs) janela.preencheSaida(*outputs);
    return resultado;
}

template <typename Janela> int abreCliente(QWidget *parent, const QVariantMap &inputs, QVariantMap *)
{
    Janela janela(parent);
    janela.sCodCliente = inputs.value(QStringLiteral("sCodCliente")).toString();
    // Set only when given, so the window's own value stays otherwise; sCodCliente above becomes
    // empty text when it is missing.
    if (inputs.contains(QStringLiteral("sFocoAoFechar")))
        janela.sFocoAoFechar = inputs.value(QStringLiteral("sFocoAoFechar")).toString();
    return janela.exec();
}
} // namespace

void registerCustomersWindows()
{
    WindowOpener::registerWindow(QStringLiteral("TfrmConsCliente"), abreLista<TfrmConsCliente>);
    WindowOpener::registerWindow(QStringLiteral("TfrmConsGarcon"), abreLista<TfrmConsGarcon>);
    WindowOpener::registerWindow(QStringLiteral("TfrmConsCidade"), abreLista<TfrmConsCidade>);
    WindowOpener::registerWindow(QStringLiteral("TfrmConsBairro"), abreLista<TfrmConsBairro>);
    WindowOpener::registerWindow(QStringLiteral("TfrmCadBairro"),
                                 [](QWidget *parent, const QVariantMap &, QVariantMap *outputs) {
                                     TfrmCadBairro janela(parent);
                                     const int resultado = janela.exec();
                                     // Tests the saved code and not the dialog's result: a window
                                     // closed without acceptance after a save still hands its code
                                     // back.
                                     if (outputs && janela.iUltimoGravado > 0)
                                         outputs->insert(QStringLiteral("CODIGO"), janela.iUltimoGravado);
                                     return resultado;
                                 });
    WindowOpener::registerWindow(
        QStringLiteral("TfrmCadClientes"),
        [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
            TfrmCadClientes janela(parent);
            // "Cliente.sVerificar" wins over "sVerificar" when both are given; with neither, the
            // text is empty.
            janela.Cliente.sVerificar =
                inputs.value(QStringLiteral("Cliente.sVerificar"), inputs.value(QStringLiteral("sVerificar")))
                    .toString();
            const int resultado = janela.exec();
            if (outputs && janela.iUltimoGravado > 0)
                outputs->insert(QStringLiteral("CODIGO"), janela.iUltimoGravado);
            return resultado;
        });
    WindowOpener::registerWindow(QStringLiteral("TMensagem_Cliente"), abreCliente<TMensagem_Cliente>);
    WindowOpener::registerWindow(QStringLiteral("TPendencia_cliente2"), abreCliente<TPendencia_cliente2>);
}
