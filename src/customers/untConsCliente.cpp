/*
 * Searches customers through the data module: the search box calls GetClienteByField, and the rows
 * shown are those of qryClientes, which lista() hands to the base window. A change of current row
 * there refreshes the address labels above the grid. The registration window can send back a code,
 * which is then typed into the search as if by the user. The query belongs to the data module, so
 * its current customer is shared with other users of that query.
 */
#include "untConsCliente.h"

#include "dberror.h"
#include "dialogs.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The entry labelled CNPJ searches the field CGC, so code that picks a column by field, as
// btnCadastroClick does with CODIGO, must pass the field name and not the label.
QList<TColunaPesquisa> ColunasPesquisaCliente()
{
    return {
        {Qt::Key_F4, QStringLiteral("F4 - Código"), QStringLiteral("Código"), QStringLiteral("CODIGO"), true,
         7},
        {Qt::Key_F5, QStringLiteral("F5 - Nome"), QStringLiteral("Nome"), QStringLiteral("NOME"), false, 50},
        {Qt::Key_F6, QStringLiteral("F6 - Fantasia"), QStringLiteral("Fantasia"), QStringLiteral("FANTASIA"),
         false, 50},
        {Qt::Key_F7, QStringLiteral("F7 - Fone"), QStringLiteral("Fone"), QStringLiteral("FONE"), false, 15},
        {Qt::Key_F8, QStringLiteral("F8 - CNPJ"), QStringLiteral("CNPJ"), QStringLiteral("CGC"), false, 18},
        {Qt::Key_F9, QStringLiteral("F9 - CPF"), QStringLiteral("CPF"), QStringLiteral("CPF"), false, 14},
    };
}

TfrmConsCliente::TfrmConsCliente(QWidget *parent) : TfrmConsBase(parent)
{
    setWindowTitle(QStringLiteral("Consulta de Clientes"));
    // The button and the labels below must exist before montaBotoes and montaTopo run, since those
    // put the pointers into layouts without checking them.
    btnCadastro = new QPushButton(QStringLiteral("F10 - Cadastro de Cliente"), this);
    btnCadastro->setObjectName(QStringLiteral("btnCadastro"));
    connect(btnCadastro, &QPushButton::clicked, this, &TfrmConsCliente::btnCadastroClick);
    const auto novo = [this](const char *nome) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    lblCodigo = novo("lblCodigo");
    lblEndereco = novo("lblEndereco");
    lblBairro = novo("lblBairro");
    lblNumero = novo("lblNumero");
    lblCidade = novo("lblCidade");
    lblUF = novo("lblUF");

    auto *p =
        new TPesquisa(this, QStringLiteral("RgpPesqCliente"), ColunasPesquisaCliente(), TPesquisa::Filtro);
    p->setBuscar(
        [](const QString &campo, const QString &padrao) { dtmBrelvin().GetClienteByField(campo, padrao); });
    connect(p, &TPesquisa::colunaEscolhida, this,
            [this](const QString &campo) { sCampoPesquisaCliente = campo; });
    p->setColunasGrid(
        {QStringLiteral("FONE"), QStringLiteral("NOME"), QStringLiteral("FANTASIA"), QStringLiteral("CPF")});
    // The query outlives this window; naming this window as receiver makes Qt drop the connection
    // when the window is destroyed.
    connect(&lista(), &TQuery::currentRowChanged, this, &TfrmConsCliente::mostraCliente);
    // The list opens with every customer in name order, a screenful read at a time; typing narrows it.
    leSobDemanda();
    // A database error is reported but does not stop the window from being built; mostraCliente
    // then copes with a query that is not open.
    try {
        dtmBrelvin().GetClienteByField(QStringLiteral("NOME"), QStringLiteral("%"));
    } catch (const EDatabaseError &e) {
        dialogs().error(e.message());
    }
    inicializa(p, 1);
    mostraCliente();
}

TQuery &TfrmConsCliente::lista()
{
    return dtmBrelvin().qryClientes;
}

void TfrmConsCliente::montaBotoes(QHBoxLayout *botoes)
{
    botoes->addWidget(btnCadastro);
}

void TfrmConsCliente::montaTopo(QVBoxLayout *raiz)
{
    auto *grade = new QGridLayout;
    // Each pair takes two grid columns, caption then value: c = 1 gives columns 2 and 3. The
    // stretch on column 3 below therefore widens the values of Endereço and Cidade.
    const auto linha = [grade](int r, int c, const QString &rotulo, QLabel *valor) {
        grade->addWidget(new QLabel(rotulo), r, c * 2);
        grade->addWidget(valor, r, c * 2 + 1);
    };
    linha(0, 0, QStringLiteral("Código:"), lblCodigo);
    linha(0, 1, QStringLiteral("Endereço:"), lblEndereco);
    linha(0, 2, QStringLiteral("Nº:"), lblNumero);
    linha(1, 0, QStringLiteral("Bairro:"), lblBairro);
    linha(1, 1, QStringLiteral("Cidade:"), lblCidade);
    linha(1, 2, QStringLiteral("UF:"), lblUF);
    grade->setColumnStretch(3, 1);
    raiz->addLayout(grade);
}

void TfrmConsCliente::mostraCliente()
{
    TQuery &q = lista();
    // Fields are read only from an open query with a current row; otherwise each label is blanked,
    // so that no earlier customer's address stays on screen.
    const bool tem = q.active() && q.currentRow() >= 0;
    const auto texto = [&](const char *campo) {
        return tem ? q.field(QString::fromLatin1(campo)).displayText() : QString();
    };
    lblCodigo->setText(texto("CODIGO"));
    lblEndereco->setText(texto("ENDERECO"));
    lblBairro->setText(texto("BAIRRO"));
    lblNumero->setText(texto("NUMERO"));
    lblCidade->setText(texto("CIDADE"));
    lblUF->setText(texto("UF"));
}

void TfrmConsCliente::btnCadastroClick()
{
    QVariantMap saida;
    WindowOpener::open(QStringLiteral("TfrmCadClientes"), this, {{QStringLiteral("sVerificar"), QString()}},
                       &saida);
    activateWindow();
    // A missing or non-numeric CODIGO converts to 0, so closing the registration without a code
    // leaves the search as it was. The column is chosen before the text is set, so that 152, for
    // example, is looked for as a code and not in the name column.
    const int codigo = saida.value(QStringLiteral("CODIGO")).toInt();
    if (codigo > 0) {
        pesquisa->escolheColunaPorCampo(QStringLiteral("CODIGO"));
        pesquisa->EditPesquisa->setText(QString::number(codigo));
    }
}

bool TfrmConsCliente::teclaExtra(QKeyEvent *evento)
{
    if (evento->key() != Qt::Key_F10) return false;
    btnCadastroClick();
    return true;
}

bool TfrmConsCliente::teclaGrid(QKeyEvent *evento)
{
    // Any character typed in the grid takes the customer under the cursor; moving keys only move.
    const QString texto = evento->text();
    // Arrow and function keys carry no text, but Tab carries a tab character and has to be
    // excluded by its key code. Combinations with Ctrl or Alt are left alone as shortcuts; Shift
    // is not tested, so a capital letter takes the customer too.
    if (texto.isEmpty() || evento->key() == Qt::Key_Tab || evento->key() == Qt::Key_Backtab ||
        evento->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    escolhe();
    return true;
}
