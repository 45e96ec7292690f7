#include "benchsupport.h"

#include "dbquery.h"
#include "untdtmBrelvin.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Bench {

void offscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString templatePath(int argc, char *argv[])
{
    return argc > 1 ? QString::fromLocal8Bit(argv[1])
                    : QCoreApplication::applicationDirPath() + QStringLiteral("/../testdb/template.fdb");
}

int intArg(int argc, char *argv[], int index, int fallback)
{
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
    if (!QFile::copy(templ, db)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(templ));
        return false;
    }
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
    QString d = QStringLiteral("DECODE(MOD(%1, %2)").arg(expr).arg(words.size());
    for (int k = 0; k < words.size(); ++k)
        d += QStringLiteral(", %1, '%2'").arg(k).arg(words[k]);
    return d + u')';
}

double elapsedMs(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> ms)
{
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

double p90(std::vector<double> ms)
{
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[(ms.size() * 9) / 10];
}

std::string medianP90(const std::vector<double> &ms)
{
    char text[64];
    std::snprintf(text, sizeof text, "median %8.2f ms, p90 %8.2f ms", median(ms), p90(ms));
    return text;
}

std::string medianRange(const std::vector<double> &ms)
{
    if (ms.empty()) return "no timings";
    const auto [fastest, slowest] = std::minmax_element(ms.begin(), ms.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %7.1f ms   fastest %7.1f ms   slowest %7.1f ms", median(ms),
                  *fastest, *slowest);
    return text;
}

} // namespace Bench
