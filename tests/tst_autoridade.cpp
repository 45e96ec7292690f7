// The stand-in authority as a client sees it over HTTPS (libcurl here, apart from the program's own client):
// the handshake refused without the company's certificate, notes authorised, queried, cancelled and numbers
// voided with answers that follow the official schemas, the real services' rejections, and the answers a test
// queues.
#include "assinatura.h"
#include "autoridade.h"
#include "certificado.h"
#include "esquemas.h"
#include "fiscal_notademo.h"
#include "nfexml.h"
#include "untDados.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <curl/curl.h>

#include <thread>

// Lets TServicoNFe travel in a QVariant, which addColumn and QFETCH need for the "servico" column
// of respostasEnfileiradas. It has to stay at global scope and ahead of that use.
Q_DECLARE_METATYPE(TServicoNFe)

namespace {

// Protects the generated PKCS#12 files and opens them again, both in TCertificadoA1 and in curl.
// The accented letter makes the encoding matter: envia passes it to curl as UTF-8.
const QString kSenha = QStringLiteral("s3nhá-Demo");
// confereEsquema appends the schema's file name directly to this, so the macro must expand to a
// string literal that ends in a path separator.
const QString kPastaEsquemas = QStringLiteral(VORN_SCHEMAS_DIR);

// Keeps the transport outcome (codigo) apart from the HTTP status, because some tests expect a
// failure before there is a status at all; http then stays 0.
struct Resposta
{
    CURLcode codigo = CURLE_OK;
    long http = 0;
    QByteArray corpo;
    // The content of nfeResultMsg.
    QByteArray retorno() const
    {
        // Skips the opening tag whatever its attributes: in <nfeResultMsg
        // xmlns="x"><a/></nfeResultMsg> the first '>' is at 23, so inicio is 24, fim is 28 and the
        // four bytes <a/> come back. If either tag is missing, fim does not lie beyond inicio and
        // the result is empty.
        const qsizetype inicio = corpo.indexOf('>', corpo.indexOf("<nfeResultMsg")) + 1;
        const qsizetype fim = corpo.indexOf("</nfeResultMsg>");
        return inicio > 0 && fim > inicio ? corpo.mid(inicio, fim - inicio) : QByteArray();
    }
};

// Write callback for curl, which may deliver one body in several pieces, hence the append.
// Returning a number other than the bytes received would make curl abort the transfer with a write
// error.
size_t junta(char *dados, size_t tamanho, size_t n, void *destino)
{
    static_cast<QByteArray *>(destino)->append(dados, qsizetype(tamanho * n));
    return tamanho * n;
}

// The text of the first element of that name after `depois` (another element's name), or of the first one.
QString valorTag(const QByteArray &xml, const QString &tag, const QString &depois = QString())
{
    QXmlStreamReader r(xml);
    // Without `depois` the search is open from the start. An answer that carries cStat 104 for the
    // batch and then cStat 100 inside infProt gives "104" here, and "100" when `depois` is
    // "infProt".
    bool achou = depois.isEmpty();
    while (!r.atEnd()) {
        // readNextStartElement also returns false on an end tag, so this goes on to the next
        // element instead of stopping; the walk covers the document in order, at every depth.
        // atEnd also becomes true on a parse error, which ends the loop.
        if (!r.readNextStartElement()) continue;
        if (!achou) {
            // The `depois` element just opens the search and is not itself compared with `tag`.
            // What follows is not limited to its children: a match after its end tag counts too.
            achou = r.name() == depois;
            continue;
        }
        if (r.name() == tag) return r.readElementText();
    }
    // A missing element gives a null string, which compares equal to an empty one, so callers
    // cannot tell "absent" from "present but empty".
    return QString();
}

// The service's name as it appears in two places that have to agree: the namespace of nfeDadosMsg
// and the address that envia builds.
QString nomeWsdl(TServicoNFe servico)
{
    // There is no default case, so a compiler that checks enum switches can point here when a
    // service is added.
    switch (servico) {
    case TServicoNFe::snAutorizacao:
        return QStringLiteral("NFeAutorizacao4");
    case TServicoNFe::snConsultaProtocolo:
        return QStringLiteral("NFeConsultaProtocolo4");
    case TServicoNFe::snStatusServico:
        return QStringLiteral("NFeStatusServico4");
    case TServicoNFe::snRecepcaoEvento:
        return QStringLiteral("NFeRecepcaoEvento4");
    case TServicoNFe::snInutilizacao:
        return QStringLiteral("NFeInutilizacao4");
    }
    return QString();
}

QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads to the end because an error shows up only when the parser reaches it; a document cut short
// counts as an error too.
bool bemFormado(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

// An XML declaration is allowed just at the very start of a document, so it has to go before a
// request is placed inside another element. The tests also use this form as the expected value of
// recebidos().
QByteArray semDeclaracao(const QByteArray &xml)
{
    return (xml.startsWith("<?xml") ? xml.mid(xml.indexOf("?>") + 2) : xml).trimmed();
}

} // namespace

// One authority serves the whole run, and what it has registered carries over from test to test.
// Qt Test runs the slots in the order they are declared, between initTestCase and cleanupTestCase,
// so tests must not reuse each other's note numbers; the last one stops and restarts the shared
// authority.
class TstAutoridade : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_certificados;
    // Created in initTestCase, once the certificates exist, and destroyed in cleanupTestCase while
    // the temporary folder is still there.
    std::unique_ptr<TAutoridadeNFe> m_autoridade;
    // Last number handed out. It is incremented before use, so the first note is 2001, well clear
    // of the number 1500 that inutilizacaoDeNumero voids.
    int m_numero = 2000;

    QString pasta(const QString &nome) const { return m_dir.filePath(nome); }
    // Loads the company's certificate from disk at each call, so it works only after initTestCase
    // has generated the files.
    TCertificadoA1 certificado() const
    {
        return TCertificadoA1::carrega(TAutoridadeNFe::arquivoEmpresa(m_certificados), kSenha);
    }

    // One SOAP 1.2 request as the real client sends it, with the PKCS#12 file as client certificate (none
    // when empty). The path is a real state's: the authority routes by the request, not by the address.
    Resposta envia(TServicoNFe servico, const QByteArray &pedido, const QString &pfx, long tempoMs = 10000)
    {
        // The request loses its own declaration because it is nested in the Body, and the
        // namespace of nfeDadosMsg ends in the service's name.
        const QByteArray soap = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
                                "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\" "
                                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap12:Body>"
                                "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
                                nomeWsdl(servico).toLatin1() + "\">" + semDeclaracao(pedido) +
                                "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
        Resposta r;
        CURL *c = curl_easy_init();
        // For the status service the path is /ws/NFeStatusServico4/NFeStatusServico4.asmx. The
        // base address is asked of the authority on every call, so a restart that changes it is
        // followed.
        const QByteArray url = (m_autoridade->url() + QStringLiteral("/ws/") + nomeWsdl(servico) +
                                QStringLiteral("/") + nomeWsdl(servico) + QStringLiteral(".asmx"))
                                   .toLatin1();
        const QByteArray ca = m_autoridade->certificadoCA().toLocal8Bit();
        const QByteArray cert = pfx.toLocal8Bit();
        const QByteArray senha = kSenha.toUtf8();
        curl_slist *cabecalhos =
            curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8");
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        // The server's certificate comes from the authority's own CA, which the system's store
        // does not know; without this curl would refuse the server before the client certificate
        // mattered.
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
        if (!pfx.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_SSLCERT, cert.constData());
            // curl takes a client certificate for PEM unless told otherwise; P12 makes it read
            // certificate and key from the one file.
            curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12");
            curl_easy_setopt(c, CURLOPT_KEYPASSWD, senha.constData());
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos);
        // curl keeps this pointer and does not copy the data, so `soap` must outlive
        // curl_easy_perform. The size is given apart, as a long, because curl_easy_setopt is
        // variadic and does not convert its argument.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, soap.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(soap.size()));
        // Limits the whole transfer, connection included. When it runs out the code is
        // CURLE_OPERATION_TIMEDOUT, which the "sem resposta" row relies on.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, tempoMs);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, junta);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.corpo);
        r.codigo = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.http);
        // The header list is not copied by curl either, so it can be freed only once the transfer
        // is over.
        curl_slist_free_all(cabecalhos);
        curl_easy_cleanup(c);
        return r;
    }

    Resposta envia(TServicoNFe servico, const QByteArray &pedido)
    {
        return envia(servico, pedido, TAutoridadeNFe::arquivoEmpresa(m_certificados));
    }

    // Runs a command-line tool on the document; its exit code and what it wrote.
    std::pair<int, QByteArray> executa(const QString &programa, QStringList args, const QByteArray &xml)
    {
        // The same file is rewritten on every call, so two calls must not overlap. Its path is
        // added as the last argument, after the options.
        const QString arquivo = pasta(QStringLiteral("documento.xml"));
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly)) return {-1, QByteArray()};
        f.write(xml);
        // Closed before the tool starts, so that buffered bytes are on disk when the other process
        // reads them.
        f.close();
        QProcess p;
        // xmllint and xmlsec1 write their diagnostics to the error stream; merging the channels
        // puts them in the returned text, which the failed checks print.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programa, args << arquivo);
        p.waitForFinished(60000);
        // A crashed tool gives -1, as does a file that could not be opened, so neither passes for
        // the exit code 0 that callers look for.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
    }

    // xmllint against the official schema, apart from the program's own check.
    void confereEsquema(const QByteArray &xml, const QString &esquema)
    {
        const auto [codigo, saida] =
            executa(QStringLiteral("xmllint"),
                    {QStringLiteral("--noout"), QStringLiteral("--schema"), kPastaEsquemas + esquema}, xml);
        // QVERIFY2 returns from this helper alone: a failure marks the running test as failed, but
        // the calling test goes on to its next line.
        QVERIFY2(codigo == 0, qPrintable(QString::fromUtf8(saida + "\n" + xml)));
    }

    // The demonstration note under a number not used before in this run, so that the authority
    // does not take it for a duplicate.
    TNFe nota()
    {
        TNFe n = NotaDemo::nota(2);
        n.Ide.nNF = ++m_numero;
        return n;
    }

    // Builds and signs the note as the program does. A note refused by validation gives an empty
    // array and a warning with the reason, since a helper that returns a value cannot use QVERIFY;
    // tests check isEmpty where they need the distinction.
    QByteArray assinada(const TNFe &n)
    {
        try {
            return TNFeXml::geraAssinada(n, NotaDemo::configuracoes(), certificado(),
                                         QDateTime::currentDateTimeUtc());
        } catch (const EAValidacException &e) {
            qWarning().noquote() << e.message();
            return QByteArray();
        }
    }

    // Wraps one signed note in a batch. indSinc 1 asks for synchronous processing, which is why
    // the tests can read the note's protocol from the same answer.
    static QByteArray lote(const QByteArray &nfe)
    {
        return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
               "<indSinc>1</indSinc>" +
               semDeclaracao(nfe) + "</enviNFe>";
    }

    static QByteArray consulta(const QString &chave)
    {
        return "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
               "<xServ>CONSULTAR</xServ><chNFe>" +
               chave.toLatin1() + "</chNFe></consSitNFe>";
    }

    // Builds and signs a cancellation event. The Id joins the event type, the key and the
    // two-digit sequence ("ID" + 110111 + key + 01), so it has to change together with tpEvento
    // and nSeqEvento. Signing comes last: a later change inside infEvento would break the digest.
    QByteArray cancelamento(const QString &chave, const QString &nProt, const QString &dhEvento)
    {
        const QString xml =
            QStringLiteral("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                           "<idLote>7</idLote><evento versao=\"1.00\"><infEvento Id=\"ID110111%1\">"
                           "<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>%2</CNPJ><chNFe>%3</chNFe>"
                           "<dhEvento>%4</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
                           "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento"
                           "</descEvento><nProt>%5</nProt><xJust>Venda desfeita a pedido do cliente</xJust>"
                           "</detEvento></infEvento></evento></envEvento>")
                .arg(chave + QStringLiteral("01"), NotaDemo::kCnpjEmitente, chave, dhEvento, nProt);
        return TAssinaturaXml::assina(xml.toUtf8(), QStringLiteral("infEvento"), certificado());
    }

    // Signs a request that voids a single number: nNFIni and nNFFin are equal. The Id repeats the
    // fields below it at fixed widths, so for 1500 it ends in 65, 099, 000001500, 000001500, while
    // the elements hold 99 and 1500 unpadded. The first arg call fills %1 and %2; the second then
    // finds %3, in both places.
    QByteArray inutilizacao(int numero)
    {
        const QString xml =
            QStringLiteral("<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                           "<infInut Id=\"ID3526%1\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF>"
                           "<ano>26</ano><CNPJ>%2</CNPJ><mod>65</mod><serie>99</serie><nNFIni>%3</nNFIni>"
                           "<nNFFin>%3</nNFFin><xJust>Numero pulado por falha do sistema</xJust></infInut>"
                           "</inutNFe>")
                .arg(NotaDemo::kCnpjEmitente + QStringLiteral("65099%1%1").arg(numero, 9, 10, QChar(u'0')),
                     NotaDemo::kCnpjEmitente)
                .arg(numero);
        return TAssinaturaXml::assina(xml.toUtf8(), QStringLiteral("infInut"), certificado());
    }

    // Authorises a new note; returns its key and protocol.
    std::pair<QString, QString> autoriza()
    {
        const TNFe n = nota();
        const Resposta r = envia(TServicoNFe::snAutorizacao, lote(assinada(n)));
        const QByteArray ret = r.retorno();
        // Just a warning, because a function with a return value cannot use QVERIFY. A refused
        // note carries no nProt, so the caller sees the failure as an empty second value.
        if (valorTag(ret, QStringLiteral("cStat"), QStringLiteral("infProt")) != QLatin1String("100"))
            qWarning().noquote() << r.corpo;
        return {TNFeXml::chave(n), valorTag(ret, QStringLiteral("nProt"))};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The program's own check needs its schemas before the first note is generated.
        TEsquemasNFe::setPasta(kPastaEsquemas);
        // Done here, before there is a handle and before paraLiberaConexaoPresa uses curl from a
        // second thread.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_certificados = pasta(QStringLiteral("autoridade"));
        TAutoridadeNFe::geraCertificados(m_certificados, NotaDemo::kCnpjEmitente, kSenha);
        // Made again by another call: kept as they are.
        const QByteArray ca = conteudo(m_certificados + QStringLiteral("/ca.pem"));
        // Contents are compared, not just existence: new keys under the same names would no longer
        // match an authority or a client already using the old ones.
        const QByteArray empresa = conteudo(TAutoridadeNFe::arquivoEmpresa(m_certificados));
        TAutoridadeNFe::geraCertificados(m_certificados, NotaDemo::kCnpjEmitente, kSenha);
        QCOMPARE(conteudo(m_certificados + QStringLiteral("/ca.pem")), ca);
        QCOMPARE(conteudo(TAutoridadeNFe::arquivoEmpresa(m_certificados)), empresa);
        QCOMPARE(certificado().cnpj(), NotaDemo::kCnpjEmitente);
        // Another demonstration's CA with a certificate of the same company: trusted by nobody here.
        TAutoridadeNFe::geraCertificados(pasta(QStringLiteral("outra")), NotaDemo::kCnpjEmitente, kSenha);

        m_autoridade =
            std::make_unique<TAutoridadeNFe>(m_certificados, NotaDemo::kCsc, QStringLiteral("000001"));
        // A positive result is what counts as started; paraLiberaConexaoPresa applies the same
        // test when it starts the authority again.
        QVERIFY(m_autoridade->inicia() > 0);
    }

    void cleanupTestCase()
    {
        // The authority goes first, so it is no longer running when curl's global state is
        // released and the certificate folder is removed.
        m_autoridade.reset();
        curl_global_cleanup();
    }

    void apertoDeMaos_data()
    {
        QTest::addColumn<QString>("pfx");
        QTest::addColumn<bool>("aceito");
        QTest::newRow("sem certificado de cliente") << QString() << false;
        QTest::newRow("certificado de outra autoridade certificadora")
            << TAutoridadeNFe::arquivoEmpresa(pasta(QStringLiteral("outra"))) << false;
        QTest::newRow("certificado da empresa") << TAutoridadeNFe::arquivoEmpresa(m_certificados) << true;
    }

    void apertoDeMaos()
    {
        QFETCH(QString, pfx);
        QFETCH(bool, aceito);
        const QByteArray pedido =
            "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
            "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
        const Resposta r = envia(TServicoNFe::snStatusServico, pedido, pfx);
        if (!aceito) {
            // The refusal has to come during the TLS handshake, with no HTTP answer. In TLS 1.3 a
            // client may finish its side before the server has judged its certificate, so a change
            // of protocol version on the server could turn this into another curl code.
            QCOMPARE(r.codigo, CURLE_SSL_CONNECT_ERROR);
            return;
        }
        QCOMPARE(r.codigo, CURLE_OK);
        QCOMPARE(r.http, 200L);
        confereEsquema(r.retorno(), QStringLiteral("retConsStatServ_v4.00.xsd"));
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat")), QStringLiteral("107"));
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("tMed")), QStringLiteral("1"));
    }

    // Authorised, then found by the query, then refused as a duplicate.
    void autorizacaoEConsulta()
    {
        const TNFe n = nota();
        const QByteArray nfe = assinada(n);
        QVERIFY(!nfe.isEmpty());
        const QString chave = TNFeXml::chave(n);
        Resposta r = envia(TServicoNFe::snAutorizacao, lote(nfe));
        QCOMPARE(r.codigo, CURLE_OK);
        QCOMPARE(r.http, 200L);
        QByteArray ret = r.retorno();
        confereEsquema(ret, QStringLiteral("retEnviNFe_v4.00.xsd"));
        // Two levels of answer: 104 says the batch was processed and 100, inside infProt, says
        // this note was authorised. Reading the first cStat alone would not tell whether the note
        // was accepted.
        QCOMPARE(valorTag(ret, QStringLiteral("cStat")), QStringLiteral("104"));
        QCOMPARE(valorTag(ret, QStringLiteral("cStat"), QStringLiteral("infProt")), QStringLiteral("100"));
        QCOMPARE(valorTag(ret, QStringLiteral("xMotivo"), QStringLiteral("infProt")),
                 QStringLiteral("Autorizado o uso da NF-e"));
        QCOMPARE(valorTag(ret, QStringLiteral("chNFe")), chave);
        const QString nProt = valorTag(ret, QStringLiteral("nProt"));
        // 135 and twelve more digits make fifteen, the length the cancellation and voiding tests
        // also check.
        QVERIFY2(QRegularExpression(QStringLiteral("^135\\d{12}$")).match(nProt).hasMatch(),
                 qPrintable(nProt));
        // The protocol repeats the digest of the note's signature, which ties the authorisation to
        // this exact content and not just to the key.
        QCOMPARE(valorTag(ret, QStringLiteral("digVal")), valorTag(nfe, QStringLiteral("DigestValue")));
        QVERIFY(QDateTime::fromString(valorTag(ret, QStringLiteral("dhRecbto")), Qt::ISODate).isValid());
        QCOMPARE(m_autoridade->situacao(chave), 100);
        // The company's certificate chains to the authority's CA, as a check by hand finds it.
        const auto [codigo, saida] = executa(QStringLiteral("xmlsec1"),
                                             {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"),
                                              m_autoridade->certificadoCA(), QStringLiteral("--id-attr:Id"),
                                              QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe")},
                                             nfe);
        // Exit code 0 needs both a valid signature and a chain up to the given CA. The id-attr
        // option tells xmlsec1 that Id on infNFe is an identifier; without a DTD it could not
        // resolve the signature's reference.
        QVERIFY2(codigo == 0, saida.constData());
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snAutorizacao).last(), semDeclaracao(lote(nfe)));

        r = envia(TServicoNFe::snConsultaProtocolo, consulta(chave));
        ret = r.retorno();
        confereEsquema(ret, QStringLiteral("retConsSitNFe_v4.00.xsd"));
        QCOMPARE(valorTag(ret, QStringLiteral("cStat")), QStringLiteral("100"));
        QCOMPARE(valorTag(ret, QStringLiteral("nProt")), nProt);

        // The very same bytes again: the answer is 204 for a duplicate, and the first
        // authorisation must stay as it was.
        r = envia(TServicoNFe::snAutorizacao, lote(nfe));
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat"), QStringLiteral("infProt")),
                 QStringLiteral("204"));
        QCOMPARE(m_autoridade->situacao(chave), 100);

        // The same number under another key (a numeric code made again).
        TNFe outra = n;
        // cNF is part of the key, so adding 1 gives another key for the same number and series.
        // That is the 539 case, and its reason must quote the key already authorised.
        outra.Ide.cNF = n.Ide.cNF + 1;
        r = envia(TServicoNFe::snAutorizacao, lote(assinada(outra)));
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat"), QStringLiteral("infProt")),
                 QStringLiteral("539"));
        QVERIFY(valorTag(r.retorno(), QStringLiteral("xMotivo"), QStringLiteral("infProt")).contains(chave));

        // The refused note must leave no trace: a query for its key answers 217, not found.
        r = envia(TServicoNFe::snConsultaProtocolo, consulta(TNFeXml::chave(outra)));
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat")), QStringLiteral("217"));
    }

    void rejeicoes_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("cStat");
        // True when the refusal concerns the whole request, with no protNFe in the answer; false
        // when the batch is processed (104) and the code stands in the note's infProt.
        QTest::addColumn<bool>("doLote");
        QTest::newRow("assinatura alterada")
            << QStringLiteral("assinatura") << QStringLiteral("297") << false;
        QTest::newRow("hash do QR Code") << QStringLiteral("qrcode") << QStringLiteral("464") << false;
        QTest::newRow("dígito da chave") << QStringLiteral("digito") << QStringLiteral("236") << false;
        QTest::newRow("fora do esquema") << QStringLiteral("esquema") << QStringLiteral("225") << true;
        QTest::newRow("emitente de outro CNPJ") << QStringLiteral("cnpj") << QStringLiteral("213") << false;
        QTest::newRow("assinada com certificado de outra AC")
            << QStringLiteral("outraAC") << QStringLiteral("293") << false;
    }

    void rejeicoes()
    {
        QFETCH(QString, caso);
        QFETCH(QString, cStat);
        QFETCH(bool, doLote);
        TNFe n = nota();
        // A correctly signed note is the starting point; a case then alters it after signing or
        // replaces it with one signed differently, so that one fault is tested at a time.
        QByteArray nfe = assinada(n);
        QVERIFY(!nfe.isEmpty());
        if (caso == QLatin1String("cnpj")) {
            // Signed as it is: the program itself never signs another company's note.
            n.Emit.CNPJ = QStringLiteral("98765432000198");
            nfe = TAssinaturaXml::assina(TNFeXml::geraTexto(n), QStringLiteral("infNFe"), certificado());
        } else if (caso == QLatin1String("outraAC")) {
            nfe = TNFeXml::geraAssinada(
                n, NotaDemo::configuracoes(),
                TCertificadoA1::carrega(TAutoridadeNFe::arquivoEmpresa(pasta(QStringLiteral("outra"))),
                                        kSenha),
                QDateTime::currentDateTimeUtc());
        } else if (caso == QLatin1String("assinatura")) {
            // Changes signed content and leaves the signature alone, so the digest no longer
            // matches.
            nfe.replace("<xFant>", "<xFant>X");
        } else if (caso == QLatin1String("qrcode")) {
            const qsizetype fim = nfe.indexOf("</qrCode>");
            // Swaps the last character for one sure to differ: '0' becomes '1' and anything else
            // becomes '0'. The QR Code lies outside the signed infNFe, so the signature still
            // holds and the expected answer is 464, not 297.
            nfe[fim - 1] = nfe[fim - 1] == '0' ? '1' : '0';
        } else if (caso == QLatin1String("digito")) {
            // A key whose last digit is wrong, signed as it is: only the digit is at fault.
            QByteArray texto = TNFeXml::geraTexto(n);
            const QString chave = TNFeXml::chave(n);
            // Adds 1 to the check digit, modulo 10, so it is wrong for any key: 4 becomes 5 and 9
            // becomes 0. The key and cDV are both replaced before signing, which keeps them
            // consistent with each other.
            const QString errada = chave.left(43) + QString::number((chave.right(1).toInt() + 1) % 10);
            texto.replace(chave.toLatin1(), errada.toLatin1());
            texto.replace("<cDV>" + chave.right(1).toLatin1(), "<cDV>" + errada.right(1).toLatin1());
            nfe = TAssinaturaXml::assina(texto, QStringLiteral("infNFe"), certificado());
        } else if (caso == QLatin1String("esquema")) {
            // Both tags are renamed, so the XML stays well formed and fails just the schema. The
            // change also breaks the signature, so the expected 225 shows that the schema is
            // checked first.
            nfe.replace("<natOp>", "<natOpx>").replace("</natOp>", "</natOpx>");
        }
        const Resposta r = envia(TServicoNFe::snAutorizacao, lote(nfe));
        QCOMPARE(r.http, 200L);
        const QByteArray ret = r.retorno();
        confereEsquema(ret, QStringLiteral("retEnviNFe_v4.00.xsd"));
        if (doLote) {
            QCOMPARE(valorTag(ret, QStringLiteral("cStat")), cStat);
            QVERIFY(!ret.contains("<protNFe"));
        } else {
            QCOMPARE(valorTag(ret, QStringLiteral("cStat")), QStringLiteral("104"));
            QCOMPARE(valorTag(ret, QStringLiteral("cStat"), QStringLiteral("infProt")), cStat);
            // A refused note gets no protocol number, and the 0 checked below from situacao means
            // that the authority holds nothing for the key.
            QVERIFY(!ret.contains("<nProt>"));
        }
        QVERIFY(valorTag(ret, QStringLiteral("xMotivo"), doLote ? QString() : QStringLiteral("infProt"))
                    .startsWith(QLatin1String("Rejeicao: ")));
        QCOMPARE(m_autoridade->situacao(TNFeXml::chave(n)), 0);
    }

    // The cancellation event: refused before the note's issue, registered, then the query gives 101 with the
    // event; a second one is a duplicate.
    void cancelamento()
    {
        const auto [chave, nProt] = autoriza();
        QVERIFY(!nProt.isEmpty());
        Resposta r = envia(TServicoNFe::snRecepcaoEvento,
                           cancelamento(chave, nProt, QStringLiteral("2026-12-05T12:00:00-03:00")));
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat"), QStringLiteral("retEvento")),
                 QStringLiteral("579"));

        // dhEvento needs an explicit offset. Setting the offset keeps the instant and makes
        // ISODate write it: 15:00 UTC becomes 12:00:00-03:00.
        const QString agora =
            QDateTime::currentDateTimeUtc().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate);
        // Kept in a variable because the same bytes are needed later, to look for their signature
        // in the query's answer and to send the event a second time.
        const QByteArray evento = cancelamento(chave, nProt, agora);
        r = envia(TServicoNFe::snRecepcaoEvento, evento);
        QByteArray ret = r.retorno();
        confereEsquema(ret, QStringLiteral("retEnvEventoCancNFe_v1.00.xsd"));
        QCOMPARE(valorTag(ret, QStringLiteral("cStat")), QStringLiteral("128"));
        QCOMPARE(valorTag(ret, QStringLiteral("cStat"), QStringLiteral("retEvento")), QStringLiteral("135"));
        QCOMPARE(valorTag(ret, QStringLiteral("xEvento")), QStringLiteral("Cancelamento registrado"));
        QCOMPARE(valorTag(ret, QStringLiteral("nProt")).size(), 15);
        QCOMPARE(m_autoridade->situacao(chave), 101);

        r = envia(TServicoNFe::snConsultaProtocolo, consulta(chave));
        ret = r.retorno();
        confereEsquema(ret, QStringLiteral("retConsSitNFe_v4.00.xsd"));
        QCOMPARE(valorTag(ret, QStringLiteral("cStat")), QStringLiteral("101"));
        // The first nProt in the answer must still be that of the authorisation; the event's own
        // comes later, inside retEvento.
        QCOMPARE(valorTag(ret, QStringLiteral("nProt")), nProt);
        QCOMPARE(valorTag(ret, QStringLiteral("cStat"), QStringLiteral("retEvento")), QStringLiteral("135"));
        // The event inside the answer is the one sent, still verifiable.
        QVERIFY(ret.contains(valorTag(evento, QStringLiteral("SignatureValue")).toLatin1()));

        r = envia(TServicoNFe::snRecepcaoEvento, evento);
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat"), QStringLiteral("retEvento")),
                 QStringLiteral("573"));
    }

    void inutilizacaoDeNumero()
    {
        Resposta r = envia(TServicoNFe::snInutilizacao, inutilizacao(1500));
        QByteArray ret = r.retorno();
        confereEsquema(ret, QStringLiteral("retInutNFe_v4.00.xsd"));
        QCOMPARE(valorTag(ret, QStringLiteral("cStat")), QStringLiteral("102"));
        QCOMPARE(valorTag(ret, QStringLiteral("nProt")).size(), 15);

        r = envia(TServicoNFe::snInutilizacao, inutilizacao(1500));
        ret = r.retorno();
        confereEsquema(ret, QStringLiteral("retInutNFe_v4.00.xsd"));
        QCOMPARE(valorTag(ret, QStringLiteral("cStat")), QStringLiteral("256"));
        QVERIFY(valorTag(ret, QStringLiteral("xMotivo"))
                    .toUpper()
                    .contains(QLatin1String("JA ESTA INUTILIZADA")));

        // A voided number cannot be authorised afterwards.
        TNFe n = NotaDemo::nota(1);
        // The number is set by hand instead of through nota(), since it has to be the one just
        // voided.
        n.Ide.nNF = 1500;
        r = envia(TServicoNFe::snAutorizacao, lote(assinada(n)));
        QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat"), QStringLiteral("infProt")),
                 QStringLiteral("206"));
    }

    void respostasEnfileiradas_data()
    {
        QTest::addColumn<TServicoNFe>("servico");
        // The answer's type travels as an int, so that TTipo needs no metatype declaration; the
        // test casts it back when it queues the answer.
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("cStat");
        QTest::addColumn<QString>("xMotivo");
        QTest::addColumn<QString>("esperado"); // cStat and reason found, "http500", "naoxml" or "semresposta"
        const auto a = TServicoNFe::snAutorizacao;
        const auto c = TAutoridadeNFe::TResposta::rpCStat;
        // An empty reason leaves the text to the authority, and the last column shows what it must
        // supply for the code. The "número já inutilizado" row gives its own text, which must come
        // back unchanged.
        QTest::newRow("lote em processamento") << a << int(c) << 105 << ""
                                               << "105 Lote em processamento";
        QTest::newRow("uso denegado") << a << int(c) << 110 << ""
                                      << "110 Uso Denegado";
        QTest::newRow("duplicidade com diferença na chave")
            << a << int(c) << 539 << ""
            << "539 Rejeicao: Duplicidade de NF-e, com diferenca na Chave de Acesso";
        QTest::newRow("evento depois do processamento")
            << TServicoNFe::snRecepcaoEvento << int(c) << 578 << ""
            << "578 Rejeicao: A data do evento nao pode ser maior que a data do processamento";
        QTest::newRow("número já inutilizado")
            << TServicoNFe::snInutilizacao << int(c) << 256 << "Rejeicao: NF-e JA ESTA INUTILIZADA"
            << "256 Rejeicao: NF-e JA ESTA INUTILIZADA";
        QTest::newRow("consulta de lote em processamento")
            << TServicoNFe::snConsultaProtocolo << int(c) << 105 << ""
            << "105 Lote em processamento";
        QTest::newRow("HTTP 500") << a << int(TAutoridadeNFe::TResposta::rpHttp500) << 0 << ""
                                  << "http500";
        QTest::newRow("não XML") << TServicoNFe::snStatusServico
                                 << int(TAutoridadeNFe::TResposta::rpXmlInvalido) << 0 << ""
                                 << "naoxml";
        QTest::newRow("sem resposta") << a << int(TAutoridadeNFe::TResposta::rpSemResposta) << 0 << ""
                                      << "semresposta";
    }

    void respostasEnfileiradas()
    {
        QFETCH(TServicoNFe, servico);
        QFETCH(int, tipo);
        QFETCH(int, cStat);
        QFETCH(QString, xMotivo);
        QFETCH(QString, esperado);
        // Makes a new request at each call, with a new number or key, so the second is not refused
        // as a repetition of the first.
        const auto pedido = [&]() -> QByteArray {
            switch (servico) {
            case TServicoNFe::snAutorizacao:
                return lote(assinada(nota()));
            case TServicoNFe::snConsultaProtocolo:
                // This note is never sent, so the normal answer to the query is 217.
                return consulta(TNFeXml::chave(nota()));
            case TServicoNFe::snStatusServico:
                return "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2"
                       "</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
            case TServicoNFe::snRecepcaoEvento: {
                // An event needs an authorised note, so this exchanges a message with the
                // authorisation service while the request is being built.
                const auto [chave, nProt] = autoriza();
                return cancelamento(
                    chave, nProt,
                    QDateTime::currentDateTimeUtc().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate));
            }
            case TServicoNFe::snInutilizacao:
                return inutilizacao(++m_numero);
            }
            return QByteArray();
        };
        const QByteArray primeiro = pedido();
        const QByteArray segundo = pedido();
        // Taken after both requests are built, so that messages sent while building them are not
        // counted.
        const qsizetype antes = m_autoridade->recebidos(servico).size();
        // Queued for one service, to be used by the next request that reaches it.
        m_autoridade->enfileira(servico, {TAutoridadeNFe::TResposta::TTipo(tipo), cStat, xMotivo});

        // A short limit, because the "sem resposta" row has to wait for all of it.
        const Resposta r = envia(servico, primeiro, TAutoridadeNFe::arquivoEmpresa(m_certificados), 1500);
        if (esperado == QLatin1String("semresposta")) {
            QCOMPARE(r.codigo, CURLE_OPERATION_TIMEDOUT);
        } else if (esperado == QLatin1String("http500")) {
            QCOMPARE(r.http, 500L);
            QVERIFY(r.corpo.contains("Fault"));
        } else if (esperado == QLatin1String("naoxml")) {
            QCOMPARE(r.http, 200L);
            QVERIFY(!bemFormado(r.corpo));
        } else {
            QCOMPARE(r.http, 200L);
            // A note's or an event's own answer when the code is theirs, the request's otherwise.
            const QString grupo = r.retorno().contains("<infProt>")    ? QStringLiteral("infProt")
                                  : r.retorno().contains("<retEvento") ? QStringLiteral("retEvento")
                                                                       : QString();
            // Code and reason are joined to match the "esperado" column, for example "105 Lote em
            // processamento".
            QCOMPARE(valorTag(r.retorno(), QStringLiteral("cStat"), grupo) + u' ' +
                         valorTag(r.retorno(), QStringLiteral("xMotivo"), grupo),
                     esperado);
        }
        // A request is recorded even when its answer is an error, malformed or never sent, so a
        // test can tell "not received" from "received but unanswered".
        QCOMPARE(m_autoridade->recebidos(servico).size(), antes + 1);
        QCOMPARE(m_autoridade->recebidos(servico).last(), semDeclaracao(primeiro));

        // The queued answer was used once: the next request is answered normally.
        const Resposta depois = envia(servico, segundo);
        QCOMPARE(depois.http, 200L);
        const QString normal = valorTag(depois.retorno(), QStringLiteral("cStat"));
        // The usual outcome of each service: 104 for a batch, 107 for the status, 128 for an
        // event, 102 for a voided number and 217 for a query of an unknown key.
        QVERIFY2(QStringList({QStringLiteral("104"), QStringLiteral("107"), QStringLiteral("128"),
                              QStringLiteral("102"), QStringLiteral("217")})
                     .contains(normal),
                 depois.corpo.constData());
    }

    // Stopping releases a connection held without an answer.
    void paraLiberaConexaoPresa()
    {
        m_autoridade->enfileira(TServicoNFe::snStatusServico, {TAutoridadeNFe::TResposta::rpSemResposta});
        const QByteArray pedido =
            "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
            "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
        const qsizetype antes = m_autoridade->recebidos(TServicoNFe::snStatusServico).size();
        Resposta r;
        // The call blocks, so it needs a thread of its own. `r` is written there and read here
        // only after join, which is what makes the sharing sound.
        std::thread cliente([&] {
            // The client would wait 30 seconds, far beyond the 10 allowed below, so an early
            // return can come only from the stop.
            r = envia(TServicoNFe::snStatusServico, pedido, TAutoridadeNFe::arquivoEmpresa(m_certificados),
                      30000);
        });
        // Waits until the authority has the request in hand. Stopping sooner could catch the
        // client before it had connected, and no held connection would be tested.
        QTRY_COMPARE(m_autoridade->recebidos(TServicoNFe::snStatusServico).size(), antes + 1);
        QElapsedTimer t;
        t.start();
        m_autoridade->para();
        cliente.join();
        // The client must see the connection broken: neither an answer nor its own time limit
        // running out.
        QVERIFY(r.codigo != CURLE_OK && r.codigo != CURLE_OPERATION_TIMEDOUT);
        QVERIFY(t.elapsed() < 10000);
        // And starts again, remembering what it authorised.
        QVERIFY(m_autoridade->inicia() > 0);
        const Resposta depois = envia(TServicoNFe::snStatusServico, pedido);
        QVERIFY2(depois.codigo == CURLE_OK, curl_easy_strerror(depois.codigo));
        QCOMPARE(depois.http, 200L);
    }
};

// Supplies main and runs the private slots. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp and not in a header.
QTEST_MAIN(TstAutoridade)
#include "tst_autoridade.moc"
