#pragma once

#include "untDados.h"

#include <QDialog>
#include <QDateTime>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class KeyPreview;
struct TMesaDigitada;

// The small dialog in which a table, tab or delivery is opened, a table's consumption moves to another
// number, or the waiter, customer, reservation and note of an open row change. Its caller fills the public
// fields and controls, shows it modally and rebuilds its board afterwards.
class TfrmOperacoes : public QDialog
{
    Q_OBJECT
public:
    // What the caller asked for. The main window's commands: 1 open, 2 transfer, 5 edit; the delivery
    // board's: 2 open a delivery, 5 edit a delivery.
    enum TOperacaoDialogo { odNenhuma, odAbrir, odTranferir, odEditarMesa, odAbrirEntrega, odEditarEntrega };

    explicit TfrmOperacoes(QWidget *parent = nullptr);
    ~TfrmOperacoes() override;

    // Pending command of the main window (TfrmPrincipal::FOperacao) or, when bEntrega, of the delivery board.
    int FOperacao = 0;
    int Operacao = 0;
    bool bEntrega = false;
    // Status letter of the row as the caller read it (empty for a new row).
    QString sStatus;
    TMesaItem MesaItem;
    // Set when another workstation opened the same number first: nothing was written here.
    bool bJaAberta = false;

    TOperacaoDialogo operacao() const;

    // Editing an open row: its waiter (or deliverer), customer and note as the caller read them.
    void preencherEdicao(const TMesaDigitada &mesa);
    // Opening a row: the customer is asked for too, and the waiter field is captioned `legendaGarcom`.
    void prepararAbertura(const QString &legendaGarcom);

    QLabel *lblOperacao = nullptr;
    QLabel *lbl4 = nullptr;
    QLineEdit *edtNrMesa = nullptr;
    QLabel *lblMesa2 = nullptr;
    QLineEdit *edtNrMesa2 = nullptr;
    QWidget *pnlEntregador = nullptr;
    QLabel *lbEntregador = nullptr;
    QLineEdit *edtEntregador = nullptr;
    QPushButton *btnPesqEntregador = nullptr;
    QLabel *lbCliente = nullptr;
    QLineEdit *edtClienteEnt = nullptr;
    QPushButton *btnPesqCliente = nullptr;
    QCheckBox *CheckReserva = nullptr;
    QLabel *lblObservacao = nullptr;
    QPlainTextEdit *mmObservacao = nullptr;
    QLabel *lblTxtCuidado = nullptr;
    QPushButton *btnGravar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QPushButton *botao_sair = nullptr;

    // Handlers, callable without showing the dialog.
    void FormShow();
    // Leaving the waiter field; false when the code is not registered (the field keeps the focus).
    bool edtEntregadorExit();
    // Leaving the customer field; false when a warning was shown (the field keeps the focus).
    bool edtClienteEntExit();
    // Enter in the transfer target; false when the target was refused.
    bool edtNrMesa2Enter();
    // Leaving the transfer target by any way: the same checks, without moving on.
    bool edtNrMesa2Exit();
    void mmObservacaoChange();
    void PesquisaGarcom();
    void PesquisaCliente();
    // "F2 - Gravar operação": true when the operation was written (the dialog then closes).
    bool btnGravarClick();

    // Next line number of a row: the highest SEQ_PRODUTO + 1, or 1 for a row without lines.
    static int ProximaSeqProduto(int codigoMesa);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void montarTela();
    bool teclaPreview(QWidget *target, QKeyEvent *event);
    bool sair(QWidget *field);
    void focar(QLineEdit *field);
    bool gravarAbertura(int n, int w, int c, const QString &obs, const QDateTime &now, bool entrega);
    bool gravarEdicao(int n, int w, int c, const QString &obs, const QDateTime &now, bool entrega);
    bool gravarTransferencia(int n, int t, int w, int c, const QString &obs, const QDateTime &now);
    bool destinoTemItens(int t);
    // Why the consumption of n may not go to t (empty when it may).
    static QString recusaDestino(int n, int t);
    void abrirPedido(int n, int w);

    KeyPreview *m_preview = nullptr;
    bool m_checando = false;
};
