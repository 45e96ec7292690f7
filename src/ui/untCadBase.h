#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLayout;
class QPushButton;
class QStackedWidget;
class TPesquisa;
class TQuery;

// The register windows (neighbourhoods, customers): a list page with "F2 - Incluir" and "F3 - Editar" over
// the search and its grid, a form page ending in "Gravar", "Cancelar" and "Excluir", and "F1-Fechar" above
// both. The subclass builds its search and its form, and does what each command does.
class TfrmCadBase : public QDialog
{
    Q_OBJECT
public:
    QStackedWidget *Paginas;
    QPushButton *btnFechar;
    QPushButton *btnIncluir;
    QPushButton *btnEditar;
    TPesquisa *pesquisa = nullptr;
    QPushButton *btnGravar;
    QPushButton *btnCancelar;
    QPushButton *btnExcluir;

    virtual void btnIncluirClick() = 0;
    virtual void btnEditarClick() = 0;
    virtual void btnGravarClick() = 0;
    virtual void btnExcluirClick() = 0;
    virtual void btnCancelarClick() = 0;

protected:
    static constexpr int kLista = 0;
    static constexpr int kFormulario = 1;

    explicit TfrmCadBase(QWidget *parent = nullptr);

    // Once the subclass built its search: the buttons, and a double click in the grid, run their commands.
    void ligaComandos();
    // The list page: the commands, the search and its grid, then `abaixo` when there is one.
    QWidget *paginaLista(QLayout *abaixo = nullptr);
    // "Gravar", "Cancelar" and "Excluir" side by side, for the end of the form.
    QHBoxLayout *acoesFormulario();
    // Both pages under "F1-Fechar", in a window of this size.
    void montaPaginas(QWidget *lista, QWidget *formulario, int largura, int altura);
    // F1 closes; on the list page F2 adds and F3 edits. True when the key was used.
    bool teclaComando(int tecla);
    // The list page again, on the row of `codigo` when one is given (searched by its code), otherwise on the
    // whole list; the search has the focus and "Excluir" waits for a row to be edited.
    void voltaLista(int codigo);
    // Deletes row `codigo` of `tabela` (one of the register's own tables) in its own transaction, unless a
    // sale or another workstation marked it as in use meanwhile: that is said instead.
    static void apagaSeLivre(TQuery &qry, const QString &tabela, int codigo);
};
