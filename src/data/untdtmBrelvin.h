#pragma once

#include "dbconnection.h"
#include "dbquery.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

class TBuscaFragmento;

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

    // The values the fragment searches hold in memory; null until the first of them.
    const TBuscaFragmento *buscaFragmento() const { return m_buscaFragmento.get(); }

private:
    bool getByField(TQuery &query, const QStringList &base, const QString &aField, const QVariant &aValue,
                    const QStringList &alsoSearchable = {});
    bool byFragment(TQuery &query, const QStringList &base, const QString &column, const QString &pattern);

    // Made by the first fragment search, which is when it reads the column searched.
    std::unique_ptr<TBuscaFragmento> m_buscaFragmento;
};

// The process-wide instance. Creating a TdtmBrelvin makes it the instance; destroying it clears it.
TdtmBrelvin &dtmBrelvin();
bool hasDtmBrelvin();
