#pragma once

// Registers the windows of the table service with the window opener:
//   "TfrmOperacoes": the open/edit dialog for the delivery board. Inputs: "bEntrega" (true), "Operacao" (the
//   board's pending command: 2 open a delivery, 5 edit one), "sStatus", and the texts of the controls by name:
//   "lblOperacao", "edtNrMesa", "lbl4", "lbEntregador", "edtEntregador", "edtClienteEnt", "mmObservacao";
//   "CheckReserva" ticks the reservation; "<control>.Visible" shows or hides a control. Answers Accepted when
//   the operation was written.
void registerTablesWindows();
