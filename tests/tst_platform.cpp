#include "clock.h"
#include "focuscolour.h"
#include "keypreview.h"
#include "recordingdialogs.h"
#include "tcolor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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
