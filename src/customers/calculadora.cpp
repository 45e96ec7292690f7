#include "calculadora.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace {
QString arquivoIni()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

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
    const QSettings ini(arquivoIni(), QSettings::IniFormat);
    return ini.value(QStringLiteral("Programas/Calculadora"), calculadoraPadrao()).toString().trimmed();
}

bool IniciaCalculadora()
{
    const QString programa = ComandoCalculadora();
    if (programa.isEmpty()) return false;
    return QProcess::startDetached(programa, {});
}
