#pragma once

#include "core/settingkeys.h"

#include <QString>

// The one settings file of the process ("VeskWX.Dat"). Nothing is cached: every
// read goes to the file, every write reaches it at once and creates the file
// when it is missing (in the user's configuration folder, its Talvoro folder
// as well).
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

    // The same through the key table of settingkeys.h; text keys default to empty.
    bool read(const BoolSetting &setting) const { return ReadBool(setting.section, setting.key, setting.defaultValue); }
    QString read(const TextSetting &setting) const { return ReadString(setting.section, setting.key, QString()); }
    void write(const BoolSetting &setting, bool value) { WriteBool(setting.section, setting.key, value); }
    void write(const TextSetting &setting, const QString &value) { WriteString(setting.section, setting.key, value); }

    // Where the running program keeps its settings: SettingsPathFor() of the
    // executable's folder.
    static QString DefaultPath();
    // "VeskWX.Dat" in exeDir when a file of that name is there or the program
    // may write there (a portable copy keeps its settings with it), unless
    // exeDir is a system folder for programs (where root could write, but
    // nothing but programs belongs) or holds an installed copy (its desktop
    // entry in ../share/applications); otherwise Talvoro/VeskWX.Dat in the
    // user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
    // path, else ~/.config.
    static QString SettingsPathFor(const QString &exeDir);

private:
    QString m_path;
};

// The process-wide settings object; created before any window, released after the
// message loop. Tests point it at a file of their own.
extern TSettingsFile *SettingsFile;
