#include "buscafragmento.h"

#include "dbconnection.h"
#include "dbquery.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace {

// The columns the triggers of ALTERACAO_BUSCA watch: a column they do not watch would go stale here.
bool vigiada(const QString &tabela, const QString &campo)
{
    static const std::set<std::pair<QString, QString>> colunas = {
        {QStringLiteral("ACADPROD"), QStringLiteral("NOME")},
        {QStringLiteral("ACADPROD"), QStringLiteral("COD_BARRA")},
        {QStringLiteral("ACADPROD"), QStringLiteral("REFERENCIA")},
        {QStringLiteral("ACADCLIE"), QStringLiteral("NOME")},
        {QStringLiteral("ACADCLIE"), QStringLiteral("FANTASIA")},
        {QStringLiteral("ACADCLIE"), QStringLiteral("FONE")},
        {QStringLiteral("ACADCLIE"), QStringLiteral("CGC")},
        {QStringLiteral("ACADCLIE"), QStringLiteral("CPF")},
        {QStringLiteral("ACADVEND"), QStringLiteral("NOME")},
    };
    return colunas.count({tabela, campo}) > 0;
}

// Rows read again per statement; a fixed number of keys keeps it one prepared statement.
constexpr int kChavesPorLeitura = 50;
// Beyond this many changed rows at once (an import in the back office) reading the column whole is faster.
constexpr std::size_t kMaximoRelidas = 2000;
// Milliseconds between two questions for the oldest transaction still running.
constexpr qint64 kIntervaloPergunta = 1000;

// The order of the column's collation: the bytes of UTF-8 compare as the code points do, and the shorter text
// is compared as if padded with spaces, so "AB\t" comes before "AB", which equals "AB ".
int comparaTextos(const char *a, std::size_t na, const char *b, std::size_t nb)
{
    const std::size_t n = std::min(na, nb);
    if (const int r = std::memcmp(a, b, n)) return r;
    const char *resto = na > nb ? a + n : b + n;
    const std::size_t tam = (na > nb ? na : nb) - n;
    for (std::size_t i = 0; i < tam; ++i) {
        const auto c = static_cast<unsigned char>(resto[i]);
        if (c != ' ') return (c < ' ' ? -1 : 1) * (na > nb ? 1 : -1);
    }
    return 0;
}

QString chaves()
{
    QStringList k;
    for (int i = 0; i < kChavesPorLeitura; ++i)
        k << QStringLiteral(":K%1").arg(i);
    return k.join(u',');
}

} // namespace

struct TBuscaFragmento::Coluna
{
    struct Entrada
    {
        int codigo;
        std::uint32_t pos;
        std::uint32_t tam;
    };

    QString tabela;
    QString campo;
    bool carregada = false;
    bool utilizavel = false;
    std::string textos;           // the values one after another; a changed value is appended
    std::size_t usados = 0;       // bytes of `textos` that entries still refer to
    std::vector<Entrada> ordem;   // in the order of the search's result
    std::vector<Entrada> codigos; // by code
    long long desde = 0;          // the marks of transactions from this number on are read at each search
    std::set<std::pair<int, long long>> lidas; // marks (code, transaction) from `desde` on already read
    bool avancar = false;                       // marks were left from `desde` on: ask whether it may move
    QElapsedTimer perguntou;                    // since the database was last asked how far it may move

    const char *texto(const Entrada &e) const { return textos.data() + e.pos; }
    bool antes(const Entrada &a, const Entrada &b) const
    {
        const int r = comparaTextos(texto(a), a.tam, texto(b), b.tam);
        return r != 0 ? r < 0 : a.codigo < b.codigo;
    }

    void limpa()
    {
        textos.clear();
        usados = 0;
        ordem.clear();
        codigos.clear();
        lidas.clear();
        avancar = false;
    }

    Entrada guarda(int codigo, const QByteArray &valor)
    {
        Entrada e{codigo, static_cast<std::uint32_t>(textos.size()), static_cast<std::uint32_t>(valor.size())};
        textos.append(valor.constData(), static_cast<std::size_t>(valor.size()));
        usados += e.tam;
        return e;
    }

    void remove(int codigo)
    {
        const auto porCodigo = [](const Entrada &e, int c) { return e.codigo < c; };
        const auto it = std::lower_bound(codigos.begin(), codigos.end(), codigo, porCodigo);
        if (it == codigos.end() || it->codigo != codigo) return;
        const Entrada e = *it;
        codigos.erase(it);
        const auto na = std::lower_bound(ordem.begin(), ordem.end(), e,
                                         [this](const Entrada &a, const Entrada &b) { return antes(a, b); });
        if (na != ordem.end() && na->codigo == codigo) ordem.erase(na);
        usados -= e.tam;
    }

    void insere(int codigo, const QByteArray &valor)
    {
        const Entrada e = guarda(codigo, valor);
        ordem.insert(std::upper_bound(ordem.begin(), ordem.end(), e,
                                      [this](const Entrada &a, const Entrada &b) { return antes(a, b); }),
                     e);
        codigos.insert(std::upper_bound(codigos.begin(), codigos.end(), e,
                                        [](const Entrada &a, const Entrada &b) { return a.codigo < b.codigo; }),
                       e);
    }

    // Values changed many times leave their old bytes behind: written afresh once they are most of the text,
    // in the order of the search, which then reads them one after another.
    void compacta(bool sempre = false)
    {
        if (!sempre && textos.size() < 2 * usados + (1u << 20)) return;
        std::string novos;
        novos.reserve(usados);
        for (Entrada &e : ordem) {
            const std::uint32_t pos = static_cast<std::uint32_t>(novos.size());
            novos.append(texto(e), e.tam);
            e.pos = pos;
        }
        textos.swap(novos);
        codigos = ordem;
        std::sort(codigos.begin(), codigos.end(),
                  [](const Entrada &a, const Entrada &b) { return a.codigo < b.codigo; });
    }
};

TBuscaFragmento::TBuscaFragmento(TConnection &conn) : m_conn(conn) {}

TBuscaFragmento::~TBuscaFragmento() = default;

TBuscaFragmento::Coluna *TBuscaFragmento::coluna(const QString &tabela, const QString &campo)
{
    // Another company's database holds other rows.
    if (m_banco != m_conn.params().database) {
        m_colunas.clear();
        m_banco = m_conn.params().database;
    }
    if (!vigiada(tabela, campo)) return nullptr;
    std::unique_ptr<Coluna> &c = m_colunas[{tabela, campo}];
    if (!c) {
        c = std::make_unique<Coluna>();
        c->tabela = tabela;
        c->campo = campo;
    }
    return c.get();
}

std::optional<std::vector<int>> TBuscaFragmento::busca(const QString &tabela, const QString &campo,
                                                       const QString &texto, Forma forma)
{
    // Inside a transaction the database answers from what that transaction sees, which may be older than the
    // rows held here.
    if (m_conn.inTransaction() || texto.isEmpty() || texto.contains(u'%') || texto.contains(u'_'))
        return std::nullopt;
    Coluna *c = coluna(tabela, campo);
    if (!c) return std::nullopt;
    if (!c->carregada)
        carrega(*c);
    else if (c->utilizavel)
        atualiza(*c);
    if (!c->utilizavel) return std::nullopt;

    const QByteArray procurado = texto.toUtf8();
    const char *f = procurado.constData();
    const std::size_t n = static_cast<std::size_t>(procurado.size());
    std::vector<int> codigos;
    if (forma == Forma::Fim) {
        for (const Coluna::Entrada &e : c->ordem)
            if (e.tam >= n && std::memcmp(c->texto(e) + e.tam - n, f, n) == 0) codigos.push_back(e.codigo);
        return codigos;
    }
    // Values are short: finding the first byte and comparing the rest beats a general search set up anew for
    // every value.
    for (const Coluna::Entrada &e : c->ordem) {
        if (e.tam < n) continue;
        const char *p = c->texto(e);
        const char *ultimo = p + (e.tam - n);
        while (p <= ultimo) {
            p = static_cast<const char *>(std::memchr(p, f[0], static_cast<std::size_t>(ultimo - p) + 1));
            if (!p) break;
            if (std::memcmp(p + 1, f + 1, n - 1) == 0) {
                codigos.push_back(e.codigo);
                break;
            }
            ++p;
        }
    }
    return codigos;
}

long long TBuscaFragmento::transacaoMaisAntigaAtiva()
{
    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT MON$OLDEST_ACTIVE FROM MON$DATABASE"));
    q.open();
    return q.field(QStringLiteral("MON$OLDEST_ACTIVE")).asLargeInt();
}

void TBuscaFragmento::carrega(Coluna &c)
{
    c.limpa();
    c.carregada = false;
    TQuery q(m_conn);
    // The order above is that of a UTF8 text column in the default collation; the marks must be there too.
    q.add(QStringLiteral("SELECT F.RDB$FIELD_TYPE AS TIPO, F.RDB$CHARACTER_SET_ID AS JOGO,"))
        .add(QStringLiteral("COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) AS ORDEM,"))
        .add(QStringLiteral("(SELECT COUNT(*) FROM RDB$RELATIONS"))
        .add(QStringLiteral(" WHERE RDB$RELATION_NAME = 'ALTERACAO_BUSCA') AS MARCAS"))
        .add(QStringLiteral("FROM RDB$RELATION_FIELDS RF"))
        .add(QStringLiteral("JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"))
        .add(QStringLiteral("WHERE RF.RDB$RELATION_NAME = :TABELA AND RF.RDB$FIELD_NAME = :CAMPO"));
    q.setParam(QStringLiteral("TABELA"), c.tabela);
    q.setParam(QStringLiteral("CAMPO"), c.campo);
    q.open();
    constexpr int kVarchar = 37, kUtf8 = 4;
    c.utilizavel = !q.isEmpty() && q.field(QStringLiteral("TIPO")).asInteger() == kVarchar &&
                   q.field(QStringLiteral("JOGO")).asInteger() == kUtf8 &&
                   q.field(QStringLiteral("ORDEM")).asInteger() == 0 &&
                   q.field(QStringLiteral("MARCAS")).asInteger() > 0;
    if (!c.utilizavel) {
        c.carregada = true;
        return;
    }

    // Asked before the rows are read: a transaction not over by then has a number from here on, and its marks
    // are read at the next search whether or not the rows read show its changes.
    c.desde = transacaoMaisAntigaAtiva();
    // Table and column come from the fixed list above, never from typed text.
    q.clearSql();
    q.add(QStringLiteral("SELECT CODIGO, ") + c.campo + QStringLiteral(" AS VALOR FROM ") + c.tabela)
        .add(QStringLiteral("WHERE ") + c.campo + QStringLiteral(" IS NOT NULL"));
    q.open();
    const int linhas = q.rowCount();
    c.ordem.reserve(static_cast<std::size_t>(linhas));
    for (int r = 0; r < linhas; ++r)
        c.ordem.push_back(c.guarda(q.data(q.index(r, 0), Qt::EditRole).toInt(),
                                   q.data(q.index(r, 1), Qt::EditRole).toString().toUtf8()));
    q.close();
    std::sort(c.ordem.begin(), c.ordem.end(),
              [&c](const Coluna::Entrada &a, const Coluna::Entrada &b) { return c.antes(a, b); });
    c.compacta(true);
    c.avancar = true;
    c.carregada = true;
}

void TBuscaFragmento::atualiza(Coluna &c)
{
    // Asked before the marks are read, so that every transaction below it is over by the time they are.
    // The question costs a transaction of its own: asked once a second at most, the marks read meanwhile are
    // a few more known ones.
    std::optional<long long> novoDesde;
    if (c.avancar && (!c.perguntou.isValid() || c.perguntou.hasExpired(kIntervaloPergunta))) {
        novoDesde = transacaoMaisAntigaAtiva();
        c.perguntou.start();
    }

    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT CODIGO, TRANSACAO FROM ALTERACAO_BUSCA"))
        .add(QStringLiteral("WHERE TABELA = :TABELA AND TRANSACAO >= :DESDE"));
    q.setParam(QStringLiteral("TABELA"), c.tabela);
    q.setParam(QStringLiteral("DESDE"), c.desde);
    q.open();
    std::vector<int> mudaram;
    std::vector<std::pair<int, long long>> novas;
    for (int r = 0; r < q.rowCount(); ++r) {
        const std::pair<int, long long> marca{q.data(q.index(r, 0), Qt::EditRole).toInt(),
                                              q.data(q.index(r, 1), Qt::EditRole).toLongLong()};
        if (c.lidas.count(marca)) continue;
        novas.push_back(marca);
        mudaram.push_back(marca.first);
    }
    c.avancar = q.rowCount() > 0;
    q.close();

    if (mudaram.size() > kMaximoRelidas) {
        m_relidas += static_cast<long long>(mudaram.size());
        carrega(c);
        return;
    }
    if (!mudaram.empty()) {
        rele(c, mudaram);
        c.lidas.insert(novas.begin(), novas.end());
    }
    if (novoDesde && *novoDesde > c.desde) {
        c.desde = *novoDesde;
        for (auto it = c.lidas.begin(); it != c.lidas.end();)
            it = it->second < c.desde ? c.lidas.erase(it) : std::next(it);
    }
}

void TBuscaFragmento::rele(Coluna &c, const std::vector<int> &codigos)
{
    TQuery q(m_conn);
    q.add(QStringLiteral("SELECT CODIGO, ") + c.campo + QStringLiteral(" AS VALOR FROM ") + c.tabela)
        .add(QStringLiteral("WHERE CODIGO IN (") + chaves() + u')');
    for (std::size_t inicio = 0; inicio < codigos.size(); inicio += kChavesPorLeitura) {
        const std::size_t fim = std::min(codigos.size(), inicio + kChavesPorLeitura);
        for (std::size_t i = inicio; i < inicio + kChavesPorLeitura; ++i)
            q.setParam(QStringLiteral("K%1").arg(i - inicio), i < fim ? QVariant(codigos[i]) : QVariant());
        q.open();
        // A row no longer there, or whose value became null, is found by no search.
        for (std::size_t i = inicio; i < fim; ++i)
            c.remove(codigos[i]);
        for (int r = 0; r < q.rowCount(); ++r) {
            const QVariant valor = q.data(q.index(r, 1), Qt::EditRole);
            if (!valor.isNull())
                c.insere(q.data(q.index(r, 0), Qt::EditRole).toInt(), valor.toString().toUtf8());
        }
        q.close();
    }
    m_relidas += static_cast<long long>(codigos.size());
    c.compacta();
}

std::size_t TBuscaFragmento::memoria() const
{
    std::size_t bytes = 0;
    for (const auto &[chave, c] : m_colunas) {
        bytes += c->textos.capacity() + (c->ordem.capacity() + c->codigos.capacity()) * sizeof(Coluna::Entrada);
        // a node of a red-black tree: three pointers and the colour beside the value
        bytes += c->lidas.size() * (sizeof(std::pair<int, long long>) + 4 * sizeof(void *));
    }
    return bytes;
}
