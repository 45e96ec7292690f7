/*
 * Talks to the tax authority's web services: each public operation builds a request, checks it
 * against the schema, posts it over mutual TLS and turns the answer into a result structure.
 * Requests are written by Pedido, with events and number voiding signed before the check; chama
 * wraps them in SOAP and returns the answer's element as its own document. Addresses come from a
 * table loaded once per process. When the authority accepts, request and answer are joined into a
 * processed file and saved if the configuration asks for it. Transport and validation failures
 * throw, while a failed save is only reported in the result.
 */
#include "webservice.h"

#include "assinatura.h"
#include "certificado.h"
#include "esquemas.h"
#include "inifile.h"
#include "nfexml.h"
#include "untGlobais.h"
#include "validacao.h"
#include "validnfbase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/ssl.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

const char *const kNamespace = "http://www.portalfiscal.inf.br/nfe";
const char *const kTipoConteudo = "Content-Type: application/soap+xml;charset=utf-8";
// The virtual authority that serves the states without services of their own.
const QString kAutoridadeVirtual = QStringLiteral("SVRS");

const xmlChar *x(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

// Ties the libxml2 tree to a unique_ptr, so the many paths that throw still free it.
struct LiberaDoc
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberaDoc>;

// The names one service goes by: the key into the address table, the last part of the SOAP
// namespace, the root the answer must have, and the words put into messages for the user.
struct Servico
{
    const char *tabela;   // element of the table of addresses
    const char *operacao; // the service's wsdl name
    const char *retorno;  // the answer's root element
    const char *descricao;
};

const Servico &servico(TServicoNFe s)
{
    static const Servico autorizacao{"NfeAutorizacao", "NFeAutorizacao4", "retEnviNFe",
                                     "autorização da nota"};
    static const Servico consulta{"NfeConsultaProtocolo", "NFeConsultaProtocolo4", "retConsSitNFe",
                                  "consulta da nota"};
    static const Servico status{"NfeStatusServico", "NFeStatusServico4", "retConsStatServ",
                                "consulta do status do serviço"};
    static const Servico evento{"RecepcaoEvento", "NFeRecepcaoEvento4", "retEnvEvento",
                                "evento de cancelamento"};
    static const Servico inutilizacao{"NfeInutilizacao", "NFeInutilizacao4", "retInutNFe",
                                      "inutilização de numeração"};
    switch (s) {
    case TServicoNFe::snAutorizacao:
        return autorizacao;
    case TServicoNFe::snConsultaProtocolo:
        return consulta;
    case TServicoNFe::snStatusServico:
        return status;
    case TServicoNFe::snRecepcaoEvento:
        return evento;
    // Leaves the switch so that the final return serves this case and also gives the function a
    // value on every path.
    case TServicoNFe::snInutilizacao:
        break;
    }
    return inutilizacao;
}

QString fiscalIni(const QString &chave)
{
    const TIniFile ini(Globais::ArquivoIni());
    return ini.readString(QStringLiteral("Fiscal"), chave).trimmed();
}

int tempoIni(const QString &chave, int padrao)
{
    const TIniFile ini(Globais::ArquivoIni());
    const int v = ini.readInteger(QStringLiteral("Fiscal"), chave, padrao);
    // Zero and negative settings fall back to the default, because libcurl reads a total time
    // limit of 0 as no limit at all and a call could then hang.
    return v > 0 ? v : padrao;
}

// (state, production) -> element (a service, or the QR-code consultation) -> address. Read once per process:
// from the file the [Fiscal] setting "ArquivoServicos" names when it is there (a state that moves a service
// is followed without a new version of the program), otherwise from the table compiled into the program.
using TabelaEnderecos = std::map<std::pair<QString, bool>, std::map<QString, QString>>;

const TabelaEnderecos &tabelaEnderecos()
{
    // Initialising a local static runs the lambda once even when several threads arrive together.
    // A changed address file is therefore seen only after a restart.
    static const TabelaEnderecos tabela = [] {
        TabelaEnderecos t;
        QFile f(TValidNfBase::ArquivoServicos());
        // A file that is missing or cannot be opened leads to the compiled-in table. If that fails
        // as well, the table stays empty and lookups return an empty address.
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
            f.setFileName(QStringLiteral(":/nfe/wsnfe_4.00_mod65.xml"));
            if (!f.open(QIODevice::ReadOnly)) return t;
        }
        QXmlStreamReader r(&f);
        QString sigla;
        bool producao = false;
        while (!r.atEnd()) {
            // Returns false at every closing tag too, so the loop just moves on. The nesting is
            // thus walked as a flat sequence, and the loop ends at the end of the document or at a
            // parse error.
            if (!r.readNextStartElement()) continue;
            const QString nome = r.name().toString();
            // Containers are entered without reading their text, since readElementText on an
            // element with children would raise an error and end the loop.
            if (nome == u"WS" || nome == u"UF") continue;
            if (nome == u"sigla") {
                sigla = r.readElementText().trimmed();
            } else if (nome == u"homologacao" || nome == u"producao") {
                producao = nome == u"producao";
            } else {
                // Files the address under the last state and environment seen, so in the table the
                // abbreviation and the environment element must come before the services they
                // cover. A repeated element replaces the earlier address.
                t[{sigla, producao}][nome] = r.readElementText().trimmed();
            }
        }
        return t;
    }();
    return tabela;
}

QString enderecoDaTabela(const QString &uf, bool producao, const QString &servico)
{
    const TabelaEnderecos &t = tabelaEnderecos();
    // Uses find because the table is const and an unknown state must not gain an entry; endereco
    // relies on the presence of a state to decide on its fallback.
    const auto it = t.find({uf, producao});
    if (it == t.end()) return QString();
    return it->second.count(servico) ? it->second.at(servico) : QString();
}

int codigoUF(const QString &uf)
{
    // Inverts TNFeXml::siglaUF by trying the codes in turn: "SP" stops at 35. The result 0 means
    // that no code matched, and callers turn it into an error.
    for (int c = 11; c <= 53; ++c)
        if (TNFeXml::siglaUF(c) == uf) return c;
    return 0;
}

QString ambienteTexto(TAmbiente a)
{
    return a == TAmbiente::taProducao ? QStringLiteral("produção") : QStringLiteral("homologação");
}

// Keeps the digits and drops the rest, so a punctuated CNPJ or an Id such as "NFe" followed by the
// key comes down to its number.
QString digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

// An XML declaration may stand only at the very start of a document, so it must go before the text
// is placed inside another element. The work is done on bytes, without parsing, which leaves a
// signed element exactly as it was signed.
QByteArray semDeclaracao(const QByteArray &xml)
{
    qsizetype i = 0;
    while (i < xml.size() &&
           (xml.at(i) == ' ' || xml.at(i) == '\n' || xml.at(i) == '\r' || xml.at(i) == '\t'))
        ++i;
    if (xml.mid(i, 5) == "<?xml") {
        const qsizetype fim = xml.indexOf("?>", i);
        // Without a closing "?>" the position stays where it is and the text is kept.
        i = fim < 0 ? i : fim + 2;
    }
    while (i < xml.size() && xml.at(i) != '<')
        ++i;
    QByteArray r = xml.mid(i);
    while (r.endsWith('\n') || r.endsWith('\r') || r.endsWith(' '))
        r.chop(1);
    return r;
}

// ---- Reading the answers

xmlNodePtr filho(xmlNodePtr pai, const char *nome)
{
    // Accepting a null parent lets calls be nested, as in filho(filho(n, "retEvento"),
    // "infEvento"), with one null check at the end.
    if (!pai) return nullptr;
    // Looks at direct children only and compares the name without its namespace, so a prefix
    // chosen by the server makes no difference.
    for (xmlNodePtr n = pai->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, x(nome))) return n;
    return nullptr;
}

xmlNodePtr procura(xmlNodePtr no, const char *nome)
{
    // Depth first over the node, its descendants and its following siblings. It is used where the
    // depth is not fixed, as inside a SOAP envelope.
    for (; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE) continue;
        if (xmlStrEqual(no->name, x(nome))) return no;
        if (xmlNodePtr r = procura(no->children, nome)) return r;
    }
    return nullptr;
}

QString texto(xmlNodePtr no)
{
    return TAssinaturaXml::conteudo(no);
}

QString texto(xmlNodePtr pai, const char *nome)
{
    return texto(filho(pai, nome));
}

int inteiro(xmlNodePtr pai, const char *nome)
{
    // Text that is not a number gives 0, a value that belongs to none of the status groups tested
    // later.
    return texto(pai, nome).toInt();
}

QDateTime momento(xmlNodePtr pai, const char *nome)
{
    // Text that is not an ISO date gives an invalid QDateTime instead of an error, so check
    // isValid before using it.
    return QDateTime::fromString(texto(pai, nome), Qt::ISODate);
}

// An element of an answer as text, with the namespaces it uses declared on itself, so that it can be placed
// in a document of its own.
QByteArray textoElemento(xmlNodePtr no)
{
    DocPtr doc(xmlNewDoc(x("1.0")));
    xmlNodePtr copia = xmlDocCopyNode(no, doc.get(), 1);
    xmlDocSetRootElement(doc.get(), copia);
    // The element may rely on prefixes declared on an ancestor in the SOAP envelope. This step
    // declares them on the copy, without which the extracted text could not be parsed alone.
    xmlReconciliateNs(doc.get(), copia);
    xmlBufferPtr buf = xmlBufferCreate();
    // Level 0 and format 0 add no indentation, and a node dump writes no XML declaration, so the
    // result can be embedded directly.
    xmlNodeDump(buf, doc.get(), copia, 0, 0);
    const QByteArray r(reinterpret_cast<const char *>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

// Reads direct children of the node it is given, so the caller must pass the element that holds
// the status: the root for most services, but infInut for number voiding.
void preencheWS(TRetornoWS &r, xmlNodePtr raiz)
{
    r.cStat = inteiro(raiz, "cStat");
    r.xMotivo = texto(raiz, "xMotivo");
    r.verAplic = texto(raiz, "verAplic");
    r.dhRecbto = momento(raiz, "dhRecbto");
}

// A note's and an event's protocols carry the same fields; only the moment of receipt is named apart.
TProtocolo protocolo(xmlNodePtr inf, const char *nomeMomento)
{
    TProtocolo p;
    // An absent element gives a default protocol, so callers can pass the result of filho without
    // checking it and then test cStat.
    if (!inf) return p;
    p.cStat = inteiro(inf, "cStat");
    p.xMotivo = texto(inf, "xMotivo");
    p.chave = texto(inf, "chNFe");
    p.nProt = texto(inf, "nProt");
    p.dhRecbto = momento(inf, nomeMomento);
    return p;
}

TProtocolo protocoloNota(xmlNodePtr protNFe)
{
    return protocolo(filho(protNFe, "infProt"), "dhRecbto");
}

TProtocolo protocoloEvento(xmlNodePtr infEvento)
{
    return protocolo(infEvento, "dhRegEvento");
}

// The event was registered: linked to the note, not linked, or a cancellation past its deadline accepted.
bool eventoRegistrado(int cStat)
{
    return cStat == 135 || cStat == 136 || cStat == 155;
}

// ---- Transport

void iniciaCurl()
{
    static std::once_flag feito;
    // curl_global_init is not guaranteed to be thread-safe in every libcurl, so concurrent first
    // calls are made to wait for a single initialisation.
    std::call_once(feito, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may deliver the body in several pieces, which are appended in order. The return value
// must equal the number of bytes received, as any other count makes libcurl abort the transfer.
size_t recebe(char *dados, size_t tamanho, size_t n, void *destino)
{
    static_cast<QByteArray *>(destino)->append(dados, qsizetype(tamanho * n));
    return tamanho * n;
}

// The company's certificate and key go straight from memory into the TLS context: the key is never written
// anywhere.
CURLcode usaCertificado(CURL *, void *contexto, void *dados)
{
    auto *cert = static_cast<const TCertificadoA1 *>(dados);
    auto *ctx = static_cast<SSL_CTX *>(contexto);
    // Runs inside curl_easy_perform, before the handshake. The last test confirms that key and
    // certificate are a pair; a failure here aborts the transfer with the code descreveErro
    // explains as an unusable company certificate.
    if (SSL_CTX_use_certificate(ctx, cert->x509()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, cert->chavePrivada()) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        return CURLE_SSL_CERTPROBLEM;
    return CURLE_OK;
}

// What one call needs, gathered so that the error texts can name the service, server and time
// limits. The pointers are borrowed: certificate and configuration must outlive the call, and
// servico points to static data.
struct Chamada
{
    QString url;
    QString uf;
    TAmbiente ambiente = TAmbiente::taHomologacao;
    const Servico *servico = nullptr;
    const TCertificadoA1 *certificado = nullptr;
    const TConfiguracoesNFe *config = nullptr;
    int tempoConexao = 10;
    int tempoResposta = 30;
};

QString falha(const Chamada &c, const QString &motivo)
{
    return QStringLiteral("Falha na comunicação com a SEFAZ (") + QString::fromUtf8(c.servico->descricao) +
           QStringLiteral("): ") + motivo;
}

// The TLS layer tells a refused handshake apart from the rest only in its text: a server that refuses the
// client certificate under TLS 1.3 says so after the handshake, while the request is sent or read.
bool erroTls(const QString &detalhe)
{
    // Compares in lower case because the wording comes from the TLS library. A message without
    // these words is treated as an ordinary dropped connection.
    const QString d = detalhe.toLower();
    return d.contains(QStringLiteral("ssl")) || d.contains(QStringLiteral("tls")) ||
           d.contains(QStringLiteral("alert")) || d.contains(QStringLiteral("certificate"));
}

QString segundos(int n)
{
    return n == 1 ? QStringLiteral("1 segundo") : QStringLiteral("%1 segundos").arg(n);
}

// Turns a libcurl code into a message that tells the user what to check. The conectou flag matters
// only for time-outs, where it separates a server that was not reached from one that did not
// answer.
QString descreveErro(const Chamada &c, CURLcode codigo, const QString &detalhe, bool conectou)
{
    const QUrl url(c.url);
    // Shows 443 when the address names no port.
    const QString servidor = url.host() + u':' + QString::number(url.port(443));
    const QString tls = QStringLiteral("a SEFAZ recusou a conexão segura (TLS) em ") + servidor +
                        QStringLiteral(": verifique se o certificado digital da empresa é aceito pela "
                                       "autoridade e se está dentro da validade");
    switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return falha(c, QStringLiteral("endereço da SEFAZ não encontrado (") + url.host() +
                            QStringLiteral("): verifique a conexão com a internet"));
    case CURLE_COULDNT_RESOLVE_PROXY:
        return falha(c, QStringLiteral("servidor proxy não encontrado (") + c.config->ProxyHost +
                            QStringLiteral("): verifique o proxy na configuração fiscal"));
    case CURLE_COULDNT_CONNECT:
        // With a proxy configured, the connection libcurl opens is the one to the proxy, so a
        // refusal points there and not to the authority's server.
        if (!c.config->ProxyHost.trimmed().isEmpty())
            return falha(c, QStringLiteral("não foi possível conectar ao servidor proxy ") +
                                c.config->ProxyHost.trimmed() + u':' + c.config->ProxyPort.trimmed() +
                                QStringLiteral(": verifique o proxy na configuração fiscal"));
        return falha(c, QStringLiteral("não foi possível conectar ao servidor ") + servidor +
                            QStringLiteral(" (conexão recusada ou servidor fora do ar)"));
    case CURLE_OPERATION_TIMEDOUT:
        // With limits of 10 and 30 seconds, a connection that was not completed reports 10
        // seconds, and a connected server that stayed silent reports 30.
        if (!conectou)
            return falha(c, QStringLiteral("a SEFAZ não respondeu a tempo: o servidor ") + servidor +
                                QStringLiteral(" não completou a conexão em ") + segundos(c.tempoConexao));
        return falha(c, QStringLiteral("a SEFAZ não respondeu a tempo (") + segundos(c.tempoResposta) +
                            QStringLiteral(" de espera)"));
    case CURLE_PEER_FAILED_VERIFICATION:
        return falha(c, QStringLiteral("o certificado do servidor ") + servidor +
                            QStringLiteral(" não é confiável (conexão segura recusada pelo programa)"));
    case CURLE_SSL_CACERT_BADFILE:
        return falha(
            c, QStringLiteral("o arquivo de certificados confiáveis (CertificadoCA) não pôde ser lido"));
    case CURLE_SSL_CERTPROBLEM:
        return falha(c,
                     QStringLiteral("o certificado digital da empresa não pôde ser usado na conexão segura"));
    case CURLE_SSL_CONNECT_ERROR:
        return falha(c, tls);
    // These codes cover both a refused certificate and a plain disconnection, so the detail text
    // decides which advice is given.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        if (erroTls(detalhe)) return falha(c, tls);
        return falha(c, QStringLiteral("a conexão com ") + servidor +
                            QStringLiteral(" foi encerrada sem resposta da SEFAZ"));
    default:
        break;
    }
    // The text from the error buffer is more specific; the generic description serves when libcurl
    // left that buffer empty.
    QString d = detalhe.isEmpty() ? QString::fromUtf8(curl_easy_strerror(codigo)) : detalhe;
    return falha(c, d);
}

// Sends the request in its SOAP envelope and returns the document of the service's answer (its root is the
// element inside nfeResultMsg). Every failure of the way throws.
DocPtr chama(const Chamada &c, const QByteArray &dados, QByteArray &textoRetorno)
{
    // An unknown address is refused here, before any connection, because endereco and chamada
    // report it only as an empty string.
    if (c.url.isEmpty())
        throw EAValidacException(falha(c, QStringLiteral("endereço do serviço não conhecido para a UF ") +
                                              (c.uf.isEmpty() ? QStringLiteral("(não informada)") : c.uf) +
                                              QStringLiteral(" em ") + ambienteTexto(c.ambiente) +
                                              QStringLiteral(" (tabela de endereços da NFC-e)")));
    iniciaCurl();
    // The request is inserted as it stands, so it must be well formed and carry no XML
    // declaration. The operation name completes the namespace of nfeDadosMsg and so differs from
    // service to service.
    const QByteArray envelope =
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                   "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                   "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
                   "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/") +
        c.servico->operacao + "\">" + dados + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";

    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw EAValidacException(falha(c, QStringLiteral("não foi possível iniciar a conexão")));
    CURL *h = curl.get();
    const QByteArray url = c.url.toUtf8();
    char erro[CURL_ERROR_SIZE] = {};
    QByteArray corpo;
    curl_slist *cabecalhos = curl_slist_append(nullptr, kTipoConteudo);
    // The whole request goes at once: asking the server to accept it first costs a round trip per call.
    cabecalhos = curl_slist_append(cabecalhos, "Expect:");
    // libcurl does not copy the header list, so the guard must keep it alive until the transfer is
    // over, and it frees the list when something throws.
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> guardaCabecalhos(cabecalhos, curl_slist_free_all);

    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
    // Stops libcurl from using signals for its time-outs, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so envelope must remain unchanged until curl_easy_perform
    // returns. The size is passed separately so that libcurl does not have to measure the text.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, envelope.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(envelope.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, recebe);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &corpo);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(c.tempoConexao));
    // This limit covers the whole transfer, connecting included. With the defaults, up to 10 of
    // the 30 seconds may go into the connection, leaving at least 20 for the exchange.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(c.tempoResposta));
    // The authorities speak TLS 1.2 with mutual authentication. Held to it, a server that refuses the
    // company's certificate does so in the handshake itself; under TLS 1.3 the refusal arrives later, racing
    // the request, and could not be told apart from a dropped connection.
    curl_easy_setopt(h, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    // The option depends on a libcurl built on an OpenSSL-compatible library, because the callback
    // treats the context as an SSL_CTX.
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, usaCertificado);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, c.certificado);

    // When the setting is empty the option is left alone and libcurl uses its default set of
    // trusted certificates.
    const QString ca = fiscalIni(QStringLiteral("CertificadoCA"));
    const QByteArray caArquivo = QFile::encodeName(ca);
    if (!ca.isEmpty()) {
        // Checked beforehand so that the message can name the path; the later libcurl error
        // reaches the user without it.
        if (!QFileInfo(ca).isFile())
            throw EAValidacException(falha(
                c, QStringLiteral("arquivo de certificados confiáveis não encontrado: \"") + ca + u'"'));
        curl_easy_setopt(h, CURLOPT_CAINFO, caArquivo.constData());
    }

    // The proxy is the configuration's alone: none configured means a direct connection, whatever the
    // environment of the process says.
    const QByteArray proxy = c.config->ProxyHost.trimmed().toUtf8();
    const QByteArray usuario = c.config->ProxyUser.toUtf8();
    const QByteArray senha = c.config->ProxyPass.toUtf8();
    // Set even when empty: an empty string switches proxies off, whereas an unset option would let
    // libcurl read the proxy environment variables.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
    if (!proxy.isEmpty()) {
        const int porta = c.config->ProxyPort.trimmed().toInt();
        // A port that is empty or not a number converts to 0 and is not set, which leaves the
        // choice to the proxy text or to libcurl's default.
        if (porta > 0) curl_easy_setopt(h, CURLOPT_PROXYPORT, long(porta));
        if (!usuario.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, usuario.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, senha.constData());
        }
    }

    // Blocks the calling thread until the answer is complete or a time limit expires.
    const CURLcode r = curl_easy_perform(h);
    if (r != CURLE_OK) {
        // Connected means the server took the connection: a time-out after that is the authority not
        // answering.
        curl_off_t tcp = 0;
        // This time stays 0 when the connection was not established, which is what makes it a test
        // for having connected.
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &tcp);
        const bool conectou = tcp > 0;
        throw EAValidacException(descreveErro(c, r, QString::fromUtf8(erro).trimmed(), conectou));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

    // Parsed before the status is examined, because an HTTP error can carry a SOAP fault whose
    // reason is worth showing. The options forbid network access while parsing, drop blank nodes
    // and keep libxml2 from printing errors.
    DocPtr soap(
        xmlReadMemory(corpo.constData(), int(corpo.size()), "resposta.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (status != 200) {
        QString motivo = QStringLiteral("a SEFAZ respondeu com o erro HTTP %1").arg(status);
        // A SOAP fault says why in its Reason.
        if (soap) {
            // Searched at any depth by local name, so neither the prefix nor the exact nesting of
            // the fault matters. The text is cut to 200 characters to keep the message readable.
            const QString razao = texto(procura(xmlDocGetRootElement(soap.get()), "Text"));
            if (!razao.isEmpty()) motivo += QStringLiteral(" (") + razao.left(200) + u')';
        }
        throw EAValidacException(falha(c, motivo));
    }
    if (!soap) throw EAValidacException(falha(c, QStringLiteral("a resposta da SEFAZ não é um XML válido")));
    xmlNodePtr resultado = procura(xmlDocGetRootElement(soap.get()), "nfeResultMsg");
    xmlNodePtr retorno = nullptr;
    // Skips text and comments and stops at the first element, which must then be the root this
    // service is expected to return. A missing nfeResultMsg ends in the same error.
    for (xmlNodePtr n = resultado ? resultado->children : nullptr; n && !retorno; n = n->next)
        if (n->type == XML_ELEMENT_NODE) retorno = n;
    if (!retorno || !xmlStrEqual(retorno->name, x(c.servico->retorno)))
        throw EAValidacException(falha(c, QStringLiteral("a resposta da SEFAZ não contém o elemento ") +
                                              QString::fromUtf8(c.servico->retorno) +
                                              QStringLiteral(" esperado")));
    textoRetorno = textoElemento(retorno);
    // The answer's nodes belong to the SOAP document, which is freed on return. The copy gives
    // callers a document of their own, whose nodes stay valid for as long as they hold the DocPtr.
    DocPtr doc(xmlNewDoc(x("1.0")));
    xmlNodePtr copia = xmlDocCopyNode(retorno, doc.get(), 1);
    xmlDocSetRootElement(doc.get(), copia);
    xmlReconciliateNs(doc.get(), copia);
    return doc;
}

// ---- Building the requests

// Each request in the note's namespace, without an XML declaration: it travels inside the SOAP body.
class Pedido
{
public:
    Pedido(const char *raiz, const char *versao) : m_w(&m_xml)
    {
        m_w.writeStartElement(QString::fromLatin1(raiz));
        m_w.writeDefaultNamespace(QString::fromLatin1(kNamespace));
        m_w.writeAttribute(QStringLiteral("versao"), QString::fromLatin1(versao));
    }
    Pedido &abre(const char *nome)
    {
        m_w.writeStartElement(QString::fromLatin1(nome));
        return *this;
    }
    // Must directly follow the element's opening: once a field has been written, the writer can no
    // longer add attributes to that element.
    Pedido &atributo(const char *nome, const QString &valor)
    {
        m_w.writeAttribute(QString::fromLatin1(nome), valor);
        return *this;
    }
    // The writer escapes characters such as & and <, so values are passed as plain text.
    Pedido &campo(const char *nome, const QString &valor)
    {
        m_w.writeTextElement(QString::fromLatin1(nome), valor);
        return *this;
    }
    Pedido &fecha()
    {
        m_w.writeEndElement();
        return *this;
    }
    QByteArray xml()
    {
        // Closes whatever elements are still open, which is why the chains can end at their last
        // field without calling fecha. The writer adds a line break at the end, and the trim
        // removes it.
        m_w.writeEndDocument();
        return m_xml.trimmed();
    }

private:
    // Declared before the writer, which receives its address: members are built in this order and
    // destroyed in reverse, so the buffer exists for the writer's whole life.
    QByteArray m_xml;
    QXmlStreamWriter m_w;
};

// Catches a malformed request locally, and the added prefix tells the user that nothing was sent
// and which service it was for.
void validaPedido(const QByteArray &xml, TEsquemasNFe::TEsquema esquema, const Servico &s)
{
    try {
        TEsquemasNFe::valida(xml, esquema);
    } catch (const EAValidacException &e) {
        throw EAValidacException(QStringLiteral("Pedido de ") + QString::fromUtf8(s.descricao) +
                                 QStringLiteral(" não enviado à SEFAZ: ") + e.message());
    }
}

// Writes a processed file whole or not at all: an interrupted write leaves no half file behind.
QString grava(const QString &pasta, const QString &nome, const QByteArray &conteudo, QString &erro)
{
    // The folder must already end in a slash, as the name is simply appended. Failures go into
    // erro and give an empty path instead of throwing, so the caller still returns the authority's
    // answer when the disk fails.
    const QString arquivo = pasta + nome;
    if (!QDir().mkpath(pasta)) {
        erro = QStringLiteral("Não foi possível criar a pasta \"") + pasta + u'"';
        return QString();
    }
    QSaveFile f(arquivo);
    // A short write also counts as a failure. Without a successful commit, QSaveFile discards its
    // temporary file and leaves an existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size() || !f.commit()) {
        erro = QStringLiteral("Não foi possível gravar o arquivo \"") + arquivo + QStringLiteral("\": ") +
               f.errorString();
        return QString();
    }
    return arquivo;
}

QString comBarra(const QString &p)
{
    // An empty folder stays empty, since adding a slash would turn it into the root of the file
    // system.
    return p.isEmpty() || p.endsWith(u'/') ? p : p + u'/';
}

// The folder of a note's files by its key: the model's folder and the month of issue, as the fiscal service
// looks for them.
QString pastaDaChave(const TConfiguracoesNFe &c, const QString &raiz, const QString &chave)
{
    QString p = comBarra(raiz);
    if (c.SepararPorModelo) p += chave.mid(20, 2) == u"65" ? QStringLiteral("NFCe/") : QStringLiteral("NFe/");
    // Positions 2 to 5 of the key hold year and month, and 20 to 21 the model. With both options
    // on, a key with "2612" and "65" there goes to "NFCe/202612/" under the root.
    if (c.SepararPorMes) p += QStringLiteral("20") + chave.mid(2, 4) + u'/';
    return p;
}

bool salva(const TConfiguracoesNFe &c, const QString &raiz)
{
    return c.Salvar && !raiz.trimmed().isEmpty();
}

// The note is placed as text so that its signed bytes are kept; only the protocol is written out
// again from the parsed answer.
QByteArray montaProcNFe(const QByteArray &nota, xmlNodePtr protNFe)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"") + kNamespace +
           "\" versao=\"4.00\">" + semDeclaracao(nota) + textoElemento(protNFe) + "</nfeProc>";
}

// The key of a signed note (the Id of infNFe without "NFe"), checking that the text is one.
QString chaveDaNota(const QByteArray &nota)
{
    DocPtr doc(xmlReadMemory(nota.constData(), int(nota.size()), "nota.xml", "UTF-8",
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNodePtr raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!raiz || !xmlStrEqual(raiz->name, x("NFe")))
        throw EAValidacException(QStringLiteral("O XML da nota a enviar não é uma NF-e / NFC-e válida"));
    // xmlGetProp returns a copy that must be freed. A missing infNFe or Id comes through as null,
    // becomes empty text and fails the length test below.
    xmlChar *id = xmlGetProp(filho(raiz, "infNFe"), x("Id"));
    const QString chave = digitos(QString::fromUtf8(reinterpret_cast<const char *>(id)));
    xmlFree(id);
    if (chave.size() != 44)
        throw EAValidacException(QStringLiteral("O XML da nota a enviar não tem a chave de acesso"));
    return chave;
}

} // namespace

// ---- The client

TWebServiceNFe::TWebServiceNFe(const TConfiguracoesNFe &configuracoes, const TCertificadoA1 &certificado,
                               const QString &uf)
    : m_config(configuracoes), m_certificado(std::make_shared<const TCertificadoA1>(certificado)),
      m_uf(uf.trimmed().toUpper()), m_tempoConexao(tempoIni(QStringLiteral("TempoConexao"), 10)),
      m_tempoResposta(tempoIni(QStringLiteral("TempoResposta"), 30))
{
}

QString TWebServiceNFe::endereco(const QString &uf, TAmbiente ambiente, TModeloDF modelo, TServicoNFe servico)
{
    // The table serves the consumer note only. Other models get an empty address, which chama
    // turns into an error before connecting.
    if (modelo != TModeloDF::moNFCe) return QString();
    const bool producao = ambiente == TAmbiente::taProducao;
    const QString nome = QString::fromLatin1(::servico(servico).tabela);
    QString url = enderecoDaTabela(uf.trimmed().toUpper(), producao, nome);
    // Falls back to the virtual authority only when the state is listed for this environment but
    // has no entry for this service. A state that is not listed at all gets no address.
    if (url.isEmpty() && tabelaEnderecos().count({uf.trimmed().toUpper(), producao}))
        url = enderecoDaTabela(kAutoridadeVirtual, producao, nome);
    if (url.isEmpty()) return QString();
    const QString substituto = fiscalIni(QStringLiteral("UrlAutoridade"));
    if (substituto.isEmpty()) return url;
    // Replaces scheme, host and port and keeps the path, so the services remain distinct on the
    // substitute server. A setting without a port gives -1, which clears the port of the original
    // address.
    const QUrl base(substituto);
    QUrl u(url);
    u.setScheme(base.scheme());
    u.setHost(base.host());
    u.setPort(base.port());
    return u.toString();
}

// A value of zero or less leaves the current limit as it is, so one limit can be changed without
// the other.
void TWebServiceNFe::setTempos(int conexaoSegundos, int respostaSegundos)
{
    if (conexaoSegundos > 0) m_tempoConexao = conexaoSegundos;
    if (respostaSegundos > 0) m_tempoResposta = respostaSegundos;
}

namespace {

// Looks up the address and gathers the borrowed pointers. An empty address is not an error yet, as
// chama reports it. The result must not outlive config or certificado.
Chamada chamada(TServicoNFe s, const QString &uf, const TConfiguracoesNFe &config, TModeloDF modelo,
                const TCertificadoA1 *certificado, int tempoConexao, int tempoResposta)
{
    Chamada c;
    c.servico = &servico(s);
    c.url = TWebServiceNFe::endereco(uf, config.Ambiente, modelo, s);
    c.uf = uf;
    c.ambiente = config.Ambiente;
    c.certificado = certificado;
    c.config = &config;
    c.tempoConexao = tempoConexao;
    c.tempoResposta = tempoResposta;
    return c;
}

QString tpAmb(const TConfiguracoesNFe &c)
{
    // The numeric value of the enumeration is itself what the tpAmb field carries, so renumbering
    // TAmbiente would change the requests.
    return QString::number(int(c.Ambiente));
}

} // namespace

// Sends no note data: the answer's cStat tells the state of the service, and tMed is read from the
// same root.
TRetornoStatusServico TWebServiceNFe::statusServico()
{
    const Chamada c = chamada(TServicoNFe::snStatusServico, m_uf, m_config, m_config.ModeloDF,
                              m_certificado.get(), m_tempoConexao, m_tempoResposta);
    const int cUF = codigoUF(m_uf);
    if (!cUF) throw EAValidacException(QStringLiteral("UF da empresa não reconhecida: \"") + m_uf + u'"');
    TRetornoStatusServico r;
    r.xmlEnviado = Pedido("consStatServ", "4.00")
                       .campo("tpAmb", tpAmb(m_config))
                       .campo("cUF", QString::number(cUF))
                       .campo("xServ", QStringLiteral("STATUS"))
                       .xml();
    validaPedido(r.xmlEnviado, TEsquemasNFe::esConsStatServ, *c.servico);
    const DocPtr doc = chama(c, r.xmlEnviado, r.xmlRetorno);
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    preencheWS(r, raiz);
    r.tMed = inteiro(raiz, "tMed");
    return r;
}

// Sends one note and asks for synchronous processing, so the protocol can come in the same answer.
// Two statuses result: r.cStat speaks of the batch and r.protocolo.cStat of the note, and a
// received batch may still contain a rejected note.
TRetornoAutorizacao TWebServiceNFe::autoriza(const QByteArray &notaAssinada, qint64 lote)
{
    const Chamada c = chamada(TServicoNFe::snAutorizacao, m_uf, m_config, m_config.ModeloDF,
                              m_certificado.get(), m_tempoConexao, m_tempoResposta);
    // Read before anything is sent, so text that is not a note throws here; the key later names
    // the folder and file.
    const QString chave = chaveDaNota(notaAssinada);
    TRetornoAutorizacao r;
    // The signed note goes in byte for byte: any rewriting could break its signature.
    const QByteArray abertura = Pedido("enviNFe", "4.00")
                                    .campo("idLote", QString::number(lote))
                                    .campo("indSinc", QStringLiteral("1"))
                                    .xml();
    // The writer has already closed the element, so its end tag is cut off, the note is put after
    // indSinc and the tag is added again.
    const qsizetype fim = abertura.lastIndexOf("</enviNFe>");
    r.xmlEnviado = abertura.left(fim) + semDeclaracao(notaAssinada) + "</enviNFe>";
    validaPedido(r.xmlEnviado, TEsquemasNFe::esEnviNFe, *c.servico);
    const DocPtr doc = chama(c, r.xmlEnviado, r.xmlRetorno);
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    preencheWS(r, raiz);
    xmlNodePtr protNFe = filho(raiz, "protNFe");
    r.protocolo = protocoloNota(protNFe);
    // Authorised and denied notes get a processed document. For a rejection, or an answer without
    // a protocol, procNFe and arquivo stay empty.
    if (protNFe && (TValidNfBase::HeCodTransmitida(r.protocolo.cStat) ||
                    TValidNfBase::HeCodDenegada(r.protocolo.cStat))) {
        r.procNFe = montaProcNFe(notaAssinada, protNFe);
        if (salva(m_config, m_config.PathNFe))
            r.arquivo = grava(pastaDaChave(m_config, m_config.PathNFe, chave),
                              chave + QStringLiteral("-nfe.xml"), r.procNFe, r.erroGravacao);
    }
    return r;
}

// Asks for the note's present situation by key. When the signed note is passed too, the protocol
// found is joined to it, which recovers the processed file after an authorisation whose answer was
// lost.
TRetornoConsulta TWebServiceNFe::consulta(const QString &chave, const QByteArray &notaAssinada)
{
    const QString k = digitos(chave);
    // The model is read from the key itself: "55" at positions 20 and 21 selects moNFe, and
    // anything else uses the configured model.
    const TModeloDF modelo = k.mid(20, 2) == u"55" ? TModeloDF::moNFe : m_config.ModeloDF;
    const Chamada c = chamada(TServicoNFe::snConsultaProtocolo, m_uf, m_config, modelo, m_certificado.get(),
                              m_tempoConexao, m_tempoResposta);
    TRetornoConsulta r;
    r.xmlEnviado = Pedido("consSitNFe", "4.00")
                       .campo("tpAmb", tpAmb(m_config))
                       .campo("xServ", QStringLiteral("CONSULTAR"))
                       .campo("chNFe", k)
                       .xml();
    validaPedido(r.xmlEnviado, TEsquemasNFe::esConsSitNFe, *c.servico);
    const DocPtr doc = chama(c, r.xmlEnviado, r.xmlRetorno);
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    preencheWS(r, raiz);
    xmlNodePtr protNFe = filho(raiz, "protNFe");
    r.protocolo = protocoloNota(protNFe);
    for (xmlNodePtr n = raiz->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, x("procEventoNFe"))) continue;
        xmlNodePtr inf = filho(filho(n, "retEvento"), "infEvento");
        // Event type 110111 is the cancellation. Other events and unregistered attempts are passed
        // over, and if several qualify the last one in the answer remains.
        if (texto(inf, "tpEvento") != u"110111" || !eventoRegistrado(inteiro(inf, "cStat"))) continue;
        r.cancelamento = protocoloEvento(inf);
    }
    if (!notaAssinada.isEmpty() && protNFe &&
        (TValidNfBase::HeCodTransmitida(r.protocolo.cStat) ||
         TValidNfBase::HeCodDenegada(r.protocolo.cStat))) {
        const QString chaveNota = chaveDaNota(notaAssinada);
        // The protocol must belong to this very note: for a different key the query result is
        // returned without a processed document.
        if (chaveNota == k) {
            r.procNFe = montaProcNFe(notaAssinada, protNFe);
            if (salva(m_config, m_config.PathNFe))
                r.arquivo = grava(pastaDaChave(m_config, m_config.PathNFe, k), k + QStringLiteral("-nfe.xml"),
                                  r.procNFe, r.erroGravacao);
        }
    }
    return r;
}

TRetornoEvento TWebServiceNFe::cancela(const QString &chave, const QString &protocolo,
                                       const QString &justificativa, const QDateTime &dhEvento, int sequencia,
                                       qint64 lote)
{
    const QString k = digitos(chave);
    const TModeloDF modelo = k.mid(20, 2) == u"55" ? TModeloDF::moNFe : m_config.ModeloDF;
    const Chamada c = chamada(TServicoNFe::snRecepcaoEvento, m_uf, m_config, modelo, m_certificado.get(),
                              m_tempoConexao, m_tempoResposta);
    TRetornoEvento r;
    r.tpEvento = QStringLiteral("110111");
    r.nSeqEvento = sequencia;
    // The Id is "ID", the event type, the key and the sequence in two digits: 2+6+44+2 = 54
    // characters, ending in "01" for sequence 1.
    r.idEvento =
        QStringLiteral("ID") + r.tpEvento + k + QStringLiteral("%1").arg(sequencia, 2, 10, QChar(u'0'));
    // State code and CNPJ are cut from the key, positions 0 to 1 and 6 to 19, so they cannot
    // disagree with the note being cancelled.
    const QByteArray evento = Pedido("envEvento", "1.00")
                                  .campo("idLote", QString::number(lote))
                                  .abre("evento")
                                  .atributo("versao", QStringLiteral("1.00"))
                                  .abre("infEvento")
                                  .atributo("Id", r.idEvento)
                                  .campo("cOrgao", k.left(2))
                                  .campo("tpAmb", tpAmb(m_config))
                                  .campo("CNPJ", k.mid(6, 14))
                                  .campo("chNFe", k)
                                  .campo("dhEvento", TNFeXml::dataHora(dhEvento))
                                  .campo("tpEvento", r.tpEvento)
                                  .campo("nSeqEvento", QString::number(sequencia))
                                  .campo("verEvento", QStringLiteral("1.00"))
                                  .abre("detEvento")
                                  .atributo("versao", QStringLiteral("1.00"))
                                  .campo("descEvento", QStringLiteral("Cancelamento"))
                                  .campo("nProt", digitos(protocolo))
                                  .campo("xJust", justificativa.simplified())
                                  .xml();
    // Signing comes after the last field is written, because a later change inside infEvento would
    // invalidate the digest. The schema check then sees the signed text that is actually sent.
    r.xmlEnviado = semDeclaracao(TAssinaturaXml::assina(evento, QStringLiteral("infEvento"), *m_certificado));
    validaPedido(r.xmlEnviado, TEsquemasNFe::esEnvEventoCancNFe, *c.servico);
    const DocPtr doc = chama(c, r.xmlEnviado, r.xmlRetorno);
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    preencheWS(r, raiz);
    xmlNodePtr retEvento = filho(raiz, "retEvento");
    xmlNodePtr inf = filho(retEvento, "infEvento");
    r.evento = protocoloEvento(inf);
    if (inf) {
        r.xEvento = texto(inf, "xEvento");
        // A missing or zero number in the answer leaves the sequence that was requested.
        if (const int seq = inteiro(inf, "nSeqEvento")) r.nSeqEvento = seq;
    }
    if (retEvento && eventoRegistrado(r.evento.cStat)) {
        // Cuts the signed event out of the batch as bytes, so it is stored as it was sent. The
        // search does not stop at "<envEvento", and the 9 added below is the length of
        // "</evento>". The slice takes its namespace from procEventoNFe, which declares the same
        // one.
        const qsizetype ini = r.xmlEnviado.indexOf("<evento");
        const qsizetype fim = r.xmlEnviado.lastIndexOf("</evento>");
        r.procEvento = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe xmlns=\"") +
                       kNamespace + "\" versao=\"1.00\">" + r.xmlEnviado.mid(ini, fim + 9 - ini) +
                       textoElemento(retEvento) + "</procEventoNFe>";
        // Events have a switch of their own beside the general one. The file name is the Id
        // without its letters: event type, key and sequence.
        if (m_config.SalvarEvento && salva(m_config, m_config.PathEvento))
            r.arquivo = grava(pastaDaChave(m_config, m_config.PathEvento, k),
                              digitos(r.idEvento) + QStringLiteral("-procEventoNFe.xml"), r.procEvento,
                              r.erroGravacao);
    }
    return r;
}

// Voids a range of numbers that will not be used. Unlike the cancellation there is no key to read
// from, so the model and the emitter's CNPJ come from the caller and the state from the client.
TRetornoInutilizacao TWebServiceNFe::inutiliza(const QString &cnpj, int ano, TModeloDF modelo, int serie,
                                               int inicial, int final, const QString &justificativa)
{
    const Chamada c = chamada(TServicoNFe::snInutilizacao, m_uf, m_config, modelo, m_certificado.get(),
                              m_tempoConexao, m_tempoResposta);
    const int cUF = codigoUF(m_uf);
    if (!cUF) throw EAValidacException(QStringLiteral("UF da empresa não reconhecida: \"") + m_uf + u'"');
    const QString doc14 = digitos(cnpj);
    // Two digits of the year: 2026 gives "26".
    const QString aa = QStringLiteral("%1").arg(ano % 100, 2, 10, QChar(u'0'));
    const QString mod = QString::number(int(modelo));
    auto z = [](int v, int n) { return QStringLiteral("%1").arg(v, n, 10, QChar(u'0')); };
    // The Id pads its numbers although the fields below do not: series 1 and numbers 10 to 12 end
    // it in "001000000010000000012", while the fields carry 1, 10 and 12.
    const QString id = QStringLiteral("ID") + QString::number(cUF) + aa + doc14 + mod + z(serie, 3) +
                       z(inicial, 9) + z(final, 9);
    const QByteArray pedido = Pedido("inutNFe", "4.00")
                                  .abre("infInut")
                                  .atributo("Id", id)
                                  .campo("tpAmb", tpAmb(m_config))
                                  .campo("xServ", QStringLiteral("INUTILIZAR"))
                                  .campo("cUF", QString::number(cUF))
                                  .campo("ano", aa)
                                  .campo("CNPJ", doc14)
                                  .campo("mod", mod)
                                  .campo("serie", QString::number(serie))
                                  .campo("nNFIni", QString::number(inicial))
                                  .campo("nNFFin", QString::number(final))
                                  .campo("xJust", justificativa.simplified())
                                  .xml();
    TRetornoInutilizacao r;
    r.xmlEnviado = semDeclaracao(TAssinaturaXml::assina(pedido, QStringLiteral("infInut"), *m_certificado));
    validaPedido(r.xmlEnviado, TEsquemasNFe::esInutNFe, *c.servico);
    const DocPtr resposta = chama(c, r.xmlEnviado, r.xmlRetorno);
    xmlNodePtr raiz = xmlDocGetRootElement(resposta.get());
    xmlNodePtr inf = filho(raiz, "infInut");
    // This service puts its status inside infInut and not at the root, so that element is read.
    preencheWS(r, inf);
    r.nProt = texto(inf, "nProt");
    // Only 102 yields a processed document; the other codes HeCodInutilizada accepts are returned
    // in cStat alone.
    if (inf && TValidNfBase::HeCodInutilizada(r.cStat) && r.cStat == 102) {
        r.procInut = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe xmlns=\"") +
                     kNamespace + "\" versao=\"4.00\">" + r.xmlEnviado + textoElemento(raiz) +
                     "</ProcInutNFe>";
        // Saved directly in the configured folder, without the model and month subfolders, as a
        // range has no access key to take them from.
        if (salva(m_config, m_config.PathInu))
            r.arquivo = grava(comBarra(m_config.PathInu), digitos(id) + QStringLiteral("-procInutNFe.xml"),
                              r.procInut, r.erroGravacao);
    }
    return r;
}

// Gives the table's entry as it stands: unlike endereco, it neither falls back to the virtual
// authority nor applies UrlAutoridade.
QString TWebServiceNFe::enderecoTabela(const QString &uf, TAmbiente ambiente, const QString &elemento)
{
    return enderecoDaTabela(uf.trimmed().toUpper(), ambiente == TAmbiente::taProducao, elemento);
}
