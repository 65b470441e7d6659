#pragma once

#include <QString>

// The first `limit` UTF-16 units of the text, one fewer where the cut would
// fall between the halves of a surrogate pair: a character outside the BMP is
// kept whole or left out, never halved into an unpaired surrogate.
QString LeftWholeCharacters(const QString &text, qsizetype limit);
