/*
 * Cuts text to at most `limit` UTF-16 units without ever splitting a surrogate pair.
 */
#include "core/textcut.h"

QString LeftWholeCharacters(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    if (text.size() <= limit)
        return text;
    // Example: limit 3 on "ab" plus one pair (4 units) sees a high surrogate at 2, keeping "ab".
    const bool splitsPair = text.at(limit - 1).isHighSurrogate() && text.at(limit).isLowSurrogate();
    return text.left(splitsPair ? limit - 1 : limit);
}
