// Sale recording of the checkout: the F9 frame around the recording of the bill the window shows.
#include "untFinalizarMesa.h"

#include "Lib.h"
#include "checkoutglobais.h"
#include "checkoutvalores.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "untGlobais.h"
#include "untGravarVenda.h"
#include "untVendaPerdida.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kCRLF = QStringLiteral("\r\n");
} // namespace

// Runs in a fixed order: business day, instalment numbers, totals, recording, then drawer and
// print. Each step before the recording can still stop the sale and leave the window open with its
// payments. After GravarVenda succeeds nothing undoes the sale, so later failures only show a
// message.
void TfrmFinalizarMesa::FinalizaVenda()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    // Disabled until F6 finds the bill paid again, after a failure too.
    btnGravaVenda->setEnabled(false);
    const QDateTime agora = appClock().now();
    sHrNow = agora.toString(QStringLiteral("HH:mm"));
    try {
        // The call also fills sHrParam. On a database error nothing has been recorded yet, so the
        // method stops here; a lost connection gets its own wording from TVendaPerdida.
        dDTVenda = TGravacaoVenda::DiaDaVenda(conn, agora, &sHrParam);
    } catch (const EDatabaseError &e) {
        dialogs().error(TConnection::isConnectionLost(e.sqlCode())
                            ? TVendaPerdida::AntesDaConfirmacao(e.message(), e.message())
                            : e.message());
        return;
    }
    Parametro.sTerminal = QStringLiteral("00");

    // Numbers taken from m_proximaParcela keep gaps after a removal: with 1, 2 and 3 entered and 2
    // removed, the remaining 1 and 3 become 1 and 2 here. The grid's current row is put back
    // afterwards, because the loop moves it.
    Parcela.iContParc = 0;
    const int linha = cdsRecTemp.currentRow();
    for (cdsRecTemp.first(); !cdsRecTemp.eof(); cdsRecTemp.next())
        cdsRecTemp.setValue(QStringLiteral("PARCELA"), ++Parcela.iContParc);
    if (linha >= 0) cdsRecTemp.setCurrentRow(linha);

    // ContaDaTela copies the adjustments, the total and the instalments as they stand, so they are
    // worked out again before the recording reads them.
    Totaliza();
    GravarVenda();
    if (bErro) return;

    dialogs().warning(QStringLiteral("Venda Finalizada: ") + kCRLF + QString::number(Venda.iCod_Venda));
    LimpdarEdits();
    accept();
    Globais::bLiberado = true;

    try {
        TauxOtr::AbreGavetaCaixa();
    } catch (const std::exception &e) {
        dialogs().error(QString::fromStdString(e.what()));
    }
    imprimeVenda();
}

void TfrmFinalizarMesa::imprimeVenda()
{
    QString instalada;
    QString menu;
    // The sale is already recorded at this point, so a failure to read the parameters costs only
    // the print step.
    try {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,IMPRESSORA_INSTALADA,MENU_VENDA_GERAL"));
        q.add(QStringLiteral("FROM PARAMETR")).add(QStringLiteral("WHERE CODIGO=1"));
        q.open();
        instalada = q.field(QStringLiteral("IMPRESSORA_INSTALADA")).asString();
        menu = q.field(QStringLiteral("MENU_VENDA_GERAL")).asString();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    if (instalada == QLatin1String("N")) return;
    // Without the menu the direct print of the sale has nothing to print.
    if (menu == QLatin1String("S"))
        WindowOpener::open(QStringLiteral("Tmenu_venda_geral"), this,
                           {{QStringLiteral("iCod_Venda"), CheckoutGlobais::iUltimaVenda}});
}

// Gathers the bill from the window's records, except the commission percentage, which comes from
// its editor. LinhasLidas carries the order lines as first read, so that the recording can tell
// whether the table has changed since.
TContaVenda TfrmFinalizarMesa::ContaDaTela() const
{
    TContaVenda conta;
    conta.iNrMesa = Mesa.iCodMesa;
    conta.rTotalMesa = Mesa.rSubTotal;
    conta.Linhas = LinhasLidas;
    conta.iCodClie = Cliente.iCodClie;
    conta.iVendedor = Mesa.iVendedor;
    conta.Valores = Valores;
    conta.rVlTotGeral = Parcela.rVlTotGeral;
    conta.rComissao = CheckoutValores::valor(edtComissao);
    conta.dDTVenda = dDTVenda;
    TConta::Paga(conta, Pagamentos());
    return conta;
}

void TfrmFinalizarMesa::GravarVenda()
{
    // The outcome comes back in the result, not as an exception handled here: bErro is the inverse
    // of bGravou, and FinalizaVenda tests it to decide whether to go on.
    const TResultadoGravacao r = TGravacaoVenda::Gravar(dtmBrelvin().ConnBrelvin, ContaDaTela());
    iTentativas = r.iTentativas;
    bErro = !r.bGravou;
    if (r.bGravou) {
        Venda.iCod_Venda = r.iCodVenda;
        Receber.iCta_Receber = r.iCtaReceber;
        Caixa.sReg = r.sReg;
        return;
    }
    if (r.bErro)
        dialogs().error(r.sMensagem);
    else
        dialogs().warning(r.sMensagem);
    if (r.bContaMudou) recarregaConta();
}

// The table changed on another workstation: the window shows its bill as it is now, to be paid again.
void TfrmFinalizarMesa::recarregaConta()
{
    // The old bill's entries are cleared before FormShow reads the table again. The customer
    // editor has to be enabled by hand, since ConsultaCliente disables it after a successful
    // lookup.
    LimpdarEdits();
    edtCodClie->setEnabled(true);
    FormShow();
    Totaliza();
}
