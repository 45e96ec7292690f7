#pragma once

// Registers the windows of the customer folder with the window opener, each under its class name:
//   TfrmConsCliente, TfrmConsGarcon, TfrmConsCidade, TfrmConsBairro: pick lists, no inputs. Accepted when a
//     row was chosen; outputs then hold every column of the chosen row ("CODIGO", "NOME", ...). The chosen
//     customer / waiter also stays current in dtmBrelvin().qryClientes / qryVendedor.
//   TfrmCadBairro: no inputs; outputs "CODIGO" = the last neighbourhood saved, when one was.
//   TfrmCadClientes: input "sVerificar" (or "Cliente.sVerificar"): "S" from the main screen and the delivery
//     board, anything else from the customer pick list (a customer saved then also goes to an open checkout);
//     outputs "CODIGO" = the last customer saved, when one was.
//   TMensagem_Cliente: input "sCodCliente"; on closing the opener's control "edtTaxaPorce" gets the focus.
//   TPendencia_cliente2: input "sCodCliente"; on closing the opener's control "edtCodClie" gets the focus.
//   (Both take an optional input "sFocoAoFechar" naming another control.)
void registerCustomersWindows();
