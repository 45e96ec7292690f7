/*
 * Books the movements of stock, cash, customer vouchers and receivables in the database, hands out
 * sequential numbers, and finds printers and opens the cash drawer. The number, stock, cash and
 * interest routines join the transaction open on their connection or start one, and leave the
 * commit to the caller, so that several of them can form one unit of work. When one of their
 * statements fails, falha() rolls that whole unit back and throws with the step and the cause. The
 * overloads without a connection use the shared one of the data module. Amounts of money are
 * rounded by money() before they are stored or compared, while stock quantities are not.
 */
#include "Lib.h"

#include "cashdrawer.h"
#include "clock.h"
#include "dberror.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "untStatus.h"
#include "untdtmBrelvin.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The movement routines' failure: the open transaction goes (nothing of the caller's unit of work may
// survive half-done), and the message names the step, the routine and the database's own reason.
[[noreturn]] void falha(TConnection &conn, const QString &prefixo, const QString &rotina, const EDatabaseError &e)
{
    // The rollback also undoes what earlier routines did in the same transaction, so a caller that
    // catches the exception has to start its work over and not carry on from the failed step. As
    // this never returns, functions with a result need no return after their catch.
    conn.rollbackIfOpen();
    throw EAValidacBancoException(prefixo + u'"' + rotina + u'"' + kCRLF + e.message(), e);
}

// A transaction already open is joined, not nested. Nothing here tells the caller which of the two
// happened: in both cases the commit is the caller's.
void iniciaTransacao(TConnection &conn, const QString &prefixo, const QString &rotina)
{
    try {
        conn.startTransactionIfNone();
    } catch (const EDatabaseError &e) {
        falha(conn, prefixo, rotina, e);
    }
}

// Sums of doubles carry binary residue, as in 0.1 + 0.2, which is not exactly 0.3. Rounding to two
// decimals keeps that residue from piling up in stored balances and from upsetting comparisons.
double money(double v)
{
    return TauxNumero::RoundABNT(v, 2, 0.00001);
}

// The first two characters of a settings text read as a number; 0 when they are not one.
int numeroInicial(const QString &texto)
{
    bool ok = false;
    // "03 x" gives 3, and "5 x" gives 5 because the space is trimmed. "5-x" gives 0, since "5-" is
    // not a number, so the settings need two digits or a digit and a space in front.
    const int n = texto.left(2).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Table and column names are joined into the probe's SQL text: only plain identifiers may get there.
bool identificador(const QString &nome)
{
    // Both ends are anchored, so a space, a quote or a dot inside the name refuses it. A name
    // qualified with a schema, such as A.B, is refused too.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return re.match(nome).hasMatch();
}

bool emBranco(const QString &s)
{
    return s.trimmed().isEmpty();
}

// Each text opens a message and is followed by the quoted routine name. The pairs tell the failing
// step apart: for stock, the update from the reading of the new balance; for cash, the reading or
// creation of the day's row from its update or the account lookup.
const QString kErroEstoque1 = QStringLiteral("Erro(0101) ao Movimentar o Estoque:");
const QString kErroEstoque3 = QStringLiteral("Erro(0103) ao Movimentar o Estoque:");
const QString kErroFicha = QStringLiteral("Erro(0204) ao Movimentar o Estoque:");
const QString kErroCaixaNovo = QStringLiteral("Erro(0305) ao Atualizar Saldo Caixa:");
const QString kErroCaixaAtual = QStringLiteral("Erro(0307) ao Atualizar Saldo Caixa:");
const QString kErroCodigo = QStringLiteral("Erro(0401) ao Gerar Codigo:");
const QString kErroRegistro = QStringLiteral("Erro(0501) ao Gerar Registro:");
const QString kErroJuros = QStringLiteral("Erro ao Calcular JUROS e MULTA ");

// The column of a day's cash balance that a movement is booked on.
enum class LadoCaixa { Debito, Credito };

// The side an account of the chart books on: "Debito" the debits, anything else (an account missing from
// the chart too) the credits.
LadoCaixa ladoDaConta(TConnection &conn, int conta)
{
    // The name reported is that of the public routine, since this helper only runs on its behalf.
    const QString rotina = QStringLiteral("Atlz_SaldoCX_FD");
    try {
        TQuery q(conn);
        q.add(QStringLiteral("Select DEB_CRE From PLANOCTA")).add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), conta);
        q.open();
        // The emptiness test must stay first, so that no field is read from an empty result. The
        // comparison is exact, upper and lower case included: "DEBITO" would count as a credit.
        return !q.isEmpty() && q.field(QStringLiteral("DEB_CRE")).asString() == QLatin1String("Debito")
                   ? LadoCaixa::Debito
                   : LadoCaixa::Credito;
    } catch (const EDatabaseError &e) {
        falha(conn, kErroCaixaAtual, rotina, e);
    }
}

// Adds `valor` (negative to take a movement out) to one side of the day's balance row, making the row when
// the day has none; the balance is the credits plus the debits.
void lancaSaldoCaixa(TConnection &conn, const QDate &dia, LadoCaixa lado, double valor)
{
    const QString rotina = QStringLiteral("Atlz_SaldoCX_FD");
    // The row is read first and the new totals are worked out here, not in the SQL, so the reading
    // and the writing belong in one transaction. Atlz_SaldoCX_FD opens it before calling.
    const bool debito = lado == LadoCaixa::Debito;
    bool existe = false;
    double credito = 0;
    double debitos = 0;
    try {
        TQuery q(conn);
        q.add(QStringLiteral("Select * From SLDCAIXA Where DT_CAIXA=:DT_CAIX"));
        q.setParam(QStringLiteral("DT_CAIX"), dia);
        q.open();
        existe = !q.isEmpty();
        if (existe) {
            credito = q.field(QStringLiteral("CREDITO")).asFloat();
            debitos = q.field(QStringLiteral("DEBITO")).asFloat();
        }
    } catch (const EDatabaseError &e) {
        falha(conn, kErroCaixaNovo, rotina, e);
    }
    if (existe) {
        try {
            TQuery q(conn);
            // Only the side being booked is written along with the balance; the other column keeps
            // its value.
            q.add(QStringLiteral("Update SLDCAIXA Set"))
                .add(debito ? QStringLiteral("DEBITO=:DEBIT,SALDO=:SALD")
                            : QStringLiteral("CREDITO=:CREDIT,SALDO=:SALD"))
                .add(QStringLiteral("Where"))
                .add(QStringLiteral("DT_CAIXA=:DT_CAIX"));
            if (debito)
                q.setParam(QStringLiteral("DEBIT"), money(debitos + valor));
            else
                q.setParam(QStringLiteral("CREDIT"), money(credito + valor));
            // The balance is rebuilt from the two sides and does not start from the stored SALDO.
            // With CREDITO 100 and DEBITO 20, booking 30 as a debit stores DEBITO 50 and SALDO
            // 150; as a credit it stores CREDITO 130 and the same SALDO 150.
            q.setParam(QStringLiteral("SALD"), money(credito + valor + debitos));
            q.setParam(QStringLiteral("DT_CAIX"), dia);
            q.execSql();
        } catch (const EDatabaseError &e) {
            falha(conn, kErroCaixaAtual, rotina, e);
        }
        return;
    }
    try {
        TQuery q(conn);
        q.add(QStringLiteral("Insert Into SLDCAIXA"))
            .add(QStringLiteral("(DT_CAIXA,CREDITO,SALDO,DEBITO)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:DT_CAIX,:CREDIT,:SALD,:DEBIT)"));
        q.setParam(QStringLiteral("DT_CAIX"), dia);
        // The unused side starts at zero and the balance equals the amount. A negative amount is
        // accepted as well: taking 50 out of a day that has no row creates one with a balance of
        // -50.
        q.setParam(QStringLiteral("CREDIT"), debito ? 0.0 : money(valor));
        q.setParam(QStringLiteral("SALD"), money(valor));
        q.setParam(QStringLiteral("DEBIT"), debito ? money(valor) : 0.0);
        q.execSql();
    } catch (const EDatabaseError &e) {
        falha(conn, kErroCaixaNovo, rotina, e);
    }
}

// Looks up one column of a printer's row. It works on the data module's shared QryRelatorios, so
// the result that query held before is lost, and it is left open on the printer found. Do not call
// it while going through that query.
QString impressora(const QString &Dado, const QString &coluna)
{
    TQuery &q = dtmBrelvin().QryRelatorios;
    q.close();
    q.clearSql();
    q.clearParams();
    q.add(QStringLiteral("SELECT * FROM IMPRESSORAS"));
    q.add(QStringLiteral("ORDER BY CODIGO"));
    q.open();
    if (q.isEmpty())
        return QString();
    bool ok = false;
    int codigo = Dado.trimmed().toInt(&ok);
    // Text that is not a number, zero and negatives all fall back to printer 10.
    if (!ok || codigo <= 0)
        codigo = 10;
    // A code that is not registered gives the first row, which the ordering makes the lowest code.
    // With printers 3 and 10, "7" gives 3 while "abc" gives 10.
    if (!q.locate(QStringLiteral("CODIGO"), codigo))
        q.first();
    return q.field(coluna).asString();
}

} // namespace

// ---- TauxNumero

int TauxNumero::Procura_Lancto_FD(const QString &sPrefixo, const QString &sDescricao, const QString &sCampoPrimary,
                                  const QString &sNomeTabela)
{
    return Procura_Lancto_FD(dtmBrelvin().ConnBrelvin, sPrefixo, sDescricao, sCampoPrimary, sNomeTabela);
}

// Takes the next number of the counter sPrefixo. MST_PROX holds the last number given, not the
// next one: a new counter is stored as 1 and returns 1, and the following call starts from 2. When
// a table and a column are given, an existing counter also skips the numbers already used there.
int TauxNumero::Procura_Lancto_FD(TConnection &Conn, const QString &sPrefixo, const QString &sDescricao,
                                  const QString &sCampoPrimary, const QString &sNomeTabela)
{
    const QString rotina = QStringLiteral("Procura_Lancto_FD");
    const bool procura = !emBranco(sCampoPrimary) && !emBranco(sNomeTabela);
    const QString campo = sCampoPrimary.trimmed();
    const QString tabela = sNomeTabela.trimmed();
    // Checked before the transaction is touched, so a bad name raises an error without rolling
    // back the caller's work.
    if (procura && (!identificador(campo) || !identificador(tabela)))
        throw EAValidacException(kErroCodigo + u'"' + rotina + u'"' + kCRLF +
                                 QStringLiteral("Nome de tabela ou campo inválido: ") + tabela + u'.' + campo);

    iniciaTransacao(Conn, kErroCodigo, rotina);
    try {
        TQuery q(Conn);
        q.add(QStringLiteral("Select MST_PROX From ACADMEST")).add(QStringLiteral("Where MST_CADS=:MST_CAD"));
        q.setParam(QStringLiteral("MST_CAD"), sPrefixo);
        q.open();
        if (q.isEmpty()) {
            TQuery ins(Conn);
            ins.add(QStringLiteral("Insert Into ACADMEST"))
                .add(QStringLiteral("(MST_CADS,MST_DESC,MST_PROX)"))
                .add(QStringLiteral("Values"))
                .add(QStringLiteral("(:MST_CAD,:MST_DES,:MST_PRO)"));
            ins.setParam(QStringLiteral("MST_CAD"), sPrefixo);
            ins.setParam(QStringLiteral("MST_DES"), sDescricao);
            ins.setParam(QStringLiteral("MST_PRO"), 1);
            ins.execSql();
            return 1;
        }
        int n = q.field(QStringLiteral("MST_PROX")).asInteger() + 1;

        if (procura) {
            TQuery probe(Conn);
            // A parameter can stand for a value but not for a table or column name, which is why
            // the names are joined into the text and had to pass identificador() first. The number
            // itself is still bound.
            probe.add(QStringLiteral("Select ") + campo + QStringLiteral(" From ") + tabela)
                .add(QStringLiteral("Where ") + campo + QStringLiteral(" =:CODI"));
            // Stays null in a short search. The window is built at the 50th used number and then
            // updated at the 60th, the 70th and so on.
            std::unique_ptr<TfrmStatus> status;
            int passos = 0;
            for (;;) {
                probe.setParam(QStringLiteral("CODI"), n);
                probe.open();
                if (probe.isEmpty())
                    break;
                // With MST_PROX at 7 and codes 8 and 9 in use, the search tries 8, 9 and 10, then
                // stores and returns 10.
                ++n;
                ++passos;
                // A long run of used numbers is a slow search: from then on the user sees where it stands.
                if (passos >= 50 && passos % 10 == 0) {
                    if (!status)
                        status = std::make_unique<TfrmStatus>();
                    status->Mostra(QStringLiteral("Procurando Codigo        Aguarde..."),
                                   QStringLiteral("Codigo Atual: ") + FormatFloat(QStringLiteral(",000"), n));
                }
            }
            if (status)
                status->hide();
        }

        // The stored value jumps over the numbers skipped, so the next call does not search them
        // again. It belongs to the caller's transaction: after a rollback the counter goes back
        // and the same number can be given again.
        TQuery upd(Conn);
        upd.add(QStringLiteral("Update ACADMEST Set"))
            .add(QStringLiteral("MST_PROX=:MST_PRO"))
            .add(QStringLiteral("Where MST_CADS=:MST_CAD"));
        upd.setParam(QStringLiteral("MST_PRO"), n);
        upd.setParam(QStringLiteral("MST_CAD"), sPrefixo);
        upd.execSql();
        return n;
    } catch (const EDatabaseError &e) {
        falha(Conn, kErroCodigo, rotina, e);
    }
}

int TauxNumero::ProximoDATAREG(const QString &aTIPO, const QDate &aDataMoviMento)
{
    return ProximoDATAREG(dtmBrelvin().ConnBrelvin, aTIPO, aDataMoviMento);
}

// Numbers the records of one type within one day. The counter is the DATAREG row for the pair TIPO
// and DATA, so the third call for the same type and day returns 3 and the first call for another
// day returns 1. REG holds the last number given.
int TauxNumero::ProximoDATAREG(TConnection &Conn, const QString &aTIPO, const QDate &aDataMoviMento)
{
    const QString rotina = QStringLiteral("ProximoDATAREG");
    // An invalid date counts as today, and the same date is used to look up the row and to write
    // it.
    const QDate dia = aDataMoviMento.isValid() ? aDataMoviMento : appClock().today();
    iniciaTransacao(Conn, kErroRegistro, rotina);
    try {
        TQuery q(Conn);
        q.add(QStringLiteral("Select REG From DATAREG")).add(QStringLiteral("Where TIPO=:TIP And DATA=:DAT"));
        q.setParam(QStringLiteral("TIP"), aTIPO);
        q.setParam(QStringLiteral("DAT"), dia);
        q.open();
        TQuery grava(Conn);
        int reg = 1;
        if (!q.isEmpty()) {
            reg = q.field(QStringLiteral("REG")).asInteger() + 1;
            grava.add(QStringLiteral("Update DATAREG Set REG=:RE")).add(QStringLiteral("Where TIPO=:TIP And DATA=:DAT"));
        } else {
            grava.add(QStringLiteral("Insert Into DATAREG"))
                .add(QStringLiteral("(TIPO,DATA,REG)"))
                .add(QStringLiteral("Values"))
                .add(QStringLiteral("(:TIP,:DAT,:RE)"));
        }
        // The update and the insert use the same three parameter names, so one set of bindings
        // serves both. Keep the names equal when changing either statement.
        grava.setParam(QStringLiteral("TIP"), aTIPO);
        grava.setParam(QStringLiteral("DAT"), dia);
        grava.setParam(QStringLiteral("RE"), reg);
        grava.execSql();
        return reg;
    } catch (const EDatabaseError &e) {
        falha(Conn, kErroRegistro, rotina, e);
    }
}

double TauxNumero::CalculaJurosReceberClie(int iClieIni, int iClieFim)
{
    // Recalculates the late charges of the open instalments of a range of customers, writes them
    // to PARCRECE and returns the sum of the amounts plus the charges. Instalments that are not
    // late count in the sum with their plain amount.
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const QString rotina = QStringLiteral("TValidNro.CalculaJurosReceberClie");
    iniciaTransacao(conn, kErroJuros, rotina);
    try {
        TQuery parc(conn);
        parc.add(QStringLiteral("Select"))
            .add(QStringLiteral("LANCTO,PARCELA,DT_VENCTO,VALOR"))
            .add(QStringLiteral("From PARCRECE"))
            .add(QStringLiteral("Where (CLIENTE>=:CLIEINI And CLIENTE<=:CLIEFIM)"))
            .add(QStringLiteral("And STATUS='ABERTA'"));
        parc.setParam(QStringLiteral("CLIEINI"), iClieIni);
        // An upper limit of 0 means just the customer iClieIni.
        parc.setParam(QStringLiteral("CLIEFIM"), iClieFim == 0 ? iClieIni : iClieFim);
        parc.open();

        TQuery regra(conn);
        regra.add(QStringLiteral("SELECT"))
            .add(QStringLiteral("DIAS_ATRASO,PERC_MULTA_ATRASO,PERC_JUROS_ATRASO"))
            .add(QStringLiteral("FROM PARAMETR"))
            .add(QStringLiteral("WHERE CODIGO=1"));
        regra.open();
        // These are the days of grace. They shift the start of the charge, and the days within
        // them are not charged later: with 5 days of grace, an instalment 5 days late pays nothing
        // and one 6 days late pays interest for 1 day.
        const int carencia = regra.field(QStringLiteral("DIAS_ATRASO")).asInteger();
        const double multa = regra.field(QStringLiteral("PERC_MULTA_ATRASO")).asFloat();
        const double juros = regra.field(QStringLiteral("PERC_JUROS_ATRASO")).asFloat();

        // Built once and executed for each instalment with new values.
        TQuery grava(conn);
        grava.add(QStringLiteral("Update PARCRECE Set"))
            .add(QStringLiteral("JUROS=:JURO,DIAS_ATRASO=:DIAS_ATRAS"))
            .add(QStringLiteral("Where LANCTO=:LANCT And PARCELA=:PARCEL"));

        const QDate hoje = appClock().today();
        double total = 0;
        for (parc.first(); !parc.eof(); parc.next()) {
            const double valor = parc.field(QStringLiteral("VALOR")).asFloat();
            total += valor;
            const QDate vencto = parc.field(QStringLiteral("DT_VENCTO")).asDate();
            double encargo = 0;
            // Both values stay at zero unless the instalment is past its grace period. A
            // DIAS_ATRASO setting of 9999 switches the charges off altogether.
            qint64 diasCobrados = 0;
            // An instalment without a due date cannot be late.
            if (vencto.isValid() && vencto <= hoje && carencia != 9999) {
                const qint64 atraso = vencto.daysTo(hoje);
                if (atraso > carencia) {
                    diasCobrados = atraso - carencia;
                    // The fine is charged once and the interest is a monthly rate spread over 30
                    // days. For 300.00 with a fine of 2%, interest of 3%, 5 days of grace and 15
                    // days late, 10 days are charged: 6.00 of fine plus 3.00 of interest, 9.00 in
                    // all.
                    encargo = money(multa / 100 * valor +
                                    juros / 100 * valor / 30 * static_cast<double>(diasCobrados));
                    total += encargo;
                }
            }
            // Zeros are written too, so that an instalment charged earlier loses the old charge
            // when the settings or its due date no longer call for one.
            grava.setParam(QStringLiteral("JURO"), encargo);
            grava.setParam(QStringLiteral("DIAS_ATRAS"), static_cast<int>(diasCobrados));
            grava.setParam(QStringLiteral("LANCT"), parc.field(QStringLiteral("LANCTO")).asInteger());
            grava.setParam(QStringLiteral("PARCEL"), parc.field(QStringLiteral("PARCELA")).asString());
            grava.execSql();
        }
        return total;
    } catch (const EDatabaseError &e) {
        falha(conn, kErroJuros, rotina, e);
    }
}

// ---- TValidStr

QByteArray TValidStr::ComandoAbreGaveta()
{
    // Uses the first cash register by CODIGO and picks the bytes that open its drawer. An empty
    // result means that there is no register or that the drawer's mark is not one of the known
    // numbers.
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT * FROM CAIXA_PDV")).add(QStringLiteral("ORDER BY CODIGO"));
    q.open();
    if (q.isEmpty())
        return QByteArray();
    switch (numeroInicial(q.field(QStringLiteral("MARCA_GAVETA")).asString())) {
    case 1:
    case 5:
        return QByteArray("\x1B\x76\x8C", 3);
    case 2:
        return QByteArray("\x1B\x8C", 2);
    case 3:
        return QByteArray("\x1B\x70\x30\x32", 4);
    case 4:
        // The length has to be given because this sequence holds a zero byte, where a constructor
        // without a length would stop.
        return QByteArray("\x1B\x70\x00\x32\xC8", 5);
    case 6:
        return QByteArray("\x1B\x70\x30\x32\xC8", 5);
    case 7:
        return QByteArray("\xFE", 1);
    default:
        return QByteArray();
    }
}

// Dado is the printer's code as text, with the fallbacks of impressora(). The answer is empty when
// no printer is registered.
QString TValidStr::Retorna_Impressora(const QString &Dado)
{
    return impressora(Dado, QStringLiteral("NOME_IMPRE"));
}

QString TValidStr::Retorna_PathImpre(const QString &Dado)
{
    return impressora(Dado, QStringLiteral("PATH_IMPRE"));
}

// ---- TValidBol

bool TValidBol::PossueValeTrocoFD(int iCodCliente, double rValor, bool bMostraMensagem)
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT VALE_TROCO From ACADCLIE")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), iCodCliente);
    q.open();
    // A customer that does not exist counts as having a balance of zero. Both sides of the
    // comparison are rounded to cents, so an amount equal to the balance is accepted even when its
    // double is a hair above it.
    const double saldo = money(q.isEmpty() ? 0.0 : q.field(QStringLiteral("VALE_TROCO")).asFloat());
    if (money(rValor) <= saldo)
        return true;
    if (bMostraMensagem)
        dialogs().warning(QStringLiteral("Saldo Vale Troco Insuficiente para esta operação") + kCRLF +
                          QStringLiteral("Saldo Atual: ") + FormatFloat(QStringLiteral("R$ ###,###,#0.00"), saldo));
    return false;
}

// ---- TauxOtr

double TauxOtr::Mvto_ProdutoFD(const QString &mProc, int vProd, double vQtde)
{
    return Mvto_ProdutoFD(dtmBrelvin().ConnBrelvin, mProc, vProd, vQtde);
}

// Changes a product's balance and returns the new one. "-" takes vQtde out, "A" makes it the
// balance, and other texts add it. From a balance of 10 and a quantity of 3 the results are 7, 3
// and 13. No check keeps the balance from going negative.
double TauxOtr::Mvto_ProdutoFD(TConnection &conn, const QString &mProc, int vProd, double vQtde)
{
    const QString rotina = QStringLiteral("Mvto_ProdutoFD");
    iniciaTransacao(conn, kErroEstoque1, rotina);
    try {
        TQuery q(conn);
        // The arithmetic is left to the database, so it starts from the balance stored at that
        // moment. Coalesce is needed for products that never had a balance: null plus a quantity
        // would stay null.
        q.add(QStringLiteral("Update ACADPROD Set")).add(QStringLiteral("FLAG_DELETA='N',"));
        if (mProc == QLatin1String("-"))
            q.add(QStringLiteral("SALDO_ATU = Coalesce(SALDO_ATU,0) - :SALDO_AT,"));
        else if (mProc == QLatin1String("A"))
            q.add(QStringLiteral("SALDO_ATU =:SALDO_AT,"));
        else
            q.add(QStringLiteral("SALDO_ATU = Coalesce(SALDO_ATU,0) + :SALDO_AT,"));
        q.add(QStringLiteral("ULTM_VENDA=:ULTM_VEND")).add(QStringLiteral("Where CODIGO = :CODIG"));
        q.setParam(QStringLiteral("SALDO_AT"), vQtde);
        q.setParam(QStringLiteral("ULTM_VEND"), appClock().today());
        q.setParam(QStringLiteral("CODIG"), vProd);
        q.execSql();
    } catch (const EDatabaseError &e) {
        falha(conn, kErroEstoque1, rotina, e);
    }
    try {
        TQuery q(conn);
        q.add(QStringLiteral("Select")).add(QStringLiteral("SALDO_ATU")).add(QStringLiteral("From ACADPROD"));
        q.add(QStringLiteral("Where CODIGO=:CODIG"));
        q.setParam(QStringLiteral("CODIG"), vProd);
        q.open();
        // Read inside the same transaction, so it already shows the update above. A product that
        // does not exist also gives 0, which the caller cannot tell from an empty stock.
        return q.isEmpty() ? 0.0 : q.field(QStringLiteral("SALDO_ATU")).asFloat();
    } catch (const EDatabaseError &e) {
        falha(conn, kErroEstoque3, rotina, e);
    }
}

void TauxOtr::Mvto_Ficha_FD(const QDate &vData, const QString &letra1, int vcodtipo, int vProd, double vQtde,
                            double vSaldoAtualizado)
{
    Mvto_Ficha_FD(dtmBrelvin().ConnBrelvin, vData, letra1, vcodtipo, vProd, vQtde, vSaldoAtualizado);
}

// Adds one line to the stock card. The balance is recorded as the caller gives it and is not
// worked out here, so the product has to be moved first and its new balance passed in.
void TauxOtr::Mvto_Ficha_FD(TConnection &Conn, const QDate &vData, const QString &letra1, int vcodtipo, int vProd,
                            double vQtde, double vSaldoAtualizado)
{
    const QString rotina = QStringLiteral("Mvto_Ficha");
    iniciaTransacao(Conn, kErroFicha, rotina);
    try {
        TQuery q(Conn);
        q.add(QStringLiteral("Select Max(SEQUENCIA) As SEQUENCIA From FICHAEST Where DATA=:DAT"));
        q.setParam(QStringLiteral("DAT"), vData);
        q.open();
        // The sequence runs per day across all products, not per product. Max returns a row even
        // for a day without entries, with a null that has to read as 0 for the first entry to get
        // 1.
        const int seq = (q.isEmpty() ? 0 : q.field(QStringLiteral("SEQUENCIA")).asInteger()) + 1;

        TQuery ins(Conn);
        ins.add(QStringLiteral("Insert Into FICHAEST"))
            .add(QStringLiteral("(PRODUTO,DATA,SEQUENCIA,TIPO,QUANTIDADE,CODIGO_TIPO,"))
            .add(QStringLiteral("SALDO_ATUALIZADO,DOCTO_FISCAL,SALDO_ATUALIZADO_FISCAL)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:PRODUT,:DAT,:SEQUENCI,:TIP,:QUANTIDAD,:CODIGO_TIP,"))
            .add(QStringLiteral(":SALDO_ATUALIZAD,:DOCTO_FISCA,:SALDO_ATUALIZADO_FISCA)"));
        ins.setParam(QStringLiteral("PRODUT"), vProd);
        ins.setParam(QStringLiteral("DAT"), vData);
        ins.setParam(QStringLiteral("SEQUENCI"), seq);
        ins.setParam(QStringLiteral("TIP"), letra1);
        ins.setParam(QStringLiteral("QUANTIDAD"), vQtde);
        ins.setParam(QStringLiteral("CODIGO_TIP"), vcodtipo);
        ins.setParam(QStringLiteral("SALDO_ATUALIZAD"), vSaldoAtualizado);
        ins.setParam(QStringLiteral("DOCTO_FISCA"), QString(QLatin1String("")));
        ins.setParam(QStringLiteral("SALDO_ATUALIZADO_FISCA"), 0.0);
        ins.execSql();
    } catch (const EDatabaseError &e) {
        falha(Conn, kErroFicha, rotina, e);
    }
}

void TauxOtr::Atlz_SaldoCX_FD(const QDate &vData, const QDate &mDt_Ant, double vValor, double mVl_Ant,
                              const QString &mProc, int Conta, int mCta_ant)
{
    Atlz_SaldoCX_FD(dtmBrelvin().ConnBrelvin, vData, mDt_Ant, vValor, mVl_Ant, mProc, Conta, mCta_ant);
}

void TauxOtr::Atlz_SaldoCX_FD(TConnection &conn, const QDate &vData, const QDate &mDt_Ant, double vValor,
                              double mVl_Ant, const QString &mProc, int Conta, int mCta_ant)
{
    const QString rotina = QStringLiteral("Atlz_SaldoCX_FD");
    const bool inclusao = mProc == QLatin1String("INCLUSAO");
    const bool alteracao = mProc == QLatin1String("ALTERACAO");
    const bool exclusao = mProc == QLatin1String("EXCLUSAO");
    // Only these three exact texts are accepted. The test comes before the transaction starts, so
    // a wrong one leaves the caller's work as it was.
    if (!inclusao && !alteracao && !exclusao)
        throw EAValidacException(kErroCaixaAtual + u'"' + rotina + u'"' + kCRLF +
                                 QStringLiteral("Operação não disponível: ") + mProc);

    iniciaTransacao(conn, kErroCaixaNovo, rotina);
    if (inclusao) {
        lancaSaldoCaixa(conn, vData, LadoCaixa::Debito, vValor);
        return;
    }
    // The movement as it was leaves its day before it is booked as it is now, so that an edit that keeps
    // the day, the amount and the account leaves the balance as it was.
    if (mDt_Ant.isValid())
        lancaSaldoCaixa(conn, mDt_Ant, ladoDaConta(conn, mCta_ant), -mVl_Ant);
    // An EXCLUSAO ends with the removal above. Changing 50 to 80 on the same day and account books
    // -50 and then 80, a net 30. When the day or the account changes, each part goes to its own
    // day and side, which a single booking of the difference could not do.
    if (alteracao)
        lancaSaldoCaixa(conn, vData, ladoDaConta(conn, Conta), vValor);
}

void TauxOtr::MovimentaValeTrocoFD(const QString &sOperacao, int ICodCliente, double rValor,
                                   const QString &sLegenda, int iCodOpr, const QString &sParcela)
{
    MovimentaValeTrocoFD(dtmBrelvin().ConnBrelvin, sOperacao, ICodCliente, rValor, sLegenda, iCodOpr, sParcela);
}

// Changes a customer's voucher balance and records the movement in FICHAVALE. Unlike the stock and
// cash routines it starts no transaction and lets database errors through as they are, so the
// caller has to hold the transaction that keeps the two writes together and roll it back on
// failure.
void TauxOtr::MovimentaValeTrocoFD(TConnection &conn, const QString &sOperacao, int ICodCliente, double rValor,
                                   const QString &sLegenda, int iCodOpr, const QString &sParcela)
{
    // The walk-in consumer has no voucher account.
    if (ICodCliente < 2)
        return;
    // Chosen before the database is used, so an unknown operation raises an error with nothing
    // changed.
    QString linha;
    if (sOperacao == QLatin1String("+"))
        linha = QStringLiteral("VALE_TROCO=Coalesce(VALE_TROCO,0)+:VALE_TROC");
    else if (sOperacao == QLatin1String("-"))
        linha = QStringLiteral("VALE_TROCO=Coalesce(VALE_TROCO,0)-:VALE_TROC");
    else if (sOperacao == QLatin1String("A"))
        linha = QStringLiteral("VALE_TROCO=:VALE_TROC");
    else
        throw EAValidacException(QStringLiteral("Operação de Vale Troco inválida: ") + sOperacao);

    // The sign of rValor is dropped and sOperacao alone sets the direction: -5 with "+" adds 5.
    const double movto = money(std::fabs(rValor));
    TQuery q(conn);
    q.add(QStringLiteral("Select VALE_TROCO From ACADCLIE")).add(QStringLiteral("Where CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), ICodCliente);
    q.open();
    // Has to be read before the update below, because the card records the balance from before the
    // movement.
    const double saldo = money(q.isEmpty() ? 0.0 : q.field(QStringLiteral("VALE_TROCO")).asFloat());

    double anterior = saldo;
    double movimento = movto;
    // From a balance of 20, "+" with 5 records 20, 5 and 25 as previous, movement and current,
    // while "-" records 20, -5 and 15.
    double atual = saldo + movto;
    if (sOperacao == QLatin1String("-")) {
        // Negating a zero double gives negative zero, so zero is kept as it is.
        movimento = movto == 0 ? 0.0 : -movto;
        atual = saldo - movto;
    } else if (sOperacao == QLatin1String("A")) {
        anterior = movto;
        atual = movto;
    }

    TQuery upd(conn);
    upd.add(QStringLiteral("Update ACADCLIE Set")).add(linha).add(QStringLiteral("Where CODIGO=:CODIG"));
    upd.setParam(QStringLiteral("VALE_TROC"), movto);
    upd.setParam(QStringLiteral("CODIG"), ICodCliente);
    upd.execSql();

    TQuery ins(conn);
    ins.add(QStringLiteral("Insert Into FICHAVALE"))
        .add(QStringLiteral("(DATA,LEGENDA,CLIENTE,COD_OPERACAO,PARCELA,SALDO_ANTER,SALDO_MOVTO,SALDO_ATUAL,USUARIO)"))
        .add(QStringLiteral("Values"))
        .add(QStringLiteral("(:DAT,:LEGEND,:CLIENT,:COD_OPERACA,:PARCEL,:SALDO_ANTE,:SALDO_MOVT,:SALDO_ATUA,:USUARI)"));
    ins.setParam(QStringLiteral("DAT"), appClock().today());
    ins.setParam(QStringLiteral("LEGEND"), sLegenda);
    ins.setParam(QStringLiteral("CLIENT"), ICodCliente);
    ins.setParam(QStringLiteral("COD_OPERACA"), iCodOpr);
    ins.setParam(QStringLiteral("PARCEL"), sParcela);
    ins.setParam(QStringLiteral("SALDO_ANTE"), anterior);
    ins.setParam(QStringLiteral("SALDO_MOVT"), movimento);
    ins.setParam(QStringLiteral("SALDO_ATUA"), money(atual));
    ins.setParam(QStringLiteral("USUARI"), QString(QLatin1String("")));
    ins.execSql();
}

// Opens the drawer by one of two routes chosen by the printer model: model 1 gets raw bytes
// written to the configured path, the other models go through the fiscal printer driver. It does
// nothing when no register exists, when the drawer's mark starts with "00" or when the model does
// not read as a number above or below zero.
void TauxOtr::AbreGavetaCaixa()
{
    const QString terminal = QStringLiteral("00");
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("SELECT * FROM CAIXA_PDV")).add(QStringLiteral("ORDER BY CODIGO"));
    q.open();
    if (q.isEmpty())
        return;
    // Register 0 is preferred; without it the lowest code is used.
    if (!q.locate(QStringLiteral("CODIGO"), 0))
        q.first();
    const int modelo = numeroInicial(q.field(QStringLiteral("MODELO_IMPRESSORA")).asString());
    const QString gaveta = q.field(QStringLiteral("MARCA_GAVETA")).asString().left(2);
    if (gaveta == QLatin1String("00") || modelo == 0)
        return;

    if (modelo == 1) {
        const QString caminho = q.field(QStringLiteral("CAMINHO_PORTA_GAVETA")).asString();
        QString motivo;
        // The command is followed by a line break. A failed write is shown to the user with the
        // path and the reason and is not thrown, so the operation that asked for the drawer goes
        // on.
        if (!WriteRawToPath(caminho, TValidStr::ComandoAbreGaveta() + QByteArray("\r\n"), &motivo))
            dialogs().error(QStringLiteral("Falha ao Iniciar Impressora/Gaveta ") + u'"' + caminho +
                            QStringLiteral("  Caixa Nr: ") + terminal + QStringLiteral("   ") + u'"' + kCRLF +
                            motivo);
        return;
    }

    TFiscalPrinterSettings s;
    s.modelo = modelo;
    s.porta = q.field(QStringLiteral("PORTA_IMPRESSORA")).asString();
    s.baudRate = q.field(QStringLiteral("BAUD_RATE_ECF")).asInteger();
    s.timeoutSegundos = q.field(QStringLiteral("TIMEOUT")).asInteger();
    s.intervaloAposComando = q.field(QStringLiteral("INTERVALO")).asInteger();
    s.arredondaPorQtd = q.field(QStringLiteral("ARREDONDA_QTDE")).asString() == QLatin1String("T");
    s.gavetaSinalInvertido = q.field(QStringLiteral("GAVETA_SINAL_INVERTIDO")).asString() == QLatin1String("T");
    // The settings are loaded from the register's row on each call and must be in place before
    // activate(), which in turn comes before the drawer command.
    TFiscalPrinter &ecf = fiscalPrinter();
    ecf.configure(s);
    ecf.activate();
    ecf.abreGaveta();
}

void TauxOtr::ConsultaStatusSefaz()
{
    // Hands the public status page to the system's browser. Nothing is read back, so the program
    // itself does not learn whether the service is up.
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("https://www.nfe.fazenda.gov.br/portal/disponibilidade.aspx?versao=0.00&tipoConteudo=Skeuqr8PQBY=")));
}
