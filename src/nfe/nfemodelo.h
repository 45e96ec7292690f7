#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The fiscal document as the program builds it before it becomes XML: plain values, tag names of the NF-e /
// NFC-e layout 4.00, no widgets and no database. The configuration of the component that will sign and send
// it lives beside it.

enum class TModeloDF { moNFe = 55, moNFCe = 65 };
// The value is the tpEmis tag.
enum class TFormaEmissao { teNormal = 1, teDPEC = 4, teOffLine = 9 };
// The value is the tpAmb tag.
enum class TAmbiente { taProducao = 1, taHomologacao = 2 };
// The value is the CRT tag.
enum class TRegimeTributario { crtSimplesNacional = 1, crtRegimeNormal = 3 };
// The value is the indIEDest tag.
enum class TIndIEDest { inContribuinte = 1, inIsento = 2, inNaoContribuinte = 9 };

// How the component signs, sends and saves: loaded from CONFIG_DFE and PARAMETR. The certificate password,
// the CSC and the proxy password are secrets: they are kept here for the component and nowhere else.
struct TConfiguracoesNFe
{
    // Security libraries, kept as the ordinals stored in the configuration row.
    int SSLLib = 0;
    int SSLCryptLib = 0;
    int SSLHttpLib = 0;
    int SSLXmlSignLib = 0;
    int SSLType = 0;

    // Certificate (A1 file)
    QString ArquivoPFX;
    QString NumeroSerie;
    QByteArray Senha; // 8-bit, as the file's password is checked
    QDate DataVencimento;

    QString VersaoDF = QStringLiteral("4.00");
    TModeloDF ModeloDF = TModeloDF::moNFe;
    TFormaEmissao FormaEmissao = TFormaEmissao::teNormal;
    TAmbiente Ambiente = TAmbiente::taHomologacao;
    QString VersaoQRCode = QStringLiteral("2.00");
    bool AtualizarXMLCancelado = true;
    bool Salvar = true;
    QString CSC;
    QString IdCSC;

    // Files
    bool EmissaoPathNFe = true;
    bool SepararPorMes = true;
    bool SepararPorModelo = true;
    bool SalvarEvento = true;
    bool SalvarArquivos = true;
    QString IniServicos; // table of the authority's web-service addresses
    QString PathNFe;
    QString PathEvento;
    QString PathSalvar;
    QString PathInu;
    QString PathDownload;
    QString PathSchemas;

    // Proxy of the web services
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPass;

    // Printed document
    QString Sistema;
    QString Site;
    QString Email;
    int TamanhoFonteDemaisCampos = 9;
    int CasasDecimaisVUnCom = 2;
    int CasasDecimaisQCom = 2;
    bool ExibeEAN = true;
    QString PathPDF;
    bool Retrato = true;
    QString Logo;
};

struct TEndereco
{
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int cMun = 0;
    QString xMun;
    QString UF;
    int CEP = 0;
    int cPais = 1058;
    QString xPais = QStringLiteral("BRASIL");
    QString fone;
};

struct TIde
{
    int cUF = 0;
    int cNF = 0;
    QString natOp;
    int mod = 65;
    int serie = 0;
    int nNF = 0;
    QDateTime dhEmi;
    QDateTime dhSaiEnt;
    int tpNF = 1;
    int idDest = 1;
    int cMunFG = 0;
    int tpImp = 4;
    TFormaEmissao tpEmis = TFormaEmissao::teNormal;
    int cDV = 0;
    TAmbiente tpAmb = TAmbiente::taHomologacao;
    int finNFe = 1;
    int indFinal = 1;
    int indPres = 1;
    std::optional<int> indPag; // not set when the company marks notes as events
    int procEmi = 0;
    QString verProc;
    QDateTime dhCont;
    QString xJust;
};

struct TEmit
{
    QString CNPJ;
    QString xNome;
    QString xFant;
    TEndereco enderEmit;
    QString IE;
    QString IEST;
    QString IM;
    QString CNAE;
    TRegimeTributario CRT = TRegimeTributario::crtSimplesNacional;
};

struct TDest
{
    QString CNPJCPF; // 14 digits a CNPJ, 11 a CPF, empty for none
    QString xNome;
    TEndereco enderDest;
    TIndIEDest indIEDest = TIndIEDest::inNaoContribuinte;
    QString IE;
    QString IM;
    QString email;
};

struct TICMS
{
    int orig = 0;
    std::optional<int> CST;   // normal regime
    std::optional<int> CSOSN; // Simples Nacional
    int modBC = 1;
    double pRedBC = 0;
    double vBC = 0;
    double pICMS = 0;
    double vICMS = 0;
    int modBCST = 5;
    double pMVAST = 0;
    double pRedBCST = 0;
    double vBCST = 0;
    double pICMSST = 0;
    double vICMSST = 0;
};

struct TISSQN
{
    double vBC = 0;
    double vAliq = 0;
    double vISSQN = 0;
};

struct TImposto
{
    double vTotTrib = 0;
    TICMS ICMS;
    TISSQN ISSQN;
};

struct TItem
{
    int nItem = 0;
    QString cProd;
    QString cEAN = QStringLiteral("SEM GTIN");
    QString xProd;
    QString NCM;
    QString CEST;
    QString CFOP;
    QString uCom;
    double qCom = 0;
    double vUnCom = 0;
    double vProd = 0;
    QString cEANTrib = QStringLiteral("SEM GTIN");
    QString uTrib;
    double qTrib = 0;
    double vUnTrib = 0;
    double vFrete = 0;
    double vSeg = 0;
    double vDesc = 0;
    double vOutro = 0;
    int indTot = 1;
    std::optional<QChar> indEscala; // 'S' made at relevant scale
    QString infAdProd;
    TImposto imposto;
};

struct TTotal
{
    double vBC = 0;
    double vICMS = 0;
    double vICMSDeson = 0;
    double vFCP = 0;
    double vBCST = 0;
    double vST = 0;
    double vProd = 0;
    double vFrete = 0;
    double vSeg = 0;
    double vDesc = 0;
    double vII = 0;
    double vIPI = 0;
    double vPIS = 0;
    double vCOFINS = 0;
    double vOutro = 0;
    double vNF = 0;
    double vTotTrib = 0;
    double vISSQNBase = 0;
    double vISSQN = 0;
};

struct TTransp
{
    int modFrete = 9;
};

struct TPag
{
    QString tPag; // "01" to "99"
    double vPag = 0;
    // Card group, for "03" and "04" only
    std::optional<int> tpIntegra;
    QString CNPJ;
    QString tBand;
    QString cAut;
};

struct TInfAdic
{
    QString infAdFisco;
    QString infCpl;
};

struct TNFe
{
    TIde Ide;
    TEmit Emit;
    TDest Dest;
    std::vector<TItem> Det;
    TTotal Total;
    TTransp Transp;
    std::vector<TPag> Pag;
    double vTroco = 0;
    TInfAdic InfAdic;
    QString chave; // 44 digits, once known
};

// The fiscal component of the process: its configuration and the notes it holds (the program holds at most
// one, note 0).
struct TComponenteNFe
{
    TConfiguracoesNFe Configuracoes;
    std::vector<TNFe> NotasFiscais;
    TNFe &nota0()
    {
        if (NotasFiscais.empty()) NotasFiscais.emplace_back();
        return NotasFiscais.front();
    }
};

TComponenteNFe &componenteNFe();
