// A consumer note of 30 items built from the note model, signed with an A1 certificate and checked against
// the official schema, as the issue flow does before sending it. The schemas are compiled by a first round
// that is not counted. Usage: bench_fiscal [rounds]
#include "benchsupport.h"
#include "certificado.h"
#include "esquemas.h"
#include "fiscal_notademo.h"
#include "nfexml.h"
#include "untDados.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>

namespace {

// A throw-away company certificate of the size the authorities issue (RSA 2048).
QString geraPfx(const QTemporaryDir &dir)
{
    EVP_PKEY *chave = EVP_RSA_gen(2048);
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 86400);
    const QByteArray cn = ("BENCH DEMO LTDA:" + NotaDemo::kCnpjEmitente).toLatin1();
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_set_pubkey(cert, chave);
    X509_sign(cert, chave, EVP_sha256());
    PKCS12 *p12 = PKCS12_create("bench", "bench", chave, cert, nullptr, 0, 0, 0, 0, 0);
    unsigned char *buf = nullptr;
    const int n = i2d_PKCS12(p12, &buf);
    const QString arquivo = dir.filePath(QStringLiteral("bench.pfx"));
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char *>(buf), n);
    OPENSSL_free(buf);
    PKCS12_free(p12);
    X509_free(cert);
    EVP_PKEY_free(chave);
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
