/*
 * Works out the bill's totals and limits, turns what was handed over into instalments and change,
 * and reads or updates the customer's standing. A payment is checked by ConferePagamento, built by
 * NovoPagamento and, once in the list, cut to the bill by Reparte; Saldo and PodeGravar judge the
 * list and Paga copies it into the sale. No state is kept between calls. Troco, Saldo and
 * PodeGravar read the instalments as they stand, so Reparte has to run after the list or the total
 * changes and before them.
 */
#include "conta.h"

#include "Lib.h"
#include "dberror.h"
#include "dbquery.h"
#include "reparte.h"
#include "untdtmBrelvin.h"

#include <cmath>

namespace {

// For whole cents the division gives the double nearest the decimal amount, so 1990 becomes the
// same value as the literal 19.90.
double centavosEmValor(qint64 centavos)
{
    return static_cast<double>(centavos) / 100;
}

// What was handed over for a payment, in cents; none for one put in without it.
std::optional<qint64> recebidoDe(const TPagamentoConta &p)
{
    if (!p.rRecebido) return std::nullopt;
    return Centavos(*p.rRecebido);
}

} // namespace

// ---- Totals and adjustments

double TConta::Totaliza(double rTotalMesa, TValores &v)
{
    // Must come before the total, which adds it. With a table of 100, a discount of 10, service 8,
    // fee 5 and 2 covers at 3, the covers give 6 and the total is 109.
    v.rVlTotCouver = v.rQtdCouver * v.rVlCouver;
    const double total = rTotalMesa - v.rVlDescTot + v.rVlTaxa + v.rVlTaxaEnt + v.rVlTotCouver;
    v.rVlTaxaTot = v.rVlTaxa + v.rVlTaxaEnt;
    v.rVlrEncargosFinanceiro = total;
    return total;
}

double TConta::ValorDaPorcentagem(double rPorcento, double rSubTotal)
{
    return rPorcento / 100 * rSubTotal;
}

std::optional<double> TConta::PorcentagemDoValor(double rValor, double rSubTotal)
{
    // With no items the division gives an infinity, or NaN when the value is 0 too; the finite
    // test turns both into no percentage. A value of 5 on items of 50 gives 10.
    const double p = rValor / rSubTotal * 100;
    if (!std::isfinite(p)) return std::nullopt;
    return p;
}

QString TConta::RecusaAjuste(TAjuste ajuste, double rValor, double rSubTotal)
{
    switch (ajuste) {
    case TAjuste::TaxaPorcento:
    case TAjuste::DescontoPorcento:
    case TAjuste::Comissao:
        // Both ends are accepted: 0 and 100 pass.
        if (rValor < 0 || rValor > 100)
            return QStringLiteral("Percentual inválido: informe um valor de 0 a 100");
        break;
    case TAjuste::DescontoValor:
        // A discount equal to the items' total passes, so the items can be discounted down to
        // nothing.
        if (rValor > rSubTotal)
            return QStringLiteral("O desconto não pode ser maior que o total dos itens: R$ ") +
                   TValidStr::FormatTot(rSubTotal);
        break;
    // The total is rounded before the comparison because the typed value has two places: items
    // worth 10.996 accept a service of 11.00, which the raw total would refuse.
    case TAjuste::TaxaValor:
        // The service's limit of 100 % holds when it is typed as a value too. Items worth nothing give no
        // percentage to hold it to.
        if (rSubTotal > 0 && rValor > TauxNumero::RoundABNT(rSubTotal, 2, 0.00001))
            return QStringLiteral("A taxa de serviço não pode ser maior que o total dos itens: R$ ") +
                   TValidStr::FormatTot(rSubTotal);
        break;
    case TAjuste::Outro:
        break;
    }
    return {};
}

double TConta::PorPessoa(double rTotal, int iPessoas)
{
    // Zero or a negative count divides by 1, which avoids a division by zero and shows the whole
    // bill.
    return rTotal / (iPessoas > 0 ? iPessoas : 1);
}

QList<double> TConta::Divide(double rTotal, int iPessoas)
{
    // The leading :: picks the free function that shares out an amount; without it the name would
    // find this class's own Reparte. The list gives each person the same weight of 1.0.
    return ::Reparte(rTotal, QList<double>(iPessoas > 0 ? iPessoas : 1, 1.0));
}

// ---- Payments

double TConta::VlrTotal(double rVlTotGeral)
{
    return TauxNumero::RoundABNT(rVlTotGeral, 2, 0.00001);
}

double TConta::VlrPago(const QList<TPagamentoConta> &pagamentos)
{
    // Adding doubles leaves a binary residue, as 0.10 + 0.20 gives slightly more than 0.30.
    // Rounding the sum removes it, which the equality test in PodeGravar depends on.
    double soma = 0;
    for (const TPagamentoConta &p : pagamentos)
        soma += p.Parcela.rValor;
    return TauxNumero::RoundABNT(soma, 2, 0.00001);
}

double TConta::Troco(const QList<TPagamentoConta> &pagamentos)
{
    // Counted in cents over the payments that say what was handed over; the others add nothing.
    // 50.00 received for an instalment of 42.50 adds 750 cents, so the change is 7.50. A sum below
    // zero counts as no change.
    qint64 troco = 0;
    for (const TPagamentoConta &p : pagamentos)
        if (const std::optional<qint64> recebido = recebidoDe(p))
            troco += *recebido - Centavos(p.Parcela.rValor);
    return troco > 0 ? centavosEmValor(troco) : 0.0;
}

bool TConta::PodeGravar(const QList<TPagamentoConta> &pagamentos, double rVlTotGeral)
{
    // Comparing doubles with == works here because both sides come out of the same rounding to the
    // cent. A bill of zero still needs a payment in the list.
    return !pagamentos.isEmpty() && VlrTotal(rVlTotGeral) >= 0 &&
           VlrPago(pagamentos) == VlrTotal(rVlTotGeral);
}

TSaldoConta TConta::Saldo(const QList<TPagamentoConta> &pagamentos, double rVlTotGeral)
{
    const double pago = VlrPago(pagamentos);
    const double total = VlrTotal(rVlTotGeral);
    // An empty list matches none of the cases and comes back as Quitada, whatever the total;
    // PodeGravar is what tells whether the sale can be recorded.
    if (!pagamentos.isEmpty() && pago < total) return {TSaldoConta::TTipo::Restante, total - pago};
    // Reached when Reparte could cut nothing. On a bill of 50 paid with 60 and then 20, the
    // instalments stay at 80, the change is 0 and the excess is 30.
    if (!pagamentos.isEmpty() && pago > total)
        return {TSaldoConta::TTipo::Excesso, Troco(pagamentos) + pago - total};
    if (const double troco = Troco(pagamentos); troco > 0) return {TSaldoConta::TTipo::Troco, troco};
    return {};
}

double TConta::AReceber(const QList<TPagamentoConta> &pagamentos, double rVlTotGeral)
{
    const double pago = VlrPago(pagamentos);
    // The test uses the rounded total and the result the unrounded one: a bill of 10.004 with
    // 10.00 paid offers 0, not the 0.004 left by the fraction.
    return pago < VlrTotal(rVlTotGeral) ? rVlTotGeral - pago : 0.0;
}

void TConta::Reparte(QList<TPagamentoConta> &pagamentos, double rVlTotGeral)
{
    const qsizetype n = pagamentos.size();
    if (n == 0) return;
    // Summed from what was handed over, not from the instalments a former call may have cut, so
    // repeated calls start from the same amounts. A payment without that amount counts by its
    // instalment.
    qint64 soma = 0;
    for (const TPagamentoConta &p : std::as_const(pagamentos))
        soma += recebidoDe(p).value_or(Centavos(p.Parcela.rValor));
    const qint64 excesso = soma - Centavos(rVlTotGeral);
    for (qsizetype r = 0; r < n; ++r) {
        TPagamentoConta &p = pagamentos[r];
        const std::optional<qint64> recebido = recebidoDe(p);
        // A payment entered without an amount handed over is never rewritten; when it is the last
        // one, no excess is taken out.
        if (!recebido) continue;
        qint64 valor = *recebido;
        // On a bill of 80 paid with 50 and 50 the excess is 20, so the last instalment becomes 30
        // and the first stays 50. The strict comparison with the amount keeps the last instalment
        // above zero.
        if (r == n - 1 && excesso > 0 && excesso < valor) valor -= excesso;
        p.Parcela.rValor = centavosEmValor(valor);
    }
}

void TConta::Paga(TContaVenda &conta, const QList<TPagamentoConta> &pagamentos)
{
    // Emptied first, so that calling this again for the same bill replaces the instalments instead
    // of doubling them.
    conta.Parcelas.clear();
    for (const TPagamentoConta &p : pagamentos)
        conta.Parcelas << p.Parcela;
    conta.rTroco = Troco(pagamentos);
}

// ---- The customer and its standing

std::optional<TClienteConta> TConta::LeCliente(TConnection &conn, int iCodClie)
{
    // The left join keeps a customer whose TIPO_ATIV matches no neighbourhood; an inner join would
    // report that customer as missing.
    TQuery q(conn);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("C.CODIGO,C.NOME,C.TIPO_MENSAGEM_VISUAL,C.TIPO_ATIV,"))
        .add(QStringLiteral("T.CODIGO AS CODBAIRRO,T.DESCRICAO,T.VALOR_TAXA,TIPO_CLIENTE"))
        .add(QStringLiteral("FROM ACADCLIE C"))
        .add(QStringLiteral("LEFT JOIN ACADATIV T ON T.CODIGO = C.TIPO_ATIV"))
        .add(QStringLiteral("WHERE C.CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), iCodClie);
    q.open();
    if (q.isEmpty()) return std::nullopt;
    return TClienteConta{q.field(QStringLiteral("CODIGO")).asInteger(),
                         q.field(QStringLiteral("NOME")).asString(),
                         q.field(QStringLiteral("TIPO_MENSAGEM_VISUAL")).asString(),
                         q.field(QStringLiteral("VALOR_TAXA")).asFloat()};
}

double TConta::TaxaEntrega(int iNrMesa, double rTaxaBairro)
{
    // Numbers up to 898 pay no fee; 899 and above are charged the neighbourhood's.
    return iNrMesa <= 898 ? 0.0 : rTaxaBairro;
}

QString TConta::BloqueiaSeAtrasado(TConnection &conn, int iCodClie, const QDate &hoje)
{
    if (iCodClie == 1) return {};
    TQuery q(conn);
    q.add(QStringLiteral("Select DT_VENCTO From PARCRECE"))
        .add(QStringLiteral("Where CLIENTE=:CLIENT"))
        .add(QStringLiteral("And STATUS=:STATU"))
        .add(QStringLiteral("Order By DT_VENCTO"));
    q.setParam(QStringLiteral("CLIENT"), iCodClie);
    q.setParam(QStringLiteral("STATU"), QStringLiteral("ABERTA"));
    q.open();
    // A negative value means the company's days were not read yet: they are queried at the first
    // overdue instalment, so a customer with nothing overdue costs no such query.
    int diasBloqueio = -1;
    for (q.first(); !q.eof(); q.next()) {
        const QDate vencto = q.field(QStringLiteral("DT_VENCTO")).asDate();
        // An instalment without a valid date, or due today or later, is not overdue.
        if (!vencto.isValid() || vencto >= hoje) continue;
        if (diasBloqueio < 0) {
            TQuery p(conn);
            p.add(QStringLiteral("SELECT"))
                .add(QStringLiteral("DIAS_BLOQUEIO"))
                .add(QStringLiteral("FROM PARAMETR"))
                .add(QStringLiteral("WHERE CODIGO=1"));
            p.open();
            diasBloqueio = p.field(QStringLiteral("DIAS_BLOQUEIO")).asInteger();
        }
        // The limit itself is still tolerated: with 5 days allowed, an instalment 5 days late
        // passes and one 6 days late blocks.
        if (vencto.daysTo(hoje) <= diasBloqueio) continue;
        try {
            // The commit below also ends a transaction that was already open on this connection,
            // so a caller must not hold unfinished writes there.
            conn.startTransactionIfNone();
            TQuery u(conn);
            u.add(QStringLiteral("UPDATE ACADCLIE SET"))
                .add(QStringLiteral("CONCEITO=:CONCEIT"))
                .add(QStringLiteral("WHERE CODIGO=:CODIG"));
            u.setParam(QStringLiteral("CONCEIT"), QStringLiteral("R"));
            u.setParam(QStringLiteral("CODIG"), iCodClie);
            u.execSql();
            conn.commit();
        } catch (const EDatabaseError &) {
            // A rollback that fails as well must not replace the warning with an exception, hence
            // its own try.
            try {
                conn.rollbackIfOpen();
            } catch (const EDatabaseError &) {
                // The rollback of a lost connection has nothing left to undo.
            }
            return QStringLiteral("Erro(015) ao ATUALIZAR CLIENTE");
        }
        // The oldest instalment decides; the block is written once.
        return {};
    }
    return {};
}

bool TConta::MostraParcelasCliente(TConnection &conn)
{
    TQuery p(conn);
    p.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MOSTRA_PARCELAS_CLIENTE"))
        .add(QStringLiteral("FROM PARAMETR"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    p.open();
    return p.field(QStringLiteral("MOSTRA_PARCELAS_CLIENTE")).asString() == QLatin1String("S");
}

double TConta::Pendente(TConnection &conn, int iCodClie)
{
    // The interest routine stores each instalment's charge: its writes are committed here.
    TTransaction tr(conn);
    const double pendente = TauxNumero::CalculaJurosReceberClie(iCodClie, iCodClie);
    tr.commit();
    return pendente;
}

// ---- Payment type, release and receipt number

TRecusaConta TConta::EscolheMoeda(TConnection &conn, int iCodClie, const TMoedaConta &moeda)
{
    TQuery q(conn);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,CONCEITO"))
        .add(QStringLiteral("FROM ACADCLIE"))
        .add(QStringLiteral("WHERE CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), iCodClie);
    q.open();
    const bool bloqueado = q.field(QStringLiteral("CONCEITO")).asString() == QLatin1String("R");
    TRecusaConta r;
    // The block is tested first, so it decides when both rules would apply. A type paid at once
    // passes both, even for a blocked customer.
    if (bloqueado && !moeda.aVista()) {
        r.bRecusada = true;
        r.Campo = TRecusaConta::TCampo::Senha;
        r.Avisos << QStringLiteral("Cliente Bloqueado - Precisa da Senha do Gerente p/ Liberar a Venda");
    } else if (!moeda.aVista() && iCodClie == 1) {
        r.bRecusada = true;
        r.Campo = TRecusaConta::TCampo::Moeda;
        r.Avisos << QStringLiteral("Moeda invalido P/ Consumidor");
    }
    return r;
}

bool TConta::SenhaGerente(TConnection &conn, const QString &sSenha)
{
    // Refused before the query, so a manager stored with an empty password cannot be matched by
    // typing nothing.
    if (sSenha.isEmpty()) return false;
    TQuery q(conn);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,NOME,TIPO_VENDEDOR,SENHA"))
        .add(QStringLiteral("FROM ACADVEND"))
        .add(QStringLiteral("WHERE TIPO_VENDEDOR=:TIPO_VENDEDOR AND SENHA=:SENHA"));
    q.setParam(QStringLiteral("TIPO_VENDEDOR"), QStringLiteral("G"));
    q.setParam(QStringLiteral("SENHA"), sSenha);
    q.open();
    // Compared again here because SQL equality may ignore letter case or trailing blanks,
    // depending on the column and its collation; the text must match exactly.
    return !q.isEmpty() && q.field(QStringLiteral("SENHA")).asString() == sSenha;
}

QString TConta::RecusaComprovante(const TMoedaConta &moeda, const QString &sDocto)
{
    if (moeda.cartao() && sDocto.trimmed().isEmpty())
        return QStringLiteral("Obrigatório Digitar o Nr do comprovante do Cartão");
    return {};
}

// ---- Adding a payment

TRecusaConta TConta::RecusaValor(double rValor, std::optional<int> iMoedaParcelaAtual, int iMoedaEscolhida)
{
    TRecusaConta r;
    if (rValor > 0) return r;
    r.bRecusada = true;
    if (iMoedaParcelaAtual && *iMoedaParcelaAtual != iMoedaEscolhida)
        r.Avisos << QStringLiteral("Deleta as Parcelas Primeiro - Para Trocar de Moeda");
    r.Avisos << QStringLiteral("Valor Invalido");
    return r;
}

TRecusaConta TConta::ConferePagamento(TConnection &conn, const QList<TPagamentoConta> &pagamentos,
                                      const TMoedaConta &moeda, double rValor, const QString &sDocto,
                                      int iCodClie, double *rValeTroco)
{
    TQuery p(conn);
    p.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,MOEDA_VALETROCO"))
        .add(QStringLiteral("FROM PARAMETRO2"));
    p.open();
    const int moedaValeTroco = p.field(QStringLiteral("MOEDA_VALETROCO")).asInteger();

    TRecusaConta r;
    // Returns a copy of r as it stands, so the warnings and the information have to be filled in
    // before it is called.
    const auto recusa = [&r](TRecusaConta::TCampo campo) {
        r.bRecusada = true;
        r.Campo = campo;
        return r;
    };
    if (const QString aviso = RecusaComprovante(moeda, sDocto); !aviso.isEmpty()) {
        r.Avisos << aviso;
        return recusa(TRecusaConta::TCampo::Comprovante);
    }
    // Zero means that no voucher type is configured; without that test a payment type with code 0
    // would be taken for the voucher.
    if (moedaValeTroco != 0 && moeda.iCodigo == moedaValeTroco) {
        if (!moeda.aVista() && iCodClie < 2) {
            r.sInformacao = QStringLiteral("Obrigatorio Selecionar o Cliente");
            return recusa(TRecusaConta::TCampo::Cliente);
        }
        if (iCodClie > 1) {
            double soma = 0;
            for (const TPagamentoConta &pg : pagamentos)
                if (pg.Parcela.iCliente == iCodClie && pg.Parcela.iMoeda == moedaValeTroco)
                    soma += pg.Parcela.rValor;
            // The vouchers already entered count with the new one, since each could fit the
            // balance while their sum does not: 30 entered and 25 more ask for 55. The sum is
            // handed out before the check, so the caller has it on a refusal too.
            const double vales = TauxNumero::RoundABNT(soma + rValor, 2, 0.00001);
            if (rValeTroco) *rValeTroco = vales;
            // The balance check tells the customer's balance itself.
            if (!TValidBol::PossueValeTrocoFD(iCodClie, vales, true))
                return recusa(TRecusaConta::TCampo::Valor);
        }
    }
    if (moeda.iCodigo == 6) {
        r.sInformacao = QStringLiteral("Moeda (Convenio) Invalida");
        return recusa(TRecusaConta::TCampo::Valor);
    }
    return r;
}

TPagamentoConta TConta::NovoPagamento(int iParcela, const TMoedaConta &moeda, double rValor,
                                      const QString &sDocto, int iCliente)
{
    // The instalment and the amount handed over start equal, so a new payment shows no change
    // until Reparte cuts its instalment.
    const double valor = TauxNumero::RoundABNT(rValor, 2, 0.00001);
    return {TParcelaConta{iParcela, moeda.iCodigo, valor, sDocto.toUpper(), iCliente,
                          moeda.aVista() ? QStringLiteral("PAGA") : QStringLiteral("ABERTA")},
            valor};
}
