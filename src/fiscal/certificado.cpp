/*
 * Opens a PKCS#12 file with its password and keeps the holder, the serial number and the expiry
 * moment as plain Qt values. The bytes go through four gates in order: the path, the decoding, the
 * password, and the presence of both key and certificate. A gate that fails throws a message
 * naming the file, except that an empty path has none to name. The OpenSSL objects sit in owning
 * pointers, so a throw halfway releases them, and the private key is dropped again on return.
 */
#include "certificado.h"

#include "untDados.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// The free function is a template argument, so the deleter has no state and the owning pointers
// below stay as small as raw ones.
template <typename T, void (*Free)(T *)> struct Liberador
{
    void operator()(T *p) const { Free(p); }
};
using PKCS12Ptr = std::unique_ptr<PKCS12, Liberador<PKCS12, PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
// Frees the stack together with the certificates in it; a null stack, as when the file carries no
// extra certificates, is accepted.
void liberaPilha(STACK_OF(X509) * p)
{
    sk_X509_pop_free(p, X509_free);
}

// Certificates issued some years ago protect the key with ciphers that OpenSSL 3 keeps in its legacy
// provider; loading it beside the default one lets those files open too. Without it only they fail.
void carregaProvedores()
{
    // The static local makes the loading run once per process. The default provider is loaded by
    // name because an explicitly loaded provider switches off its automatic loading.
    static const bool feito = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return true;
    }();
    Q_UNUSED(feito);
}

QString entreAspas(const QString &arquivo)
{
    return u'"' + arquivo + u'"';
}

// Gives an invalid QDateTime for a null or unreadable time, which carrega tests for. struct tm
// counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January 2025. The result
// is in UTC.
QDateTime paraDateTime(const ASN1_TIME *t)
{
    struct tm tm
    {
    };
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return QDateTime();
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday),
                     QTime(tm.tm_hour, tm.tm_min, tm.tm_sec), Qt::UTC);
}

} // namespace

TCertificadoA1 TCertificadoA1::carrega(const QString &arquivo, const QString &senhaTexto)
{
    carregaProvedores();
    ERR_clear_error();
    if (arquivo.trimmed().isEmpty())
        throw EAValidacException(QStringLiteral("Certificado digital não configurado: informe o arquivo do "
                                                "certificado (PFX) na configuração fiscal"));
    QFile f(arquivo);
    // A folder also fails this test and is reported as not found.
    if (!QFileInfo(arquivo).isFile())
        throw EAValidacException(QStringLiteral("Arquivo do certificado digital não encontrado: ") +
                                 entreAspas(arquivo));
    if (!f.open(QIODevice::ReadOnly))
        throw EAValidacException(QStringLiteral("Não foi possível ler o arquivo do certificado digital: ") +
                                 entreAspas(arquivo));
    const QByteArray dados = f.readAll();

    // d2i_PKCS12 moves the pointer it is given past what it read, so it gets this separate one.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(dados.constData());
    PKCS12Ptr p12(d2i_PKCS12(nullptr, &p, dados.size()));
    if (!p12) {
        ERR_clear_error();
        throw EAValidacException(QStringLiteral("Arquivo do certificado digital inválido ou corrompido: ") +
                                 entreAspas(arquivo));
    }
    // The password is checked on its own first, so that a wrong one is told apart from a damaged file. Its
    // check works on the characters; opening the key works on the bytes, which differ between the 8-bit and
    // the UTF-8 forms of a password with accents: both forms are tried.
    auto confere = [&p12](const QByteArray &s) {
        // Without a MAC there is nothing to compare the password with, so the decision is left to
        // PKCS12_parse below.
        if (!PKCS12_mac_present(p12.get())) return true;
        if (PKCS12_verify_mac(p12.get(), s.constData(), int(s.size())) == 1) return true;
        // PKCS#12 tells an empty password from no password at all; an empty text is accepted for
        // either.
        return s.isEmpty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1;
    };
    // A plain ASCII password has the same bytes in both forms and is tried once. With "ç" they
    // differ, one byte E7 against the two bytes C3 A7, and the second form is added.
    QList<QByteArray> formas{senhaTexto.toLatin1()};
    if (senhaTexto.toUtf8() != formas.first()) formas << senhaTexto.toUtf8();
    bool senhaConfere = false;
    for (const QByteArray &f : formas)
        senhaConfere = senhaConfere || confere(f);
    if (!senhaConfere) {
        ERR_clear_error();
        throw EAValidacException(QStringLiteral("Senha do certificado digital incorreta para o arquivo ") +
                                 entreAspas(arquivo));
    }
    PKeyPtr chavePtr;
    X509Ptr certPtr;
    int ok = 0;
    for (const QByteArray &f : formas) {
        EVP_PKEY *chave = nullptr;
        X509 *cert = nullptr;
        STACK_OF(X509) *cadeia = nullptr;
        // The results are handed to their owners before ok is looked at, so a second attempt
        // releases what the first one left.
        ok = PKCS12_parse(p12.get(), f.constData(), &chave, &cert, &cadeia);
        chavePtr.reset(chave);
        certPtr.reset(cert);
        liberaPilha(cadeia);
        ERR_clear_error();
        if (ok == 1) break;
    }
    if (ok != 1)
        throw EAValidacException(QStringLiteral("Não foi possível abrir o certificado digital do arquivo ") +
                                 entreAspas(arquivo) +
                                 QStringLiteral(": senha incorreta ou arquivo corrompido"));
    // Parsing can succeed on a file that holds just a certificate or just a key, so both are
    // tested separately.
    if (!certPtr || !chavePtr)
        throw EAValidacException(QStringLiteral("O arquivo ") + entreAspas(arquivo) +
                                 QStringLiteral(" não contém o certificado digital com a sua chave privada"));

    TCertificadoA1 c;
    c.m_arquivo = arquivo;
    // The X509_get0 calls return pointers into the certificate, which must not be freed here.
    c.m_validoAte = paraDateTime(X509_get0_notAfter(certPtr.get()));
    if (!c.m_validoAte.isValid())
        throw EAValidacException(QStringLiteral("Certificado digital sem data de validade legível: ") +
                                 entreAspas(arquivo));
    char nome[512] = {};
    // The subject comes as one line of slash-separated parts and is cut when it does not fit the
    // buffer.
    X509_NAME_oneline(X509_get_subject_name(certPtr.get()), nome, sizeof nome - 1);
    c.m_titular = QString::fromUtf8(nome);
    if (const ASN1_INTEGER *serie = X509_get0_serialNumber(certPtr.get())) {
        // A serial number can be wider than the built-in integers, so it goes through a big number
        // to hexadecimal text: 4660 becomes "1234". If the conversion fails the serial stays empty
        // and the certificate is still returned.
        BIGNUM *bn = ASN1_INTEGER_to_BN(serie, nullptr);
        if (bn) {
            char *hex = BN_bn2hex(bn);
            c.m_serie = QString::fromLatin1(hex);
            OPENSSL_free(hex);
            BN_free(bn);
        }
    }
    return c;
}
