/*
 * Lists, adds, changes and deletes customers, with the shared qryClientes behind the list page and
 * a form page for one customer. sIE holds the form's mode, and while it is empty the focus checks
 * are off. A form is filled by btnIncluirClick or abreEdicao, checked field by field as the focus
 * moves, then gathered into a TFichaCliente that TCadastroCliente checks and writes. m_lido keeps
 * the row as it was loaded, for those checks and the write to compare with. Three flags,
 * m_conferindo, m_voltando and m_devolvendo, silence the focus handlers while the code itself
 * moves the focus or shows messages.
 */
#include "untCadClientes.h"

#include "Lib.h"
#include "ceplookup.h"
#include "cliente.h"
#include "dberror.h"
#include "dialogs.h"
#include "keypreview.h"
#include "untConsBase.h"
#include "untConsCliente.h"
#include "untGlobais.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The position of a letter is the id of its radio button: A is 0 (Aviso), B is 1 (Bloqueio), S is
// 2 (Sem Aviso), C is 3 (Consulta Cliente). The constructor creates the buttons in this order, so
// a change here needs the same change there.
const QString kLetrasTipo = QStringLiteral("ABSC");

// Text that is not a whole number, or does not fit an int, gives `padrao`. Callers pass -1, which
// keeps an empty code field apart from a typed 0.
int inteiro(const QString &texto, int padrao)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : padrao;
}

// A code field as the rules take it: none when empty.
std::optional<int> codigoDoCampo(const QLineEdit *e)
{
    if (e->text().trimmed().isEmpty()) return std::nullopt;
    // A filled field that cannot be read as an int becomes -1 rather than no code, so it still
    // counts as filled in.
    return inteiro(e->text(), -1);
}

// The way back from codigoDoCampo: no code gives an empty text, while a code of 0 is shown as "0".
QString textoDoCodigo(const std::optional<int> &codigo)
{
    return codigo ? QString::number(*codigo) : QString();
}
} // namespace

TfrmCadClientes::TfrmCadClientes(QWidget *parent)
    : TfrmCadBase(parent), Qry(dtmBrelvin().ConnBrelvin), QrySemelhantes(dtmBrelvin().ConnBrelvin)
{
    setWindowTitle(QStringLiteral("Cadastro de Clientes"));
    const auto rotulo = [this](const char *nome) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    lblEndereco = rotulo("lblEndereco");
    lblNumero = rotulo("lblNumero");
    lblBairro = rotulo("lblBairro");
    lblCidade = rotulo("lblCidade");
    lblUF = rotulo("lblUF");

    // Sizes are the columns' own: a longer text is cut as it is typed or pasted.
    const auto edit = [this](const char *nome, int tamanho) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nome));
        e->setMaxLength(tamanho);
        return e;
    };
    const auto maiusculo = [&](const char *nome, int tamanho) {
        QLineEdit *e = edit(nome, tamanho);
        ForcaMaiusculas(e);
        return e;
    };
    const auto digitos = [&](const char *nome, int tamanho) {
        QLineEdit *e = edit(nome, tamanho);
        TauxNumero::InstallKeyNumero(e);
        // Pasted text never reaches the key filter.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        return e;
    };
    // These fields are filled by the program only, so they take no focus and are skipped when the
    // user moves through the form.
    const auto mostrado = [&](const char *nome, int tamanho) {
        QLineEdit *e = edit(nome, tamanho);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    edtCodigo = mostrado("edtCodigo", 10);
    edtNome = maiusculo("edtNome", 100);
    edtFantasia = maiusculo("edtFantasia", 100);
    edtCep = digitos("edtCep", 8);
    edtEndereco = maiusculo("edtEndereco", 100);
    edtNumero = digitos("edtNumero", 20);
    edtCodigoBairro = digitos("edtCodigoBairro", 9);
    edtNomeBairro = mostrado("edtNomeBairro", 60);
    ForcaMaiusculas(edtNomeBairro);
    edtCidade = digitos("edtCidade", 9);
    edtNomeCidade = mostrado("edtNomeCidade", 60);
    ForcaMaiusculas(edtNomeCidade);
    edtUF = mostrado("edtUF", 2);
    edtMunicipio = mostrado("edtMunicipio", 10);
    edtFone = digitos("edtFone", 20);
    edtCpf = digitos("edtCpf", 11);
    edtCnpj = digitos("edtCnpj", 14);
    EdtEmail = maiusculo("EdtEmail", 100);
    EdtConceito = maiusculo("EdtConceito", 1);

    RadioTipoMsg = new QGroupBox(QStringLiteral("Tipo de Mensagem"), this);
    RadioTipoMsg->setObjectName(QStringLiteral("RadioTipoMsg"));
    m_tipos = new QButtonGroup(this);
    auto *layTipos = new QHBoxLayout(RadioTipoMsg);
    int id = 0;
    for (const QString &texto : {QStringLiteral("Aviso"), QStringLiteral("Bloqueio"),
                                 QStringLiteral("Sem Aviso"), QStringLiteral("Consulta Cliente")}) {
        auto *b = new QRadioButton(texto, RadioTipoMsg);
        m_tipos->addButton(b, id++);
        layTipos->addWidget(b);
    }

    dbgSemelhantes = new QTableView(this);
    dbgSemelhantes->setObjectName(QStringLiteral("dbgSemelhantes"));
    dbgSemelhantes->setFocusPolicy(Qt::NoFocus);
    dbgSemelhantes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgSemelhantes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgSemelhantes->verticalHeader()->hide();
    dbgSemelhantes->horizontalHeader()->setStretchLastSection(true);
    dbgSemelhantes->setModel(&QrySemelhantes);
    // The columns follow the fields of the query, so hiding CPF and naming CGC as CNPJ is done
    // again after each reset of the model.
    connect(&QrySemelhantes, &QAbstractItemModel::modelReset, this, [this] {
        const QStringList campos = QrySemelhantes.fieldNames();
        for (int c = 0; c < campos.size(); ++c)
            dbgSemelhantes->setColumnHidden(c, campos[c] == QLatin1String("CPF"));
        if (campos.contains(QStringLiteral("CGC")))
            QrySemelhantes.setDisplayLabel(QStringLiteral("CGC"), QStringLiteral("CNPJ"));
    });
    // The queued connection lets the failed read finish first; a message box opened at once would
    // run its own event loop in the middle of the grid's reading.
    connect(
        &QrySemelhantes, &TQuery::fetchFailed, this,
        [](const QString &mensagem) { dialogs().error(mensagem); }, Qt::QueuedConnection);

    pesquisa =
        new TPesquisa(this, QStringLiteral("RgpPesqCliente"), ColunasPesquisaCliente(), TPesquisa::Filtro);
    pesquisa->setBuscar(
        [](const QString &campo, const QString &padrao) { dtmBrelvin().GetClienteByField(campo, padrao); });
    connect(pesquisa, &TPesquisa::colunaEscolhida, this,
            [this](const QString &campo) { sCampoPesquisaCliente = campo; });

    // The list reads a screenful at a time while the window is open; a pick list underneath already does.
    TQuery &clientes = dtmBrelvin().qryClientes;
    // The earlier reading mode is remembered so that done() undoes only what this window switched
    // on.
    m_eraSobDemanda = clientes.fetchesOnDemand();
    if (!m_eraSobDemanda) clientes.setFetchOnDemand(TQuery::kLinhasPorLeitura);
    // A list that is already open keeps its rows and its current customer. Only a closed one is
    // read here, with a pattern that accepts any name.
    if (!clientes.active()) {
        try {
            dtmBrelvin().GetClienteByField(QStringLiteral("NOME"), QStringLiteral("%"));
        } catch (const EDatabaseError &e) {
            dialogs().error(e.message());
        }
    }
    pesquisa->setQuery(&clientes);
    pesquisa->setColunasGrid({QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("FANTASIA"),
                              QStringLiteral("FONE"), QStringLiteral("CGC"), QStringLiteral("CPF"),
                              QStringLiteral("E_MAIL")});
    // The address labels follow both signals, because a new reading replaces the rows without the
    // user having moved to another one.
    connect(&clientes, &TQuery::currentRowChanged, this, &TfrmCadClientes::mostraCliente);
    connect(&clientes, &QAbstractItemModel::modelReset, this, &TfrmCadClientes::mostraCliente);

    ligaComandos();
    connect(edtNome, &QLineEdit::textChanged, this, &TfrmCadClientes::edtNomeChange);

    // These are the fields with a rule in focoSaiu or focoEntrou; a field given a new rule there
    // must be added here, or its focus events are never seen.
    for (QLineEdit *e : {edtFantasia, edtCep, edtCodigoBairro, edtCidade, edtCpf, edtCnpj, EdtConceito})
        e->installEventFilter(this);

    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) { return FormKeyDown(alvo, e); });
    Paginas->setCurrentIndex(kLista);
    pesquisa->escolheColuna(1);
    btnExcluir->setEnabled(false);
    // The list was opened before its signals were connected, so the labels are filled once by
    // hand.
    mostraCliente();
}

TfrmCadClientes::~TfrmCadClientes()
{
    // This covers a window destroyed without passing through done().
    encerraSemelhantes();
}

void TfrmCadClientes::montaTela()
{
    auto *endereco = new QGridLayout;
    // `c` counts pairs, not grid columns: pair 2 puts its caption in column 4 and its value in
    // column 5.
    const auto par = [endereco](int r, int c, const QString &texto, QLabel *valor) {
        endereco->addWidget(new QLabel(texto), r, c * 2);
        endereco->addWidget(valor, r, c * 2 + 1);
    };
    par(0, 0, QStringLiteral("Endereço:"), lblEndereco);
    par(0, 1, QStringLiteral("Nº:"), lblNumero);
    par(1, 0, QStringLiteral("Bairro:"), lblBairro);
    par(1, 1, QStringLiteral("Cidade:"), lblCidade);
    par(1, 2, QStringLiteral("UF:"), lblUF);
    endereco->setColumnStretch(1, 1);

    auto *form = new QWidget;
    auto *layForm = new QGridLayout(form);
    int linha = 0;
    // The row does not advance here, so two calls in a row put two fields side by side, as with
    // street and number; the caller increments `linha` when the line is complete.
    const auto campo = [&](const QString &texto, QWidget *w, int col = 0, int span = 1) {
        layForm->addWidget(new QLabel(texto), linha, col);
        layForm->addWidget(w, linha, col + 1, 1, span);
    };
    campo(QStringLiteral("Código"), edtCodigo);
    ++linha;
    campo(QStringLiteral("Nome"), edtNome, 0, 5);
    ++linha;
    layForm->addWidget(dbgSemelhantes, linha++, 1, 1, 5);
    campo(QStringLiteral("Fantasia"), edtFantasia, 0, 5);
    ++linha;
    campo(QStringLiteral("CEP"), edtCep);
    ++linha;
    campo(QStringLiteral("Endereço"), edtEndereco, 0, 3);
    campo(QStringLiteral("Número"), edtNumero, 4);
    ++linha;
    campo(QStringLiteral("Bairro"), edtCodigoBairro);
    layForm->addWidget(edtNomeBairro, linha++, 2, 1, 4);
    campo(QStringLiteral("Cidade"), edtCidade);
    layForm->addWidget(edtNomeCidade, linha, 2, 1, 2);
    layForm->addWidget(edtUF, linha, 4);
    layForm->addWidget(edtMunicipio, linha++, 5);
    campo(QStringLiteral("Fone"), edtFone);
    ++linha;
    campo(QStringLiteral("CPF"), edtCpf);
    campo(QStringLiteral("CNPJ"), edtCnpj, 2);
    ++linha;
    campo(QStringLiteral("E-mail"), EdtEmail, 0, 5);
    ++linha;
    campo(QStringLiteral("Conceito"), EdtConceito);
    layForm->addWidget(new QLabel(QStringLiteral("(B -Bom  R -Restricao  C -Cadastro A -Analise)")), linha++,
                       2, 1, 4);
    layForm->addWidget(RadioTipoMsg, linha++, 0, 1, 6);
    layForm->addLayout(acoesFormulario(), linha++, 0, 1, 6);
    layForm->setRowStretch(linha, 1);
    dbgSemelhantes->setMaximumHeight(110);

    montaPaginas(paginaLista(endereco), form, 820, 600);

    QWidget::setTabOrder(pesquisa->EditPesquisa, pesquisa->dbgConsulta);
    // Enter walks the form in this order.
    const QList<QWidget *> ordem{edtNome,         edtFantasia, edtCep,    edtEndereco, edtNumero,
                                 edtCodigoBairro, edtCidade,   edtFone,   edtCpf,      edtCnpj,
                                 EdtEmail,        EdtConceito, btnGravar, btnCancelar, btnExcluir};
    for (int i = 1; i < ordem.size(); ++i)
        QWidget::setTabOrder(ordem[i - 1], ordem[i]);
    // The message type buttons close the Tab chain, after btnExcluir.
    QWidget *anterior = btnExcluir;
    for (QAbstractButton *b : m_tipos->buttons()) {
        QWidget::setTabOrder(anterior, b);
        anterior = b;
    }
}

// ---- keys and focus

bool TfrmCadClientes::FormKeyDown(QWidget *alvo, QKeyEvent *evento)
{
    // Command keys are tried first on either page. The form page then goes its own way, so the
    // search keys and the Enter and Esc rules below apply to the list alone.
    const int tecla = evento->key();
    if (teclaComando(tecla)) return true;
    if (Paginas->currentIndex() == kFormulario) return teclaFormulario(alvo, evento);

    if (pesquisa->trataTecla(alvo, evento)) return true;
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    const bool esc = tecla == Qt::Key_Escape;
    // Enter and Esc both lead from the search box to the grid. Returning true keeps Esc away from
    // QDialog, which would close the window.
    if (alvo == pesquisa->EditPesquisa && (enter || esc)) {
        pesquisa->dbgConsulta->setFocus();
        return true;
    }
    if (alvo == pesquisa->dbgConsulta) {
        // In the grid, Enter opens the customer for editing and Esc goes back to the search box.
        if (enter) {
            btnEditarClick();
            return true;
        }
        if (esc) {
            pesquisa->EditPesquisa->setFocus();
            return true;
        }
    }
    return false;
}

// Handles the keys with a meaning of their own in certain fields; false leaves the key to its
// normal handling. F3 opens a pick list only from the two code fields.
bool TfrmCadClientes::teclaFormulario(QWidget *alvo, QKeyEvent *evento)
{
    const int tecla = evento->key();
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    if (tecla == Qt::Key_F3 && alvo == edtCodigoBairro) {
        edtCodigoBairroF3();
        return true;
    }
    if (tecla == Qt::Key_F3 && alvo == edtCidade) {
        edtCidadeF3();
        return true;
    }
    if (enter && alvo == edtCep && !edtCep->text().isEmpty()) {
        // The street comes next whatever the service answered: the user then types what it did not give.
        if (consultaCep()) {
            // The text is read after the lookup, which may have rewritten the field, and is stored
            // before the focus moves. Otherwise focoSaiu would see a different postal code and ask
            // the service again.
            m_cepConsultado = edtCep->text();
            edtEndereco->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    if (enter && alvo == EdtConceito) {
        // When the check returns false, the form has already been given up for the list, so the
        // focus must not be sent to a button of the form.
        if (EdtConceitoKeyPress()) btnGravar->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (tecla == Qt::Key_Escape) {
        // Each pair is the field left and the field Esc goes back to. The number and the
        // neighbourhood code both return to the street.
        static const QList<QPair<const char *, const char *>> voltas{{"edtFantasia", "edtNome"},
                                                                     {"edtCep", "edtFantasia"},
                                                                     {"edtEndereco", "edtCep"},
                                                                     {"edtNumero", "edtEndereco"},
                                                                     {"edtCodigoBairro", "edtEndereco"},
                                                                     {"edtCidade", "edtCodigoBairro"},
                                                                     {"edtFone", "edtCidade"},
                                                                     {"edtCpf", "edtFone"},
                                                                     {"edtCnpj", "edtCpf"},
                                                                     {"EdtEmail", "edtCnpj"},
                                                                     {"EdtConceito", "EdtEmail"}};
        if (!alvo || !qobject_cast<QLineEdit *>(alvo)) return false;
        for (const auto &[de, para] : voltas)
            if (alvo->objectName() == QLatin1String(de)) {
                // setFocus delivers the loss of focus before it returns, so the flag is up exactly
                // while focoSaiu could run. Going back is thus possible from a field whose content
                // would be refused.
                m_voltando = true;
                findChild<QLineEdit *>(QString::fromLatin1(para))->setFocus(Qt::BacktabFocusReason);
                m_voltando = false;
                return true;
            }
        return true; // the name is the first field: Esc goes nowhere, and never closes the window
    }
    return false;
}

bool TfrmCadClientes::eventFilter(QObject *watched, QEvent *event)
{
    // Field rules run only for a visible form in a mode and with no other check under way. An
    // empty sIE means the form is being left or has not been opened.
    if ((event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn) &&
        Paginas->currentIndex() == kFormulario && !sIE.isEmpty() && isVisible() && !m_conferindo) {
        const auto razao = static_cast<QFocusEvent *>(event)->reason();
        // Another window coming up (a message, a pick list) or going away is not the user moving.
        if (razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason) {
            auto *w = static_cast<QWidget *>(watched);
            if (event->type() == QEvent::FocusOut)
                focoSaiu(w);
            else
                focoEntrou(w);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmCadClientes::focoSaiu(QWidget *w)
{
    if (m_voltando) return;
    // Cancelling, closing or deleting is no reason to check what the form holds: nothing of it is saved.
    QWidget *destino = QApplication::focusWidget();
    // The focus has already reached its new owner at this point, which is how the destination can
    // be tested.
    if (destino == btnCancelar || destino == btnFechar || destino == btnExcluir) return;
    // A check can open a message box, and the focus changes that follow would come back here
    // through eventFilter; the flag cuts that circle.
    m_conferindo = true;
    if (w == edtCep) {
        // A postal code typed and left by a click is asked all the same, once.
        if (!edtCep->text().isEmpty() && edtCep->text() != m_cepConsultado) {
            // False means the postal code itself was refused, so it is not marked as asked and the
            // user is sent back to it. A service that found nothing still marks it, which avoids
            // repeating the question.
            if (consultaCep())
                m_cepConsultado = edtCep->text();
            else
                devolveFoco(edtCep);
        }
    } else if (w == edtCodigoBairro) {
        if (!edtCodigoBairroExit()) devolveFoco(edtCodigoBairro);
    } else if (w == edtCidade) {
        if (!edtCidadeExit()) devolveFoco(edtCidade);
    } else if (w == edtCpf) {
        if (!edtCpfExit()) devolveFoco(edtCpf);
    } else if (w == edtCnpj) {
        if (!edtCnpjExit()) devolveFoco(edtCnpj);
    } else if (w == EdtConceito && destino != btnGravar) {
        // Leaving for btnGravar does not get this far, since btnGravarClick checks the standing
        // itself and the user would be warned twice.
        if (!conceitoValido()) {
            recusaConceito();
            devolveFoco(EdtConceito);
        }
    }
    m_conferindo = false;
}

void TfrmCadClientes::focoEntrou(QWidget *w)
{
    // A field that got the focus back after a refusal must keep what the user typed;
    // edtCodigoBairroEnter, for one, would replace the refused code with the one found by name.
    if (m_devolvendo) return;
    if (w == edtFantasia)
        edtFantasiaEnter();
    else if (w == edtCodigoBairro)
        edtCodigoBairroEnter();
    else if (w == edtCidade)
        edtCidadeEnter();
}

void TfrmCadClientes::devolveFoco(QLineEdit *e)
{
    // The focus is still on its way to the next control: send it back once it has arrived.
    QTimer::singleShot(0, e, [this, e] {
        // The form may have been closed or cancelled before the timer fires; the focus then stays
        // where it is.
        if (Paginas->currentIndex() != kFormulario || sIE.isEmpty()) return;
        m_devolvendo = true;
        e->setFocus();
        e->selectAll();
        m_devolvendo = false;
    });
}

// ---- list page

void TfrmCadClientes::mostraCliente()
{
    TQuery &q = dtmBrelvin().qryClientes;
    // With the list closed or no current row, all five labels are emptied, so no address of an
    // earlier customer stays on the screen.
    const bool tem = q.active() && q.currentRow() >= 0;
    const auto texto = [&](const char *campo) {
        return tem ? q.field(QString::fromLatin1(campo)).displayText() : QString();
    };
    lblEndereco->setText(texto("ENDERECO"));
    lblNumero->setText(texto("NUMERO"));
    lblBairro->setText(texto("BAIRRO"));
    lblCidade->setText(texto("CIDADE"));
    lblUF->setText(texto("UF"));
}

// The common way back from the form. sIE is cleared first, so the loss of focus caused by changing
// pages does not start a field check. The code given, when there is one, is that of the customer
// just saved.
void TfrmCadClientes::mostraLista(int codigo)
{
    sIE.clear();
    encerraSemelhantes();
    voltaLista(codigo);
}

void TfrmCadClientes::limpaFormulario()
{
    // Going through the child line edits covers any field added to the form later. The search box
    // is spared because it belongs to the list.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e != pesquisa->EditPesquisa) e->clear();
    CPF1_TXT.clear();
    CPF2_TXT.clear();
    CNPJ1_TXT.clear();
    CNPJ2_TXT.clear();
    // These values outlive the fields' texts. A postal code or city code kept from the previous
    // customer would suppress a lookup or steer the city search of the next one.
    m_cepConsultado.clear();
    m_ibgeCep.clear();
    m_lido = {};
    Cliente.iCodClie = 0;
    Cliente.iCodBairro = 0;
}

void TfrmCadClientes::encerraSemelhantes()
{
    // The similar names are read on demand; their reading must not outlive the form.
    QrySemelhantes.releaseCursor();
    QrySemelhantes.close();
}

void TfrmCadClientes::btnIncluirClick()
{
    // Clearing comes before the defaults, which it would otherwise erase: standing "B" and message
    // type "A".
    limpaFormulario();
    sIE = QStringLiteral("I");
    btnExcluir->setEnabled(false);
    EdtConceito->setText(QStringLiteral("B"));
    setTipoMensagem(QStringLiteral("A"));
    Paginas->setCurrentIndex(kFormulario);
    edtNome->setFocus();
}

void TfrmCadClientes::btnEditarClick()
{
    TQuery &lista = dtmBrelvin().qryClientes;
    if (!pesquisa->temLinha()) {
        dialogs().warning(QStringLiteral("Nenhum CLIENTE selecionado"));
        return;
    }
    // Only the code comes from the list; the other values are read again by abreEdicao.
    abreEdicao(lista.field(QStringLiteral("CODIGO")).asInteger());
}

// Returns true once the form shows the customer. A read error leaves the page as it was, and a
// missing customer leads back to the list. gravaCliente also comes here when the row was changed
// elsewhere, which replaces the user's entries with the stored ones.
bool TfrmCadClientes::abreEdicao(int codigo)
{
    // The row as it is now: another workstation may have changed it, or deleted it, since the list was read.
    std::optional<TClienteLido> lido;
    try {
        lido = TCadastroCliente::Le(dtmBrelvin().ConnBrelvin, codigo);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
    if (!lido) {
        dialogs().warning(QStringLiteral("O Cliente %1 foi excluído por outra estação.").arg(codigo));
        mostraLista();
        return false;
    }
    // The form is cleared only after a successful read, so a failure destroys nothing already
    // typed.
    limpaFormulario();
    sIE = QStringLiteral("E");
    Cliente.iCodClie = codigo;
    sCodigo = QString::number(codigo);
    const auto v = [&lido](const char *campo) { return lido->linha.value(QLatin1String(campo)); };
    edtCodigo->setText(sCodigo);
    edtNome->setText(v("NOME"));
    edtFantasia->setText(v("FANTASIA"));
    edtCep->setText(lido->ficha.sCep);
    // The stored postal code counts as already asked. Merely passing through the field then does
    // not call the service and overwrite the registered address.
    m_cepConsultado = edtCep->text();
    edtEndereco->setText(v("ENDERECO"));
    edtNumero->setText(v("NUMERO"));
    edtCodigoBairro->setText(v("TIPO_ATIV"));
    edtNomeBairro->setText(v("BAIRRO"));
    edtCidade->setText(v("CIDADE_ASMAT"));
    edtNomeCidade->setText(v("CIDADE"));
    edtUF->setText(v("UF"));
    edtMunicipio->setText(v("MUNICIPIO_IBGE"));
    edtFone->setText(v("FONE"));
    // The variables ending in 1_TXT hold the digits alone, and those ending in 2_TXT the text as
    // stored in the row.
    CPF1_TXT = lido->ficha.sCpf;
    CPF2_TXT = v("CPF");
    edtCpf->setText(CPF1_TXT);
    CNPJ1_TXT = lido->ficha.sCnpj;
    CNPJ2_TXT = v("CGC");
    edtCnpj->setText(CNPJ1_TXT);
    EdtEmail->setText(v("E_MAIL"));
    EdtConceito->setText(v("CONCEITO"));
    setTipoMensagem(v("TIPO_MENSAGEM_VISUAL"));
    // `v` reads from lido, so no field may be filled through it after this move. Loading can
    // itself alter a text, for instance by cutting it to the field's length; taking the comparison
    // copy from the form keeps that from looking like a change by the user.
    m_lido = std::move(*lido);
    // What the form made of the row: a save writes the parts of it that the user changed.
    m_lido.ficha = fichaDoFormulario();
    Paginas->setCurrentIndex(kFormulario);
    btnExcluir->setEnabled(true);
    edtNome->setFocus();
    return true;
}

// Used both for the copy kept at loading and for the one to be saved, so the two go through the
// same conversions and differ only where a field differs. An empty code field becomes no code, and
// the documents are reduced to their digits.
TFichaCliente TfrmCadClientes::fichaDoFormulario() const
{
    TFichaCliente f;
    f.sNome = edtNome->text();
    f.sFantasia = edtFantasia->text();
    f.sCep = edtCep->text();
    f.sEndereco = edtEndereco->text();
    f.sNumero = edtNumero->text();
    f.iBairro = codigoDoCampo(edtCodigoBairro);
    f.sNomeBairro = edtNomeBairro->text();
    f.iCidade = codigoDoCampo(edtCidade);
    f.sNomeCidade = edtNomeCidade->text();
    f.sUF = edtUF->text();
    f.iMunicipio = codigoDoCampo(edtMunicipio);
    f.sFone = edtFone->text();
    f.sCpf = TValidStr::SoNumero(edtCpf->text());
    f.sCnpj = TValidStr::SoNumero(edtCnpj->text());
    f.sEmail = EdtEmail->text();
    f.sConceito = EdtConceito->text();
    f.sTipoMensagem = tipoMensagem();
    return f;
}

// A null pointer tells the checks and the write that the customer is new. Otherwise it points at
// this window's own copy of the row, which limpaFormulario resets, so it is used at once and not
// stored.
const TClienteLido *TfrmCadClientes::lido() const
{
    return sIE == QLatin1String("I") ? nullptr : &m_lido;
}

QString TfrmCadClientes::tipoMensagem() const
{
    const int id = m_tipos->checkedId();
    // With no button chosen the id is -1, which must not index the letters; the type is then
    // empty. Id 1 gives "B".
    return id < 0 ? QString() : QString(kLetrasTipo[id]);
}

void TfrmCadClientes::setTipoMensagem(const QString &letra)
{
    // The length is tested first because indexOf finds an empty text at position 0, which would
    // choose "Aviso". Lower case is accepted: "b" selects button 1.
    const qsizetype id = letra.size() == 1 ? kLetrasTipo.indexOf(letra.toUpper()) : -1;
    if (id >= 0) {
        m_tipos->button(int(id))->setChecked(true);
        return;
    }
    // A letter of no known type shows no choice, and is saved as an empty letter unless one is chosen.
    m_tipos->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off
    // during this loop and restored after it.
    for (QAbstractButton *b : m_tipos->buttons())
        b->setChecked(false);
    m_tipos->setExclusive(true);
}

// ---- form fields

void TfrmCadClientes::edtNomeChange()
{
    // Similar names help to avoid registering someone twice, so they are sought only while adding;
    // setting the name of an existing customer starts no search.
    if (sIE != QLatin1String("I")) return;
    const QString nome = edtNome->text();
    if (nome != nome.toUpper()) return; // the upper-case rewrite comes back with the final text
    // Two characters would match too many names: "AN" searches nothing, "ANA" does.
    if (nome.size() <= 2 || nome.trimmed().isEmpty()) return;
    try {
        // The previous search may have been read only in part, so its cursor is released before
        // the SQL is replaced.
        QrySemelhantes.releaseCursor();
        QrySemelhantes.setFetchOnDemand(TQuery::kLinhasPorLeitura);
        QrySemelhantes.clearSql();
        // The STARTING WITH lets the engine walk the name index; the LIKE alone would read every customer.
        QrySemelhantes.add(QStringLiteral("Select"))
            .add(QStringLiteral("NOME,FONE,CGC,CPF"))
            .add(QStringLiteral("From ACADCLIE"))
            .add(QStringLiteral("Where NOME Like CAST(:NOM AS VARCHAR(200))"))
            .add(QStringLiteral("And NOME STARTING WITH CAST(:PREFIXO AS VARCHAR(200))"))
            .add(QStringLiteral("Order By NOME"));
        QrySemelhantes.setParam(QStringLiteral("NOM"), nome + u'%');
        // LIKE treats % and _ as wildcards, but STARTING WITH takes them literally, so the prefix
        // stops before the first one. "JO_O" gives the pattern "JO_O%" and the prefix "JO"; with
        // the whole text as prefix, "JOAO" would be lost.
        const qsizetype coringa = nome.indexOf(QRegularExpression(QStringLiteral("[%_]")));
        QrySemelhantes.setParam(QStringLiteral("PREFIXO"), coringa < 0 ? nome : nome.left(coringa));
        QrySemelhantes.open();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

void TfrmCadClientes::edtFantasiaEnter()
{
    edtFantasia->setText(edtNome->text());
}

// False means only that the postal code is invalid and must be corrected. A service that fails or
// finds nothing gives a warning and true, so the customer can still be typed in by hand.
bool TfrmCadClientes::consultaCep()
{
    TConsultaCep servico(TConsultaCep::urlDoIni(Globais::ArquivoIni()));
    const TConsultaCep::Resultado r = servico.consulta(edtCep->text());
    if (r == TConsultaCep::CepInvalido) {
        dialogs().warning(servico.mensagem());
        return false;
    }
    if (r != TConsultaCep::Encontrado) {
        dialogs().warning(servico.mensagem());
        return true;
    }
    TFichaCliente f = fichaDoFormulario();
    TCadastroCliente::AplicaCep(f, servico.endereco());
    // Codes that AplicaCep has emptied are removed from the form, since they belonged to the
    // former address. The names set below let edtCodigoBairroEnter and edtCidadeEnter find the new
    // codes when those fields are entered.
    if (!f.iBairro) edtCodigoBairro->clear();
    if (!f.iCidade) edtCidade->clear();
    if (!f.iMunicipio) edtMunicipio->clear();
    edtEndereco->setText(f.sEndereco);
    edtNomeBairro->setText(f.sNomeBairro);
    edtNomeCidade->setText(f.sNomeCidade);
    edtUF->setText(f.sUF);
    edtCep->setText(f.sCep);
    // Kept for edtCidadeEnter, which passes it to the search for the city.
    m_ibgeCep = servico.endereco().sIBGE;
    return true;
}

void TfrmCadClientes::edtCodigoBairroEnter()
{
    const QString nome = edtNomeBairro->text().trimmed();
    // Without a name there is nothing to search by, and the code typed stays. With a name, the
    // code is replaced by the one registered for it, or emptied when there is none.
    if (nome.isEmpty()) return;
    try {
        edtCodigoBairro->setText(
            textoDoCodigo(TCadastroCliente::BairroPorNome(dtmBrelvin().ConnBrelvin, nome)));
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

// Returns whether the code is registered and, if so, refreshes the name beside it. An empty field
// is looked up as -1. Database errors are left to the caller, and `avisa` decides whether an
// unknown code is reported.
bool TfrmCadClientes::releBairro(bool avisa)
{
    Cliente.iCodBairro = inteiro(edtCodigoBairro->text(), -1);
    const std::optional<QString> nome =
        TCadastroCliente::NomeBairro(dtmBrelvin().ConnBrelvin, Cliente.iCodBairro);
    if (!nome) {
        if (avisa) dialogs().warning(QStringLiteral("Bairro não cadastrado"));
        return false;
    }
    edtNomeBairro->setText(*nome);
    return true;
}

bool TfrmCadClientes::edtCodigoBairroExit()
{
    try {
        return releBairro(true);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        // A failed read counts as a refusal, so the focus returns to the field instead of going on
        // with an unchecked code.
        return false;
    }
}

void TfrmCadClientes::edtCodigoBairroF3()
{
    QVariantMap saida;
    // Code and name are taken together from the chosen row; closing the pick list without a choice
    // changes neither.
    if (WindowOpener::open(QStringLiteral("TfrmConsBairro"), this, {}, &saida) == QDialog::Accepted) {
        edtCodigoBairro->setText(saida.value(QStringLiteral("CODIGO")).toString());
        edtNomeBairro->setText(saida.value(QStringLiteral("DESCRICAO")).toString());
        Cliente.iCodBairro = saida.value(QStringLiteral("CODIGO")).toInt();
    }
    activateWindow();
    edtCodigoBairro->setFocus();
}

// The city code from the postal lookup and the state go along with the name, because cities in
// different states can share a name.
void TfrmCadClientes::edtCidadeEnter()
{
    const QString nome = edtNomeCidade->text().trimmed();
    if (nome.isEmpty()) return;
    try {
        // No city of that name: the code stays as it was (a new postal code has emptied it already).
        if (const std::optional<int> codigo =
                TCadastroCliente::CidadePorNome(dtmBrelvin().ConnBrelvin, nome, m_ibgeCep, edtUF->text()))
            edtCidade->setText(QString::number(*codigo));
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

// The state and the municipality code depend on the city code, so an unknown city empties both.
// They are rewritten even when `avisa` is false and no message appears.
bool TfrmCadClientes::releCidade(bool avisa)
{
    const std::optional<TCadastroCliente::TCidade> cidade =
        TCadastroCliente::Cidade(dtmBrelvin().ConnBrelvin, inteiro(edtCidade->text(), -1));
    if (cidade)
        edtNomeCidade->setText(cidade->sNome);
    else if (avisa)
        dialogs().warning(QStringLiteral("Cidade não cadastrado"));
    edtUF->setText(cidade ? cidade->sUF : QString());
    edtMunicipio->setText(cidade ? textoDoCodigo(cidade->iMunicipio) : QString());
    return cidade.has_value();
}

bool TfrmCadClientes::edtCidadeExit()
{
    // An empty city may be left without a warning here, whereas an empty neighbourhood goes
    // through its lookup; the complete check comes with saving.
    if (edtCidade->text().isEmpty()) return true;
    try {
        return releCidade(true);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
}

void TfrmCadClientes::edtCidadeF3()
{
    QVariantMap saida;
    if (WindowOpener::open(QStringLiteral("TfrmConsCidade"), this, {}, &saida) == QDialog::Accepted) {
        edtCidade->setText(saida.value(QStringLiteral("CODIGO")).toString());
        edtNomeCidade->setText(saida.value(QStringLiteral("NOME")).toString());
        edtUF->setText(saida.value(QStringLiteral("UF")).toString());
        // The city may have no such code, and a null number turned into text could read "0"; the
        // field is left empty instead.
        const QVariant ibge = saida.value(QStringLiteral("COD_CID_IBGE"));
        edtMunicipio->setText(ibge.isNull() ? QString() : ibge.toString());
    }
    activateWindow();
    edtCidade->setFocus();
}

// `cnpj` selects which document and which pair of variables is used. The digits are kept even when
// refused, but the punctuated text is cleared first and set only on acceptance, so it never
// belongs to an earlier number.
bool TfrmCadClientes::confereDocumento(QLineEdit *e, bool cnpj, bool avisaDuplicado)
{
    const QString digitos = TValidStr::SoNumero(e->text());
    QString &texto = cnpj ? CNPJ1_TXT : CPF1_TXT;
    QString &pontuado = cnpj ? CNPJ2_TXT : CPF2_TXT;
    texto = digitos;
    pontuado.clear();
    // lido() tells the check whether the customer is new or which row it started from;
    // `avisaDuplicado` is passed on unchanged.
    const TConferenciaCliente c =
        TCadastroCliente::ConfereDocumento(dtmBrelvin().ConnBrelvin, digitos, cnpj, lido(), avisaDuplicado);
    // The message is shown before the result is tested, because an accepted document can carry a
    // warning too.
    avisa(c);
    if (c.bAceito) pontuado = TCadastroCliente::Pontuado(digitos);
    return c.bAceito;
}

void TfrmCadClientes::avisa(const TConferenciaCliente &c)
{
    if (c.sMensagem.isEmpty()) return;
    if (c.bErro)
        dialogs().error(c.sMensagem);
    else
        dialogs().warning(c.sMensagem);
}

bool TfrmCadClientes::edtCpfExit()
{
    return confereDocumento(edtCpf, false, true);
}

bool TfrmCadClientes::edtCnpjExit()
{
    return confereDocumento(edtCnpj, true, true);
}

bool TfrmCadClientes::conceitoValido() const
{
    return TCadastroCliente::ConceitoValido(EdtConceito->text());
}

void TfrmCadClientes::recusaConceito()
{
    dialogs().warning(TCadastroCliente::MensagemConceito());
}

// True lets Enter go on to btnGravar. False means that the list page is already showing and the
// entries have been given up.
bool TfrmCadClientes::EdtConceitoKeyPress()
{
    if (conceitoValido()) return true;
    // Enter on a standing that is none of the four gives the form up; leaving the field or saving keeps it.
    recusaConceito();
    mostraLista();
    return false;
}

// ---- save, delete, cancel

void TfrmCadClientes::btnGravarClick()
{
    if (sIE != QLatin1String("I") && sIE != QLatin1String("E")) return;
    // Every check again: a click reaches "Gravar" without passing the fields, and other workstations may
    // have changed the neighbourhoods and cities since.
    const QScopedValueRollback<bool> conferindo(m_conferindo, true);
    // The guard above holds until the function returns by whatever path, so neither the messages
    // nor the setFocus at the end starts another field check.
    TFichaCliente ficha = fichaDoFormulario();
    Cliente.iCodBairro = inteiro(edtCodigoBairro->text(), -1);
    // The check also writes into `ficha`, replacing names, state and municipality. The same object
    // goes to gravaCliente, so what is stored is what the fields show after this.
    const TConferenciaCliente c = TCadastroCliente::ConfereGravacao(dtmBrelvin().ConnBrelvin, ficha, lido());
    // The names as they are registered now, read by the checks.
    edtNomeBairro->setText(ficha.sNomeBairro);
    edtNomeCidade->setText(ficha.sNomeCidade);
    edtUF->setText(ficha.sUF);
    edtMunicipio->setText(textoDoCodigo(ficha.iMunicipio));
    if (c.bAceito) {
        CPF1_TXT = ficha.sCpf;
        CPF2_TXT = TCadastroCliente::Pontuado(ficha.sCpf);
        CNPJ1_TXT = ficha.sCnpj;
        CNPJ2_TXT = TCadastroCliente::Pontuado(ficha.sCnpj);
        return gravaCliente(ficha);
    }
    avisa(c);
    const QHash<TCampoCliente, QLineEdit *> campos{{TCampoCliente::Nome, edtNome},
                                                   {TCampoCliente::Cep, edtCep},
                                                   {TCampoCliente::Bairro, edtCodigoBairro},
                                                   {TCampoCliente::Cidade, edtCidade},
                                                   {TCampoCliente::Cpf, edtCpf},
                                                   {TCampoCliente::Cnpj, edtCnpj},
                                                   {TCampoCliente::Conceito, EdtConceito}};
    // value() gives a null pointer for a field outside the table; such a refusal shows its message
    // and moves no focus.
    if (QLineEdit *campo = campos.value(c.campo)) {
        campo->setFocus();
        campo->selectAll();
    }
}

// There are three outcomes. A row changed elsewhere is reported and loaded again, a write that
// failed leaves the form and its mode as they are for another try, and a successful one records
// the code and returns to the list.
void TfrmCadClientes::gravaCliente(const TFichaCliente &ficha)
{
    const TResultadoCliente r = TCadastroCliente::Grava(dtmBrelvin().ConnBrelvin, ficha, lido());
    if (r.bAlteradoLa) {
        dialogs().warning(r.sMensagem);
        abreEdicao(r.iCodigo);
        return;
    }
    if (!r.bGravou) {
        if (r.bErro)
            dialogs().error(r.sMensagem);
        else
            dialogs().warning(r.sMensagem);
        return;
    }
    const int codigo = r.iCodigo;
    // The code comes from the result because a new customer has none in the form until the write
    // has succeeded.
    Cliente.iCodClie = codigo;
    iUltimoGravado = codigo;
    sCodigo = QString::number(codigo);
    edtCodigo->setText(sCodigo);
    dialogs().information(r.sMensagem);
    if (Cliente.sVerificar != QLatin1String("S")) entregaAoCaixa(codigo);
    mostraLista(codigo);
}

void TfrmCadClientes::entregaAoCaixa(int codigo)
{
    // Checkout, when it is open underneath the customer pick list, takes the customer just saved; it reads
    // its customer from this field when the field is left and when the sale is recorded.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The window is recognised by its class name, so this code needs no header of the
        // checkout. A hidden one is passed over.
        if (qstrcmp(w->metaObject()->className(), "TfrmFinalizarMesa") != 0 || !w->isVisible()) continue;
        if (auto *campo = w->findChild<QLineEdit *>(QStringLiteral("edtCodClie")))
            campo->setText(QString::number(codigo));
    }
}

void TfrmCadClientes::btnExcluirClick()
{
    if (sIE != QLatin1String("E")) return;
    const int codigo = Cliente.iCodClie;
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    try {
        // An empty text means that deletion is allowed; any other text is the reason shown to the
        // user, who is then not asked to confirm.
        const QString recusa = TCadastroCliente::ConfereExclusao(conn, codigo);
        if (!recusa.isEmpty())
            dialogs().warning(recusa);
        else if (dialogs().confirm(QStringLiteral("Confirma exclusão do Cliente ?")))
            apagaSeLivre(Qry, QStringLiteral("ACADCLIE"), codigo);
    } catch (const EDatabaseError &e) {
        // The rollback comes before the message, so no transaction stays open on the shared
        // connection while the message box waits for the user.
        conn.rollbackIfOpen();
        dialogs().error(e.message());
    }
    // Every outcome ends on the list, without a code to return to.
    mostraLista();
}

void TfrmCadClientes::btnCancelarClick()
{
    mostraLista();
}

// Each way of closing the dialog passes here. sIE is emptied first, so the focus lost while the
// window hides triggers no check, and the base class comes last because it ends the dialog.
void TfrmCadClientes::done(int resultado)
{
    sIE.clear();
    encerraSemelhantes();
    // The next opening must state again who the caller is, otherwise gravaCliente would act on the
    // answer of the previous one.
    Cliente.sVerificar.clear();
    // A pick list underneath goes on reading its list; otherwise the list's reading ends with the window.
    TQuery &clientes = dtmBrelvin().qryClientes;
    // The constructor changed the reading mode only when this flag is false, and only then is it
    // put back here.
    if (!m_eraSobDemanda) {
        clientes.releaseCursor();
        clientes.setFetchAll();
    }
    QDialog::done(resultado);
}
