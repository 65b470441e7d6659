/*
 * Checks how the interface language is chosen and how its translation is installed.
 * ChooseInterfaceLanguage is driven by a table of forced values and system language lists.
 * InterfaceLanguageOfThisRun is checked against the settings file and the TALVORO_LANGUAGE
 * variable, and the file's choice wins. InstallInterfaceTranslation is checked by translating
 * Chinese source strings before, during and after the English translator is in place.
 */
#include "core/interfacelanguage.h"
#include "core/settingsfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// Registers InterfaceLanguage so addColumn<InterfaceLanguage> and QFETCH can hold it in the data
// table.
Q_DECLARE_METATYPE(InterfaceLanguage)

// Which language the interface speaks, and the English translation it loads.
class TestInterfaceLanguage : public QObject
{
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void settingsKey();
    void environment();
    void englishTranslation();
};

void TestInterfaceLanguage::choice_data()
{
    QTest::addColumn<QString>("forced");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<InterfaceLanguage>("expected");
    const auto zh = InterfaceLanguage::Chinese;
    const auto en = InterfaceLanguage::English;
    // An empty forced value leaves the choice to the system list; any zh tag, with or without
    // region or script, gives Chinese.
    QTest::newRow("system zh_CN") << QString() << QStringList{"zh_CN"} << zh;
    QTest::newRow("system zh-Hant-TW") << QString() << QStringList{"zh-Hant-TW", "en"} << zh;
    QTest::newRow("system zh") << QString() << QStringList{"zh"} << zh;
    QTest::newRow("system en_US") << QString() << QStringList{"en_US"} << en;
    // Only the first system language counts: de-DE ahead of zh-CN gives English, though Chinese is
    // listed.
    QTest::newRow("system de then zh") << QString() << QStringList{"de-DE", "zh-CN"} << en;
    QTest::newRow("system C") << QString() << QStringList{"C"} << en;
    QTest::newRow("no system language") << QString() << QStringList{} << en;
    // za starts with z but is not zh, so the match is on the whole language code, not a first
    // letter.
    QTest::newRow("zhuang is not Chinese") << QString() << QStringList{"za"} << en;
    QTest::newRow("forced en on Chinese system") << QStringLiteral("en") << QStringList{"zh_CN"} << en;
    QTest::newRow("forced zh on English system") << QStringLiteral("zh") << QStringList{"en_GB"} << zh;
    // The forced value is trimmed and compared without case, so " ZH " counts as zh.
    QTest::newRow("forced, any case and blanks") << QStringLiteral(" ZH ") << QStringList{"en"} << zh;
    // A forced value naming neither language is ignored rather than forcing English: the zh_TW
    // system still gives Chinese.
    QTest::newRow("unknown value leaves it to the system") << QStringLiteral("fr") << QStringList{"zh_TW"} << zh;
}

void TestInterfaceLanguage::choice()
{
    QFETCH(QString, forced);
    QFETCH(QStringList, system);
    QFETCH(InterfaceLanguage, expected);
    QCOMPARE(ChooseInterfaceLanguage(forced, system), expected);
}

void TestInterfaceLanguage::settingsKey()
{
    QTemporaryDir dir;
    TSettingsFile settings(dir.filePath(QStringLiteral("VeskWX.Dat")));
    // A fresh settings file has no key, and the reader returns a null string rather than a
    // default.
    QCOMPARE(InterfaceLanguageSetting(settings), QString());
    WriteInterfaceLanguageSetting(settings, InterfaceLanguage::English);
    QCOMPARE(InterfaceLanguageSetting(settings), QStringLiteral("en"));
    // This slot runs before environment, where TALVORO_LANGUAGE is still zh, yet the stored en
    // wins.
    QCOMPARE(InterfaceLanguageOfThisRun(&settings), InterfaceLanguage::English);
    WriteInterfaceLanguageSetting(settings, InterfaceLanguage::Chinese);
    QCOMPARE(InterfaceLanguageOfThisRun(&settings), InterfaceLanguage::Chinese);

    // The key as a person writes it by hand, in [Global].
    QFile file(settings.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The written file must carry a plain Language=zh line under [Global].
    QVERIFY2(text.contains("[Global]") && text.contains("Language=zh"), text.constData());
}

void TestInterfaceLanguage::environment()
{
    // The test run asks for Chinese through TALVORO_LANGUAGE, leaving the
    // locale (and the system's own messages) as they are.
    QCOMPARE(qgetenv("TALVORO_LANGUAGE"), QByteArray("zh"));
    // With a null settings pointer only the environment decides.
    QCOMPARE(InterfaceLanguageOfThisRun(nullptr), InterfaceLanguage::Chinese);
    qputenv("TALVORO_LANGUAGE", "en");
    QCOMPARE(InterfaceLanguageOfThisRun(nullptr), InterfaceLanguage::English);

    // The settings file's choice comes first.
    QTemporaryDir dir;
    TSettingsFile settings(dir.filePath(QStringLiteral("VeskWX.Dat")));
    QCOMPARE(InterfaceLanguageOfThisRun(&settings), InterfaceLanguage::English);
    WriteInterfaceLanguageSetting(settings, InterfaceLanguage::Chinese);
    QCOMPARE(InterfaceLanguageOfThisRun(&settings), InterfaceLanguage::Chinese);
    // Restores the value asserted at the top of this slot, so a repeated run and any later slot
    // see zh again.
    qputenv("TALVORO_LANGUAGE", "zh");
}

void TestInterfaceLanguage::englishTranslation()
{
    auto &app = *QCoreApplication::instance();
    // Chinese needs no translator: the call returns null and source strings come back unchanged.
    QVERIFY(!InstallInterfaceTranslation(app, InterfaceLanguage::Chinese));
    QCOMPARE(QCoreApplication::translate("MainWindow", "读取该用户记录"), QStringLiteral("读取该用户记录"));

    // The returned translator is installed on the application; the end of this slot removes and
    // deletes it itself.
    QTranslator *english = InstallInterfaceTranslation(app, InterfaceLanguage::English);
    QVERIFY2(english, "the embedded English translation did not load");
    QVERIFY(!english->isEmpty());
    QCOMPARE(QCoreApplication::translate("MainWindow", "读取该用户记录"), QStringLiteral("Read this account"));
    // The %1 marker survives translation, so arg(3) still fills it in the English text.
    QCOMPARE(QCoreApplication::translate("Conversation", "共查询 %1 条记录").arg(3), QStringLiteral("3 records found"));

    // Removing the translator before deleting it brings the Chinese source text back, as the last
    // check shows.
    QCoreApplication::removeTranslator(english);
    delete english;
    QCOMPARE(QCoreApplication::translate("MainWindow", "读取该用户记录"), QStringLiteral("读取该用户记录"));
}

QTEST_GUILESS_MAIN(TestInterfaceLanguage)
#include "tst_interfacelanguage.moc"
