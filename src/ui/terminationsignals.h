#pragma once

class QCoreApplication;

// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl-C in the terminal that
// started it) end the message loop as closing the window does, so the
// program shuts down in order and removes its temporary folder.
void QuitOnTerminationSignals(QCoreApplication &app);
