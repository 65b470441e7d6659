/*
 * Builds export file names. ExportFileName swaps or appends an extension. ContactExportBaseName
 * turns a display name into a stem the file system accepts, cuts it by counted UTF-8 bytes and
 * joins the user hash.
 */
#include "core/export/exportfilename.h"

QString ExportFileName(const QString &chosenName, const QString &ext)
{
    const qsizetype slash = chosenName.lastIndexOf(u'/');
    const qsizetype dot = chosenName.lastIndexOf(u'.');
    // A dot counts only when it comes after the last slash. For "a.b/c" the dot is at 1 and the
    // slash at 3, so the result is "a.b/c.ext"; "x." gives "x.ext".
    const QString stem = dot > slash ? chosenName.left(dot) : chosenName;
    return stem + u'.' + ext;
}

QString ContactExportBaseName(const QString &displayName, const QString &userHash)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString name;
    name.reserve(displayName.size());
    for (QChar c : displayName) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u < 0xA0);
        name += control || refused.contains(c) ? QChar(u'_') : c;
    }
    // Windows refuses names ending in a blank or a dot; a leading dot hides a file.
    const auto trimmable = [](QChar c) { return c.isSpace() || c == u'.'; };
    qsizetype begin = 0, end = name.size();
    while (begin < end && trimmable(name.at(begin)))
        ++begin;
    while (end > begin && trimmable(name.at(end - 1)))
        --end;
    name = name.mid(begin, end - begin);

    int bytes = 0;
    qsizetype keep = 0;
    while (keep < name.size()) {
        const bool pair = name.at(keep).isHighSurrogate() && keep + 1 < name.size() && name.at(keep + 1).isLowSurrogate();
        const char16_t u = name.at(keep).unicode();
        // UTF-8 length of each unit: 4 for a surrogate pair, 1 below 0x80, 2 below 0x800, else 3.
        // Because the loop stops before a unit that would pass the cap, a pair is never split.
        const int size = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + size > kContactNameMaxBytes)
            break;
        bytes += size;
        keep += pair ? 2 : 1;
    }
    name.truncate(keep);
    // Trims again, since the byte cut can leave a blank or a dot at the end.
    while (!name.isEmpty() && trimmable(name.back()))
        name.chop(1);
    return name.isEmpty() ? userHash : name + u'_' + userHash;
}
