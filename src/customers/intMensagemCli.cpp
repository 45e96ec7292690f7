/*
 * Shows the cashier the message stored on a customer's record. The opener fills sCodCliente before
 * the window appears; the first show event reads the customer's row, the header block shows code,
 * name and message type, and done() hands the focus back to the opener. The header block and the
 * free functions work on a plain QDialog or QWidget, so they do not depend on the message window.
 */
#include "intMensagemCli.h"

#include "dberror.h"
#include "dbquery.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "keypreview.h"
#include "untdtmBrelvin.h"

#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Spaces around the number are ignored, so " 42 " gives 42; "12a", an empty text or a number too
// big for int gives 0. A negative number comes through as it is, which is why FormShow tests for
// <= 0.
int CodigoClienteTexto(const QString &sCodCliente)
{
    bool ok = false;
    const int codigo = sCodCliente.trimmed().toInt(&ok);
    return ok ? codigo : 0;
}

QString LinhaTipoMensagem(const QString &tipo)
{
    if (tipo == QLatin1String("A")) return QStringLiteral("A V I S O");
    if (tipo == QLatin1String("B")) return QStringLiteral("B L O Q U E I O");
    return QString();
}

void DevolveFoco(QWidget *dialogo, const QString &controle)
{
    // The parent may be a control deep inside the opener, so the search starts from its top-level
    // window.
    QWidget *chamador = dialogo->parentWidget();
    if (!chamador || controle.isEmpty()) return;
    if (auto *alvo = chamador->window()->findChild<QWidget *>(controle)) {
        // The window is activated first because setFocus takes keyboard input only inside the
        // active window.
        chamador->window()->activateWindow();
        alvo->setFocus();
    }
}

TCabecalhoCliente::TCabecalhoCliente(QDialog *janela)
{
    const auto rotulo = [janela](const char *nome) {
        auto *l = new QLabel(janela);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    lblCodigo = rotulo("lblCodigo");
    lblNome = rotulo("lblNome");
    lblTipoMensagem = rotulo("lblTipoMensagem");
    btnFechar = new QPushButton(QStringLiteral("F1-Fechar"), janela);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    QObject::connect(btnFechar, &QPushButton::clicked, janela, &QDialog::reject);
    // F1 takes the same way out as the button, reject(), so both end in the window's done().
    new KeyPreview(janela, [janela](QWidget *, QKeyEvent *e) {
        if (e->key() != Qt::Key_F1) return false;
        janela->reject();
        return true;
    });
}

void TCabecalhoCliente::monta(QVBoxLayout *raiz) const
{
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
}

void TCabecalhoCliente::preenche(const TQuery &q) const
{
    lblCodigo->setText(FormatFloat(QStringLiteral("00000"), q.field(QStringLiteral("CODIGO")).asInteger()));
    lblNome->setText(q.field(QStringLiteral("NOME")).asString());
    lblTipoMensagem->setText(LinhaTipoMensagem(q.field(QStringLiteral("TIPO_MENSAGEM_VISUAL")).asString()));
}

// The label and button members are copies of the header's pointers, so m_cabecalho has to be
// constructed before they are read.
TMensagem_Cliente::TMensagem_Cliente(QWidget *parent)
    : QDialog(parent), m_cabecalho(this), lblCodigo(m_cabecalho.lblCodigo), lblNome(m_cabecalho.lblNome),
      lblTipoMensagem(m_cabecalho.lblTipoMensagem), btnFechar(m_cabecalho.btnFechar)
{
    setWindowTitle(QStringLiteral("Mensagem para o Cliente"));
    mmMensagem = new QPlainTextEdit(this);
    mmMensagem->setObjectName(QStringLiteral("mmMensagem"));
    mmMensagem->setReadOnly(true);
    // Without focus the text stays out of the Tab order and btnFechar keeps the keyboard.
    mmMensagem->setFocusPolicy(Qt::NoFocus);
    auto *raiz = new QVBoxLayout(this);
    m_cabecalho.monta(raiz);
    raiz->addWidget(mmMensagem, 1);
    resize(520, 320);
}

void TMensagem_Cliente::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window hidden and shown again gets another show event; the flag keeps the customer from
    // being read twice.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TMensagem_Cliente::FormShow()
{
    Cliente.iCodClie = CodigoClienteTexto(sCodCliente);
    if (Cliente.iCodClie <= 0) {
        dialogs().error(QStringLiteral("Cliente Invalido"));
        // The show event is still running here, so the closing waits for the event loop instead of
        // hiding the window halfway through its own showing.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    try {
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("Select"))
            .add(QStringLiteral("CODIGO,NOME,FANTASIA,MENSAGEM_VISUAL,TIPO_MENSAGEM_VISUAL"))
            .add(QStringLiteral("From ACADCLIE"))
            .add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), Cliente.iCodClie);
        q.open();
        m_cabecalho.preenche(q);
        mmMensagem->setPlainText(q.field(QStringLiteral("MENSAGEM_VISUAL")).asString());
    } catch (const EDatabaseError &e) {
        // A failed read leaves the window open, and the user closes it as usual.
        dialogs().error(e.message());
    }
    btnFechar->setFocus();
}

void TMensagem_Cliente::done(int r)
{
    // The base call hides this window first; only then can the opener become active and take the
    // focus.
    QDialog::done(r);
    DevolveFoco(this, sFocoAoFechar);
}
