/*
 * Runs an SMTP server with TLS on the loopback address, in a thread of its own, and takes received
 * messages apart. The listener makes a session for each connection; the session reads lines,
 * answers commands and stores finished messages. Sessions and the test's thread meet in one state
 * object guarded by a mutex. The MIME reader is separate from the server: it splits headers from
 * body and walks the parts recursively.
 */
#include "smtpserver.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

namespace {

// The words of a command line: the first, and everything after the first space.
QByteArray primeira(const QByteArray &linha)
{
    const int sp = linha.indexOf(' ');
    return sp < 0 ? linha : linha.left(sp);
}
QByteArray depois(const QByteArray &linha)
{
    const int sp = linha.indexOf(' ');
    return sp < 0 ? QByteArray() : linha.mid(sp + 1);
}

// One conversation, from the greeting to QUIT.
class Sessao : public QObject
{
public:
    // The socket is the parent, so the session is destroyed with it after the disconnection.
    Sessao(QSslSocket *s, SmtpTestServer::Estado &estado, bool startTls)
        : QObject(s), m_s(s), m_estado(estado), m_startTls(startTls)
    {
        connect(s, &QSslSocket::encrypted, this, [this] {
            {
                QMutexLocker l(&m_estado.mutex);
                // Counted once the handshake is complete, so a connection that stays in plain text
                // adds nothing.
                ++m_estado.sessoes;
            }
            // After STARTTLS the client speaks first (EHLO again); with implicit TLS the server greets.
            if (!m_startTls) responde("220 127.0.0.1 ESMTP servidor de teste");
        });
        connect(s, &QSslSocket::readyRead, this, &Sessao::le);
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        if (m_startTls) responde("220 127.0.0.1 ESMTP servidor de teste");
    }

private:
    void responde(const QByteArray &linha) { m_s->write(linha + "\r\n"); }

    void le()
    {
        m_buffer += m_s->readAll();
        int fim;
        // A read may bring half a line or several. "NO" stays in the buffer until "OP" and the
        // line end arrive.
        while ((fim = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray linha = m_buffer.left(fim);
            m_buffer.remove(0, fim + 2);
            // Tested for each line, because a command and the lines after it may come in the same
            // read.
            if (m_dados)
                linhaDados(linha);
            else
                comando(linha);
        }
    }

    void linhaDados(const QByteArray &linha)
    {
        // A line with a single dot ends the message. The login is copied into it here because MAIL
        // starts m_atual afresh.
        if (linha == ".") {
            m_dados = false;
            m_atual.data = m_corpo;
            m_atual.usuario = m_usuario;
            m_atual.senha = m_senha;
            m_atual.protocolo = QString::number(int(m_s->sessionProtocol()));
            m_atual.startTls = m_startTls;
            {
                QMutexLocker l(&m_estado.mutex);
                m_estado.mensagens << m_atual;
            }
            // Envelope and body are emptied, but the login stays, so the client can send another
            // message in the same session.
            m_atual = {};
            m_corpo.clear();
            responde("250 2.0.0 Ok: guardada");
            return;
        }
        // The sender doubles a dot at the start of a line, so that it is not taken for the end.
        // One is removed here: "..abc" is stored as ".abc".
        m_corpo += (linha.startsWith('.') ? linha.mid(1) : linha) + "\r\n";
    }

    void confereLogin(const QString &usuario, const QString &senha)
    {
        QMutexLocker l(&m_estado.mutex);
        if (usuario == m_estado.usuario && senha == m_estado.senha) {
            m_usuario = usuario;
            m_senha = senha;
            m_logado = true;
            l.unlock();
            responde("235 2.7.0 Authentication successful");
        } else {
            ++m_estado.loginsRecusados;
            l.unlock();
            responde("535 5.7.8 Authentication credentials invalid");
        }
    }

    // The decoded text has three pieces separated by zero bytes: an identity, which is ignored,
    // the user and the password. value() gives an empty text for a missing piece instead of
    // reading outside the list.
    void plain(const QByteArray &b64)
    {
        const QList<QByteArray> p = QByteArray::fromBase64(b64).split('\0');
        confereLogin(QString::fromUtf8(p.value(1)), QString::fromUtf8(p.value(2)));
    }

    void comando(const QByteArray &linha)
    {
        // An awaited login answer is base64 and not a command, so these three states come before
        // the verb is looked at. Each flag is cleared first, so that the line after it is read as
        // a command again.
        if (m_esperaPlain) {
            m_esperaPlain = false;
            plain(linha);
            return;
        }
        if (m_esperaUsuario) {
            m_esperaUsuario = false;
            m_loginUsuario = QString::fromUtf8(QByteArray::fromBase64(linha));
            m_esperaSenha = true;
            responde("334 UGFzc3dvcmQ6");
            return;
        }
        if (m_esperaSenha) {
            m_esperaSenha = false;
            confereLogin(m_loginUsuario, QString::fromUtf8(QByteArray::fromBase64(linha)));
            return;
        }
        const QByteArray verbo = primeira(linha).toUpper();
        const QByteArray resto = depois(linha);
        const bool cifrado = m_s->isEncrypted();
        // Before encryption only these four verbs pass; a login or a message in plain text gets
        // the 530 answer.
        if (!cifrado && verbo != "EHLO" && verbo != "HELO" && verbo != "STARTTLS" && verbo != "QUIT") {
            responde("530 5.7.0 Must issue a STARTTLS command first");
            return;
        }
        if (verbo == "STARTTLS" && !cifrado) {
            responde("220 2.0.0 Ready to start TLS");
            // Sends the 220 in plain text before the handshake begins, as the client waits for it.
            m_s->flush();
            // What the client said before TLS is forgotten, as the protocol wants.
            m_buffer.clear();
            // The empty buffer also ends the loop in le(). Later lines come decrypted through
            // readyRead.
            m_s->startServerEncryption();
            return;
        }
        if (verbo == "EHLO" || verbo == "HELO") {
            // A hyphen after the code says that more lines follow, and a space marks the last one.
            // AUTH is offered only once the connection is encrypted.
            responde("250-127.0.0.1");
            if (!cifrado) {
                responde("250 STARTTLS");
                return;
            }
            responde("250-AUTH PLAIN LOGIN");
            responde("250-SIZE 20000000");
            responde("250 8BITMIME");
        } else if (verbo == "AUTH") {
            const QByteArray metodo = primeira(resto).toUpper();
            const QByteArray inicial = depois(resto);
            if (metodo == "PLAIN") {
                // The client may send the credentials with the command or wait for the 334 answer;
                // both ways end in plain().
                if (inicial.isEmpty()) {
                    m_esperaPlain = true;
                    responde("334 ");
                } else {
                    plain(inicial);
                }
            } else if (metodo == "LOGIN") {
                if (inicial.isEmpty()) {
                    m_esperaUsuario = true;
                    responde("334 VXNlcm5hbWU6");
                } else {
                    // With the user already in the command, the dialogue goes straight to the
                    // password.
                    m_loginUsuario = QString::fromUtf8(QByteArray::fromBase64(inicial));
                    m_esperaSenha = true;
                    responde("334 UGFzc3dvcmQ6");
                }
            } else {
                responde("504 5.5.4 Unrecognized authentication type");
            }
        } else if (verbo == "MAIL") {
            if (!m_logado) {
                responde("530 5.7.0 Authentication required");
                return;
            }
            // A new MAIL drops whatever an unfinished envelope had gathered.
            m_atual = {};
            m_atual.mailFrom = endereco(resto);
            responde("250 2.1.0 Ok");
        } else if (verbo == "RCPT") {
            const QString e = endereco(resto);
            QMutexLocker l(&m_estado.mutex);
            const bool recusa = m_estado.recusados.contains(e);
            l.unlock();
            // A refused address is not added to the envelope, and the recipients accepted so far
            // remain.
            if (recusa) {
                responde("550 5.1.1 Recipient address rejected: User unknown");
            } else {
                m_atual.rcptTo << e;
                responde("250 2.1.5 Ok");
            }
        } else if (verbo == "DATA") {
            m_dados = true;
            responde("354 End data with <CR><LF>.<CR><LF>");
        } else if (verbo == "RSET") {
            m_atual = {};
            responde("250 2.0.0 Ok");
        } else if (verbo == "NOOP") {
            responde("250 2.0.0 Ok");
        } else if (verbo == "QUIT") {
            responde("221 2.0.0 Bye");
            m_s->disconnectFromHost();
        } else {
            responde("502 5.5.2 Error: command not recognized");
        }
    }

    // Takes what stands between the angle brackets: "FROM:<caixa> SIZE=10" gives "caixa". "<>" and
    // a text without brackets both give an empty string.
    static QString endereco(const QByteArray &argumento)
    {
        const int a = argumento.indexOf('<');
        const int b = argumento.indexOf('>');
        return a >= 0 && b > a ? QString::fromUtf8(argumento.mid(a + 1, b - a - 1)) : QString();
    }

    QSslSocket *m_s;
    SmtpTestServer::Estado &m_estado;
    QByteArray m_buffer;
    bool m_dados = false;
    bool m_logado = false;
    bool m_esperaPlain = false;
    bool m_esperaUsuario = false;
    bool m_esperaSenha = false;
    QString m_loginUsuario;
    QString m_usuario;
    QString m_senha;
    QByteArray m_corpo;
    SmtpTestServer::Mensagem m_atual;
    bool m_startTls;
};

// Overrides incomingConnection to wrap the raw descriptor in a QSslSocket. The sockets are its
// children and go away with it.
class Escuta : public QTcpServer
{
public:
    Escuta(QSslConfiguration tls, SmtpTestServer::Estado &estado) : m_tls(std::move(tls)), m_estado(estado) {}

protected:
    void incomingConnection(qintptr descritor) override
    {
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descritor)) {
            delete s;
            return;
        }
        s->setSslConfiguration(m_tls);
        bool startTls;
        {
            QMutexLocker l(&m_estado.mutex);
            startTls = m_estado.startTls;
        }
        // Created before the encryption starts, so that its handler of the encrypted signal is
        // already connected when the handshake ends.
        new Sessao(s, m_estado, startTls);
        if (!startTls) s->startServerEncryption();
    }

private:
    QSslConfiguration m_tls;
    SmtpTestServer::Estado &m_estado;
};

// The listener is built inside run(), so that it and its sockets belong to this thread and its
// event loop. porta is written before pronto is released and may be read only after acquiring it.
class Linha : public QThread
{
public:
    Linha(QSslConfiguration tls, SmtpTestServer::Estado &estado) : m_tls(std::move(tls)), m_estado(estado) {}
    QSemaphore pronto;
    quint16 porta = 0;

protected:
    void run() override
    {
        Escuta escuta(m_tls, m_estado);
        // Port 0 lets the system pick a free one, so that test programs running together do not
        // collide.
        if (escuta.listen(QHostAddress::LocalHost, 0)) porta = escuta.serverPort();
        // Released even when listening failed, or the constructor would wait forever; porta is
        // then 0 and run() ends.
        pronto.release();
        if (porta) exec();
    }

private:
    QSslConfiguration m_tls;
    SmtpTestServer::Estado &m_estado;
};

QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "=C3=A9" becomes the two bytes of "é", and "=" at the end of a line joins it to the next. A lone
// "=" at the very end is dropped.
QByteArray decodificaQP(const QByteArray &in)
{
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out += in[i];
        } else if (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
            i += 2;
        } else if (i + 1 < in.size() && in[i + 1] == '\n') {
            i += 1;
        } else if (i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Names are put in lower case for the lookups. A line that starts with a space or tab continues
// the header before it, joined by one space; of a repeated header the last value stays.
QMap<QByteArray, QByteArray> leCabecalhos(const QByteArray &bloco)
{
    QMap<QByteArray, QByteArray> h;
    QByteArray ultimo;
    for (const QByteArray &linha : bloco.split('\n')) {
        QByteArray l = linha;
        if (l.endsWith('\r')) l.chop(1);
        if ((l.startsWith(' ') || l.startsWith('\t')) && !ultimo.isEmpty()) {
            h[ultimo] += ' ' + l.trimmed();
            continue;
        }
        const int dp = l.indexOf(':');
        if (dp <= 0) continue;
        ultimo = l.left(dp).trimmed().toLower();
        h[ultimo] = l.mid(dp + 1).trimmed();
    }
    return h;
}

// Accepts the value with or without quotes: name="nota.xml" and name=nota.xml both give nota.xml.
// `nome` goes into the pattern as it is, so it must not hold characters special to regular
// expressions.
QByteArray parametro(const QByteArray &valor, const QByteArray &nome)
{
    const QRegularExpression re(QStringLiteral("%1=\"?([^\";]+)\"?").arg(QString::fromLatin1(nome)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromUtf8(valor));
    return m.hasMatch() ? m.captured(1).toUtf8() : QByteArray();
}

// Containers are opened recursively and only their leaves are added, in message order, with the
// body decoded.
void lePartes(const QMap<QByteArray, QByteArray> &h, const QByteArray &corpo, QList<MimeLido::Parte> &partes)
{
    const QByteArray tipo = h.value("content-type");
    if (tipo.toLower().startsWith("multipart/")) {
        const QByteArray limite = "--" + parametro(tipo, "boundary");
        QList<QByteArray> pedacos;
        int pos = corpo.indexOf(limite);
        while (pos >= 0) {
            const int inicio = corpo.indexOf('\n', pos) + 1;
            // The line break before a delimiter belongs to the delimiter, so it is left out of the
            // piece. A piece with no delimiter after it is dropped.
            const int prox = corpo.indexOf("\r\n" + limite, inicio);
            if (inicio <= 0 || prox < 0) break;
            pedacos << corpo.mid(inicio, prox - inicio);
            // Steps over that line break to the delimiter itself; "--" right after it marks the
            // last one.
            pos = prox + 2;
            if (corpo.mid(pos + limite.size(), 2) == "--") break;
        }
        for (const QByteArray &p : std::as_const(pedacos)) {
            const int sep = p.indexOf("\r\n\r\n");
            lePartes(leCabecalhos(p.left(sep)), sep < 0 ? QByteArray() : p.mid(sep + 4), partes);
        }
        return;
    }
    MimeLido::Parte parte;
    parte.cabecalhos = h;
    const QByteArray cod = h.value("content-transfer-encoding").toLower();
    if (cod == "base64")
        parte.corpo = QByteArray::fromBase64(corpo);
    else if (cod == "quoted-printable")
        parte.corpo = decodificaQP(corpo);
    else
        parte.corpo = corpo;
    partes << parte;
}

} // namespace

bool SmtpTestServer::criaCertificado(const QString &pasta, QString *certificado, QString *chave,
                                     QString *erro)
{
    *certificado = QDir(pasta).filePath(QStringLiteral("servidor.crt"));
    *chave = QDir(pasta).filePath(QStringLiteral("servidor.key"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), *chave, QStringLiteral("-out"),
             *certificado, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        *erro = QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return false;
    }
    return true;
}

SmtpTestServer::SmtpTestServer(const QString &certificado, const QString &chave, const QString &usuario,
                               const QString &senha, Tls modo)
{
    // Filled without the mutex, as the thread has not started yet.
    m_estado.startTls = modo == Tls::StartTls;
    m_estado.usuario = usuario;
    m_estado.senha = senha;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(le(certificado)));
    // The key type must agree with the elliptic curve key that criaCertificado makes.
    tls.setPrivateKey(QSslKey(le(chave), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto *linha = new Linha(tls, m_estado);
    m_thread = linha;
    linha->start();
    // Waits for the listener, so the port is known when the constructor returns.
    linha->pronto.acquire();
    m_porta = linha->porta;
}

SmtpTestServer::~SmtpTestServer()
{
    // Ends the event loop and waits for run() to destroy the listener and its sockets. They refer
    // to m_estado, so the thread must be over before the members go.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// Counts for the RCPT commands that come after it, also in sessions already open.
void SmtpTestServer::recusaDestinatario(const QString &endereco)
{
    QMutexLocker l(&m_estado.mutex);
    m_estado.recusados.insert(endereco);
}

QList<SmtpTestServer::Mensagem> SmtpTestServer::mensagens() const
{
    QMutexLocker l(&m_estado.mutex);
    // The copy is made under the lock, so the caller's list does not change when further messages
    // arrive.
    return m_estado.mensagens;
}

int SmtpTestServer::loginsRecusados() const
{
    QMutexLocker l(&m_estado.mutex);
    return m_estado.loginsRecusados;
}

int SmtpTestServer::sessoes() const
{
    QMutexLocker l(&m_estado.mutex);
    return m_estado.sessoes;
}

MimeLido MimeLido::ler(const QByteArray &mensagem)
{
    MimeLido m;
    const int sep = mensagem.indexOf("\r\n\r\n");
    m.cabecalhos = leCabecalhos(mensagem.left(sep));
    lePartes(m.cabecalhos, sep < 0 ? QByteArray() : mensagem.mid(sep + 4), m.partes);
    return m;
}

// Decodes the UTF-8 base64 words of a header and leaves the other text as it is. White space
// between two encoded words is dropped, as the standard asks, while a space before plain text
// stays.
QString MimeLido::cabecalho(const char *nome) const
{
    QString v = QString::fromUtf8(cabecalhos.value(QByteArray(nome).toLower()));
    static const QRegularExpression palavra(QStringLiteral(R"(=\?UTF-8\?B\?([^?]*)\?=(\s+(?==\?))?)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString saida;
    int pos = 0;
    for (auto it = palavra.globalMatch(v); it.hasNext();) {
        const auto m = it.next();
        saida += v.mid(pos, m.capturedStart() - pos);
        saida += QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1()));
        pos = m.capturedEnd();
    }
    return saida + v.mid(pos);
}

QString MimeLido::Parte::tipo() const
{
    return QString::fromUtf8(cabecalhos.value("content-type"));
}

QString MimeLido::Parte::nomeArquivo() const
{
    QByteArray n = parametro(cabecalhos.value("content-disposition"), "filename");
    // Without a filename in the disposition, the name given in the content type is used.
    if (n.isEmpty()) n = parametro(cabecalhos.value("content-type"), "name");
    return QString::fromUtf8(n);
}
