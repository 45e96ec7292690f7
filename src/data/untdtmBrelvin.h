#pragma once

#include "dbconnection.h"
#include "dbquery.h"

#include <QObject>
#include <QString>
#include <QVariant>

// The data module: the one connection of the process and the shared queries that many windows reuse.
// Created before any window and alive until the process ends.
class TdtmBrelvin : public QObject
{
    Q_OBJECT
public:
    TdtmBrelvin();
    ~TdtmBrelvin() override;

    TConnection ConnBrelvin;

    TQuery qryMesas;
    TQuery qryAux;
    TQuery qryExec;
    TQuery qryProdutos;
    TQuery qryClientes;
    TQuery qryEntregas;
    TQuery qryVendedor;
    TQuery qryMesaItem;
    TQuery QryControle;
    TQuery QryRelatorios;

    // Next delivery number: 899 on an empty table, otherwise the highest MESA2.CODIGO + 1.
    int BuscaCodigoWatsMesa();

    // Search-by-column lookups. `aField` must be one of the columns of the base statement (products also take
    // REFERENCIA) (the caller
    // picks it from its own list); anything else is refused before it reaches the SQL text. `aValue` is the
    // LIKE pattern. True when a row was found; the query stays open on its first row either way.
    bool GetClienteByField(const QString &aField, const QVariant &aValue);
    bool GetProdutoByField(const QString &aField, const QVariant &aValue);
    bool GetVendedorByField(const QString &aField, const QVariant &aValue);

    QString SQLcliente() const;

private:
    bool getByField(TQuery &query, const QStringList &base, const QString &aField, const QVariant &aValue,
                    const QStringList &alsoSearchable = {});
};

// The process-wide instance. Creating a TdtmBrelvin makes it the instance; destroying it clears it.
TdtmBrelvin &dtmBrelvin();
bool hasDtmBrelvin();
