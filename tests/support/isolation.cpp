// Compiled into every test program: each runs in a world of its own, whatever else runs on the machine. The
// program keeps its single-instance lock in the user's runtime folder, so a copy in use on this workstation
// would otherwise refuse the tests' copies; and the system's printers stay out of sight, so that a real
// printer that happens to carry a name the tests use can never receive a test's job.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
struct Isolation
{
    QTemporaryDir runtime{QDir::tempPath() + QStringLiteral("/vorn-test-runtime-XXXXXX")};

    Isolation()
    {
        if (!runtime.isValid()) qFatal("cannot create a runtime folder for the test");
        // Created owner-only, as the runtime folder must be. Programs the test starts inherit both.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("CUPS_SERVER", QFile::encodeName(runtime.filePath(QStringLiteral("no-print-server"))));
    }
};

const Isolation isolation;
} // namespace
