/*
 * Lets the user pick the receipt printer, by typing one digit or by leaving the cursor on a row.
 * Escolhe reopens the shared QryRelatorios, opens the window through WindowOpener and keeps the
 * answer in CheckoutGlobais::sNrImpressora. The query must be open before the window is built,
 * because the constructor takes its columns and current row from it. Moving in the grid moves the
 * query's own cursor, and done reads NRIMPRE from that row when no digit was typed. m_saindo keeps
 * the leaving steps from running twice.
 */
#include "untImpressorasFD.h"

#include "Lib.h"
#include "checkoutglobais.h"
#include "dberror.h"
#include "dialogs.h"
#include "keypreview.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The shared query keeps its own column titles; this window shows its own over it.
class TitulosImpressoras : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // The field name is asked of the source model, so the query's own titles stay as they are.
    // CODIGO and every role other than the display text pass through unchanged.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString campo = sourceModel()->headerData(section, orientation, role).toString();
            if (campo == QLatin1String("NOME_IMPRE")) return QStringLiteral("NOME");
            if (campo == QLatin1String("PATH_IMPRE")) return QStringLiteral("CAMINHO");
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// True for exactly one ASCII digit: "7" passes, while an empty text, "12" or a digit of another
// script does not.
bool ehDigito(const QString &t)
{
    return t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9');
}

} // namespace

TImpressorasFD::TImpressorasFD(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Selecionar Impressora"));
    dbgImpressoras = new QTableView(this);
    dbgImpressoras->setObjectName(QStringLiteral("dbgImpressoras"));
    dbgImpressoras->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgImpressoras->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgImpressoras->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgImpressoras->verticalHeader()->hide();
    TQuery &q = dtmBrelvin().QryRelatorios;
    auto *titulos = new TitulosImpressoras(this);
    titulos->setSourceModel(&q);
    dbgImpressoras->setModel(titulos);
    // NRIMPRE stays hidden but must remain in the query, since done falls back on it.
    for (int c = 0; c < q.columnCount(); ++c) {
        const QString campo = q.fieldNames().value(c);
        dbgImpressoras->setColumnHidden(c, campo != QLatin1String("CODIGO") &&
                                               campo != QLatin1String("NOME_IMPRE") &&
                                               campo != QLatin1String("PATH_IMPRE"));
    }
    // Every column as wide as its longest text: a path cut short is a printer the user cannot tell apart.
    dbgImpressoras->setTextElideMode(Qt::ElideNone);
    dbgImpressoras->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The row is placed before the signal is connected, so opening the window does not write back
    // to the query.
    if (q.recordCount() > 0) dbgImpressoras->setCurrentIndex(titulos->index(std::max(0, q.currentRow()), 0));
    connect(dbgImpressoras->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [](const QModelIndex &atual) {
                if (atual.isValid()) dtmBrelvin().QryRelatorios.setCurrentRow(atual.row());
            });

    Label1 = new QLabel(QStringLiteral("Digite o Número da Impressora a ser direcionado o Relatório"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit_impressora = new QLineEdit(this);
    Edit_impressora->setObjectName(QStringLiteral("Edit_impressora"));
    Edit_impressora->setMaxLength(1);
    TauxNumero::InstallKeyNumero(Edit_impressora);
    Edit_impressora->installEventFilter(this);
    montaTela();

    // F1 cancels from any control. Enter and Esc in the edit both count as leaving it, with the
    // digit check that goes with that.
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) {
        if (e->key() == Qt::Key_F1) {
            reject();
            return true;
        }
        const bool enterOuEsc =
            e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape;
        if (enterOuEsc && alvo == Edit_impressora) {
            Edit_impressoraExit();
            return true;
        }
        // Esc elsewhere moves back instead of closing the window.
        if (e->key() == Qt::Key_Escape) {
            Edit_impressora->setFocus();
            return true;
        }
        return false;
    });
    Edit_impressora->setFocus();
}

void TImpressorasFD::montaTela()
{
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(dbgImpressoras, 1);
    auto *linha = new QHBoxLayout;
    linha->addWidget(Label1);
    linha->addWidget(Edit_impressora);
    linha->addWidget(new QLabel(QStringLiteral("( 0 = Impressora 10 )"), this));
    linha->addStretch();
    raiz->addLayout(linha);
    // Wide enough for the grid's columns when the screen allows; beyond that the grid scrolls sideways.
    dbgImpressoras->resizeColumnsToContents();
    int largura = dbgImpressoras->frameWidth() * 2 + dbgImpressoras->verticalScrollBar()->sizeHint().width() +
                  raiz->contentsMargins().left() + raiz->contentsMargins().right();
    for (int c = 0; c < dbgImpressoras->model()->columnCount(); ++c)
        if (!dbgImpressoras->isColumnHidden(c)) largura += dbgImpressoras->columnWidth(c);
    const QScreen *tela = screen();
    // Nine tenths of the screen at most: 1920 pixels allow 1728, so columns needing 2000 open at
    // 1728 and columns needing 300 open at 640. The inner std::max keeps the upper bound from
    // falling below 640 on a small screen, which std::clamp does not allow.
    const int maxima = tela ? tela->availableGeometry().width() * 9 / 10 : largura;
    resize(std::clamp(largura, 640, std::max(640, maxima)), 320);
}

// Leaving the edit by Tab or mouse ends the choice. Switching to another window or opening a
// popup, such as the edit's context menu, also takes the focus but must not end it.
bool TImpressorasFD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit_impressora && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Edit_impressoraExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TImpressorasFD::Edit_impressoraExit()
{
    if (m_saindo) return;
    // Set before the warning and the focus change below, since both can take the focus from the
    // edit and bring eventFilter back in here.
    m_saindo = true;
    if (!ehDigito(Edit_impressora->text())) {
        dialogs().warning(QStringLiteral("Favor digitar numeros entre 0 a 9 "));
        accept();
        return;
    }
    // The focus moves only when the caller's window has a child named edtDividir; otherwise this
    // step does nothing.
    if (QWidget *chamador = parentWidget())
        if (auto *dividir = chamador->window()->findChild<QWidget *>(QStringLiteral("edtDividir")))
            dividir->setFocus();
    accept();
}

// Accept and reject both pass through here. m_saindo is set first because hiding the window can
// take the focus from the edit, which would start the leaving steps again.
void TImpressorasFD::done(int r)
{
    m_saindo = true;
    if (!ehDigito(Edit_impressora->text())) {
        TQuery &q = dtmBrelvin().QryRelatorios;
        if (q.active() && q.currentRow() >= 0 && q.fieldNames().contains(QStringLiteral("NRIMPRE")))
            Edit_impressora->setText(q.field(QStringLiteral("NRIMPRE")).asString());
    }
    QDialog::done(r);
}

QString TImpressorasFD::Escolhe(QWidget *chamador)
{
    try {
        TQuery &q = dtmBrelvin().QryRelatorios;
        q.close();
        q.clearSql();
        q.add(QStringLiteral("SELECT")).add(QStringLiteral("CODIGO,NOME_IMPRE,PATH_IMPRE,NRIMPRE"));
        q.add(QStringLiteral("FROM IMPRESSORAS")).add(QStringLiteral("ORDER BY CODIGO"));
        q.open();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return QString();
    }
    QVariantMap saida;
    WindowOpener::open(QStringLiteral("TImpressorasFD"), chamador, {}, &saida);
    // The choice may have named the control to go on with (the split editor); the keyboard comes back here.
    if (chamador) {
        chamador->activateWindow();
        if (QWidget *f = chamador->focusWidget()) f->setFocus();
    }
    const QString escolhida = saida.value(QStringLiteral("Edit_impressora")).toString();
    // An empty answer leaves the previous receipt printer in force.
    if (!escolhida.isEmpty()) CheckoutGlobais::sNrImpressora = escolhida;
    return escolhida;
}
