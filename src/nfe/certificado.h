#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>
#include <openssl/types.h>

// An A1 certificate: a PKCS#12 file with the key and the certificate, opened with its password. Only what the
// program needs is kept (who it belongs to and until when it is valid); the password is never part of a
// message.
class TCertificadoA1
{
public:
    // Opens the file; throws EAValidacException naming the file when it is missing, unreadable, not a
    // PKCS#12 file or the password does not open it.
    // The password is tried as 8-bit text first (as the certificates made on Windows take it), then as UTF-8.
    static TCertificadoA1 carrega(const QString &arquivo, const QString &senha);

    QString arquivo() const { return m_arquivo; }
    QString titular() const { return m_titular; }
    QString numeroSerie() const { return m_serie; }
    QDateTime validoAte() const { return m_validoAte; }
    QDate dataVencimento() const { return m_validoAte.toLocalTime().date(); }
    // The CNPJ the certificate was issued to (14 digits), from the ICP-Brasil field of the alternative name
    // or, failing that, from the digits after the last ":" of the common name; empty when it names none.
    QString cnpj() const { return m_cnpj; }
    // The same for any certificate (the one a signed document carries, for example).
    static QString cnpjDe(X509 *certificado);

    // The key and the certificate themselves, for signing; they live as long as any copy of this object.
    EVP_PKEY *chavePrivada() const { return m_chave.get(); }
    X509 *x509() const { return m_x509.get(); }
    // The certificate in DER, base64, as an XML signature carries it.
    QByteArray certificadoBase64() const;

    // Throws EAValidacException when the certificate cannot sign a document of that emitter at that moment:
    // past its validity, or issued to another company (the authority compares the first 8 digits, the
    // company's root, so that a branch signs with the head office's certificate).
    void confereEmitente(const QString &cnpjEmitente, const QDateTime &agora) const;

private:
    QString m_arquivo;
    QString m_titular;
    QString m_serie;
    QDateTime m_validoAte;
    QString m_cnpj;
    std::shared_ptr<EVP_PKEY> m_chave;
    std::shared_ptr<X509> m_x509;
};
