#pragma once

#include "nfemodelo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

class TCertificadoA1;

// The authority's web services of layout 4.00 that the program calls.
enum class TServicoNFe {
    snAutorizacao,       // NFeAutorizacao4: a lot of signed notes, answered at once (synchronous lot)
    snConsultaProtocolo, // NFeConsultaProtocolo4: a note's current situation by its key
    snStatusServico,     // NFeStatusServico4
    snRecepcaoEvento,    // NFeRecepcaoEvento4: the cancellation event
    snInutilizacao,      // NFeInutilizacao4: voiding of unused numbers
};

// What every answer carries. `xmlEnviado` is the request as sent (the content of nfeDadosMsg) and
// `xmlRetorno` the answer (the content of nfeResultMsg): both are kept for the logs and the files.
struct TRetornoWS
{
    int cStat = 0;
    QString xMotivo;
    QString verAplic;
    QDateTime dhRecbto;
    QByteArray xmlEnviado;
    QByteArray xmlRetorno;
    // Empty, or why the processed file (procNFe, procEventoNFe, procInutNFe) could not be saved: the answer
    // stands all the same, and its XML is in the fields above.
    QString erroGravacao;
};

// The protocol the authority gives a note (protNFe) or an event (retEvento).
struct TProtocolo
{
    int cStat = 0;
    QString xMotivo;
    QString chave;
    QString nProt;
    QDateTime dhRecbto;
};

struct TRetornoStatusServico : TRetornoWS
{
    int tMed = 0; // the authority's average answer time, in seconds
};

// The synchronous lot of one note. cStat/xMotivo are the lot's (104 "Lote processado" when it was processed);
// `protocolo` is the note's own answer (100 authorised, 110/301/302 denied, a rejection...). For an
// authorised or denied note `procNFe` is the note with its protocol (nfeProc), saved as `arquivo`.
struct TRetornoAutorizacao : TRetornoWS
{
    TProtocolo protocolo;
    QByteArray procNFe;
    QString arquivo;
};

// The protocol query: the note's protocol and, when it was cancelled, the cancellation event's protocol. With
// the note's XML given, an authorised note gets its nfeProc written again as `arquivo`.
struct TRetornoConsulta : TRetornoWS
{
    TProtocolo protocolo;
    TProtocolo cancelamento; // cStat 0 when the answer carries no cancellation event
    QByteArray procNFe;
    QString arquivo;
};

// The cancellation event's answer. `procEvento` (procEventoNFe: the signed event with its retEvento) is saved
// as `arquivo`, named by the event's Id digits + "-procEventoNFe.xml".
struct TRetornoEvento : TRetornoWS
{
    TProtocolo evento;
    int nSeqEvento = 0;
    QString tpEvento;
    QString xEvento;
    QString idEvento; // "ID" + tpEvento + key + sequence (2 digits)
    QByteArray procEvento;
    QString arquivo;
};

struct TRetornoInutilizacao : TRetornoWS
{
    QString nProt;
    QByteArray procInut;
    QString arquivo;
};

// The client of the authority's web services: SOAP 1.2 over HTTPS with the company's A1 certificate as client
// certificate. Every request is built, signed where the standard asks, and checked against its schema before
// anything is sent; a request that fails the check is never sent. Transport failures (no connection, the TLS
// handshake refused, an HTTP error, an answer that is not the expected XML, no answer in time) throw
// EAValidacException with a message for the user that says which of these happened; an answer the authority
// did send is returned with its cStat, whatever it is.
class TWebServiceNFe
{
public:
    // `configuracoes` gives the environment, the model, the proxy and the folders the processed files are
    // saved in; `uf` is the state's abbreviation ("SP"), whose addresses are used.
    TWebServiceNFe(const TConfiguracoesNFe &configuracoes, const TCertificadoA1 &certificado,
                   const QString &uf);

    // The address of a service of a state, environment and model, from the table of addresses the program
    // ships (a state without services of its own uses the virtual authority its row names). The [Fiscal]
    // setting "UrlAutoridade" replaces the scheme, host and port of every address (tests and demos). Empty
    // when the table has no such service.
    static QString endereco(const QString &uf, TAmbiente ambiente, TModeloDF modelo, TServicoNFe servico);
    // An element of that table as it stands (a service, or "NfeConsultaQR"), without the replacement above;
    // empty when the state has none.
    static QString enderecoTabela(const QString &uf, TAmbiente ambiente, const QString &elemento);

    // The connection is TLS 1.2, as the authorities require. The authority's server certificate is checked
    // against the system's certificate authorities, or against the file the [Fiscal] setting "CertificadoCA"
    // names (PEM); the proxy is the configuration's (none configured: a direct connection).

    // Seconds to connect and to wait for the whole answer ([Fiscal] "TempoConexao", default 10, and
    // "TempoResposta", default 30).
    void setTempos(int conexaoSegundos, int respostaSegundos);

    TRetornoStatusServico statusServico();
    // Sends one signed note (the NFe element, as TNFeXml::geraAssinada returns it) as lot `lote`,
    // synchronous.
    TRetornoAutorizacao autoriza(const QByteArray &notaAssinada, qint64 lote);
    // `notaAssinada` may be empty; with it, an authorised answer also gives the note's nfeProc.
    TRetornoConsulta consulta(const QString &chave, const QByteArray &notaAssinada = QByteArray());
    // The cancellation event (110111) of an authorised note, signed with the company's certificate.
    TRetornoEvento cancela(const QString &chave, const QString &protocolo, const QString &justificativa,
                           const QDateTime &dhEvento, int sequencia, qint64 lote);
    // Voids the numbers `inicial` to `final` of a series of a model, year (2 digits) and company.
    TRetornoInutilizacao inutiliza(const QString &cnpj, int ano, TModeloDF modelo, int serie, int inicial,
                                   int final, const QString &justificativa);

private:
    TConfiguracoesNFe m_config;
    std::shared_ptr<const TCertificadoA1> m_certificado;
    QString m_uf;
    int m_tempoConexao = 10;
    int m_tempoResposta = 30;
};
