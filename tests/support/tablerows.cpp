/*
 * Builds INSERT statements as text and runs them through TestDb::exec, so the rows land in
 * whatever database the module's connection has open. TestDb::openFresh has to come first.
 */
#include "tablerows.h"

#include "testdb.h"

namespace {
// A null string becomes the bare word NULL, while an empty one becomes '', so a test can ask for
// either.
QString textoOuNull(const QString &texto)
{
    return texto.isNull() ? QStringLiteral("NULL") : u'\'' + texto + u'\'';
}
} // namespace

namespace TableRows {

QString ts(const QDateTime &momento)
{
    return momento.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void mesa(int codigo, const QString &status, int garcom, int cliente, const QString &observacao,
          const QDateTime &inicio, const QDateTime &ultimo)
{
    // Each arg call fills the lowest placeholders still left, so the calls follow the numbering:
    // observacao is %5 and status %6, the reverse of the parameters.
    TestDb::exec(
        QStringLiteral("INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,OBSERVACAO,STATUS,CLIENTE) "
                       "VALUES (%1,'%2','%3',%4,'%5','%6',%7)")
            .arg(codigo)
            .arg(ts(inicio), ts(ultimo))
            .arg(garcom)
            .arg(observacao, status)
            .arg(cliente));
}

void item(int codMesa, int seq, int produto, double qtd, double unitario, int garcom, const QString &nome,
          const QString &observacao, const QString &imprimir)
{
    // With product 7 and no name the line is called P7. Doubles are written with a decimal point
    // whatever the locale, so 2.5 stays one SQL value.
    TestDb::exec(
        QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA,SEQ_PRODUTO,COD_PRODUTO,QUANTIDADE,VLR_UNITARIO,"
                       "NOME,GARCOM,OBSERVACAO,IMPRIMIR) VALUES (%1,%2,%3,%4,%5,'%6',%7,%8,%9)")
            .arg(codMesa)
            .arg(seq)
            .arg(produto)
            .arg(qtd)
            .arg(unitario)
            .arg(nome.isEmpty() ? QStringLiteral("P%1").arg(produto) : nome)
            .arg(garcom)
            .arg(textoOuNull(observacao), textoOuNull(imprimir)));
}

void adicional(int codMesa, int seq, int produto, double qtd, double unitario)
{
    TestDb::exec(
        QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA,SEQ_PROD,COD_PROD_ADICIONAL,QUANTIDADE,"
                       "VLR_UNITARIO) VALUES (%1,%2,%3,%4,%5)")
            .arg(codMesa)
            .arg(seq)
            .arg(produto)
            .arg(qtd)
            .arg(unitario));
}

} // namespace TableRows
