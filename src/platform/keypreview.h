#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class QKeyEvent;
class QWidget;

// Gives a window the first look at every key typed in any of its controls, as a keyboard-first screen needs:
// Enter on a focused push button presses it, whatever the window does with Enter elsewhere; otherwise the
// window's own handler runs first; then Enter moves to the next control and Esc to the previous one, except
// on controls that handle those keys themselves (grids, multi-line notes, or any the window exempts).
class KeyPreview : public QObject
{
    Q_OBJECT
public:
    // Returns true when the key was consumed and must not reach the control.
    using Handler = std::function<bool(QWidget *target, QKeyEvent *event)>;

    explicit KeyPreview(QWidget *window, Handler handler = {});
    ~KeyPreview() override;

    // `handler` run as a handler of the user interface (guarded.h): a key whose handling failed is shown
    // and counts as consumed, so that it does nothing more.
    static Handler guardedHandler(Handler handler);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Enter and Esc on this control go to the control itself, not to the navigation.
    void exempt(QWidget *control) { m_exempt.insert(control); }
    // A multi-line note that is filled in passing: Enter moves on and Esc back instead of breaking the line
    // or closing the window; a line break can still be typed with Shift+Enter.
    void navigateFrom(QWidget *control) { m_navigable.insert(control); }
    void setNavigation(bool enterAndEscMoveFocus) { m_navigate = enterAndEscMoveFocus; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToWindow(QWidget *w) const;
    static bool pressButton(QWidget *target);
    void moveFocus(QWidget *from, bool forward) const;

    QPointer<QWidget> m_window;
    Handler m_handler;
    QSet<QWidget *> m_exempt;
    QSet<QWidget *> m_navigable;
    bool m_navigate = true;
};
