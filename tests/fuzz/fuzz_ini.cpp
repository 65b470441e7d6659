// Fuzz target: the bytes of a settings file or of an update description from
// a server, through everything that reads them.
#include "core/inifile.h"
#include "core/online/updateinfo.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateInfo info = ParseUpdateInfo(bytes);
    IsNewerVersion(info);
    UpdateNotice(info);
    BannerFileName(info.adpic);

    const QString text = DecodeIniBytes(bytes);
    IniDocument doc = IniDocument::parse(text);
    doc.value(QStringLiteral("Global"), QStringLiteral("ShowHelp"));
    // A write keeps every line it does not understand; the result reads back.
    doc.setValue(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("/x"));
    const IniDocument again = IniDocument::parse(doc.toText());
    if (again.value(QStringLiteral("Dirver"), QStringLiteral("Path")) != QStringLiteral("/x"))
        __builtin_trap();
    for (const QString &line : text.split(u'\n'))
        ParseIniInteger(line.section(u'=', 1), true);
    return 0;
}
