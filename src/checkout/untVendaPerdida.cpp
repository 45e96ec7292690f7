/*
 * Finds out whether a sale whose connection broke was recorded, and words the message for the
 * cashier. Apura first settles the lost attachment, then looks for the sale's row, and its result
 * selects the text NaConfirmacao builds. AntesDaConfirmacao needs no such result, since it serves
 * a loss before the commit.
 */
#include "untVendaPerdida.h"

#include "dbconnection.h"
#include "dberror.h"
#include "dbquery.h"

namespace {
const QString kNaoGravada = QStringLiteral("A venda NÃO foi gravada e a conta continua aberta.");
const QString kGraveDeNovo =
    QStringLiteral("Quando a conexão voltar, pressione F6 e F9 para gravar de novo.");
} // namespace

TVendaPerdida::Desfecho TVendaPerdida::Apura(TConnection &conn, qint64 anexoPerdido, const TMarcaVenda &marca)
{
    // Until the server lets the lost attachment go, a commit it has not yet read could still be carried out.
    if (!conn.settleLostCommit(anexoPerdido)) return Desfecho::Incerta;
    try {
        TQuery venda(conn);
        // All four values must match, so another sale bearing the same number is not taken for
        // this one. COUNT answers with a row even when nothing matches, and 0 means not recorded.
        venda.add(QStringLiteral("SELECT COUNT(*) AS N FROM VENDAS"))
            .add(QStringLiteral("WHERE CODIGO=:CODIGO AND LANCTO_CTARECEBER=:LANCTO"))
            .add(QStringLiteral("AND HASHVENDITEM=:HASH AND HR_SAIDA=:HR_SAIDA"));
        venda.setParam(QStringLiteral("CODIGO"), marca.iCodVenda);
        venda.setParam(QStringLiteral("LANCTO"), marca.iCtaReceber);
        venda.setParam(QStringLiteral("HASH"), marca.sHash);
        venda.setParam(QStringLiteral("HR_SAIDA"), marca.sHrSaida);
        venda.open();
        return venda.field(QStringLiteral("N")).asInteger() > 0 ? Desfecho::Gravada : Desfecho::NaoGravada;
    } catch (const EDatabaseError &) {
        // A failed lookup proves nothing, so it must not read as NaoGravada: the cashier would be
        // told to record the sale again.
        return Desfecho::Incerta;
    }
}

QString TVendaPerdida::AntesDaConfirmacao(const QString &falha, const QString &conexao)
{
    QString texto = falha;
    if (conexao != falha) texto += u'\r' + conexao;
    return texto + u'\r' + kNaoGravada + u'\r' + kGraveDeNovo;
}

QString TVendaPerdida::NaConfirmacao(const QString &conexao, Desfecho desfecho, int iCodVenda)
{
    if (desfecho == Desfecho::NaoGravada)
        return conexao +
               QStringLiteral(
                   "\rA conexão caiu ao confirmar a venda e, conferido o banco de dados, a venda NÃO "
                   "foi gravada: a conta continua aberta.\rPressione F6 e F9 para gravar de novo.");
    // arg applies to the literal alone, before the texts are joined, so a percent sign in the
    // connection's text is left as it is. It fills both places of %1.
    return conexao + QStringLiteral(
                         "\rA conexão caiu ao confirmar a venda %1 e não foi possível conferir se ela foi "
                         "gravada.\rAntes de receber de novo, confira no quadro: se a conta não estiver mais "
                         "aberta, a venda %1 foi gravada.")
                         .arg(iCodVenda);
}
