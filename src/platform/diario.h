#pragma once

#include <QDate>
#include <QString>

// The workstation's daily log: one text file per day ("vorn-AAAA-MM-DD.log") in a folder that the INI names,
// kept 30 days, so that a technician can read on Monday what happened on Friday night. It takes the errors
// shown to the user, the cuts and reconnections of the database connection and the fiscal operations with
// their results. Any thread may write. Nothing is written until a folder is set.
//
// No secret reaches the file: the passwords the program uses are declared with `segredo` and masked wherever
// they appear, and "senha=...", "password=...", "user:senha@host", PEM blocks and certificates inside XML
// are masked by their shape.
namespace Diario {

enum class Tipo { Erro, Conexao, Fiscal };

// The folder of the log files; an empty folder stops the log.
void configurar(const QString &pasta);
QString pasta();
// The folder when the INI names none: "log" under the program's own data folder.
QString pastaPadrao();
// Reads "[Pastas] Log=" of the program's INI, falling back on pastaPadrao().
QString pastaDoIni(const QString &arquivoIni);

// One line, stamped with the clock's moment; line breaks of the text become " | ".
void escrever(Tipo tipo, const QString &texto);
inline void erro(const QString &texto)
{
    escrever(Tipo::Erro, texto);
}
inline void conexao(const QString &texto)
{
    escrever(Tipo::Conexao, texto);
}
inline void fiscal(const QString &texto)
{
    escrever(Tipo::Fiscal, texto);
}

// A secret in use (a database, certificate or mail password, a CSC): masked in every later line.
void segredo(const QString &valor);
// The text as it would reach the file.
QString semSegredos(QString texto);

// The file of a day, and how many days the folder keeps.
QString arquivoDoDia(const QDate &dia);
constexpr int kDiasGuardados = 30;

} // namespace Diario
