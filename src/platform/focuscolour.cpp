#include "focuscolour.h"

#include "tcolor.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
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
        if (element != CE_PushButton || !(option->state & State_HasFocus) || !(option->state & State_Enabled))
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
