#pragma once

class TQuery;

// Removes a table, tab or delivery with its lines and add-ons, in the order every closing, deletion and
// transfer uses: the MESA2 row, then its MESA_ITEM2 lines, then its add-ons. Runs in the caller's transaction.
void ApagarMesa(TQuery &query, int codigo);
