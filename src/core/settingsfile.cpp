#include "core/settingsfile.h"

#include "core/apperror.h"
#include "core/inifile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

TSettingsFile *SettingsFile = nullptr;

namespace {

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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/VeskWX.Dat");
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
    // Replace the whole file at once so a crash or a full disk never leaves half a file.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(doc.toText().toUtf8()) < 0 || !out.commit())
        throw AppError(QStringLiteral("Unable to write to %1").arg(m_path));
}
