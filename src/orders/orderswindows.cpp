/*
 * Gives WindowOpener one function for each of two window names. When a name is opened, its
 * function builds the window for that one call, copies the named inputs into it, runs it modally
 * and returns the result of exec(); the window is destroyed on return, so a value the caller needs
 * must be copied to the outputs first.
 */
#include "orderswindows.h"

#include "formatfloat.h"
#include "maximize.h"

#include "untObs.h"
#include "untPesquisaProdutos.h"
#include "windowopener.h"

#include <QLabel>
#include <QLineEdit>

void registerOrdersWindows()
{
    WindowOpener::registerWindow(
        QStringLiteral("TfrmPesquisaProdutos"),
        [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
            TfrmPesquisaProdutos w(parent);
            w.iCodMesa = inputs.value(QStringLiteral("iCodMesa")).toInt();
            if (inputs.contains(QStringLiteral("edtGarcom"))) {
                const QVariant g = inputs.value(QStringLiteral("edtGarcom"));
                // A waiter given as a number is shown with three digits, 7 as 007; text is taken
                // as it comes.
                w.edtGarcom->setText(g.typeId() == QMetaType::QString ? g.toString()
                                                                       : FormatFloat(QStringLiteral("000"), g.toInt()));
            }
            if (inputs.contains(QStringLiteral("lbTot"))) {
                w.lbTot->setText(inputs.value(QStringLiteral("lbTot")).toString());
                w.lbTot->show();
            }
            maximizeOnScreen(w);
            const int result = w.exec();
            // The caller may pass no map when it does not want the answer.
            if (outputs)
                outputs->insert(QStringLiteral("bAlterado"), w.bAlterado);
            return result;
        });
    WindowOpener::registerWindow(QStringLiteral("TObsItemBar"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *) {
                                     TObsItemBar w(parent);
                                     w.iCod = inputs.value(QStringLiteral("iCod")).toInt();
                                     w.iSeq = inputs.value(QStringLiteral("iSeq")).toInt();
                                     return w.exec();
                                 });
}
