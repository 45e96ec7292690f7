#pragma once

#include "scale.h"

// The two device actions of the order entry, kept apart from its window so that the window only wires its
// buttons to them.

// "Imprimir": marks the table as in the kitchen and prints one production ticket per ticked line of the table
// on the printer its product group names, in the order the database returns the lines. Shows its own messages
// and the platform's error when a printer fails; never throws. Answers the number of tickets printed.
int ImprimirItensProducao(int iCodMesa);

// "F2-Balança": one weight from the scale. Shows what a failed reading means (and why a port did not open).
struct TLeituraBalanca
{
    double rPeso = 0; // the quantity for the quantity edit: the weight, or 0 below 0.001 and for every code
    int iCodigo = 0;  // 0 a weight was read; else ScaleCode (-1, -2, -10, -9)
};
TLeituraBalanca LerPesoBalanca(const ScaleSettings &settings, int timeoutMs = 1000);
