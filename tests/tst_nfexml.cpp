// The note as signed XML: every note built validates against the official schemas (in the program and with
// xmllint), its signature verifies with the xmlsec1 command line, the access key and the QR-code hash match
// a computation made here, text is escaped and numbers rounded as the schema writes them; events and number
// voiding are signed the same way; bad certificates and configurations get their messages.
#include "assinatura.h"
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

#include <openssl/evp.h>

// QTest keeps each data column as a QVariant, so the note and its configuration are declared as
// metatypes before addColumn and QFETCH use them. The macro specialises a Qt template and
// therefore stays at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TNFe)
Q_DECLARE_METATYPE(TConfiguracoesNFe)

namespace {

// The accented letter makes the password non-ASCII, so the openssl command line that writes the
// PKCS#12 file and the program that opens it must agree on its bytes. recusas also checks that no
// refusal message contains it.
const QString kSenha = QStringLiteral("s3nhá-Demo");
// Set by the build. confereFora joins it to the file name with no separator of its own, so the
// slash has to come from this value or from TEsquemasNFe::arquivo().
const QString kPastaEsquemas = QStringLiteral(VORN_SCHEMAS_DIR);

// The check digit of an access key as the standard defines it, written here apart from the program.
int digitoMod11(const QString &chave43)
{
    // Weights run 2 to 9 from the rightmost digit and then start again at 2, so the leftmost of 43
    // digits is multiplied by 4. Only digits may come in: digitValue() gives -1 for another
    // character, which would spoil the sum without an error.
    int soma = 0, peso = 2;
    for (int i = chave43.size() - 1; i >= 0; --i) {
        soma += chave43.at(i).digitValue() * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    // Remainders 0 and 1 would lead to 11 and 10, which do not fit in one digit, so both become 0.
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

// Upper-case hex matters: notaAssinadaValida compares the whole QR address letter by letter, hash
// included.
QString sha1Hex(const QByteArray &dados)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The buffer has room for the longest digest OpenSSL offers; the call sets n to the length
    // really written, 20 bytes for SHA-1, and only those are turned into the 40 hex digits.
    EVP_Digest(dados.constData(), size_t(dados.size()), md, &n, EVP_sha1(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(n)).toHex().toUpper());
}

// The result of one command line run. The code starts at -1 so that a result nobody filled in
// cannot pass for success, which is 0.
struct Execucao
{
    int codigo = -1;
    QString saida;
};

// Arguments go to the program as a list, with no shell between, so the blanks in the certificate
// subject and in paths need no quoting. An empty folder leaves the working directory as it is.
Execucao executa(const QString &programa, const QStringList &args, const QString &pasta = QString())
{
    QProcess p;
    if (!pasta.isEmpty()) p.setWorkingDirectory(pasta);
    // With the channels merged, a verdict or an error text is found in saida whichever of the two
    // outputs the tool writes it to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    p.waitForFinished(60000);
    // After a crash QProcess's exit code has no meaning, so -1 is given instead and the callers'
    // comparison with 0 fails.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// The text of the first element of that name.
QString valorTag(const QByteArray &xml, const QString &tag)
{
    // Works on elements that hold text alone, since readElementText() treats a child element as an
    // error. The name is compared without its prefix. Because the first match in document order
    // wins, vProd is an item's value and xNome the issuer's, not a total or the customer.
    QXmlStreamReader r(xml);
    // readNextStartElement() returns false at each end tag; the outer loop then goes on, so the
    // search reaches elements at every depth and not just the children of one parent. An absent
    // tag ends in an empty string, the same as an empty element.
    while (!r.atEnd())
        if (r.readNextStartElement() && r.name() == tag) return r.readElementText();
    return QString();
}

} // namespace

// The certificates are made once in initTestCase and only read afterwards; each test builds its
// own note from NotaDemo. What the tests share is the temporary folder and the schema folder held
// by TEsquemasNFe, which esquemaAusente changes and must put back.
class TstNFeXml : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Both paths are derived from the certificate's short name, so geraCertificado and the tests
    // agree on them without storing anything. The folder goes away with the test object, private
    // keys included.
    QString pfx(const QString &nome) const { return m_dir.filePath(nome + QStringLiteral(".pfx")); }
    QString pem(const QString &nome) const { return m_dir.filePath(nome + QStringLiteral(".pem")); }

    // A self-signed A1 certificate made with the OpenSSL command line: PEM (trusted by the verification) and
    // PKCS#12 (the company's file). `extra` adds options to the request, `dias` sets its validity.
    void geraCertificado(const QString &nome, const QString &cn, const QStringList &extra = {},
                         const QString &dias = QStringLiteral("365"))
    {
        const QString chave = m_dir.filePath(nome + QStringLiteral(".key"));
        // With -nodes the key file is written unencrypted, so the pkcs12 command below can read it
        // without asking for a passphrase. The extra options come last, still as part of the same
        // req command.
        Execucao e = executa(
            QStringLiteral("openssl"),
            QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                        chave, QStringLiteral("-out"), pem(nome), QStringLiteral("-days"), dias,
                        QStringLiteral("-subj"), QStringLiteral("/C=BR/O=ICP-Brasil/CN=") + cn} +
                extra);
        // On failure QVERIFY2 returns from this helper alone: the test counts as failed, but the
        // slot that called it continues with its next line.
        QVERIFY2(e.codigo == 0, qPrintable(e.saida));
        e = executa(QStringLiteral("openssl"),
                    {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), chave,
                     QStringLiteral("-in"), pem(nome), QStringLiteral("-out"), pfx(nome),
                     QStringLiteral("-passout"), QStringLiteral("pass:") + kSenha});
        QVERIFY2(e.codigo == 0, qPrintable(e.saida));
    }

    // Reads the file again on each call, so no certificate object is shared between tests. The
    // default is the issuer's own certificate, the one that goes with the notes of NotaDemo and
    // the one confereFora trusts.
    TCertificadoA1 certificado(const QString &nome = QStringLiteral("empresa"))
    {
        return TCertificadoA1::carrega(pfx(nome), kSenha);
    }

    // The signed note, or empty with the message as a warning of the test.
    QByteArray assinada(const TNFe &nota, const TConfiguracoesNFe &config)
    {
        try {
            // The moment passed is the one the certificate's validity is held against, as the
            // expired row of recusas shows. It is the real clock, not the note's fixed emission
            // date, because the certificates become valid when this run creates them.
            return TNFeXml::geraAssinada(nota, config, certificado(), QDateTime::currentDateTimeUtc());
        } catch (const EAValidacException &e) {
            qWarning().noquote() << e.message();
            return QByteArray();
        }
    }

    // WriteOnly truncates, so a name can be used again, as verifica does for each altered copy.
    // The file is closed when the function returns, before the command line tools open it. A
    // failed open gives an empty path.
    QString grava(const QByteArray &xml, const QString &nome)
    {
        const QString arquivo = m_dir.filePath(nome);
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly)) return QString();
        f.write(xml);
        return arquivo;
    }

    // The checks every signed document passes: xmllint against its schema, xmlsec1 against the certificate.
    void confereFora(const QByteArray &xml, TEsquemasNFe::TEsquema esquema, const QString &elemento,
                     const QString &nome)
    {
        const QString arquivo = grava(xml, nome);
        Execucao e =
            executa(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                                kPastaEsquemas + TEsquemasNFe::arquivo(esquema), arquivo});
        QVERIFY2(e.codigo == 0, qPrintable(e.saida));
        // No DTD tells xmlsec1 which attribute is an identifier, so --id-attr names it for the
        // signed element; without it the signature's reference could not be resolved. The element
        // is a parameter because a note, an event and a voiding each sign a different group.
        e = executa(QStringLiteral("xmlsec1"),
                    {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"),
                     pem(QStringLiteral("empresa")), QStringLiteral("--id-attr:Id"),
                     QStringLiteral("http://www.portalfiscal.inf.br/nfe:") + elemento, arquivo});
        QVERIFY2(e.codigo == 0 && e.saida.contains(QLatin1String("OK")), qPrintable(e.saida));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        TEsquemasNFe::setPasta(kPastaEsquemas);
        // Skipping inside initTestCase skips the whole class. The check comes before the
        // certificates so that no RSA keys are generated for nothing.
        if (QStandardPaths::findExecutable(QStringLiteral("xmlsec1")).isEmpty())
            QSKIP("xmlsec1 (Debian package xmlsec1) is needed to verify the signatures");
        // The CNPJ stands after a colon at the end of the common name, and cnpjDoCertificado
        // expects it to be read from there.
        geraCertificado(QStringLiteral("empresa"),
                        QStringLiteral("RESTAURANTE PAO E CIA DEMO LTDA:") + NotaDemo::kCnpjEmitente);
        geraCertificado(QStringLiteral("outra"), QStringLiteral("OUTRA EMPRESA LTDA:98765432000198"));
        // ICP-Brasil's own field for the CNPJ, with a common name that carries none.
        geraCertificado(QStringLiteral("icp"), QStringLiteral("RESTAURANTE PAO E CIA DEMO LTDA"),
                        {QStringLiteral("-addext"),
                         QStringLiteral("subjectAltName=otherName:2.16.76.1.3.3;UTF8:12345678000270")});
        // Same CNPJ as the issuer but valid for one day only, so recusas can have it expired by
        // signing three days ahead, with the dates as the only thing wrong.
        geraCertificado(QStringLiteral("curto"), QStringLiteral("RESTAURANTE:") + NotaDemo::kCnpjEmitente, {},
                        QStringLiteral("1"));
    }

    void notaAssinadaValida_data()
    {
        QTest::addColumn<TNFe>("nota");
        QTest::addColumn<TConfiguracoesNFe>("config");

        QTest::newRow("um item, homologação") << NotaDemo::nota(1) << NotaDemo::configuracoes();

        TNFe trinta = NotaDemo::nota(30, TAmbiente::taProducao);
        QTest::newRow("30 itens, produção") << trinta << NotaDemo::configuracoes(TAmbiente::taProducao);

        // An off-line note also needs the moment and the reason of the contingency; recusas shows
        // that a short reason is refused. This row is also the one that takes the longer QR code
        // form below.
        TNFe offline = NotaDemo::nota(3);
        offline.Ide.tpEmis = TFormaEmissao::teOffLine;
        offline.Ide.dhCont = offline.Ide.dhEmi;
        offline.Ide.xJust = QStringLiteral("SEFAZ COM IMPOSSIBILIDADE DE TRANSMISSÃO");
        QTest::newRow("contingência off-line") << offline << NotaDemo::configuracoes();

        // Every ICMS group of the normal regime, a customer with an address, card payments with change.
        TNFe normal = NotaDemo::nota(11, TAmbiente::taProducao);
        normal.Emit.CRT = TRegimeTributario::crtRegimeNormal;
        // One code per item: the note is built with 11 items because the loop reads this array by
        // item index, so the two counts have to change together.
        const int csts[] = {0, 10, 20, 30, 40, 41, 50, 51, 60, 70, 90};
        for (size_t i = 0; i < normal.Det.size(); ++i) {
            TICMS &icms = normal.Det[i].imposto.ICMS;
            // The demo items carry a CSOSN, which belongs to the other tax regime, so it is
            // removed before the CST is set.
            icms.CSOSN.reset();
            icms.CST = csts[i];
            icms.orig = 0;
            icms.vBC = normal.Det[i].vProd;
            icms.pICMS = 18;
            // Gives 18 % in whole cents: a base of 10.55 makes 189.9, rounded to 190, so 1.90. The
            // fields are filled for each CST whether its group uses them or not; the schema check
            // then shows that only the fitting ones were written.
            icms.vICMS = std::round(icms.vBC * 18) / 100;
            icms.pRedBC = 33.3333;
            icms.pMVAST = 40;
        }
        normal.Ide.indPres = 4;
        // The schema takes bare digits, so this row passes only if the punctuation is dropped here
        // and in the card's CNPJ below.
        normal.Dest.CNPJCPF = QStringLiteral("123.456.789-09");
        normal.Dest.xNome = QStringLiteral("José D'Ávila & Filhos");
        normal.Dest.enderDest = normal.Emit.enderEmit;
        normal.Dest.email = QStringLiteral("jose@example.com");
        normal.Pag.clear();
        TPag credito;
        credito.tPag = QStringLiteral("03");
        credito.vPag = 50;
        credito.tpIntegra = 2;
        credito.CNPJ = QStringLiteral("01.027.058/0001-91");
        credito.tBand = QStringLiteral("01");
        credito.cAut = QStringLiteral("AUT123");
        TPag dinheiro;
        dinheiro.tPag = QStringLiteral("01");
        // The payments exceed the total by exactly the change: 50 + (vNF - 50 + 10) - 10 = vNF.
        // Changing one of the three amounts means changing the others.
        dinheiro.vPag = normal.Total.vNF - 50 + 10;
        normal.Pag = {credito, dinheiro};
        normal.vTroco = 10;
        QTest::newRow("regime normal, todos os CST")
            << normal << NotaDemo::configuracoes(TAmbiente::taProducao);

        // Every CSOSN, a note with no payment recorded.
        TNFe simples = NotaDemo::nota(10);
        // Ten codes for the ten items of the note, again matched by index.
        const int csosns[] = {101, 102, 103, 201, 202, 203, 300, 400, 500, 900};
        for (size_t i = 0; i < simples.Det.size(); ++i)
            simples.Det[i].imposto.ICMS.CSOSN = csosns[i];
        simples.Det[1].CEST = QStringLiteral("17.049.00");
        simples.Det[1].indEscala = QChar(u'S');
        // Clearing the payments, the payment indicator and the additional information together
        // shows that a note without these optional data still satisfies the schema.
        simples.Pag.clear();
        simples.Ide.indPag.reset();
        simples.InfAdic = {};
        QTest::newRow("Simples Nacional, todos os CSOSN") << simples << NotaDemo::configuracoes();
    }

    void notaAssinadaValida()
    {
        QFETCH(TNFe, nota);
        QFETCH(TConfiguracoesNFe, config);
        const QByteArray xml = assinada(nota, config);
        QVERIFY(!xml.isEmpty());
        confereFora(xml, TEsquemasNFe::esNFe, QStringLiteral("infNFe"), QStringLiteral("nota.xml"));
        // Nothing between the tags: the authority refuses any line break or blank there.
        QVERIFY(!xml.mid(xml.indexOf("<NFe")).contains('\n'));

        // Access key from the fields, its check digit computed here.
        const QString chave43 = QStringLiteral("35") + nota.Ide.dhEmi.toString(QStringLiteral("yyMM")) +
                                NotaDemo::kCnpjEmitente + QStringLiteral("65") +
                                QStringLiteral("%1").arg(nota.Ide.serie, 3, 10, QChar(u'0')) +
                                QStringLiteral("%1").arg(nota.Ide.nNF, 9, 10, QChar(u'0')) +
                                QString::number(int(nota.Ide.tpEmis)) +
                                QStringLiteral("%1").arg(nota.Ide.cNF, 8, 10, QChar(u'0'));
        // The parts add up to 43 digits: 2 for the state, 4 for year and month, 14 for the CNPJ, 2
        // for the model, 3 for the series, 9 for the number, 1 for the emission type and 8 for the
        // code. The check digit is the 44th.
        const QString chave = chave43 + QString::number(digitoMod11(chave43));
        QVERIFY(xml.contains(("Id=\"NFe" + chave + '"').toLatin1()));
        QCOMPARE(valorTag(xml, QStringLiteral("cDV")), chave.right(1));

        // QR code 2.00, its hash made here with OpenSSL.
        const QString qr = valorTag(xml, QStringLiteral("qrCode"));
        const bool producao = nota.Ide.tpAmb == TAmbiente::taProducao;
        const QString base = producao
                                 ? QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode")
                                 : QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode");
        // Checked apart from the full comparison further down, so that a wrong address is reported
        // as such and not as a hash that differs.
        QVERIFY2(qr.startsWith(base + QStringLiteral("?p=")), qPrintable(qr));
        QString params = chave + QStringLiteral("|2|") + (producao ? u'1' : u'2') + u'|';
        if (nota.Ide.tpEmis == TFormaEmissao::teOffLine) {
            // The digest of the signature is base64 text, 28 characters for the 20 bytes of SHA-1.
            // The QR code carries the hex of those characters, not of the bytes they stand for,
            // hence toHex() straight on the text.
            const QByteArray digest = valorTag(xml, QStringLiteral("DigestValue")).toLatin1();
            QCOMPARE(digest.size(), 28);
            // Off-line, three more fields go in before the last one: the day of emission (05, from
            // 2026-12-05), the total as written in the XML and the digest. Taking the total from
            // the XML keeps its two decimals exactly as signed.
            params += QStringLiteral("05|") + valorTag(xml, QStringLiteral("vNF")) + u'|' +
                      QString::fromLatin1(digest.toHex()) + u'|';
        }
        params += u'1';
        // The hash is taken over the fields with the CSC put directly behind them, without a
        // separator and without the address. The CSC enters the hash only and is not part of the
        // address itself.
        QCOMPARE(qr,
                 base + QStringLiteral("?p=") + params + u'|' + sha1Hex((params + NotaDemo::kCsc).toUtf8()));
        QCOMPARE(valorTag(xml, QStringLiteral("urlChave")),
                 producao
                     ? QStringLiteral("https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica")
                     : QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"));
    }

    // The steps one by one, as the issue flow runs them; a changed byte of infNFe breaks the signature, a
    // changed QR code (outside it) does not.
    void passoAPassoEAlteracao()
    {
        QByteArray xml;
        try {
            TNFeDocumento documento(NotaDemo::nota(2));
            documento.assina(NotaDemo::configuracoes(), certificado(), QDateTime::currentDateTimeUtc());
            documento.valida();
            xml = documento.xml();
            // A document can be signed once; asking again has to throw instead of adding a second
            // signature or replacing the first.
            QVERIFY_THROWS_EXCEPTION(
                EAValidacException,
                documento.assina(NotaDemo::configuracoes(), certificado(), QDateTime::currentDateTimeUtc()));
        } catch (const EAValidacException &e) {
            QFAIL(qPrintable(e.message()));
        }
        // Gives the exit code of xmlsec1 alone, 0 when the signature holds, without a schema
        // check, so the altered copies are judged by their signature only.
        const auto verifica = [this](const QByteArray &doc) {
            return executa(QStringLiteral("xmlsec1"),
                           {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"),
                            pem(QStringLiteral("empresa")), QStringLiteral("--id-attr:Id"),
                            QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"),
                            grava(doc, QStringLiteral("alterada.xml"))})
                .codigo;
        };
        QCOMPARE(verifica(xml), 0);
        QByteArray alterada = xml;
        // A 1 put in front of the total turns 20.00, say, into 120.00: still a proper number in
        // proper XML, so it is the digest of infNFe that has to give the change away.
        alterada.replace("<vNF>", "<vNF>1");
        QVERIFY(verifica(alterada) != 0);
        alterada = xml;
        alterada.replace("?p=", "?p=0");
        QCOMPARE(verifica(alterada), 0);
    }

    void chaveDoExemploDoPadrao()
    {
        // The example of the standard checks the digit computed by this test.
        const QString exemplo = QStringLiteral("41150876497338001649650010000005351770691965");
        // For this key the weighted sum is 853; 853 mod 11 is 6, and 11 - 6 = 5, its last digit.
        QCOMPARE(digitoMod11(exemplo.left(43)), exemplo.right(1).toInt());
    }

    void textoEscapadoENumerosArredondados()
    {
        TNFe nota = NotaDemo::nota(2, TAmbiente::taProducao);
        TItem &it = nota.Det[0];
        it.xProd = QStringLiteral("  Café & \"Pão\" <crocante>\t— ação €5  ");
        it.qCom = it.qTrib = 2.00005; // four places, half away from zero
        it.vUnCom = it.vUnTrib = 1.23456789015;
        // The nearest double lies slightly below 1.005, so rounding the binary value would give
        // 1.00. The 1.01 expected below requires rounding by the decimal value.
        it.vProd = 1.005;
        it.vDesc = 0;
        it.vOutro = 0.0049; // rounds to zero: left out as the schema wants
        it.imposto.vTotTrib = 0;
        nota.InfAdic.infCpl = QStringLiteral("linha 1\r\nlinha 2");
        const QByteArray xml = assinada(nota, NotaDemo::configuracoes(TAmbiente::taProducao));
        QVERIFY(!xml.isEmpty());
        confereFora(xml, TEsquemasNFe::esNFe, QStringLiteral("infNFe"), QStringLiteral("texto.xml"));

        // Outer blanks go, the dash and the euro sign are dropped, and the tab and blank left
        // around the dash become one blank. valorTag reads the text unescaped, so the escaping
        // itself is checked on the raw bytes next.
        QCOMPARE(valorTag(xml, QStringLiteral("xProd")), QStringLiteral("Café & \"Pão\" <crocante> ação 5"));
        QVERIFY(xml.contains("&amp;"));
        QVERIFY(xml.contains("&lt;crocante"));
        QCOMPARE(valorTag(xml, QStringLiteral("qCom")), QStringLiteral("2.0001"));
        QCOMPARE(valorTag(xml, QStringLiteral("vUnCom")), QStringLiteral("1.2345678902"));
        QCOMPARE(valorTag(xml, QStringLiteral("vProd")), QStringLiteral("1.01"));
        QCOMPARE(xml.count("<vOutro>"), 1); // the total's only
        // Unlike vOutro, which is left out when it is zero, this amount is still written.
        QCOMPARE(valorTag(xml, QStringLiteral("vTotTrib")), QStringLiteral("0.00"));
        QCOMPARE(valorTag(xml, QStringLiteral("infCpl")), QStringLiteral("linha 1 linha 2"));
        QCOMPARE(valorTag(xml, QStringLiteral("xNome")), QStringLiteral("Restaurante Pão & Cia <Demo> Ltda"));
        QCOMPARE(valorTag(xml, QStringLiteral("dhEmi")), QStringLiteral("2026-12-05T12:34:56-03:00"));
        QVERIFY(!xml.contains("<dhSaiEnt>"));
    }

    // An event and a number voiding are signed by the same code, each on its own group.
    void eventoEInutilizacao_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("elemento");
        // The schema travels as an int and is cast back in the test, so the enumeration needs no
        // metatype of its own.
        QTest::addColumn<int>("esquema");
        const QString chave = TNFeXml::chave(NotaDemo::nota(1));
        // The Id is made of ID, the event type 110111, the 44 digits of the key and the sequence
        // number in two digits (01). It must agree with tpEvento, chNFe and nSeqEvento inside the
        // group.
        QTest::newRow("cancelamento")
            << QStringLiteral(
                   "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                   "versao=\"1.00\"><idLote>1</idLote>"
                   "<evento versao=\"1.00\"><infEvento Id=\"ID110111%1\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
                   "<CNPJ>%2</CNPJ><chNFe>%3</chNFe><dhEvento>2026-12-05T13:00:00-03:00</dhEvento>"
                   "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
                   "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento>"
                   "<nProt>135260000000001</nProt><xJust>Venda desfeita &amp; devolvida</xJust>"
                   "</detEvento></infEvento></evento></envEvento>")
                   .arg(chave + QStringLiteral("01"), NotaDemo::kCnpjEmitente, chave)
                   .toUtf8()
            << QStringLiteral("infEvento") << int(TEsquemasNFe::esEnvEventoCancNFe);
        // The Id repeats the fields at fixed widths: 35 and 26 for state and year, the CNPJ, 65
        // for the model, 099 for series 99 and 000001000 twice for the first and last number.
        QTest::newRow("inutilização")
            << QStringLiteral(
                   "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                   "<infInut Id=\"ID3526%2\"><tpAmb>2</tpAmb>"
                   "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>26</ano><CNPJ>%1</CNPJ><mod>65</mod>"
                   "<serie>99</serie><nNFIni>1000</nNFIni><nNFFin>1000</nNFFin>"
                   "<xJust>Numero pulado por falha do sistema</xJust></infInut></inutNFe>")
                   .arg(NotaDemo::kCnpjEmitente,
                        NotaDemo::kCnpjEmitente + QStringLiteral("65099000001000000001000"))
                   .toUtf8()
            << QStringLiteral("infInut") << int(TEsquemasNFe::esInutNFe);
    }

    void eventoEInutilizacao()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, elemento);
        QFETCH(int, esquema);
        QByteArray assinado;
        try {
            assinado = TAssinaturaXml::assina(xml, elemento, certificado());
            TEsquemasNFe::valida(assinado, TEsquemasNFe::TEsquema(esquema));
        } catch (const EAValidacException &e) {
            QFAIL(qPrintable(e.message()));
        }
        // The file is named after the signed element, so each row leaves its own document in the
        // temporary folder.
        confereFora(assinado, TEsquemasNFe::TEsquema(esquema), elemento, elemento + QStringLiteral(".xml"));
    }

    void cnpjDoCertificado()
    {
        QCOMPARE(certificado().cnpj(), NotaDemo::kCnpjEmitente);
        // The common name of this certificate has no CNPJ, so the number can only come from the
        // subject alternative name. The confereEmitente call that follows has no check around it:
        // returning without an exception is the pass.
        QCOMPARE(certificado(QStringLiteral("icp")).cnpj(), QStringLiteral("12345678000270"));
        // A branch (same first 8 digits) signs with the head office's certificate.
        certificado(QStringLiteral("icp"))
            .confereEmitente(NotaDemo::kCnpjEmitente, QDateTime::currentDateTimeUtc());
    }

    void recusas_data()
    {
        // Each row spoils one thing in an otherwise valid production note. The message column is a
        // fragment searched for in the exception's text, so dates and schema details after it may
        // vary.
        QTest::addColumn<QString>("cert");
        QTest::addColumn<int>("diasDepois");
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("certificado de outra empresa")
            << "outra" << 0 << ""
            << "O certificado digital pertence ao CNPJ 98765432000198";
        QTest::newRow("certificado vencido") << "curto" << 3 << ""
                                             << "Certificado digital vencido em ";
        QTest::newRow("CSC ausente em produção") << "empresa" << 0 << "sem csc"
                                                 << "CSC não informado para o ambiente de PRODUÇÃO";
        QTest::newRow("item sem CST nem CSOSN") << "empresa" << 0 << "sem cst"
                                                << "Item 2: sem CST nem CSOSN";
        // The path counts items from 1, so det[3] is the item the test reaches as Det[2].
        QTest::newRow("campo obrigatório vazio: primeiros erros do esquema")
            << "empresa" << 0 << "sem ncm"
            << "O XML não segue o esquema nfe_v4.00.xsd:\n/NFe/infNFe/det[3]/prod/NCM: ";
        QTest::newRow("justificativa curta em contingência") << "empresa" << 0 << "contingencia"
                                                             << "sem justificativa de 15 caracteres";
    }

    void recusas()
    {
        QFETCH(QString, cert);
        QFETCH(int, diasDepois);
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        TNFe nota = NotaDemo::nota(3, TAmbiente::taProducao);
        TConfiguracoesNFe config = NotaDemo::configuracoes(TAmbiente::taProducao);
        if (caso == QLatin1String("sem csc")) config.CSC.clear();
        if (caso == QLatin1String("sem cst")) nota.Det[1].imposto.ICMS.CSOSN.reset();
        if (caso == QLatin1String("sem ncm")) nota.Det[2].NCM.clear();
        if (caso == QLatin1String("contingencia")) {
            nota.Ide.tpEmis = TFormaEmissao::teOffLine;
            nota.Ide.dhCont = nota.Ide.dhEmi;
            nota.Ide.xJust = QStringLiteral("curta");
        }
        try {
            TNFeXml::geraAssinada(nota, config, certificado(cert),
                                  QDateTime::currentDateTimeUtc().addDays(diasDepois));
            QFAIL("the note was accepted");
        } catch (const EAValidacException &e) {
            QVERIFY2(e.message().contains(mensagem), qPrintable(e.message()));
            // Whatever goes wrong, the certificate's password must not reach a message shown to
            // the user.
            QVERIFY(!e.message().contains(kSenha));
        }
    }

    // Each state's legal time: a moment of a note is written with the state's offset, whatever zone the
    // workstation runs on; a state the table does not know keeps Brasília's time.
    void fusoHorario_data()
    {
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QString>("dataHora");
        const QString brasilia = QStringLiteral("2026-12-31T23:30:00-03:00");
        QTest::newRow("SP") << "SP" << brasilia;
        QTest::newRow("PE") << "PE" << brasilia;
        QTest::newRow("AM") << "AM" << QStringLiteral("2026-12-31T22:30:00-04:00");
        QTest::newRow("MT") << "MT" << QStringLiteral("2026-12-31T22:30:00-04:00");
        QTest::newRow("AC") << "AC" << QStringLiteral("2026-12-31T21:30:00-05:00");
        QTest::newRow("minúsculas com brancos") << " am " << QStringLiteral("2026-12-31T22:30:00-04:00");
        QTest::newRow("desconhecida") << "XX" << brasilia;
    }
    void fusoHorario()
    {
        QFETCH(QString, uf);
        QFETCH(QString, dataHora);
        // 02:30 UTC on 1 January is still 31 December in each zone of the table: 23:30 at -03:00,
        // 22:30 at -04:00 and 21:30 at -05:00. A conversion left out would therefore show in the
        // year as well as in the hour.
        const QDateTime instante(QDate(2027, 1, 1), QTime(2, 30), Qt::UTC);
        QCOMPARE(TNFeXml::dataHora(instante.toTimeZone(TNFeXml::fusoHorario(uf))), dataHora);
    }

    void xmlMalFormado()
    {
        try {
            TEsquemasNFe::valida(QByteArray("<NFe><infNFe></NFe>"), TEsquemasNFe::esNFe);
            QFAIL("a broken document was accepted");
        } catch (const EAValidacException &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("XML mal formado: ")), qPrintable(e.message()));
        }
        // This document is well formed but lacks the element to be signed, which must be an
        // exception and not an unsigned result.
        QVERIFY_THROWS_EXCEPTION(EAValidacException,
                                 TAssinaturaXml::assina(QByteArray("<inutNFe><x/></inutNFe>"),
                                                        QStringLiteral("infInut"), certificado()));
    }

    void esquemaAusente()
    {
        // Earlier tests have validated against this same schema, so in a full run the refusal also
        // shows that a changed folder counts for a schema already used.
        TEsquemasNFe::setPasta(m_dir.filePath(QStringLiteral("nada")));
        try {
            TEsquemasNFe::valida(QByteArray("<NFe/>"), TEsquemasNFe::esNFe);
            // The folder is put back before the check on either path, because QFAIL and a failed
            // QVERIFY2 return at once and would leave later validations without schemas.
            TEsquemasNFe::setPasta(kPastaEsquemas);
            QFAIL("validated without a schema");
        } catch (const EAValidacException &e) {
            TEsquemasNFe::setPasta(kPastaEsquemas);
            QVERIFY2(e.message().startsWith(QStringLiteral("Esquema da NF-e não encontrado")),
                     qPrintable(e.message()));
        }
    }
};

// The class is declared in a .cpp file, so the code moc generates for it has to be included here,
// after the declaration.
QTEST_MAIN(TstNFeXml)
#include "tst_nfexml.moc"
