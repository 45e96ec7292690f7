#pragma once

// The database client library installs its own SIGTERM and SIGINT handlers on the first attachment the
// process makes, and that handler shuts the engine down on a thread of its own: arriving while the program
// also leaves main, it unloads the engine under the exiting process and the program dies instead of closing.
// Called once at start-up, before the program's own handlers are installed, this lets the library do that
// set-up at once (an attachment that cannot succeed), so the program's handlers replace the library's and
// stay the only ones; later attachments do not install them again.
void settleDatabaseClient();
