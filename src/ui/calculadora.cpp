/*
 * Looks the command up in the INI file at each call and starts it detached, so the calculator
 * keeps running after this program ends.
 */
#include "calculadora.h"

#include "inifile.h"
#include "untGlobais.h"

#include <QProcess>

namespace {
QString calculadoraPadrao()
{
#ifdef Q_OS_WIN
    return QStringLiteral("calc.exe");
#else
    return QStringLiteral("gnome-calculator");
#endif
}
} // namespace

QString ComandoCalculadora()
{
    const TIniFile ini(Globais::ArquivoIni());
    return ini.readString(QStringLiteral("Programas"), QStringLiteral("Calculadora"), calculadoraPadrao())
        .trimmed();
}

bool IniciaCalculadora()
{
    const QString programa = ComandoCalculadora();
    // A setting made only of blanks is trimmed to nothing, and then no process is started.
    if (programa.isEmpty()) return false;
    return QProcess::startDetached(programa, {});
}
