/*
 * Runs the search windows: the text of an edit drives a database list, and the current row of a
 * grid becomes the answer. Text changes end in textoMudou, which either passes a pattern to a
 * callback (Filtro) or has the list reread and moves to the first match (Localiza). The query's
 * current row is the shared state: clicks, keys and matches set it, and the grid follows.
 * TfrmConsBase puts this in a dialog; its subclass calls inicializa once its query and its
 * TPesquisa exist, and closing the dialog ends any reading on demand.
 */
#include "untConsBase.h"

#include "Lib.h"
#include "dberror.h"
#include "dbquery.h"
#include "dialogs.h"
#include "keypreview.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

void ForcaMaiusculas(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &texto) {
        const QString maiusculo = texto.toUpper();
        // setText below emits textChanged again; this test ends that second round.
        if (maiusculo == texto) return;
        // setText moves the cursor to the end. Typing "b" between A and C gives "AbC" with the
        // cursor at 2; without the restore it would jump to 3.
        const int pos = edit->cursorPosition();
        edit->setText(maiusculo);
        edit->setCursorPosition(pos);
    });
}

// ---- TPesquisa

TPesquisa::TPesquisa(QWidget *janela, const QString &nomeOrdem, QList<TColunaPesquisa> colunas, Modo modo)
    : QObject(janela), m_janela(janela), m_colunas(std::move(colunas)), m_modo(modo)
{
    EditPesquisa = new QLineEdit(janela);
    EditPesquisa->setObjectName(QStringLiteral("EditPesquisa"));
    Label_pesquisa = new QLabel(janela);
    Label_pesquisa->setObjectName(QStringLiteral("Label_pesquisa"));
    Label_pesquisa->setBuddy(EditPesquisa);

    RgpOrdem = new QGroupBox(QStringLiteral("Ordem Pesquisa"), janela);
    RgpOrdem->setObjectName(nomeOrdem);
    m_grupoOrdem = new QButtonGroup(this);
    auto *layOrdem = new QHBoxLayout(RgpOrdem);
    for (int i = 0; i < m_colunas.size(); ++i) {
        auto *item = new QRadioButton(m_colunas[i].item, RgpOrdem);
        // The button's id is the column's index in m_colunas, which is what escolheColuna receives
        // and later uses to find the button again.
        m_grupoOrdem->addButton(item, i);
        layOrdem->addWidget(item);
    }
    // idClicked comes from the user's clicks and not from setChecked, so escolheColuna can check
    // the button without being called back.
    connect(m_grupoOrdem, &QButtonGroup::idClicked, this, &TPesquisa::escolheColuna);

    RgpPesq = new QGroupBox(QStringLiteral("Forma de Pesquisa"), janela);
    RgpPesq->setObjectName(QStringLiteral("RgpPesq"));
    m_grupoForma = new QButtonGroup(this);
    auto *layForma = new QHBoxLayout(RgpPesq);
    int id = 0;
    for (const QString &texto :
         {QStringLiteral("&Inicio"), QStringLiteral("&Meio"), QStringLiteral("&Fim")}) {
        auto *item = new QRadioButton(texto, RgpPesq);
        // The ids 0, 1 and 2 follow the order of the captions; textoMudou picks the pattern by
        // them.
        m_grupoForma->addButton(item, id++);
        layForma->addWidget(item);
    }
    m_grupoForma->button(0)->setChecked(true);
    connect(m_grupoForma, &QButtonGroup::idClicked, this, [this] {
        pesquisa();
        EditPesquisa->setFocus();
    });

    dbgConsulta = new QTableView(janela);
    dbgConsulta->setObjectName(QStringLiteral("dbgConsulta"));
    dbgConsulta->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgConsulta->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgConsulta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgConsulta->verticalHeader()->hide();
    dbgConsulta->horizontalHeader()->setStretchLastSection(true);
    connect(dbgConsulta, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (m_query && index.isValid()) {
            m_query->setCurrentRow(index.row());
            emit linhaClicada();
        }
    });

    m_soDigitos = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditPesquisa);

    // The upper-case rewrite is connected before the search. Typing "a" is first rewritten to "A",
    // which searches, and the outer signal then arrives with "a" and is ignored, so one key makes
    // one search.
    ForcaMaiusculas(EditPesquisa);
    connect(EditPesquisa, &QLineEdit::textChanged, this, &TPesquisa::textoMudou);
}

// Meant to be called once per search: the connections to an earlier query are not undone here.
void TPesquisa::setQuery(TQuery *query)
{
    m_query = query;
    dbgConsulta->setModel(query);
    connect(query, &QAbstractItemModel::modelReset, this, &TPesquisa::aplicaColunasGrid);
    connect(query, &TQuery::currentRowChanged, this, &TPesquisa::sincronizaGrid);
    // The grid reads the next rows while it lays out or scrolls: the message waits until that is over.
    connect(
        query, &TQuery::fetchFailed, this, [](const QString &mensagem) { dialogs().error(mensagem); },
        Qt::QueuedConnection);
    // setModel gives the view a new selection model, so this connection must come after it. It
    // carries moves made inside the grid to the query, while sincronizaGrid carries the query's
    // moves to the grid.
    connect(dbgConsulta->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &atual) {
                if (m_query && atual.isValid()) m_query->setCurrentRow(atual.row());
            });
    aplicaColunasGrid();
    sincronizaGrid(query->currentRow());
}

void TPesquisa::montaBusca(QVBoxLayout *layout)
{
    auto *grupos = new QHBoxLayout;
    grupos->addWidget(RgpOrdem, 3);
    grupos->addWidget(RgpPesq, 1);
    layout->addLayout(grupos);
    auto *busca = new QHBoxLayout;
    busca->addWidget(Label_pesquisa);
    busca->addWidget(EditPesquisa, 1);
    layout->addLayout(busca);
}

void TPesquisa::setColunasGrid(const QStringList &campos, const QHash<QString, QString> &titulos)
{
    m_colunasGrid = campos;
    m_titulos = titulos;
    aplicaColunasGrid();
}

// Runs again after each model reset, because the fields may have changed with it. With no column
// list set, the grid keeps all its columns and no titles are applied.
void TPesquisa::aplicaColunasGrid()
{
    if (!m_query || m_colunasGrid.isEmpty()) return;
    QHeaderView *cab = dbgConsulta->horizontalHeader();
    const QStringList campos = m_query->fieldNames();
    for (int c = 0; c < campos.size(); ++c)
        dbgConsulta->setColumnHidden(c, !m_colunasGrid.contains(campos[c]));
    int visual = 0;
    // Each listed field moves to the next place from the left. With fields A, B, C and the list C,
    // A, first C goes to 0 (C, A, B), then A stays at 1, and B is hidden. A field the query lacks
    // is skipped without using up a place.
    for (const QString &campo : m_colunasGrid) {
        const int logico = static_cast<int>(campos.indexOf(campo));
        if (logico < 0) continue;
        cab->moveSection(cab->visualIndex(logico), visual++);
    }
    for (auto it = m_titulos.cbegin(); it != m_titulos.cend(); ++it)
        if (campos.contains(it.key())) m_query->setDisplayLabel(it.key(), it.value());
}

void TPesquisa::sincronizaGrid(int linha)
{
    if (!m_query) return;
    if (linha < 0) {
        dbgConsulta->selectionModel()->clearCurrentIndex();
        return;
    }
    // The current cell is put in the leftmost column as displayed, not the query's first field,
    // which may be hidden. logicalIndex gives -1 for a header with no columns, hence the lower
    // bound of 0.
    const int coluna = dbgConsulta->horizontalHeader()->logicalIndex(0);
    const QModelIndex index = m_query->index(linha, std::max(coluna, 0));
    // The grid is left alone when it is already on the row. This stops the two-way link with the
    // query from going round again.
    if (dbgConsulta->currentIndex().row() != linha)
        dbgConsulta->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    dbgConsulta->scrollTo(index);
}

void TPesquisa::escolheColuna(int indice)
{
    if (indice < 0 || indice >= m_colunas.size()) return;
    // Set before the edit is emptied below: clearing a text runs textoMudou at once, and that must
    // already see the new column.
    m_coluna = indice;
    const TColunaPesquisa &c = m_colunas[indice];
    if (QAbstractButton *b = m_grupoOrdem->button(indice)) b->setChecked(true);
    Label_pesquisa->setText(c.rotulo);
    EditPesquisa->setMaxLength(c.tamanho > 0 ? c.tamanho : 32767);
    EditPesquisa->clear();
    // The key filter sees only what is typed: a pasted or dropped text is held to digits here, before it
    // reaches a number column's search.
    EditPesquisa->setValidator(c.soNumero ? m_soDigitos : nullptr);
    EditPesquisa->setFocus();
    // Sent last, so that a receiver finds the label, the edit and campo() already on the new
    // column.
    emit colunaEscolhida(c.campo);
}

// The first column with exactly this field name wins. When there is none, the current column and
// the text stay as they were.
bool TPesquisa::escolheColunaPorCampo(const QString &campo)
{
    for (int i = 0; i < m_colunas.size(); ++i)
        if (m_colunas[i].campo == campo) {
            escolheColuna(i);
            return true;
        }
    return false;
}

QString TPesquisa::campo() const
{
    return m_coluna < 0 ? QString() : m_colunas[m_coluna].campo;
}

// Repeats the search for an unchanged text, which textChanged would not report, as when only the
// form of search was switched.
void TPesquisa::pesquisa()
{
    textoMudou(EditPesquisa->text());
}

bool TPesquisa::temLinha() const
{
    return m_query && m_query->active() && m_query->currentRow() >= 0;
}

void TPesquisa::textoMudou(const QString &texto)
{
    // The upper-case rewrite of the edit comes back here with the final text.
    if (texto != texto.toUpper() || m_coluna < 0) return;
    // This runs as a slot, and Qt does not support exceptions passing through signal delivery, so
    // database errors are shown here.
    try {
        if (m_modo == Filtro) {
            // A blank text leaves the last result in the grid instead of asking for every row.
            if (texto.trimmed().isEmpty() || !m_buscar) return;
            QString padrao;
            // For "SIL" the patterns are "SIL%" (start), "%SIL%" (middle) and "%SIL" (end). The
            // text is not trimmed, so a space typed at either end is part of the pattern.
            switch (m_grupoForma->checkedId()) {
            case 1:
                padrao = u'%' + texto + u'%';
                break;
            case 2:
                padrao = u'%' + texto;
                break;
            default:
                padrao = texto + u'%';
            }
            m_buscar(campo(), padrao);
        } else {
            if (m_reler) m_reler();
            if (!texto.trimmed().isEmpty()) localiza(texto);
        }
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

// Stops at the first row that begins with the text, in list order: typing 4 lands on 40 if that
// row comes before 4. Without a match the current row stays.
void TPesquisa::localiza(const QString &texto)
{
    if (!m_query || !m_query->active()) return;
    const QString coluna = campo();
    for (int r = 0; r < m_query->recordCount(); ++r) {
        if (m_query->value(r, coluna).toString().startsWith(texto, Qt::CaseInsensitive)) {
            m_query->setCurrentRow(r);
            return;
        }
    }
}

void TPesquisa::moveLinha(bool proxima)
{
    if (!temLinha()) return;
    try {
        if (proxima)
            m_query->next(); // reads the next rows of a list read on demand
        else
            m_query->prior();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

// True means the key was used up; false leaves it to the widget that has the focus.
bool TPesquisa::trataTecla(QWidget *alvo, QKeyEvent *evento)
{
    const int tecla = evento->key();
    const bool alt = evento->modifiers() & Qt::AltModifier;
    // Column keys work wherever the focus is, and come before the edit's own handling.
    // Combinations with Alt are left out, so they stay free for other uses.
    if (!alt)
        for (int i = 0; i < m_colunas.size(); ++i)
            if (m_colunas[i].tecla == tecla) {
                escolheColuna(i);
                return true;
            }

    if (alvo == EditPesquisa) {
        if (tecla == Qt::Key_Up || tecla == Qt::Key_Down) {
            moveLinha(tecla == Qt::Key_Down);
            dbgConsulta->setFocus();
            return true;
        }
        // In a number column, typed characters are checked one by one, while Ctrl and Meta
        // shortcuts such as copy and paste pass.
        if (m_coluna >= 0 && m_colunas[m_coluna].soNumero &&
            !(evento->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            for (const QChar c : evento->text()) {
                // Keys such as Backspace carry a control character as their text; they must reach
                // the edit.
                if (!c.isPrint()) continue;
                QChar k = c;
                // The check works on a copy, which comes back null when the character is refused;
                // the key is then swallowed.
                TauxOtr::KeyNumero(EditPesquisa, k);
                if (k.isNull()) return true;
            }
        }
        return false;
    }

    // In Filtro mode the left and right arrows keep their usual meaning in the grid.
    if (alvo == dbgConsulta && m_modo == Localiza && (tecla == Qt::Key_Left || tecla == Qt::Key_Right)) {
        moveLinha(tecla == Qt::Key_Left);
        // Emptying the edit must not read the list again: that would throw away the move just made.
        const QSignalBlocker bloqueio(EditPesquisa);
        EditPesquisa->clear();
        EditPesquisa->setFocus();
        return true;
    }
    return false;
}

// ---- TfrmConsBase

TfrmConsBase::TfrmConsBase(QWidget *parent) : QDialog(parent)
{
    btnFechar = new QPushButton(QStringLiteral("F1-Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
}

// Covers a window destroyed without being closed through done. After done has run, this does
// nothing.
TfrmConsBase::~TfrmConsBase()
{
    encerraLeitura();
}

void TfrmConsBase::leSobDemanda()
{
    // The pointer is kept because encerraLeitura also runs from the destructor, where a virtual
    // call to lista() would no longer reach the subclass.
    m_sobDemanda = &lista();
    m_sobDemanda->setFetchOnDemand(TQuery::kLinhasPorLeitura);
}

void TfrmConsBase::encerraLeitura()
{
    if (!m_sobDemanda) return;
    // The rows not read yet are held by a transaction of their own: it must not outlive the window. The
    // caller reads only the chosen row, which stays.
    m_sobDemanda->releaseCursor();
    m_sobDemanda->setFetchAll();
    // Marks the reading as ended, so the second call, from the destructor, returns at once.
    m_sobDemanda = nullptr;
}

// accept, reject and the window's close button all come through here, which makes it the one place
// to end the reading before the caller goes on.
void TfrmConsBase::done(int resultado)
{
    encerraLeitura();
    QDialog::done(resultado);
}

// Call it from the subclass's constructor or later, since it uses the virtual lista(). The column
// is chosen last: that sets the focus and may start a search, so the query, the layout and the
// keys must be in place.
void TfrmConsBase::inicializa(TPesquisa *p, int colunaInicial)
{
    pesquisa = p;
    pesquisa->setQuery(&lista());
    connect(pesquisa, &TPesquisa::linhaClicada, this, &TfrmConsBase::escolhe);
    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) { return FormKeyDown(alvo, e); });
    pesquisa->escolheColuna(colunaInicial);
}

void TfrmConsBase::montaTela()
{
    auto *raiz = new QVBoxLayout(this);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btnFechar);
    montaBotoes(botoes);
    botoes->addStretch();
    raiz->addLayout(botoes);

    pesquisa->montaBusca(raiz);

    montaTopo(raiz);
    raiz->addWidget(pesquisa->dbgConsulta, 1);
    resize(760, 520);

    // This order also serves Esc in the grid: focusPreviousChild goes back to the edit because the
    // edit comes just before the grid.
    QWidget::setTabOrder(pesquisa->EditPesquisa, pesquisa->dbgConsulta);
    QWidget::setTabOrder(pesquisa->dbgConsulta, btnFechar);
}

void TfrmConsBase::escolhe()
{
    // With no current row the window stays open, so an accepted dialog has a row behind it.
    if (!pesquisa || !pesquisa->temLinha()) return;
    accept();
}

void TfrmConsBase::preencheSaida(QVariantMap &saida) const
{
    // lista() is not const, hence the cast; the query is only read. Values already in `saida`
    // under the same field name are replaced, and with no current row it is left untouched.
    TQuery &q = const_cast<TfrmConsBase *>(this)->lista();
    if (!q.active() || q.currentRow() < 0) return;
    for (const QString &campo : q.fieldNames())
        saida.insert(campo, q.value(q.currentRow(), campo));
}

bool TfrmConsBase::teclaGrid(QKeyEvent *evento)
{
    if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        escolhe();
        return true;
    }
    return false;
}

bool TfrmConsBase::FormKeyDown(QWidget *alvo, QKeyEvent *evento)
{
    const int tecla = evento->key();
    if (tecla == Qt::Key_F1) {
        reject();
        return true;
    }
    // The subclass's extra keys come first and can take a key away from the search; what neither
    // uses goes on to the Enter and Esc rules below.
    if (teclaExtra(evento) || pesquisa->trataTecla(alvo, evento)) return true;

    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    const bool esc = tecla == Qt::Key_Escape;
    if (alvo == pesquisa->EditPesquisa) {
        if (pesquisa->modo() == TPesquisa::Filtro && (enter || esc)) {
            // Enabled before the focus is set, because a disabled widget cannot take it. Here
            // Enter and Esc both lead to the grid, and a second Enter there chooses the row.
            pesquisa->dbgConsulta->setEnabled(true);
            pesquisa->dbgConsulta->setFocus();
            return true;
        }
        if (pesquisa->modo() == TPesquisa::Localiza && enter) {
            escolhe();
            return true;
        }
        return false;
    }
    if (alvo == pesquisa->dbgConsulta) {
        if (esc) {
            focusPreviousChild();
            return true;
        }
        return teclaGrid(evento);
    }
    return false;
}
