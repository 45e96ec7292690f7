/*
 * Connects the fiscal windows to the window opener, so that other code can run them by name
 * without including their headers. Each registered function builds its dialog on the stack, copies
 * the named inputs into it, runs it modally and returns the dialog's result. Outputs are copied
 * while the dialog still exists, because it is destroyed when the function returns. The three code
 * lists share one helper for that last step.
 */
#include "fiscalwindows.h"

#include "dbquery.h"
#include "untConsCFOP.h"
#include "untConsCST.h"
#include "untConsNCM.h"
#include "untEditarItemNfe.h"
#include "untJustificativa.h"
#include "untNFE_0002.h"
#include "untOperacoesNFCe.h"
#include "untRelNfce.h"
#include "untValidNf.h"
#include "windowopener.h"

#include <QLineEdit>

namespace {
// Runs a pick list and writes "CODIGO" when the user accepted with the list standing on a row.
// Otherwise the key is left untouched, so a caller can tell a cancelled choice from a chosen code.
// A null outputs is allowed: the list then runs just for its result.
int escolhe(TfrmConsBase &frm, QVariantMap *outputs)
{
    const int result = frm.exec();
    if (outputs && result == QDialog::Accepted && !frm.lista().isEmpty() && !frm.lista().eof())
        (*outputs)[QStringLiteral("CODIGO")] =
            frm.lista().field(QStringLiteral("CODIGO")).asString().trimmed();
    return result;
}
} // namespace

void registerFiscalWindows()
{
    // A consumer note whose PDF went missing is printed again from its XML.
    TValidNf::setGeradorPdf(&TRelNfceBase::gerarPdf);
    WindowOpener::registerWindow(QStringLiteral("TFrmJustificativa"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
                                     TFrmJustificativa frm(parent);
                                     frm.setTitulo(inputs.value(QStringLiteral("Titulo")).toString());
                                     const int result = frm.exec();
                                     // Unlike the code lists, the text is written whatever the
                                     // result was, so the caller has to look at the result or at
                                     // the text itself.
                                     if (outputs) (*outputs)[QStringLiteral("TextoSaida")] = frm.TextoSaida;
                                     return result;
                                 });
    WindowOpener::registerWindow(QStringLiteral("TNFE_0002"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *) {
                                     TNFE_0002 frm(parent);
                                     // An input the caller left out reads as 0 here, since an
                                     // absent map entry converts to 0.
                                     frm.iCod_Venda = inputs.value(QStringLiteral("iCod_Venda")).toInt();
                                     return frm.exec();
                                 });
    WindowOpener::registerWindow(QStringLiteral("TFrmOperacoesNFCe"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *) {
                                     TFrmOperacoesNFCe frm(parent);
                                     frm.iCod_Venda = inputs.value(QStringLiteral("iCod_Venda")).toInt();
                                     return frm.exec();
                                 });
    WindowOpener::registerWindow(QStringLiteral("TEditaItemNFE"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *) {
                                     TEditaItemNFE frm(parent);
                                     frm.iCod_Venda = inputs.value(QStringLiteral("iCod_Venda")).toInt();
                                     // Both inputs must be set before exec, because the editor
                                     // loads its items on its first show. The name may come in any
                                     // case and with spaces around it; the editor trims and
                                     // upper-cases it, then checks it against its own list of
                                     // tables.
                                     frm.TABELA = inputs.value(QStringLiteral("TABELA")).toString();
                                     return frm.exec();
                                 });
    WindowOpener::registerWindow(QStringLiteral("TFConsCodFiscal"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
                                     TFConsCodFiscal frm(parent);
                                     // The list moves to this code on its first show, so it is set
                                     // before exec.
                                     frm.sCodigo = inputs.value(QStringLiteral("sCodigo")).toString();
                                     return escolhe(frm, outputs);
                                 });
    WindowOpener::registerWindow(QStringLiteral("TFCons_acadCST"),
                                 [](QWidget *parent, const QVariantMap &, QVariantMap *outputs) {
                                     TFCons_acadCST frm(parent);
                                     return escolhe(frm, outputs);
                                 });
    WindowOpener::registerWindow(QStringLiteral("TConsulta_NCM"),
                                 [](QWidget *parent, const QVariantMap &inputs, QVariantMap *outputs) {
                                     TConsulta_NCM frm(parent);
                                     // The search box is created by the constructor, so the text
                                     // can be put in only afterwards, and it goes in before exec
                                     // so that the user finds it there.
                                     frm.pesquisa->EditPesquisa->setText(
                                         inputs.value(QStringLiteral("Pesquisa")).toString());
                                     return escolhe(frm, outputs);
                                 });
}
