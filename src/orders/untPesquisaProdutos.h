#pragma once

// Order entry: the waiter searches the catalogue, types quantity, waiter, kitchen note and add-ons, and each
// product becomes an order line of the table, tab or delivery.
// The rules of the lines (checks, include, delete, marks, add-ons, totals) are TPedido's (pedido.h); this
// window holds the controls, the keys and the messages.
//
// Opened by name through WindowOpener ("TfrmPesquisaProdutos"), shown maximised and modal. Inputs, named after
// what the opener sets before showing it:
//   "iCodMesa"   int      number of the table, tab or delivery (MESA2.CODIGO); required
//   "edtGarcom"  text/int waiter code the open dialog took (shown "000"); absent: "000"
//   "lbTot"      text     the row's current total as the board shows it ("R$ 1.234,50"); absent: label hidden
// Outputs: "bAlterado" (bool) true when a line was included or deleted, so the opener rebuilds its board.
// When an include finds that another workstation closed the table meanwhile, it says so, writes nothing and
// closes the window (Rejected).
//
// Windows of other folders it opens through WindowOpener:
//   "TfrmConsGarcon"    F3 on the waiter edit; Accepted leaves the chosen waiter current in qryVendedor.
//   "TfrmImprimirItens" "Imprimir": prints the ticked lines of the table on the production printers and sets
//                       the table's status (the whole print action); input "iCodMesa". The line list is
//                       reloaded after.
//   "LerBalanca"        "F2-Balança": one reading of the scale, which shows its own messages; output "PESO"
//                       (double, kg; 0 when the reading failed or weighed less than 0.001).
// While it is open, after an include or a delete it asks the nearest ancestor of its parent that has one to
// rebuild its board: the invokable method CriarMesas() for tables, CriarEntrega() for deliveries.

#include "untDados.h"

#include <QDialog>
#include <QString>

class KeyPreview;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class TColunasGrade;
class TPedido;
struct TLinhaPedido;
class TQuery;

class TfrmPesquisaProdutos : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPesquisaProdutos(QWidget *parent = nullptr);
    ~TfrmPesquisaProdutos() override;

    int iCodMesa = 0;
    TMesaItem MesaItem;
    // Something was written: the board behind this window is out of date.
    bool bAlterado = false;

    // Handlers, callable without the keys that normally run them.
    void FormShow();
    void btnAdicionalClick();
    void btnExcluirTodosItensClick();
    void btnMarcaDesmarcaClick();
    void btnImprimirClick();
    void btnBalancaClick();
    void DbgItemCellClick(const QModelIndex &index);
    void Timer1Timer();
    void done(int resultado) override;

    void SomaItem();
    void LimpaVariaveis();
    void Muda_Label();
    void CarregarItensMesa();
    void AbreAdicional();
    void PesquisaAdicional();

    // The column searched ("CODIGO", "NOME", "COD_BARRA", "REFERENCIA").
    QString campoPesquisa() const { return sCampoPesquisaProduto; }
    // The unit price the current product is launched at: the promotion's while it lasts.
    double precoAtual() const;

    // Controls, named as the screen names them.
    QLabel *lblNrMesa = nullptr;
    QLabel *lbTot = nullptr;
    QGroupBox *RgpPesqProd = nullptr;
    QGroupBox *RgpPesq = nullptr;
    QLabel *Label_pesquisa = nullptr;
    QLineEdit *edtPesquisa = nullptr;
    QTableView *dbgProdutos = nullptr;
    QLabel *lblPromocao = nullptr;
    QLabel *lblValorPromocao = nullptr;
    QLabel *lblDataPromocao = nullptr;
    QLabel *LblEstoque = nullptr;
    QLabel *lblQuantidade = nullptr;
    QLineEdit *edtQuantidade = nullptr;
    QPushButton *btnBalanca = nullptr;
    QLabel *lblTituloGarcom = nullptr;
    QLineEdit *edtGarcom = nullptr;
    QLabel *lblGarcom = nullptr;
    QPlainTextEdit *mmObservacao = nullptr;
    QTableView *dbgParcela = nullptr;
    QPushButton *btnAdicional = nullptr;
    QTableView *DbgItem = nullptr;
    QPushButton *btnExcluirTodosItens = nullptr;
    QPushButton *btnMarcaDesmarca = nullptr;
    QPushButton *btnImprimir = nullptr;
    QPushButton *btnFechar = nullptr;
    QTimer *Timer1 = nullptr;
    // The add-on list of the line being ordered, or of the stored line clicked.
    TQuery *FDMemTable1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void montarTela();
    bool teclaPrevia(QWidget *target, QKeyEvent *key);
    bool enterOuEsc(QWidget *target, bool enter);

    void escolherCampo(int item);
    void edtPesquisaChange(const QString &text);
    void aceitarProduto(bool daPesquisa);
    void moverProduto(bool proximo);
    bool conferirGarcom();
    void abrirConsultaGarcom();
    // The order lines of this number, where the rules of the entry live.
    TPedido pedido() const;
    // The line as the entry fields and the add-on list hold it.
    TLinhaPedido linhaDigitada() const;
    void voltarAPesquisa();
    void recriarAdicionais();
    void habilitarLinhas(bool ligado);
    void atualizarPlacar();
    void pintarColunaNome(int tcolor);
    void focar(QWidget *w);
    // "Quantidade invalida", and the quantity selected for the next digits to replace it.
    void recusarQuantidade();
    void encerraLeitura();
    void produtoMudou();

    QString sCampoPesquisaProduto = QStringLiteral("NOME");
    int iSeq = 0;
    int iCodigoVerificar = 0;
    bool m_mostrado = false;
    bool m_setas = false;
    int m_corPisca = 0;

    QRadioButton *m_campos[4] = {};
    QRadioButton *m_formas[3] = {};
    TColunasGrade *m_gradeProdutos = nullptr;
    TColunasGrade *m_gradeItens = nullptr;
    TColunasGrade *m_gradeAdicionais = nullptr;
    KeyPreview *m_keys = nullptr;
};
