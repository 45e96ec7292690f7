#pragma once

// Ends the program the way closing it does when the system asks it to stop (SIGTERM at shutdown or from a
// service manager, SIGINT from a terminal, SIGHUP when the session ends): every event loop is left, modal
// dialogs included, and the program returns from main, so its windows and its database connection close
// normally. Without this the database engine loaded in the process takes the signal for itself, shuts its
// attachments down and leaves the program running with every statement failing. Call once, after the
// application object exists, after settleDatabaseClient() and before the first real attachment.
void quitOnTerminationSignals();
