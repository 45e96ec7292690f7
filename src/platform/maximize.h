#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// A window "shown maximised" fills the screen even where no window manager maximises it (a kiosk session,
// a bare X server): the geometry is set first, the maximised state then lets a window manager take over.
inline void maximizeOnScreen(QWidget &w)
{
    const QScreen *screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (screen)
        w.setGeometry(screen->availableGeometry());
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
}
