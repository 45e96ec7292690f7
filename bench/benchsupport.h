#pragma once

#include "clock.h"
#include "dbconnection.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TdtmBrelvin;
class TStatement;

// What every benchmark starts from (the database, the command line) and how it sums up its timings.
namespace Bench {

// The real time of day, but a benchmark never sets the machine's clock.
class ReadOnlyClock : public SystemClock
{
public:
    bool setSystemTime(const QDateTime &) override { return false; }
};

// Widgets are measured on the offscreen platform unless another is chosen.
void offscreen();

// The template named by the first argument, or the one the tests build beside the benchmarks.
QString templatePath(int argc, char *argv[]);
// The whole number in argument `index`, or `fallback` when there are fewer arguments.
int intArg(int argc, char *argv[], int index, int fallback);

// Connects dm to the embedded database in the file `db`.
void connect(TdtmBrelvin &dm, const QString &db);
// Copies `templ` into `dir` as a writable file and connects dm to the copy. False, with the reason on stderr,
// when it cannot be copied.
bool openCopy(TdtmBrelvin &dm, const QTemporaryDir &dir, const QString &templ);
// Runs a statement of the benchmark's set-up.
void exec(TConnection &conn, const QString &sql);
// An SQL expression that picks one of `words` by `expr` modulo their number: generated names that share
// words as real registers do, without sending one statement per row.
QString decodeWords(const QString &expr, const QStringList &words);
// SQL expressions of the name of row `:i` in an EXECUTE BLOCK's loop: a product of a large menu (about 200
// products share each dish word) and a customer of a large delivery register (a first name, two surnames and
// the code; about a thousand customers share each first name).
QString menuProductName();
QString customerName();

double elapsedMs(const QElapsedTimer &t);
// Milliseconds that `f` takes.
template <class F> double timeMs(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return elapsedMs(t);
}
double median(std::vector<double> ms);
double p90(std::vector<double> ms);
// "median … ms, p90 … ms" of the timings, for the figure lines.
std::string medianP90(const std::vector<double> &ms);
// "median … ms   fastest … ms   slowest … ms" of the timings.
std::string medianRange(const std::vector<double> &ms);
// Processor time of this thread: on a machine shared with other work the wall clock also counts their turns.
double threadCpuMs();

// Rebuilds of a board window after a warm-up, each after `between` (not timed, the board's data changed or
// time gone by): prints median and p90 of the rebuild alone, of the rebuild with the layout and paint that
// follow, and the processor time of each.
void boardRebuilds(const char *name, int rebuilds, const std::function<void()> &rebuild,
                   const std::function<void()> &between);

// The floor a figure is measured against: what the engine alone takes for the statements the program ran,
// each prepared once (the first time it is seen here) and run again through the client library, its rows
// read into values and nothing more.
class Floor
{
public:
    explicit Floor(TConnection &conn) : m_conn(conn) {}
    ~Floor();
    // Milliseconds to run a select outside any transaction of the connection (in its read transaction),
    // reading at most `rows` rows (all when negative).
    double read(const TConnection::Run &run, int rows = -1);
    // Milliseconds to run `runs` in order on this floor's connection, in transactions as they were run: a
    // unit of work replayed on a database in the same state as the one it ran on.
    double replay(const std::vector<TConnection::Run> &runs);

private:
    TStatement &statement(const QString &sql);
    TConnection &m_conn;
    std::map<QString, std::unique_ptr<TStatement>> m_statements;
    quint64 m_generation = 0;
};

} // namespace Bench
