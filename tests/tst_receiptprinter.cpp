/*
 * Sends receipts through TPosPrinter to ports whose other end the test holds, and compares what
 * arrives with the output of traduz() for the same text. The ports are a file, a TCP server on the
 * local machine and a pseudo-terminal. The server and, when given a state, the pseudo-terminal run
 * a thread that answers status questions through responde(); they can also report trouble or stay
 * silent, and the server can drop the connection. imprime() runs a whole job and turns a printer
 * failure into its message, so an empty string means success.
 */
#include "receiptprinter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Numbers allow zero bytes and values from 0x80 up to be written plainly; a string literal
// converted to a QByteArray would end at its first zero.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int x : b)
        r += static_cast<char>(x);
    return r;
}

// What a printer answers to the status question (DLE EOT 1, 2, 4), one byte each; Muda answers nothing.
enum class Estado { Pronta, SemPapel, TampaAberta, Muda };

// `n` is the raw byte that follows DLE EOT, so it is compared with the number 1 and not with the
// character '1'.
QByteArray respostaEstado(Estado e, char n)
{
    switch (e) {
    case Estado::Pronta:
        // 0x12 reports no trouble. The other answers are the same value with further bits set, as
        // in 0x1A = 0x12 + 0x08.
        return QByteArray(1, 0x12);
    case Estado::SemPapel: // off line, stopped at the paper end, no paper in the sensor
        return QByteArray(1, n == 1 ? 0x1A : n == 2 ? 0x32 : 0x72);
    case Estado::TampaAberta:
        // An open cover shows in answers 1 and 2, while the paper answer stays at 0x12, so this
        // state differs from paper out.
        return QByteArray(1, n == 1 ? 0x1A : n == 2 ? 0x16 : 0x12);
    case Estado::Muda:
        break;
    }
    return {};
}

// Answers the status questions found in `recebido` from position `*lido` on, as a printer does.
QByteArray responde(const QByteArray &recebido, qsizetype *lido, Estado e)
{
    QByteArray saida;
    qsizetype i;
    // A question can arrive split over two reads. If its number byte is still to come, the loop
    // stops with *lido unchanged and the next call finds the question whole. Once answered, the
    // position moves three bytes on, so no question gets a second answer.
    while ((i = recebido.indexOf("\x10\x04", *lido)) >= 0 && i + 2 < recebido.size()) {
        saida += respostaEstado(e, recebido.at(i + 2));
        *lido = i + 3;
    }
    return saida;
}

// A receipt printer on the network, in a thread of its own so that the printer's blocking sends meet a real
// peer: it takes up to `aceita` bytes (all with -1), then pulls the plug; or, with `dorme`, takes nothing.
// Status questions are answered as `estado` says.
class ImpressoraTcp
{
public:
    explicit ImpressoraTcp(qsizetype aceita = -1, bool dorme = false, Estado estado = Estado::Pronta)
        : m_aceita(aceita), m_dorme(dorme), m_estado(estado)
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The zeroed structure asks for port 0, which lets the system choose a free one;
        // getsockname() then reads the number back for caminho().
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(m_escuta, reinterpret_cast<sockaddr *>(&a), &n);
        m_porta = ntohs(a.sin_port);
        // The buffer size is set before listen() because an accepted connection takes it over from
        // the listening socket.
        if (dorme) {
            // Small buffers, so that a printer that takes nothing fills them quickly.
            int pequeno = 4096;
            ::setsockopt(m_escuta, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
        }
        ::listen(m_escuta, 4);
        // The thread starts last, when the socket listens and the members have their values, since
        // serve() uses them at once.
        m_thread = std::thread([this] { serve(); });
    }
    ~ImpressoraTcp()
    {
        // The flag and shutdown() end the wait for a connection, and the socket is closed after
        // the join, when the thread no longer uses it. The reading loop does not look at the flag,
        // so the join also waits until the sender has closed its end or the byte limit is reached.
        m_fim = true;
        ::shutdown(m_escuta, SHUT_RDWR);
        m_thread.join();
        ::close(m_escuta);
    }
    QString caminho() const { return QStringLiteral("TCP:127.0.0.1:%1").arg(m_porta); }
    // What arrived, once the printer's side closed the connection.
    QByteArray recebido()
    {
        // m_terminou is set after the last byte has been stored, so seeing it true means that
        // m_recebido is complete. With `dorme` it is not set before the destructor runs, and this
        // call would wait its full 5 s.
        QDeadlineTimer limite(5000);
        while (!m_terminou && !limite.hasExpired())
            QThread::msleep(5);
        return m_recebido;
    }

private:
    void serve()
    {
        // A single connection is served. The wait of 50 ms lets the loop notice m_fim when nobody
        // connects.
        pollfd pe{m_escuta, POLLIN, 0};
        while (!m_fim && ::poll(&pe, 1, 50) == 0) {
        }
        if (m_fim) return;
        const int c = ::accept(m_escuta, nullptr, nullptr);
        if (c < 0) return;
        // The connection stays open but unread, so the sender's data piles up in the buffers until
        // its sends stall.
        if (m_dorme) {
            while (!m_fim)
                QThread::msleep(10);
        } else {
            char buf[4096];
            for (;;) {
                qsizetype quer = sizeof buf;
                // No read goes past the limit: with `aceita` at 1000 and 900 bytes received, the
                // next one asks for 100, and at 0 the loop ends.
                if (m_aceita >= 0) quer = std::min<qsizetype>(quer, m_aceita - m_recebido.size());
                if (quer <= 0) break;
                const ssize_t n = ::read(c, buf, static_cast<size_t>(quer));
                if (n <= 0) break;
                m_recebido.append(buf, n);
                const QByteArray r = responde(m_recebido, &m_respondido, m_estado);
                if (!r.isEmpty()) (void)!::write(c, r.constData(), size_t(r.size()));
            }
        }
        // An unplugged printer answers no more: a reset, not a polite close.
        linger l{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(c);
        m_terminou = true;
    }
    qsizetype m_aceita;
    bool m_dorme;
    Estado m_estado;
    // Position in m_recebido up to which the questions are answered; it has to survive from one
    // read to the next.
    qsizetype m_respondido = 0;
    int m_escuta = -1;
    quint16 m_porta = 0;
    std::thread m_thread;
    std::atomic<bool> m_fim{false};
    std::atomic<bool> m_terminou{false};
    QByteArray m_recebido;
};

// A serial line made of a pseudo-terminal: the printer writes to its slave, the test reads the master. With
// an `estado`, a thread plays the printer on the master and answers its status questions; without one,
// nobody reads the line until the test does.
struct Pty
{
    int master = -1;
    QString slave;
    explicit Pty(std::optional<Estado> estado = std::nullopt)
    {
        // O_NOCTTY keeps the line from becoming the test's controlling terminal. On failure
        // `slave` stays empty, which a test can check.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        // ptsname() returns a buffer that a later call may overwrite, so the name is copied at
        // once. The master is then made non-blocking, which lets le() give up at its time limit.
        slave = QString::fromLocal8Bit(::ptsname(master));
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        // The state is copied into the lambda because the constructor's parameter may be gone by
        // the time the thread uses it.
        if (estado) m_thread = std::thread([this, e = *estado] { serve(e); });
    }
    ~Pty()
    {
        // The thread has to end before the master it polls is closed.
        m_fim = true;
        if (m_thread.joinable()) m_thread.join();
        if (master >= 0) ::close(master);
    }
    // Returns when at least `quantos` bytes have arrived or 5 s have passed. Surplus bytes are
    // returned as well, so a comparison also reveals that too much was sent.
    QByteArray le(qsizetype quantos)
    {
        QDeadlineTimer limite(5000);
        for (;;) {
            {
                std::lock_guard l(m_mutex);
                // A joinable thread means that serve() does the reading; this function then waits
                // for its bytes, since reading here too would take some away from it.
                if (m_thread.joinable() && (m_recebido.size() >= quantos || limite.hasExpired()))
                    return m_recebido;
            }
            if (m_thread.joinable()) {
                QThread::msleep(5);
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                m_recebido.append(buf, n);
            else if (m_recebido.size() >= quantos || limite.hasExpired())
                return m_recebido;
            else
                QThread::msleep(5);
        }
    }

private:
    void serve(Estado e)
    {
        qsizetype respondido = 0;
        while (!m_fim) {
            pollfd pf{master, POLLIN, 0};
            if (::poll(&pf, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            // A failed read does not end the printer: the master can report an error while nobody
            // has the slave open, and data may still follow.
            if (n <= 0) continue;
            QByteArray r;
            {
                // le() reads m_recebido from the test's thread, hence the lock. It is released
                // before the answer is written to the line.
                std::lock_guard l(m_mutex);
                m_recebido.append(buf, n);
                r = responde(m_recebido, &respondido, e);
            }
            if (!r.isEmpty()) (void)!::write(master, r.constData(), size_t(r.size()));
        }
    }
    std::thread m_thread;
    std::atomic<bool> m_fim{false};
    std::mutex m_mutex;
    QByteArray m_recebido;
};

// Runs one job from opening the port to closing it. The status question goes out in deactivate(),
// after the last text, so a bad answer is caught here just like a failed send.
QString imprime(const QString &porta, const QStringList &textos, int tempoMs = 5000)
{
    TPosPrinterSettings s;
    s.porta = porta;
    // Tests that compute the expected bytes with traduz() have to set the same 4, or the feed
    // before the cut would differ.
    s.linhasEntreCupons = 4;
    s.tempoLimiteMs = tempoMs;
    TPosPrinter p;
    p.configure(s);
    try {
        p.activate();
        for (const QString &t : textos)
            p.Imprimir(t);
        p.deactivate();
    } catch (const EPrinterError &e) {
        return e.message();
    }
    return QString();
}

// The text mixes letters that code page 437 has, such as ç, ú, é and ó, with ã, which it lacks. It
// also holds the tags for reset, bold, normal and cut.
const QString kRecibo =
    QStringLiteral("</zera>\n<n> Padaria São João\n</fn> Açúcar é ótimo\n\n</corte_total>\n");

} // namespace

class TstReceiptPrinter : public QObject
{
    Q_OBJECT
private slots:
    void portNames_data()
    {
        QTest::addColumn<QString>("caminho");
        // The kind travels as an int, so the enum need not be registered as a type for the data
        // table.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<int>("numero");
        // A path made of blanks counts as no port at all.
        QTest::newRow("blank") << "  " << int(TPortaImpressora::Vazia) << "" << 0;
        // A device gets 9600 as its number when the path names no speed, even if it is not a
        // serial line.
        QTest::newRow("usb node") << "/dev/usb/lp0" << int(TPortaImpressora::Dispositivo) << "/dev/usb/lp0"
                                  << 9600;
        QTest::newRow("serial, speed")
            << "/dev/ttyUSB0:19200" << int(TPortaImpressora::Dispositivo) << "/dev/ttyUSB0" << 19200;
        QTest::newRow("tcp") << "TCP:192.168.0.50:9101" << int(TPortaImpressora::Tcp) << "192.168.0.50"
                             << 9101;
        // The prefix is also recognised in lower case.
        QTest::newRow("tcp, raw port by default")
            << "tcp:impressora" << int(TPortaImpressora::Tcp) << "impressora" << 9100;
        // A port that is not a number becomes 0 and does not fall back to 9100, so the mistake
        // remains visible.
        QTest::newRow("tcp, bad port") << "TCP:host:abc" << int(TPortaImpressora::Tcp) << "host" << 0;
        QTest::newRow("cups queue") << "RAW:recibos" << int(TPortaImpressora::FilaCups) << "recibos" << 0;
        QTest::newRow("windows serial")
            << "COM3:38400" << int(TPortaImpressora::SerialWindows) << "COM3" << 38400;
        QTest::newRow("windows lpt") << "LPT1" << int(TPortaImpressora::CompartilhamentoWindows) << "LPT1"
                                     << 0;
        QTest::newRow("windows share") << "\\\\caixa\\epson" << int(TPortaImpressora::CompartilhamentoWindows)
                                       << "\\\\caixa\\epson" << 0;
        QTest::newRow("file") << "/tmp/cupom.prn" << int(TPortaImpressora::Arquivo) << "/tmp/cupom.prn" << 0;
    }
    void portNames()
    {
        QFETCH(QString, caminho);
        QFETCH(int, tipo);
        QFETCH(QString, destino);
        QFETCH(int, numero);
        const TPortaImpressora p = TPortaImpressora::interpreta(caminho);
        QCOMPARE(int(p.tipo), tipo);
        QCOMPARE(p.destino, destino);
        QCOMPARE(p.numero, numero);
    }

    void tagsBecomeCommands_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("linhas");
        QTest::addColumn<bool>("corta");
        QTest::addColumn<QByteArray>("esperado");
        // ESC t 0 selects the code page, and traduz() puts it before the text, so a receipt does
        // not depend on what was selected earlier.
        const QByteArray cp = bytes({0x1B, 0x74, 0x00});
        // ESC @ returns the printer to its defaults, code page included, so the selection has to
        // be repeated right after it.
        QTest::newRow("reset selects the code page again")
            << "</zera>" << 0 << true << cp + bytes({0x1B, 0x40, 0x1B, 0x74, 0x00, 0x1B, 0x32});
        QTest::newRow("bold then normal")
            << "<n>A</fn>B" << 0 << true
            << cp + bytes({0x1B, 0x45, 0x01}) + "A" + bytes({0x1B, 0x45, 0x00, 0x1B, 0x21, 0x00}) + "B";
        // The feed of five lines, ESC d 5, has to come before the cut, GS V 0, because the last
        // printed lines have not yet passed the cutter.
        QTest::newRow("cut feeds the lines between receipts")
            << "x\n</corte_total>" << 5 << true << cp + "x\n" + bytes({0x1B, 0x64, 0x05, 0x1D, 0x56, 0x00});
        QTest::newRow("no cutter: feed only")
            << "</corte_total>" << 2 << false << cp + bytes({0x1B, 0x64, 0x02});
        QTest::newRow("tags in any case")
            << "<N>a</FN>" << 0 << true
            << cp + bytes({0x1B, 0x45, 0x01}) + "a" + bytes({0x1B, 0x45, 0x00, 0x1B, 0x21, 0x00});
        // Tags without a meaning and a lone < are printed as they are. The carriage return is
        // dropped and the line feed kept.
        QTest::newRow("other tags stay text") << "<b>1 < 2</b>\r\n" << 0 << true << cp + "<b>1 < 2</b>\n";
    }
    void tagsBecomeCommands()
    {
        QFETCH(QString, texto);
        QFETCH(int, linhas);
        QFETCH(bool, corta);
        QFETCH(QByteArray, esperado);
        TPosPrinterSettings s;
        s.linhasEntreCupons = linhas;
        s.cortaPapel = corta;
        QCOMPARE(TPosPrinter::traduz(texto, s), esperado);
    }

    void codePage437_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QByteArray>("esperado");
        QTest::newRow("ç é") << "ç é" << bytes({0x87, ' ', 0x82});
        QTest::newRow("á í ó ú ñ Ç É") << "áíóúñÇÉ" << bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0x80, 0x90});
        // Each of these letters gives one plain letter, so the columns of a receipt keep their
        // width.
        QTest::newRow("letters the page lacks lose the accent") << "ãõÃÕÁÓÍÚÊ" << QByteArray("aoAOAOIUE");
        QTest::newRow("ordinals and degrees")
            << "nº 1ª 5°" << QByteArray("n") + bytes({0xA7}) + " 1" + bytes({0xA6}) + " 5" + bytes({0xF8});
        QTest::newRow("typographic quotes and dashes")
            << QString::fromUtf8("“a”–‘b’") << QByteArray("\"a\"-'b'");
        // A character with neither a place in the page nor a plain form still takes up one column,
        // as a question mark.
        QTest::newRow("no form at all") << QString::fromUtf8("€") << QByteArray("?");
    }
    void codePage437()
    {
        QFETCH(QString, texto);
        QFETCH(QByteArray, esperado);
        QCOMPARE(TPosPrinter::paraCp437(texto), esperado);
    }

    // The bytes that reach a printer are the same on every kind of port.
    void bytesReachAFile()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("cupom.prn"));
        // The old content has to go when the port is opened, but the second receipt of the same
        // job must not wipe out the first.
        QFile velho(arquivo);
        QVERIFY(velho.open(QIODevice::WriteOnly));
        velho.write("old receipt, must go");
        velho.close();
        QCOMPARE(imprime(arquivo, {kRecibo, kRecibo}), QString());
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        TPosPrinterSettings s;
        s.linhasEntreCupons = 4;
        const QByteArray um = TPosPrinter::traduz(kRecibo, s);
        QCOMPARE(f.readAll(), um + um);
        // These are the letters of "Açúcar é ó" in the printer's page: 0x87 for ç, 0xA3 for ú,
        // 0x82 for é and 0xA2 for ó.
        QVERIFY(um.contains(QByteArray("A") + bytes({0x87, 0xA3}) + "car " + bytes({0x82}) + " " +
                            bytes({0xA2})));
        QVERIFY(um.contains(TPosPrinter::cmdInicializa()));
        QVERIFY(um.contains(TPosPrinter::cmdNegritoLiga()));
        // The line feed that follows the cut tag in the text stays in the output.
        QVERIFY(um.endsWith(TPosPrinter::cmdCorteTotal() + "\n"));
        QVERIFY(um.contains("Padaria Sao Joao"));
    }

    void bytesReachATcpPrinter()
    {
        ImpressoraTcp impressora;
        QCOMPARE(imprime(impressora.caminho(), {kRecibo, kRecibo}), QString());
        TPosPrinterSettings s;
        s.linhasEntreCupons = 4;
        const QByteArray um = TPosPrinter::traduz(kRecibo, s);
        // One status question follows the whole job, not one after each receipt.
        QCOMPARE(impressora.recebido(), um + um + TPosPrinter::cmdPedidoEstado());
    }

    void bytesReachASerialLine()
    {
        // The line needs a printer that answers, or imprime() would return the message about the
        // missing status.
        Pty pty(Estado::Pronta);
        QVERIFY2(!pty.slave.isEmpty(), "no pseudo-terminal");
        QCOMPARE(imprime(pty.slave + QStringLiteral(":19200"), {kRecibo}), QString());
        TPosPrinterSettings s;
        s.linhasEntreCupons = 4;
        const QByteArray esperado = TPosPrinter::traduz(kRecibo, s) + TPosPrinter::cmdPedidoEstado();
        // Raw line: no "\r" put before the line feeds, the 8th bit kept.
        QCOMPARE(pty.le(esperado.size()), esperado);
    }

    void failuresNameThePortAndTheReason_data()
    {
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("blank") << ""
                               << "";
        QTest::newRow("missing device") << "/dev/usb/lp97"
                                        << "Arquivo ou diretório inexistente";
        QTest::newRow("folder that is not there") << "/nao/existe/cupom.prn"
                                                  << "Arquivo ou diretório inexistente";
        QTest::newRow("a folder, not a file") << "PASTA"
                                              << "É um diretório";
        // The port becomes the name of the pseudo-terminal with a speed that is not one of the
        // standard rates.
        QTest::newRow("serial speed the line does not have") << "PTY:12345"
                                                             << "velocidade 12345";
        QTest::newRow("tcp port nobody listens on") << "TCP:127.0.0.1:CLOSED"
                                                    << "refused";
        QTest::newRow("tcp without host") << "TCP::9100"
                                          << "endereço inválido";
        QTest::newRow("windows port") << "COM1"
                                      << "só existe no Windows";
        // The reason depends on the system, so none is named here; the last check still demands
        // that some reason is given.
        QTest::newRow("print server that is not there") << "RAW:recibos"
                                                        << "";
    }
    void failuresNameThePortAndTheReason()
    {
        QFETCH(QString, porta);
        QFETCH(QString, motivo);
        Pty pty;
        // The real name of the line, the folder and the closed port are known only at run time, so
        // the words PTY, PASTA and CLOSED are exchanged for them before printing.
        if (porta.startsWith(QLatin1String("PTY:"))) porta.replace(QStringLiteral("PTY"), pty.slave);
        QTemporaryDir pasta;
        if (porta == QLatin1String("PASTA")) porta = pasta.path();
        if (porta.endsWith(QLatin1String("CLOSED"))) {
            // The server is destroyed at the end of this block, so its port number is one that
            // nobody listens on any more.
            QTcpServer livre;
            QVERIFY(livre.listen(QHostAddress::LocalHost));
            porta.replace(QStringLiteral("CLOSED"), QString::number(livre.serverPort()));
        }
        QElapsedTimer t;
        t.start();
        const QString erro = imprime(porta, {kRecibo});
        // 6 s is the default limit of 5 s in imprime() plus a margin.
        QVERIFY2(t.elapsed() < 6000, "the printer froze the window");
        // Without a port there is no name or system reason to quote, so the checks below do not
        // apply.
        if (porta.isEmpty()) {
            QCOMPARE(erro, QStringLiteral("Nenhuma Impressora Selecionada"));
            return;
        }
        // The message has to quote the port as it was configured, including a speed or port
        // number.
        QVERIFY2(erro.contains(QLatin1Char('"') + porta + QLatin1Char('"')), qPrintable(erro));
        QVERIFY2(erro.contains(motivo, Qt::CaseInsensitive), qPrintable(erro));
        // The system's reason is given on a line of its own.
        QVERIFY2(!erro.section(QStringLiteral("\r\n"), 1).trimmed().isEmpty(), qPrintable(erro));
    }

    // A printer unplugged in the middle of a receipt, or one that takes nothing, gives a message within the
    // time-out; the next receipt opens the port again.
    void printerGoneMidJob()
    {
        // More than every buffer between the program and the printer holds.
        const QString grande = QString(2000000, QLatin1Char('x'));
        {
            // This printer resets the connection after 1000 bytes. Sends can still succeed until
            // the reset comes back, so several large texts follow the receipt.
            ImpressoraTcp impressora(1000);
            const QString erro =
                imprime(impressora.caminho(), {kRecibo, grande, grande, grande, grande}, 2000);
            QVERIFY2(erro.startsWith(QStringLiteral("Falha ao enviar o cupom para a impressora \"%1\":")
                                         .arg(impressora.caminho())),
                     qPrintable(erro));
        }
        {
            ImpressoraTcp impressora(-1, true);
            QElapsedTimer t;
            t.start();
            // The limit of 300 ms appears in the message rounded up to 1 s. Ten waits of 300 ms
            // would take 3 s, so finishing sooner shows that the first failure ends the job.
            const QString erro = imprime(impressora.caminho(), QStringList(10, grande), 300);
            QVERIFY2(erro.contains(QStringLiteral("não respondeu em 1 s")), qPrintable(erro));
            QVERIFY(t.elapsed() < 3000);
        }
        {
            Pty pty; // nobody reads the line
            const QString erro = imprime(pty.slave, {grande}, 300);
            QVERIFY2(erro.contains(QStringLiteral("não respondeu")), qPrintable(erro));
        }
        TPosPrinter p;
        TPosPrinterSettings s;
        // `boa` accepts a single connection, so the text sent at the end arrives only if the
        // failed job has not used that connection up.
        ImpressoraTcp boa;
        s.porta = boa.caminho();
        p.configure(s);
        ImpressoraTcp caida(10);
        TPosPrinterSettings s2 = s;
        s2.porta = caida.caminho();
        s2.tempoLimiteMs = 1000;
        p.configure(s2);
        p.activate();
        // The first sends may still fit into the system's buffers, so the loop goes on until one
        // of them throws.
        QVERIFY_THROWS_EXCEPTION(EPrinterError, for (int i = 0; i < 10; ++i) p.Imprimir(grande));
        // A failed send closes the port by itself. The next job has to activate again and must
        // carry over no bytes from the failed one.
        QVERIFY(!p.active());
        p.configure(s);
        p.activate();
        p.Imprimir(QStringLiteral("ok"));
        p.deactivate();
        QCOMPARE(boa.recebido(), TPosPrinter::cmdPaginaCodigo437() + "ok" + TPosPrinter::cmdPedidoEstado());
    }

    // A printer that takes the receipt is asked whether it can print it; one that cannot, or says nothing
    // within the limit, has not printed it, and the message says why.
    void statusAfterTheReceipt_data()
    {
        QTest::addColumn<QString>("porta"); // TCP or a serial line
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("dorme"); // never reads
        QTest::addColumn<QString>("motivo");
        // The same four states run over a socket and a serial line, because both have to lead to
        // the same messages.
        for (const QString &porta : {QStringLiteral("tcp"), QStringLiteral("serial")}) {
            // newRow() takes a C string and copies it, so the joined text may be destroyed after
            // the call.
            const QByteArray p = porta.toLatin1();
            QTest::newRow((p + ", ready").constData()) << porta << int(Estado::Pronta) << false << QString();
            QTest::newRow((p + ", paper out").constData())
                << porta << int(Estado::SemPapel) << false << "a impressora está sem papel";
            QTest::newRow((p + ", cover open").constData())
                << porta << int(Estado::TampaAberta) << false << "a tampa da impressora está aberta";
            QTest::newRow((p + ", takes the bytes, never answers").constData())
                << porta << int(Estado::Muda) << false << "a impressora não respondeu em 1 s";
        }
        // The receipt is small enough to fit into the buffers, so sending it succeeds and it is
        // the missing answer that gives the failure away.
        QTest::newRow("tcp, never reads") << "tcp" << int(Estado::Muda) << true
                                          << "a impressora não respondeu em 1 s";
    }
    void statusAfterTheReceipt()
    {
        QFETCH(QString, porta);
        QFETCH(int, estado);
        QFETCH(bool, dorme);
        QFETCH(QString, motivo);
        // One of the two is created, according to the row. It is declared out here so that it
        // outlives imprime() and can be asked for its bytes afterwards.
        std::unique_ptr<ImpressoraTcp> tcp;
        std::unique_ptr<Pty> pty;
        QString caminho;
        if (porta == QLatin1String("tcp")) {
            tcp = std::make_unique<ImpressoraTcp>(-1, dorme, Estado(estado));
            caminho = tcp->caminho();
        } else {
            pty = std::make_unique<Pty>(Estado(estado));
            QVERIFY2(!pty->slave.isEmpty(), "no pseudo-terminal");
            caminho = pty->slave;
        }
        QElapsedTimer t;
        t.start();
        const QString erro = imprime(caminho, {kRecibo}, 1000);
        // The limit given to imprime() is 1 s; the rest is margin for a slow machine.
        QVERIFY2(t.elapsed() < 4000, "the status question outlived its limit");
        if (motivo.isEmpty()) {
            QCOMPARE(erro, QString());
        } else {
            // The wording differs from that of a failed send: here the port took the bytes, but
            // the printer did not confirm them. The reason stands on a line of its own.
            QCOMPARE(erro, QStringLiteral("O cupom não foi impresso na impressora \"%1\":\r\n").arg(caminho) +
                               motivo);
        }
        TPosPrinterSettings s;
        s.linhasEntreCupons = 4;
        // The expected bytes do not depend on the state: the receipt once and the question once,
        // with nothing sent again after a bad answer.
        const QByteArray esperado = TPosPrinter::traduz(kRecibo, s) + TPosPrinter::cmdPedidoEstado();
        // A printer that never reads has no bytes to compare, and recebido() would wait in vain
        // for it to finish.
        if (!dorme)
            QCOMPARE(tcp ? tcp->recebido() : pty->le(esperado.size()), esperado);
    }

    // A file or a printer device that cannot answer is not asked.
    void oneWayPortsAreNotAsked()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("cupom.prn"));
        // The job succeeds although no answer can come, so a port that is not asked must not be
        // treated like one that stays silent.
        QCOMPARE(imprime(arquivo, {kRecibo}), QString());
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // In a file the question would remain as stray bytes after the receipt.
        QVERIFY(!f.readAll().contains(TPosPrinter::cmdPedidoEstado()));
    }
};

// The test class is defined in this .cpp, so the .moc file with its meta-object code has to be
// included after it.
QTEST_MAIN(TstReceiptPrinter)
#include "tst_receiptprinter.moc"
