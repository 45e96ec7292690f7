#include "clock.h"
#include "diario.h"
#include "focuscolour.h"
#include "inifile.h"
#include "keypreview.h"
#include "recordingdialogs.h"
#include "tcolor.h"
#include "testini.h"

#include <QCheckBox>
#include <QDir>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

class TstPlatform : public QObject
{
    Q_OBJECT
private slots:
    void windowsColours_data()
    {
        QTest::addColumn<int>("tcolor");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("168 dark red") << 168 << QColor(0xA8, 0, 0);
        QTest::newRow("16711680 blue") << 16711680 << QColor(0, 0, 0xFF);
        QTest::newRow("33023 orange") << 33023 << QColor(0xFF, 0x80, 0);
        QTest::newRow("clGreen") << TColors::clGreen << QColor(0, 0x80, 0);
    }
    void windowsColours()
    {
        QFETCH(int, tcolor);
        QFETCH(QColor, expected);
        QCOMPARE(fromTColor(tcolor), expected);
    }

    void enterAndEscMoveBetweenControls()
    {
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *a = new QLineEdit(&w);
        auto *b = new QLineEdit(&w);
        auto *note = new QPlainTextEdit(&w);
        auto *c = new QLineEdit(&w);
        for (QWidget *x : {static_cast<QWidget *>(a), static_cast<QWidget *>(b), static_cast<QWidget *>(note),
                           static_cast<QWidget *>(c)})
            layout->addWidget(x);
        QStringList seen;
        KeyPreview preview(&w, [&](QWidget *, QKeyEvent *e) {
            seen << QKeySequence(e->key()).toString();
            return e->key() == Qt::Key_F5; // the window's own command key stops here
        });
        preview.exempt(c);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        a->setFocus();
        QTRY_VERIFY(a->hasFocus());

        QTest::keyClick(a, Qt::Key_Return);
        QVERIFY(b->hasFocus());
        QTest::keyClick(b, Qt::Key_Escape);
        QVERIFY(a->hasFocus());
        QTest::keyClick(a, Qt::Key_Return);
        QTest::keyClick(b, Qt::Key_Return);
        QVERIFY(note->hasFocus());
        // A multi-line note keeps its Enter.
        QTest::keyClick(note, Qt::Key_Return);
        QVERIFY(note->hasFocus());
        QCOMPARE(note->toPlainText(), QStringLiteral("\n"));
        // The window sees every key first, once.
        QTest::keyClick(note, Qt::Key_F5);
        QCOMPARE(seen.count(QStringLiteral("F5")), 1);
        QCOMPARE(note->toPlainText(), QStringLiteral("\n"));
        // An exempt control handles Enter itself.
        c->setFocus();
        bool returned = false;
        connect(c, &QLineEdit::returnPressed, [&] { returned = true; });
        QTest::keyClick(c, Qt::Key_Return);
        QVERIFY(returned);
        QVERIFY(c->hasFocus());
    }

    void enterPressesAFocusedButton()
    {
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *campo = new QLineEdit(&w);
        auto *marca = new QCheckBox(QStringLiteral("Reservar Mesa"), &w);
        auto *entrar = new QPushButton(QStringLiteral("Entrar"), &w);
        auto *sair = new QPushButton(QStringLiteral("Sair"), &w);
        for (QWidget *x : {static_cast<QWidget *>(campo), static_cast<QWidget *>(marca),
                           static_cast<QWidget *>(entrar), static_cast<QWidget *>(sair)})
            layout->addWidget(x);
        int entradas = 0;
        int saidas = 0;
        connect(entrar, &QPushButton::clicked, [&] { ++entradas; });
        connect(sair, &QPushButton::clicked, [&] { ++saidas; });
        // A window whose own handler moves on with every Enter, as keyboard-first windows do.
        KeyPreview preview(&w, [](QWidget *t, QKeyEvent *e) {
            if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
                return false;
            t->nextInFocusChain()->setFocus();
            return true;
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        entrar->setFocus();
        QTRY_VERIFY(entrar->hasFocus());
        QTest::keyClick(entrar, Qt::Key_Return);
        QTest::keyClick(entrar, Qt::Key_Enter);
        QCOMPARE(entradas, 2);
        QCOMPARE(saidas, 0);
        QVERIFY(entrar->hasFocus());
        // A disabled button takes the key and does nothing.
        entrar->setEnabled(false);
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(entradas, 2);
        // A check box is a field: Enter moves on from it without ticking it.
        entrar->setEnabled(true);
        marca->setFocus();
        QTest::keyClick(marca, Qt::Key_Return);
        QVERIFY(!marca->isChecked());
        QVERIFY(entrar->hasFocus());
        QCOMPARE(entradas, 2);
    }

    void aNoteCanMoveOnWithEnterAndBackWithEsc()
    {
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *a = new QLineEdit(&w);
        auto *note = new QPlainTextEdit(&w);
        auto *b = new QLineEdit(&w);
        for (QWidget *x :
             {static_cast<QWidget *>(a), static_cast<QWidget *>(note), static_cast<QWidget *>(b)})
            layout->addWidget(x);
        KeyPreview preview(&w);
        preview.navigateFrom(note);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        note->setFocus();
        QTRY_VERIFY(note->hasFocus());
        QTest::keyClicks(note, QStringLiteral("sem cebola"));
        QTest::keyClick(note, Qt::Key_Return);
        QVERIFY(b->hasFocus());
        note->setFocus();
        QTest::keyClick(note, Qt::Key_Escape);
        QVERIFY(a->hasFocus());
        note->setFocus();
        QTest::keyClick(note, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(note->hasFocus());
        QCOMPARE(note->toPlainText(), QStringLiteral("sem cebola\n"));
    }

    void aFocusedButtonShowsItsFocus()
    {
        showFocusOnButtons();
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *campo = new QLineEdit(&w);
        auto *botao = new QPushButton(QStringLiteral("Entrar"), &w);
        layout->addWidget(campo);
        layout->addWidget(botao);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        const QColor destaque = botao->palette().color(QPalette::Active, QPalette::Highlight);
        const auto pontosDestacados = [&] {
            const QImage img = botao->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += QColor(img.pixel(x, y)) == destaque;
            return n;
        };
        campo->setFocus();
        QTRY_VERIFY(campo->hasFocus());
        const int semFoco = pontosDestacados();
        // Focused by the program, not by Tab: the style alone would show nothing.
        botao->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(botao->hasFocus());
        QVERIFY2(pontosDestacados() > semFoco + botao->width(), "no visible frame around the focused button");
    }

    // Without a window manager nobody hands the keys back to the window under a closed dialog.
    void theWindowUnderAClosedDialogTakesTheKeysAgain()
    {
        reactivateAfterDialogs();
        QWidget principal;
        auto *campo = new QLineEdit(&principal);
        principal.show();
        principal.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&principal));
        campo->setFocus();
        QDialog dialogo(&principal);
        QTimer::singleShot(0, &dialogo, [&] {
            QVERIFY(QTest::qWaitForWindowActive(&dialogo));
            // What a bare X server does when the dialog goes: no window is active any more.
            QApplication::setActiveWindow(nullptr);
            dialogo.done(QDialog::Accepted);
        });
        dialogo.exec();
        QTRY_COMPARE(QApplication::activeWindow(), &principal);
        QCOMPARE(QApplication::focusWidget(), campo);
    }

    void recorderAnswersFromItsQueues()
    {
        ScopedRecordingDialogs rec;
        rec->confirmAnswers.enqueue(true);
        rec->inputAnswers.enqueue(QStringLiteral("1234"));
        dialogs().warning(QStringLiteral("Selecione alguma Empresa"));
        QVERIFY(dialogs().confirm(QStringLiteral("Confirma?")));
        QVERIFY(!dialogs().confirm(QStringLiteral("De novo?")));
        QCOMPARE(dialogs().inputText(QStringLiteral("Senha"), QStringLiteral("Senha:")).value(),
                 QStringLiteral("1234"));
        QVERIFY(!dialogs().inputText(QStringLiteral("Senha"), QStringLiteral("Senha:")).has_value());
        QCOMPARE(rec->shown.first().kind, RecordingDialogs::Warning);
        QCOMPARE(rec->texts().first(), QStringLiteral("Selecione alguma Empresa"));
        QCOMPARE(rec->shown.size(), 5);
    }

    void iniValuesAreKeptAsWritten_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("secao");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("valor");
        const QByteArray windows =
            "[VORN1]\r\nDatabase=192.168.0.10:C:\\Vorn\\Dados\\VORN.FDB\r\nPorta=3050\r\n";
        QTest::newRow("backslashes") << windows << "VORN1"
                                     << "Database"
                                     << "192.168.0.10:C:\\Vorn\\Dados\\VORN.FDB";
        QTest::newRow("section and key in other cases")
            << QByteArray("[Vorn1]\nDATABASE=C:\\Vorn\\X.FDB\n") << "VORN1"
            << "Database"
            << "C:\\Vorn\\X.FDB";
        QTest::newRow("asked in lower case") << windows << "vorn1"
                                             << "database"
                                             << "192.168.0.10:C:\\Vorn\\Dados\\VORN.FDB";
        QTest::newRow("inline comment after a space")
            << QByteArray("[VORN1]\nDatabase=/srv/dados/EMPRESA1.FDB        ; a local file\n") << "VORN1"
            << "Database"
            << "/srv/dados/EMPRESA1.FDB";
        QTest::newRow("semicolon inside a value") << QByteArray("[P]\nX=a;b\n") << "P"
                                                  << "X"
                                                  << "a;b";
        QTest::newRow("quotes are dropped") << QByteArray("[P]\nX=\"C:\\Meus Dados\\V.FDB\" ; note\n") << "P"
                                            << "X"
                                            << "C:\\Meus Dados\\V.FDB";
        QTest::newRow("first of two equal keys") << QByteArray("[P]\nX=1\nx=2\n") << "P"
                                                 << "X"
                                                 << "1";
        QTest::newRow("indented line after the key is not part of it") << QByteArray("[P]\nX=1\n  2\n") << "P"
                                                                       << "X"
                                                                       << "1";
        QTest::newRow("spaces around the equals sign") << QByteArray("[P]\n  X  =  v w  \n") << "P"
                                                       << "X"
                                                       << "v w";
        QTest::newRow("comment lines") << QByteArray("; top\n# also\n[P]\n;X=1\nX=2\n") << "P"
                                       << "X"
                                       << "2";
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[P]\nX=1\n") << "P"
                                               << "X"
                                               << "1";
        QTest::newRow("ANSI text") << QByteArray("[P]\nX=Jo\xE3o\n") << "P"
                                   << "X" << QStringLiteral("João");
        QTest::newRow("UTF-8 text") << QByteArray("[P]\nX=Jo\xC3\xA3o\n") << "P"
                                    << "X" << QStringLiteral("João");
        QTest::newRow("empty value") << QByteArray("[P]\nX=\n") << "P"
                                     << "X"
                                     << "";
        QTest::newRow("missing key gives the default") << QByteArray("[P]\nY=1\n") << "P"
                                                       << "X"
                                                       << "<padrão>";
        QTest::newRow("key of another section") << QByteArray("[Q]\nX=1\n[P]\n") << "P"
                                                << "X"
                                                << "<padrão>";
        QTest::newRow("a stray line is skipped") << QByteArray("[P]\nlixo\nX=1\n") << "P"
                                                 << "X"
                                                 << "1";
    }
    void iniValuesAreKeptAsWritten()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, secao);
        QFETCH(QString, chave);
        QFETCH(QString, valor);
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("VornBrelvin.ini"));
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        f.close();
        const TIniFile ini(arquivo);
        QVERIFY(ini.exists());
        QCOMPARE(ini.readString(secao, chave, QStringLiteral("<padrão>")), valor);
        QCOMPARE(ini.longLine(), 0);
    }

    void iniNumbersMissingFilesAndLongLines()
    {
        QTemporaryDir dir;
        const TIniFile nenhum(dir.filePath(QStringLiteral("nao-existe.ini")));
        QVERIFY(!nenhum.exists());
        QCOMPARE(nenhum.readString(QStringLiteral("VORN1"), QStringLiteral("Database")), QString());
        QCOMPARE(nenhum.readInteger(QStringLiteral("VORN1"), QStringLiteral("Porta"), 3050), 3050);

        const QString arquivo = dir.filePath(QStringLiteral("a.ini"));
        writeIni(arquivo, QStringLiteral("[VORN1]\nPorta=3051 ; servidor\nOutra=abc\n[Vorn2]\n"));
        const TIniFile ini(arquivo);
        QCOMPARE(ini.readInteger(QStringLiteral("vorn1"), QStringLiteral("PORTA"), 3050), 3051);
        QCOMPARE(ini.readInteger(QStringLiteral("VORN1"), QStringLiteral("Outra"), 3050), 3050);
        QVERIFY(ini.valueExists(QStringLiteral("VORN1"), QStringLiteral("outra")));

        // The longest line the reader takes whole, and one byte more, which must not pass for a shorter
        // value.
        const QString prefixo = QStringLiteral("Database=");
        const QString cabe = QString(TIniFile::kMaxLine - prefixo.size(), u'x');
        writeIni(arquivo, QStringLiteral("[VORN1]\r\n") + prefixo + cabe + QStringLiteral("\r\nPorta=1\r\n"));
        const TIniFile inteira(arquivo);
        QCOMPARE(inteira.readString(QStringLiteral("VORN1"), QStringLiteral("Database")), cabe);
        QCOMPARE(inteira.longLine(), 0);
        writeIni(arquivo, QStringLiteral("[VORN1]\n") + prefixo + cabe + QStringLiteral("y\nPorta=1\n"));
        QCOMPARE(TIniFile(arquivo).longLine(), 2);
    }

    // One file per day: the line written a second before midnight and the one a second after go to the files
    // of their own days, and the first line of a day clears the files older than the days kept.
    void dailyLogKeepsThirtyDays_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<bool>("fica");
        QTest::newRow("today") << "vorn-2026-12-19.log" << true;
        QTest::newRow("29 days ago") << "vorn-2026-11-20.log" << true;
        QTest::newRow("30 days ago") << "vorn-2026-11-19.log" << false;
        QTest::newRow("a year ago") << "vorn-2025-12-19.log" << false;
        QTest::newRow("not a log of ours") << "vorn-notas.log" << true;
        QTest::newRow("another file") << "leiame.txt" << true;
    }
    void dailyLogKeepsThirtyDays()
    {
        QFETCH(QString, arquivo);
        QFETCH(bool, fica);
        QTemporaryDir dir;
        const QString pasta = dir.filePath(QStringLiteral("log"));
        QDir().mkpath(pasta);
        {
            QFile velho(QDir(pasta).filePath(arquivo));
            QVERIFY(velho.open(QIODevice::WriteOnly));
            velho.write("antes\n");
        }
        auto *relogio = new FixedClock(QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59)));
        auto previous = setAppClock(std::unique_ptr<Clock>(relogio));
        Diario::configurar(pasta);
        const auto restaura = qScopeGuard([&previous] {
            Diario::configurar(QString());
            setAppClock(std::move(previous));
        });
        Diario::erro(QStringLiteral("Mesa 12 ocupada"));
        relogio->set(QDateTime(QDate(2026, 12, 19), QTime(0, 0, 0)));
        Diario::conexao(QStringLiteral("Conexão com o banco de dados perdida e refeita"));

        const auto conteudo = [&pasta](const QString &nome) {
            QFile f(QDir(pasta).filePath(nome));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        const QString ontem = conteudo(QStringLiteral("vorn-2026-12-18.log"));
        QCOMPARE(ontem, QStringLiteral("2026-12-18 23:59:59 erro Mesa 12 ocupada\n"));
        QVERIFY(conteudo(QStringLiteral("vorn-2026-12-19.log"))
                    .endsWith(QStringLiteral(
                        "2026-12-19 00:00:00 conexao Conexão com o banco de dados perdida e refeita\n")));
        QCOMPARE(QFile::exists(QDir(pasta).filePath(arquivo)), fica);
        // Yesterday's file stays.
        QVERIFY(QFile::exists(QDir(pasta).filePath(QStringLiteral("vorn-2026-12-18.log"))));
    }

    // Whatever a message carries, the file never holds a password, a key or a certificate.
    void dailyLogHoldsNoSecret_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("segredo");
        QTest::addColumn<QString>("fica");
        const QString pem = QStringLiteral(
            "Certificado: -----BEGIN CERTIFICATE-----\nMIIB2zCCAUSgAwIBAgIUQ0VSVElGSUNBRE8=\n"
            "-----END CERTIFICATE----- recusado");
        QTest::newRow("declared password inside a server's message")
            << "Your user name and password are not defined: usuario CAIXA1 senha Xk92!pqLm"
            << "Xk92!pqLm"
            << "usuario CAIXA1";
        QTest::newRow("key=value") << "Falha: DFE_CERT_PATH=/a.pfx; senha=abc123xyz; tente de novo"
                                   << "abc123xyz"
                                   << "tente de novo";
        QTest::newRow("key: value") << "Password: s3gr3d0 recusada" << "s3gr3d0" << "recusada";
        QTest::newRow("connection options") << "ISC_PASSWORD=masterkey7;LC_CTYPE=UTF8" << "masterkey7"
                                            << "LC_CTYPE=UTF8";
        QTest::newRow("address with a login") << "smtps://vendas:Qw3rty9@smtp.exemplo.com.br:465 sem resposta"
                                              << "Qw3rty9"
                                              << "smtp.exemplo.com.br:465 sem resposta";
        QTest::newRow("PEM certificate over several lines") << pem << "MIIB2zCCAUSgAwIBAgIUQ0VSVElGSUNBRE8="
                                                           << "recusado";
        QTest::newRow("certificate inside a signed note")
            << "Rejeição: <ds:X509Certificate>MIIC9TCCAd2gAwIBAgIJAKZ</ds:X509Certificate> cStat 297"
            << "MIIC9TCCAd2gAwIBAgIJAKZ"
            << "cStat 297";
        QTest::newRow("declared CSC") << "QR-Code com G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"
                                      << "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"
                                      << "QR-Code com";
    }
    void dailyLogHoldsNoSecret()
    {
        QFETCH(QString, texto);
        QFETCH(QString, segredo);
        QFETCH(QString, fica);
        QTemporaryDir dir;
        auto previous = setAppClock(std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 18), QTime(22, 0))));
        Diario::configurar(dir.path());
        const auto restaura = qScopeGuard([&previous] {
            Diario::configurar(QString());
            setAppClock(std::move(previous));
        });
        Diario::segredo(QStringLiteral("Xk92!pqLm"));
        Diario::segredo(QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO"));
        Diario::fiscal(texto);
        QFile f(dir.filePath(QStringLiteral("vorn-2026-12-18.log")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString escrito = QString::fromUtf8(f.readAll());
        QVERIFY2(!escrito.contains(segredo), qPrintable(escrito));
        QVERIFY2(escrito.contains(fica), qPrintable(escrito));
        // One line per event, however many lines the message had.
        QCOMPARE(escrito.count(u'\n'), 1);
        QVERIFY(escrito.startsWith(QStringLiteral("2026-12-18 22:00:00 fiscal ")));
    }

    void fixedClockStandsStill()
    {
        const QDateTime at(QDate(2026, 12, 15), QTime(3, 59, 0));
        auto previous = setAppClock(std::make_unique<FixedClock>(at));
        QCOMPARE(appClock().now(), at);
        QCOMPARE(appClock().today(), QDate(2026, 12, 15));
        QVERIFY(appClock().setSystemTime(at.addSecs(60)));
        QCOMPARE(appClock().now().time(), QTime(4, 0, 0));
        setAppClock(std::move(previous));
    }
};

QTEST_MAIN(TstPlatform)
#include "tst_platform.moc"
