#pragma once

#include <QString>

// The one settings file of the process ("VeskWX.Dat" beside the executable).
// Nothing is cached: every read goes to the file, every write reaches it at once.
class TSettingsFile
{
public:
    explicit TSettingsFile(QString path);

    const QString &path() const { return m_path; }

    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;

    // Throw AppError("Unable to write to <path>") when the file cannot be replaced.
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteString(const QString &section, const QString &key, const QString &value);

    static QString DefaultPath();   // the executable's folder + "VeskWX.Dat"

private:
    QString m_path;
};

// The process-wide settings object; created before any window, released after the
// message loop. Tests point it at a file of their own.
extern TSettingsFile *SettingsFile;
