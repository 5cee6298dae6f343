// The ends of a process that a person does not see: a logout's SIGTERM, Ctrl+C in a terminal (SIGINT), a
// closed terminal (SIGHUP). Each ends the main event loop as closing the window does, so what runs at a
// normal end (the library's last writes, the screens closed while their window stands) runs then too.
#pragma once

namespace platform {

// Installs the handlers; the main thread's event loop quits on the first such signal. A second one ends the
// process at once, as the signal would without a handler (a program stuck at its end can still be stopped).
// Call once, on the main thread, after the application object exists.
void quitOnTerminationSignals();

} // namespace platform
