#include "untdtmBrelvin.h"

#include "buscafragmento.h"
#include "dberror.h"

#include <QRegularExpression>


namespace {
TdtmBrelvin *g_instance = nullptr;

const QStringList &clienteBase()
{
    static const QStringList lines = {
        QStringLiteral("SELECT"),
        QStringLiteral("CODIGO,NOME,FANTASIA,ENDERECO,FONE,CGC,CPF,UF,CIDADE,MUNICIPIO_IBGE,CEP,NUMERO,"),
        QStringLiteral("BAIRRO,CIDADE_ASMAT,CIDADE,TIPO_ATIV,FLAG_DELETA,E_MAIL,CONCEITO,TIPO_MENSAGEM_VISUAL"),
        QStringLiteral("FROM ACADCLIE"),
    };
    return lines;
}

const QStringList &produtoBase()
{
    static const QStringList lines = {
        QStringLiteral("SELECT"),
        QStringLiteral("CODIGO,NOME,COD_BARRA,PRECOVENDA_TELA,SALDO_ATU,FLAG_PROMOCAO,PRECO_PROMOCAO,DATA_PROMOCAO,"),
        QStringLiteral("GRUPO"),
        QStringLiteral("FROM ACADPROD"),
    };
    return lines;
}

const QStringList &vendedorBase()
{
    static const QStringList lines = {
        QStringLiteral("SELECT"),
        QStringLiteral("CODIGO,NOME,DESCTO_MAXIMO,TIPO_VENDEDOR"),
        QStringLiteral("FROM ACADVEND"),
    };
    return lines;
}

// The columns a base statement selects: the only names a lookup accepts as its search column.
QStringList selectedColumns(const QStringList &base)
{
    QStringList cols;
    for (int i = 1; i + 1 < base.size(); ++i)
        for (const QString &c : base[i].split(u',', Qt::SkipEmptyParts))
            cols << c.trimmed().toUpper();
    return cols;
}

// The code, the integer key of every searchable table, matches a pattern through its text, which no index
// holds. The codes whose text begins with the digits d are d itself and the ranges d0..d9, d00..d99, and so
// on up to the largest integer: ranges that the key's index reads in order. Empty when the prefix cannot be a
// code's beginning that way (no digits, a leading zero, a sign, too long).
QList<QPair<qint64, qint64>> codeRanges(const QString &prefix)
{
    constexpr qint64 maior = 2147483647;
    QList<QPair<qint64, qint64>> ranges;
    if (prefix.isEmpty() || prefix.size() > 10 || prefix.front() == u'0') return ranges;
    for (const QChar c : prefix)
        if (c < u'0' || c > u'9') return ranges;
    const qint64 digits = prefix.toLongLong();
    for (qint64 scale = 1; digits * scale <= maior; scale *= 10)
        ranges.append({digits * scale, qMin((digits + 1) * scale - 1, maior)});
    return ranges;
}
} // namespace

TdtmBrelvin::TdtmBrelvin()
    : qryMesas(ConnBrelvin), qryAux(ConnBrelvin), qryExec(ConnBrelvin), qryProdutos(ConnBrelvin),
      qryClientes(ConnBrelvin), qryEntregas(ConnBrelvin), qryVendedor(ConnBrelvin), qryMesaItem(ConnBrelvin),
      QryControle(ConnBrelvin), QryRelatorios(ConnBrelvin)
{
    g_instance = this;
    qryProdutos.setDisplayFormat(QStringLiteral("PRECOVENDA_TELA"), QStringLiteral(",##0.00"));
    qryProdutos.setDisplayFormat(QStringLiteral("SALDO_ATU"), QStringLiteral(",##0.000"));
    qryClientes.setDisplayFormat(QStringLiteral("CODIGO"), QStringLiteral("00000"));
    qryVendedor.setDisplayFormat(QStringLiteral("CODIGO"), QStringLiteral("00000"));
    qryVendedor.setDisplayFormat(QStringLiteral("DESCTO_MAXIMO"), QStringLiteral(",##0.000"));
    qryMesaItem.setDisplayFormat(QStringLiteral("COD_PRODUTO"), QStringLiteral("000"));
    qryMesaItem.setDisplayFormat(QStringLiteral("QUANTIDADE"), QStringLiteral(",##0.000"));
    qryMesaItem.setDisplayFormat(QStringLiteral("VLR_UNITARIO"), QStringLiteral(",##0.0000"));
    for (const char *f : {"VLR_TOTAL", "SUB_TOTAL", "VLR_ADICIONAL"})
        qryMesaItem.setDisplayFormat(QString::fromLatin1(f), QStringLiteral(",##0.00"));
    QryRelatorios.add(QStringLiteral("select * from impressoras"));
}

TdtmBrelvin::~TdtmBrelvin()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TdtmBrelvin &dtmBrelvin()
{
    Q_ASSERT_X(g_instance, "dtmBrelvin", "the data module is created before any window");
    return *g_instance;
}

bool hasDtmBrelvin() { return g_instance != nullptr; }

int TdtmBrelvin::BuscaCodigoWatsMesa()
{
    TQuery q(ConnBrelvin);
    q.add(QStringLiteral("SELECT COALESCE(MAX(CODIGO),898)")).add(QStringLiteral("FROM MESA2"));
    q.open();
    const int next = q.field(q.fieldNames().value(0)).asInteger() + 1;
    q.close();
    return next;
}

bool TdtmBrelvin::getByField(TQuery &query, const QStringList &base, const QString &aField,
                             const QVariant &aValue, const QStringList &alsoSearchable)
{
    const QString column = aField.trimmed().toUpper();
    if (!selectedColumns(base).contains(column) && !alsoSearchable.contains(column))
        throw EDatabaseError(QStringLiteral("Campo de pesquisa inválido: %1").arg(aField), 0);
    query.close();
    query.clearSql();
    const QString pattern = aValue.toString();
    if (byFragment(query, base, column, pattern)) return !query.isEmpty();
    for (const QString &line : base)
        query.add(line);
    // Cast, or the engine takes the parameter as the column's own type and cuts a pattern longer than the column
    // ("%" + a whole CNPJ + "%"), which then matches nothing.
    query.add(QStringLiteral("WHERE ") + column + QStringLiteral(" LIKE CAST(:PESQ AS VARCHAR(200))"));
    // The engine walks an index for LIKE only when the pattern is written into the statement; with a parameter
    // it reads the whole table. The same rows, through the index: the literal part before the first wildcard
    // is a STARTING WITH, which the engine does range-scan with a parameter.
    const qsizetype wildcard = pattern.indexOf(QRegularExpression(QStringLiteral("[%_]")));
    const QString prefix = wildcard < 0 ? pattern : pattern.left(wildcard);
    // The LIKE stays: the ranges only narrow the rows it checks to those the key's index finds.
    const QList<QPair<qint64, qint64>> ranges =
        column == QLatin1String("CODIGO") ? codeRanges(prefix) : QList<QPair<qint64, qint64>>{};
    if (!ranges.isEmpty()) {
        QStringList between;
        for (qsizetype i = 0; i < ranges.size(); ++i)
            between << QStringLiteral("CODIGO BETWEEN :DE%1 AND :ATE%1").arg(i);
        query.add(QStringLiteral("AND (") + between.join(QStringLiteral(" OR ")) + u')');
    } else if (!prefix.isEmpty())
        query.add(QStringLiteral("AND ") + column +
                  QStringLiteral(" STARTING WITH CAST(:PREFIXO AS VARCHAR(200))"));
    // A pattern that begins with a wildcard narrows no index. Read whole, every row is read anyway: reading
    // them in storage order and sorting the few that match beats walking the whole index in name order (the
    // engine's own choice), which visits the rows in random order. A list read on demand walks the index all
    // the same: it hands over its first screenful as soon as that many names matched, where the sort must
    // read the whole table and sort every match first. A fragment found in many names, as the first letters
    // typed are, then costs a fraction of the table; one found in a few names costs a whole walk.
    else if (!query.fetchesOnDemand())
        query.add(QStringLiteral("PLAN SORT (") + base.last().section(u' ', 1, 1).trimmed() +
                  QStringLiteral(" NATURAL)"));
    query.add(QStringLiteral("ORDER BY ") + column);
    query.setParam(QStringLiteral("PESQ"), pattern);
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        query.setParam(QStringLiteral("DE%1").arg(i), ranges[i].first);
        query.setParam(QStringLiteral("ATE%1").arg(i), ranges[i].second);
    }
    if (ranges.isEmpty() && !prefix.isEmpty()) query.setParam(QStringLiteral("PREFIXO"), prefix);
    query.open();
    return !query.isEmpty();
}

// "%text%" and "%text": the fragment searches, which no index of the database narrows. The codes of the
// matching rows come in order from the values held in memory; the rows themselves are read a page of codes at
// a time, by a statement that checks the pattern again (a row changed since the search does not show) and
// orders them as the pattern's own statement does, ties by code.
bool TdtmBrelvin::byFragment(TQuery &query, const QStringList &base, const QString &column,
                             const QString &pattern)
{
    if (pattern.size() < 2 || !pattern.startsWith(u'%') || column == QLatin1String("CODIGO")) return false;
    QString text = pattern.mid(1);
    TBuscaFragmento::Forma form = TBuscaFragmento::Forma::Fim;
    if (text.endsWith(u'%')) {
        text.chop(1);
        form = TBuscaFragmento::Forma::Meio;
    }
    if (!m_buscaFragmento) m_buscaFragmento = std::make_unique<TBuscaFragmento>(ConnBrelvin);
    const QString table = base.last().section(u' ', 1, 1).trimmed();
    std::optional<std::vector<int>> found = m_buscaFragmento->busca(table, column, text, form);
    if (!found) return false;

    constexpr int kPerPage = 50;
    QStringList keys;
    for (int i = 0; i < kPerPage; ++i)
        keys << QStringLiteral(":K%1").arg(i);
    QStringList sql = base;
    sql << QStringLiteral("WHERE CODIGO IN (") + keys.join(u',') + u')'
        << QStringLiteral("AND ") + column + QStringLiteral(" LIKE CAST(:PESQ AS VARCHAR(200))")
        << QStringLiteral("ORDER BY ") + column + QStringLiteral(", CODIGO");
    struct Pages
    {
        std::vector<int> codes;
        std::size_t next = 0;
        // Sets the codes of the next page; false when there is none.
        bool set(TQuery &q)
        {
            if (next >= codes.size()) return false;
            for (std::size_t i = 0; i < kPerPage; ++i)
                q.setParam(QStringLiteral("K%1").arg(i),
                           next + i < codes.size() ? QVariant(codes[next + i]) : QVariant());
            next += kPerPage;
            return true;
        }
    };
    auto pages = std::make_shared<Pages>();
    pages->codes = std::move(*found);
    for (const QString &line : sql)
        query.add(line);
    query.setParam(QStringLiteral("PESQ"), pattern);
    if (!pages->set(query))
        for (int i = 0; i < kPerPage; ++i)
            query.setParam(QStringLiteral("K%1").arg(i), QVariant());
    // The first page is read whole, in the connection's read transaction: no transaction of its own to start
    // and end per keystroke. The pages after it come on demand all the same.
    struct ReadMode
    {
        TQuery &query;
        const int rowset = query.rowsetSize();
        ~ReadMode()
        {
            if (rowset > 0) query.setFetchOnDemand(rowset);
        }
    };
    {
        const ReadMode keep{query};
        query.setFetchAll();
        query.open();
    }
    auto page = std::make_shared<TQuery>(ConnBrelvin);
    for (const QString &line : sql)
        page->add(line);
    page->setParam(QStringLiteral("PESQ"), pattern);
    query.setContinuation([pages, page](int) {
        std::vector<QVariantList> rows;
        while (rows.empty() && pages->set(*page)) {
            page->open();
            for (int r = 0; r < page->rowCount(); ++r) {
                QVariantList row;
                for (int c = 0; c < page->columnCount(); ++c)
                    row << page->data(page->index(r, c), Qt::EditRole);
                rows.push_back(std::move(row));
            }
            page->close();
        }
        return rows;
    });
    // A query read whole has every row at open; one read on demand has its first rows, even when every row of
    // the first page changed since the search.
    if (!query.fetchesOnDemand())
        query.recordCount();
    else if (query.isEmpty()) {
        while (query.isEmpty() && query.canFetchMore(QModelIndex()))
            query.fetchMore(QModelIndex());
        query.first();
    }
    return true;
}

bool TdtmBrelvin::GetClienteByField(const QString &aField, const QVariant &aValue)
{
    return getByField(qryClientes, clienteBase(), aField, aValue);
}

bool TdtmBrelvin::GetProdutoByField(const QString &aField, const QVariant &aValue)
{
    // Order entry also searches by reference, a column the result list does not show.
    static const QStringList extra = {QStringLiteral("REFERENCIA")};
    return getByField(qryProdutos, produtoBase(), aField, aValue, extra);
}

bool TdtmBrelvin::GetVendedorByField(const QString &aField, const QVariant &aValue)
{
    return getByField(qryVendedor, vendedorBase(), aField, aValue);
}

QString TdtmBrelvin::SQLcliente() const { return clienteBase().join(u'\n'); }
