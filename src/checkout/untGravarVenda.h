#pragma once

#include "untDados.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class TConnection;

// One order line as it was read with the table's total.
struct TLinhaConta
{
    int iSeq = 0;
    int iCodProduto = 0;
    double rQuantidade = 0;
    double rValorUnitario = 0;
    // The line with its add-ons (VLR_TOTAL), and the line alone (SUB_TOTAL) as the table billed it.
    double rValorTotal = 0;
    int iGarcon = 0;
    double rSubTotal = 0;
    bool operator==(const TLinhaConta &) const = default;
};

// One payment of the bill (a row of the checkout's instalments).
struct TParcelaConta
{
    int iParcela = 0;
    int iMoeda = 0;
    double rValor = 0;
    QString sDocto;
    int iCliente = 0;
    QString sStatus;
};

// The bill as the cashier saw it when F9 was pressed: what the sale records, and what the table must still
// hold for the sale to be recorded.
struct TContaVenda
{
    int iNrMesa = 0;
    // The table's total (MESA2.VLR_TOTAL) and its order lines in SEQ_PRODUTO order, read together when the
    // bill was shown.
    double rTotalMesa = 0;
    QList<TLinhaConta> Linhas;
    int iCodClie = 1;
    // The table's waiter (MESA2.GARCOM).
    int iVendedor = 0;
    // The adjustments as totalled, and the bill total they give.
    TValores Valores;
    double rVlTotGeral = 0;
    // Commission percentage and change given, as typed.
    double rComissao = 0;
    double rTroco = 0;
    QList<TParcelaConta> Parcelas;
    QDate dDTVenda;
    // With stock moved on request, the answer for each line recorded (product code other than 0), in order.
    // Missing answers are asked through PerguntaEstoque before anything is written.
    QList<bool> RespostasEstoque;
    std::function<bool(const TLinhaConta &)> PerguntaEstoque;
};

// What a recording left.
struct TResultadoGravacao
{
    bool bGravou = false;
    int iCodVenda = 0;
    int iCtaReceber = 0;
    // The last cash-book register written (empty when none).
    QString sReg;
    // Attempts taken: 1 unless another program collided with the sale.
    int iTentativas = 0;
    // The failure's message and its kind (an error box rather than a warning).
    QString sMensagem;
    bool bErro = false;
    // The table no longer holds the bill that was paid: the bill must be shown again.
    bool bContaMudou = false;
    // The stock answers used, to be given again if the cashier presses F9 once more.
    QList<bool> RespostasEstoque;
};

// Records a sale: the sale, its items and add-ons, the receivable with its instalments, stock and stock
// cards, change vouchers, the cash book and balances, and removes the table, all in one transaction. Nothing
// here shows a window or reads one; the stock question goes through the bill's own PerguntaEstoque.
class TGravacaoVenda
{
public:
    // The order lines of a table in SEQ_PRODUTO order.
    static QList<TLinhaConta> LerLinhas(TConnection &conn, int nrMesa);
    // The business day of a moment: up to the closing hour (PARAMETRO3.HR_FECHACX, as "HH:mm" in
    // horaFechamento) a sale still belongs to the day before.
    static QDate DiaDaVenda(TConnection &conn, const QDateTime &agora, QString *horaFechamento = nullptr);
    // Why the payments cannot settle the bill (none, a negative total, a sum that differs from it); empty when
    // they can.
    static QString ConfereParcelas(const TContaVenda &conta);
    // Records the bill. Waits for this workstation's turn among the others (TFilaGravacao), and runs again
    // when a program outside the queue collided with it.
    static TResultadoGravacao Gravar(TConnection &conn, TContaVenda conta);
};
