#pragma once

#include "cliente.h"
#include "dbquery.h"
#include "untCadBase.h"
#include "untDados.h"

class KeyPreview;
class QButtonGroup;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTableView;

// Customer registration: a list page over the data module's customer search and a form page. Delivery
// orders and fiscal notes need a complete address, so the form insists on a neighbourhood (the delivery fee)
// and a city with its municipality code, and fills the address from the postal code.
class TfrmCadClientes : public TfrmCadBase
{
    Q_OBJECT
public:
    explicit TfrmCadClientes(QWidget *parent = nullptr);
    ~TfrmCadClientes() override;

    // iCodClie: the code being saved; iCodBairro: the neighbourhood code typed; sVerificar: "S" when opened
    // from the main screen or the delivery board, anything else from the customer pick list.
    TCliente Cliente;
    QString sIE; // "I" adding, "E" editing, empty otherwise
    QString sCampoPesquisaCliente;
    QString sCodigo;
    TQuery Qry;
    // The tax numbers as typed (digits) and punctuated, as they are saved.
    QString CPF1_TXT;
    QString CPF2_TXT;
    QString CNPJ1_TXT;
    QString CNPJ2_TXT;
    // Code of the last customer saved, 0 when none: the pick list that opened the window searches it.
    int iUltimoGravado = 0;

    QLabel *lblEndereco;
    QLabel *lblNumero;
    QLabel *lblBairro;
    QLabel *lblCidade;
    QLabel *lblUF;

    QLineEdit *edtCodigo;
    QLineEdit *edtNome;
    QLineEdit *edtFantasia;
    QLineEdit *edtCep;
    QLineEdit *edtEndereco;
    QLineEdit *edtNumero;
    QLineEdit *edtCodigoBairro;
    QLineEdit *edtNomeBairro;
    QLineEdit *edtCidade;
    QLineEdit *edtNomeCidade;
    QLineEdit *edtUF;
    QLineEdit *edtMunicipio;
    QLineEdit *edtFone;
    QLineEdit *edtCpf;
    QLineEdit *edtCnpj;
    QLineEdit *EdtEmail;
    QLineEdit *EdtConceito;
    QGroupBox *RadioTipoMsg; // "Aviso", "Bloqueio", "Sem Aviso", "Consulta Cliente"
    QTableView *dbgSemelhantes;
    TQuery QrySemelhantes;

    void btnIncluirClick() override;
    void btnEditarClick() override;
    void edtNomeChange();
    void edtFantasiaEnter();
    // Asks the postal-code service and fills the address; false when the code is not eight digits.
    bool consultaCep();
    void edtCodigoBairroEnter();
    bool edtCodigoBairroExit();
    void edtCodigoBairroF3();
    void edtCidadeEnter();
    bool edtCidadeExit();
    void edtCidadeF3();
    bool edtCpfExit();
    bool edtCnpjExit();
    // Enter in the standing field; false when it abandoned the form.
    bool EdtConceitoKeyPress();
    void btnGravarClick() override;
    void btnExcluirClick() override;
    void btnCancelarClick() override;

    // The message type as its letter: "A", "B", "S" or "C".
    QString tipoMensagem() const;
    void setTipoMensagem(const QString &letra);

    void done(int resultado) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montaTela();
    bool FormKeyDown(QWidget *alvo, QKeyEvent *evento);
    bool teclaFormulario(QWidget *alvo, QKeyEvent *evento);
    void focoSaiu(QWidget *w);
    void focoEntrou(QWidget *w);
    void devolveFoco(QLineEdit *e);
    void mostraLista(int codigo = 0);
    void mostraCliente();
    // Reads customer `codigo` as it is now and puts it in the form for editing; false when it is gone.
    bool abreEdicao(int codigo);
    // The customer as the fields hold it.
    TFichaCliente fichaDoFormulario() const;
    // The customer as read for editing; none when adding.
    const TClienteLido *lido() const;
    void limpaFormulario();
    void encerraSemelhantes();
    // The checks of a tax number: check digits, and when adding another customer with it. False when the
    // number must be typed again.
    bool confereDocumento(QLineEdit *e, bool cnpj, bool avisaDuplicado);
    void avisa(const TConferenciaCliente &c);
    bool conceitoValido() const;
    void recusaConceito();
    bool releBairro(bool avisa);
    bool releCidade(bool avisa);
    void gravaCliente(const TFichaCliente &ficha);
    void entregaAoCaixa(int codigo);

    KeyPreview *m_teclas;
    QButtonGroup *m_tipos;
    // Set while the focus goes back a field (Esc) or back to a field that failed its check: a field's checks
    // run when the user goes on from it, not when going back to fix what came before.
    bool m_voltando = false;
    bool m_devolvendo = false;
    bool m_conferindo = false;
    QString m_cepConsultado; // the digits of the last postal code asked, or loaded with the customer
    QString m_ibgeCep;       // the municipality code the postal-code service gave
    bool m_eraSobDemanda = false;
    // The customer being edited as it was read, and what the form made of it: a save compares the first with
    // the row as it is then (another workstation may have changed it) and the second with the form (what
    // this user changed).
    TClienteLido m_lido;
};
