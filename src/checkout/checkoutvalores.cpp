#include "checkoutvalores.h"

#include "Lib.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace CheckoutValores {

namespace {

constexpr int kInteiros = 9;
constexpr int kCasas = 2;

// What an amount can hold. The text is judged as it would be after the keystroke or the paste, so a refused
// key simply does not arrive.
class ValidadorValor : public QValidator
{
public:
    using QValidator::QValidator;
    bool centavosAoDigitar = false;

    State validate(QString &input, int &) const override
    {
        int inteiros = 0;
        int casas = 0;
        bool virgula = false;
        for (const QChar c : input.trimmed()) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                ++(virgula ? casas : inteiros);
            } else if (c == QLatin1Char(',') && !virgula) {
                virgula = true;
            } else if (c != QLatin1Char('.') || virgula) {
                // A point is let through only as a thousands point of the formatted text.
                return Invalid;
            }
        }
        if (centavosAoDigitar)
            return casas <= kCasas + 1 && inteiros + casas <= kInteiros + kCasas ? Acceptable : Invalid;
        return inteiros <= kInteiros && casas <= kCasas ? Acceptable : Invalid;
    }
};

class PontoEhVirgula : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(event);
            if (k->text() == QLatin1String(".") &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                QKeyEvent virgula(QEvent::KeyPress, Qt::Key_Comma, k->modifiers(), QStringLiteral(","));
                QCoreApplication::sendEvent(watched, &virgula);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

double valor(const QLineEdit *e)
{
    return TauxNumero::RoundABNT(e->text().trimmed(), 2, 0.00001);
}

void editorDeValor(QLineEdit *e)
{
    e->setValidator(new ValidadorValor(e));
    e->installEventFilter(new PontoEhVirgula(e));
}

void centavosAoDigitar(QLineEdit *e, bool ligado)
{
    for (QValidator *v : e->findChildren<QValidator *>(Qt::FindDirectChildrenOnly))
        if (auto *validador = dynamic_cast<ValidadorValor *>(v)) validador->centavosAoDigitar = ligado;
}

} // namespace CheckoutValores
