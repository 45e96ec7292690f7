// The issue flow from the note's rows on: the XML, the sending (or the contingency), the answer stored on the
// sale, the note and the instalments, the print and the mail.
#include "Lib.h"
#include "certificado.h"
#include "diario.h"
#include "dialogs.h"
#include "formatfloat.h"
#include "nfexml.h"
#include "untNFE_0002.h"
#include "untRelNfce.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"
#include "webservice.h"
#include "reparte.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cmath>
#include <memory>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Rounds a money amount to cents. Item values pass through here before they are added, so the sums
// are built from the same two-decimal figures that the note prints.
double arred(double v)
{
    return TauxNumero::RoundABNT(v, 2, 0.00001);
}

// Turns whole cents back into a currency amount, so 1999 becomes 19.99. Sums are kept as integers
// and converted only at the end, because adding many doubles could drift by a cent.
double reais(qint64 c)
{
    return double(c) / 100.0;
}

// Written whole or not at all: a half-written note must never be taken for one.
void gravaArquivo(const QString &caminho, const QByteArray &conteudo)
{
    // QSaveFile does not create missing folders, and the path holds a year and month folder that
    // is new on the first note of each month.
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QSaveFile f(caminho);
    // QSaveFile writes to a temporary file and puts it in place only at commit(). A short write or
    // a failed commit throws here, the temporary file is dropped and a file already at that path
    // keeps its old content.
    if (!f.open(QIODevice::WriteOnly) || f.write(conteudo) != conteudo.size() || !f.commit())
        throw EAValidacException(QStringLiteral("Não foi possível gravar o arquivo \"") + caminho + u'"');
}

// Where the note lookup of the fiscal service finds a note's XML first.
QString arquivoXmlNota(const QString &chave)
{
    // Characters 20 and 21 of the 44-digit key are the model, and 2 to 5 the year and month of
    // issue. A key with 2405 at position 2 and model 65 therefore lands in "NFCe/202405/". The
    // folder comes from the key alone, so a later lookup needs nothing else to find the file.
    const QString pasta = chave.mid(20, 2) == u"65" ? QStringLiteral("NFCe/") : QStringLiteral("NFe/");
    return TValidNf::PathNfeResposta() + pasta + QStringLiteral("20") + chave.mid(2, 4) + u'/' + chave +
           QStringLiteral("-nfe.xml");
}

// The two application exceptions carry their text as a QString, so they are tried first. Other
// exceptions only offer what(), which is read as UTF-8.
QString mensagem(const std::exception &e)
{
    if (const auto *v = dynamic_cast<const EAValidacException *>(&e)) return v->message();
    if (const auto *d = dynamic_cast<const EDatabaseError *>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Fills the note from the settings, the sale and its items, which must be open in QryVenda and
// QryVendItem with iNroNota already taken. It also writes to the database: the totals go to the
// note's row, and the note query is opened again to see them. False means that the user has been
// told and nothing may be signed or sent.
bool TNFE_0002::montaNota(TNFe &nota, const QDateTime &agora)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    const QString cfop = DBEdit_cfop->text().trimmed();

    TQuery natOp(conn);
    natOp.add(QStringLiteral("Select DESCRICAO From ACADCFOP")).add(QStringLiteral("Where CODIGO=:CODIG"));
    natOp.setParam(QStringLiteral("CODIG"), cfop);
    natOp.open();
    TQuery cfg(conn);
    cfg.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("NFCE_SERIE,NFCE_AMBIENTE"))
        .add(QStringLiteral("FROM CONFIG_DFE"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    cfg.open();
    const QString usaEvento = coluna(QStringLiteral("PARAMETRO3"), QStringLiteral("NFE_USAEVENTO"));

    TIde &ide = nota.Ide;
    ide.natOp = TValidStr::LimpaTexto(
        natOp.isEmpty() ? QString() : natOp.field(QStringLiteral("DESCRICAO")).asString(), 60);
    ide.nNF = iNroNota;
    // Eight random digits, never the note's own number.
    do {
        // The upper bound is exclusive, so the draw runs from 1 to 99999999 and fits the eight
        // digits that the key reserves for it. A draw equal to the note's number or to the next
        // one is repeated.
        ide.cNF = int(QRandomGenerator::global()->bounded(1, 100000000));
    } while (ide.cNF == iNroNota || ide.cNF == iNroNota + 1);
    ide.mod = 65;
    // Without a settings row the series is 0. It becomes part of the key, so it has to be set
    // before the key is recorded or calculated.
    ide.serie = cfg.isEmpty() ? 0 : cfg.field(QStringLiteral("NFCE_SERIE")).asInteger();
    ide.tpImp = 4;
    ide.indFinal = 1;
    // Only the second entry of the list gives 4. The first entry, and also an empty selection
    // (index -1), gives 1.
    ide.indPres = CbPresenca->currentIndex() == 1 ? 4 : 1;
    ide.procEmi = 0;
    // One moment, taken by the caller, serves for the issue, the exit, the start of the
    // contingency, the signature and the day stored on the rows. Reading the clock again at each
    // step could put them on different days around midnight.
    ide.dhEmi = agora;
    ide.dhSaiEnt = agora;
    // The emission type is a digit of the key, so bContigencia must be settled before this point.
    // Changing it later would leave a key that contradicts the note.
    ide.tpEmis = bContigencia ? TFormaEmissao::teOffLine : TFormaEmissao::teNormal;
    // Only a setting that starts with "P" selects production. A missing row, a blank or another
    // letter sends the note to the test environment, where it has no fiscal value.
    ide.tpAmb = !cfg.isEmpty() && cfg.field(QStringLiteral("NFCE_AMBIENTE")).asString().startsWith(u'P')
                    ? TAmbiente::taProducao
                    : TAmbiente::taHomologacao;
    ide.tpNF = 1;
    if (usaEvento != u"S") {
        TQuery parc(conn);
        parc.add(QStringLiteral("Select STATUS From PARCRECE")).add(QStringLiteral("Where LANCTO=:LANCT"));
        parc.setParam(QStringLiteral("LANCT"), QryVenda[QStringLiteral("LANCTO_CTARECEBER")].asInteger());
        parc.open();
        bool aPrazo = false;
        // One open instalment is enough to make the whole sale a sale on credit (1). With all of
        // them settled, or with no instalments, the indicator is 0.
        for (parc.first(); !parc.eof(); parc.next())
            if (parc.field(QStringLiteral("STATUS")).asString().trimmed() == u"ABERTA") aPrazo = true;
        ide.indPag = aPrazo ? 1 : 0;
    } else {
        // With this setting the payment indicator is left out of the note altogether, which
        // differs from sending 0, and the presence chosen on the screen is replaced by 1.
        ide.indPag.reset();
        ide.indPres = 1;
    }
    if (bContigencia) {
        // The time and the reason of the contingency go together and belong to a contingency note
        // only. A normal note has both emptied.
        ide.dhCont = agora;
        ide.xJust = Edit_motivo->text().trimmed();
    } else {
        ide.dhCont = QDateTime();
        ide.xJust.clear();
    }
    TQuery mun(conn);
    mun.add(QStringLiteral("Select COD_CID_IBGE From CIDADE")).add(QStringLiteral("Where CODIGO=:CODIG"));
    bool ok = false;
    mun.setParam(QStringLiteral("CODIG"),
                 coluna(QStringLiteral("PARAMETRO2"), QStringLiteral("MUNICIPIO_IBGE")).toInt(&ok));
    mun.open();
    const QString ibge =
        mun.isEmpty() ? QString() : mun.field(QStringLiteral("COD_CID_IBGE")).asString().trimmed();
    // The first two digits of an IBGE municipality code are its state, so 3550308 gives state 35.
    // Without a matching city row both numbers are 0.
    ide.cMunFG = ibge.toInt();
    ide.cUF = ibge.left(2).toInt();

    QString erro;
    // The issuer has to be loaded before the key is recorded below, because nota.Emit.CNPJ is one
    // of the key's parts and is not set anywhere in this method.
    if (!TValidNf::CarregaEmitente(true, erro, tnNFCe)) {
        dialogs().error(QStringLiteral("Erro ao Carregar dados do Emitente\r\n") + erro);
        return false;
    }
    if (!TValidNf::CarregaDestinatario(QryVenda[QStringLiteral("COD_CLIENTE")].asInteger(), tdCliente, true,
                                       erro, tnNFCe)) {
        dialogs().error(QStringLiteral("Erro ao Carregar dados do Cliente\r\n") + erro);
        return false;
    }
    // Receives the parts that make up the key: state, random code, model, series, number, emission
    // type, date and CNPJ. It must follow all the assignments above, or it would record a key
    // different from the one calculated at the end.
    TValidNf::GravaChaveNFeNFCe(ide.cUF, ide.cNF, 65, ide.serie, ide.nNF, int(ide.tpEmis), ide.dhEmi,
                                nota.Emit.CNPJ, QStringLiteral("V"), iCod_Venda);

    // Items
    nota.Det.clear();
    // Running totals in whole cents. Each item adds figures already rounded, so the totals equal
    // the sum of the printed lines exactly.
    qint64 vProd = 0, vDesc = 0, vOutro = 0, federal = 0, estadual = 0;
    int nItem = 0;
    for (QryVendItem.first(); !QryVendItem.eof(); QryVendItem.next()) {
        auto f = [this](const char *c) { return QryVendItem.field(QString::fromLatin1(c)); };
        TItem it;
        it.nItem = ++nItem;
        // In the test environment the first item's description gives way to the fixed warning
        // text, while the other items keep their product names.
        it.xProd = nItem == 1 && ide.tpAmb == TAmbiente::taHomologacao
                       ? QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL")
                       : TValidNf::NomeProdutoNFe(f("COD_PRODUTO").asInteger());
        // Quantity and unit price are rounded first and the product is taken from the rounded
        // figures, so a reader who multiplies what the note shows gets its item value. For
        // example, 0.350 x 12.99 = 4.5465, which becomes 4.55.
        const double q = TauxNumero::RoundABNTqtd(f("QUANTIDADE").asFloat());
        const double u = TauxNumero::RoundABNTunt(f("VLR_UNITARIO").asFloat());
        it.vProd = arred(q * u);
        // The discount and the charges the sale spread over its items, as the note's item rows keep them.
        it.vDesc = std::fabs(
            arred(f("VLR_DESC").asFloat() * f("QUANTIDADE").asFloat() + f("VLR_DESCONTO_FINAL").asFloat()));
        it.vOutro = std::fabs(arred(f("VLR_DESPESAS").asFloat() + f("VLRENC_FIN_TOTAL").asFloat()));
        it.vFrete = 0;
        it.vSeg = 0;
        QString unidade = TValidStr::LimpaTexto(f("UNIDADE").asString(), 6);
        // The unit is a required text on the note, so a product without one goes out as "UNID".
        // The taxable unit, quantity and price simply repeat the commercial ones.
        if (unidade.trimmed().isEmpty()) unidade = QStringLiteral("UNID");
        it.uCom = it.uTrib = unidade;
        it.qCom = it.qTrib = q;
        it.vUnCom = it.vUnTrib = u;
        it.cProd = f("COD_PRODUTO").asString();
        const QString barras = f("COD_BARRA").asString().trimmed();
        // "SEM GTIN" is the text that the note's layout expects for a product without a bar code;
        // the field may not be left empty.
        it.cEAN = it.cEANTrib = barras.isEmpty() ? QStringLiteral("SEM GTIN") : barras;
        it.NCM = TValidStr::SoNumero(f("CODNCM").asString());
        // All items take the CFOP typed on the screen, whatever their products would suggest.
        it.CFOP = cfop;
        if (coluna(QStringLiteral("PARAMETRO3"), QStringLiteral("NFE_USAEVENTO")) == u"S")
            it.indEscala = u'S';
        // The approximate taxes are percentages of the item's value before discount. Each is
        // rounded to cents by itself, so the text of the item, its total and the note's total
        // agree: 200.00 at 13.45% gives 26.90.
        const qint64 fed = Centavos(it.vProd * f("NACIONALFEDERAL").asFloat() / 100.0);
        const qint64 est = Centavos(it.vProd * f("ESTADUAL").asFloat() / 100.0);
        it.imposto.vTotTrib = reais(fed + est);
        it.infAdProd = QStringLiteral("Trib aprox R$: ") +
                       FormatFloat(QStringLiteral(",##0.00"), reais(fed)) + QStringLiteral(" Federal e ") +
                       FormatFloat(QStringLiteral(",##0.00"), reais(est)) +
                       QStringLiteral(" Estadual Fonte: IBPT");
        // Reduces the stored tax code to a number and looks it up in two lists that share no
        // value, so it can only be one kind: "060" becomes CST 60 and "102" becomes CSOSN 102. A
        // blank code reads as 0, which is CST 0. A number in neither list sets neither field.
        const int cst = TValidStr::SoNumero(f("COD_STRIB").asString().left(3)).toInt();
        static const QList<int> csts{0, 10, 20, 30, 40, 41, 50, 51, 60, 70, 90};
        static const QList<int> csosns{101, 102, 103, 201, 202, 203, 300, 400, 500, 900};
        if (csts.contains(cst))
            it.imposto.ICMS.CST = cst;
        else if (csosns.contains(cst))
            it.imposto.ICMS.CSOSN = cst;
        it.imposto.ICMS.modBC = 1;
        it.imposto.ICMS.modBCST = 5;
        vProd += Centavos(it.vProd);
        vDesc += Centavos(it.vDesc);
        vOutro += Centavos(it.vOutro);
        federal += fed;
        estadual += est;
        nota.Det.push_back(it);
    }

    // Totals, in cents: what the note says, the database stores and the payments add up to is one number.
    TTotal &t = nota.Total;
    // Starting from a fresh TTotal also leaves the fields not assigned below, such as vST, at
    // their defaults; vST is stored on the row further down.
    t = TTotal();
    t.vProd = reais(vProd);
    t.vDesc = reais(vDesc);
    t.vOutro = reais(vOutro);
    t.vTotTrib = reais(federal + estadual);
    // Products less discount plus other charges: 100.00 - 5.00 + 2.00 = 97.00. Freight and
    // insurance do not appear because each item was given 0 for them.
    const qint64 vNF = vProd - vDesc + vOutro;
    t.vNF = reais(vNF);
    m_vNF = t.vNF;
    m_federal = reais(federal);
    m_estadual = reais(estadual);
    {
        TTransaction tr(conn);
        TQuery up(conn);
        up.add(QStringLiteral("Update NOTA_FISCAL Set"))
            .add(QStringLiteral("VLRTOT_NOTA=:VLRTOT_NOT,VLRTOT_NFE_100=:VLRTOT_NFE_10,"))
            .add(QStringLiteral("VLRICM_SUBSTTRIB=:VLRICM_SUBSTTRI,VLR_SUBSTTRIB=:VLR_SUBSTTRI,"))
            .add(QStringLiteral("VLR_NOTAFISCAL_EMITIDA=:VLR_NOTAFISCAL_EMITID"))
            .add(QStringLiteral("Where TIPO_NFE=:TIPO_NF And CODIGO_NF=:CODIGO_N"));
        up.setParam(QStringLiteral("VLRTOT_NOT"), t.vNF);
        up.setParam(QStringLiteral("VLRTOT_NFE_10"), t.vNF);
        up.setParam(QStringLiteral("VLRICM_SUBSTTRI"), t.vST);
        up.setParam(QStringLiteral("VLR_SUBSTTRI"), t.vST);
        up.setParam(QStringLiteral("VLR_NOTAFISCAL_EMITID"), t.vNF);
        // A note's row is found by its type and number together. The number alone could also
        // belong to a note of another type.
        up.setParam(QStringLiteral("TIPO_NF"), QStringLiteral("5"));
        up.setParam(QStringLiteral("CODIGO_N"), iNroNota);
        up.execSql();
        tr.commit();
    }
    // Opened again after the commit so that the query carries the totals just written. The issue
    // later reads the receivable's number from this same query.
    if (!TValidNf::AbreQueryNfe(iNroNota, tnNFCe, tdCliente)) {
        dialogs().error(QStringLiteral("(001)Não Foi Possivel Localizar a Nota: ") +
                        QString::number(iNroNota));
        fechaTela();
        return false;
    }

    // Payments: one per instalment, with its own type and amount; the instalment that covered the bill says
    // what was handed over and the note the change given back, so that the payments less the change make the
    // note's total.
    nota.Transp.modFrete = 9;
    // The order by instalment matters, because the change is added to the last one. The left join
    // keeps payment types that have no card administrator; for them the CNPJ comes out empty.
    TQuery pg(conn);
    pg.add(QStringLiteral("Select"))
        .add(QStringLiteral("p.VALOR,p.NRDOCTO_CARTAO,m.TPMOEDA_NCFE,m.BAND_CARD,f.CGC "))
        .add(QStringLiteral("From PARCRECE p "))
        .add(QStringLiteral("Inner Join TPMOEDAS m On m.CODIGO = p.MOEDA_APAGAR "))
        .add(QStringLiteral("Left Join ACADFORN f On f.CODIGO = m.ADMIN_CARTAO "))
        .add(QStringLiteral("Where p.LANCTO = :LANCT "))
        .add(QStringLiteral("Order By p.PARCELA"));
    pg.setParam(QStringLiteral("LANCT"), QryVenda[QStringLiteral("LANCTO_CTARECEBER")].asInteger());
    pg.open();
    // Two passes over the same query: the first collects the amounts, since the last one can only
    // be known after all are read, and the second builds the payments in the same order, so index
    // i matches in both.
    QList<double> parcelas;
    for (pg.first(); !pg.eof(); pg.next())
        parcelas << pg.field(QStringLiteral("VALOR")).asFloat();
    // Without instalments there is no payment for the change to come out of, so it is declared as
    // 0.
    const double troco = parcelas.isEmpty() ? 0.0 : arred(QryVenda[QStringLiteral("TROCO")].asFloat());
    // Instalments of 30.00 and 20.00 with 5.00 of change become 30.00 and 25.00. Less the change,
    // the 55.00 handed over give back the 50.00 of the bill.
    const QList<double> valores = valoresPagos(parcelas, troco);
    nota.vTroco = troco;
    nota.Pag.clear();
    int i = 0;
    for (pg.first(); !pg.eof(); pg.next(), ++i) {
        TPag p;
        p.tPag = pg.field(QStringLiteral("TPMOEDA_NCFE")).asString().left(2);
        p.vPag = valores.value(i);
        // Card payments alone carry the administrator's CNPJ, the card brand and the authorisation
        // number; for other types these fields keep their defaults.
        if (p.tPag == u"03" || p.tPag == u"04") {
            p.tpIntegra = 2;
            p.CNPJ = TValidStr::SoNumero(pg.field(QStringLiteral("CGC")).asString());
            p.tBand = pg.field(QStringLiteral("BAND_CARD")).asString().left(2);
            p.cAut = pg.field(QStringLiteral("NRDOCTO_CARTAO")).asString().trimmed();
        }
        nota.Pag.push_back(p);
    }

    TQuery msg(conn);
    msg.add(QStringLiteral("SELECT"))
        .add(QStringLiteral("MENSAGEM_NFCE_VENDA,MENSAGEM_PROCON"))
        .add(QStringLiteral("FROM PARAMETRO3"))
        .add(QStringLiteral("WHERE CODIGO=1"));
    msg.open();
    nota.InfAdic.infAdFisco.clear();
    nota.InfAdic.infCpl =
        QStringLiteral("Trib Aprox R$: ") + FormatFloat(QStringLiteral(",##0.00"), m_federal) +
        QStringLiteral(" Federal e ") + FormatFloat(QStringLiteral("##0.00"), m_estadual) +
        QStringLiteral(" Estadual Fonte IBPT ") + sNrVenda_Vendedor + kCRLF +
        (msg.isEmpty() ? QString() : msg.field(QStringLiteral("MENSAGEM_NFCE_VENDA")).asString().trimmed()) +
        u' ' + (msg.isEmpty() ? QString() : msg.field(QStringLiteral("MENSAGEM_PROCON")).asString());
    // Calculated last, because it needs the issuer's CNPJ and the identification fields to be
    // final.
    nota.chave = TNFeXml::chave(nota);
    return true;
}

// What finds a note again if the program stops between the authority's answer and the rows that record it:
// the signed note where the note lookup finds it, and the sale and the note marked "XML generated" with its
// key, committed before anything is sent. The next press then tells the user to query the note first.
void TNFE_0002::protegeAntesDoEnvio(const QString &chave, const QByteArray &xml)
{
    // The file comes before the rows. If it cannot be written the exception leaves the issue here,
    // with the rows unmarked and nothing sent.
    gravaArquivo(arquivoXmlNota(chave), xml);
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    // Both updates share one transaction, so the sale and the note are marked together or not at
    // all.
    TTransaction tr(conn);
    TQuery venda(conn);
    venda.add(QStringLiteral("Update VENDAS Set"))
        .add(QStringLiteral(
            "SITUACAO_NFE=:SITUACAO_NF,CHAVE_NFE=:CHAVE_NF,NOTAFISCAL_EMITIDA=:NOTAFISCAL_EMITID"))
        .add(QStringLiteral("Where CODIGO=:CODIG"));
    venda.setParam(QStringLiteral("SITUACAO_NF"), QStringLiteral("G"));
    venda.setParam(QStringLiteral("CHAVE_NF"), chave);
    // Makes this note the sale's current one. RecuperaAutorizada later compares this number with
    // the note's own; without it an authorised note could not be tied back to its sale. EMITIU is
    // left alone, since nothing has been answered yet.
    venda.setParam(QStringLiteral("NOTAFISCAL_EMITID"), iNroNota);
    venda.setParam(QStringLiteral("CODIG"), iCod_Venda);
    venda.execSql();
    TQuery nf(conn);
    nf.add(QStringLiteral("Update NOTA_FISCAL Set"))
        .add(QStringLiteral("SITUACAO_NFE=:SITUACAO_NF,CHAVE_NFE=:CHAVE_NF,ARQXML=:ARQXM"))
        .add(QStringLiteral("Where TIPO_NFE=:TIPO_NF And CODIGO_NF=:CODIGO_N"));
    nf.setParam(QStringLiteral("SITUACAO_NF"), QStringLiteral("G"));
    nf.setParam(QStringLiteral("CHAVE_NF"), chave);
    nf.setParam(QStringLiteral("ARQXM"), QString::fromUtf8(xml));
    nf.setParam(QStringLiteral("TIPO_NF"), QStringLiteral("5"));
    nf.setParam(QStringLiteral("CODIGO_N"), iNroNota);
    nf.execSql();
    tr.commit();
}

// Needs the number taken and the note's rows already written. Every early return lies before
// protegeAntesDoEnvio, so a note that could not be built, signed or validated is neither marked
// nor sent. From there on the flow continues even when the sending fails, so that the outcome gets
// recorded.
void TNFE_0002::emite(const QDateTime &agora)
{
    // 13: the component was configured when the certificate was checked, before the number was taken.
    if (bContigencia && m_sUsaMonitor != u"S")
        dialogs().warning(QStringLiteral("NF-e vai ser gerada em ambiente de ") + u'"' +
                          QStringLiteral("CONTINGÊNCIA") + u'"' + QStringLiteral(" !!!"));
    // 14
    if (!TValidNf::AbreQueryNfe(iNroNota, tnNFCe, tdCliente)) {
        dialogs().error(QStringLiteral("(001)Não Foi Possivel Localizar a Nota: ") +
                        QString::number(iNroNota));
        fechaTela();
        return;
    }
    if (!TValidNf::AbreQueryItemNfe(tnNFCe)) {
        dialogs().error(QStringLiteral("(001)Não Foi Possivel Localizar o(s) Item(s) da Nota: ") +
                        QString::number(iNroNota));
        fechaTela();
        return;
    }
    // 15 to 19
    componenteNFe().NotasFiscais.clear();
    // A reference into the component, not a copy. ImprimeEEnvia overwrites that same note and the
    // clear at the end removes it, so whatever is needed from it has to be read before then.
    TNFe &nota = componenteNFe().nota0();
    if (!montaNota(nota, agora)) return;

    // 20
    const TConfiguracoesNFe &config = componenteNFe().Configuracoes;
    // Declared outside the try blocks because building, signing and validating each report their
    // own error while working on the same document.
    std::unique_ptr<TNFeDocumento> doc;
    try {
        doc = std::make_unique<TNFeDocumento>(nota);
    } catch (const std::exception &e) {
        dialogs().error(QStringLiteral("Erro ao Gerar NFC-e \r\n") + mensagem(e));
        return;
    }
    try {
        const TCertificadoA1 cert =
            TCertificadoA1::carrega(config.ArquivoPFX, QString::fromLatin1(config.Senha));
        doc->assina(config, cert, agora);
    } catch (const std::exception &e) {
        dialogs().error(QStringLiteral("Erro ao Assinar NFC-e \r\n") + mensagem(e));
        return;
    }
    try {
        // Validation follows signing, so what is checked is the complete document, signature
        // included, exactly as it will be sent.
        doc->valida();
    } catch (const std::exception &e) {
        dialogs().error(QStringLiteral("Erro ao Validar NFC-e \r\n") + mensagem(e));
        return;
    }
    // From here on these bytes must not change: the signature covers their content, and the same
    // bytes go to the file, the row and the authority.
    const QByteArray assinada = doc->xml();
    // Reduced to digits, the form in which the key is stored and in which RecuperaAutorizada
    // searches for it.
    const QString chave = TValidStr::SoNumero(doc->chave());

    // 21
    protegeAntesDoEnvio(chave, assinada);
    m_sUsaMonitor = coluna(QStringLiteral("CONFIG_DFE"), QStringLiteral("NFCE_USA_MONITOR"));
    bool falhou = false;
    int cStat = 0;
    QString xMotivo;
    QString protocolo;
    // The signed XML stands as the note until the authority returns the version with its protocol.
    // A contingency note or a failed send keeps it.
    QByteArray xmlNota = assinada;
    if (!bContigencia) {
        try {
            const TRetornoAutorizacao r = webServiceDoComponente().autoriza(assinada, iNroNota);
            // The lot's own code (104, processed) says nothing of the note: its protocol does, when the lot
            // carried one.
            if (r.protocolo.cStat > 0) {
                cStat = r.protocolo.cStat;
                xMotivo = r.protocolo.xMotivo;
            } else {
                cStat = r.cStat;
                xMotivo = r.xMotivo;
            }
            protocolo = r.protocolo.nProt;
            if (!r.procNFe.isEmpty()) {
                xmlNota = r.procNFe;
                // Replaces the file written before the sending, so that the lookup and the
                // printing find the note with its protocol.
                gravaArquivo(arquivoXmlNota(chave), xmlNota);
            }
        } catch (const std::exception &e) {
            // A failed send does not end the flow. The answer is still recorded, with EMITIU "N"
            // and the code reached so far (0 when nothing was answered), and only the print and
            // the mail are left out.
            falhou = true;
            const QString texto = QStringLiteral("Falha ao Enviar NFC-e:\r\n") + mensagem(e);
            TValidNf::SalvaLogErro(chave, texto);
            dialogs().error(texto);
        }
        TValidNf::Grava_Erro_Nfe(cStat, xMotivo);
        Diario::fiscal(QStringLiteral("Emissão NFC-e nº %1 chave %2: ").arg(iNroNota).arg(chave) +
                       (falhou ? QStringLiteral("falha no envio") : QString::number(cStat) + u' ' + xMotivo));
    } else {
        Diario::fiscal(QStringLiteral("Emissão NFC-e nº %1 chave %2: em contingência").arg(iNroNota).arg(chave));
        // In contingency nothing is sent from here. The signed note is left in the contingency
        // folder only when the settings say that a monitor is in use.
        if (m_sUsaMonitor == u"S")
            gravaArquivo(TValidNf::PastaContingencia() + chave + QStringLiteral("-nfce.xml"), assinada);
        // No answer exists yet, so the code of an authorised note is stored in its place. The
        // situation does not come from it: GravaRetorno sets that separately for a contingency.
        cStat = 100;
    }

    // 22 to 25
    TRetornoNFCe retorno;
    retorno.iCod_Venda = iCod_Venda;
    retorno.iNroNota = iNroNota;
    retorno.chave = chave;
    retorno.serie = QString::number(nota.Ide.serie);
    retorno.cStat = cStat;
    retorno.xMotivo = xMotivo;
    retorno.protocolo = protocolo;
    retorno.xml = xmlNota;
    retorno.falhou = falhou;
    retorno.contingencia = bContigencia;
    retorno.dia = agora.date();
    retorno.lancto = TValidNf::QryNota()->field(QStringLiteral("LANCTO_CTARECEBER")).asInteger();
    // The result is not needed here. When the sale has been deleted meanwhile the note's row has
    // still been written, and the printing reads that row and not the sale.
    GravaRetorno(retorno);

    // 26
    if (!falhou) ImprimeEEnvia(iNroNota, this, LbStaNf);

    // 27
    QryVenda.close();
    QryVendItem.close();
    componenteNFe().NotasFiscais.clear();
}

// The sale is written first because its row decides the rest: for a recovered note that no longer
// matches, neither the note nor the instalments are touched. A failure in a later step leaves the
// earlier ones committed.
bool TNFE_0002::GravaRetorno(const TRetornoNFCe &retorno)
{
    TConnection &conn = dtmBrelvin().ConnBrelvin;
    // 22
    QString situacao, codSped;
    // A contingency has no answer to interpret, so its situation and its code are constants.
    // Otherwise both come from the authority's status code.
    if (retorno.contingencia) {
        situacao = QStringLiteral("X");
        codSped = QStringLiteral("90");
    } else {
        TValidNf::RetornaSituacaTxt(retorno.cStat, situacao, codSped);
    }

    // 23 and 24: the same answer on the sale and on the note, each in its own transaction.
    const QString mensagemNfe = coluna(QStringLiteral("PARAMETRO3"), QStringLiteral("MENSAGEM_NFE_VENDA"));
    const bool falhou = retorno.falhou;
    // Works as a pair with linhas below: this one gives the values, that one the text of the same
    // columns. A column added to one must be added to the other, and the condition on the dates
    // must stay equal in both.
    auto preenche = [&](TQuery &q) {
        // A failed send leaves out the two dates, so the values already on the rows stay as they
        // are.
        if (!falhou) {
            q.setParam(QStringLiteral("DATA_NOTAFISCAL_EMITID"), retorno.dia);
            q.setParam(QStringLiteral("DATA_AUTORIZACA"), retorno.dia);
        }
        q.setParam(QStringLiteral("EMITI"), falhou ? QStringLiteral("N") : QStringLiteral("S"));
        q.setParam(QStringLiteral("TIPO_TRANSMISSA"),
                   retorno.contingencia ? QStringLiteral("C") : QStringLiteral("N"));
        q.setParam(QStringLiteral("PERC_NOTAFISCAL_EMITID"), 100.0);
        q.setParam(QStringLiteral("NOME_ARQ_XM"), retorno.chave + QStringLiteral("-nfe.xml"));
        q.setParam(QStringLiteral("CHAVE_NF"), retorno.chave);
        q.setParam(QStringLiteral("NOTAFISCAL_EMITID"), retorno.iNroNota);
        q.setParam(QStringLiteral("NRO_NOT"), QString::number(retorno.iNroNota));
        q.setParam(QStringLiteral("COD_SIT_SPE"), codSped);
        q.setParam(QStringLiteral("ERRO_NF"), retorno.cStat);
        q.setParam(QStringLiteral("SER_NOT"), retorno.serie);
        q.setParam(QStringLiteral("SITUACAO_NF"), situacao);
        // A contingency note has no protocol yet, so the column is emptied.
        q.setParam(QStringLiteral("PROTOCOLO_ENVIO_NF"),
                   retorno.contingencia ? QString() : retorno.protocolo);
        q.setParam(QStringLiteral("INFORMACAO1_N"), mensagemNfe);
        q.setParam(QStringLiteral("IND_EMIT_SPE"), QStringLiteral("0"));
    };
    // Ends in a comma on purpose: each statement must go on with at least one more column. The
    // sale closes its list with the two information columns, while the note adds its XML and the
    // answer's text after them.
    auto linhas = [&](TQuery &q) {
        if (!falhou)
            q.add(QStringLiteral(
                "DATA_NOTAFISCAL_EMITIDA=:DATA_NOTAFISCAL_EMITID,DATA_AUTORIZACAO=:DATA_AUTORIZACA,"));
        q.add(QStringLiteral("EMITIU=:EMITI,TIPO_TRANSMISSAO=:TIPO_TRANSMISSA,"))
            .add(QStringLiteral("PERC_NOTAFISCAL_EMITIDA=:PERC_NOTAFISCAL_EMITID,"))
            .add(QStringLiteral("NOME_ARQ_XML=:NOME_ARQ_XM,CHAVE_NFE=:CHAVE_NF,"))
            .add(QStringLiteral("NOTAFISCAL_EMITIDA=:NOTAFISCAL_EMITID,NRO_NOTA=:NRO_NOT,"))
            .add(QStringLiteral("COD_SIT_SPED=:COD_SIT_SPE,ERRO_NFE=:ERRO_NF,SER_NOTA=:SER_NOT,"))
            .add(QStringLiteral("SITUACAO_NFE=:SITUACAO_NF,PROTOCOLO_ENVIO_NFE=:PROTOCOLO_ENVIO_NF,"));
    };
    int vendaAchada = 0;
    {
        TTransaction tr(conn);
        TQuery v(conn);
        v.add(QStringLiteral("Update VENDAS Set"));
        linhas(v);
        v.add(QStringLiteral("INFORMACAO1_NF=:INFORMACAO1_N,IND_EMIT_SPED=:IND_EMIT_SPE"))
            .add(QStringLiteral("Where CODIGO=:CODIG"));
        // Another workstation may have recorded the note, or issued another, since the query.
        if (retorno.recuperada)
            v.add(QStringLiteral("And NOTAFISCAL_EMITIDA=:NOTAFISCAL_EMITID And Coalesce(EMITIU,'N')<>'S'"));
        // For a recovered note the same number serves twice, as the new value and in the
        // condition. That works because the condition is tested against the row as it was before
        // the update.
        preenche(v);
        v.setParam(QStringLiteral("CODIG"), retorno.iCod_Venda);
        // The number of rows changed tells the outcome: 0 means that the sale is gone or, for a
        // recovered note, that it no longer meets the extra conditions.
        vendaAchada = v.execSql();
        if (vendaAchada > 0 || !retorno.recuperada) tr.commit();
    }
    // Leaves before the note and the instalments are written, so what the other workstation
    // recorded stays untouched.
    if (vendaAchada == 0 && retorno.recuperada) {
        dialogs().warning(
            QStringLiteral("A Venda Nr: ") + QString::number(retorno.iCod_Venda) +
            QStringLiteral(" foi alterada por outra estação: a NFC-e Nr: ") +
            QString::number(retorno.iNroNota) +
            QStringLiteral(" não foi registrada nem impressa aqui.\r\nConsulte a nota novamente."));
        return false;
    }
    {
        TTransaction tr(conn);
        TQuery n(conn);
        n.add(QStringLiteral("Update NOTA_FISCAL Set"));
        linhas(n);
        n.add(QStringLiteral("INFORMACAO1_NF=:INFORMACAO1_N,IND_EMIT_SPED=:IND_EMIT_SPE,"))
            .add(QStringLiteral("ARQXML=:ARQXM,RETORNO_ENVIO=:RETORNO_ENVI"))
            .add(QStringLiteral("Where TIPO_NFE=:TIPO_NF And CODIGO_NF=:CODIGO_N"));
        preenche(n);
        n.setParam(QStringLiteral("ARQXM"), QString::fromUtf8(retorno.xml));
        // The authority's text is cut to 100 characters before it is stored; a contingency gets a
        // fixed text in its place.
        n.setParam(QStringLiteral("RETORNO_ENVI"),
                   retorno.contingencia ? QStringLiteral("NFC-e Enviada em Contigencia Off-Line")
                                        : retorno.xMotivo.left(100));
        n.setParam(QStringLiteral("TIPO_NF"), QStringLiteral("5"));
        n.setParam(QStringLiteral("CODIGO_N"), retorno.iNroNota);
        n.execSql();
        tr.commit();
    }
    // 25
    {
        TTransaction tr(conn);
        TQuery p(conn);
        p.add(QStringLiteral("Update PARCRECE Set"))
            .add(QStringLiteral("NRO_NOTA=:NRO_NOT Where LANCTO=:LANCT"));
        p.setParam(QStringLiteral("NRO_NOT"), QString::number(retorno.iNroNota));
        // One update reaches every instalment of the receivable, since they share this number.
        p.setParam(QStringLiteral("LANCT"), retorno.lancto);
        p.execSql();
        tr.commit();
    }
    // Only a normal issue gets here without a sale, because a recovered one has already returned.
    if (vendaAchada == 0) {
        dialogs().warning(QStringLiteral("A Venda Nr: ") + QString::number(retorno.iCod_Venda) +
                          QStringLiteral(" não existe mais (excluída por outra estação): a NFC-e Nr: ") +
                          QString::number(retorno.iNroNota) +
                          QStringLiteral(" foi gravada só na tabela de notas fiscais."));
        return false;
    }
    return true;
}

// Works from what was stored, not from the note in memory, so the issue and the recovery print
// alike. The note's row and its XML file must therefore be written before the call. An unknown
// number returns silently, while an unreadable XML throws.
void TNFE_0002::ImprimeEEnvia(int iNroNota, QWidget *pai, QLabel *status)
{
    // The note row as it was stored, and the note as it was saved: signed, and with the authority's protocol
    // when it has one.
    if (!TValidNf::AbreQueryNfe(iNroNota, tnNFCe, tdCliente)) return;
    TQuery *qn = TValidNf::QryNota();
    const QString chave = qn->field(QStringLiteral("CHAVE_NFE")).asString().trimmed();
    const int cliente = qn->field(QStringLiteral("COD_CLIENTE")).asInteger();
    const QString tipoImpressao = coluna(QStringLiteral("CONFIG_DFE"), QStringLiteral("NFCE_TIPO_IMPRESSAO"));

    TNFe nota;
    TDadosDanfeNfce dados;
    QString erro;
    if (!TRelNfceBase::lerXmlProcessado(TValidNf::RetornaArquivoNFE(chave, taXml), nota, dados, &erro))
        throw EAValidacException(erro);
    // Puts the note read from the file in the component in place of whatever was there. Both
    // callers clear the component once this method is done.
    componenteNFe().nota0() = nota;
    std::unique_ptr<TRelNfceBase> rel;
    if (TValidNf::EhPapelCupom())
        rel = std::make_unique<TRelNfce>(nota, dados);
    else
        rel = std::make_unique<TRelNfceA4>(nota, dados);
    // A setting that starts with "1" prints at once; other values, blank included, open the
    // preview. A printing error is only shown, so the PDF and the mail still follow.
    if (tipoImpressao.startsWith(u'1')) {
        if (!rel->imprimir(&erro)) dialogs().error(erro);
    } else {
        rel->visualizar(pai);
    }
    // The PDF is saved after either path and named after the key. Its folder is created first if
    // needed.
    const QString pdf = TValidNf::PathNfePDF() + chave + QStringLiteral("-nfe.pdf");
    QDir().mkpath(QFileInfo(pdf).absolutePath());
    if (!rel->salvarPdf(pdf, &erro)) dialogs().error(erro);

    // Customer codes up to 1 get no mail.
    if (cliente > 1) {
        if (status) {
            status->setText(QStringLiteral("Enviando Email..."));
            // setText() only schedules a repaint, which would wait for the event loop. Painting
            // now makes the text visible before the mail call takes over.
            status->repaint();
        }
        TValidNf::EnviarEmailNFe(chave, tdCliente, cliente, tnNFe);
        if (status) status->clear();
    }
}

// False covers both a key that matches no such note and a sale that another workstation changed
// meanwhile; in the second case the user has been warned. A file that cannot be read or parsed
// throws, before a row is changed.
bool TNFE_0002::RecuperaAutorizada(const QString &chave, QWidget *pai)
{
    const QString digitos = TValidStr::SoNumero(chave);
    if (digitos.isEmpty()) return false;
    // The conditions let a note through only if it is still the one its sale points to, is marked
    // authorised, and its sale is not yet recorded as issued. Coalesce counts a null EMITIU as
    // "N", so a sale that never received an answer is found too.
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral(
              "Select n.CODIGO_NF,n.CODIGO_VENDA,n.LANCTO_CTARECEBER,n.ERRO_NFE,n.RETORNO_CONSULTA"))
        .add(QStringLiteral("From NOTA_FISCAL n"))
        .add(QStringLiteral("Inner Join VENDAS v On v.CODIGO = n.CODIGO_VENDA"))
        .add(QStringLiteral("Where n.CHAVE_NFE=:CHAVE_NF And n.TIPO_NFE='5' And n.TIPO_REGISTRO='V'"))
        .add(QStringLiteral("And n.SITUACAO_NFE='T' And v.NOTAFISCAL_EMITIDA = n.CODIGO_NF"))
        .add(QStringLiteral("And Coalesce(v.EMITIU,'N')<>'S'"));
    q.setParam(QStringLiteral("CHAVE_NF"), digitos);
    q.open();
    if (q.isEmpty()) return false;

    // The query saved the note again with the authority's protocol: the moment, series and protocol
    // are read from it, as the issue had them.
    const QString arquivo = TValidNf::RetornaArquivoNFE(digitos, taXml);
    TNFe nota;
    TDadosDanfeNfce dados;
    QString erro;
    if (!TRelNfceBase::lerXmlProcessado(arquivo, nota, dados, &erro)) throw EAValidacException(erro);
    // The file is read a second time as plain bytes, because the row must store the XML itself and
    // not a text rebuilt from the parsed note.
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EAValidacException(QStringLiteral("Não foi possível ler o arquivo \"") + arquivo + u'"');

    // falhou and contingencia keep their false defaults, so GravaRetorno records EMITIU "S", the
    // dates and the protocol, as for a normal issue that was answered.
    TRetornoNFCe retorno;
    retorno.iCod_Venda = q.field(QStringLiteral("CODIGO_VENDA")).asInteger();
    retorno.iNroNota = q.field(QStringLiteral("CODIGO_NF")).asInteger();
    retorno.chave = digitos;
    retorno.serie = QString::number(nota.Ide.serie);
    retorno.cStat = q.field(QStringLiteral("ERRO_NFE")).asInteger();
    retorno.xMotivo = q.field(QStringLiteral("RETORNO_CONSULTA")).asString();
    retorno.protocolo = dados.nProt;
    retorno.xml = f.readAll();
    // The note's own day of issue, not today: a note issued on the 30th and recovered on the 2nd
    // is still recorded on the 30th.
    retorno.dia = nota.Ide.dhEmi.date();
    retorno.lancto = q.field(QStringLiteral("LANCTO_CTARECEBER")).asInteger();
    // Turns on the extra conditions in the sale's update. They repeat the test of the query above
    // at the moment of writing, since the sale may have changed in between.
    retorno.recuperada = true;
    if (!GravaRetorno(retorno)) return false;
    try {
        ImprimeEEnvia(retorno.iNroNota, pai, nullptr);
    } catch (...) {
        // The printing may throw after it has put the note in the component. Clearing it on this
        // path as well keeps it from lingering there, and the exception goes on to the caller.
        componenteNFe().NotasFiscais.clear();
        throw;
    }
    componenteNFe().NotasFiscais.clear();
    return true;
}
