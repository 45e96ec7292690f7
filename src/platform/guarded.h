#pragma once

#include "dialogs.h"

#include <QString>
#include <exception>

// Runs a handler of the user interface. A failure it lets out (a database error, a movement refused) is shown
// to the user as an error message, the application's default error display, and stops only that handler:
// it never unwinds through the window system's event dispatch. True when the handler ran to its end.
template <typename Handler> bool guarded(Handler &&handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        dialogs().error(QString::fromUtf8(e.what()));
        return false;
    }
}
