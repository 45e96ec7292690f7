#include "keypreview.h"

#include "guarded.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

KeyPreview::KeyPreview(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    // Key events go to the focused control, not to its window: only an application-wide filter sees them first.
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

KeyPreview::Handler KeyPreview::guardedHandler(Handler handler)
{
    return [handler = std::move(handler)](QWidget *target, QKeyEvent *event) {
        bool consumida = true;
        if (!guarded([&] { consumida = handler(target, event); })) return true;
        return consumida;
    };
}

bool KeyPreview::belongsToWindow(QWidget *w) const
{
    return w && m_window && (w == m_window || w->window() == m_window);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (!belongsToWindow(target))
        return false;
    // A key reaches the window once: a key the control ignored travels on to its parents and must not be
    // taken for a new one.
    QWidget *focus = QApplication::focusWidget();
    if (focus ? target != focus : target != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool comando = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool esc = key->key() == Qt::Key_Escape;
    // Before the window's handler: a handler that moves on with every Enter would otherwise make a focused
    // button unreachable from the keyboard ("Entrar" moving to "Sair").
    if (enter && !comando && pressButton(target))
        return true;
    if (m_handler && m_handler(target, key))
        return true;
    if (!m_navigate || m_exempt.contains(target) || comando)
        return false;
    if (!enter && !esc)
        return false;
    if (m_navigable.contains(target)) {
        // Shift+Enter is the way to a second line in such a note.
        if (enter && key->modifiers() & Qt::ShiftModifier)
            return false;
    } else if (qobject_cast<QAbstractItemView *>(target) || qobject_cast<QPlainTextEdit *>(target) ||
               qobject_cast<QTextEdit *>(target)) {
        return false;
    }
    moveFocus(target, enter);
    return true;
}

bool KeyPreview::pressButton(QWidget *target)
{
    // Check boxes and radio buttons are fields: Enter moves on from them.
    auto *button = qobject_cast<QAbstractButton *>(target);
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
        return false;
    if (button->isEnabled())
        button->click();
    return true;
}

void KeyPreview::moveFocus(QWidget *from, bool forward) const
{
    QWidget *w = from;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        if (w->window() == m_window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}
