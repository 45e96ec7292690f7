/*
 * Drives the customer register window end to end, as a user at the keyboard would, against a
 * freshly opened database for each data row. A small HTTP server inside the test process stands in
 * for the postal-code service, and the window finds it through the ini file beside the executable.
 * Keys and clicks go to the focused widget; then the test compares the recorded messages, the
 * focus, the form and the stored rows. The order matters: rows and ini file first, then the
 * recorder of dialogs, then the window, so that the window meets its data and its messages are
 * caught.
 */
#include "Lib.h"
#include "ceplookup.h"
#include "checkoutwindows.h"
#include "clock.h"
#include "customerswindows.h"
#include "modal.h"
#include "otherworkstation.h"
#include "recordingdialogs.h"
#include "testdb.h"
#include "testini.h"
#include "untCadClientes.h"
#include "untConsBase.h"
#include "untFinalizarMesa.h"
#include "untdtmBrelvin.h"
#include "windowopener.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSslSocket>
#include <QStackedWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <tuple>

using TestDb::exec;
using TestDb::scalar;

namespace {

// A postal-code service on 127.0.0.1: answers each code it was given with its status and body, after a
// delay when told, and 404 to any other; keeps the paths it was asked.
class ServidorCep : public QObject
{
public:
    // One canned answer. The tests fill it by position, as in {200, kSantos, 0}, so the order of
    // the fields is part of its use; a new field belongs at the end, with a default, or the
    // existing lists change meaning.
    struct Resposta
    {
        int status = 200;
        QByteArray corpo;
        int atrasoMs = 0;
        bool aosPoucos = false; // the headers and a first byte at once, the rest after the delay
    };

    // No port is given to listen, so the system picks a free one and parallel runs do not collide.
    // The server lives in the test's own thread: it can answer while the lookup waits only because
    // that wait runs an event loop. A lookup that blocked the thread would end in its time-out in
    // each of these tests.
    ServidorCep()
    {
        if (!m_servidor.listen(QHostAddress::LocalHost)) qFatal("cannot listen on 127.0.0.1");
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several connections, so the queue is emptied.
            // Each socket deletes itself once disconnected, through the event loop, because the
            // signal comes from inside the socket's own code.
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { le(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/ws/{cep}/json/").arg(m_servidor.serverPort());
    }

    // Keyed by the code exactly as it stands in the path, that is eight digits without the dash; a
    // key written "11010-000" would not be matched and the request would get the 404.
    QHash<QString, Resposta> respostas;
    // Paths in the order they came, those answered 404 included. Tests count them to prove that a
    // lookup was made once, or not at all.
    QStringList pedidos;

private:
    // Reads one request and answers it. TCP may deliver the headers in pieces, so what has come so
    // far is kept in a property of the socket, and nothing is answered until the blank line that
    // ends the headers has arrived.
    void le(QTcpSocket *s)
    {
        QByteArray pedido = s->property("pedido").toByteArray() + s->readAll();
        s->setProperty("pedido", pedido);
        if (!pedido.contains("\r\n\r\n")) return;
        // "GET /ws/11010000/json/ HTTP/1.1" split at blanks gives the path as item 1. Cut at the
        // slashes, the path has an empty section 0, "ws" as section 1 and the code as section 2.
        const QString caminho = QString::fromLatin1(pedido.split(' ').value(1));
        pedidos << caminho;
        const QString cep = caminho.section(u'/', 2, 2);
        const Resposta r = respostas.value(cep, Resposta{404, "{}", 0});
        const QByteArray resposta =
            "HTTP/1.1 " + QByteArray::number(r.status) +
            " X\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
            QByteArray::number(r.corpo.size()) + "\r\nConnection: close\r\n\r\n" + r.corpo;
        // The headers' length is the whole answer less the body; one more byte reaches into the
        // body. With 150 bytes of headers, 151 go out at once and the rest waits. For an ordinary
        // answer this is 0 and everything is sent together.
        const qsizetype ja = r.aosPoucos ? resposta.size() - r.corpo.size() + 1 : 0;
        if (ja > 0) s->write(resposta.left(ja));
        // The rest is copied into the lambda because it may run long after this method has
        // returned. disconnectFromHost closes once the written bytes are out, so the answer is not
        // cut short.
        const auto envia = [s, resto = resposta.mid(ja)] {
            s->write(resto);
            s->disconnectFromHost();
        };
        // The socket is the timer's context: if the client gives up first and the socket is
        // deleted, the timer's call is dropped instead of writing to an object that is gone. The
        // rows with an answer later than the time-out depend on this.
        if (r.atrasoMs > 0)
            QTimer::singleShot(r.atrasoMs, s, envia);
        else
            envia();
    }

    // Owns the sockets it hands out, so connections still open when a test ends go away with the
    // server.
    QTcpServer m_servidor;
};

// The municipality code is text here and a number in the São Vicente answer below, so the two
// together cover both forms. The names come in mixed case, while the registers hold capitals:
// "Centro" has to become "CENTRO" and find neighbourhood 1.
const QByteArray kSantos =
    QStringLiteral(R"({"cep":"11010-000","logradouro":"Rua XV de Novembro","complemento":"",
"bairro":"Centro","localidade":"Santos","uf":"SP","ibge":"3548500"})")
        .toUtf8();
// "Itararé" and "São Vicente" carry accents that the registers' ITARARE and SAO VICENTE lack, so
// finding codes 2 and 13 from this answer needs a comparison that passes over accents.
const QByteArray kSaoVicente = QStringLiteral(R"({"cep":"11320-000","logradouro":"Avenida Presidente Wilson",
"bairro":"Itararé","localidade":"São Vicente","uf":"SP","ibge":3551009})")
                                   .toUtf8();

// An address a port that nobody listens on.
QString urlRecusada()
{
    // Listening for a moment gets a port number that was free, and closing gives it back: a
    // connection to it is then refused at once, which is a different failure from a service that
    // accepts and stays silent.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 porta = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1/ws/{cep}/json/").arg(porta);
}

QString arquivoIni()
{
    // The settings file sits beside the executable and takes its name up to the last dot:
    // tst_cadclientes.exe gives tst_cadclientes.ini. Tests and window must agree on this path, or
    // the window would not see the address the tests write.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

void usaServico(const QString &url)
{
    // Points the lookup at the given address. Called before the window is built, so that the
    // address is in place whenever the window comes to read it; init() removes the file again
    // before the next row.
    writeIni(arquivoIni(), QStringLiteral("[CEP]\nUrl=%1\n").arg(url));
}

// Two neighbourhoods, three cities (one without its municipality code) and a customer of the back office.
void cadastros()
{
    // FLAG_DELETA is left out for the neighbourhoods and cities, so it starts null; a later 'N'
    // shows that a save marked the row as in use, and a null shows that a refused save left no
    // trace. There is no 'CLI' counter row either: tests that need a known next code insert it
    // themselves.
    exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (1, 'CENTRO', 5)"));
    exec(QStringLiteral("INSERT INTO ACADATIV (CODIGO, DESCRICAO, VALOR_TAXA) VALUES (2, 'ITARARE', 7)"));
    exec(QStringLiteral(
        "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (12, 'SANTOS', 'SP', 3548500)"));
    exec(QStringLiteral(
        "INSERT INTO CIDADE (CODIGO, NOME, UF, COD_CID_IBGE) VALUES (13, 'SAO VICENTE', 'SP', 3551009)"));
    // Exists as a city but has no COD_CID_IBGE, which is enough for "Gravar" to refuse a customer
    // living there.
    exec(QStringLiteral("INSERT INTO CIDADE (CODIGO, NOME, UF) VALUES (14, 'GUARUJA', 'SP')"));
    // Standing 'R' and message type 'B' differ from the "B" and "A" a new form starts with, so a
    // test can tell a value read from the row from a default. The CPF has correct check digits.
    // With the consumer, code 1, the table then holds two customers.
    exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, FANTASIA, CEP, ENDERECO, NUMERO, BAIRRO, "
                        "TIPO_ATIV, CIDADE_ASMAT, "
                        "CIDADE, UF, MUNICIPIO_IBGE, FONE, CPF, CGC, E_MAIL, CONCEITO, TIPO_MENSAGEM_VISUAL) "
                        "VALUES (5, 'JOSE "
                        "PEREIRA', 'ZE DO BAR', '11010000', 'RUA XV DE NOVEMBRO', '95', 'CENTRO', 1, 12, "
                        "'SANTOS', 'SP', 3548500, "
                        "'1332221111', '529.982.247-25', '', 'ZE@BAR.COM', 'R', 'B')"));
}

QStringList textos(const RecordingDialogs &rec)
{
    return rec.texts();
}

// The window under test with the keys a user would press. A constructor cannot end the calling
// test, so it records whether the window became active and the test checks `ok` first: without an
// active window there is no focus, and the keys would go nowhere. The tests declare it after the
// dialog recorder, so that the window is destroyed while the recorder is still in place.
struct Janela
{
    Janela()
    {
        w.show();
        w.activateWindow();
        ok = QTest::qWaitForWindowActive(&w);
    }
    TfrmCadClientes w;
    bool ok = false;

    // The focused widget is looked up at the moment of the key press, so a row of calls walks
    // through the form as Enter moves the focus.
    void enter(QWidget *alvo = nullptr) { QTest::keyClick(alvo ? alvo : foco(), Qt::Key_Return); }
    // Types into the focused field and presses Enter.
    void digita(const QString &texto)
    {
        // The focus is asked for twice, once for the text and once for Enter. Two calls in a row
        // therefore fill two fields: after the phone, the next text lands in the CPF.
        QTest::keyClicks(foco(), texto);
        enter();
    }
    QLineEdit *pesquisa() { return w.findChild<QLineEdit *>(QStringLiteral("EditPesquisa")); }
    void busca(int codigo)
    {
        // F4 turns the search to codes; without it the digits would be looked for as a name. The
        // field may still hold the code of the last save, so F4 must also let the new digits
        // replace it. Typing selects the customer, and F3 can then open it.
        QTest::keyClick(pesquisa(), Qt::Key_F4);
        QTest::keyClicks(pesquisa(), QString::number(codigo));
    }
    // A form filled without passing the fields, as a hurried click on "Gravar" finds it.
    void preenche(const QString &bairro = QStringLiteral("1"), const QString &cidade = QStringLiteral("12"))
    {
        // setText raises no keyboard or focus events, so the checks made when a field is left do
        // not run and "Gravar" has to make them itself. The defaults are codes that cadastros()
        // inserts: neighbourhood 1 and city 12, whose municipality code is 3548500.
        w.edtNome->setText(QStringLiteral("MARIA DAS DORES"));
        w.edtCodigoBairro->setText(bairro);
        w.edtCidade->setText(cidade);
        w.edtMunicipio->setText(QStringLiteral("3548500"));
    }
};

int clientes()
{
    // Counts the consumer too: after cadastros() the answer is 2, and a test that expects 2 is
    // saying that nothing was added.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ACADCLIE")).toInt();
}

QVariant coluna(int codigo, const char *campo)
{
    // Gives null both for a null column and for a customer that does not exist. Tests that ask
    // whether the customer is gone therefore read CODIGO, which an existing row found by that code
    // cannot have null.
    return scalar(
        QStringLiteral("SELECT %1 FROM ACADCLIE WHERE CODIGO=%2").arg(QLatin1String(campo)).arg(codigo));
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. init() runs before each row, not just before each test, so
// no row sees what another one stored.
class TstCadClientes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The local stand-in service is reached directly, whatever proxy the machine names.
        for (const char *v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(v);
        // The checkout and pick-list test opens windows by their class name, which needs them
        // registered beforehand; once per run is enough.
        registerCustomersWindows();
        registerCheckoutWindows();
        // A fixed date and time keeps the day of the run out of the results. The clock is handed
        // over in a unique_ptr, so the application owns it from here on.
        setAppClock(std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0))));
    }

    void init()
    {
        // Runs before each data row. Without the ini file the lookup falls back to the public
        // service, so a test that lets a complete postal code be looked up must call usaServico()
        // first.
        TestDb::openFresh();
        QFile::remove(arquivoIni());
    }

    // init() removes the file before a row, not after it, so the one written by the last row would
    // otherwise stay beside the executable.
    void cleanupTestCase() { QFile::remove(arquivoIni()); }

    // ---- the postal-code lookup on its own

    void postalCodeService_data()
    {
        // Each row below must give its values in this order and with these types. `status`,
        // `corpo`, `atrasoMs` and `aosPoucos` describe what the server does; the last two columns
        // say what the lookup must make of it.
        QTest::addColumn<QString>("cep");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<int>("atrasoMs");
        QTest::addColumn<bool>("aosPoucos");
        QTest::addColumn<int>("resultado");
        QTest::addColumn<QString>("esperado"); // the street found, or the message
        const QString naoAchado = QStringLiteral("CEP 11010-000 não encontrado. Digite o endereço.");
        QTest::newRow("found") << "11010000" << 200 << kSantos << 0 << false << int(TConsultaCep::Encontrado)
                               << "Rua XV de Novembro";
        // The request expected is the same as without the dash: the digits are taken out of the
        // text before the address is built.
        QTest::newRow("typed with its dash") << "11010-000" << 200 << kSantos << 0 << false
                                             << int(TConsultaCep::Encontrado) << "Rua XV de Novembro";
        // The list holds Santos and then São Vicente, and the street expected is that of the
        // second.
        QTest::newRow("several: the last counts")
            << "11010000" << 200 << QByteArray("[" + kSantos + "," + kSaoVicente + "]") << 0 << false
            << int(TConsultaCep::Encontrado) << "Avenida Presidente Wilson";
        // An unknown code can come back with status 200 and the word "erro" in the body, so the
        // status alone does not settle it. The flag is accepted as a JSON true here and as the
        // text "true" in the next row.
        QTest::newRow("unknown: erro true") << "11010000" << 200 << QByteArray(R"({"erro": true})") << 0
                                            << false << int(TConsultaCep::NaoEncontrado) << naoAchado;
        QTest::newRow("unknown: erro as text") << "11010000" << 200 << QByteArray(R"({"erro": "true"})") << 0
                                               << false << int(TConsultaCep::NaoEncontrado) << naoAchado;
        QTest::newRow("unknown: 404") << "11010000" << 404 << QByteArray("{}") << 0 << false
                                      << int(TConsultaCep::NaoEncontrado) << naoAchado;
        QTest::newRow("empty list") << "11010000" << 200 << QByteArray("[]") << 0 << false
                                    << int(TConsultaCep::NaoEncontrado) << naoAchado;
        QTest::newRow("service error")
            << "11010000" << 500 << QByteArray("oops") << 0 << false << int(TConsultaCep::ErroServico)
            << "O serviço de CEP respondeu com erro (HTTP 500). Digite o endereço.";
        QTest::newRow("not JSON")
            << "11010000" << 200 << QByteArray("<html>") << 0 << false << int(TConsultaCep::ErroServico)
            << "O serviço de CEP deu uma resposta que não se pode ler. Digite o endereço.";
        // The server waits 2500 ms against a limit of 1000 ms, a margin wide enough for a slow
        // machine.
        QTest::newRow("answer past the time-out")
            << "11010000" << 200 << kSantos << 2500 << false << int(TConsultaCep::SemResposta)
            << "O serviço de CEP não respondeu em 1 s. Digite o endereço.";
        // The headers and the first byte arrive at once and the rest after 2500 ms. A limit that
        // was satisfied, or started again, by the first bytes would let this answer through; the
        // limit has to cover the whole answer.
        QTest::newRow("answer dribbled past the time-out")
            << "11010000" << 200 << kSantos << 2500 << true << int(TConsultaCep::SemResposta)
            << "O serviço de CEP não respondeu em 1 s. Digite o endereço.";
        QTest::newRow("seven digits")
            << "1101000" << 200 << kSantos << 0 << false << int(TConsultaCep::CepInvalido)
            << "CEP inválido: digite os 8 números do CEP.";
    }
    void postalCodeService()
    {
        QFETCH(QString, cep);
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(int, atrasoMs);
        QFETCH(bool, aosPoucos);
        QFETCH(int, resultado);
        QFETCH(QString, esperado);
        // The answer is registered for 11010000 alone, so a path built wrongly gets the 404 and
        // the row fails. The lookup is given 1000 ms, which is the "1 s" named in the expected
        // messages.
        ServidorCep servidor;
        servidor.respostas.insert(QStringLiteral("11010000"), {status, corpo, atrasoMs, aosPoucos});
        TConsultaCep consulta(servidor.url(), 1000);
        QCOMPARE(int(consulta.consulta(cep)), resultado);
        if (resultado == TConsultaCep::Encontrado) {
            // The whole list is compared, so this demands exactly one request as well as the right
            // path.
            QCOMPARE(servidor.pedidos, QStringList{QStringLiteral("/ws/11010000/json/")});
            QCOMPARE(consulta.endereco().sLogradouro, esperado);
            QVERIFY(consulta.mensagem().isEmpty());
            QCOMPARE(consulta.endereco().sUF, QStringLiteral("SP"));
            // The code must come out as text whichever way JSON carried it; a number turned into
            // text with a fraction or an exponent would match neither value.
            QVERIFY(consulta.endereco().sIBGE == QLatin1String("3548500") ||
                    consulta.endereco().sIBGE == QLatin1String("3551009")); // a number in JSON too
            // The service writes "11010-000", nine characters; eight means that the dash has been
            // dropped, as the CEP column is expected to hold it.
            QCOMPARE(consulta.endereco().sCep.size(), 8);
        } else {
            QCOMPARE(consulta.mensagem(), esperado);
        }
        // A code that is not eight digits is refused before anything goes out on the network.
        if (resultado == TConsultaCep::CepInvalido) QVERIFY(servidor.pedidos.isEmpty());
    }

    void postalCodeServiceDown()
    {
        // A refused connection gives the same result value as a time-out but another message. The
        // comparison takes just the start and the end of the text, because what lies between may
        // depend on the system's own description of the failure.
        TConsultaCep consulta(urlRecusada());
        QCOMPARE(int(consulta.consulta(QStringLiteral("11010000"))), int(TConsultaCep::SemResposta));
        QVERIFY2(consulta.mensagem().startsWith(QStringLiteral("Não foi possível consultar o CEP")),
                 qPrintable(consulta.mensagem()));
        QVERIFY(consulta.mensagem().endsWith(QStringLiteral("Digite o endereço.")));

        // The address is a setting; without one, the public service.
        QCOMPARE(TConsultaCep::urlDoIni(arquivoIni()), TConsultaCep::urlPadrao());
        QVERIFY(TConsultaCep::urlPadrao().startsWith(QStringLiteral("https://")));
        // The public service is reached over TLS: the machine must be able to speak it.
        QVERIFY2(QSslSocket::supportsSsl(), "no TLS backend for the default postal-code service");
        // The address is written and read back and no lookup is made with it, so nothing needs to
        // listen there.
        usaServico(QStringLiteral("http://127.0.0.1:1/{cep}"));
        QCOMPARE(TConsultaCep::urlDoIni(arquivoIni()), QStringLiteral("http://127.0.0.1:1/{cep}"));
    }

    // ---- the whole road: add, save, find, edit, save

    void addSaveFindEditSave()
    {
        cadastros();
        ServidorCep servidor;
        servidor.respostas.insert(QStringLiteral("11010000"), {200, kSantos, 0});
        servidor.respostas.insert(QStringLiteral("11320000"), {200, kSaoVicente, 0});
        usaServico(servidor.url());
        // MST_PROX holds the last code handed out, not the next one: from 1, the first customer
        // saved below gets 2 and the second gets 3.
        exec(QStringLiteral(
            "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CLI', 'Clientes', 1)"));
        // 'N' makes a duplicate CPF a refusal. It is set so that the edit at the end, which passes
        // over the customer's own CPF, would be stopped if the customer were taken for a duplicate
        // of itself.
        exec(QStringLiteral("UPDATE PARAMETRO2 SET DUPLICAR_CPF_CLIENTE='N'"));
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Cadastro de Clientes"));
        QCOMPARE(w.Paginas->currentIndex(), 0);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(), QStringLiteral("Nome"));
        QVERIFY(!w.btnExcluir->isEnabled());
        // Focus arrives through the event loop after the window is shown, hence a comparison that
        // retries instead of one look.
        QTRY_COMPARE(foco(), j.pesquisa());

        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        QCOMPARE(w.Paginas->currentIndex(), 1);
        // sIE tells the save what to do: "I" inserts a new customer and "E" alters the one opened.
        // It is empty again once the form has been given up.
        QCOMPARE(w.sIE, QStringLiteral("I"));
        QCOMPARE(w.EdtConceito->text(), QStringLiteral("B"));
        QCOMPARE(w.tipoMensagem(), QStringLiteral("A"));
        QCOMPARE(foco(), w.edtNome);

        // Typing the name shows the customers whose names start the same.
        QTest::keyClicks(w.edtNome, QStringLiteral("jos"));
        // The comparison is with the start of the name, after the typed text has become capitals:
        // "jos" finds JOSE PEREIRA. Once the field reads "JOSE DA SILVA" no stored name starts
        // that way, and the list must be empty again.
        QCOMPARE(w.QrySemelhantes.recordCount(), 1);
        QCOMPARE(w.QrySemelhantes.field(QStringLiteral("NOME")).asString(), QStringLiteral("JOSE PEREIRA"));
        QCOMPARE(w.QrySemelhantes.field(QStringLiteral("FONE")).asString(), QStringLiteral("1332221111"));
        QTest::keyClicks(w.edtNome, QStringLiteral("e da silva"));
        QCOMPARE(w.QrySemelhantes.recordCount(), 0);
        j.enter();
        QCOMPARE(foco(), w.edtFantasia);
        QCOMPARE(w.edtFantasia->text(), QStringLiteral("JOSE DA SILVA")); // the name, copied on entry
        j.enter();
        QCOMPARE(foco(), w.edtCep);
        j.digita(QStringLiteral("11010000"));
        // Enter in the postal-code field waits for the lookup: by the time the key press returns,
        // the answer is in the form and the focus has gone on to the street.
        QCOMPARE(servidor.pedidos, QStringList{QStringLiteral("/ws/11010000/json/")});
        QCOMPARE(foco(), w.edtEndereco);
        QCOMPARE(w.edtEndereco->text(), QStringLiteral("RUA XV DE NOVEMBRO"));
        QCOMPARE(w.edtNomeBairro->text(), QStringLiteral("CENTRO"));
        QCOMPARE(w.edtNomeCidade->text(), QStringLiteral("SANTOS"));
        QCOMPARE(w.edtUF->text(), QStringLiteral("SP"));
        j.enter();
        QCOMPARE(foco(), w.edtNumero);
        j.digita(QStringLiteral("1a2")); // digits only
        QCOMPARE(w.edtNumero->text(), QStringLiteral("12"));
        // The codes are found by the names the service gave.
        QCOMPARE(foco(), w.edtCodigoBairro);
        QCOMPARE(w.edtCodigoBairro->text(), QStringLiteral("1"));
        j.enter();
        QCOMPARE(foco(), w.edtCidade);
        QCOMPARE(w.edtCidade->text(), QStringLiteral("12"));
        j.enter();
        QCOMPARE(w.edtMunicipio->text(), QStringLiteral("3548500"));
        QCOMPARE(foco(), w.edtFone);
        // Phone first; its Enter moves to the CPF, which takes the second text. 11144477735 has
        // correct check digits, so the focus goes on to the CNPJ, which is then passed empty
        // without complaint.
        j.digita(QStringLiteral("13988887777"));
        j.digita(QStringLiteral("11144477735"));
        QCOMPARE(foco(), w.edtCnpj);
        j.enter();
        j.digita(QStringLiteral("jose@silva.com"));
        QCOMPARE(foco(), w.EdtConceito);
        // A new form starts with standing "B", and this takes it out so that the "c" typed next is
        // the whole value. It is saved as a capital.
        QTest::keyClick(foco(), Qt::Key_Backspace);
        j.digita(QStringLiteral("c"));
        QCOMPARE(foco(), w.btnGravar);
        // Nothing may have been shown on the way through the fields; a message here would mean
        // that some check complained about good input.
        QCOMPARE(textos(*rec), QStringList{});
        j.enter(); // Enter on a button presses it

        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Gravado com o Codigo Nr:  \n2")});
        QCOMPARE(coluna(2, "NOME").toString(), QStringLiteral("JOSE DA SILVA"));
        QCOMPARE(coluna(2, "FANTASIA").toString(), QStringLiteral("JOSE DA SILVA"));
        QCOMPARE(coluna(2, "CEP").toString(), QStringLiteral("11010000"));
        QCOMPARE(coluna(2, "ENDERECO").toString(), QStringLiteral("RUA XV DE NOVEMBRO"));
        QCOMPARE(coluna(2, "NUMERO").toString(), QStringLiteral("12"));
        QCOMPARE(coluna(2, "BAIRRO").toString(), QStringLiteral("CENTRO"));
        QCOMPARE(coluna(2, "TIPO_ATIV").toInt(), 1);
        QCOMPARE(coluna(2, "CIDADE_ASMAT").toInt(), 12);
        QCOMPARE(coluna(2, "CIDADE").toString(), QStringLiteral("SANTOS"));
        QCOMPARE(coluna(2, "UF").toString(), QStringLiteral("SP"));
        QCOMPARE(coluna(2, "MUNICIPIO_IBGE").toInt(), 3548500);
        QCOMPARE(coluna(2, "FONE").toString(), QStringLiteral("13988887777"));
        // Typed as eleven digits and stored with its punctuation. The form shows the digits again
        // when the customer is opened.
        QCOMPARE(coluna(2, "CPF").toString(), QStringLiteral("111.444.777-35"));
        // A null QString and an empty one compare equal, so this accepts either a null column or
        // an empty text.
        QCOMPARE(coluna(2, "CGC").toString(), QString());
        QCOMPARE(coluna(2, "E_MAIL").toString(), QStringLiteral("JOSE@SILVA.COM"));
        QCOMPARE(coluna(2, "CONCEITO").toString(), QStringLiteral("C"));
        QCOMPARE(coluna(2, "TIPO_MENSAGEM_VISUAL").toString(), QStringLiteral("A"));
        // Saving a customer marks the neighbourhood and the city it uses with 'N'. Neighbourhood
        // 2, which nobody used, has to stay unmarked, or the save would be marking more than its
        // own rows.
        QCOMPARE(scalar(QStringLiteral("SELECT FLAG_DELETA FROM ACADATIV WHERE CODIGO=1")).toString(),
                 QStringLiteral("N"));
        QCOMPARE(scalar(QStringLiteral("SELECT FLAG_DELETA FROM CIDADE WHERE CODIGO=12")).toString(),
                 QStringLiteral("N"));
        QVERIFY(scalar(QStringLiteral("SELECT FLAG_DELETA FROM ACADATIV WHERE CODIGO=2")).isNull());
        // A transaction left open would keep its locks on the counter and on the marked rows and
        // hold up other workstations.
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());

        // Back on the list, found by its code.
        QCOMPARE(w.Paginas->currentIndex(), 0);
        QCOMPARE(foco(), j.pesquisa());
        QCOMPARE(j.pesquisa()->text(), QStringLiteral("2"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label_pesquisa"))->text(), QStringLiteral("Código"));
        QCOMPARE(dtmBrelvin().qryClientes.field(QStringLiteral("NOME")).asString(),
                 QStringLiteral("JOSE DA SILVA"));
        QCOMPARE(w.lblEndereco->text(), QStringLiteral("RUA XV DE NOVEMBRO"));

        // A second one, typed without CPF, from a postal code whose names the registers spell otherwise.
        rec->clear();
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        // The form is reused for the second customer, so nothing of the first one, its CPF
        // included, may be left in it.
        QVERIFY(w.edtCpf->text().isEmpty());
        j.digita(QStringLiteral("ana"));
        j.enter();
        j.digita(QStringLiteral("11320000"));
        // The form first shows the service's spelling in capitals, accents kept. The codes are
        // then found although the registers spell the names without accents, and passing the city
        // puts the register's own spelling in its place.
        QCOMPARE(w.edtNomeBairro->text(), QStringLiteral("ITARARÉ"));
        QCOMPARE(w.edtNomeCidade->text(), QStringLiteral("SÃO VICENTE"));
        j.enter();
        j.enter();
        QCOMPARE(w.edtCodigoBairro->text(), QStringLiteral("2"));
        j.enter();
        QCOMPARE(w.edtCidade->text(), QStringLiteral("13"));
        j.enter();
        QCOMPARE(w.edtNomeCidade->text(), QStringLiteral("SAO VICENTE"));
        QCOMPARE(w.edtMunicipio->text(), QStringLiteral("3551009"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Gravado com o Codigo Nr:  \n3")});
        QCOMPARE(coluna(3, "CPF").toString(), QString());
        QCOMPARE(coluna(3, "CGC").toString(), QString());
        // What is stored is the register's ITARARE, not the ITARARÉ the service gave, so one
        // neighbourhood does not appear under two spellings.
        QCOMPARE(coluna(3, "BAIRRO").toString(), QStringLiteral("ITARARE"));
        QCOMPARE(coluna(3, "CIDADE").toString(), QStringLiteral("SAO VICENTE"));

        // Edit the first: the trade name becomes the name on entry, the CPF passed with Enter stays.
        rec->clear();
        j.busca(2);
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        QCOMPARE(w.sIE, QStringLiteral("E"));
        QVERIFY(w.btnExcluir->isEnabled());
        QCOMPARE(w.edtCpf->text(), QStringLiteral("11144477735"));
        QCOMPARE(w.EdtConceito->text(), QStringLiteral("C"));
        QCOMPARE(foco(), w.edtNome);
        // End puts the cursor after the name and drops any selection, so that " jr" is added to
        // the name instead of replacing it.
        QTest::keyClick(w.edtNome, Qt::Key_End);
        j.digita(QStringLiteral(" jr"));
        QCOMPARE(w.edtFantasia->text(), QStringLiteral("JOSE DA SILVA JR"));
        // From the trade name there are eleven fields to pass before the button: trade name,
        // postal code, street, number, neighbourhood, city, phone, CPF, CNPJ, e-mail and standing.
        // The bound ends the loop if a field keeps the focus, and the condition stops it short of
        // pressing the button.
        for (int i = 0; i < 11 && foco() != w.btnGravar; ++i)
            j.enter();
        QCOMPARE(foco(), w.btnGravar);
        j.enter();
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Alterado com o Codigo Nr:  \n2")});
        QCOMPARE(coluna(2, "NOME").toString(), QStringLiteral("JOSE DA SILVA JR"));
        QCOMPARE(coluna(2, "FANTASIA").toString(), QStringLiteral("JOSE DA SILVA JR"));
        QCOMPARE(coluna(2, "CPF").toString(), QStringLiteral("111.444.777-35"));
        QCOMPARE(coluna(2, "TIPO_ATIV").toInt(), 1);
        QCOMPARE(coluna(2, "MUNICIPIO_IBGE").toInt(), 3548500);
        // The consumer, customer 5 and the two added above: editing altered customer 2 instead of
        // adding a fifth row.
        QCOMPARE(clientes(), 4);
        QCOMPARE(dtmBrelvin().qryClientes.field(QStringLiteral("NOME")).asString(),
                 QStringLiteral("JOSE DA SILVA JR"));
    }

    // ---- what "Gravar" refuses: nothing is written

    void saveRefusals_data()
    {
        // The first six columns are put into the form as they stand. `campo` is the object name of
        // the field that must end up with the focus, so renaming a widget in the form breaks the
        // rows that name it.
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("bairro");
        QTest::addColumn<QString>("cidade");
        QTest::addColumn<QString>("cep");
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("conceito");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("campo"); // the field that gets the focus
        const auto linha = [](const char *caso, const char *nome, const char *bairro, const char *cidade,
                              const char *cep, const char *cpf, const char *conceito, const QString &mensagem,
                              const char *campo) {
            QTest::newRow(caso) << QString::fromUtf8(nome) << QString::fromUtf8(bairro)
                                << QString::fromUtf8(cidade) << QString::fromUtf8(cep)
                                << QString::fromUtf8(cpf) << QString::fromUtf8(conceito) << mensagem
                                << QString::fromUtf8(campo);
        };
        // Two blanks count as no name. The form must still hold them afterwards, so the check may
        // trim a copy but not the field.
        linha("no name", "  ", "1", "12", "", "", "B", QStringLiteral("Obrigatorio preencher o CLIENTE"),
              "edtNome");
        linha("no neighbourhood", "MARIA", "", "12", "", "", "B",
              QStringLiteral("Obrigatorio preencher o BAIRRO"), "edtCodigoBairro");
        linha("no city", "MARIA", "1", "", "", "", "B", QStringLiteral("Obrigatorio preencher a CIDADE"),
              "edtCidade");
        linha("neighbourhood that does not exist", "MARIA", "99", "12", "", "", "B",
              QStringLiteral("Bairro não cadastrado"), "edtCodigoBairro");
        linha("city that does not exist", "MARIA", "1", "99", "", "", "B",
              QStringLiteral("Obrigatorio preencher a CIDADE COMPLETA"), "edtCidade");
        // City 14 is in the register but lacks its municipality code. The form holds a
        // valid-looking one all the same, so the refusal has to come from what the register says.
        linha("city without municipality code", "MARIA", "1", "14", "", "", "B",
              QStringLiteral("Obrigatorio preencher a CIDADE COMPLETA"), "edtCidade");
        // The field is filled without being left, so the check made on leaving has not run and the
        // save itself must find the code short.
        linha("postal code of seven digits never left", "MARIA", "1", "12", "1101000", "", "B",
              QStringLiteral("CEP inválido: digite os 8 números do CEP."), "edtCep");
        // 52998224725 would be valid; the last check digit is one less here.
        linha("CPF never left", "MARIA", "1", "12", "", "52998224724", "B",
              QStringLiteral("C.P.F Inválido !!"), "edtCpf");
        linha("standing X", "MARIA", "1", "12", "", "", "X",
              QStringLiteral("Digitar Apenas \"B\" ou \"R\" ou \"C\" ou \"A\""), "EdtConceito");
        linha("standing blank", "MARIA", "1", "12", "", "", "",
              QStringLiteral("Digitar Apenas \"B\" ou \"R\" ou \"C\" ou \"A\""), "EdtConceito");
    }
    // Each row has one thing wrong and expects one message, the focus on that field, the form
    // untouched and the database unchanged.
    void saveRefusals()
    {
        QFETCH(QString, nome);
        QFETCH(QString, bairro);
        QFETCH(QString, cidade);
        QFETCH(QString, cep);
        QFETCH(QString, cpf);
        QFETCH(QString, conceito);
        QFETCH(QString, mensagem);
        QFETCH(QString, campo);
        cadastros();
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        // Filled without passing the fields, then a click on "Gravar".
        w.edtNome->setText(nome);
        w.edtCodigoBairro->setText(bairro);
        w.edtCidade->setText(cidade);
        // The city's name and municipality code are those of Santos whatever code the row gives. A
        // save that believed the form instead of reading the register would accept cities 14 and
        // 99.
        w.edtNomeCidade->setText(QStringLiteral("SANTOS"));
        w.edtMunicipio->setText(QStringLiteral("3548500"));
        w.edtCep->setText(cep);
        w.edtCpf->setText(cpf);
        w.EdtConceito->setText(conceito);
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{mensagem});
        // The form as it was typed, to be mended.
        QCOMPARE(w.Paginas->currentIndex(), 1);
        QCOMPARE(w.sIE, QStringLiteral("I"));
        QTRY_COMPARE(foco() ? foco()->objectName() : QString(), campo);
        QCOMPARE(w.edtNome->text(), nome);
        QCOMPARE(w.EdtConceito->text(), conceito);
        QCOMPARE(clientes(), 2);
        // cadastros() makes no counter row, so a value here would mean that a code had been drawn
        // before the checks were over.
        QVERIFY(scalar(QStringLiteral("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='CLI'")).isNull());
        QVERIFY(scalar(QStringLiteral("SELECT FLAG_DELETA FROM ACADATIV WHERE CODIGO=1")).isNull());
        QVERIFY(scalar(QStringLiteral("SELECT FLAG_DELETA FROM CIDADE WHERE CODIGO=12")).isNull());
    }

    // Enter in the standing field ends in one of two ways. "r" becomes "R" and the focus goes to
    // the button. "x" brings the message, gives the form up and returns to the list with nothing
    // saved, unlike leaving the field by a click, which the next test covers.
    void standingTypedWithEnter()
    {
        cadastros();
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        j.preenche();
        w.EdtConceito->setFocus();
        QTest::keyClick(w.EdtConceito, Qt::Key_Backspace);
        j.digita(QStringLiteral("r"));
        QCOMPARE(w.EdtConceito->text(), QStringLiteral("R"));
        QCOMPARE(foco(), w.btnGravar);
        QVERIFY(rec->shown.isEmpty());

        w.EdtConceito->setFocus();
        QTest::keyClick(w.EdtConceito, Qt::Key_Backspace);
        j.digita(QStringLiteral("x"));
        QCOMPARE(textos(*rec),
                 QStringList{QStringLiteral("Digitar Apenas \"B\" ou \"R\" ou \"C\" ou \"A\"")});
        QCOMPARE(w.Paginas->currentIndex(), 0);
        QCOMPARE(foco(), j.pesquisa());
        QCOMPARE(clientes(), 2);
    }

    // A standing that is none of the four, or blank as the back office may leave it, keeps the form when
    // "Gravar" is clicked or the field is left: only Enter in the field gives the form up.
    void standingRefusedKeepsTheForm_data()
    {
        QTest::addColumn<bool>("incluindo");
        QTest::addColumn<QString>("conceito"); // "-": as the customer was stored
        QTest::addColumn<bool>("clique");      // left with a click on the e-mail instead of "Gravar"
        QTest::newRow("editing, stored blank, Gravar") << false << "-" << false;
        QTest::newRow("editing, stored blank, left") << false << "-" << true;
        QTest::newRow("editing, X, Gravar") << false << "X" << false;
        QTest::newRow("editing, X, left") << false << "X" << true;
        QTest::newRow("adding, blank, left") << true << "" << true;
    }
    // The phone is changed before the refusal to tell form and table apart: the form must keep
    // 1399998888 while the row still has 1332221111. Exactly one message is expected, so leaving
    // the field and saving must not both complain.
    void standingRefusedKeepsTheForm()
    {
        QFETCH(bool, incluindo);
        QFETCH(QString, conceito);
        QFETCH(bool, clique);
        cadastros();
        exec(QStringLiteral("UPDATE ACADCLIE SET CONCEITO=NULL WHERE CODIGO=5"));
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        if (incluindo) {
            QTest::keyClick(j.pesquisa(), Qt::Key_F2);
            // preenche() leaves the standing alone, and a new form has "B" there; the row's empty
            // text, set further down, is what makes it blank.
            j.preenche();
        } else {
            j.busca(5);
            QTest::keyClick(j.pesquisa(), Qt::Key_F3);
            QCOMPARE(w.EdtConceito->text(), QString());
        }
        w.edtFone->setText(QStringLiteral("1399998888"));
        if (conceito != QLatin1String("-")) w.EdtConceito->setText(conceito);
        if (clique) {
            // The field must really have the focus, or the click on the e-mail would not be
            // leaving it and no check would run.
            w.EdtConceito->setFocus();
            QTRY_COMPARE(foco(), w.EdtConceito);
            QTest::mouseClick(w.EdtEmail, Qt::LeftButton);
        } else {
            QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        }
        QCOMPARE(textos(*rec),
                 QStringList{QStringLiteral("Digitar Apenas \"B\" ou \"R\" ou \"C\" ou \"A\"")});
        QCOMPARE(w.Paginas->currentIndex(), 1);
        QCOMPARE(w.sIE, incluindo ? QStringLiteral("I") : QStringLiteral("E"));
        QTRY_COMPARE(foco(), w.EdtConceito);
        QCOMPARE(w.edtFone->text(), QStringLiteral("1399998888"));
        QCOMPARE(clientes(), 2);
        QCOMPARE(coluna(5, "FONE").toString(), QStringLiteral("1332221111"));

        // What is typed replaces the refused standing, and the form saves.
        rec->clear();
        // No Backspace here, unlike the test above: the refused text is expected to be selected,
        // so that the first key replaces it. For a blank standing there is nothing to replace.
        QTest::keyClicks(w.EdtConceito, QStringLiteral("c"));
        QCOMPARE(w.EdtConceito->text(), QStringLiteral("C"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        // With no counter row the first code drawn is 1, which is the consumer's, so the new
        // customer gets 2. The one edited stays 5.
        const int codigo = incluindo ? 2 : 5;
        QCOMPARE(textos(*rec),
                 QStringList{(incluindo ? QStringLiteral("Cliente Gravado com o Codigo Nr:  \n")
                                        : QStringLiteral("Cliente Alterado com o Codigo Nr:  \n")) +
                             QString::number(codigo)});
        QCOMPARE(coluna(codigo, "CONCEITO").toString(), QStringLiteral("C"));
        QCOMPARE(coluna(codigo, "FONE").toString(), QStringLiteral("1399998888"));
    }

    // Every field of the form holds no more than its column takes, so that what is typed or pasted is saved
    // as it is shown; the tax numbers are saved with their punctuation.
    void fieldsHoldWhatTheirColumnsTake_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("coluna");
        QTest::addColumn<int>("acrescimo"); // characters the save adds to what the field holds
        // Eleven CPF digits gain two dots and a dash, 3 characters, as in 111.444.777-35. Fourteen
        // CNPJ digits gain two dots, a slash and a dash, 4 characters, as in 11.222.333/0001-81.
        const QList<std::tuple<const char *, const char *, int>> campos{
            {"edtNome", "NOME", 0},         {"edtFantasia", "FANTASIA", 0},
            {"edtCep", "CEP", 0},           {"edtEndereco", "ENDERECO", 0},
            {"edtNumero", "NUMERO", 0},     {"edtNomeBairro", "BAIRRO", 0},
            {"edtNomeCidade", "CIDADE", 0}, {"edtUF", "UF", 0},
            {"edtFone", "FONE", 0},         {"edtCpf", "CPF", 3},
            {"edtCnpj", "CGC", 4},          {"EdtEmail", "E_MAIL", 0},
            {"EdtConceito", "CONCEITO", 0},
        };
        for (const auto &[campo, coluna, acrescimo] : campos)
            QTest::newRow(campo) << QString::fromLatin1(campo) << QString::fromLatin1(coluna) << acrescimo;
    }
    void fieldsHoldWhatTheirColumnsTake()
    {
        QFETCH(QString, campo);
        QFETCH(QString, coluna);
        QFETCH(int, acrescimo);
        // The width comes from Firebird's own catalogue, so the test follows a change of the
        // schema. It is counted in characters, like maxLength, and not in bytes, which differ for
        // accented text. Inside this test `coluna` is the row's column name and hides the helper
        // function.
        const int tamanho =
            scalar(QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R "
                                  "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                  "WHERE R.RDB$RELATION_NAME = 'ACADCLIE' AND "
                                  "R.RDB$FIELD_NAME = '%1'")
                       .arg(coluna))
                .toInt();
        // A misspelt column finds no row, and the null becomes 0; this tells that mistake apart
        // from a field that is too long.
        QVERIFY(tamanho > 0);
        TfrmCadClientes w;
        auto *e = w.findChild<QLineEdit *>(campo);
        QVERIFY(e);
        QVERIFY2(e->maxLength() + acrescimo <= tamanho, qPrintable(QStringLiteral("%1 holds %2, %3 takes %4")
                                                                       .arg(campo)
                                                                       .arg(e->maxLength() + acrescimo)
                                                                       .arg(coluna)
                                                                       .arg(tamanho)));
    }

    // Pasting into the search by code: digits only, and never the database's own error.
    void pastedTextInTheCodeSearch_data()
    {
        // `fica` is what the field holds after the paste. The mark followed by 5 leaves nothing,
        // not "5": text with a character that is no digit is refused whole instead of being
        // filtered.
        QTest::addColumn<QString>("colado");
        QTest::addColumn<QString>("fica");
        QTest::newRow("accented name") << QStringLiteral("JOSÉ") << QString();
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << QString();
        QTest::newRow("right-to-left mark") << QStringLiteral("\u200F5") << QString();
        QTest::newRow("digits") << QStringLiteral("5") << QStringLiteral("5");
    }
    void pastedTextInTheCodeSearch()
    {
        QFETCH(QString, colado);
        QFETCH(QString, fica);
        cadastros();
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        QTest::keyClick(j.pesquisa(), Qt::Key_F4);
        // Goes through the real clipboard and Ctrl+V, which brings the text in as one piece;
        // keyClicks would send it a character at a time and meet a different path.
        QApplication::clipboard()->setText(colado);
        QTest::keyClick(j.pesquisa(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(j.pesquisa()->text(), fica);
        QVERIFY2(rec->shown.isEmpty(), qPrintable(textos(*rec).join(u'\n')));
        if (!fica.isEmpty())
            QCOMPARE(dtmBrelvin().qryClientes.field(QStringLiteral("NOME")).asString(),
                     QStringLiteral("JOSE PEREIRA"));
    }

    // Texts too long are cut to the column, letters never reach digit fields, and quotes and "%" in the
    // search text are only text.
    void oddInput()
    {
        cadastros();
        // The doubled quote is SQL's way of writing one quote, so the name stored is D'AVILA
        // LANCHES. Typing "d'a" then shows that the search does not let a quote end its own
        // statement.
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (8, 'D''AVILA LANCHES')"));
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (9, '100% NATURAL')"));
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (10, '1000 SABORES')"));
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        TQuery &q = dtmBrelvin().qryClientes;
        QTest::keyClicks(j.pesquisa(), QStringLiteral("d'a"));
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field(QStringLiteral("CODIGO")).asInteger(), 8);
        j.pesquisa()->clear();
        // "%" typed is the pattern's own wildcard, as in the back office's searches.
        QTest::keyClicks(j.pesquisa(), QStringLiteral("100%"));
        // "100%" finds both 100% NATURAL and 1000 SABORES. Were the sign taken literally, just the
        // first would match and the count would be 1.
        QCOMPARE(q.recordCount(), 2);
        QVERIFY(rec->shown.isEmpty());

        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        // 300 letters typed leave 100, and the same 100 are found in the row afterwards: the cut
        // happens in the field, before the user's eyes, and not at the save.
        QTest::keyClicks(w.edtNome, QString(300, u'a'));
        QCOMPARE(w.edtNome->text(), QString(100, u'A'));
        w.edtFone->setFocus();
        w.edtFone->insert(QStringLiteral("13ab")); // as a paste does
        // "13ab" put in at one go is refused as a whole, digits included. Typed key by key, as on
        // the next line, each character is judged alone: "(13) 3222-1111" leaves 1332221111.
        QCOMPARE(w.edtFone->text(), QString());
        QTest::keyClicks(w.edtFone, QStringLiteral("(13) 3222-1111"));
        QCOMPARE(w.edtFone->text(), QStringLiteral("1332221111"));
        w.edtCep->setFocus();
        // The dash is dropped and the digits after the eighth are not taken: "11010-000123" ends
        // as 11010000.
        QTest::keyClicks(w.edtCep, QStringLiteral("11010-000123"));
        QCOMPARE(w.edtCep->text(), QStringLiteral("11010000"));
        // Emptied before the field is left. There is no ini file in this test, so leaving a
        // complete code would send a lookup to the public service and make the result depend on
        // the network.
        w.edtCep->clear();
        w.edtCodigoBairro->setText(QStringLiteral("1"));
        w.edtCidade->setText(QStringLiteral("12"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Gravado com o Codigo Nr:  \n2")});
        QCOMPARE(coluna(2, "NOME").toString(), QString(100, u'A'));
        QCOMPARE(coluna(2, "FONE").toString(), QStringLiteral("1332221111"));
    }

    // ---- CPF and CNPJ as they are left

    void documentChecks_data()
    {
        // `duplicar` is the parameter that allows ("S") or refuses ("N") a number another customer
        // has. `fica` says whether the focus must stay in the field.
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("duplicar");
        QTest::addColumn<bool>("clique"); // left with a click on the next field instead of Enter
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<bool>("fica");
        const QStringList cpfRuim{QStringLiteral("C.P.F Inválido !!")};
        const QStringList cnpjRuim{QStringLiteral("C.N.P.J. Inválido !!")};
        const QStringList cpfDup{QStringLiteral("CPF já Existe no Cliente:\n7 - FULANO DE TAL")};
        const QStringList cnpjDup{QStringLiteral("CNPJ já Existe no Cliente:\n7 - FULANO DE TAL")};
        QTest::newRow("CPF valid") << "edtCpf"
                                   << "52998224725"
                                   << "N" << false << QStringList{} << false;
        // Duplicates are allowed in the rows with wrong numbers, so the refusal can come from the
        // check digits alone.
        QTest::newRow("CPF wrong check digits") << "edtCpf"
                                                << "52998224724"
                                                << "S" << false << cpfRuim << true;
        QTest::newRow("CPF wrong, left by a click") << "edtCpf"
                                                    << "52998224724"
                                                    << "S" << true << cpfRuim << true;
        QTest::newRow("CPF of one repeated digit") << "edtCpf"
                                                   << "11111111111"
                                                   << "S" << false << cpfRuim << true;
        QTest::newRow("CPF too short") << "edtCpf"
                                       << "5299822472"
                                       << "S" << false << cpfRuim << true;
        // None of the characters reaches the field, so it is left empty, and an empty CPF passes
        // without a message.
        QTest::newRow("CPF letters only") << "edtCpf"
                                          << "abc.-/"
                                          << "N" << false << QStringList{} << false;
        // The message appears here too, but the focus moves on: where duplicates are allowed it is
        // a notice. With "N", in the next row, the same message holds the user in the field.
        QTest::newRow("CPF taken, duplicates allowed") << "edtCpf"
                                                       << "11144477735"
                                                       << "S" << false << cpfDup << false;
        QTest::newRow("CPF taken, duplicates refused") << "edtCpf"
                                                       << "11144477735"
                                                       << "N" << false << cpfDup << true;
        QTest::newRow("CPF taken, refused, by a click") << "edtCpf"
                                                        << "11144477735"
                                                        << "N" << true << cpfDup << true;
        QTest::newRow("CNPJ valid") << "edtCnpj"
                                    << "11222333000181"
                                    << "N" << false << QStringList{} << false;
        QTest::newRow("CNPJ wrong check digits") << "edtCnpj"
                                                 << "11222333000182"
                                                 << "S" << false << cnpjRuim << true;
        QTest::newRow("CNPJ wrong, left by a click") << "edtCnpj"
                                                     << "11222333000182"
                                                     << "S" << true << cnpjRuim << true;
        QTest::newRow("CNPJ of zeros") << "edtCnpj"
                                       << "00000000000000"
                                       << "S" << false << cnpjRuim << true;
        // The back office stored this one as digits only: it is found all the same.
        QTest::newRow("CNPJ taken, duplicates allowed") << "edtCnpj"
                                                        << "11444777000161"
                                                        << "S" << false << cnpjDup << false;
        QTest::newRow("CNPJ taken, duplicates refused") << "edtCnpj"
                                                        << "11444777000161"
                                                        << "N" << false << cnpjDup << true;
    }
    // Customer 7 has its CPF stored with punctuation and its CNPJ without, while the digits are
    // typed bare in both cases. The search for a duplicate must therefore compare digits and not
    // the stored text.
    void documentChecks()
    {
        QFETCH(QString, campo);
        QFETCH(QString, digitado);
        QFETCH(QString, duplicar);
        QFETCH(bool, clique);
        QFETCH(QStringList, mensagens);
        QFETCH(bool, fica);
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME, CPF, CGC) VALUES (7, 'FULANO DE TAL', "
                            "'111.444.777-35', '11444777000161')"));
        exec(QStringLiteral("UPDATE PARAMETRO2 SET DUPLICAR_CPF_CLIENTE='%1'").arg(duplicar));
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        auto *e = w.findChild<QLineEdit *>(campo);
        QLineEdit *proximo = e == w.edtCpf ? w.edtCnpj : w.EdtEmail;
        e->setFocus();
        QTest::keyClicks(e, digitado);
        if (clique)
            QTest::mouseClick(proximo, Qt::LeftButton);
        else
            j.enter();
        QCOMPARE(textos(*rec), mensagens);
        if (fica) {
            QTRY_COMPARE(foco(), e);
            // The whole number is selected, so that typing it again replaces the wrong one.
            QCOMPARE(e->selectedText(), e->text());
        } else {
            // Focus may be sent back to a refused field through the event loop, some time after
            // the key press. The short wait lets that happen, so a wrong return is seen instead of
            // missed.
            QTest::qWait(20);
            QCOMPARE(foco(), proximo);
        }
        QCOMPARE(e->text(), TValidStr::SoNumero(digitado));
    }

    // Editing another customer's CPF is no duplicate search, and the stored forms are kept.
    void documentsOfAnExistingCustomer()
    {
        // The two numbers are stored in different forms, the CPF bare and the CNPJ punctuated. The
        // form shows digits for both and the save writes both with punctuation, so 52998224725
        // comes back as 529.982.247-25.
        cadastros();
        exec(QStringLiteral("UPDATE PARAMETRO2 SET DUPLICAR_CPF_CLIENTE='N'"));
        exec(
            QStringLiteral("UPDATE ACADCLIE SET CPF='52998224725', CGC='11.222.333/0001-81' WHERE CODIGO=5"));
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        j.busca(5);
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        QCOMPARE(w.edtCpf->text(), QStringLiteral("52998224725"));
        QCOMPARE(w.edtCnpj->text(), QStringLiteral("11222333000181"));
        QCOMPARE(w.tipoMensagem(), QStringLiteral("B"));
        w.edtCpf->setFocus();
        j.enter();
        j.enter();
        QCOMPARE(foco(), w.EdtEmail);
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Alterado com o Codigo Nr:  \n5")});
        QCOMPARE(coluna(5, "CPF").toString(), QStringLiteral("529.982.247-25"));
        QCOMPARE(coluna(5, "CGC").toString(), QStringLiteral("11.222.333/0001-81"));
        // The stored 'R' and 'B' survive the save. A form that had been opened with a new
        // customer's defaults would write "B" and "A".
        QCOMPARE(coluna(5, "CONCEITO").toString(), QStringLiteral("R"));
        QCOMPARE(coluna(5, "TIPO_MENSAGEM_VISUAL").toString(), QStringLiteral("B"));
    }

    // A number of one repeated digit is refused when typed; stored so (the demo's consumer has
    // "000.000.000-00"), the customer is saved and deleted as any other.
    void repeatedDigitsStoredOrTyped_data()
    {
        // The rows cross how the number was stored with what is typed over it and what is done
        // next. The rule they draw: a number of one repeated digit passes when it is the one
        // stored, and is refused when it is new to that customer.
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("digitado"); // empty: the CPF is left as stored
        QTest::addColumn<QString>("acao");     // "gravar", "excluir" (clicked from the CPF field), "enter"
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<QString>("fica"); // the stored CPF afterwards; empty: the customer is gone
        const QStringList cpfRuim{QStringLiteral("C.P.F Inválido !!")};
        const QStringList pergunta{QStringLiteral("Confirma exclusão do Cliente ?")};
        QTest::newRow("the consumer saved")
            << 1 << "000.000.000-00"
            << ""
            << "gravar" << QStringList{QStringLiteral("Cliente Alterado com o Codigo Nr:  \n1")}
            << "000.000.000-00";
        // The consumer is refused without the question being asked: its message is the whole list
        // expected, although a "yes" is waiting.
        QTest::newRow("the consumer's Excluir")
            << 1 << "000.000.000-00"
            << ""
            << "excluir" << QStringList{QStringLiteral("O Registro 000001 Não pode ser Excluído")}
            << "000.000.000-00";
        QTest::newRow("stored repeated, deleted") << 5 << "111.111.111-11"
                                                  << ""
                                                  << "excluir" << pergunta << "";
        QTest::newRow("stored as digits, saved")
            << 5 << "11111111111"
            << ""
            << "gravar" << QStringList{QStringLiteral("Cliente Alterado com o Codigo Nr:  \n5")}
            << "111.111.111-11";
        // The click on "Excluir" takes the focus out of a field with a wrong CPF. That must not
        // bring the CPF message, as the customer is about to go away; the question alone is
        // expected.
        QTest::newRow("a wrong CPF typed does not stop Excluir") << 5 << "529.982.247-25"
                                                                 << "52998224724"
                                                                 << "excluir" << pergunta << "";
        QTest::newRow("repeated typed over a valid one") << 5 << "529.982.247-25"
                                                         << "11111111111"
                                                         << "enter" << cpfRuim << "529.982.247-25";
        QTest::newRow("another repeated number typed over the stored one")
            << 1 << "000.000.000-00"
            << "22222222222"
            << "enter" << cpfRuim << "000.000.000-00";
        // Typed anew but equal to what is stored, so it counts as unchanged and the save goes
        // through. The row before, with another repeated digit, is refused.
        QTest::newRow("the stored repeated number typed again")
            << 1 << "000.000.000-00"
            << "00000000000"
            << "gravar" << QStringList{QStringLiteral("Cliente Alterado com o Codigo Nr:  \n1")}
            << "000.000.000-00";
    }
    void repeatedDigitsStoredOrTyped()
    {
        QFETCH(int, codigo);
        QFETCH(QString, guardado);
        QFETCH(QString, digitado);
        QFETCH(QString, acao);
        QFETCH(QStringList, mensagens);
        QFETCH(QString, fica);
        cadastros();
        // Gives the customer all that "Gravar" demands, neighbourhood, city and standing, since
        // the row may be about the consumer and not customer 5. Whatever refusal appears then
        // concerns the CPF.
        exec(QStringLiteral("UPDATE ACADCLIE SET CPF='%1', TIPO_ATIV=1, BAIRRO='CENTRO', CIDADE_ASMAT=12, "
                            "CIDADE='SANTOS', UF='SP', MUNICIPIO_IBGE=3548500, CONCEITO='B' WHERE CODIGO=%2")
                 .arg(guardado)
                 .arg(codigo));
        ScopedRecordingDialogs rec;
        // One "yes" is queued for the rows that delete; in the others no question comes and it is
        // left unused.
        rec->confirmAnswers.enqueue(true);
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        j.busca(codigo);
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        w.edtCpf->setFocus();
        // Waits until the CPF has the focus: the click on a button must leave this field for the
        // rows to test what leaving it does.
        QTRY_COMPARE(foco(), w.edtCpf);
        if (!digitado.isEmpty()) {
            w.edtCpf->selectAll();
            QTest::keyClicks(w.edtCpf, digitado);
        }
        if (acao == QLatin1String("enter")) {
            j.enter();
            QTRY_COMPARE(foco(), w.edtCpf);
        } else {
            QTest::mouseClick(acao == QLatin1String("gravar") ? w.btnGravar : w.btnExcluir, Qt::LeftButton);
        }
        QCOMPARE(textos(*rec), mensagens);
        // An empty `fica` means that the customer is gone. That is read from CODIGO, because a
        // null CPF would look the same as a missing row.
        if (fica.isEmpty())
            QVERIFY(coluna(codigo, "CODIGO").isNull());
        else
            QCOMPARE(coluna(codigo, "CPF").toString(), fica);
    }

    // ---- the postal code in the window when the service cannot help

    void postalCodeFailures_data()
    {
        // `recusado` sends the window to a port where nobody listens. `mensagem` is compared as
        // the start of the text, which lets the row for the refused connection leave out the rest.
        QTest::addColumn<QString>("cep");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("atrasoMs");
        QTest::addColumn<bool>("recusado");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("campo");
        QTest::newRow("unknown") << "99999999" << 200 << 0 << false
                                 << "CEP 99999-999 não encontrado. Digite o endereço."
                                 << "edtEndereco";
        QTest::newRow("service error") << "99999999" << 503 << 0 << false
                                       << "O serviço de CEP respondeu com erro (HTTP 503). Digite o endereço."
                                       << "edtEndereco";
        // 6500 ms against the window's own limit of five seconds, so this row takes about five
        // seconds to run.
        QTest::newRow("answer past five seconds")
            << "99999999" << 200 << 6500 << false
            << "O serviço de CEP não respondeu em 5 s. Digite o endereço."
            << "edtEndereco";
        QTest::newRow("nobody listening")
            << "99999999" << 200 << 0 << true << "Não foi possível consultar o CEP"
            << "edtEndereco";
        QTest::newRow("seven digits")
            << "9999999" << 200 << 0 << false << "CEP inválido: digite os 8 números do CEP."
            << "edtCep";
    }
    // Whatever goes wrong with the service, the user must be able to go on by hand: one message,
    // the street as it was typed, and the focus on the street. A code of seven digits is the
    // user's to correct, so there the focus stays on the postal code.
    void postalCodeFailures()
    {
        QFETCH(QString, cep);
        QFETCH(int, status);
        QFETCH(int, atrasoMs);
        QFETCH(bool, recusado);
        QFETCH(QString, mensagem);
        QFETCH(QString, campo);
        ServidorCep servidor;
        // With status 200 the body carries the "erro" flag, which makes the code unknown. With 503
        // the body is not JSON, and the status has to be judged before an attempt to read it.
        servidor.respostas.insert(
            QStringLiteral("99999999"),
            {status, status == 200 ? QByteArray(R"({"erro":true})") : QByteArray("x"), atrasoMs});
        usaServico(recusado ? urlRecusada() : servidor.url());
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        w.edtEndereco->setText(QStringLiteral("RUA QUE O USUARIO DIGITOU"));
        w.edtCep->setFocus();
        j.digita(cep);
        QCOMPARE(rec->shown.size(), 1);
        QVERIFY2(rec->last().startsWith(mensagem), qPrintable(rec->last()));
        QCOMPARE(foco()->objectName(), campo);
        QCOMPARE(w.edtEndereco->text(), QStringLiteral("RUA QUE O USUARIO DIGITOU"));
        QCOMPARE(w.Paginas->currentIndex(), 1);
        // The lookup may put up a waiting cursor for the whole application. Each way out has to
        // take it down, the failing ones above all; null means that none was left behind.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // A postal code typed and left with a click is asked all the same.
    void postalCodeLeftByAClick()
    {
        cadastros();
        ServidorCep servidor;
        servidor.respostas.insert(QStringLiteral("11010000"), {200, kSantos, 0});
        usaServico(servidor.url());
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        w.edtCep->setFocus();
        QTest::keyClicks(w.edtCep, QStringLiteral("11010000"));
        QTest::mouseClick(w.edtFone, Qt::LeftButton);
        QCOMPARE(w.edtEndereco->text(), QStringLiteral("RUA XV DE NOVEMBRO"));
        QCOMPARE(servidor.pedidos.size(), 1);
        // Leaving it again unchanged asks nothing more.
        w.edtCep->setFocus();
        // The field is entered and left with the same code. The count of requests stays at 1, so a
        // new lookup depends on a change and not just on leaving; otherwise it would overwrite a
        // street corrected by hand.
        QTest::mouseClick(w.edtFone, Qt::LeftButton);
        QCOMPARE(servidor.pedidos.size(), 1);
        QVERIFY(rec->shown.isEmpty());
    }

    // ---- neighbourhood and city checks as they are left, and their pick lists

    void neighbourhoodAndCityFields()
    {
        cadastros();
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        w.edtCodigoBairro->setFocus();
        j.digita(QStringLiteral("9"));
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Bairro não cadastrado")});
        // The refused code takes the focus back through the event loop, so the comparison retries.
        QTRY_COMPARE(foco(), w.edtCodigoBairro);
        QCOMPARE(w.edtCodigoBairro->text(), QStringLiteral("9")); // kept for the user to mend

        // F3 picks one from the list.
        rec->clear();
        // Set up before F3 is pressed: the pick list is modal and the key press does not return
        // until it closes, so what happens inside must be arranged in advance. "ita" narrows the
        // list to ITARARE, and Enter takes it.
        quandoModal("TfrmConsBairro", [](QWidget *) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ita"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QTest::keyClick(w.edtCodigoBairro, Qt::Key_F3);
        QCOMPARE(w.edtCodigoBairro->text(), QStringLiteral("2"));
        QCOMPARE(w.edtNomeBairro->text(), QStringLiteral("ITARARE"));
        QTRY_COMPARE(foco(), w.edtCodigoBairro);
        j.enter();
        QCOMPARE(foco(), w.edtCidade);

        // Esc from the city goes back to the neighbourhood, from there to the street, with no check.
        QTest::keyClick(w.edtCidade, Qt::Key_Escape);
        QCOMPARE(foco(), w.edtCodigoBairro);
        // 77 does not exist. Esc still leaves the field without a message, while the same code
        // left with Enter would be refused: going back is not held up by what was typed.
        w.edtCodigoBairro->setText(QStringLiteral("77"));
        QTest::keyClick(w.edtCodigoBairro, Qt::Key_Escape);
        QCOMPARE(foco(), w.edtEndereco);
        QVERIFY(rec->shown.isEmpty());
        w.edtCodigoBairro->setText(QStringLiteral("2"));

        w.edtCidade->setFocus();
        j.digita(QStringLiteral("99"));
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cidade não cadastrado")});
        QTRY_COMPARE(foco(), w.edtCidade);
        // The state and the municipality code are emptied together with the refusal, so the form
        // cannot keep those of an earlier city beside a code that does not exist.
        QVERIFY(w.edtUF->text().isEmpty());
        QVERIFY(w.edtMunicipio->text().isEmpty());
        QCOMPARE(w.edtCidade->selectedText(), QStringLiteral("99"));
        rec->clear();
        quandoModal("TfrmConsCidade", [](QWidget *) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("sao"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QTest::keyClick(w.edtCidade, Qt::Key_F3);
        QCOMPARE(w.edtCidade->text(), QStringLiteral("13"));
        QCOMPARE(w.edtNomeCidade->text(), QStringLiteral("SAO VICENTE"));
        QCOMPARE(w.edtUF->text(), QStringLiteral("SP"));
        // Choosing a city brings its name, state and municipality code at once; the user types
        // none of them.
        QCOMPARE(w.edtMunicipio->text(), QStringLiteral("3551009"));
        QVERIFY(rec->shown.isEmpty());
    }

    // ---- delete

    void deleteRules_data()
    {
        // `flag` goes into FLAG_DELETA, empty leaving it null. 'N' forbids the deletion, while
        // null and 'S' allow it. `sim` is the answer to the question, where it is asked.
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<bool>("apagado");
        const QString pergunta = QStringLiteral("Confirma exclusão do Cliente ?");
        QTest::newRow("the consumer")
            << 1 << "" << true << QStringList{QStringLiteral("O Registro 000001 Não pode ser Excluído")}
            << false;
        // The refusal comes in place of the question: the user is not asked to confirm what cannot
        // be done.
        QTest::newRow("in use") << 5 << "N" << true
                                << QStringList{QStringLiteral("O Registro Não pode ser Excluído")} << false;
        QTest::newRow("yes") << 5 << "" << true << QStringList{pergunta} << true;
        QTest::newRow("no") << 5 << "S" << false << QStringList{pergunta} << false;
    }
    void deleteRules()
    {
        QFETCH(int, codigo);
        QFETCH(QString, flag);
        QFETCH(bool, sim);
        QFETCH(QStringList, mensagens);
        QFETCH(bool, apagado);
        cadastros();
        if (!flag.isEmpty())
            exec(QStringLiteral("UPDATE ACADCLIE SET FLAG_DELETA='%1' WHERE CODIGO=5").arg(flag));
        ScopedRecordingDialogs rec;
        rec->confirmAnswers.enqueue(sim);
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        j.busca(codigo);
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        QCOMPARE(w.Paginas->currentIndex(), 1);
        QTest::mouseClick(w.btnExcluir, Qt::LeftButton);
        QCOMPARE(textos(*rec), mensagens);
        QCOMPARE(coluna(codigo, "CODIGO").isNull(), apagado);
        // Deleted, refused or answered "no", the window goes back to the list in each of these
        // rows, with sIE cleared and no transaction open.
        QCOMPARE(w.Paginas->currentIndex(), 0);
        QVERIFY(w.sIE.isEmpty());
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
    }

    void editWithoutACustomer()
    {
        // No name matches, so the list is empty when F3 comes. The window must say so and stay on
        // the list instead of opening a form with no customer behind it.
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        QTest::keyClicks(j.pesquisa(), QStringLiteral("NINGUEM"));
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Nenhum CLIENTE selecionado")});
        QCOMPARE(j.w.Paginas->currentIndex(), 0);
    }

    // ---- other workstations

    void anotherWorkstationChangesTheRows()
    {
        // Four changes made elsewhere between what this window read and what it does next. In each
        // one the window must go by the rows as they are at that moment, not by its copy.
        cadastros();
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        j.busca(5);

        // The neighbourhood goes away while the form is open.
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        {
            OtherWorkstation outra({QStringLiteral("DELETE FROM ACADATIV WHERE CODIGO=1")});
        }
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Bairro não cadastrado")});
        QCOMPARE(foco(), w.edtCodigoBairro);

        // The customer goes away: nothing is written, not even the marks.
        rec->clear();
        // Neighbourhood 2 exists, so the save gets past that check and meets the missing customer.
        // It also has no mark yet, which lets the test see whether the marking was undone with the
        // rest.
        w.edtCodigoBairro->setText(QStringLiteral("2"));
        {
            OtherWorkstation outra({QStringLiteral("DELETE FROM ACADCLIE WHERE CODIGO=5")});
        }
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral(
                                   "O Cliente 5 foi excluído por outra estação. Nada foi gravado.")});
        QVERIFY(coluna(5, "CODIGO").isNull());
        QVERIFY(scalar(QStringLiteral("SELECT FLAG_DELETA FROM ACADATIV WHERE CODIGO=2")).isNull());
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        QCOMPARE(w.Paginas->currentIndex(), 1);

        // Another one is put in use elsewhere after it was opened here: deleting it is refused.
        rec->clear();
        exec(QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (6, 'MARIA')"));
        // Gives the form up so that another customer can be searched from the list; the form was
        // kept open by the refused save.
        w.btnCancelarClick();
        j.busca(6);
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        {
            OtherWorkstation outra({QStringLiteral("UPDATE ACADCLIE SET FLAG_DELETA='N' WHERE CODIGO=6")});
        }
        rec->confirmAnswers.enqueue(true);
        QTest::mouseClick(w.btnExcluir, Qt::LeftButton);
        // The mark was set after the form had been opened, so the refusal proves that the row is
        // read again at the click, and before the question, which does not appear in the list.
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("O Registro Não pode ser Excluído")});
        QVERIFY(!coluna(6, "CODIGO").isNull());

        // Deleted elsewhere between the list and "Editar": said so, and back on the list.
        rec->clear();
        j.busca(6);
        exec(QStringLiteral("UPDATE ACADCLIE SET FLAG_DELETA=NULL WHERE CODIGO=6"));
        {
            // The list still shows customer 6 from the search made a moment ago. F3 must read the
            // row again and find it gone rather than open the form from the list's values.
            OtherWorkstation outra({QStringLiteral("DELETE FROM ACADCLIE WHERE CODIGO=6")});
        }
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("O Cliente 6 foi excluído por outra estação.")});
        QCOMPARE(w.Paginas->currentIndex(), 0);
    }

    // Another workstation saved the customer open here: what it saved is never overwritten with what this
    // form read. Parts changed on one side only are both kept; a part changed on both is not decided here:
    // nothing is written and the form shows the customer as stored.
    void twoWorkstationsEditOneCustomer_data()
    {
        // `la` is run by the other workstation after this form has read the customer. `esperado`
        // lists the stored columns as "COLUMN=value", and `conflito` is the name of the part as
        // the message gives it.
        QTest::addColumn<QString>("la");    // what the other workstation saves
        QTest::addColumn<int>("segura");    // ms it holds its change uncommitted while this one saves
        QTest::addColumn<QString>("campo"); // the field changed here
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("conflito");     // the parts changed on both sides; empty: saved
        QTest::addColumn<QStringList>("esperado"); // COLUMN=value of the stored row afterwards
        const QString foneEmail =
            QStringLiteral("UPDATE ACADCLIE SET FONE='1399990000', E_MAIL='NOVO@BAR.COM' WHERE CODIGO=5");
        QTest::newRow("phone and e-mail there, name here")
            << foneEmail << 0 << "edtNome"
            << "JOSE PEREIRA FILHO"
            << "" << QStringList{"NOME=JOSE PEREIRA FILHO", "FONE=1399990000", "E_MAIL=NOVO@BAR.COM"};
        // The other change is held for 400 ms without a commit. This save has to wait for it and
        // then compare with what was committed; reading the old row and writing would lose the
        // phone and the e-mail.
        QTest::newRow("there still uncommitted as this one saves")
            << foneEmail << 400 << "edtNome"
            << "JOSE PEREIRA FILHO"
            << "" << QStringList{"NOME=JOSE PEREIRA FILHO", "FONE=1399990000", "E_MAIL=NOVO@BAR.COM"};
        // The phone was changed on both sides, so nothing from here is written. The stored phone
        // and e-mail are those of the other workstation.
        QTest::newRow("phone on both sides")
            << foneEmail << 0 << "edtFone"
            << "1311112222"
            << "Fone" << QStringList{"NOME=JOSE PEREIRA", "FONE=1399990000", "E_MAIL=NOVO@BAR.COM"};
        // NUMERO and ENDERECO are different columns but count as one part. Keeping both changes
        // would join the new street with a number meant for the old one, an address neither user
        // typed.
        QTest::newRow("number there, street here: one address")
            << QStringLiteral("UPDATE ACADCLIE SET NUMERO='200' WHERE CODIGO=5") << 0 << "edtEndereco"
            << "RUA NOVA"
            << "Endereço" << QStringList{"ENDERECO=RUA XV DE NOVEMBRO", "NUMERO=200"};
        QTest::newRow("nothing there") << QString() << 0 << "edtFone"
                                       << "1311112222"
                                       << "" << QStringList{"FONE=1311112222", "E_MAIL=ZE@BAR.COM"};
    }
    void twoWorkstationsEditOneCustomer()
    {
        QFETCH(QString, la);
        QFETCH(int, segura);
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(QString, conflito);
        QFETCH(QStringList, esperado);
        cadastros();
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        j.busca(5);
        QTest::keyClick(j.pesquisa(), Qt::Key_F3);
        auto *e = w.findChild<QLineEdit *>(campo);
        e->setText(valor);
        {
            // A pointer, because the row without a change elsewhere must create no other
            // workstation at all, while the others need it alive during the click. The block ends
            // it before the rows are read.
            std::unique_ptr<OtherWorkstation> outra;
            if (!la.isEmpty()) outra = std::make_unique<OtherWorkstation>(QStringList{la}, segura);
            QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        }
        // "FONE=1399990000" is cut at the equals sign into the column to read and the value it
        // must have.
        for (const QString &par : esperado)
            QCOMPARE(coluna(5, qPrintable(par.section(u'=', 0, 0))).toString(), par.section(u'=', 1));
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        if (conflito.isEmpty()) {
            QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Alterado com o Codigo Nr:  \n5")});
            QCOMPARE(w.Paginas->currentIndex(), 0);
            return;
        }
        QCOMPARE(textos(*rec),
                 QStringList{QStringLiteral("O Cliente 5 foi alterado em outra estação depois de aberto aqui "
                                            "(%1). Nada foi gravado.\nO cliente é mostrado agora como está "
                                            "gravado: refaça as alterações e grave de novo.")
                                 .arg(conflito)});
        // The form shows the customer as it is now, and a save from it keeps what the other one saved.
        QCOMPARE(w.Paginas->currentIndex(), 1);
        QCOMPARE(w.sIE, QStringLiteral("E"));
        // The rows with a conflict change either the phone or the street, so one choice between
        // two columns is enough. The field must show the stored value again and no longer what was
        // typed here.
        QCOMPARE(e->text(), coluna(5, campo == QLatin1String("edtFone") ? "FONE" : "ENDERECO").toString());
        rec->clear();
        // The same change once more. The form has now read the other workstation's version, so
        // there is no conflict and it is saved.
        e->setText(valor);
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Alterado com o Codigo Nr:  \n5")});
        QCOMPARE(coluna(5, campo == QLatin1String("edtFone") ? "FONE" : "ENDERECO").toString(), valor);
        // The column just written from here has its new value and was checked above; it is
        // skipped, and the others must still have what the other workstation saved.
        for (const QString &par : esperado)
            if (!par.startsWith(campo == QLatin1String("edtFone") ? QStringLiteral("FONE=")
                                                                  : QStringLiteral("ENDERECO=")))
                QCOMPARE(coluna(5, qPrintable(par.section(u'=', 0, 0))).toString(), par.section(u'=', 1));
    }

    // Two workstations saving new customers at the same moment get two codes.
    void twoWorkstationsGetTwoCodes()
    {
        // The counter stands at 5. The other workstation moves it to 6 and holds the row for 400
        // ms; this save must wait for the commit, read 6 and take 7. Reading 5 without waiting
        // would give 6 twice.
        cadastros();
        exec(QStringLiteral(
            "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CLI', 'Clientes', 5)"));
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        j.preenche();
        // The other one has taken the next code and holds the counter while this one saves.
        OtherWorkstation outra(
            {QStringLiteral("UPDATE ACADMEST SET MST_PROX=6 WHERE MST_CADS='CLI'"),
             QStringLiteral("INSERT INTO ACADCLIE (CODIGO, NOME) VALUES (6, 'DA OUTRA ESTACAO')")},
            400);
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Gravado com o Codigo Nr:  \n7")});
        QCOMPARE(coluna(6, "NOME").toString(), QStringLiteral("DA OUTRA ESTACAO"));
        QCOMPARE(coluna(7, "NOME").toString(), QStringLiteral("MARIA DAS DORES"));
        // Both codes have been counted: the next customer would get 8.
        QCOMPARE(scalar(QStringLiteral("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='CLI'")).toInt(), 7);
    }

    // A new database without the counter: the first code handed out is the consumer's, and is passed over.
    void counterStartsOnTheConsumer()
    {
        // cadastros() adds no 'CLI' row, so counting starts with the save itself. Code 1 is taken
        // by CONSUMIDOR, and the row must still be the consumer's afterwards, not written over by
        // the new customer.
        cadastros();
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        QTest::keyClick(j.pesquisa(), Qt::Key_F2);
        j.preenche();
        QTest::mouseClick(j.w.btnGravar, Qt::LeftButton);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Gravado com o Codigo Nr:  \n2")});
        QCOMPARE(coluna(1, "NOME").toString(), QStringLiteral("CONSUMIDOR"));
    }

    // ---- a save the database refuses leaves it as it was, and the form too

    void failedSaveLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<bool>("incluindo");
        QTest::newRow("adding") << true;
        QTest::newRow("editing") << false;
    }
    // A refusal by the database comes in the middle of a save that also draws a code and marks
    // rows. All of it must be undone together, and the form must be ready for a second attempt.
    void failedSaveLeavesEverythingAsItWas()
    {
        QFETCH(bool, incluindo);
        cadastros();
        exec(QStringLiteral(
            "INSERT INTO ACADMEST (MST_CADS, MST_DESC, MST_PROX) VALUES ('CLI', 'Clientes', 5)"));
        exec(QStringLiteral("CREATE EXCEPTION E_RECUSADO 'Cliente recusado pelo banco'"));
        // The trigger refuses one name and lets others through, so the same form can fail first
        // and be saved afterwards by changing just the name.
        exec(QStringLiteral("CREATE TRIGGER TR_RECUSA FOR ACADCLIE BEFORE INSERT OR UPDATE AS BEGIN "
                            "IF (NEW.NOME = 'RECUSADO') THEN EXCEPTION E_RECUSADO; END"));
        ScopedRecordingDialogs rec;
        Janela j;
        QVERIFY(j.ok);
        TfrmCadClientes &w = j.w;
        if (incluindo) {
            QTest::keyClick(j.pesquisa(), Qt::Key_F2);
            j.preenche();
        } else {
            j.busca(5);
            QTest::keyClick(j.pesquisa(), Qt::Key_F3);
            // Moves the customer to a neighbourhood without a mark, so that both the customer's
            // own code, still 1, and the mark of neighbourhood 2 show whether the edit was undone.
            w.edtCodigoBairro->setText(QStringLiteral("2"));
        }
        w.edtNome->setText(QStringLiteral("RECUSADO"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        QVERIFY2(rec->last().contains(QStringLiteral("Cliente recusado pelo banco")),
                 qPrintable(rec->last()));
        // Nothing of the save stayed: no customer, no code drawn, no marks.
        QCOMPARE(clientes(), 2);
        QCOMPARE(coluna(5, "NOME").toString(), QStringLiteral("JOSE PEREIRA"));
        QCOMPARE(coluna(5, "TIPO_ATIV").toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT MST_PROX FROM ACADMEST WHERE MST_CADS='CLI'")).toInt(), 5);
        QVERIFY(scalar(QStringLiteral("SELECT FLAG_DELETA FROM ACADATIV WHERE CODIGO=1")).isNull());
        QVERIFY(scalar(QStringLiteral("SELECT FLAG_DELETA FROM ACADATIV WHERE CODIGO=2")).isNull());
        QVERIFY(!dtmBrelvin().ConnBrelvin.inTransaction());
        // The form as it was, to be mended and saved again.
        QCOMPARE(w.Paginas->currentIndex(), 1);
        // When adding, the code drawn for the failed save must not stay in the form, or the next
        // attempt could take the customer for an existing one.
        QCOMPARE(w.edtCodigo->text(), incluindo ? QString() : QStringLiteral("5"));
        QCOMPARE(w.sIE, incluindo ? QStringLiteral("I") : QStringLiteral("E"));
        rec->clear();
        w.edtNome->setText(QStringLiteral("ACEITO"));
        QTest::mouseClick(w.btnGravar, Qt::LeftButton);
        // The new customer gets 6, the very code the failed attempt would have had: the counter
        // went back to 5 with the rest.
        QCOMPARE(textos(*rec),
                 QStringList{incluindo ? QStringLiteral("Cliente Gravado com o Codigo Nr:  \n6")
                                       : QStringLiteral("Cliente Alterado com o Codigo Nr:  \n5")});
    }

    // ---- opened by name: from the main screen, and from the pick list of checkout

    void fromThePickListIntoCheckout()
    {
        // Three windows take part: checkout, the pick list over it and the register over the list.
        // The first half opens the register by its name, and the saved customer must not reach
        // checkout; in the second half it must.
        cadastros();
        exec(QStringLiteral("INSERT INTO MESA2 (CODIGO, STATUS, GARCOM) VALUES (10, 'E', 0)"));
        exec(QStringLiteral("UPDATE MESA2 SET VLR_TOTAL = 50 WHERE CODIGO = 10"));
        ScopedRecordingDialogs rec;
        TfrmFinalizarMesa caixa;
        // The table's number is given before the window is shown, as the window starts from it.
        caixa.iNrMesa = 10;
        caixa.show();
        caixa.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&caixa));
        QTRY_COMPARE(foco(), caixa.edtCodClie);
        QCOMPARE(caixa.edtCodClie->text(), QStringLiteral("1"));

        // From the main screen: the customer saved stays out of an open checkout.
        QVariantMap saida;
        // The steps for the register are set up first, because the call that opens it returns
        // after it is closed. The cast that follows is unchecked and rests on the class name given
        // here.
        quandoModal("TfrmCadClientes", [](QWidget *janela) {
            auto *w = static_cast<TfrmCadClientes *>(janela);
            QCOMPARE_EQ(w->Cliente.sVerificar, QStringLiteral("S"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            w->edtNome->setText(QStringLiteral("DA TELA PRINCIPAL"));
            w->edtCodigoBairro->setText(QStringLiteral("1"));
            w->edtCidade->setText(QStringLiteral("12"));
            QTest::mouseClick(w->btnGravar, Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        });
        // The property is set by its name on the way in, and the steps above find it as "S". On
        // the way out the register leaves the saved customer's code in `saida`, which the test
        // reads as soon as the call returns.
        WindowOpener::open(QStringLiteral("TfrmCadClientes"), &caixa,
                           {{QStringLiteral("Cliente.sVerificar"), "S"}}, &saida);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Gravado com o Codigo Nr:  \n2")});
        QCOMPARE(saida.value(QStringLiteral("CODIGO")).toInt(), 2);
        QCOMPARE(caixa.edtCodClie->text(), QStringLiteral("1"));

        // F3 in checkout, F10 in the pick list, a customer saved, F1 twice.
        rec->clear();
        caixa.activateWindow();
        QTRY_COMPARE(foco(), caixa.edtCodClie);
        QString pesquisaDaLista;
        // One modal window inside another: the steps for the register are arranged from within
        // those for the list, before F10 opens it. The text is captured by reference safely enough
        // for this use because the F3 below does not return until both windows have closed.
        quandoModal("TfrmConsCliente", [&pesquisaDaLista](QWidget *lista) {
            quandoModal("TfrmCadClientes", [](QWidget *janela) {
                auto *w = static_cast<TfrmCadClientes *>(janela);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                w->edtNome->setText(QStringLiteral("DO CAIXA"));
                w->edtCodigoBairro->setText(QStringLiteral("1"));
                w->edtCidade->setText(QStringLiteral("12"));
                // The message type is chosen by its visible label, as a user would; "Sem Aviso" is
                // stored as 'S'.
                for (QRadioButton *b : w->RadioTipoMsg->findChildren<QRadioButton *>())
                    if (b->text() == QLatin1String("Sem Aviso")) b->click();
                QTest::mouseClick(w->btnGravar, Qt::LeftButton);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
            pesquisaDaLista = lista->findChild<QLineEdit *>(QStringLiteral("EditPesquisa"))->text();
            // The list gets the keys back once it is the active window again.
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == lista);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        });
        QTest::keyClick(caixa.edtCodClie, Qt::Key_F3);
        QCOMPARE(textos(*rec), QStringList{QStringLiteral("Cliente Gravado com o Codigo Nr:  \n3")});
        // The list came back searching for code 3, the customer just saved, so F1 there takes that
        // customer and not the one selected before.
        QCOMPARE(pesquisaDaLista, QStringLiteral("3"));
        QCOMPARE(coluna(3, "TIPO_MENSAGEM_VISUAL").toString(), QStringLiteral("S"));
        QCOMPARE(caixa.edtCodClie->text(), QStringLiteral("3"));
        caixa.activateWindow();
        QTRY_COMPARE(foco(), caixa.edtCodClie);
        // F1 brought just the code into the field. Enter makes checkout read the customer, and
        // only then are the name and iCodClie compared.
        QTest::keyClick(caixa.edtCodClie, Qt::Key_Return);
        QCOMPARE(caixa.lblNomeCliente->text(), QStringLiteral("DO CAIXA"));
        QCOMPARE(caixa.Cliente.iCodClie, 3);
    }
};

// Builds the main function with a QApplication, which the widgets need. The class is declared in
// this source file with Q_OBJECT, so the generated moc code has to be included after it, or the
// slots would not link.
QTEST_MAIN(TstCadClientes)
#include "tst_cadclientes.moc"
