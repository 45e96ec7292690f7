// A consumer note of 30 items built from the note model, signed with an A1 certificate and checked against
// the official schema, as the issue flow does before sending it. The schemas are compiled by a first round
// that is not counted. Usage: bench_fiscal [rounds]
#include "benchsupport.h"
#include "certificado.h"
#include "esquemas.h"
#include "fiscal_notademo.h"
#include "nfexml.h"
#include "pfxteste.h"
#include "untDados.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A throw-away company certificate of the size the authorities issue (RSA 2048).
QString geraPfx(const QTemporaryDir &dir)
{
    const QString arquivo = dir.filePath(QStringLiteral("bench.pfx"));
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    PfxTeste::grava(arquivo, "bench", ("BENCH DEMO LTDA:" + NotaDemo::kCnpjEmitente).toLatin1(), agora,
                    agora.addDays(365));
    return arquivo;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rodadas = Bench::intArg(argc, argv, 1, 200);
    QTemporaryDir dir;
    TEsquemasNFe::setPasta(QStringLiteral(VORN_SCHEMAS_DIR));
    try {
        const TCertificadoA1 certificado = TCertificadoA1::carrega(geraPfx(dir), QStringLiteral("bench"));
        const TNFe nota = NotaDemo::nota(30, TAmbiente::taProducao);
        const TConfiguracoesNFe config = NotaDemo::configuracoes(TAmbiente::taProducao);
        const QDateTime agora = QDateTime::currentDateTimeUtc();
        QByteArray xml;
        const double primeira =
            Bench::timeMs([&] { xml = TNFeXml::geraAssinada(nota, config, certificado, agora); });
        std::vector<double> ms;
        for (int i = 0; i < rodadas; ++i)
            ms.push_back(
                Bench::timeMs([&] { xml = TNFeXml::geraAssinada(nota, config, certificado, agora); }));
        std::printf("NFC-e of 30 items (%lld bytes) built, signed and validated, %d rounds\n",
                    static_cast<long long>(xml.size()), rodadas);
        std::printf("  first round, schemas compiled: %.1f ms\n", primeira);
        std::printf("  %s (target under 50 ms median)\n", Bench::medianRange(ms).c_str());
    } catch (const EAValidacException &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
