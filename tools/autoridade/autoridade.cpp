// The stand-in authority's server: TLS over plain sockets with OpenSSL, a thread that accepts and one per
// connection, HTTP/1.1 with keep-alive. OpenSSL is used directly rather than through Qt so that a client
// without the company's certificate is refused inside the handshake itself, as the real services refuse it,
// and not by a connection dropped after it.
#include "autoridade_p.h"

#include "esquemas.h"
#include "validacao.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

// A request larger than this is not a note: the connection is closed.
constexpr qsizetype kMaximoRequisicao = 16 * 1024 * 1024;

// Reports the oldest error in the calling thread's OpenSSL queue, then empties the queue so that a
// later failure is not described by leftovers of this one.
QString erroOpenSsl()
{
    char texto[256] = {};
    ERR_error_string_n(ERR_get_error(), texto, sizeof texto);
    ERR_clear_error();
    return QString::fromLatin1(texto);
}

// 500 has no case of its own: it takes the default phrase, as would a status not listed here.
QByteArray textoStatus(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 415:
        return "Unsupported Media Type";
    default:
        return "Internal Server Error";
    }
}

struct TRequisicao
{
    QByteArray metodo;
    QByteArray tipoConteudo;
    QByteArray corpo;
    // Set by HTTP/1.0 or "Connection: close"; atende() then announces the close and ends its loop
    // after the answer.
    bool fechar = false;
    // A POST that gave neither a Content-Length nor chunked encoding; atende() answers it with
    // 411.
    bool semTamanho = false;
};

// Reads from the connection until `buffer` holds at least `tamanho` bytes.
bool le(SSL *ssl, QByteArray &buffer, qsizetype tamanho)
{
    char bloco[16384];
    while (buffer.size() < tamanho) {
        // A read may bring more than was asked for, and the surplus stays in the buffer. Zero or
        // less covers a closed connection, an error and the shutdown made by fecha().
        const int n = SSL_read(ssl, bloco, sizeof bloco);
        if (n <= 0) return false;
        buffer.append(bloco, n);
    }
    return true;
}

bool escreve(SSL *ssl, const QByteArray &dados)
{
    // Empty data is answered here because SSL_write with a length of zero is not defined to
    // succeed. Without partial-write mode, a successful call on a blocking socket has written
    // everything.
    return dados.isEmpty() || SSL_write(ssl, dados.constData(), int(dados.size())) == int(dados.size());
}

// One HTTP request from the connection; what follows it stays in `buffer` for the next.
bool leRequisicao(SSL *ssl, QByteArray &buffer, TRequisicao &r)
{
    qsizetype fim = -1;
    while ((fim = buffer.indexOf("\r\n\r\n")) < 0) {
        // Asking for one byte more than is held makes each pass read again. The size test stops a
        // client that keeps sending without ending its headers.
        if (buffer.size() > 65536 || !le(ssl, buffer, buffer.size() + 1)) return false;
    }
    // Splitting at "\n" leaves a "\r" at the end of each line, which the trimmed() calls remove.
    // "POST /x HTTP/1.1" gives "POST" at 0 and "HTTP/1.1" at 2; the path is not kept.
    const QList<QByteArray> linhas = buffer.left(fim).split('\n');
    buffer.remove(0, fim + 4);
    const QList<QByteArray> primeira = linhas.value(0).trimmed().split(' ');
    // The caller passes the same object for each request of a connection, so the previous body and
    // flags must be cleared.
    r = TRequisicao();
    r.metodo = primeira.value(0);
    r.fechar = primeira.value(2) == "HTTP/1.0";
    // -1 means that no Content-Length came, which must stay distinct from 0, a valid empty body.
    qsizetype tamanho = -1;
    bool continua = false;
    bool chunked = false;
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const qsizetype p = linhas[i].indexOf(':');
        if (p < 0) continue;
        const QByteArray nome = linhas[i].left(p).trimmed().toLower();
        const QByteArray valor = linhas[i].mid(p + 1).trimmed();
        if (nome == "content-length") {
            bool ok = false;
            tamanho = valor.toLongLong(&ok);
            if (!ok || tamanho < 0) return false;
        } else if (nome == "content-type") {
            r.tipoConteudo = valor;
        } else if (nome == "connection") {
            // This overrides what the version implied: an HTTP/1.0 request with "Connection:
            // keep-alive" leaves the connection open.
            r.fechar = valor.toLower() == "close";
        } else if (nome == "transfer-encoding") {
            chunked = valor.toLower().contains("chunked");
        } else if (nome == "expect") {
            continua = valor.toLower() == "100-continue";
        }
    }
    // A client that sent "Expect: 100-continue" holds its body back until told to go on. Bytes
    // already in the buffer show that it did not wait, so the interim answer is left out.
    if (continua && chunked && buffer.isEmpty() && !escreve(ssl, "HTTP/1.1 100 Continue\r\n\r\n"))
        return false;
    // Chunked encoding wins over a Content-Length: every way out of this loop returns from the
    // function, so `tamanho` is not consulted.
    if (chunked) {
        // Blocks of "<hex size>\r\n<data>\r\n" up to the one of size 0.
        for (;;) {
            qsizetype linha = -1;
            while ((linha = buffer.indexOf("\r\n")) < 0)
                if (buffer.size() > 1024 || !le(ssl, buffer, buffer.size() + 1)) return false;
            bool ok = false;
            // The size is hexadecimal and may be followed by an extension after ";": "1A;x=1"
            // gives 26.
            const qsizetype bloco = buffer.left(linha).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || bloco < 0 || r.corpo.size() + bloco > kMaximoRequisicao) return false;
            // For "5\r\nhello\r\n", `linha` is 1 and 1 + 2 + 5 + 2 = 10 bytes are needed; the data
            // starts at offset 3 and all 10 bytes are then removed.
            if (!le(ssl, buffer, linha + 2 + bloco + 2)) return false;
            r.corpo.append(buffer.mid(linha + 2, bloco));
            buffer.remove(0, linha + 2 + bloco + 2);
            if (bloco == 0) return true; // no trailers are sent by the clients of these services
        }
    }
    // With no length given, a GET counts as having an empty body, while a POST is flagged so that
    // atende() can refuse it.
    if (tamanho < 0) {
        r.semTamanho = r.metodo == "POST";
        return true;
    }
    if (tamanho > kMaximoRequisicao) return false;
    if (continua && buffer.size() < tamanho && !escreve(ssl, "HTTP/1.1 100 Continue\r\n\r\n")) return false;
    if (!le(ssl, buffer, tamanho)) return false;
    r.corpo = buffer.left(tamanho);
    buffer.remove(0, tamanho);
    return true;
}

} // namespace

TAutoridadeNFe::TAutoridadeNFe(const QString &pastaCertificados, const QString &csc, const QString &idCsc)
    : d(std::make_unique<Privado>())
{
    // The path is made absolute so that a later change of working directory does not move it. No
    // file is read until inicia().
    d->pasta = QDir(pastaCertificados).absolutePath();
    d->csc = csc;
    d->idCsc = idCsc;
}

TAutoridadeNFe::~TAutoridadeNFe()
{
    // The threads use `d`, so they must have ended before it is destroyed.
    para();
}

TAutoridadeNFe::Privado::~Privado()
{
    if (ssl) SSL_CTX_free(ssl);
    if (cadeia) X509_STORE_free(cadeia);
}

quint16 TAutoridadeNFe::inicia(quint16 porta)
{
    // A descriptor of zero or more marks a running server. A second call returns the current port,
    // whatever port it asks for.
    if (d->escuta >= 0) return d->porta;
    // A client that goes away while being answered must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const QByteArray ca = QFile::encodeName(d->pasta + QStringLiteral("/ca.pem"));
    const QByteArray certificado = QFile::encodeName(d->pasta + QStringLiteral("/servidor.pem"));
    const QByteArray chave = QFile::encodeName(d->pasta + QStringLiteral("/servidor.key"));
    // The context outlives para(), so a restart keeps the certificates first loaded even if the
    // files have changed since.
    if (!d->ssl) {
        SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
        // TLS 1.2, as the authority's servers speak it: a refused client certificate is then refused inside
        // the handshake the client is waiting on (TLS 1.3 tells the client only at its first read).
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
        // The certificate goes first because loading the key also checks that it matches the
        // certificate. The CA file is what client certificates are verified against.
        if (SSL_CTX_use_certificate_chain_file(ctx, certificado.constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, chave.constData(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_load_verify_locations(ctx, ca.constData(), nullptr) != 1) {
            const QString erro = erroOpenSsl();
            // `d->ssl` is still null here, so a later inicia() tries the files again.
            SSL_CTX_free(ctx);
            throw EAValidacException(
                QStringLiteral("Autoridade de demonstração: certificados não encontrados em ") + d->pasta +
                QStringLiteral(" (") + erro + u')');
        }
        // These are the CA names sent to the client to help it choose a certificate; they grant no
        // trust by themselves. The context takes ownership of the list.
        SSL_CTX_set_client_CA_list(ctx, SSL_load_client_CA_file(ca.constData()));
        // SSL_VERIFY_PEER alone would let in a client that presents no certificate; the second
        // flag makes that fail too.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        d->ssl = ctx;
        d->cadeia = X509_STORE_new();
        X509_STORE_load_file(d->cadeia, ca.constData());
    }

    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int sim = 1;
    // Lets a restart take the same port while old connections still linger in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(porta);
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco) != 0 ||
        ::listen(s, 64) != 0) {
        if (s >= 0) ::close(s);
        throw EAValidacException(
            QStringLiteral("Autoridade de demonstração: a porta %1 não está livre").arg(porta));
    }
    socklen_t tamanho = sizeof endereco;
    // With port 0 the system chooses, so the real port has to be read back from the socket.
    getsockname(s, reinterpret_cast<sockaddr *>(&endereco), &tamanho);
    d->porta = ntohs(endereco.sin_port);
    if (pipe2(d->acorda, O_CLOEXEC) != 0) {
        ::close(s);
        throw EAValidacException(QStringLiteral("Autoridade de demonstração: não foi possível iniciar"));
    }
    {
        std::lock_guard lock(d->trava);
        // An earlier para() leaves the flag set. It must be cleared before the thread starts, or
        // the first connection would be closed and accepting would end.
        d->parando = false;
    }
    d->escuta = s;
    d->aceitacao = std::thread([this] { d->aceita(); });
    return d->porta;
}

void TAutoridadeNFe::Privado::aceita()
{
    // The schemas are compiled before the first connection is taken, so that no request (nor a benchmark's
    // round trip) pays for it; a missing schema shows in each answer instead.
    {
        std::lock_guard lock(processamento);
        for (auto esquema :
             {TEsquemasNFe::esEnviNFe, TEsquemasNFe::esConsSitNFe, TEsquemasNFe::esConsStatServ,
              TEsquemasNFe::esEnvEventoCancNFe, TEsquemasNFe::esInutNFe}) {
            try {
                // The throwaway document is passed just to have the schema loaded, so the outcome
                // is ignored and the loop goes on to the next one.
                TEsquemasNFe::valida(QByteArray("<vazio/>"), esquema);
            } catch (const EAValidacException &) {
            }
        }
    }
    pollfd fds[2] = {{escuta, POLLIN, 0}, {acorda[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) continue;
        // The pipe is looked at before the listening socket, so waiting connections do not delay a
        // stop.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int c = ::accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // fecha() sets `parando` under this same lock: either it finds the new socket in the set
        // and shuts it down, or the flag is seen here and the socket is closed.
        std::lock_guard lock(trava);
        if (parando) {
            ::close(c);
            return;
        }
        sockets.insert(c);
        // Counted before the thread exists. The thread is detached, so this count is what tells
        // fecha() that work is still going on.
        ++conexoes;
        std::thread([this, c] { atende(c); }).detach();
    }
}

void TAutoridadeNFe::Privado::atende(int socket)
{
    SSL *conexao = SSL_new(ssl);
    SSL_set_fd(conexao, socket);
    if (SSL_accept(conexao) == 1) {
        // Both live as long as the connection: bytes read past one request are the start of the
        // next.
        QByteArray buffer;
        TRequisicao r;
        while (leRequisicao(conexao, buffer, r)) {
            TRespostaHttp resposta;
            if (r.metodo != "POST") {
                resposta.status = 405;
                resposta.tipo = "text/plain";
                resposta.corpo = "Use POST";
            } else if (r.semTamanho) {
                resposta.status = 411;
                resposta.tipo = "text/plain";
                resposta.corpo = "Content-Length required";
                // Where the body ends is unknown, so what follows cannot be read as another
                // request.
                r.fechar = true;
            } else {
                resposta = responde(r.corpo, r.tipoConteudo);
            }
            if (resposta.semResposta) {
                std::unique_lock lock(trava);
                // The thread keeps the connection open and silent until fecha() sets the flag,
                // then leaves without writing an answer.
                mudou.wait(lock, [this] { return parando; });
                break;
            }
            QByteArray http = "HTTP/1.1 " + QByteArray::number(resposta.status) + ' ' +
                              textoStatus(resposta.status) + "\r\nContent-Type: " + resposta.tipo +
                              "\r\nContent-Length: " + QByteArray::number(resposta.corpo.size()) +
                              (r.fechar ? "\r\nConnection: close" : "") + "\r\n\r\n" + resposta.corpo;
            if (!escreve(conexao, http) || r.fechar) break;
        }
        SSL_shutdown(conexao);
    }
    SSL_free(conexao);
    ERR_clear_error();
    // Removing and closing under one lock keeps fecha() from shutting down a descriptor number
    // that the system has already given to something else.
    std::lock_guard lock(trava);
    sockets.erase(socket);
    ::close(socket);
    --conexoes;
    // Notified with the lock still held: once fecha() sees zero the object may be destroyed, so
    // nothing of it may be used after the unlock.
    mudou.notify_all();
}

// The order matters: raise the flag, wake the connections, stop the accepting thread, then wait
// for the count to reach zero. A second call, such as the destructor's after para(), skips the
// listener part.
void TAutoridadeNFe::Privado::fecha()
{
    {
        std::lock_guard lock(trava);
        parando = true;
        // Wakes the threads blocked in a read; the held ones wake by the condition.
        for (int s : sockets)
            ::shutdown(s, SHUT_RDWR);
        mudou.notify_all();
    }
    if (escuta >= 0) {
        const char c = 0;
        [[maybe_unused]] const auto n = ::write(acorda[1], &c, 1);
        // Joined before the descriptors are closed, because that thread is still polling them.
        aceitacao.join();
        ::close(escuta);
        ::close(acorda[0]);
        ::close(acorda[1]);
        escuta = acorda[0] = acorda[1] = -1;
    }
    std::unique_lock lock(trava);
    mudou.wait(lock, [this] { return conexoes == 0; });
}

void TAutoridadeNFe::para()
{
    if (d) d->fecha();
}

QString TAutoridadeNFe::url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(d->porta);
}

QString TAutoridadeNFe::certificadoCA() const
{
    return d->pasta + QStringLiteral("/ca.pem");
}

QString TAutoridadeNFe::arquivoEmpresa(const QString &pasta)
{
    return QDir(pasta).absoluteFilePath(QStringLiteral("empresa.pfx"));
}

void TAutoridadeNFe::enfileira(TServicoNFe servico, const TResposta &resposta)
{
    std::lock_guard lock(d->trava);
    // Answers queue up per service, and each call of proximaResposta() that finds one uses it up.
    d->fila[servico].push_back(resposta);
}

bool TAutoridadeNFe::Privado::proximaResposta(TServicoNFe servico, TResposta &resposta)
{
    std::lock_guard lock(trava);
    auto &f = fila[servico];
    // False means that nothing was queued for this service and `resposta` is left untouched.
    if (f.empty()) return false;
    resposta = f.front();
    f.pop_front();
    return true;
}

QList<QByteArray> TAutoridadeNFe::recebidos(TServicoNFe servico) const
{
    std::lock_guard lock(d->trava);
    // find() is used because operator[] would insert an entry, which a const method must not do.
    auto it = d->recebidos.find(servico);
    return it == d->recebidos.end() ? QList<QByteArray>() : it->second;
}

int TAutoridadeNFe::situacao(const QString &chave) const
{
    // The notes are guarded by `processamento`, not `trava`, so a call made while aceita() is
    // loading the schemas waits for it.
    std::lock_guard lock(d->processamento);
    auto it = d->notas.find(chave);
    return it == d->notas.end() ? 0 : it->second.cStat;
}
