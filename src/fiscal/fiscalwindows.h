#pragma once

// Registers the windows of this folder with the window opener:
// "TFrmJustificativa" (input "Titulo"; output "TextoSaida", the accepted text or empty);
// "TNFE_0002" (input "iCod_Venda", the sale whose consumer note is issued);
// "TEditaItemNFE" (inputs "iCod_Venda" and "TABELA");
// "TFrmOperacoesNFCe" (input "iCod_Venda", the sale whose note is shown first; 0 for none);
// "TFConsCodFiscal" (input "sCodigo"), "TFCons_acadCST", "TConsulta_NCM" (input "Pesquisa", the search text):
// output "CODIGO", the chosen code, when a row was chosen.
// It also installs the PDF producer of the fiscal service.
void registerFiscalWindows();
