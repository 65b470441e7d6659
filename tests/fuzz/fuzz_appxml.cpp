// Fuzz target: the stored text of a message whose type says it is the app's
// XML (card, video, location, app message, system notice), through the reader
// that makes one line of it, as a group member's message and as a plain one.
// The first byte picks the type, the rest is the text as UTF-8.
#include "core/messagecontent.h"
#include "core/messagestore.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int types[] = {AppXmlType::Card, AppXmlType::Video, AppXmlType::Location, AppXmlType::AppMessage,
                                AppXmlType::SystemXml, MessageType::Voice, 1};
    const int type = types[data[0] % (sizeof types / sizeof *types)];
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const MessageContentReader plain(false, {});
    const ReadableMessage m = plain.read(type, Direction::Sent, message);
    // Only http and https addresses ever become links.
    if (!m.link.isEmpty() && !m.link.startsWith(QLatin1String("http://"))
        && !m.link.startsWith(QLatin1String("https://")))
        __builtin_trap();
    // The readable line of an app message is one line.
    if (m.fromXml && m.body.contains(u'\n'))
        __builtin_trap();
    plain.textWindowText(type, Direction::Sent, message);

    const MessageContentReader group(true, [](const QString &id) { return id.left(3); });
    group.read(type, Direction::Received, message).line();
    group.textWindowText(type, Direction::Received, message);
    SafeLink(message);
    return 0;
}
