#pragma once

// The password of an encrypted backup, read from a file or asked for on the
// terminal. It is never echoed or written anywhere; callers wipe it after use.

#include <QByteArray>
#include <QString>

// The file's first line (without its line end). False with a reason when it
// cannot be read.
bool ReadPasswordFile(const QString &path, QByteArray *password, QString *error);

// Whether standard input is a terminal that can be asked.
bool StdinIsTerminal();

// Shows the prompt on standard error and reads one line from the terminal
// with echo turned off. False when nothing could be read (end of input).
bool PromptPassword(const QString &prompt, QByteArray *password);
