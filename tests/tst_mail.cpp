/*
 * Runs the shop's mail sending end to end against an SMTP server inside the test process: an
 * account is written to Config.ini, a message is sent, and what the server recorded is compared
 * with what went in. It also exports the A4 sale sheet and checks the text read back from the PDF,
 * and drives the sale menu that leads to printing or mailing. The certificate is made once; then a
 * new database, server and account are set up before every test, in that order, because the
 * account needs the server's port. Tests share the temporary folder, the global error text
 * sErroEmail and the password environment variable, so setup resets what an earlier test may have
 * left.
 */
#include "Lib.h"
#include "clock.h"
#include "dialogs.h"
#include "mailwindows.h"
#include "modal.h"
#include "recordingdialogs.h"
#include "reportpreview.h"
#include "smtpserver.h"
#include "testdb.h"
#include "testini.h"
#include "untEmail.h"
#include "untGlobais.h"
#include "untMenuVendaGeral.h"
#include "untRelVendaLaser.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// User and password go both to the test server and to Config.ini, so a login succeeds while the
// two sides agree. A test that wants a refusal hands conta() another password.
const QString kUsuario = QStringLiteral("loja@restaurante.test");
const QString kSenha = QStringLiteral("s3gr3do-do-smtp");
// Written as From in Config.ini and expected back as the envelope sender.
const QString kFrom = QStringLiteral("vendas@restaurante.test");
// Stored in PARAMETR.E_MAIL by init() and expected as the Cc of a message.
const QString kEmpresa = QStringLiteral("empresa@restaurante.test");
// The accents travel through the From header, subject, body and sheet, so a wrong encoding shows
// up in several tests. The name is pasted between quotes in SQL, so it must hold no apostrophe.
const QString kFantasia = QStringLiteral("Restaurante São João");

// A file that cannot be opened gives the same empty array as an empty file, so a caller comparing
// contents should also check that there is something to compare.
QByteArray bytesDe(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY here returns from this helper alone: the test is marked failed but its caller
// runs on. The file is closed, and so flushed, when the helper returns, before the bytes are
// attached.
void grava(const QString &arquivo, const QByteArray &bytes)
{
    QFile f(arquivo);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every byte value, then noise: what a PDF or a zipped XML may hold.
QByteArray binario(int tamanho)
{
    // Leaving the bytes uninitialized is fine because the loop below writes every one of them.
    QByteArray b(tamanho, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run. It must not be zero, as shifts and xors of
    // zero stay zero.
    quint32 x = 2463534242u;
    for (int i = 0; i < tamanho; ++i) {
        // With 3000 bytes, the first 256 are 0 to 255 in order, which includes NUL, CR, LF and the
        // dot, and the other 2744 are noise.
        if (i < 256) {
            b[i] = char(i);
            continue;
        }
        // One xorshift step. The variable has to stay an unsigned 32-bit one, so that the left
        // shifts drop their high bits in a defined way.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xFF);
    }
    return b;
}

// Needs the pdftotext program on the PATH. If it cannot start or prints nothing, the result is an
// empty string, and the callers' searches then fail.
QString pdfTexto(const QString &arquivo)
{
    QProcess p;
    // The layout option keeps text placed as on the page, so a label is followed by its amount;
    // the final dash sends the text to standard output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A recorded sale as the sheet reads it: customer 5, a product and a service, one instalment. As recording
// stores it: VLRTOT_PROD the items (goods 50 and services 8), VLRENC_FIN the total less the items.
void venda(int codigo, int cliente, bool comObs, bool comAdicional, const QString &email = QString())
{
    // Customer 5 is inserted whatever `cliente` says, so a test can sell to customer 1 and still
    // look at customer 5's address. A null `email` is stored as NULL, while an empty one that is
    // not null would be stored as an empty string.
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, E_MAIL, CPF, PONTO_REFERENCIA) VALUES "
                        "(5, 'MARIA DA SILVA', 'MARIA', %1, '123.456.789-09', 'Perto da praça')")
             .arg(email.isNull() ? QStringLiteral("NULL") : u'\'' + email + u'\''));
    exec(QStringLiteral("INSERT INTO ACADVEND (CODIGO, NOME) VALUES (3, 'JOAO GARCOM')"));
    // Two pizzas of 1.25 each make the total weight of 2,500 that sheetEdgeCases looks for.
    exec(QStringLiteral(
        "INSERT INTO ACADPROD (CODIGO, NOME, REFERENCIA, PESO_LIQUI) VALUES (10, 'PIZZA GRANDE', "
        "'PZ01', 1.25)"));
    exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME) VALUES (20, 'TAXA DE ENTREGA')"));
    // Inserted even without the add-on, so this name on the sheet can come from nothing but the
    // VENDA_ADICIONAL row.
    exec(QStringLiteral("INSERT INTO ACADPROD (CODIGO, NOME) VALUES (30, 'BORDA RECHEADA')"));
    exec(QStringLiteral("INSERT INTO TPMOEDAS (CODIGO, NOME) VALUES (1, 'DINHEIRO')"));
    // The numbers have to agree: items 50 + 8 = 58, total 57, so VLRENC_FIN is 57 - 58 = -1. With
    // the discount of 2 the sheet shows a surcharge of -1 + 2 = 1, and 58 - 2 + 1 = 57.
    // LANCTO_CTARECEBER 40 is the key of the instalment inserted below.
    exec(QStringLiteral("INSERT INTO VENDAS (CODIGO, DT_EMISSAO, COD_CLIENTE, VENDEDOR, VLRTOT_PROD, "
                        "VLRTOT_SERV, VLR_DESC, "
                        "VLRENC_FIN, VLRTOT_NOTA, LANCTO_CTARECEBER, OBSERV_VENDA) VALUES (%1, '2026-12-15', "
                        "%2, 3, 58, 8, 2, "
                        "-1, 57, 40, %3)")
             .arg(codigo)
             .arg(cliente)
             .arg(comObs ? QStringLiteral("'Sem cebola na pizza'") : QStringLiteral("NULL")));
    exec(QStringLiteral(
             "INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, QUANTIDADE, "
             "VLR_UNITARIO, VLR_DESC, VLR_TOTPRODUTO, TIPO_PRODUTO) VALUES (%1, 1, 10, 'UN', 2, 25, 0, "
             "50, 'P')")
             .arg(codigo));
    // TIPO_PRODUTO 'S' sets this item apart from the 'P' one, which gives the sheet its second
    // group with a total of its own.
    exec(QStringLiteral(
             "INSERT INTO VENDITEM (CODIGO_VENDA, SEQ_PRODUTO, COD_PRODUTO, UNIDADE, QUANTIDADE, "
             "VLR_UNITARIO, VLR_DESC, VLR_TOTPRODUTO, TIPO_PRODUTO) VALUES (%1, 2, 20, 'UN', 1, 8, 0, 8, "
             "'S')")
             .arg(codigo));
    // LANCTO 40 ties the instalment to the sale and MOEDA_APAGAR 1 to the payment type DINHEIRO;
    // later tests update these two rows by the same keys.
    exec(QStringLiteral(
        "INSERT INTO PARCRECE (LANCTO, PARCELA, DT_VENCTO, VALOR, VLR_PAGO, MOEDA_APAGAR, STATUS) "
        "VALUES (40, '01', '2026-12-15', 57, 57, 1, 'PAGA')"));
    // COD_MESA receives the sale's code, and SEQ_PROD 1 is the SEQ_PRODUTO of the pizza, so the
    // add-on hangs under that item.
    if (comAdicional)
        exec(QStringLiteral(
                 "INSERT INTO VENDA_ADICIONAL (ID_ADICIONAL, COD_MESA, SEQ_PROD, COD_PROD_ADICIONAL, "
                 "QUANTIDADE, VLR_UNITARIO, VLR_TOTAL) VALUES (1, %1, 1, 30, 1, 3.5, 3.5)")
                 .arg(codigo));
}

} // namespace

// QtTest calls initTestCase() once, then init() and cleanup() around each test and each of its
// data rows. A slot whose name ends in _data fills the table for the slot of the same name.
class TstMail : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the certificate. The server presents it and Config.ini names it in CertificadoCA,
    // which is how the sender comes to accept a certificate no public authority signed.
    QString m_cert;
    QString m_chave;
    // Replaced for every test, so recorded messages, refused logins and refused recipients start
    // from nothing. Its port changes with it, so the account must be written again after any
    // replacement.
    std::unique_ptr<SmtpTestServer> m_servidor;

    // Ends with a slash, since callers append names straight to it.
    QString pasta() const { return m_dir.path() + u'/'; }
    QString config() const { return m_dir.filePath(QStringLiteral("Config.ini")); }

    // The account as an installer leaves it; `extra` lines go at the end of the section.
    void conta(const QString &host, int porta, const QString &senha, const QString &extra = QString(),
               QFile::Permissions modo = QFile::ReadOwner | QFile::WriteOwner)
    {
        // The hidden recipients are separated by a comma and a space; the envelope checks expect
        // them split and without the space.
        QString t =
            QStringLiteral("[Email]\nFrom=%1\nBccList=oculto1@restaurante.test, oculto2@restaurante.test\n"
                           "Host=%2\n")
                .arg(kFrom, host);
        // With 0 no Port key is written; readsConfig() shows that the port is then 465.
        if (porta) t += QStringLiteral("Port=%1\n").arg(porta);
        t += QStringLiteral("UserName=%1\n").arg(kUsuario);
        // A null password leaves the key out, while an empty one would write the key with nothing
        // after it.
        if (!senha.isNull()) t += QStringLiteral("Password=%1\n").arg(senha);
        t += QStringLiteral("CertificadoCA=%1\n").arg(m_cert);
        // No other section is opened above, so these lines still belong to [Email].
        t += extra;
        // The default mode lets the owner alone read the file. With wider permissions the sender
        // refuses to use the password in it, as passwordRule() shows.
        writeIni(config(), t, modo);
    }
    // Asks the running server for its port, so m_servidor must exist before the call.
    void contaBoa() { conta(QStringLiteral("127.0.0.1"), m_servidor->porta(), kSenha); }
    // A server that wants STARTTLS, and the account that speaks it (or, with `contaStartTls` false, the
    // account of implicit TLS left as it was).
    void servidorStartTls(bool contaStartTls = true)
    {
        // The new server is built before the assignment destroys the one init() made. From here
        // the old port is no longer valid, which is why conta() follows.
        m_servidor = std::make_unique<SmtpTestServer>(m_cert, m_chave, kUsuario, kSenha,
                                                      SmtpTestServer::Tls::StartTls);
        // On failure this leaves the helper before the account is rewritten, and the calling test
        // goes on with the failure recorded.
        QVERIFY(m_servidor->porta() > 0);
        conta(QStringLiteral("127.0.0.1"), m_servidor->porta(), kSenha,
              contaStartTls ? QStringLiteral("TLS=STARTTLS\n") : QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString erro;
        // Fills both paths, which every server made later depends on.
        QVERIFY2(SmtpTestServer::criaCertificado(m_dir.path(), &m_cert, &m_chave, &erro), qPrintable(erro));
        // The application folder becomes the temporary one: the sender finds Config.ini there, and
        // the default PDF folder is made under it.
        Globais::sPathAplicacao = pasta();
        // A variable inherited from the shell would win over the password in the file and change
        // the outcome of the login tests.
        qunsetenv("VORN_SMTP_PASSWORD");
        // Done once and before any test, because menuByItsName() opens the menu through
        // WindowOpener by its class name.
        registerMailWindows();
    }

    // The order matters: the server needs the certificate from initTestCase(), and contaBoa()
    // needs the server's port.
    void init()
    {
        TestDb::openFresh();
        // Supplies the company name used in From, subject and body, and the address that receives
        // the copy.
        exec(QStringLiteral("UPDATE PARAMETR SET FANTASIA = '%1', E_MAIL = '%2' WHERE CODIGO = 1")
                 .arg(kFantasia, kEmpresa));
        m_servidor = std::make_unique<SmtpTestServer>(m_cert, m_chave, kUsuario, kSenha);
        QVERIFY(m_servidor->porta() > 0);
        contaBoa();
        // Planted so that a successful sending has to clear the text: sendsMessageAsReceived()
        // expects it empty afterwards.
        sErroEmail = QStringLiteral("resto de um envio anterior");
        // passwordRule() returns at its first failed check, possibly with the variable still set,
        // so it is removed again here.
        qunsetenv("VORN_SMTP_PASSWORD");
    }

    // Stops the server before the next init() opens a new database and server.
    void cleanup() { m_servidor.reset(); }

    // The message as the server took it: envelope, headers, text and the attachment byte for byte, over TLS
    // and after a login.
    void sendsMessageAsReceived_data()
    {
        QTest::addColumn<int>("tamanho");
        QTest::addColumn<bool>("startTls");
        QTest::newRow("small") << 3000 << false;
        QTest::newRow("5 MB") << 5 * 1024 * 1024 << false;
        QTest::newRow("small, STARTTLS") << 3000 << true;
    }
    void sendsMessageAsReceived()
    {
        QFETCH(int, tamanho);
        QFETCH(bool, startTls);
        // Must come before the sending, as it swaps the server and rewrites Config.ini with the
        // new port and the TLS line.
        if (startTls) servidorStartTls();
        const QByteArray pdf = binario(tamanho);
        const QString anexo = m_dir.filePath(QStringLiteral("Venda_000001.Pdf"));
        grava(anexo, pdf);
        const QString titulo = QStringLiteral("Segue em anexo Arquivo de Orçamento da Empresa: ") + kFantasia;
        // SMTP ends a message at a line holding a single dot, so a sender doubles a dot at the
        // start of a line and the receiver removes one. The second line has to come back with
        // exactly one dot, and the accents as UTF-8.
        const QString corpo = QStringLiteral("Olá, ação e pão.\r\n.linha que começa com ponto\r\nFim");
        ScopedRecordingDialogs dlg;

        TEmail email;
        // The arguments marked as ignored must leave no trace: the user, envelope sender and
        // recipients checked below come from Config.ini, the third argument and PARAMETR.
        QVERIFY(email.SendEmailMeu(QStringLiteral("ignorado"), QStringLiteral("ignorado@x.test"),
                                   QStringLiteral("cliente@cliente.test"), QStringLiteral("ignorado@x.test"),
                                   QStringLiteral(" "), titulo, corpo, anexo));
        QCOMPARE(sErroEmail, QString());
        // Success is silent at this level; the message that tells the user so comes from
        // EnviaEmailVenda().
        QCOMPARE(dlg->texts(), QStringList());

        const auto recebidas = m_servidor->mensagens();
        QCOMPARE(recebidas.size(), 1);
        const SmtpTestServer::Mensagem &m = recebidas.first();
        QCOMPARE(m.usuario, kUsuario);
        QCOMPARE(m.senha, kSenha);
        QVERIFY(!m.protocolo.isEmpty());
        QCOMPARE(m.startTls, startTls);
        QCOMPARE(m.mailFrom, kFrom);
        // The list comparison is sensitive to order: first the addressee, then the company's copy,
        // then the hidden ones as listed in Config.ini.
        QCOMPARE(m.rcptTo, (QStringList{QStringLiteral("cliente@cliente.test"), kEmpresa,
                                        QStringLiteral("oculto1@restaurante.test"),
                                        QStringLiteral("oculto2@restaurante.test")}));

        const MimeLido lido = MimeLido::ler(m.data);
        QCOMPARE(lido.cabecalho("From"), kFantasia + QStringLiteral(" <") + kFrom + u'>');
        QCOMPARE(lido.cabecalho("To"), QStringLiteral("cliente@cliente.test"));
        QCOMPARE(lido.cabecalho("Cc"), kEmpresa);
        // Hidden recipients belong to the envelope alone. The header is checked by name, and then
        // the raw message is searched in case the address slipped in elsewhere.
        QVERIFY(!lido.cabecalhos.contains("bcc"));
        QVERIFY(!m.data.contains("oculto1"));
        QCOMPARE(lido.cabecalho("Subject"), titulo);
        QVERIFY(QDateTime::fromString(lido.cabecalho("Date"), Qt::RFC2822Date).isValid());
        // The identifier must be one pair of angle brackets without blanks, ending in the shop's
        // domain and not in the name of the machine that sends.
        QVERIFY2(QRegularExpression(QStringLiteral("^<[^<>@\\s]+@restaurante\\.test>$"))
                     .match(lido.cabecalho("Message-ID"))
                     .hasMatch(),
                 qPrintable(lido.cabecalho("Message-ID")));

        QCOMPARE(lido.partes.size(), 2);
        QVERIFY2(lido.partes[0].tipo().startsWith(QStringLiteral("text/plain; charset=utf-8")),
                 qPrintable(lido.partes[0].tipo()));
        // Compares the line breaks and the leading dot as well as the accents.
        QCOMPARE(QString::fromUtf8(lido.partes[0].corpo), corpo);
        QCOMPARE(lido.partes[1].tipo(), QStringLiteral("application/pdf"));
        QCOMPARE(lido.partes[1].nomeArquivo(), QStringLiteral("Venda_000001.Pdf"));
        // The sizes are compared first, so a cut attachment fails with two readable numbers before
        // the bytes themselves are compared.
        QCOMPARE(lido.partes[1].corpo.size(), pdf.size());
        QVERIFY(lido.partes[1].corpo == pdf);
    }

    // The fiscal note's two files: an empty or missing one is left out without a word.
    void sendsOnlyExistingAttachments()
    {
        // The XML exists and the PDF name does not, so the first message must carry one
        // attachment. The second call passes two empty names and must carry none.
        const QString xml = m_dir.filePath(QStringLiteral("nota.xml"));
        grava(xml, "<?xml version=\"1.0\"?><NFe>ção</NFe>");
        ScopedRecordingDialogs dlg;
        TEmail email;
        // Addresses separated by a semicolon become two envelope recipients and are joined with a
        // comma in the To header.
        QVERIFY(email.SendEmailx(QStringLiteral("a@cliente.test; b@cliente.test"), QStringLiteral("Nota"),
                                 QStringLiteral("corpo"), xml, m_dir.filePath(QStringLiteral("falta.pdf"))));
        QVERIFY(email.SendEmailx(QStringLiteral("a@cliente.test"), QStringLiteral("Nota"),
                                 QStringLiteral("corpo"), QString(), QString()));
        QCOMPARE(dlg->texts(), QStringList());
        const auto recebidas = m_servidor->mensagens();
        QCOMPARE(recebidas.size(), 2);
        // Just the first two recipients are compared, as the copies that follow them are covered
        // by sendsMessageAsReceived().
        QCOMPARE(recebidas[0].rcptTo.mid(0, 2),
                 (QStringList{QStringLiteral("a@cliente.test"), QStringLiteral("b@cliente.test")}));
        const MimeLido com = MimeLido::ler(recebidas[0].data);
        QCOMPARE(com.cabecalho("To"), QStringLiteral("a@cliente.test, b@cliente.test"));
        QCOMPARE(com.partes.size(), 2);
        QCOMPARE(com.partes[1].nomeArquivo(), QStringLiteral("nota.xml"));
        QCOMPARE(com.partes[1].corpo, bytesDe(xml));
        // A single part means the text alone, with no empty attachment beside it.
        QCOMPARE(MimeLido::ler(recebidas[1].data).partes.size(), 1);
    }

    // A company without an address of its own: no copy, the message goes all the same.
    void companyWithoutAddress()
    {
        // The quotes in the name test the From header too: a display name holding them must be
        // quoted, with each inner quote escaped by a backslash.
        exec(
            QStringLiteral("UPDATE PARAMETR SET FANTASIA = 'Bar do \"Ze\"', E_MAIL = NULL WHERE CODIGO = 1"));
        ScopedRecordingDialogs dlg;
        TEmail email;
        QVERIFY(email.SendEmailMeu({}, {}, QStringLiteral("c@cliente.test"), {}, {}, QStringLiteral("A"),
                                   QStringLiteral("B"), {}));
        // value(0) gives an empty message when none arrived, so the checks below fail instead of
        // reading past the end of the list.
        const auto m = m_servidor->mensagens().value(0);
        // Without a company address the hidden recipients follow the addressee directly, and no
        // empty recipient is left in between.
        QCOMPARE(m.rcptTo,
                 (QStringList{QStringLiteral("c@cliente.test"), QStringLiteral("oculto1@restaurante.test"),
                              QStringLiteral("oculto2@restaurante.test")}));
        const MimeLido lido = MimeLido::ler(m.data);
        QVERIFY(!lido.cabecalhos.contains("cc"));
        QCOMPARE(lido.cabecalho("From"), QStringLiteral("\"Bar do \\\"Ze\\\"\" <") + kFrom + u'>');
    }

    // What goes wrong ends with the sender's own text, the right kind of error and no message taken.
    void failures_data()
    {
        // Rows that fail with "Erro Conexão" expect no message box, while those with "Erro Envio"
        // expect one. The expected error is compared as a beginning, so rows whose text goes on
        // with details give just its first part.
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("porta"); // 0: the server's; -1: a port nobody listens on
        QTest::addColumn<QString>("senha");
        QTest::addColumn<bool>("confiaNoServidor");
        QTest::addColumn<QString>("para");
        QTest::addColumn<QString>("erro");
        QTest::addColumn<QString>("caixa"); // what TEmail itself shows; empty: nothing

        const QString cli = QStringLiteral("cliente@cliente.test");
        QTest::newRow("empty host") << QString() << 0 << kSenha << true << cli
                                    << "Erro Conexão: Servidor SMTP (Host) não informado em Config.ini\r\n"
                                    << QString();
        QTest::newRow("wrong password")
            << "127.0.0.1" << 0 << "senha-errada" << true << cli
            << "Erro Conexão: Usuário ou senha recusados pelo servidor SMTP" << QString();
        QTest::newRow("nobody listening")
            << "127.0.0.1" << -1 << kSenha << true << cli
            << "Erro Conexão: Não foi possível conectar ao servidor SMTP 127.0.0.1:" << QString();
        QTest::newRow("certificate not trusted")
            << "127.0.0.1" << 0 << kSenha << false << cli
            << "Erro Conexão: Falha na conexão segura (TLS) com o servidor SMTP" << QString();
        // One good recipient and one refused: the whole message is given up, since the test
        // expects the server to have taken none.
        QTest::newRow("recipient refused")
            << "127.0.0.1" << 0 << kSenha << true << "maria@cliente.test, recusado@cliente.test"
            << "Erro Envio: O servidor SMTP recusou o destinatário recusado@cliente.test (código 550)\r\n"
            << "Erro ao tentar enviar: O servidor SMTP recusou o destinatário recusado@cliente.test (código 550)";
        QTest::newRow("server expects STARTTLS")
            << "STARTTLS" << 0 << kSenha << true << cli
            << "Erro Conexão: O servidor SMTP 127.0.0.1:PORTA espera STARTTLS: informe TLS=STARTTLS na seção "
               "[Email] de Config.ini\r\n"
            << QString();
        // CA_AUSENTE marks where the path of the absent certificate goes; the test also uses the
        // marker to decide whether to change Config.ini.
        QTest::newRow("certificate file missing")
            << "127.0.0.1" << 0 << kSenha << true << cli
            << "Erro Conexão: Falha na conexão segura (TLS) com o servidor SMTP: o certificado de CertificadoCA "
               "não foi encontrado: CA_AUSENTE\r\n"
            << QString();
        QTest::newRow("address with spaces")
            << "127.0.0.1" << 0 << kSenha << true << "maria silva@cliente.test"
            << "Erro Envio: Endereço de e-mail inválido: maria silva@cliente.test\r\n"
            << "Erro ao tentar enviar: Endereço de e-mail inválido: maria silva@cliente.test";
        QTest::newRow("address without @")
            << "127.0.0.1" << 0 << kSenha << true << "maria.cliente.test"
            << "Erro Envio: Endereço de e-mail inválido: maria.cliente.test\r\n"
            << "Erro ao tentar enviar: Endereço de e-mail inválido: "
               "maria.cliente.test";
        // Nothing but a separator and blanks, so the address list is not empty as text but yields
        // no address.
        QTest::newRow("no recipient") << "127.0.0.1" << 0 << kSenha << true << " ; "
                                      << "Erro Envio: Nenhum destinatário informado\r\n"
                                      << "Erro ao tentar enviar: Nenhum destinatário informado";
    }
    void failures()
    {
        QFETCH(QString, host);
        QFETCH(int, porta);
        QFETCH(QString, senha);
        QFETCH(bool, confiaNoServidor);
        QFETCH(QString, para);
        QFETCH(QString, erro);
        QFETCH(QString, caixa);

        quint16 livre = 0;
        // Port 0 lets the system choose a free port. The listener closes at the end of this block,
        // so the number is known while nobody listens on it any more.
        if (porta < 0) {
            QTcpServer s;
            QVERIFY(s.listen(QHostAddress::LocalHost, 0));
            livre = s.serverPort();
        }
        if (host == QLatin1String("STARTTLS")) {
            // The account of implicit TLS against a server that greets in the clear.
            host = QStringLiteral("127.0.0.1");
            // This replaces m_servidor, so it has to run before the refusal is registered and the
            // port is read below.
            servidorStartTls(false);
        }
        // Registered for every row, but it matters just to the row that names this address.
        m_servidor->recusaDestinatario(QStringLiteral("recusado@cliente.test"));
        // Writes the account anew with the row's host and password, so the edits to the file below
        // must come after it.
        conta(host, porta < 0 ? livre : m_servidor->porta(), senha);
        const QString caAusente = m_dir.filePath(QStringLiteral("nao-existe/ca.pem"));
        if (erro.contains(QLatin1String("CA_AUSENTE"))) {
            erro.replace(QStringLiteral("CA_AUSENTE"), caAusente);
            // Swaps the certificate path inside the file conta() has just written. The folder
            // nao-existe is not created, so the path cannot exist.
            writeIni(config(), QString::fromUtf8(bytesDe(config())).replace(m_cert, caAusente));
        }
        erro.replace(QStringLiteral("PORTA"), QString::number(m_servidor->porta()));
        // Without the CertificadoCA line the sender has no reason to accept the server's home-made
        // certificate.
        if (!confiaNoServidor)
            writeIni(config(), QString::fromUtf8(bytesDe(config()))
                                   .remove(QRegularExpression(QStringLiteral("CertificadoCA=[^\n]*\n"))));
        ScopedRecordingDialogs dlg;
        TEmail email;
        QVERIFY(!email.SendEmailMeu({}, {}, para, {}, {}, QStringLiteral("Assunto"), QStringLiteral("Corpo"),
                                    {}));
        QVERIFY2(sErroEmail.startsWith(erro), qPrintable(sErroEmail));
        // The stored text ends with a line break in every row, whichever stage failed.
        QVERIFY(sErroEmail.endsWith(QStringLiteral("\r\n")));
        if (caixa.isEmpty()) {
            QCOMPARE(dlg->texts(), QStringList());
        } else {
            // Exactly one box and of the error kind, so a failure is not told twice.
            QCOMPARE(dlg->shown.size(), 1);
            QCOMPARE(int(dlg->shown.first().kind), int(RecordingDialogs::Error));
            QVERIFY2(dlg->last().startsWith(caixa), qPrintable(dlg->last()));
        }
        // Holds for every row, even the one where the first recipient was acceptable.
        QCOMPARE(m_servidor->mensagens().size(), 0);
        // One refused login means the sender does not try the same password again.
        if (QTest::currentDataTag() == QLatin1String("wrong password"))
            QCOMPARE(m_servidor->loginsRecusados(), 1);
        // Whatever went wrong, no password is in what the user reads.
        QVERIFY(!sErroEmail.contains(senha) || senha.isEmpty());
        // Checked apart from the row's own password, since the wrong-password row uses another one
        // than the server expects.
        QVERIFY(!sErroEmail.contains(kSenha));
        for (const QString &t : dlg->texts())
            QVERIFY(!t.contains(kSenha) && !t.contains(QStringLiteral("senha-errada")));
    }

    // A server that takes the connection and then says nothing: the sending ends at its time limit, and the
    // till keeps painting meanwhile.
    void silentServerEndsAtTheLimit()
    {
        // The connection itself succeeds, as the system accepts it for a listening socket, but no
        // byte is ever answered. The wait therefore happens after connecting.
        QTcpServer mudo;
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        conta(QStringLiteral("127.0.0.1"), mudo.serverPort(), kSenha);
        ScopedRecordingDialogs dlg;
        TEmail email;
        // Two seconds keep the test short, and the elapsed time below is judged against this
        // value.
        email.iTempoConexao = 2;
        int batidas = 0;
        QTimer relogio;
        // The counter moves just when the event loop runs during the sending. A sending that
        // blocked the thread would leave it at 0.
        connect(&relogio, &QTimer::timeout, [&batidas] { ++batidas; });
        relogio.start(100);
        QElapsedTimer t;
        t.start();
        QVERIFY(!email.SendEmailMeu({}, {}, QStringLiteral("c@cliente.test"), {}, {}, QStringLiteral("A"),
                                    QStringLiteral("B"), {}));
        const qint64 ms = t.elapsed();
        // The lower bound shows the sender really waited for its limit of 2 s; the upper one
        // leaves room for a slow machine.
        QVERIFY2(ms >= 1500 && ms < 8000, qPrintable(QString::number(ms)));
        QVERIFY2(sErroEmail.startsWith(QStringLiteral("Erro Conexão: O servidor SMTP não respondeu a tempo")),
                 qPrintable(sErroEmail));
        // At one beat per 100 ms, two seconds allow about 20; asking for 5 tolerates a busy
        // machine.
        QVERIFY2(batidas >= 5, qPrintable(QString::number(batidas)));
        QCOMPARE(dlg->texts(), QStringList());
    }

    // The password: the environment first; the file's only when nobody else can read the file.
    void passwordRule_data()
    {
        QTest::addColumn<QString>("ambiente"); // null: not set
        QTest::addColumn<QString>("arquivo");  // null: no Password key
        QTest::addColumn<bool>("soDono");
        QTest::addColumn<bool>("enviado");

        QTest::newRow("file, owner only") << QString() << kSenha << true << true;
        // The password in the file is wrong here, so an accepted login proves that the one from
        // the environment was used, and that the file's permissions then do not matter.
        QTest::newRow("environment, file open to others") << kSenha << "velha" << false << true;
        QTest::newRow("environment wins over the file") << kSenha << "velha" << true << true;
        // The password is right but group and others may read the file, so the sending must fail.
        QTest::newRow("file open to others") << QString() << kSenha << false << false;
    }
    void passwordRule()
    {
        QFETCH(QString, ambiente);
        QFETCH(QString, arquivo);
        QFETCH(bool, soDono);
        QFETCH(bool, enviado);
        // A null value leaves the variable unset, which is different from setting it to an empty
        // text.
        if (!ambiente.isNull()) qputenv("VORN_SMTP_PASSWORD", ambiente.toUtf8());
        conta(QStringLiteral("127.0.0.1"), m_servidor->porta(), arquivo, QString(),
              soDono ? QFile::ReadOwner | QFile::WriteOwner
                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        ScopedRecordingDialogs dlg;
        TEmail email;
        QCOMPARE(email.SendEmailMeu({}, {}, QStringLiteral("c@cliente.test"), {}, {}, QStringLiteral("A"),
                                    QStringLiteral("B"), {}),
                 enviado);
        // Removed before the remaining checks, any of which may leave the function early.
        qunsetenv("VORN_SMTP_PASSWORD");
        if (enviado) {
            QCOMPARE(m_servidor->mensagens().size(), 1);
            QCOMPARE(m_servidor->mensagens().first().senha, kSenha);
            return;
        }
        QCOMPARE(sErroEmail,
                 QStringLiteral("Erro Conexão: A senha do e-mail não é usada porque o arquivo ") + config() +
                     QStringLiteral(" pode ser lido por outros usuários. Deixe-o acessível somente ao "
                                    "seu dono (chmod 600) ou informe a senha na variável de ambiente "
                                    "VORN_SMTP_PASSWORD.\r\n"));
        // No session at all: the password rule is applied before the sender connects.
        QCOMPARE(m_servidor->sessoes(), 0);
        QCOMPARE(dlg->texts(), QStringList());
    }

    // Section and key names are written in another case than conta() uses, and must still be
    // found. Keys left out give port 465 and empty texts, not an error.
    void readsConfig()
    {
        writeIni(config(), QStringLiteral("[EMAIL]\nfrom=a@b.test\nHOST=smtp.b.test\nusername=conta\n"));
        TConfigEmail cfg;
        QString erro;
        QVERIFY(TEmail::LerConfig(config(), cfg, erro));
        QCOMPARE(cfg.sFrom, QStringLiteral("a@b.test"));
        QCOMPARE(cfg.sHost, QStringLiteral("smtp.b.test"));
        QCOMPARE(cfg.sUserName, QStringLiteral("conta"));
        QCOMPARE(cfg.iPort, 465);
        QCOMPARE(cfg.sPassword, QString());
        QCOMPARE(cfg.sBccList, QString());
    }

    // ---- The A4 sheet, read back from its PDF

    void sheetEdgeCases_data()
    {
        // The two switches go together, so each optional block of the sheet is seen once present
        // and once absent.
        QTest::addColumn<bool>("comObs");
        QTest::addColumn<bool>("comAdicional");
        QTest::newRow("remark and add-ons") << true << true;
        QTest::newRow("neither") << false << false;
    }
    void sheetEdgeCases()
    {
        QFETCH(bool, comObs);
        QFETCH(bool, comAdicional);
        venda(7, 5, comObs, comAdicional);
        // 105 + 105 + 40 = 250 characters. A different letter for each stretch shows exactly where
        // the sheet breaks the lines.
        const QString msg = QString(105, u'A') + QString(105, u'B') + QString(40, u'C');
        exec(QStringLiteral("UPDATE PARAMETR SET MENSAGEM_RELATORIO_VENDA = '%1' WHERE CODIGO = 1").arg(msg));
        const QString pdf = m_dir.filePath(QStringLiteral("ficha.pdf"));
        TRel_Venda_laser ficha(7);
        QString erro;
        QVERIFY2(ficha.exportPdf(pdf, &erro), qPrintable(erro));
        const QString t = pdfTexto(pdf);
        QVERIFY2(t.contains(QStringLiteral("* * * VENDA FINALIZADA * * *")), qPrintable(t));
        // Several texts are derived from the values in venda(): seller 3 prints as 003, entry 40
        // as 000040, the items add up to 58,00 and the weight is 2 x 1.25 = 2,500.
        for (const char *s : {"Restaurante São João",
                              "Nr. da Venda",
                              "Lancto Financeiro:",
                              "003 JOAO GARCOM",
                              "5 - MARIA DA SILVA",
                              "Ponto de Referência:",
                              "Perto da praça",
                              "PRODUTOS",
                              "SERVICOS",
                              "PIZZA GRANDE",
                              "PZ01",
                              "TAXA DE ENTREGA",
                              "TOTAL DE",
                              "58,00",
                              "Sub-Total :",
                              "Desconto :",
                              "Acréscimo:",
                              "TOTAL :",
                              "57,00",
                              "Nr.Ítens:",
                              "Peso Total:",
                              "2,500",
                              "Moeda:",
                              "DINHEIRO",
                              "Vencto/Pagto:",
                              "15/12/26",
                              "000040",
                              "Pago:",
                              "Data/Hora:"})
            QVERIFY2(t.contains(QString::fromUtf8(s)), s);
        // One total for the goods and one for the services.
        QCOMPARE(t.count(QStringLiteral("TOTAL DE")), 2);
        // Comparing with the flag checks both directions: the block must appear with its data and
        // vanish, heading included, without it.
        QCOMPARE(t.contains(QStringLiteral("OBSERVAÇÃO SOBRE A VENDA")), comObs);
        QCOMPARE(t.contains(QStringLiteral("Sem cebola na pizza")), comObs);
        QCOMPARE(t.contains(QStringLiteral("BORDA RECHEADA")), comAdicional);
        QCOMPARE(t.contains(QStringLiteral("Vlr.Unit")), comAdicional);
        // The message on three lines of 105, 105 and 40 characters.
        QStringList linhas;
        // Keeps just the lines made of a single repeated letter. A break in the wrong place gives
        // a line of mixed letters, which is dropped, or another length, and the list below no
        // longer matches.
        for (const QString &l : t.split(u'\n')) {
            static const QRegularExpression soLetra(QStringLiteral("^(A+|B+|C+)$"));
            if (soLetra.match(l.trimmed()).hasMatch()) linhas << l.trimmed();
        }
        QCOMPARE(linhas, (QStringList{QString(105, u'A'), QString(105, u'B'), QString(40, u'C')}));
        // The third line takes all that is left, here 40 + 7 = 47 characters, so text beyond 250
        // is kept and not cut.
        QCOMPARE(TRel_Venda_laser::LinhasMensagem(msg + QStringLiteral("perdido")),
                 (QStringList{QString(105, u'A'), QString(105, u'B'),
                              QString(40, u'C') + QStringLiteral("perdido")}));
    }

    // Sub-Total - Desconto + Acréscimo is the TOTAL, each product type's total is its own, for sales as
    // recording stores them.
    void sheetTotalsAddUp_data()
    {
        // The five values are in the order of the UPDATE in the test, separated by a comma and a
        // space, which is what the split relies on.
        QTest::addColumn<QString>("valores"); // VLRTOT_PROD, VLRTOT_SERV, VLR_DESC, VLRENC_FIN, VLRTOT_NOTA
        QTest::addColumn<QStringList>("linhas");
        QTest::newRow("goods and services") << "58, 8, 2, -1, 57"
                                            << QStringList{"TOTAL DE\\s+PRODUTOS\\s+50,00",
                                                           "TOTAL DE\\s+SERVICOS\\s+8,00",
                                                           "Sub-Total :\\s+58,00",
                                                           "Desconto :\\s+2,00",
                                                           "Acréscimo:\\s+1,00",
                                                           "TOTAL :\\s+57,00"};
        // Goods are 270.40 - 8 = 262.40 and the surcharge is 22.04 + 5 = 27.04, so 270.40 - 5 +
        // 27.04 = 292.44. The items in the database still add up to 50 and 8, so the goods total
        // follows the sale's own fields and not its lines.
        QTest::newRow("discount and charges")
            << "270.40, 8, 5, 22.04, 292.44"
            << QStringList{"TOTAL DE\\s+PRODUTOS\\s+262,40", "Sub-Total :\\s+270,40", "Desconto :\\s+5,00",
                           "Acréscimo:\\s+27,04", "TOTAL :\\s+292,44"};
    }
    void sheetTotalsAddUp()
    {
        QFETCH(QString, valores);
        QFETCH(QStringList, linhas);
        venda(7, 5, false, false);
        const QStringList v = valores.split(QStringLiteral(", "));
        // Only the sale's header is changed; the items and the instalment stay as venda() wrote
        // them.
        exec(QStringLiteral("UPDATE VENDAS SET VLRTOT_PROD=%1, VLRTOT_SERV=%2, VLR_DESC=%3, VLRENC_FIN=%4, "
                            "VLRTOT_NOTA=%5 WHERE CODIGO=7")
                 .arg(v[0], v[1], v[2], v[3], v[4]));
        const QString pdf = m_dir.filePath(QStringLiteral("totais.pdf"));
        TRel_Venda_laser ficha(7);
        QString erro;
        QVERIFY2(ficha.exportPdf(pdf, &erro), qPrintable(erro));
        const QString t = pdfTexto(pdf);
        // The expected lines are regular expressions, in which \s+ absorbs whatever spacing the
        // layout leaves between label and amount.
        for (const QString &l : linhas)
            QVERIFY2(QRegularExpression(l).match(t).hasMatch(), qPrintable(l + u'\n' + t));
    }

    // The instalment's payment type and status print whole: a long one goes on under itself.
    void sheetInstalmentTextsWhole_data()
    {
        QTest::addColumn<QString>("moeda");
        QTest::addColumn<QString>("status");
        QTest::newRow("card, open") << "CARTÃO DE CRÉDITO"
                                    << "ABERTA";
        QTest::newRow("cancelled") << "DINHEIRO"
                                   << "CANCELADA";
        // This name needs more than one line in its column, so its words may end up apart in the
        // extracted text.
        QTest::newRow("type longer than its column") << "VALE ALIMENTAÇÃO CONVÊNIO DA EMPRESA"
                                                     << "PAGA";
    }
    void sheetInstalmentTextsWhole()
    {
        QFETCH(QString, moeda);
        QFETCH(QString, status);
        venda(7, 5, false, false);
        // Changes the rows venda() inserted, so it has to follow that call.
        exec(QStringLiteral("UPDATE TPMOEDAS SET NOME = '%1' WHERE CODIGO = 1").arg(moeda));
        exec(QStringLiteral("UPDATE PARCRECE SET STATUS = '%1' WHERE LANCTO = 40").arg(status));
        const QString pdf = m_dir.filePath(QStringLiteral("parcelas.pdf"));
        TRel_Venda_laser ficha(7);
        QString erro;
        QVERIFY2(ficha.exportPdf(pdf, &erro), qPrintable(erro));
        // Split into words because a name that goes on underneath itself is not one continuous
        // text in the PDF. Comparing whole words also catches a status that lost its last letter.
        const QStringList palavras = pdfTexto(pdf).split(QRegularExpression(QStringLiteral("\\s+")));
        QVERIFY2(palavras.contains(status), qPrintable(palavras.join(u' ')));
        for (const QString &p : moeda.split(u' '))
            QVERIFY2(palavras.contains(p), qPrintable(p));
        // The status must also stand right after its label and end in a blank, so it is neither
        // cut nor run into the next text.
        QVERIFY(QRegularExpression(QStringLiteral("Status:\\s+") + status + QStringLiteral("\\s"))
                    .match(pdfTexto(pdf))
                    .hasMatch());
    }

    // The company's logo on the sheet, and not on the copy that goes by mail.
    void sheetLogo()
    {
        venda(7, 5, false, false);
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QByteArray png;
        // The image is encoded as PNG in memory, so the bytes can be stored as a parameter without
        // a file.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.setSql(QStringLiteral("UPDATE PARAMETR SET LOGO = :LOGO WHERE CODIGO = 1"));
        q.setParam(QStringLiteral("LOGO"), png);
        q.execSql();
        // Ends a transaction the update may have opened before the sheet reads the row.
        dtmBrelvin().ConnBrelvin.commitIfOpen();

        TRel_Venda_laser ficha(7);
        // Counts the pictures in the company's block that really hold an image. prepare() runs
        // again at each call, so a change of bLogoLigado in between takes effect.
        const auto imagens = [&ficha] {
            int n = 0;
            for (const LaidItem &i : ficha.prepare().itemsOf(QStringLiteral("empresa")))
                if (i.kind == ReportElement::Image && !i.image.isNull()) ++n;
            return n;
        };
        QCOMPARE(imagens(), 1);
        // The logo stays in the database; the switch alone removes it from the sheet.
        ficha.bLogoLigado = false;
        QCOMPARE(imagens(), 0);
    }

    // ---- The sale by e-mail

    void mailsTheSale_data()
    {
        // Customer 1 is the consumer of the counter: a typed address is used for this message and
        // not stored. For customer 5 a valid typed address is stored, trimmed, and used from then
        // on.
        QTest::addColumn<int>("cliente");
        QTest::addColumn<QString>("cadastrado"); // the customer's address on file; null: none
        QTest::addColumn<QStringList>("digitado"); // what the user types, in turn; null: cancels
        QTest::addColumn<QString>("destino");      // where the message goes; empty: nothing sent
        QTest::addColumn<QString>("gravado");      // the customer's address afterwards

        // Has no @, so it is refused wherever it is typed or found stored.
        const QString errado = QStringLiteral("bruno arroba cliente");
        QTest::newRow("consumer, address typed") << 1 << QString() << QStringList{"  balcao@cliente.test "}
                                                 << "balcao@cliente.test" << QString();
        QTest::newRow("consumer, cancel") << 1 << QString() << QStringList{QString()} << QString() << QString();
        // Blanks count as giving up, not as a wrong address, so no warning is expected.
        QTest::newRow("consumer, blank") << 1 << QString() << QStringList{"   "} << QString() << QString();
        QTest::newRow("consumer, typed wrong, then right")
            << 1 << QString() << QStringList{errado, "balcao@cliente.test"} << "balcao@cliente.test" << QString();
        QTest::newRow("customer without address")
            << 5 << QString() << QStringList{" maria@cliente.test  "} << "maria@cliente.test"
            << "maria@cliente.test";
        QTest::newRow("customer without address, cancel")
            << 5 << QString() << QStringList{QString()} << QString() << QString();
        // The wrong address is never stored: the user corrects it, or nothing changes.
        QTest::newRow("customer without address, typed wrong, then right")
            << 5 << QString() << QStringList{errado, "maria@cliente.test"} << "maria@cliente.test"
            << "maria@cliente.test";
        QTest::newRow("customer without address, typed wrong, then cancel")
            << 5 << QString() << QStringList{errado, QString()} << QString() << QString();
        // One wrong address spoils the whole answer: the good one is neither stored nor used.
        QTest::newRow("customer without address, one of two wrong")
            << 5 << QString() << QStringList{"maria@cliente.test; joao", QString()} << QString() << QString();
        // An empty list means that no question may be asked.
        QTest::newRow("customer with address")
            << 5 << "maria@cliente.test" << QStringList() << "maria@cliente.test"
            << "maria@cliente.test";
        // A wrong address left stored by an older version is asked again, to be corrected.
        QTest::newRow("customer with a wrong address stored")
            << 5 << errado << QStringList{"maria@cliente.test"} << "maria@cliente.test"
            << "maria@cliente.test";
        // After a cancel the stored address stays as it was, wrong or not.
        QTest::newRow("customer with a wrong address stored, cancel")
            << 5 << errado << QStringList{QString()} << QString() << errado;
    }
    void mailsTheSale()
    {
        QFETCH(int, cliente);
        QFETCH(QString, cadastrado);
        QFETCH(QStringList, digitado);
        QFETCH(QString, destino);
        QFETCH(QString, gravado);
        venda(7, cliente, false, false, cadastrado);
        ScopedRecordingDialogs dlg;
        // The answers must be queued before the call, which consumes them one by one. A null text
        // becomes an empty optional, which is how the recorder reports a cancel.
        for (const QString &d : std::as_const(digitado))
            dlg->inputAnswers.enqueue(d.isNull() ? std::nullopt : std::optional<QString>(d));
        // The PDF folder outlives a test, so a Venda_000007.Pdf left by an earlier row could
        // satisfy the check that the file exists.
        QDir(pasta() + QStringLiteral("PDF")).removeRecursively();

        TRel_Venda_laser ficha(7);
        ficha.bLogoLigado = false;
        // The result is true just when the message went out; a cancel returns false like a
        // failure.
        QCOMPARE(TauxOtr::EnviaEmailVenda(7, ficha.QuickRep1, teVenda), !destino.isEmpty());

        // Each answer is asked for; each wrong one is said so before the next question, which offers it
        // for correction.
        QList<RecordingDialogs::Shown> perguntas;
        // Leaves out the closing message, so that questions and warnings remain in the order they
        // were shown.
        for (const auto &m : std::as_const(dlg->shown))
            if (m.kind != RecordingDialogs::Information && m.kind != RecordingDialogs::Error) perguntas << m;
        // n answers mean n questions with a warning between each two: 2 answers give 2 x 2 - 1 =
        // 3. No answers give 0, which the formula alone would turn into -1.
        QCOMPARE(perguntas.size(), digitado.isEmpty() ? 0 : digitado.size() * 2 - 1);
        for (qsizetype i = 0; i < perguntas.size(); ++i) {
            // Questions sit at the even places and the warnings about a wrong address at the odd
            // ones.
            if (i % 2 == 0) {
                QCOMPARE(int(perguntas[i].kind), int(RecordingDialogs::Input));
                QCOMPARE(perguntas[i].title, QStringLiteral("E-mail"));
                QCOMPARE(perguntas[i].text, QStringLiteral("Favor informar o E-mail do Cliente"));
            } else {
                QCOMPARE(int(perguntas[i].kind), int(RecordingDialogs::Warning));
                QVERIFY2(perguntas[i].text.startsWith(QStringLiteral("Endereço de e-mail inválido: ")),
                         qPrintable(perguntas[i].text));
            }
        }
        QCOMPARE(scalar(QStringLiteral("SELECT E_MAIL FROM ACADCLIE WHERE CODIGO = 5")).toString(), gravado);
        // The consumer's record must not receive the address typed for one sale.
        QVERIFY(scalar(QStringLiteral("SELECT E_MAIL FROM ACADCLIE WHERE CODIGO = 1")).isNull());
        // Storing the address must not leave a transaction open, on a cancel either.
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        if (destino.isEmpty()) {
            QCOMPARE(m_servidor->mensagens().size(), 0);
            // After a cancel nothing else is shown, neither an error nor a confirmation.
            QCOMPARE(dlg->shown.size(), perguntas.size());
            return;
        }
        QCOMPARE(dlg->last(), QStringLiteral("E-mail enviado - OK"));
        QCOMPARE(int(dlg->shown.last().kind), int(RecordingDialogs::Information));
        // The sale's number is padded to six digits in the file name, and the file stays on disk
        // after the sending.
        const QString arquivo = pasta() + QStringLiteral("PDF/Venda_000007.Pdf");
        QVERIFY(QFileInfo::exists(arquivo));
        const auto recebidas = m_servidor->mensagens();
        QCOMPARE(recebidas.size(), 1);
        // The first recipient is the customer, trimmed, and the second is the company's copy.
        QCOMPARE(recebidas.first().rcptTo.first(), destino);
        QCOMPARE(recebidas.first().rcptTo.value(1), kEmpresa);
        const MimeLido lido = MimeLido::ler(recebidas.first().data);
        const QString texto = QStringLiteral("Segue em anexo Arquivo de Venda da Empresa: ") + kFantasia;
        QCOMPARE(lido.cabecalho("Subject"), texto);
        QCOMPARE(QString::fromUtf8(lido.partes.value(0).corpo), texto);
        QCOMPARE(lido.partes.value(1).nomeArquivo(), QStringLiteral("Venda_000007.Pdf"));
        // The attachment must equal the file on disk. As two empty arrays would be equal too, the
        // next check asks for the PDF signature.
        QVERIFY(lido.partes.value(1).corpo == bytesDe(arquivo));
        QVERIFY(lido.partes.value(1).corpo.startsWith("%PDF"));
    }

    // The other documents: their table, file prefix and word, accents sent as UTF-8.
    void mailsOtherDocuments_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("tabela");
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<QString>("assunto");
        // Document 3 gives 000003 in the file name; the enum goes through int because the column
        // holds plain numbers.
        QTest::newRow("quote") << int(teOrcamento) << "ORCAMENT"
                               << "Orcamento_000003.Pdf"
                               << "Segue em anexo Arquivo de Orçamento da Empresa: ";
        QTest::newRow("order") << int(tePedOs) << "OSPEDIDO"
                               << "Pedido_000003.Pdf"
                               << "Segue em anexo Arquivo de Pedido / OS da Empresa: ";
    }
    void mailsOtherDocuments()
    {
        QFETCH(int, tipo);
        QFETCH(QString, tabela);
        QFETCH(QString, arquivo);
        QFETCH(QString, assunto);
        venda(7, 5, false, false, QStringLiteral("maria@cliente.test"));
        // The customer is found through this table's CLIENTE column, not through the sale. Only
        // the table name changes between the rows, and a name cannot be passed as a bound value.
        exec(QStringLiteral("INSERT INTO %1 (CODIGO, CLIENTE) VALUES (3, 5)").arg(tabela));
        ScopedRecordingDialogs dlg;
        TRel_Venda_laser ficha(7);
        // The sheet is still that of sale 7, while number and type 3 and `tipo` decide the
        // address, file name and wording.
        QVERIFY(TauxOtr::EnviaEmailVenda(3, ficha.QuickRep1, TTipoEmail(tipo)));
        QCOMPARE(dlg->texts(), QStringList{QStringLiteral("E-mail enviado - OK")});
        const MimeLido lido = MimeLido::ler(m_servidor->mensagens().value(0).data);
        QCOMPARE(lido.cabecalho("Subject"), assunto + kFantasia);
        QCOMPARE(QString::fromUtf8(lido.partes.value(0).corpo), assunto + kFantasia);
        QCOMPARE(lido.partes.value(1).nomeArquivo(), arquivo);
    }

    // A failed mail tells why, and the customer's typed address is all that stays written.
    void mailFailureTellsWhy()
    {
        venda(7, 5, false, false);
        // Replaces the good account from init() with one whose password the server refuses.
        conta(QStringLiteral("127.0.0.1"), m_servidor->porta(), QStringLiteral("errada"));
        ScopedRecordingDialogs dlg;
        dlg->inputAnswers.enqueue(QStringLiteral("maria@cliente.test"));
        TRel_Venda_laser ficha(7);
        QVERIFY(!TauxOtr::EnviaEmailVenda(7, ficha.QuickRep1, teVenda));
        // The question for the address and then the error, with no confirmation.
        QCOMPARE(dlg->shown.size(), 2);
        QCOMPARE(int(dlg->shown.last().kind), int(RecordingDialogs::Error));
        QVERIFY2(dlg->last().startsWith(QStringLiteral("E-mail NÃO enviado:\r\nErro Conexão: ")),
                 qPrintable(dlg->last()));
        // The address is stored before the sending is tried, so a failed login does not lose what
        // the user typed.
        QCOMPARE(scalar(QStringLiteral("SELECT E_MAIL FROM ACADCLIE WHERE CODIGO = 5")).toString(),
                 QStringLiteral("maria@cliente.test"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM VENDAS")).toInt(), 1);
    }

    // Covers the PDF key of [Pastas]: a folder set there is used and created, and without the file
    // the default is the PDF folder under the application's.
    void pdfFolderSetting()
    {
        const QString ini = Globais::ArquivoIni();
        const QString outra = m_dir.filePath(QStringLiteral("documentos/pdf"));
        writeIni(ini, QStringLiteral("[Pastas]\nPDF=%1\n").arg(outra));
        const QString configurada = TauxOtr::PastaPdf();
        // The setting is read first and the file removed before any check, so a failure here
        // cannot send the PDFs of later tests to the other folder.
        QFile::remove(ini);
        // The folder is written without a final slash and must come back with one, since file
        // names are appended to it.
        QCOMPARE(configurada, outra + u'/');
        // Its parent does not exist beforehand either, so the whole path has to be created.
        QVERIFY(QFileInfo(outra).isDir());
        // Asked again in the same process, the answer changes, so the setting is not remembered
        // from the first call.
        QCOMPARE(TauxOtr::PastaPdf(), pasta() + QStringLiteral("PDF/"));
    }

    // ---- The menu

    void menuByItsName()
    {
        venda(7, 5, false, false, QStringLiteral("maria@cliente.test"));
        QVariantMap recibo;
        // Takes the place of the receipt window: it keeps the parameters it was opened with and
        // answers Accepted at once, as if the receipt had been printed.
        ScopedWindowOverride cupom(QStringLiteral("TEmite_CUPOM_PARCELAS"),
                                   [&recibo](QWidget *, const QVariantMap &in, QVariantMap *) {
                                       recibo = in;
                                       return int(QDialog::Accepted);
                                   });
        bool visto = false;
        // Has to be armed before the menu opens, because open() does not return until the window
        // closes. A failed check in here leaves just the lambda, hence the flag checked
        // afterwards.
        quandoModal([&visto](QWidget *w) {
            auto *menu = qobject_cast<Tmenu_venda_geral *>(w);
            QVERIFY(menu);
            visto = true;
            QCOMPARE(QApplication::focusWidget(), menu->btnFichaVenda);
            QCOMPARE(menu->windowTitle(), QStringLiteral("Menu Geral de Venda"));
            QCOMPARE(menu->lblTitulo->text(), QStringLiteral("IMPRIMIR"));
            QCOMPARE(menu->iCod_Venda, 7);
            // The fiscal note's panel and button stay hidden in this case. The button's caption
            // shares the letter A with the sale sheet's, and just one of the two is visible.
            QVERIFY(!menu->pnlNfe->isVisible());
            QVERIFY(!menu->btnNfe->isVisible());
            QCOMPARE(menu->btnNfe->text(), QStringLiteral("&A - Emite NFE (NFeletrônica) ou Nota Fiscal "));
            QCOMPARE(menu->btnFichaVenda->text(), QStringLiteral("&A - Emitir Ficha de Venda"));
            QCOMPARE(menu->btnCupomParcelas->text(), QStringLiteral("&B - Emitir Cupom - Parcelas"));
            QCOMPARE(menu->bbtn_sair->text(), QStringLiteral("F1-Fechar"));
            // The receipt, which closes the menu once printed.
            menu->btnCupomParcelas->click();
        });
        QCOMPARE(WindowOpener::open(QStringLiteral("Tmenu_venda_geral"), nullptr,
                                    {{QStringLiteral("iCod_Venda"), 7}}),
                 int(QDialog::Accepted));
        QVERIFY(visto);
        // The menu must hand its own sale on to the receipt window.
        QCOMPARE(recibo.value(QStringLiteral("iCod_Venda")).toInt(), 7);

        // F1 closes the menu without printing anything, and the caller gets Rejected.
        quandoModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_F1); });
        QCOMPARE(WindowOpener::open(QStringLiteral("Tmenu_venda_geral"), nullptr,
                                    {{QStringLiteral("iCod_Venda"), 7}}),
                 int(QDialog::Rejected));
    }

    // "No" mails the sheet without the logo; "Yes" shows the print preview; either way the menu closes.
    void menuSaleSheet()
    {
        venda(7, 5, false, false, QStringLiteral("maria@cliente.test"));
        ScopedRecordingDialogs dlg;
        // False answers "No" to the question, which is the way to the mail.
        dlg->confirmAnswers.enqueue(false);
        Tmenu_venda_geral menu;
        menu.iCod_Venda = 7;
        menu.btnFichaVendaClick();
        // The customer has a valid address on file, so no question about it comes between these
        // two messages.
        QCOMPARE(dlg->texts(), (QStringList{QStringLiteral("Yes-(Imprimir) No-(Mandar Como E-mail)"),
                                            QStringLiteral("E-mail enviado - OK")}));
        QCOMPARE(menu.result(), int(QDialog::Accepted));
        QCOMPARE(m_servidor->mensagens().size(), 1);

        // Clears just the recorded dialogs. The server keeps its message, so the count at the end
        // must still be 1.
        dlg->clear();
        dlg->confirmAnswers.enqueue(true);
        Tmenu_venda_geral menu2;
        menu2.iCod_Venda = 7;
        bool previa = false;
        // Prepared before the click, which does not return while the preview is open. The cast
        // gives null for any other window, so the flag also proves which one appeared.
        quandoModal([&previa](QWidget *w) { previa = qobject_cast<ReportPreview *>(w) != nullptr; });
        menu2.btnFichaVendaClick();
        QVERIFY(previa);
        QCOMPARE(menu2.result(), int(QDialog::Accepted));
        QCOMPARE(m_servidor->mensagens().size(), 1);
    }

    // Both answers of the sheet's question act, so Enter gives the first one: the sheet is printed, not
    // mailed. Driven through the real message box, as the cashier meets it.
    void enterOnTheSheetQuestionPrints()
    {
        venda(7, 5, false, false, QStringLiteral("maria@cliente.test"));
        // The real message boxes replace the recorder for this test alone, and the previous object
        // is kept in `anterior` meanwhile.
        auto anterior = setDialogs(std::make_unique<MessageBoxDialogs>());
        // Puts the previous dialogs back on every way out, including a failed check, so later
        // tests do not stop at a real box. It is declared after `anterior` and therefore runs
        // before that is destroyed.
        const auto devolve = qScopeGuard([&anterior] { setDialogs(std::move(anterior)); });
        Tmenu_venda_geral menu;
        menu.iCod_Venda = 7;
        QString pergunta;
        bool previa = false;
        // Both handlers are armed before the click and are told apart by window class, as the
        // preview opens after the question has been answered.
        quandoModal("QMessageBox", [&pergunta](QWidget *w) {
            pergunta = static_cast<QMessageBox *>(w)->text();
            // The key goes to whichever widget has the focus, so the test depends on the default
            // button and does not choose one itself.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        // Closing the preview is what lets btnFichaVendaClick() return.
        quandoModal("ReportPreview", [&previa](QWidget *w) {
            previa = true;
            static_cast<QDialog *>(w)->reject();
        });
        menu.btnFichaVendaClick();
        QCOMPARE(pergunta, QStringLiteral("Yes-(Imprimir) No-(Mandar Como E-mail)"));
        QVERIFY(previa);
        // Enter must not have taken the mail path, even though the customer has an address to send
        // to.
        QCOMPARE(m_servidor->mensagens().size(), 0);
        QCOMPARE(menu.result(), int(QDialog::Accepted));
    }
};

// Provides main() with the application object that the windows need. As the class is declared in a
// .cpp, the moc output has to be included after it.
QTEST_MAIN(TstMail)
#include "tst_mail.moc"
