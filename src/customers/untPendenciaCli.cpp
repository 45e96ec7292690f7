/*
 * Shows what one customer still owes: it recalculates the interest, reads the open instalments and
 * adds them up. The opener must set sCodCliente before showing the window, because the first show
 * event triggers the whole load. An invalid code or a balance that displays as zero closes the
 * window again, and every close ends in done(), which hands the focus back.
 */
#include "untPendenciaCli.h"

#include "Lib.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "intMensagemCli.h"
#include "untdtmBrelvin.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The label and button pointers are copies taken from m_cabecalho, which must stay declared before
// them: members are built in the order of declaration, not of this list.
TPendencia_cliente2::TPendencia_cliente2(QWidget *parent)
    : QDialog(parent), m_cabecalho(this), qryParcelas(dtmBrelvin().ConnBrelvin), lblCodigo(m_cabecalho.lblCodigo),
      lblNome(m_cabecalho.lblNome), lblTipoMensagem(m_cabecalho.lblTipoMensagem), btnFechar(m_cabecalho.btnFechar)
{
    setWindowTitle(QStringLiteral("Pendencias do Cliente"));
    lblSaldo = new QLabel(this);
    lblSaldo->setObjectName(QStringLiteral("lblSaldo"));
    dbgParcelas = new QTableView(this);
    dbgParcelas->setObjectName(QStringLiteral("dbgParcelas"));
    dbgParcelas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgParcelas->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgParcelas->verticalHeader()->hide();
    dbgParcelas->setModel(&qryParcelas);

    qryParcelas.setDisplayLabel(QStringLiteral("DT_VENCTO"), QStringLiteral("VENCIMENTO"));
    qryParcelas.setDisplayLabel(QStringLiteral("CODIGO_VENDA"), QStringLiteral("NR.VENDA"));
    qryParcelas.setDisplayFormat(QStringLiteral("VALOR"), QStringLiteral("##0.00"));
    qryParcelas.setDisplayFormat(QStringLiteral("JUROS"), QStringLiteral("##0.00"));

    auto *raiz = new QVBoxLayout(this);
    m_cabecalho.monta(raiz);
    raiz->addWidget(dbgParcelas, 1);
    auto *saldo = new QHBoxLayout;
    saldo->addStretch();
    saldo->addWidget(new QLabel(QStringLiteral("Saldo  em aberto")));
    saldo->addWidget(lblSaldo);
    raiz->addLayout(saldo);
    resize(720, 420);
}

void TPendencia_cliente2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can get several show events, for instance after being hidden; the flag limits the
    // load to the first.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TPendencia_cliente2::atualizaJuros()
{
    // The interest stored on the instalments is as old as its last calculation; bring it to today first, so
    // that the window shows the same balance whoever opens it. Inside a caller's transaction the caller
    // keeps the end of it.
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    // Errors are not caught here: a failed calculation skips the commit and goes to the handlers
    // in FormShow, which then reads no instalments.
    TTransaction tr(conn);
    TauxNumero::CalculaJurosReceberClie(Cliente.iCodClie, Cliente.iCodClie);
    tr.commit();
}

void TPendencia_cliente2::FormShow()
{
    Cliente.iCodClie = CodigoClienteTexto(sCodCliente);
    if (Cliente.iCodClie <= 0) {
        dialogs().error(QStringLiteral("Cliente Invalido"));
        // This runs inside the show event, so the closing is queued until the event loop is
        // reached instead of hiding a window still being shown.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    try {
        atualizaJuros();
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("Select"))
            .add(QStringLiteral("CODIGO,NOME,FANTASIA,TIPO_MENSAGEM_VISUAL"))
            .add(QStringLiteral("From ACADCLIE"))
            .add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), Cliente.iCodClie);
        q.open();
        m_cabecalho.preenche(q);

        qryParcelas.clearSql();
        // The cast orders instalments by number: as text, 10 would come before 2.
        qryParcelas.add(QStringLiteral("Select"))
            .add(QStringLiteral("DT_VENCTO,CODIGO_VENDA,LANCTO,PARCELA,VALOR,JUROS,DIAS_ATRASO"))
            .add(QStringLiteral("From PARCRECE"))
            .add(QStringLiteral("Where CLIENTE=:CLIENT And STATUS='ABERTA'"))
            .add(QStringLiteral("Order By CLIENTE,DT_VENCTO,LANCTO,Cast(PARCELA As integer)"));
        qryParcelas.setParam(QStringLiteral("CLIENT"), Cliente.iCodClie);
        qryParcelas.open();
        // Instalments of 100.00 with 2.50 interest and 50.00 with none give 152.50. If an error on
        // the first load comes before the sum, rSaldo is still 0 and the window closes after the
        // message.
        rSaldo = 0;
        for (int r = 0; r < qryParcelas.recordCount(); ++r)
            rSaldo += qryParcelas.value(r, QStringLiteral("VALOR")).toDouble() +
                      qryParcelas.value(r, QStringLiteral("JUROS")).toDouble();
        qryParcelas.first();
        dbgParcelas->resizeColumnsToContents();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    } catch (const EAValidacException &e) {
        dialogs().error(e.message());
    }
    lblSaldo->setText(FormatFloat(QStringLiteral(",##0.00"), rSaldo));
    // Comparing the formatted text treats anything that rounds to zero as nothing owed, such as a
    // 0.001 left by adding doubles. The literal must match the format above, decimal comma
    // included.
    if (lblSaldo->text() == QLatin1String("0,00")) {
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    btnFechar->setFocus();
}

void TPendencia_cliente2::done(int r)
{
    // Accepting and rejecting both pass through here. The dialog is closed first, so that the
    // focus goes to a window free to take it.
    QDialog::done(r);
    DevolveFoco(this, sFocoAoFechar);
}
