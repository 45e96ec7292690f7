#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

// The few values the whole process shares. Everything else lives in the windows' own fields and records.
namespace Globais {
// Folder of the executable, with a trailing "/"; its "PDF" folder receives the documents that are mailed.
inline QString sPathAplicacao;
// False until a company was entered at start-up; manager approvals check it too.
inline bool bLiberado = false;

// The program's configuration file: the executable's path with ".ini" for its extension, or the file that
// VORN_INI names (an installed program lives in a folder its users cannot write).
inline QString ArquivoIni()
{
    if (const QString ini = qEnvironmentVariable("VORN_INI"); !ini.isEmpty()) return ini;
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}
} // namespace Globais
