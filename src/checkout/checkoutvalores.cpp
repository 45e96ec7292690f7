#include "checkoutvalores.h"

#include "Lib.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace CheckoutValores {

namespace {

// The click that gives an editor the focus would put the caret where it landed and drop the selection made
// on entry; that click only selects. Later clicks place the caret as usual.
class SelecionaAoTocar : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            m_peloToque = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
            break;
        case QEvent::FocusOut:
            m_peloToque = false;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_peloToque) {
                m_peloToque = false;
                static_cast<QLineEdit *>(watched)->selectAll();
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_peloToque = false;
};

} // namespace

double valor(const QLineEdit *e)
{
    double v = 0;
    if (!TauxNumero::LeValorDigitado(e->text(), TauxNumero::kCasasValor, TauxNumero::kInteirosValor, v))
        return 0;
    return TauxNumero::RoundABNT(v, 2, 0.00001);
}

QString motivoRecusa(const QLineEdit *e)
{
    double v = 0;
    QString motivo;
    TauxNumero::LeValorDigitado(e->text(), TauxNumero::kCasasValor, TauxNumero::kInteirosValor, v, &motivo);
    return motivo;
}

void editorDeValor(QLineEdit *e)
{
    TauxNumero::InstallValorDigitado(e);
}

void substituiAoTocar(QLineEdit *e)
{
    e->installEventFilter(new SelecionaAoTocar(e));
}

} // namespace CheckoutValores
