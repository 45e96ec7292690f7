#pragma once

#include <QDialog>
#include <QString>

class KeyPreview;
class QLabel;
class QLineEdit;
class QPushButton;

// The operations on a consumer note that already exists: find it by its access key, its number or its sale,
// see its situation, ask the authority for its status, cancel it, or void its number. Opened from the
// after-sale menu with its sale. A query that finds authorised a sale's note that nothing recorded stores and
// prints it as the issue would have.
class TFrmOperacoesNFCe : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmOperacoesNFCe(QWidget *parent = nullptr);

    // Set before showing: the note of this sale is looked up at once (0: none).
    int iCod_Venda = 0;

    QLineEdit *edtChave = nullptr;
    QLineEdit *edtNrNota = nullptr;
    QLineEdit *edtCodVenda = nullptr;
    QPushButton *btnLocalizar = nullptr;
    QLabel *lblNota = nullptr;
    QLabel *lblVenda = nullptr;
    QLabel *lblChave = nullptr;
    QLabel *lblSituacao = nullptr;
    QLabel *lblRetorno = nullptr;
    QPushButton *btnConsultar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QPushButton *btnInutilizar = nullptr;
    QPushButton *bbtn_sair = nullptr;

    // Finds the note by the key typed, else the number, else the sale (its latest note). False, with the
    // user told, when there is none.
    bool btnLocalizarClick();
    void btnConsultarClick();
    void btnCancelarClick();
    void btnInutilizarClick();

    // The note on screen (0 / empty when none).
    int codigoNF() const { return m_codigoNF; }
    QString chave() const { return m_chave; }
    QString situacao() const { return m_situacao; }

    // The situation letter of a note in words, as the issue screen names it.
    static QString descricaoSituacao(const QString &situacao);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void montaTela();
    // Shows the note of that code again from the database (after an operation changed it).
    bool carrega(const QString &filtro, const QVariant &valor);
    void recarrega();
    void limpa();

    KeyPreview *m_teclas = nullptr;
    bool m_mostrado = false;
    int m_codigoNF = 0;
    QString m_chave;
    QString m_situacao;
    bool m_nfce = true;
};
