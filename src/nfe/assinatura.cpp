/*
 * Signs an XML element with the private key of an A1 certificate and checks such signatures, with
 * libxml2 for the tree and xmlsec over OpenSSL for the cryptography. Signing from text parses it,
 * finds the element, hands the tree to the in-memory overload and writes the result back as text.
 * That overload places an empty Signature template beside the element, lets xmlsec fill in the
 * digest and the signature value, then adds the certificate. Checking uses the public key of the
 * certificate the caller passes, not of the one inside the document.
 */
#include "assinatura.h"

#include "certificado.h"
#include "validacao.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <mutex>

namespace {

const xmlChar *x(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

// Signing and checking both call this first. call_once makes concurrent callers wait for the one
// doing the work; when the setup throws, the flag stays unset and the next call tries again.
void iniciaXmlsec()
{
    static std::once_flag feito;
    std::call_once(feito, [] {
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
            xmlSecCryptoInit() < 0)
            throw EAValidacException(
                QStringLiteral("Não foi possível iniciar a biblioteca de assinatura XML"));
        // Digest and signature values on one line each, for the same reason as the template below.
        xmlSecBase64SetDefaultLineSize(0);
    });
}

// Depth-first search in document order through the node, its following siblings and their
// descendants. Only the local name is compared, so prefix and namespace do not matter; a null
// start, such as the root of an empty document, gives null.
xmlNodePtr procura(xmlNodePtr no, const xmlChar *nome)
{
    for (; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE) continue;
        if (xmlStrEqual(no->name, nome)) return no;
        if (xmlNodePtr r = procura(no->children, nome)) return r;
    }
    return nullptr;
}

QString nomeDe(xmlNodePtr no)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(no->name));
}

} // namespace

xmlNode *TAssinaturaXml::assina(xmlDoc *doc, xmlNode *elemento, const TCertificadoA1 &certificado)
{
    iniciaXmlsec();
    if (!certificado.chavePrivada() || !certificado.x509())
        throw EAValidacException(QStringLiteral("Certificado digital não carregado: não é possível assinar"));
    xmlAttrPtr atributoId = xmlHasProp(elemento, x("Id"));
    // libxml2 hands out a copy here, so both the error path and the normal one free it.
    xmlChar *id = atributoId ? xmlNodeListGetString(doc, atributoId->children, 1) : nullptr;
    if (!id || !*id) {
        xmlFree(id);
        throw EAValidacException(QStringLiteral("O grupo ") + nomeDe(elemento) +
                                 QStringLiteral(" não tem o identificador (Id) que a assinatura referencia"));
    }
    // Without a DTD "Id" is an ordinary attribute: the reference "#..." resolves only once it is declared an
    // ID of the document.
    if (!xmlGetID(doc, id)) xmlAddID(nullptr, doc, id, atributoId);
    const QByteArray uri = QByteArray("#") + reinterpret_cast<const char *>(id);
    xmlFree(id);

    // The template is built by hand: the library's own adds line breaks between the tags, and the authority
    // refuses any text between tags, including inside the signed part where it could not be removed later.
    xmlNodePtr assinatura = xmlNewDocNode(doc, nullptr, x("Signature"), nullptr);
    xmlNsPtr ns = xmlNewNs(assinatura, x("http://www.w3.org/2000/09/xmldsig#"), nullptr);
    xmlSetNs(assinatura, ns);
    // Attached before signing: inclusive C14N writes the namespace declarations inherited from the
    // ancestors into the canonical SignedInfo, so hanging the node elsewhere afterwards could
    // change the bytes that were signed.
    xmlAddChild(elemento->parent, assinatura);
    auto filho = [ns](xmlNodePtr pai, const char *nome, const char *algoritmo = nullptr) {
        xmlNodePtr n = xmlNewChild(pai, ns, x(nome), nullptr);
        if (algoritmo) xmlNewProp(n, x("Algorithm"), x(algoritmo));
        return n;
    };
    xmlNodePtr signedInfo = filho(assinatura, "SignedInfo");
    filho(signedInfo, "CanonicalizationMethod", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    filho(signedInfo, "SignatureMethod", "http://www.w3.org/2000/09/xmldsig#rsa-sha1");
    xmlNodePtr ref = filho(signedInfo, "Reference");
    xmlNewProp(ref, x("URI"), x(uri.constData()));
    xmlNodePtr transforms = filho(ref, "Transforms");
    filho(transforms, "Transform", "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
    filho(transforms, "Transform", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    filho(ref, "DigestMethod", "http://www.w3.org/2000/09/xmldsig#sha1");
    // Left empty like SignatureValue: xmlSecDSigCtxSign computes and fills in both.
    filho(ref, "DigestValue");
    filho(assinatura, "SignatureValue");
    xmlNodePtr keyInfo = filho(assinatura, "KeyInfo");

    EVP_PKEY *chave = certificado.chavePrivada();
    // The adopt call takes over one reference to the key. The extra one keeps the certificate
    // object's own reference valid after xmlsec releases its share.
    EVP_PKEY_up_ref(chave);
    xmlSecKeyDataPtr dadosChave = xmlSecOpenSSLEvpKeyAdopt(chave);
    xmlSecKeyPtr chaveXml = dadosChave ? xmlSecKeyCreate() : nullptr;
    if (!dadosChave || !chaveXml || xmlSecKeySetValue(chaveXml, dadosChave) < 0) {
        if (chaveXml)
            xmlSecKeyDestroy(chaveXml);
        else if (dadosChave)
            xmlSecKeyDataDestroy(dadosChave);
        else
            EVP_PKEY_free(chave);
        // Unlinked before being freed, or the parent would keep a pointer to the freed node; the
        // caller's tree is left without the unfinished Signature.
        xmlUnlinkNode(assinatura);
        xmlFreeNode(assinatura);
        throw EAValidacException(QStringLiteral("A chave privada do certificado digital não pode assinar"));
    }
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    ctx->signKey = chaveXml; // the context frees it
    const int r = xmlSecDSigCtxSign(ctx, assinatura);
    xmlSecDSigCtxDestroy(ctx);
    if (r < 0) {
        xmlUnlinkNode(assinatura);
        xmlFreeNode(assinatura);
        throw EAValidacException(QStringLiteral("Falha ao assinar o grupo ") + nomeDe(elemento));
    }
    // Only the signing certificate, not the chain the file may also hold: the schema allows one.
    xmlNodePtr x509Data = xmlNewChild(keyInfo, ns, x("X509Data"), nullptr);
    // Adding the certificate after signing does not invalidate the signature: the digest covers
    // only the referenced element and the signature value only SignedInfo, while KeyInfo lies
    // outside both.
    xmlNewChild(x509Data, ns, x("X509Certificate"), x(certificado.certificadoBase64().constData()));
    return assinatura;
}

QByteArray TAssinaturaXml::assina(const QByteArray &xml, const QString &elemento,
                                  const TCertificadoA1 &certificado)
{
    // Blank text nodes are dropped before signing because the digest covers whatever text the
    // element holds; removing them afterwards would break it.
    xmlDocPtr doc =
        xmlReadMemory(xml.constData(), int(xml.size()), "documento.xml", "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) throw EAValidacException(QStringLiteral("XML mal formado: não é possível assiná-lo"));
    const QByteArray nome = elemento.toUtf8();
    xmlNodePtr no = procura(xmlDocGetRootElement(doc), x(nome.constData()));
    if (!no) {
        xmlFreeDoc(doc);
        throw EAValidacException(QStringLiteral("O XML não tem o grupo ") + elemento +
                                 QStringLiteral(" a assinar"));
    }
    // The document belongs to this function, so it is freed on an exception too.
    try {
        assina(doc, no, certificado);
    } catch (...) {
        xmlFreeDoc(doc);
        throw;
    }
    const QByteArray r = texto(doc);
    xmlFreeDoc(doc);
    return r;
}

bool TAssinaturaXml::confere(xmlDoc *doc, xmlNode *assinatura, X509 *certificado)
{
    iniciaXmlsec();
    if (!doc || !assinatura || !certificado) return false;
    EVP_PKEY *publica = X509_get_pubkey(certificado);
    // X509_get_pubkey already returns a reference of its own, so the adopt call needs no extra
    // up_ref here, unlike in assina.
    xmlSecKeyDataPtr dados = publica ? xmlSecOpenSSLEvpKeyAdopt(publica) : nullptr;
    xmlSecKeyPtr chave = dados ? xmlSecKeyCreate() : nullptr;
    if (!dados || !chave || xmlSecKeySetValue(chave, dados) < 0) {
        if (chave)
            xmlSecKeyDestroy(chave);
        else if (dados)
            xmlSecKeyDataDestroy(dados);
        else if (publica)
            EVP_PKEY_free(publica);
        return false;
    }
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    ctx->signKey = chave; // the context frees it
    // Only references inside the document itself: a signature must never make the checker fetch anything.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // A non-negative return means only that the verification ran to its end; whether digest and
    // signature match is in status. Both tests are needed.
    const bool ok = xmlSecDSigCtxVerify(ctx, assinatura) >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(ctx);
    return ok;
}

// Takes the first DigestValue in document order, so with several signatures it is that of the
// first one.
QByteArray TAssinaturaXml::digestValue(xmlDoc *doc)
{
    xmlNodePtr no = procura(xmlDocGetRootElement(doc), x("DigestValue"));
    return conteudo(no).toUtf8();
}

QString TAssinaturaXml::conteudo(xmlNode *no)
{
    if (!no) return QString();
    xmlChar *v = xmlNodeGetContent(no);
    const QString r = QString::fromUtf8(reinterpret_cast<const char *>(v)).trimmed();
    xmlFree(v);
    return r;
}

QByteArray TAssinaturaXml::texto(xmlDoc *doc)
{
    xmlChar *buf = nullptr;
    int tamanho = 0;
    // The last argument, 0, turns indentation off; line breaks added between tags would alter the
    // signed content and its digest.
    xmlDocDumpFormatMemoryEnc(doc, &buf, &tamanho, "UTF-8", 0);
    QByteArray r(reinterpret_cast<const char *>(buf), tamanho);
    xmlFree(buf);
    // The line break after the root element is the only one left; the document ends at its root.
    while (r.endsWith('\n'))
        r.chop(1);
    return r;
}
