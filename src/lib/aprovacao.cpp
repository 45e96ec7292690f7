/*
 * Grants or refuses a manager's approval from two typed fields. Focus events reach eventFilter,
 * which marks a field as pending on entry and, on leaving, has verificarDepois queue its check.
 * The check, gerenteExit or senhaExit, looks the code up in ACADVEND and moves the focus on or
 * back. m_ativa says whether leaving a field is checked, m_checando keeps one check from starting
 * inside another, and m_aprovado holds the grant. A command calls iniciar first, confirmar just
 * before it acts, and encerrar at the end.
 */
#include "aprovacao.h"

#include "dialogs.h"
#include "guarded.h"
#include "untGlobais.h"
#include "untMesas.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

namespace {
// Focus that only goes to a message box, a search window or another program and comes back is no leaving.
bool passageira(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}
} // namespace

TAprovacaoGerente::TAprovacaoGerente(QLineEdit *edtGerente, QLineEdit *edtSenha, QLineEdit *edtNumero,
                                     std::function<void()> abandonar, QObject *parent)
    : QObject(parent), m_gerente(edtGerente), m_senha(edtSenha), m_numero(edtNumero),
      m_abandonar(std::move(abandonar))
{
    edtGerente->installEventFilter(this);
    edtSenha->installEventFilter(this);
}

void TAprovacaoGerente::iniciar()
{
    m_ativa = true;
    m_aprovado = false;
    m_gerente->clear();
    m_senha->clear();
    m_gerente->setFocus();
}

void TAprovacaoGerente::encerrar()
{
    m_ativa = false;
    m_aprovado = false;
}

// Read from the field at each call and not remembered, so every check judges the code that is
// there now.
int TAprovacaoGerente::codigoDigitado() const
{
    return InteiroDigitado(m_gerente->text());
}

// Uses the shared qryAux, so whatever was open on it is lost. An unknown code gives no row and
// counts as no manager.
bool TAprovacaoGerente::EhGerente(int codigo)
{
    TQuery &q = dtmBrelvin().qryAux;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME,TIPO_VENDEDOR"));
    q.add(QStringLiteral("FROM ACADVEND")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), codigo);
    q.open();
    return !q.isEmpty() && q.field(QStringLiteral("TIPO_VENDEDOR")).asString() == QLatin1String("G");
}

bool TAprovacaoGerente::SenhaDoGerente(int codigo, const QString &senha)
{
    // The password alone proves nothing: a waiter knows his own.
    if (!EhGerente(codigo))
        return false;
    TQuery &q = dtmBrelvin().qryAux;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,SENHA"));
    q.add(QStringLiteral("FROM ACADVEND")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), codigo);
    q.open();
    return !q.isEmpty() && q.field(QStringLiteral("SENHA")).asString() == senha;
}

void TAprovacaoGerente::gerenteExit()
{
    // The message boxes below run their own event loop, and a call that comes in meanwhile must
    // not open a second one.
    if (m_checando || !m_gerente)
        return;
    m_checando = true;
    // Cleared before any message, so that this exit is not checked twice; putting the focus back
    // in the field marks it again.
    m_pendente[m_gerente] = false;
    // A new code needs its own password.
    m_aprovado = false;
    // Runs on every return and also when a query throws; otherwise m_checando would stay set and
    // no field would be checked again.
    const auto fim = qScopeGuard([this] { m_checando = false; });
    if (EhGerente(codigoDigitado())) {
        m_senha->setFocus();
        return;
    }
    dialogs().warning(QStringLiteral("NAO É CODIGO DE GERENTE"));
    Globais::bLiberado = false;
    if (dialogs().confirm(QStringLiteral("Deseja sair da Exclusao da mesa "))) {
        // Goes before m_abandonar: with m_ativa off, the focus changes caused by hiding the fields
        // queue no check.
        encerrar();
        if (m_abandonar)
            m_abandonar();
    } else if (m_gerente->isVisible()) {
        m_gerente->setFocus();
    }
}

void TAprovacaoGerente::senhaExit()
{
    if (m_checando || !m_senha)
        return;
    m_checando = true;
    m_pendente[m_senha] = false;
    const auto fim = qScopeGuard([this] { m_checando = false; });
    m_aprovado = SenhaDoGerente(codigoDigitado(), m_senha->text());
    if (!m_aprovado) {
        dialogs().warning(QStringLiteral("SENHA Invalida"));
        // Back to the code, not the password, since either of the two may be the wrong one.
        m_gerente->setFocus();
        return;
    }
    m_numero->setFocus();
    m_numero->selectAll();
}

bool TAprovacaoGerente::confirmar()
{
    // Without a grant from senhaExit it refuses silently; the messages below are for a grant that
    // no longer holds.
    if (!aprovado())
        return false;
    const int codigo = codigoDigitado();
    QString recusa;
    if (!EhGerente(codigo))
        recusa = QStringLiteral("NAO É CODIGO DE GERENTE");
    else if (!SenhaDoGerente(codigo, m_senha->text()))
        recusa = QStringLiteral("SENHA Invalida");
    if (recusa.isEmpty())
        return true;
    m_aprovado = false;
    dialogs().warning(recusa);
    if (m_gerente->isVisible())
        m_gerente->setFocus();
    return false;
}

void TAprovacaoGerente::pesquisarGerente(QWidget *parent)
{
    QVariantMap out;
    if (WindowOpener::open(QStringLiteral("TfrmConsGarcon"), parent, {}, &out) != QDialog::Accepted)
        return;
    // The choice is read from the row the search left in qryVendedor, not from `out`.
    TQuery &v = dtmBrelvin().qryVendedor;
    if (!v.active() || v.isEmpty())
        return;
    m_gerente->setText(v.field(QStringLiteral("CODIGO")).asString());
    if (v.field(QStringLiteral("TIPO_VENDEDOR")).asString() != QLatin1String("G")) {
        dialogs().warning(QStringLiteral("NAO É CODIGO DE GERENTE"));
        m_gerente->setFocus();
    }
}

bool TAprovacaoGerente::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    if (passageira(static_cast<QFocusEvent *>(event)->reason()))
        return false;
    // Only marked here; the mark stays until gerenteExit or senhaExit takes it off.
    if (event->type() == QEvent::FocusIn)
        m_pendente[watched] = true;
    else if (m_ativa && !m_checando && m_pendente.value(watched))
        verificarDepois(static_cast<QLineEdit *>(watched));
    return false;
}

void TAprovacaoGerente::verificarDepois(QLineEdit *campo)
{
    // After the focus change has settled, so that the check may put the focus back.
    QTimer::singleShot(0, this, [this, campo = QPointer<QLineEdit>(campo)] {
        // Things may have changed since the check was queued: the field destroyed or hidden, the
        // command ended, or the check already made by a direct call.
        if (!campo || !m_ativa || !campo->isVisible() || !m_pendente.value(campo))
            return;
        guarded([&] {
            if (campo == m_gerente)
                gerenteExit();
            else
                senhaExit();
        });
    });
}
