#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TConnection;

// The fragment searches of the long registers ("Meio": the text anywhere in the column, "Fim": at its end),
// answered from the column's values held in memory instead of a LIKE that reads the whole table.
//
// A column is read whole the first time it is searched this way, so a workstation that never does pays
// nothing. From then on each search first asks the database which rows changed since it last asked: the
// triggers of the watched tables mark every row whose searched columns change with the number of the
// transaction that changed it (ALTERACAO_BUSCA), and only those rows are read again. A mark counts once the
// transaction that wrote it is over, so a search keeps reading the marks of every transaction that was not
// over when it last looked, and moves past them when the database says they are.
//
// The rows and their order are those of `COLUNA LIKE '%texto%'` (or '%texto') ORDER BY COLUNA, ties by code,
// on a UTF8 column in its default collation: case and accents count, the order is the characters' code
// points with a shorter text padded with spaces, and trailing spaces are part of the value. A column of any
// other kind is left to the database.
class TBuscaFragmento
{
public:
    enum class Forma { Meio, Fim };

    explicit TBuscaFragmento(TConnection &conn);
    ~TBuscaFragmento();
    TBuscaFragmento(const TBuscaFragmento &) = delete;
    TBuscaFragmento &operator=(const TBuscaFragmento &) = delete;

    // The codes of the rows of `tabela` whose `coluna` holds `texto` as `forma` says, in the order above.
    // Nothing when this search does not answer for them (a column the marks do not watch, a collation whose
    // order it does not know, a database without the marks, a transaction open on the connection, a text with
    // LIKE's wildcards): the caller then asks the database. Throws EDatabaseError.
    std::optional<std::vector<int>> busca(const QString &tabela, const QString &coluna, const QString &texto,
                                          Forma forma);

    // Bytes the columns read so far take.
    std::size_t memoria() const;
    // Rows read again, since the start, because another transaction changed them.
    long long linhasRelidas() const { return m_relidas; }

private:
    struct Coluna;
    Coluna *coluna(const QString &tabela, const QString &campo);
    void carrega(Coluna &c);
    void atualiza(Coluna &c);
    void rele(Coluna &c, const std::vector<int> &codigos);
    long long transacaoMaisAntigaAtiva();

    TConnection &m_conn;
    QString m_banco; // the database the columns were read from
    std::map<std::pair<QString, QString>, std::unique_ptr<Coluna>> m_colunas;
    long long m_relidas = 0;
};
