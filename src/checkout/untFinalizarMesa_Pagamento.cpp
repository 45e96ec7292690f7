// Payment entry of the checkout: the customer and its credit checks, the payment types, the manager's release
// and the instalments.
#include "untFinalizarMesa.h"

#include "Lib.h"
#include "checkoutvalores.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "tcolor.h"
#include "untGlobais.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using CheckoutValores::kZero;

// ---- Customer

void TfrmFinalizarMesa::edtCodClieKeyPress(int key)
{
    // The code is parsed before the key is looked at, so even Esc leaves Cliente.iCodClie matching
    // the text. Text that is not an integer, such as "abc" or an empty editor, becomes -1, which
    // is refused below as an unknown customer.
    bool ok = false;
    const int codigo = edtCodClie->text().trimmed().toInt(&ok);
    Cliente.iCodClie = ok ? codigo : -1;
    if (key == Qt::Key_Escape) {
        edtTaxaPorce->setFocus();
        return;
    }
    if (Cliente.iCodClie == -1) {
        dialogs().warning(QStringLiteral("Cliente não cadastrado"));
        lblNomeCliente->clear();
        edtCodClie->setFocus();
        return;
    }
    ConsultaCliente();
}

// Looks up Cliente.iCodClie, fills in the name and delivery fee, and shows the customer's warnings
// before moving on to the service charge. An unknown customer or a database error in the first
// block returns early with the editor still enabled, so another code can be typed.
void TfrmFinalizarMesa::ConsultaCliente()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    QString tipoMensagem;
    bool mostraParcelas = false;
    try {
        const std::optional<TClienteConta> cliente = TConta::LeCliente(conn, Cliente.iCodClie);
        // The fee is set before the customer is checked, so an unknown code does not keep the
        // previous customer's fee: it is worked out again with a district rate of 0.0.
        edtVlrEntrega->setText(
            TValidStr::FormatTot(TConta::TaxaEntrega(iNrMesa, cliente ? cliente->rTaxaBairro : 0.0)));
        if (!cliente) {
            dialogs().warning(QStringLiteral("Cliente não cadastrado"));
            edtCodClie->setFocus();
            return;
        }
        lblNomeCliente->setText(cliente->sNome);
        tipoMensagem = cliente->sTipoMensagem;
        // The fee just set may change the total, so the sale cannot be recorded until the payments
        // are found to cover the bill again.
        btnGravaVenda->setEnabled(false);

        // An empty text means there is nothing to warn about. The warning does not end the lookup:
        // the customer stays selected, and the check on the payment type comes later in
        // DbgMoedaKeyPress.
        if (const QString aviso = TConta::BloqueiaSeAtrasado(conn, Cliente.iCodClie, appClock().today());
            !aviso.isEmpty())
            dialogs().warning(aviso);
        mostraParcelas = TConta::MostraParcelasCliente(conn);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        edtCodClie->setFocus();
        return;
    }

    const QString codigo = QString::number(Cliente.iCodClie);
    if (tipoMensagem == QLatin1String("A") || tipoMensagem == QLatin1String("B"))
        WindowOpener::open(QStringLiteral("TMensagem_Cliente"), this,
                           {{QStringLiteral("sCodCliente"), codigo},
                            {QStringLiteral("sFocoAoFechar"), QStringLiteral("edtTaxaPorce")}});
    if (mostraParcelas) {
        // Starts at 0 so that a failed query, once its message is shown, simply skips the window
        // of pending amounts and the lookup still finishes.
        double pendente = 0;
        try {
            pendente = TConta::Pendente(conn, Cliente.iCodClie);
        } catch (const EAValidacException &e) {
            dialogs().error(e.message());
        } catch (const EDatabaseError &e) {
            dialogs().error(e.message());
        }
        if (pendente > 0)
            WindowOpener::open(QStringLiteral("TPendencia_cliente2"), this,
                               {{QStringLiteral("sCodCliente"), codigo},
                                {QStringLiteral("sFocoAoFechar"), QStringLiteral("edtCodClie")}});
    }
    // Focus moves first, because Qt passes the focus on by itself when the widget holding it is
    // disabled, and it could land on another control.
    edtTaxaPorce->setFocus();
    edtCodClie->setEnabled(false);
}

// ---- Payment types

void TfrmFinalizarMesa::abreMoedas(int codigo)
{
    // A negative code lists every payment type in code order; zero or above narrows the grid to
    // that one type. Database errors are left to the callers, which catch them.
    qryMoedas.close();
    qryMoedas.clearSql();
    qryMoedas.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME,PAGAMENTO,TPMOEDA_SPED"));
    qryMoedas.add(QStringLiteral("FROM TPMOEDAS"));
    if (codigo >= 0) {
        qryMoedas.add(QStringLiteral("WHERE CODIGO=:CODIG"));
        qryMoedas.setParam(QStringLiteral("CODIG"), codigo);
    } else {
        qryMoedas.add(QStringLiteral("ORDER BY CODIGO"));
    }
    qryMoedas.open();
    qryMoedas.setDisplayFormat(QStringLiteral("CODIGO"), QStringLiteral("00000"));
    // Columns 2 and 3 are PAGAMENTO and TPMOEDA_SPED. They stay in the query because
    // moedaEscolhida reads them, so changing the order of the SELECT means changing these indexes
    // too.
    DbgMoeda->setColumnHidden(2, true);
    DbgMoeda->setColumnHidden(3, true);
    // moedaAtual and moedaCampo read the current row, so the first row is selected at once. An
    // empty result has no row to select.
    if (!qryMoedas.isEmpty()) DbgMoeda->setCurrentIndex(qryMoedas.index(0, 0));
}

QString TfrmFinalizarMesa::moedaCampo(const QString &campo) const
{
    // With the query closed or no row selected the answer is an empty text, so callers need no
    // check of their own.
    if (!qryMoedas.active() || qryMoedas.currentRow() < 0) return QString();
    return qryMoedas.field(campo).asString();
}

TMoedaConta TfrmFinalizarMesa::moedaEscolhida() const
{
    return {moedaAtual(), moedaCampo(QStringLiteral("PAGAMENTO")),
            moedaCampo(QStringLiteral("TPMOEDA_SPED"))};
}

int TfrmFinalizarMesa::moedaAtual() const
{
    // 0 stands for no type chosen, when the query is closed or has no current row.
    if (!qryMoedas.active() || qryMoedas.currentRow() < 0) return 0;
    return qryMoedas.field(QStringLiteral("CODIGO")).asInteger();
}

void TfrmFinalizarMesa::DbgMoedaEnter()
{
    // The list is loaded again on each entry because edtValorParcelaKeyPress narrows it to the
    // type being paid. The receipt number is cleared too, so that it does not carry over to the
    // next payment.
    try {
        abreMoedas(-1);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    Moeda.iMoeda = moedaAtual();
    EdtDcto->clear();
}

void TfrmFinalizarMesa::DbgMoedaExit()
{
    // iMoedaTempo keeps the type that was selected when the grid was left; edtValorParcelaKeyPress
    // hands it to RecusaValor together with the type of an instalment already entered.
    Moeda.iMoeda = moedaAtual();
    Moeda.iMoedaTempo = Moeda.iMoeda;
}

void TfrmFinalizarMesa::DbgMoedaKeyPress(int key)
{
    // Esc goes back to the bill's split and drops every instalment entered so far, since the
    // adjustments reached from there can change the total they were paying.
    if (key == Qt::Key_Escape) {
        edtDividir->setFocus();
        DbgMoeda->setEnabled(false);
        if (!cdsRecTemp.isEmpty()) apagaParcelas();
        edtCodClie->setEnabled(false);
        return;
    }
    if (qryMoedas.isEmpty()) return;
    Moeda.iMoeda = moedaAtual();
    const TMoedaConta moeda = moedaEscolhida();
    TRecusaConta recusa;
    try {
        // The answer leads one of three ways: a refusal that a manager can release opens the
        // password box, another refusal returns to the grid, and an accepted type opens the
        // receipt number or the amount. Its warnings are shown in all three cases.
        recusa = TConta::EscolheMoeda(dtmBrelvin().ConnBrelvin, Cliente.iCodClie, moeda);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    for (const QString &aviso : std::as_const(recusa.Avisos))
        dialogs().warning(aviso);
    if (recusa.bRecusada && recusa.Campo == TRecusaConta::TCampo::Senha) {
        // The box is enabled before its editor asks for focus, because a disabled widget cannot
        // take it. Amount, recording and grid stay locked meanwhile, and EdtSenhaKeyPress is what
        // reopens the grid or the amount.
        GroupBoxSenha->setEnabled(true);
        GroupBoxSenha->show();
        EdtSenha->setText(QStringLiteral("0000"));
        EdtSenha->setFocus();
        EdtSenha->selectAll();
        Globais::bLiberado = false;
        edtValorParcela->setEnabled(false);
        btnGravaVenda->setEnabled(false);
        DbgMoeda->setEnabled(false);
    } else if (recusa.bRecusada) {
        Globais::bLiberado = false;
        DbgMoeda->setFocus();
    } else {
        edtValorParcela->setEnabled(true);
        // A card payment carries its receipt number, which the fiscal note of the sale requires.
        if (moeda.cartao()) {
            EdtDcto->setEnabled(true);
            EdtDcto->setFocus();
        } else {
            EdtDcto->setEnabled(false);
            edtValorParcela->setFocus();
        }
    }
}

// ---- Manager's release of a blocked customer

void TfrmFinalizarMesa::EdtSenhaKeyPress(int key)
{
    // The text is copied before the box is overwritten; the check further down works on this copy.
    const QString senha = EdtSenha->text();
    // What was typed does not stay in the box.
    EdtSenha->setText(QStringLiteral("0000"));
    // Shared way out for Esc, an empty password and a refused one. The grid is enabled and focused
    // before the box is hidden, so the focus does not fall on some other control.
    const auto voltaGrade = [this] {
        DbgMoeda->setEnabled(true);
        DbgMoeda->setFocus();
        GroupBoxSenha->setEnabled(false);
        GroupBoxSenha->hide();
    };
    if (key == Qt::Key_Escape) {
        voltaGrade();
        return;
    }
    if (senha.isEmpty()) {
        voltaGrade();
        Globais::bLiberado = false;
        return;
    }
    // A database error leaves this false, so a check that could not be made counts as a refusal
    // and never releases the customer.
    bool liberou = false;
    try {
        liberou = TConta::SenhaGerente(dtmBrelvin().ConnBrelvin, senha);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    if (!liberou) {
        dialogs().warning(QStringLiteral("SENHA Invalida"));
        edtValorParcela->setEnabled(false);
        Globais::bLiberado = false;
        voltaGrade();
        return;
    }
    // From here the path is the same as for a type accepted in DbgMoedaKeyPress: a card asks for
    // its receipt number first, other types go straight to the amount.
    Globais::bLiberado = true;
    edtValorParcela->setEnabled(true);
    if (moedaEscolhida().cartao()) {
        EdtDcto->setEnabled(true);
        EdtDcto->setFocus();
    } else {
        edtValorParcela->setFocus();
    }
    GroupBoxSenha->setEnabled(false);
    GroupBoxSenha->hide();
}

void TfrmFinalizarMesa::EdtDctoExit()
{
    // Going back to the types, by Esc or by a click, is choosing again, not leaving the number out.
    if (m_saindoDcto || QApplication::focusWidget() == DbgMoeda) return;
    if (const QString aviso = TConta::RecusaComprovante(moedaEscolhida(), EdtDcto->text());
        !aviso.isEmpty()) {
        dialogs().warning(aviso);
        // The focus is still on its way to the next control: take it back once it got there.
        QTimer::singleShot(0, this, [this] {
            EdtDcto->setEnabled(true);
            EdtDcto->setFocus();
        });
    }
}

// ---- Amount and instalments

void TfrmFinalizarMesa::atualizaVlrPago()
{
    dbeVlrPago->setText(FormatFloat(QStringLiteral(",##0.00"), VlrPago()));
}

void TfrmFinalizarMesa::pintaTroco(const QString &rotulo, int cor)
{
    lblTroco->setText(rotulo);
    // Both colour roles are set because a label draws its text with WindowText and a line edit
    // with Text.
    for (QWidget *w : {static_cast<QWidget *>(lblTroco), static_cast<QWidget *>(edtTroco)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, fromTColor(cor));
        p.setColor(QPalette::Text, fromTColor(cor));
        w->setPalette(p);
    }
}

// What the payments leave, worked out from the instalments and the bill as they are now: what is still due
// in red, the change in green, nothing in black. Payments that cover more than the bill without their last
// one show that excess in red: the sale cannot be recorded until one is removed.
void TfrmFinalizarMesa::mostraSaldo()
{
    const TSaldoConta saldo = TConta::Saldo(Pagamentos(), Parcela.rVlTotGeral);
    switch (saldo.Tipo) {
    case TSaldoConta::TTipo::Restante:
        pintaTroco(QStringLiteral("Vlr.Restante:"), TColors::clRed);
        break;
    case TSaldoConta::TTipo::Excesso:
        pintaTroco(QStringLiteral("Vlr. Troco:"), TColors::clRed);
        break;
    case TSaldoConta::TTipo::Troco:
        pintaTroco(QStringLiteral("Vlr. Troco:"), TColors::clGreen);
        break;
    case TSaldoConta::TTipo::Quitada:
        pintaTroco(QStringLiteral("Vlr. Troco:"), TColors::clBlack);
        edtTroco->setText(kZero);
        // A settled bill shows the fixed zero, so it skips the line after the switch that writes
        // the balance's value.
        return;
    }
    edtTroco->setText(TValidStr::FormatTot(saldo.rValor));
}

void TfrmFinalizarMesa::mostraRotulosParcelas(bool visivel)
{
    Label_F4->setVisible(visivel);
    Label_F5->setVisible(visivel);
}

void TfrmFinalizarMesa::apagaParcelas()
{
    // The rows go first, since the amount paid and the balance are both worked out from the
    // instalments that remain.
    cdsRecTemp.emptyTable();
    mostraRotulosParcelas(false);
    atualizaVlrPago();
    mostraSaldo();
}

void TfrmFinalizarMesa::edtValorParcelaEnter()
{
    // A service charge not confirmed by leaving its editor is replaced with the last confirmed
    // one. This has to come before Totaliza, so that the amount offered below rests on the total
    // with that charge.
    edtTaxaValor->setText(rPegataxa);
    Totaliza();
    edtValorParcela->setText(kZero);
    edtTroco->setText(kZero);
    // The amount still to be received is offered as the default; when it is 0 the editor keeps the
    // zero set above.
    if (const double aReceber = TConta::AReceber(Pagamentos(), Parcela.rVlTotGeral); aReceber != 0)
        edtValorParcela->setText(TValidStr::FormatTot(aReceber));
    mostraSaldo();
}

void TfrmFinalizarMesa::edtValorParcelaExit()
{
    // Both sums are rounded to 2 places, which is what makes an exact comparison of doubles usable
    // here. The check for an empty list keeps a bill of 0.00 without payments from counting as
    // paid.
    if (!cdsRecTemp.isEmpty() && VlrPago() == VlrTotal()) {
        edtValorParcela->setText(kZero);
        mostraSaldo();
    }
}

void TfrmFinalizarMesa::edtValorParcelaKeyPress(int key)
{
    sRecParcialTotal = QStringLiteral("total");
    if (key == Qt::Key_Escape) {
        DbgMoeda->setEnabled(true);
        DbgMoeda->setFocus();
        edtValorParcela->setEnabled(false);
        EdtDcto->setEnabled(false);
        return;
    }
    // What the amount cannot hold is refused as it is, never cut to fit.
    const QString naoCabe = CheckoutValores::motivoRecusa(edtValorParcela);
    if (!naoCabe.isEmpty()) {
        dialogs().warning(naoCabe);
        edtValorParcela->setFocus();
        return;
    }
    const double valorDigitado = CheckoutValores::valor(edtValorParcela);
    // The second argument is the type of the instalment on the current row, or none for the first
    // payment. The third is the type held since the grid was last left.
    const TRecusaConta recusaValor = TConta::RecusaValor(
        valorDigitado,
        cdsRecTemp.isEmpty() ? std::nullopt
                             : std::optional<int>(cdsRecTemp.field(QStringLiteral("MOEDA")).asInteger()),
        Moeda.iMoedaTempo);
    if (recusaValor.bRecusada) {
        for (const QString &aviso : recusaValor.Avisos)
            dialogs().warning(aviso);
        edtValorParcela->setFocus();
        return;
    }

    TRecusaConta recusa;
    TMoedaConta moeda;
    try {
        // Reads the chosen type again, so the checks below use its present PAGAMENTO and
        // TPMOEDA_SPED. The code is then set from Moeda.iMoeda, because moedaEscolhida would give
        // 0 if the row were no longer there.
        abreMoedas(Moeda.iMoeda);
        moeda = moedaEscolhida();
        moeda.iCodigo = Moeda.iMoeda;
        recusa = TConta::ConferePagamento(dtmBrelvin().ConnBrelvin, Pagamentos(), moeda, valorDigitado,
                                          EdtDcto->text(), Cliente.iCodClie, &Moeda.rVlrValeTrocoTemp);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        edtValorParcela->setFocus();
        return;
    }
    if (recusa.bRecusada) {
        for (const QString &aviso : std::as_const(recusa.Avisos))
            dialogs().warning(aviso);
        if (!recusa.sInformacao.isEmpty()) dialogs().information(recusa.sInformacao);
        // The refusal names the field to correct, with the amount as the default. That field may
        // have been disabled earlier, as the customer is after its lookup, so it is enabled before
        // it gets the focus.
        QLineEdit *campo = recusa.Campo == TRecusaConta::TCampo::Cliente       ? edtCodClie
                           : recusa.Campo == TRecusaConta::TCampo::Comprovante ? EdtDcto
                                                                               : edtValorParcela;
        campo->setEnabled(true);
        campo->setFocus();
        return;
    }

    // The instalment takes its customer from the editor's text, and the text must be an integer.
    // This is checked before the record is added, so a bad code leaves the instalments untouched.
    bool clienteOk = false;
    const int clienteParcela = edtCodClie->text().toInt(&clienteOk);
    if (!clienteOk) {
        dialogs().error(QStringLiteral("'%1' não é um valor inteiro válido").arg(edtCodClie->text()));
        return;
    }
    // The instalment takes what was handed over; repartePagamentos then keeps the change out of it.
    const TPagamentoConta novo =
        TConta::NovoPagamento(++m_proximaParcela, moeda, valorDigitado, EdtDcto->text(), clienteParcela);
    // The values follow the column order PARCELA, DT_VENCTO, MOEDA, VALOR, DOCTO, CLIENTE, STATUS,
    // RECEBIDO and must change together with it. The due date is today, and rRecebido has to hold
    // a value because it is dereferenced.
    cdsRecTemp.appendRecord({novo.Parcela.iParcela, appClock().today(), novo.Parcela.iMoeda,
                             novo.Parcela.rValor, novo.Parcela.sDocto, novo.Parcela.iCliente,
                             novo.Parcela.sStatus, *novo.rRecebido});
    dbgParcela->setCurrentIndex(dbgParcela->model()->index(cdsRecTemp.currentRow(), 0));

    btnParcial->setEnabled(true);
    dbgParcela->setEnabled(false);
    mostraRotulosParcelas(true);
    // This has to run before the paid amount is compared with the total. With a bill of 50.00 and
    // 60.00 handed over, VALOR is first 60.00; once the change is kept out it is 50.00 with
    // RECEBIDO 60.00, so the payment is not taken for an excess and stays.
    atualizaTotais();
    // A payment on a bill already covered would be change only: it is not kept.
    if (VlrPago() > VlrTotal()) {
        // The newest payment is the last row, so this removes just that one. The totals are then
        // worked out again, because the change may once more come from the payment before it.
        cdsRecTemp.last();
        cdsRecTemp.deleteCurrent();
        atualizaTotais();
    }

    const double pago = VlrPago();
    const double total = VlrTotal();
    // With 30.00 paid of 50.00 the focus returns to the grid for another payment. When the sums
    // are equal the sale can be recorded. A bill of 0.00 with no instalment left does not enable
    // the button.
    if (pago < total) {
        DbgMoeda->setEnabled(true);
        DbgMoeda->setFocus();
        edtCodClie->setEnabled(false);
    } else if (pago == total && !cdsRecTemp.isEmpty()) {
        btnGravaVenda->setEnabled(true);
        btnGravaVenda->setFocus();
    }
}

void TfrmFinalizarMesa::dbgParcelaDblClick()
{
    escondeSenha();
    if (cdsRecTemp.isEmpty() || cdsRecTemp.currentRow() < 0) return;
    cdsRecTemp.deleteCurrent();
    // The payments may no longer cover the bill, so recording is closed off here. Only a later
    // payment that brings the sum back to the total opens it again in edtValorParcelaKeyPress.
    btnGravaVenda->setEnabled(false);
    edtCodClie->setEnabled(false);
    // Removing the last instalment starts the payment over: the editors are cleared, the total is
    // worked out again without them and the grid is ready for a new type.
    if (cdsRecTemp.isEmpty()) {
        edtValorParcela->setText(kZero);
        LimpdarEdits();
        // The service charge last confirmed is cleared too, or the next payment would bring it back.
        rPegataxa = kZero;
        Totaliza();
        DbgMoeda->setEnabled(true);
        DbgMoeda->setFocus();
        // The label goes back to the table's own subtotal, read from Mesa rather than from the
        // total with adjustments.
        LbTotGeral->setText(FormatFloat(QStringLiteral("R$ ###,###,#0.00"), Mesa.rSubTotal));
        mostraRotulosParcelas(false);
    } else {
        // Another payment may now be the last, from which the change comes.
        atualizaTotais();
    }
    // Runs for both branches, so the amount paid and the balance match the remaining rows whether
    // or not any are left.
    atualizaVlrPago();
    mostraSaldo();
}
