#pragma once

// The order lines of one table, tab or delivery, without a window: the checks of an entry and their
// messages, the include of a line with its add-ons and kitchen note, the change of a quantity, the delete,
// the print marks the production tickets are printed from, and the reads of the lines and the total.
//
// The order window and the order pad of the waiters' phones both take orders through it, with plain values.
// Every write runs in one transaction of its own (or in the caller's, when one is open) and finds its rows as
// they were read: a table another workstation closed, or a line it deleted, is answered with the situation
// and the message the user is told, and nothing is written. Database failures raise EDatabaseError.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class TConnection;
class TQuery;

// A note as it is stored: each of its lines followed by CR LF; an empty note is an empty text. A line break
// at the very end makes no extra empty line, so a stored note reads back and stores again unchanged.
QString LinhasDaNota(const QString &texto);
// A stored note as a text box shows it.
QString NotaParaTexto(const QString &armazenada);
// The longest note the order line's column holds, in characters as stored.
inline constexpr int kTamanhoNota = 4000;
// What the user is told when the order line he acts on was deleted meanwhile by another workstation.
QString ItemExcluidoEmOutroTerminal();

// A promotion (FLAG_PROMOCAO "S" with its last day) holds up to and including that day, by the clock.
bool EmPromocao(const QString &flag, const QDate &ultimoDia);

// A product as order entry launches it.
struct TProdutoPedido
{
    int iCodigo = 0;
    QString sNome;
    QString sCodBarra;
    double rSaldo = 0;
    // The price a line takes today: the promotion's up to and including its last day, else the list price.
    double rPreco = 0;
    bool bPromocao = false;
    // Its group is the add-on group: offered with a line, never a line of its own.
    bool bAdicional = false;
};

// An add-on: as offered (its unit price, quantity 0 until chosen) or as stored with a line (the row's total
// and its quantity).
struct TAdicionalPedido
{
    int iCodigo = 0;
    QString sNome;
    double rValor = 0;
    double rQuantidade = 0;
    bool operator==(const TAdicionalPedido &) const = default;
};

// A line to include.
struct TLinhaPedido
{
    int iCodProduto = 0;
    // As typed or weighed; stored rounded to 2 places.
    double rQuantidade = 0;
    // 0: the line is the table's own waiter's (the delivery's own person's).
    int iGarcom = 0;
    // The kitchen note as typed, lines separated by line breaks.
    QString sObs;
    // Those with a quantity above 0 are written, each with its quantity as given.
    QList<TAdicionalPedido> Adicionais;
};

// A stored line as read.
struct TItemPedido
{
    int iSeq = 0;
    int iCodProduto = 0;
    QString sNome;
    double rQuantidade = 0;
    double rValorUnitario = 0;
    double rSubTotal = 0;
    double rValorAdicional = 0;
    double rValorTotal = 0;
    int iGarcom = 0;
    QString sNomeGarcom;
    // As a text box shows it.
    QString sObs;
    // Ticked for the next production print.
    bool bImprimir = false;
};

enum class TSituacaoPedido {
    Ok,
    SemProduto,
    Adicional,
    QuantidadeInvalida,
    GarcomInexistente,
    NotaLonga,
    MesaFechada,
    ItemExcluido,
};

struct TRespostaPedido
{
    TSituacaoPedido eSituacao = TSituacaoPedido::Ok;
    // What the user is told, as a warning; empty when there is nothing to say.
    QString sMensagem;
    // The line included.
    int iSeq = 0;
    bool ok() const { return eSituacao == TSituacaoPedido::Ok; }
};

class TPedido
{
public:
    TPedido(TConnection &conn, int iCodMesa);

    int codMesa() const { return m_mesa; }
    // A delivery has no waiter step and its row is left as it is when a line goes in.
    bool entrega() const;

    // The message of a situation, for this number and product (a note too long is told with its sizes, by
    // the answer that refuses it).
    QString mensagem(TSituacaoPedido situacao, int iCodProduto = 0) const;

    // Finding a product by "CODIGO", "NOME" (the whole name, typed in any case) or "COD_BARRA": the first in
    // code order, or SemProduto; an add-on is found and answered Adicional.
    TRespostaPedido procurarProduto(const QString &campo, const QString &valor,
                                    TProdutoPedido *produto) const;
    // The product as the catalogue has it now; SemProduto when it is gone, Adicional for an add-on.
    TRespostaPedido conferirProduto(int iCodProduto, TProdutoPedido *produto = nullptr) const;
    // A quantity rounds to at least a cent of the unit.
    TRespostaPedido conferirQuantidade(double rQuantidade) const;
    // 0 or less is no waiter; any other code must be registered. Its name goes to *nome.
    TRespostaPedido conferirGarcom(int iCodigo, QString *nome = nullptr) const;

    // Includes the line with its add-ons and note after checking it again, ticks every line of the table for
    // the next production print, and answers the new line's number in iSeq. A table (not a delivery) gets
    // the time, status "E" and the waiter given. Runs again, whole, when another workstation collided with
    // it.
    TRespostaPedido incluir(const TLinhaPedido &linha) const;
    // A new quantity for a stored line.
    TRespostaPedido alterarQuantidade(int iSeq, double rQuantidade) const;
    // Deletes a line with its add-ons. Ok carries "Item Excluido com sucesso".
    TRespostaPedido excluir(int iSeq) const;
    // The kitchen note of a stored line, as a text box shows it; and writing it back.
    QString nota(int iSeq) const;
    TRespostaPedido gravarNota(int iSeq, const QString &texto) const;

    // Ticks (or unticks) every line of the table for the next production print; or one line.
    void marcarTodas(bool marcar) const;
    TRespostaPedido marcarLinha(int iSeq, bool marcar) const;

    // Every add-on of the catalogue in name order, at quantity 0; the add-ons stored with a line.
    QList<TAdicionalPedido> adicionaisOferecidos() const;
    QList<TAdicionalPedido> adicionais(int iSeq) const;

    // The table's lines in the order they were launched, and its total as the database keeps it.
    QList<TItemPedido> linhas() const;
    double total() const;
    // Opens the line list of a table on a query (the window's grid shows the shared one).
    static void abrirLinhas(TQuery &q, int iCodMesa);

    // The quantity a line is stored with.
    static double quantidadeDaLinha(double rQuantidade);

private:
    // One column of one line of the table, in a transaction of its own; a line another workstation deleted
    // answers ItemExcluido. `coluna` is one of this unit's own names, never a caller's text.
    TRespostaPedido atualizarLinha(int iSeq, const QString &coluna, const QVariant &valor) const;

    TConnection &m_conn;
    int m_mesa;
};
