// The demonstration's certificates, made with OpenSSL: a CA of the authority's own, the server's certificate
// it signs for 127.0.0.1 and localhost, and the company's A1 file it signs for the CNPJ, with the CNPJ where
// ICP-Brasil puts it (the alternative name 2.16.76.1.3.3) and after the ":" of the common name.
#include "autoridade_p.h"

#include "certificado.h"
#include "validacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace {

// Makes an OpenSSL free function part of the deleter's type, so the pointers below need no
// function passed when they are built.
template <typename T, void (*Free)(T *)> struct Liberador
{
    void operator()(T *p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;

// The CA lasts about ten years and outlives several of the 825-day certificates it signs, so those
// can be renewed without replacing it.
constexpr int kDiasCA = 3650;
constexpr int kDiasCertificado = 825;
// A company certificate with less left than this is made again, so that a demonstration never starts with
// one about to expire.
constexpr int kDiasMinimos = 30;

// Builds the exception without throwing it; the callers write the throw themselves, which keeps
// the control flow visible there.
EAValidacException erro(const QString &texto)
{
    return EAValidacException(QStringLiteral("Certificados da autoridade de demonstração: ") + texto);
}

// Runs the given writer on a memory BIO and returns what it wrote. A failed writer gives an empty
// result, which grava() turns into an exception.
QByteArray pem(const std::function<int(BIO *)> &escreve)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray r;
    if (escreve(bio) == 1) {
        BUF_MEM *mem = nullptr;
        BIO_get_mem_ptr(bio, &mem);
        // The bytes belong to the BIO, so they are copied before it is freed.
        r = QByteArray(mem->data, int(mem->length));
    }
    BIO_free(bio);
    return r;
}

void grava(const QString &arquivo, const QByteArray &dados, bool secreto)
{
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile f(arquivo);
    if (dados.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.commit())
        throw erro(QStringLiteral("não foi possível gravar ") + arquivo);
    if (secreto) QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    // A missing file and an unreadable one both give empty data. The PEM readers then return null,
    // which geraCertificados() takes as a reason to make the file again.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

X509Ptr lePem(const QString &arquivo)
{
    const QByteArray dados = le(arquivo);
    // The BIO reads straight from `dados` without copying, so the array must outlive it.
    BIO *bio = BIO_new_mem_buf(dados.constData(), int(dados.size()));
    X509Ptr c(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return c;
}

PKeyPtr leChave(const QString &arquivo)
{
    const QByteArray dados = le(arquivo);
    BIO *bio = BIO_new_mem_buf(dados.constData(), int(dados.size()));
    PKeyPtr k(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return k;
}

void extensao(X509 *cert, X509 *emissor, const char *nome, const char *valor)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Values such as "hash" and "keyid" are worked out from these two certificates, so the
    // subject's public key must already be set and the issuer must carry its own key identifier.
    X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_nconf(nullptr, &ctx, nome, valor);
    if (!ext || X509_add_ext(cert, ext, -1) != 1) {
        if (ext) X509_EXTENSION_free(ext);
        throw erro(QStringLiteral("extensão %1 recusada").arg(QLatin1String(nome)));
    }
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A certificate of `chave` for that subject, signed by the issuer (itself when none).
X509Ptr certificado(EVP_PKEY *chave, const QList<std::pair<const char *, QString>> &nome, int dias,
                    X509 *emissor, EVP_PKEY *chaveEmissor,
                    const QList<std::pair<const char *, QByteArray>> &extensoes)
{
    X509Ptr c(X509_new());
    // Versions are counted from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    unsigned char serie[16];
    RAND_bytes(serie, sizeof serie);
    // Clearing the top bit keeps the number positive within 16 bytes: a first byte of 0xFF becomes
    // 0x7F, where DER would otherwise need an extra zero byte in front.
    serie[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serie, sizeof serie, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
    BN_free(bn);
    // A little in the past, so that a clock a few minutes behind still finds it valid.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    // Counted from now, not from the start date above: 825 days are 71,280,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(c.get()), long(dias) * 24 * 3600);
    X509_set_pubkey(c.get(), chave);
    X509_NAME *sujeito = X509_get_subject_name(c.get());
    for (const auto &[campo, valor] : nome) {
        const QByteArray v = valor.toUtf8();
        X509_NAME_add_entry_by_txt(sujeito, campo, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(v.constData()), -1, -1, 0);
    }
    // For a self-signed certificate the subject is copied as the issuer, so its entries must be
    // complete by this point.
    X509_set_issuer_name(c.get(), emissor ? X509_get_subject_name(emissor) : sujeito);
    for (const auto &[ext, valor] : extensoes)
        extensao(c.get(), emissor ? emissor : c.get(), ext, valor.constData());
    // Signing comes last because the signature covers all the fields set above; a later change
    // would invalidate it.
    if (X509_sign(c.get(), chaveEmissor ? chaveEmissor : chave, EVP_sha256()) <= 0)
        throw erro(QStringLiteral("falha ao assinar um certificado"));
    return c;
}

PKeyPtr novaChave()
{
    PKeyPtr k(EVP_RSA_gen(2048));
    if (!k) throw erro(QStringLiteral("falha ao gerar uma chave RSA"));
    return k;
}

QByteArray pemCertificado(X509 *c)
{
    return pem([c](BIO *b) { return PEM_write_bio_X509(b, c); });
}

QByteArray pemChave(EVP_PKEY *k)
{
    // No cipher is given, so the key is written unencrypted and can be loaded without a password.
    // Both callers store it with owner-only permissions.
    return pem([k](BIO *b) { return PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr); });
}

// The company file kept: it opens with the password, names the CNPJ, was issued by this CA and is not about
// to expire.
bool empresaServe(const QString &arquivo, const QString &cnpj, const QString &senha, X509 *ca)
{
    if (!QFileInfo(arquivo).isFile()) return false;
    try {
        const TCertificadoA1 c = TCertificadoA1::carrega(arquivo, senha);
        // A certificate made for 825 days is thus reused for about 795. X509_check_issued compares
        // names and key identifiers, so a file from an earlier CA of the same name but another key
        // is not accepted.
        return c.cnpj() == cnpj && c.validoAte() > QDateTime::currentDateTimeUtc().addDays(kDiasMinimos) &&
               X509_check_issued(ca, c.x509()) == X509_V_OK;
    } catch (const EAValidacException &) {
        return false;
    }
}

} // namespace

// Works in three steps, CA, server, company, and keeps what still serves at each one. A new CA
// forces the other two to be made again, since they must be signed by it.
void TAutoridadeNFe::geraCertificados(const QString &pasta, const QString &cnpjTexto, const QString &senha)
{
    QString cnpj;
    // Punctuation is dropped: "12.345.678/0001-95" becomes "12345678000195", 14 digits. The length
    // is tested, the check digits are not.
    for (QChar c : cnpjTexto)
        if (c.isDigit()) cnpj += c;
    if (cnpj.size() != 14) throw erro(QStringLiteral("CNPJ inválido: ") + cnpjTexto);
    QDir dir(pasta);
    if (!dir.mkpath(QStringLiteral(".")))
        throw erro(QStringLiteral("não foi possível criar a pasta ") + pasta);
    const QString arqCA = dir.absoluteFilePath(QStringLiteral("ca.pem"));
    const QString arqChaveCA = dir.absoluteFilePath(QStringLiteral("ca.key"));
    const QString arqServidor = dir.absoluteFilePath(QStringLiteral("servidor.pem"));
    const QString arqChaveServidor = dir.absoluteFilePath(QStringLiteral("servidor.key"));
    const QString arqEmpresa = arquivoEmpresa(pasta);

    X509Ptr ca = lePem(arqCA);
    PKeyPtr chaveCA = leChave(arqChaveCA);
    // The null tests come first because the later calls use the pointers. X509_cmp_current_time
    // gives a negative value for a past date and 0 for one it cannot read, so both count as
    // expired.
    const bool novaCA = !ca || !chaveCA || X509_check_private_key(ca.get(), chaveCA.get()) != 1 ||
                        X509_cmp_current_time(X509_get0_notAfter(ca.get())) <= 0;
    if (novaCA) {
        chaveCA = novaChave();
        // With no issuer the CA signs itself. Its subjectKeyIdentifier is what the "keyid"
        // extension of the other certificates refers to.
        ca = certificado(chaveCA.get(),
                         {{"C", QStringLiteral("BR")},
                          {"O", QStringLiteral("Vorn Brelvin")},
                          {"CN", QStringLiteral("Autoridade Certificadora de Demonstracao")}},
                         kDiasCA, nullptr, nullptr,
                         {{"basicConstraints", "critical,CA:TRUE"},
                          {"keyUsage", "critical,keyCertSign,cRLSign"},
                          {"subjectKeyIdentifier", "hash"}});
        // The key is saved before the certificate. If the run stops between the two, the next one
        // finds a pair that does not match and makes a new CA.
        grava(arqChaveCA, pemChave(chaveCA.get()), true);
        grava(arqCA, pemCertificado(ca.get()), false);
    }

    X509Ptr servidor = lePem(arqServidor);
    if (novaCA || !servidor || !QFileInfo(arqChaveServidor).isFile() ||
        X509_cmp_current_time(X509_get0_notAfter(servidor.get())) <= 0) {
        PKeyPtr chave = novaChave();
        // Clients compare the host with the alternative names. The address from url() is an IP,
        // which needs the IP entry; the DNS entry serves "localhost".
        servidor =
            certificado(chave.get(), {{"C", QStringLiteral("BR")}, {"CN", QStringLiteral("localhost")}},
                        kDiasCertificado, ca.get(), chaveCA.get(),
                        {{"basicConstraints", "critical,CA:FALSE"},
                         {"keyUsage", "critical,digitalSignature,keyEncipherment"},
                         {"extendedKeyUsage", "serverAuth"},
                         {"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
                         {"authorityKeyIdentifier", "keyid"}});
        grava(arqChaveServidor, pemChave(chave.get()), true);
        grava(arqServidor, pemCertificado(servidor.get()), false);
    }

    // After a new CA the old company file is not even opened, because its issuer is gone.
    if (!novaCA && empresaServe(arqEmpresa, cnpj, senha, ca.get())) return;
    PKeyPtr chave = novaChave();
    // The syntax is type:OID;encoding:value, for example
    // "otherName:2.16.76.1.3.3;UTF8:12345678000195".
    const QByteArray nomeAlternativo = "otherName:2.16.76.1.3.3;UTF8:" + cnpj.toLatin1();
    // The clientAuth usage is needed: when a certificate lists extended usages, OpenSSL refuses it
    // as a client's unless this one is among them.
    X509Ptr empresa = certificado(chave.get(),
                                  {{"C", QStringLiteral("BR")},
                                   {"O", QStringLiteral("ICP-Brasil")},
                                   {"OU", QStringLiteral("Certificado PJ A1")},
                                   {"CN", QStringLiteral("EMPRESA DE DEMONSTRACAO LTDA:") + cnpj}},
                                  kDiasCertificado, ca.get(), chaveCA.get(),
                                  {{"basicConstraints", "critical,CA:FALSE"},
                                   {"keyUsage", "critical,digitalSignature,nonRepudiation,keyEncipherment"},
                                   {"extendedKeyUsage", "clientAuth,emailProtection"},
                                   {"subjectAltName", nomeAlternativo},
                                   {"authorityKeyIdentifier", "keyid"}});
    STACK_OF(X509) *cadeia = sk_X509_new_null();
    sk_X509_push(cadeia, ca.get());
    const QByteArray s = senha.toUtf8();
    // The CA goes into the file beside the company's certificate and key. The zeros leave the
    // algorithms and iteration counts to the library's defaults.
    PKCS12 *p12 = PKCS12_create(s.constData(), "EMPRESA DE DEMONSTRACAO", chave.get(), empresa.get(), cadeia,
                                0, 0, 0, 0, 0);
    // Frees the stack but not its elements: the CA certificate is still owned by `ca`, and freeing
    // it here would free it twice.
    sk_X509_free(cadeia);
    if (!p12) throw erro(QStringLiteral("falha ao montar o arquivo PKCS#12"));
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_PKCS12 allocates the buffer itself, so it is copied and then
    // released with OPENSSL_free.
    const int tamanho = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    const QByteArray dados(reinterpret_cast<const char *>(der), tamanho);
    OPENSSL_free(der);
    grava(arqEmpresa, dados, true);
}
