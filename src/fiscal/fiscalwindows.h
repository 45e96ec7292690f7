#pragma once

// Registers the windows of this folder with the window opener:
// "TFrmJustificativa" (input "Titulo"; output "TextoSaida", the accepted text or empty).
void registerFiscalWindows();
