#pragma once

// Registers the delivery windows with the window opener:
//   "TfrmEntregas": the delivery board, maximised and modal; no inputs, no outputs (it works through the
//   database).
void registerDeliveryWindows();
