/*
 * Runs the modal dialog that opens, edits or transfers a table or delivery and writes the result
 * to MESA2 and its line tables. The caller sets the command, the status and the control texts
 * before showing it; operacao() turns the command into one case, which decides the first focus and
 * what is saved. Keys pass through teclaPreview and mouse departures through SaidaDeCampo, both
 * ending in the same exit checks. btnGravarClick checks the codes again and hands over to one
 * gravar method, which closes the dialog once its transaction is committed. The checks share
 * qryAux and the writes share qryExec, so neither keeps a result between calls.
 */
#include "untOperacoes.h"

#include "Lib.h"
#include "clock.h"
#include "comandoquadro.h"
#include "dberror.h"
#include "dialogs.h"
#include "focuscolour.h"
#include "formatfloat.h"
#include "guarded.h"
#include "keypreview.h"
#include "untMesas.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <vector>

namespace {
// The counter caption in mmObservacaoChange spells out this limit as text, so the two must change
// together.
constexpr int kMaxObservacao = 100;

int numero(const QLineEdit *edit)
{
    return InteiroDigitado(edit->text());
}

// Reads a board's rows again after a write. A query without SQL text has nothing to run yet and is
// left alone; closing first makes the open run the statement afresh.
void reabrir(TQuery &q)
{
    if (q.sqlText().trimmed().isEmpty())
        return;
    q.close();
    q.open();
}

// Leaving a field with the mouse or Tab runs the same check as Enter; the check itself runs after the focus
// change has settled, so that it may put the focus back.
class SaidaDeCampo : public QObject
{
public:
    // The field is the parent, so the filter is destroyed with it and needs no other owner.
    SaidaDeCampo(QWidget *field, std::function<void()> check) : QObject(field), m_check(std::move(check)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Keys that leave a field are checked in teclaPreview before the focus moves, so a mouse
        // departure is the one case left for here. Focus moved by setFocus() or lost to another
        // window carries a different reason and starts no check. The timer has this filter as
        // context, so a check still waiting when the field is destroyed is dropped.
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::MouseFocusReason)
                QTimer::singleShot(0, this, m_check);
        }
        // The event is only watched: the field must still receive it to finish losing the focus.
        return false;
    }

private:
    std::function<void()> m_check;
};
} // namespace

TfrmOperacoes::TfrmOperacoes(QWidget *parent) : QDialog(parent)
{
    // The controls must exist before the key preview is set up, because navigateFrom takes the
    // mmObservacao pointer created here.
    montarTela();
    m_preview = new KeyPreview(
        this, KeyPreview::guardedHandler([this](QWidget *t, QKeyEvent *e) { return teclaPreview(t, e); }));
    m_preview->navigateFrom(mmObservacao);
}

TfrmOperacoes::~TfrmOperacoes() = default;

void TfrmOperacoes::montarTela()
{
    setObjectName(QStringLiteral("frmOperacoes"));
    setWindowTitle(QStringLiteral("Operação"));
    setModal(true);

    // The object names are part of the interface: registerTablesWindows finds the controls by
    // them, so renaming one silently disconnects the caller's input of that name.
    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto numberField = [&](const char *name) {
        auto *e = new QLineEdit(QStringLiteral("000"), this);
        named(e, name);
        e->setMaxLength(7);
        TauxNumero::InstallKeyNumero(e);
        yellowWhileFocused(e);
        return e;
    };

    lblOperacao = new QLabel(this);
    named(lblOperacao, "lblOperacao");
    QFont big = lblOperacao->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lblOperacao->setFont(big);

    lbl4 = new QLabel(QStringLiteral("Mesa/Comanda:"), this);
    named(lbl4, "lbl4");
    edtNrMesa = numberField("edtNrMesa");
    // The number is the key the writes use to find the row. It comes from the caller and the user
    // may read it but not change it.
    edtNrMesa->setEnabled(false);
    lblMesa2 = new QLabel(QStringLiteral("Para:"), this);
    named(lblMesa2, "lblMesa2");
    edtNrMesa2 = numberField("edtNrMesa2");

    pnlEntregador = new QWidget(this);
    named(pnlEntregador, "pnlEntregador");
    lbEntregador = new QLabel(QStringLiteral("Entregador:"), pnlEntregador);
    named(lbEntregador, "lbEntregador");
    edtEntregador = numberField("edtEntregador");
    // numberField makes the field a child of the dialog. Moved into the panel, it is hidden and
    // shown together with pnlEntregador.
    edtEntregador->setParent(pnlEntregador);
    btnPesqEntregador = new QPushButton(QStringLiteral("..."), pnlEntregador);
    named(btnPesqEntregador, "btnPesqEntregador");
    // Without focus of its own, the search button leaves the cursor in the field when clicked, so
    // the click does not set off that field's exit check before the search opens.
    btnPesqEntregador->setFocusPolicy(Qt::NoFocus);
    lbCliente = new QLabel(QStringLiteral("Cliente:"), pnlEntregador);
    named(lbCliente, "lbCliente");
    edtClienteEnt = numberField("edtClienteEnt");
    edtClienteEnt->setParent(pnlEntregador);
    btnPesqCliente = new QPushButton(QStringLiteral("..."), pnlEntregador);
    named(btnPesqCliente, "btnPesqCliente");
    btnPesqCliente->setFocusPolicy(Qt::NoFocus);
    auto *ent = new QGridLayout(pnlEntregador);
    ent->setContentsMargins(0, 0, 0, 0);
    ent->addWidget(lbEntregador, 0, 0);
    ent->addWidget(edtEntregador, 0, 1);
    ent->addWidget(btnPesqEntregador, 0, 2);
    ent->addWidget(lbCliente, 1, 0);
    ent->addWidget(edtClienteEnt, 1, 1);
    ent->addWidget(btnPesqCliente, 1, 2);

    CheckReserva = new QCheckBox(QStringLiteral("Reservar Mesa"), this);
    named(CheckReserva, "CheckReserva");
    lblObservacao = new QLabel(QStringLiteral("Observação"), this);
    named(lblObservacao, "lblObservacao");
    mmObservacao = new QPlainTextEdit(this);
    named(mmObservacao, "mmObservacao");
    mmObservacao->setFixedHeight(70);
    // Tab moves on from the note as from every field; a tab character has no place in it.
    mmObservacao->setTabChangesFocus(true);
    lblTxtCuidado = new QLabel(QStringLiteral("ATENÇÃO!\r\napós gravar a operação de tranferência não será possivel "
                                              "desfazer, \r\ntodos os itens de uma mesa passarão para outra."),
                               this);
    named(lblTxtCuidado, "lblTxtCuidado");
    {
        QPalette p = lblTxtCuidado->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        lblTxtCuidado->setPalette(p);
    }

    btnGravar = new QPushButton(QStringLiteral("F2 - Gravar operação"), this);
    named(btnGravar, "btnGravar");
    btnCancelar = new QPushButton(QStringLiteral("F4 - Cancelar operação"), this);
    named(btnCancelar, "btnCancelar");
    botao_sair = new QPushButton(QStringLiteral("F1-Fechar"), this);
    named(botao_sair, "botao_sair");
    // Tab reaches the buttons; a click does not take the focus from the field, whose check would then run
    // after the button had acted.
    for (QPushButton *b : {btnGravar, btnCancelar, botao_sair}) {
        b->setFocusPolicy(Qt::TabFocus);
        // In a QDialog an auto-default button is pressed by Enter; here Enter must move from field
        // to field and not save or close.
        b->setAutoDefault(false);
    }

    auto *form = new QGridLayout;
    form->addWidget(lbl4, 0, 0);
    form->addWidget(edtNrMesa, 0, 1);
    form->addWidget(lblMesa2, 0, 2);
    form->addWidget(edtNrMesa2, 0, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnGravar);
    buttons->addWidget(btnCancelar);
    buttons->addWidget(botao_sair);
    auto *main = new QVBoxLayout(this);
    main->addWidget(lblOperacao);
    main->addLayout(form);
    main->addWidget(pnlEntregador);
    main->addWidget(CheckReserva);
    main->addWidget(lblObservacao);
    main->addWidget(mmObservacao);
    main->addWidget(lblTxtCuidado);
    main->addLayout(buttons);

    // edtNrMesa is left out because it is disabled. Hidden controls may stay in the chain, since
    // Qt passes over them when Tab is pressed.
    const QList<QWidget *> ordem{edtNrMesa2,   edtEntregador, edtClienteEnt, CheckReserva,
                                 mmObservacao, btnGravar,     btnCancelar,   botao_sair};
    for (qsizetype i = 1; i < ordem.size(); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    // What the callers switch on for their operation.
    for (QWidget *w : {static_cast<QWidget *>(lblMesa2), static_cast<QWidget *>(edtNrMesa2),
                       static_cast<QWidget *>(lblTxtCuidado), pnlEntregador, static_cast<QWidget *>(CheckReserva)})
        w->setVisible(false);

    connect(btnGravar, &QPushButton::clicked, this, [this] { guarded([this] { btnGravarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(botao_sair, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPesqEntregador, &QPushButton::clicked, this, [this] { guarded([this] { PesquisaGarcom(); }); });
    connect(btnPesqCliente, &QPushButton::clicked, this, [this] { guarded([this] { PesquisaCliente(); }); });
    // Connected before a caller can fill in the note, so a text set from code is cut and counted
    // just like a typed one.
    connect(mmObservacao, &QPlainTextEdit::textChanged, this, &TfrmOperacoes::mmObservacaoChange);
    edtEntregador->installEventFilter(
        new SaidaDeCampo(edtEntregador, [this] { guarded([this] { sair(edtEntregador); }); }));
    edtClienteEnt->installEventFilter(
        new SaidaDeCampo(edtClienteEnt, [this] { guarded([this] { sair(edtClienteEnt); }); }));
    edtNrMesa2->installEventFilter(
        new SaidaDeCampo(edtNrMesa2, [this] { guarded([this] { sair(edtNrMesa2); }); }));
}

// Turns the two command numbers into a single case. The same number means different things on each
// side: 2 opens a delivery when bEntrega is set and read from Operacao, but is a transfer when
// read from FOperacao. A number outside the lists gives odNenhuma, on which btnGravarClick writes
// nothing.
TfrmOperacoes::TOperacaoDialogo TfrmOperacoes::operacao() const
{
    // Each caller names its own command, so a command left pending on the main window never decides what
    // the delivery board's dialog does.
    if (bEntrega) {
        if (Operacao == 2)
            return odAbrirEntrega;
        if (Operacao == 5)
            return odEditarEntrega;
        return odNenhuma;
    }
    switch (FOperacao) {
    case 1:
        return odAbrir;
    case 2:
        return odTranferir;
    case 5:
        return odEditarMesa;
    default:
        return odNenhuma;
    }
}

// Fills the fields from a row read beforehand. Setting the note runs mmObservacaoChange, which
// also brings its counter up to date.
void TfrmOperacoes::preencherEdicao(const TMesaDigitada &mesa)
{
    edtEntregador->setText(NumeroMesa(mesa.garcom));
    mmObservacao->setPlainText(mesa.observacao);
    edtClienteEnt->setText(NumeroMesa(mesa.cliente));
}

// The customer controls are children of pnlEntregador, so switching them on here has a visible
// effect only when the panel itself is shown.
void TfrmOperacoes::prepararAbertura(const QString &legendaGarcom)
{
    lbCliente->setVisible(true);
    edtClienteEnt->setVisible(true);
    lbEntregador->setText(legendaGarcom);
}

void TfrmOperacoes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Puts the cursor where the chosen operation starts. It relies on bEntrega, the command and the
// visibility of the controls being set before the dialog is shown. A transfer whose target field
// is hidden leaves the focus where Qt put it.
void TfrmOperacoes::FormShow()
{
    const TOperacaoDialogo op = operacao();
    if (bEntrega || op == odAbrir) {
        // isVisibleTo(this) asks whether the field or its panel was hidden on purpose, and does
        // not depend on the dialog already being on screen.
        if (edtEntregador->isVisibleTo(this))
            focar(edtEntregador);
        else
            mmObservacao->setFocus();
    } else if (op == odEditarMesa) {
        focar(edtEntregador);
    } else if (op == odTranferir && edtNrMesa2->isVisibleTo(this)) {
        focar(edtNrMesa2);
    }
}

// Selecting the whole text lets the next digit replace the old number instead of being added to
// it.
void TfrmOperacoes::focar(QLineEdit *field)
{
    field->setFocus();
    field->selectAll();
}

// Sees the keys before the controls do. True means the key is used up; false lets it go on to its
// usual handling. The function keys work from every field, while Enter, Esc and Tab run the check
// of the field being left, and a failed check takes the key so that the cursor stays.
bool TfrmOperacoes::teclaPreview(QWidget *target, QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        btnGravarClick();
        return true;
    case Qt::Key_F4:
    case Qt::Key_F1:
        reject();
        return true;
    case Qt::Key_F3:
        if (target == edtEntregador)
            PesquisaGarcom();
        else if (target == edtClienteEnt)
            PesquisaCliente();
        // F3 is taken even when the cursor is in a field that has no search.
        return true;
    default:
        break;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool esc = event->key() == Qt::Key_Escape;
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (target == edtNrMesa2 && enter) {
        edtNrMesa2Enter();
        return true;
    }
    // The result is turned round: a refused number gives true, so the key is swallowed and the
    // field keeps the focus; an accepted one gives false and the key moves on as usual.
    if (target == edtNrMesa2 && (esc || tab))
        return !edtNrMesa2Exit();
    if (target == edtEntregador && (enter || esc || tab)) {
        if (!edtEntregadorExit())
            return true;
        if (enter) {
            if (edtClienteEnt->isVisibleTo(this))
                focar(edtClienteEnt);
            else
                mmObservacao->setFocus();
            return true;
        }
        // Esc steps back one field, to the transfer target, if that is in use. Without it the key
        // is passed on.
        if (esc && edtNrMesa2->isVisibleTo(this)) {
            focar(edtNrMesa2);
            return true;
        }
        return false;
    }
    if (target == edtClienteEnt && (enter || esc || tab)) {
        if (!edtClienteEntExit())
            return true;
        if (enter) {
            mmObservacao->setFocus();
            return true;
        }
        if (esc && edtEntregador->isVisibleTo(this)) {
            focar(edtEntregador);
            return true;
        }
        return false;
    }
    return false;
}

// Entry point for the delayed check after a mouse departure; its callers ignore the result,
// because a failing check has already warned and brought the focus back. The target number is
// checked only while it is on screen, so a check that arrives after the dialog has closed does
// nothing.
bool TfrmOperacoes::sair(QWidget *field)
{
    if (field == edtEntregador)
        return edtEntregadorExit();
    if (field == edtClienteEnt)
        return edtClienteEntExit();
    if (field == edtNrMesa2 && edtNrMesa2->isVisible())
        return edtNrMesa2Exit();
    return true;
}

bool TfrmOperacoes::edtEntregadorExit()
{
    // The warning below runs its own event loop, in which another field's delayed check may
    // arrive. The flag, shared by the three exit checks, lets that inner call pass at once instead
    // of stacking a second message on the first.
    if (m_checando)
        return true;
    m_checando = true;
    const int codigo = numero(edtEntregador);
    bool ok = true;
    // Empty or zero falls back to waiter 1, without a lookup and without a message.
    if (codigo < 1) {
        edtEntregador->setText(QStringLiteral("1"));
    } else {
        TQuery &q = dtmBrelvin().qryAux;
        q.close();
        q.clearSql();
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME,DESCTO_MAXIMO"));
        q.add(QStringLiteral("FROM ACADVEND")).add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), codigo);
        q.open();
        if (!q.isEmpty()) {
            // A code is handed to MesaItem only after it was found in ACADVEND; an unknown one
            // leaves the previous value there.
            MesaItem.iGarcon = codigo;
        } else {
            dialogs().warning(QStringLiteral("Graçon / Atendente não cadastrado"));
            focar(edtEntregador);
            ok = false;
        }
    }
    m_checando = false;
    return ok;
}

bool TfrmOperacoes::edtClienteEntExit()
{
    if (m_checando)
        return true;
    m_checando = true;
    const int codigo = numero(edtClienteEnt);
    bool ok = true;
    // Customer 1 is the fallback and skips both checks below, so it may stand on several rows at
    // once. From 2 upwards a customer must be registered and not yet in use in the same range.
    if (codigo < 2) {
        edtClienteEnt->setText(QStringLiteral("1"));
    } else {
        const int n = numero(edtNrMesa);
        TQuery &q = dtmBrelvin().qryAux;
        // 898 divides the numbers: tables lie below it, deliveries above, and the search stays on
        // the side of the current number. With n = 12, customer 7 is refused if a row such as 30
        // has him, but a row such as 905 does not count; with n = 900 it is the other way round.
        // For 898 itself no search is made.
        if (n != 898) {
            q.close();
            q.clearSql();
            q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,CLIENTE")).add(QStringLiteral("FROM MESA2"));
            q.add(n < 898 ? QStringLiteral("WHERE CODIGO<898 AND CLIENTE=:CLIENTE ")
                          : QStringLiteral("WHERE CODIGO>898 AND CLIENTE=:CLIENTE "));
            q.setParam(QStringLiteral("CLIENTE"), codigo);
            q.open();
            if (!q.isEmpty()) {
                dialogs().warning(n < 898 ? QStringLiteral("Cliente Já Esta em uso na Mesa")
                                          : QStringLiteral("Cliente Já Esta em uso na Entrega"));
                focar(edtClienteEnt);
                ok = false;
            }
        }
        // The register is checked even after the warning above, so one code can bring two
        // messages. ok goes only from true to false, and a later success does not cancel an
        // earlier refusal.
        q.close();
        q.clearSql();
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME")).add(QStringLiteral("FROM ACADCLIE"));
        q.add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), codigo);
        q.open();
        if (q.isEmpty()) {
            dialogs().warning(QStringLiteral("Cliente não cadastrado"));
            focar(edtClienteEnt);
            ok = false;
        }
    }
    m_checando = false;
    return ok;
}

// True when the number already has lines in MESA_ITEM2; an open row without lines does not count.
// It reuses qryAux, so a caller must not be in the middle of reading another result there.
bool TfrmOperacoes::destinoTemItens(int t)
{
    TQuery &q = dtmBrelvin().qryAux;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("SELECT * FROM MESA_ITEM2")).add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES"));
    q.setParam(QStringLiteral("CODIGO_MES"), t);
    q.open();
    return !q.isEmpty();
}

// Gives the message that refuses target t for source n, or an empty text when the pair may go
// ahead. For example 12 to 30 and 900 to 901 pass, while 12 to 905 and 900 to 30 are refused.
// Equal numbers are not looked at here; both callers test for them first.
QString TfrmOperacoes::recusaDestino(int n, int t)
{
    // A table's consumption stays among tables and a delivery's among deliveries: the marker row and the
    // delivery numbers are no place for a table, and a table number hides a delivery from its board.
    if (!EhEntrega(n) && (t < 1 || t >= kMarcadorEntrega))
        return QStringLiteral("Numero da Mesa/Comanda invalido para Transferencia\r"
                              "Mesas e Comandas vão de 001 a 897");
    if (EhEntrega(n) && !EhEntrega(t))
        return QStringLiteral("Numero da Entrega invalido para Transferencia\r"
                              "Uma Entrega só passa para outra Entrega (899 em diante)");
    return QString();
}

bool TfrmOperacoes::edtNrMesa2Exit()
{
    if (m_checando)
        return true;
    m_checando = true;
    // Clears the flag on every way out, including an exception from the query. Left set, it would
    // make all three exit checks pass without looking.
    const auto fim = qScopeGuard([this] { m_checando = false; });
    const int n = numero(edtNrMesa);
    const int t = numero(edtNrMesa2);
    QString recusa;
    // The first reason found is the one shown, and the database is asked only when the numbers
    // themselves are acceptable. A target of 0 skips the range rule, so a field not yet filled in
    // can be left; gravarTransferencia refuses it when saving.
    if (t == n)
        recusa = QStringLiteral("Numero da Mesa igual ao Numero da Transferencia Comando invalido");
    else if (t > 0)
        recusa = recusaDestino(n, t);
    if (recusa.isEmpty() && destinoTemItens(t))
        recusa = QStringLiteral("Numero da Mesa/Comanda já Tem Itens na Mesa - Nao pode Transferir");
    if (recusa.isEmpty())
        return true;
    dialogs().warning(recusa);
    focar(edtNrMesa2);
    return false;
}

bool TfrmOperacoes::edtNrMesa2Enter()
{
    if (!edtNrMesa2Exit())
        return false;
    // The field goes back to white as the focus leaves it.
    focar(edtEntregador);
    return true;
}

void TfrmOperacoes::mmObservacaoChange()
{
    const QString text = mmObservacao->toPlainText();
    // setPlainText fires this handler again from inside: with 103 characters pasted, the inner
    // call sees 100 and updates the caption, so the outer one only has to restore the cursor and
    // return. Without that the cursor would jump to the start of the note.
    if (text.size() > kMaxObservacao) {
        QTextCursor c = mmObservacao->textCursor();
        mmObservacao->setPlainText(text.left(kMaxObservacao));
        c.setPosition(kMaxObservacao);
        mmObservacao->setTextCursor(c);
        return;
    }
    // A note of blanks alone shows the plain caption, but beside other text blanks count towards
    // the 100.
    if (text.trimmed().isEmpty())
        lblObservacao->setText(QStringLiteral("Observação"));
    else
        lblObservacao->setText(QStringLiteral("Observação %1 de 100").arg(text.size()));
}

// The choice comes back as the current row of the shared qryVendedor, not through `out`. A
// cancelled search, or a query that is closed or empty, leaves the typed code as it was. The focus
// returns to the field, so the chosen code still goes through the exit check.
void TfrmOperacoes::PesquisaGarcom()
{
    QVariantMap out;
    if (WindowOpener::open(QStringLiteral("TfrmConsGarcon"), this, {}, &out) != QDialog::Accepted)
        return;
    TQuery &v = dtmBrelvin().qryVendedor;
    if (!v.active() || v.isEmpty())
        return;
    edtEntregador->setText(NumeroMesa(v.field(QStringLiteral("CODIGO")).asInteger()));
    focar(edtEntregador);
}

// Works like PesquisaGarcom, with the chosen customer read from the current row of qryClientes.
void TfrmOperacoes::PesquisaCliente()
{
    QVariantMap out;
    if (WindowOpener::open(QStringLiteral("TfrmConsCliente"), this, {}, &out) != QDialog::Accepted)
        return;
    TQuery &c = dtmBrelvin().qryClientes;
    if (!c.active() || c.isEmpty())
        return;
    edtClienteEnt->setText(NumeroMesa(c.field(QStringLiteral("CODIGO")).asInteger()));
    focar(edtClienteEnt);
}

int TfrmOperacoes::ProximaSeqProduto(int codigoMesa)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT MAX(SEQ_PRODUTO)")).add(QStringLiteral("FROM MESA_ITEM2"));
    q.add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES"));
    q.setParam(QStringLiteral("CODIGO_MES"), codigoMesa);
    q.open();
    // The MAX column has no alias, so it is read by whatever name the first field has.
    const int maior = q.isEmpty() ? 0 : q.field(q.fieldNames().value(0)).asInteger();
    return maior + 1;
}

// Saves the chosen operation; true means it was written. The numbers are read once, up front, and
// the same values are checked and stored. A database error that reaches this level is shown and
// the dialog stays open with its contents, so the user can try again.
bool TfrmOperacoes::btnGravarClick()
{
    const TOperacaoDialogo op = operacao();
    if (op == odNenhuma)
        return false;
    const int n = numero(edtNrMesa);
    const int t = numero(edtNrMesa2);
    edtNrMesa->setText(NumeroMesa(n));
    edtNrMesa2->setText(NumeroMesa(t));
    const int w = numero(edtEntregador);
    const int c = numero(edtClienteEnt);
    const QString obs = mmObservacao->toPlainText();
    // A single reading of the clock, so an opened row gets exactly the same start and last time.
    const QDateTime now = appClock().now();

    try {
        // F2 records without leaving the field the user is in, so the codes are checked here too: an
        // unknown waiter or customer is never written.
        if (w >= 1) {
            TQuery q(dtmBrelvin().ConnBrelvin);
            q.add(QStringLiteral("SELECT CODIGO FROM ACADVEND WHERE CODIGO=:CODIG"));
            q.setParam(QStringLiteral("CODIG"), w);
            q.open();
            if (q.isEmpty()) {
                dialogs().warning(QStringLiteral("Graçon / Atendente não cadastrado"));
                focar(edtEntregador);
                return false;
            }
        }
        // The limit matches edtClienteEntExit: customer 1 is the fallback and is not looked up.
        // Whether a value below 1 is acceptable is left to the method that writes.
        if (c >= 2) {
            TQuery q(dtmBrelvin().ConnBrelvin);
            q.add(QStringLiteral("SELECT CODIGO FROM ACADCLIE WHERE CODIGO=:CODIG"));
            q.setParam(QStringLiteral("CODIG"), c);
            q.open();
            if (q.isEmpty()) {
                dialogs().warning(QStringLiteral("Cliente não cadastrado"));
                focar(edtClienteEnt);
                return false;
            }
        }

        switch (op) {
        case odAbrir:
            return gravarAbertura(n, w, c, obs, now, false);
        case odAbrirEntrega:
            return gravarAbertura(n, w, c, obs, now, true);
        case odEditarMesa:
            return gravarEdicao(n, w, c, obs, now, false);
        case odEditarEntrega:
            return gravarEdicao(n, w, c, obs, now, true);
        case odTranferir:
            return gravarTransferencia(n, t, w, c, obs, now);
        case odNenhuma:
            break;
        }
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    return false;
}

// Opens order entry for the row just created. It must come after the commit, when the row is in
// the database; this dialog stays open underneath until order entry closes.
void TfrmOperacoes::abrirPedido(int n, int w)
{
    QVariantMap in;
    in.insert(QStringLiteral("iCodMesa"), n);
    in.insert(QStringLiteral("edtGarcom"), NumeroMesa(w));
    WindowOpener::open(QStringLiteral("TfrmPesquisaProdutos"), this, in);
}

// Inserts the MESA2 row, goes on to order entry and only then closes the dialog. A delivery must
// have a customer and gets status D; a table gets R when the reservation box is ticked and E
// otherwise.
bool TfrmOperacoes::gravarAbertura(int n, int w, int c, const QString &obs, const QDateTime &now, bool entrega)
{
    if (entrega && c <= 0) {
        dialogs().warning(QStringLiteral("Cliente Obrigatório na Entrega"));
        focar(edtClienteEnt);
        return false;
    }
    TQuery &q = dtmBrelvin().qryExec;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("INSERT INTO MESA2"));
    if (entrega) {
        q.add(QStringLiteral("(CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,CLIENTE,STATUS)"));
        q.add(QStringLiteral("VALUES"));
        q.add(QStringLiteral("(:CODIG,:HORA_INICI,:HORA_ULTIM,:GARCO,:OBSERVACA,:CLIENTE,:STATU)"));
        q.setParam(QStringLiteral("STATU"), QStringLiteral("D"));
    } else {
        q.add(QStringLiteral("(CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"));
        q.add(QStringLiteral("VALUES"));
        q.add(QStringLiteral("(:CODIG,:HORA_INICI,:HORA_ULTIM,:GARCO,:OBSERVACA,:STATUS,:CLIENTE)"));
        q.setParam(QStringLiteral("STATUS"),
                   CheckReserva->isChecked() ? QStringLiteral("R") : QStringLiteral("E"));
    }
    q.setParam(QStringLiteral("CODIG"), n);
    q.setParam(QStringLiteral("HORA_INICI"), now);
    q.setParam(QStringLiteral("HORA_ULTIM"), now);
    q.setParam(QStringLiteral("GARCO"), w);
    q.setParam(QStringLiteral("OBSERVACA"), obs);
    q.setParam(QStringLiteral("CLIENTE"), c);
    try {
        // The transaction object lives only inside this try, so it is already gone when the
        // handler below shows its message and no transaction is held open while the user reads it.
        TTransaction tr(dtmBrelvin().ConnBrelvin);
        q.execSql();
        tr.commit();
    } catch (const EDatabaseError &e) {
        // Another workstation opened the same free number a moment earlier: its row stays as it is.
        if (!e.isKeyViolation())
            throw;
        dialogs().warning((entrega ? QStringLiteral("Entrega: ") : QStringLiteral("Mesa/Comanda: ")) +
                          NumeroMesa(n) +
                          QStringLiteral("\rjá foi aberta em outro terminal. O quadro será atualizado."));
        // Must be set before reject(): the caller reads it when the dialog ends, to tell this case
        // from a cancel.
        bJaAberta = true;
        reject();
        return false;
    }
    abrirPedido(n, w);
    // The board is read again after order entry has closed, so it also shows what was entered
    // there.
    reabrir(entrega ? dtmBrelvin().qryEntregas : dtmBrelvin().qryMesas);
    accept();
    return true;
}

// Updates waiter, customer, note, last time and status of an existing row; the start time is not
// touched. A delivery keeps the status the caller passed in. For a table the reservation box
// decides first: ticked gives R even if the status was I, unticked keeps I, and anything else, a
// former R included, becomes E.
bool TfrmOperacoes::gravarEdicao(int n, int w, int c, const QString &obs, const QDateTime &now, bool entrega)
{
    QString status = sStatus;
    if (!entrega) {
        if (c <= 0) {
            dialogs().warning(QStringLiteral("Cliente Obrigatório na Entrega"));
            focar(edtClienteEnt);
            return false;
        }
        if (CheckReserva->isChecked())
            status = QStringLiteral("R");
        else if (sStatus == QLatin1String("I"))
            status = QStringLiteral("I"); // a row already in the kitchen stays there
        else
            status = QStringLiteral("E");
    }
    TQuery &q = dtmBrelvin().qryExec;
    q.close();
    q.clearSql();
    q.add(QStringLiteral("UPDATE MESA2 SET"));
    if (entrega) {
        q.add(QStringLiteral("GARCOM=:GARCO,CLIENTE=:CLIENT,OBSERVACAO=:OBSERVACA,HORA_ULTIMO=:HORA_ULTIM,"));
        q.add(QStringLiteral("STATUS=:STATUS"));
    } else {
        q.add(QStringLiteral("GARCOM=:GARCO,CLIENTE=:CLIENT,OBSERVACAO=:OBSERVACA,HORA_ULTIMO=:HORA_ULTIM,STATUS=:STATUS"));
    }
    q.add(QStringLiteral("WHERE CODIGO=:CODIG"));
    q.setParam(QStringLiteral("GARCO"), w);
    q.setParam(QStringLiteral("CLIENT"), c);
    q.setParam(QStringLiteral("OBSERVACA"), obs);
    q.setParam(QStringLiteral("HORA_ULTIM"), now);
    q.setParam(QStringLiteral("STATUS"), status);
    q.setParam(QStringLiteral("CODIG"), n);
    TTransaction tr(dtmBrelvin().ConnBrelvin);
    // The count of changed rows is the only sign that the row has vanished, since an UPDATE that
    // matches nothing raises no error.
    const int alteradas = q.execSql();
    tr.commit();
    if (alteradas == 0) {
        // Another workstation closed or deleted the row while the dialog was open: nothing is brought back.
        dialogs().warning((entrega ? QStringLiteral("Entrega: ") : QStringLiteral("Mesa/Comanda: ")) +
                          NumeroMesa(n) +
                          QStringLiteral("\rfoi fechada em outro terminal. O quadro será atualizado."));
        reject();
        return false;
    }
    accept();
    return true;
}

// Moves the lines, their add-ons and the header from n to t, then removes n. The target rules are
// checked again because F2 can arrive here without the target field having been left. They come
// before the transaction starts, so a refusal has nothing to undo.
bool TfrmOperacoes::gravarTransferencia(int n, int t, int w, int c, const QString &obs, const QDateTime &now)
{
    if (t <= 0) {
        dialogs().warning(QStringLiteral("Numero da Mesa/Comanda invalido"));
        edtNrMesa2->setText(QStringLiteral("000"));
        focar(edtNrMesa2);
        return false;
    }
    if (t == n) {
        dialogs().warning(QStringLiteral("Numero da Mesa igual ao Numero da Transferencia Comando invalido"));
        focar(edtNrMesa2);
        return false;
    }
    if (const QString recusa = recusaDestino(n, t); !recusa.isEmpty()) {
        dialogs().warning(recusa);
        focar(edtNrMesa2);
        return false;
    }
    if (c <= 0) {
        dialogs().warning(QStringLiteral("Cliente Obrigatório"));
        focar(edtClienteEnt);
        return false;
    }
    // Has to run before the lines are loaded, because destinoTemItens uses the same qryAux.
    if (destinoTemItens(t)) {
        dialogs().warning(QStringLiteral("Numero da Mesa/Comanda já Tem Itens na Mesa - Nao pode Transferir"));
        focar(edtNrMesa2);
        return false;
    }

    TConnection &conn = dtmBrelvin().ConnBrelvin;
    TQuery &aux = dtmBrelvin().qryAux;
    TQuery &exec = dtmBrelvin().qryExec;
    // Everything from here to the commit belongs together. An exception on the way leaves the
    // method before commit(), so the source is not given up for a half-filled target.
    TTransaction tr(conn);

    // seq is a plain number because it becomes the key of novaSeq; the other values are only
    // carried across and need no conversion.
    struct Linha
    {
        int seq;
        QVariant produto, quantidade, unitario, garcom;
    };
    // The lines are copied into memory first. That frees qryAux for the add-ons and keeps the
    // inserts from running while the same table is still being read.
    std::vector<Linha> linhas;
    aux.close();
    aux.clearSql();
    aux.add(QStringLiteral("SELECT * FROM MESA_ITEM2")).add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES"));
    aux.setParam(QStringLiteral("CODIGO_MES"), n);
    aux.open();
    for (aux.first(); !aux.eof(); aux.next())
        linhas.push_back({aux.field(QStringLiteral("SEQ_PRODUTO")).asInteger(),
                          aux.field(QStringLiteral("COD_PRODUTO")).asVariant(),
                          aux.field(QStringLiteral("QUANTIDADE")).asVariant(),
                          aux.field(QStringLiteral("VLR_UNITARIO")).asVariant(),
                          aux.field(QStringLiteral("GARCOM")).asVariant()});

    std::map<int, int> novaSeq;
    for (const Linha &l : linhas) {
        // Asked again for each line, after the previous insert, so that the maximum already
        // includes it.
        const int s = ProximaSeqProduto(t);
        exec.close();
        exec.clearSql();
        exec.add(QStringLiteral("INSERT INTO MESA_ITEM2"));
        exec.add(QStringLiteral("(CODIGO_MESA,SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,GARCOM)"));
        exec.add(QStringLiteral("VALUES"));
        exec.add(QStringLiteral("(:CODIGO_MES,:SEQ_PRODUT,:COD_PRODUT,:QUANTIDAD,:VLR_UNITARI,:GARCO)"));
        exec.setParam(QStringLiteral("CODIGO_MES"), t);
        exec.setParam(QStringLiteral("SEQ_PRODUT"), s);
        exec.setParam(QStringLiteral("COD_PRODUT"), l.produto);
        exec.setParam(QStringLiteral("QUANTIDAD"), l.quantidade);
        exec.setParam(QStringLiteral("VLR_UNITARI"), l.unitario);
        exec.setParam(QStringLiteral("GARCO"), l.garcom);
        exec.execSql();
        novaSeq[l.seq] = s;
    }

    struct Adicional
    {
        int seq;
        QVariant produto, quantidade, unitario;
    };
    std::vector<Adicional> adicionais;
    aux.close();
    aux.clearSql();
    aux.add(QStringLiteral("SELECT * FROM MESA2_ITEM_ADICIONAL")).add(QStringLiteral("WHERE COD_MESA=:COD_MESA"));
    aux.setParam(QStringLiteral("COD_MESA"), n);
    aux.open();
    for (aux.first(); !aux.eof(); aux.next())
        adicionais.push_back({aux.field(QStringLiteral("SEQ_PROD")).asInteger(),
                              aux.field(QStringLiteral("COD_PROD_ADICIONAL")).asVariant(),
                              aux.field(QStringLiteral("QUANTIDADE")).asVariant(),
                              aux.field(QStringLiteral("VLR_UNITARIO")).asVariant()});
    aux.close();
    for (const Adicional &a : adicionais) {
        const auto linha = novaSeq.find(a.seq);
        // An add-on whose line is gone belongs to no line of the target either.
        if (linha == novaSeq.end())
            continue;
        exec.close();
        exec.clearSql();
        exec.add(QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL"));
        exec.add(QStringLiteral("(COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO)"));
        exec.add(QStringLiteral("VALUES"));
        exec.add(QStringLiteral("(:COD_MESA,:SEQ_PROD,:COD_PROD_ADICIONAL,:QUANTIDADE,:VLR_UNITARIO)"));
        exec.setParam(QStringLiteral("COD_MESA"), t);
        exec.setParam(QStringLiteral("SEQ_PROD"), linha->second);
        exec.setParam(QStringLiteral("COD_PROD_ADICIONAL"), a.produto);
        exec.setParam(QStringLiteral("QUANTIDADE"), a.quantidade);
        exec.setParam(QStringLiteral("VLR_UNITARIO"), a.unitario);
        exec.execSql();
    }

    // The target may be a free number or an open row without lines. MATCHING(CODIGO) covers both:
    // a missing row is created and an existing one has its waiter, customer, note, status and
    // times replaced. The start time is the moment of the transfer, not that of the source.
    exec.close();
    exec.clearSql();
    exec.add(QStringLiteral("UPDATE OR INSERT INTO MESA2"));
    exec.add(QStringLiteral("(CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE)"));
    exec.add(QStringLiteral("VALUES"));
    exec.add(QStringLiteral("(:CODIG,:HORA_INICI,:HORA_ULTIM,:GARCO,:OBSERVACA,:STATUS,:CLIENTE)"));
    exec.add(QStringLiteral("MATCHING(CODIGO)"));
    exec.setParam(QStringLiteral("CODIG"), t);
    exec.setParam(QStringLiteral("HORA_INICI"), now);
    exec.setParam(QStringLiteral("HORA_ULTIM"), now);
    exec.setParam(QStringLiteral("GARCO"), w);
    exec.setParam(QStringLiteral("OBSERVACA"), obs);
    exec.setParam(QStringLiteral("STATUS"), sStatus);
    exec.setParam(QStringLiteral("CLIENTE"), c);
    exec.execSql();

    // The source goes last, once its lines and add-ons have been copied, and in the same
    // transaction, so the consumption is not left on both numbers or on neither.
    ApagarMesa(exec, n);
    tr.commit();

    // Only after the commit does the board's query run again, so it reads the finished transfer.
    reabrir(dtmBrelvin().qryMesas);
    accept();
    return true;
}
