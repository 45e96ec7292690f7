/*
 * Turns the note model into the NF-e layout 4.00 XML, signs it and checks it against the schema.
 * TNFeXml::gera builds an unsigned libxml2 tree through Gerador, with the free functions endereco,
 * icms and item writing the nested groups in the order the schema demands. TNFeDocumento owns that
 * tree and is taken through assina, valida and xml in that order, which geraAssinada does in one
 * call. A consumer note also gets infNFeSupl, with its QR code and consultation address, during
 * assina. Data that the builder can not turn into a note raises EAValidacException.
 */
#include "nfexml.h"

#include "assinatura.h"
#include "certificado.h"
#include "esquemas.h"
#include "formatfloat.h"
#include "validacao.h"
#include "validnfbase.h"
#include "webservice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <libxml/tree.h>

#include <map>
#include <mutex>

namespace {

const char *const kNamespace = "http://www.portalfiscal.inf.br/nfe";
const QString kDestHomologacao = QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");

// Only recasts the pointer, so the bytes must outlive the call that uses them. A temporary
// QByteArray lives to the end of its full expression, long enough for libxml2 to copy it.
const xmlChar *x(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

QString digitos(const QString &s)
{
    // Strips punctuation from stored codes: "1006.30.21" becomes "10063021". Text without digits
    // gives an empty string, which several callers take as not filled in.
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

// The schema's free text: Latin-1 printable characters only, no leading, trailing or line-breaking blanks.
// Characters beyond Latin-1 keep their base letter when they have one ("ő" is "o"); the others are dropped.
QString texto(const QString &s, int tamanho)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            // A control character becomes a blank and is not dropped, or the words on both sides
            // of a line break would join; simplified() below merges the blanks that result.
            r += u' ';
        } else if (c.unicode() <= 0xFF) {
            r += c;
        } else {
            // Only the first character of the decomposition is kept: "…" decomposes to three
            // points and leaves one, "—" has no decomposition and disappears.
            const QString d = QString(c).normalized(QString::NormalizationForm_KD);
            if (!d.isEmpty() && d.at(0).unicode() >= 0x20 && d.at(0).unicode() <= 0xFF) r += d.at(0);
        }
    }
    r = r.simplified();
    // The cut may fall just after a word and leave a blank at the end, so it is trimmed again:
    // "CAIXA GRANDE" cut at 6 gives "CAIXA".
    if (r.size() > tamanho) r = r.left(tamanho).trimmed();
    return r;
}

// Numbers as the schema writes them: a point, exactly that many places, rounded as everything the program
// shows is rounded.
QString dec(double valor, int casas)
{
    QString s = FormatFloatDigits(valor, casas, false);
    // A decimal comma would not pass the schema, so 12.5 with two places goes out as "12.50".
    s.replace(u',', u'.');
    return s;
}

QString zeros(qint64 valor, int largura)
{
    return QStringLiteral("%1").arg(valor, largura, 10, QChar(u'0'));
}

// Date and time with the offset from UTC ("2026-12-15T09:30:00-03:00"), the only form the schema takes.
QString dataHora(const QDateTime &momento)
{
    // The moment keeps its own offset: the note is dated where it was issued, whatever zone this machine has.
    const QDateTime &m = momento;
    // For -03:30 the offset is -210 minutes, which gives 3 and 30. The absolute value is taken
    // before the division and the remainder so that the sign appears once, written separately.
    const int offset = m.offsetFromUtc() / 60;
    const int h = qAbs(offset) / 60, min = qAbs(offset) % 60;
    return m.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') + zeros(h, 2) +
           u':' + zeros(min, 2);
}

// Builds the document with the note's namespace on every element.
class Gerador
{
public:
    // Borrows the document; the caller frees it. raiz must be called first, because it sets the
    // namespace that grupo and campo give to their elements.
    explicit Gerador(xmlDocPtr doc) : m_doc(doc) {}

    xmlNodePtr raiz(const char *nome)
    {
        xmlNodePtr r = xmlNewDocNode(m_doc, nullptr, x(nome), nullptr);
        // A null prefix makes this the default namespace, so the tags carry no prefix. The
        // declaration hangs on the root, which is why the node is created without a namespace and
        // receives it afterwards.
        m_ns = xmlNewNs(r, x(kNamespace), nullptr);
        xmlSetNs(r, m_ns);
        xmlDocSetRootElement(m_doc, r);
        return r;
    }
    xmlNodePtr grupo(xmlNodePtr pai, const char *nome) { return xmlNewChild(pai, m_ns, x(nome), nullptr); }
    // xmlNewTextChild escapes "&" and "<"; the bytes go out as UTF-8.
    xmlNodePtr campo(xmlNodePtr pai, const char *nome, const QString &valor)
    {
        return xmlNewTextChild(pai, m_ns, x(nome), x(valor.toUtf8().constData()));
    }
    void opcional(xmlNodePtr pai, const char *nome, const QString &valor)
    {
        if (!valor.isEmpty()) campo(pai, nome, valor);
    }
    void campo(xmlNodePtr pai, const char *nome, int valor) { campo(pai, nome, QString::number(valor)); }
    void valor(xmlNodePtr pai, const char *nome, double v, int casas = 2) { campo(pai, nome, dec(v, casas)); }
    // Optional amounts of the schema reject zero: they are left out.
    void valorOpcional(xmlNodePtr pai, const char *nome, double v)
    {
        // The rounded text is tested, not the number: 0.004 would be written as "0.00" and is left
        // out, 0.01 is written.
        if (dec(v, 2) != QLatin1String("0.00")) valor(pai, nome, v);
    }

private:
    xmlDocPtr m_doc;
    xmlNsPtr m_ns = nullptr;
};

void endereco(Gerador &g, xmlNodePtr pai, const char *nome, const TEndereco &e, bool emitente)
{
    xmlNodePtr n = g.grupo(pai, nome);
    g.campo(n, "xLgr", texto(e.xLgr, 60));
    g.campo(n, "nro", texto(e.nro.isEmpty() ? QStringLiteral("S/N") : e.nro, 60));
    g.opcional(n, "xCpl", texto(e.xCpl, 60));
    g.campo(n, "xBairro", texto(e.xBairro, 60));
    g.campo(n, "cMun", zeros(e.cMun, 7));
    g.campo(n, "xMun", texto(e.xMun, 60));
    g.campo(n, "UF", e.UF.trimmed().toUpper());
    // The CEP is kept as a number and loses its leading zero, which the padding restores: 1310100
    // becomes "01310100". The issuer's is written even at zero, the recipient's only when known.
    if (emitente || e.CEP > 0) g.campo(n, "CEP", zeros(e.CEP, 8));
    g.campo(n, "cPais", e.cPais > 0 ? e.cPais : 1058);
    g.campo(n, "xPais", texto(e.xPais.isEmpty() ? QStringLiteral("BRASIL") : e.xPais, 60));
    const QString fone = digitos(e.fone);
    // A phone outside 6 to 14 digits is left out and does not stop the note. "(11) 5555-0100"
    // gives 10 digits and is written.
    if (fone.size() >= 6 && fone.size() <= 14) g.campo(n, "fone", fone);
}

void icms(Gerador &g, xmlNodePtr imposto, const TICMS &i, int nItem)
{
    // Writes the one ICMS group of the item. The tax code chooses both the group's name and its
    // fields, in two switches that must agree: the first refuses unknown codes, the second adds
    // what the group requires after orig and the code. nItem serves only the error messages.
    xmlNodePtr pai = g.grupo(imposto, "ICMS");
    // The groups of CST 20 and 70 require the reduction before the base; 90 and CSOSN 900 take it after.
    enum Reducao { semReducao, reducaoAntes, reducaoDepois };
    auto bc = [&](xmlNodePtr n, Reducao reducao) {
        g.campo(n, "modBC", i.modBC);
        if (reducao == reducaoAntes) g.valor(n, "pRedBC", i.pRedBC, 4);
        g.valor(n, "vBC", i.vBC);
        if (reducao == reducaoDepois) g.valor(n, "pRedBC", i.pRedBC, 4);
        g.valor(n, "pICMS", i.pICMS, 4);
        g.valor(n, "vICMS", i.vICMS);
    };
    auto st = [&](xmlNodePtr n) {
        g.campo(n, "modBCST", i.modBCST);
        // Margin and reduction are optional among the substitution fields and are left out at
        // zero; the base, rate and amount are written even at zero.
        if (i.pMVAST > 0) g.valor(n, "pMVAST", i.pMVAST, 4);
        if (i.pRedBCST > 0) g.valor(n, "pRedBCST", i.pRedBCST, 4);
        g.valor(n, "vBCST", i.vBCST);
        g.valor(n, "pICMSST", i.pICMSST, 4);
        g.valor(n, "vICMSST", i.vICMSST);
    };
    // CST wins when both codes are set; CSOSN is looked at only without it.
    if (i.CST) {
        const int cst = *i.CST;
        const char *nome = nullptr;
        switch (cst) {
        case 0:
            nome = "ICMS00";
            break;
        case 10:
            nome = "ICMS10";
            break;
        case 20:
            nome = "ICMS20";
            break;
        case 30:
            nome = "ICMS30";
            break;
        case 40:
        case 41:
        case 50:
            nome = "ICMS40";
            break;
        case 51:
            nome = "ICMS51";
            break;
        case 60:
            nome = "ICMS60";
            break;
        case 70:
            nome = "ICMS70";
            break;
        case 90:
            nome = "ICMS90";
            break;
        default:
            throw EAValidacException(QStringLiteral("Item %1: CST de ICMS %2 não existe no leiaute da NF-e")
                                         .arg(nItem)
                                         .arg(zeros(cst, 2)));
        }
        xmlNodePtr n = g.grupo(pai, nome);
        g.campo(n, "orig", i.orig);
        g.campo(n, "CST", zeros(cst, 2));
        switch (cst) {
        case 0:
            bc(n, semReducao);
            break;
        // CST 10 gives modBC, vBC, pICMS and vICMS first, then the fields from modBCST on;
        // swapping the two calls would break the schema's order.
        case 10:
            bc(n, semReducao);
            st(n);
            break;
        case 20:
            bc(n, reducaoAntes);
            break;
        case 30:
            st(n);
            break;
        case 70:
            bc(n, reducaoAntes);
            st(n);
            break;
        case 90:
            // Here the reduction is optional, so pRedBC appears only when positive, after vBC.
            bc(n, i.pRedBC > 0 ? reducaoDepois : semReducao);
            st(n);
            break;
        default:
            break; // 40, 41, 50, 51, 60: the rest of their groups is optional
        }
        return;
    }
    if (!i.CSOSN)
        throw EAValidacException(
            QStringLiteral(
                "Item %1: sem CST nem CSOSN de ICMS válido; corrija a situação tributária do produto")
                .arg(nItem));
    const int csosn = *i.CSOSN;
    const char *nome = nullptr;
    // Some codes share a group: 103, 300 and 400 go under ICMSSN102, 203 under ICMSSN202. The
    // CSOSN tag inside keeps the code as given.
    switch (csosn) {
    case 101:
        nome = "ICMSSN101";
        break;
    case 102:
    case 103:
    case 300:
    case 400:
        nome = "ICMSSN102";
        break;
    case 201:
        nome = "ICMSSN201";
        break;
    case 202:
    case 203:
        nome = "ICMSSN202";
        break;
    case 500:
        nome = "ICMSSN500";
        break;
    case 900:
        nome = "ICMSSN900";
        break;
    default:
        throw EAValidacException(
            QStringLiteral("Item %1: CSOSN %2 não existe no leiaute da NF-e").arg(nItem).arg(csosn));
    }
    xmlNodePtr n = g.grupo(pai, nome);
    g.campo(n, "orig", i.orig);
    g.campo(n, "CSOSN", QString::number(csosn));
    // The Simples Nacional credit is not kept by the note model: a company that transfers it fills it in
    // the item editor of its own system; the group requires the fields, at zero here.
    auto credito = [&] {
        g.valor(n, "pCredSN", 0, 2);
        g.valor(n, "vCredICMSSN", 0);
    };
    switch (csosn) {
    case 101:
        credito();
        break;
    case 201:
        st(n);
        credito();
        break;
    case 202:
    case 203:
        st(n);
        break;
    case 900:
        bc(n, i.pRedBC > 0 ? reducaoDepois : semReducao);
        st(n);
        break;
    default:
        break;
    }
}

void item(Gerador &g, xmlNodePtr infNFe, const TItem &it, int nItem)
{
    xmlNodePtr det = g.grupo(infNFe, "det");
    xmlNewProp(det, x("nItem"), x(QByteArray::number(nItem).constData()));
    xmlNodePtr prod = g.grupo(det, "prod");
    g.campo(prod, "cProd", texto(it.cProd, 60));
    g.campo(prod, "cEAN", it.cEAN.trimmed().isEmpty() ? QStringLiteral("SEM GTIN") : it.cEAN.trimmed());
    g.campo(prod, "xProd", texto(it.xProd, 120));
    g.campo(prod, "NCM", digitos(it.NCM));
    const QString cest = digitos(it.CEST);
    // indEscala belongs to the CEST and is written only behind it; alone it is ignored.
    if (!cest.isEmpty()) {
        g.campo(prod, "CEST", cest);
        if (it.indEscala) g.campo(prod, "indEscala", QString(*it.indEscala));
    }
    g.campo(prod, "CFOP", digitos(it.CFOP));
    QString unidade = texto(it.uCom, 6);
    // The commercial unit falls back to UNID, and the taxable unit to the commercial one: "KG"
    // without a taxable unit gives "KG" in both tags.
    if (unidade.isEmpty()) unidade = QStringLiteral("UNID");
    const QString unidadeTrib = texto(it.uTrib, 6);
    g.campo(prod, "uCom", unidade);
    g.valor(prod, "qCom", it.qCom, 4);
    // Unit prices need ten places: a third of a real goes out as 0.3333333333; rounded to 0.33 it
    // would not multiply back to vProd.
    g.valor(prod, "vUnCom", it.vUnCom, 10);
    g.valor(prod, "vProd", it.vProd);
    g.campo(prod, "cEANTrib",
            it.cEANTrib.trimmed().isEmpty() ? QStringLiteral("SEM GTIN") : it.cEANTrib.trimmed());
    g.campo(prod, "uTrib", unidadeTrib.isEmpty() ? unidade : unidadeTrib);
    g.valor(prod, "qTrib", it.qTrib, 4);
    g.valor(prod, "vUnTrib", it.vUnTrib, 10);
    g.valorOpcional(prod, "vFrete", it.vFrete);
    g.valorOpcional(prod, "vSeg", it.vSeg);
    g.valorOpcional(prod, "vDesc", it.vDesc);
    g.valorOpcional(prod, "vOutro", it.vOutro);
    g.campo(prod, "indTot", it.indTot);

    xmlNodePtr imposto = g.grupo(det, "imposto");
    g.valor(imposto, "vTotTrib", it.imposto.vTotTrib);
    icms(g, imposto, it.imposto.ICMS, nItem);
    g.opcional(det, "infAdProd", texto(it.infAdProd, 500));
}

} // namespace

QString TNFeXml::chave(const TNFe &nota)
{
    const TIde &ide = nota.Ide;
    // The date is the calendar day in the moment's own offset: 23:30 on the 31st at -03:00 counts
    // as the 31st though UTC is already a day ahead. The key is made from the note's data, not
    // from nota.chave, so gera can compare the two.
    return TValidNfBase::MontaChave(ide.cUF, ide.dhEmi.date(), digitos(nota.Emit.CNPJ), ide.mod, ide.serie,
                                    ide.nNF, int(ide.tpEmis), ide.cNF);
}

xmlDoc *TNFeXml::gera(const TNFe &nota)
{
    // The caller owns the returned tree and frees it with xmlFreeDoc. These checks run before the
    // tree exists and need no cleanup.
    const TIde &ide = nota.Ide;
    if (!ide.dhEmi.isValid()) throw EAValidacException(QStringLiteral("Nota sem data e hora de emissão"));
    if (nota.Det.empty()) throw EAValidacException(QStringLiteral("Nota sem itens"));
    const QString chaveNota = chave(nota);
    // A stored key must match the data it was made from; after a change of series or number the
    // note would otherwise go out under a different key than the one recorded.
    if (!nota.chave.isEmpty() && nota.chave != chaveNota)
        throw EAValidacException(QStringLiteral("A chave de acesso gravada (") + nota.chave +
                                 QStringLiteral(") não confere com os dados da nota (") + chaveNota + u')');
    const bool consumidor = ide.mod == int(TModeloDF::moNFCe);
    const bool homologacao = ide.tpAmb == TAmbiente::taHomologacao;

    xmlDocPtr doc = xmlNewDoc(x("1.0"));
    try {
        Gerador g(doc);
        xmlNodePtr nfe = g.raiz("NFe");
        xmlNodePtr inf = g.grupo(nfe, "infNFe");
        xmlNewProp(inf, x("versao"), x("4.00"));
        // An XML identifier can not begin with a digit, hence the letters before the key.
        xmlAttrPtr id = xmlNewProp(inf, x("Id"), x(("NFe" + chaveNota).toLatin1().constData()));
        // Without a DTD libxml2 does not know that Id is an identifier; registering it lets a
        // lookup by this value find infNFe.
        xmlAddID(nullptr, doc, id->children->content, id);

        xmlNodePtr n = g.grupo(inf, "ide");
        g.campo(n, "cUF", ide.cUF);
        g.campo(n, "cNF", zeros(ide.cNF, 8));
        g.campo(n, "natOp", texto(ide.natOp, 60));
        g.campo(n, "mod", ide.mod);
        g.campo(n, "serie", ide.serie);
        g.campo(n, "nNF", ide.nNF);
        g.campo(n, "dhEmi", dataHora(ide.dhEmi));
        // The consumer note has no exit moment: the authority refuses it there.
        if (!consumidor && ide.dhSaiEnt.isValid()) g.campo(n, "dhSaiEnt", dataHora(ide.dhSaiEnt));
        g.campo(n, "tpNF", ide.tpNF);
        g.campo(n, "idDest", ide.idDest);
        g.campo(n, "cMunFG", zeros(ide.cMunFG, 7));
        g.campo(n, "tpImp", ide.tpImp);
        g.campo(n, "tpEmis", int(ide.tpEmis));
        // Taken from the computed key, not from ide.cDV, so the digit and the key can not
        // disagree.
        g.campo(n, "cDV", chaveNota.right(1));
        g.campo(n, "tpAmb", int(ide.tpAmb));
        g.campo(n, "finNFe", ide.finNFe);
        g.campo(n, "indFinal", ide.indFinal);
        g.campo(n, "indPres", ide.indPres);
        // Sales not made at the counter must say whether a marketplace took part; this program sells
        // on its own site only.
        if (ide.indPres == 2 || ide.indPres == 3 || ide.indPres == 4 || ide.indPres == 9)
            g.campo(n, "indIntermed", 0);
        g.campo(n, "procEmi", ide.procEmi);
        QString verProc = texto(ide.verProc, 20);
        if (verProc.isEmpty()) {
            const QString versao = QCoreApplication::applicationVersion();
            verProc = QStringLiteral("Vorn Brelvin ") + (versao.isEmpty() ? QStringLiteral("1.0") : versao);
            // The fixed text takes 13 of the 20 characters, so a version of eight such as
            // "12.10.25" loses its last one.
            verProc = texto(verProc, 20);
        }
        g.campo(n, "verProc", verProc);
        if (ide.tpEmis != TFormaEmissao::teNormal) {
            const QString just = texto(ide.xJust, 256);
            // The length is measured after texto has merged the blanks, so padding does not help
            // to reach 15. The exception passes through the catch below, which frees the tree.
            if (!ide.dhCont.isValid() || just.size() < 15)
                throw EAValidacException(
                    QStringLiteral("Nota em contingência sem o momento de entrada em "
                                   "contingência ou sem justificativa de 15 caracteres"));
            g.campo(n, "dhCont", dataHora(ide.dhCont));
            g.campo(n, "xJust", just);
        }

        const TEmit &e = nota.Emit;
        n = g.grupo(inf, "emit");
        g.campo(n, "CNPJ", digitos(e.CNPJ));
        g.campo(n, "xNome", texto(e.xNome, 60));
        g.opcional(n, "xFant", texto(e.xFant, 60));
        endereco(g, n, "enderEmit", e.enderEmit, true);
        const QString ie = digitos(e.IE);
        // digitos also empties a stored word such as "ISENTO", so it takes the same fallback as a
        // blank field.
        g.campo(n, "IE", ie.isEmpty() ? QStringLiteral("ISENTO") : ie);
        g.opcional(n, "IEST", digitos(e.IEST));
        // The layout takes CNAE only together with IM, so it is dropped when IM is blank.
        if (!e.IM.trimmed().isEmpty()) {
            g.campo(n, "IM", texto(e.IM, 15));
            g.opcional(n, "CNAE", digitos(e.CNAE));
        }
        g.campo(n, "CRT", int(e.CRT));

        const TDest &d = nota.Dest;
        const QString documento = digitos(d.CNPJCPF);
        // Without a document number the whole group is left out, even when a name is filled in.
        if (!documento.isEmpty()) {
            n = g.grupo(inf, "dest");
            g.campo(n, documento.size() == 14 ? "CNPJ" : "CPF", documento);
            g.opcional(n, "xNome", homologacao ? kDestHomologacao : texto(d.xNome, 60));
            // The address group needs its street and municipality; an address without them is left
            // out and the rest of the recipient still goes.
            if (!d.enderDest.xLgr.trimmed().isEmpty() && d.enderDest.cMun > 0)
                endereco(g, n, "enderDest", d.enderDest, false);
            g.campo(n, "indIEDest", int(d.indIEDest));
            if (d.indIEDest == TIndIEDest::inContribuinte) g.opcional(n, "IE", digitos(d.IE));
            if (!d.IM.trimmed().isEmpty()) g.campo(n, "IM", texto(d.IM, 15));
            g.opcional(n, "email", texto(d.email, 60));
        }

        for (size_t i = 0; i < nota.Det.size(); ++i) {
            const TItem &it = nota.Det[i];
            // An unnumbered item takes its position counted from 1: index 2 becomes item 3.
            item(g, inf, it, it.nItem > 0 ? it.nItem : int(i) + 1);
        }

        // The totals are copied, not added up from the items, so whoever fills the note keeps the
        // two in step. The tags with a fixed 0 have no field in the model but are required by the
        // schema.
        const TTotal &t = nota.Total;
        n = g.grupo(g.grupo(inf, "total"), "ICMSTot");
        g.valor(n, "vBC", t.vBC);
        g.valor(n, "vICMS", t.vICMS);
        g.valor(n, "vICMSDeson", t.vICMSDeson);
        g.valor(n, "vFCP", t.vFCP);
        g.valor(n, "vBCST", t.vBCST);
        g.valor(n, "vST", t.vST);
        g.valor(n, "vFCPST", 0);
        g.valor(n, "vFCPSTRet", 0);
        g.valor(n, "vProd", t.vProd);
        g.valor(n, "vFrete", t.vFrete);
        g.valor(n, "vSeg", t.vSeg);
        g.valor(n, "vDesc", t.vDesc);
        g.valor(n, "vII", t.vII);
        g.valor(n, "vIPI", t.vIPI);
        g.valor(n, "vIPIDevol", 0);
        g.valor(n, "vPIS", t.vPIS);
        g.valor(n, "vCOFINS", t.vCOFINS);
        g.valor(n, "vOutro", t.vOutro);
        g.valor(n, "vNF", t.vNF);
        g.valor(n, "vTotTrib", t.vTotTrib);

        g.campo(g.grupo(inf, "transp"), "modFrete", nota.Transp.modFrete);

        n = g.grupo(inf, "pag");
        // Captures n by reference and adds to whatever group it points at, so it must be called
        // while n is still pag, before n moves on to infAdic.
        auto pagamento = [&](const TPag &p) {
            xmlNodePtr det = g.grupo(n, "detPag");
            if (ide.indPag) g.campo(det, "indPag", *ide.indPag);
            g.campo(det, "tPag", p.tPag);
            if (p.tPag == QLatin1String("99")) g.campo(det, "xPag", QStringLiteral("Outros"));
            g.valor(det, "vPag", p.vPag);
            // The card group appears only when tpIntegra is set; inside it, a CNPJ without 14
            // digits, an empty brand or an empty authorisation is left out.
            if ((p.tPag == QLatin1String("03") || p.tPag == QLatin1String("04")) && p.tpIntegra) {
                xmlNodePtr card = g.grupo(det, "card");
                g.campo(card, "tpIntegra", *p.tpIntegra);
                const QString cnpj = digitos(p.CNPJ);
                if (cnpj.size() == 14) g.campo(card, "CNPJ", cnpj);
                g.opcional(card, "tBand", p.tBand.trimmed());
                g.opcional(card, "cAut", texto(p.cAut, 128));
            }
        };
        // The schema requires at least one detPag; a note without payments gets type 90 with vPag
        // 0.00.
        if (nota.Pag.empty()) {
            TPag semPagamento;
            semPagamento.tPag = QStringLiteral("90");
            pagamento(semPagamento);
        }
        for (const TPag &p : nota.Pag)
            pagamento(p);
        g.valorOpcional(n, "vTroco", nota.vTroco);

        const QString fisco = texto(nota.InfAdic.infAdFisco, 2000);
        const QString cpl = texto(nota.InfAdic.infCpl, 5000);
        if (!fisco.isEmpty() || !cpl.isEmpty()) {
            n = g.grupo(inf, "infAdic");
            g.opcional(n, "infAdFisco", fisco);
            g.opcional(n, "infCpl", cpl);
        }
    } catch (...) {
        // Until the return the tree belongs to this function; without this an exception in a
        // helper would leak it.
        xmlFreeDoc(doc);
        throw;
    }
    return doc;
}

QByteArray TNFeXml::geraTexto(const TNFe &nota)
{
    // The text is unsigned and not checked against the schema; a consumer note has no QR code in
    // it yet.
    xmlDocPtr doc = gera(nota);
    const QByteArray r = TAssinaturaXml::texto(doc);
    xmlFreeDoc(doc);
    return r;
}

QByteArray TNFeXml::geraAssinada(const TNFe &nota, const TConfiguracoesNFe &configuracoes,
                                 const TCertificadoA1 &certificado, const QDateTime &agora)
{
    // What the user must fix in the configuration is told before anything is built.
    certificado.confereEmitente(nota.Emit.CNPJ, agora);
    // The result is discarded; the call is for its exceptions on a missing CSC or address. The
    // filler bytes only have to be non-empty to pass the offline check.
    if (nota.Ide.mod == int(TModeloDF::moNFCe)) qrCode(nota, configuracoes, QByteArray(28, 'A'));
    TNFeDocumento documento(nota);
    documento.assina(configuracoes, certificado, agora);
    documento.valida();
    return documento.xml();
}

TNFeDocumento::TNFeDocumento(const TNFe &nota) : m_nota(nota), m_chave(TNFeXml::chave(nota))
{
    // gera frees its own tree when it throws, and the destructor does not run for an object whose
    // constructor failed, so no tree is left behind.
    m_doc = TNFeXml::gera(m_nota);
}

TNFeDocumento::~TNFeDocumento()
{
    xmlFreeDoc(m_doc);
}

void TNFeDocumento::assina(const TConfiguracoesNFe &configuracoes, const TCertificadoA1 &certificado,
                           const QDateTime &agora)
{
    certificado.confereEmitente(m_nota.Emit.CNPJ, agora);
    const bool consumidor = m_nota.Ide.mod == int(TModeloDF::moNFCe);
    if (m_assinada) throw EAValidacException(QStringLiteral("A nota já está assinada"));
    // A placeholder digest: only the CSC and the state's addresses are checked here, before the document
    // changes.
    if (consumidor) {
        TNFeXml::qrCode(m_nota, configuracoes, QByteArray(28, 'A'));
        TNFeXml::urlConsulta(TNFeXml::siglaUF(m_nota.Ide.cUF), m_nota.Ide.tpAmb);
    }
    xmlNodePtr nfe = xmlDocGetRootElement(m_doc);
    // The first child of NFe is infNFe, the element to be signed; gera adds nothing else under the
    // root.
    xmlNodePtr assinatura = TAssinaturaXml::assina(m_doc, nfe->children, certificado);
    // Set as soon as the signature is in the tree: should the QR code fail below, a repeated call
    // is refused and does not sign a second time.
    m_assinada = true;
    if (!consumidor) return;
    // infNFeSupl is outside the signed infNFe but the offline QR code needs the signature's digest: it goes
    // in after signing, before the Signature as the schema orders them.
    xmlNodePtr supl = xmlNewDocNode(m_doc, nfe->ns, x("infNFeSupl"), nullptr);
    xmlAddPrevSibling(assinatura, supl);
    const QString qr = TNFeXml::qrCode(m_nota, configuracoes, TAssinaturaXml::digestValue(m_doc));
    xmlNewTextChild(supl, nfe->ns, x("qrCode"), x(qr.toUtf8().constData()));
    const QString url = TNFeXml::urlConsulta(TNFeXml::siglaUF(m_nota.Ide.cUF), m_nota.Ide.tpAmb);
    xmlNewTextChild(supl, nfe->ns, x("urlChave"), x(url.toUtf8().constData()));
}

void TNFeDocumento::valida() const
{
    // Checks the tree as it stands, so the signature and infNFeSupl are covered only when assina
    // has run before.
    TEsquemasNFe::valida(m_doc, TEsquemasNFe::esNFe);
}

QByteArray TNFeDocumento::xml() const
{
    return TAssinaturaXml::texto(m_doc);
}

// ---- Consumer note

QString TNFeXml::hashQrCode(const QString &parametros, const QString &csc)
{
    // The CSC joins the text only for the hash and does not appear in the address itself. SHA-1
    // gives 40 hexadecimal digits, in upper case.
    return QString::fromLatin1(
        QCryptographicHash::hash((parametros + csc).toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

QString TNFeXml::qrCode(const TNFe &nota, const TConfiguracoesNFe &configuracoes,
                        const QByteArray &digestValue)
{
    const QString csc = configuracoes.CSC.trimmed();
    QString idCsc = digitos(configuracoes.IdCSC);
    // Leading zeros go but one digit stays: "000001" becomes "1" and "000" becomes "0".
    while (idCsc.size() > 1 && idCsc.startsWith(u'0'))
        idCsc.remove(0, 1);
    if (csc.isEmpty() || idCsc.isEmpty())
        throw EAValidacException(
            nota.Ide.tpAmb == TAmbiente::taProducao
                ? QStringLiteral(
                      "CSC não informado para o ambiente de PRODUÇÃO: informe o CSC e o seu "
                      "identificador (Id CSC) na configuração fiscal; sem eles a NFC-e não tem QR Code")
                : QStringLiteral("CSC de homologação não informado: informe o CSC e o seu identificador "
                                 "(Id CSC) na configuração fiscal; sem eles a NFC-e não tem QR Code"));
    const QString uf = siglaUF(nota.Ide.cUF);
    // An unknown cUF gives an empty uf, for which urlQrCode is expected to find no address and
    // throw.
    const QString url = urlQrCode(uf, nota.Ide.tpAmb);
    const QString ch = chave(nota);
    QString p = ch + QStringLiteral("|2|") + QString::number(int(nota.Ide.tpAmb)) + u'|';
    if (nota.Ide.tpEmis == TFormaEmissao::teOffLine) {
        if (digestValue.isEmpty())
            throw EAValidacException(
                QStringLiteral("O QR Code da NFC-e em contingência requer a nota assinada"));
        // Offline the text also carries the day, total and digest: issued on the 5th for 37.50 in
        // production with identifier 1 it reads key|2|1|05|37.50|digest|1|hash, where the normal
        // form is key|2|1|1|hash. The day is that of the moment's own offset.
        p += nota.Ide.dhEmi.toString(QStringLiteral("dd")) + u'|' + dec(nota.Total.vNF, 2) + u'|' +
             QString::fromLatin1(digestValue.toHex()) + u'|';
    }
    p += idCsc;
    // The hash covers p exactly as it stands in the address, identifier included, without the bar
    // that follows; a change to p after this point would no longer match it.
    return url + QStringLiteral("?p=") + p + u'|' + hashQrCode(p, csc);
}

QString TNFeXml::dataHora(const QDateTime &momento)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::dataHora(momento);
}

QString TNFeXml::siglaUF(int cUF)
{
    static const std::map<int, QString> ufs = {
        {11, QStringLiteral("RO")}, {12, QStringLiteral("AC")}, {13, QStringLiteral("AM")},
        {14, QStringLiteral("RR")}, {15, QStringLiteral("PA")}, {16, QStringLiteral("AP")},
        {17, QStringLiteral("TO")}, {21, QStringLiteral("MA")}, {22, QStringLiteral("PI")},
        {23, QStringLiteral("CE")}, {24, QStringLiteral("RN")}, {25, QStringLiteral("PB")},
        {26, QStringLiteral("PE")}, {27, QStringLiteral("AL")}, {28, QStringLiteral("SE")},
        {29, QStringLiteral("BA")}, {31, QStringLiteral("MG")}, {32, QStringLiteral("ES")},
        {33, QStringLiteral("RJ")}, {35, QStringLiteral("SP")}, {41, QStringLiteral("PR")},
        {42, QStringLiteral("SC")}, {43, QStringLiteral("RS")}, {50, QStringLiteral("MS")},
        {51, QStringLiteral("MT")}, {52, QStringLiteral("GO")}, {53, QStringLiteral("DF")}};
    // An unknown code gives an empty string, not an exception; the address functions word that
    // case in their own messages.
    const auto it = ufs.find(cUF);
    return it == ufs.end() ? QString() : it->second;
}

QTimeZone TNFeXml::fusoHorario(const QString &uf)
{
    // One zone per state, its capital's: the states with more than one zone issue from the capital's.
    static const std::map<QString, QByteArray> fusos = {
        {QStringLiteral("AC"), "America/Rio_Branco"},  {QStringLiteral("AL"), "America/Maceio"},
        {QStringLiteral("AM"), "America/Manaus"},      {QStringLiteral("AP"), "America/Belem"},
        {QStringLiteral("BA"), "America/Bahia"},       {QStringLiteral("CE"), "America/Fortaleza"},
        {QStringLiteral("DF"), "America/Sao_Paulo"},   {QStringLiteral("ES"), "America/Sao_Paulo"},
        {QStringLiteral("GO"), "America/Sao_Paulo"},   {QStringLiteral("MA"), "America/Fortaleza"},
        {QStringLiteral("MG"), "America/Sao_Paulo"},   {QStringLiteral("MS"), "America/Campo_Grande"},
        {QStringLiteral("MT"), "America/Cuiaba"},      {QStringLiteral("PA"), "America/Belem"},
        {QStringLiteral("PB"), "America/Fortaleza"},   {QStringLiteral("PE"), "America/Recife"},
        {QStringLiteral("PI"), "America/Fortaleza"},   {QStringLiteral("PR"), "America/Sao_Paulo"},
        {QStringLiteral("RJ"), "America/Sao_Paulo"},   {QStringLiteral("RN"), "America/Fortaleza"},
        {QStringLiteral("RO"), "America/Porto_Velho"}, {QStringLiteral("RR"), "America/Boa_Vista"},
        {QStringLiteral("RS"), "America/Sao_Paulo"},   {QStringLiteral("SC"), "America/Sao_Paulo"},
        {QStringLiteral("SE"), "America/Maceio"},      {QStringLiteral("SP"), "America/Sao_Paulo"},
        {QStringLiteral("TO"), "America/Araguaina"}};
    // Blanks and case are forgiven, and an unknown or empty state falls back to the
    // America/Sao_Paulo zone.
    const auto it = fusos.find(uf.trimmed().toUpper());
    return QTimeZone(it == fusos.end() ? QByteArray("America/Sao_Paulo") : it->second);
}

namespace {

QString ambienteTexto(TAmbiente a)
{
    return a == TAmbiente::taProducao ? QStringLiteral("produção") : QStringLiteral("homologação");
}

// The consultation addresses ship compiled into the program: a state changes them in a technical note,
// which a new version of the program follows.
QByteArray recurso(const QString &nome)
{
    QFile f(QStringLiteral(":/nfe/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        throw EAValidacException(QStringLiteral("Tabela de endereços da NFC-e ausente do programa: ") + nome);
    return f.readAll();
}

} // namespace

QString TNFeXml::urlQrCode(const QString &uf, TAmbiente ambiente)
{
    const QString url = TWebServiceNFe::enderecoTabela(uf, ambiente, QStringLiteral("NfeConsultaQR"));
    // An empty address is refused here, so qrCode can append the parameters without testing it.
    if (url.isEmpty())
        throw EAValidacException(
            QStringLiteral("Endereço de consulta do QR Code da NFC-e não conhecido para a UF ") +
            (uf.isEmpty() ? QStringLiteral("(não informada)") : uf) + QStringLiteral(" em ") +
            ambienteTexto(ambiente));
    return url;
}

QString TNFeXml::urlConsulta(const QString &uf, TAmbiente ambiente)
{
    // Read once per process and shared; if recurso throws, the static stays uninitialised and the
    // next call tries again.
    static const QJsonObject tabela =
        QJsonDocument::fromJson(recurso(QStringLiteral("uri_consulta_nfce.json"))).object();
    // The table is keyed by the tpAmb number, then by state, as in "2" then "SP". A missing step
    // yields an empty object or string rather than an error, so the test below catches both.
    const QString url =
        tabela.value(QString::number(int(ambiente))).toObject().value(uf).toString().trimmed();
    if (url.isEmpty())
        throw EAValidacException(QStringLiteral("Endereço de consulta da NFC-e não conhecido para a UF ") +
                                 (uf.isEmpty() ? QStringLiteral("(não informada)") : uf) +
                                 QStringLiteral(" em ") + ambienteTexto(ambiente));
    return url;
}
