#pragma once

#include <QString>

// Stand-ins for two routines of the utility library that are being written elsewhere:
// TauxNumero::Procura_Lancto_FD and TauxNumero::CalculaJurosReceberClie. They behave as those routines do
// (start a transaction on the shared connection when none is open, never commit, roll back and raise
// EAValidacException on failure). Once the library has them, call TauxNumero:: instead and delete this file
// and provisorio.cpp.
namespace Provisorio {

// Next code of the counter `sPrefixo` in ACADMEST, skipping codes already used in `sNomeTabela`.
// Column and table names come only from the callers' fixed texts.
int Procura_Lancto_FD(const QString &sPrefixo, const QString &sDescricao, const QString &sCampoPrimary,
                      const QString &sNomeTabela);

// Open amount plus interest and fines of the customers iClieIni..iClieFim (0: iClieIni alone); stores each
// open instalment's charge and days late.
double CalculaJurosReceberClie(int iClieIni, int iClieFim);

} // namespace Provisorio
