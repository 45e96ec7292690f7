#pragma once

#include "nfemodelo.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

class TCertificadoA1;
typedef struct _xmlDoc xmlDoc;

// One note's XML in the making: built from the model when constructed, then signed, then checked against
// the schema; each step throws EAValidacException with its own message, as the issue flow tells the three
// failures apart.
class TNFeDocumento
{
public:
    explicit TNFeDocumento(const TNFe &nota);
    ~TNFeDocumento();
    TNFeDocumento(const TNFeDocumento &) = delete;
    TNFeDocumento &operator=(const TNFeDocumento &) = delete;

    // Checks the certificate (validity against `agora`, emitter's CNPJ) and, for a consumer note, the CSC;
    // then signs infNFe and adds infNFeSupl with the QR code and the consultation address.
    void assina(const TConfiguracoesNFe &configuracoes, const TCertificadoA1 &certificado,
                const QDateTime &agora);
    void valida() const;
    QByteArray xml() const;
    QString chave() const { return m_chave; }

private:
    TNFe m_nota;
    QString m_chave;
    xmlDoc *m_doc = nullptr;
    bool m_assinada = false;
};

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

    // The whole chain of TNFeDocumento in one call: certificate and CSC checks first, then build, signature
    // with infNFeSupl for a consumer note (model 65), schema validation. Returns the signed note, ready to be
    // sent.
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
    // The legal time of a state ("SP" keeps America/Sao_Paulo's, "AM" America/Manaus's): every moment of a
    // note is written and printed there, whatever zone the workstation runs on. A state the table does not
    // know keeps Brasília's time.
    static QTimeZone fusoHorario(const QString &uf);

    // A moment as every document of the authority dates it: with its own offset from UTC
    // ("2026-12-15T09:30:00-03:00"), the only form the schemas take.
    static QString dataHora(const QDateTime &momento);
};
