#pragma once

#include <QDateTime>
#include <QString>

// Open tables, tabs and deliveries as the tests set them up: MESA2 rows, their order lines and add-ons,
// written on the test database's connection (TestDb::exec). The triggers keep the totals.
namespace TableRows {

// A moment as the statements of the tests write it.
QString ts(const QDateTime &momento);
void mesa(int codigo, const QString &status, int garcom, int cliente, const QString &observacao,
          const QDateTime &inicio, const QDateTime &ultimo);
// An order line, named `nome` ("P" and the product when empty); a null `observacao` or `imprimir` stays
// NULL.
void item(int codMesa, int seq, int produto, double qtd, double unitario, int garcom = 1,
          const QString &nome = QString(), const QString &observacao = QString(),
          const QString &imprimir = QString());
void adicional(int codMesa, int seq, int produto, double qtd, double unitario);

} // namespace TableRows
