#pragma once

#include "nfemodelo.h"

#include <QByteArray>
#include <QString>

class TCertificadoA1;
typedef struct _xmlDoc xmlDoc;

// The note of the fiscal component as the XML of layout 4.00 the authority receives: built from the note
// model, signed with the company's certificate, completed with the consumer-note QR code and checked against
// the official schema. Every failure throws EAValidacException with a message for the user.
class TNFeXml
{
public:
    TNFeXml() = delete;

    // The unsigned NFe document: infNFe with the access key as its Id. The caller frees it (xmlFreeDoc).
    static xmlDoc *gera(const TNFe &nota);
    // The same as text.
    static QByteArray geraTexto(const TNFe &nota);

    // The whole chain the issue flow runs: certificate checks (validity against `agora`, emitter's CNPJ),
    // build, signature of infNFe, infNFeSupl for a consumer note (model 65), schema validation. Returns the
    // signed note, ready to be sent.
    static QByteArray geraAssinada(const TNFe &nota, const TConfiguracoesNFe &configuracoes,
                                   const TCertificadoA1 &certificado, const QDateTime &agora);

    // The access key the note carries: the one of its fields (cUF, issue month, CNPJ, model, series, number,
    // emission form, numeric code) with its check digit.
    static QString chave(const TNFe &nota);

    // ---- Consumer note (model 65)

    // The QR-code text of version 2.00. Online form for emission forms other than 9; the offline form
    // (emission form 9) also carries the day of issue, the total and the digest of the signed note, given
    // as the base64 DigestValue. Throws when the CSC or its id is missing.
    static QString qrCode(const TNFe &nota, const TConfiguracoesNFe &configuracoes,
                          const QByteArray &digestValue = QByteArray());
    // The hash of the QR text: upper-case hex SHA-1 of the parameters followed by the CSC.
    static QString hashQrCode(const QString &parametros, const QString &csc);
    // The address of the QR-code consultation service of a state and environment (from the table of the
    // authority's addresses), and the consultation address printed on the note (urlChave).
    static QString urlQrCode(const QString &uf, TAmbiente ambiente);
    static QString urlConsulta(const QString &uf, TAmbiente ambiente);
    // The state's abbreviation of an IBGE state code ("35" is "SP"); empty when unknown.
    static QString siglaUF(int cUF);
};
