// The consumer-note issue screen, end to end: a recorded sale becomes a note sent to the stand-in authority
// on 127.0.0.1 (or kept for the contingency monitor), the answer lands on the sale, the note and the
// instalments, the consumer's copy is printed and saved, and the customer gets XML and PDF by mail.
#include "Lib.h"
#include "autoridade.h"
#include "clock.h"
#include "dbquery.h"
#include "esquemas.h"
#include "fiscalwindows.h"
#include "mailwindows.h"
#include "modal.h"
#include "pfxteste.h"
#include "printers.h"
#include "recordingdialogs.h"
#include "relogiofixo.h"
#include "smtpserver.h"
#include "testdb.h"
#include "testini.h"
#include "untEmail.h"
#include "untGlobais.h"
#include "untGravarVenda.h"
#include "untMenuVendaGeral.h"
#include "untNFE_0002.h"
#include "untOperacoesNFCe.h"
#include "untPrincipal.h"
#include "untValidNf.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <ctime>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Digits only, as the certificate holds them. empresa() writes the same number with punctuation
// into PARAMETR, and certificadoQueNaoAssina expects these digits in the message about a
// certificate of another company, so the three have to change together.
const QString kCnpj = QStringLiteral("27491863000165");
// Protects the certificate that initTestCase generates and is stored again in CONFIG_DFE by
// empresa(). certificadoQueNaoAssina also searches the error text for it, because the password
// must not reach a dialog.
const QString kSenhaCert = QStringLiteral("demo1234");
// Both ends get this value: init() hands it to the authority and empresa() stores it as
// NFCE_TOKEN. The identifier 000001 that goes with it is written out in both places too, so a
// change on one side needs the same change on the other.
const QString kCsc = QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
const QString kUsuario = QStringLiteral("vendas@restaurante.test");
const QString kSenhaSmtp = QStringLiteral("segredo-smtp");

// One instalment of a sale as the cases describe it; venda() turns each into a PARCRECE row.
struct Parcela
{
    // A TPMOEDAS.CODIGO from the rows empresa() inserts, not the payment type of the note: 2 here
    // comes out as tPag 03.
    int moeda;
    double valor;
    // Stored in NRDOCTO_CARTAO exactly as given, blanks included, so that cases can check how the
    // screen treats " 123456 " and a number made of blanks. Cash leaves it null.
    QString autorizacao;
};

// Trimming makes a comparison independent of blanks padded onto a column. A null and an empty
// value both come out as an empty string, so cases that must tell them apart call isNull() on the
// QVariant instead.
QString str(const QVariant &v)
{
    return v.toString().trimmed();
}

// Runs pdftotext with "-" as its output file, which sends the text to standard output.
// simplified() turns each run of blanks and line breaks into one space, so an expected text such
// as "Dinheiro 500,00" matches however far apart the layout puts the two. If the tool cannot start
// or takes over 30 seconds the result is empty, and the searches for expected text then fail.
QString pdfText(const QString &arquivo)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// The texts of an element of the document, in order.
QStringList valores(const QString &xml, const QString &tag)
{
    QStringList r;
    // Matches an element written without attributes and holding text alone; one with child
    // elements is not found, because the content may not contain "<". When items and totals use
    // the same tag, as vProd does, both are returned in document order, which
    // notaDeVendaComAjustes relies on.
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(tag));
    for (auto m = re.globalMatch(xml); m.hasNext();)
        r << m.next().captured(1);
    return r;
}

qint64 centavos(const QString &valor)
{
    return std::llround(valor.toDouble() * 100.0);
}

// The process runs in another zone for as long as it lives, as a workstation set to it would.
class FusoDoProcesso
{
public:
    // The old value is read in the initialiser list, before qputenv replaces it. tzset() makes the
    // C library read TZ again; without it local times could go on using the previous zone.
    explicit FusoDoProcesso(const QByteArray &tz)
        : m_tinha(qEnvironmentVariableIsSet("TZ")), m_antes(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    // Runs on every way out of the case, including the early return of a failed QCOMPARE, so the
    // following cases get their zone back.
    ~FusoDoProcesso()
    {
        if (m_tinha)
            qputenv("TZ", m_antes);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Remembers whether TZ was set at all, since qgetenv returns an empty array both for an unset
    // and for an empty variable, and the C library does not treat those two alike.
    bool m_tinha;
    QByteArray m_antes;
};

} // namespace

// An order line of a table, and an add-on on one of them (by the line's SEQ_PRODUTO).
struct LinhaMesa
{
    // Goes to MESA_ITEM2 for product 1. A price of 0 is allowed and still gives an item on the
    // note.
    double quantidade;
    double unitario;
};

struct AdicionalMesa
{
    // Counts from 1 in the order of the LinhaMesa list, because notaDeVendaComAjustes numbers the
    // lines with ++seq as it inserts them.
    int seq;
    double quantidade;
    // A price of 0 marks a free add-on, which is expected to leave no item on the note.
    double unitario;
};

// The data tables carry these types in QList columns, which QTest passes around as meta types. The
// macro specialises a Qt template, so it has to stand at global scope, after the unnamed namespace
// has closed.
Q_DECLARE_METATYPE(Parcela)
Q_DECLARE_METATYPE(LinhaMesa)
Q_DECLARE_METATYPE(AdicionalMesa)

class TstNfce0002 : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the settings with the [Fiscal] section. init() writes the file anew for each case,
    // because the address of the authority changes with each one, and cleanupTestCase deletes it.
    QString m_ini;
    // Made once in initTestCase and shared by the mail servers of all cases. The certificate is
    // also named as CertificadoCA in Config.ini, so that the client accepts the server that
    // presents it.
    QString m_smtpCert, m_smtpChave;
    std::unique_ptr<TAutoridadeNFe> m_autoridade;
    std::unique_ptr<SmtpTestServer> m_smtp;
    // Does not own the printers: it points into the object held by m_devices and is valid from the
    // end of init() until cleanup() resets m_devices.
    PdfFilePrinters *m_impressoras = nullptr;
    // Owns the printer devices put in place for the running case; destroying it ends the
    // replacement.
    std::unique_ptr<ScopedPrinterDevices> m_devices;

    // The trailing slash matters, because file names are appended directly, as in pasta("erros") +
    // chave + ".txt". The function only builds the path and creates no folder.
    QString pasta(const QString &nome) const { return m_dir.filePath(nome) + u'/'; }

    // The demo company in São Paulo, Simples Nacional, homologation, with the authority's certificate.
    void empresa()
    {
        // The city has to exist under CODIGO 1, since the company and the customers refer to it by
        // that number. horaDoEstadoDaEmpresa later changes the state and IBGE code of this same
        // row to move the company to Manaus.
        exec(QStringLiteral(
            "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (1, 'SÃO PAULO', 'SP', 3550308)"));
        // The parameter rows are updated rather than inserted, so they have to be in the database
        // that TestDb::openFresh() leaves. An UPDATE that matches no row changes nothing and
        // raises no error.
        exec(QStringLiteral(
            "UPDATE PARAMETR SET RAZAO_SOCIAL='RESTAURANTE DEMONSTRAÇÃO LTDA', FANTASIA='Restaurante Demo',"
            " ENDERECO='RUA AUGUSTA', NUMERO='1508', BAIRRO='CONSOLAÇÃO', CEP='01304-001',"
            " FONE='(11)3256-7890', CGC='27.491.863/0001-65', INSCRICAO='114.938.275.058',"
            " E_MAIL='contato@restaurante.test' WHERE CODIGO=1"));
        // MUNICIPIO_IBGE holds the CODIGO of the CIDADE row, here 1, and not the IBGE code 3550308
        // itself. The layout is stored as the whole text of the combo item, the form statusServico
        // checks after choosing another one.
        exec(QStringLiteral(
            "UPDATE PARAMETRO2 SET MUNICIPIO_IBGE=1, LAYOUT_NOME_NFE='A - Nome' WHERE CODIGO=1"));
        // The limit of 10000 lies above the sales that are meant to be issued. teclado sells for
        // 20000 to go beyond it, and limite replaces it with its own values.
        exec(QStringLiteral(
            "UPDATE PARAMETRO3 SET VLR_MAX_NOTAFISCAL=10000, MENSAGEM_NFCE_VENDA='OBRIGADO!',"
            " MENSAGEM_PROCON='PROCON-SP: 151', MENSAGEM_NFE_VENDA='EMITIDA POR ME DO SIMPLES',"
            " MOSTRA_CONTIGENCIA='S', NFE_USAEVENTO='N' WHERE CODIGO=1"));
        // Paths and the password go in as parameters, so the temporary folder's name needs no
        // quoting in the SQL. Cases that need another setting change this row afterwards and
        // before they open the screen.
        TQuery cfg(dtmBrelvin().ConnBrelvin);
        cfg.add(QStringLiteral(
            "UPDATE CONFIG_DFE SET DFE_CERT_PATH=:CERT, DFE_CERT_SENHA=:SENHA, NFCE_TOKEN=:CSC, "
            "NFCE_IDTOKEN='000001',"
            " NFCE_AMBIENTE='HOMOLOGACAO', NFCE_TIPO_IMPRESSAO='1 - Imprimir', NFCE_TIPO_PAPEL='1 - Bobina "
            "80mm',"
            " NFE_TIPO_IMPRESSAO='Retrato', NFE_PATH_XML=:XML, NFE_PATH_SCHEMAS=:SCH, NFE_PATH_PDF=:PDF,"
            " DFE_TIMEOUT=:RESP, TEMPO_CONSULTA_LOTE=5, NFE_FORMA_EMISSAO='1', NFCE_FORMA_EMISSAO='1',"
            " NFCE_USA_MONITOR='N', NFCE_SERIE=1, DFE_CRT=2 WHERE CODIGO=1"));
        cfg.setParam(QStringLiteral("CERT"), m_dir.filePath(QStringLiteral("cert/empresa.pfx")));
        cfg.setParam(QStringLiteral("SENHA"), kSenhaCert);
        cfg.setParam(QStringLiteral("CSC"), kCsc);
        cfg.setParam(QStringLiteral("XML"), pasta(QStringLiteral("xml")));
        // The schema folder comes from a macro the build defines; the other folders lie inside the
        // temporary directory.
        cfg.setParam(QStringLiteral("SCH"), QStringLiteral(VORN_SCHEMAS_DIR));
        cfg.setParam(QStringLiteral("PDF"), pasta(QStringLiteral("pdf")));
        cfg.setParam(QStringLiteral("RESP"), pasta(QStringLiteral("resposta")));
        cfg.execSql();
        QDir().mkpath(pasta(QStringLiteral("xml")));

        // Most rows are valid, and a few are wrong on purpose for conferencias: product 5 has an
        // NCM without a row in the NCM table, supplier 2 has no CNPJ and is the administrator of
        // currency 8, currency 7 has card brand 15, and CFOP 1102 is an entry code. Currency 9,
        // with type 07, is refused as well. Currencies 2 and 3 write their type as "03 - Credito"
        // and as plain "04", so both spellings are covered when the note is expected to show 03
        // and 04.
        for (const char *sql : {
                 "INSERT INTO ACADVEND (CODIGO, NOME) VALUES (1, 'JOÃO SILVA')",
                 "INSERT INTO ACADCFOP (CODIGO, DESCRICAO, CONTROLE) VALUES ('5102', 'VENDA DE MERCADORIA', "
                 "'SAIDA')",
                 "INSERT INTO ACADCFOP (CODIGO, DESCRICAO, CONTROLE) VALUES ('1102', 'COMPRA', 'ENTRADA')",
                 "INSERT INTO ACADCST (CODIGO, REGIME, DESCRICAO) VALUES ('102', '2', 'SIMPLES SEM CREDITO')",
                 "INSERT INTO NCM (CODIGO, DESCRICAO, NACIONALFEDERAL, ESTADUAL) VALUES ('21069090', "
                 "'PREPARACOES', 10, 20)",
                 "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, TIPO_PRODUTO) VALUES (1, 'X-SALADA', "
                 "'21069090', 'P')",
                 "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, TIPO_PRODUTO) VALUES (5, 'PUDIM', "
                 "'99999999', 'P')",
                 "INSERT INTO ACADFORN (CODIGO, NOME, RAZAO_SOCIAL, CGC) VALUES (1, 'ADM CARTOES', 'ADM "
                 "CARTOES SA', "
                 "'19.375.284/0001-29')",
                 "INSERT INTO ACADFORN (CODIGO, NOME, RAZAO_SOCIAL, CGC) VALUES (2, 'SEM CNPJ', 'SEM CNPJ', "
                 "'')",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, TPMOEDA_NCFE) VALUES (1, 'DINHEIRO', '01')",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, TPMOEDA_NCFE, BAND_CARD, ADMIN_CARTAO) VALUES (2, "
                 "'CREDITO', "
                 "'03 - Credito', '01 - Visa', 1)",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, TPMOEDA_NCFE, BAND_CARD, ADMIN_CARTAO) VALUES (3, "
                 "'DEBITO', "
                 "'04', '02', 1)",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, TPMOEDA_NCFE, BAND_CARD, ADMIN_CARTAO) VALUES (7, "
                 "'BANDEIRA', "
                 "'03', '15', 1)",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, TPMOEDA_NCFE, BAND_CARD, ADMIN_CARTAO) VALUES (8, "
                 "'ADM', '04', "
                 "'02', 2)",
                 "INSERT INTO TPMOEDAS (CODIGO, NOME, TPMOEDA_NCFE) VALUES (9, 'FIADO', '07')",
             })
            exec(QString::fromUtf8(sql));
        // 1 is the anonymous consumer: complete, with a placeholder CPF and an address that must never get
        // mail.
        exec(QStringLiteral(
            "UPDATE ACADCLIE SET ENDERECO='RUA AUGUSTA', NUMERO='1508', BAIRRO='CONSOLAÇÃO',"
            " CEP='01304001', CPF='000.000.000-00', CIDADE_ASMAT=1, E_MAIL='consumidor@cliente.test'"
            " WHERE CODIGO=1"));
        // The customer with a valid CPF and an address that may be mailed. Cases that expect a
        // message, or expect it to be withheld after a failure, use this one, so that an absent
        // message cannot be put down to an absent address.
        exec(QStringLiteral(
            "INSERT INTO ACADCLIE (CODIGO, NOME, ENDERECO, NUMERO, BAIRRO, CEP, CPF, CGC, CIDADE_ASMAT, "
            "E_MAIL)"
            " VALUES (20, 'ANA PAULA SOUZA', 'RUA FREI CANECA', '540', 'CONSOLAÇÃO', '01307000',"
            " '384.726.159-28', '', 1, 'ana@cliente.test')"));
        // Has a CNPJ in place of a CPF, which the issue of a consumer note refuses; conferencias
        // uses it for that check.
        exec(QStringLiteral(
            "INSERT INTO ACADCLIE (CODIGO, NOME, ENDERECO, NUMERO, BAIRRO, CEP, CPF, CGC, CIDADE_ASMAT)"
            " VALUES (21, 'PADARIA BOA LTDA', 'RUA FREI CANECA', '10', 'CONSOLAÇÃO', '01307000',"
            " '', '19.375.284/0001-29', 1)"));
    }

    // A recorded sale of one item for `total`, paid by `parcelas` (one cash instalment by default).
    // The instalments add up to the total; the change the last one gave back is the sale's TROCO.
    void venda(int codigo, int cliente, double total, QList<Parcela> parcelas = {}, int produto = 1,
               const QString &cst = QStringLiteral("102"), double troco = 0)
    {
        // Links the sale to its instalments. Sale 42 gets LANCTO 1042 and sale 57 gets 1057, the
        // numbers later queries on PARCRECE spell out.
        const int lancto = 1000 + codigo;
        TQuery v(dtmBrelvin().ConnBrelvin);
        v.add(QStringLiteral(
            "INSERT INTO VENDAS (CODIGO, COD_CLIENTE, CFOP, STATUS, VENDEDOR, VLRTOT_PROD, VLRTOT_NOTA,"
            " VLR_PAGO, TROCO, LANCTO_CTARECEBER, DT_EMISSAO) VALUES (:C, :CLI, '5102', 'N', 1, :T, :T,"
            " :T, :TROC, :L, '2026-12-15')"));
        v.setParam(QStringLiteral("C"), codigo);
        v.setParam(QStringLiteral("CLI"), cliente);
        // One parameter fills the product total, the note total and VLR_PAGO, so the amount paid
        // is stored without the change. The change goes to TROCO alone, and the screen has to add
        // it back to the last instalment.
        v.setParam(QStringLiteral("T"), total);
        v.setParam(QStringLiteral("TROC"), troco);
        v.setParam(QStringLiteral("L"), lancto);
        v.execSql();
        // With quantity 1 and no discount or charge, the unit price equals the total, so each
        // amount on the note can be predicted from the sale's total alone.
        TQuery i(dtmBrelvin().ConnBrelvin);
        i.add(QStringLiteral(
            "INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, QUANTIDADE,"
            " VLR_UNITARIO, VLR_TOTAL, VLR_TOTPRODUTO, VLR_DESC, VLR_DESCONTO_FINAL, VLRENC_FIN_TOTAL,"
            " CFOP, COD_STRIB, TIPO_PRODUTO) VALUES (:C, 1, :P, 'UN', 1, :T, :T, :T, 0, 0, 0, '5102',"
            " :CST, 'P')"));
        i.setParam(QStringLiteral("C"), codigo);
        i.setParam(QStringLiteral("P"), produto);
        i.setParam(QStringLiteral("T"), total);
        i.setParam(QStringLiteral("CST"), cst);
        i.execSql();
        // The null authorisation is right here: currency 1 is cash, and the document number is
        // asked of cards.
        if (parcelas.isEmpty()) parcelas << Parcela{1, total, QString()};
        int n = 0;
        for (const Parcela &p : parcelas) {
            TQuery q(dtmBrelvin().ConnBrelvin);
            q.add(QStringLiteral(
                "INSERT INTO PARCRECE (LANCTO, PARCELA, VALOR, MOEDA_APAGAR, NRDOCTO_CARTAO, STATUS,"
                " CODIGO_VENDA) VALUES (:L, :P, :V, :M, :D, 'PAGA', :C)"));
            q.setParam(QStringLiteral("L"), lancto);
            // Numbers the instalments 01, 02 and so on as text. The increment comes before use, so
            // the first is 01, and a message about the second instalment reads "Parcela:02".
            q.setParam(QStringLiteral("P"), QStringLiteral("%1").arg(++n, 2, 10, QLatin1Char('0')));
            q.setParam(QStringLiteral("V"), p.valor);
            q.setParam(QStringLiteral("M"), p.moeda);
            q.setParam(QStringLiteral("D"), p.autorizacao);
            q.setParam(QStringLiteral("C"), codigo);
            q.execSql();
        }
    }

    // The screen as the after-sale menu opens it, with the CFOP typed; the press itself is the test's.
    std::unique_ptr<TNFE_0002> tela(int codigoVenda)
    {
        auto t = std::make_unique<TNFE_0002>();
        // Set before show(), so that the opening screen already knows which sale to load.
        t->iCod_Venda = codigoVenda;
        t->show();
        t->activateWindow();
        // A sale that does not exist makes the screen close itself, perhaps before it is ever
        // exposed. fechando() tells that expected outcome from a window that really failed to
        // appear.
        if (!QTest::qWaitForWindowExposed(t.get()) && !t->fechando()) qWarning("the screen was not shown");
        // setText sends no key events, so the key handling that teclado exercises stays out of the
        // other cases.
        t->DBEdit_cfop->setText(QStringLiteral("5102"));
        return t;
    }

    // The radio button comes first because the reason field is disabled while the normal form is
    // chosen, as abertura checks. Choosing contingency also stores emission form 2 in CONFIG_DFE
    // at once, before the issue button is pressed.
    void contingencia(TNFE_0002 &t, const QString &motivo)
    {
        t.rbContingencia->setChecked(true);
        t.Edit_motivo->setText(motivo);
    }

    // Counts every row of NOTA_FISCAL, whatever its sale, including rows a case inserted itself.
    // Cases that prepare such rows compare with a count taken beforehand.
    static int notas() { return scalar(QStringLiteral("SELECT COUNT(*) FROM NOTA_FISCAL")).toInt(); }
    // MST_PROX holds the last number taken, not the next: after the first note it is 1, and with 7
    // stored the following note is number 8. Before any note the row does not exist and the result
    // is an invalid QVariant, which is how cases check that no number was used up.
    static QVariant contador()
    {
        return scalar(QStringLiteral("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='NFC'"));
    }
    // Reads one column of a sale, while the overload that starts with an int records one. The
    // column name goes into the SQL text as it stands, so callers pass literals.
    static QVariant venda(const char *coluna, int codigo)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VENDAS WHERE CODIGO=%2")
                          .arg(QString::fromLatin1(coluna))
                          .arg(codigo));
    }
    // Looks the note up by type 5 and its number, not by its sale, so the notes of one sale issued
    // twice can be read separately. A note that is not there gives an invalid QVariant, which
    // str() turns into an empty string.
    static QVariant nota(const char *coluna, int numero)
    {
        return scalar(QStringLiteral("SELECT %1 FROM NOTA_FISCAL WHERE TIPO_NFE='5' AND CODIGO_NF=%2")
                          .arg(QString::fromLatin1(coluna))
                          .arg(numero));
    }

private slots:
    // Runs once, before the first init(). What is made here, the certificates, the paths and the
    // registered windows, is shared by all cases; the database, the servers and the settings files
    // are made anew by init().
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Globais::sPathAplicacao = m_dir.path() + u'/';
        m_ini = Globais::ArquivoIni();
        TAutoridadeNFe::geraCertificados(m_dir.filePath(QStringLiteral("cert")), kCnpj, kSenhaCert);
        QString erro;
        QVERIFY2(SmtpTestServer::criaCertificado(m_dir.path(), &m_smtpCert, &m_smtpChave, &erro),
                 qPrintable(erro));
        // A password left in the environment of whoever runs the tests must not influence the mail
        // cases, which count on the one init() writes to Config.ini.
        qunsetenv("VORN_SMTP_PASSWORD");
        registerFiscalWindows();
        registerMailWindows();
    }

    void cleanupTestCase() { QFile::remove(m_ini); }

    // The order matters. empresa() needs the open database, the authority has to be running before
    // its address is written to the settings, and the mail server has to exist before its port
    // goes into Config.ini.
    void init()
    {
        TestDb::openFresh();
        empresa();
        // An authority of its own per case: every case numbers its notes from 1, as a fresh company does.
        m_autoridade = std::make_unique<TAutoridadeNFe>(m_dir.filePath(QStringLiteral("cert")), kCsc,
                                                        QStringLiteral("000001"));
        QVERIFY(m_autoridade->inicia() > 0);
        // Names the error and contingency folders the cases look into and the printer NFCE, the
        // one name the printer devices below offer. The short timeouts keep autoridadeSemResposta
        // from holding up the run.
        writeIni(m_ini,
                 QStringLiteral("[Fiscal]\nPastaErroNFe=%1\nPastaContingencia=%2\nImpressoraNFCe=NFCE\n"
                                "UrlAutoridade=%3\nCertificadoCA=%4\nTempoConexao=3\nTempoResposta=3\n")
                     .arg(pasta(QStringLiteral("erros")), pasta(QStringLiteral("monitor")),
                          m_autoridade->url(), m_autoridade->certificadoCA()));
        m_smtp = std::make_unique<SmtpTestServer>(m_smtpCert, m_smtpChave, kUsuario, kSenhaSmtp);
        // %1 appears twice, and the first arg() fills both From and UserName. The second puts the
        // port into %2, and the last call, with two arguments, fills %3 and %4 together.
        writeIni(
            m_dir.filePath(QStringLiteral("Config.ini")),
            QStringLiteral(
                "[Email]\nFrom=%1\nHost=127.0.0.1\nPort=%2\nUserName=%1\nPassword=%3\nCertificadoCA=%4\n")
                .arg(kUsuario)
                .arg(m_smtp->porta())
                .arg(kSenhaSmtp, m_smtpCert));
        auto impressoras = std::make_unique<PdfFilePrinters>(m_dir.filePath(QStringLiteral("impressos")),
                                                             QStringList{QStringLiteral("NFCE")});
        QDir().mkpath(m_dir.filePath(QStringLiteral("impressos")));
        // The plain pointer is taken before std::move hands the object to ScopedPrinterDevices,
        // because the local unique_ptr is empty afterwards.
        m_impressoras = impressoras.get();
        m_devices = std::make_unique<ScopedPrinterDevices>(std::move(impressoras));
    }

    // Qt calls this after a failed case too, so servers and printers do not leak into the next
    // one.
    void cleanup()
    {
        m_autoridade.reset();
        m_devices.reset();
        m_smtp.reset();
        // componenteNFe() lives longer than the case. Without clearing its list, the notes of one
        // case would still be loaded when the next one issues.
        componenteNFe().NotasFiscais.clear();
    }

    // Opening: the sale and its customer on the screen, the stored emission form back to normal; a sale
    // that does not exist closes the screen.
    void abertura()
    {
        // Leaves the setting as a past contingency issue would, so that the 1 found further down
        // can only come from opening the screen.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_FORMA_EMISSAO='2' WHERE CODIGO=1"));
        ScopedRecordingDialogs dlg;
        venda(42, 20, 61.05);
        auto t = tela(42);
        QCOMPARE(dlg->shown.size(), 0);
        QCOMPARE(str(scalar(QStringLiteral("SELECT NFCE_FORMA_EMISSAO FROM CONFIG_DFE"))),
                 QStringLiteral("1"));
        QCOMPARE(t->sNrVenda_Vendedor, QStringLiteral("Venda Nr: 000042 Vendedor: 001-JOÃO SILVA"));
        QCOMPARE(t->EdtCodCli->text(), QStringLiteral("000020"));
        QCOMPARE(t->EdtNomeCli->text(), QStringLiteral("ANA PAULA SOUZA"));
        QVERIFY(t->rbNormal->isChecked());
        QVERIFY(!t->Edit_motivo->isEnabled());
        QCOMPARE(t->focusWidget(), static_cast<QWidget *>(t->DBEdit_cfop));

        // The first screen is still open here, so only the message about sale 999 may appear. The
        // issue button has to be disabled at once, while the closing may come a little later,
        // hence the QTRY_VERIFY.
        auto nenhuma = tela(999);
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Venda Nr:999 Não Localizada(001)")});
        QVERIFY(!nenhuma->botao_NFE->isEnabled());
        QTRY_VERIFY(!nenhuma->isVisible());
    }

    // Keyboard first: F3 on the CFOP picks it, F7 edits the items, leaving the CFOP checks it, F9 does
    // nothing, Enter on the issue button presses it, F1 closes.
    void teclado()
    {
        ScopedRecordingDialogs dlg;
        // At 20000 the sale lies above the company's limit of 10000. Pressing the issue button
        // therefore ends in a warning, which shows that the key reached the button without a note
        // being sent.
        venda(60, 1, 20000.0);
        // Replaces the search window by a function that answers as if the user had picked 5102:
        // the code goes into the output map and the result is Accepted.
        ScopedWindowOverride cfop(QStringLiteral("TFConsCodFiscal"),
                                  [](QWidget *, const QVariantMap &, QVariantMap *saida) {
                                      (*saida)[QStringLiteral("CODIGO")] = QStringLiteral("5102");
                                      return int(QDialog::Accepted);
                                  });
        QVariantMap editor;
        // The editor is not opened either. Its input map is kept, so the case can check which sale
        // and which table F7 would have edited.
        ScopedWindowOverride itens(QStringLiteral("TEditaItemNFE"),
                                   [&](QWidget *, const QVariantMap &entrada, QVariantMap *) {
                                       editor = entrada;
                                       return int(QDialog::Accepted);
                                   });
        auto t = tela(60);
        t->DBEdit_cfop->clear();
        t->DBEdit_cfop->setFocus();
        QTest::keyClick(t->DBEdit_cfop, Qt::Key_F3);
        QCOMPARE(t->DBEdit_cfop->text(), QStringLiteral("5102"));
        QCOMPARE(t->LbCfop->text(), QStringLiteral("VENDA DE MERCADORIA"));

        QTest::keyClick(t->DBEdit_cfop, Qt::Key_F7);
        QCOMPARE(editor.value(QStringLiteral("iCod_Venda")).toInt(), 60);
        QCOMPARE(editor.value(QStringLiteral("TABELA")).toString(), QStringLiteral("VENDITEM"));

        t->DBEdit_cfop->clear();
        // Real key strokes this time, because the field filters them: "11,02" has to arrive as
        // "1102", without the comma.
        QTest::keyClicks(t->DBEdit_cfop, QStringLiteral("11,02"));
        QCOMPARE(t->DBEdit_cfop->text(), QStringLiteral("1102"));
        // Return leaves the field, and leaving it runs the check. 1102 is registered, but as an
        // entry code, so the message appears and the focus goes back to the CFOP. The check may
        // run after the key press returns, so the texts are polled.
        QTest::keyClick(t->DBEdit_cfop, Qt::Key_Return);
        QTRY_COMPARE(dlg->texts(),
                     QStringList{QStringLiteral(
                         "Código Fiscal de Operação não cadastrado - OU Nao é CONTROLE DE SAIDA")});
        QCOMPARE(t->focusWidget(), static_cast<QWidget *>(t->DBEdit_cfop));

        // The recorded message is dropped and a valid CFOP put back, so that silence after F9 and
        // the limit warning after Enter are judged on their own.
        dlg->clear();
        t->DBEdit_cfop->setText(QStringLiteral("5102"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QCOMPARE(dlg->shown.size(), 0);
        t->botao_NFE->setFocus();
        QTest::keyClick(t->botao_NFE, Qt::Key_Return);
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Valor da nota MAIOR que o permitido")});
        QCOMPARE(notas(), 0);

        // Sent to whichever widget has the focus after the warning, since F1 has to work from any
        // of them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QTRY_VERIFY(!t->isVisible());
    }

    // The whole road online: authorised, protocol stored on sale and note, instalments marked, the copy
    // printed and saved as PDF, XML and PDF mailed; the button does not issue twice.
    void emiteOnline()
    {
        // No answers are queued, because the normal road asks no question. Customer 20 is used
        // since the anonymous consumer would get no mail.
        ScopedRecordingDialogs dlg;
        venda(42, 20, 61.05);
        auto t = tela(42);
        t->botao_NFEClick();

        QCOMPARE(str(venda("SITUACAO_NFE", 42)), QStringLiteral("T"));
        QCOMPARE(str(venda("EMITIU", 42)), QStringLiteral("S"));
        QCOMPARE(venda("ERRO_NFE", 42).toInt(), 100);
        QCOMPARE(str(venda("COD_SIT_SPED", 42)), QStringLiteral("00"));
        QCOMPARE(str(venda("TIPO_TRANSMISSAO", 42)), QStringLiteral("N"));
        // The database is fresh, so the first note is number 1, and nota(..., 1) further down
        // reads the same note.
        QCOMPARE(venda("NOTAFISCAL_EMITIDA", 42).toInt(), 1);
        QCOMPARE(str(venda("SER_NOTA", 42)), QStringLiteral("1"));
        QCOMPARE(str(venda("INFORMACAO1_NF", 42)), QStringLiteral("EMITIDA POR ME DO SIMPLES"));
        const QString chave = str(venda("CHAVE_NFE", 42));
        QVERIFY(TValidNf::ChaveValida(chave));
        // The access key has 44 digits: state 2, year and month 4, CNPJ 14, model 2, series 3,
        // number 9, emission form 1, code 8 and check digit 1. The model thus starts at position
        // 20, and 65 is the consumer note.
        QCOMPARE(chave.mid(20, 2), QStringLiteral("65"));
        const QString protocolo = str(venda("PROTOCOLO_ENVIO_NFE", 42));
        QVERIFY(!protocolo.isEmpty());
        QCOMPARE(str(venda("NOME_ARQ_XML", 42)), chave + QStringLiteral("-nfe.xml"));

        QCOMPARE(str(nota("SITUACAO_NFE", 1)), QStringLiteral("T"));
        QCOMPARE(str(nota("PROTOCOLO_ENVIO_NFE", 1)), protocolo);
        QCOMPARE(str(nota("CHAVE_NFE", 1)), chave);
        QCOMPARE(nota("VLRTOT_NOTA", 1).toDouble(), 61.05);
        // The stored XML has to be the one joined with the authority's protocol, not the signed
        // note as it was sent.
        QVERIFY(str(nota("ARQXML", 1)).contains(QStringLiteral("<nProt>") + protocolo));
        QVERIFY(!str(nota("RETORNO_ENVIO", 1)).isEmpty());
        QCOMPARE(str(scalar(QStringLiteral("SELECT NRO_NOTA FROM PARCRECE WHERE LANCTO=1042"))),
                 QStringLiteral("1"));
        QCOMPARE(contador().toInt(), 1);

        QCOMPARE(m_impressoras->jobs.size(), 1);
        QVERIFY(QFile::exists(TValidNf::PathNfePDF() + chave + QStringLiteral("-nfe.pdf")));
        QVERIFY(!TValidNf::RetornaArquivoNFE(chave, taXml).isEmpty());

        const QList<SmtpTestServer::Mensagem> mensagens = m_smtp->mensagens();
        QCOMPARE(mensagens.size(), 1);
        QVERIFY(mensagens.first().rcptTo.contains(QStringLiteral("ana@cliente.test")));
        const MimeLido lido = MimeLido::ler(mensagens.first().data);
        QStringList anexos;
        for (const MimeLido::Parte &p : lido.partes)
            if (!p.nomeArquivo().isEmpty()) anexos << p.nomeArquivo();
        // Sorted because the order of the attachments in the message does not matter; after
        // sorting, the PDF comes before the XML.
        anexos.sort();
        QCOMPARE(anexos,
                 (QStringList{chave + QStringLiteral("-nfe.pdf"), chave + QStringLiteral("-nfe.xml")}));
        QCOMPARE(dlg->shown.last().text, QStringLiteral("E-mail enviado - OK"));

        // One note per opening of the screen.
        QVERIFY(!t->botao_NFE->isEnabled());
        dlg->clear();
        // Calls the slot directly, which a disabled button does not prevent. The check therefore
        // covers the guard inside the slot as well as the state of the button.
        t->botao_NFEClick();
        QCOMPARE(dlg->shown.size(), 0);
        QCOMPARE(notas(), 1);
    }

    // What each instalment paid: its own amount, and the one that covered the bill also the change it gave
    // back, to the cent.
    void valoresPagos_data()
    {
        QTest::addColumn<QList<double>>("parcelas");
        QTest::addColumn<double>("troco");
        QTest::addColumn<QList<double>>("valores");
        QTest::newRow("cartão e dinheiro com troco")
            << QList<double>{2000.0, 400.57} << 99.43 << QList<double>{2000.0, 500.0};
        QTest::newRow("sem troco") << QList<double>{10.0, 45.0, 45.0} << 0.0
                                   << QList<double>{10.0, 45.0, 45.0};
        QTest::newRow("uma parcela") << QList<double>{61.05} << 38.95 << QList<double>{100.0};
        QTest::newRow("décimos somados") << QList<double>{0.1 + 0.2} << 0.7 << QList<double>{1.0};
        QTest::newRow("nenhuma") << QList<double>{} << 5.0 << QList<double>{};
    }
    // valoresPagos is static and works on its arguments alone, so these rows need no sale and no
    // open screen.
    void valoresPagos()
    {
        QFETCH(QList<double>, parcelas);
        QFETCH(double, troco);
        QFETCH(QList<double>, valores);
        QCOMPARE(TNFE_0002::valoresPagos(parcelas, troco), valores);
    }

    // The note the authority received says how the sale was paid: one payment per instalment with its own
    // type and amount, the card group on the cards only, the amount handed over and the change; less the
    // change the payments make the total. The note follows the official schema, and the consumer's copy
    // shows the amount received and the change.
    void pagamentosNaNota_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QList<Parcela>>("parcelas");
        QTest::addColumn<double>("troco");
        QTest::addColumn<QStringList>("tPag");
        QTest::addColumn<QStringList>("vPag");
        QTest::addColumn<QStringList>("cAut");
        QTest::addColumn<QStringList>("impresso");
        QTest::newRow("cartão e dinheiro com troco")
            << 2400.57 << QList<Parcela>{{2, 2000.0, QStringLiteral("123456")}, {1, 400.57, QString()}}
            << 99.43 << QStringList{QStringLiteral("03"), QStringLiteral("01")}
            << QStringList{QStringLiteral("2000.00"), QStringLiteral("500.00")}
            << QStringList{QStringLiteral("123456")}
            << QStringList{QStringLiteral("Cartão de Crédito 2.000,00"), QStringLiteral("Dinheiro 500,00"),
                           QStringLiteral("Montante Recebido: 2.500,00"), QStringLiteral("Troco R$: 99,43")};
        QTest::newRow("três parcelas sem troco")
            << 100.0
            << QList<Parcela>{{1, 10.0, QString()},
                              {2, 45.0, QStringLiteral(" 123456 ")},
                              {3, 45.0, QStringLiteral("654321")}}
            << 0.0 << QStringList{QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("04")}
            << QStringList{QStringLiteral("10.00"), QStringLiteral("45.00"), QStringLiteral("45.00")}
            << QStringList{QStringLiteral("123456"), QStringLiteral("654321")}
            << QStringList{QStringLiteral("Dinheiro 10,00"), QStringLiteral("Cartão de Débito 45,00")};
        QTest::newRow("o cartão que cobriu a conta")
            << 50.0 << QList<Parcela>{{1, 20.0, QString()}, {3, 30.0, QStringLiteral("777")}} << 10.0
            << QStringList{QStringLiteral("01"), QStringLiteral("04")}
            << QStringList{QStringLiteral("20.00"), QStringLiteral("40.00")}
            << QStringList{QStringLiteral("777")}
            << QStringList{QStringLiteral("Montante Recebido: 60,00"), QStringLiteral("Troco R$: 10,00")};
    }
    void pagamentosNaNota()
    {
        QFETCH(double, total);
        QFETCH(QList<Parcela>, parcelas);
        QFETCH(double, troco);
        QFETCH(QStringList, tPag);
        QFETCH(QStringList, vPag);
        QFETCH(QStringList, cAut);
        QFETCH(QStringList, impresso);
        ScopedRecordingDialogs dlg;
        venda(43, 1, total, parcelas, 1, QStringLiteral("102"), troco);
        auto t = tela(43);
        t->botao_NFEClick();
        QCOMPARE(str(venda("SITUACAO_NFE", 43)), QStringLiteral("T"));
        // The sale keeps what it stored: the total paid and the change.
        QCOMPARE(venda("VLR_PAGO", 43).toDouble(), total);
        QCOMPARE(venda("TROCO", 43).toDouble(), troco);

        const QString xml = str(nota("ARQXML", 1));
        TEsquemasNFe::valida(xml.toUtf8(), TEsquemasNFe::esProcNFe);
        QCOMPARE(valores(xml, QStringLiteral("tPag")), tPag);
        QCOMPARE(valores(xml, QStringLiteral("vPag")), vPag);
        QCOMPARE(valores(xml, QStringLiteral("cAut")), cAut);
        // tpIntegra belongs to the card group, so having as many of them as authorisations shows
        // that cash payments carry no such group.
        QCOMPARE(valores(xml, QStringLiteral("tpIntegra")).size(), cAut.size());
        const QStringList vTroco = valores(xml, QStringLiteral("vTroco"));
        // Without change the element has to be left out, not written as 0.00.
        QCOMPARE(vTroco, troco > 0 ? QStringList{QString::number(troco, 'f', 2)} : QStringList{});
        // Payments are added in cents, so no rounding error builds up. For the first row this is
        // 200000 + 50000 - 9943 = 240057, the vNF of 2400.57.
        qint64 pago = 0;
        for (const QString &v : valores(xml, QStringLiteral("vPag")))
            pago += centavos(v);
        const qint64 vNF = centavos(valores(xml, QStringLiteral("vNF")).value(0));
        QCOMPARE(vNF, std::llround(total * 100.0));
        QCOMPARE(pago - (vTroco.isEmpty() ? 0 : centavos(vTroco.first())), vNF);

        QCOMPARE(m_impressoras->jobs.size(), 1);
        const QString copia = pdfText(m_impressoras->jobs.first().file);
        for (const QString &linha : impresso)
            QVERIFY2(copia.contains(linha), qPrintable(linha + QStringLiteral(" não está em: ") + copia));
        // An empty text would pass this too, but each row also lists texts that have to be found,
        // so an unreadable PDF fails above.
        if (troco == 0) QVERIFY(!copia.contains(QStringLiteral("Troco R$:")));
    }

    // The limit in cents: exactly the limit goes on, one cent more stops before anything is written.
    void limite_data()
    {
        // The limit is a QVariant so that a row can leave it out. An invalid value is written as
        // NULL, and a company without a limit is refused even a note of 0.01.
        QTest::addColumn<QVariant>("limite");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("emite");
        QTest::newRow("no limite") << QVariant(150.10) << 150.10 << true;
        QTest::newRow("um centavo acima") << QVariant(150.10) << 150.11 << false;
        QTest::newRow("sem limite") << QVariant() << 0.01 << false;
    }
    void limite()
    {
        QFETCH(QVariant, limite);
        QFETCH(double, total);
        QFETCH(bool, emite);
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.add(QStringLiteral("UPDATE PARAMETRO3 SET VLR_MAX_NOTAFISCAL=:V WHERE CODIGO=1"));
        // A null of type double, so that the parameter sets the column to NULL instead of storing
        // a number.
        q.setParam(QStringLiteral("V"), limite.isValid() ? limite : QVariant(QMetaType::fromType<double>()));
        q.execSql();
        ScopedRecordingDialogs dlg;
        venda(44, 1, total);
        auto t = tela(44);
        t->botao_NFEClick();
        if (emite) {
            QCOMPARE(str(venda("SITUACAO_NFE", 44)), QStringLiteral("T"));
        } else {
            QCOMPARE(dlg->texts(), QStringList{QStringLiteral("Valor da nota MAIOR que o permitido")});
            QCOMPARE(dlg->shown.first().kind, RecordingDialogs::Warning);
            QCOMPARE(notas(), 0);
            QVERIFY(!contador().isValid());
            // A refusal for the amount leaves the button usable, unlike a finished issue, so the
            // user can press it again on the same screen.
            QVERIFY(t->botao_NFE->isEnabled());
        }
    }

    // An earlier note of the sale: which ones stop, which ask, and what each answer does.
    void notaAnterior_data()
    {
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("resposta");
        QTest::addColumn<bool>("emite");
        // The existing note is number 7, set in notaAnterior, and the message pads it to five
        // digits.
        const QString ab = QStringLiteral("Para Esta venda JÁ EXISTE a NFEC-e ( 00007 ) com Situação ");
        const QString q = QStringLiteral(" - (Yes)-Aborta (No)-Gerar nova NFE ?");
        QTest::newRow("T") << "T" << int(RecordingDialogs::Information) << ab + QStringLiteral("TRANSMITIDA")
                           << false << false;
        QTest::newRow("L") << "L" << int(RecordingDialogs::Information)
                           << ab + QStringLiteral("LOTE EM PROCESSAMENTO") << false << false;
        QTest::newRow("P") << "P" << int(RecordingDialogs::Information) << ab + QStringLiteral("PENDENTE")
                           << false << false;
        QTest::newRow("I sim") << "I" << int(RecordingDialogs::Confirm)
                               << ab + QStringLiteral("INUTILIZADA") + q << true << false;
        QTest::newRow("I nao") << "I" << int(RecordingDialogs::Confirm)
                               << ab + QStringLiteral("INUTILIZADA") + q << false << true;
        QTest::newRow("C nao") << "C" << int(RecordingDialogs::Confirm)
                               << ab + QStringLiteral("CANCELADA") + q << false << true;
        QTest::newRow("D sim") << "D" << int(RecordingDialogs::Confirm) << ab + QStringLiteral("DENEGADA") + q
                               << true << false;
        QTest::newRow("R nao") << "R" << int(RecordingDialogs::Confirm)
                               << ab + QStringLiteral("REJEITADA") + q << false << true;
        const QString g = QStringLiteral(
            "Para Esta venda JÁ FOI GERADO um XML da NFEC-e ( 00007 ) - Favor CONSULTAR NFE antes "
            "de Gerar nova NFE, (Yes)-Aborta (No)-Gerar nova NFE ?");
        QTest::newRow("G sim") << "G" << int(RecordingDialogs::Confirm) << g << true << false;
        QTest::newRow("G nao") << "G" << int(RecordingDialogs::Confirm) << g << false << true;
        QTest::newRow("X sim") << "X" << int(RecordingDialogs::Confirm)
                               << QStringLiteral(
                                      "Para Esta venda JÁ EXISTE a NFEC-e-e: 00007 em CONTINGÊNCIA \r\n"
                                      "OBRIGATÓRIO TRANSMITIR ESTA NFE PARA A SEFAZ!\r\n"
                                      "Deseja Transmitir esta NF-E agora ?")
                               << true << false;
        QTest::newRow("X nao") << "X" << int(RecordingDialogs::Confirm)
                               << QStringLiteral(
                                      "Para Esta venda JÁ EXISTE a NFEC-e-e: 00007 em CONTINGÊNCIA \r\n"
                                      "OBRIGATÓRIO TRANSMITIR ESTA NFE PARA A SEFAZ!\r\n"
                                      "Deseja Transmitir esta NF-E agora ?")
                               << false << false;
    }
    void notaAnterior()
    {
        QFETCH(QString, situacao);
        QFETCH(int, tipo);
        QFETCH(QString, texto);
        QFETCH(bool, resposta);
        QFETCH(bool, emite);
        ScopedRecordingDialogs dlg;
        dlg->confirmAnswers.enqueue(resposta);
        venda(45, 1, 20.0);
        // The sale points at note 7, but no row is inserted for it in NOTA_FISCAL. notas()
        // therefore counts just what the press adds: 0 after a stop and 1 after a new issue. The
        // counter also stands at 7, so the new note becomes number 8.
        exec(QStringLiteral("UPDATE VENDAS SET NOTAFISCAL_EMITIDA=7, SITUACAO_NFE='%1' WHERE CODIGO=45")
                 .arg(situacao));
        exec(QStringLiteral("INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('NFC', 'Nota Fiscal "
                            "Consumidor', 7)"));
        auto t = tela(45);
        t->botao_NFEClick();
        QVERIFY(!dlg->shown.isEmpty());
        QCOMPARE(int(dlg->shown.first().kind), tipo);
        QCOMPARE(dlg->shown.first().text, texto);
        // Holds for each row, whether the press stopped or issued: once an earlier note was found,
        // the screen has to be opened again for another attempt.
        QVERIFY(!t->botao_NFE->isEnabled());
        if (emite) {
            QCOMPARE(notas(), 1);
            QCOMPARE(contador().toInt(), 8);
            QCOMPARE(str(venda("SITUACAO_NFE", 45)), QStringLiteral("T"));
            QCOMPARE(venda("NOTAFISCAL_EMITIDA", 45).toInt(), 8);
        } else {
            QCOMPARE(notas(), 0);
            QCOMPARE(contador().toInt(), 7);
            QCOMPARE(str(venda("SITUACAO_NFE", 45)), situacao);
            // Yes to the resend closes the screen; every other stop leaves it on the CFOP.
            if (situacao == u"X" && resposta)
                QVERIFY(t->fechando());
            else
                QCOMPARE(t->focusWidget(), static_cast<QWidget *>(t->DBEdit_cfop));
        }
    }

    // Offline: nothing is sent; the signed note waits in the monitor's folder and where the resend finds it.
    void emiteContingencia()
    {
        // With the monitor in use the signed XML also has to be left in PastaContingencia, which
        // the settings file points at the monitor folder.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET NFCE_USA_MONITOR='S' WHERE CODIGO=1"));
        ScopedRecordingDialogs dlg;
        venda(46, 1, 35.5);
        auto t = tela(46);
        contingencia(*t, QStringLiteral("SEFAZ FORA DO AR NESTE MOMENTO"));
        // Checked before the press, because choosing contingency is what stores the form, not
        // issuing.
        QCOMPARE(str(scalar(QStringLiteral("SELECT NFCE_FORMA_EMISSAO FROM CONFIG_DFE"))),
                 QStringLiteral("2"));
        t->botao_NFEClick();

        QCOMPARE(str(venda("SITUACAO_NFE", 46)), QStringLiteral("X"));
        QCOMPARE(str(venda("COD_SIT_SPED", 46)), QStringLiteral("90"));
        QCOMPARE(str(venda("TIPO_TRANSMISSAO", 46)), QStringLiteral("C"));
        QCOMPARE(str(venda("EMITIU", 46)), QStringLiteral("S"));
        QCOMPARE(str(venda("PROTOCOLO_ENVIO_NFE", 46)), QString());
        QCOMPARE(str(nota("RETORNO_ENVIO", 1)), QStringLiteral("NFC-e Enviada em Contigencia Off-Line"));
        const QString chave = str(venda("CHAVE_NFE", 46));
        // Position 34 of the key follows state, date, CNPJ, model, series and number, and holds
        // the emission form: 9 stands for offline contingency. The same 9 has to appear as tpEmis
        // in the XML.
        QCOMPARE(chave.mid(34, 1), QStringLiteral("9"));
        QVERIFY(m_autoridade->recebidos(TServicoNFe::snAutorizacao).isEmpty());
        // The monitor's copy ends in -nfce.xml, while the name stored on an authorised sale ends
        // in -nfe.xml.
        QFile monitor(pasta(QStringLiteral("monitor")) + chave + QStringLiteral("-nfce.xml"));
        QVERIFY(monitor.open(QIODevice::ReadOnly));
        const QByteArray xml = monitor.readAll();
        QVERIFY(xml.contains("<tpEmis>9</tpEmis>"));
        QVERIFY(xml.contains("<xJust>SEFAZ FORA DO AR NESTE MOMENTO</xJust>"));
        QVERIFY(!TValidNf::RetornaArquivoNFE(chave, taXml).isEmpty());
        // The consumer gets a printed copy even though the authority has not seen the note yet.
        QCOMPARE(m_impressoras->jobs.size(), 1);
    }

    // The authority does not answer: the send fails, the note is pending and nothing is printed or mailed.
    void autoridadeSemResposta()
    {
        // Queued before the press, since the authority uses the queued answer for the next
        // authorisation it receives. The HTTP code and the text have no meaning for this kind of
        // answer.
        m_autoridade->enfileira(TServicoNFe::snAutorizacao,
                                {TAutoridadeNFe::TResposta::rpSemResposta, 0, QString()});
        ScopedRecordingDialogs dlg;
        venda(47, 20, 12.0);
        auto t = tela(47);
        t->botao_NFEClick();
        QVERIFY(dlg->shown.first().text.startsWith(QStringLiteral("Falha ao Enviar NFC-e:\r\n")));
        // No answer leaves EMITIU at N. A rejection, by contrast, sets it to S, as
        // respostaDaAutoridade shows, because there the authority did reply.
        QCOMPARE(str(venda("EMITIU", 47)), QStringLiteral("N"));
        QCOMPARE(str(venda("SITUACAO_NFE", 47)), QStringLiteral("P"));
        QVERIFY(venda("DATA_AUTORIZACAO", 47).isNull());
        QCOMPARE(m_impressoras->jobs.size(), 0);
        // Customer 20 has an address on file, so zero messages means the mail was held back and
        // not that there was nobody to send it to.
        QCOMPARE(m_smtp->mensagens().size(), 0);
        const QString chave = str(venda("CHAVE_NFE", 47));
        // The error file is named after the key, which the note already has at this point. A
        // failure before that, as in falhaAoGravarANota, is filed under the note's number.
        QVERIFY(QFile::exists(pasta(QStringLiteral("erros")) + chave + QStringLiteral(".txt")));
        // The signed note stays where the query finds it.
        QVERIFY(!TValidNf::RetornaArquivoNFE(chave, taXml).isEmpty());
    }

    // The authority's answer decides the situation: the note's own protocol when the lot carried one, the
    // lot's code otherwise.
    void respostaDaAutoridade_data()
    {
        QTest::addColumn<int>("cStat");
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("sped");
        QTest::newRow("denegada") << 110 << "D"
                                  << "04";
        QTest::newRow("rejeitada") << 539 << "R"
                                   << "99";
        QTest::newRow("lote em processamento") << 105 << "L"
                                               << "98";
    }
    // Each row queues one status code and follows it into the sale, the note and the ERRO_NFE
    // table. A row with 539, for instance, has to end as situation R, code 99 for SPED and
    // ERRO_NFE 539.
    void respostaDaAutoridade()
    {
        QFETCH(int, cStat);
        QFETCH(QString, situacao);
        QFETCH(QString, sped);
        m_autoridade->enfileira(TServicoNFe::snAutorizacao,
                                {TAutoridadeNFe::TResposta::rpCStat, cStat, QString()});
        ScopedRecordingDialogs dlg;
        venda(53, 1, 20.0);
        auto t = tela(53);
        t->botao_NFEClick();
        QCOMPARE(str(venda("SITUACAO_NFE", 53)), situacao);
        QCOMPARE(str(venda("COD_SIT_SPED", 53)), sped);
        QCOMPARE(venda("ERRO_NFE", 53).toInt(), cStat);
        QCOMPARE(str(venda("EMITIU", 53)), QStringLiteral("S"));
        QCOMPARE(str(nota("SITUACAO_NFE", 1)), situacao);
        const QString motivo = str(nota("RETORNO_ENVIO", 1));
        QVERIFY(!motivo.isEmpty());
        // The authority's text is also kept in ERRO_NFE under its code, and it has to be the same
        // text the note stores as its answer.
        QCOMPARE(str(scalar(QStringLiteral("SELECT TEXTO FROM ERRO_NFE WHERE CODIGO=%1").arg(cStat))),
                 motivo);
    }

    // A cancelled sale never becomes a note, even when it was cancelled after the screen opened.
    void vendaCancelada()
    {
        ScopedRecordingDialogs dlg;
        venda(54, 1, 20.0);
        auto t = tela(54);
        // Cancelled at another workstation while the screen was open.
        exec(QStringLiteral("UPDATE VENDAS SET STATUS='C' WHERE CODIGO=54"));
        // The press has to read STATUS from the database again. If it trusted what was loaded on
        // opening, this sale would be issued.
        t->botao_NFEClick();
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral(
                                   "Esta Venda está CANCELADA e/ou DEVOLVIDA ,portanto Não Gera NFC-e")});
        QCOMPARE(notas(), 0);
        // Nothing was issued, so the button stays enabled, unlike the stop caused by an earlier
        // note.
        QVERIFY(t->botao_NFE->isEnabled());
    }

    // The service status on the label; a failure tells why and puts the label back.
    void statusServico()
    {
        ScopedRecordingDialogs dlg;
        venda(55, 1, 20.0);
        auto t = tela(55);
        // 107 is the authority's code for a service in operation. The text after it comes from the
        // answer, so only the start and the time mark are compared.
        t->LbStatClick();
        QVERIFY2(t->LbStat->text().startsWith(QStringLiteral("107 - ")), qPrintable(t->LbStat->text()));
        QVERIFY(t->LbStat->text().contains(QStringLiteral(" (TM: ")));
        // The answer is queued for a single status request; the first click has already been
        // served with a normal one.
        m_autoridade->enfileira(TServicoNFe::snStatusServico,
                                {TAutoridadeNFe::TResposta::rpHttp500, 0, QString()});
        t->LbStatClick();
        QCOMPARE(t->LbStat->text(), QStringLiteral("Staus Serviço"));
        // The message goes on with the reason of the failure, which is why only its fixed
        // beginning is compared.
        QVERIFY(dlg->last().startsWith(
            QStringLiteral("NÃO FOI POSSIVEL CONSULTAR O STATUS DO SERVIÇO\r\nTENTE NOVAMENTE!\r\n\r\n")));

        // The layout chosen is kept as the whole item text.
        t->CbLayoutNomeProduto->setCurrentIndex(2);
        // Leaving the combo is what saves the choice, so the handler is called directly instead of
        // moving the focus.
        t->CbLayoutNomeProdutoExit();
        QCOMPARE(str(scalar(QStringLiteral("SELECT LAYOUT_NOME_NFE FROM PARAMETRO2"))),
                 QStringLiteral("C - Nome + Referência1"));
    }

    // Before anything is sent the sale and the note are marked and the signed note saved: when the program
    // cannot record the authority's answer (here the database refuses it, as if the program had died), the
    // next press sends the user to the query of a note the query can find.
    void protegeAntesDeEnviar()
    {
        // The trigger refuses an update as soon as EMITIU has a value. The marking before the send
        // leaves EMITIU null and gets through, while recording the answer fills it and fails. This
        // places the failure exactly between the two steps.
        exec(QStringLiteral("CREATE EXCEPTION E_QUEDA 'queda'"));
        exec(QStringLiteral("CREATE TRIGGER T_QUEDA FOR VENDAS BEFORE UPDATE AS BEGIN "
                            "IF (NEW.EMITIU IS NOT NULL) THEN EXCEPTION E_QUEDA; END"));
        ScopedRecordingDialogs dlg;
        venda(48, 1, 12.0);
        auto t = tela(48);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t->botao_NFEClick());
        // One authorisation arrived, so the failure came after the send. Situation G and the key
        // on the sale must therefore have been stored for good beforehand; rows written in one
        // transaction with the answer would have been undone with it.
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snAutorizacao).size(), 1);
        QCOMPARE(str(venda("SITUACAO_NFE", 48)), QStringLiteral("G"));
        QCOMPARE(venda("NOTAFISCAL_EMITIDA", 48).toInt(), 1);
        const QString chave = str(venda("CHAVE_NFE", 48));
        QVERIFY(TValidNf::ChaveValida(chave));
        QCOMPARE(str(nota("SITUACAO_NFE", 1)), QStringLiteral("G"));
        QCOMPARE(str(nota("CHAVE_NFE", 1)), chave);
        QVERIFY(!TValidNf::RetornaArquivoNFE(chave, taXml).isEmpty());

        // The trigger has to go before the query at the end, because recording the answer writes
        // to the same sale.
        exec(QStringLiteral("DROP TRIGGER T_QUEDA"));
        dlg->clear();
        // Yes to this question means abort, so the second press leaves the single note alone.
        dlg->confirmAnswers.enqueue(true);
        auto outra = tela(48);
        outra->botao_NFEClick();
        QCOMPARE(dlg->texts(),
                 QStringList{QStringLiteral(
                     "Para Esta venda JÁ FOI GERADO um XML da NFEC-e ( 00001 ) - Favor CONSULTAR NFE "
                     "antes de Gerar nova NFE, (Yes)-Aborta (No)-Gerar nova NFE ?")});
        QCOMPARE(notas(), 1);

        // The query the message asks for finds the note the authority kept and records it.
        TValidNf::ConsultarNFe(chave);
        QCOMPARE(str(venda("SITUACAO_NFE", 48)), QStringLiteral("T"));
        QCOMPARE(str(nota("SITUACAO_NFE", 1)), QStringLiteral("T"));
    }

    // A failure while the note's rows are written undoes the counter as well: the next issue takes the same
    // number.
    void falhaAoGravarANota_data()
    {
        QTest::addColumn<QStringList>("preparo");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("número já usado")
            << QStringList{QStringLiteral("INSERT INTO NOTA_FISCAL (TIPO_NFE, CODIGO_NF) VALUES ('5', 5)")}
            << QStringLiteral("Falha(003) ao INCLUIR a NFC-e de Nr: 00005\r\n");
        QTest::newRow("item recusado")
            << QStringList{QStringLiteral("CREATE EXCEPTION E_ITEM 'item recusado'"),
                           QStringLiteral("CREATE TRIGGER T_ITEM FOR ITEM_NOTA_FISCAL BEFORE INSERT AS BEGIN "
                                          "EXCEPTION E_ITEM; END")}
            << QStringLiteral("NÃO FOI POSSIVEL MOVER A TABELA VENDITEM PARA ITEM_NOTA_FISCAL\r\n");
    }
    void falhaAoGravarANota()
    {
        QFETCH(QStringList, preparo);
        QFETCH(QString, mensagem);
        ScopedRecordingDialogs dlg;
        venda(49, 1, 20.0);
        // The last number is 4, so the press tries 5, the number that appears in the message and
        // in the name of the error file.
        exec(QStringLiteral("INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('NFC', 'Nota Fiscal "
                            "Consumidor', 4)"));
        for (const QString &sql : preparo)
            exec(sql);
        // The first row has already put a note in the table, so the count afterwards is compared
        // with this one and not with zero.
        const int antes = notas();
        auto t = tela(49);
        t->botao_NFEClick();
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(dlg->shown.first().kind, RecordingDialogs::Error);
        QVERIFY2(dlg->shown.first().text.startsWith(mensagem), qPrintable(dlg->shown.first().text));
        // Taking the number and writing the rows have to be undone together. A counter left at 5
        // would make a gap in the numbering.
        QCOMPARE(contador().toInt(), 4);
        QCOMPARE(notas(), antes);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM_NOTA_FISCAL")).toInt(), 0);
        QVERIFY(venda("CHAVE_NFE", 49).isNull());
        QVERIFY(QFile::exists(pasta(QStringLiteral("erros")) + QStringLiteral("5.txt")));
    }

    // The anonymous consumer is never mailed, even with an address on file.
    void consumidorNuncaRecebeEmail()
    {
        // The sale is to customer 1, whom empresa() gave an e-mail address, so the absence of mail
        // comes from the rule and not from a lack of data.
        ScopedRecordingDialogs dlg;
        venda(50, 1, 9.9);
        auto t = tela(50);
        t->botao_NFEClick();
        QCOMPARE(str(venda("SITUACAO_NFE", 50)), QStringLiteral("T"));
        QCOMPARE(m_smtp->mensagens().size(), 0);
        // Not even a connection is opened, which is a stronger statement than no message arriving.
        QCOMPARE(m_smtp->sessoes(), 0);
        QCOMPARE(dlg->shown.size(), 0);
    }

    // What the checks tell, and that none of them writes anything.
    void conferencias_data()
    {
        QTest::addColumn<int>("cliente");
        QTest::addColumn<int>("produto");
        QTest::addColumn<QString>("cst");
        QTest::addColumn<QList<Parcela>>("parcelas");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("cfop");
        // Left empty, so that venda() falls back on one cash instalment for the whole amount,
        // which passes the payment checks.
        const QList<Parcela> dinheiro;
        QTest::newRow("CNPJ") << 21 << 1 << "102" << dinheiro << QString()
                              << QStringLiteral("Erro ao Carregar dados do Cliente\r\nCliente :000021\r\n"
                                                "Não Emite NFC-e para pessoa juridica (CNPJ)\r\n")
                              << QStringLiteral("5102");
        QTest::newRow("sem NCM") << 1 << 5 << "102" << dinheiro << QString()
                                 << QStringLiteral("NCM Invalido Prod:5\r\n") << QStringLiteral("5102");
        QTest::newRow("sem CST") << 1 << 1 << "999" << dinheiro << QString()
                                 << QStringLiteral("CST Invalido Prod:1\r\n") << QStringLiteral("5102");
        QTest::newRow("moeda") << 1 << 1 << "102" << QList<Parcela>{{9, 20.0, QString()}} << QString()
                               << QStringLiteral("TIPO MOEDA NFC-e Invalida Moeda:9\r\n")
                               << QStringLiteral("5102");
        QTest::newRow("bandeira") << 1 << 1 << "102" << QList<Parcela>{{7, 20.0, QStringLiteral("1")}}
                                  << QString() << QStringLiteral("BANDEIRA DO CARTÃO Invalida Moeda:7\r\n")
                                  << QStringLiteral("5102");
        QTest::newRow("administradora")
            << 1 << 1 << "102" << QList<Parcela>{{8, 20.0, QStringLiteral("1")}} << QString()
            << QStringLiteral("CNPJ ADMIN CARTÃO Invalido Moeda:8\r\n") << QStringLiteral("5102");
        // Cash comes first and has no authorisation either, yet the message has to name only
        // instalment 02. A number made of blanks counts as none.
        QTest::newRow("sem autorização")
            << 1 << 1 << "102" << QList<Parcela>{{1, 5.0, QString()}, {2, 15.0, QStringLiteral("   ")}}
            << QString() << QStringLiteral("NR. DOCUMENTO Invalido Parcela:02\r\n") << QStringLiteral("5102");
        // One character short of the 15 required; motivoDe15 covers the other side of this
        // boundary.
        QTest::newRow("motivo de 14")
            << 1 << 1 << "102" << dinheiro << QStringLiteral("12345678901234")
            << QStringLiteral("O Motivo deve ter no Mínimo 15 caracteres") << QStringLiteral("5102");
        QTest::newRow("CFOP de entrada")
            << 1 << 1 << "102" << dinheiro << QString()
            << QStringLiteral("Código Fiscal de Operação não cadastrado - OU Nao é CONTROLE DE SAIDA")
            << QStringLiteral("1102");
    }
    void conferencias()
    {
        QFETCH(int, cliente);
        QFETCH(int, produto);
        QFETCH(QString, cst);
        QFETCH(QList<Parcela>, parcelas);
        QFETCH(QString, motivo);
        QFETCH(QString, texto);
        QFETCH(QString, cfop);
        ScopedRecordingDialogs dlg;
        venda(51, cliente, 20.0, parcelas, produto, cst);
        auto t = tela(51);
        t->DBEdit_cfop->setText(cfop);
        // A null reason means the normal form is kept. isNull() is used instead of isEmpty() so
        // that a row could still ask for contingency with an empty reason.
        if (!motivo.isNull()) contingencia(*t, motivo);
        t->botao_NFEClick();
        // The whole list is compared, so a check that fails must stop the press there, without a
        // second message.
        QCOMPARE(dlg->texts(), QStringList{texto});
        QCOMPARE(notas(), 0);
        // No counter row exists yet in these cases, and a refused sale must not create one.
        QVERIFY(!contador().isValid());
        QVERIFY(venda("CHAVE_NFE", 51).isNull());
        QCOMPARE(str(scalar(QStringLiteral("SELECT COUNT(*) FROM LOGNFE"))), QStringLiteral("0"));
        if (!motivo.isNull()) QCOMPARE(t->focusWidget(), static_cast<QWidget *>(t->Edit_motivo));
    }

    // A certificate that cannot sign is found before the note takes its number: nothing is written, the
    // counter stays where it was, and the user is told what is wrong with it.
    void certificadoQueNaoAssina_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        const QString arquivo = m_dir.filePath(QStringLiteral("ruim.pfx"));
        QTest::newRow("senha errada")
            << "senha"
            << QStringLiteral("Senha do certificado digital incorreta para o arquivo \"%1\"").arg(arquivo);
        QTest::newRow("arquivo corrompido")
            << "corrompido"
            << QStringLiteral("Arquivo do certificado digital inválido ou corrompido: \"%1\"").arg(arquivo);
        // The date cannot be fixed here since it depends on the day of the run; the %1 is filled
        // in by the case once the certificate exists.
        QTest::newRow("vencido") << "vencido"
                                 << QStringLiteral(
                                        "Certificado digital vencido em %1: renove o certificado antes "
                                        "de emitir notas fiscais");
        QTest::newRow("outro CNPJ")
            << "cnpj"
            << QStringLiteral("O certificado digital pertence ao CNPJ 11222333000181, que não é da empresa "
                              "emitente (CNPJ 27491863000165): configure o certificado da empresa");
    }
    void certificadoQueNaoAssina()
    {
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        const QString arquivo = m_dir.filePath(QStringLiteral("ruim.pfx"));
        // The rows share one file name, and QFile::copy refuses to overwrite an existing file.
        QFile::remove(arquivo);
        QString senha = kSenhaCert;
        const QDateTime agora = QDateTime::currentDateTimeUtc();
        if (caso == u"senha") {
            // The file itself is the good one, so the password stored in the settings is the only
            // thing wrong with it.
            QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("cert/empresa.pfx")), arquivo));
            senha = QStringLiteral("senha-errada");
        } else if (caso == u"corrompido") {
            // A whole file, read as a certificate, whose content was damaged in the middle.
            QFile origem(m_dir.filePath(QStringLiteral("cert/empresa.pfx")));
            QVERIFY(origem.open(QIODevice::ReadOnly));
            QByteArray dados = origem.readAll();
            // XOR with a value other than zero changes each of the 32 bytes for certain, whatever
            // they held. The start and the length of the file stay intact.
            for (qsizetype i = dados.size() / 2; i < dados.size() / 2 + 32; ++i)
                dados[i] = char(dados[i] ^ 0x5A);
            QFile destino(arquivo);
            QVERIFY(destino.open(QIODevice::WriteOnly));
            destino.write(dados);
        } else if (caso == u"vencido") {
            // The CNPJ and the password are right, and the validity ran for one year until two
            // days ago, so only the expiry can be refused. The message is expected to show the end
            // as a local date, hence toLocalTime().
            const QDateTime fim = agora.addDays(-2);
            QVERIFY(PfxTeste::grava(arquivo, kSenhaCert.toLatin1(), "RESTAURANTE DEMO:27491863000165",
                                    fim.addYears(-1), fim, 77, 1024));
            mensagem = mensagem.arg(fim.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")));
        } else {
            // Here dates and password are valid and the number in the subject is another
            // company's, which leaves that as the single reason to refuse.
            QVERIFY(PfxTeste::grava(arquivo, kSenhaCert.toLatin1(), "OUTRA EMPRESA LTDA:11222333000181",
                                    agora.addDays(-10), agora.addYears(1), 78, 1024));
        }
        TQuery cfg(dtmBrelvin().ConnBrelvin);
        cfg.add(QStringLiteral(
            "UPDATE CONFIG_DFE SET DFE_CERT_PATH=:CERT, DFE_CERT_SENHA=:SENHA WHERE CODIGO=1"));
        cfg.setParam(QStringLiteral("CERT"), arquivo);
        cfg.setParam(QStringLiteral("SENHA"), senha);
        cfg.execSql();

        ScopedRecordingDialogs dlg;
        venda(56, 1, 20.0);
        auto t = tela(56);
        t->botao_NFEClick();
        QCOMPARE(dlg->texts(), QStringList{mensagem});
        QCOMPARE(dlg->shown.first().kind, RecordingDialogs::Error);
        // The text must not give away the certificate's password. In the wrong password row the
        // settings hold another value, so there this looks for the real one.
        QVERIFY(!dlg->texts().first().contains(kSenhaCert));
        QCOMPARE(notas(), 0);
        QVERIFY(!contador().isValid());
        QVERIFY(venda("CHAVE_NFE", 56).isNull());
        // Not even the G mark that precedes a send was written, so the sale is free to be issued
        // once the certificate has been replaced.
        QVERIFY(venda("SITUACAO_NFE", 56).isNull());
        QVERIFY(m_autoridade->recebidos(TServicoNFe::snAutorizacao).isEmpty());
        QCOMPARE(t->focusWidget(), static_cast<QWidget *>(t->DBEdit_cfop));
    }

    // The note's moment is the company's state's, whatever zone the workstation runs on: the issue time, the
    // month of the key, the note's date and the printed copy. The last night of the year tells a wrong zone
    // by the year as well.
    void horaDoEstadoDaEmpresa_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<int>("ibge");
        QTest::addColumn<int>("horasDoHost");
        QTest::addColumn<QString>("dhEmi");
        QTest::addColumn<QString>("impresso");
        const QString sp = QStringLiteral("2026-12-31T23:30:00-03:00");
        const QString am = QStringLiteral("2026-12-31T22:30:00-04:00");
        QTest::newRow("UTC, São Paulo") << QByteArray("UTC") << "SP" << 3550308 << 0 << sp
                                        << QStringLiteral("Emissão 31/12/2026 23:30:00");
        QTest::newRow("Tóquio, São Paulo") << QByteArray("Asia/Tokyo") << "SP" << 3550308 << 9 << sp
                                           << QStringLiteral("Emissão 31/12/2026 23:30:00");
        QTest::newRow("UTC, Manaus") << QByteArray("UTC") << "AM" << 1302603 << 0 << am
                                     << QStringLiteral("Emissão 31/12/2026 22:30:00");
        QTest::newRow("Tóquio, Manaus") << QByteArray("Asia/Tokyo") << "AM" << 1302603 << 9 << am
                                        << QStringLiteral("Emissão 31/12/2026 22:30:00");
    }
    void horaDoEstadoDaEmpresa()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, uf);
        QFETCH(int, ibge);
        QFETCH(int, horasDoHost);
        QFETCH(QString, dhEmi);
        QFETCH(QString, impresso);
        // Moves the company by changing the city row it refers to. The anonymous consumer uses the
        // same row and moves with it.
        exec(QStringLiteral("UPDATE CIDADE SET UF='%1', COD_CID_IBGE=%2 WHERE CODIGO=1").arg(uf).arg(ibge));
        // Has to come before relogio is built and before the screen opens, since both take the
        // zone of the process as they find it.
        FusoDoProcesso fuso(tz);
        const QDateTime instante = QDateTime(QDate(2027, 1, 1), QTime(2, 30), Qt::UTC);
        // The workstation's own clock, in its own zone.
        const QDateTime relogio = QDateTime::fromSecsSinceEpoch(instante.toSecsSinceEpoch());
        // Makes sure that the change of zone took effect, 9 * 3600 = 32400 seconds for Tokyo. If
        // the system did not know the zone, the rows would otherwise pass without testing it.
        QCOMPARE(relogio.offsetFromUtc(), horasDoHost * 3600);
        RelogioFixo r(relogio);
        ScopedRecordingDialogs dlg;
        venda(57, 1, 20.0);
        auto t = tela(57);
        t->botao_NFEClick();
        QCOMPARE(str(venda("SITUACAO_NFE", 57)), QStringLiteral("T"));
        const QString xml = str(nota("ARQXML", 1));
        QCOMPARE(valores(xml, QStringLiteral("dhEmi")), QStringList{dhEmi});
        const QString chave = str(venda("CHAVE_NFE", 57));
        // Year and month follow the two digits of the state. A key dated by UTC or by Tokyo would
        // read 2701 here.
        QCOMPARE(chave.mid(2, 4), QStringLiteral("2612"));
        // The key starts with the state's IBGE code, which is also the start of the city's code:
        // 35 for São Paulo and 13 for Manaus.
        QCOMPARE(chave.left(2), QString::number(ibge).left(2));
        QCOMPARE(nota("DT_EMISSAO", 1).toDate(), QDate(2026, 12, 31));
        // Cuts the time out of the issue moment: from 2026-12-31T23:30:00-03:00 it takes 23:30:00.
        QCOMPARE(str(nota("HR_SAIDA", 1)), dhEmi.mid(11, 8));
        QCOMPARE(m_impressoras->jobs.size(), 1);
        const QString copia = pdfText(m_impressoras->jobs.first().file);
        QVERIFY2(copia.contains(impresso), qPrintable(copia));
    }

    // An operation on an earlier note of a sale leaves the sale with its current note, and the issue refuses
    // a sale that already has an authorised note, whichever note the sale points at: a sale is declared once.
    void operacaoEmNotaAnterior_data()
    {
        QTest::addColumn<QString>("operacao");
        QTest::addColumn<QString>("anterior"); // what the earlier note ends with
        QTest::addColumn<int>("autorizada");   // the note the issue names
        QTest::newRow("query of the rejected earlier note") << "consulta"
                                                            << "R" << 2;
        QTest::newRow("voiding of the rejected earlier number") << "inutiliza"
                                                                << "I" << 2;
        QTest::newRow("cancellation of a note issued twice") << "cancela"
                                                             << "C" << 2;
        QTest::newRow("a sale whose authorised note a query once overwrote") << ""
                                                                             << "T" << 1;
    }
    void operacaoEmNotaAnterior()
    {
        QFETCH(QString, operacao);
        QFETCH(QString, anterior);
        QFETCH(int, autorizada);
        ScopedRecordingDialogs dlg;
        venda(56, 1, 20.0);
        // The first issue is rejected, so that there is an earlier note to query or void. The
        // queued answer serves that one request, and the second issue is authorised normally.
        if (operacao == u"consulta" || operacao == u"inutiliza")
            m_autoridade->enfileira(TServicoNFe::snAutorizacao,
                                    {TAutoridadeNFe::TResposta::rpCStat, 539, QString()});
        // The temporary screen is destroyed at the end of the statement. Each press needs a screen
        // of its own, because the button works once per opening.
        tela(56)->botao_NFEClick();
        if (operacao == u"cancela") {
            // The state an earlier fault left: the sale issued again over its authorised note.
            exec(QStringLiteral("UPDATE NOTA_FISCAL SET SITUACAO_NFE='R' WHERE CODIGO_NF=1"));
            exec(QStringLiteral("UPDATE VENDAS SET SITUACAO_NFE='R' WHERE CODIGO=56"));
        }
        if (!operacao.isEmpty()) {
            dlg->confirmAnswers.enqueue(false); // No to "Yes-Aborta": a new note
            tela(56)->botao_NFEClick();
            QCOMPARE(str(venda("SITUACAO_NFE", 56)), QStringLiteral("T"));
            QCOMPARE(venda("NOTAFISCAL_EMITIDA", 56).toInt(), 2);
        } else {
            // What a query of an older note once wrote onto the sale.
            exec(QStringLiteral("UPDATE VENDAS SET SITUACAO_NFE='R', ERRO_NFE=217 WHERE CODIGO=56"));
        }
        if (operacao == u"cancela")
            exec(QStringLiteral("UPDATE NOTA_FISCAL SET SITUACAO_NFE='T' WHERE CODIGO_NF=1"));
        // Taken after all the preparation and before the operation, so the comparison further on
        // shows what the operation alone did to the sale.
        const QString situacaoVenda = str(venda("SITUACAO_NFE", 56));
        const int erroVenda = venda("ERRO_NFE", 56).toInt();

        if (!operacao.isEmpty()) {
            // Stands in for the window that asks for the reason of a cancellation or voiding, and
            // answers with a text as if the user had typed it.
            ScopedWindowOverride justificativa(
                QStringLiteral("TFrmJustificativa"), [](QWidget *, const QVariantMap &, QVariantMap *saida) {
                    (*saida)[QStringLiteral("TextoSaida")] = QStringLiteral("NOTA EMITIDA EM DUPLICIDADE");
                    return int(QDialog::Accepted);
                });
            TFrmOperacoesNFCe ops;
            ops.show();
            ops.edtNrNota->setText(QStringLiteral("1"));
            QVERIFY(ops.btnLocalizarClick());
            dlg->clear();
            // Of the three operations only the voiding is given a Yes in advance.
            if (operacao == u"inutiliza") dlg->confirmAnswers.enqueue(true);
            const Qt::Key tecla = operacao == u"consulta"    ? Qt::Key_F5
                                  : operacao == u"inutiliza" ? Qt::Key_F7
                                                             : Qt::Key_F6;
            QTest::keyClick(ops.edtChave, tecla);
            QCOMPARE(str(nota("SITUACAO_NFE", 1)), anterior);
            // The label starts with the letter of the situation, so the screen has to show the new
            // state as well as store it.
            QCOMPARE(ops.lblSituacao->text().left(1), anterior);
        }
        // The sale keeps what its current note says.
        QCOMPARE(str(venda("SITUACAO_NFE", 56)), situacaoVenda);
        QCOMPARE(venda("ERRO_NFE", 56).toInt(), erroVenda);

        // Both counts are taken just before the last press, so they hold for each row however many
        // notes its preparation issued.
        const int enviadas = m_autoridade->recebidos(TServicoNFe::snAutorizacao).size();
        const int antes = notas();
        dlg->clear();
        auto t = tela(56);
        t->botao_NFEClick();
        QCOMPARE(dlg->texts(),
                 QStringList{QStringLiteral("Para Esta venda JÁ EXISTE a NFEC-e ( %1 ) com Situação "
                                            "TRANSMITIDA")
                                 .arg(autorizada, 5, 10, QChar(u'0'))});
        QCOMPARE(dlg->shown.first().kind, RecordingDialogs::Information);
        QCOMPARE(notas(), antes);
        QCOMPARE(m_autoridade->recebidos(TServicoNFe::snAutorizacao).size(), enviadas);
        // After the cancellation note 1 is C and note 2 is T; in the last row note 1 is the one at
        // T. Either way a sale ends with a single authorised note.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM NOTA_FISCAL WHERE CODIGO_VENDA=56 AND "
                                       "SITUACAO_NFE='T'"))
                     .toInt(),
                 1);
    }

    // The program dies between the authority's answer and the rows that record it (here the database refuses
    // them): the sale's after-sale menu, reached from the main window by the sale's number, queries the note.
    // Authorised, it is stored and printed as the issue would have, once; unknown to the authority, nothing
    // is printed.
    void notaRecuperadaPelaJanelaPrincipal_data()
    {
        QTest::addColumn<bool>("autorizada");
        QTest::newRow("authorised, answer lost") << true;
        QTest::newRow("never reached the authority") << false;
    }
    void notaRecuperadaPelaJanelaPrincipal()
    {
        QFETCH(bool, autorizada);
        // The same settings init() wrote, plus EmiteNFCe=S, which this case needs for the panel
        // with the note operations in the after-sale menu. It is written before the main window is
        // created.
        writeIni(m_ini,
                 QStringLiteral("[Fiscal]\nPastaErroNFe=%1\nPastaContingencia=%2\nImpressoraNFCe=NFCE\n"
                                "UrlAutoridade=%3\nCertificadoCA=%4\nTempoConexao=3\nTempoResposta=3\n"
                                "EmiteNFCe=S\n")
                     .arg(pasta(QStringLiteral("erros")), pasta(QStringLiteral("monitor")),
                          m_autoridade->url(), m_autoridade->certificadoCA()));
        exec(QStringLiteral("CREATE EXCEPTION E_QUEDA 'queda'"));
        exec(QStringLiteral("CREATE TRIGGER T_QUEDA FOR VENDAS BEFORE UPDATE AS BEGIN "
                            "IF (NEW.EMITIU IS NOT NULL) THEN EXCEPTION E_QUEDA; END"));
        // The failed request leaves the authority without the note, so the later query gets 217.
        // The press still ends in the exception, because recording the failure also fills EMITIU.
        if (!autorizada)
            m_autoridade->enfileira(TServicoNFe::snAutorizacao, {TAutoridadeNFe::TResposta::rpHttp500});
        ScopedRecordingDialogs dlg;
        venda(57, 20, 33.9);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, tela(57)->botao_NFEClick());
        // Dropped before the menu is used, or recording the result of the query would fail in the
        // same way.
        exec(QStringLiteral("DROP TRIGGER T_QUEDA"));
        QCOMPARE(str(venda("SITUACAO_NFE", 57)), QStringLiteral("G"));
        const QString chave = str(venda("CHAVE_NFE", 57));
        QCOMPARE(m_impressoras->jobs.size(), 0);

        TfrmPrincipal principal(nullptr, m_dir.path());
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        dlg->clear();
        // The answer to the prompt for the sale's number, which F9 on the main window brings up.
        dlg->inputAnswers.enqueue(QStringLiteral("57"));
        bool menuAberto = false;
        // The handler is set up before the key is pressed, because the modal menu keeps that key
        // press from returning until it is closed. It works on the menu from inside and ends with
        // reject() to let the press go on.
        quandoModal("Tmenu_venda_geral", [&](QWidget *w) {
            auto *menu = static_cast<Tmenu_venda_geral *>(w);
            menuAberto = true;
            QCOMPARE(menu->iCod_Venda, 57);
            QVERIFY(!menu->pnlNfe->isHidden());
            // Nested for the same reason: the click below opens a second modal window and does not
            // come back until this handler has closed it.
            quandoModal("TFrmOperacoesNFCe", [&](QWidget *o) {
                auto *ops = static_cast<TFrmOperacoesNFCe *>(o);
                QTRY_COMPARE(ops->codigoNF(), 1);
                QCOMPARE(ops->lblSituacao->text(), QStringLiteral("G - XML GERADO"));
                QTest::keyClick(ops->edtChave, Qt::Key_F5);
                // A second query finds the note recorded: nothing is printed or mailed again.
                QTest::keyClick(ops->edtChave, Qt::Key_F5);
                ops->reject();
            });
            menu->btnOperacoesNfe->click();
            menu->reject();
        });
        QTest::keyClick(principal.edtNrMesa, Qt::Key_F9);
        // The checks inside the handler count for nothing if it did not run, so the flag proves
        // that the menu really opened.
        QVERIFY(menuAberto);
        QCOMPARE(dlg->shown.first().text, QStringLiteral("Informe o Nº da Venda"));
        const QString retorno = QStringLiteral("Retorno da NF-e / NFC-e Nº: 1\r\n");

        if (!autorizada) {
            // The prompt and one answer for each of the two queries. No mail message appears
            // between them.
            QCOMPARE(dlg->shown.size(), 3);
            QVERIFY2(dlg->shown.at(1).text.startsWith(retorno + QStringLiteral("217 - ")),
                     qPrintable(dlg->shown.at(1).text));
            QCOMPARE(str(venda("SITUACAO_NFE", 57)), QStringLiteral("R"));
            // Compared with S and not with a given value, since the sale may hold nothing there or
            // another letter.
            QVERIFY(str(venda("EMITIU", 57)) != u"S");
            QCOMPARE(str(venda("PROTOCOLO_ENVIO_NFE", 57)), QString());
            QCOMPARE(m_impressoras->jobs.size(), 0);
            QVERIFY(!QFile::exists(TValidNf::PathNfePDF() + chave + QStringLiteral("-nfe.pdf")));
            QCOMPARE(m_smtp->mensagens().size(), 0);
            return;
        }
        // The prompt, the first answer, the mail confirmation and the second answer, in this
        // order. The mail belongs to the first query, and the second adds its answer and nothing
        // else.
        QCOMPARE(dlg->shown.size(), 4);
        QCOMPARE(dlg->shown.at(2).text, QStringLiteral("E-mail enviado - OK"));
        QVERIFY2(dlg->shown.at(1).text.startsWith(retorno + QStringLiteral("100 - ")),
                 qPrintable(dlg->shown.at(1).text));
        QVERIFY(dlg->shown.at(3).text.startsWith(retorno + QStringLiteral("100 - ")));
        // What the issue stores after the authority's answer.
        QCOMPARE(str(venda("SITUACAO_NFE", 57)), QStringLiteral("T"));
        QCOMPARE(str(venda("EMITIU", 57)), QStringLiteral("S"));
        QCOMPARE(venda("ERRO_NFE", 57).toInt(), 100);
        QCOMPARE(str(venda("COD_SIT_SPED", 57)), QStringLiteral("00"));
        QCOMPARE(str(venda("TIPO_TRANSMISSAO", 57)), QStringLiteral("N"));
        QCOMPARE(str(venda("SER_NOTA", 57)), QStringLiteral("1"));
        QCOMPARE(str(venda("NOME_ARQ_XML", 57)), chave + QStringLiteral("-nfe.xml"));
        QCOMPARE(str(venda("INFORMACAO1_NF", 57)), QStringLiteral("EMITIDA POR ME DO SIMPLES"));
        // The issue's day, not the day of the query.
        const QRegularExpression dhEmi(QStringLiteral("<dhEmi>([0-9-]{10})T"));
        const QDate emissao = QDate::fromString(dhEmi.match(str(nota("ARQXML", 1))).captured(1), Qt::ISODate);
        QVERIFY(emissao.isValid());
        QCOMPARE(venda("DATA_AUTORIZACAO", 57).toDate(), emissao);
        QCOMPARE(venda("DATA_NOTAFISCAL_EMITIDA", 57).toDate(), emissao);
        const QString protocolo = str(venda("PROTOCOLO_ENVIO_NFE", 57));
        QVERIFY(!protocolo.isEmpty());
        QCOMPARE(str(nota("PROTOCOLO_ENVIO_NFE", 1)), protocolo);
        QCOMPARE(str(nota("EMITIU", 1)), QStringLiteral("S"));
        QVERIFY(str(nota("ARQXML", 1)).contains(QStringLiteral("<nProt>") + protocolo));
        QCOMPARE(str(scalar(QStringLiteral("SELECT NRO_NOTA FROM PARCRECE WHERE LANCTO=1057"))),
                 QStringLiteral("1"));

        // One print job after two queries: the copy comes out when the note changes to authorised,
        // not each time the authority confirms it.
        QCOMPARE(m_impressoras->jobs.size(), 1);
        const QString pdf = TValidNf::PathNfePDF() + chave + QStringLiteral("-nfe.pdf");
        QProcess texto;
        texto.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(texto.waitForFinished(30000));
        const QString impresso = QString::fromUtf8(texto.readAllStandardOutput()).simplified();
        // The copy recovered by the query has to carry the protocol that the interrupted issue
        // never received.
        QVERIFY2(impresso.contains(protocolo), qPrintable(impresso));
        QCOMPARE(m_smtp->mensagens().size(), 1);
        QVERIFY(m_smtp->mensagens().first().rcptTo.contains(QStringLiteral("ana@cliente.test")));
    }

    // Sales recorded by the checkout, some of their lines with priced add-ons (and a free one), with and
    // without discount, service, covers and delivery fee: each priced add-on is an item of the note, and the
    // note's totals are the sale's to the cent, item by item and in the note's rows.
    void notaDeVendaComAjustes_data()
    {
        QTest::addColumn<QList<LinhaMesa>>("linhas");
        QTest::addColumn<QList<AdicionalMesa>>("adicionais");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<double>("servico");
        QTest::addColumn<double>("entrega");
        QTest::addColumn<int>("couverQtde");
        QTest::addColumn<double>("couverValor");
        QTest::addColumn<double>("troco");
        // The products of the note's items, in order: 1 the dish, 7 the add-on.
        QTest::addColumn<QStringList>("produtos");

        // Lines worth 101.70. With 5.00 off, 10.17 of service, 5.00 of delivery and 3 covers at
        // 3.33, which make 9.99, the note has to come to 121.86.
        const QList<LinhaMesa> tres{{1, 45.9}, {1, 45.9}, {1, 9.9}};
        QTest::newRow("sem adicionais, com tudo") << tres << QList<AdicionalMesa>{} << 5.0 << 10.17 << 5.0
                                                  << 3 << 3.33 << 0.0 << QStringList{"1", "1", "1"};
        const QList<LinhaMesa> duas{{1, 45.9}, {2, 9.9}};
        // The second entry is free and leaves no item, so comExtras lists dish, add-on, dish,
        // add-on and not three add-ons.
        const QList<AdicionalMesa> extras{{1, 2, 1.5}, {1, 1, 0}, {2, 1, 4.25}};
        const QStringList comExtras{"1", "7", "1", "7"};
        QTest::newRow("adicionais sem ajustes")
            << duas << extras << 0.0 << 0.0 << 0.0 << 0 << 0.0 << 0.0 << comExtras;
        QTest::newRow("adicionais com desconto")
            << duas << extras << 7.33 << 0.0 << 0.0 << 0 << 0.0 << 0.0 << comExtras;
        QTest::newRow("adicionais com serviço")
            << duas << extras << 0.0 << 7.51 << 0.0 << 0 << 0.0 << 0.0 << comExtras;
        QTest::newRow("adicionais com tudo e troco")
            << tres << QList<AdicionalMesa>{{1, 3, 2.35}, {3, 1, 6.9}, {3, 2, 1.99}} << 13.52 << 11.07 << 6.5
            << 2 << 7.9 << 4.14 << QStringList{"1", "7", "1", "1", "7", "7"};
        // A dish at 0 stays on the note as an item, unlike a free add-on, and its paid add-on
        // follows it. Discount and charges then have to be spread with one item worth nothing.
        QTest::newRow("item grátis com adicional pago")
            << QList<LinhaMesa>{{1, 0}, {1, 12.5}} << QList<AdicionalMesa>{{1, 1, 5}} << 1.37 << 1.0 << 0.0
            << 1 << 0.99 << 0.0 << QStringList{"1", "7", "1"};
    }
    void notaDeVendaComAjustes()
    {
        QFETCH(QList<LinhaMesa>, linhas);
        QFETCH(QList<AdicionalMesa>, adicionais);
        QFETCH(double, desconto);
        QFETCH(double, servico);
        QFETCH(double, entrega);
        QFETCH(int, couverQtde);
        QFETCH(double, couverValor);
        QFETCH(double, troco);
        QFETCH(QStringList, produtos);

        // In this case the checkout writes the items, and nothing here gives them a tax code as
        // venda() does, so the default in the settings has to be one that exists in ACADCST.
        exec(QStringLiteral("UPDATE CONFIG_DFE SET NFE_CST_CSOSN='102' WHERE CODIGO=1"));
        exec(QStringLiteral(
            "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA5, TIPO_PRODUTO, UNIDADE) VALUES (7, "
            "'BACON EXTRA', '21069090', 'P', 'PORCAO')"));
        // The lines and add-ons below refer to table 12, so it goes in first.
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM, CLIENTE) VALUES (12, 'E', 1, 1)"));
        int seq = 0;
        for (const LinhaMesa &l : linhas) {
            TQuery q(dtmBrelvin().ConnBrelvin);
            q.add(QStringLiteral("INSERT INTO MESA_ITEM2 (CODIGO_MESA, SEQ_PRODUTO, COD_PRODUTO, QUANTIDADE, "
                                 "VLR_UNITARIO, NOME, GARCOM) VALUES (12, :S, 1, :Q, :U, 'X', 1)"));
            q.setParam(QStringLiteral("S"), ++seq);
            q.setParam(QStringLiteral("Q"), l.quantidade);
            q.setParam(QStringLiteral("U"), l.unitario);
            q.execSql();
        }
        for (const AdicionalMesa &a : adicionais) {
            TQuery q(dtmBrelvin().ConnBrelvin);
            q.add(QStringLiteral("INSERT INTO MESA2_ITEM_ADICIONAL (COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, "
                                 "QUANTIDADE, VLR_UNITARIO) VALUES (12, :S, 7, :Q, :U)"));
            q.setParam(QStringLiteral("S"), a.seq);
            q.setParam(QStringLiteral("Q"), a.quantidade);
            q.setParam(QStringLiteral("U"), a.unitario);
            q.execSql();
        }
        TContaVenda conta;
        conta.iNrMesa = 12;
        // The table was inserted without a total and nothing in this case writes one, so the value
        // read here is what the database made of the lines and add-ons.
        conta.rTotalMesa = scalar(QStringLiteral("SELECT VLR_TOTAL FROM MESA2 WHERE CODIGO=12")).toDouble();
        conta.Linhas = TGravacaoVenda::LerLinhas(dtmBrelvin().ConnBrelvin, 12);
        conta.iCodClie = 1;
        conta.iVendedor = 1;
        conta.Valores.rVlDescTot = desconto;
        conta.Valores.rVlTaxa = servico;
        conta.Valores.rVlTaxaEnt = entrega;
        conta.Valores.rVlTaxaTot = servico + entrega;
        conta.Valores.rQtdCouver = couverQtde;
        conta.Valores.rVlCouver = couverValor;
        conta.Valores.rVlTotCouver = couverQtde * couverValor;
        // Each charge is rounded to cents on its own, and a cover is rounded before it is
        // multiplied. The first row gives 1017 + 500 + 3 * 333 = 2516.
        const qint64 encargos = std::llround(servico * 100) + std::llround(entrega * 100) +
                                couverQtde * std::llround(couverValor * 100);
        // Calculated apart from the code under test, in whole cents: for the first row 10170 - 500
        // + 2516 = 12186. The division by 100 comes last, when the account needs a double.
        const qint64 total = std::llround(conta.rTotalMesa * 100) - std::llround(desconto * 100) + encargos;
        conta.rVlTotGeral = conta.Valores.rVlrEncargosFinanceiro = double(total) / 100;
        conta.rTroco = troco;
        conta.dDTVenda = QDate(2026, 12, 15);
        // One instalment covers the whole account. The change is handed over separately in rTroco,
        // as the checkout does not include it in the instalment.
        conta.Parcelas = {TParcelaConta{1, 1, conta.rVlTotGeral, QString(), 1, QStringLiteral("PAGA")}};
        ScopedRecordingDialogs dlg;
        const TResultadoGravacao r = TGravacaoVenda::Gravar(dtmBrelvin().ConnBrelvin, conta);
        QVERIFY2(r.bGravou, qPrintable(r.sMensagem));

        // The number comes from the checkout, which assigned it on recording; the cases using
        // venda() choose their own.
        auto t = tela(r.iCodVenda);
        t->botao_NFEClick();
        // Written as a comparison inside QVERIFY2 so that a failure prints the dialogs, which tell
        // why the note was not authorised.
        QVERIFY2(str(venda("SITUACAO_NFE", r.iCodVenda)) == QStringLiteral("T"),
                 qPrintable(dlg->texts().join(u'|')));
        const QString xml = str(nota("ARQXML", 1));
        TEsquemasNFe::valida(xml.toUtf8(), TEsquemasNFe::esProcNFe);
        QCOMPARE(valores(xml, QStringLiteral("cProd")), produtos);

        // The items add up to the totals (an item without discount or charges has no tag for it), and the
        // totals are the sale's.
        auto soma = [](const QStringList &v) {
            qint64 c = 0;
            for (const QString &s : v)
                c += centavos(s);
            return c;
        };
        // Reads an amount of the sale in cents, so it can be compared with the note without any
        // tolerance.
        auto daVenda = [&](const char *coluna) { return centavos(str(venda(coluna, r.iCodVenda))); };
        // vOutro is checked against the charges calculated above, because service, delivery and
        // covers reach the note as one amount.
        const std::pair<const char *, qint64> totais[] = {
            {"vProd", daVenda("VLRTOT_PROD")}, {"vDesc", daVenda("VLR_DESC")}, {"vOutro", encargos}};
        for (const auto &[tag, esperado] : totais) {
            QStringList v = valores(xml, QString::fromLatin1(tag));
            QVERIFY2(!v.isEmpty(), tag);
            // The totals follow the items in the document, so the last value is the total.
            // takeLast() also removes it from the list, which is why this has to happen before
            // soma(v) adds up what remains, the items alone.
            const qint64 daNota = centavos(v.takeLast());
            QVERIFY2(soma(v) == daNota, tag);
            QVERIFY2(daNota == esperado, tag);
        }
        const qint64 vNF = centavos(valores(xml, QStringLiteral("vNF")).value(0));
        QCOMPARE(vNF, daVenda("VLRTOT_NOTA"));
        QCOMPARE(vNF, total);
        // The payments include the change, so it has to come off again. Without change the list of
        // vTroco is empty and adds 0.
        QCOMPARE(soma(valores(xml, QStringLiteral("vPag"))) - soma(valores(xml, QStringLiteral("vTroco"))),
                 vNF);
        QCOMPARE(centavos(str(nota("VLRTOT_NOTA", 1))), vNF);

        // The note's rows hold the same items and the same cents.
        auto linhasDaNota = [](const char *expressao) {
            // Takes an SQL expression, such as a SUM over a column, and evaluates it over the
            // items of note 1.
            return scalar(QStringLiteral("SELECT %1 FROM ITEM_NOTA_FISCAL WHERE TIPO_NFE='5' AND CODIGO_NF=1")
                              .arg(QString::fromLatin1(expressao)));
        };
        // One row per expected product. Together with the sums this shows that add-ons were stored
        // as items of their own and not merged into the dish.
        QCOMPARE(linhasDaNota("COUNT(*)").toInt(), int(produtos.size()));
        QCOMPARE(centavos(str(linhasDaNota("SUM(VLR_DESC)"))), daVenda("VLR_DESC"));
        // The rows keep the charges in VLR_DESPESAS, the counterpart of vOutro in the XML.
        QCOMPARE(centavos(str(linhasDaNota("SUM(VLR_DESPESAS)"))), encargos);
        QCOMPARE(centavos(str(linhasDaNota("SUM(VLR_TOTAL)"))), daVenda("VLRTOT_PROD"));
    }

    // A reason of exactly 15 characters is enough.
    void motivoDe15()
    {
        ScopedRecordingDialogs dlg;
        venda(52, 1, 20.0);
        auto t = tela(52);
        // Exactly 15 characters, one more than the reason conferencias sees refused.
        contingencia(*t, QStringLiteral("123456789012345"));
        t->botao_NFEClick();
        QCOMPARE(str(venda("SITUACAO_NFE", 52)), QStringLiteral("X"));
        // The notice belongs to the press and comes after the length check: the 14-character row
        // in conferencias gets the complaint about the reason and no notice.
        QCOMPARE(dlg->texts().first(),
                 QStringLiteral("NF-e vai ser gerada em ambiente de \"CONTINGÊNCIA\" !!!"));
    }
};

// Supplies main() with a QApplication, which the windows need. The .moc file has to be included
// after it because the class with Q_OBJECT is defined in a .cpp file and not in a header.
QTEST_MAIN(TstNfce0002)
#include "tst_nfce0002.moc"
