#pragma once

#include "dbquery.h"

#include <QDateTime>
#include <QString>
#include <functional>

// Copies a recorded sale into the fiscal tables: the sale header into NOTA_FISCAL, its items and their
// priced add-ons into ITEM_NOTA_FISCAL. The issue screen owns one, sets the sale, the note number and the
// CFOP typed on it, and runs the two moves inside its own transaction: they raise, and the screen rolls back.
// The sale itself is never changed here.
class TTransfereNota
{
public:
    TTransfereNota();

    int iCod_Venda = 0;
    // The number of the note being built (TIPO_NFE "5", CODIGO_NF this number).
    int iNroNota = 0;
    // The CFOP typed on the issue screen, the same for every item.
    QString sCfop;
    // The note's moment, in the company's state: its dates and exit time. Until the screen sets it, the
    // moment of the move.
    QDateTime agora;

    TQuery QryVenda;
    // The note's items: the sale's items in order, each followed by its priced add-ons (ID_ADICIONAL 0 on
    // the sale's own item), with the item's discount and charges shared among them.
    TQuery QryVendItem;

    // What the screen shows of the sale's customer: code "000000" and name.
    std::function<void(const QString &codigo, const QString &nome)> mostraCliente;
    // Closes the screen after a failure that was already shown.
    std::function<void()> fechaTela;

    bool AbreQryVenda(int CodigoVenda);
    bool AbreQryVendItem();
    void MoveProdutos_VenditemParaNotaItem();
    void Move_TblVendaParaNota();

private:
    void fecha();
    QDateTime momento() const;
    void reparteAdicionais();
};
