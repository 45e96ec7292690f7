#pragma once

#include "nfemodelo.h"
#include "untDados.h"
#include "validnfbase.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <functional>

class TQuery;
class TWebServiceNFe;

// The fiscal service: class methods only. It prepares the fiscal component (configuration, certificate,
// emitter, recipient), keeps the fiscal logs, finds the files the component saved and stores the access key.
// The status codes and the key itself are the document layer's (TValidNfBase).
class TValidNf : public TValidNfBase
{
public:
    TValidNf() = delete;

    // ---- Configuration, emitter and recipient (untValidNf_config.cpp)

    // Loads CONFIG_DFE and PARAMETR into the component; "65" is an NFC-e, anything else an NF-e, "00" only
    // reads the configuration. A missing configuration row or a certificate that cannot be opened throws
    // EAValidacException; an expiring or expired certificate is only told to the user.
    static void Carregar_WebService(const QString &TipoNota);
    static bool CarregaEmitente(bool CarregarNfe, QString &RetornoErro, TTipoNota TipoNota);
    static bool CarregaDestinatario(int iCodigoDest, TTipoDest TipoDest, bool CarregarNfe,
                                    QString &RetornoErro, TTipoNota TipoNota);
    static bool AbreQueryNfe(int NroNota, TTipoNota TipoNota, TTipoDest TipoDest);
    static bool AbreQueryItemNfe(TTipoNota TipoNota);
    // The note header the last AbreQueryNfe opened (null before the first).
    static TQuery *QryNota();
    static QString NomeProdutoNFe(int CodProduto);
    static QString PathNfePDF();
    static QString PathNfeResposta();
    static QString PathNfeSchema();
    static QString PathNfeXML();
    static double ValorPago(int CodigoVenda);
    static bool EhPapelCupom();
    static QString RetornaNomeTabela(const QString &TipoRegistro);

    // The two warnings about the certificate's expiry, against today of the program's clock.
    static void AvisaVencimentoCertificado(const QDate &vencimento);
    // A phone as the notes carry it: digits only, exactly 10 of them.
    static QString NormalizaFone(const QString &fone);

    // The legal time of the company's state (the state of its city), where every fiscal moment is dated.
    static QTimeZone FusoHorarioEmpresa();
    // Now by the program's clock, in that zone: the moment of a note, an event or a voiding.
    static QDateTime AgoraFiscal();
    // Throws EAValidacException, with the reason for the user, when the configured certificate cannot sign
    // the company's notes at `agora`: file missing or corrupt, wrong password, expired, another company's.
    // Runs before a note takes its number, so that a certificate that cannot sign takes none.
    static void ConfereCertificado(const QDateTime &agora);

    // ---- Status codes, logs and files (untValidNf_status.cpp)

    // Appends a LOGNFE row through a connection of its own, committed whatever the caller's transaction does.
    static void GravaLogNFE(int iCodNFE, const QString &sTipoNFE, const QString &sSerie,
                            const QString &sChaveNFE, int iErroNFE, const QString &sMsgNFE,
                            const QString &sTipoRegistro, int iCodRegistro, const QString &sArqXML);
    static void Grava_Erro_Nfe(int CodErro, const QString &TxtErro);
    static void SalvaLogErro(const QString &Arquivo, const QString &MsgErro);
    static QString RetornaArquivoNFE(const QString &ChaveNfe, TTipoArq TipoArquivo);
    static QString RetornaArquivoEVE(const QString &ChaveNfe, TTipoArq TipoArquivo);
    static void GravaChaveNFeNFCe(int codigoUF, int codigoNumerico, int modelo, int serie, int numero,
                                  int tpemi, const QDateTime &emissao, const QString &CNPJ,
                                  const QString &TipoOpr, int CodigoOpr);
    static bool Flag_Contigencia(const QString &TipoNota);
    static bool UpNfe(const QString &NomeArquivo);

    // Producing a note's PDF again from its XML belongs to the printed note; until it is installed, a missing
    // PDF stays missing. Receives the key, the XML file and the PDF path to write.
    using GeradorPdf =
        std::function<void(const QString &chave, const QString &arquivoXml, const QString &pdf)>;
    static void setGeradorPdf(GeradorPdf gerador);

    // ---- Operations on a note that exists (untValidNf_operacoes.cpp)

    static void CancelaNFe(const QString &ChaveNfe, bool Imprimir);
    static void InutilizaNFe(int NrNota, const QString &TpNota, int NrOpr, const QString &Opr);
    static void ConsultarNFe(const QString &ChaveNfe);
    static void TransmitirContigencia(const QString &ChaveNFE);
    static void EnviarEmailNFe(const QString &ChaveNfe, TTipoDest TipoDestinatario, int CodigoDestinario,
                               TTipoNota TipoDocto);

    // ---- Workstation folders and addresses ([Fiscal] of the program's INI)

    // The error files ("ErroNFe"), the contingency folder the monitor collects, the upload page. Each folder
    // ends in "/".
    static QString PastaErroNFe();
    static QString PastaContingencia();
    static QString UpNfeUrl();
};

// The client of the authority's web services for the fiscal component as TValidNf::Carregar_WebService left
// it: its configuration, the company's certificate opened from it, the company's state. Throws
// EAValidacException when the certificate cannot be opened.
TWebServiceNFe webServiceDoComponente();
