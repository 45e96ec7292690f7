// The consumer's printed copy of an NFC-e, on the receipt roll and on A4: what lands on paper, read back from
// the PDF, and the QR code read back from the rendered page.
#include "printers.h"
#include "testdb.h"
#include "testini.h"
#include "untDados.h"
#include "untGlobais.h"
#include "untRelNfce.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Renders consumer receipts for made-up notes in the 80 mm and A4 layouts and checks what reaches
// the paper. nota() and autorizada() build a note and its authorisation, which the tests adjust
// and hand to TRelNfce or TRelNfceA4. The result is then read either as laid-out items from
// layout() or as a PDF from salvarPdf, passed through pdftotext, pdfinfo, pdftoppm and zbarimg.
// The tests share one temporary folder, the test database, the workstation INI and the global NF-e
// component, so each test sets up the part it depends on. The metatype declarations let QtTest
// carry these types in data columns.
Q_DECLARE_METATYPE(TNFe)
Q_DECLARE_METATYPE(TDadosDanfeNfce)
Q_DECLARE_METATYPE(QList<TPag>)

namespace {

// The p parameter begins with the same 44 digits as kChave, so keep both in step. The QR test
// compares the decoded page with this whole string, character by character.
const QString kQr =
    QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
                   "ConsultaQRCode.aspx?p=35261212345678000195650030000012341123456780|2|2|1|"
                   "0123456789ABCDEF0123456789ABCDEF01234567");
// The digits agree with nota(): state 35, year and month 2612, the CNPJ, model 65, series 003 and
// number 000001234. The model sits at index 20, which pdfRefeitoDoXml relies on when it turns the
// key into one of another model.
const QString kChave = QStringLiteral("35261212345678000195650030000012341123456780");

// Builds a note whose totals follow from the item count: each item is 2 x 12.50 = 25.00, so the
// default three give 75.00 and forty give 1,000.00. The expected texts in the tests are worked out
// from these figures, so a changed price or quantity changes them too.
TNFe nota(int itens = 3)
{
    TNFe n;
    n.Ide.nNF = 1234;
    n.Ide.serie = 3;
    n.Ide.dhEmi = QDateTime(QDate(2026, 12, 15), QTime(14, 25, 9), QTimeZone("America/Sao_Paulo"));
    n.Ide.tpAmb = TAmbiente::taProducao;
    n.Emit.CNPJ = QStringLiteral("12345678000195");
    n.Emit.xNome = QStringLiteral("Restaurante Sabor & Arte Ltda");
    n.Emit.xFant = QStringLiteral("SABOR E ARTE");
    n.Emit.IE = QStringLiteral("123456789110");
    n.Emit.enderEmit.xLgr = QStringLiteral("Rua das Flores");
    n.Emit.enderEmit.nro = QStringLiteral("100");
    n.Emit.enderEmit.xBairro = QStringLiteral("Centro");
    n.Emit.enderEmit.xMun = QStringLiteral("Santos");
    n.Emit.enderEmit.UF = QStringLiteral("SP");
    n.Emit.enderEmit.CEP = 11010000;
    n.Emit.enderEmit.fone = QStringLiteral("1332221111");
    double total = 0;
    for (int i = 1; i <= itens; ++i) {
        TItem it;
        it.nItem = i;
        it.cProd = QString::number(i);
        it.xProd = QStringLiteral("Prato número %1").arg(i);
        it.uCom = QStringLiteral("UN");
        it.qCom = 2;
        it.vUnCom = 12.5;
        it.vProd = 25;
        total += it.vProd;
        n.Det.push_back(it);
    }
    n.Total.vProd = total;
    n.Total.vNF = total;
    // Thirty per cent of the total: 75.00 gives the 22,50 expected beside the tax law line.
    n.Total.vTotTrib = total * 0.3;
    // A single cash payment of exactly the total, so a note left as it is has nothing to give
    // back. Tests that want change set rPago on the report, or replace Pag and set vTroco.
    TPag pag;
    pag.tPag = QStringLiteral("01");
    pag.vPag = total;
    n.Pag.push_back(pag);
    n.chave = kChave;
    return n;
}

// The authorised state that the other cases start from. Tests make a rejected or untransmitted
// note by changing cStat and clearing nProt on a copy. Receipt time is three seconds after the
// issue time in nota(), so the two moments can be told apart on paper.
TDadosDanfeNfce autorizada()
{
    TDadosDanfeNfce d;
    d.cStat = 100;
    d.nProt = QStringLiteral("135260000123456");
    d.dhRecbto = QDateTime(QDate(2026, 12, 15), QTime(14, 25, 12), QTimeZone("America/Sao_Paulo"));
    d.sQrCode = kQr;
    d.sUrlConsulta = QStringLiteral("www.nfce.fazenda.sp.gov.br/consulta");
    return d;
}

// Runs a command line tool and returns its standard output. A tool that can't start or takes
// longer than 30 seconds gives an empty string, and the exit code is not looked at, so callers
// notice a failure by the text they expect being absent.
QString rodar(const QString &programa, const QStringList &args)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The final "-" sends the text to standard output, where rodar picks it up. With -layout, columns
// are kept apart by runs of spaces, which is why most callers apply simplified() before searching
// for a phrase.
QString pdfText(const QString &file)
{
    return rodar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// Heights of the pages in millimetres, as the PDF states them.
QList<double> alturasPaginas(const QString &file)
{
    // Giving -l makes pdfinfo list a numbered size line for each page up to the 99th. Without a
    // page range it prints one unnumbered size, which the pattern below would not match.
    const QString info = rodar(QStringLiteral("pdfinfo"), {QStringLiteral("-l"), QStringLiteral("99"), file});
    QList<double> out;
    // Only the second number, the height, is captured. Points become millimetres through 25.4 /
    // 72, so an A4 page of 841.89 pts comes out as 297 mm.
    static const QRegularExpression re(
        QStringLiteral("Page\\s+\\d+\\s+size:\\s+[\\d.]+\\s+x\\s+([\\d.]+)\\s+pts"));
    for (auto m = re.globalMatch(info); m.hasNext();)
        out << m.next().captured(1).toDouble() * 25.4 / 72.0;
    return out;
}

// Whether the page, as printed, shows anything red.
bool temVermelho(TRelNfceBase &rel, const QString &base)
{
    // A PDF that could not be saved counts as having no red, so a true result also proves that the
    // file was written and rendered.
    if (!rel.salvarPdf(base + QStringLiteral(".pdf"), nullptr)) return false;
    // With -singlefile only the first page is rendered, and to exactly base.png. Otherwise
    // pdftoppm would add a page number to the name and the image load below would miss it. 50 dpi
    // is enough to find a colour.
    rodar(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                       QStringLiteral("-singlefile"), base + QStringLiteral(".pdf"), base});
    const QImage img(base + QStringLiteral(".png"));
    // An image that failed to load is null with height 0, so the loop is skipped and the answer is
    // false.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            // The limits leave room for edge pixels blended with the white paper, while black,
            // grey and white can't pass: their three channels are equal, and red must be above 200
            // with the others below 90.
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90) return true;
        }
    return false;
}

// Finds the first item, in page order, whose text is exactly the one given; part of a text doesn't
// match. When there is none it returns a default item, which callers recognise by its empty band.
LaidItem comTexto(const ReportLayout &l, const QString &texto)
{
    for (const LaidPage &p : l.pages)
        for (const LaidItem &it : p.items)
            if (it.text == texto) return it;
    return LaidItem{};
}

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data fills the rows
// for the slot of the same name. The temporary folder lives as long as the object, so files from
// all the tests gather there and need distinct names.
class TstRelNfce : public QObject
{
    Q_OBJECT
    QTemporaryDir m_pasta;
    // Path of the workstation's INI as the program itself resolves it. impressoraDaEstacao writes
    // to it and cleanupTestCase deletes it.
    QString m_ini;

private slots:
    // Runs once before the other tests. The folder is checked first, because every PDF goes into
    // it.
    void initTestCase()
    {
        QVERIFY(m_pasta.isValid());
        TestDb::openFresh();
        m_ini = Globais::ArquivoIni();
        // Setting VORN_KEEP_PDF to any non-empty value keeps the folder after the run, and the
        // next line logs where it is. Unset and empty both mean that it is removed.
        m_pasta.setAutoRemove(qEnvironmentVariableIsEmpty("VORN_KEEP_PDF"));
        if (!m_pasta.autoRemove()) qInfo() << m_pasta.path();
    }

    // The INI lies outside the temporary folder, so it isn't removed with it and has to be deleted
    // by hand.
    void cleanupTestCase() { QFile::remove(m_ini); }

    // Each case as the PDF of the receipt reads it: the change, the consumer lines, the mark and the
    // protocol.
    void reciboNoPdf_data()
    {
        // The column names must match the QFETCH calls in reciboNoPdf. Texts in tem have to appear
        // on the receipt, those in naoTem must not, and pago goes into rPago.
        QTest::addColumn<TNFe>("n");
        QTest::addColumn<TDadosDanfeNfce>("dados");
        QTest::addColumn<double>("pago");
        QTest::addColumn<QStringList>("tem");
        QTest::addColumn<QStringList>("naoTem");

        TNFe comCpf = nota();
        comCpf.Dest.CNPJCPF = QStringLiteral("12345678909");
        comCpf.Dest.xNome = QStringLiteral("Maria Souza");
        comCpf.Dest.enderDest.xLgr = QStringLiteral("Av. Brasil");
        comCpf.Dest.enderDest.nro = QStringLiteral("50");
        comCpf.Dest.enderDest.xBairro = QStringLiteral("Gonzaga");
        comCpf.Dest.enderDest.xMun = QStringLiteral("Santos");
        comCpf.Dest.enderDest.UF = QStringLiteral("SP");
        comCpf.Dest.enderDest.CEP = 11060001;
        comCpf.Dest.enderDest.fone = QStringLiteral("13988887777");
        comCpf.InfAdic.infCpl = QStringLiteral("Mesa 12 - obrigado pela preferência");
        // Received 100.00 against a total of 75.00 gives 25,00 in change. The list also fixes the
        // formatting: product names in capitals, code 2 padded to 000002, the key in groups of
        // four digits, and CNPJ, CPF and CEP with their punctuation.
        QTest::newRow("troco e consumidor")
            << comCpf << autorizada() << 100.0
            << QStringList{QStringLiteral("DANFE NFC-e - Documento Auxiliar"),
                           QStringLiteral("SABOR E ARTE"),
                           QStringLiteral("CNPJ: 12.345.678/0001-95  Insc. Estadual: 123456789110"),
                           QStringLiteral("Rua das Flores, 100 - Centro - Santos - SP - 11010-000 - FONE:"),
                           QStringLiteral("QTD. TOTAL DE ITENS:"),
                           QStringLiteral("003"),
                           QStringLiteral("PRATO NÚMERO 2"),
                           QStringLiteral("000002"),
                           QStringLiteral("VALOR TOTAL R$:"),
                           QStringLiteral("75,00"),
                           QStringLiteral("Dinheiro"),
                           QStringLiteral("(Lei Federal 12.741 /2012)"),
                           QStringLiteral("22,50"),
                           QStringLiteral("Montante Recebido:"),
                           QStringLiteral("100,00"),
                           QStringLiteral("Troco R$:"),
                           QStringLiteral("25,00"),
                           QStringLiteral("AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"),
                           QStringLiteral("Mesa 12 - obrigado pela preferência"),
                           QStringLiteral("3526 1212 3456 7800 0195 6500 3000 0012 3411 2345 6780"),
                           QStringLiteral("EMISSÃO NORMAL"),
                           QStringLiteral("Número 1234 Serie 3 Emissão 15/12/2026 14:25:09"),
                           QStringLiteral("Via Consumidor"),
                           QStringLiteral("Consulte pela Chave de Acesso em :"),
                           QStringLiteral("www.nfce.fazenda.sp.gov.br/consulta"),
                           QStringLiteral("Maria Souza"),
                           QStringLiteral("CNPJ / CPF: 123.456.789-09"),
                           QStringLiteral("Av. Brasil, 50 - Gonzaga - Santos-SP - 11060-001"),
                           QStringLiteral("Fone:"),
                           QStringLiteral("Consulta via leitor de QR Code"),
                           QStringLiteral("Protocolo de Autorização:"),
                           QStringLiteral("135260000123456 15/12/2026 14:25:12")}
            << QStringList{QStringLiteral("Não Autorizado"), QStringLiteral("Consumidor não informado")};

        // Paying exactly 75.00 must leave out both the change and the amount received. With no
        // consumer data, the document caption gives way to the "não informado" line.
        QTest::newRow("sem documento, pago exato")
            << nota() << autorizada() << 75.0 << QStringList{QStringLiteral("Consumidor não informado")}
            << QStringList{QStringLiteral("CNPJ / CPF:"), QStringLiteral("Troco R$:"),
                           QStringLiteral("Montante Recebido:"), QStringLiteral("AREA DE MENSAGEM")};

        // An offline note that hasn't been sent yet has neither status nor protocol, yet it must
        // not carry the unauthorised mark. The 75.01 paid is one cent above the total, the
        // smallest change that can be printed.
        TNFe cont = nota();
        cont.Ide.tpEmis = TFormaEmissao::teOffLine;
        cont.Ide.dhCont = QDateTime(QDate(2026, 12, 15), QTime(14, 20));
        cont.Ide.xJust = QStringLiteral("Sem comunicação com a SEFAZ");
        TDadosDanfeNfce semProt = autorizada();
        semProt.cStat = 0;
        semProt.nProt.clear();
        QTest::newRow("contingência antes de transmitir")
            << cont << semProt << 75.01
            << QStringList{QStringLiteral("EMITIDA EM CONTINGÊNCIA"), QStringLiteral("Troco R$:"),
                           QStringLiteral("0,01")}
            << QStringList{QStringLiteral("Não Autorizado"), QStringLiteral("Protocolo de Autorização:")};

        // The test environment notice is expected even though the note is authorised. The amount
        // received is 0.0, below the total, and must not bring up a change line.
        TNFe homolog = nota();
        homolog.Ide.tpAmb = TAmbiente::taHomologacao;
        QTest::newRow("homologação") << homolog << autorizada() << 0.0
                                     << QStringList{QStringLiteral(
                                            "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")}
                                     << QStringList{QStringLiteral("Troco R$:")};
    }

    void reciboNoPdf()
    {
        QFETCH(TNFe, n);
        QFETCH(TDadosDanfeNfce, dados);
        QFETCH(double, pago);
        QFETCH(QStringList, tem);
        QFETCH(QStringList, naoTem);
        TRelNfce rel(n, dados);
        // Set after construction and before salvarPdf, so the report has to take the value into
        // account when it lays out the page.
        rel.rPago = pago;
        // The row's tag goes into the file name, so one case doesn't overwrite the PDF of another.
        const QString arquivo = m_pasta.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        QString erro;
        QVERIFY2(rel.salvarPdf(arquivo, &erro), qPrintable(erro));
        // Lines the layout keeps whole, whatever columns pdftotext makes of the page.
        const QString texto = pdfText(arquivo).simplified();
        // The expected text is simplified as well, because some entries, such as the CNPJ line,
        // hold two spaces in a row and would never match the collapsed page text.
        for (const QString &t : tem)
            QVERIFY2(texto.contains(t.simplified()),
                     qPrintable(t + QStringLiteral(" não está em: ") + texto));
        for (const QString &t : naoTem)
            QVERIFY2(!texto.contains(t), qPrintable(t));
        const QList<double> alturas = alturasPaginas(arquivo);
        // The receipt must be a single piece of paper, and its length in the PDF must agree with
        // what alturaPapelMm reports. Half a millimetre is allowed for conversion to points.
        QCOMPARE(alturas.size(), 1);
        QVERIFY(qAbs(alturas[0] - rel.alturaPapelMm()) < 0.5);
    }

    // Without being told, both layouts show what the note's payments add up to as the amount received, and
    // the change the note declares.
    void recebidoETrocoDaNota_data()
    {
        QTest::addColumn<bool>("a4");
        QTest::addColumn<QList<TPag>>("pagamentos");
        QTest::addColumn<double>("troco");
        QTest::addColumn<QStringList>("tem");
        const auto pag = [](const char *tPag, double v) {
            TPag p;
            p.tPag = QString::fromLatin1(tPag);
            p.vPag = v;
            return p;
        };
        // 100.00 in cash for the 75.00 note, with the 25.00 of change declared in vTroco.
        const QStringList dinheiro{QStringLiteral("Montante Recebido: 100,00"),
                                   QStringLiteral("Troco R$: 25,00")};
        QTest::newRow("80 mm, dinheiro") << false << QList<TPag>{pag("01", 100)} << 25.0 << dinheiro;
        QTest::newRow("A4, dinheiro") << true << QList<TPag>{pag("01", 100)} << 25.0 << dinheiro;
        // 50.00 by card plus 30.00 in cash makes 80.00 received, and 5.00 back leaves the total of
        // 75.00. Each payment must also show its own amount.
        const QStringList misto{QStringLiteral("Cartão de Crédito 50,00"), QStringLiteral("Dinheiro 30,00"),
                                QStringLiteral("Montante Recebido: 80,00"), QStringLiteral("Troco R$: 5,00")};
        QTest::newRow("80 mm, cartão e dinheiro")
            << false << QList<TPag>{pag("03", 50), pag("01", 30)} << 5.0 << misto;
        QTest::newRow("A4, cartão e dinheiro")
            << true << QList<TPag>{pag("03", 50), pag("01", 30)} << 5.0 << misto;
        // No texts to look for here: with a change of zero, the test checks instead that both
        // lines are absent.
        QTest::newRow("80 mm, sem troco") << false << QList<TPag>{pag("01", 75)} << 0.0 << QStringList{};
        QTest::newRow("A4, sem troco") << true << QList<TPag>{pag("01", 75)} << 0.0 << QStringList{};
    }
    void recebidoETrocoDaNota()
    {
        QFETCH(bool, a4);
        QFETCH(QList<TPag>, pagamentos);
        QFETCH(double, troco);
        QFETCH(QStringList, tem);
        TNFe n = nota();
        // Replaces the cash payment of 75.00 that nota() put in; appending would have counted it
        // in the amount received.
        n.Pag.assign(pagamentos.begin(), pagamentos.end());
        n.vTroco = troco;
        std::unique_ptr<TRelNfceBase> rel;
        // rPago is left untouched on purpose, since the figures must come from the note alone.
        if (a4)
            rel = std::make_unique<TRelNfceA4>(n, autorizada());
        else
            rel = std::make_unique<TRelNfce>(n, autorizada());
        const QString arquivo =
            m_pasta.filePath(QStringLiteral("recebido-%1.pdf").arg(QTest::currentDataTag()));
        QString erro;
        QVERIFY2(rel->salvarPdf(arquivo, &erro), qPrintable(erro));
        const QString texto = pdfText(arquivo).simplified();
        for (const QString &t : tem)
            QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral(" não está em: ") + texto));
        if (troco == 0) {
            QVERIFY(!texto.contains(QStringLiteral("Troco R$:")));
            QVERIFY(!texto.contains(QStringLiteral("Montante Recebido:")));
        }
    }

    // The note's moments print as its state tells the time, whatever offset they were read with and whatever
    // zone the workstation runs on.
    void horaDoEstado_data()
    {
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QString>("emissao");
        QTest::addColumn<QString>("protocolo");
        QTest::addColumn<QString>("canhoto");
        // 02:30 UTC on 1 January 2027 is 23:30 on 31 December in São Paulo, three hours behind,
        // and 22:30 in Amazonas, four hours behind. The instant lies just past midnight UTC, so a
        // missed conversion would also show a wrong day and year.
        QTest::newRow("SP") << "SP" << QStringLiteral("Emissão 31/12/2026 23:30:00")
                            << QStringLiteral("135260000123456 31/12/2026 23:30:05")
                            << QStringLiteral("EMISSÃO: 31/12/2026");
        QTest::newRow("AM") << "AM" << QStringLiteral("Emissão 31/12/2026 22:30:00")
                            << QStringLiteral("135260000123456 31/12/2026 22:30:05")
                            << QStringLiteral("EMISSÃO: 31/12/2026");
    }
    void horaDoEstado()
    {
        QFETCH(QString, uf);
        QFETCH(QString, emissao);
        QFETCH(QString, protocolo);
        QFETCH(QString, canhoto);
        TNFe n = nota();
        n.Emit.enderEmit.UF = uf;
        // Issue time is given in UTC and the receipt time below with a -03:00 offset. Both must
        // print in the zone of the issuer's state, so for AM 23:30:05-03:00 becomes 22:30:05.
        n.Ide.dhEmi = QDateTime(QDate(2027, 1, 1), QTime(2, 30), Qt::UTC);
        TDadosDanfeNfce d = autorizada();
        d.dhRecbto = QDateTime::fromString(QStringLiteral("2026-12-31T23:30:05-03:00"), Qt::ISODate);
        for (bool a4 : {false, true}) {
            std::unique_ptr<TRelNfceBase> rel;
            if (a4)
                rel = std::make_unique<TRelNfceA4>(n, d);
            else
                rel = std::make_unique<TRelNfce>(n, d);
            const QString arquivo =
                m_pasta.filePath(QStringLiteral("hora-%1-%2.pdf").arg(uf).arg(a4 ? 4 : 80));
            QString erro;
            QVERIFY2(rel->salvarPdf(arquivo, &erro), qPrintable(erro));
            const QString texto = pdfText(arquivo).simplified();
            QStringList tem{emissao, protocolo};
            // The issue date on the tear-off stub is checked only for A4, the layout that has the
            // stub.
            if (a4) tem << canhoto;
            for (const QString &t : tem)
                QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral(" não está em: ") + texto));
        }
    }

    // Not authorised and not in contingency: the red mark at 50°, on both layouts.
    void marcaNaoAutorizado()
    {
        // Any rejection will do here: what matters is a status other than authorised, no protocol,
        // and a note that isn't in contingency.
        TDadosDanfeNfce rejeitada = autorizada();
        rejeitada.cStat = 539;
        rejeitada.nProt.clear();
        TRelNfce rel(nota(), rejeitada);
        QVERIFY(rel.bImprimeErro);
        // The mark takes paper of its own: the note still ends on one piece.
        QCOMPARE(rel.layout().pages.size(), 1);
        const LaidItem marca = comTexto(rel.layout(), QStringLiteral("Não Autorizado o Uso da NFC-e"));
        // Comparing the band first also proves that the item was found, since comTexto returns an
        // empty one otherwise.
        QCOMPARE(marca.band, QStringLiteral("RLBErro"));
        QCOMPARE(marca.rotationDeg, 50.0);
        QCOMPARE(marca.color, QColor(Qt::red));
        // Without a protocol the receipt blanks caption and line; the A4 shows zeros.
        QVERIFY(comTexto(rel.layout(), QStringLiteral("Protocolo de Autorização:")).band.isEmpty());

        TRelNfceA4 a4(nota(), rejeitada);
        const ReportLayout l = a4.layout();
        QCOMPARE(comTexto(l, QStringLiteral("Não Autorizado o Uso da NFC-e")).rotationDeg, 50.0);
        // Fifteen zeros, as many digits as a real protocol number has.
        QCOMPARE(comTexto(l, QStringLiteral("000000000000000")).band, QStringLiteral("RlBQr"));

        // The counterpart: an authorised note must leave the mark's band with no items at all.
        TRelNfce ok(nota(), autorizada());
        QVERIFY(ok.layout().itemsOf(QStringLiteral("RLBErro")).isEmpty());

        // On paper the mark is red; an authorised note has nothing red.
        QVERIFY(temVermelho(rel, m_pasta.filePath(QStringLiteral("rejeitada"))));
        QVERIFY(!temVermelho(ok, m_pasta.filePath(QStringLiteral("autorizada"))));
    }

    // A long note: the paper length is capped and the items that do not fit go on.
    void quarentaItensNoMaximo290mm()
    {
        // Forty items reach the 290 mm limit exactly, while a single item stays below it, which
        // shows that the length follows the content until the cap.
        TRelNfce rel(nota(40), autorizada());
        QCOMPARE(rel.alturaPapelMm(), 290);
        TRelNfce curta(nota(1), autorizada());
        QVERIFY(curta.alturaPapelMm() < 290);
        const QString arquivo = m_pasta.filePath(QStringLiteral("quarenta.pdf"));
        QString erro;
        QVERIFY2(rel.salvarPdf(arquivo, &erro), qPrintable(erro));
        const QList<double> alturas = alturasPaginas(arquivo);
        QVERIFY(!alturas.isEmpty());
        // The cap holds for each page, continuation pages included, with half a millimetre for
        // rounding.
        for (double a : alturas)
            QVERIFY2(a <= 290.5, qPrintable(QString::number(a)));
        const QString texto = pdfText(arquivo);
        // "PRATO NÚMERO 1" is also the start of items 10 to 19, so the character after it must be
        // a space or a line end. The text is not simplified here because the second test looks for
        // the line break.
        QVERIFY(texto.contains(QStringLiteral("PRATO NÚMERO 1 ")) ||
                texto.contains(QStringLiteral("PRATO NÚMERO 1\n")));
        QVERIFY(texto.contains(QStringLiteral("PRATO NÚMERO 40")));
        // Forty items at 25.00 make 1.000,00, so the total is printed even when the items spill
        // over.
        QVERIFY(texto.contains(QStringLiteral("1.000,00")));
    }

    void a4NoPdf()
    {
        TNFe n = nota();
        // Long enough to be cut on the stub, where only its first 30 characters are expected,
        // ending in "COMER".
        n.Emit.xNome = QStringLiteral("Restaurante Sabor e Arte Comercio de Alimentos Ltda");
        n.InfAdic.infCpl = QStringLiteral("Volte sempre");
        TRelNfceA4 rel(n, autorizada());
        // 80.00 received for 75.00 gives the 5,00 of change looked for below.
        rel.rPago = 80;
        const QString arquivo = m_pasta.filePath(QStringLiteral("a4.pdf"));
        QString erro;
        QVERIFY2(rel.salvarPdf(arquivo, &erro), qPrintable(erro));
        const QString texto = pdfText(arquivo).simplified();
        for (const QString &t :
             {QStringLiteral("RECEBEMOS DE: RESTAURANTE SABOR E ARTE COMER OS PRODUTOS E/OU SERVIÇOS"),
              QStringLiteral("EMISSÃO: 15/12/2026"), QStringLiteral("DATA RECEBIMENTO"),
              QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), QStringLiteral("Nº 1234"),
              QStringLiteral("Série: 3"), QStringLiteral("FANTASIA / RAZÃO SOCIAL"), QStringLiteral("CNPJ"),
              QStringLiteral("INSCRIÇÃO ESTADUAL"), QStringLiteral("ENDEREÇO"),
              QStringLiteral("Rua das Flores 100 Centro Santos SP 11010-000"),
              QStringLiteral("Consumidor não identificado"), QStringLiteral("Volte sempre"),
              QStringLiteral("Troco R$:"), QStringLiteral("5,00"), QStringLiteral("Descrição do Produto"),
              QStringLiteral("Protocolo de Autorização:"),
              QStringLiteral("135260000123456 15/12/2026 14:25:12")})
            QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral(" não está em: ") + texto));
        // Unlike the roll, this layout has a fixed height: one page of 297 mm.
        const QList<double> alturas = alturasPaginas(arquivo);
        QCOMPARE(alturas.size(), 1);
        QVERIFY(qAbs(alturas[0] - 297) < 0.5);
    }

    // The QR code on the page reads back as the note's QR text.
    void qrCodeLidoDaPagina_data()
    {
        QTest::addColumn<bool>("a4");
        QTest::newRow("80 mm") << false;
        QTest::newRow("A4") << true;
    }

    void qrCodeLidoDaPagina()
    {
        QFETCH(bool, a4);
        // The QR reader is an optional tool, so its absence skips the row instead of failing it.
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QSKIP("zbarimg não instalado");
        std::unique_ptr<TRelNfceBase> rel;
        if (a4)
            rel = std::make_unique<TRelNfceA4>(nota(), autorizada());
        else
            rel = std::make_unique<TRelNfce>(nota(), autorizada());
        const QString base = m_pasta.filePath(a4 ? QStringLiteral("qra4") : QStringLiteral("qr80"));
        QString erro;
        QVERIFY2(rel->salvarPdf(base + QStringLiteral(".pdf"), &erro), qPrintable(erro));
        // Rendered at 200 dpi, finer than for the colour check, because the decoder has to tell
        // the single modules of the code apart.
        rodar(QStringLiteral("pdftoppm"),
              {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
               QStringLiteral("-singlefile"), base + QStringLiteral(".pdf"), base});
        // With --raw only the decoded content is printed, without the symbol type in front, and -q
        // drops the summary. The line end that remains is trimmed before comparing.
        const QString lido = rodar(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"),
                                                               base + QStringLiteral(".png")});
        QCOMPARE(lido.trimmed(), kQr);
    }

    // Printed without a dialog on the printer the workstation's INI names.
    void impressoraDaEstacao()
    {
        TRelNfce rel(nota(), autorizada());
        QString erro;
        // A section without the printer key: printing must fail, and the message must name the
        // missing key so the user knows what to fill in.
        writeIni(m_ini, QStringLiteral("[Fiscal]\n"));
        QVERIFY(!rel.imprimir(&erro));
        QVERIFY(erro.contains(QStringLiteral("ImpressoraNFCe")));

        // The same report object succeeds after this write, so the printer name has to be looked
        // up when printing, not when the report is built.
        writeIni(m_ini, QStringLiteral("[Fiscal]\nImpressoraNFCe=CAIXA NFCE\n"));
        // The raw pointer is kept to inspect the jobs afterwards, while ownership passes to escopo
        // on the next line. Don't use pdf beyond the life of escopo.
        auto *pdf = new PdfFilePrinters(m_pasta.path(), {QStringLiteral("CAIXA NFCE")});
        ScopedPrinterDevices escopo{std::unique_ptr<PrinterDevices>(pdf)};
        QVERIFY2(rel.imprimir(&erro), qPrintable(erro));
        QCOMPARE(pdf->jobs.size(), 1);
        QCOMPARE(pdf->jobs[0].printer, QStringLiteral("CAIXA NFCE"));
        QVERIFY(pdfText(pdf->jobs[0].file).contains(QStringLiteral("DANFE NFC-e")));
    }

    // A missing PDF made again from the saved processed note, with the amount received and the change it
    // declares.
    void pdfRefeitoDoXml_data()
    {
        // papel is the stored paper setting, and exclusivo is a text that shows which of the two
        // layouts was chosen because of it.
        QTest::addColumn<QString>("papel");
        QTest::addColumn<QString>("exclusivo");
        QTest::newRow("bobina") << QStringLiteral("1 - Bobina 80mm") << QStringLiteral("Via Consumidor");
        QTest::newRow("A4") << QStringLiteral("2 - A4") << QStringLiteral("DATA RECEBIMENTO");
    }

    void pdfRefeitoDoXml()
    {
        QFETCH(QString, papel);
        QFETCH(QString, exclusivo);
        // Both rows insert the same key, so each starts from a fresh database. This also drops the
        // paper setting left by the row before.
        TestDb::openFresh();
        TestDb::exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_TIPO_PAPEL='%1'").arg(papel));
        TestDb::exec(QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF, CHAVE_NFE, CODIGO_VENDA) "
                                    "VALUES ('5', 9, '%1', 41)")
                         .arg(kChave));
        const QString xml = m_pasta.filePath(kChave + QStringLiteral("-nfe.xml"));
        // writeIni serves here as a plain text file writer. The amounts agree with each other: 3 x
        // 4.50 = 13.50, and 50.00 paid less 36.50 of change is again 13.50. The issuer's name
        // holds escaped characters so that their decoding is tested too.
        writeIni(xml,
                 QStringLiteral(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                     "versao=\"4.00\"><NFe><infNFe Id=\"NFe%1\" versao=\"4.00\">\n"
                     "<ide><cUF>35</cUF><mod>65</mod><serie>3</serie><nNF>1234</"
                     "nNF><dhEmi>2026-12-15T14:25:09-03:00</dhEmi>\n"
                     "<tpEmis>1</tpEmis><tpAmb>1</tpAmb></ide>\n"
                     "<emit><CNPJ>12345678000195</CNPJ><xNome>Cantina D&apos;Itália &amp; "
                     "Cia</xNome><xFant>CANTINA</xFant>\n"
                     "<enderEmit><xLgr>Rua "
                     "A</xLgr><nro>1</nro><xBairro>Centro</xBairro><xMun>Santos</xMun><UF>SP</UF>\n"
                     "<CEP>11010000</CEP></enderEmit><IE>123456789110</IE></emit>\n"
                     "<dest><CPF>12345678909</CPF><xNome>João</xNome></dest>\n"
                     "<det nItem=\"1\"><prod><cProd>7</cProd><xProd>Café "
                     "expresso</xProd><uCom>UN</uCom><qCom>3.0000</qCom>\n"
                     "<vUnCom>4.5000000000</vUnCom><vProd>13.50</vProd></prod><imposto><vTotTrib>1.00</"
                     "vTotTrib></imposto></det>\n"
                     "<total><ICMSTot><vProd>13.50</vProd><vDesc>0.00</vDesc><vOutro>0.00</"
                     "vOutro><vNF>13.50</vNF>\n"
                     "<vTotTrib>4.05</vTotTrib></ICMSTot></total>\n"
                     "<pag><detPag><tPag>17</tPag><vPag>50.00</vPag></detPag><vTroco>36.50</vTroco></pag>\n"
                     "<infAdic><infCpl>Mesa 4</infCpl></infAdic></infNFe>\n"
                     "<infNFeSupl><qrCode><![CDATA[%2]]></qrCode><urlChave>https://"
                     "www.nfce.fazenda.sp.gov.br/consulta</urlChave>\n"
                     "</infNFeSupl></NFe>\n"
                     "<protNFe "
                     "versao=\"4.00\"><infProt><tpAmb>1</tpAmb><chNFe>%1</"
                     "chNFe><dhRecbto>2026-12-15T14:25:12-03:00</dhRecbto>\n"
                     "<nProt>135260000999999</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>")
                     .arg(kChave, kQr));
        // Nothing in this test creates the "refeito" folder, so gerarPdf has to make it before it
        // can write the file.
        const QString pdf = m_pasta.filePath(QStringLiteral("refeito/%1.pdf").arg(QTest::currentDataTag()));
        TRelNfceBase::gerarPdf(kChave, xml, pdf);
        const QString texto = pdfText(pdf).simplified();
        // The expected texts cover decoded entities, the code padded to 000007 and payment type 17
        // printed with its name cut to 18 characters. The amount received isn't set by the test,
        // so the change can only come from the XML.
        for (const QString &t : {QStringLiteral("Cantina D'Itália & Cia"), QStringLiteral("CAFÉ EXPRESSO"),
                                 QStringLiteral("000007"), QStringLiteral("4,50"), QStringLiteral("13,50"),
                                 QStringLiteral("Pagamento Instantâ 50,00"), QStringLiteral("Troco R$:"),
                                 QStringLiteral("36,50"), QStringLiteral("CPF: 123.456.789-09"),
                                 QStringLiteral("135260000999999 15/12/2026 14:25:12"),
                                 QStringLiteral("Emissão 15/12/2026 14:25:09"),
                                 QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta"),
                                 QStringLiteral("Mesa 4"), exclusivo})
            QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral(" não está em: ") + texto));
        QVERIFY(!texto.contains(QStringLiteral("Não Autorizado")));

        // An NF-e has its own document: nothing is written for it here.
        const QString nfe = QString(kChave).replace(20, 2, QStringLiteral("55"));
        // Only the two model digits differ, 65 turned into 55, and the XML is the same good file
        // as before, so the key alone must stop the PDF from being made.
        const QString outro = m_pasta.filePath(QStringLiteral("refeito/nfe.pdf"));
        TRelNfceBase::gerarPdf(nfe, xml, outro);
        QVERIFY(!QFile::exists(outro));
        // A file cut short is told, and no PDF is made of it.
        const QString cortado = m_pasta.filePath(QStringLiteral("cortado.xml"));
        // Ends in the middle of the note number, leaving every element open, so the parser runs
        // out of input.
        writeIni(cortado, QStringLiteral("<nfeProc><NFe><infNFe Id=\"NFe%1\"><ide><nNF>12").arg(kChave));
        TNFe lida;
        TDadosDanfeNfce dados;
        QString erro;
        QVERIFY(!TRelNfceBase::lerXmlProcessado(cortado, lida, dados, &erro));
        QVERIFY(erro.contains(QStringLiteral("não pôde ser lido")));
        // The key is that of a valid NFC-e again, so this time the unreadable file is the reason
        // that nothing is written.
        TRelNfceBase::gerarPdf(kChave, cortado, outro);
        QVERIFY(!QFile::exists(outro));
    }

    // Nothing to print: no note in the component, or no QR text.
    void semNotaOuSemQrCode()
    {
        // The component is global and may still hold a note from elsewhere, so it is replaced by
        // an empty one. The report built from the authorisation alone then finds no note and
        // throws. Keep the braces in the next line: with parentheses the statement would declare a
        // function called autorizada and run no constructor.
        componenteNFe() = TComponenteNFe();
        QVERIFY_THROWS_EXCEPTION(EAValidacException, TRelNfce{autorizada()});
        // Fills the component's first note, which the constructor without a note argument must now
        // pick up: three items and a payment "01" shown as Dinheiro.
        componenteNFe().nota0() = nota();
        TRelNfce daNota0(autorizada());
        QCOMPARE(daNota0.iContIten, 3);
        QCOMPARE(daNota0.CdsPgto.front().NOME, QStringLiteral("Dinheiro"));
        TDadosDanfeNfce semQr = autorizada();
        // Only spaces, to show that a blank text is refused like an empty one, already in the
        // constructor.
        semQr.sQrCode = QStringLiteral("  ");
        QVERIFY_THROWS_EXCEPTION(EAValidacException, TRelNfceA4(nota(), semQr));
    }
};

// Provides main() with the application object that layout and fonts need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstRelNfce)
#include "tst_relnfce.moc"
