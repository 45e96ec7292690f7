#pragma once

#include "dbquery.h"
#include "untTransfereNota.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

class KeyPreview;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TNFeDocumento;
struct TNFe;

// What the authority answered for a sale's consumer note, as the issue records it on the sale, the note and
// the instalments.
struct TRetornoNFCe
{
    int iCod_Venda = 0;
    int iNroNota = 0;
    QString chave;
    QString serie;
    int cStat = 0;
    QString xMotivo;
    QString protocolo;
    // The note as saved: with the authority's protocol when the answer brought it.
    QByteArray xml;
    // The send raised: no dates, EMITIU "N", and nothing is printed.
    bool falhou = false;
    bool contingencia = false;
    // The day, stored as the note's and the authorisation's date.
    QDate dia;
    // The receivable whose instalments take the note's number.
    int lancto = 0;
    // Recorded afterwards (the program stopped before it could): the sale is written only while this note is
    // still its current one and not yet recorded as issued.
    bool recuperada = false;
};

// Turns one recorded sale into a consumer note (NFC-e, model 65): checks the sale, its items and payments,
// takes the note's number, copies the sale into the note tables, builds, signs and validates the XML, sends
// it to the authority (or keeps it for the contingency monitor), stores the answer on the sale, the note and
// the instalments, prints the consumer's copy and mails XML and PDF to the customer.
class TNFE_0002 : public QDialog
{
    Q_OBJECT
public:
    explicit TNFE_0002(QWidget *parent = nullptr);
    ~TNFE_0002() override;

    // Set by the caller before showing.
    int iCod_Venda = 0;

    // The sale and its items, with the four copying methods of the transfer.
    TTransfereNota Transfere;
    TQuery &QryVenda;
    TQuery &QryVendItem;
    QString sNrVenda_Vendedor;

    bool bContigencia = false;
    int iNroNota = 0;

    QLabel *LbCodVenda = nullptr;
    QLineEdit *EdtCodCli = nullptr;
    QLineEdit *EdtNomeCli = nullptr;
    QLineEdit *DBEdit_cfop = nullptr;
    QLabel *LbCfop = nullptr;
    QComboBox *CbPresenca = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr;
    QComboBox *CbLayoutNomeProduto = nullptr;
    QGroupBox *DBRadioGroup1 = nullptr;
    QRadioButton *rbNormal = nullptr;
    QRadioButton *rbContingencia = nullptr;
    QLineEdit *Edit_motivo = nullptr;
    QLabel *LbStat = nullptr;
    QPushButton *BtnConsulta = nullptr;
    QPushButton *BitBtn_CFOP = nullptr;
    QPushButton *botao_NFE = nullptr;
    QPushButton *bbtn_sair = nullptr;
    QLabel *LbStaNf = nullptr;

    // ---- Handlers (callable without showing the screen)
    void FormCreate();
    // False when the sale or its items could not be loaded (the screen then closes).
    bool FormShow();
    // The typed CFOP must be an exit CFOP; false (with the warning) when it is not.
    bool DBEdit_cfopExit();
    void DBRadioGroup1Change();
    void CbLayoutNomeProdutoExit();
    void LbStatClick();
    void BtnConsultaClick();
    void BitBtn_CFOPClick();
    void botao_NFEClick();
    // F3 in the CFOP edit: the CFOP pick list.
    void ConsultaCfop();

    // The four operations of the transfer, as the screen owns them.
    bool AbreQryVenda(int CodigoVenda) { return Transfere.AbreQryVenda(CodigoVenda); }
    bool AbreQryVendItem() { return Transfere.AbreQryVendItem(); }
    void MoveProdutos_VenditemParaNotaItem() { Transfere.MoveProdutos_VenditemParaNotaItem(); }
    void Move_TblVendaParaNota() { Transfere.Move_TblVendaParaNota(); }

    // True once something asked the screen to close (a failure already shown).
    bool fechando() const { return m_fechar; }

    // What each instalment paid, as the note declares it: its own amount; the last one, the payment that
    // covered the bill and gave the change back, the amount handed over (its amount plus the change). Less
    // the change they add up to what the instalments add up to, the bill, to the cent.
    static QList<double> valoresPagos(const QList<double> &parcelas, double troco);
    // The authority's answer stored on the sale, the note and the instalments, each in its own transaction.
    // False when the sale was not written (it no longer exists, or a recovered note is no longer the sale's
    // current one); the user was told.
    static bool GravaRetorno(const TRetornoNFCe &retorno);
    // The consumer's copy of the note printed (or previewed), saved as PDF, and mailed with its XML to the
    // customer. `status` (may be null) shows that the mail is going out.
    static void ImprimeEEnvia(int iNroNota, QWidget *pai, QLabel *status);
    // A sale's current note that a query found authorised while the sale was never recorded as issued (the
    // program stopped between the authority's answer and the rows, or the send failed): stored and printed
    // as the issue would have. False when the note of that key is not such a note.
    static bool RecuperaAutorizada(const QString &chave, QWidget *pai);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One column of a single-row settings table; empty when there is no row. Table and column come from the
    // fixed texts of this form only.
    static QString coluna(const QString &tabela, const QString &nome);

    void montaTela();
    void fechaTela();
    void focaCfop();
    // Steps of the issue flow; each answers false when the flow stops there.
    bool conferencias(const QDateTime &agora);
    bool notaAnterior();
    bool certificadoAssina(const QDateTime &agora);
    bool gravaNota();
    void emite(const QDateTime &agora);
    bool montaNota(TNFe &nota, const QDateTime &agora);
    void protegeAntesDoEnvio(const QString &chave, const QByteArray &xml);

    KeyPreview *m_teclas = nullptr;
    bool m_mostrado = false;
    bool m_fechar = false;
    QString m_sMensagens;
    bool m_bErro = false;
    // What the note's totals came to, for the payments and the additional information.
    double m_vNF = 0;
    double m_federal = 0;
    double m_estadual = 0;
    QString m_sUsaMonitor;
};
