/*
 * Drives the focused widget with simulated keys, and polls with a timer for a modal window. The
 * test must call quandoModal before the call that opens the window, since that call blocks in its
 * own event loop.
 */
#include "modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>

QWidget *foco()
{
    return QApplication::focusWidget();
}

void tecla(Qt::Key k, Qt::KeyboardModifiers m)
{
    QWidget *f = foco();
    QVERIFY2(f, "no control has the focus");
    QTest::keyClick(f, k, m);
}

void digitar(const QString &texto)
{
    QWidget *f = foco();
    QVERIFY2(f, "no control has the focus");
    QTest::keyClicks(f, texto);
}

void quandoModal(std::function<void(QWidget *)> acao, const char *classe)
{
    auto *timer = new QTimer;
    timer->setInterval(classe ? 10 : 5);
    QObject::connect(timer, &QTimer::timeout, [timer, classe, acao] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (classe) {
            QWidget *foco = QApplication::focusWidget();
            if (qstrcmp(w->metaObject()->className(), classe) != 0 || !foco || foco->window() != w)
                return;
        } else if (!w->isActiveWindow()) {
            return;
        }
        // Stopped before the action, which may run an event loop itself: a further tick would
        // repeat it.
        timer->stop();
        timer->deleteLater();
        // Becomes null if the action destroys the window.
        QPointer<QWidget> janela(w);
        acao(w);
        if (!classe && janela && janela == QApplication::activeModalWidget())
            if (auto *d = qobject_cast<QDialog *>(janela.data()))
                d->reject();
    });
    timer->start();
}
