// The client of the authority's web services against the stand-in authority on 127.0.0.1: the addresses per
// state, every service with the answers the authority gives, the processed files where the fiscal service
// finds them and valid against their schemas, a request that fails its schema never sent, and each transport
// failure with its own message and nothing left in the answer folders.
#include "autoridade.h"
#include "certificado.h"
#include "esquemas.h"
#include "fiscal_notademo.h"
#include "nfexml.h"
#include "pfxteste.h"
#include "recordingdialogs.h"
#include "testdb.h"
#include "testini.h"
#include "untDados.h"
#include "untGlobais.h"
#include "untValidNf.h"
#include "webservice.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QtTest>

#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using TestDb::exec;

// QTest::addColumn and QFETCH carry values through QVariant, so the three enums used as columns in
// enderecos_data must be declared as metatypes. The macro specialises a Qt template and has to
// stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(TServicoNFe)
Q_DECLARE_METATYPE(TAmbiente)
Q_DECLARE_METATYPE(TModeloDF)

namespace {

// The password holds a letter outside ASCII, so its encoding matters: toLatin1 in geraPfxAvulso
// gives one byte for that letter, where UTF-8 would give two.
const QString kSenha = QStringLiteral("s3nhá-Demo");
const QString kIdCsc = QStringLiteral("000001");

// Gives the text of the first element with this local name, in document order and at any depth. A
// prefix is ignored, because name() leaves it out. A missing element and XML that breaks before it
// both give a null string, so a caller comparing with a fixed value fails in either case.
QString valorTag(const QByteArray &xml, const QString &tag)
{
    QXmlStreamReader r(xml);
    // readNextStartElement returns false at each closing tag, not only at the end of the document,
    // so the loop goes on until atEnd; stopping at the first false would miss elements after a
    // closed sibling.
    while (!r.atEnd())
        if (r.readNextStartElement() && r.name() == tag) return r.readElementText();
    return QString();
}

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A certificate of the same company that the stand-in's certificate authority never signed.
void geraPfxAvulso(const QString &arquivo)
{
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    // The subject has the company's CNPJ and the validity runs from yesterday to a year ahead, so
    // neither the owner nor the dates set this certificate apart: what differs is who signed it.
    // The "tls" case of falhas depends on that.
    PfxTeste::grava(arquivo, kSenha.toLatin1(), ("EMPRESA AVULSA LTDA:" + NotaDemo::kCnpjEmitente).toLatin1(),
                    agora.addDays(-1), agora.addDays(365), 77);
}

using TResposta = TAutoridadeNFe::TResposta;

// A plain HTTP server on 127.0.0.1 that answers one request with the body given: what no real authority
// sends, for the answers the stand-in does not give.
class ServidorDeUmaResposta
{
public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns: the kernel queues the connection until accept takes it.
    explicit ServidorDeUmaResposta(const QByteArray &corpo)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so sin_port is 0 and bind lets the kernel choose a free port; getsockname then
        // reads the chosen one back into the same structure.
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&endereco), tamanho);
        ::listen(m_socket, 1);
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&endereco), &tamanho);
        m_porta = ntohs(endereco.sin_port);
        // The body is captured by value, because the constructor's argument may be gone by the
        // time a client connects. m_socket and m_porta are set before the thread that uses this
        // object starts.
        m_thread = std::thread([this, corpo] {
            const int conexao = ::accept(m_socket, nullptr, nullptr);
            // accept fails when the destructor shuts the socket down before any client came; the
            // thread then ends without answering.
            if (conexao < 0) return;
            // The request is read whole (headers and the body they announce) before the answer goes.
            QByteArray pedido;
            char buf[4096];
            qsizetype fimCabecalho = -1, esperado = -1;
            // esperado stays at -1 until the blank line that closes the headers has arrived, and
            // from then on is the full size of the request. Closing a socket with unread bytes can
            // reset the connection, and the client would then see a transport error in place of
            // the answer.
            while (esperado < 0 || pedido.size() < esperado) {
                const ssize_t n = ::recv(conexao, buf, sizeof buf, 0);
                // Zero means the client closed its side and a negative value an error; either way
                // no more bytes will come, and waiting for esperado would never end.
                if (n <= 0) break;
                pedido.append(buf, n);
                if (fimCabecalho < 0 && (fimCabecalho = pedido.indexOf("\r\n\r\n")) >= 0) {
                    // Header names are case-insensitive in HTTP, so the search is made on a
                    // lower-case copy.
                    const QByteArray cabecalhos = pedido.left(fimCabecalho).toLower();
                    const qsizetype p = cabecalhos.indexOf("content-length:");
                    const qsizetype fim = cabecalhos.indexOf("\r\n", p);
                    // With the blank line at offset 200 and "Content-Length: 1500", the request is
                    // 200 + 4 + 1500 = 1704 bytes. Without that header the body counts as 0 and
                    // the request ends at its headers. The 15 is the length of "content-length:".
                    esperado = fimCabecalho + 4 +
                               (p < 0 ? 0 : cabecalhos.mid(p + 15, fim - p - 15).trimmed().toLongLong());
                }
            }
            // Content-Length is the size of the body in bytes, so the client knows where the
            // answer ends. MSG_NOSIGNAL makes a client that has already gone an error of send; the
            // default SIGPIPE would end the whole test program.
            const QByteArray resposta =
                "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                "Connection: close\r\nContent-Length: " +
                QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
            ::send(conexao, resposta.constData(), size_t(resposta.size()), MSG_NOSIGNAL);
            ::close(conexao);
        });
    }
    // shutdown comes first because it wakes a thread still blocked in accept, which on Linux a
    // close alone does not do. Without it the join would wait forever when no client ever
    // connected.
    ~ServidorDeUmaResposta()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        // A std::thread destroyed while still joinable calls std::terminate, so the join is needed
        // even when the answer went out long before.
        m_thread.join();
    }
    quint16 porta() const { return m_porta; }

private:
    int m_socket = -1;
    quint16 m_porta = 0;
    std::thread m_thread;
};

// A port on 127.0.0.1 where nothing listens.
quint16 portaFechada()
{
    QTcpServer s;
    // With no port given, listen takes a free one chosen by the system; the number is read before
    // close, since a closed server reports port 0.
    s.listen(QHostAddress::LocalHost);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data gives the rows
// for the one it is named after. The authority, the answer folder and the database are shared by
// all of them, so tests compare the folder before and after instead of expecting it empty.
class TstWebService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_pasta;
    // Created in initTestCase and not with the object, because its constructor takes the folder of
    // certificates that must be generated first.
    std::unique_ptr<TAutoridadeNFe> m_autoridade;
    // Empty until initTestCase loads the company's certificate; cliente and notaAssinada
    // dereference it without a check.
    std::optional<TCertificadoA1> m_certificado;
    TConfiguracoesNFe m_config;
    // The last number used, by signed notes and voided numbers alike. It is raised before each
    // use, so the first is 501 and no number comes twice in a run, which keeps one test from
    // meeting another's note as a duplicate.
    int m_numero = 500;

    QString certificados() const { return m_pasta.filePath(QStringLiteral("certificados")); }
    QString resposta() const { return m_pasta.filePath(QStringLiteral("resposta")) + u'/'; }

    void configuraIni(const QString &url, const QString &ca, const QString &mais = QString())
    {
        // The extra lines follow straight after the [Fiscal] keys, so they belong to that section
        // unless they open another. An empty url or ca still writes its key, with no value.
        writeIni(Globais::ArquivoIni(),
                 QStringLiteral("[Fiscal]\nUrlAutoridade=%1\nCertificadoCA=%2\n").arg(url, ca) + mais);
    }
    void iniPadrao() { configuraIni(m_autoridade->url(), m_autoridade->certificadoCA()); }

    TWebServiceNFe cliente() const
    {
        // A new client for every call, so nothing carries over from one request to the next. It
        // sets its time limits in code; falhas builds its own client because it tests the limits
        // taken from the INI.
        TWebServiceNFe ws(m_config, *m_certificado, QStringLiteral("SP"));
        ws.setTempos(5, 15);
        return ws;
    }

    // A signed note of its own number, issued now.
    QByteArray notaAssinada(int itens = 3)
    {
        TNFe nota = NotaDemo::nota(itens);
        nota.Ide.nNF = ++m_numero;
        // The offset is fixed at three hours behind UTC, so the date and time written in the note
        // do not depend on the time zone of the machine running the test.
        const QDateTime agora = QDateTime::currentDateTime().toTimeZone(QTimeZone(-3 * 3600));
        // The time is rebuilt from hour, minute and second to drop the milliseconds: 14:05:09.730
        // becomes 14:05:09.
        nota.Ide.dhEmi = nota.Ide.dhSaiEnt =
            QDateTime(agora.date(), QTime(agora.time().hour(), agora.time().minute(), agora.time().second()),
                      QTimeZone(-3 * 3600));
        return TNFeXml::geraAssinada(nota, m_config, *m_certificado, QDateTime::currentDateTimeUtc());
    }

    static QString chaveDe(const QByteArray &nota)
    {
        // The Id of infNFe is the letters "NFe" followed by the 44 digits of the access key, so
        // mid(3) leaves the key alone. The result is null when there is no infNFe.
        QXmlStreamReader r(nota);
        while (!r.atEnd())
            if (r.readNextStartElement() && r.name() == u"infNFe")
                return r.attributes().value(QStringLiteral("Id")).toString().mid(3);
        return QString();
    }

    // Every file under the answer folders, temporary ones included.
    QStringList arquivos() const
    {
        QStringList r;
        // Hidden files are listed too, because a half-written file left under such a name must
        // also make the comparisons fail. A folder not yet created gives an empty list.
        QDirIterator it(resposta(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            r << it.next();
        // QDirIterator promises no order, and the lists are compared element by element.
        r.sort();
        return r;
    }

    // The cStat the note got: its protocol's, or the lot's when the lot carries none.
    static int codigoNota(const TRetornoAutorizacao &r)
    {
        // A protocol code of 0 stands for no protocol in the answer.
        return r.protocolo.cStat ? r.protocolo.cStat : r.cStat;
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes QtTest skip every test, so this check stops the run
        // before anything is written to a folder that does not exist.
        QVERIFY(m_pasta.isValid());
        TEsquemasNFe::setPasta(QStringLiteral(VORN_SCHEMAS_DIR));
        // The order matters: the certificates are made first, the authority is built on their
        // folder and started, and only then does iniPadrao ask for its address. The company's
        // certificate comes from the same folder.
        TAutoridadeNFe::geraCertificados(certificados(), NotaDemo::kCnpjEmitente, kSenha);
        m_autoridade = std::make_unique<TAutoridadeNFe>(certificados(), NotaDemo::kCsc, kIdCsc);
        QVERIFY(m_autoridade->inicia() > 0);
        iniPadrao();
        m_certificado = TCertificadoA1::carrega(TAutoridadeNFe::arquivoEmpresa(certificados()), kSenha);
        m_config = NotaDemo::configuracoes();
        m_config.IdCSC = kIdCsc;
        // The path ends in a slash, as resposta() gives it, and the voided numbers get a folder of
        // their own inside it, so arquivos() sees everything the client saves.
        m_config.PathNFe = m_config.PathEvento = resposta();
        m_config.PathInu = resposta() + QStringLiteral("Inutilizadas/");
        // The fiscal service's lookups read the answer folder from the configuration row.
        TestDb::openFresh();
        // The database must be fresh and open before this update. The lookups of TValidNf in
        // autorizacao and cancelamento depend on this column holding the very folder the client
        // writes to.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_TIMEOUT='%1'").arg(resposta()));
    }

    void cleanupTestCase()
    {
        // cleanupTestCase runs even when initTestCase failed, possibly before the authority was
        // created.
        if (m_autoridade) m_autoridade->para();
        QFile::remove(Globais::ArquivoIni());
    }

    // Runs before every test and every data row. enderecos and falhas overwrite the INI, and
    // without this the next test would talk to their address.
    void init() { iniPadrao(); }

    // ---- Addresses

    void enderecos_data()
    {
        QTest::addColumn<QString>("uf");
        QTest::addColumn<TAmbiente>("ambiente");
        QTest::addColumn<TModeloDF>("modelo");
        QTest::addColumn<TServicoNFe>("servico");
        QTest::addColumn<QString>("substituto");
        QTest::addColumn<QString>("esperado");
        const auto h = TAmbiente::taHomologacao, p = TAmbiente::taProducao;
        const auto nfce = TModeloDF::moNFCe;
        QTest::newRow("SP, serviços próprios")
            << "SP" << h << nfce << TServicoNFe::snAutorizacao << QString()
            << "https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx";
        QTest::newRow("AC, autoridade virtual")
            << "AC" << p << nfce << TServicoNFe::snInutilizacao << QString()
            << "https://nfce.svrs.rs.gov.br/ws/nfeinutilizacao/nfeinutilizacao4.asmx";
        // Only the scheme, server and port come from UrlAutoridade; the path stays the one of the
        // state's own table, here /ws/NFeStatusServico4.asmx.
        QTest::newRow("UrlAutoridade troca esquema, servidor e porta")
            << "SP" << h << nfce << TServicoNFe::snStatusServico << "http://127.0.0.1:8443"
            << "http://127.0.0.1:8443/ws/NFeStatusServico4.asmx";
        // A state or a model the table does not have gives an empty address, not an exception.
        QTest::newRow("UF desconhecida")
            << "XX" << h << nfce << TServicoNFe::snAutorizacao << QString() << QString();
        QTest::newRow("modelo 55 fora da tabela")
            << "SP" << h << TModeloDF::moNFe << TServicoNFe::snAutorizacao << QString() << QString();
    }

    void enderecos()
    {
        QFETCH(QString, uf);
        QFETCH(TAmbiente, ambiente);
        QFETCH(TModeloDF, modelo);
        QFETCH(TServicoNFe, servico);
        QFETCH(QString, substituto);
        QFETCH(QString, esperado);
        // Rows without a substitute write the key with an empty value, which must leave the
        // table's address as it is.
        configuraIni(substituto, QString());
        QCOMPARE(TWebServiceNFe::endereco(uf, ambiente, modelo, servico), esperado);
    }

    // ---- The services

    void statusServico()
    {
        const TRetornoStatusServico r = cliente().statusServico();
        QCOMPARE(r.cStat, 107);
        QVERIFY(!r.xMotivo.isEmpty());
        QVERIFY(r.dhRecbto.isValid());
        const QByteArray pedido = m_autoridade->recebidos(TServicoNFe::snStatusServico).last();
        // What the client reports as sent is compared with the bytes the authority received, so
        // later tests can examine xmlEnviado in place of the authority's record.
        QCOMPARE(pedido, r.xmlEnviado);
        // 35 is the IBGE code of São Paulo, derived from the "SP" given to the client; tpAmb 2 is
        // the test environment.
        QCOMPARE(valorTag(pedido, QStringLiteral("cUF")), QStringLiteral("35"));
        QCOMPARE(valorTag(pedido, QStringLiteral("tpAmb")), QStringLiteral("2"));
    }

    void autorizacao_data()
    {
        QTest::addColumn<int>("cStatFila"); // 0: the authority's normal answer
        QTest::addColumn<int>("cStat");
        QTest::addColumn<bool>("arquivo");
        QTest::newRow("autorizada") << 0 << 100 << true;
        // A denied note also carries a protocol and must be kept, so its nfeProc is written just
        // like an authorised one. The codes of the rows after it leave no file.
        QTest::newRow("denegada") << 110 << 110 << true;
        QTest::newRow("lote em processamento") << 105 << 105 << false;
        QTest::newRow("duplicidade") << 204 << 204 << false;
        QTest::newRow("duplicidade com diferença na chave") << 539 << 539 << false;
    }

    void autorizacao()
    {
        QFETCH(int, cStatFila);
        QFETCH(int, cStat);
        QFETCH(bool, arquivo);
        // The answer is queued before the request goes out. Code 0 queues nothing and leaves the
        // authority to judge the note itself.
        if (cStatFila)
            m_autoridade->enfileira(TServicoNFe::snAutorizacao, TResposta(TResposta::rpCStat, cStatFila));
        const QByteArray nota = notaAssinada();
        const QString chave = chaveDe(nota);
        const QStringList antes = arquivos();
        const TRetornoAutorizacao r = cliente().autoriza(nota, 42);

        QCOMPARE(codigoNota(r), cStat);
        QCOMPARE(valorTag(r.xmlEnviado, QStringLiteral("idLote")), QStringLiteral("42"));
        QCOMPARE(valorTag(r.xmlEnviado, QStringLiteral("indSinc")), QStringLiteral("1"));
        // The comparison starts at "<NFe" because an XML declaration cannot stand inside the lot.
        // The signature covers the note's content, so writing the XML again on the way could
        // invalidate it.
        QVERIFY2(r.xmlEnviado.contains(nota.mid(nota.indexOf("<NFe"))), "the note goes in byte for byte");
        if (!arquivo) {
            QVERIFY(r.procNFe.isEmpty());
            QCOMPARE(arquivos(), antes);
            return;
        }
        QCOMPARE(r.protocolo.chave, chave);
        QVERIFY(!r.protocolo.nProt.isEmpty());
        // The month's folder comes from digits 3 to 6 of the key, the year and month of issue: a
        // key starting with 352601 is saved under NFCe/202601/.
        QCOMPARE(r.arquivo, resposta() + QStringLiteral("NFCe/20") + chave.mid(2, 4) + u'/' + chave +
                                QStringLiteral("-nfe.xml"));
        QCOMPARE(TValidNf::RetornaArquivoNFE(chave, taXml), r.arquivo);
        QCOMPARE(le(r.arquivo), r.procNFe);
        TEsquemasNFe::valida(r.procNFe, TEsquemasNFe::esProcNFe);
        QCOMPARE(valorTag(r.procNFe, QStringLiteral("nProt")), r.protocolo.nProt);
    }

    // A folder that cannot be made does not hide the authorisation: the answer comes back with the nfeProc
    // and why it was not saved.
    void gravacaoImpossivel()
    {
        // A plain file stands where the folder should be. Creating a folder below it fails for any
        // user, whereas removed permissions would not stop a test run as root.
        const QString arquivoComum = m_pasta.filePath(QStringLiteral("nao-e-pasta"));
        QFile f(arquivoComum);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TConfiguracoesNFe config = m_config;
        config.PathNFe = arquivoComum + QStringLiteral("/resposta/");
        // Built by hand because cliente() always uses m_config, whose folder can be written.
        TWebServiceNFe ws(config, *m_certificado, QStringLiteral("SP"));
        const TRetornoAutorizacao r = ws.autoriza(notaAssinada(), 47);
        QCOMPARE(r.protocolo.cStat, 100);
        QVERIFY(!r.procNFe.isEmpty());
        QVERIFY(r.arquivo.isEmpty());
        QVERIFY2(r.erroGravacao.contains(config.PathNFe), qPrintable(r.erroGravacao));
    }

    // A note changed after it was signed is refused by the authority, and nothing is saved.
    void assinaturaInvalida()
    {
        QByteArray nota = notaAssinada();
        // Without this check a change in the demo note's address would make the replace do
        // nothing, and the test would send an intact note.
        QVERIFY(nota.contains("<xBairro>Centro</xBairro>"));
        nota.replace("<xBairro>Centro</xBairro>", "<xBairro>Centro Velho</xBairro>");
        const QStringList antes = arquivos();
        const TRetornoAutorizacao r = cliente().autoriza(nota, 43);
        // Only the class of the code is checked, not one number: what matters is that the program
        // treats the note as rejected.
        QVERIFY2(TValidNf::HeCodRejeitada(codigoNota(r)), qPrintable(QString::number(codigoNota(r))));
        QVERIFY(r.procNFe.isEmpty());
        QCOMPARE(arquivos(), antes);
    }

    // The query of an authorised note gives its protocol and, with the note, writes its nfeProc again.
    void consulta()
    {
        const QByteArray nota = notaAssinada();
        const QString chave = chaveDe(nota);
        const TRetornoAutorizacao a = cliente().autoriza(nota, 44);
        QCOMPARE(a.protocolo.cStat, 100);
        // The authorisation already saved the file, so it is removed to prove that the query
        // writes it again under the same name.
        QVERIFY(QFile::remove(a.arquivo));

        const TRetornoConsulta r = cliente().consulta(chave, nota);
        QCOMPARE(r.cStat, 100);
        QCOMPARE(r.protocolo.nProt, a.protocolo.nProt);
        // A note that was not cancelled leaves the cancellation at 0; the end of cancelamento
        // checks the opposite case.
        QCOMPARE(r.cancelamento.cStat, 0);
        QCOMPARE(r.arquivo, a.arquivo);
        TEsquemasNFe::valida(le(r.arquivo), TEsquemasNFe::esProcNFe);
    }

    void cancelamento_data()
    {
        QTest::addColumn<int>("cStatFila");
        QTest::addColumn<int>("cStat");
        QTest::newRow("homologado") << 0 << 135;
        QTest::newRow("depois do recebimento") << 578 << 578;
        QTest::newRow("antes da emissão") << 579 << 579;
    }

    void cancelamento()
    {
        QFETCH(int, cStatFila);
        QFETCH(int, cStat);
        const QByteArray nota = notaAssinada();
        const QString chave = chaveDe(nota);
        const TRetornoAutorizacao a = cliente().autoriza(nota, 45);
        QCOMPARE(a.protocolo.cStat, 100);
        // Queued for the event service only, after the note is authorised, so the authorisation
        // gets its normal answer.
        if (cStatFila)
            m_autoridade->enfileira(TServicoNFe::snRecepcaoEvento, TResposta(TResposta::rpCStat, cStatFila));
        const QStringList antes = arquivos();
        // The justification holds an "&", which has to be escaped in the XML and still pass the
        // schema and the signature check.
        const TRetornoEvento r = cliente().cancela(chave, a.protocolo.nProt,
                                                   QStringLiteral("Venda desfeita & devolvida ao cliente"),
                                                   QDateTime::currentDateTime(), 1, 7);
        QCOMPARE(r.evento.cStat, cStat);
        // The Id is "ID", the event type 110111, the key and the sequence in two digits, so
        // sequence 1 ends in "01". The file name below is the same without the "ID".
        QCOMPARE(r.idEvento, QStringLiteral("ID110111") + chave + QStringLiteral("01"));
        if (cStat != 135) {
            QVERIFY(r.procEvento.isEmpty());
            QCOMPARE(arquivos(), antes);
            return;
        }
        QVERIFY(!r.evento.nProt.isEmpty());
        const QString nome = QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.xml");
        QCOMPARE(QFileInfo(r.arquivo).fileName(), nome);
        QCOMPARE(le(r.arquivo), r.procEvento);
        TEsquemasNFe::valida(r.procEvento, TEsquemasNFe::esProcEventoCancNFe);
        // Found where the fiscal service looks for the note's last event.
        exec(
            QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF, CHAVE_NFE, EVE_NOME_ARQ, EVE_DATA) "
                           "VALUES ('5', %1, '%2', '%3', CURRENT_TIMESTAMP)")
                .arg(m_numero)
                .arg(chave, nome));
        // The lookup goes through the NOTA_FISCAL row just inserted. m_numero is still this note's
        // number, because nothing since notaAssinada has taken another.
        QCOMPARE(TValidNf::RetornaArquivoEVE(chave, taXml), r.arquivo);

        // The note's query now tells the cancellation with the event's protocol.
        const TRetornoConsulta c = cliente().consulta(chave);
        QVERIFY2(TValidNf::HeCodCancelada(c.cStat), qPrintable(QString::number(c.cStat)));
        // The cancellation does not replace the authorisation's protocol: the answer carries both,
        // each with its own number.
        QCOMPARE(c.protocolo.nProt, a.protocolo.nProt);
        QCOMPARE(c.cancelamento.cStat, 135);
        QCOMPARE(c.cancelamento.nProt, r.evento.nProt);
    }

    // A request that fails its schema is refused here and never reaches the authority.
    void pedidoForaDoEsquemaNaoEnviado()
    {
        const int antes = m_autoridade->recebidos(TServicoNFe::snRecepcaoEvento).size();
        // The note is signed only to get a well-formed key and is never sent, since the refusal
        // must come before the authority could look for it.
        const QString chave = chaveDe(notaAssinada());
        try {
            // The schema asks for at least 15 characters in xJust and "curta" has 5; the other
            // values are well formed, so the message must name that element.
            cliente().cancela(chave, QStringLiteral("135260000000001"), QStringLiteral("curta"),
                              QDateTime::currentDateTime(), 1, 8);
            QFAIL("a justification of 5 characters was sent");
        } catch (const EAValidacException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("não enviado")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("xJust")), qPrintable(e.message()));
        }
        // The count of requests received proves that nothing went out; the exception alone could
        // also have come after sending.
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snRecepcaoEvento).size(), antes);
    }

    void inutilizacao_data()
    {
        QTest::addColumn<int>("cStatFila");
        QTest::addColumn<QString>("motivoFila");
        QTest::addColumn<int>("cStat");
        QTest::newRow("homologada") << 0 << QString() << 102;
        QTest::newRow("já inutilizada")
            << 256
            << QStringLiteral("Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ")
            << 256;
    }

    void inutilizacao()
    {
        QFETCH(int, cStatFila);
        QFETCH(QString, motivoFila);
        QFETCH(int, cStat);
        if (cStatFila)
            m_autoridade->enfileira(TServicoNFe::snInutilizacao,
                                    TResposta(TResposta::rpCStat, cStatFila, motivoFila));
        // Taken from the notes' counter, so no note has it. The same number is given as first and
        // last, which makes a range of one.
        const int numero = ++m_numero;
        const QStringList antes = arquivos();
        const TRetornoInutilizacao r = cliente().inutiliza(
            NotaDemo::kCnpjEmitente, 26, TModeloDF::moNFCe, 99, numero, numero,
            QStringLiteral("NF-e / NFC-e INUTILIZADA PELO USUARIO ( teste ) ATRAVES DO SISTEMA VORN"));
        QCOMPARE(r.cStat, cStat);
        if (cStat != 102) {
            // The comparison is made in capitals and without accents, as the authority's queued
            // text has none.
            QVERIFY(r.xMotivo.toUpper().contains(QStringLiteral("JA ESTA INUTILIZADA")));
            QVERIFY(r.procInut.isEmpty());
            QCOMPARE(arquivos(), antes);
            return;
        }
        QVERIFY(!r.nProt.isEmpty());
        // The name joins state 35, year 26, the CNPJ, model 65, series 099 and the first and last
        // numbers in nine digits. Both %1 are filled by the one arg, so number 530 gives
        // 65099000000530000000530 after the CNPJ.
        const QString id = QStringLiteral("3526") + NotaDemo::kCnpjEmitente +
                           QStringLiteral("65099%1%1").arg(numero, 9, 10, QChar(u'0'));
        QCOMPARE(r.arquivo,
                 resposta() + QStringLiteral("Inutilizadas/") + id + QStringLiteral("-procInutNFe.xml"));
        QCOMPARE(le(r.arquivo), r.procInut);
        TEsquemasNFe::valida(r.procInut, TEsquemasNFe::esProcInutNFe);
    }

    // ---- Transport failures: each has its message, none freezes the program, none leaves a file behind.

    void falhas_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("autoridade fora do ar") << "fora"
                                               << "conexão recusada ou servidor fora do ar";
        QTest::newRow("servidor não encontrado") << "nome"
                                                 << "endereço da SEFAZ não encontrado";
        // The text names the limit itself, so it must agree with the TempoResposta=1 written by
        // falhas.
        QTest::newRow("sem resposta") << "mudo"
                                      << "a SEFAZ não respondeu a tempo (1 segundo de espera)";
        QTest::newRow("HTTP 500") << "500"
                                  << "a SEFAZ respondeu com o erro HTTP 500";
        QTest::newRow("XML mal formado") << "xml"
                                         << "a resposta da SEFAZ não é um XML válido";
        QTest::newRow("certificado da empresa recusado") << "tls"
                                                         << "a SEFAZ recusou a conexão segura (TLS)";
        QTest::newRow("servidor não confiável") << "ca"
                                                << "não é confiável";
        // The text stops at the colon because the port is chosen during the run.
        QTest::newRow("proxy fora do ar") << "proxy"
                                          << "não foi possível conectar ao servidor proxy 127.0.0.1:";
        QTest::newRow("resposta de outro serviço") << "outro"
                                                   << "não contém o elemento retEnviNFe esperado";
    }

    void falhas()
    {
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        // Signed with the company's own certificate in every case, also in "tls", so only the
        // connection differs there.
        const QByteArray nota = notaAssinada();
        QString url = m_autoridade->url(), ca = m_autoridade->certificadoCA();
        std::optional<TCertificadoA1> certificado = m_certificado;
        // Kept outside the branches so the server lives until the function returns; declared
        // inside its own, it would be destroyed before the request is made.
        std::optional<ServidorDeUmaResposta> outro;
        TConfiguracoesNFe config = m_config;
        if (caso == u"fora") {
            url = QStringLiteral("https://127.0.0.1:%1").arg(portaFechada());
        } else if (caso == u"nome") {
            // The .invalid domain is reserved and never resolves, so the name lookup fails without
            // depending on any real server.
            url = QStringLiteral("https://sefaz.invalid");
        } else if (caso == u"mudo") {
            m_autoridade->enfileira(TServicoNFe::snAutorizacao, TResposta(TResposta::rpSemResposta));
        } else if (caso == u"500") {
            m_autoridade->enfileira(TServicoNFe::snAutorizacao, TResposta(TResposta::rpHttp500));
        } else if (caso == u"xml") {
            m_autoridade->enfileira(TServicoNFe::snAutorizacao, TResposta(TResposta::rpXmlInvalido));
        } else if (caso == u"tls") {
            const QString avulso = m_pasta.filePath(QStringLiteral("avulso.pfx"));
            geraPfxAvulso(avulso);
            certificado = TCertificadoA1::carrega(avulso, kSenha);
        } else if (caso == u"outro") {
            // A well-formed answer with HTTP 200, but to the status query: transport and parsing
            // succeed, and only the search for the expected element can fail.
            outro.emplace(QByteArray(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
                "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><retConsStatServ "
                "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><cStat>107</cStat>"
                "</retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>"));
            url = QStringLiteral("http://127.0.0.1:%1").arg(outro->porta());
        } else if (caso == u"proxy") {
            config.ProxyHost = QStringLiteral("127.0.0.1");
            // Only the proxy is out of reach; the authority's address stays good, so the message
            // has to blame the proxy.
            config.ProxyPort = QString::number(portaFechada());
        } else if (caso == u"ca") {
            // The system's certificate authorities never signed the stand-in's server.
            ca.clear();
        }
        // The limits of the workstation's INI, short enough for a test.
        configuraIni(url, ca, QStringLiteral("TempoConexao=3\nTempoResposta=1\n"));
        // Built after the INI is written and without setTempos, so that the limits under test are
        // the ones from the INI.
        TWebServiceNFe ws(config, *certificado, QStringLiteral("SP"));
        const QStringList antes = arquivos();
        QElapsedTimer relogio;
        relogio.start();
        try {
            ws.autoriza(nota, 46);
            QFAIL("the note was taken as sent");
        } catch (const EAValidacException &e) {
            // Only a part of the message is compared, since some of them carry values that change
            // with the run.
            QVERIFY2(e.message().contains(mensagem), qPrintable(e.message()));
        }
        // The limits are 3 seconds to connect and 1 to answer, so 10 seconds leave room for a slow
        // machine and still catch a client that hangs.
        QVERIFY2(relogio.elapsed() < 10000, "the client waited past its own limits");
        QCOMPARE(arquivos(), antes);
    }

    // ---- The component's client

    void doComponente()
    {
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (7, 'SÃO PAULO', 'SP', "
            "3550308)"));
        // Ties the company to city 7 inserted above, whose state is SP; the cUF of 35 checked at
        // the end comes from this registration, since no state is given in the test.
        exec(QStringLiteral("UPDATE PARAMETRO2 SET MUNICIPIO_IBGE=7 WHERE CODIGO=1"));
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CERT_PATH='%1', DFE_CERT_SENHA='%2', NFCE_TOKEN='%3', "
                            "NFCE_IDTOKEN='%4'")
                 .arg(TAutoridadeNFe::arquivoEmpresa(certificados()), kSenha, NotaDemo::kCsc, kIdCsc));
        ScopedRecordingDialogs dialogos;
        // The component is loaded from the rows written above, so those updates come before it,
        // and webServiceDoComponente comes after it.
        TValidNf::Carregar_WebService(QStringLiteral("65"));
        TWebServiceNFe ws = webServiceDoComponente();
        const TRetornoStatusServico r = ws.statusServico();
        QCOMPARE(r.cStat, 107);
        QCOMPARE(valorTag(r.xmlEnviado, QStringLiteral("cUF")), QStringLiteral("35"));
        QCOMPARE(valorTag(r.xmlEnviado, QStringLiteral("tpAmb")), QStringLiteral("2"));
    }
};

// Starts a QCoreApplication without a graphical interface, so the tests run with no display. The
// moc file is included below because the Q_OBJECT class is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(TstWebService)
#include "tst_webservice.moc"
