#include "focuscolour.h"

#include "tcolor.h"

#include <QEvent>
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
} // namespace

void yellowWhileFocused(QWidget *field) { field->installEventFilter(new FocusColour(field)); }
