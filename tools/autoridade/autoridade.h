#pragma once

#include "webservice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// A stand-in for the state tax authority's NFC-e web services, for the tests and for demonstrations: an HTTPS
// server on 127.0.0.1 with a certificate authority of its own, which requires the client certificate, checks
// each request as the real services do (schema, signature, the key's check digit, the QR-code hash with the
// CSC it is given) and answers in the authority's own XML. Each service answers normally unless a test
// queues other answers for it. It serves on a thread of its own, so that a caller blocked in a request is
// answered. It speaks TLS 1.2 only, as the authority's servers do: a client without the company's
// certificate, or with one of another CA, fails in the handshake itself. The services are told apart by the
// request's root element, never by the address, so a client may keep a real state's paths. Its answers'
// reasons are written without accents, as the authority's servers send them.
class TAutoridadeNFe
{
public:
    // What the next request of a service gets, instead of the normal answer.
    struct TResposta
    {
        enum TTipo {
            rpCStat, // the answer with this cStat and reason (a rejection, 105, 110, 204, 539, 578, 579...)
            rpSemResposta, // the request is read and never answered, until para() (the contingency case)
            rpHttp500,     // HTTP 500 with a SOAP fault
            rpXmlInvalido, // HTTP 200 with a body that is not XML
        };
        // {rpCStat, 105}, {rpCStat, 256, "Rejeicao: ..."}, {rpSemResposta}...
        TResposta(TTipo tipo = rpCStat, int cStat = 0, const QString &xMotivo = QString())
            : tipo(tipo), cStat(cStat), xMotivo(xMotivo)
        {
        }
        TTipo tipo = rpCStat;
        int cStat = 0;
        QString xMotivo; // empty: the authority's usual text for the code
    };

    // The certificates of a demonstration, made once in `pasta` (kept when already there): the authority's
    // own CA ("ca.pem"), the server's certificate for 127.0.0.1 and localhost signed by it, and the company's
    // A1 certificate ("empresa.pfx", with `senha`) for that CNPJ, signed by it too. A company certificate
    // that the password does not open, of another CNPJ or about to expire is made again. Throws
    // EAValidacException when a file cannot be written.
    static void geraCertificados(const QString &pasta, const QString &cnpj, const QString &senha);
    // The company's certificate in that folder.
    static QString arquivoEmpresa(const QString &pasta);

    // The certificates must have been made in the folder (geraCertificados).
    TAutoridadeNFe(const QString &pastaCertificados, const QString &csc, const QString &idCsc);
    ~TAutoridadeNFe();

    // Listens on 127.0.0.1 (port 0: any free port); returns the port. Throws EAValidacException when the
    // certificates cannot be read or the port cannot be taken.
    quint16 inicia(quint16 porta = 0);
    // Closes every connection, the ones held without an answer too, and stops listening. What was
    // authorised is kept for a next inicia().
    void para();
    // "https://127.0.0.1:<port>", for the "UrlAutoridade" setting.
    QString url() const;
    // The CA file the client must trust ("CertificadoCA" setting).
    QString certificadoCA() const;

    void enfileira(TServicoNFe servico, const TResposta &resposta);
    // The requests (content of nfeDadosMsg) each service received, oldest first.
    QList<QByteArray> recebidos(TServicoNFe servico) const;
    // A note's situation as the authority keeps it: 100 authorised, 110 denied, 101 cancelled, 0 unknown.
    int situacao(const QString &chave) const;

private:
    struct Privado;
    std::unique_ptr<Privado> d;
};
