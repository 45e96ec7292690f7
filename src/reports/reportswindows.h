#pragma once

// Registers the windows of the report folder with the window opener, each under its class name, no inputs
// and no outputs:
//   TfrmSelr_vendclie: the sales reports per customer (analytic and synthetic).
//   TFrmVendasPorTaxa: the delivery report per delivery person.
void registerReportsWindows();
