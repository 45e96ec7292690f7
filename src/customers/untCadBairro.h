#pragma once

#include "dbquery.h"
#include "untDados.h"

#include <QDialog>
#include <functional>

class KeyPreview;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TPesquisa;

// Neighbourhoods and their delivery fee: a list page with the locate search and a form page.
class TfrmCadBairro : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCadBairro(QWidget *parent = nullptr);

    QString sIE; // "I" adding, "E" editing, empty otherwise
    TQuery Qry;
    TBairro Bairro;
    TQuery QryBairro;
    QString sCodigo;
    // The neighbourhood pick list that opened this window, told the code of each neighbourhood saved.
    std::function<void(int codigo)> aoGravar;
    // Code of the last neighbourhood saved, 0 when none.
    int iUltimoGravado = 0;

    QStackedWidget *Paginas;
    QPushButton *btnFechar;
    QPushButton *btnIncluir;
    QPushButton *btnEditar;
    TPesquisa *pesquisa;
    QLineEdit *edtCodigo;
    QLineEdit *edtNome;
    QLineEdit *edtVlrTaxa;
    QPushButton *btnGravar;
    QPushButton *btnCancelar;
    QPushButton *btnExcluir;

    void btnIncluirClick();
    void btnEditarClick();
    void edtVlrTaxaExit();
    void btnGravarClick();
    void btnExcluirClick();
    void btnCancelarClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montaTela();
    bool FormKeyDown(QWidget *alvo, QKeyEvent *evento);
    void mostraLista(int codigo = 0);
    bool gravaInclusao(double taxa);
    bool gravaAlteracao(double taxa);

    KeyPreview *m_teclas;
};
