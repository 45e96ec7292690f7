#include "focuscolour.h"

#include "tcolor.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

namespace {
class FocusColour : public QObject
{
public:
    explicit FocusColour(QWidget *field) : QObject(field) { paint(field, TColors::clWhite); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            paint(static_cast<QWidget *>(watched), TColors::clYellow);
        else if (event->type() == QEvent::FocusOut)
            paint(static_cast<QWidget *>(watched), TColors::clWhite);
        return false;
    }

private:
    static void paint(QWidget *field, int tcolor)
    {
        QPalette p = field->palette();
        p.setColor(QPalette::Base, fromTColor(tcolor));
        field->setPalette(p);
    }
};

class FocoVisivel : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        const bool botao = element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton;
        if (!botao || !(option->state & State_HasFocus) || !(option->state & State_Enabled))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), kLargura));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(kLargura, kLargura, -kLargura, -kLargura));
        painter->restore();
    }

private:
    static constexpr int kLargura = 2;
};
} // namespace

void showFocusOnButtons()
{
    if (dynamic_cast<FocoVisivel *>(QApplication::style()))
        return;
    QApplication::setStyle(new FocoVisivel(QApplication::style()->name()));
}

void yellowWhileFocused(QWidget *field) { field->installEventFilter(new FocusColour(field)); }

namespace {

class Reativacao : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        if (event->type() != QEvent::Hide || !obj->isWidgetType())
            return false;
        auto *fechada = static_cast<QWidget *>(obj);
        if (!fechada->isWindow() || (fechada->windowType() != Qt::Dialog && !fechada->isModal()))
            return false;
        QPointer<QWidget> dono = fechada->parentWidget() ? fechada->parentWidget()->window() : nullptr;
        // After the close has settled, so that a dialog opening the next one (a message box after a
        // pick list) keeps the keys, and a window manager that already chose is left alone.
        QTimer::singleShot(0, this, [dono] {
            const QWidget *ativa = QApplication::activeWindow();
            if (ativa && ativa->isVisible())
                return;
            QWidget *alvo = QApplication::activeModalWidget();
            if (!alvo && dono && dono->isVisible())
                alvo = dono;
            if (!alvo) {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) {
                        alvo = w;
                        if (qobject_cast<QMainWindow *>(w))
                            break;
                    }
                }
            }
            if (alvo)
                alvo->activateWindow();
        });
        return false;
    }
};

} // namespace

void reactivateAfterDialogs()
{
    static Reativacao *filtro = nullptr;
    if (filtro)
        return;
    filtro = new Reativacao(qApp);
    qApp->installEventFilter(filtro);
}
