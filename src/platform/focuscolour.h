#pragma once

class QWidget;

// An input field that turns yellow while it has the focus and white when it loses it, so that the person at
// the counter sees at a glance where the next keys will go.
void yellowWhileFocused(QWidget *field);
