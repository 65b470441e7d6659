/*
 * Picks the interface language for a run and installs the matching translation. The settings
 * file's choice comes first, then TALVORO_LANGUAGE, then the first system interface language; only
 * "zh" or "en", as ParseInterfaceLanguage reads them, counts as forced. Chinese needs no
 * translator because the source texts are Chinese, while English loads the embedded .qm after its
 * resource has been registered once.
 */
#include "core/interfacelanguage.h"

#include "core/settingsfile.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// The English translation is compiled into the library; a static library
// registers its resources itself (at global scope, where rcc defines them).
static void RegisterTranslationResource()
{
    // The function-local static runs the lambda once per process, so repeated installs register
    // the resource only once.
    static const bool registered = [] {
        Q_INIT_RESOURCE(talvoro_translations);
        return true;
    }();
    Q_UNUSED(registered);
}

QString InterfaceLanguageCode(InterfaceLanguage language)
{
    return language == InterfaceLanguage::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

bool ParseInterfaceLanguage(const QString &code, InterfaceLanguage &language)
{
    const QString c = code.trimmed().toLower();
    if (c == QLatin1String("zh")) {
        language = InterfaceLanguage::Chinese;
        return true;
    }
    if (c == QLatin1String("en")) {
        language = InterfaceLanguage::English;
        return true;
    }
    return false;
}

InterfaceLanguage ChooseInterfaceLanguage(const QString &forced, const QStringList &systemLanguages)
{
    InterfaceLanguage language;
    if (ParseInterfaceLanguage(forced, language))
        return language;
    // value(0) gives an empty string for an empty list, which ends in English; "zh-Hant-TW" gives
    // Chinese, "zhx" gives English.
    const QString first = systemLanguages.value(0).trimmed().toLower();
    const bool chinese = first == QLatin1String("zh") || first.startsWith(QLatin1String("zh_"))
                         || first.startsWith(QLatin1String("zh-"));
    return chinese ? InterfaceLanguage::Chinese : InterfaceLanguage::English;
}

QString InterfaceLanguageSetting(const TSettingsFile &settings)
{
    return settings.read(Settings::InterfaceLanguage);
}

void WriteInterfaceLanguageSetting(TSettingsFile &settings, InterfaceLanguage language)
{
    settings.write(Settings::InterfaceLanguage, InterfaceLanguageCode(language));
}

InterfaceLanguage InterfaceLanguageOfThisRun(const TSettingsFile *settings)
{
    QString forced = settings ? InterfaceLanguageSetting(*settings) : QString();
    InterfaceLanguage language;
    // An empty or unknown setting such as "fr" defers to the environment; ChooseInterfaceLanguage
    // parses that value and falls back to the system languages if it is not "zh" or "en".
    if (!ParseInterfaceLanguage(forced, language))
        forced = qEnvironmentVariable("TALVORO_LANGUAGE");
    return ChooseInterfaceLanguage(forced, QLocale::system().uiLanguages());
}

QTranslator *InstallInterfaceTranslation(QCoreApplication &app, InterfaceLanguage language)
{
    if (language == InterfaceLanguage::Chinese)
        return nullptr;
    RegisterTranslationResource();
    auto *translator = new QTranslator(&app);
    // A failed load or install deletes the app-owned translator and returns nullptr, so texts stay
    // Chinese.
    if (!translator->load(QStringLiteral(":/translations/talvoro_en.qm"))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
