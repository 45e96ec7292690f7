#pragma once

// A throw-away self-signed A1 certificate written as a PKCS#12 file, for the tests and benchmarks that need a
// company certificate no certificate authority signed.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace PfxTeste {

// `titular` is the subject's CN ("NAME:CNPJ"); false when the file cannot be written.
inline bool grava(const QString &arquivo, const QByteArray &senha, const QByteArray &titular,
                  const QDateTime &inicio, const QDateTime &fim, long serie = 1, int bits = 2048)
{
    EVP_PKEY *chave = EVP_RSA_gen(bits);
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serie);
    ASN1_TIME_set(X509_getm_notBefore(cert), inicio.toSecsSinceEpoch());
    ASN1_TIME_set(X509_getm_notAfter(cert), fim.toSecsSinceEpoch());
    X509_NAME *nome = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(titular.constData()), -1, -1, 0);
    X509_set_issuer_name(cert, nome);
    X509_set_pubkey(cert, chave);
    X509_sign(cert, chave, EVP_sha256());
    PKCS12 *p12 = PKCS12_create(senha.constData(), "teste", chave, cert, nullptr, 0, 0, 0, 0, 0);
    unsigned char *buf = nullptr;
    const int n = i2d_PKCS12(p12, &buf);
    QFile f(arquivo);
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char *>(buf), n) == n;
    OPENSSL_free(buf);
    PKCS12_free(p12);
    X509_free(cert);
    EVP_PKEY_free(chave);
    return ok;
}

} // namespace PfxTeste
