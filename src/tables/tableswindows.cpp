/*
 * Makes the operation dialog available to callers that know it by the name "TfrmOperacoes" alone.
 * Each opening builds a dialog on the stack, pours the caller's named inputs into its fields and
 * controls, runs it modally and hands back its result code.
 */
#include "tableswindows.h"

#include "untOperacoes.h"
#include "windowopener.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
void aplicar(TfrmOperacoes &dlg, const QVariantMap &inputs)
{
    // The inputs go in before exec(), so the dialog's show handler already finds its command and
    // visible controls when it places the focus. A key that matches no branch is ignored without a
    // message.
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("bEntrega")) {
            dlg.bEntrega = it.value().toBool();
        } else if (key == QLatin1String("Operacao")) {
            dlg.Operacao = it.value().toInt();
        } else if (key == QLatin1String("FOperacao")) {
            dlg.FOperacao = it.value().toInt();
        } else if (key == QLatin1String("sStatus")) {
            dlg.sStatus = it.value().toString();
        } else if (key.endsWith(QLatin1String(".Visible"))) {
            // ".Visible" is 8 characters long, so "CheckReserva.Visible" leaves "CheckReserva" to
            // look up.
            if (auto *w = dlg.findChild<QWidget *>(key.chopped(8)))
                w->setVisible(it.value().toBool());
        } else if (auto *check = dlg.findChild<QCheckBox *>(key)) {
            check->setChecked(it.value().toBool());
        } else if (auto *edit = dlg.findChild<QLineEdit *>(key)) {
            edit->setText(it.value().toString());
        } else if (auto *label = dlg.findChild<QLabel *>(key)) {
            label->setText(it.value().toString());
        } else if (auto *memo = dlg.findChild<QPlainTextEdit *>(key)) {
            memo->setPlainText(it.value().toString());
        }
    }
}
} // namespace

void registerTablesWindows()
{
    WindowOpener::registerWindow(QStringLiteral("TfrmOperacoes"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
                                     TfrmOperacoes dlg(parent);
                                     aplicar(dlg, inputs);
                                     const int result = dlg.exec();
                                     // Rejected alone does not tell a cancel from a number already
                                     // opened elsewhere; this flag does.
                                     if (outputs)
                                         outputs->insert(QStringLiteral("bJaAberta"), dlg.bJaAberta);
                                     return result;
                                 });
}
