#pragma once

// Registers the checkout windows with the window opener: "TfrmFinalizarMesa" and "TImpressorasFD".
void registerCheckoutWindows();
