#pragma once

class QWidget;

// An input field that turns yellow while it has the focus and white when it loses it, so that the person at
// the counter sees at a glance where the next keys will go.
void yellowWhileFocused(QWidget *field);

// Every push button of the application shows a clear frame while it has the focus, however the focus got
// there: the widget style alone shows it only after Tab was pressed, so a button focused by the program (the
// company dialog's "Entrar") or by a click looked like any other and Enter seemed to go nowhere.
void showFocusOnButtons();

// When a dialog or message box closes, the window beneath it becomes the active one again, so that its
// focused field takes the keys at once. A window manager does this on its own; on a bare X server (a kiosk
// till) nobody does, and the main window's function keys stopped until somebody clicked it.
void reactivateAfterDialogs();
