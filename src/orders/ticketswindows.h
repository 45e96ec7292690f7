#pragma once

#include <QString>

// Registers with the window opener what the order entry asks of the production printers and the scale:
//
// "TfrmImprimirItens", inputs {"iCodMesa": int}: the whole "Imprimir" action for that table (status 'I',
// tickets on the groups' printers, its messages). Answers QDialog::Accepted when at least one ticket was
// printed, Rejected otherwise; outputs["IMPRESSOS"] is the number of tickets printed.
//
// "LerBalanca", no inputs: one reading of the scale named in the workstation's INI file (section "Balanca",
// "Porta" and "Modelo"; the fifth serial port and Filizola by default), with a time-out of 1000 ms. It shows
// the scale's messages itself. outputs["PESO"] (double) is the quantity to put into the quantity edit (0 for
// every code and below 0.001), outputs["CODIGO"] (int) is 0 for a weight, -1 unstable, -2 negative, -10
// overload, -9 nothing received (or the port failed, with the port's error shown). Answers Accepted for a
// weight, Rejected otherwise.
void registerTicketsWindows();

// The workstation's INI file: next to the executable, named after it.
QString ticketsIniPath();
