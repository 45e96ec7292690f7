/*
 * Keeps the order lines of one table or delivery in the database and reads them back. Adding a
 * line, or changing its quantity or note, first checks the input and then runs through
 * emTransacao() as one unit that may be repeated; a refusal comes back as a TRespostaPedido with
 * its situation and message, while a database error that cannot be retried is thrown. A line is
 * identified by its table and SEQ_PRODUTO, and its add-ons in MESA2_ITEM_ADICIONAL carry the same
 * pair, so both are written and deleted together. Notes are stored with CR LF after every line and
 * read back with plain line feeds.
 */
#include "pedido.h"

#include "Lib.h"
#include "clock.h"
#include "dbconnection.h"
#include "dberror.h"
#include "dbquery.h"
#include "untDados.h"
#include "untMesas.h"

#include <QStringList>
#include <functional>

namespace {

// Counts the first run too: a unit that keeps colliding runs five times, and the fifth refusal is
// thrown.
constexpr int kTentativas = 5;

// Runs one unit of work in one transaction and commits it. Other workstations work on the same table's rows:
// when the engine refuses the unit because one of them held or changed a row (update conflict) or took the
// same line number first, the whole unit runs again and sees their work, a few times before the refusal
// reaches the caller. Inside a transaction somebody else opened nothing is run again.
void emTransacao(TConnection &conn, const std::function<void()> &trabalho)
{
    // Read before the first TTransaction exists, so it tells whether the caller already had a
    // transaction open.
    const bool proprio = !conn.inTransaction();
    for (int tentativa = 1;; ++tentativa) {
        try {
            TTransaction tr(conn);
            // May run several times, so the work has to set its results afresh on each run and
            // must not leave effects outside the database that a rollback cannot undo.
            trabalho();
            tr.commit();
            conn.commitIfOpen();
            return;
        } catch (const EDatabaseError &e) {
            conn.rollbackIfOpen();
            // A nested call, such as marcarTodas() inside incluir(), passes the refusal up at
            // once: its own part cannot be repeated alone, and the outer call runs the whole unit
            // again.
            if (!proprio || tentativa >= kTentativas || !e.podeRepetir()) throw;
        }
    }
}

bool emPromocao(const TQuery &q)
{
    return EmPromocao(q.field(QStringLiteral("FLAG_PROMOCAO")).asString(),
                      q.field(QStringLiteral("DATA_PROMOCAO")).asDate());
}

// The product of the current row of a selection of the catalogue made by produtoBase().
TProdutoPedido produtoDe(const TQuery &q)
{
    TProdutoPedido p;
    p.iCodigo = q.field(QStringLiteral("CODPROD")).asInteger();
    p.sNome = q.field(QStringLiteral("NOMEPROD")).asString();
    p.sCodBarra = q.field(QStringLiteral("COD_BARRA")).asString();
    p.rSaldo = q.field(QStringLiteral("SALDO_ATU")).asFloat();
    // Settled before the price, which is chosen by it. The price therefore depends on the day the
    // row is read, not on the day the product was picked.
    p.bPromocao = emPromocao(q);
    p.rPreco =
        q.field(p.bPromocao ? QStringLiteral("PRECO_PROMOCAO") : QStringLiteral("PRECOVENDA_TELA")).asFloat();
    p.bAdicional = q.field(QStringLiteral("ADICIONAL")).asInteger() == 1;
    return p;
}

// Appends the selection up to its joins and does not open it; the caller adds the WHERE and ORDER
// BY. The left join keeps a product without a group, and its ADICIONAL is 0 because a comparison
// with NULL falls to the ELSE.
void produtoBase(TQuery &q)
{
    q.add(QStringLiteral("SELECT"))
        .add(
            QStringLiteral("P.CODIGO AS CODPROD,P.NOME AS NOMEPROD,P.COD_BARRA,P.PRECOVENDA_TELA,P.SALDO_ATU,"
                           "P.FLAG_PROMOCAO,P.PRECO_PROMOCAO,P.DATA_PROMOCAO,"))
        .add(QStringLiteral("CASE WHEN G.DESCRICAO = 'ADICIONAL' THEN 1 ELSE 0 END AS ADICIONAL"))
        .add(QStringLiteral("FROM ACADPROD P"))
        .add(QStringLiteral("LEFT JOIN ACADGPRD G ON G.CODIGO = P.GRUPO"));
}

// The print mark in MESA_ITEM2.IMPRIMIR. An unmarked line holds an empty text, and linhas() takes
// whatever differs from this value as unmarked.
const QString kSim = QStringLiteral("S");

} // namespace

// The last day is included: a promotion ending today still counts, one that ended yesterday does
// not. An invalid date means no promotion, even with the flag set.
bool EmPromocao(const QString &flag, const QDate &ultimoDia)
{
    return flag == QLatin1String("S") && ultimoDia.isValid() && ultimoDia >= appClock().today();
}

// Brings a note to its stored form, with CR LF after each line, the last one included. "A\nB"
// becomes "A\r\nB\r\n", and so does "A\nB\n", because one final line break ends the last line and
// does not start another. An empty text stays empty.
QString LinhasDaNota(const QString &texto)
{
    if (texto.isEmpty()) return QString();
    QStringList linhas = QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    if (linhas.size() > 1 && linhas.last().isEmpty()) linhas.removeLast();
    QString nota;
    for (const QString &l : linhas)
        nota += l + QStringLiteral("\r\n");
    return nota;
}

// The way back from LinhasDaNota(): "A\r\nB\r\n" becomes "A\nB". One final break is taken off and
// no more, so a blank line at the end of a note survives as "A\n".
QString NotaParaTexto(const QString &armazenada)
{
    QString t = QString(armazenada).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n')) t.chop(1);
    return t;
}

QString ItemExcluidoEmOutroTerminal()
{
    return QStringLiteral("Item já foi excluído em outro terminal.");
}

TPedido::TPedido(TConnection &conn, int iCodMesa) : m_conn(conn), m_mesa(iCodMesa) {}

bool TPedido::entrega() const
{
    return EhEntrega(m_mesa);
}

double TPedido::quantidadeDaLinha(double rQuantidade)
{
    // The checks and the stored value both go through this rounding to two decimals, so the
    // quantity that was accepted is the one that is written.
    return TauxNumero::RoundABNT(rQuantidade, 2, 0.00001);
}

QString TPedido::mensagem(TSituacaoPedido situacao, int iCodProduto) const
{
    switch (situacao) {
    case TSituacaoPedido::Ok:
        return QString();
    case TSituacaoPedido::SemProduto:
        return QStringLiteral("Nenhum Produto Selecionado");
    case TSituacaoPedido::Adicional:
        return QStringLiteral("Produto : ") + QString::number(iCodProduto) +
               QStringLiteral(" Esta como Adicional");
    case TSituacaoPedido::QuantidadeInvalida:
        return QStringLiteral("Quantidade invalida");
    case TSituacaoPedido::GarcomInexistente:
        return QStringLiteral("Graçon / Atendente não cadastrado");
    // The text for this case needs the length of the note, which is not known here; conferirNota()
    // builds it.
    case TSituacaoPedido::NotaLonga:
        return QString();
    case TSituacaoPedido::MesaFechada:
        return NomeMesa(m_mesa) +
               QStringLiteral("\rfoi fechada em outro terminal. O quadro será atualizado.");
    case TSituacaoPedido::ItemExcluido:
        return ItemExcluidoEmOutroTerminal();
    }
    return QString();
}

// ---- Checks

TRespostaPedido TPedido::procurarProduto(const QString &campo, const QString &valor,
                                         TProdutoPedido *produto) const
{
    // Builds the search from one of three known columns, and leaves *produto untouched when
    // nothing is found. An add-on is found but refused, because it can only go with a line and
    // cannot be one.
    TQuery q(m_conn);
    produtoBase(q);
    // The only columns a line's product is found by; the value is always a parameter.
    if (campo == QLatin1String("CODIGO")) {
        // A code of zero or less is answered without asking the database.
        const int codigo = InteiroDigitado(valor);
        if (codigo <= 0) return {TSituacaoPedido::SemProduto, mensagem(TSituacaoPedido::SemProduto)};
        q.add(QStringLiteral("WHERE P.CODIGO=:VALOR"));
        q.setParam(QStringLiteral("VALOR"), codigo);
    } else if (campo == QLatin1String("NOME")) {
        // Names are kept in upper case, as the live search looks for them; so the name's index serves.
        q.add(QStringLiteral("WHERE P.NOME=:VALOR"));
        q.setParam(QStringLiteral("VALOR"), valor.trimmed().toUpper());
    } else if (campo == QLatin1String("COD_BARRA")) {
        q.add(QStringLiteral("WHERE P.COD_BARRA=:VALOR"));
        q.setParam(QStringLiteral("VALOR"), valor.trimmed());
    } else {
        // An unknown column ends here, so the text of `campo` does not get into the SQL.
        return {TSituacaoPedido::SemProduto, mensagem(TSituacaoPedido::SemProduto)};
    }
    // When several products share a name or a bar code, the one with the lowest code is taken, the
    // same one each time.
    q.add(QStringLiteral("ORDER BY P.CODIGO"));
    q.open();
    if (q.isEmpty()) return {TSituacaoPedido::SemProduto, mensagem(TSituacaoPedido::SemProduto)};
    const TProdutoPedido p = produtoDe(q);
    // Filled before the add-on check, so the caller gets the product's data even with that
    // refusal.
    if (produto) *produto = p;
    if (p.bAdicional) return {TSituacaoPedido::Adicional, mensagem(TSituacaoPedido::Adicional, p.iCodigo)};
    return {};
}

TRespostaPedido TPedido::conferirProduto(int iCodProduto, TProdutoPedido *produto) const
{
    if (iCodProduto <= 0) return {TSituacaoPedido::SemProduto, mensagem(TSituacaoPedido::SemProduto)};
    return procurarProduto(QStringLiteral("CODIGO"), QString::number(iCodProduto), produto);
}

TRespostaPedido TPedido::conferirQuantidade(double rQuantidade) const
{
    // Checked after rounding: 0.004 is above zero but would be stored as 0, so it is refused.
    if (quantidadeDaLinha(rQuantidade) <= 0)
        return {TSituacaoPedido::QuantidadeInvalida, mensagem(TSituacaoPedido::QuantidadeInvalida)};
    return {};
}

TRespostaPedido TPedido::conferirGarcom(int iCodigo, QString *nome) const
{
    // No waiter is a valid answer here, and `nome` keeps what it held; incluir() then takes the
    // waiter from the table's row.
    if (iCodigo <= 0) return {};
    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO,NOME,DESCTO_MAXIMO"))
        .add(QStringLiteral("FROM ACADVEND"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    q.setParam(QStringLiteral("CODIG"), iCodigo);
    q.open();
    if (q.isEmpty())
        return {TSituacaoPedido::GarcomInexistente, mensagem(TSituacaoPedido::GarcomInexistente)};
    if (nome) *nome = q.field(QStringLiteral("NOME")).asString();
    return {};
}

namespace {

// The note of a line, or why it cannot be stored.
TRespostaPedido conferirNota(const QString &nota)
{
    // The column counts characters, and every line of the note takes a CR LF there.
    const qsizetype tamanho = nota.toUcs4().size();
    // Counting in UCS-4 makes an emoji one character, where QString::size() would count its two
    // UTF-16 units. A note of exactly kTamanhoNota passes.
    if (tamanho <= kTamanhoNota) return {};
    return {TSituacaoPedido::NotaLonga,
            QStringLiteral("Observação muito longa: %1 caracteres, o máximo é %2 (cada quebra de "
                           "linha conta como 2). Encurte o texto para gravar.")
                .arg(tamanho)
                .arg(kTamanhoNota)};
}

} // namespace

// ---- Include

TRespostaPedido TPedido::incluir(const TLinhaPedido &linha) const
{
    // Quantity, waiter and note are checked before the transaction starts, so a refusal of these
    // holds no row that other workstations need. What may change under the entry, the product and
    // the table, is checked inside it.
    TRespostaPedido r = conferirQuantidade(linha.rQuantidade);
    if (!r.ok()) return r;
    if (!entrega()) {
        r = conferirGarcom(linha.iGarcom);
        if (!r.ok()) return r;
    }
    // Kitchen notes are upper case.
    const QString nota = LinhasDaNota(linha.sObs.toUpper());
    r = conferirNota(nota);
    if (!r.ok()) return r;
    const double quantidade = quantidadeDaLinha(linha.rQuantidade);

    emTransacao(m_conn, [&] {
        // A repeated run must not inherit the answer of the one that was rolled back.
        r = {};
        // The product as the catalogue has it now: the back office may have put it into the add-on group
        // since it was chosen.
        TProdutoPedido produto;
        r = conferirProduto(linha.iCodProduto, &produto);
        // Leaving the unit here still commits, which is harmless to the data because nothing has
        // been written yet.
        if (!r.ok()) return;

        TQuery q(m_conn);
        q.add(QStringLiteral("SELECT MAX(SEQ_PRODUTO) As SEQ_PRODUTO"))
            .add(QStringLiteral("From MESA_ITEM2 WHERE CODIGO_MESA=:CODIGO_MESA"));
        q.setParam(QStringLiteral("CODIGO_MESA"), m_mesa);
        q.open();
        const int seq = q.field(QStringLiteral("SEQ_PRODUTO")).asInteger() + 1;

        // The line goes only onto a table that is still open: its row is claimed in this transaction, so that
        // a sale or a transfer of another workstation either waits for this line or has taken the row away.
        int garcom = linha.iGarcom;
        // The query object is reused, and add() appends to the text it holds, so the old statement
        // goes first.
        q.clearSql();
        if (entrega()) {
            // A delivery keeps its row as it is.
            q.add(QStringLiteral("UPDATE MESA2 SET HORA_ULTIMO=HORA_ULTIMO"))
                .add(QStringLiteral("WHERE CODIGO=:CODIG"));
        } else if (garcom > 0) {
            q.add(QStringLiteral("Update MESA2 Set"))
                .add(QStringLiteral("HORA_ULTIMO=:HORA_ULTIM,GARCOM=:GARCO,STATUS=:STATUS"))
                .add(QStringLiteral("Where CODIGO=:CODIG"));
            q.setParam(QStringLiteral("GARCO"), garcom);
        } else {
            // No waiter given: the table keeps the one it has, whose commission it is.
            q.add(QStringLiteral("Update MESA2 Set"))
                .add(QStringLiteral("HORA_ULTIMO=:HORA_ULTIM,STATUS=:STATUS"))
                .add(QStringLiteral("Where CODIGO=:CODIG"));
        }
        // The delivery's statement has neither of these parameters; they are bound just for the
        // two statements that name them.
        if (!entrega()) {
            q.setParam(QStringLiteral("HORA_ULTIM"), appClock().now());
            q.setParam(QStringLiteral("STATUS"), QStringLiteral("E"));
        }
        q.setParam(QStringLiteral("CODIG"), m_mesa);
        // No row updated means the table's row is gone, so the line has nowhere to go. Nothing was
        // changed, and the commit that follows stores nothing.
        if (q.execSql() == 0) {
            r = {TSituacaoPedido::MesaFechada, mensagem(TSituacaoPedido::MesaFechada)};
            return;
        }

        // A line ordered without a waiter is the table's waiter's, or the delivery person's, as the row holds
        // now: counts by seller and commissions read the lines.
        if (garcom <= 0) {
            // Read after the update above has claimed the row, so another workstation cannot
            // change the waiter between this read and the commit.
            q.clearSql();
            q.add(QStringLiteral("SELECT GARCOM FROM MESA2")).add(QStringLiteral("WHERE CODIGO=:CODIG"));
            q.setParam(QStringLiteral("CODIG"), m_mesa);
            q.open();
            garcom = q.field(QStringLiteral("GARCOM")).asInteger();
        }

        q.clearSql();
        q.add(QStringLiteral("INSERT INTO MESA_ITEM2"))
            .add(QStringLiteral("(CODIGO_MESA,SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,NOME,"))
            .add(QStringLiteral("GARCOM,OBSERVACAO,IMPRIMIR)"))
            .add(QStringLiteral("Values"))
            .add(QStringLiteral("(:CODIGO_MESA,:SEQ_PRODUTO,:COD_PRODUTO,:QUANTIDADE,:VLR_UNITARIO,:NOM,"))
            .add(QStringLiteral(":GARCOM,:OBSERVACAO,:IMPRIMI)"));
        q.setParam(QStringLiteral("CODIGO_MESA"), m_mesa);
        q.setParam(QStringLiteral("SEQ_PRODUTO"), seq);
        // Code, price and name come from the product just read in this transaction, not from what
        // the entry showed. They are copied into the line, so a later price change in the
        // catalogue leaves the stored unit price as it was.
        q.setParam(QStringLiteral("COD_PRODUTO"), produto.iCodigo);
        q.setParam(QStringLiteral("QUANTIDADE"), quantidade);
        q.setParam(QStringLiteral("VLR_UNITARIO"), produto.rPreco);
        q.setParam(QStringLiteral("NOM"), produto.sNome);
        q.setParam(QStringLiteral("GARCOM"), garcom);
        q.setParam(QStringLiteral("OBSERVACAO"), nota);
        // Inserted unmarked; marcarTodas() below marks it together with the table's other lines.
        q.setParam(QStringLiteral("IMPRIMI"), QStringLiteral(""));
        q.execSql();

        q.clearSql();
        q.add(QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL"))
            .add(QStringLiteral("(COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,VLR_UNITARIO)"))
            .add(QStringLiteral("VALUES"))
            .add(QStringLiteral("(:COD_MESA,:SEQ_PROD,:COD_PROD_ADICIONAL,:QUANTIDADE,:VLR_UNITARIO)"));
        // The statement is written once and run again with new parameters for each add-on. The
        // list may hold add-ons that were offered but not chosen: adicionaisOferecidos() gives
        // them quantity 0, and they are skipped.
        for (const TAdicionalPedido &a : linha.Adicionais) {
            if (a.rQuantidade <= 0) continue;
            q.setParam(QStringLiteral("COD_MESA"), m_mesa);
            q.setParam(QStringLiteral("SEQ_PROD"), seq);
            q.setParam(QStringLiteral("COD_PROD_ADICIONAL"), a.iCodigo);
            q.setParam(QStringLiteral("QUANTIDADE"), a.rQuantidade);
            q.setParam(QStringLiteral("VLR_UNITARIO"), a.rValor);
            q.execSql();
        }

        // Every line of the table goes to the next print with the new one. Done with the line, not after it:
        // a collision here would otherwise leave a stored line that the entry still offers to launch.
        marcarTodas(true);
        // Set at the end of the unit, so a refused line does not report a number.
        r.iSeq = seq;
    });
    return r;
}

// ---- Change, delete, note

TRespostaPedido TPedido::alterarQuantidade(int iSeq, double rQuantidade) const
{
    TRespostaPedido r = conferirQuantidade(rQuantidade);
    if (!r.ok()) return r;
    return atualizarLinha(iSeq, QStringLiteral("QUANTIDADE"), quantidadeDaLinha(rQuantidade));
}

// Changes one column of one line. `coluna` is joined to the SQL as it stands, since a column name
// cannot be a parameter: it must be a name fixed in the code, as the callers here pass, and not
// typed text. The value itself goes as a parameter.
TRespostaPedido TPedido::atualizarLinha(int iSeq, const QString &coluna, const QVariant &valor) const
{
    TRespostaPedido r;
    emTransacao(m_conn, [&] {
        TQuery q(m_conn);
        q.add(QStringLiteral("UPDATE MESA_ITEM2 SET"))
            .add(coluna + QStringLiteral("=:VALOR"))
            .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MESA AND SEQ_PRODUTO=:SEQ_PRODUTO"));
        q.setParam(QStringLiteral("VALOR"), valor);
        q.setParam(QStringLiteral("CODIGO_MESA"), m_mesa);
        q.setParam(QStringLiteral("SEQ_PRODUTO"), iSeq);
        // No row updated is read as a line that another workstation deleted. Assigned in both
        // cases, so a repeated run replaces the earlier answer.
        r = q.execSql() > 0
                ? TRespostaPedido{}
                : TRespostaPedido{TSituacaoPedido::ItemExcluido, mensagem(TSituacaoPedido::ItemExcluido)};
    });
    // The answer names the line in both outcomes, so the caller knows which one is gone.
    r.iSeq = iSeq;
    return r;
}

TRespostaPedido TPedido::excluir(int iSeq) const
{
    bool excluiu = false;
    // The line and its add-ons go together or not at all; a line another workstation took away first is not
    // this one's to report as deleted.
    emTransacao(m_conn, [&] {
        TQuery q(m_conn);
        q.add(QStringLiteral("DELETE FROM MESA_ITEM2"))
            .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES AND SEQ_PRODUTO=:SEQ_PRODUT"));
        q.setParam(QStringLiteral("CODIGO_MES"), m_mesa);
        q.setParam(QStringLiteral("SEQ_PRODUT"), iSeq);
        // The line goes first because its count decides: with no row deleted, the add-ons are left
        // alone and the answer is ItemExcluido.
        excluiu = q.execSql() > 0;
        if (!excluiu) return;
        q.clearSql();
        q.add(QStringLiteral("DELETE FROM MESA2_ITEM_ADICIONAL"))
            .add(QStringLiteral("WHERE COD_MESA=:COD_MESA AND SEQ_PROD=:SEQ_PROD"));
        q.setParam(QStringLiteral("COD_MESA"), m_mesa);
        q.setParam(QStringLiteral("SEQ_PROD"), iSeq);
        q.execSql();
    });
    if (!excluiu) return {TSituacaoPedido::ItemExcluido, mensagem(TSituacaoPedido::ItemExcluido), iSeq};
    return {TSituacaoPedido::Ok, QStringLiteral("Item Excluido com sucesso"), iSeq};
}

QString TPedido::nota(int iSeq) const
{
    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("CODIGO_MESA,SEQ_PRODUTO,OBSERVACAO"))
        .add(QStringLiteral("FROM MESA_ITEM2"))
        .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MESA AND SEQ_PRODUTO=:SEQ_PRODUTO"));
    q.setParam(QStringLiteral("CODIGO_MESA"), m_mesa);
    q.setParam(QStringLiteral("SEQ_PRODUTO"), iSeq);
    q.open();
    return NotaParaTexto(q.field(QStringLiteral("OBSERVACAO")).asString());
}

TRespostaPedido TPedido::gravarNota(int iSeq, const QString &texto) const
{
    // An empty text passes the length check and clears the note. The letters keep their case here,
    // while incluir() turns its note to upper case.
    const QString nota = LinhasDaNota(texto);
    TRespostaPedido r = conferirNota(nota);
    if (!r.ok()) return r;
    return atualizarLinha(iSeq, QStringLiteral("OBSERVACAO"), nota);
}

// ---- Marks

void TPedido::marcarTodas(bool marcar) const
{
    // One update covers the whole table, and a table without lines is no error. Called from
    // incluir(), it works within that transaction, so the marks are undone if the line is.
    emTransacao(m_conn, [&] {
        TQuery q(m_conn);
        q.add(QStringLiteral("UPDATE MESA_ITEM2 SET"))
            .add(QStringLiteral("IMPRIMIR=:IMPRIMIR"))
            .add(QStringLiteral("WHERE CODIGO_MESA=:CODIGO_MES"));
        q.setParam(QStringLiteral("IMPRIMIR"), marcar ? kSim : QStringLiteral(""));
        q.setParam(QStringLiteral("CODIGO_MES"), m_mesa);
        q.execSql();
    });
}

TRespostaPedido TPedido::marcarLinha(int iSeq, bool marcar) const
{
    return atualizarLinha(iSeq, QStringLiteral("IMPRIMIR"), marcar ? kSim : QStringLiteral(""));
}

// ---- Reads

QList<TAdicionalPedido> TPedido::adicionaisOferecidos() const
{
    // Uses the same group description that produtoBase() tests, so a product offered here is one
    // that procurarProduto() refuses as a line. The quantity starts at 0, for the entry to fill
    // in.
    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral(
            "P.CODIGO AS CODPRODUTO, P.NOME AS NOMEADICIONAL,P.PRECOVENDA_TELA AS VALORADICIONAL,"
            "P.GRUPO,"))
        .add(QStringLiteral("G.CODIGO,G.DESCRICAO"))
        .add(QStringLiteral("FROM ACADPROD P"))
        .add(QStringLiteral("INNER JOIN ACADGPRD G ON G.CODIGO = P.GRUPO"))
        .add(QStringLiteral("WHERE G.DESCRICAO=:DESCRICA"))
        .add(QStringLiteral("ORDER BY P.NOME"));
    q.setParam(QStringLiteral("DESCRICA"), QStringLiteral("ADICIONAL"));
    q.open();
    QList<TAdicionalPedido> lista;
    for (q.first(); !q.eof(); q.next())
        lista.append({q.field(QStringLiteral("CODPRODUTO")).asInteger(),
                      q.field(QStringLiteral("NOMEADICIONAL")).asString(),
                      q.field(QStringLiteral("VALORADICIONAL")).asFloat(), 0.0});
    return lista;
}

QList<TAdicionalPedido> TPedido::adicionais(int iSeq) const
{
    // The inner joins leave out an add-on whose product is no longer in the catalogue, and give an
    // empty list when the table's row is gone.
    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("P.COD_MESA,P.COD_PROD_ADICIONAL,P.VLR_TOTAL,P.QUANTIDADE,"))
        .add(QStringLiteral("C.NOME AS NOMEADICIONAL,"))
        .add(QStringLiteral("M.CODIGO"))
        .add(QStringLiteral("FROM MESA2_ITEM_ADICIONAL P"))
        .add(QStringLiteral("INNER JOIN MESA2 M ON M.CODIGO = P.COD_MESA"))
        .add(QStringLiteral("INNER JOIN ACADPROD C ON C.CODIGO = P.COD_PROD_ADICIONAL"))
        .add(QStringLiteral("WHERE P.COD_MESA=:COD_MESA AND P.SEQ_PROD=:SEQ_PROD"));
    q.setParam(QStringLiteral("COD_MESA"), m_mesa);
    q.setParam(QStringLiteral("SEQ_PROD"), iSeq);
    q.open();
    QList<TAdicionalPedido> lista;
    // The third value is the add-on's VLR_TOTAL here, whereas adicionaisOferecidos() puts the unit
    // price in the same place. A list from here must not be given to incluir(), which stores that
    // value as VLR_UNITARIO.
    for (q.first(); !q.eof(); q.next())
        lista.append({q.field(QStringLiteral("COD_PROD_ADICIONAL")).asInteger(),
                      q.field(QStringLiteral("NOMEADICIONAL")).asString(),
                      q.field(QStringLiteral("VLR_TOTAL")).asFloat(),
                      q.field(QStringLiteral("QUANTIDADE")).asFloat()});
    return lista;
}

void TPedido::abrirLinhas(TQuery &q, int iCodMesa)
{
    // The query belongs to the caller and is left open on the result, so it can be reopened or
    // shown directly. The left joins keep a line whose product or waiter is missing from its
    // register.
    q.clearSql();
    q.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("I.*,"))
        .add(QStringLiteral("P.NOME AS NOMEPROD,"))
        .add(QStringLiteral("V.NOME AS NOME_GARCON"))
        .add(QStringLiteral("FROM MESA_ITEM2 I"))
        .add(QStringLiteral("LEFT JOIN ACADPROD P ON P.CODIGO=I.COD_PRODUTO"))
        .add(QStringLiteral("LEFT JOIN ACADVEND V ON V.CODIGO=I.GARCOM"))
        .add(QStringLiteral("WHERE I.CODIGO_MESA=:CODIGO_MES"))
        // Lines in the order they were launched, so that "the last line" is the newest one.
        .add(QStringLiteral("ORDER BY CODIGO_MESA, SEQ_PRODUTO"));
    q.setParam(QStringLiteral("CODIGO_MES"), iCodMesa);
    q.open();
}

QList<TItemPedido> TPedido::linhas() const
{
    TQuery q(m_conn);
    abrirLinhas(q, m_mesa);
    QList<TItemPedido> lista;
    for (q.first(); !q.eof(); q.next()) {
        TItemPedido i;
        i.iSeq = q.field(QStringLiteral("SEQ_PRODUTO")).asInteger();
        i.iCodProduto = q.field(QStringLiteral("COD_PRODUTO")).asInteger();
        // This is the catalogue's present name, not the copy stored in the line, so a renamed
        // product shows its new name.
        i.sNome = q.field(QStringLiteral("NOMEPROD")).asString();
        i.rQuantidade = q.field(QStringLiteral("QUANTIDADE")).asFloat();
        i.rValorUnitario = q.field(QStringLiteral("VLR_UNITARIO")).asFloat();
        // The amounts are read as the row holds them and are not worked out again from quantity
        // and price.
        i.rSubTotal = q.field(QStringLiteral("SUB_TOTAL")).asFloat();
        i.rValorAdicional = q.field(QStringLiteral("VLR_ADICIONAL")).asFloat();
        i.rValorTotal = q.field(QStringLiteral("VLR_TOTAL")).asFloat();
        i.iGarcom = q.field(QStringLiteral("GARCOM")).asInteger();
        i.sNomeGarcom = q.field(QStringLiteral("NOME_GARCON")).asString();
        i.sObs = NotaParaTexto(q.field(QStringLiteral("OBSERVACAO")).asString());
        i.bImprimir = q.field(QStringLiteral("IMPRIMIR")).asString() == kSim;
        lista.append(i);
    }
    return lista;
}

double TPedido::total() const
{
    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT * FROM MESA2")).add(QStringLiteral("WHERE CODIGO=:CODIGO"));
    q.setParam(QStringLiteral("CODIGO"), m_mesa);
    q.open();
    // The sum is of MESA2 rows, not of lines: a table whose row is gone gives 0.
    double soma = 0;
    for (q.first(); !q.eof(); q.next())
        soma += q.field(QStringLiteral("VLR_TOTAL")).asFloat();
    return soma;
}
