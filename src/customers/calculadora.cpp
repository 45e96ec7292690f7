/*
 * Starts the calculator named in the ini file, or the platform's default when the ini names none,
 * as a process of its own.
 */
#include "calculadora.h"

#include "untGlobais.h"

#include <QProcess>
#include <QSettings>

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
    const QSettings ini(Globais::ArquivoIni(), QSettings::IniFormat);
    return ini.value(QStringLiteral("Programas/Calculadora"), calculadoraPadrao()).toString().trimmed();
}

bool IniciaCalculadora()
{
    const QString programa = ComandoCalculadora();
    if (programa.isEmpty()) return false;
    // The whole setting is taken as the program; arguments written in it are not split off.
    return QProcess::startDetached(programa, {});
}
