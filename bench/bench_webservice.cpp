// A full authorisation round trip of a consumer note of 30 items against the stand-in authority on
// 127.0.0.1: the note built, signed and checked against its schema, sent in a synchronous lot over HTTPS with
// the company certificate, the answer parsed and the note with its protocol saved. The first round (schemas
// compiled, first connection) is not counted. Usage: bench_webservice [rounds]
#include "autoridade.h"
#include "benchsupport.h"
#include "certificado.h"
#include "esquemas.h"
#include "fiscal_notademo.h"
#include "nfexml.h"
#include "untDados.h"
#include "untGlobais.h"
#include "webservice.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

// Each round gives two times, one for building the signed note and one for sending it, and the
// full trip is their sum, so the checks made between rounds stay out of the figures.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rodadas = Bench::intArg(argc, argv, 1, 100);
    // QTemporaryDir deletes its contents when main ends, so the generated certificates and the
    // saved answers do not pile up between runs.
    QTemporaryDir dir;
    const QString senha = QStringLiteral("bench");
    const QString idCsc = QStringLiteral("000001");
    TEsquemasNFe::setPasta(QStringLiteral(VORN_SCHEMAS_DIR));
    try {
        const QString certificados = dir.filePath(QStringLiteral("certificados"));
        TAutoridadeNFe::geraCertificados(certificados, NotaDemo::kCnpjEmitente, senha);
        TAutoridadeNFe autoridade(certificados, NotaDemo::kCsc, idCsc);
        autoridade.inicia();
        // The program's INI, beside this benchmark, points the client at the stand-in.
        const QString ini = Globais::ArquivoIni();
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini));
            return 1;
        }
        f.write(QStringLiteral("[Fiscal]\nUrlAutoridade=%1\nCertificadoCA=%2\n")
                    .arg(autoridade.url(), autoridade.certificadoCA())
                    .toUtf8());
        // Closing flushes the buffered text to the file; until then a reader of the INI might find
        // it empty or cut short.
        f.close();

        const TCertificadoA1 certificado =
            TCertificadoA1::carrega(TAutoridadeNFe::arquivoEmpresa(certificados), senha);
        TConfiguracoesNFe config = NotaDemo::configuracoes(TAmbiente::taHomologacao);
        config.IdCSC = idCsc;
        config.PathNFe = dir.filePath(QStringLiteral("resposta")) + u'/';
        TNFe nota = NotaDemo::nota(30, TAmbiente::taHomologacao);
        // The offset is given in seconds: -3 * 3600 = -10800, a fixed UTC-3 without daylight
        // saving.
        const QTimeZone brasilia(-3 * 3600);
        TWebServiceNFe ws(config, certificado, QStringLiteral("SP"));

        std::vector<double> total, nota30, envio;
        qint64 bytes = 0;
        auto rodada = [&](int numero) {
            nota.Ide.nNF = numero;
            const QDateTime agora = QDateTime::currentDateTime().toTimeZone(brasilia);
            // Takes off the milliseconds: 10:15:30.482 loses 482 ms and becomes 10:15:30.000.
            // Issue and departure share the value.
            nota.Ide.dhEmi = nota.Ide.dhSaiEnt = agora.addMSecs(-agora.time().msec());
            QByteArray xml;
            TRetornoAutorizacao r;
            const double a = Bench::timeMs([&] {
                xml = TNFeXml::geraAssinada(nota, config, certificado, QDateTime::currentDateTimeUtc());
            });
            const double b = Bench::timeMs([&] { r = ws.autoriza(xml, numero); });
            // A refused or unsaved note ends the run, so no refusal slips into the timings. When
            // the protocol has no status (zero), the message takes the code and reason of the
            // answer itself.
            if (r.protocolo.cStat != 100 || r.arquivo.isEmpty())
                throw EAValidacException(QStringLiteral("nota não autorizada: %1 %2")
                                             .arg(r.protocolo.cStat ? r.protocolo.cStat : r.cStat)
                                             .arg(r.protocolo.cStat ? r.protocolo.xMotivo : r.xMotivo));
            bytes = r.xmlEnviado.size();
            return std::make_pair(a, b);
        };
        // Kept out of the vectors and printed on a line of its own.
        const auto primeira = rodada(1);
        for (int i = 0; i < rodadas; ++i) {
            // Number 1 went to the first round, so the counted ones use 2 to rodadas + 1: with the
            // default 100, notes 2 to 101, none repeated. With 0 rounds the loop is skipped and
            // the summaries print "no timings".
            const auto [a, b] = rodada(i + 2);
            nota30.push_back(a);
            envio.push_back(b);
            total.push_back(a + b);
        }
        QFile::remove(ini);
        std::printf(
            "NFC-e of 30 items authorised by the stand-in on 127.0.0.1 (lot of %lld bytes), %d rounds\n",
            static_cast<long long>(bytes), rodadas);
        std::printf("  first round, schemas compiled: %.1f ms\n", primeira.first + primeira.second);
        std::printf("  build, sign, validate:          %s\n", Bench::medianRange(nota30).c_str());
        std::printf("  send, answer, parse, save:      %s\n", Bench::medianRange(envio).c_str());
        std::printf("  full round trip:                %s (target under 300 ms median)\n",
                    Bench::medianRange(total).c_str());
    } catch (const EAValidacException &e) {
        // The variable ini belongs to the try block, so the path is asked for again. If the
        // failure came before the file was written, remove simply returns false.
        QFile::remove(Globais::ArquivoIni());
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
