/*
 * Formats the codes of tables, tabs and deliveries, reads typed numbers, and deletes one such
 * record with its dependent rows through a query the caller supplies.
 */
#include "untMesas.h"

#include "dbquery.h"
#include "formatfloat.h"
#include "untDados.h"

void ApagarMesa(TQuery &query, int codigo)
{
    static const std::pair<const char *, const char *> apagar[] = {
        {"DELETE FROM MESA2", "WHERE CODIGO=:CODIGO"},
        {"DELETE FROM MESA_ITEM2", "WHERE CODIGO_MESA=:CODIGO_MESA"},
        {"DELETE FROM MESA2_ITEM_ADICIONAL", "WHERE COD_MESA=:COD_MESA"},
    };
    for (const auto &[linha1, linha2] : apagar) {
        query.close();
        query.clearSql();
        query.add(QString::fromLatin1(linha1)).add(QString::fromLatin1(linha2));
        // The parameter name is the text after the colon, so an entry holds exactly one: "WHERE
        // COD_MESA=:COD_MESA" gives COD_MESA.
        query.setParam(QString::fromLatin1(linha2).section(u':', 1), codigo);
        query.execSql();
    }
}

QString NumeroMesa(int codigo)
{
    return FormatFloat(QStringLiteral("000"), codigo);
}

QString NomeMesa(int codigo)
{
    return (EhEntrega(codigo) ? QStringLiteral("Entrega: ") : QStringLiteral("Mesa/Comanda: ")) +
           NumeroMesa(codigo);
}

int InteiroDigitado(const QString &texto)
{
    bool ok = false;
    const int n = texto.trimmed().toInt(&ok);
    return ok ? n : 0;
}
