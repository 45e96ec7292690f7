#pragma once

#include "conta.h"
#include "cupomvenda.h"
#include "dbquery.h"
#include "untDados.h"
#include "untGravarVenda.h"

#include <QDate>
#include <QDialog>
#include <functional>

class KeyPreview;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The checkout of one table, tab or delivery: bill totals and adjustments, the customer and the payments.
//
// Opened through WindowOpener::open("TfrmFinalizarMesa", parent, inputs) with these inputs, named after the
// public fields the callers set before the window is shown:
//   "iNrMesa"         int     table, tab or delivery number (899 and above: delivery)      (required)
//   "iGarcoComissao"  int     waiter of the table (table command only)
//   "edtComissao"     double  commission percentage of that waiter (table command only)
//   "edtCodClie"      text    customer code shown until the table row names one ("1" from the table command)
//   "lblNomeCliente"  text    that customer's name ("CONSUMIDOR" from the table command)
// Nothing comes back: a recorded sale shows itself by the table's rows being gone.
//
// Everything the recording needs stays reachable as public members: the records Mesa, Valores, Parcela,
// Moeda, Cliente..., the instalments in cdsRecTemp (PARCELA, DT_VENCTO, MOEDA, VALOR, DOCTO, CLIENTE,
// STATUS, RECEBIDO), the editors, and Totaliza / LimpdarEdits.
class TfrmFinalizarMesa : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFinalizarMesa(QWidget *parent = nullptr);
    ~TfrmFinalizarMesa() override;

    // ---- Inputs
    int iNrMesa = 0;
    int iGarcoComissao = 0;

    // ---- State of the bill (records of the operation)
    TMesa Mesa;
    TCliente Cliente;
    TValores Valores;
    TParcelas Parcela;
    TMoeda Moeda;
    TVenda Venda;
    TReceber Receber;
    TMesaItem MesaItem;
    TProduto Produto;
    TUF UF;
    TCaixa Caixa;
    TSaldoCaixa SaldoCaixa;
    TParametro Parametro;
    QDate dDTVenda;
    bool bErro = false;
    QString sHrNow;
    QString sHrParam;
    QString sRecParcialTotal;
    // The service-charge value as it was when its editor was last left; the payment counts this one.
    QString rPegataxa;
    // The table's order lines, read with its total when the bill was shown: the sale records them only if the
    // table still holds them.
    QList<TLinhaConta> LinhasLidas;

    // Payment types behind DbgMoeda (CODIGO, NOME, PAGAMENTO, TPMOEDA_SPED).
    TQuery qryMoedas;
    // The instalments of this bill, in memory until the sale is recorded: PARCELA (int), DT_VENCTO (QDate),
    // MOEDA (int), VALOR (double, 2 places), DOCTO (text), CLIENTE (int), STATUS ("PAGA" / "ABERTA"),
    // RECEBIDO (double, 2 places: what was handed over; VALOR is that less the change, null counts as VALOR).
    TQuery cdsRecTemp;

    // ---- Seams filled by the partial bill and the sale recording. Each window takes the process-wide
    // handler at creation; a test or a caller may replace its own.
    using Handler = std::function<void(TfrmFinalizarMesa &)>;
    static Handler gravaVendaPadrao;
    static Handler imprimirParcialPadrao;
    Handler onGravaVenda;
    Handler onImprimirParcial;

    // ---- Controls (names as the screen names them)
    QLabel *lblTitulo;
    QLabel *Label7;
    QLineEdit *edtCodClie;
    QLabel *lblNomeCliente;
    QLineEdit *edtSubTotal;
    QLineEdit *edtTaxaPorce;
    QLineEdit *edtTaxaValor;
    QLineEdit *edtDesctoPorcen;
    QLineEdit *edtDesctoValor;
    QLineEdit *edtCouvertQtde;
    QLineEdit *edtVlrCouvert;
    QLineEdit *edtVlrEntrega;
    QLineEdit *edtDividir;
    QLabel *LbDiv;
    QLabel *LbTotGeral;
    QLineEdit *edtComissao;
    QLabel *Label_path;
    QGroupBox *GroupBoxSenha;
    QLineEdit *EdtSenha;
    QTableView *DbgMoeda;
    QLineEdit *EdtDcto;
    QLineEdit *edtValorParcela;
    QLabel *lblTroco;
    QLineEdit *edtTroco;
    QTableView *dbgParcela;
    QLabel *dbeVlrPago;
    QLabel *Label_F4;
    QLabel *Label_F5;
    QPushButton *btnGravaVenda;
    QPushButton *btnParcial;
    QPushButton *botao_sair;

    // ---- Behaviour shared with the other checkout steps
    void FormShow();
    void Totaliza();
    void LimpdarEdits();
    // The instalments as the bill's rules take them (TConta).
    QList<TPagamentoConta> Pagamentos() const;
    // Sum of the instalments' VALOR, rounded to 2 places (the amount paid).
    double VlrPago() const;
    // The bill total rounded to 2 places.
    double VlrTotal() const;
    // The sale may be recorded: the instalments add up to the bill total and that total is not negative.
    bool PodeGravar() const;
    // The change: what was handed over beyond what the instalments keep of it. Worked out from the
    // instalments, never read from the screen.
    double Troco() const;

    // ---- Sale recording (untFinalizarMesa_Gravar.cpp)
    // F9 as the cashier knows it: the business day, the instalments numbered, the sale recorded with its
    // table removed in one transaction (TGravacaoVenda), then the drawer and the print step. This is what
    // gravaVendaPadrao runs unless a caller replaced it.
    void FinalizaVenda();
    // Records the bill the window shows. A failure shows its message and sets bErro; when the table changed
    // on another workstation the window shows the new bill.
    void GravarVenda();
    // The bill as the window shows it, for the recording.
    TContaVenda ContaDaTela() const;
    // Attempts the last recording took: 1 unless another program collided with it.
    int iTentativas = 0;

    // ---- Partial receipt of a delivery (untFinalizarMesa_Ticket.cpp)
    // The receipt of the open delivery on screen as it stands: its order lines, the adjustments and the
    // payments entered so far, with the customer's address. Throws EAValidacException when the delivery is
    // no longer open, EDatabaseError when the database fails.
    CupomVenda::TDados DadosTicket();
    // Prints that receipt, one copy with the delivery block, on the printer of Label_path. False when nothing
    // was printed; the reason was shown and the window stays as it was.
    bool IMPRIMIR_TICKET();

    // ---- Partial bill (untFinalizarMesa_Parcial.cpp)
    // F4: the payments entered so far go to PAGTO_MESA, a delivery is marked as partly paid, and the partial
    // bill is printed: a table's on the printer of the product group of its first line still to be printed, a
    // delivery's as its partial receipt (after which the window closes). Nothing of the sale is recorded.
    // This is what imprimirParcialPadrao runs unless a caller replaced it.
    void ImprimeParcial();
    // Replaces this table's rows of PAGTO_MESA with the payments entered, in one transaction that waits for
    // another workstation printing the same bill. False (after showing why) when nothing was written.
    bool GravaPagamentosParcial();
    // Sets a delivery whose partial receipt went out to "S" (on its way). False (after showing why) when it
    // was not.
    bool MarcaEntregaNaRua();
    // The caption of the partial bill: "MESA 12", "ENTREGA 905".
    static QString LegendaParcial(int iNrMesa);

    // ---- Handlers
    void btnGravaVendaClick();
    void btnParcialClick();
    void edtCodClieKeyPress(int key);
    void ConsultaCliente();
    void DbgMoedaEnter();
    void DbgMoedaExit();
    void DbgMoedaKeyPress(int key);
    void EdtSenhaKeyPress(int key);
    void EdtDctoExit();
    void edtValorParcelaEnter();
    void edtValorParcelaExit();
    void edtValorParcelaKeyPress(int key);
    void dbgParcelaDblClick();
    void ImpressoraClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montaTela();
    void ligaEditores();
    bool teclaJanela(QWidget *alvo, int key);
    bool teclaEditor(QWidget *alvo, int key);
    void entrou(QWidget *w);
    void saiu(QWidget *w);

    // Per-editor exits of the bill adjustments.
    void edtTaxaPorceExit();
    void edtTaxaValorExit();
    void edtDesctoPorcenExit();
    void edtDesctoValorExit();
    void edtCouvertQtdeExit();
    void edtVlrCouvertExit();
    void edtVlrEntregaExit();
    void edtDividirEnter();
    void edtDividirExit();

    void abreMoedas(int codigo);
    QString moedaCampo(const QString &campo) const;
    int moedaAtual() const;
    // The type chosen in the grid.
    TMoedaConta moedaEscolhida() const;
    void escondeSenha();
    void mostraRotulosParcelas(bool visivel);
    void apagaParcelas();
    void atualizaVlrPago();
    void pintaTroco(const QString &rotulo, int cor);
    void teclaF3();

    void imprimeVenda();
    void recarregaConta();

    KeyPreview *m_teclas = nullptr;
    bool m_mostrado = false;
    // The control whose enter handler ran last and that has not been left since.
    QWidget *m_atual = nullptr;
    bool m_decimalAuto = false;
    int m_proximaParcela = 0;
    // Esc leaves the card receipt without the receipt-number check.
    bool m_saindoDcto = false;

    // Checks of the typed amounts and of the bill at the moment of acting.
    QList<QLineEdit *> editoresCentavos() const;
    bool ehAjuste(QWidget *w) const;
    void confereValor(QLineEdit *e);
    void confirmaEditor();
    void pedeGravacao();
    void mostraSaldo();
    // Keeps the change out of the instalments for the bill as it is now (Totaliza).
    void repartePagamentos();
    // Totaliza, and the total, the split, the amount paid and what remains or the change shown again.
    void atualizaTotais();
    // The text of the editor last entered, given back when its new value is refused.
    QString m_textoEntrada;
};
