#pragma once

// Registers the after-sale menu with the window opener: "Tmenu_venda_geral" (input "iCod_Venda").
void registerMailWindows();
