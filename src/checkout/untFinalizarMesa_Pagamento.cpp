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

void TfrmFinalizarMesa::ConsultaCliente()
{
    QString tipoMensagem;
    bool mostraParcelas = false;
    try {
        TQuery &q = dtmBrelvin().qryExec;
        q.close();
        q.clearSql();
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("C.CODIGO,C.NOME,C.TIPO_MENSAGEM_VISUAL,C.TIPO_ATIV,"))
            .add(QStringLiteral("T.CODIGO AS CODBAIRRO,T.DESCRICAO,T.VALOR_TAXA,TIPO_CLIENTE"))
            .add(QStringLiteral("FROM ACADCLIE C"))
            .add(QStringLiteral("LEFT JOIN ACADATIV T ON T.CODIGO = C.TIPO_ATIV"))
            .add(QStringLiteral("WHERE C.CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), Cliente.iCodClie);
        q.open();
        if (iNrMesa <= 898)
            edtVlrEntrega->setText(kZero);
        else
            edtVlrEntrega->setText(
                TValidStr::FormatTot(q.isEmpty() ? 0.0 : q.field(QStringLiteral("VALOR_TAXA")).asFloat()));
        if (q.isEmpty()) {
            dialogs().warning(QStringLiteral("Cliente não cadastrado"));
            edtCodClie->setFocus();
            return;
        }
        lblNomeCliente->setText(q.field(QStringLiteral("NOME")).asString());
        tipoMensagem = q.field(QStringLiteral("TIPO_MENSAGEM_VISUAL")).asString();
        btnGravaVenda->setEnabled(false);

        if (Cliente.iCodClie != 1) verificaAtraso();

        TQuery p(dtmBrelvin().ConnBrelvin);
        p.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("MOSTRA_PARCELAS_CLIENTE"))
            .add(QStringLiteral("FROM PARAMETR"))
            .add(QStringLiteral("WHERE CODIGO=1"));
        p.open();
        mostraParcelas = p.field(QStringLiteral("MOSTRA_PARCELAS_CLIENTE")).asString() == QLatin1String("S");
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
        double pendente = 0;
        try {
            // The interest routine stores each instalment's charge: its writes are this unit's to commit.
            TTransaction tr(dtmBrelvin().ConnBrelvin);
            pendente = TauxNumero::CalculaJurosReceberClie(Cliente.iCodClie, Cliente.iCodClie);
            tr.commit();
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
    edtTaxaPorce->setFocus();
    edtCodClie->setEnabled(false);
}

// A customer with an open instalment overdue by more than the company's days is blocked ("R").
void TfrmFinalizarMesa::verificaAtraso()
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    TQuery q(conn);
    q.add(QStringLiteral("Select DT_VENCTO From PARCRECE"))
        .add(QStringLiteral("Where CLIENTE=:CLIENT"))
        .add(QStringLiteral("And STATUS=:STATU"))
        .add(QStringLiteral("Order By DT_VENCTO"));
    q.setParam(QStringLiteral("CLIENT"), Cliente.iCodClie);
    q.setParam(QStringLiteral("STATU"), QStringLiteral("ABERTA"));
    q.open();
    const QDate hoje = appClock().today();
    int diasBloqueio = -1;
    for (q.first(); !q.eof(); q.next()) {
        const QDate vencto = q.field(QStringLiteral("DT_VENCTO")).asDate();
        if (!vencto.isValid() || vencto >= hoje) continue;
        if (diasBloqueio < 0) {
            TQuery p(conn);
            p.add(QStringLiteral("SELECT"))
                .add(QStringLiteral("DIAS_BLOQUEIO"))
                .add(QStringLiteral("FROM PARAMETR"))
                .add(QStringLiteral("WHERE CODIGO=1"));
            p.open();
            diasBloqueio = p.field(QStringLiteral("DIAS_BLOQUEIO")).asInteger();
        }
        if (vencto.daysTo(hoje) <= diasBloqueio) continue;
        try {
            conn.startTransactionIfNone();
            TQuery u(conn);
            u.add(QStringLiteral("UPDATE ACADCLIE SET"))
                .add(QStringLiteral("CONCEITO=:CONCEIT"))
                .add(QStringLiteral("WHERE CODIGO=:CODIG"));
            u.setParam(QStringLiteral("CONCEIT"), QStringLiteral("R"));
            u.setParam(QStringLiteral("CODIG"), Cliente.iCodClie);
            u.execSql();
            conn.commit();
        } catch (const EDatabaseError &) {
            try {
                conn.rollbackIfOpen();
            } catch (const EDatabaseError &) {
                // The rollback of a lost connection has nothing left to undo.
            }
            dialogs().warning(QStringLiteral("Erro(015) ao ATUALIZAR CLIENTE"));
        }
        // The oldest instalment decides; the block is written once.
        return;
    }
}

// ---- Payment types

void TfrmFinalizarMesa::abreMoedas(int codigo)
{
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
    DbgMoeda->setColumnHidden(2, true);
    DbgMoeda->setColumnHidden(3, true);
    if (!qryMoedas.isEmpty()) DbgMoeda->setCurrentIndex(qryMoedas.index(0, 0));
}

QString TfrmFinalizarMesa::moedaCampo(const QString &campo) const
{
    if (!qryMoedas.active() || qryMoedas.currentRow() < 0) return QString();
    return qryMoedas.field(campo).asString();
}

// Credit and debit cards, and the codes above 1000 that the company gives its card brands.
bool TfrmFinalizarMesa::tipoCartao() const
{
    const QString sped = moedaCampo(QStringLiteral("TPMOEDA_SPED"));
    return moedaAtual() > 1000 || sped == QLatin1String("CC") || sped == QLatin1String("CD");
}

int TfrmFinalizarMesa::moedaAtual() const
{
    if (!qryMoedas.active() || qryMoedas.currentRow() < 0) return 0;
    return qryMoedas.field(QStringLiteral("CODIGO")).asInteger();
}

void TfrmFinalizarMesa::DbgMoedaEnter()
{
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
    Moeda.iMoeda = moedaAtual();
    Moeda.iMoedaTempo = Moeda.iMoeda;
}

void TfrmFinalizarMesa::DbgMoedaKeyPress(int key)
{
    if (key == Qt::Key_Escape) {
        edtDividir->setFocus();
        DbgMoeda->setEnabled(false);
        if (!cdsRecTemp.isEmpty()) apagaParcelas();
        edtCodClie->setEnabled(false);
        return;
    }
    if (qryMoedas.isEmpty()) return;
    Moeda.iMoeda = moedaAtual();
    QString conceito;
    try {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("CODIGO,CONCEITO"))
            .add(QStringLiteral("FROM ACADCLIE"))
            .add(QStringLiteral("WHERE CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), Cliente.iCodClie);
        q.open();
        conceito = q.field(QStringLiteral("CONCEITO")).asString();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    const bool aVista = moedaCampo(QStringLiteral("PAGAMENTO")) == QLatin1String("P");
    if (conceito == QLatin1String("R") && !aVista) {
        dialogs().warning(
            QStringLiteral("Cliente Bloqueado - Precisa da Senha do Gerente p/ Liberar a Venda"));
        GroupBoxSenha->setEnabled(true);
        GroupBoxSenha->show();
        EdtSenha->setText(QStringLiteral("0000"));
        EdtSenha->setFocus();
        EdtSenha->selectAll();
        Globais::bLiberado = false;
        edtValorParcela->setEnabled(false);
        btnGravaVenda->setEnabled(false);
        DbgMoeda->setEnabled(false);
    } else if (!aVista && Cliente.iCodClie == 1) {
        dialogs().warning(QStringLiteral("Moeda invalido P/ Consumidor"));
        Globais::bLiberado = false;
        DbgMoeda->setFocus();
    } else {
        edtValorParcela->setEnabled(true);
        // A card payment carries its receipt number, which the fiscal note of the sale requires.
        if (tipoCartao()) {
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
    const QString senha = EdtSenha->text();
    // What was typed does not stay in the box.
    EdtSenha->setText(QStringLiteral("0000"));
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
    QString encontrada;
    bool achou = false;
    try {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("CODIGO,NOME,TIPO_VENDEDOR,SENHA"))
            .add(QStringLiteral("FROM ACADVEND"))
            .add(QStringLiteral("WHERE TIPO_VENDEDOR=:TIPO_VENDEDOR AND SENHA=:SENHA"));
        q.setParam(QStringLiteral("TIPO_VENDEDOR"), QStringLiteral("G"));
        q.setParam(QStringLiteral("SENHA"), senha);
        q.open();
        achou = !q.isEmpty();
        encontrada = q.field(QStringLiteral("SENHA")).asString();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    if (!achou || encontrada != senha) {
        dialogs().warning(QStringLiteral("SENHA Invalida"));
        edtValorParcela->setEnabled(false);
        Globais::bLiberado = false;
        voltaGrade();
        return;
    }
    Globais::bLiberado = true;
    edtValorParcela->setEnabled(true);
    if (tipoCartao()) {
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
    if (EdtDcto->text().trimmed().isEmpty() && tipoCartao()) {
        dialogs().warning(QStringLiteral("Obrigatório Digitar o Nr do comprovante do Cartão"));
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
    const double pago = VlrPago();
    const double total = VlrTotal();
    if (!cdsRecTemp.isEmpty() && pago < total) {
        pintaTroco(QStringLiteral("Vlr.Restante:"), TColors::clRed);
        edtTroco->setText(TValidStr::FormatTot(total - pago));
    } else if (!cdsRecTemp.isEmpty() && pago > total) {
        pintaTroco(QStringLiteral("Vlr. Troco:"), TColors::clRed);
        edtTroco->setText(TValidStr::FormatTot(Troco() + pago - total));
    } else if (Troco() > 0) {
        pintaTroco(QStringLiteral("Vlr. Troco:"), TColors::clGreen);
        edtTroco->setText(TValidStr::FormatTot(Troco()));
    } else {
        pintaTroco(QStringLiteral("Vlr. Troco:"), TColors::clBlack);
        edtTroco->setText(kZero);
    }
}

void TfrmFinalizarMesa::mostraRotulosParcelas(bool visivel)
{
    Label_F4->setVisible(visivel);
    Label_F5->setVisible(visivel);
}

void TfrmFinalizarMesa::apagaParcelas()
{
    cdsRecTemp.emptyTable();
    mostraRotulosParcelas(false);
    atualizaVlrPago();
    mostraSaldo();
}

void TfrmFinalizarMesa::edtValorParcelaEnter()
{
    edtTaxaValor->setText(rPegataxa);
    Totaliza();
    edtValorParcela->setText(kZero);
    edtTroco->setText(kZero);
    const double pago = VlrPago();
    if (pago < VlrTotal()) edtValorParcela->setText(TValidStr::FormatTot(Parcela.rVlTotGeral - pago));
    mostraSaldo();
}

void TfrmFinalizarMesa::edtValorParcelaExit()
{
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
    const QString recusa = CheckoutValores::motivoRecusa(edtValorParcela);
    if (!recusa.isEmpty()) {
        dialogs().warning(recusa);
        edtValorParcela->setFocus();
        return;
    }
    const double valorDigitado = CheckoutValores::valor(edtValorParcela);
    if (valorDigitado <= 0) {
        if (!cdsRecTemp.isEmpty() &&
            cdsRecTemp.field(QStringLiteral("MOEDA")).asInteger() != Moeda.iMoedaTempo)
            dialogs().warning(QStringLiteral("Deleta as Parcelas Primeiro - Para Trocar de Moeda"));
        dialogs().warning(QStringLiteral("Valor Invalido"));
        edtValorParcela->setFocus();
        return;
    }

    int moedaValeTroco = 0;
    try {
        TQuery p(dtmBrelvin().ConnBrelvin);
        p.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("CODIGO,MOEDA_VALETROCO"))
            .add(QStringLiteral("FROM PARAMETRO2"));
        p.open();
        moedaValeTroco = p.field(QStringLiteral("MOEDA_VALETROCO")).asInteger();
        abreMoedas(Moeda.iMoeda);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    const bool aVista = moedaCampo(QStringLiteral("PAGAMENTO")) == QLatin1String("P");
    if (tipoCartao() && EdtDcto->text().trimmed().isEmpty()) {
        dialogs().warning(QStringLiteral("Obrigatório Digitar o Nr do comprovante do Cartão"));
        EdtDcto->setEnabled(true);
        EdtDcto->setFocus();
        return;
    }

    if (moedaValeTroco != 0 && Moeda.iMoeda == moedaValeTroco) {
        if (!aVista && Cliente.iCodClie < 2) {
            dialogs().information(QStringLiteral("Obrigatorio Selecionar o Cliente"));
            edtCodClie->setEnabled(true);
            edtCodClie->setFocus();
            return;
        }
        if (Cliente.iCodClie > 1) {
            double soma = 0;
            for (int r = 0; r < cdsRecTemp.recordCount(); ++r)
                if (cdsRecTemp.value(r, QStringLiteral("CLIENTE")).toInt() == Cliente.iCodClie &&
                    cdsRecTemp.value(r, QStringLiteral("MOEDA")).toInt() == moedaValeTroco)
                    soma += cdsRecTemp.value(r, QStringLiteral("VALOR")).toDouble();
            Moeda.rVlrValeTrocoTemp = TauxNumero::RoundABNT(soma + valorDigitado, 2, 0.00001);
            bool cobre = false;
            try {
                cobre = TValidBol::PossueValeTrocoFD(Cliente.iCodClie, Moeda.rVlrValeTrocoTemp, true);
            } catch (const EDatabaseError &e) {
                dialogs().error(e.message());
            }
            if (!cobre) {
                edtValorParcela->setFocus();
                return;
            }
        }
    }
    if (Moeda.iMoeda == 6) {
        dialogs().information(QStringLiteral("Moeda (Convenio) Invalida"));
        edtValorParcela->setFocus();
        return;
    }

    bool clienteOk = false;
    const int clienteParcela = edtCodClie->text().toInt(&clienteOk);
    if (!clienteOk) {
        dialogs().error(QStringLiteral("'%1' não é um valor inteiro válido").arg(edtCodClie->text()));
        return;
    }
    // The instalment takes what was handed over; repartePagamentos then keeps the change out of it.
    cdsRecTemp.appendRecord({++m_proximaParcela, appClock().today(), Moeda.iMoeda, valorDigitado,
                             EdtDcto->text().toUpper(), clienteParcela,
                             aVista ? QStringLiteral("PAGA") : QStringLiteral("ABERTA"), valorDigitado});
    dbgParcela->setCurrentIndex(dbgParcela->model()->index(cdsRecTemp.currentRow(), 0));

    btnParcial->setEnabled(true);
    dbgParcela->setEnabled(false);
    mostraRotulosParcelas(true);
    atualizaTotais();
    // A payment on a bill already covered would be change only: it is not kept.
    if (VlrPago() > VlrTotal()) {
        cdsRecTemp.last();
        cdsRecTemp.deleteCurrent();
        atualizaTotais();
    }

    const double pago = VlrPago();
    const double total = VlrTotal();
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
    btnGravaVenda->setEnabled(false);
    edtCodClie->setEnabled(false);
    if (cdsRecTemp.isEmpty()) {
        edtValorParcela->setText(kZero);
        LimpdarEdits();
        // The service charge last confirmed is cleared too, or the next payment would bring it back.
        rPegataxa = kZero;
        Totaliza();
        DbgMoeda->setEnabled(true);
        DbgMoeda->setFocus();
        LbTotGeral->setText(FormatFloat(QStringLiteral("R$ ###,###,#0.00"), Mesa.rSubTotal));
        mostraRotulosParcelas(false);
    } else {
        // Another payment may now be the last, from which the change comes.
        atualizaTotais();
    }
    atualizaVlrPago();
    mostraSaldo();
}
