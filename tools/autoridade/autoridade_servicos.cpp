// The stand-in authority's services: the SOAP envelope, the checks the real services make, in their order
// (schema, signature, the key, the emitter against the certificate, the QR code, what the authority already
// knows) and the answers of layout 4.00.
#include "autoridade_p.h"

#include "assinatura.h"
#include "certificado.h"
#include "esquemas.h"
#include "nfexml.h"
#include "validacao.h"
#include "validnfbase.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <map>

namespace {

// Namespace URIs are compared as exact strings in the checks below, so a change of one character
// here makes requests fail with a fault or a signature go unseen. kWsdl is a prefix: the service's
// name is appended to it both to check a request and to build the answer.
const char *const kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
const char *const kWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/";
const char *const kNFe = "http://www.portalfiscal.inf.br/nfe";
const char *const kDsig = "http://www.w3.org/2000/09/xmldsig#";
const char *const kVerAplic = "AUTORIDADE_DEMO_4.00";

// Ties the root element of a request to the service that handles it and to the last part of that
// service's WSDL namespace.
struct TServicoWsdl
{
    const char *raiz;
    TServicoNFe servico;
    const char *nome;
};

// responde looks the service up here by the request's root element, not by a URL. A new service
// needs a row here and a case in processa; without the row its requests end in a fault for an
// unknown service.
const TServicoWsdl kServicos[] = {
    {"enviNFe", TServicoNFe::snAutorizacao, "NFeAutorizacao4"},
    {"consSitNFe", TServicoNFe::snConsultaProtocolo, "NFeConsultaProtocolo4"},
    {"consStatServ", TServicoNFe::snStatusServico, "NFeStatusServico4"},
    {"envEvento", TServicoNFe::snRecepcaoEvento, "NFeRecepcaoEvento4"},
    {"inutNFe", TServicoNFe::snInutilizacao, "NFeInutilizacao4"},
};

// The reasons as the authority writes them: without accents, so that a caller may look for words in them.
QString motivoPadrao(int cStat)
{
    // Built once, on the first call. The texts are plain ASCII, which is why fromLatin1 below
    // reads them unchanged.
    static const std::map<int, const char *> motivos = {
        {100, "Autorizado o uso da NF-e"},
        {101, "Cancelamento de NF-e homologado"},
        {102, "Inutilizacao de numero homologado"},
        {103, "Lote recebido com sucesso"},
        {104, "Lote processado"},
        {105, "Lote em processamento"},
        {106, "Lote nao localizado"},
        {107, "Servico em Operacao"},
        {108, "Servico Paralisado Momentaneamente (curto prazo)"},
        {109, "Servico Paralisado sem Previsao"},
        {110, "Uso Denegado"},
        {128, "Lote de Evento Processado"},
        {135, "Evento registrado e vinculado a NF-e"},
        {136, "Evento registrado, mas nao vinculado a NF-e"},
        {150, "Autorizado o uso da NF-e, autorizacao fora de prazo"},
        {155, "Cancelamento homologado fora de prazo"},
        {204, "Rejeicao: Duplicidade de NF-e"},
        {205, "Rejeicao: NF-e esta denegada na base de dados da SEFAZ"},
        {206, "Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ"},
        {213, "Rejeicao: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital"},
        {215, "Rejeicao: Falha no schema XML"},
        {217, "Rejeicao: NF-e nao consta na base de dados da SEFAZ"},
        {218, "Rejeicao: NF-e ja esta cancelada na base de dados da SEFAZ"},
        {222, "Rejeicao: Protocolo de Autorizacao de Uso difere do cadastrado"},
        {225, "Rejeicao: Falha no Schema XML do lote de NFe"},
        {236, "Rejeicao: Chave de Acesso com digito verificador invalido"},
        {241, "Rejeicao: Um numero da faixa ja foi utilizado"},
        {256, "Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ"},
        {290, "Rejeicao: Certificado Assinatura invalido"},
        {291, "Rejeicao: Certificado Assinatura Data Validade"},
        {293, "Rejeicao: Certificado Assinatura - erro Cadeia de Certificacao"},
        {297, "Rejeicao: Assinatura difere do calculado"},
        {298, "Rejeicao: Assinatura difere do padrao do Projeto"},
        {301, "Uso Denegado: Irregularidade fiscal do emitente"},
        {302, "Uso Denegado: Irregularidade fiscal do destinatario"},
        {394, "Rejeicao: Nota Fiscal sem a informacao do QR-Code"},
        {397, "Rejeicao: Parametro do QR-Code divergente da Nota Fiscal (chAcesso)"},
        {398, "Rejeicao: Parametro nVersao do QR-Code difere do previsto"},
        {452, "Rejeicao: Solicitada resposta sincrona para Lote com mais de uma NF-e (indSinc=1)"},
        {462, "Rejeicao: Codigo Identificador do CSC no QR-Code nao cadastrado na SEFAZ"},
        {464, "Rejeicao: Codigo de Hash no QR-Code difere do calculado"},
        {494, "Rejeicao: Chave de Acesso inexistente"},
        {502, "Rejeicao: Erro na Chave de Acesso - Campo Id nao corresponde a concatenacao dos campos "
              "correspondentes"},
        {539, "Rejeicao: Duplicidade de NF-e, com diferenca na Chave de Acesso"},
        {573, "Rejeicao: Duplicidade de Evento"},
        {574, "Rejeicao: O autor do evento diverge do emissor da NF-e"},
        {578, "Rejeicao: A data do evento nao pode ser maior que a data do processamento"},
        {579, "Rejeicao: A data do evento nao pode ser menor que a data de emissao da NF-e"},
        {656, "Rejeicao: Consumo Indevido"},
    };
    // A code missing from the table still gets a text, so a forced answer may carry any number:
    // 999, for one, is not listed and comes out as the uncatalogued rejection.
    auto it = motivos.find(cStat);
    return QString::fromLatin1(it == motivos.end() ? "Rejeicao: Erro nao catalogado" : it->second);
}

// A reason as the schema takes it: one line of printable Latin-1, at most 255 characters.
QString motivo(const QString &texto)
{
    // Works one UTF-16 unit at a time: control characters and units above 0xFF turn into spaces,
    // while accented Latin-1 letters stay.
    QString r;
    for (QChar c : texto)
        r += c.unicode() < 0x20 || c.unicode() > 0xFF ? QChar(u' ') : c;
    // simplified() joins the runs of spaces left by the replacements and removes line breaks. The
    // last trimmed() is for the cut: when character 255 is a space, left(255) would leave it at
    // the end.
    return r.simplified().left(255).trimmed();
}

// Picks the text a scripted answer supplies, or the table's text when it supplies none. The result
// has already been through motivo; passing it through again, as the lot builders do, leaves it
// unchanged.
QString motivoDe(int cStat, const QString &dado)
{
    return motivo(dado.isEmpty() ? motivoPadrao(cStat) : dado);
}

// The lot answers' codes that concern the whole request and come without a note's or an event's protocol.
bool eDoLote(int cStat)
{
    // Consulted for forced codes in autorizacao and evento. A code in this list is put on the lot
    // itself and ends the answer there; any other is placed in the protocol of the note or event,
    // inside a lot marked as processed.
    static const int codigos[] = {103, 105, 106, 108, 109, 215, 225, 239, 452, 656, 999};
    return std::find(std::begin(codigos), std::end(codigos), cStat) != std::end(codigos);
}

// Denials (110, 301, 302) count as well as authorisations: a denied note gets a protocol number
// and is stored in notas, so its key and number are taken from then on.
bool concedeProtocolo(int cStat)
{
    return cStat == 100 || cStat == 150 || cStat == 110 || cStat == 301 || cStat == 302;
}

// libxml2 works with unsigned characters; this only changes the pointer's type, so the string must
// outlive the call it is passed to.
const xmlChar *x(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

// Compares the local name alone: libxml2 keeps the prefix out of name, so soap:Envelope and
// env:Envelope both match "Envelope". Where the namespace matters the caller checks it with
// espaco.
bool nomeE(xmlNodePtr no, const char *nome)
{
    return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, x(nome));
}

// Skips the text nodes that indentation leaves between elements, and comments. Null in gives null
// out, so calls can be nested without a test at each level.
xmlNodePtr primeiroFilho(xmlNodePtr pai)
{
    for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

// Looks at direct children only, which keeps the CNPJ of emit apart from a CNPJ elsewhere in the
// note. A null parent gives null, so a chain such as filho(filho(nfe, "infNFeSupl"), "qrCode") is
// valid when the middle element is absent.
xmlNodePtr filho(xmlNodePtr pai, const char *nome)
{
    for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next)
        if (nomeE(n, nome)) return n;
    return nullptr;
}

// Depth first, in document order, returning the first match at any depth below the starting node;
// the starting node itself is not tested. Use filho where the same name may occur in several
// places.
xmlNodePtr procura(xmlNodePtr no, const char *nome)
{
    for (xmlNodePtr n = no ? no->children : nullptr; n; n = n->next) {
        if (nomeE(n, nome)) return n;
        if (xmlNodePtr r = procura(n, nome)) return r;
    }
    return nullptr;
}

QString texto(xmlNodePtr no)
{
    return TAssinaturaXml::conteudo(no);
}

QString atributo(xmlNodePtr no, const char *nome)
{
    if (!no) return QString();
    // xmlGetProp returns a copy that the caller has to free, or null when the attribute is absent;
    // in that case the result is an empty string and xmlFree accepts the null.
    xmlChar *v = xmlGetProp(no, x(nome));
    const QString r = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return r;
}

// An element without a namespace gives an empty string, which then fails the comparison with any
// of the URIs above.
QString espaco(xmlNodePtr no)
{
    return no && no->ns && no->ns->href ? QString::fromUtf8(reinterpret_cast<const char *>(no->ns->href))
                                        : QString();
}

// Dumps with level 0 and no formatting: added indentation would become text nodes, change the
// canonical form and break the signature of a signed group.
QByteArray despeja(xmlDocPtr doc, xmlNodePtr no)
{
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, doc, no, 0, 0);
    // The bytes are copied here, so the buffer can be freed before returning.
    const QByteArray r(reinterpret_cast<const char *>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

// The value is escaped, the name is not: pass literal element names, and never markup as the
// value, since it would come out as text. Ready-made XML is concatenated directly instead.
QByteArray tag(const char *nome, const QString &valor)
{
    return QByteArray("<") + nome + '>' + valor.toHtmlEscaped().toUtf8() + "</" + nome + '>';
}

QByteArray tag(const char *nome, int valor)
{
    return tag(nome, QString::number(valor));
}

// Brasília time, as the authority stamps its answers.
QString agoraTexto()
{
    // Converts from UTC with a fixed offset of three hours, so the stamp doesn't depend on the
    // time zone of the machine: 15:00:00 UTC is written as 12:00:00-03:00.
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(-3 * 3600).toString(
               QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("-03:00");
}

QString digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

// The answer is inserted as it is, so it must be well-formed XML without a declaration of its own.
// The namespace of nfeResultMsg names the service that answered.
QByteArray envelope(const char *servico, const QByteArray &retorno)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12 +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><nfeResultMsg xmlns=\"" +
           kWsdl + servico + "\">" + retorno + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// A SOAP fault travels with HTTP status 500. The default code blames the request; callers pass
// soap:Receiver when the failure is on the authority's side. The text is escaped here, while the
// code goes in as given.
TRespostaHttp falha(const QString &texto, const char *codigo = "soap:Sender")
{
    TRespostaHttp r;
    r.status = 500;
    r.corpo = QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12 +
              "\"><soap:Body><soap:Fault><soap:Code><soap:Value>" + codigo +
              "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
              texto.toHtmlEscaped().toUtf8() +
              "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
    return r;
}

// The first lines of a schema failure, to follow the code in the reason as some authorities do.
QString detalheEsquema(const EAValidacException &e)
{
    const QStringList linhas = e.message().split(u'\n');
    // Takes the second line of the message, or the first when there is only one; an empty message
    // gives an empty detail.
    return linhas.value(1, linhas.value(0));
}

} // namespace

// Goes from the outside in: content type, envelope, body, service, then the scripted answer, if
// one is queued, and last the service itself. Problems with the transport or envelope become HTTP
// errors or faults, while a business rejection is a normal 200 answer with its cStat inside.
TRespostaHttp TAutoridadeNFe::Privado::responde(const QByteArray &corpo, const QByteArray &tipoConteudo)
{
    if (!tipoConteudo.trimmed().toLower().startsWith("application/soap+xml")) {
        TRespostaHttp r;
        r.status = 415;
        r.tipo = "text/plain; charset=utf-8";
        r.corpo = "Cannot process the message because the content type '" + tipoConteudo +
                  "' was not the expected type 'application/soap+xml; charset=utf-8'.";
        return r;
    }
    // Held until the method returns. The service methods read and change notas, inutilizadas and
    // ultimoProtocolo without locking, so they must be reached through here or with this mutex
    // already held.
    std::unique_lock lock(processamento);
    xmlDocPtr soap = xmlReadMemory(corpo.constData(), int(corpo.size()), "soap.xml", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!soap) return falha(QStringLiteral("Mensagem SOAP mal formada"));
    // Frees the envelope on each of the returns below. env, dados and pedido point into this tree
    // and are valid for as long as the guard lives.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> soapGuarda(soap, xmlFreeDoc);
    xmlNodePtr env = xmlDocGetRootElement(soap);
    if (!nomeE(env, "Envelope") || espaco(env) != QLatin1String(kSoap12))
        return falha(QStringLiteral("Envelope SOAP 1.2 esperado"), "soap:VersionMismatch");
    xmlNodePtr dados = primeiroFilho(filho(env, "Body"));
    xmlNodePtr pedido = primeiroFilho(dados);
    if (!nomeE(dados, "nfeDadosMsg") || !pedido) return falha(QStringLiteral("nfeDadosMsg não encontrado"));
    const TServicoWsdl *servico = nullptr;
    for (const TServicoWsdl &s : kServicos)
        if (nomeE(pedido, s.raiz)) servico = &s;
    if (!servico)
        return falha(QStringLiteral("Serviço desconhecido para o elemento ") +
                     QString::fromUtf8(reinterpret_cast<const char *>(pedido->name)));
    // The root element and the namespace must name the same service: a consStatServ sent under the
    // namespace of NFeAutorizacao4 is refused here.
    if (espaco(dados) != QLatin1String(kWsdl) + QLatin1String(servico->nome))
        return falha(QStringLiteral("O namespace de nfeDadosMsg não é o do serviço ") +
                     QLatin1String(servico->nome));

    // The request on its own, as it was signed: the envelope's namespaces must not take part in the
    // canonical form the signature is checked on.
    xmlDocPtr avulso = xmlNewDoc(x("1.0"));
    xmlDocSetRootElement(avulso, xmlDocCopyNode(pedido, avulso, 1));
    // These bytes are both what recebidos keeps and what is parsed again below, so the recorded
    // request is the very text the checks ran on.
    const QByteArray requisicao = despeja(avulso, xmlDocGetRootElement(avulso));
    xmlFreeDoc(avulso);
    {
        // recebidos belongs to trava, not to processamento. The block releases it before
        // proximaResposta is called. The request is recorded before any scripted answer is
        // applied, so forced failures leave their request in the list too.
        std::lock_guard filaLock(trava);
        recebidos[servico->servico].append(requisicao);
    }
    TResposta forcada;
    const bool temForcada = proximaResposta(servico->servico, forcada);
    if (temForcada && forcada.tipo == TResposta::rpSemResposta) {
        TRespostaHttp r;
        // Just sets the flag and returns, which releases processamento: a connection held open
        // without an answer doesn't stop other requests from being processed.
        r.semResposta = true;
        return r;
    }
    if (temForcada && forcada.tipo == TResposta::rpHttp500)
        return falha(QStringLiteral("Erro interno no servidor"), "soap:Receiver");
    if (temForcada && forcada.tipo == TResposta::rpXmlInvalido) {
        TRespostaHttp r;
        r.tipo = "text/html; charset=utf-8";
        // Sent with status 200 although h1 is not closed, so the caller receives a successful HTTP
        // answer whose body fails to parse as XML.
        r.corpo = "<html><body><h1>Servico temporariamente indisponivel<br></body></html>";
        return r;
    }
    xmlDocPtr doc = xmlReadMemory(requisicao.constData(), int(requisicao.size()), "pedido.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return falha(QStringLiteral("Mensagem mal formada"));
    QByteArray retorno;
    try {
        // A null pointer means no scripted answer, and the service runs its own checks. The
        // services catch schema failures themselves and turn them into a cStat; an
        // EAValidacException from elsewhere ends in the fault below.
        retorno = processa(servico->servico, doc, temForcada ? &forcada : nullptr);
    } catch (const EAValidacException &e) {
        xmlFreeDoc(doc);
        return falha(e.message(), "soap:Receiver");
    }
    xmlFreeDoc(doc);
    TRespostaHttp r;
    r.corpo = envelope(servico->nome, retorno);
    return r;
}

// The result is the bare return element; responde wraps it in the envelope.
QByteArray TAutoridadeNFe::Privado::processa(TServicoNFe servico, xmlDoc *requisicao,
                                             const TResposta *forcada)
{
    switch (servico) {
    case TServicoNFe::snAutorizacao:
        return autorizacao(requisicao, forcada);
    case TServicoNFe::snConsultaProtocolo:
        return consulta(requisicao, forcada);
    case TServicoNFe::snStatusServico:
        return status(requisicao, forcada);
    case TServicoNFe::snRecepcaoEvento:
        return evento(requisicao, forcada);
    case TServicoNFe::snInutilizacao:
        return inutilizacao(requisicao, forcada);
    }
    return QByteArray();
}

// For state 35 in 2025 the first number is 1 + 35 + 25 + 0000000001, that is 135250000000001.
// Notes, events and voided ranges draw from the same sequence, so a number isn't repeated among
// them. The counter is plain, so the caller must hold processamento.
QString TAutoridadeNFe::Privado::novoProtocolo(int cUF)
{
    // Kind of authority (1), state, year, then a sequence: 15 digits.
    return QStringLiteral("1%1%2%3")
        .arg(cUF, 2, 10, QChar(u'0'))
        .arg(QDate::currentDate().year() % 100, 2, 10, QChar(u'0'))
        .arg(++ultimoProtocolo, 10, 10, QChar(u'0'));
}

// Checks in this order: the signature's place and reference (298), whether the certificate can be
// read (290), its chain and dates (293 or 291), and the signature's value (297). The first failure
// decides the code.
int TAutoridadeNFe::Privado::confereAssinatura(xmlDoc *doc, const char *grupo, QString *cnpjCertificado)
{
    // The cast works because xmlDoc and xmlNode begin with the same fields, children among them,
    // and procura reads nothing else of its starting node.
    xmlNodePtr inf = procura(reinterpret_cast<xmlNodePtr>(doc), grupo);
    if (!inf) return 298;
    xmlNodePtr assinatura = nullptr;
    // The signature is a sibling of the signed group, not a child of it, hence the walk over the
    // parent's children.
    for (xmlNodePtr n = inf->parent->children; n; n = n->next)
        if (nomeE(n, "Signature") && espaco(n) == QLatin1String(kDsig)) assinatura = n;
    const QString id = atributo(inf, "Id");
    // The reference must name this very group: with Id "NFe35..." the URI has to be "#NFe35...".
    // Otherwise a valid signature over some other element would pass for this one.
    if (!assinatura || id.isEmpty() ||
        atributo(procura(assinatura, "Reference"), "URI") != QStringLiteral("#") + id)
        return 298;
    xmlAttrPtr atributoId = xmlHasProp(inf, x("Id"));
    const QByteArray idUtf8 = id.toUtf8();
    // Without a DTD libxml2 doesn't know that the attribute Id is an identifier, so "#..." would
    // not resolve when the signature is checked. The lookup first avoids registering the same
    // value twice.
    if (!xmlGetID(doc, x(idUtf8.constData()))) xmlAddID(nullptr, doc, x(idUtf8.constData()), atributoId);

    const QByteArray der = QByteArray::fromBase64(texto(procura(assinatura, "X509Certificate")).toLatin1());
    // d2i_X509 advances the pointer it is given, so it gets a copy and der keeps its start.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *certificado = der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, long(der.size()));
    if (!certificado) return 290;
    int cStat = 0;
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    // No extra certificates are passed in, so the chain has to be completed from the authority's
    // store alone.
    X509_STORE_CTX_init(ctx, cadeia, certificado, nullptr);
    if (X509_verify_cert(ctx) != 1) {
        const int erro = X509_STORE_CTX_get_error(ctx);
        // Date errors have a code of their own, 291; other chain failures, such as an unknown
        // issuer, give 293.
        cStat = erro == X509_V_ERR_CERT_HAS_EXPIRED || erro == X509_V_ERR_CERT_NOT_YET_VALID ? 291 : 293;
    }
    X509_STORE_CTX_free(ctx);
    if (cStat == 0 && !TAssinaturaXml::confere(doc, assinatura, certificado)) cStat = 297;
    // Filled even when a check above failed, but not on the early returns, so the caller should
    // read it only when the result is 0.
    if (cnpjCertificado) *cnpjCertificado = TCertificadoA1::cnpjDe(certificado);
    X509_free(certificado);
    return cStat;
}

// ---- NFeAutorizacao4: the synchronous lot of one note

QByteArray TAutoridadeNFe::Privado::autorizacao(xmlDoc *doc, const TResposta *forcada)
{
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    xmlNodePtr nfe = filho(raiz, "NFe");
    xmlNodePtr inf = filho(nfe, "infNFe");
    xmlNodePtr ide = filho(inf, "ide");
    // The Id is the key preceded by the three letters "NFe", which mid(3) drops.
    const QString chave = atributo(inf, "Id").mid(3);
    // A forced answer skips the schema, so the request may lack any field. The defaults here and
    // for cUF keep the answer complete even then.
    const QString tpAmb =
        texto(filho(ide, "tpAmb")).isEmpty() ? QStringLiteral("2") : texto(filho(ide, "tpAmb"));
    int cUF = texto(filho(ide, "cUF")).toInt();
    if (cUF <= 0) cUF = 35;
    // Read once, so the lot and the note's protocol carry the same time.
    const QString recebido = agoraTexto();

    // Builds the lot's answer around an optional protocol; without one it is a rejection of the
    // whole request.
    const auto lote = [&](int cStat, const QString &xMotivo, const QByteArray &protNFe = QByteArray()) {
        return QByteArray("<retEnviNFe xmlns=\"") + kNFe + "\" versao=\"4.00\">" + tag("tpAmb", tpAmb) +
               tag("verAplic", QLatin1String(kVerAplic)) + tag("cStat", cStat) +
               tag("xMotivo", motivo(xMotivo)) + tag("cUF", cUF) + tag("dhRecbto", recebido) + protNFe +
               "</retEnviNFe>";
    };

    int cStat = 0;
    QString xMotivo;
    if (forcada) {
        cStat = forcada->cStat;
        xMotivo = motivoDe(cStat, forcada->xMotivo);
        if (eDoLote(cStat)) return lote(cStat, xMotivo);
    } else {
        try {
            TEsquemasNFe::valida(doc, TEsquemasNFe::esEnviNFe);
        } catch (const EAValidacException &e) {
            return lote(225, motivoPadrao(225) + QStringLiteral(" [") + detalheEsquema(e) + u']');
        }
        int notas = 0;
        for (xmlNodePtr n = raiz->children; n; n = n->next)
            notas += nomeE(n, "NFe");
        if (notas > 1 && texto(filho(raiz, "indSinc")) == QLatin1String("1"))
            return lote(452, motivoPadrao(452));
    }

    xmlNodePtr emitente = filho(inf, "emit");
    const QString cnpj = texto(filho(emitente, "CNPJ"));
    const int modelo = texto(filho(ide, "mod")).toInt();
    const int serie = texto(filho(ide, "serie")).toInt();
    const int numero = texto(filho(ide, "nNF")).toInt();
    if (!forcada) {
        QString cnpjCertificado;
        // From here each check runs only while cStat is still 0, so the order of the lines is the
        // order of precedence between rejections.
        cStat = confereAssinatura(doc, "infNFe", &cnpjCertificado);
        if (cStat == 0 && !TValidNfBase::ChaveValida(chave)) cStat = 236;
        if (cStat == 0) {
            const QDateTime dhEmi = QDateTime::fromString(texto(filho(ide, "dhEmi")), Qt::ISODate);
            const QString cpfCnpj = cnpj.isEmpty() ? texto(filho(emitente, "CPF")) : cnpj;
            // Rebuilds the 44 digits from the note's fields: 2 of state, 4 of year and month, 14
            // of CNPJ or CPF, 2 of model, 3 of series, 9 of number, 1 of tpEmis, 8 of cNF and the
            // check digit. Series 1 and number 123 become 001 and 000000123. The month is taken in
            // the offset written in dhEmi: 31 May 23:30-03:00 gives 05, though it is already June
            // in UTC.
            const QString campos =
                QStringLiteral("%1").arg(cUF, 2, 10, QChar(u'0')) + dhEmi.toString(QStringLiteral("yyMM")) +
                cpfCnpj.rightJustified(14, u'0') + QStringLiteral("%1").arg(modelo, 2, 10, QChar(u'0')) +
                QStringLiteral("%1").arg(serie, 3, 10, QChar(u'0')) +
                QStringLiteral("%1").arg(numero, 9, 10, QChar(u'0')) + texto(filho(ide, "tpEmis")) +
                texto(filho(ide, "cNF")).rightJustified(8, u'0') + texto(filho(ide, "cDV"));
            if (campos != chave) cStat = 502;
        }
        // Compares the first eight digits, the part that the branches of one company share, so a
        // branch may sign with the head office's certificate. An emitter identified by CPF skips
        // this check.
        if (cStat == 0 && !cnpj.isEmpty() && cnpj.left(8) != cnpjCertificado.left(8)) cStat = 213;
        if (cStat == 0 && modelo == 65) {
            const QString qr = texto(filho(filho(nfe, "infNFeSupl"), "qrCode"));
            const qsizetype p = qr.indexOf(QLatin1String("?p="));
            // When "?p=" is missing p is -1 and this split is meaningless; the first branch below
            // discards it before any part is read.
            const QStringList partes = qr.mid(p + 3).split(u'|');
            if (qr.isEmpty() || p < 0)
                cStat = 394;
            else if (partes.value(0) != chave)
                cStat = 397;
            else if (partes.value(1) != QLatin1String("2") || (partes.size() != 5 && partes.size() != 8))
                cStat = 398;
            else if (partes.value(partes.size() - 2).toInt() != digitos(idCsc).toInt())
                cStat = 462;
            else if (partes.last().compare(
                         TNFeXml::hashQrCode(partes.mid(0, partes.size() - 1).join(u'|'), csc),
                         Qt::CaseInsensitive) != 0)
                cStat = 464;
        }
        if (cStat == 0) {
            // The map is indexed by key, so finding the same number under another key takes a walk
            // over the notes. The same key is 204; the same emitter, model, series and number with
            // a different key is 539. Both reasons quote what is already registered.
            for (const auto &[outra, nota] : notas) {
                if (outra == chave) {
                    cStat = 204;
                    xMotivo = motivoPadrao(204) + QStringLiteral(" [nProt:") + nota.nProt + u']';
                    break;
                }
                if (nota.cnpj == cnpj && nota.modelo == modelo && nota.serie == serie &&
                    nota.numero == numero) {
                    cStat = 539;
                    xMotivo = motivoPadrao(539) + QStringLiteral(" [chNFe:") + outra + u']';
                    break;
                }
            }
        }
        if (cStat == 0)
            for (const TFaixaInutilizada &f : inutilizadas)
                if (f.cnpj == cnpj && f.modelo == modelo && f.serie == serie && numero >= f.inicial &&
                    numero <= f.final)
                    cStat = 206;
        if (cStat == 0) cStat = 100;
        // Keeps the detailed reasons written by the duplicate checks; other results get the
        // table's text.
        if (xMotivo.isEmpty()) xMotivo = motivoPadrao(cStat);
    }

    QByteArray infProt = tag("tpAmb", tpAmb) + tag("verAplic", QLatin1String(kVerAplic)) +
                         tag("chNFe", chave) + tag("dhRecbto", recebido);
    const bool protocolada = concedeProtocolo(cStat);
    // Drawn only when granted, so a rejection doesn't use up a number.
    const QString nProt = protocolada ? novoProtocolo(cUF) : QString();
    if (protocolada) {
        infProt += tag("nProt", nProt);
        const QByteArray digVal = TAssinaturaXml::digestValue(doc);
        // A forced authorisation may concern a note without a signature; the element is then left
        // out rather than sent empty.
        if (!digVal.isEmpty()) infProt += tag("digVal", QString::fromLatin1(digVal));
    }
    infProt += tag("cStat", cStat) + tag("xMotivo", motivo(xMotivo));
    const QByteArray protNFe = "<protNFe versao=\"4.00\"><infProt>" + infProt + "</infProt></protNFe>";
    if (protocolada) {
        // Creates the entry or overwrites it. Unforced, a known key has already stopped at 204, so
        // overwriting happens when an answer is forced for a key that is already registered.
        TNotaRegistrada &n = notas[chave];
        n.chave = chave;
        n.cnpj = cnpj;
        n.modelo = modelo;
        n.serie = serie;
        n.numero = numero;
        n.dhEmi = QDateTime::fromString(texto(filho(ide, "dhEmi")), Qt::ISODate);
        // An authorisation out of time is stored as an ordinary one, because evento accepts a
        // cancellation only for a note whose state is 100.
        n.cStat = cStat == 150 ? 100 : cStat;
        n.nProt = nProt;
        n.protNFe = protNFe;
    }
    // The lot is 104 even when its note was rejected: the note's own result is the cStat inside
    // protNFe.
    return lote(104, motivoPadrao(104), protNFe);
}

// ---- NFeConsultaProtocolo4

QByteArray TAutoridadeNFe::Privado::consulta(xmlDoc *doc, const TResposta *forcada)
{
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    const QString tpAmb = texto(filho(raiz, "tpAmb"));
    const QString chave = texto(filho(raiz, "chNFe"));
    // The state is the first two digits of the key; a missing or unreadable key falls back to 35.
    int cUF = chave.left(2).toInt();
    if (cUF <= 0) cUF = 35;
    const auto it = notas.find(chave);
    const TNotaRegistrada *nota = it == notas.end() ? nullptr : &it->second;

    int cStat = 0;
    QString xMotivo;
    if (forcada) {
        cStat = forcada->cStat;
        xMotivo = forcada->xMotivo;
    } else {
        try {
            TEsquemasNFe::valida(doc, TEsquemasNFe::esConsSitNFe);
            if (!TValidNfBase::ChaveValida(chave))
                cStat = 236;
            else
                cStat = nota ? nota->cStat : 217;
        } catch (const EAValidacException &e) {
            cStat = 215;
            xMotivo = motivoPadrao(215) + QStringLiteral(" [") + detalheEsquema(e) + u']';
        }
    }
    QByteArray r = QByteArray("<retConsSitNFe xmlns=\"") + kNFe + "\" versao=\"4.00\">" +
                   tag("tpAmb", tpAmb) + tag("verAplic", QLatin1String(kVerAplic)) + tag("cStat", cStat) +
                   tag("xMotivo", motivoDe(cStat, xMotivo)) + tag("cUF", cUF) +
                   tag("dhRecbto", agoraTexto()) + tag("chNFe", chave);
    // A cancelled note returns its authorisation protocol and then the cancellation. A forced code
    // for a key that isn't registered has nothing to attach and goes out alone.
    if (nota && (cStat == 100 || cStat == 101 || cStat == 110 || cStat == 150)) r += nota->protNFe;
    if (nota && cStat == 101) r += nota->procEvento;
    return r + "</retConsSitNFe>";
}

// ---- NFeStatusServico4

QByteArray TAutoridadeNFe::Privado::status(xmlDoc *doc, const TResposta *forcada)
{
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    int cStat = 107;
    QString xMotivo;
    if (forcada) {
        cStat = forcada->cStat;
        xMotivo = forcada->xMotivo;
    } else {
        try {
            TEsquemasNFe::valida(doc, TEsquemasNFe::esConsStatServ);
        } catch (const EAValidacException &e) {
            cStat = 215;
            xMotivo = motivoPadrao(215) + QStringLiteral(" [") + detalheEsquema(e) + u']';
        }
    }
    int cUF = texto(filho(raiz, "cUF")).toInt();
    if (cUF <= 0) cUF = 35;
    QByteArray r = QByteArray("<retConsStatServ xmlns=\"") + kNFe + "\" versao=\"4.00\">" +
                   tag("tpAmb", texto(filho(raiz, "tpAmb"))) + tag("verAplic", QLatin1String(kVerAplic)) +
                   tag("cStat", cStat) + tag("xMotivo", motivoDe(cStat, xMotivo)) + tag("cUF", cUF) +
                   tag("dhRecbto", agoraTexto());
    // The average time accompanies the answer only while the service is in operation.
    if (cStat == 107) r += tag("tMed", 1);
    return r + "</retConsStatServ>";
}

// ---- NFeRecepcaoEvento4: the cancellation

QByteArray TAutoridadeNFe::Privado::evento(xmlDoc *doc, const TResposta *forcada)
{
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    xmlNodePtr evento = filho(raiz, "evento");
    xmlNodePtr inf = filho(evento, "infEvento");
    const QString tpAmb =
        texto(filho(inf, "tpAmb")).isEmpty() ? QStringLiteral("2") : texto(filho(inf, "tpAmb"));
    const QString cOrgao =
        texto(filho(inf, "cOrgao")).isEmpty() ? QStringLiteral("35") : texto(filho(inf, "cOrgao"));
    const QString chave = texto(filho(inf, "chNFe"));
    const QString tpEvento = texto(filho(inf, "tpEvento"));
    const QString nSeq = texto(filho(inf, "nSeqEvento"));
    const auto lote = [&](int cStat, const QString &xMotivo, const QByteArray &retEvento = QByteArray()) {
        // The lot's number is echoed with its digits alone, or as 0 when none are left, as may
        // happen with a forced answer to an incomplete request.
        QString idLote = digitos(texto(filho(raiz, "idLote")));
        if (idLote.isEmpty()) idLote = QStringLiteral("0");
        return QByteArray("<retEnvEvento xmlns=\"") + kNFe + "\" versao=\"1.00\">" + tag("idLote", idLote) +
               tag("tpAmb", tpAmb) + tag("verAplic", QLatin1String(kVerAplic)) + tag("cOrgao", cOrgao) +
               tag("cStat", cStat) + tag("xMotivo", motivo(xMotivo)) + retEvento + "</retEnvEvento>";
    };

    int cStat = 0;
    QString xMotivo;
    TNotaRegistrada *nota = nullptr;
    // Points into the map, so the change of state further down is made to the stored note itself.
    // Null when the key is unknown.
    if (auto it = notas.find(chave); it != notas.end()) nota = &it->second;
    if (forcada) {
        cStat = forcada->cStat;
        xMotivo = motivoDe(cStat, forcada->xMotivo);
        if (eDoLote(cStat)) return lote(cStat, xMotivo);
    } else {
        try {
            TEsquemasNFe::valida(doc, TEsquemasNFe::esEnvEventoCancNFe);
        } catch (const EAValidacException &e) {
            return lote(215, motivoPadrao(215) + QStringLiteral(" [") + detalheEsquema(e) + u']');
        }
        xmlNodePtr det = filho(inf, "detEvento");
        cStat = confereAssinatura(doc, "infEvento", nullptr);
        if (cStat == 0 && !TValidNfBase::ChaveValida(chave)) cStat = 236;
        // This must stay ahead of the lines that read nota: they run only while cStat is 0, which
        // after this line means the note exists.
        if (cStat == 0 && !nota) cStat = 494;
        // Tested before the next line, which would otherwise answer 205 for a note already
        // cancelled, since 101 is not 100 either.
        if (cStat == 0 && nota->cStat == 101) cStat = 573;
        if (cStat == 0 && nota->cStat != 100) cStat = 205;
        if (cStat == 0 && texto(filho(det, "nProt")) != nota->nProt) cStat = 222;
        if (cStat == 0 && texto(filho(inf, "CNPJ")).left(8) != nota->cnpj.left(8)) cStat = 574;
        if (cStat == 0) {
            const QDateTime dhEvento = QDateTime::fromString(texto(filho(inf, "dhEvento")), Qt::ISODate);
            // Allows the sender's clock to run five minutes ahead: at 12:00:00 an event dated
            // 12:05:00 passes and one of 12:05:01 is 578. Instants are compared, so differing
            // offsets don't matter.
            if (dhEvento > QDateTime::currentDateTimeUtc().addSecs(5 * 60))
                cStat = 578;
            else if (dhEvento < nota->dhEmi)
                cStat = 579;
        }
        if (cStat == 0) cStat = 135;
        xMotivo = motivoPadrao(cStat);
    }

    const bool registrado = cStat == 135 || cStat == 136 || cStat == 155;
    int cUF = chave.left(2).toInt();
    // When the key doesn't begin with a usable state, the protocol number uses the event's cOrgao.
    if (cUF <= 0) cUF = cOrgao.toInt();
    QByteArray info = tag("tpAmb", tpAmb) + tag("verAplic", QLatin1String(kVerAplic)) +
                      tag("cOrgao", cOrgao) + tag("cStat", cStat) + tag("xMotivo", motivo(xMotivo)) +
                      tag("chNFe", chave) + tag("tpEvento", tpEvento);
    if (registrado) info += tag("xEvento", QStringLiteral("Cancelamento registrado"));
    info += tag("nSeqEvento", nSeq) + tag("dhRegEvento", agoraTexto());
    if (registrado) info += tag("nProt", novoProtocolo(cUF));
    const QByteArray retEvento = "<retEvento versao=\"1.00\"><infEvento>" + info + "</infEvento></retEvento>";
    // A forced 135, 136 or 155 cancels a registered note just as a checked event does, so later
    // queries agree with the answer given. For an unknown key the answer goes out and nothing is
    // stored.
    if (registrado && nota) {
        nota->cStat = 101;
        // Joins the event as it was received with the answer to it, the pair that consulta later
        // returns for this note.
        nota->procEvento = QByteArray("<procEventoNFe xmlns=\"") + kNFe + "\" versao=\"1.00\">" +
                           despeja(doc, evento) + retEvento + "</procEventoNFe>";
    }
    return lote(128, motivoPadrao(128), retEvento);
}

// ---- NFeInutilizacao4

QByteArray TAutoridadeNFe::Privado::inutilizacao(xmlDoc *doc, const TResposta *forcada)
{
    xmlNodePtr inf = filho(xmlDocGetRootElement(doc), "infInut");
    const QString cnpj = texto(filho(inf, "CNPJ"));
    const int modelo = texto(filho(inf, "mod")).toInt();
    const int serie = texto(filho(inf, "serie")).toInt();
    const int inicial = texto(filho(inf, "nNFIni")).toInt();
    const int final = texto(filho(inf, "nNFFin")).toInt();
    int cUF = texto(filho(inf, "cUF")).toInt();
    if (cUF <= 0) cUF = 35;

    int cStat = 0;
    QString xMotivo;
    // Turned off when the schema fails: the range's fields can't be relied on then, so the answer
    // leaves them out.
    bool esquemaValido = true;
    if (forcada) {
        cStat = forcada->cStat;
        xMotivo = forcada->xMotivo;
    } else {
        try {
            TEsquemasNFe::valida(doc, TEsquemasNFe::esInutNFe);
        } catch (const EAValidacException &e) {
            cStat = 215;
            xMotivo = motivoPadrao(215) + QStringLiteral(" [") + detalheEsquema(e) + u']';
            esquemaValido = false;
        }
        if (cStat == 0) cStat = confereAssinatura(doc, "infInut", nullptr);
        if (cStat == 0)
            for (const TFaixaInutilizada &f : inutilizadas)
                if (f.cnpj == cnpj && f.modelo == modelo && f.serie == serie && inicial <= f.final &&
                    final >= f.inicial)
                    cStat = 256;
        if (cStat == 0)
            for (const auto &[chave, nota] : notas)
                if (nota.cnpj == cnpj && nota.modelo == modelo && nota.serie == serie &&
                    nota.numero >= inicial && nota.numero <= final)
                    cStat = 241;
        if (cStat == 0) cStat = 102;
    }
    QByteArray info = tag("tpAmb", texto(filho(inf, "tpAmb"))) + tag("verAplic", QLatin1String(kVerAplic)) +
                      tag("cStat", cStat) + tag("xMotivo", motivoDe(cStat, xMotivo)) + tag("cUF", cUF);
    if (esquemaValido)
        info += tag("ano", texto(filho(inf, "ano"))) + tag("CNPJ", cnpj) + tag("mod", modelo) +
                tag("serie", serie) + tag("nNFIni", inicial) + tag("nNFFin", final);
    info += tag("dhRecbto", agoraTexto());
    // A forced 102 also records the range, without the overlap checks, and later notes with those
    // numbers then get 206.
    if (cStat == 102) {
        info += tag("nProt", novoProtocolo(cUF));
        inutilizadas.append({cnpj, modelo, serie, inicial, final});
    }
    return QByteArray("<retInutNFe xmlns=\"") + kNFe + "\" versao=\"4.00\"><infInut>" + info +
           "</infInut></retInutNFe>";
}
