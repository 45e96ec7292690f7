#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The control that has the keyboard, and keys typed into it as the user types them.
QWidget *foco();
void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier);
void digitar(const QString &texto);

// Runs `acao` on the next modal window, from inside its event loop. With `classe`, it waits for a window of
// that class that has the keyboard; without, for any active modal window, which is closed afterwards if the
// action left it open (a failed check must not leave the test waiting on it).
void quandoModal(std::function<void(QWidget *)> acao, const char *classe = nullptr);
inline void quandoModal(const char *classe, std::function<void(QWidget *)> acao)
{
    quandoModal(std::move(acao), classe);
}
