/*
 * Reads a saved NF-e or NFC-e XML back into the note model and the authority's answer, for
 * printing. lerXmlProcessado streams the file once with QXmlStreamReader and keeps a stack of the
 * open elements; the name on top is the parent that decides where a leaf's text goes. The helper
 * folha either consumes a leaf whole and stores it, or leaves the element alone so that the loop
 * pushes it. Repeated groups append an entry to the note first, and their leaves then fill the
 * last entry.
 */
#include "nfeprocessada.h"

#include "digitos.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

bool TNFeProcessada::lerXmlProcessado(const QString &arquivoXml, TNFe &nota, TDadosDanfeNfce &dados,
                                      QString *error)
{
    // Stores the reason when the caller passed an error pointer and returns false, so that a
    // failing path is a single return.
    auto falha = [error](const QString &m) {
        if (error) *error = m;
        return false;
    };
    QFile f(arquivoXml);
    if (!f.open(QIODevice::ReadOnly))
        return falha(QStringLiteral("Não foi possível abrir o XML da nota \"") + arquivoXml + u'"');
    // Both outputs start from defaults, so nothing of an earlier note survives. This comes after
    // the open: a file that can not be opened leaves them untouched, while a later failure leaves
    // them partly filled.
    nota = TNFe();
    dados = TDadosDanfeNfce();
    auto num = [](const QString &t) { return t.trimmed().toDouble(); };
    auto inteiro = [](const QString &t) { return t.trimmed().toInt(); };
    auto data = [](const QString &t) { return QDateTime::fromString(t.trimmed(), Qt::ISODate); };
    auto endereco = [&](TEndereco &e, const QString &tag, const QString &t) {
        if (tag == u"xLgr")
            e.xLgr = t;
        else if (tag == u"nro")
            e.nro = t;
        else if (tag == u"xCpl")
            e.xCpl = t;
        else if (tag == u"xBairro")
            e.xBairro = t;
        else if (tag == u"xMun")
            e.xMun = t;
        else if (tag == u"UF")
            e.UF = t;
        else if (tag == u"CEP")
            e.CEP = t.toInt();
        else if (tag == u"fone")
            e.fone = t;
        else
            return false;
        return true;
    };
    // The leaves the print shows, by the element that holds them; everything else is walked through.
    auto folha = [&](const QString &pai, const QString &tag, QXmlStreamReader &r) {
        // The parent must be matched together with the tag, since the same names recur: vProd is
        // an item's amount under prod and the note's under ICMSTot. True means readElementText has
        // consumed the element up to its end tag; false must leave the reader on the start tag, or
        // the stack would go out of step.
        if (pai == u"ide") {
            TIde &i = nota.Ide;
            if (tag == u"nNF")
                i.nNF = inteiro(r.readElementText());
            else if (tag == u"serie")
                i.serie = inteiro(r.readElementText());
            else if (tag == u"dhEmi")
                i.dhEmi = data(r.readElementText());
            else if (tag == u"tpAmb")
                i.tpAmb = static_cast<TAmbiente>(inteiro(r.readElementText()));
            else if (tag == u"tpEmis")
                i.tpEmis = static_cast<TFormaEmissao>(inteiro(r.readElementText()));
            else if (tag == u"dhCont")
                i.dhCont = data(r.readElementText());
            else if (tag == u"xJust")
                i.xJust = r.readElementText();
            else if (tag == u"mod")
                i.mod = inteiro(r.readElementText());
            else
                return false;
        } else if (pai == u"emit") {
            if (tag == u"CNPJ")
                nota.Emit.CNPJ = r.readElementText();
            else if (tag == u"xNome")
                nota.Emit.xNome = r.readElementText();
            else if (tag == u"xFant")
                nota.Emit.xFant = r.readElementText();
            else if (tag == u"IE")
                nota.Emit.IE = r.readElementText();
            else
                return false;
        } else if (pai == u"dest") {
            if (tag == u"CNPJ" || tag == u"CPF")
                nota.Dest.CNPJCPF = r.readElementText();
            else if (tag == u"xNome")
                nota.Dest.xNome = r.readElementText();
            else
                return false;
        } else if (pai == u"enderEmit" || pai == u"enderDest") {
            // The tag is tested here because readElementText runs before endereco could refuse it.
            // This list and the one in endereco must stay equal, or a tag would be consumed and
            // its text lost.
            if (tag != u"xLgr" && tag != u"nro" && tag != u"xCpl" && tag != u"xBairro" && tag != u"xMun" &&
                tag != u"UF" && tag != u"CEP" && tag != u"fone")
                return false;
            endereco(pai == u"enderEmit" ? nota.Emit.enderEmit : nota.Dest.enderDest, tag,
                     r.readElementText());
        } else if (pai == u"prod" && !nota.Det.empty()) {
            // The loop added this entry at the det start tag; the test for an empty list guards
            // back() against a prod outside a det.
            TItem &it = nota.Det.back();
            if (tag == u"cProd")
                it.cProd = r.readElementText();
            else if (tag == u"xProd")
                it.xProd = r.readElementText();
            else if (tag == u"uCom")
                it.uCom = r.readElementText();
            else if (tag == u"qCom")
                it.qCom = num(r.readElementText());
            else if (tag == u"vUnCom")
                it.vUnCom = num(r.readElementText());
            else if (tag == u"vProd")
                it.vProd = num(r.readElementText());
            else
                return false;
        } else if (pai == u"ICMSTot") {
            TTotal &t = nota.Total;
            if (tag == u"vProd")
                t.vProd = num(r.readElementText());
            else if (tag == u"vOutro")
                t.vOutro = num(r.readElementText());
            else if (tag == u"vDesc")
                t.vDesc = num(r.readElementText());
            else if (tag == u"vNF")
                t.vNF = num(r.readElementText());
            else if (tag == u"vTotTrib")
                t.vTotTrib = num(r.readElementText());
            else if (tag == u"vICMS")
                t.vICMS = num(r.readElementText());
            else
                return false;
        } else if (pai == u"detPag" && !nota.Pag.empty()) {
            if (tag == u"tPag")
                nota.Pag.back().tPag = r.readElementText();
            else if (tag == u"vPag")
                nota.Pag.back().vPag = num(r.readElementText());
            else
                return false;
        } else if (pai == u"pag" && tag == u"vTroco") {
            nota.vTroco = num(r.readElementText());
        } else if (pai == u"infAdic" && tag == u"infCpl") {
            nota.InfAdic.infCpl = r.readElementText();
        } else if (pai == u"infNFeSupl") {
            if (tag == u"qrCode")
                dados.sQrCode = r.readElementText().trimmed();
            else if (tag == u"urlChave")
                dados.sUrlConsulta = r.readElementText().trimmed();
            else
                return false;
        } else if (pai == u"infProt") {
            // A bare NFe has no infProt, so cStat stays 0 and nProt empty.
            if (tag == u"cStat")
                dados.cStat = inteiro(r.readElementText());
            else if (tag == u"nProt")
                dados.nProt = r.readElementText().trimmed();
            else if (tag == u"dhRecbto")
                dados.dhRecbto = data(r.readElementText());
            else
                return false;
        } else {
            return false;
        }
        return true;
    };

    QXmlStreamReader r(&f);
    QStringList pilha;
    bool temNota = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString tag = r.name().toString();
            if (tag == u"infNFe") {
                temNota = true;
                // The Id is "NFe" followed by the key; only the digits are wanted.
                nota.chave = soNumero(r.attributes().value(QLatin1String("Id")).toString());
            } else if (tag == u"det") {
                nota.Det.emplace_back();
                nota.Det.back().nItem = r.attributes().value(QLatin1String("nItem")).toInt();
            } else if (tag == u"detPag") {
                nota.Pag.emplace_back();
            }
            // Inside an item the stack ends in infNFe, det, prod; cProd is then stored and not
            // pushed, while prod itself was. The end tag of a stored leaf is already read, so the
            // end tags that reach the branch below belong to pushed elements and the pop matches.
            if (!folha(pilha.isEmpty() ? QString() : pilha.last(), tag, r)) pilha << tag;
        } else if (r.isEndElement() && !pilha.isEmpty()) {
            pilha.removeLast();
        }
    }
    // atEnd also turns true on an error, so a damaged file ends the loop early. It is reported as
    // unreadable before the missing infNFe is looked at, which would give a misleading reason.
    if (r.hasError())
        return falha(QStringLiteral("O XML da nota \"") + arquivoXml +
                     QStringLiteral("\" não pôde ser lido: ") + r.errorString());
    if (!temNota)
        return falha(QStringLiteral("O arquivo \"") + arquivoXml + QStringLiteral("\" não é uma NF-e."));
    // A note without a consultation address of its own: the address of its QR page serves.
    if (dados.sUrlConsulta.isEmpty()) dados.sUrlConsulta = dados.sQrCode.section(u'?', 0, 0);
    return true;
}
