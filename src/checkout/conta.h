#pragma once

#include "untDados.h"
#include "untGravarVenda.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TConnection;

// One payment of the bill as the checkout holds it: the instalment the sale records, and what was handed over
// for it (none for a payment put in without it, which stays as it was entered).
struct TPagamentoConta
{
    TParcelaConta Parcela;
    std::optional<double> rRecebido;
};

// A payment type (TPMOEDAS) as the payment rules look at it.
struct TMoedaConta
{
    int iCodigo = 0;
    // "P": paid at once; anything else is charged to the customer's account.
    QString sPagamento;
    QString sSped;
    bool aVista() const { return sPagamento == QLatin1String("P"); }
    // Credit and debit cards, and the codes above 1000 that the company gives its card brands: their receipt
    // number is required.
    bool cartao() const
    {
        return iCodigo > 1000 || sSped == QLatin1String("CC") || sSped == QLatin1String("CD");
    }
};

// The customer of the bill as the lookup reads it.
struct TClienteConta
{
    int iCodigo = 0;
    QString sNome;
    // "A" (a warning to show) or "B" (a block to show); anything else shows nothing.
    QString sTipoMensagem;
    // The delivery fee of the customer's neighbourhood.
    double rTaxaBairro = 0;
};

// What the payments leave of the bill.
struct TSaldoConta
{
    enum class TTipo {
        // Nothing due, no change.
        Quitada,
        // Still due: rValor.
        Restante,
        // Change to give back: rValor.
        Troco,
        // The payments before the last already cover the bill: rValor is more than the bill takes, and the
        // sale cannot be recorded until a payment is removed.
        Excesso,
    };
    TTipo Tipo = TTipo::Quitada;
    double rValor = 0;
};

// Why the bill refuses a step of the payment, and where the cashier fixes it. Accepted when bRecusada is
// false.
struct TRecusaConta
{
    enum class TCampo { Valor, Cliente, Comprovante, Moeda, Senha };
    bool bRecusada = false;
    TCampo Campo = TCampo::Valor;
    // Shown in this order, as warnings; then sInformacao as an information. Both may be empty when the
    // refusal spoke for itself (the change-voucher balance shows its own).
    QStringList Avisos;
    QString sInformacao;
};

// The bill of a table, tab or delivery: its totals and adjustments, the split, the customer's standing and
// the rules of its payments. Works on plain values and on the instalments the sale records (TContaVenda);
// knows no window. Amounts are the doubles the bill stores; sums, change and shares are taken in whole cents.
class TConta
{
public:
    // ---- Totals and adjustments

    // Which amount of the bill a typed value is for, for its limits.
    enum class TAjuste { TaxaPorcento, TaxaValor, DescontoPorcento, DescontoValor, Comissao, Outro };

    // The adjustments in `v` as typed (rVlDescTot, rVlTaxa, rVlTaxaEnt, rVlCouver, rQtdCouver) give the
    // covers' total, the service plus the fee and the charges' copy of the total; returns the bill total: the
    // table's total less the discount plus the service, the fee and the covers, unrounded. The split (Rdiv)
    // is kept.
    static double Totaliza(double rTotalMesa, TValores &v);
    // The value that a percentage of the items' total is.
    static double ValorDaPorcentagem(double rPorcento, double rSubTotal);
    // The percentage of the items' total that a value is; none when there are no items to take it of.
    static std::optional<double> PorcentagemDoValor(double rValor, double rSubTotal);
    // Why the bill cannot take `rValor` for that adjustment (a percentage outside 0 to 100, a discount or a
    // service above the items' total); empty when it can.
    static QString RecusaAjuste(TAjuste ajuste, double rValor, double rSubTotal);
    // Each person's part as the split shows it; nobody to split among shows the whole bill.
    static double PorPessoa(double rTotal, int iPessoas);
    // The parts of the split in whole cents that add up to the bill; the earlier persons take the cents left
    // over. Nobody to split among: one part.
    static QList<double> Divide(double rTotal, int iPessoas);

    // ---- Payments

    // The bill total rounded to the cent (ABNT).
    static double VlrTotal(double rVlTotGeral);
    // The amount paid: the instalments' sum rounded to the cent.
    static double VlrPago(const QList<TPagamentoConta> &pagamentos);
    // The change: what was handed over beyond what the instalments keep of it.
    static double Troco(const QList<TPagamentoConta> &pagamentos);
    // The sale may be recorded: there are payments, the total is not negative and they add up to it.
    static bool PodeGravar(const QList<TPagamentoConta> &pagamentos, double rVlTotGeral);
    // What is still due, or the change.
    static TSaldoConta Saldo(const QList<TPagamentoConta> &pagamentos, double rVlTotGeral);
    // The amount offered for the next payment: what is still due (unrounded), 0 when nothing is.
    static double AReceber(const QList<TPagamentoConta> &pagamentos, double rVlTotGeral);
    // The instalments keep what was handed over, but never more than the bill: the excess is change and comes
    // out of the last payment. Worked out again from what was handed over whenever the bill changes, so a
    // discount given after the payment turns into change and a charge added after it into an amount still
    // due. When the payments before the last already cover the bill, none is cut: one has to be removed.
    static void Reparte(QList<TPagamentoConta> &pagamentos, double rVlTotGeral);
    // Puts the payments into the bill the sale records: its instalments and the change given.
    static void Paga(TContaVenda &conta, const QList<TPagamentoConta> &pagamentos);

    // ---- The customer and its standing

    // The customer with its neighbourhood's fee; none when there is no such customer. Throws EDatabaseError.
    static std::optional<TClienteConta> LeCliente(TConnection &conn, int iCodClie);
    // The delivery fee the bill takes for the customer: the neighbourhood's for a delivery, none for a table.
    static double TaxaEntrega(int iNrMesa, double rTaxaBairro);
    // Blocks ("R") a customer with an open instalment overdue by more than the company's days, committed at
    // once. Returns the warning of a block that could not be written (nothing else is undone); empty
    // otherwise. The consumer (1) is never blocked. Reads throw EDatabaseError.
    static QString BloqueiaSeAtrasado(TConnection &conn, int iCodClie, const QDate &hoje);
    // The company shows a customer's open instalments at the lookup. Throws EDatabaseError.
    static bool MostraParcelasCliente(TConnection &conn);
    // The customer's open receivables with interest, whose charges are stored in a transaction of its own on
    // the data module's connection. Throws EAValidacException or EDatabaseError.
    static double Pendente(TConnection &conn, int iCodClie);

    // ---- Payment type, release and receipt number

    // The payment type chosen for the customer: an account type for a blocked customer asks for the manager's
    // password (Campo Senha), the consumer cannot use an account type (Campo Moeda). Throws EDatabaseError.
    static TRecusaConta EscolheMoeda(TConnection &conn, int iCodClie, const TMoedaConta &moeda);
    // A manager (ACADVEND, "G") has that password. Throws EDatabaseError.
    static bool SenhaGerente(TConnection &conn, const QString &sSenha);
    // The warning for a card payment without its receipt number; empty when none is missing.
    static QString RecusaComprovante(const TMoedaConta &moeda, const QString &sDocto);

    // ---- Adding a payment

    // An amount that is no payment (0 or less): its warnings, the first when the payments are of another type
    // than the one chosen (iMoedaParcelaAtual: the type of the instalment under the cursor, none without).
    static TRecusaConta RecusaValor(double rValor, std::optional<int> iMoedaParcelaAtual,
                                    int iMoedaEscolhida);
    // A payment of `rValor` in `moeda` for the customer, checked against the payments already entered: the
    // card's receipt number, the change voucher (a customer named, a balance that covers this customer's
    // vouchers of this bill, whose sum goes in rValeTroco), the agreement type. Throws EDatabaseError.
    static TRecusaConta ConferePagamento(TConnection &conn, const QList<TPagamentoConta> &pagamentos,
                                         const TMoedaConta &moeda, double rValor, const QString &sDocto,
                                         int iCodClie, double *rValeTroco = nullptr);
    // The payment as it goes into the bill: the amount rounded to the cent, kept as what was handed over, the
    // receipt number in upper case, "PAGA" for a type paid at once and "ABERTA" otherwise.
    static TPagamentoConta NovoPagamento(int iParcela, const TMoedaConta &moeda, double rValor,
                                         const QString &sDocto, int iCliente);
};
