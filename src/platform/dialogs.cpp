/*
 * Keeps the program's one dialog service and provides its default, which shows modal Qt boxes over
 * the active window. Callers reach it through dialogs(), and setDialogs() swaps in another.
 * Warnings and errors also go to Diario; questions and information do not.
 */
#include "dialogs.h"

#include "diario.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {
std::unique_ptr<Dialogs> &current()
{
    // Built on first use, so a call during static initialisation already finds a service.
    static std::unique_ptr<Dialogs> service = std::make_unique<MessageBoxDialogs>();
    return service;
}

QString captionOr(const QString &title)
{
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}
} // namespace

Dialogs &dialogs() { return *current(); }

// `service` must not be null, because dialogs() dereferences it unchecked. The caller owns the
// returned service: destroying it invalidates references taken earlier from dialogs().
std::unique_ptr<Dialogs> setDialogs(std::unique_ptr<Dialogs> service)
{
    std::unique_ptr<Dialogs> previous = std::move(current());
    current() = std::move(service);
    return previous;
}

void MessageBoxDialogs::warning(const QString &text, const QString &title)
{
    // Comes before the box, which blocks until the user closes it.
    Diario::erro(text);
    QMessageBox::warning(QApplication::activeWindow(), captionOr(title), text);
}

void MessageBoxDialogs::error(const QString &text, const QString &title)
{
    Diario::erro(text);
    QMessageBox::critical(QApplication::activeWindow(), captionOr(title), text);
}

void MessageBoxDialogs::information(const QString &text, const QString &title)
{
    QMessageBox::information(QApplication::activeWindow(), captionOr(title), text);
}

bool MessageBoxDialogs::confirm(const QString &text, const QString &title, DefaultAnswer defaultAnswer)
{
    return QMessageBox::question(QApplication::activeWindow(), captionOr(title), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 defaultAnswer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> MessageBoxDialogs::inputText(const QString &title, const QString &prompt,
                                                    const QString &initial, bool password)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), captionOr(title), prompt,
                                               password ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    // Tells a cancelled prompt (nullopt) from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return text;
}
