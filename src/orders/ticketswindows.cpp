/*
 * Makes the production print and the scale reading available by name through WindowOpener, so
 * callers need no header of theirs. Each entry is a function that runs the action from
 * tickets.cpp, copies its result into the outputs map when one was given, and turns it into a
 * dialog code.
 */
#include "ticketswindows.h"

#include "tickets.h"
#include "untGlobais.h"
#include "windowopener.h"

#include <QDialog>

QString ticketsIniPath() { return Globais::ArquivoIni(); }

void registerTicketsWindows()
{
    WindowOpener::registerWindow(QStringLiteral("TfrmImprimirItens"),
                                 [](QWidget *, const QVariantMap &inputs, QVariantMap *outputs) {
                                     // An input left out reads as 0, for which nothing is printed
                                     // and the answer is Rejected.
                                     const int iCodMesa = inputs.value(QStringLiteral("iCodMesa")).toInt();
                                     const int impressos = ImprimirItensProducao(iCodMesa);
                                     if (outputs)
                                         outputs->insert(QStringLiteral("IMPRESSOS"), impressos);
                                     return impressos > 0 ? QDialog::Accepted : QDialog::Rejected;
                                 });
    WindowOpener::registerWindow(
        QStringLiteral("LerBalanca"), [](QWidget *, const QVariantMap &, QVariantMap *outputs) {
            // The INI file is read at each weighing, so changed scale settings count from the next
            // one.
            const TLeituraBalanca r = LerPesoBalanca(ScaleSettings::fromIni(ticketsIniPath()), 1000);
            if (outputs) {
                outputs->insert(QStringLiteral("PESO"), r.rPeso);
                outputs->insert(QStringLiteral("CODIGO"), r.iCodigo);
            }
            return r.iCodigo == 0 ? QDialog::Accepted : QDialog::Rejected;
        });
}
