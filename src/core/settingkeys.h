#pragma once

// Every key of the settings file, with its section and the value a read takes
// when the key is missing or unreadable. Callers read and write through these,
// so a key's name and default are written once.

#include <QLatin1String>

struct BoolSetting
{
    QLatin1String section;
    QLatin1String key;
    bool defaultValue;
};

struct TextSetting
{
    QLatin1String section;
    QLatin1String key;
};

namespace Settings {

// "ShowHelp" holds 1 when the help window is not to open at start: the state
// of its "下次不再显示" box. The main window reads a missing or unreadable value
// as "open the help", the help window as "box ticked"; both readings are kept,
// since together they make the first start open the help with its box ticked.
inline constexpr BoolSetting HelpSuppressedAtStart{QLatin1String("Global"), QLatin1String("ShowHelp"), false};
inline constexpr BoolSetting HelpSuppressBox{QLatin1String("Global"), QLatin1String("ShowHelp"), true};

// Whether the chosen export folder is remembered for the next start.
inline constexpr BoolSetting RememberFolder{QLatin1String("Global"), QLatin1String("Remember"), true};
// The remembered export folder (the section's name is historical).
inline constexpr TextSetting RememberedFolder{QLatin1String("Dirver"), QLatin1String("Path")};

// Whether the update check runs at start.
inline constexpr BoolSetting CheckForUpdates{QLatin1String("Global"), QLatin1String("CheckUpdate"), true};

// The message grid shows the content as stored instead of readable lines.
inline constexpr BoolSetting ShowRawContent{QLatin1String("Global"), QLatin1String("ShowRaw"), false};

// "zh" or "en" forces the interface language; empty follows the system.
inline constexpr TextSetting InterfaceLanguage{QLatin1String("Global"), QLatin1String("Language")};

} // namespace Settings
