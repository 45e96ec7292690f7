#include "untPendenciaCli.h"

#include "Lib.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "intMensagemCli.h"
#include "keypreview.h"
#include "untdtmBrelvin.h"

#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

TPendencia_cliente2::TPendencia_cliente2(QWidget *parent)
    : QDialog(parent), qryParcelas(dtmBrelvin().ConnBrelvin)
{
    setWindowTitle(QStringLiteral("Pendencias do Cliente"));
    const auto rotulo = [this](const char *nome) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    lblCodigo = rotulo("lblCodigo");
    lblNome = rotulo("lblNome");
    lblTipoMensagem = rotulo("lblTipoMensagem");
    lblSaldo = rotulo("lblSaldo");
    dbgParcelas = new QTableView(this);
    dbgParcelas->setObjectName(QStringLiteral("dbgParcelas"));
    dbgParcelas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgParcelas->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgParcelas->verticalHeader()->hide();
    dbgParcelas->setModel(&qryParcelas);
    btnFechar = new QPushButton(QStringLiteral("F1-Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);

    qryParcelas.setDisplayLabel(QStringLiteral("DT_VENCTO"), QStringLiteral("VENCIMENTO"));
    qryParcelas.setDisplayLabel(QStringLiteral("CODIGO_VENDA"), QStringLiteral("NR.VENDA"));
    qryParcelas.setDisplayFormat(QStringLiteral("VALOR"), QStringLiteral("##0.00"));
    qryParcelas.setDisplayFormat(QStringLiteral("JUROS"), QStringLiteral("##0.00"));
    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *, QKeyEvent *e) {
        if (e->key() != Qt::Key_F1) return false;
        reject();
        return true;
    });
}

void TPendencia_cliente2::montaTela()
{
    auto *raiz = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    topo->addWidget(btnFechar);
    topo->addStretch();
    raiz->addLayout(topo);
    auto *grade = new QGridLayout;
    grade->addWidget(new QLabel(QStringLiteral("Cliente:")), 0, 0);
    grade->addWidget(lblCodigo, 0, 1);
    grade->addWidget(lblNome, 0, 2);
    grade->setColumnStretch(2, 1);
    raiz->addLayout(grade);
    QFont destaque = lblTipoMensagem->font();
    destaque.setBold(true);
    destaque.setPointSize(destaque.pointSize() + 6);
    lblTipoMensagem->setFont(destaque);
    lblTipoMensagem->setAlignment(Qt::AlignCenter);
    raiz->addWidget(lblTipoMensagem);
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
    TTransaction tr(conn);
    TauxNumero::CalculaJurosReceberClie(Cliente.iCodClie, Cliente.iCodClie);
    tr.commit();
}

void TPendencia_cliente2::FormShow()
{
    Cliente.iCodClie = CodigoClienteTexto(sCodCliente);
    if (Cliente.iCodClie <= 0) {
        dialogs().error(QStringLiteral("Cliente Invalido"));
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
        q.setDisplayFormat(QStringLiteral("CODIGO"), QStringLiteral("00000"));
        lblCodigo->setText(q.field(QStringLiteral("CODIGO")).displayText());
        lblNome->setText(q.field(QStringLiteral("NOME")).asString());
        lblTipoMensagem->setText(
            LinhaTipoMensagem(q.field(QStringLiteral("TIPO_MENSAGEM_VISUAL")).asString()));

        qryParcelas.clearSql();
        qryParcelas.add(QStringLiteral("Select"))
            .add(QStringLiteral("DT_VENCTO,CODIGO_VENDA,LANCTO,PARCELA,VALOR,JUROS,DIAS_ATRASO"))
            .add(QStringLiteral("From PARCRECE"))
            .add(QStringLiteral("Where CLIENTE=:CLIENT And STATUS='ABERTA'"))
            .add(QStringLiteral("Order By CLIENTE,DT_VENCTO,LANCTO,Cast(PARCELA As integer)"));
        qryParcelas.setParam(QStringLiteral("CLIENT"), Cliente.iCodClie);
        qryParcelas.open();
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
    if (lblSaldo->text() == QLatin1String("0,00")) {
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    btnFechar->setFocus();
}

void TPendencia_cliente2::done(int r)
{
    QDialog::done(r);
    DevolveFoco(this, sFocoAoFechar);
}
