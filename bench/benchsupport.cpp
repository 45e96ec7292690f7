/*
 * Prepares a database for the benchmarks, times pieces of work and sums the timings up as text. A
 * benchmark usually copies the template, connects to the copy, fills it through exec with the
 * generated name expressions, and then collects timings in vectors of milliseconds. The median,
 * percentile and range functions work on those vectors without changing them. Floor runs recorded
 * statements again through prepared statements it keeps between calls, and drops them when the
 * connection's generation number changes.
 */
#include "benchsupport.h"

#include "dbquery.h"
#include "dbstatement.h"
#include "untdtmBrelvin.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Bench {

void offscreen()
{
    // Must run before the application object is built, because Qt chooses its platform plugin
    // then. An empty variable counts as unset; any other value is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString templatePath(int argc, char *argv[])
{
    // The fallback path is relative to the executable, not the working directory, and needs an
    // existing application object.
    return argc > 1 ? QString::fromLocal8Bit(argv[1])
                    : QCoreApplication::applicationDirPath() + QStringLiteral("/../testdb/template.fdb");
}

int intArg(int argc, char *argv[], int index, int fallback)
{
    // The index counts as argv does, so 1 is the first argument. Text that is not a number gives
    // 0, not the fallback.
    return argc > index ? std::atoi(argv[index]) : fallback;
}

void connect(TdtmBrelvin &dm, const QString &db)
{
    TConnectionParams params;
    params.database = db;
    dm.ConnBrelvin.configure(params);
    dm.ConnBrelvin.open();
}

bool openCopy(TdtmBrelvin &dm, const QTemporaryDir &dir, const QString &templ)
{
    const QString db = dir.filePath(QStringLiteral("bench.fdb"));
    // QFile::copy never overwrites, and the name is fixed, so each directory takes one copy.
    if (!QFile::copy(templ, db)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
        return false;
    }
    // The copy inherits the template's permissions; from a read-only template it could not be
    // written to without this.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    connect(dm, db);
    return true;
}

void exec(TConnection &conn, const QString &sql)
{
    TQuery q(conn);
    q.setSql(sql);
    q.execSql();
}

QString decodeWords(const QString &expr, const QStringList &words)
{
    // For ":i" and the words BA and BE this builds DECODE(MOD(:i, 2), 0, 'BA', 1, 'BE'). The words
    // go between the quotes unescaped, so they must hold no apostrophe, and the list must not be
    // empty, or the modulus would be 0.
    QString d = QStringLiteral("DECODE(MOD(%1, %2)").arg(expr).arg(words.size());
    for (int k = 0; k < words.size(); ++k)
        d += QStringLiteral(", %1, '%2'").arg(k).arg(words[k]);
    return d + u')';
}

QString menuProductName()
{
    const QStringList inicios = {"BA", "BE",  "CA", "CO", "CHU", "DO", "FA", "FE", "FRA",
                                 "GA", "GRI", "LA", "LE", "MA",  "MO", "NA", "PA", "PE",
                                 "PI", "QUE", "RA", "SA", "SO",  "TA", "VI"};
    const QStringList finais = {"CANHA", "LHADA", "RNE",   "STEL",  "LADA",  "RRADA", "NGO",
                                "TATA",  "PIOCA", "XINHA", "QUETA", "ZZA",   "CHADO", "MBURGUER",
                                "RESMA", "LMON",  "TEIGA", "LINHA", "RINHA", "NESA"};
    const QStringList sabores = {"GRELHADO",  "ACEBOLADO", "DE CARNE", "DE QUEIJO",  "LARANJA",  "MARGUERITA",
                                 "CALABRESA", "DA CASA",   "AO MOLHO", "COM FRITAS", "ESPECIAL", "KIDS",
                                 "INTEGRAL",  "LIGHT",     "DUPLO",    "TRADICIONAL"};
    // Reads the row number as digits in bases 25, 20 and 16, by integer division. Row 1234: 1234
    // mod 25 = 9 gives GA, 1234 / 25 = 49 and 49 mod 20 = 9 gives XINHA, 1234 / 500 = 2 gives DE
    // CARNE, so "GAXINHA DE CARNE 1234". The words repeat after 8000 rows; the number at the end
    // keeps names distinct.
    return decodeWords(QStringLiteral(":i"), inicios) + QStringLiteral(" || ") +
           decodeWords(QStringLiteral(":i / %1").arg(inicios.size()), finais) + QStringLiteral(" || ' ' || ") +
           decodeWords(QStringLiteral(":i / %1").arg(inicios.size() * finais.size()), sabores) +
           QStringLiteral(" || ' ' || :i");
}

QString customerName()
{
    const QStringList nomes = {
        "ANA",    "ANTONIO", "BEATRIZ", "BRUNO",   "CARLA",    "CARLOS",    "CLAUDIA",  "DANIEL",
        "DEBORA", "EDUARDO", "ELAINE",  "FABIO",   "FERNANDA", "FRANCISCO", "GABRIELA", "GUSTAVO",
        "HELENA", "IGOR",    "ISABEL",  "JOAO",    "JOSE",     "JULIANA",   "LUCAS",    "LUCIANA",
        "MARCOS", "MARIA",   "MATEUS",  "NATALIA", "PAULO",    "PEDRO",     "PRISCILA", "RAFAEL",
        "RENATA", "RODRIGO", "SANDRA",  "SERGIO",  "TATIANA",  "THIAGO",    "VANESSA",  "VITOR"};
    const QStringList sobrenomes = {
        "ALMEIDA",  "ALVES",   "ANDRADE",  "ARAUJO",  "BARBOSA",    "BARROS",    "BATISTA",  "CARDOSO",
        "CARVALHO", "CASTRO",  "CORREIA",  "COSTA",   "CUNHA",      "DIAS",      "FARIAS",   "FERREIRA",
        "FREITAS",  "GOMES",   "LIMA",     "LOPES",   "MACHADO",    "MARQUES",   "MARTINS",  "MELO",
        "MENDES",   "MIRANDA", "MONTEIRO", "MOREIRA", "NASCIMENTO", "NUNES",     "OLIVEIRA", "PEREIRA",
        "PINTO",    "RAMOS",   "REIS",     "RIBEIRO", "ROCHA",      "RODRIGUES", "SANTANA",  "SANTOS",
        "SILVA",    "SOARES",  "SOUSA",    "SOUZA",   "TEIXEIRA",   "VIANA",     "VIEIRA",   "MOURA",
        "CAMPOS",   "PIRES"};
    // The factor 7 shares no divisor with the 40 first names, so every one is reached while
    // neighbouring rows differ. The divisors 3 and 151 make the surnames change at different
    // paces. Row 1000: 7000 mod 40 = 0 gives ANA, 333 mod 50 = 33 gives RAMOS, 6 gives BATISTA, so
    // "ANA RAMOS BATISTA 1000".
    return decodeWords(QStringLiteral(":i * 7"), nomes) + QStringLiteral(" || ' ' || ") +
           decodeWords(QStringLiteral(":i / 3"), sobrenomes) + QStringLiteral(" || ' ' || ") +
           decodeWords(QStringLiteral(":i / 151"), sobrenomes) + QStringLiteral(" || ' ' || :i");
}

double elapsedMs(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Takes the vector by value, so sorting leaves the caller's order alone.
double median(std::vector<double> ms)
{
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // An even count averages the two middle values: 1, 2, 4, 10 gives (2 + 4) / 2 = 3.
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

double p90(std::vector<double> ms)
{
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    // The index stays below the size for any non-empty vector: 100 timings give index 90, 10 give
    // index 9, the slowest.
    return ms[(ms.size() * 9) / 10];
}

std::string medianP90(const std::vector<double> &ms)
{
    char text[64];
    std::snprintf(text, sizeof text, "median %8.2f ms, p90 %8.2f ms", median(ms), p90(ms));
    return text;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void boardRebuilds(const char *name, int rebuilds, const std::function<void()> &rebuild,
                   const std::function<void()> &between)
{
    rebuild(); // warm-up
    QCoreApplication::processEvents();
    std::vector<double> build, shown, buildCpu, cpu;
    for (int i = 0; i < rebuilds; ++i) {
        between();
        // Handles what the change left queued before the clocks start, so that it is not charged
        // to the rebuild.
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        const double inicio = threadCpuMs();
        rebuild();
        build.push_back(elapsedMs(t));
        buildCpu.push_back(threadCpuMs() - inicio);
        // Neither clock is restarted here, so the second pair of figures includes the first: a
        // rebuild of 5 ms followed by 3 ms of layout and paint is recorded as 5 and 8.
        QCoreApplication::processEvents();
        shown.push_back(elapsedMs(t));
        cpu.push_back(threadCpuMs() - inicio);
    }
    const auto line = [&](const char *what, const std::vector<double> &ms) {
        std::printf("  %-40s %s   (%zu rebuilds)\n", what, medianP90(ms).c_str(), ms.size());
    };
    std::printf("%s\n", name);
    line("rebuild", build);
    line("rebuild, CPU", buildCpu);
    line("rebuild + layout and paint", shown);
    line("rebuild + layout and paint, CPU", cpu);
}

std::string medianRange(const std::vector<double> &ms)
{
    // Without timings minmax_element would return the end iterator, which must not be dereferenced
    // below.
    if (ms.empty()) return "no timings";
    const auto [fastest, slowest] = std::minmax_element(ms.begin(), ms.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %7.1f ms   fastest %7.1f ms   slowest %7.1f ms", median(ms),
                  *fastest, *slowest);
    return text;
}

// Defined here because the header only declares TStatement, and destroying the unique_ptr map
// needs the complete type.
Floor::~Floor() = default;

TStatement &Floor::statement(const QString &sql)
{
    // Kept statements belong to the connection generation they were prepared in; once the number
    // differs, all are dropped and prepared anew on demand.
    if (m_generation != m_conn.generation()) {
        m_statements.clear();
        m_generation = m_conn.generation();
    }
    auto &kept = m_statements[sql];
    if (!kept) {
        Fb::Handle &trans = m_conn.inTransaction() ? m_conn.transactionHandle() : m_conn.readTransaction();
        kept = std::make_unique<TStatement>(m_conn.attachment(), trans, sql);
        // Read again after preparing, so that a change of generation while the transaction was
        // obtained would not throw the new statement away at the next call.
        m_generation = m_conn.generation();
    }
    return *kept;
}

double Floor::read(const TConnection::Run &run, int rows)
{
    // Prepared before the timing starts, so only execution and fetching are measured.
    TStatement &st = statement(run.sql);
    return timeMs([&] {
        Fb::Handle &trans = m_conn.readTransaction();
        st.execute(trans, run.params);
        QVariantList row;
        // The count is tested before the fetch, so a limit of 10 fetches at most 10 rows; a
        // negative limit reads to the end.
        for (int n = 0; (rows < 0 || n < rows) && st.fetch(trans, row); ++n) {
        }
        st.closeCursor();
    });
}

double Floor::replay(const std::vector<TConnection::Run> &runs)
{
    // Prepares every statement first, so that inside the timing a lookup is normally enough.
    for (const TConnection::Run &run : runs)
        statement(run.sql);
    return timeMs([&] {
        for (const TConnection::Run &run : runs) {
            // Follows the recorded flags: for outside, inside, inside, outside, a transaction
            // starts before the second statement and is committed before the fourth.
            if (run.inTransaction && !m_conn.inTransaction()) m_conn.startTransaction();
            if (!run.inTransaction && m_conn.inTransaction()) m_conn.commit();
            TStatement &st = statement(run.sql);
            Fb::Handle own = 0;
            // Inside a transaction everything uses it. Outside, a select takes the read
            // transaction and anything else starts one of its own; own stays 0 unless that
            // happened.
            Fb::Handle &trans = m_conn.inTransaction()                  ? m_conn.transactionHandle()
                                : st.kind() == TStatement::Kind::Select ? m_conn.readTransaction()
                                                                        : (own = m_conn.startOwn());
            st.execute(trans, run.params);
            QVariantList row;
            while (st.fetch(trans, row)) {
            }
            m_conn.endOwn(own, true);
        }
        // Commits a transaction that the last statements left open, so its cost is counted too.
        m_conn.commitIfOpen();
    });
}

} // namespace Bench
