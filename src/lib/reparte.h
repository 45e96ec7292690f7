#pragma once

#include <QList>
#include <QtGlobal>

// An amount rounded to the cent as money is (ABNT), in whole cents: sums of them add up exactly.
qint64 Centavos(double valor);

// Hands `valor` out over lines in proportion to their weights, in whole cents that add up to `valor` exactly:
// each line takes its part rounded down, and the cents left over go one each to the lines whose parts lost
// the most (the earlier line on a tie). Lines that weigh nothing at all share alike; no lines, no parts.
// A bill's discount and charges are spread over its lines with it, and a line's parts over the line and its
// add-ons on the fiscal note, so both add up to the same cents.
QList<double> Reparte(double valor, const QList<double> &pesos);
