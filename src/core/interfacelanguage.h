#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;
class TSettingsFile;

// The interface speaks Chinese, the language its texts are written in, or
// English through the program's own translation of them.
//
// One rule for every text, also those the core makes (error texts, the
// placeholders and tags of readable messages): the source string is the
// Chinese text, and translations/talvoro_en.ts holds its English. The core
// translates where it makes a text (QCoreApplication::translate), with one
// context per area: "StoreError" (the store and its layouts), "ExportError"
// (written files and folders), "BackupError" (iPhone backups),
// "MessageLabels" and "MessageContent" (what the grids add to stored
// messages), "ExportCommand" (talvoro-export's own error lines). What others
// wrote stays as it came: the engine's texts, the system's reasons (strerror,
// Qt's file errors) and the platform's "Unable to write to %1".
enum class InterfaceLanguage { Chinese, English };

// "zh" or "en".
QString InterfaceLanguageCode(InterfaceLanguage language);
// "zh"/"en" (any case, surrounding blanks ignored) as a language; false for
// anything else.
bool ParseInterfaceLanguage(const QString &code, InterfaceLanguage &language);

// A language forced by the user ("zh" or "en") wins; otherwise the first of
// the system's interface languages decides: Chinese when it is a Chinese one
// ("zh", "zh_CN", "zh-Hant-TW", ...), English for anything else, none too.
InterfaceLanguage ChooseInterfaceLanguage(const QString &forced, const QStringList &systemLanguages);

// The settings file's [Global] Language key, where the user forces a language.
QString InterfaceLanguageSetting(const TSettingsFile &settings);
void WriteInterfaceLanguageSetting(TSettingsFile &settings, InterfaceLanguage language);

// This run's language: the settings file's choice (when settings is given),
// else TALVORO_LANGUAGE ("zh" or "en") from the environment, which picks the
// interface without changing the locale (and with it the system's own
// messages), else the system's interface languages (LANGUAGE, else LC_ALL,
// LC_MESSAGES, LANG).
InterfaceLanguage InterfaceLanguageOfThisRun(const TSettingsFile *settings);

// Installs the program's translation of its texts for language: nothing for
// Chinese (returns nullptr), the embedded English one otherwise. Returns the
// installed translator, owned by app, or nullptr.
QTranslator *InstallInterfaceTranslation(QCoreApplication &app, InterfaceLanguage language);
