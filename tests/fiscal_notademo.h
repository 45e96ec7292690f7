/*
 * Builds the settings and the note model in memory. The caller chooses the number of items and the
 * environment, and equal arguments give equal notes, because the issue moment is fixed and the
 * amounts come from the item's index. The items are filled first, their rounded amounts are
 * summed, and the totals and the single payment are taken from those sums.
 */
#pragma once

// A consumer note of a demo company in São Paulo, filled as the issue flow fills the note model, shared by
// the XML tests and the benchmark.
#include "nfemodelo.h"

#include <QTimeZone>

namespace NotaDemo {

inline const QString kCnpjEmitente = QStringLiteral("12345678000195");
inline const QString kCsc = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");

inline TConfiguracoesNFe configuracoes(TAmbiente ambiente = TAmbiente::taHomologacao)
{
    TConfiguracoesNFe c;
    c.ModeloDF = TModeloDF::moNFCe;
    c.Ambiente = ambiente;
    c.CSC = kCsc;
    c.IdCSC = QStringLiteral("000001");
    return c;
}

inline TNFe nota(int itens, TAmbiente ambiente = TAmbiente::taHomologacao)
{
    TNFe n;
    TIde &ide = n.Ide;
    ide.cUF = 35;
    ide.cNF = 7654321;
    ide.natOp = QStringLiteral("VENDA DE MERCADORIA ADQUIRIDA & REVENDIDA");
    ide.mod = 65;
    ide.serie = 99;
    ide.nNF = 1234;
    // The offset is in seconds, so -3 * 3600 is UTC-03:00 and the moment does not depend on the
    // time zone of the machine.
    ide.dhEmi = QDateTime(QDate(2026, 12, 5), QTime(12, 34, 56), QTimeZone(-3 * 3600));
    ide.dhSaiEnt = ide.dhEmi;
    ide.cMunFG = 3550308;
    ide.tpAmb = ambiente;
    ide.indPag = 0;

    TEmit &e = n.Emit;
    e.CNPJ = kCnpjEmitente;
    e.xNome = QStringLiteral("Restaurante Pão & Cia <Demo> Ltda");
    e.xFant = QStringLiteral("Pão & Cia");
    e.enderEmit.xLgr = QStringLiteral("Rua São João");
    e.enderEmit.nro = QStringLiteral("100");
    e.enderEmit.xBairro = QStringLiteral("Centro");
    e.enderEmit.cMun = 3550308;
    e.enderEmit.xMun = QStringLiteral("São Paulo");
    e.enderEmit.UF = QStringLiteral("SP");
    e.enderEmit.CEP = 1010000;
    e.enderEmit.fone = QStringLiteral("1133334444");
    e.IE = QStringLiteral("111.222.333.444");
    e.CRT = TRegimeTributario::crtSimplesNacional;

    double vProd = 0, vDesc = 0, vTrib = 0;
    for (int i = 0; i < itens; ++i) {
        TItem it;
        it.nItem = i + 1;
        it.cProd = QString::number(1000 + i);
        // Only the first item of a homologation note gets the fixed text. The other names carry
        // accents, & and <>, which the XML has to escape.
        it.xProd = i == 0 && ambiente == TAmbiente::taHomologacao
                       ? QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL")
                       : QStringLiteral("Filé à parmegiana & batata <grande> nº %1").arg(i + 1);
        it.NCM = QStringLiteral("2106.90.90");
        it.CFOP = QStringLiteral("5102");
        it.uCom = it.uTrib = QStringLiteral("UN");
        it.qCom = it.qTrib = 1.5 + i;
        it.vUnCom = it.vUnTrib = 12.3456789012;
        // Rounded to cents: item 0 has 1.5 x 12.3456789012 = 18.5185, which becomes 18.52.
        it.vProd = std::round(it.qCom * it.vUnCom * 100) / 100;
        // Items 0, 3, 6 and so on have a discount, so a note of two or more items mixes both
        // cases.
        it.vDesc = i % 3 == 0 ? 0.5 : 0;
        it.imposto.vTotTrib = std::round(it.vProd * 0.1345 * 100) / 100;
        it.imposto.ICMS.CSOSN = 102;
        it.infAdProd = QStringLiteral("Trib aprox R$: 1,00 Federal e 2,00 Estadual Fonte: IBPT");
        vProd += it.vProd;
        vDesc += it.vDesc;
        vTrib += it.imposto.vTotTrib;
        n.Det.push_back(it);
    }
    // Rounded again because sums of doubles drift. One item gives products 18.52, discount 0.50
    // and a note total of 18.02.
    n.Total.vProd = std::round(vProd * 100) / 100;
    n.Total.vDesc = std::round(vDesc * 100) / 100;
    n.Total.vTotTrib = std::round(vTrib * 100) / 100;
    n.Total.vNF = std::round((vProd - vDesc) * 100) / 100;

    TPag dinheiro;
    dinheiro.tPag = QStringLiteral("01");
    dinheiro.vPag = n.Total.vNF;
    n.Pag.push_back(dinheiro);
    n.InfAdic.infCpl =
        QStringLiteral("Trib Aprox R$: 1,00 Federal e 2,00 Estadual Fonte IBPT Venda Nr: 000042\r\n"
                       "Obrigado & volte sempre");
    return n;
}

} // namespace NotaDemo
