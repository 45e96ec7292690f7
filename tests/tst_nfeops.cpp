// Operations on notes that exist, against the stand-in authority and a local mail server on the real
// database: cancellation (with the clock retries), number voiding, status query and its lot hold, resend of a
// contingency note, mail of a note or of its cancellation; the note-operations window and the after-sale
// menu's fiscal panel.
#include "Lib.h"
#include "autoridade.h"
#include "certificado.h"
#include "clock.h"
#include "dbquery.h"
#include "fiscal_notademo.h"
#include "fiscalwindows.h"
#include "modal.h"
#include "nfexml.h"
#include "printers.h"
#include "recordingdialogs.h"
#include "relogiofixo.h"
#include "smtpserver.h"
#include "testdb.h"
#include "testini.h"
#include "untEmail.h"
#include "untGlobais.h"
#include "untJustificativa.h"
#include "untMenuVendaGeral.h"
#include "untOperacoesNFCe.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"
#include "webservice.h"
#include "windowopener.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// One password serves three places: initTestCase() makes the certificates with it, nota() opens
// empresa.pfx with it, and init() stores it in CONFIG_DFE.
const QString kSenhaA1 = QStringLiteral("senha-do-a1");
const QString kUsuarioSmtp = QStringLiteral("loja@restaurante.test");
const QString kSenhaSmtp = QStringLiteral("s3gr3do-do-smtp");
// The accent and the ampersand are there to go through the mail subject, which the mail cases
// compare in full. The name is pasted between single quotes in an UPDATE in init(), so it must not
// hold an apostrophe.
const QString kFantasia = QStringLiteral("Pão & Cia");
// painelFiscalDoMenu() expects the literal text "77", so a new sale number must be changed there
// too.
constexpr int kVenda = 77;
constexpr int kCliente = 5;

// The result is trimmed so that padded columns compare equal. Blanks at either end of a stored
// value therefore go unnoticed by the checks made through here.
QString campo(const QString &sql)
{
    return scalar(sql).toString().trimmed();
}

// Finds the first element written without attributes and holding plain text: <nNFIni>1300</nNFIni>
// gives "1300". A missing tag, or one with child elements, gives an empty string, and entities are
// returned undecoded.
QString textoDe(const QByteArray &xml, const char *tag)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(tag)));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// What LOGNFE holds, oldest first: the code and the tag of each row.
QStringList logs()
{
    TQuery q(dtmBrelvin().ConnBrelvin);
    q.add(QStringLiteral("Select ERRO_NFE, MSGNFE From LOGNFE Order By CODIGO"));
    q.open();
    QStringList l;
    // Only the first word of MSGNFE is kept, so a row reads like 578 "CAN". The quotation marks
    // are part of the stored text, and the expected lists must carry them.
    for (; !q.eof(); q.next())
        l << q.field(QStringLiteral("ERRO_NFE")).asString() + u' ' +
                 q.field(QStringLiteral("MSGNFE")).asString().section(u' ', 0, 0);
    return l;
}

// Answers the justification window as a user would: `textos` typed one after the other, each confirmed with
// F4.
void justifica(const QStringList &textos)
{
    // Has to be called before the operation that opens the window, since that call does not return
    // until the window closes. The list is captured by value because this function has already
    // returned when the lambda runs.
    quandoModal("TFrmJustificativa", [textos](QWidget *w) {
        auto *frm = static_cast<TFrmJustificativa *>(w);
        for (const QString &t : textos) {
            // Replaces the whole text, so a refused justification leaves nothing in front of the
            // next one.
            frm->MmJustificativa->setPlainText(t);
            QTest::keyClick(frm->MmJustificativa, Qt::Key_F4);
        }
        // If the last text was refused too, the window is still open; rejecting it lets the
        // blocked caller go on, so the case fails on its checks instead of hanging.
        if (frm->isVisible()) frm->reject();
    });
}

} // namespace

// Qt Test runs initTestCase() once, then init(), the slot and cleanup() for each data row. The
// authority, the mail server and the printers last for the whole run and keep what they received,
// so the cases compare against a count taken beforehand. The database, the clock, the component
// and the folders are new in each row.
class TstNfeOps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Ends with a slash, because file names are appended to it directly.
    QString m_certs;
    // Its lists of received requests grow over the whole run. A case takes the size first and then
    // looks only at what comes after it.
    std::unique_ptr<TAutoridadeNFe> m_autoridade;
    QString m_certSmtp;
    QString m_chaveSmtp;
    std::unique_ptr<SmtpTestServer> m_smtp;
    // What appClock() reads during a case. It stands still unless a case calls avanca().
    std::unique_ptr<RelogioFixo> m_relogio;
    // Not owned: m_dispositivos holds the object, and this pointer is kept only to count the jobs.
    // It dangles once m_dispositivos is reset.
    PdfFilePrinters *m_impressoras = nullptr;
    std::unique_ptr<ScopedPrinterDevices> m_dispositivos;
    // Counts the runs of init(), so each data row of a case has a number, not just each slot.
    int m_caso = 0;
    // The stand-in remembers every note it authorised: each case takes numbers of its own.
    int m_nr = 0;
    // The note number as the mail subject shows it, nine digits filled with zeros: 2001 gives
    // "000002001".
    QString nr9() const { return QStringLiteral("%1").arg(m_nr, 9, 10, QChar(u'0')); }
    // Made anew for each case and ending with a slash. nota() puts the contingency notes under it,
    // and init() passes it to CONFIG_DFE so that the application looks in the same place.
    QString m_resposta;
    QString m_pdf;

    // `extra` follows the last key, so bare "Key=value" lines land in the [Fiscal] section. The
    // authority must already be running, since its url() is written here. ImpressoraNFCe has to
    // match the device created in initTestCase(), and PastaErroNFe the folder read in
    // autoridadeFalha().
    void iniFiscal(const QString &extra = QString())
    {
        writeIni(Globais::ArquivoIni(),
                 QStringLiteral("[Fiscal]\nUrlAutoridade=%1\nCertificadoCA=%2\nPastaErroNFe=%3\n"
                                "ImpressoraNFCe=EVENTOS\nTempoResposta=5\n")
                         .arg(m_autoridade->url(), m_autoridade->certificadoCA(), m_dir.filePath("erros/")) +
                     extra);
    }

    // An NFC-e of the sale, numbered `numero`: authorised by the stand-in, or signed offline and kept for the
    // resend, as the issue leaves it. Returns its key.
    QString nota(int numero, const QString &situacao, bool contingencia = false)
    {
        TNFe n = NotaDemo::nota(1);
        n.Ide.nNF = numero;
        // Issued by the authority's clock, whatever the workstation's says.
        n.Ide.dhEmi = QDateTime::currentDateTime().addSecs(-600);
        n.Ide.dhSaiEnt = n.Ide.dhEmi;
        // These fields are set before the XML is generated because the issue type is one of the
        // parts of the access key, and the signature covers the date and the reason of the
        // contingency.
        if (contingencia) {
            n.Ide.tpEmis = TFormaEmissao::teOffLine;
            n.Ide.dhCont = n.Ide.dhEmi;
            n.Ide.xJust = QStringLiteral("SEFAZ COM IMPOSSIBILIDADE DE TRANSMISSAO");
        }
        // init() leaves a new componenteNFe(), so the settings for model 65 are loaded before
        // geraAssinada() reads Configuracoes.
        TValidNf::Carregar_WebService(QStringLiteral("65"));
        const TCertificadoA1 cert =
            TCertificadoA1::carrega(m_certs + QStringLiteral("empresa.pfx"), kSenhaA1);
        const QByteArray xml =
            TNFeXml::geraAssinada(n, componenteNFe().Configuracoes, cert, appClock().now());
        const QString chave = TNFeXml::chave(n);
        if (contingencia) {
            // The key starts with the two-digit state code, followed by year and month. A key
            // beginning 352405 is therefore filed under NFCe/202405/.
            const QString pasta = m_resposta + QStringLiteral("NFCe/20") + chave.mid(2, 4) + u'/';
            QDir().mkpath(pasta);
            QFile f(pasta + chave + QStringLiteral("-nfe.xml"));
            // A failure here or in the authorisation below is a broken setup, not a test result,
            // so the whole run is aborted.
            if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the note");
            f.write(xml);
        } else {
            // The note goes straight to the authority, and the row below gets whatever situation
            // the case asked for. That is how a case has a note the authority authorised while the
            // database still says P or L.
            const TRetornoAutorizacao r = webServiceDoComponente().autoriza(xml, numero);
            if (r.protocolo.cStat != 100)
                qFatal("the stand-in did not authorise the note: %d", r.protocolo.cStat);
        }
        // ARQXML starts as the marker 'antes'. Cases that expect nothing to be stored check that
        // it is still there, and those that expect an answer to be stored look for <nfeProc in its
        // place.
        exec(QStringLiteral(
                 "INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF, TIPO_REGISTRO, SER_NOTA, CODIGO_VENDA, "
                 "COD_CLIENTE, CHAVE_NFE, SITUACAO_NFE, TIPO_TRANSMISSAO, ERRO_NFE, ARQXML) VALUES ('5', "
                 "%1, 'V', '99', %2, %3, '%4', '%5', '%6', %7, 'antes')")
                 .arg(numero)
                 .arg(kVenda)
                 .arg(kCliente)
                 .arg(chave, situacao, contingencia ? QStringLiteral("C") : QStringLiteral("N"))
                 .arg(contingencia ? 100 : 100));
        // The sale's current note, as the issue leaves it.
        exec(QStringLiteral("UPDATE VENDAS SET CHAVE_NFE='%1', SITUACAO_NFE='%2', ERRO_NFE=100, "
                            "NOTAFISCAL_EMITIDA=%3 WHERE CODIGO=%4")
                 .arg(chave, situacao)
                 .arg(numero)
                 .arg(kVenda));
        // The component is shared with the code under test. Emptying it makes the operation load
        // the note by itself instead of finding the one built here.
        componenteNFe().NotasFiscais.clear();
        return chave;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_certs = m_dir.filePath(QStringLiteral("certs/"));
        QDir().mkpath(m_certs);
        // Comes before the authority is created, which takes its certificates from this folder.
        TAutoridadeNFe::geraCertificados(m_certs, NotaDemo::kCnpjEmitente, kSenhaA1);
        m_autoridade = std::make_unique<TAutoridadeNFe>(m_certs, NotaDemo::kCsc, QStringLiteral("000001"));
        // The authority is started before iniFiscal(), which writes its address to the ini file.
        QVERIFY(m_autoridade->inicia() > 0);
        iniFiscal();

        QString erro;
        // The certificate made here is used twice: the server presents it, and Config.ini names it
        // as CertificadoCA.
        QVERIFY2(SmtpTestServer::criaCertificado(m_dir.path(), &m_certSmtp, &m_chaveSmtp, &erro),
                 qPrintable(erro));
        m_smtp = std::make_unique<SmtpTestServer>(m_certSmtp, m_chaveSmtp, kUsuarioSmtp, kSenhaSmtp);
        // Points the application at the temporary folder in which Config.ini is written just
        // below. The trailing slash is part of the value.
        Globais::sPathAplicacao = m_dir.path() + u'/';
        // The machine running the tests may have this variable set, and the result must not depend
        // on it.
        qunsetenv("VORN_SMTP_PASSWORD");
        writeIni(
            m_dir.filePath(QStringLiteral("Config.ini")),
            QStringLiteral("[Email]\nFrom=vendas@restaurante.test\nHost=127.0.0.1\nPort=%1\nUserName=%2\n"
                           "Password=%3\nCertificadoCA=%4\n")
                .arg(m_smtp->porta())
                .arg(kUsuarioSmtp, kSenhaSmtp, m_certSmtp));

        // The device name is the one iniFiscal() writes as ImpressoraNFCe. The raw pointer is kept
        // for counting jobs, while ownership passes to the unique_ptr in the next statement.
        m_impressoras = new PdfFilePrinters(m_dir.path(), {QStringLiteral("EVENTOS")});
        m_dispositivos =
            std::make_unique<ScopedPrinterDevices>(std::unique_ptr<PrinterDevices>(m_impressoras));
        registerFiscalWindows();
    }

    void cleanupTestCase()
    {
        // Destroys the printers as well, so m_impressoras must not be used from here on.
        m_dispositivos.reset();
        m_autoridade->para();
        // Deleted by hand because its path comes from Globais, while m_dir removes its own folder.
        QFile::remove(Globais::ArquivoIni());
    }

    void init()
    {
        // Whole seconds, as the notes carry them; read once, or a second can turn between two readings.
        const QDateTime agora = QDateTime::currentDateTime();
        // 12:00:05.730 becomes 12:00:05.000. cancelamento() compares the dhEvento text, which has
        // no fraction, with this clock for equality.
        m_relogio = std::make_unique<RelogioFixo>(agora.addMSecs(-agora.time().msec()));
        TestDb::openFresh();
        // Replaces the global component, so neither settings nor notes of the previous case remain
        // in it.
        componenteNFe() = TComponenteNFe();
        // Written again for every case, so a case that adds keys through `extra` works from the
        // plain file.
        iniFiscal();
        ++m_caso;
        // The first case gets 2001. The range stays above the numbers 1250, 1300 and 1301 that
        // some cases fix for themselves.
        m_nr = 2000 + m_caso;
        // Separate folders for each case keep a file left by an earlier one from being found or
        // counted.
        m_resposta = m_dir.filePath(QStringLiteral("resposta%1/").arg(m_caso));
        m_pdf = m_dir.filePath(QStringLiteral("pdf%1/").arg(m_caso));
        QDir().mkpath(m_resposta);
        QDir().mkpath(m_pdf);
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (1, 'SAO PAULO', 'SP', "
            "3550308)"));
        exec(QStringLiteral("UPDATE PARAMETR SET RAZAO_SOCIAL='Restaurante Pao e Cia Ltda', FANTASIA='%1', "
                            "CGC='%2', E_MAIL='empresa@restaurante.test' WHERE CODIGO=1")
                 .arg(kFantasia, NotaDemo::kCnpjEmitente));
        // The value is the CODIGO of the CIDADE row inserted above, not the seven-digit city code
        // that row carries.
        exec(QStringLiteral("UPDATE PARAMETRO2 SET MUNICIPIO_IBGE=1 WHERE CODIGO=1"));
        // The folder m_resposta goes into DFE_TIMEOUT and m_pdf into NFE_PATH_PDF. Two values are
        // relied on further down: NFCE_SERIE=99 is the series expected in the voiding request, and
        // TEMPO_CONSULTA_LOTE=10 gives the ten minutes of the lot hold.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET DFE_CERT_PATH='%1', DFE_CERT_SENHA='%2', NFCE_TOKEN='%3', "
                            "NFCE_IDTOKEN='000001', NFCE_AMBIENTE='Homologacao', DFE_TIMEOUT='%4', "
                            "NFE_PATH_PDF='%5', NFCE_SERIE=99, TEMPO_CONSULTA_LOTE=10, NFCE_TIPO_PAPEL='1' "
                            "WHERE CODIGO=1")
                 .arg(m_certs + QStringLiteral("empresa.pfx"), kSenhaA1, NotaDemo::kCsc, m_resposta, m_pdf));
        // Inserted without E_MAIL on purpose: the mail cases and the operations window expect the
        // address to be asked for.
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, CPF) VALUES (%1, 'MARIA DA SILVA', "
                            "'123.456.789-09')")
                 .arg(kCliente));
        exec(QStringLiteral("INSERT INTO VENDAS (CODIGO, COD_CLIENTE, VLR_PAGO) VALUES (%1, %2, 20)")
                 .arg(kVenda)
                 .arg(kCliente));
    }

    // The clock is dropped here, before the next init(). Assigning over it would build the new
    // clock while the old one still existed.
    void cleanup() { m_relogio.reset(); }

    // A workstation clock an hour off is put right by a second event one hour earlier (578: after the
    // authority's time) or later (579: before the note's issue); when the second is refused too, the box
    // shows the authority's two answers and nothing is stored.
    void cancelamento_data()
    {
        // `relogio` is how far the workstation clock is moved, in seconds; `primeira` is the code
        // of the first refusal; `deslocamento` is the distance in seconds from the first event's
        // time to the second's.
        QTest::addColumn<int>("relogio");
        QTest::addColumn<int>("primeira");
        QTest::addColumn<int>("deslocamento");
        QTest::addColumn<bool>("cancelada");
        // With T as the real time, the note is issued at T-600 s and the first event is dated
        // T+3600, ahead of the authority. One hour less gives T, which is accepted.
        QTest::newRow("an hour ahead: 578, then registered") << 3600 << 578 << -3600 << true;
        // The first event is dated T-3600, before the issue at T-600. One hour more gives T, after
        // the issue and not in the future.
        QTest::newRow("an hour behind: 579, then registered") << -3600 << 579 << 3600 << true;
        // The first event is dated T+10800 and the second T+7200. One hour does not make up for
        // three, and no third attempt is expected.
        QTest::newRow("three hours ahead: 578 twice") << 3 * 3600 << 578 << -3600 << false;
    }
    void cancelamento()
    {
        QFETCH(int, relogio);
        QFETCH(int, primeira);
        QFETCH(int, deslocamento);
        QFETCH(bool, cancelada);
        // Made before the clock moves, so that the note itself is signed and authorised at the
        // right time and only the cancellation meets the wrong clock.
        const QString chave = nota(m_nr, QStringLiteral("T"));
        m_relogio->avanca(relogio);
        const int enviados = m_autoridade->recebidos(TServicoNFe::snRecepcaoEvento).size();
        ScopedRecordingDialogs dlg;
        // 14 characters are refused by the window itself; the 15th lets the cancellation go.
        justifica({QStringLiteral("cliente desist"), QStringLiteral("cliente desiste")});
        // The key is passed here in its printed format and in the other cases as bare digits;
        // CancelaNFe() has to accept both. With false, neither printing nor mail is expected, so
        // no question appears among the dialogs.
        TValidNf::CancelaNFe(TValidStr::FormataChaveNfe(chave), false);

        const QList<QByteArray> eventos =
            m_autoridade->recebidos(TServicoNFe::snRecepcaoEvento).mid(enviados);
        QCOMPARE(eventos.size(), 2);
        const QDateTime primeiro = QDateTime::fromString(textoDe(eventos[0], "dhEvento"), Qt::ISODate);
        const QDateTime segundo = QDateTime::fromString(textoDe(eventos[1], "dhEvento"), Qt::ISODate);
        // The first attempt uses the workstation clock as it is; the correction is made only after
        // the authority has refused. QDateTime compares instants, so the offset written in the XML
        // does not matter.
        QCOMPARE(primeiro, appClock().now());
        QCOMPARE(primeiro.secsTo(segundo), deslocamento);
        // The text was typed in lower case, so the conversion to capitals happens before the event
        // is sent.
        QCOMPARE(textoDe(eventos[1], "xJust"), QStringLiteral("CLIENTE DESISTE"));
        QCOMPARE(dlg->shown.first().text, QStringLiteral("O texto deve conter no mínimo 15 caracteres"));

        const QString situacao =
            campo(QStringLiteral("SELECT SITUACAO_NFE FROM NOTA_FISCAL WHERE CODIGO_NF=%1").arg(m_nr));
        // The two messages are the window's refusal of the 14 characters and the final error box.
        if (!cancelada) {
            QCOMPARE(dlg->shown.size(), 2);
            QCOMPARE(dlg->shown.last().kind, RecordingDialogs::Error);
            QVERIFY2(dlg->last().startsWith(QStringLiteral("*RETORNO SEFAZ*\r\n\r\nEVENTO: 578-")),
                     qPrintable(dlg->last()));
            // After the second refusal the note is queried. The 100 shows that the authority still
            // has it as authorised, and it is logged below as "CAN-CON".
            QVERIFY(dlg->last().contains(QStringLiteral("\r\n\r\nNF-e / NFC-e: 100-")));
            QCOMPARE(situacao, QStringLiteral("T"));
            QCOMPARE(campo(QStringLiteral("SELECT ARQXML FROM NOTA_FISCAL WHERE CODIGO_NF=%1").arg(m_nr)),
                     QStringLiteral("antes"));
            QCOMPARE(logs(), (QStringList{QStringLiteral("578 \"CAN\""), QStringLiteral("578 \"CAN\""),
                                          QStringLiteral("100 \"CAN-CON\"")}));
            return;
        }
        // The one message is the window's refusal of the short text. A cancellation that succeeds
        // without printing shows nothing.
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(situacao, QStringLiteral("C"));
        TQuery n(dtmBrelvin().ConnBrelvin);
        n.add(QStringLiteral("Select * From NOTA_FISCAL Where CODIGO_NF=%1").arg(m_nr));
        n.open();
        // ERRO_NFE holds the status of the note, 101 for cancelled, while the answer to the event
        // goes separately into EVE_ERRO_NFE.
        QCOMPARE(n.field(QStringLiteral("ERRO_NFE")).asInteger(), 101);
        // In the SPED table of document situations 02 is a cancelled document; other cases here
        // expect 00 for a regular one and 05 for a voided number.
        QCOMPARE(n.field(QStringLiteral("COD_SIT_SPED")).asString(), QStringLiteral("02"));
        QVERIFY(!n.field(QStringLiteral("RETORNO_CONSULTA")).asString().isEmpty());
        QVERIFY(n.field(QStringLiteral("ARQXML")).asString().contains(QStringLiteral("<nfeProc")));
        QVERIFY(!n.field(QStringLiteral("EVE_PROTOCOLO")).asString().isEmpty());
        QVERIFY(n.field(QStringLiteral("EVE_DATA")).asDateTime().isValid());
        QCOMPARE(n.field(QStringLiteral("EVE_TP_EVENTO")).asString(), QStringLiteral("110111"));
        QCOMPARE(n.field(QStringLiteral("EVE_SEQUENCIA")).asInteger(), 1);
        const int cStatEvento = n.field(QStringLiteral("EVE_ERRO_NFE")).asInteger();
        // Both codes mean that the event was registered, 155 being the one for a cancellation made
        // after the deadline.
        QVERIFY(cStatEvento == 135 || cStatEvento == 155);
        // The name is made of the event type, the key and the sequence in two digits, so
        // EVE_SEQUENCIA 1 appears as 01.
        QCOMPARE(n.field(QStringLiteral("EVE_NOME_ARQ")).asString(),
                 QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.xml"));
        QVERIFY(!TValidNf::RetornaArquivoEVE(chave, taXml).isEmpty());
        // The sale has to follow the note: situation C joined to code 101 reads C101.
        QCOMPARE(
            campo(QStringLiteral("SELECT SITUACAO_NFE || ERRO_NFE FROM VENDAS WHERE CODIGO=%1").arg(kVenda)),
            QStringLiteral("C101"));
        // Every answer is logged, the refused attempt too, and ERRO_NFE keeps the text of each code.
        QCOMPARE(logs(), (QStringList{QString::number(primeira) + QStringLiteral(" \"CAN\""),
                                      QString::number(cStatEvento) + QStringLiteral(" \"CAN\""),
                                      QStringLiteral("101 \"CAN-CON\"")}));
        QVERIFY(!campo(QStringLiteral("SELECT TEXTO FROM ERRO_NFE WHERE CODIGO=101")).isEmpty());
    }

    // Cancelled with the event printed: the event's PDF is kept beside the notes' and, asked, mailed with its
    // XML to the customer, whose empty address is asked and kept.
    void cancelamentoImpressoEEnviado()
    {
        const QString chave = nota(m_nr, QStringLiteral("T"));
        const int mensagens = m_smtp->mensagens().size();
        const int impressos = m_impressoras->jobs.size();
        ScopedRecordingDialogs dlg;
        // Answers the question whether to mail the cancellation.
        dlg->confirmAnswers << true;
        // The blanks around the address are deliberate: both the stored E_MAIL and the recipient
        // are expected without them.
        dlg->inputAnswers << QStringLiteral(" maria@cliente.test ");
        // Stands in for the justification window by name until the end of the case. The caller
        // reads the text from TextoSaida and goes on only because the result is Accepted.
        ScopedWindowOverride justificativa(
            QStringLiteral("TFrmJustificativa"), [](QWidget *, const QVariantMap &, QVariantMap *saida) {
                (*saida)[QStringLiteral("TextoSaida")] = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
                return int(QDialog::Accepted);
            });
        TValidNf::CancelaNFe(chave, true);

        QCOMPARE(dlg->texts(), (QStringList{QStringLiteral("Deseja Enviar este Cancelamento Por E-Mail?"),
                                            QStringLiteral("Favor informar o E-mail agora"),
                                            QStringLiteral("E-mail enviado - OK")}));
        QCOMPARE(dlg->shown.first().title, QStringLiteral("Enviar E-Mail"));
        QCOMPARE(dlg->shown.at(1).title, QStringLiteral("E-mail"));
        QCOMPARE(m_impressoras->jobs.size(), impressos + 1);
        const QString pdf = TValidNf::RetornaArquivoEVE(chave, taPdf);
        QCOMPARE(pdf, m_pdf + QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.pdf"));
        QProcess texto;
        // Needs the pdftotext program on the machine; without it waitForFinished() returns false
        // and the case fails. The final "-" sends the text to standard output.
        texto.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(texto.waitForFinished(30000));
        // -layout pads the columns with blanks. simplified() reduces each run of blanks and line
        // breaks to one space, so the phrases below can be found whole.
        const QString impresso = QString::fromUtf8(texto.readAllStandardOutput()).simplified();
        for (const QString &t :
             {QStringLiteral("EVENTO DE CANCELAMENTO DA NFC-e"), TValidStr::FormataChaveNfe(chave),
              QStringLiteral("CLIENTE DESISTIU DA COMPRA"),
              campo(QStringLiteral("SELECT EVE_PROTOCOLO FROM NOTA_FISCAL WHERE CODIGO_NF=%1").arg(m_nr))})
            QVERIFY2(impresso.contains(t), qPrintable(t));
        QCOMPARE(campo(QStringLiteral("SELECT E_MAIL FROM ACADCLIE WHERE CODIGO=%1").arg(kCliente)),
                 QStringLiteral("maria@cliente.test"));

        QCOMPARE(m_smtp->mensagens().size(), mensagens + 1);
        const SmtpTestServer::Mensagem m = m_smtp->mensagens().last();
        QVERIFY(m.rcptTo.contains(QStringLiteral("maria@cliente.test")));
        const MimeLido lido = MimeLido::ler(m.data);
        QCOMPARE(lido.cabecalho("subject"),
                 QStringLiteral("2 arquivos em anexo ref. ao EVENTO da NFC-e de Nr. (") + nr9() +
                     QStringLiteral(") em XML e PDF da "
                                    "Empresa ") +
                     kFantasia);
        QStringList anexos;
        // Parts without a file name, such as the message body, are left out. The order counts in
        // the comparison: PDF first, then XML.
        for (const MimeLido::Parte &p : lido.partes)
            if (!p.nomeArquivo().isEmpty()) anexos << p.nomeArquivo();
        QCOMPARE(anexos,
                 (QStringList{QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.pdf"),
                              QStringLiteral("110111") + chave + QStringLiteral("01-procEventoNFe.xml")}));
    }

    // The note's own XML and PDF (made again from the XML when missing) to a customer without an address:
    // asked and kept; the consumer's shared record never keeps one.
    void emailDaNota_data()
    {
        // `guardado` is the E_MAIL expected in the customer's record afterwards, empty where the
        // typed address must not be kept.
        QTest::addColumn<int>("cliente");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("customer") << kCliente << "maria@cliente.test";
        QTest::newRow("consumer") << 1 << "";
    }
    void emailDaNota()
    {
        QFETCH(int, cliente);
        QFETCH(QString, guardado);
        const QString chave = nota(m_nr, QStringLiteral("T"));
        ScopedRecordingDialogs dlg;
        dlg->inputAnswers << QStringLiteral("maria@cliente.test");
        const int mensagens = m_smtp->mensagens().size();
        // The recipient comes from the `cliente` argument. In the consumer row the note still
        // belongs to customer 5 in NOTA_FISCAL, and the check below looks at record 1.
        TValidNf::EnviarEmailNFe(chave, tdCliente, cliente, tnNFCe);
        // Unlike the cancellation, no confirmation comes first; the address is asked for at once.
        QCOMPARE(dlg->texts(), (QStringList{QStringLiteral("Favor informar o E-mail agora"),
                                            QStringLiteral("E-mail enviado - OK")}));
        QCOMPARE(
            campo(QStringLiteral("SELECT COALESCE(E_MAIL, '') FROM ACADCLIE WHERE CODIGO=%1").arg(cliente)),
            guardado);
        QCOMPARE(m_smtp->mensagens().size(), mensagens + 1);
        const MimeLido lido = MimeLido::ler(m_smtp->mensagens().last().data);
        QCOMPARE(lido.cabecalho("subject"), QStringLiteral("2 arquivos em anexo ref. NFC-e de Nr. (") +
                                                nr9() + QStringLiteral(") em XML e PDF da Empresa ") +
                                                kFantasia);
        QStringList anexos;
        for (const MimeLido::Parte &p : lido.partes)
            if (!p.nomeArquivo().isEmpty()) anexos << p.nomeArquivo();
        QCOMPARE(anexos,
                 (QStringList{chave + QStringLiteral("-nfe.pdf"), chave + QStringLiteral("-nfe.xml")}));
    }

    void inutilizacao_data()
    {
        QTest::addColumn<int>("cStat");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<bool>("inutilizada");
        QTest::newRow("102") << 0 << "" << true;
        QTest::newRow("already voided") << 241 << "Rejeição: Um número da faixa JÁ ESTÁ INUTILIZADA" << true;
        QTest::newRow("refused") << 252 << "Rejeição: Ambiente informado diverge do Ambiente de recebimento"
                                 << false;
    }
    void inutilizacao()
    {
        QFETCH(int, cStat);
        QFETCH(QString, motivo);
        QFETCH(bool, inutilizada);
        // Inserted directly and not through nota(), which would have had the number authorised,
        // and then there would be nothing to void.
        exec(QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF, TIPO_REGISTRO, CODIGO_VENDA, "
                            "SITUACAO_NFE) VALUES ('5', 1300, 'V', %1, 'R')")
                 .arg(kVenda));
        exec(QStringLiteral("UPDATE VENDAS SET SITUACAO_NFE='R', ERRO_NFE=539, NOTAFISCAL_EMITIDA=1300 WHERE "
                            "CODIGO=%1")
                 .arg(kVenda));
        // Queued before the call, so it becomes the answer to the one request that InutilizaNFe()
        // sends.
        if (cStat)
            m_autoridade->enfileira(TServicoNFe::snInutilizacao,
                                    {TAutoridadeNFe::TResposta::rpCStat, cStat, motivo});
        const int enviados = m_autoridade->recebidos(TServicoNFe::snInutilizacao).size();
        ScopedRecordingDialogs dlg;
        TValidNf::InutilizaNFe(1300, QStringLiteral("65"), 0, QString());

        const QList<QByteArray> pedidos = m_autoridade->recebidos(TServicoNFe::snInutilizacao).mid(enviados);
        QCOMPARE(pedidos.size(), 1);
        // The request takes a range of numbers. Voiding a single note sends the same number as
        // start and end.
        QCOMPARE(textoDe(pedidos[0], "nNFIni"), QStringLiteral("1300"));
        QCOMPARE(textoDe(pedidos[0], "nNFFin"), QStringLiteral("1300"));
        // The row above was inserted without SER_NOTA, so the expected series is the NFCE_SERIE
        // that init() set.
        QCOMPARE(textoDe(pedidos[0], "serie"), QStringLiteral("99"));
        QCOMPARE(textoDe(pedidos[0], "CNPJ"), NotaDemo::kCnpjEmitente);
        QCOMPARE(textoDe(pedidos[0], "xJust"),
                 QStringLiteral("NF-e / NFC-e INUTILIZADA PELO USUARIO ( teste ) ATRAVES DO SISTEMA VORN"));
        const QString retorno =
            campo(QStringLiteral("SELECT RETORNO_CONSULTA FROM NOTA_FISCAL WHERE CODIGO_NF=1300"));
        // On a refusal the box shows the code and the reason, and both the note and the sale keep
        // the R they had.
        if (!inutilizada) {
            QCOMPARE(dlg->texts(),
                     QStringList{QStringLiteral("Não Foi Possivel INUTILIZAR a Nota Nº: 1300\r\n") +
                                 QString::number(cStat) + u'-' + motivo});
            QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE FROM NOTA_FISCAL WHERE CODIGO_NF=1300")),
                     QStringLiteral("R"));
            QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE FROM VENDAS WHERE CODIGO=%1").arg(kVenda)),
                     QStringLiteral("R"));
            return;
        }
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Nota Nº: 1300\r\nINUTILIZADA Com Sucesso!")});
        QCOMPARE(dlg->shown.last().kind, RecordingDialogs::Information);
        QCOMPARE(
            campo(QStringLiteral("SELECT ERRO_NFE || SITUACAO_NFE || COD_SIT_SPED FROM NOTA_FISCAL WHERE "
                                 "CODIGO_NF=1300")),
            QStringLiteral("102I05"));
        QCOMPARE(
            campo(QStringLiteral("SELECT ERRO_NFE || SITUACAO_NFE FROM VENDAS WHERE CODIGO=%1").arg(kVenda)),
            QStringLiteral("102I"));
        // The reason is stored as well. The comparison allows for a cut at 100 characters, which
        // the 241 text does not reach.
        if (cStat) QCOMPARE(retorno, motivo.left(100));
        const int codigoLog = cStat ? cStat : 102;
        QCOMPARE(logs(), QStringList{QString::number(codigoLog) + QStringLiteral(" \"INU\"")});
    }

    // A note the authority has (authorised, cancelled or contingency) cannot be voided: nothing is asked of
    // it.
    void inutilizacaoRecusada()
    {
        exec(QStringLiteral(
            "INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF, SITUACAO_NFE) VALUES ('5', 1301, 'X')"));
        const int enviados = m_autoridade->recebidos(TServicoNFe::snInutilizacao).size();
        ScopedRecordingDialogs dlg;
        // The two calls differ only in the model. As 65 the row is found and its situation X
        // refuses the voiding; as 55 the same number is not found, because the row has TIPO_NFE
        // '5'.
        TValidNf::InutilizaNFe(1301, QStringLiteral("65"), 0, QString());
        TValidNf::InutilizaNFe(1301, QStringLiteral("55"), 0, QString());
        QCOMPARE(dlg->texts(),
                 (QStringList{
                     QStringLiteral("A NFE não pode ser INUTILIZADA\r\nConsulte a NFe Antes de INUTILIZAR"),
                     QStringLiteral("Nota Fiscal Nº: 1301\r\nNão Encontrado na Tabela de Nota Fiscal")}));
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snInutilizacao).size(), enviados);
    }

    // Held by a lot in processing, the query calls nothing until the waiting time has passed.
    void consultaRetidaPeloLote()
    {
        const QString chave = nota(m_nr, QStringLiteral("L"));
        // The lot status is five minutes old and the wait is ten, so the hold ends at status + 600
        // s, five minutes from now. This is the time the message has to show.
        const QDateTime status = appClock().now().addSecs(-5 * 60);
        {
            // The date goes in as a parameter, which avoids depending on a date format in the SQL
            // text.
            TQuery q(dtmBrelvin().ConnBrelvin);
            q.add(QStringLiteral("Update NOTA_FISCAL Set DATA_STATUS=:D Where CODIGO_NF=%1").arg(m_nr));
            q.setParam(QStringLiteral("D"), status);
            q.execSql();
        }
        const int enviados = m_autoridade->recebidos(TServicoNFe::snConsultaProtocolo).size();
        ScopedRecordingDialogs dlg;
        TValidNf::ConsultarNFe(chave);
        QCOMPARE(dlg->texts(),
                 QStringList{QStringLiteral(
                                 "NOTA BLOQUEADA PARA CONSULTA\r\n\r\nMotivo: LOTE EM PROCESSAMENTO\r\n\r\n"
                                 "Aguardar até: ") +
                             status.addSecs(600).toString(QStringLiteral("dd/MM/yy HH:mm:ss"))});
        QCOMPARE(dlg->shown.last().kind, RecordingDialogs::Error);
        // Neither a request nor a log row may come out of a held query.
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snConsultaProtocolo).size(), enviados);
        QCOMPARE(logs(), QStringList());

        // Once the time is up the authority is asked, and its answer stored.
        m_relogio->avanca(5 * 60);
        dlg->clear();
        TValidNf::ConsultarNFe(chave);
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snConsultaProtocolo).size(), enviados + 1);
        QCOMPARE(dlg->shown.size(), 1);
        QVERIFY2(dlg->last().startsWith(QStringLiteral("Retorno da NF-e / NFC-e Nº: ") +
                                        QString::number(m_nr) + QStringLiteral("\r\n100 - ")),
                 qPrintable(dlg->last()));
        // Reads T, 00, N and 100. The authority had authorised the note in nota(), and the query
        // moves the row from L to T.
        QCOMPARE(
            campo(QStringLiteral("SELECT SITUACAO_NFE || COD_SIT_SPED || TIPO_TRANSMISSAO || ERRO_NFE FROM "
                                 "NOTA_FISCAL WHERE CODIGO_NF=%1")
                      .arg(m_nr)),
            QStringLiteral("T00N100"));
        QVERIFY(campo(QStringLiteral("SELECT ARQXML FROM NOTA_FISCAL WHERE CODIGO_NF=%1").arg(m_nr))
                    .contains(QStringLiteral("<nfeProc")));
        QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE FROM VENDAS WHERE CODIGO=%1").arg(kVenda)),
                 QStringLiteral("T"));
        QCOMPARE(logs(), QStringList{QStringLiteral("100 \"CON\"")});
    }

    // Offline notes go out when the authority is back: only 100 makes them authorised.
    void reenvioContingencia_data()
    {
        QTest::addColumn<int>("cStat");
        QTest::newRow("100") << 0;
        QTest::newRow("150") << 150;
    }
    void reenvioContingencia()
    {
        QFETCH(int, cStat);
        // Signed and saved as a file but not sent, so the resend makes its first contact with the
        // authority.
        const QString chave = nota(1250, QStringLiteral("X"), true);
        if (cStat)
            m_autoridade->enfileira(TServicoNFe::snAutorizacao,
                                    {TAutoridadeNFe::TResposta::rpCStat, cStat, {}});
        ScopedRecordingDialogs dlg;
        TValidNf::TransmitirContigencia(chave);
        QCOMPARE(dlg->shown.size(), 1);
        const QString situacao =
            campo(QStringLiteral("SELECT SITUACAO_NFE || TIPO_TRANSMISSAO || ERRO_NFE FROM "
                                 "NOTA_FISCAL WHERE CODIGO_NF=1250"));
        if (cStat) {
            QCOMPARE(dlg->shown.last().kind, RecordingDialogs::Error);
            QVERIFY2(dlg->last().startsWith(QStringLiteral("*RETORNO SEFAZ*\r\n150-")),
                     qPrintable(dlg->last()));
            // The 100 is the value nota() inserted, not an answer: the row is unchanged, and the
            // 150 appears only in the log.
            QCOMPARE(situacao, QStringLiteral("XC100"));
            QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE FROM VENDAS WHERE CODIGO=%1").arg(kVenda)),
                     QStringLiteral("X"));
            QCOMPARE(logs(), QStringList{QStringLiteral("150 \"CONTI\"")});
            return;
        }
        QCOMPARE(dlg->shown.last().kind, RecordingDialogs::Information);
        QVERIFY2(dlg->last().startsWith(QStringLiteral("*RETORNO SEFAZ*\r\n100-")), qPrintable(dlg->last()));
        // X becomes T, and TIPO_TRANSMISSAO goes from C to N, so the note no longer counts as a
        // contingency one.
        QCOMPARE(situacao, QStringLiteral("TN100"));
        QCOMPARE(campo(QStringLiteral("SELECT COD_SIT_SPED FROM NOTA_FISCAL WHERE CODIGO_NF=1250")),
                 QStringLiteral("00"));
        QVERIFY(
            !campo(QStringLiteral("SELECT RETORNO_ENVIO FROM NOTA_FISCAL WHERE CODIGO_NF=1250")).isEmpty());
        QVERIFY(campo(QStringLiteral("SELECT ARQXML FROM NOTA_FISCAL WHERE CODIGO_NF=1250"))
                    .contains(QStringLiteral("<nfeProc")));
        QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE || TIPO_TRANSMISSAO || ERRO_NFE FROM VENDAS WHERE "
                                      "CODIGO=%1")
                           .arg(kVenda)),
                 QStringLiteral("TN100"));
        QCOMPARE(logs(), QStringList{QStringLiteral("100 \"CONTI\"")});
    }

    // A contingency note the authority does not know yet stays a contingency note; once sent, the query finds
    // it authorised.
    void consultaDeContingencia()
    {
        const QString chave = nota(m_nr, QStringLiteral("X"), true);
        ScopedRecordingDialogs dlg;
        TValidNf::ConsultarNFe(chave);
        QCOMPARE(dlg->shown.size(), 1);
        QVERIFY2(dlg->last().startsWith(QStringLiteral("Retorno da NF-e / NFC-e Nº: ") +
                                        QString::number(m_nr) + QStringLiteral("\r\n217 - ")),
                 qPrintable(dlg->last()));
        const QString sql =
            QStringLiteral("SELECT SITUACAO_NFE || TIPO_TRANSMISSAO || ERRO_NFE || COD_SIT_SPED FROM "
                           "NOTA_FISCAL WHERE CODIGO_NF=%1")
                .arg(m_nr);
        // Reads X, C, 217 and 99. The query stores the code of its answer and 99 as the SPED
        // situation, but leaves the situation and the transmission type alone, so the note can
        // still be resent.
        QCOMPARE(campo(sql), QStringLiteral("XC21799"));
        QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE FROM VENDAS WHERE CODIGO=%1").arg(kVenda)),
                 QStringLiteral("X"));
        TValidNf::TransmitirContigencia(chave);
        TValidNf::ConsultarNFe(chave);
        // Reads T, N, 100 and 00: the same four columns after the resend and a second query.
        QCOMPARE(campo(sql), QStringLiteral("TN10000"));
    }

    // The authority failing mid-send: the query and the resend log it, keep it in the note's error file, tell
    // it and store nothing; the cancellation stops with its own message.
    void autoridadeFalha_data()
    {
        QTest::addColumn<int>("operacao"); // 0 cancellation, 1 query, 2 resend
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("tag");
        // Two columns follow the operation: the start of the message, ending in a line break, and
        // the tag with its quotation marks as logs() returns it.
        QTest::newRow("cancel") << 0 << "Falha ao enviar pedido de cancelamento\r\n"
                                << "\"CAN\"";
        QTest::newRow("query") << 1 << "Falha ao Consultar NF-e / NFC-e:\r\n"
                               << "\"CON\"";
        QTest::newRow("resend") << 2 << "Falha ao Enviar NFC-e em Contigencia:\r\n"
                                << "\"CONTI\"";
    }
    void autoridadeFalha()
    {
        QFETCH(int, operacao);
        QFETCH(QString, mensagem);
        QFETCH(QString, tag);
        // Only a contingency note can be resent; the cancellation and the query need one the
        // authority has authorised.
        const QString situacao = operacao == 2 ? QStringLiteral("X") : QStringLiteral("T");
        const QString chave = nota(m_nr, situacao, operacao == 2);
        const TServicoNFe servico = operacao == 0   ? TServicoNFe::snRecepcaoEvento
                                    : operacao == 1 ? TServicoNFe::snConsultaProtocolo
                                                    : TServicoNFe::snAutorizacao;
        // Comes after nota(), so that the failure meets the operation under test and not the
        // preparation of the note.
        m_autoridade->enfileira(servico, {TAutoridadeNFe::TResposta::rpHttp500});
        ScopedRecordingDialogs dlg;
        ScopedWindowOverride justificativa(
            QStringLiteral("TFrmJustificativa"), [](QWidget *, const QVariantMap &, QVariantMap *saida) {
                (*saida)[QStringLiteral("TextoSaida")] = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
                return int(QDialog::Accepted);
            });
        QString erro;
        // Only the cancellation reports its failure by throwing. For the query and the resend
        // `erro` must stay empty, as they show a message box instead.
        try {
            if (operacao == 0) TValidNf::CancelaNFe(chave, false);
            if (operacao == 1) TValidNf::ConsultarNFe(chave);
            if (operacao == 2) TValidNf::TransmitirContigencia(chave);
        } catch (const EAValidacException &e) {
            erro = e.message();
        }
        // The log gets code 0, because no status came back from the authority.
        QCOMPARE(logs(), QStringList{QStringLiteral("0 ") + tag});
        // The situation followed by the marker, "Tantes" or "Xantes", proves that the row was not
        // written.
        QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE || ARQXML FROM NOTA_FISCAL WHERE CODIGO_NF=%1")
                           .arg(m_nr)),
                 situacao + QStringLiteral("antes"));
        if (operacao == 0) {
            QVERIFY2(erro.startsWith(mensagem), qPrintable(erro));
            QCOMPARE(dlg->shown.size(), 0);
            return;
        }
        QVERIFY(erro.isEmpty());
        QVERIFY2(dlg->shown.first().text.startsWith(mensagem), qPrintable(dlg->shown.first().text));
        QCOMPARE(dlg->shown.first().kind, RecordingDialogs::Error);
        // The resend shows a second box after the failure, with code 0 and no reason, while the
        // query shows only the first.
        if (operacao == 2) QCOMPARE(dlg->last(), QStringLiteral("*RETORNO SEFAZ*\r\n0-"));
        QCOMPARE(dlg->shown.size(), operacao == 2 ? 2 : 1);
        // The file is named after the key, inside the PastaErroNFe folder that iniFiscal() sets.
        QFile arquivo(m_dir.filePath(QStringLiteral("erros/")) + chave + QStringLiteral(".txt"));
        QVERIFY(arquivo.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(arquivo.readAll()).contains(dlg->shown.first().text));
    }

    // The common start: an empty key, a key without its file, a key whose note is not in the table.
    void inicioComum_data()
    {
        QTest::addColumn<int>("operacao"); // 0 cancellation, 1 query, 2 resend
        QTest::addColumn<int>("caso");     // 0 empty key, 1 no file, 2 no row
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("mensagem");
        const char *nomes[] = {"cancel", "query", "resend"};
        for (int op = 0; op < 3; ++op) {
            QTest::addRow("%s, empty key", nomes[op])
                << op << 0 << int(RecordingDialogs::Error)
                << (op == 2 ? QStringLiteral("CHAVE NF-e / NFC-e Inválida")
                            : QStringLiteral("Chave NF-e / NFC-e Invalida"));
            // The resend differs from the other two: its message is a warning and leaves out the
            // key. The %1 stays in the data because the key exists only once the case runs.
            QTest::addRow("%s, no file", nomes[op])
                << op << 1 << int(op == 2 ? RecordingDialogs::Warning : RecordingDialogs::Error)
                << (op == 2 ? QStringLiteral("Não Foi Possivel Localizar o Arquivo")
                            : QStringLiteral("Não Foi Possivel Localizar o Arquivo com a Chave: \r\n%1"));
            QTest::addRow("%s, no note", nomes[op])
                << op << 2 << int(RecordingDialogs::Error)
                << QStringLiteral("Nota Fiscal com a Chave: %1\r\nNão Encontrada na Tabela de Nota Fiscal");
        }
    }
    void inicioComum()
    {
        QFETCH(int, operacao);
        QFETCH(int, caso);
        QFETCH(int, tipo);
        QFETCH(QString, mensagem);
        QString chave = nota(m_nr, QStringLiteral("T"));
        // Empties the table for all three cases. The third one keeps its real key and so gets as
        // far as the search for the row.
        exec(QStringLiteral("DELETE FROM NOTA_FISCAL"));
        // Holds no digits at all, so nothing is left of it as a key.
        if (caso == 0) chave = QStringLiteral("NFe -");
        // Positions 20 to 33 of the key are the model, the series and the number. The replacement
        // reads 65, 099 and 000009999, a note that no case issues. The check digit is not
        // recalculated, yet the expected answer is the missing file.
        if (caso == 1) chave = chave.left(20) + QStringLiteral("65099000009999") + chave.mid(34);
        const int eventos = m_autoridade->recebidos(TServicoNFe::snRecepcaoEvento).size();
        ScopedRecordingDialogs dlg;
        // Nothing here answers the justification window, so the cancellation has to stop before
        // opening it.
        if (operacao == 0) TValidNf::CancelaNFe(chave, true);
        if (operacao == 1) TValidNf::ConsultarNFe(chave);
        if (operacao == 2) TValidNf::TransmitirContigencia(chave);
        // The one expected message also shows that the operation ended at the first failed check.
        QCOMPARE(dlg->texts(), QStringList{mensagem.contains(u'%') ? mensagem.arg(chave) : mensagem});
        QCOMPARE(int(dlg->shown.last().kind), tipo);
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snRecepcaoEvento).size(), eventos);
        QCOMPARE(logs(), QStringList());
    }

    // The window finds a note by key, number or sale and shows its situation; F5 queries it. A pending note
    // that the authority had authorised is recorded on the sale and printed then, as the issue would have.
    void janelaOperacoes()
    {
        // Pending in the database but already authorised by the authority, as when the answer to
        // the issue was lost.
        const QString chave = nota(m_nr, QStringLiteral("P"));
        exec(QStringLiteral("UPDATE VENDAS SET EMITIU='N' WHERE CODIGO=%1").arg(kVenda));
        exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_TIPO_IMPRESSAO='1 - Imprimir' WHERE CODIGO=1"));
        const int impressos = m_impressoras->jobs.size();
        ScopedRecordingDialogs dlg;
        TFrmOperacoesNFCe frm;
        // Set before show(), because the window looks up the note of this sale when it opens.
        frm.iCod_Venda = kVenda;
        frm.show();
        // Waits, with the event loop running, until the window has found the note; the labels and
        // buttons below depend on it.
        QTRY_COMPARE(frm.codigoNF(), m_nr);
        QCOMPARE(frm.lblSituacao->text(), QStringLiteral("P - PENDENTE"));
        QCOMPARE(frm.lblChave->text(), TValidStr::FormataChaveNfe(chave));
        QVERIFY(frm.btnConsultar->isEnabled());
        // A pending note may be queried or voided but not cancelled. After the query finds it
        // authorised, the last two are swapped.
        QVERIFY(!frm.btnCancelar->isEnabled());
        QVERIFY(frm.btnInutilizar->isEnabled());

        QTest::keyClick(frm.edtChave, Qt::Key_F5);
        // The customer has no address: the mail asks for one, and is not sent without it.
        QCOMPARE(dlg->shown.size(), 2);
        QVERIFY2(dlg->shown.first().text.startsWith(QStringLiteral("Retorno da NF-e / NFC-e Nº: ") +
                                                    QString::number(m_nr) + QStringLiteral("\r\n100 - ")),
                 qPrintable(dlg->shown.first().text));
        QCOMPARE(dlg->last(), QStringLiteral("Favor informar o E-mail agora"));
        // T joined to S: EMITIU was set to N above and turns to S when the query records the
        // authorisation.
        QCOMPARE(campo(QStringLiteral("SELECT SITUACAO_NFE || EMITIU FROM VENDAS WHERE CODIGO=%1").arg(kVenda)),
                 QStringLiteral("TS"));
        QVERIFY(!campo(QStringLiteral("SELECT PROTOCOLO_ENVIO_NFE FROM VENDAS WHERE CODIGO=%1").arg(kVenda))
                     .isEmpty());
        QCOMPARE(m_impressoras->jobs.size(), impressos + 1);
        QVERIFY(QFile::exists(m_pdf + chave + QStringLiteral("-nfe.pdf")));
        QCOMPARE(frm.lblSituacao->text(), QStringLiteral("T - TRANSMITIDA"));
        QVERIFY(frm.btnCancelar->isEnabled());
        QVERIFY(!frm.btnInutilizar->isEnabled());

        // The sale field is emptied so that the search goes by the number typed next.
        frm.edtCodVenda->clear();
        frm.edtNrNota->setText(QStringLiteral("999"));
        QVERIFY(!frm.btnLocalizarClick());
        QCOMPARE(dlg->last(),
                 QStringLiteral("Nota Fiscal Nº: 999\r\nNão Encontrado na Tabela de Nota Fiscal"));
        // A failed search clears the previous note, so no button can act on a note that is no
        // longer shown.
        QCOMPARE(frm.codigoNF(), 0);
        QVERIFY(!frm.btnConsultar->isEnabled());
        frm.edtNrNota->setText(QString::number(m_nr));
        QVERIFY(frm.btnLocalizarClick());
        // Raises only the check digit by one, with 9 going to 0, so the key is always wrong in
        // that digit alone. It must be refused as invalid, not searched for.
        frm.edtChave->setText(
            TValidStr::FormataChaveNfe(chave.left(43) + QString::number((chave.right(1).toInt() + 1) % 10)));
        QVERIFY(!frm.btnLocalizarClick());
        QCOMPARE(dlg->last(), QStringLiteral("Chave NF-e / NFC-e Invalida"));
        frm.edtChave->setText(TValidStr::FormataChaveNfe(chave));
        QVERIFY(frm.btnLocalizarClick());
        QCOMPARE(frm.chave(), chave);
    }

    // The fiscal panel of the after-sale menu appears only where the workstation is set to issue notes; its
    // buttons open the issue screen and the note operations with the sale.
    void painelFiscalDoMenu()
    {
        {
            // The first menu is built with the plain ini file and destroyed before the file
            // changes. The setting takes effect in a menu built afterwards.
            Tmenu_venda_geral menu;
            // isHidden() is used because the menu is never shown: isVisible() would be false for
            // the panel in both halves of the case.
            QVERIFY(menu.pnlNfe->isHidden());
        }
        iniFiscal(QStringLiteral("EmiteNFCe=S\n"));
        Tmenu_venda_geral menu;
        menu.iCod_Venda = kVenda;
        QVERIFY(!menu.pnlNfe->isHidden());
        QCOMPARE(menu.btnNfe->text(), QStringLiteral("&A - Emite NFE (NFeletrônica) ou Nota Fiscal "));
        QStringList abertas;
        // Makes a handler that notes the window's name and the sale it received, then returns
        // Rejected without opening anything. `nome` is copied because the handler outlives this
        // call; `abertas` is held by reference and is declared before the overrides, so it
        // outlives them.
        auto grava = [&abertas](const QString &nome) {
            return [&abertas, nome](QWidget *, const QVariantMap &entrada, QVariantMap *) {
                abertas << nome + u' ' + entrada.value(QStringLiteral("iCod_Venda")).toString();
                return int(QDialog::Rejected);
            };
        };
        ScopedWindowOverride emissao(QStringLiteral("TNFE_0002"), grava(QStringLiteral("TNFE_0002")));
        ScopedWindowOverride operacoes(QStringLiteral("TFrmOperacoesNFCe"),
                                       grava(QStringLiteral("TFrmOperacoesNFCe")));
        menu.btnNfe->click();
        menu.btnOperacoesNfe->click();
        QCOMPARE(abertas,
                 (QStringList{QStringLiteral("TNFE_0002 77"), QStringLiteral("TFrmOperacoesNFCe 77")}));
    }
};

// Provides main() with a QApplication, which the windows need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstNfeOps)
#include "tst_nfeops.moc"
