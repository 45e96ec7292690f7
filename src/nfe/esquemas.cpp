/*
 * Validates NF-e XML against the XSD files of a configurable folder and turns the errors into one
 * readable message. The text overload parses and hands over to the document overload, which
 * compiles the schema on first use, keeps it in a cache for later calls and throws
 * EAValidacException when the document does not conform. One mutex guards both the folder setting
 * and the cache and is held during each validation, so checks from several threads run one after
 * another.
 */
#include "esquemas.h"

#include "validacao.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Errors after these many are only counted: a note with a wrong group repeats the same error per item.
constexpr int kErrosListados = 5;

std::mutex &trava()
{
    static std::mutex m;
    return m;
}

QString &pastaAtual()
{
    static QString p;
    return p;
}

// The cache owns each schema through this type and no entry is removed while the program runs, so
// the raw pointer compila returns stays valid for later calls.
struct Esquema
{
    xmlSchemaPtr schema = nullptr;
    ~Esquema()
    {
        if (schema) xmlSchemaFree(schema);
    }
};

// Keyed by the full path of the file, so that another folder gets its own compiled schemas.
std::map<QString, std::unique_ptr<Esquema>> &cache()
{
    static std::map<QString, std::unique_ptr<Esquema>> c;
    return c;
}

// Filled by coletaErro through libxml2's untyped user pointer, both when compiling and when
// validating. The total also counts the errors that linhas leaves out.
struct Erros
{
    QStringList linhas;
    int total = 0;
};

// "/NFe/infNFe/det[3]/prod/NCM": element names with the position among siblings of the same name, when
// there are several.
QString caminhoDe(xmlNodePtr no)
{
    QString caminho;
    // Climbs from the element to the root, prepending a step each time; the document node is not
    // an element and ends the loop. The third of four det gives "det[3]", a single prod just
    // "prod".
    for (; no && no->type == XML_ELEMENT_NODE; no = no->parent) {
        int posicao = 0, total = 0;
        for (xmlNodePtr irmao = no->parent ? no->parent->children : nullptr; irmao; irmao = irmao->next) {
            if (irmao->type != XML_ELEMENT_NODE || !xmlStrEqual(irmao->name, no->name)) continue;
            ++total;
            if (irmao == no) posicao = total;
        }
        QString parte = QString::fromUtf8(reinterpret_cast<const char *>(no->name));
        if (total > 1) parte += QStringLiteral("[%1]").arg(posicao);
        caminho.prepend(u'/' + parte);
    }
    return caminho;
}

void coletaErro(void *dados, xmlErrorPtr erro)
{
    auto *erros = static_cast<Erros *>(dados);
    // Counted before the limit is tested: with 8 errors, 5 are listed and valida adds "(e mais 3
    // erro(s))".
    ++erros->total;
    if (erros->linhas.size() >= kErrosListados || !erro || !erro->message) return;
    QString onde;
    // A document built in memory has no lines: the path of the element tells where the error is.
    if (erro->node && static_cast<xmlNodePtr>(erro->node)->type == XML_ELEMENT_NODE) {
        onde = caminhoDe(static_cast<xmlNodePtr>(erro->node));
    } else if (erro->line > 0) {
        onde = QStringLiteral("linha %1").arg(erro->line);
    }
    const QString texto = QString::fromUtf8(erro->message).trimmed();
    erros->linhas << (onde.isEmpty() ? texto : onde + QStringLiteral(": ") + texto);
}

// The caller must hold trava(), as the cache is read and changed here. A schema that fails to
// compile is not cached, so the next call reads the file again.
xmlSchemaPtr compila(const QString &caminho)
{
    auto &c = cache();
    if (auto it = c.find(caminho); it != c.end()) return it->second->schema;
    if (!QFileInfo(caminho).isFile())
        throw EAValidacException(QStringLiteral("Esquema da NF-e não encontrado: \"") + caminho +
                                 QStringLiteral("\". Verifique a pasta dos schemas na configuração fiscal"));
    Erros erros;
    const QByteArray nome = QFile::encodeName(caminho);
    xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(nome.constData());
    xmlSchemaSetParserStructuredErrors(ctx, coletaErro, &erros);
    xmlSchemaPtr schema = xmlSchemaParse(ctx);
    xmlSchemaFreeParserCtxt(ctx);
    if (!schema)
        throw EAValidacException(QStringLiteral("Não foi possível ler o esquema \"") + caminho +
                                 QStringLiteral("\":\n") + erros.linhas.join(u'\n'));
    auto e = std::make_unique<Esquema>();
    e->schema = schema;
    c.emplace(caminho, std::move(e));
    return schema;
}

} // namespace

QString TEsquemasNFe::arquivo(TEsquema esquema)
{
    switch (esquema) {
    case esNFe:
        return QStringLiteral("nfe_v4.00.xsd");
    case esEnviNFe:
        return QStringLiteral("enviNFe_v4.00.xsd");
    case esProcNFe:
        return QStringLiteral("procNFe_v4.00.xsd");
    case esConsSitNFe:
        return QStringLiteral("consSitNFe_v4.00.xsd");
    case esConsStatServ:
        return QStringLiteral("consStatServ_v4.00.xsd");
    case esEnvEventoCancNFe:
        return QStringLiteral("envEventoCancNFe_v1.00.xsd");
    case esProcEventoCancNFe:
        return QStringLiteral("procEventoCancNFe_v1.00.xsd");
    case esInutNFe:
        return QStringLiteral("inutNFe_v4.00.xsd");
    case esProcInutNFe:
        return QStringLiteral("procInutNFe_v4.00.xsd");
    }
    return QString();
}

QString TEsquemasNFe::pasta()
{
    std::lock_guard lock(trava());
    if (pastaAtual().isEmpty()) return QCoreApplication::applicationDirPath() + QStringLiteral("/schemas/");
    return pastaAtual();
}

void TEsquemasNFe::setPasta(const QString &pasta)
{
    std::lock_guard lock(trava());
    const QString p = pasta.trimmed();
    // The trailing slash lets valida join folder and file name directly: "/x" becomes "/x/". An
    // empty text stays empty, which makes pasta fall back to the schemas folder beside the
    // executable.
    pastaAtual() = p.isEmpty() || p.endsWith(u'/') ? p : p + u'/';
}

void TEsquemasNFe::valida(const QByteArray &xml, TEsquema esquema)
{
    xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "nota.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        // The NOERROR option only stops the parser from printing; the last error is still recorded
        // and gives the message its reason.
        const xmlError *e = xmlGetLastError();
        throw EAValidacException(QStringLiteral("XML mal formado: ") +
                                 (e && e->message ? QString::fromUtf8(e->message).trimmed() : QString()));
    }
    try {
        valida(doc, esquema);
    } catch (...) {
        xmlFreeDoc(doc);
        throw;
    }
    xmlFreeDoc(doc);
}

void TEsquemasNFe::valida(xmlDoc *doc, TEsquema esquema)
{
    // Resolved before the lock below is taken: pasta locks the same mutex, which is not recursive,
    // so calling it with the lock held would deadlock.
    const QString caminho = pasta() + arquivo(esquema);
    Erros erros;
    int resultado = 0;
    {
        // A compiled schema may be shared by several checks; its validation contexts may not.
        std::lock_guard lock(trava());
        xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(compila(caminho));
        xmlSchemaSetValidStructuredErrors(ctx, coletaErro, &erros);
        resultado = xmlSchemaValidateDoc(ctx, doc);
        xmlSchemaFreeValidCtxt(ctx);
    }
    // Zero means valid; a positive value is a validation error and a negative one an internal
    // failure, and both end in the exception.
    if (resultado == 0) return;
    QString msg = QStringLiteral("O XML não segue o esquema ") + arquivo(esquema) + QStringLiteral(":\n") +
                  erros.linhas.join(u'\n');
    if (erros.total > erros.linhas.size())
        msg += QStringLiteral("\n(e mais %1 erro(s))").arg(erros.total - erros.linhas.size());
    throw EAValidacException(msg);
}
