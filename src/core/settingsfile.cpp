#include "core/settingsfile.h"

#include "core/apperror.h"
#include "core/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

TSettingsFile *SettingsFile = nullptr;

namespace {

// Folders that hold installed programs. Root may write there, but settings
// written there would be shared by every user and left behind by the package.
bool IsSystemProgramFolder(const QString &folder)
{
    static const QStringList system = {
        QStringLiteral(TALVORO_INSTALL_BINDIR), QStringLiteral("/usr/bin"),  QStringLiteral("/usr/local/bin"),
        QStringLiteral("/bin"),                 QStringLiteral("/usr/sbin"), QStringLiteral("/usr/games"),
    };
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    for (const QString &s : system)
        if (folder == s || (!resolved.isEmpty() && resolved == QFileInfo(s).canonicalFilePath()))
            return true;
    return false;
}

// A copy installed by its install rules (into ~/.local, say) has its desktop
// entry beside: it is no portable copy, whatever folder it is in.
bool IsInstalledCopy(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/../share/applications/talvoro.desktop"));
}

// The base folder for user configuration files; a relative $XDG_CONFIG_HOME is
// to be ignored.
QString UserConfigFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

// The first write in the user's configuration folder makes the folders that
// are missing, private as configuration folders are meant to be.
void MakePrivateFolders(const QString &folder)
{
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f); f = QFileInfo(f).path()) {
        if (missing.contains(f))
            break;
        missing.prepend(f);
    }
    for (const QString &f : std::as_const(missing))
        if (!QDir().mkdir(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return;
}

// Where the settings go when they cannot stay beside the executable.
QString ConfigFolder()
{
    return UserConfigFolder() + QStringLiteral("/Talvoro");
}

IniDocument load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return IniDocument::parse(QString());
    return IniDocument::parse(DecodeIniBytes(f.readAll()));
}

} // namespace

TSettingsFile::TSettingsFile(QString path) : m_path(std::move(path)) {}

QString TSettingsFile::DefaultPath()
{
    return SettingsPathFor(QCoreApplication::applicationDirPath());
}

QString TSettingsFile::SettingsPathFor(const QString &exeDir)
{
    const QString folder = QDir::cleanPath(exeDir);
    const QString beside = folder + QStringLiteral("/VeskWX.Dat");
    if (QFileInfo::exists(beside))
        return beside;
    if (!IsSystemProgramFolder(folder) && !IsInstalledCopy(folder)
        && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return beside;
    return ConfigFolder() + QStringLiteral("/VeskWX.Dat");
}

bool TSettingsFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    const auto v = load(m_path).value(section, key);
    if (!v)
        return defaultValue;
    const auto n = ParseIniInteger(*v);
    return n ? *n != 0 : defaultValue;
}

QString TSettingsFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto v = load(m_path).value(section, key);
    return (v ? DecodeIniValue(*v) : defaultValue).left(kIniMaxTextLength);
}

void TSettingsFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettingsFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    IniDocument doc = load(m_path);
    doc.setValue(section, key, EncodeIniValue(value));
    // Only the configuration folder's own folder is made: beside the
    // executable, a folder that is gone stays gone.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (folder == ConfigFolder())
        MakePrivateFolders(folder);
    // Replace the whole file at once so a crash or a full disk never leaves
    // half a file; a writable file in a folder that is not writable is
    // rewritten in place instead.
    QSaveFile out(m_path);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly) || out.write(doc.toText().toUtf8()) < 0 || !out.commit())
        throw AppError(QStringLiteral("Unable to write to %1").arg(m_path));
}
