#pragma once

#include "dbquery.h"
#include "untCadBase.h"
#include "untDados.h"

#include <functional>

class KeyPreview;
class QKeyEvent;
class QLineEdit;

// Neighbourhoods and their delivery fee: a list page with the locate search and a form page.
class TfrmCadBairro : public TfrmCadBase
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

    QLineEdit *edtCodigo;
    QLineEdit *edtNome;
    QLineEdit *edtVlrTaxa;

    void btnIncluirClick() override;
    void btnEditarClick() override;
    void edtVlrTaxaExit();
    void btnGravarClick() override;
    void btnExcluirClick() override;
    void btnCancelarClick() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montaTela();
    bool FormKeyDown(QWidget *alvo, QKeyEvent *evento);
    bool gravaInclusao(double taxa);
    bool gravaAlteracao(double taxa);

    KeyPreview *m_teclas;
};
