#pragma once

// Registers the order-entry windows with WindowOpener: "TfrmPesquisaProdutos" and "TObsItemBar" (their headers
// list the inputs and outputs).
void registerOrdersWindows();
