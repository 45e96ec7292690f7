// The customer's receipt of a sale of 50 items on an embedded copy of the test template: the sale read, its
// lines built and sent to a receipt printer listening on 127.0.0.1, as the receipt window does on F3; and the
// same with two copies. The printer takes every byte in a thread of its own. Prints medians and p90.
// Usage: bench_receipt [template.fdb] [runs]
#include "benchsupport.h"
#include "cupomvenda.h"
#include "receiptprinter.h"
#include "untdtmBrelvin.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Bench::exec;

namespace {

// A receipt printer on the network that takes whatever comes, one connection after the other, and answers
// the status question after each receipt: ready.
class Impressora
{
public:
    // Listens on the loopback before the thread starts, so a connection made straight after
    // construction waits in the queue until it is accepted. The thread starts in the body, when
    // m_fim and m_bytes, declared after it, are already initialised.
    Impressora()
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The port is left at zero, so the system picks a free one; getsockname then tells which,
        // for caminho() to publish.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_escuta, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(m_escuta, reinterpret_cast<sockaddr *>(&a), &n);
        m_porta = ntohs(a.sin_port);
        ::listen(m_escuta, 16);
        m_thread = std::thread([this] {
            pollfd p{m_escuta, POLLIN, 0};
            while (!m_fim) {
                // Wakes at least every 50 ms when nobody connects, so that m_fim is seen; a plain
                // accept would block the destructor's join for good.
                if (::poll(&p, 1, 50) <= 0) continue;
                const int c = ::accept(m_escuta, nullptr, nullptr);
                if (c < 0) continue;
                char buf[8192];
                ssize_t r;
                QByteArray fim;
                const QByteArray pergunta = TPosPrinter::cmdPedidoEstado();
                // Reads until the sender closes or the read fails. m_fim is not looked at in here,
                // so a connection left open would hold up the destructor.
                while ((r = ::read(c, buf, sizeof buf)) > 0) {
                    m_bytes += r;
                    // Keeps just the last bytes, as many as the question has, across reads: a
                    // question split between two reads is still recognised, and answered when it
                    // is the last thing received.
                    fim = (fim + QByteArray(buf, r)).right(pergunta.size());
                    if (fim == pergunta) (void)!::write(c, "\x12\x12\x12", 3);
                }
                ::close(c);
            }
        });
    }
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // socket closed, as the thread polls it until the end.
    ~Impressora()
    {
        m_fim = true;
        m_thread.join();
        ::close(m_escuta);
    }
    QString caminho() const { return QStringLiteral("TCP:127.0.0.1:%1").arg(m_porta); }
    long long bytes() const { return m_bytes; }

private:
    int m_escuta = -1;
    quint16 m_porta = 0;
    std::thread m_thread;
    // Shared between the two threads without a lock, hence atomic.
    std::atomic<bool> m_fim{false};
    std::atomic<long long> m_bytes{0};
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = Bench::intArg(argc, argv, 2, 200);
    // Declared before dm, so that it is destroyed after it and the directory outlives the
    // connection to the copy inside it.
    QTemporaryDir dir;
    TdtmBrelvin dm;
    if (!Bench::openCopy(dm, dir, Bench::templatePath(argc, argv))) return 1;
    // Must exist before the set-up below, which stores its path, with the port chosen at run time,
    // in IMPRESSORAS.
    Impressora impressora;
    TConnection &conn = dm.ConnBrelvin;
    conn.startTransaction();
    exec(conn, QStringLiteral("UPDATE PARAMETR SET ENDERECO='Rua das Flores, 100', BAIRRO='Centro', "
                              "CIDADE='São Paulo', CEP='01000-000', FONE='(11) 3333-4444', LINHAS_EJETAR=4"));
    exec(conn, QStringLiteral("INSERT INTO IMPRESSORAS (CODIGO, NOME_IMPRE, PATH_IMPRE, NRIMPRE) VALUES "
                              "(10, 'BALCAO', '%1', 10)")
                   .arg(impressora.caminho()));
    exec(conn, QStringLiteral("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO) VALUES (1, 'DINHEIRO', 'P')"));
    exec(conn, QStringLiteral("INSERT INTO TPMOEDAS (CODIGO, NOME, PAGAMENTO) VALUES (3, 'CREDIÁRIO', 'A')"));
    // The amounts agree: 50 lines of 2 x 12.35 = 24.70 make 1235, and so do the instalments of
    // 1000 and 235. LANCTO_CTARECEBER = 1 ties the sale to their LANCTO.
    exec(conn,
         QStringLiteral("INSERT INTO VENDAS (CODIGO, DT_EMISSAO, HR_SAIDA, COD_CLIENTE, LANCTO_CTARECEBER, "
                        "VENDEDOR, VLRTOT_NOTA, VLRENC_FIN, VLR_PAGO, TROCO) VALUES (1, CURRENT_DATE, "
                        "'12:00', 1, 1, 0, 1235, 0, 1235, 0)"));
    for (int i = 1; i <= 50; ++i) {
        exec(conn,
             QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME, UNIDADE) VALUES (%1, 'PRATO Nº %1 À MODA "
                            "DA CASA COM AÇÚCAR E LIMÃO', 'UN')")
                 .arg(i));
        exec(conn, QStringLiteral("INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, "
                                  "QUANTIDADE, VLR_UNITARIO, VLR_TOTAL, VLR_DESC, VLR_DESCONTO_FINAL) VALUES "
                                  "(1, %1, %1, 'UN', 2, 12.35, 24.70, 0, 0.1)")
                       .arg(i));
    }
    exec(conn,
         QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, MOEDA_APAGAR, STATUS) "
                        "VALUES (1, '01', CURRENT_DATE, 1000, 1, 'PAGA')"));
    exec(conn,
         QStringLiteral("INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, MOEDA_APAGAR, STATUS) "
                        "VALUES (1, '02', CURRENT_DATE + 30, 235, 3, 'ABERTA')"));
    conn.commit();

    // Times the whole path for a number of copies. Five extra rounds run first and are dropped:
    // 200 runs make 205 rounds and 200 figures.
    const auto medir = [&](int copias) {
        std::vector<double> ms;
        for (int r = 0; r < runs + 5; ++r) {
            const double t = Bench::timeMs([&] {
                // As the receipt window does it: the reads in one transaction, then the printer.
                TTransaction leitura(conn);
                const TPosPrinterSettings s = CupomVenda::LeImpressora(conn, impressora.caminho());
                const CupomVenda::TDados d = CupomVenda::LeVenda(conn, 1);
                // Ends the reads before printing, so this transaction is not held open while the
                // printer is written to; s and d are already in memory.
                leitura.commit();
                CupomVenda::Envia(s, CupomVenda::Copias(d, copias, false));
            });
            if (r >= 5) ms.push_back(t);
        }
        return ms;
    };
    const std::vector<double> uma = medir(1);
    const std::vector<double> duas = medir(2);
    // From here each step is timed alone, over one sale read beforehand. No warm-up rounds are
    // dropped, as medir has already run the same calls.
    const CupomVenda::TDados d = CupomVenda::LeVenda(conn, 1);
    std::vector<double> montar;
    for (int r = 0; r < runs; ++r)
        montar.push_back(Bench::timeMs([&] { CupomVenda::Copias(d, 1, false); }));

    std::vector<double> ler;
    // Runs outside the TTransaction that medir uses and leaves out LeImpressora, so the separate
    // steps need not add up to the time of one copy.
    for (int r = 0; r < runs; ++r)
        ler.push_back(Bench::timeMs([&] { CupomVenda::LeVenda(conn, 1); }));
    std::vector<double> enviar;
    // Built and read once outside the timing, so the loop measures the sending alone.
    const QList<QStringList> copia = CupomVenda::Copias(d, 1, false);
    const TPosPrinterSettings s = CupomVenda::LeImpressora(conn, impressora.caminho());
    for (int r = 0; r < runs; ++r)
        enviar.push_back(Bench::timeMs([&] { CupomVenda::Envia(s, copia); }));

    std::printf("receipt of 50 items, read, built and sent to 127.0.0.1 (%d runs)\n", runs);
    std::printf("  1 copy:               %s\n", Bench::medianP90(uma).c_str());
    std::printf("  2 copies:             %s\n", Bench::medianP90(duas).c_str());
    std::printf("  lines built only:     %s\n", Bench::medianP90(montar).c_str());
    std::printf("  sale read only:       %s\n", Bench::medianP90(ler).c_str());
    std::printf("  1 copy sent only:     %s\n", Bench::medianP90(enviar).c_str());
    // A total over the whole program, dropped rounds and status questions included: with 200 runs,
    // 205 + 205 + 200 = 610 calls of Envia.
    std::printf("  bytes received: %lld\n", impressora.bytes());
    return 0;
}
