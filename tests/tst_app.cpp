/*
 * Tests the program from its configuration file to a usable main window: reading the database
 * account, choosing a company, refusing a second copy, ending on a signal, surviving a hung server
 * and opening the after-sale menu. Most cases build a form in this process, feed it an ini file
 * and a fresh database copy, and read the outcome from recorded dialogs, the shared connection's
 * parameters and Globais::bLiberado. The signal test instead runs the real executable. The shared
 * connection, the clock, the environment and bLiberado outlive a single case, so init puts back
 * what a case may have moved, and tests that set the password variable remove it themselves.
 */
#include "clock.h"
#include "dbaccount.h"
#include "dberror.h"
#include "dialogs.h"
#include "inifile.h"
#include "modal.h"
#include "recordingdialogs.h"
#include "singleinstance.h"
#include "stallingproxy.h"
#include "testdb.h"
#include "traducoes.h"
#include "untGlobais.h"
#include "untInstalar.h"
#include "untPrincipal.h"
#include "untdtmBrelvin.h"
#include "untfraMesa.h"
#include "windowopener.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QSysInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {
// The permissions are set on the finished file, so the umask has no say in the result. A file that
// cannot be opened ends the whole run, since a test without its input would prove nothing.
void escrever(const QString &path, const QByteArray &text, QFile::Permissions perms)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(text);
    f.close();
    QFile::setPermissions(path, perms);
}

// Renames the company in a database copy, so that two copies of the same template can be told
// apart in the lists. It works on a connection of its own with a unique name, leaving the shared
// one alone, and closes it so that the file is free for the dialog. The path comes back unchanged,
// which lets the call wrap freshCopy().
QString fantasiaDe(const QString &banco, const QString &fantasia)
{
    TConnection c(QStringLiteral("ajuste-") + QUuid::createUuid().toString(QUuid::Id128));
    TConnectionParams p;
    p.database = banco;
    c.configure(p);
    c.open();
    TQuery q(c);
    q.setSql(QStringLiteral("UPDATE PARAMETR SET FANTASIA=:F WHERE CODIGO=1"));
    q.setParam(QStringLiteral("F"), fantasia);
    q.execSql();
    c.close();
    return banco;
}

const QFile::Permissions kSoDono = QFile::ReadOwner | QFile::WriteOwner;

// True while the process has the file open (an embedded database is attached).
bool temAberto(qint64 pid, const QString &arquivo)
{
    // The links under /proc name the resolved path, so the file's own path is resolved too before
    // comparing; a temporary folder reached through a symbolic link would otherwise not match. For
    // a process that has gone the folder lists nothing and the answer is false.
    const QString alvo = QFileInfo(arquivo).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == alvo) return true;
    return false;
}
} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, init before
// each test and again before each data row, cleanupTestCase at the end. A slot ending in _data
// fills the rows for the test of the same name.
class TstApp : public QObject
{
    Q_OBJECT
    QTemporaryDir m_pasta;
    // The clock that was installed before the tests, owned here until cleanupTestCase hands it
    // back.
    std::unique_ptr<Clock> m_relogioAnterior;

    // Writes an ini file under a new random name at each call, so no test reads another's
    // configuration. The files go away with m_pasta. Relative names inside them, such as a
    // password file, are looked for beside them, in m_pasta.
    QString ini(const QString &texto)
    {
        const QString path = m_pasta.filePath(
            QStringLiteral("VornBrelvin-%1.ini").arg(QUuid::createUuid().toString(QUuid::Id128)));
        escrever(path, texto.toUtf8(), kSoDono);
        return path;
    }
    // The cast is unchecked: it relies on the FixedClock that initTestCase installs still being
    // the application's clock.
    FixedClock &relogio() { return static_cast<FixedClock &>(appClock()); }

private slots:
    void initTestCase()
    {
        // A moment far from the present, so that a clock set from the server can be told from one
        // nobody touched.
        m_relogioAnterior =
            setAppClock(std::make_unique<FixedClock>(QDateTime(QDate(2020, 1, 1), QTime(8, 0))));
        // A password left in the caller's shell would take precedence over the password files and
        // change what the account tests see.
        qunsetenv("VORN_DB_PASSWORD");
    }
    void cleanupTestCase() { setAppClock(std::move(m_relogioAnterior)); }
    // Entering a company points the shared connection at another database, sets the clock and sets
    // bLiberado to true. All three are put back here, so that a test expecting a refusal does not
    // find the previous test's access.
    void init()
    {
        TestDb::openFresh();
        relogio().set(QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
        Globais::bLiberado = false;
    }

    // An empty erro means the account must be read successfully; otherwise erro is a fragment the
    // message has to contain. In each row senha.txt holds "segredo-arq" and lies beside the ini
    // file, and only its permissions change.
    void databaseAccount_data()
    {
        QTest::addColumn<QString>("acesso");
        QTest::addColumn<QString>("ambiente");
        QTest::addColumn<int>("permissoes");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("erro");
        // Permissions travel through the table as int and are turned back into QFile::Permissions
        // by the test.
        const int dono = int(kSoDono);
        const int todos = int(kSoDono | QFile::ReadGroup | QFile::ReadOther);
        QTest::newRow("defaults") << ""
                                  << "" << dono << "sysdba"
                                  << ""
                                  << "";
        QTest::newRow("user only") << "User_Name=caixa"
                                   << "" << dono << "caixa"
                                   << ""
                                   << "";
        QTest::newRow("keys in other cases, inline comment")
            << "user_name=caixa   ; the till's account\nPASSWORDFILE=senha.txt ; owner only"
            << "" << dono << "caixa"
            << "segredo-arq"
            << "";
        // The password file here is readable by everyone and the row still succeeds: with the
        // variable set, its value is the password and the file's permissions do not matter.
        QTest::newRow("environment") << "User_Name=caixa\nPasswordFile=senha.txt"
                                     << "segredo-amb" << todos << "caixa"
                                     << "segredo-amb"
                                     << "";
        QTest::newRow("owner-only file") << "PasswordFile=senha.txt"
                                         << "" << dono << "sysdba"
                                         << "segredo-arq"
                                         << "";
        // The same permissions as the row above but with no variable, so the file is needed and is
        // refused.
        QTest::newRow("file others can read") << "PasswordFile=senha.txt"
                                              << "" << todos << "sysdba"
                                              << ""
                                              << "pode ser lido ou alterado por outros usuários";
        QTest::newRow("missing file") << "PasswordFile=nao-existe.txt"
                                      << "" << dono << "sysdba"
                                      << ""
                                      << "Arquivo de senha do banco de dados não encontrado";
    }
    // Writes the password file and the ini file for one row, reads the account and compares it.
    // The password file ends in a newline, and the expected "segredo-arq" has none, so the line
    // end must not become part of the password.
    void databaseAccount()
    {
        QFETCH(QString, acesso);
        QFETCH(QString, ambiente);
        QFETCH(int, permissoes);
        QFETCH(QString, usuario);
        QFETCH(QString, senha);
        QFETCH(QString, erro);
        QTemporaryDir pasta;
        escrever(pasta.filePath(QStringLiteral("senha.txt")), "segredo-arq\n",
                 QFile::Permissions(permissoes));
        const QString arquivo = pasta.filePath(QStringLiteral("VornBrelvin.ini"));
        escrever(arquivo, ("[Acesso]\n" + acesso + "\n").toUtf8(), kSoDono);
        if (!ambiente.isEmpty()) qputenv("VORN_DB_PASSWORD", ambiente.toUtf8());
        TDbAccount conta;
        QString mensagem;
        const bool ok = readDbAccount(TIniFile(arquivo), conta, mensagem);
        // Removed before the first check, because a failing QCOMPARE returns from the function at
        // once and would leave the password to the following rows.
        qunsetenv("VORN_DB_PASSWORD");
        QCOMPARE(ok, erro.isEmpty());
        QVERIFY2(erro.isEmpty() ? mensagem.isEmpty() : mensagem.contains(erro), qPrintable(mensagem));
        // Both passwords in the table begin with "segredo", so this one check shows that neither
        // the file's nor the environment's gets into an error message.
        QVERIFY(!mensagem.contains(QStringLiteral("segredo")));
        if (ok) {
            QCOMPARE(conta.userName, usuario);
            QCOMPARE(conta.password, senha);
        }
    }

    // One section with neither port nor account: the form has to fill in port 3050 and user sysdba
    // by itself. FormShow and the click handlers are called directly, without an event loop, so
    // each step can be checked as soon as it returns.
    void oneCompanyWithoutPortEntersAtOnce()
    {
        const QString banco = TestDb::freshCopy();
        ScopedRecordingDialogs rec;
        TfrmInstalar dlg(ini(QStringLiteral("[VORN1]\nDatabase=%1\n").arg(banco)));
        dlg.FormShow();
        QVERIFY(rec->texts().isEmpty());
        // isHidden is asked rather than isVisible: the dialog itself is not shown here, and
        // isVisible would be false for every control in it.
        QVERIFY(dlg.DBGrid2->isHidden());
        QAbstractItemModel *lista = dlg.DBGrid1->model();
        QCOMPARE(lista->rowCount(), 1);
        QCOMPARE(lista->headerData(0, Qt::Horizontal).toString(), QStringLiteral("FANTASIA"));
        QCOMPARE(lista->index(0, 0).data().toString(), QStringLiteral("Empresa Teste"));
        QCOMPARE(dlg.lblDataAtual->text(), QStringLiteral("01/01/20"));
        QCOMPARE(dlg.lblHoraAtual->text(), QStringLiteral("08:00"));
        // Nothing is attached to the shared connection before the choice.
        QVERIFY(!dtmBrelvin().ConnBrelvin.connected());
        QVERIFY(dtmBrelvin().ConnBrelvin.params().database.isEmpty());

        dlg.botao_EntrarClick();
        QVERIFY(rec->texts().isEmpty());
        QVERIFY(Globais::bLiberado);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().database, banco);
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().port, 3050);
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().userName, QStringLiteral("sysdba"));
        QVERIFY(dtmBrelvin().ConnBrelvin.connected());
        // The workstation clock now reads the server's time, to the second.
        QVERIFY(qAbs(appClock().now().secsTo(QDateTime::currentDateTime())) <= 5);
        // The clock is set in whole seconds, so no milliseconds remain.
        QCOMPARE(appClock().now().time().msec(), 0);
    }

    // Both databases are local files, so the ports 3050 and 3051 serve to show that each company
    // keeps its own port when the choice changes.
    void secondCompanyIsChosenFromTheSecondList()
    {
        const QString primeiro = TestDb::freshCopy();
        const QString segundo = fantasiaDe(TestDb::freshCopy(), QStringLiteral("Filial Centro"));
        ScopedRecordingDialogs rec;
        TfrmInstalar dlg(
            ini(QStringLiteral("[VORN1]\nDatabase=%1\nPorta=3050\n[VORN2]\nDatabase=%2\nPorta=3051\n")
                    .arg(primeiro, segundo)));
        dlg.FormShow();
        QVERIFY(!dlg.DBGrid2->isHidden());
        QCOMPARE(dlg.DBGrid2->model()->index(0, 0).data().toString(), QStringLiteral("Filial Centro"));
        QCOMPARE(dlg.selecionado(), primeiro);
        // A click on a list makes it the chosen one; the colours are how the user sees it, aqua on
        // the chosen list and white on the other.
        dlg.DBGrid2Click();
        QCOMPARE(dlg.DBGrid2->palette().color(QPalette::Base), QColor(0, 0xFF, 0xFF));
        QCOMPARE(dlg.DBGrid1->palette().color(QPalette::Base), QColor(Qt::white));
        dlg.botao_EntrarClick();
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().database, segundo);
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().port, 3051);
        // Reading the name through the shared connection proves which file was attached, beyond
        // what the parameters say.
        TQuery q(dtmBrelvin().ConnBrelvin);
        q.setSql(QStringLiteral("SELECT FANTASIA FROM PARAMETR WHERE CODIGO=1"));
        q.open();
        QCOMPARE(q.field(QStringLiteral("FANTASIA")).asString(), QStringLiteral("Filial Centro"));
        // Going back to the first list must bring back both its path and its port, not just one of
        // them.
        dlg.DBGrid1Click();
        QCOMPARE(dlg.selecionado(), primeiro);
        QCOMPARE(dlg.portaSelecionada(), 3050);
    }

    void configurationIsReadAsWritten()
    {
        // Section and keys in other cases, a Windows path kept whole and handed to the connection unchanged.
        // Nothing listens on port 1, so the attempt fails at once.
        const QString windows = QStringLiteral("127.0.0.1:C:\\Vorn\\Dados\\VORN.FDB");
        ScopedRecordingDialogs rec;
        TfrmInstalar dlg(
            ini(QStringLiteral("[Vorn1]\r\nDATABASE=%1   ; the server's copy\r\nporta=1\r\n").arg(windows)));
        dlg.FormShow();
        QCOMPARE(dlg.selecionado(), windows);
        QCOMPARE(dlg.portaSelecionada(), 1);
        QCOMPARE(rec->shown.size(), 1); // the listing could not attach
        // The attempt fails, but the connection has been configured by then, so its parameters
        // show exactly what was read from the file.
        dlg.botao_EntrarClick();
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().database, windows);
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().port, 1);
        QVERIFY(!Globais::bLiberado);
    }

    void tooLongALineDeniesAccess()
    {
        ScopedRecordingDialogs rec;
        const QString longo =
            QStringLiteral("/srv/") + QString(TIniFile::kMaxLine, u'd') + QStringLiteral("/V.FDB");
        const QString arquivo = ini(QStringLiteral("[VORN1]\nDatabase=%1\n").arg(longo));
        TfrmInstalar dlg(arquivo);
        dlg.FormShow();
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Não foi possivel carregar o arquivo de configuração\r"
                                            "A linha 2 de %1 passa de 199 caracteres.\r"
                                            "Entre em contato com o suporte técnico do sistema.")
                                 .arg(arquivo)});
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void missingConfigurationDeniesAccess()
    {
        ScopedRecordingDialogs rec;
        TfrmInstalar dlg(m_pasta.filePath(QStringLiteral("nao-existe.ini")));
        dlg.FormShow();
        QCOMPARE(rec->texts(),
                 QStringList{QStringLiteral("Não foi possivel carregar o arquivo de configuração\r"
                                            "Entre em contato com o suporte técnico do sistema.")});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!Globais::bLiberado);
    }

    // The folder "sumiu" does not exist, so the database can be neither listed nor entered. Each
    // attempt adds one error, first the listing and then the button, and the button stays enabled
    // for another try.
    void unreachableDatabaseKeepsTheDialogOpen()
    {
        ScopedRecordingDialogs rec;
        TfrmInstalar dlg(ini(
            QStringLiteral("[VORN1]\nDatabase=%1\n").arg(m_pasta.filePath(QStringLiteral("sumiu/x.fdb")))));
        dlg.FormShow();
        QCOMPARE(rec->shown.size(), 1);
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Error);
        dlg.botao_EntrarClick();
        QCOMPARE(rec->shown.size(), 2);
        QVERIFY(!Globais::bLiberado);
        QVERIFY(dlg.botao_Entrar->isEnabled());
        // The clock is still the one init set: a failed entry must not move it.
        QCOMPARE(relogio().now(), QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
    }

    // The whole way in: the main form is built, shown empty, opens the company dialog from
    // FormShow and then draws the board. The program folder is a temporary one, because the
    // constructor creates the PDF folder inside it.
    void startUpEntersTheCompanyAndBuildsTheBoard()
    {
        const QString banco = TestDb::freshCopy();
        QTemporaryDir programa;
        TfrmPrincipal frm(nullptr, programa.path());
        QVERIFY(QDir(programa.filePath(QStringLiteral("PDF"))).exists());
        QCOMPARE(Globais::sPathAplicacao, programa.path() + u'/');
        QVERIFY(frm.edtGerente->isHidden() && frm.edtSenha->isHidden());
        frm.sArquivoIni = ini(QStringLiteral("[VORN1]\nDatabase=%1\n").arg(banco));
        // A name used by this test alone, so that neither a running program nor another test
        // counts as the first copy.
        frm.sNomeInstancia = QStringLiteral("vorn-teste-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        {
            // One open table is put into the company's own database, not the one init opened, and
            // it is the single tile expected later. The connection is closed before the dialog
            // needs the file.
            TConnection c(QStringLiteral("semente"));
            TConnectionParams p;
            p.database = banco;
            c.configure(p);
            TQuery q(c);
            q.setSql(QStringLiteral("INSERT INTO MESA2 (CODIGO,HORA_INICIO,HORA_ULTIMO,GARCOM,STATUS) "
                                    "VALUES (4,CURRENT_TIMESTAMP,CURRENT_TIMESTAMP,0,'E')"));
            q.execSql();
            c.close();
        }
        frm.resize(1280, 800);
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QVERIFY(frm.tiles().isEmpty()); // nothing before the company was entered
        ScopedRecordingDialogs rec;
        QString titulo;
        // Has to be arranged before FormShow, which does not return until the company dialog is
        // closed. A failed check inside the handler leaves only the handler, so the title is kept
        // in an outer variable and compared afterwards.
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmInstalar *>(w);
            QVERIFY(dlg);
            titulo = dlg->windowTitle();
            QTRY_VERIFY(dlg->DBGrid1->model()->rowCount() == 1);
            QTRY_VERIFY(dlg->botao_Entrar->hasFocus());
            // Enter on the focused button enters; it does not move on to "Sair".
            QTest::keyClick(dlg->botao_Entrar, Qt::Key_Return);
        });
        QVERIFY(frm.FormShow());
        QCOMPARE(titulo, QStringLiteral("Selecione a Empresa"));
        QVERIFY(rec->texts().isEmpty());
        QCOMPARE(frm.windowTitle(), QStringLiteral("Empresa Teste"));
        QCOMPARE(frm.sRazao, QStringLiteral("Empresa Teste Ltda"));
        QCOMPARE(frm.SbInfoPanels[1]->text(),
                 QStringLiteral("Data : ") + appClock().now().toString(QStringLiteral("dd/MM/yy hh:mm:ss")));
        QCOMPARE(frm.SbInfoPanels[0]->width(), 250);
        QCOMPARE(frm.focusWidget(), frm.edtNrMesa);
        QCOMPARE(frm.tiles().size(), 1);
        QCOMPARE(frm.iColCount, 6);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
        QVERIFY(frm.isVisible());
    }

    // Closing the dialog with "Sair" makes FormShow return false, with a warning, and hides the
    // main window that was already on screen.
    void leavingTheCompanyDialogDeniesAccess()
    {
        TfrmPrincipal frm(nullptr, m_pasta.path());
        frm.sArquivoIni = ini(QStringLiteral("[VORN1]\nDatabase=%1\n").arg(TestDb::freshCopy()));
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        ScopedRecordingDialogs rec;
        quandoModal([](QWidget *w) { static_cast<TfrmInstalar *>(w)->botao_Sair->click(); });
        QVERIFY(!frm.FormShow());
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Acesso ao Sistema Negado")});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Warning);
        QVERIFY(!frm.isVisible());
    }

    // Asks a real message box instead of the recording one, because the captions of its standard
    // buttons are what is being tested.
    void standardButtonsSpeakPortuguese()
    {
        QVERIFY(instalarTraducoes());
        QStringList textos;
        quandoModal([&](QWidget *w) {
            auto *caixa = qobject_cast<QMessageBox *>(w);
            QVERIFY(caixa);
            for (QAbstractButton *b : caixa->buttons())
                textos << b->text().remove(u'&');
            caixa->button(QMessageBox::No)->click();
        });
        MessageBoxDialogs caixas;
        QVERIFY(!caixas.confirm(QStringLiteral("Deseja sair da Exclusao da mesa "), QString()));
        // The order of the buttons depends on the platform's style, so the captions are sorted
        // before comparing.
        textos.sort();
        QCOMPARE(textos, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
    }

    // No handler for a modal window is set: the refusal has to come without waiting for the user.
    // Two messages are expected in order, first the cause with the file's name, then the denial.
    void unsafePasswordFileDeniesAccess()
    {
        escrever(m_pasta.filePath(QStringLiteral("aberta.txt")), "x\n", kSoDono | QFile::ReadOther);
        TfrmPrincipal frm(nullptr, m_pasta.path());
        frm.sArquivoIni = ini(QStringLiteral("[VORN1]\nDatabase=%1\n[Acesso]\nPasswordFile=aberta.txt\n")
                                  .arg(TestDb::freshCopy()));
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        ScopedRecordingDialogs rec;
        QVERIFY(!frm.FormShow());
        QCOMPARE(rec->shown.size(), 2);
        QCOMPARE(rec->shown[0].kind, RecordingDialogs::Error);
        QVERIFY(rec->shown[0].text.contains(QStringLiteral("aberta.txt")));
        QCOMPARE(rec->shown[1].text, QStringLiteral("Acesso ao Sistema Negado"));
    }

    void secondCopyOnALocalDatabaseIsRefusedAtOnce()
    {
        // The running copy holds the database file: this one could never list the company.
        const QString nome = QStringLiteral("vorn-teste-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        // Stands for the running copy by holding the lock under the name the form is given below.
        SingleInstance primeira(nome);
        QVERIFY(primeira.acquire());
        TfrmPrincipal frm(nullptr, m_pasta.path());
        frm.sArquivoIni = ini(QStringLiteral("[VORN1]\nDatabase=%1\n").arg(TestDb::freshCopy()));
        frm.sNomeInstancia = nome;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        ScopedRecordingDialogs rec;
        QVERIFY(!frm.FormShow());
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Uma instância do WebService já está em execução.\r"
                                                          "Não é possível abrir outra instância.")});
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Information);
        QVERIFY(!frm.isVisible());
        // The refused copy must leave the first one's lock alone.
        QVERIFY(primeira.held());
    }

    // A server lets both copies attach, so the second can list its companies and is turned away
    // only after one is chosen. The ini file carries the account's name and the environment its
    // password.
    void secondCopyOnAServerIsRefusedAfterTheCompanyDialog()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        const TConnectionParams servidor = TestServer::freshDatabase();
        const QString nome = QStringLiteral("vorn-teste-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        SingleInstance primeira(nome);
        QVERIFY(primeira.acquire());
        TfrmPrincipal frm(nullptr, m_pasta.path());
        frm.sArquivoIni = ini(QStringLiteral("[VORN1]\nDatabase=%1\nPorta=%2\n[Acesso]\nUser_Name=%3\n")
                                  .arg(servidor.database)
                                  .arg(servidor.port)
                                  .arg(servidor.userName));
        frm.sNomeInstancia = nome;
        qputenv("VORN_DB_PASSWORD", servidor.password.toUtf8());
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        ScopedRecordingDialogs rec;
        QString lista;
        quandoModal([&](QWidget *w) {
            auto *dlg = qobject_cast<TfrmInstalar *>(w);
            QVERIFY(dlg);
            QTRY_COMPARE(dlg->DBGrid1->model()->rowCount(), 1);
            lista = dlg->DBGrid1->model()->index(0, 0).data().toString();
            dlg->botao_Entrar->click();
        });
        const bool aberta = frm.FormShow();
        // Taken away as soon as FormShow is back, before the results are checked, since a failed
        // check returns at once.
        qunsetenv("VORN_DB_PASSWORD");
        QVERIFY(!aberta);
        QCOMPARE(lista, QStringLiteral("Empresa Teste"));
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Uma instância do WebService já está em execução.\r"
                                                          "Não é possível abrir outra instância.")});
        // The chosen company had already reached the connection when the refusal came.
        QCOMPARE(dtmBrelvin().ConnBrelvin.params().port, servidor.port);
        QVERIFY(!frm.isVisible());
    }

    // Two locks under one name exclude each other even within one process, which lets the test
    // play both copies. The path is kept in an outer variable, because the file is looked for
    // after both objects are gone.
    void lockOfACopyThatDiedIsTakenOver()
    {
        const QString nome = QStringLiteral("vorn-teste-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        QString caminho;
        {
            SingleInstance primeira(nome);
            QVERIFY(primeira.acquire());
            SingleInstance segunda(nome);
            QVERIFY(!segunda.acquire());
            caminho = primeira.path();
        }
        QVERIFY(!QFile::exists(caminho)); // a copy that ends normally leaves nothing behind
        // What a killed copy leaves behind: the file with its process number, name and host.
        escrever(caminho,
                 QByteArray("2147480000\nVornBrelvin\n") + QSysInfo::machineHostName().toUtf8() + "\n",
                 kSoDono);
        SingleInstance depois(nome);
        QVERIFY(depois.acquire());
    }

    void terminationSignalsEndTheProgramCleanly_data()
    {
        // The instants after the database file opens span the engine's attachment, when a signal used to
        // reach the engine's own handler too, which unloaded the engine under the exiting program.
        QTest::addColumn<int>("sinal");
        QTest::addColumn<int>("depois");
        // Each delay becomes a row of its own, named for instance "SIGTERM 150 ms", so a failure
        // tells at which instant the signal arrived.
        for (const int ms : {0, 100, 150, 200, 300})
            QTest::addRow("SIGTERM %d ms", ms) << int(SIGTERM) << ms;
        QTest::newRow("SIGINT") << int(SIGINT) << 150;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 150;
    }
    void terminationSignalsEndTheProgramCleanly()
    {
        // The program itself, in a folder of its own beside its configuration file, attached to an embedded
        // database by the company dialog (whose engine would take the signal for itself).
        QFETCH(int, sinal);
        QFETCH(int, depois);
        QTemporaryDir pasta;
        // The program is copied next to the ini file written for it, so that it reads this one and
        // no other.
        const QString programa = pasta.filePath(QStringLiteral("VornBrelvin"));
        QVERIFY(QFile::copy(QStringLiteral(VORN_PROGRAM), programa));
        const QString banco = TestDb::freshCopy();
        escrever(pasta.filePath(QStringLiteral("VornBrelvin.ini")),
                 QStringLiteral("[VORN1]\nDatabase=%1 ; embedded\n").arg(banco).toUtf8(), kSoDono);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setWorkingDirectory(pasta.path());
        p.start(programa, {});
        QVERIFY(p.waitForStarted());
        // This object is used just to learn the path and does not take the lock. The name has to
        // be the one the program uses; the check that the file exists, once the database is open,
        // confirms it.
        const QString trava = SingleInstance(QStringLiteral("VornBrelvin.exe")).path();
        // The open database file is the sign that the company dialog has begun to attach; the
        // row's delay counts from here. The wait is generous because a loaded machine may start
        // the program slowly.
        QTRY_VERIFY_WITH_TIMEOUT(temAberto(p.processId(), banco), 30000);
        QVERIFY(QFile::exists(trava));
        QTest::qWait(depois);

        QElapsedTimer relogio;
        relogio.start();
        ::kill(pid_t(p.processId()), sinal);
        const bool terminou = p.waitForFinished(15000);
        // A program that ignored the signal is killed before the check, which would otherwise
        // return and leave it running.
        if (!terminou) p.kill();
        QVERIFY(terminou);
        qInfo("ended %lld ms after signal %d", relogio.elapsed(), sinal);
        // A process ended by the signal itself would be reported as CrashExit, so this passes only
        // if the program handled the signal and left by its own exit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFile::exists(trava)); // left the way a closed program leaves
    }

    void aServerThatStopsAnsweringGivesAnErrorAndTheWorkstationReconnects()
    {
        if (!TestServer::available()) QSKIP(qPrintable(TestServer::skipReason()));
        TConnectionParams p = TestServer::freshDatabase();
        const qsizetype dois = p.database.indexOf(u':');
        StallingProxy servidor(p.database.left(dois), p.port);
        p.port = servidor.port();
        // Replaces the 120 seconds that freshDatabase sets, so that the cut comes within the
        // test's patience.
        p.answerLimitSeconds = 2;
        TConnection conn(QStringLiteral("parado-") + QUuid::createUuid().toString(QUuid::Id128));
        conn.configure(p);
        conn.open();
        // Counts the open tables, 0 in a fresh copy. It makes a new query each time, so a call
        // after the cut carries nothing over from the failed one.
        const auto contar = [&conn] {
            TQuery q(conn);
            q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM MESA2"));
            q.open();
            return q.field(QStringLiteral("N")).asInteger();
        };
        QCOMPARE(contar(), 0);
        // The count so far is kept, so that the later check sees only a cut made during this test.
        const int cortes = serverConnectionsCut();

        // The server stops answering in the middle of the work: the statement fails within the limit (the
        // relay gives up stalling after a minute, which a client that waits forever would not notice).
        servidor.stall(60000);
        QElapsedTimer relogio;
        relogio.start();
        // Stays 0 when nothing is thrown, so a statement that wrongly succeeds fails the
        // comparison below.
        int codigo = 0;
        try {
            contar();
        } catch (const EDatabaseError &e) {
            codigo = e.sqlCode();
        }
        const qint64 espera = relogio.elapsed();
        qInfo("statement failed after %lld ms (limit 2000 ms)", espera);
        QCOMPARE(codigo, -902);
        QVERIFY(serverConnectionsCut() > cortes);
        // Well above the 2000 ms limit, to allow for a slow machine, and half of the 60000 ms
        // stall, so a client that merely waited for the stall to end would be caught.
        QVERIFY2(espera < 30000, qPrintable(QString::number(espera)));

        // While the server still hangs, every statement fails again within the limit, and the user can go on.
        relogio.restart();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, contar());
        qInfo("attaching again to the hung server failed after %lld ms", relogio.elapsed());

        // The server answers again: the next statement attaches and runs.
        servidor.resume();
        QCOMPARE(contar(), 0);
    }

    // The program folder is given as a plain file, under which no PDF folder can be created. The
    // dialogs are recorded before the form is built because the message comes from its
    // constructor.
    void pdfFolderFailureIsReportedAndStartUpGoesOn()
    {
        const QString arquivo = m_pasta.filePath(QStringLiteral("um-arquivo"));
        escrever(arquivo, "x", kSoDono);
        ScopedRecordingDialogs rec;
        TfrmPrincipal frm(nullptr, arquivo);
        QCOMPARE(rec->texts(), QStringList{QStringLiteral("Falha ao tentar criar o caminho: ") + arquivo +
                                           QStringLiteral("/PDF")});
        QCOMPARE(rec->shown.first().title, QStringLiteral("Atenção"));
    }

    // Any recorded sale's after-sale menu, asked by its number with F9 (from any control) or the button: the
    // reprint of its receipt or sheet, and the way back to its note. A number that is no sale is refused and
    // opens nothing; a cancelled question does nothing at all.
    void afterSaleMenuBySaleNumber_data()
    {
        QTest::addColumn<bool>("pelaTecla");
        QTest::addColumn<bool>("cancela");
        QTest::addColumn<QString>("resposta");
        QTest::addColumn<int>("aberta");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("F9, a recorded sale") << true << false << "12" << 12 << QString();
        QTest::newRow("button, a recorded sale typed with spaces")
            << false << false << " 12 " << 12 << QString();
        QTest::newRow("F9, a number that is no sale")
            << true << false << "999" << 0 << QStringLiteral("Venda Nr: 999 Não Localizada");
        QTest::newRow("button, letters")
            << false << false << "doze" << 0 << QStringLiteral("Venda Nr: doze Não Localizada");
        QTest::newRow("F9, cancelled") << true << true << QString() << 0 << QString();
    }
    // Runs on the database init opened, without the company dialog, so the sale is inserted
    // through the shared connection. The template's state plus this one row makes 12 a known sale
    // and 999 an unknown one.
    void afterSaleMenuBySaleNumber()
    {
        QFETCH(bool, pelaTecla);
        QFETCH(bool, cancela);
        QFETCH(QString, resposta);
        QFETCH(int, aberta);
        QFETCH(QString, mensagem);
        TestDb::exec(QStringLiteral("INSERT INTO VENDAS (CODIGO, COD_CLIENTE) VALUES (12, 1)"));
        TfrmPrincipal frm(nullptr, m_pasta.path());
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QList<int> abertas;
        // Takes the place of the real menu: it notes the sale number it was handed and returns at
        // once, so nothing waits for a user. The list shows both how often the menu was opened and
        // for which sale.
        ScopedWindowOverride menu(QStringLiteral("Tmenu_venda_geral"),
                                  [&abertas](QWidget *, const QVariantMap &entrada, QVariantMap *) {
                                      abertas << entrada.value(QStringLiteral("iCod_Venda")).toInt();
                                      return int(QDialog::Rejected);
                                  });
        ScopedRecordingDialogs rec;
        // An empty optional stands for a cancelled question, which differs from an answer with no
        // text. The answer is queued before the key or click, because the question is asked during
        // it.
        rec->inputAnswers.enqueue(cancela ? std::optional<QString>() : std::optional<QString>(resposta));
        if (pelaTecla) {
            // The focus is put on an unrelated button, so the key has to work from a control that
            // has nothing to do with sales.
            frm.btnFiltarMesas->setFocus();
            QTest::keyClick(frm.btnFiltarMesas, Qt::Key_F9);
        } else {
            frm.btnMenuVenda->click();
        }
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Input);
        QCOMPARE(rec->shown.first().text, QStringLiteral("Informe o Nº da Venda"));
        QCOMPARE(abertas, aberta ? QList<int>{aberta} : QList<int>());
        // The first recorded text is the question itself, so it is skipped and only what followed
        // is compared.
        QCOMPARE(rec->texts().mid(1), mensagem.isEmpty() ? QStringList() : QStringList{mensagem});
        if (!mensagem.isEmpty()) QCOMPARE(rec->shown.last().kind, RecordingDialogs::Warning);
        QCOMPARE(frm.lblOperacao->text(), QStringLiteral("Aguardando Comando..."));
        // However the question ended, the focus is back in the table number field, ready for the
        // next command.
        QCOMPARE(frm.focusWidget(), frm.edtNrMesa);
    }
};

// Supplies main with a QApplication, which the forms need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstApp)
#include "tst_app.moc"
