#pragma once

#include <QDialog>

class KeyPreview;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The customer's receipt of a recorded sale, in one or two copies, with or without the delivery address.
//
// Opened through WindowOpener::open("TEmite_CUPOM_PARCELAS", parent, {{"iCod_Venda", sale}}). After a print
// it closes itself and the after-sale menu it was opened from; outputs["Impresso"] tells whether it printed.
class TEmite_CUPOM_PARCELAS : public QDialog
{
    Q_OBJECT
public:
    explicit TEmite_CUPOM_PARCELAS(QWidget *parent = nullptr);
    ~TEmite_CUPOM_PARCELAS() override;

    // ---- Input
    int iCod_Venda = 0;

    // ---- Receipt state
    int iNrCopia = 1;
    // "S" prints the delivery block, "N" the customer line.
    QString sEntrega = QStringLiteral("N");
    bool bImpresso = false;

    // ---- Controls
    QLabel *Label_impressora;
    QLabel *Label_path;
    QLabel *lblTroco;
    QLabel *Edit_TROCO;
    QGroupBox *PanelEndereco;
    QLineEdit *EdtClieCod;
    QLineEdit *EdtClieNome;
    QLineEdit *EdtClieEnder;
    QLineEdit *EdtClieBairro;
    QLineEdit *EdtClieCid;
    QLineEdit *EdtClieUF;
    QLineEdit *EdtClieCep;
    QLineEdit *EdtClieFone;
    QLabel *lblNomeConv;
    QLabel *lblObsSituacao;
    QPushButton *btnImprimir1;
    QPushButton *btnImprimir2;
    QPushButton *btnEntrega1;
    QPushButton *btnEntrega2;
    QPushButton *btnEndereco;
    QPushButton *btnFechar;

    // ---- Behaviour
    void FormShow();
    // Prints the receipt; false when nothing was printed (the reason was shown).
    bool Imprimir(int iCopias, bool bEntrega);
    void btnEnderecoClick();
    void ImpressoraClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void montaTela();
    void mostraImpressora();
    bool tecla(int key);
    void fechaMenu();

    KeyPreview *m_teclas = nullptr;
    bool m_mostrado = false;
};
