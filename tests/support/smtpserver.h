#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

// A mail server on 127.0.0.1 for the tests: implicit TLS (encrypted from the first byte) or STARTTLS (a
// greeting in the clear, TLS on request, nothing but EHLO, STARTTLS and QUIT taken before it), with a
// certificate made for the run, login required before a message is taken, and every message it accepted kept
// as it arrived. It runs on a thread of its own, because the mail sender blocks the test's thread while it
// talks.
class SmtpTestServer
{
public:
    enum class Tls { Implicito, StartTls };

    struct Mensagem
    {
        QString mailFrom;
        QStringList rcptTo;
        QByteArray data; // as received, dots unstuffed
        QString usuario; // the login that was accepted
        QString senha;
        QString protocolo; // the TLS version the session ran on
        bool startTls = false; // TLS began with STARTTLS
    };

    // Makes a throw-away self-signed certificate for 127.0.0.1 in `pasta` with the openssl command line.
    static bool criaCertificado(const QString &pasta, QString *certificado, QString *chave, QString *erro);

    SmtpTestServer(const QString &certificado, const QString &chave, const QString &usuario,
                   const QString &senha, Tls tls = Tls::Implicito);
    ~SmtpTestServer();

    quint16 porta() const { return m_porta; }
    // Answers 550 to RCPT TO for this address.
    void recusaDestinatario(const QString &endereco);

    QList<Mensagem> mensagens() const;
    // Logins refused so far.
    int loginsRecusados() const;
    // Sessions opened so far (TLS done).
    int sessoes() const;

    // What the thread shares with the sessions.
    struct Estado
    {
        mutable QMutex mutex;
        QString usuario;
        QString senha;
        QSet<QString> recusados;
        QList<Mensagem> mensagens;
        int loginsRecusados = 0;
        int sessoes = 0;
        bool startTls = false;
    };

private:
    Estado m_estado;
    QThread *m_thread = nullptr;
    quint16 m_porta = 0;
};

// A message read back: its headers (names in lower case, folded lines joined) and the leaf parts of its MIME
// tree with their bodies decoded.
struct MimeLido
{
    struct Parte
    {
        QMap<QByteArray, QByteArray> cabecalhos;
        QByteArray corpo;
        QString tipo() const;
        QString nomeArquivo() const;
    };
    QMap<QByteArray, QByteArray> cabecalhos;
    QList<Parte> partes;

    static MimeLido ler(const QByteArray &mensagem);
    // A header with its encoded words ("=?UTF-8?B?...?=") decoded.
    QString cabecalho(const char *nome) const;
};
