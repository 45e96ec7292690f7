#pragma once

#include <QByteArray>
#include <QString>
#include <openssl/types.h>

class TCertificadoA1;
typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

// The enveloped XML signature the authority requires of every document it receives: the note (infNFe), an
// event (infEvento) and a number voiding (infInut). The signed element is found by its Id; the Signature goes
// in the default XML-signature namespace as the last child of the element's parent, with inclusive C14N,
// RSA-SHA1, a SHA-1 digest and the signing certificate alone in KeyInfo.
class TAssinaturaXml
{
public:
    TAssinaturaXml() = delete;

    // Signs the first element of that local name in the text and returns the signed document. Throws
    // EAValidacException when the XML cannot be read, has no such element or Id, or the signing fails.
    static QByteArray assina(const QByteArray &xml, const QString &elemento,
                             const TCertificadoA1 &certificado);

    // Signs an element of a document already in memory; returns the new Signature node.
    static xmlNode *assina(xmlDoc *doc, xmlNode *elemento, const TCertificadoA1 &certificado);

    // Checks a signature of the document with the public key of the signer's certificate: true when the
    // digest of the referenced element and the signature value match. The referenced element's Id must
    // already be registered as an ID of the document.
    static bool confere(xmlDoc *doc, xmlNode *assinatura, X509 *certificado);

    // The base64 DigestValue of the signature of a document (empty when unsigned).
    static QByteArray digestValue(xmlDoc *doc);

    // The text inside an element, without the blanks around it (empty without the element).
    static QString conteudo(xmlNode *no);

    // The whole document as UTF-8 text with its XML declaration and nothing added between the tags.
    static QByteArray texto(xmlDoc *doc);
};
