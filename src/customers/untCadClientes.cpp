#include "untCadClientes.h"

#include "Lib.h"
#include "ceplookup.h"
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
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Two workstations taking a code or writing at the same moment: the save runs again, a few times.
constexpr int kTentativas = 3;

const QString kLetrasTipo = QStringLiteral("ABSC");

const QString kApenasConceitos = QStringLiteral("Digitar Apenas \"B\" ou \"R\" ou \"C\" ou \"A\"");

int inteiro(const QString &texto, int padrao)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? v : padrao;
}

// The same number repeated passes the check digits but is nobody's number.
bool digitosIguais(const QString &d)
{
    return !d.isEmpty() && d.count(d.front()) == d.size();
}

// Names compared as the postal-code service and the registers write them: case, accents and symbols aside.
QString chaveNome(const QString &nome)
{
    return TValidStr::LimpaTexto(nome, 200);
}

QString textoOuVazio(const TField &f)
{
    return f.isNull() ? QString() : f.asString().trimmed();
}

// The columns the form writes, with the parameter of the update and the part of the form each belongs to.
// Two workstations may each save a different part of one customer; the address is one part, since a street
// from one and a city from the other would make an address that nobody typed.
struct ColunaCliente
{
    const char *coluna;
    const char *parametro;
    const char *parte;
};
const ColunaCliente kColunas[] = {
    {"NOME", "NOM", "Nome"},
    {"FANTASIA", "FANTASI", "Fantasia"},
    {"CEP", "CE", "Endereço"},
    {"ENDERECO", "ENDEREC", "Endereço"},
    {"NUMERO", "NUMER", "Endereço"},
    {"BAIRRO", "BAIRR", "Endereço"},
    {"TIPO_ATIV", "TIPO_ATI", "Endereço"},
    {"CIDADE_ASMAT", "CIDADE_ASMA", "Endereço"},
    {"CIDADE", "CIDAD", "Endereço"},
    {"UF", "U", "Endereço"},
    {"MUNICIPIO_IBGE", "MUNICIPIO_IBG", "Endereço"},
    {"FONE", "FON", "Fone"},
    {"CPF", "CP", "CPF"},
    {"CGC", "CG", "CNPJ"},
    {"E_MAIL", "E_MAIL", "E-mail"},
    {"CONCEITO", "CONCEITO", "Conceito"},
    {"TIPO_MENSAGEM_VISUAL", "TIPO_MENSAGEM_VISUAL", "Tipo de Mensagem"},
};

QString parte(const ColunaCliente &c)
{
    return QString::fromUtf8(c.parte);
}

// The columns of the form in a row of the customer as read, as text.
QHash<QString, QString> linhaDoCliente(const TQuery &q)
{
    QHash<QString, QString> linha;
    for (const ColunaCliente &c : kColunas)
        linha.insert(QLatin1String(c.coluna), textoOuVazio(q.field(QLatin1String(c.coluna))));
    return linha;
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
    connect(&QrySemelhantes, &QAbstractItemModel::modelReset, this, [this] {
        const QStringList campos = QrySemelhantes.fieldNames();
        for (int c = 0; c < campos.size(); ++c)
            dbgSemelhantes->setColumnHidden(c, campos[c] == QLatin1String("CPF"));
        if (campos.contains(QStringLiteral("CGC")))
            QrySemelhantes.setDisplayLabel(QStringLiteral("CGC"), QStringLiteral("CNPJ"));
    });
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
    m_eraSobDemanda = clientes.fetchesOnDemand();
    if (!m_eraSobDemanda) clientes.setFetchOnDemand(TQuery::kLinhasPorLeitura);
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
    connect(&clientes, &TQuery::currentRowChanged, this, &TfrmCadClientes::mostraCliente);
    connect(&clientes, &QAbstractItemModel::modelReset, this, &TfrmCadClientes::mostraCliente);

    ligaComandos();
    connect(edtNome, &QLineEdit::textChanged, this, &TfrmCadClientes::edtNomeChange);

    for (QLineEdit *e : {edtFantasia, edtCep, edtCodigoBairro, edtCidade, edtCpf, edtCnpj, EdtConceito})
        e->installEventFilter(this);

    montaTela();
    m_teclas = new KeyPreview(this, [this](QWidget *alvo, QKeyEvent *e) { return FormKeyDown(alvo, e); });
    Paginas->setCurrentIndex(kLista);
    pesquisa->escolheColuna(1);
    btnExcluir->setEnabled(false);
    mostraCliente();
}

TfrmCadClientes::~TfrmCadClientes()
{
    encerraSemelhantes();
}

void TfrmCadClientes::montaTela()
{
    auto *endereco = new QGridLayout;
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
    QWidget *anterior = btnExcluir;
    for (QAbstractButton *b : m_tipos->buttons()) {
        QWidget::setTabOrder(anterior, b);
        anterior = b;
    }
}

// ---- keys and focus

bool TfrmCadClientes::FormKeyDown(QWidget *alvo, QKeyEvent *evento)
{
    const int tecla = evento->key();
    if (teclaComando(tecla)) return true;
    if (Paginas->currentIndex() == kFormulario) return teclaFormulario(alvo, evento);

    if (pesquisa->trataTecla(alvo, evento)) return true;
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    const bool esc = tecla == Qt::Key_Escape;
    if (alvo == pesquisa->EditPesquisa && (enter || esc)) {
        pesquisa->dbgConsulta->setFocus();
        return true;
    }
    if (alvo == pesquisa->dbgConsulta) {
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
            m_cepConsultado = edtCep->text();
            edtEndereco->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    if (enter && alvo == EdtConceito) {
        if (EdtConceitoKeyPress()) btnGravar->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (tecla == Qt::Key_Escape) {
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
    if (destino == btnCancelar || destino == btnFechar || destino == btnExcluir) return;
    m_conferindo = true;
    if (w == edtCep) {
        // A postal code typed and left by a click is asked all the same, once.
        if (!edtCep->text().isEmpty() && edtCep->text() != m_cepConsultado) {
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
        if (!conceitoValido()) {
            recusaConceito();
            devolveFoco(EdtConceito);
        }
    }
    m_conferindo = false;
}

void TfrmCadClientes::focoEntrou(QWidget *w)
{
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

void TfrmCadClientes::mostraLista(int codigo)
{
    sIE.clear();
    encerraSemelhantes();
    voltaLista(codigo);
}

void TfrmCadClientes::limpaFormulario()
{
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e != pesquisa->EditPesquisa) e->clear();
    CPF1_TXT.clear();
    CPF2_TXT.clear();
    CNPJ1_TXT.clear();
    CNPJ2_TXT.clear();
    m_cepConsultado.clear();
    m_ibgeCep.clear();
    m_linhaLida.clear();
    m_formularioLido.clear();
    m_cpfLido.clear();
    m_cnpjLido.clear();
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
    abreEdicao(lista.field(QStringLiteral("CODIGO")).asInteger());
}

bool TfrmCadClientes::abreEdicao(int codigo)
{
    // The row as it is now: another workstation may have changed it, or deleted it, since the list was read.
    try {
        Qry.clearSql();
        Qry.add(dtmBrelvin().SQLcliente()).add(QStringLiteral("WHERE CODIGO=:CODIG"));
        Qry.setParam(QStringLiteral("CODIG"), codigo);
        Qry.open();
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
    if (Qry.isEmpty()) {
        dialogs().warning(QStringLiteral("O Cliente %1 foi excluído por outra estação.").arg(codigo));
        mostraLista();
        return false;
    }
    limpaFormulario();
    sIE = QStringLiteral("E");
    Cliente.iCodClie = codigo;
    sCodigo = QString::number(codigo);
    m_linhaLida = linhaDoCliente(Qry);
    const auto v = [this](const char *campo) { return m_linhaLida.value(QLatin1String(campo)); };
    edtCodigo->setText(sCodigo);
    edtNome->setText(v("NOME"));
    edtFantasia->setText(v("FANTASIA"));
    edtCep->setText(TValidStr::SoNumero(v("CEP")).left(8));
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
    CPF1_TXT = TValidStr::SoNumero(v("CPF"));
    CPF2_TXT = v("CPF");
    m_cpfLido = CPF1_TXT;
    edtCpf->setText(CPF1_TXT);
    CNPJ1_TXT = TValidStr::SoNumero(v("CGC"));
    CNPJ2_TXT = v("CGC");
    m_cnpjLido = CNPJ1_TXT;
    edtCnpj->setText(CNPJ1_TXT);
    EdtEmail->setText(v("E_MAIL"));
    EdtConceito->setText(v("CONCEITO"));
    setTipoMensagem(v("TIPO_MENSAGEM_VISUAL"));
    m_formularioLido = valoresDoFormulario();
    Paginas->setCurrentIndex(kFormulario);
    btnExcluir->setEnabled(true);
    edtNome->setFocus();
    return true;
}

QHash<QString, QVariant> TfrmCadClientes::valoresDoFormulario() const
{
    // The tax numbers are saved punctuated, built from the digits in the fields at this moment.
    const auto documento = [](const QLineEdit *e) {
        const QString digitos = TValidStr::SoNumero(e->text());
        return digitos.isEmpty() ? QString() : TValidStr::FormataCNPJCPF(digitos);
    };
    return {
        {QStringLiteral("NOME"), edtNome->text()},
        {QStringLiteral("FANTASIA"), edtFantasia->text()},
        {QStringLiteral("CEP"), edtCep->text()},
        {QStringLiteral("ENDERECO"), edtEndereco->text()},
        {QStringLiteral("NUMERO"), edtNumero->text()},
        {QStringLiteral("BAIRRO"), edtNomeBairro->text()},
        {QStringLiteral("TIPO_ATIV"), inteiro(edtCodigoBairro->text(), 0)},
        {QStringLiteral("CIDADE_ASMAT"), inteiro(edtCidade->text(), 0)},
        {QStringLiteral("CIDADE"), edtNomeCidade->text()},
        {QStringLiteral("UF"), edtUF->text()},
        {QStringLiteral("MUNICIPIO_IBGE"), inteiro(edtMunicipio->text(), 0)},
        {QStringLiteral("FONE"), edtFone->text()},
        {QStringLiteral("CPF"), documento(edtCpf)},
        {QStringLiteral("CGC"), documento(edtCnpj)},
        {QStringLiteral("E_MAIL"), EdtEmail->text()},
        {QStringLiteral("CONCEITO"), EdtConceito->text()},
        {QStringLiteral("TIPO_MENSAGEM_VISUAL"), tipoMensagem()},
    };
}

QString TfrmCadClientes::tipoMensagem() const
{
    const int id = m_tipos->checkedId();
    return id < 0 ? QString() : QString(kLetrasTipo[id]);
}

void TfrmCadClientes::setTipoMensagem(const QString &letra)
{
    const qsizetype id = letra.size() == 1 ? kLetrasTipo.indexOf(letra.toUpper()) : -1;
    if (id >= 0) {
        m_tipos->button(int(id))->setChecked(true);
        return;
    }
    // A letter of no known type shows no choice, and is saved as an empty letter unless one is chosen.
    m_tipos->setExclusive(false);
    for (QAbstractButton *b : m_tipos->buttons())
        b->setChecked(false);
    m_tipos->setExclusive(true);
}

// ---- form fields

void TfrmCadClientes::edtNomeChange()
{
    if (sIE != QLatin1String("I")) return;
    const QString nome = edtNome->text();
    if (nome != nome.toUpper()) return; // the upper-case rewrite comes back with the final text
    if (nome.size() <= 2 || nome.trimmed().isEmpty()) return;
    try {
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
    const TEnderecoCep &e = servico.endereco();
    // The codes belong to the names shown: a new name leaves its code to be found again by name.
    if (chaveNome(e.sBairro) != chaveNome(edtNomeBairro->text())) edtCodigoBairro->clear();
    if (chaveNome(e.sCidade) != chaveNome(edtNomeCidade->text()) || e.sUF != edtUF->text()) {
        edtCidade->clear();
        edtMunicipio->clear();
    }
    edtEndereco->setText(e.sLogradouro);
    edtNomeBairro->setText(e.sBairro);
    edtNomeCidade->setText(e.sCidade);
    edtUF->setText(e.sUF);
    edtCep->setText(e.sCep);
    m_ibgeCep = e.sIBGE;
    return true;
}

void TfrmCadClientes::edtCodigoBairroEnter()
{
    const QString nome = edtNomeBairro->text().trimmed();
    if (nome.isEmpty()) return;
    try {
        Qry.clearSql();
        Qry.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("CODIGO,DESCRICAO"))
            .add(QStringLiteral("FROM ACADATIV"));
        Qry.add(QStringLiteral("WHERE DESCRICAO=:DESCRICA"));
        Qry.setParam(QStringLiteral("DESCRICA"), nome);
        Qry.open();
        if (Qry.isEmpty()) {
            // The postal-code service writes names with accents and in mixed case; the register may not.
            Qry.clearSql();
            Qry.add(QStringLiteral("SELECT CODIGO,DESCRICAO FROM ACADATIV ORDER BY CODIGO"));
            Qry.open();
            const QString chave = chaveNome(nome);
            bool achou = false;
            for (Qry.first(); !Qry.eof(); Qry.next())
                if (chaveNome(Qry.field(QStringLiteral("DESCRICAO")).asString()) == chave) {
                    achou = true;
                    break;
                }
            edtCodigoBairro->setText(achou ? Qry.field(QStringLiteral("CODIGO")).asString() : QString());
            return;
        }
        edtCodigoBairro->setText(Qry.field(QStringLiteral("CODIGO")).asString());
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

bool TfrmCadClientes::releBairro(bool avisa)
{
    Cliente.iCodBairro = inteiro(edtCodigoBairro->text(), -1);
    Qry.clearSql();
    Qry.add(QStringLiteral("SELECT CODIGO,DESCRICAO,VALOR_TAXA FROM ACADATIV"))
        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
    Qry.setParam(QStringLiteral("CODIG"), Cliente.iCodBairro);
    Qry.open();
    if (Qry.isEmpty()) {
        if (avisa) dialogs().warning(QStringLiteral("Bairro não cadastrado"));
        return false;
    }
    edtNomeBairro->setText(Qry.field(QStringLiteral("DESCRICAO")).asString());
    return true;
}

bool TfrmCadClientes::edtCodigoBairroExit()
{
    try {
        return releBairro(true);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
}

void TfrmCadClientes::edtCodigoBairroF3()
{
    QVariantMap saida;
    if (WindowOpener::open(QStringLiteral("TfrmConsBairro"), this, {}, &saida) == QDialog::Accepted) {
        edtCodigoBairro->setText(saida.value(QStringLiteral("CODIGO")).toString());
        edtNomeBairro->setText(saida.value(QStringLiteral("DESCRICAO")).toString());
        Cliente.iCodBairro = saida.value(QStringLiteral("CODIGO")).toInt();
    }
    activateWindow();
    edtCodigoBairro->setFocus();
}

void TfrmCadClientes::edtCidadeEnter()
{
    const QString nome = edtNomeCidade->text().trimmed();
    if (nome.isEmpty()) return;
    try {
        Qry.clearSql();
        Qry.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("CODIGO,NOME"))
            .add(QStringLiteral("FROM CIDADE"));
        Qry.add(QStringLiteral("WHERE NOME=:NOM"));
        Qry.setParam(QStringLiteral("NOM"), nome);
        Qry.open();
        if (Qry.isEmpty() && !m_ibgeCep.isEmpty()) {
            // The municipality code the postal-code service gave names the city whatever its spelling.
            Qry.clearSql();
            Qry.add(
                QStringLiteral("SELECT CODIGO,NOME FROM CIDADE WHERE COD_CID_IBGE=:IBGE ORDER BY CODIGO"));
            Qry.setParam(QStringLiteral("IBGE"), m_ibgeCep.toInt());
            Qry.open();
        }
        if (Qry.isEmpty()) {
            Qry.clearSql();
            Qry.add(QStringLiteral("SELECT CODIGO,NOME FROM CIDADE WHERE UF=:U ORDER BY CODIGO"));
            Qry.setParam(QStringLiteral("U"), edtUF->text());
            Qry.open();
            const QString chave = chaveNome(nome);
            for (Qry.first(); !Qry.eof(); Qry.next())
                if (chaveNome(Qry.field(QStringLiteral("NOME")).asString()) == chave) break;
            // No city of that name: the code stays as it was (a new postal code has emptied it already).
            if (!Qry.eof()) edtCidade->setText(Qry.field(QStringLiteral("CODIGO")).asString());
            return;
        }
        edtCidade->setText(Qry.field(QStringLiteral("CODIGO")).asString());
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
}

bool TfrmCadClientes::releCidade(bool avisa)
{
    Qry.clearSql();
    Qry.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,NOME,COD_CID_IBGE,UF"))
        .add(QStringLiteral("FROM CIDADE"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    Qry.setParam(QStringLiteral("CODIG"), inteiro(edtCidade->text(), -1));
    Qry.open();
    const bool achou = !Qry.isEmpty();
    if (achou)
        edtNomeCidade->setText(Qry.field(QStringLiteral("NOME")).asString());
    else if (avisa)
        dialogs().warning(QStringLiteral("Cidade não cadastrado"));
    edtUF->setText(achou ? textoOuVazio(Qry.field(QStringLiteral("UF"))) : QString());
    edtMunicipio->setText(achou ? textoOuVazio(Qry.field(QStringLiteral("COD_CID_IBGE"))) : QString());
    return achou;
}

bool TfrmCadClientes::edtCidadeExit()
{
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
        const QVariant ibge = saida.value(QStringLiteral("COD_CID_IBGE"));
        edtMunicipio->setText(ibge.isNull() ? QString() : ibge.toString());
    }
    activateWindow();
    edtCidade->setFocus();
}

bool TfrmCadClientes::confereDocumento(QLineEdit *e, bool cnpj, bool avisaDuplicado)
{
    const QString digitos = TValidStr::SoNumero(e->text());
    QString &texto = cnpj ? CNPJ1_TXT : CPF1_TXT;
    QString &pontuado = cnpj ? CNPJ2_TXT : CPF2_TXT;
    texto = digitos;
    pontuado.clear();
    if (digitos.isEmpty()) return true;
    // A number of one repeated digit is refused when it is typed; one stored so (the consumer's
    // "000.000.000-00") stays as it is, so that the customer can still be saved and deleted.
    const bool repetido = digitosIguais(digitos) && digitos != (cnpj ? m_cnpjLido : m_cpfLido);
    bool valido = false;
    try {
        valido = (cnpj ? TValidBol::ValidaCGC(digitos) : TValidBol::ValidaCPF(digitos)) && !repetido;
    } catch (const EAValidacException &) {
        valido = false;
    }
    if (!valido) {
        dialogs().warning(cnpj ? QStringLiteral("C.N.P.J. Inválido !!")
                               : QStringLiteral("C.P.F Inválido !!"));
        return false;
    }
    pontuado = TValidStr::FormataCNPJCPF(digitos);
    if (sIE != QLatin1String("I")) return true;
    try {
        Qry.clearSql();
        Qry.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("DUPLICAR_CPF_CLIENTE"))
            .add(QStringLiteral("FROM PARAMETRO2"));
        Qry.add(QStringLiteral("WHERE CODIGO=1"));
        Qry.open();
        const bool recusa =
            Qry.field(QStringLiteral("DUPLICAR_CPF_CLIENTE")).asString() == QLatin1String("N");
        if (!recusa && !avisaDuplicado) return true;
        // Customers saved here hold the punctuated number; the back office may have stored the digits alone.
        Qry.clearSql();
        Qry.add(QStringLiteral("Select"))
            .add(QStringLiteral("CODIGO,NOME"))
            .add(QStringLiteral("From ACADCLIE"))
            .add(cnpj ? QStringLiteral("Where CGC=:FILTRO OR CGC=:PONTUADO")
                      : QStringLiteral("Where CPF=:FILTRO OR CPF=:PONTUADO"))
            .add(QStringLiteral("Order By CODIGO"));
        Qry.setParam(QStringLiteral("FILTRO"), digitos);
        Qry.setParam(QStringLiteral("PONTUADO"), pontuado);
        Qry.open();
        if (Qry.isEmpty()) return true;
        dialogs().warning((cnpj ? QStringLiteral("CNPJ já Existe no Cliente:")
                                : QStringLiteral("CPF já Existe no Cliente:")) +
                          u'\n' + Qry.field(QStringLiteral("CODIGO")).asString() + QStringLiteral(" - ") +
                          Qry.field(QStringLiteral("NOME")).asString());
        return !recusa;
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return false;
    }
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
    const QString c = EdtConceito->text();
    return c.size() == 1 && QStringLiteral("BRCA").contains(c);
}

void TfrmCadClientes::recusaConceito()
{
    dialogs().warning(kApenasConceitos);
}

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
    const auto recusa = [](const QString &mensagem, QLineEdit *campo) {
        dialogs().warning(mensagem);
        campo->setFocus();
        campo->selectAll();
    };
    if (edtNome->text().trimmed().isEmpty())
        return recusa(QStringLiteral("Obrigatorio preencher o CLIENTE"), edtNome);
    if (edtCodigoBairro->text().trimmed().isEmpty())
        return recusa(QStringLiteral("Obrigatorio preencher o BAIRRO"), edtCodigoBairro);
    if (edtCidade->text().trimmed().isEmpty())
        return recusa(QStringLiteral("Obrigatorio preencher a CIDADE"), edtCidade);
    try {
        if (!releBairro(true)) {
            edtCodigoBairro->setFocus();
            edtCodigoBairro->selectAll();
            return;
        }
        releCidade(false);
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
        return;
    }
    if (edtMunicipio->text().trimmed().isEmpty())
        return recusa(QStringLiteral("Obrigatorio preencher a CIDADE COMPLETA"), edtCidade);
    if (!edtCep->text().isEmpty() && !TConsultaCep::formatoValido(edtCep->text()))
        return recusa(TConsultaCep::mensagemCepInvalido(), edtCep);
    for (QLineEdit *e : {edtCpf, edtCnpj})
        if (!confereDocumento(e, e == edtCnpj, false)) {
            e->setFocus();
            e->selectAll();
            return;
        }
    if (!conceitoValido()) return recusa(kApenasConceitos, EdtConceito);
    gravaCliente();
}

void TfrmCadClientes::gravaCliente()
{
    const bool incluindo = sIE == QLatin1String("I");
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const bool proprio = !conn.inTransaction();
    const QHash<QString, QVariant> valores = valoresDoFormulario();
    const int bairro = valores.value(QStringLiteral("TIPO_ATIV")).toInt();
    const int cidade = valores.value(QStringLiteral("CIDADE_ASMAT")).toInt();
    QSet<QString> alteradasAqui;
    if (!incluindo)
        for (const ColunaCliente &c : kColunas) {
            const QString coluna = QLatin1String(c.coluna);
            if (valores.value(coluna).toString() != m_formularioLido.value(coluna).toString())
                alteradasAqui.insert(parte(c));
        }
    int codigo = Cliente.iCodClie;
    QStringList emConflito;
    // The customer, the neighbourhood's and the city's marks and, when adding, the code drawn from the
    // counter are one unit: a failure leaves none of them behind. A unit refused because another workstation
    // took the same counter or code, or wrote the same customer, at the same moment runs again.
    for (int tentativa = 1;; ++tentativa) {
        try {
            TTransaction tr(conn);
            QList<const ColunaCliente *> gravar;
            bool marcaEndereco = true;
            for (const ColunaCliente &c : kColunas)
                gravar << &c;
            if (incluindo) {
                try {
                    codigo = proximoCodigo();
                } catch (const EAValidacBancoException &e) {
                    if (proprio && tentativa < kTentativas && e.podeRepetir()) throw e.causa();
                    conn.rollbackIfOpen();
                    dialogs().warning(QStringLiteral("Erro(001) ao Encontrar CODIGO do CLIENTE"));
                    return;
                } catch (const EAValidacException &) {
                    conn.rollbackIfOpen();
                    dialogs().warning(QStringLiteral("Erro(001) ao Encontrar CODIGO do CLIENTE"));
                    return;
                }
                Qry.clearSql();
                Qry.add(QStringLiteral("INSERT INTO ACADCLIE"))
                    .add(QStringLiteral(
                        "(CODIGO,NOME,FANTASIA,CEP,ENDERECO,NUMERO,BAIRRO,CIDADE_ASMAT,CIDADE,UF,"))
                    .add(QStringLiteral(
                        "MUNICIPIO_IBGE,CPF,CGC,FONE,TIPO_ATIV,E_MAIL,CONCEITO,TIPO_MENSAGEM_VISUAL)"))
                    .add(QStringLiteral("VALUES"))
                    .add(QStringLiteral(
                        "(:CODIG,:NOM,:FANTASI,:CEP,:ENDEREC,:NUMER,:BAIRR,:CIDADE_ASMA,:CIDAD,:U,"))
                    .add(QStringLiteral(
                        ":MUNICIPIO_IBG,:CP,:CG,:FON,:TIPO_ATI,:E_MAIL,:CONCEITO,:TIPO_MENSAGEM_VISUAL)"));
                Qry.setParam(QStringLiteral("CEP"), valores.value(QStringLiteral("CEP")));
            } else {
                // The row as it is now, held until the commit: what another workstation saved since the form
                // was opened is kept, and what both changed is not decided here.
                Qry.clearSql();
                Qry.add(dtmBrelvin().SQLcliente())
                    .add(QStringLiteral("WHERE CODIGO=:CODIG"))
                    .add(QStringLiteral("WITH LOCK"));
                Qry.setParam(QStringLiteral("CODIG"), codigo);
                Qry.open();
                if (Qry.isEmpty()) {
                    conn.rollbackIfOpen();
                    dialogs().warning(
                        QStringLiteral("O Cliente %1 foi excluído por outra estação. Nada foi gravado.")
                            .arg(codigo));
                    return;
                }
                const QHash<QString, QString> agora = linhaDoCliente(Qry);
                QSet<QString> alteradasLa;
                for (const ColunaCliente &c : kColunas) {
                    const QString coluna = QLatin1String(c.coluna);
                    if (agora.value(coluna) != m_linhaLida.value(coluna)) alteradasLa.insert(parte(c));
                }
                for (const ColunaCliente &c : kColunas)
                    if (alteradasLa.contains(parte(c)) && alteradasAqui.contains(parte(c)) &&
                        !emConflito.contains(parte(c)))
                        emConflito << parte(c);
                if (!emConflito.isEmpty()) {
                    conn.rollbackIfOpen();
                    break;
                }
                if (alteradasLa.isEmpty()) {
                    Qry.clearSql();
                    Qry.add(QStringLiteral("UPDATE ACADCLIE SET"))
                        .add(QStringLiteral("NOME=:NOM,ENDERECO=:ENDEREC,FANTASIA=:FANTASI,"))
                        .add(QStringLiteral("CEP=:CE,NUMERO=:NUMER,BAIRRO=:BAIRR,CIDADE_ASMAT=:CIDADE_ASMA,"))
                        .add(QStringLiteral("CIDADE=:CIDAD,UF=:U,MUNICIPIO_IBGE=:MUNICIPIO_IBG,"))
                        .add(QStringLiteral("FONE=:FON,CPF=:CP,CGC=:CG,TIPO_ATIV=:TIPO_ATI,E_MAIL=:E_MAIL,"))
                        .add(QStringLiteral("CONCEITO=:CONCEITO,TIPO_MENSAGEM_VISUAL=:TIPO_MENSAGEM_VISUAL"))
                        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
                } else {
                    // Only the parts changed here are written; the others keep what the other workstation
                    // saved.
                    gravar.clear();
                    marcaEndereco = alteradasAqui.contains(QStringLiteral("Endereço"));
                    QStringList atribuicoes;
                    for (const ColunaCliente &c : kColunas)
                        if (alteradasAqui.contains(parte(c))) {
                            gravar << &c;
                            atribuicoes << QLatin1String(c.coluna) + QStringLiteral("=:") +
                                               QLatin1String(c.parametro);
                        }
                    Qry.clearSql();
                    if (!atribuicoes.isEmpty())
                        Qry.add(QStringLiteral("UPDATE ACADCLIE SET"))
                            .add(atribuicoes.join(u','))
                            .add(QStringLiteral("WHERE CODIGO=:CODIG"));
                }
            }
            Qry.setParam(QStringLiteral("CODIG"), codigo);
            for (const ColunaCliente *c : std::as_const(gravar))
                if (!incluindo || qstrcmp(c->coluna, "CEP") != 0)
                    Qry.setParam(QLatin1String(c->parametro), valores.value(QLatin1String(c->coluna)));
            if (!Qry.sqlText().trimmed().isEmpty()) Qry.execSql();
            // In use from now on: neither may be deleted while a customer names it.
            if (marcaEndereco) {
                Qry.clearSql();
                Qry.add(QStringLiteral("Update ACADATIV SET FLAG_DELETA='N' Where CODIGO=:CODIG"));
                Qry.setParam(QStringLiteral("CODIG"), bairro);
                Qry.execSql();
                Qry.clearSql();
                Qry.add(QStringLiteral("Update CIDADE SET FLAG_DELETA='N' Where CODIGO=:CODIG"));
                Qry.setParam(QStringLiteral("CODIG"), cidade);
                Qry.execSql();
            }
            tr.commit();
            // A screen further up may have left a transaction open: the customer must not wait for it.
            conn.commitIfOpen();
            break;
        } catch (const EDatabaseError &e) {
            conn.rollbackIfOpen();
            if (proprio && tentativa < kTentativas && e.podeRepetir()) continue;
            dialogs().error(e.message());
            return;
        }
    }

    if (!emConflito.isEmpty()) {
        dialogs().warning(
            QStringLiteral("O Cliente %1 foi alterado em outra estação depois de aberto aqui (%2). "
                           "Nada foi gravado.\nO cliente é mostrado agora como está gravado: "
                           "refaça as alterações e grave de novo.")
                .arg(codigo)
                .arg(emConflito.join(QStringLiteral(", "))));
        abreEdicao(codigo);
        return;
    }
    Cliente.iCodClie = codigo;
    iUltimoGravado = codigo;
    sCodigo = QString::number(codigo);
    edtCodigo->setText(sCodigo);
    dialogs().information((incluindo ? QStringLiteral("Cliente Gravado com o Codigo Nr:  \n")
                                     : QStringLiteral("Cliente Alterado com o Codigo Nr:  \n")) +
                          sCodigo);
    if (Cliente.sVerificar != QLatin1String("S")) entregaAoCaixa(codigo);
    mostraLista(codigo);
}

int TfrmCadClientes::proximoCodigo()
{
    // A counter the database does not hold yet starts at 1 without looking at the customers, and code 1 is
    // the consumer's: the counter, created by then, is asked again and passes over the codes in use.
    for (;;) {
        const int codigo =
            TauxNumero::Procura_Lancto_FD(QStringLiteral("CLI"), QStringLiteral("Clientes"),
                                          QStringLiteral("CODIGO"), QStringLiteral("ACADCLIE"));
        Qry.clearSql();
        Qry.add(QStringLiteral("SELECT CODIGO FROM ACADCLIE WHERE CODIGO=:CODIG"));
        Qry.setParam(QStringLiteral("CODIG"), codigo);
        Qry.open();
        if (Qry.isEmpty()) return codigo;
    }
}

void TfrmCadClientes::entregaAoCaixa(int codigo)
{
    // Checkout, when it is open underneath the customer pick list, takes the customer just saved; it reads
    // its customer from this field when the field is left and when the sale is recorded.
    for (QWidget *w : QApplication::topLevelWidgets()) {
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
        if (codigo == 1) {
            dialogs().warning(QStringLiteral("O Registro 000001 Não pode ser Excluído"));
        } else {
            // The mark is read again: a sale or another screen may have put the customer in use meanwhile.
            Qry.clearSql();
            Qry.add(QStringLiteral("SELECT FLAG_DELETA FROM ACADCLIE"))
                .add(QStringLiteral("WHERE CODIGO=:CODIG"));
            Qry.setParam(QStringLiteral("CODIG"), codigo);
            Qry.open();
            if (Qry.isEmpty()) {
                dialogs().warning(QStringLiteral("O Cliente %1 foi excluído por outra estação.").arg(codigo));
            } else if (Qry.field(QStringLiteral("FLAG_DELETA")).asString() == QLatin1String("N")) {
                dialogs().warning(QStringLiteral("O Registro Não pode ser Excluído"));
            } else if (dialogs().confirm(QStringLiteral("Confirma exclusão do Cliente ?"))) {
                apagaSeLivre(Qry, QStringLiteral("ACADCLIE"), codigo);
            }
        }
    } catch (const EDatabaseError &e) {
        conn.rollbackIfOpen();
        dialogs().error(e.message());
    }
    mostraLista();
}

void TfrmCadClientes::btnCancelarClick()
{
    mostraLista();
}

void TfrmCadClientes::done(int resultado)
{
    sIE.clear();
    encerraSemelhantes();
    Cliente.sVerificar.clear();
    // A pick list underneath goes on reading its list; otherwise the list's reading ends with the window.
    TQuery &clientes = dtmBrelvin().qryClientes;
    if (!m_eraSobDemanda) {
        clientes.releaseCursor();
        clientes.setFetchAll();
    }
    QDialog::done(resultado);
}
