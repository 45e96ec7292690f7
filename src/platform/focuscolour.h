#pragma once

class QWidget;

// An input field that turns yellow while it has the focus and white when it loses it, so that the person at
// the counter sees at a glance where the next keys will go.
void yellowWhileFocused(QWidget *field);

// Every push button, check box and radio button of the application shows a clear frame while it has the
// focus, however the focus got there: the widget style alone shows it only after Tab was pressed, so a button
// focused by the program (the company dialog's "Entrar"), by a click or by Enter and Esc moving between
// fields looked like any other and the next key seemed to go nowhere.
void showFocusOnButtons();

// When a dialog or message box closes, the window beneath it becomes the active one again, so that its
// focused field takes the keys at once. A window manager does this on its own; on a bare X server (a kiosk
// till) nobody does, and the main window's function keys stopped until somebody clicked it.
void reactivateAfterDialogs();
