#pragma once

#include <QDialog>

class KeyPreview;
class QLabel;
class QPushButton;
class QWidget;

// The after-sale menu: the A4 sale sheet (previewed for printing, or mailed to the customer as PDF) and the
// customer receipt of the sale. Opened through WindowOpener::open("Tmenu_venda_geral", parent,
// {{"iCod_Venda", n}}) once a sale is recorded, and from the main window for any recorded sale asked by its
// number (a receipt or a sheet printed again, a note queried later). The fiscal-note entries sit on a panel
// that is created hidden and shown only where the program's INI enables fiscal notes ([Fiscal] EmiteNFCe=S).
class Tmenu_venda_geral : public QDialog
{
    Q_OBJECT
public:
    explicit Tmenu_venda_geral(QWidget *parent = nullptr);

    int iCod_Venda = 0;

    QLabel *lblTitulo;
    QWidget *pnlNfe;
    QPushButton *btnNfe;
    QPushButton *btnOperacoesNfe;
    QPushButton *btnFichaVenda;
    QPushButton *btnCupomParcelas;
    QPushButton *bbtn_sair;

    void btnNfeClick();
    void btnOperacoesNfeClick();
    void btnFichaVendaClick();
    void btnCupomParcelasClick();

    // The workstation issues consumer notes: its configuration is complete.
    static bool EmiteNFCe();

private:
    void montaTela();
    KeyPreview *m_teclas;
};
