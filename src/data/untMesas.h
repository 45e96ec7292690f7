#pragma once

#include <QString>

class TQuery;

// A table, tab or delivery number as the screens show it: "005".
QString NumeroMesa(int codigo);
// How a message names the number: "Mesa/Comanda: 012", "Entrega: 905".
QString NomeMesa(int codigo);

// The whole number a code or number field holds, or 0 when it holds none (empty, letters, out of range):
// the value every typed-number check starts from.
int InteiroDigitado(const QString &texto);

// Removes a table, tab or delivery with its lines and add-ons, in the order every closing, deletion and
// transfer uses: the MESA2 row, then its MESA_ITEM2 lines, then its add-ons. Runs in the caller's transaction.
void ApagarMesa(TQuery &query, int codigo);
