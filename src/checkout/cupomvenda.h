#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TConnection;
struct TPosPrinterSettings;

// The customer's non-fiscal receipt, for a recorded sale and for the partial receipt of an open delivery.
// Reading (from the database), building (lines of text with the printer's tags) and sending (to the receipt
// printer) are kept apart, so that the lines can be compared without a printer or a window.
namespace CupomVenda {

// Name and telephone of whoever supplied the system, printed before the time at the foot of every receipt.
// Kept short: with the time it must fit the 47 characters of a line.
inline const QString sAssinaturaFornecedor = QStringLiteral("Vorn Brelvin - Sistema p/ Restaurante ");

struct TEmpresa
{
    QString sFantasia, sEndereco, sBairro, sUF, sCidade, sCep, sFone;
};

struct TItem
{
    int iCodProduto = 0;
    QString sNome;
    double rQuantidade = 0;
    QString sUnidade;
    double rVlrUnitario = 0;
    double rVlrTotal = 0;
    // Line discount times the quantity plus the item's share of the bill's discount.
    double rVlrDesc = 0;
};

struct TParcela
{
    QString sMoeda;
    double rValor = 0;
    QDate dVencto;
    QString sStatus;
};

// The delivery address block, as the receipt window's address editors hold it.
struct TEndereco
{
    QString sCodigo, sNome, sEndereco, sBairro, sUF, sCidade, sCep, sFone;
};

struct TDados
{
    // The partial receipt of a delivery still open.
    bool bParcial = false;
    TEmpresa Empresa;

    int iCodCliente = 0;
    QString sNomeCliente;
    int iConvenio = 0;
    QString sNomeConv, sObsSituacao;
    int iTransportadora = 0;
    QString sNomeTran, sFoneTran;
    double rValeTroco = 0;

    QDate dData;
    // Sale number, or the delivery number of a partial receipt.
    int iCodigo = 0;
    int iLancto = 0;
    int iVendedor = 0;
    QString sNomeVend;

    QList<TItem> Itens;
    // Sale: VLRTOT_PROD, VLR_DESC (in rDesconto), VLRTOT_NOTA, VLR_PAGO and TROCO as recorded; the charges
    // printed are what makes the items' total, less the discount, the sale's total. Partial: the bill's
    // discount in rDesconto, service + delivery fee + covers in rAcrescimo and the payments entered so far in
    // rVlrPago; the total, what is still to pay and the change come from the items and those.
    double rVlrTotProd = 0;
    double rVlrTotNota = 0;
    double rVlrPago = 0;
    double rTroco = 0;
    double rDesconto = 0;
    double rAcrescimo = 0;

    QList<TParcela> Parcelas;
    TEndereco Entrega;
    // HR_SAIDA of the sale; the order's start time on a partial receipt.
    QString sHora;
};

// One copy (1 for the first) of the receipt, line by line, each cut to 47 characters, tags included.
QStringList LinhasCopia(const TDados &d, int iCopia, bool bEntrega);
// Every copy; each copy goes to the printer as one piece.
QList<QStringList> Copias(const TDados &d, int iNrCopia, bool bEntrega);

// Reads a recorded sale with its customer, items and instalments. Throws EAValidacException when the sale
// does not exist, EDatabaseError when the database fails. The address block is the customer's registry
// address (the receipt window puts its editors' text in place of it).
TDados LeVenda(TConnection &conn, int iCodVenda);
// The company lines of PARAMETR.
TEmpresa LeEmpresa(TConnection &conn);
// The customer's registry address, in upper case, as the receipt window's address editors show it; blank for
// a customer that does not exist.
TEndereco LeEndereco(TConnection &conn, int iCodCliente);

// The set-up of the receipt printer whose path is `sPath` (the IMPRESSORAS row of that path, the company's
// lines between receipts). Throws EPrinterError when there is no path or no such printer, EDatabaseError when
// the database fails. Read it in the transaction of the receipt's other reads: each commit costs a write.
TPosPrinterSettings LeImpressora(TConnection &conn, const QString &sPath);
// Sends the copies, one piece each, to that printer: sets it up, prints, closes it. Throws EPrinterError
// with a message for the user when the printer fails.
void Envia(const TPosPrinterSettings &impressora, const QList<QStringList> &copias);

} // namespace CupomVenda
