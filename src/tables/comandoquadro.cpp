/*
 * Handles the commands typed on a board of tables: the number field, a manager's approval, the
 * deletion of a table and the windows opened from there. A deletion goes from asking for the
 * manager, through waiting for the approval, to a last check just before the row is removed. The
 * database work goes through shared queries, so a result must be read before another method reuses
 * the same query.
 */
#include "comandoquadro.h"

#include "aprovacao.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "untDados.h"
#include "untMesas.h"
#include "untQuadro.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

TComandoQuadro::TComandoQuadro(QWidget *janela, QLineEdit *edtNumero, QLabel *lblGerente,
                               QLineEdit *edtGerente, QLabel *lblSenha, QLineEdit *edtSenha,
                               std::function<void()> semComando)
    : m_janela(janela), m_numero(edtNumero), m_lblGerente(lblGerente), m_edtGerente(edtGerente),
      m_lblSenha(lblSenha), m_edtSenha(edtSenha)
{
    // Given to the approval as its callback. The number field is enabled before it gets the focus,
    // since a disabled widget cannot take it.
    auto abandonar = [this, semComando = std::move(semComando)] {
        mostrarGerente(false);
        semComando();
        m_numero->setEnabled(true);
        m_numero->setFocus();
    };
    m_aprovacao = std::make_unique<TAprovacaoGerente>(edtGerente, edtSenha, edtNumero, std::move(abandonar));
}

// Defined here, where the approval class is complete, as the owning pointer needs that to delete
// it.
TComandoQuadro::~TComandoQuadro() = default;

bool TComandoQuadro::aprovado() const
{
    return m_aprovacao->aprovado();
}

void TComandoQuadro::encerrarAprovacao()
{
    m_aprovacao->encerrar();
}

void TComandoQuadro::gerenteExit()
{
    m_aprovacao->gerenteExit();
}

void TComandoQuadro::senhaExit()
{
    m_aprovacao->senhaExit();
}

void TComandoQuadro::pesquisarGerente()
{
    m_aprovacao->pesquisarGerente(m_janela);
}

void TComandoQuadro::mostrarGerente(bool visivel)
{
    CabecalhoQuadro::mostrar({m_lblGerente, m_edtGerente, m_lblSenha, m_edtSenha}, visivel);
}

void TComandoQuadro::prepararNumero(bool limpar)
{
    if (limpar) m_numero->clear();
    m_numero->setEnabled(true);
    CabecalhoQuadro::selecionar(m_numero);
}

void TComandoQuadro::zerarNumero()
{
    m_numero->setText(QStringLiteral("000"));
    CabecalhoQuadro::selecionar(m_numero);
}

void TComandoQuadro::recusar(const QString &mensagem)
{
    dialogs().warning(mensagem);
    zerarNumero();
}

void TComandoQuadro::semLinha(const QString &mensagem)
{
    dialogs().warning(mensagem);
    if (m_edtGerente->isVisible()) mostrarGerente(false);
    encerrarAprovacao();
}

// The manager is asked for only when some table matches the condition; otherwise the fields are
// hidden and no approval starts.
void TComandoQuadro::pedirGerente(const QString &condicao)
{
    TQuery &q = dtmBrelvin().qryAux;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT CODIGO FROM MESA2")).add(QStringLiteral("WHERE ") + condicao);
    q.open();
    if (q.isEmpty()) {
        mostrarGerente(false);
        return;
    }
    mostrarGerente(true);
    m_aprovacao->iniciar();
}

// True means the caller must stop and wait, with the focus now on the manager field. Hidden fields
// mean no approval was asked for, so the deletion may go on.
bool TComandoQuadro::aguardarGerente(bool excluindo)
{
    if (!excluindo || aprovado() || !m_edtGerente->isVisible()) return false;
    m_edtGerente->setFocus();
    return true;
}

// Each way out has its own result, so the caller can tell a change of mind from a refused approval
// or a database error. Nothing is deleted before both checks have passed.
TComandoQuadro::TExclusao TComandoQuadro::excluir(int codigo, const QString &pergunta)
{
    if (!dialogs().confirm(pergunta)) return exDesistiu;
    // The approval was given earlier; the fields may have changed since, and so may the sellers.
    if (!m_aprovacao->confirmar()) return exRecusada;
    try {
        TTransaction tr(dtmBrelvin().ConnBrelvin);
        // The commit is reached only if the deletion does not throw.
        ApagarMesa(dtmBrelvin().qryExec, codigo);
        tr.commit();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return exFalhou;
    }
    return exFeita;
}

// Returns true when the key has been dealt with. F3 searches only from the manager field, and the
// keys that leave a field, Escape included, run that field's exit check.
bool TComandoQuadro::teclaGerente(QWidget *target, QKeyEvent *event)
{
    const int key = event->key();
    if (target == m_edtGerente && key == Qt::Key_F3) {
        pesquisarGerente();
        return true;
    }
    const bool sai = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                     key == Qt::Key_Backtab || key == Qt::Key_Escape;
    if (!sai) return false;
    if (target == m_edtGerente) {
        gerenteExit();
        return true;
    }
    if (target == m_edtSenha) {
        senhaExit();
        return true;
    }
    return false;
}

// Copies the row out, so the shared query can be reused afterwards. With no row, existe is false
// and the other values mean nothing, so test it first.
TMesaDigitada TComandoQuadro::LerMesa(int codigo)
{
    TQuery &aux = dtmBrelvin().qryAux;
    aux.close();
    aux.clearSql();
    aux.add(QStringLiteral("SELECT CODIGO,VLR_TOTAL,GARCOM,CLIENTE,OBSERVACAO,STATUS FROM MESA2"));
    aux.add(QStringLiteral("WHERE CODIGO=:CODIG"));
    aux.setParam(QStringLiteral("CODIG"), codigo);
    aux.open();
    TMesaDigitada mesa;
    mesa.existe = !aux.isEmpty();
    mesa.vlrTotal = aux.field(QStringLiteral("VLR_TOTAL")).asFloat();
    mesa.garcom = aux.field(QStringLiteral("GARCOM")).asInteger();
    mesa.cliente = aux.field(QStringLiteral("CLIENTE")).asInteger();
    mesa.observacao = aux.field(QStringLiteral("OBSERVACAO")).asString();
    mesa.status = aux.field(QStringLiteral("STATUS")).asString();
    return mesa;
}

void TComandoQuadro::AbrirPedido(QWidget *parent, int codigo, const QString &legenda, double vlrTotal)
{
    QVariantMap in;
    in.insert(QStringLiteral("iCodMesa"), codigo);
    in.insert(QStringLiteral("lblNrMesa"), legenda);
    in.insert(QStringLiteral("lbTot"), FormatFloat(QStringLiteral("R$ ###,###,#0.00"), vlrTotal));
    WindowOpener::open(QStringLiteral("TfrmPesquisaProdutos"), parent, in);
}

bool TComandoQuadro::PesquisarCliente(QWidget *parent, TCliente &cliente)
{
    QVariantMap out;
    if (WindowOpener::open(QStringLiteral("TfrmConsCliente"), parent, {}, &out) != QDialog::Accepted)
        return false;
    // The choice is taken from the row where the customer query stands, not from the window's
    // output. When the search is cancelled or empty, cliente is left unchanged.
    TQuery &c = dtmBrelvin().qryClientes;
    if (!c.active() || c.isEmpty()) return false;
    cliente.iCodClie = c.field(QStringLiteral("CODIGO")).asInteger();
    return true;
}

void TComandoQuadro::CadastrarClientes(QWidget *parent, TCliente &cliente)
{
    // The mark is also set in the caller's own record, where it stays after the window closes.
    cliente.sVerificar = QStringLiteral("S");
    QVariantMap in;
    in.insert(QStringLiteral("Cliente.sVerificar"), cliente.sVerificar);
    WindowOpener::open(QStringLiteral("TfrmCadClientes"), parent, in);
}
