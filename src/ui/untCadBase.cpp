/*
 * Gives the register windows their common frame: the buttons, a stack of two pages, the command
 * keys and the guarded delete. A subclass first creates its search in `pesquisa`, then calls
 * ligaComandos and paginaLista, builds its form around acoesFormulario, and hands both pages to
 * montaPaginas. Buttons, keys and double clicks all end in the same virtual click methods, so each
 * command has one implementation.
 */
#include "untCadBase.h"

#include "dberror.h"
#include "dialogs.h"
#include "untConsBase.h"
#include "untdtmBrelvin.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

TfrmCadBase::TfrmCadBase(QWidget *parent) : QDialog(parent)
{
    Paginas = new QStackedWidget(this);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    const auto botao = [this](const QString &texto, const char *nome) {
        auto *b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        return b;
    };
    btnFechar = botao(QStringLiteral("F1-Fechar"), "btnFechar");
    btnIncluir = botao(QStringLiteral("F2 - Incluir"), "btnIncluir");
    btnEditar = botao(QStringLiteral("F3 - Editar"), "btnEditar");
    btnGravar = botao(QStringLiteral("Gravar"), "btnGravar");
    btnCancelar = botao(QStringLiteral("Cancelar"), "btnCancelar");
    btnExcluir = botao(QStringLiteral("Excluir"), "btnExcluir");
}

// `pesquisa` must be set by now, since its grid is dereferenced here. Call this once: a second
// call would connect everything again, and each click would run its command twice.
void TfrmCadBase::ligaComandos()
{
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnIncluir, &QPushButton::clicked, this, [this] { btnIncluirClick(); });
    connect(btnEditar, &QPushButton::clicked, this, [this] { btnEditarClick(); });
    connect(btnGravar, &QPushButton::clicked, this, [this] { btnGravarClick(); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
    connect(btnExcluir, &QPushButton::clicked, this, [this] { btnExcluirClick(); });
    connect(pesquisa->dbgConsulta, &QTableView::doubleClicked, this, [this] { btnEditarClick(); });
}

// The page has no parent until montaPaginas adds it to the stack. The widgets were created as
// children of the window and move to the page with the layout that holds them.
QWidget *TfrmCadBase::paginaLista(QLayout *abaixo)
{
    auto *lista = new QWidget;
    auto *layLista = new QVBoxLayout(lista);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btnIncluir);
    botoes->addWidget(btnEditar);
    botoes->addStretch();
    layLista->addLayout(botoes);
    pesquisa->montaBusca(layLista);
    layLista->addWidget(pesquisa->dbgConsulta, 1);
    if (abaixo) layLista->addLayout(abaixo);
    return lista;
}

QHBoxLayout *TfrmCadBase::acoesFormulario()
{
    auto *acoes = new QHBoxLayout;
    acoes->addWidget(btnGravar);
    acoes->addWidget(btnCancelar);
    acoes->addWidget(btnExcluir);
    acoes->addStretch();
    return acoes;
}

void TfrmCadBase::montaPaginas(QWidget *lista, QWidget *formulario, int largura, int altura)
{
    // The order of these two calls gives the pages the indexes kLista (0) and kFormulario (1) that
    // the rest of the class relies on.
    Paginas->addWidget(lista);
    Paginas->addWidget(formulario);
    auto *raiz = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    topo->addWidget(btnFechar);
    topo->addStretch();
    raiz->addLayout(topo);
    raiz->addWidget(Paginas, 1);
    resize(largura, altura);
}

bool TfrmCadBase::teclaComando(int tecla)
{
    if (tecla == Qt::Key_F1) {
        reject();
        return true;
    }
    // On the form page F2 and F3 are reported as not used, so a half-filled form is not replaced
    // by another command.
    if (Paginas->currentIndex() != kLista) return false;
    if (tecla == Qt::Key_F2) {
        btnIncluirClick();
        return true;
    }
    if (tecla == Qt::Key_F3) {
        btnEditarClick();
        return true;
    }
    return false;
}

void TfrmCadBase::voltaLista(int codigo)
{
    Paginas->setCurrentIndex(kLista);
    btnExcluir->setEnabled(false);
    if (codigo > 0) {
        // Choosing the column empties the edit, so the setText below is a real change and starts
        // the search, even if the same code was there before.
        pesquisa->escolheColunaPorCampo(QStringLiteral("CODIGO"));
        pesquisa->EditPesquisa->setText(QString::number(codigo));
    } else {
        // No text changes on this path, so the search has to be run by hand, with whatever the
        // edit still holds.
        pesquisa->pesquisa();
    }
    pesquisa->EditPesquisa->setFocus();
}

void TfrmCadBase::apagaSeLivre(TQuery &qry, const QString &tabela, int codigo)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    TTransaction tr(conn);
    // The flag is tested inside the DELETE itself, leaving no gap between a check and the
    // deletion. COALESCE is needed because NULL<>'N' is not true in SQL, and a row with no flag
    // could never be deleted. The table name is joined into the text because a parameter cannot
    // stand for one.
    qry.clearSql();
    qry.add(QStringLiteral("DELETE FROM ") + tabela)
        .add(QStringLiteral("WHERE CODIGO=:CODIG AND COALESCE(FLAG_DELETA,'')<>'N'"));
    qry.setParam(QStringLiteral("CODIG"), codigo);
    const int apagados = qry.execSql();
    tr.commit();
    conn.commitIfOpen();
    // The warning comes after the commit, so no transaction stays open while the user reads it. A
    // code that no longer exists also counts zero rows and gets the same message.
    if (apagados == 0) dialogs().warning(QStringLiteral("O Registro Não pode ser Excluído"));
}
