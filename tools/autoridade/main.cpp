// The stand-in authority for a demonstration, started by hand: makes its certificates when missing, serves on
// 127.0.0.1 until Ctrl+C.
#include "autoridade.h"
#include "validacao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <pthread.h>

// Turns the command line into a running local authority, then holds the main thread until a signal
// ends it. The options supply the port, certificate folder, CNPJ, password and CSC; certificates
// are dealt with before the server object is built on the same folder. The exit code is 2 for a
// bad port or an unreadable password file, 1 when an EAValidacException stops the work, and 0
// after a stop by signal.
int main(int argc, char *argv[])
{
    // Blocked before any thread starts, so that only the wait below receives them.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    // Threads created later inherit this mask. A blocked signal stays pending, so a Ctrl+C pressed
    // while certificates are being made takes effect only at sigwait.
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorn_autoridade"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Autoridade de demonstração: os web services da NFC-e (autorização, consulta, status, cancelamento e "
        "inutilização) em HTTPS no 127.0.0.1, com certificado de cliente obrigatório."));
    p.addHelpOption();
    const QCommandLineOption porta(QStringLiteral("porta"),
                                   QStringLiteral("Porta (padrão 8443; 0: qualquer livre)."),
                                   QStringLiteral("porta"), QStringLiteral("8443"));
    const QCommandLineOption pasta(QStringLiteral("certificados"),
                                   QStringLiteral("Pasta dos certificados, criados quando faltam (padrão: "
                                                  "autoridade-demo na pasta atual)."),
                                   QStringLiteral("pasta"), QStringLiteral("autoridade-demo"));
    const QCommandLineOption cnpj(
        QStringLiteral("cnpj"),
        QStringLiteral("CNPJ da empresa do certificado A1 (padrão: o da empresa demo)."),
        QStringLiteral("cnpj"), QStringLiteral("27491863000165"));
    const QCommandLineOption senha(QStringLiteral("senha"),
                                   QStringLiteral("Senha do certificado A1 da empresa (padrão 1234)."),
                                   QStringLiteral("senha"), QStringLiteral("1234"));
    const QCommandLineOption senhaArquivo(
        QStringLiteral("senha-arquivo"),
        QStringLiteral("Arquivo cuja primeira linha é a senha do certificado A1 (em lugar de --senha, que "
                       "aparece na lista de processos)."),
        QStringLiteral("arquivo"));
    const QCommandLineOption csc(
        QStringLiteral("csc"), QStringLiteral("CSC com que o hash do QR Code é conferido."),
        QStringLiteral("csc"), QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"));
    const QCommandLineOption idCsc(QStringLiteral("id-csc"),
                                   QStringLiteral("Identificador do CSC (padrão 000001)."),
                                   QStringLiteral("id"), QStringLiteral("000001"));
    p.addOptions({porta, pasta, cnpj, senha, senhaArquivo, csc, idCsc});
    // Ends the process itself on --help or an unknown option, so the code below sees only a
    // command line that parsed.
    p.process(app);

    bool portaOk = false;
    const uint numeroPorta = p.value(porta).toUInt(&portaOk);
    // toUInt reports failure for text such as "abc" or "-1". The upper bound protects the quint16
    // cast below: 65536 would wrap to 0, which asks for any free port.
    if (!portaOk || numeroPorta > 65535) {
        std::fprintf(stderr, "Porta inválida: %s\n", qPrintable(p.value(porta)));
        return 2;
    }
    const QString dir = QDir(p.value(pasta)).absolutePath();
    QString senhaCertificado = p.value(senha);
    // The file wins even when --senha is given too.
    if (p.isSet(senhaArquivo)) {
        QFile arquivo(p.value(senhaArquivo));
        if (!arquivo.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "Não foi possível ler o arquivo da senha: %s\n",
                         qPrintable(p.value(senhaArquivo)));
            return 2;
        }
        // readLine keeps the line ending, so trimmed turns "1234\n" into "1234"; it also drops
        // spaces at both ends. An empty file gives an empty password.
        senhaCertificado = QString::fromUtf8(arquivo.readLine()).trimmed();
    }
    try {
        TAutoridadeNFe::geraCertificados(dir, p.value(cnpj), senhaCertificado);
        TAutoridadeNFe autoridade(dir, p.value(csc), p.value(idCsc));
        autoridade.inicia(quint16(numeroPorta));
        // The address is read only after inicia, because with port 0 the real number is not known
        // until the server listens.
        std::printf("Autoridade de demonstração em %s\n"
                    "  UrlAutoridade=%s\n"
                    "  CertificadoCA=%s\n"
                    "  Certificado A1 da empresa (CNPJ %s): %s\n"
                    "Ctrl+C encerra.\n",
                    qPrintable(autoridade.url()), qPrintable(autoridade.url()),
                    qPrintable(autoridade.certificadoCA()), qPrintable(p.value(cnpj)),
                    qPrintable(TAutoridadeNFe::arquivoEmpresa(dir)));
        // When stdout is a pipe or a file it is fully buffered; without the flush this text would
        // stay unseen during the wait.
        std::fflush(stdout);
        int sinal = 0;
        // Either signal ends the wait, and its number is not examined. The main thread runs no Qt
        // event loop meanwhile, since app.exec() is not called.
        sigwait(&sinais, &sinal);
        autoridade.para();
    } catch (const EAValidacException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
