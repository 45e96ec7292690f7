#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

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

private:
    QString m_arquivo;
    QString m_titular;
    QString m_serie;
    QDateTime m_validoAte;
};
