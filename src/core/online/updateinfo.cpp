/*
 * Turns an update description into an UpdateInfo by reading each key of its UpdateInfo section
 * over the struct's own defaults, and answers what the window asks of the result: whether a newer
 * version is announced, the notice text, the banner's file name and where to fetch the
 * description. The fetch address is the built-in one unless an override, kept under its own mutex,
 * has been set.
 */
#include "core/online/updateinfo.h"

#include "core/inifile.h"

#include <QFile>
#include <mutex>

namespace {

const QString kSection = QStringLiteral("UpdateInfo");

// A missing key takes the default, and the value, given or default, is cut to kIniMaxTextLength
// characters.
QString readText(const IniDocument &doc, const QString &key, const QString &defaultValue)
{
    const auto v = doc.value(kSection, key);
    return (v ? *v : defaultValue).left(kIniMaxTextLength);
}

// A value that ParseIniInteger does not accept gives the default, as a missing key does.
int readInteger(const IniDocument &doc, const QString &key, int defaultValue)
{
    const auto v = doc.value(kSection, key);
    if (!v)
        return defaultValue;
    const auto n = ParseIniInteger(v->left(kIniMaxTextLength), true);
    return n ? *n : defaultValue;
}

std::mutex g_addressMutex;
QString g_addressOverride;

} // namespace

UpdateInfo ParseUpdateInfo(const QByteArray &bytes)
{
    const IniDocument doc = IniDocument::parse(DecodeIniBytes(bytes));
    const UpdateInfo defaults;
    UpdateInfo info;
    info.AppVerCode = readInteger(doc, QStringLiteral("AppVerCode"), defaults.AppVerCode);
    info.upUrl = readText(doc, QStringLiteral("upUrl"), defaults.upUrl);
    info.Quit = readText(doc, QStringLiteral("Quit"), defaults.Quit);
    info.adpic = readText(doc, QStringLiteral("adpic"), defaults.adpic);
    info.adurl = readText(doc, QStringLiteral("adurl"), defaults.adurl);
    info.adheight = readInteger(doc, QStringLiteral("adheight"), defaults.adheight);
    info.Uptip = readText(doc, QStringLiteral("Uptip"), defaults.Uptip);
    return info;
}

UpdateInfo ReadUpdateInfo(const QString &fileName)
{
    QFile f(fileName);
    // A file that cannot be opened gives a default-constructed UpdateInfo without parsing
    // anything.
    if (!f.open(QIODevice::ReadOnly))
        return UpdateInfo();
    return ParseUpdateInfo(f.readAll());
}

bool IsNewerVersion(const UpdateInfo &info)
{
    return info.AppVerCode > AppVersionCode;
}

QString UpdateNotice(const UpdateInfo &info)
{
    QString text = QStringLiteral("程序已有新版本，请下载升级！\r当前版本号：") + QString::number(AppVersionCode)
                   + QStringLiteral("\r新版本号：") + QString::number(info.AppVerCode);
    // Only a tip of two or more characters is added; a one-character tip is dropped.
    if (info.Uptip.size() >= 2)
        text += QStringLiteral("\r更新内容：") + info.Uptip;
    return text;
}

QString BannerFileName(const QString &adPicUrl)
{
    return adPicUrl.mid(adPicUrl.lastIndexOf(u'/') + 1);
}

bool UpdateCheckWanted(const TSettingsFile &settings)
{
    return UpdateCheckBuiltIn && settings.read(Settings::CheckForUpdates);
}

QString UpdateAddress()
{
    {
        std::lock_guard<std::mutex> lock(g_addressMutex);
        // The override is read under the lock; while it is empty the built-in address is used.
        if (!g_addressOverride.isEmpty())
            return g_addressOverride;
    }
    return QStringLiteral("http://") + QStringLiteral(TALVORO_UPDATE_SERVER) + QStringLiteral("/wx/update/");
}

void SetUpdateAddress(const QString &address)
{
    std::lock_guard<std::mutex> lock(g_addressMutex);
    g_addressOverride = address;
}
