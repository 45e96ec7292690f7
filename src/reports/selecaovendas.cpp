/*
 * Asks the user for a period, a code range and a kind of sale, and shows the report built from
 * them. The fields check themselves as the focus leaves them, through eventFilter; a refused one
 * gets the focus back by way of recusa, with m_retorno marking it until then. Gerar runs the same
 * checks again in confereTudo, and only then asks criaRelatorio for the report and previews it.
 */
#include "selecaovendas.h"

#include "Lib.h"
#include "clock.h"
#include "dialogs.h"
#include "focuscolour.h"
#include "formatfloat.h"
#include "guarded.h"
#include "keypreview.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kMascaraCodigo = QStringLiteral("000000");
} // namespace

TRadioGroup::TRadioGroup(QWidget *janela, const QString &nome, const QString &titulo,
                         const QStringList &itens)
    : QObject(janela), caixa(new QGroupBox(titulo, janela)), m_botoes(new QButtonGroup(this))
{
    caixa->setObjectName(nome);
    setObjectName(nome);
    auto *lay = new QVBoxLayout(caixa);
    for (int i = 0; i < itens.size(); ++i) {
        auto *b = new QRadioButton(itens[i], caixa);
        b->setObjectName(nome + QString::number(i));
        // The button's id is its place in itens, so itemIndex is simply the checked id, and -1
        // when the list is empty.
        m_botoes->addButton(b, i);
        lay->addWidget(b);
    }
    setItemIndex(0);
}

int TRadioGroup::itemIndex() const
{
    return m_botoes->checkedId();
}

void TRadioGroup::setItemIndex(int indice)
{
    if (QAbstractButton *b = m_botoes->button(indice)) b->setChecked(true);
}

bool TRadioGroup::contem(const QWidget *w) const
{
    return w && (w == caixa || caixa->isAncestorOf(w));
}

TfrmSelecaoVendas::TfrmSelecaoVendas(QWidget *parent, const QString &titulo,
                                     const QStringList &itensRelatorio, const QString &rotuloCodigo,
                                     const QString &listaCodigos)
    : QDialog(parent), m_listaCodigos(listaCodigos)
{
    setWindowTitle(titulo);
    const auto edit = [this](const char *nome) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nome));
        yellowWhileFocused(e);
        e->installEventFilter(this);
        return e;
    };
    // The business day, not the calendar's: after midnight and before the closing hour the night's sales
    // still belong to the day before.
    const QString hoje = TauxNumero::DiaComercial(dtmBrelvin().ConnBrelvin, appClock().now())
                             .toString(QStringLiteral("dd/MM/yy"));
    MaskEdit1 = edit("MaskEdit1");
    MaskEdit2 = edit("MaskEdit2");
    for (QLineEdit *e : {MaskEdit1, MaskEdit2}) {
        // "!99/99/00": day and month may be left blank (and refused by the date check), the year is required.
        e->setInputMask(QStringLiteral("00/00/99;_"));
        e->setText(hoje);
    }
    Edit_codigoI = edit("Edit_codigoI");
    Edit_codigoF = edit("Edit_codigoF");
    for (QLineEdit *e : {Edit_codigoI, Edit_codigoF}) {
        e->setMaxLength(6);
        TauxNumero::InstallKeyNumero(e);
    }
    Edit_codigoI->setText(QStringLiteral("000001"));
    Edit_codigoF->setText(QStringLiteral("999999"));
    RadioGroup1 = new TRadioGroup(this, QStringLiteral("RadioGroup1"), QString(), itensRelatorio);
    RadioGroup2 = new TRadioGroup(this, QStringLiteral("RadioGroup2"), QStringLiteral("Tipo de Venda"),
                                  {QStringLiteral("Normal"), QStringLiteral("Cancelada")});
    // Only the second group is watched: leaving it sends the focus on to Gerar, whereas the first
    // has no exit step.
    for (QObject *b : RadioGroup2->caixa->children())
        if (auto *w = qobject_cast<QRadioButton *>(b)) w->installEventFilter(this);
    btnGerar = new QPushButton(QStringLiteral("Gerar"), this);
    btnGerar->setObjectName(QStringLiteral("btnGerar"));
    btnFechar = new QPushButton(QStringLiteral("F1-Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    // Clicking it takes no focus from the current field, so closing with a half-typed date brings
    // up no warning.
    btnFechar->setFocusPolicy(Qt::NoFocus);
    connect(btnGerar, &QPushButton::clicked, this, [this] { guarded([this] { btnGerarClick(); }); });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);

    montaTela(rotuloCodigo);
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) { return FormKeyDown(alvo, e); });
    MaskEdit1->setFocus();
}

void TfrmSelecaoVendas::montaTela(const QString &rotuloCodigo)
{
    auto *grade = new QGridLayout;
    grade->addWidget(new QLabel(QStringLiteral("Período"), this), 0, 0);
    grade->addWidget(MaskEdit1, 0, 1);
    grade->addWidget(new QLabel(QStringLiteral("a"), this), 0, 2);
    grade->addWidget(MaskEdit2, 0, 3);
    grade->addWidget(new QLabel(rotuloCodigo, this), 1, 0);
    grade->addWidget(Edit_codigoI, 1, 1);
    grade->addWidget(new QLabel(QStringLiteral("a"), this), 1, 2);
    grade->addWidget(Edit_codigoF, 1, 3);
    grade->addWidget(new QLabel(QStringLiteral("F3 - Pesquisa"), this), 1, 4);
    auto *grupos = new QHBoxLayout;
    grupos->addWidget(RadioGroup1->caixa);
    grupos->addWidget(RadioGroup2->caixa);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btnFechar);
    botoes->addStretch();
    botoes->addWidget(btnGerar);
    auto *raiz = new QVBoxLayout(this);
    raiz->addLayout(grade);
    raiz->addLayout(grupos);
    raiz->addLayout(botoes);

    QWidget::setTabOrder(MaskEdit1, MaskEdit2);
    QWidget::setTabOrder(MaskEdit2, Edit_codigoI);
    QWidget::setTabOrder(Edit_codigoI, Edit_codigoF);
    // The chain goes on through the radio buttons in the order they were created. The cast passes
    // over the box's layout, which is among its children as well.
    QWidget *anterior = Edit_codigoF;
    for (TRadioGroup *g : {RadioGroup1, RadioGroup2})
        for (QObject *b : g->caixa->children())
            if (auto *w = qobject_cast<QRadioButton *>(b)) {
                QWidget::setTabOrder(anterior, w);
                anterior = w;
            }
    QWidget::setTabOrder(anterior, btnGerar);
}

bool TfrmSelecaoVendas::FormKeyDown(QWidget *alvo, QKeyEvent *evento)
{
    // F1 closes from any control. F3 counts only in the two code editors, which is also what makes
    // the cast below valid.
    if (evento->key() == Qt::Key_F1) {
        reject();
        return true;
    }
    if (evento->key() == Qt::Key_F3 && (alvo == Edit_codigoI || alvo == Edit_codigoF)) {
        auto *editor = static_cast<QLineEdit *>(alvo);
        guarded([this, editor] { PesquisaCodigo(editor); });
        return true;
    }
    return false;
}

bool TfrmSelecaoVendas::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden window checks nothing, so the focus lost while it closes raises no message.
    if (event->type() == QEvent::FocusOut && isVisible()) {
        const auto razao = static_cast<QFocusEvent *>(event)->reason();
        // Another window coming up (a message, a list) is not leaving the field, nor is the focus being sent
        // back to a refused one.
        const bool saiu = razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason &&
                          (!m_retorno || m_retorno == watched);
        if (saiu) {
            if (watched == MaskEdit1)
                MaskEdit1Exit();
            else if (watched == MaskEdit2)
                MaskEdit2Exit();
            else if (watched == Edit_codigoI)
                Edit_codigoIExit();
            else if (watched == Edit_codigoF)
                Edit_codigoFExit();
            else if (RadioGroup2->contem(qobject_cast<QWidget *>(watched)))
                // Where the focus went is known only once it has arrived.
                QTimer::singleShot(0, this, [this] { RadioGroup2Exit(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Warns, arranges the return of the focus and answers false, so an exit method can return its
// result directly. While one field awaits its return, a further refusal shows its message but does
// not move the target.
bool TfrmSelecaoVendas::recusa(QLineEdit *campo, const QString &mensagem)
{
    dialogs().warning(mensagem);
    if (!m_retorno) {
        m_retorno = campo;
        // The focus is still on its way to the next control: send it back once it has arrived.
        QTimer::singleShot(0, campo, [this, campo] {
            // Focus first, mark afterwards. With MaskEdit1 refused on a Tab, this call takes the
            // focus from MaskEdit2, whose exit check eventFilter skips only because m_retorno
            // still names MaskEdit1.
            campo->setFocus();
            m_retorno = nullptr;
        });
    }
    return false;
}

// "12" becomes "000012"; an empty text or one that is no number becomes "000000", so the editor
// ends up with a number in either case.
void TfrmSelecaoVendas::reformataCodigo(QLineEdit *editor)
{
    bool ok = false;
    const int codigo = editor->text().trimmed().toInt(&ok);
    editor->setText(FormatFloat(kMascaraCodigo, ok ? codigo : 0));
}

bool TfrmSelecaoVendas::MaskEdit1Exit()
{
    if (!TValidBol::TestaData(MaskEdit1->text())) return recusa(MaskEdit1, QStringLiteral("Data Inválida"));
    return true;
}

bool TfrmSelecaoVendas::MaskEdit2Exit()
{
    if (!TValidBol::TestaData(MaskEdit2->text())) return recusa(MaskEdit2, QStringLiteral("Data Inválida"));
    // Compared as dates because the texts would sort by day: "31/01/24" is above "01/02/24". Equal
    // dates pass, and a bad first date is left to MaskEdit1Exit to report.
    const QDate ini = TSelecaoVendas::data(MaskEdit1->text());
    if (ini.isValid() && ini > TSelecaoVendas::data(MaskEdit2->text()))
        return recusa(MaskEdit2, QStringLiteral("Data Final deve ser Maior que Data Inicial"));
    return true;
}

// Refuses nothing: a start above the end is found by Edit_codigoFExit, on leaving the end field or
// on Gerar.
bool TfrmSelecaoVendas::Edit_codigoIExit()
{
    reformataCodigo(Edit_codigoI);
    return true;
}

bool TfrmSelecaoVendas::Edit_codigoFExit()
{
    reformataCodigo(Edit_codigoF);
    if (Edit_codigoF->text().toInt() < Edit_codigoI->text().toInt())
        return recusa(Edit_codigoF, QStringLiteral("Código Final deve ser maior ou igual ao Inicial"));
    return true;
}

void TfrmSelecaoVendas::RadioGroup2Exit()
{
    QWidget *foco = QApplication::focusWidget();
    // Runs one turn of the event loop late, so the focus has settled. Moving between the two
    // buttons of the group changes nothing; going anywhere else but Gerar, even back with
    // Shift+Tab, ends on Gerar unless a refusal is pending.
    if (!isVisible() || RadioGroup2->contem(foco) || foco == btnGerar || m_retorno) return;
    btnGerar->setFocus();
}

void TfrmSelecaoVendas::PesquisaCodigo(QLineEdit *editor)
{
    QVariantMap saida;
    if (WindowOpener::open(m_listaCodigos, this, {}, &saida) != QDialog::Accepted) return;
    QVariant codigo = saida.value(QStringLiteral("CODIGO"));
    if (!codigo.isValid()) {
        // Without a CODIGO among the outputs, the choice is the current row of a query in the data
        // module: qryVendedor for TfrmConsGarcon, qryClientes for any other list. A closed or
        // empty query leaves the editor as it was.
        TQuery &lista = m_listaCodigos == QLatin1String("TfrmConsGarcon") ? dtmBrelvin().qryVendedor
                                                                          : dtmBrelvin().qryClientes;
        if (!lista.active() || lista.isEmpty()) return;
        codigo = lista.field(QStringLiteral("CODIGO")).asVariant();
    }
    editor->setText(FormatFloat(kMascaraCodigo, codigo.toInt()));
    editor->setFocus();
}

TSelecaoVendas TfrmSelecaoVendas::selecao() const
{
    TSelecaoVendas s;
    s.sDataIni = MaskEdit1->text();
    s.sDataFim = MaskEdit2->text();
    s.sCodigoIni = Edit_codigoI->text();
    s.sCodigoFim = Edit_codigoF->text();
    // 1 is the place of "Cancelada" in the list given to RadioGroup2; a new order there has to be
    // followed here.
    s.bCancelada = RadioGroup2->itemIndex() == 1;
    return s;
}

// A click on "Gerar" skips the checks of a field that still has the focus, or of one refused and left by
// the mouse: all of them run again here, in the order of the fields.
bool TfrmSelecaoVendas::confereTudo()
{
    // A field refused on its way out has told the user already.
    if (m_retorno) return false;
    // Stops at the first refusal, so the user gets one message. When all pass, both codes have
    // also been rewritten to six digits, which is what selecao then copies.
    return MaskEdit1Exit() && MaskEdit2Exit() && Edit_codigoIExit() && Edit_codigoFExit();
}

void TfrmSelecaoVendas::btnGerarClick()
{
    if (!confereTudo()) return;
    // Held here until the modal preview closes, since the closures in the report point back into
    // it. A null report shows nothing.
    std::unique_ptr<TRelVendas> relatorio = criaRelatorio();
    if (relatorio) relatorio->visualiza(this);
}
