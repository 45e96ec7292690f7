/*
 * Sends receipt text to a printer over the transport that the port name selects. The name is
 * parsed into a kind of port, activate() builds and opens that port, Imprimir() turns text and its
 * tags into ESC/POS bytes in code page 437 and hands them over, and deactivate() asks for the
 * printer's status where the port supports it and then closes. Failures travel as EPrinterError
 * with the port name and a reason. Text can be sent only between activate() and deactivate(), and
 * some failures, such as a print queue refusing the job, surface only in deactivate().
 */
#include "receiptprinter.h"

#include "errosistema.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

const QString kCRLF = QStringLiteral("\r\n");

QString semResposta(int ms)
{
    // Rounded up to whole seconds: 300 ms reads as 1 s and 1500 ms as 2 s.
    return QStringLiteral("a impressora não respondeu em %1 s").arg((ms + 999) / 1000);
}

QString naoAbriu(const QString &porta, const QString &motivo)
{
    return QStringLiteral("Não foi possível abrir a impressora \"%1\":").arg(porta) + kCRLF + motivo;
}

QString naoEnviou(const QString &porta, const QString &motivo)
{
    return QStringLiteral("Falha ao enviar o cupom para a impressora \"%1\":").arg(porta) + kCRLF + motivo;
}

// For a status check that fails: the bytes were taken, but the printer reports a fault or gives no
// answer.
QString naoImprimiu(const QString &porta, const QString &motivo)
{
    return QStringLiteral("O cupom não foi impresso na impressora \"%1\":").arg(porta) + kCRLF + motivo;
}

// ESC/POS real-time status (DLE EOT): the printer's state, the cause of being off line, the paper roll.
const QByteArray kPedidoEstado("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9);
// One answer byte for each three-byte request in kPedidoEstado, in the same order;
// motivoDoEstado() tells them apart by position alone.
constexpr int kRespostasEstado = 3;

// A status byte has bits 1 and 4 set and bits 0 and 7 clear; anything else on the line is not an answer.
bool ehByteEstado(char c)
{
    // The mask keeps bits 0, 1, 4 and 7. 0x16, an answer with bit 2 set as well, still gives 0x12
    // and passes; 0x11, the XON of a serial line, stays 0x11 and is dropped.
    return (static_cast<unsigned char>(c) & 0x93) == 0x12;
}

// Why the printer cannot have printed what it took, from its three answers; empty when it is ready.
QString motivoDoEstado(const QByteArray &r)
{
    // Needs all three answers, because at() must not be given an index past the end; the functions
    // that read the status loop until they have them.
    const auto bit = [&r](int i, unsigned mascara) {
        return (static_cast<unsigned char>(r.at(i)) & mascara) != 0;
    };
    // Specific causes are tested before the general one, since a printer with a cause to stop is
    // usually off line too. The answers 0x1A 0x16 0x12 have the off-line bit set in the first, but
    // the 0x04 in the second is found earlier and the open cover is reported.
    if (bit(2, 0x60) || bit(1, 0x20)) return QStringLiteral("a impressora está sem papel");
    if (bit(1, 0x04)) return QStringLiteral("a tampa da impressora está aberta");
    if (bit(1, 0x40)) return QStringLiteral("a impressora está com erro");
    if (bit(0, 0x08)) return QStringLiteral("a impressora está fora de linha");
    return QString();
}

// Code page 437 read once from the system's converter: which byte prints each character above ASCII.
const QHash<char32_t, char> &tabelaCp437()
{
    static const QHash<char32_t, char> tabela = [] {
        QHash<char32_t, char> t;
        // The byte order is named so that the converter does not put a byte order mark before the
        // character, which would use up the four bytes of room.
        iconv_t cd = iconv_open("UTF-32LE", "CP437");
        // Without the converter the empty table is kept for the rest of the run, and paraCp437()
        // falls back to letters without accents.
        if (cd == reinterpret_cast<iconv_t>(-1)) return t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            char entrada = static_cast<char>(b);
            unsigned char saida[4] = {0, 0, 0, 0};
            char *pe = &entrada;
            char *ps = reinterpret_cast<char *>(saida);
            size_t ne = 1;
            size_t ns = sizeof saida;
            if (iconv(cd, &pe, &ne, &ps, &ns) == static_cast<size_t>(-1)) continue;
            // Put together low byte first, whatever the byte order of the machine: byte 0x82
            // converts to E9 00 00 00, which is U+00E9, "é". The top byte is widened before its
            // shift so that it cannot reach the sign bit of an int.
            const char32_t cp =
                saida[0] | (saida[1] << 8) | (saida[2] << 16) | (static_cast<char32_t>(saida[3]) << 24);
            t.insert(cp, static_cast<char>(b));
        }
        iconv_close(cd);
        return t;
    }();
    return tabela;
}

// One character as the page prints it; 0 when it has no form there.
char byteCp437(char32_t c)
{
    if (c == U'\t') return ' ';
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    // Control characters, ESC among them, are not in the table either, so paraCp437() turns them
    // into "?" and receipt text cannot pass commands to the printer. No entry maps to byte 0,
    // which leaves 0 free to mean "none".
    return tabelaCp437().value(c, 0);
}

struct Tag
{
    QLatin1StringView texto;
    int tipo;
};
enum { TagZera, TagNegrito, TagFonteNormal, TagCorte };
// The first match wins. No tag here is the beginning of another, so their order is free; a new tag
// that is must come after the longer one.
const Tag kTags[] = {{QLatin1StringView("</zera>"), TagZera},
                     {QLatin1StringView("<n>"), TagNegrito},
                     {QLatin1StringView("</fn>"), TagFonteNormal},
                     {QLatin1StringView("</corte_total>"), TagCorte}};

} // namespace

// ---- Port names

TPortaImpressora TPortaImpressora::interpreta(const QString &caminho)
{
    // The order of the tests matters: prefixes and fixed patterns come first, and whatever matches
    // none of them is taken as the path of a file.
    TPortaImpressora p;
    const QString c = caminho.trimmed();
    if (c.isEmpty()) return p;
    // Tells a missing prefix (nullopt) from a prefix with nothing after it (an empty string).
    // "TCP:" alone is therefore still a network port, and is refused when it is opened.
    const auto depoisDoPrefixo = [&c](const char *prefixo) -> std::optional<QString> {
        const QLatin1StringView pre(prefixo);
        if (c.startsWith(pre, Qt::CaseInsensitive)) return c.mid(pre.size()).trimmed();
        return std::nullopt;
    };
    if (const auto resto = depoisDoPrefixo("TCP:")) {
        p.tipo = Tcp;
        // The last colon separates the port number: "TCP:caixa:9101" gives "caixa" and 9101, and
        // "TCP:caixa" gives the default 9100. A number that cannot be read becomes 0, which
        // PortaTcp::abre() rejects.
        const qsizetype dois = resto->lastIndexOf(QLatin1Char(':'));
        p.destino = dois < 0 ? *resto : resto->left(dois);
        bool ok = true;
        p.numero = dois < 0 ? 9100 : resto->mid(dois + 1).toInt(&ok);
        if (!ok) p.numero = 0;
        return p;
    }
    if (const auto resto = depoisDoPrefixo("RAW:")) {
        p.tipo = FilaCups;
        p.destino = *resto;
        return p;
    }
    static const QRegularExpression com(QStringLiteral("^(COM\\d+)(?::(\\d+))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lpt(QStringLiteral("^(LPT\\d+|PRN)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // "com3:19200" gives COM3 at 19200 and "COM3" alone gives 9600.
    if (const auto m = com.match(c); m.hasMatch()) {
        p.tipo = SerialWindows;
        p.destino = m.captured(1).toUpper();
        p.numero = m.captured(2).isEmpty() ? 9600 : m.captured(2).toInt();
        return p;
    }
    if (lpt.match(c).hasMatch() || c.startsWith(QLatin1String("\\\\"))) {
        p.tipo = CompartilhamentoWindows;
        p.destino = c;
        return p;
    }
    if (c.startsWith(QLatin1String("/dev/"))) {
        p.tipo = Dispositivo;
        // The greedy first group leaves only the last colon and its digits for the speed:
        // "/dev/ttyUSB0:19200" gives "/dev/ttyUSB0" and 19200. PortaPosix uses the speed only when
        // the node turns out to be a terminal line.
        static const QRegularExpression velocidade(QStringLiteral("^(.*):(\\d+)$"));
        if (const auto m = velocidade.match(c); m.hasMatch()) {
            p.destino = m.captured(1);
            p.numero = m.captured(2).toInt();
        } else {
            p.destino = c;
            p.numero = 9600;
        }
        return p;
    }
    p.tipo = Arquivo;
    p.destino = c;
    return p;
}

// ---- Ports

class TPosPrinter::Porta
{
public:
    explicit Porta(QString nome, int tempoLimiteMs) : m_nome(std::move(nome)), m_tempo(tempoLimiteMs) {}
    virtual ~Porta() = default;
    // The order of calls is abre(), envia() as often as needed, confereEstado(), fecha(). After a
    // failed envia() the status is not asked and fecha() follows directly. Failures are reported
    // by throwing EPrinterError.
    virtual void abre() = 0;
    virtual void envia(const QByteArray &bytes) = 0;
    virtual void fecha() = 0;
    // A port the printer answers on (a network printer, a serial line) asks it, once the receipt is sent,
    // whether it can print it: a printer out of paper or with its cover open takes the bytes and prints
    // nothing. Throws EPrinterError when it cannot, or does not answer in time.
    virtual void confereEstado() {}

protected:
    void avaliaEstado(const QByteArray &respostas)
    {
        const QString motivo = motivoDoEstado(respostas);
        if (!motivo.isEmpty()) throw EPrinterError(naoImprimiu(m_nome, motivo));
    }

protected:
    QString m_nome;
    // Milliseconds allowed for one wait while sending, not for the whole receipt.
    int m_tempo;
};

namespace {

#ifdef Q_OS_UNIX
speed_t velocidadeTermios(int v)
{
    switch (v) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        // Marks a speed without a constant here. abre() turns it into an error and must not pass
        // it on, since a speed of zero (B0) means hanging up the line.
        return 0;
    }
}

QString erroSistema(int erro)
{
    return textoErroSistema(erro);
}

// A file or a device node. Nothing here may block longer than the time-out: the node is opened without
// waiting and every write waits for room with poll().
class PortaPosix : public TPosPrinter::Porta
{
public:
    PortaPosix(const TPortaImpressora &p, const QString &nome, int tempo)
        : Porta(nome, tempo), m_destino(p.destino), m_arquivo(p.tipo == TPortaImpressora::Arquivo),
          m_velocidade(p.numero)
    {
    }
    ~PortaPosix() override { fechaFd(); }

    void abre() override
    {
        const QByteArray caminho = QFile::encodeName(m_destino);
        // O_NOCTTY keeps a serial line from becoming the controlling terminal of the program, and
        // O_CLOEXEC keeps child processes from inheriting the descriptor.
        int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
        // A file starts empty at each activation, so it holds only what was printed since the last
        // one.
        if (m_arquivo) flags |= O_CREAT | O_TRUNC;
        // A device may be a serial line, on which the printer answers: opened for reading too when allowed.
        if (!m_arquivo) m_fd = ::open(caminho.constData(), (flags & ~O_WRONLY) | O_RDWR, 0644);
        // A device that may only be written is opened by the second attempt: it still prints, but
        // confereEstado() then skips it.
        m_leitura = m_fd >= 0;
        if (m_fd < 0) m_fd = ::open(caminho.constData(), flags, 0644);
        if (m_fd < 0) throw EPrinterError(naoAbriu(m_nome, erroSistema(errno)));
        // The node itself decides, not its name: a USB printer node is no terminal, so it gets
        // neither line settings nor a status check.
        m_serial = ::isatty(m_fd);
        if (m_serial) {
            const speed_t v = velocidadeTermios(m_velocidade);
            termios t{};
            if (v == 0) {
                fechaFd();
                throw EPrinterError(
                    naoAbriu(m_nome, QStringLiteral("velocidade %1 não suportada").arg(m_velocidade)));
            }
            if (::tcgetattr(m_fd, &t) != 0) {
                // Saved first, because closing the descriptor may change errno.
                const int e = errno;
                fechaFd();
                throw EPrinterError(naoAbriu(m_nome, erroSistema(e)));
            }
            // 8 data bits, no parity, one stop bit, the bytes as they are.
            ::cfmakeraw(&t);
            // CLOCAL ignores the modem lines, so a cable without them does not look like a lost
            // connection. cfmakeraw() leaves stop bits and hardware flow control as it finds them,
            // hence the explicit clearing below.
            t.c_cflag |= CLOCAL;
            t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
            ::cfsetispeed(&t, v);
            ::cfsetospeed(&t, v);
            ::tcsetattr(m_fd, TCSANOW, &t);
        }
    }

    void envia(const QByteArray &bytes) override
    {
        const char *p = bytes.constData();
        qsizetype falta = bytes.size();
        while (falta > 0) {
            // A non-blocking write may take only a part: of 5000 bytes with 4096 accepted, the
            // pointer moves on and the next turn offers the remaining 904.
            const ssize_t n = ::write(m_fd, p, static_cast<size_t>(falta));
            if (n > 0) {
                p += n;
                falta -= n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                throw EPrinterError(naoEnviou(m_nome, erroSistema(errno)));
            // The printer is busy or its buffer is full: wait for room, but not for ever.
            pollfd pf{m_fd, POLLOUT, 0};
            int r;
            do {
                r = ::poll(&pf, 1, m_tempo);
            } while (r < 0 && errno == EINTR);
            // Each wait starts the time-out anew, so a slow printer that keeps taking bytes is not
            // cut off.
            if (r == 0) throw EPrinterError(naoEnviou(m_nome, semResposta(m_tempo)));
            if (r < 0) throw EPrinterError(naoEnviou(m_nome, erroSistema(errno)));
            // poll() also returns when the device is gone, which is no sign of room to write.
            if (pf.revents & (POLLERR | POLLHUP | POLLNVAL))
                throw EPrinterError(
                    naoEnviou(m_nome, QStringLiteral("a impressora foi desligada ou desconectada")));
        }
    }

    void confereEstado() override
    {
        // Files, nodes that are no terminal and lines open only for writing give no answer, so
        // they pass unchecked instead of running into the time-out.
        if (m_fd < 0 || !m_serial || !m_leitura) return;
        // What the line held before the question is not its answer.
        ::tcflush(m_fd, TCIFLUSH);
        envia(kPedidoEstado);
        QByteArray respostas;
        // One deadline covers all three answers, unlike envia(), where each wait has its own. Once
        // it has passed, the remaining time is 0 and poll() returns without waiting.
        QDeadlineTimer limite(m_tempo);
        while (respostas.size() < kRespostasEstado) {
            pollfd pf{m_fd, POLLIN, 0};
            const int r = ::poll(&pf, 1, int(limite.remainingTime()));
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) throw EPrinterError(naoImprimiu(m_nome, semResposta(m_tempo)));
            if (r < 0) throw EPrinterError(naoImprimiu(m_nome, erroSistema(errno)));
            char buf[64];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0)
                throw EPrinterError(
                    naoImprimiu(m_nome, QStringLiteral("a impressora foi desligada ou desconectada")));
            // Other bytes on the line are skipped, and anything after the third answer is ignored.
            for (ssize_t i = 0; i < n && respostas.size() < kRespostasEstado; ++i)
                if (ehByteEstado(buf[i])) respostas += buf[i];
        }
        avaliaEstado(respostas);
    }

    void fecha() override
    {
        if (m_fd < 0) return;
        const int r = ::close(m_fd);
        const int e = errno;
        // Cleared before the throw, so that the destructor does not close the same number again,
        // which another open may have been given by then.
        m_fd = -1;
        // Closing can report a write error that came late. An interrupted close is not counted as
        // a failure.
        if (r != 0 && e != EINTR) throw EPrinterError(naoEnviou(m_nome, erroSistema(e)));
    }

private:
    void fechaFd()
    {
        // The silent way to close, for the destructor and for errors in abre() that already have a
        // reason to report.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    QString m_destino;
    bool m_arquivo;
    int m_velocidade;
    int m_fd = -1;
    bool m_leitura = false;
    bool m_serial = false;
};
#endif

// Asks a port the printer answers on (a socket, a serial port) for its status and gives the three answers.
template<typename Envia>
QByteArray leEstado(QIODevice &porta, const QString &nome, int tempo, Envia envia)
{
    // What came before the question is not its answer.
    porta.readAll();
    envia(kPedidoEstado);
    QByteArray respostas;
    QDeadlineTimer limite(tempo);
    while (respostas.size() < kRespostasEstado) {
        // waitForReadyRead() waits for new bytes, so those already buffered have to be used first.
        if (porta.bytesAvailable() == 0) {
            if (limite.hasExpired()) throw EPrinterError(naoImprimiu(nome, semResposta(tempo)));
            if (!porta.waitForReadyRead(int(std::max<qint64>(1, limite.remainingTime())))) {
                // The cast gives null for a serial port, which has no connection state to look at
                // and leaves the loop through the deadline instead.
                const auto *socket = qobject_cast<const QAbstractSocket *>(&porta);
                if (socket && socket->state() != QAbstractSocket::ConnectedState)
                    throw EPrinterError(
                        naoImprimiu(nome, QStringLiteral("a impressora foi desligada ou desconectada")));
                if (limite.hasExpired()) throw EPrinterError(naoImprimiu(nome, semResposta(tempo)));
                // A wait that ended early with the connection still up is simply repeated.
                continue;
            }
        }
        for (const char c : porta.read(64))
            if (ehByteEstado(c) && respostas.size() < kRespostasEstado) respostas += c;
    }
    return respostas;
}

// A file or a printer share on Windows (LPT1, \\servidor\impressora).
class PortaArquivoQt : public TPosPrinter::Porta
{
public:
    PortaArquivoQt(const QString &destino, const QString &nome, int tempo)
        : Porta(nome, tempo), m_arquivo(destino)
    {
    }
    void abre() override
    {
        // Unbuffered, so that a failed write shows in envia(); fecha() reports nothing.
        if (!m_arquivo.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw EPrinterError(naoAbriu(m_nome, m_arquivo.errorString()));
    }
    void envia(const QByteArray &bytes) override
    {
        if (m_arquivo.write(bytes) != bytes.size())
            throw EPrinterError(naoEnviou(m_nome, m_arquivo.errorString()));
    }
    void fecha() override { m_arquivo.close(); }

private:
    QFile m_arquivo;
};

class PortaSerialQt : public TPosPrinter::Porta
{
public:
    PortaSerialQt(const TPortaImpressora &p, const QString &nome, int tempo) : Porta(nome, tempo), m_p(p) {}
    void abre() override
    {
        m_porta.setPortName(m_p.destino);
        // Opened for reading too, because the status answers come back on the same line.
        if (!m_porta.open(QIODevice::ReadWrite)) throw EPrinterError(naoAbriu(m_nome, m_porta.errorString()));
        m_porta.setBaudRate(m_p.numero > 0 ? m_p.numero : 9600);
        m_porta.setDataBits(QSerialPort::Data8);
        m_porta.setParity(QSerialPort::NoParity);
        m_porta.setStopBits(QSerialPort::OneStop);
        m_porta.setFlowControl(QSerialPort::NoFlowControl);
    }
    void envia(const QByteArray &bytes) override
    {
        if (m_porta.write(bytes) != bytes.size())
            throw EPrinterError(naoEnviou(m_nome, m_porta.errorString()));
        // write() only queues the bytes. Waiting here until they are out lets a failure be
        // reported by the call that sent them.
        while (m_porta.bytesToWrite() > 0)
            if (!m_porta.waitForBytesWritten(m_tempo))
                throw EPrinterError(naoEnviou(m_nome, m_porta.error() == QSerialPort::TimeoutError
                                                          ? semResposta(m_tempo)
                                                          : m_porta.errorString()));
    }
    void fecha() override { m_porta.close(); }
    void confereEstado() override
    {
        avaliaEstado(leEstado(m_porta, m_nome, m_tempo, [this](const QByteArray &b) { envia(b); }));
    }

private:
    TPortaImpressora m_p;
    QSerialPort m_porta;
};

class PortaTcp : public TPosPrinter::Porta
{
public:
    PortaTcp(const TPortaImpressora &p, const QString &nome, int tempo) : Porta(nome, tempo), m_p(p) {}
    void abre() override
    {
        // The range is checked before the cast to 16 bits below, which would turn 70000 into 4464.
        if (m_p.destino.isEmpty() || m_p.numero <= 0 || m_p.numero > 65535)
            throw EPrinterError(
                naoAbriu(m_nome, QStringLiteral("endereço inválido (use TCP:endereço:porta)")));
        m_socket.connectToHost(m_p.destino, static_cast<quint16>(m_p.numero));
        if (!m_socket.waitForConnected(m_tempo)) {
            // The reason is read before abort() resets the socket.
            const QString motivo = m_socket.error() == QAbstractSocket::SocketTimeoutError
                                       ? semResposta(m_tempo)
                                       : m_socket.errorString();
            m_socket.abort();
            throw EPrinterError(naoAbriu(m_nome, motivo));
        }
    }
    void envia(const QByteArray &bytes) override
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState || m_socket.write(bytes) != bytes.size())
            throw EPrinterError(naoEnviou(m_nome, m_socket.errorString()));
        esvazia();
    }
    void confereEstado() override
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState) return;
        avaliaEstado(leEstado(m_socket, m_nome, m_tempo, [this](const QByteArray &b) { envia(b); }));
    }
    void fecha() override
    {
        if (m_socket.state() == QAbstractSocket::UnconnectedState) return;
        esvazia();
        m_socket.disconnectFromHost();
        // Disconnecting may already be complete here, and then there is nothing to wait for.
        if (m_socket.state() != QAbstractSocket::UnconnectedState) m_socket.waitForDisconnected(m_tempo);
        m_socket.abort();
    }

private:
    // Waits until everything queued has gone to the network. The time-out applies to each wait,
    // and a failure drops the connection, so the rest of the receipt is not sent later.
    void esvazia()
    {
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(m_tempo)) {
                const QString motivo = m_socket.error() == QAbstractSocket::SocketTimeoutError
                                           ? semResposta(m_tempo)
                                           : m_socket.errorString();
                m_socket.abort();
                throw EPrinterError(naoEnviou(m_nome, motivo));
            }
        }
    }
    TPortaImpressora m_p;
    QTcpSocket m_socket;
};

// A queue of the system's print server: what the receipt sends is kept and goes as one raw job when the
// printer is deactivated.
class PortaCups : public TPosPrinter::Porta
{
public:
    PortaCups(const TPortaImpressora &p, const QString &nome, int tempo)
        : Porta(nome, tempo), m_fila(p.destino)
    {
    }
    void abre() override
    {
        if (m_fila.isEmpty())
            throw EPrinterError(naoAbriu(m_nome, QStringLiteral("fila sem nome (use RAW:fila)")));
        // Starts a new job, without bytes left over from an earlier one.
        m_job.clear();
    }
    void envia(const QByteArray &bytes) override { m_job += bytes; }
    void fecha() override
    {
        // Nothing printed means no job, rather than an empty one in the queue.
        if (m_job.isEmpty()) return;
        QProcess lp;
        // "raw" keeps the print server from converting the ESC/POS bytes, and the final "-" makes
        // lp read the job from its standard input.
        lp.start(QStringLiteral("lp"), {QStringLiteral("-s"), QStringLiteral("-d"), m_fila,
                                        QStringLiteral("-o"), QStringLiteral("raw"), QStringLiteral("-")});
        if (!lp.waitForStarted(m_tempo)) throw EPrinterError(naoEnviou(m_nome, lp.errorString()));
        lp.write(m_job);
        // The end of input tells lp that the job is complete; without it lp would go on waiting
        // for more until the time-out.
        lp.closeWriteChannel();
        m_job.clear();
        if (!lp.waitForFinished(m_tempo)) {
            lp.kill();
            // Gives the killed process a moment to end before the QProcess object is destroyed.
            lp.waitForFinished(1000);
            throw EPrinterError(naoEnviou(m_nome, semResposta(m_tempo)));
        }
        if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
            // What lp itself wrote says more than the exit code, so it comes first; QProcess
            // supplies the text when lp wrote nothing.
            const QString motivo = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
            throw EPrinterError(naoEnviou(m_nome, motivo.isEmpty() ? lp.errorString() : motivo));
        }
    }

private:
    QString m_fila;
    QByteArray m_job;
};

// Chooses the port class from the parsed name but passes on the name as configured, which the
// messages quote. Nothing is opened yet. A name that cannot work on this platform throws here.
std::unique_ptr<TPosPrinter::Porta> criaPorta(const QString &nome, int tempo)
{
    const TPortaImpressora p = TPortaImpressora::interpreta(nome);
    switch (p.tipo) {
    case TPortaImpressora::Vazia:
        throw EPrinterError(QStringLiteral("Nenhuma Impressora Selecionada"));
    case TPortaImpressora::Tcp:
        return std::make_unique<PortaTcp>(p, nome, tempo);
    case TPortaImpressora::FilaCups:
        return std::make_unique<PortaCups>(p, nome, tempo);
    case TPortaImpressora::SerialWindows:
    case TPortaImpressora::CompartilhamentoWindows:
#ifdef Q_OS_WIN
        if (p.tipo == TPortaImpressora::SerialWindows) return std::make_unique<PortaSerialQt>(p, nome, tempo);
        return std::make_unique<PortaArquivoQt>(p.destino, nome, tempo);
#else
        throw EPrinterError(naoAbriu(nome, QStringLiteral("esta porta só existe no Windows")));
#endif
    case TPortaImpressora::Dispositivo:
    case TPortaImpressora::Arquivo:
#ifdef Q_OS_UNIX
        return std::make_unique<PortaPosix>(p, nome, tempo);
#else
        return std::make_unique<PortaArquivoQt>(p.destino, nome, tempo);
#endif
    }
    return nullptr;
}

} // namespace

// ---- The printer

TPosPrinter::TPosPrinter() = default;

TPosPrinter::~TPosPrinter()
{
    // deactivate() can throw, and an exception that leaves a destructor ends the program.
    try {
        deactivate();
    } catch (const EPrinterError &) {
        // Nobody is left to tell.
    }
}

void TPosPrinter::configure(const TPosPrinterSettings &settings)
{
    // The open port belongs to the old settings, so it is finished first. If that throws, the old
    // settings stay, but the port is already released and another call goes through.
    deactivate();
    m_settings = settings;
}

bool TPosPrinter::active() const
{
    return static_cast<bool>(m_porta);
}

void TPosPrinter::activate()
{
    // An open port is kept as it is, so repeated calls do no harm.
    if (active()) return;
    // A time-out of zero or less is replaced by 5000 ms; the ports rely on a positive value.
    auto porta = criaPorta(m_settings.porta, m_settings.tempoLimiteMs > 0 ? m_settings.tempoLimiteMs : 5000);
    porta->abre();
    // Stored only once abre() has succeeded, so a port that failed to open never counts as active.
    m_porta = std::move(porta);
}

void TPosPrinter::deactivate()
{
    if (!m_porta) return;
    // Taken out of the member first: the printer is inactive afterwards even when the check or the
    // closing throws, and the next activate() opens a new port.
    std::unique_ptr<Porta> porta = std::move(m_porta);
    try {
        porta->confereEstado();
    } catch (const EPrinterError &) {
        // The port is still closed, but a second error from that is dropped, because the failed
        // status check is the one the caller needs to see.
        try {
            porta->fecha();
        } catch (const EPrinterError &) {
        }
        throw;
    }
    porta->fecha();
}

void TPosPrinter::Imprimir(const QString &texto)
{
    if (!m_porta)
        throw EPrinterError(QStringLiteral("A impressora \"%1\" não está ativa").arg(m_settings.porta));
    const QByteArray bytes = traduz(texto, m_settings);
    try {
        m_porta->envia(bytes);
    } catch (const EPrinterError &) {
        // A port that failed halfway is not used again: the next receipt opens it anew.
        std::unique_ptr<Porta> porta = std::move(m_porta);
        try {
            // The error of the sending is the one passed on; a failure to close after it adds
            // nothing.
            porta->fecha();
        } catch (const EPrinterError &) {
        }
        throw;
    }
}

QByteArray TPosPrinter::cmdInicializa()
{
    return QByteArray("\x1B\x40", 2);
}
QByteArray TPosPrinter::cmdPaginaCodigo437()
{
    // The length is given explicitly because the command ends in a zero byte, which would
    // otherwise be taken as the end of the string.
    return QByteArray("\x1B\x74\x00", 3);
}
QByteArray TPosPrinter::cmdNegritoLiga()
{
    return QByteArray("\x1B\x45\x01", 3);
}
QByteArray TPosPrinter::cmdFonteNormal()
{
    // Two commands: the first ends bold, the second clears the print mode, which covers font,
    // double size and underline.
    return QByteArray("\x1B\x45\x00\x1B\x21\x00", 6);
}
QByteArray TPosPrinter::cmdPedidoEstado()
{
    return kPedidoEstado;
}
QByteArray TPosPrinter::cmdCorteTotal()
{
    return QByteArray("\x1D\x56\x00", 3);
}

QByteArray TPosPrinter::paraCp437(const QString &texto)
{
    QByteArray saida;
    saida.reserve(texto.size());
    for (const char32_t c : texto.toUcs4()) {
        // The line feed alone ends a line, so "\r\n" becomes a single "\n".
        if (c == U'\r') continue;
        if (c == U'\n') {
            saida += '\n';
            continue;
        }
        if (const char b = byteCp437(c)) {
            saida += b;
            continue;
        }
        // Without its accent the letter is still read right; "?" would not be.
        switch (c) {
        // Unicode decomposition leaves these quotes and dashes whole, so they are replaced by
        // hand. "continue" goes on to the next character of the text.
        case U'\u2018':
        case U'\u2019':
            saida += '\'';
            continue;
        case U'\u201C':
        case U'\u201D':
            saida += '"';
            continue;
        case U'\u2013':
        case U'\u2014':
            saida += '-';
            continue;
        default:
            break;
        }
        // Splits the character into simpler ones and keeps those the page has: "ã" becomes "a" and
        // a tilde mark that is dropped, and "…" becomes three dots. "€" does not split and ends as
        // "?".
        const QString decomposta = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        bool algum = false;
        for (const char32_t d : decomposta.toUcs4())
            if (const char b = byteCp437(d)) {
                saida += b;
                algum = true;
            }
        if (!algum) saida += '?';
    }
    return saida;
}

QByteArray TPosPrinter::traduz(const QString &texto, const TPosPrinterSettings &settings)
{
    // Sent ahead of every text, because the text need not begin with a tag that resets the
    // printer.
    QByteArray saida = cmdPaginaCodigo437();
    if (!settings.traduzirTags) return saida + paraCp437(texto);
    // Text from inicio up to i is read but not yet translated; it is flushed when a tag is found.
    // "<n>Total</fn>" gives the bold command, then "Total" from positions 3 to 7, then the normal
    // font command.
    qsizetype inicio = 0;
    qsizetype i = 0;
    while (i < texto.size()) {
        if (texto.at(i) != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const Tag *achada = nullptr;
        for (const Tag &t : kTags)
            if (QStringView(texto).mid(i).startsWith(t.texto, Qt::CaseInsensitive)) {
                achada = &t;
                break;
            }
        if (!achada) {
            // A "<" that starts no known tag stays in the pending text and is printed, as in "a <
            // b".
            ++i;
            continue;
        }
        saida += paraCp437(texto.mid(inicio, i - inicio));
        switch (achada->tipo) {
        case TagZera:
            // The reset also returns the printer to its default code page, so page 437 has to be
            // selected again.
            saida += cmdInicializa() + cmdPaginaCodigo437();
            saida += QByteArray("\x1B\x32", 2); // the printer's own line spacing
            break;
        case TagNegrito:
            saida += cmdNegritoLiga();
            break;
        case TagFonteNormal:
            saida += cmdFonteNormal();
            break;
        case TagCorte:
            // The feed comes before the cut and also happens when cutting is switched off, which
            // still separates the receipts. The count is a single byte, so 300 lines are sent as
            // 255.
            if (settings.linhasEntreCupons > 0)
                saida +=
                    QByteArray("\x1B\x64", 2) + static_cast<char>(std::min(settings.linhasEntreCupons, 255));
            if (settings.cortaPapel) saida += cmdCorteTotal();
            break;
        }
        i += achada->texto.size();
        inicio = i;
    }
    // The text after the last tag, or the whole text when it has none.
    saida += paraCp437(texto.mid(inicio));
    return saida;
}

TPosPrinter &receiptPrinter()
{
    // Built on first use and shared by all callers. Its destructor runs at program exit and closes
    // a port that is still open.
    static TPosPrinter printer;
    return printer;
}
