#pragma once

#include "validacao.h"

#include <QString>

// The values of the operation in progress, held by each window as plain records. Clear() puts every field
// back to zero / empty / false before a window fills a record again.

struct TMesa
{
    int iCodMesa = 0;
    double rSubTotal = 0;
    double rVlrDesconto = 0;
    double rVlrTotal = 0;
    QString sObs;
    double rTotPago = 0;
    int iVendedor = 0;
    QString sStatus;
    void Clear() { *this = TMesa(); }
};

// One key space for MESA2.CODIGO: tables and tabs 1 to 897, the marker row 898 that keeps the delivery
// numbering above it, deliveries from 899 up. Every screen asks this one rule which side a number is on.
constexpr int kMarcadorEntrega = 898;
constexpr int kPrimeiraEntrega = 899;
inline bool EhEntrega(int iCodMesa)
{
    return iCodMesa >= kPrimeiraEntrega;
}

struct TMesaItem
{
    int iCodProduto = 0;
    int iSeqCodigo = 0;
    int iSequencia = 0;
    int iSequenciaAdicional = 0;
    int iCodMesa = 0;
    QString sNomeProduto;
    double rQuantidade = 0;
    double rValorUnitario = 0;
    double rValorTotal = 0;
    double rValorAdicional = 0;
    QString sObs;
    int iGarcon = 0;
    bool bImprimir = false;
    bool bAdicional = false;
    QString sPedidoPronto;
    int iCont = 0;
    double rSoma = 0;
    int iContItem = 0;
    double rVlrTemp_Acrescimo = 0;
    int rTotAcr = 0;
    QString sTxtHash;
    double Parametro8 = 0;
    double rBase_Icms = 0;
    double rValor_Icms = 0;
    double rValor = 0;
    double rTotItem = 0;
    double rVlrTemp = 0;
    double rVlrTemp_Descto = 0;
    void Clear() { *this = TMesaItem(); }
};

struct TValores
{
    double rVlDescTot = 0;
    double rVlTaxa = 0;
    double rVlTaxaEnt = 0;
    double rVlCouver = 0;
    double rQtdCouver = 0;
    double rVlTotCouver = 0;
    double rVlTaxaTot = 0;
    double Rdiv = 0;
    double rAbate_Desconto = 0;
    double rQtde = 0;
    double rQtdItemKit = 0;
    double rVlrEncargosFinanceiro = 0;
    void Clear() { *this = TValores(); }
};

struct TProduto
{
    int iCodigo = 0;
    double rCustoReposicao = 0;
    QString Tipo_Produto;
    double rVtot_Produto = 0;
    double rVtot_Servico = 0;
    double rVlr_PesoBruto = 0;
    double rVlr_PesoLiquido = 0;
    double rSoma_PesoBruto = 0;
    double rSoma_PesoLiquido = 0;
    void Clear() { *this = TProduto(); }
};

struct TMoeda
{
    int iMoeda = 0;
    int iMoedaTempo = 0;
    double rVlrSaldoTemp = 0;
    double rVlrValeTrocoTemp = 0;
    void Clear() { *this = TMoeda(); }
};

// Dates are day counts with the time as the fraction, as the stored values they mirror.
struct TParcelas
{
    int iLancto = 0;
    int iParcela = 0;
    QString sDocto;
    double dDtVencto = 0;
    double rVlrParcela = 0;
    double rJuros = 0;
    int iContParc = 0;
    double rVlrTemp = 0;
    double rTotRecebido = 0;
    double rVlTotGeral = 0;
    QString sStatus;
    double dDias = 0;
    void Clear() { *this = TParcelas(); }
};

struct TVenda
{
    int iCod_Venda = 0;
    double rDesc_Prod = 0;
    void Clear() { *this = TVenda(); }
};

struct TCliente
{
    int iCodClie = 0;
    int iCodBairro = 0;
    QString sVerificar;
    void Clear() { *this = TCliente(); }
};

struct TCaixa
{
    QString sReg;
    void Clear() { *this = TCaixa(); }
};

struct TBairro
{
    int iBairro = 0;
    void Clear() { *this = TBairro(); }
};

struct TSaldoCaixa
{
    double rVlrSaldo = 0;
    void Clear() { *this = TSaldoCaixa(); }
};

struct TParametro
{
    int iConta = 0;
    QString sTerminal;
    void Clear() { *this = TParametro(); }
};

struct TUF
{
    double PERC_ICMS_FABRICACAO = 0;
    void Clear() { *this = TUF(); }
};

struct TReceber
{
    int iCta_Receber = 0;
    void Clear() { *this = TReceber(); }
};

struct TVendedor
{
    int iCodvend = 0;
    QString sNomeVendedor;
    void Clear() { *this = TVendedor(); }
};

enum TTipoEmail { teVenda, teOrcamento, tePedOs };
enum TTipoDest { tdCliente, tdFornecedor, tdFilial };
enum TTipoArq { taXml, taPdf };
enum TTipoNota { tnNFe, tnNFCe, tnNFSe, tnEvento };
