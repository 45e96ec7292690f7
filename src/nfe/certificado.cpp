/*
 * Loads an A1 certificate from a password-protected PKCS#12 file and tells whether it may sign for
 * a given company. carrega proves the password through the file's MAC, extracts key and
 * certificate, and copies out holder, serial number, expiry and CNPJ, so an object it returns has
 * both a key and a readable expiry date. When the MAC does not match, the encrypted contents are
 * probed to tell a wrong password from a damaged file. confereEmitente is a separate step that
 * carrega does not run, so the caller has to ask for it.
 */
#include "certificado.h"

#include "validacao.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Turns an OpenSSL free function into a deleter type, so the pointers below free themselves when
// carrega throws halfway.
template <typename T, void (*Free)(T *)> struct Liberador
{
    void operator()(T *p) const { Free(p); }
};
using PKCS12Ptr = std::unique_ptr<PKCS12, Liberador<PKCS12, PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
void liberaPilha(STACK_OF(X509) * p)
{
    sk_X509_pop_free(p, X509_free);
}

// Certificates issued some years ago protect the key with ciphers that OpenSSL 3 keeps in its legacy
// provider; loading it beside the default one lets those files open too. Without it only they fail.
void carregaProvedores()
{
    static const bool feito = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        // Loading any provider explicitly stops OpenSSL from loading the default one by itself, so
        // it has to be named too.
        OSSL_PROVIDER_load(nullptr, "default");
        return true;
    }();
    Q_UNUSED(feito);
}

QString entreAspas(const QString &arquivo)
{
    return u'"' + arquivo + u'"';
}

QDateTime paraDateTime(const ASN1_TIME *t)
{
    struct tm tm
    {
    };
    // The null test matters: ASN1_TIME_to_tm given null fills in the current time instead of
    // failing. The tm structure counts years from 1900 and months from 0, so 130 and 0 become
    // January 2030.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return QDateTime();
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

// "11.222.333/0001-81" becomes "11222333000181", so formatted and plain numbers compare equal.
QString somenteDigitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

// ICP-Brasil certificates of companies carry the CNPJ as an "other name" of the alternative names.
QString cnpjNomeAlternativo(X509 *cert)
{
    QString cnpj;
    auto *nomes =
        static_cast<GENERAL_NAMES *>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (!nomes) return cnpj;
    // The search ends at the first entry that yields digits. If those are not exactly 14 the
    // result is empty, and cnpjDe goes on to the common name.
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes) && cnpj.isEmpty(); ++i) {
        const GENERAL_NAME *n = sk_GENERAL_NAME_value(nomes, i);
        if (n->type != GEN_OTHERNAME) continue;
        char oid[80] = {};
        // The final 1 asks for the dotted number even when OpenSSL knows a name for the
        // identifier; the comparison below depends on it.
        OBJ_obj2txt(oid, sizeof oid, n->d.otherName->type_id, 1);
        if (qstrcmp(oid, "2.16.76.1.3.3") != 0) continue;
        const ASN1_TYPE *v = n->d.otherName->value;
        if (v->type == V_ASN1_OCTET_STRING || v->type == V_ASN1_UTF8STRING ||
            v->type == V_ASN1_PRINTABLESTRING || v->type == V_ASN1_IA5STRING) {
            const ASN1_STRING *str = v->value.asn1_string;
            cnpj = somenteDigitos(QString::fromLatin1(
                reinterpret_cast<const char *>(ASN1_STRING_get0_data(str)), ASN1_STRING_length(str)));
        }
    }
    GENERAL_NAMES_free(nomes);
    return cnpj.size() == 14 ? cnpj : QString();
}

// A common name "EMPRESA LTDA:11222333000181" gives the 14 digits after the last colon; without a
// colon, or with another count of digits, the result is empty.
QString cnpjNomeComum(X509 *cert)
{
    char cn[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn - 1) <= 0)
        return QString();
    const QString nome = QString::fromUtf8(cn);
    const int p = nome.lastIndexOf(u':');
    const QString cnpj = p < 0 ? QString() : somenteDigitos(nome.mid(p + 1));
    return cnpj.size() == 14 ? cnpj : QString();
}

// A MAC that does not match says only that the password or the content is wrong. Which one: a part of the
// file that the password decrypts proves the password right and the content damaged.
enum class Conteudo { senhaAbre, senhaNaoAbre, danificado };

// Called by carrega only after no form of the password matched the MAC. An encrypted part that
// does not open settles nothing, since another may still open, so the loop goes on until a part
// gives an answer. Both senhaAbre and danificado make carrega report a damaged file.
Conteudo senhaAbreConteudo(const PKCS12 *p12, const QList<QByteArray> &formas)
{
    STACK_OF(PKCS7) *partes = PKCS12_unpack_authsafes(p12);
    if (!partes) return Conteudo::danificado;
    Conteudo r = Conteudo::senhaNaoAbre;
    for (int i = 0; i < sk_PKCS7_num(partes) && r == Conteudo::senhaNaoAbre; ++i) {
        PKCS7 *parte = sk_PKCS7_value(partes, i);
        const int tipo = OBJ_obj2nid(parte->type);
        if (tipo == NID_pkcs7_encrypted) {
            for (const QByteArray &f : formas) {
                STACK_OF(PKCS12_SAFEBAG) *bolsas =
                    PKCS12_unpack_p7encdata(parte, f.constData(), int(f.size()));
                if (!bolsas) continue;
                sk_PKCS12_SAFEBAG_pop_free(bolsas, PKCS12_SAFEBAG_free);
                r = Conteudo::senhaAbre;
                break;
            }
        } else if (tipo == NID_pkcs7_data) {
            // This kind of part is not encrypted as a whole, so failing to unpack it is damage
            // whatever the password; only the shrouded key bags inside can put the password to the
            // test.
            STACK_OF(PKCS12_SAFEBAG) *bolsas = PKCS12_unpack_p7data(parte);
            if (!bolsas) {
                r = Conteudo::danificado;
                break;
            }
            for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bolsas) && r == Conteudo::senhaNaoAbre; ++b) {
                const PKCS12_SAFEBAG *bolsa = sk_PKCS12_SAFEBAG_value(bolsas, b);
                if (PKCS12_SAFEBAG_get_nid(bolsa) != NID_pkcs8ShroudedKeyBag) continue;
                for (const QByteArray &f : formas) {
                    PKCS8_PRIV_KEY_INFO *chave = PKCS12_decrypt_skey(bolsa, f.constData(), int(f.size()));
                    if (!chave) continue;
                    PKCS8_PRIV_KEY_INFO_free(chave);
                    r = Conteudo::senhaAbre;
                    break;
                }
            }
            sk_PKCS12_SAFEBAG_pop_free(bolsas, PKCS12_SAFEBAG_free);
        }
    }
    sk_PKCS7_pop_free(partes, PKCS7_free);
    // The failed attempts leave entries in OpenSSL's error queue that could otherwise be taken for
    // the errors of a later, unrelated call.
    ERR_clear_error();
    return r;
}

} // namespace

QString TCertificadoA1::cnpjDe(X509 *certificado)
{
    if (!certificado) return QString();
    const QString cnpj = cnpjNomeAlternativo(certificado);
    return cnpj.isEmpty() ? cnpjNomeComum(certificado) : cnpj;
}

QByteArray TCertificadoA1::certificadoBase64() const
{
    if (!m_x509) return QByteArray();
    // The first call, without a buffer, only measures. The second writes and moves p past the end,
    // so p is a pointer apart from der's own.
    const int tamanho = i2d_X509(m_x509.get(), nullptr);
    QByteArray der(tamanho, Qt::Uninitialized);
    unsigned char *p = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(m_x509.get(), &p);
    return der.toBase64();
}

void TCertificadoA1::confereEmitente(const QString &cnpjEmitente, const QDateTime &agora) const
{
    // Compares instants, so a UTC expiry and a local agora can be mixed; the exact moment of
    // expiry still passes.
    if (m_validoAte < agora)
        throw EAValidacException(QStringLiteral("Certificado digital vencido em ") +
                                 dataVencimento().toString(QStringLiteral("dd/MM/yyyy")) +
                                 QStringLiteral(": renove o certificado antes de emitir notas fiscais"));
    const QString emitente = somenteDigitos(cnpjEmitente);
    if (m_cnpj.isEmpty())
        throw EAValidacException(QStringLiteral("O certificado digital não informa o CNPJ da empresa: ") +
                                 m_titular);
    // Certificate 11222333000181 and emitter 11222333000262 share the root 11222333, so the branch
    // passes.
    if (m_cnpj.left(8) != emitente.left(8))
        throw EAValidacException(QStringLiteral("O certificado digital pertence ao CNPJ ") + m_cnpj +
                                 QStringLiteral(", que não é da empresa emitente (CNPJ ") + emitente +
                                 QStringLiteral("): configure o certificado da empresa"));
}

TCertificadoA1 TCertificadoA1::carrega(const QString &arquivo, const QString &senhaTexto)
{
    carregaProvedores();
    ERR_clear_error();
    if (arquivo.trimmed().isEmpty())
        throw EAValidacException(QStringLiteral("Certificado digital não configurado: informe o arquivo do "
                                                "certificado (PFX) na configuração fiscal"));
    QFile f(arquivo);
    if (!QFileInfo(arquivo).isFile())
        throw EAValidacException(QStringLiteral("Arquivo do certificado digital não encontrado: ") +
                                 entreAspas(arquivo));
    if (!f.open(QIODevice::ReadOnly))
        throw EAValidacException(QStringLiteral("Não foi possível ler o arquivo do certificado digital: ") +
                                 entreAspas(arquivo));
    const QByteArray dados = f.readAll();
    const QString corrompido =
        QStringLiteral("Arquivo do certificado digital inválido ou corrompido: ") + entreAspas(arquivo);

    const unsigned char *p = reinterpret_cast<const unsigned char *>(dados.constData());
    PKCS12Ptr p12(d2i_PKCS12(nullptr, &p, dados.size()));
    if (!p12) {
        ERR_clear_error();
        throw EAValidacException(corrompido);
    }
    // The password is checked on its own first, so that a wrong one is told apart from a damaged file. Its
    // check works on the characters; opening the key works on the bytes, which differ between the 8-bit and
    // the UTF-8 forms of a password with accents: both forms are tried.
    auto confere = [&p12](const QByteArray &s) {
        // Without a MAC nothing can be checked yet, so any password passes here and the parse
        // below decides.
        if (!PKCS12_mac_present(p12.get())) return true;
        if (PKCS12_verify_mac(p12.get(), s.constData(), int(s.size())) == 1) return true;
        // An empty password has two readings in PKCS#12, a zero-length string and no password at
        // all, which give different MACs; both are tried.
        return s.isEmpty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1;
    };
    // A plain ASCII password has the same bytes in both encodings and gives a single form. One
    // with "é" gives two: the byte E9, then the pair C3 A9.
    QList<QByteArray> formas{senhaTexto.toLatin1()};
    if (senhaTexto.toUtf8() != formas.first()) formas << senhaTexto.toUtf8();
    bool senhaConfere = false;
    for (const QByteArray &f : formas)
        senhaConfere = senhaConfere || confere(f);
    if (!senhaConfere) {
        ERR_clear_error();
        if (senhaAbreConteudo(p12.get(), formas) != Conteudo::senhaNaoAbre)
            throw EAValidacException(corrompido);
        throw EAValidacException(QStringLiteral("Senha do certificado digital incorreta para o arquivo ") +
                                 entreAspas(arquivo));
    }
    PKeyPtr chavePtr;
    X509Ptr certPtr;
    int ok = 0;
    // Each reset frees what the previous turn left, and the loop stops at the first form that
    // opens the file. The additional certificates are freed at once, as only the one matching the
    // key is kept.
    for (const QByteArray &f : formas) {
        EVP_PKEY *chave = nullptr;
        X509 *cert = nullptr;
        STACK_OF(X509) *cadeia = nullptr;
        ok = PKCS12_parse(p12.get(), f.constData(), &chave, &cert, &cadeia);
        chavePtr.reset(chave);
        certPtr.reset(cert);
        liberaPilha(cadeia);
        ERR_clear_error();
        if (ok == 1) break;
    }
    // The MAC proved the password: what does not open now is the content.
    if (ok != 1 && PKCS12_mac_present(p12.get())) throw EAValidacException(corrompido);
    // Only a file without a MAC gets here, so password and content cannot be told apart and the
    // message names both.
    if (ok != 1)
        throw EAValidacException(QStringLiteral("Não foi possível abrir o certificado digital do arquivo ") +
                                 entreAspas(arquivo) +
                                 QStringLiteral(": senha incorreta ou arquivo corrompido"));
    // PKCS12_parse can succeed on a file that lacks the key or the certificate.
    if (!certPtr || !chavePtr)
        throw EAValidacException(QStringLiteral("O arquivo ") + entreAspas(arquivo) +
                                 QStringLiteral(" não contém o certificado digital com a sua chave privada"));

    TCertificadoA1 c;
    c.m_arquivo = arquivo;
    c.m_validoAte = paraDateTime(X509_get0_notAfter(certPtr.get()));
    if (!c.m_validoAte.isValid())
        throw EAValidacException(QStringLiteral("Certificado digital sem data de validade legível: ") +
                                 entreAspas(arquivo));
    char nome[512] = {};
    X509_NAME_oneline(X509_get_subject_name(certPtr.get()), nome, sizeof nome - 1);
    c.m_titular = QString::fromUtf8(nome);
    if (const ASN1_INTEGER *serie = X509_get0_serialNumber(certPtr.get())) {
        // Serial numbers may be up to 20 bytes long, too big for a built-in integer, so they go
        // through a BIGNUM to hexadecimal text.
        BIGNUM *bn = ASN1_INTEGER_to_BN(serie, nullptr);
        if (bn) {
            char *hex = BN_bn2hex(bn);
            c.m_serie = QString::fromLatin1(hex);
            OPENSSL_free(hex);
            BN_free(bn);
        }
    }
    c.m_cnpj = cnpjDe(certPtr.get());
    // Ownership passes to shared pointers carrying the matching free function, so copies of the
    // object share one key and one certificate.
    c.m_chave.reset(chavePtr.release(), EVP_PKEY_free);
    c.m_x509.reset(certPtr.release(), X509_free);
    return c;
}
