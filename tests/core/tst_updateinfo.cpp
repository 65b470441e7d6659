/*
 * Tests the parsing and use of the update answer. ParseUpdateInfo turns raw INI bytes in several
 * encodings into an UpdateInfo whose fields keep their defaults when keys are absent or
 * unparsable, and ReadUpdateInfo does the same from a file path. IsNewerVersion, UpdateNotice and
 * BannerFileName derive the prompt and the banner name from that result. Other slots check the
 * process-wide update address override, whether the check is built in and switched on by the
 * settings file, and the version code made from the project version.
 */
#include "core/online/updateinfo.h"
#include "support/exportfixture.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the raw bytes of a test file; with bom set, the encoder writes a byte order mark first,
// so rows can cover both marked and unmarked input.
QByteArray encode(const QString &text, const char *encoding, bool bom)
{
    QStringEncoder enc(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return enc.encode(text);
}

} // namespace

class TestUpdateInfo : public QObject
{
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void encodings_data();
    void encodings();
    void missingFile();
    void notice_data();
    void notice();
    void bannerFileName_data();
    void bannerFileName();
    void address();
    void checkCanBeSwitchedOff_data();
    void checkCanBeSwitchedOff();
    void versionCode();
};

void TestUpdateInfo::keys_data()
{
    // The columns after file hold the expected fields; a row whose key is absent or rejected
    // expects the defaults 0, empty, "no", empty, empty, 45 and empty.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("verCode");
    QTest::addColumn<QString>("upUrl");
    QTest::addColumn<QString>("quit");
    QTest::addColumn<QString>("adpic");
    QTest::addColumn<QString>("adurl");
    QTest::addColumn<int>("adheight");
    QTest::addColumn<QString>("uptip");

    // No bytes at all still yield a complete UpdateInfo with every default.
    QTest::newRow("empty answer") << QByteArray() << 0 << "" << "no" << "" << "" << 45 << "";
    // Keys are read only from the UpdateInfo section; the same names under another section are
    // ignored.
    QTest::newRow("other section only") << QByteArray("[Other]\nAppVerCode=20121108\nQuit=yes\n")
                                        << 0 << "" << "no" << "" << "" << 45 << "";
    QTest::newRow("every key")
        << QByteArray("[UpdateInfo]\r\nAppVerCode=20121108\r\nupUrl=http://a/b\r\nQuit=yes\r\n"
                      "adpic=http://a/p.png\r\nadurl=http://a/c\r\nadheight=60\r\nUptip=fixes\r\n")
        << 20121108 << "http://a/b" << "yes" << "http://a/p.png" << "http://a/c" << 60 << "fixes";
    // Section and key names match in any case, and spaces around values are trimmed; one pair of
    // double or single quotes is removed, while the space inside 'x y' survives.
    QTest::newRow("names in any case, values trimmed and unquoted")
        << QByteArray("[updateinfo]\nAPPVERCODE = 20121108 \nUPURL=\"http://a/b\"\nquit= Yes \nUPTIP='x y'\n")
        << 20121108 << "http://a/b" << "Yes" << "" << "" << 45 << "x y";
    // Integers may be hexadecimal, with a 0x or 0X prefix here or with a $ prefix in the next row;
    // digits may be upper or lower case.
    QTest::newRow("hexadecimal 0x") << QByteArray("[UpdateInfo]\nAppVerCode=0x1330A0C\nadheight=0X20\n")
                                    << 0x1330A0C << "" << "no" << "" << "" << 32 << "";
    QTest::newRow("hexadecimal $") << QByteArray("[UpdateInfo]\nAppVerCode=$1330a0c\nadheight=$0\n")
                                   << 0x1330A0C << "" << "no" << "" << "" << 0 << "";
    // A value with any non-numeric character is rejected whole, not read up to the bad character,
    // so the fields keep 0 and 45.
    QTest::newRow("not integers keep the defaults")
        << QByteArray("[UpdateInfo]\nAppVerCode=v20121108\nadheight=60px\n")
        << 0 << "" << "no" << "" << "" << 45 << "";
    // A value too large for an int keeps the default instead of wrapping.
    QTest::newRow("out of range keeps the default") << QByteArray("[UpdateInfo]\nAppVerCode=99999999999\n")
                                                    << 0 << "" << "no" << "" << "" << 45 << "";
    // A negative height is taken as written; no range check applies to adheight.
    QTest::newRow("negative height") << QByteArray("[UpdateInfo]\nadheight=-5\n")
                                     << 0 << "" << "no" << "" << "" << -5 << "";
    // An empty value replaces a string default, so Quit becomes empty, but an empty integer is no
    // number and adheight keeps 45.
    QTest::newRow("empty values") << QByteArray("[UpdateInfo]\nQuit=\nadheight=\n")
                                  << 0 << "" << "" << "" << "" << 45 << "";
    // When a key repeats, the first value wins.
    QTest::newRow("first of a repeated key")
        << QByteArray("[UpdateInfo]\nupUrl=http://first/\nupUrl=http://second/\n")
        << 0 << "http://first/" << "no" << "" << "" << 45 << "";
    // Values are cut to their first 2047 characters: 3000 z characters come back as 2047.
    QTest::newRow("long text cut at 2047")
        << QByteArray("[UpdateInfo]\nUptip=" + QByteArray(3000, 'z') + "\n")
        << 0 << "" << "no" << "" << "" << 45 << QString(2047, 'z');
}

void TestUpdateInfo::keys()
{
    QFETCH(QByteArray, file);
    const UpdateInfo info = ParseUpdateInfo(file);
    QTEST(info.AppVerCode, "verCode");
    QTEST(info.upUrl, "upUrl");
    QTEST(info.Quit, "quit");
    QTEST(info.adpic, "adpic");
    QTEST(info.adurl, "adurl");
    QTEST(info.adheight, "adheight");
    QTEST(info.Uptip, "uptip");
}

void TestUpdateInfo::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    // The same text goes into every row, with CRLF line ends, Chinese text and one character
    // outside the Basic Multilingual Plane; each encoding must decode to identical fields.
    const QString text = QStringLiteral("[UpdateInfo]\r\nAppVerCode=20121201\r\nUptip=修复了聊天记录导出的问题𠀋\r\n"
                                        "adurl=http://例子.cn/广告\r\n");
    QTest::newRow("UTF-8") << encode(text, "UTF-8", false);
    QTest::newRow("UTF-8 with BOM") << encode(text, "UTF-8", true);
    QTest::newRow("UTF-16LE with BOM") << encode(text, "UTF-16LE", true);
    QTest::newRow("UTF-16BE with BOM") << encode(text, "UTF-16BE", true);
    // GB18030 carries no byte order mark, so this row expects the parser to read it correctly from
    // its bytes alone.
    QTest::newRow("GB18030") << encode(text, "GB18030", false);
}

void TestUpdateInfo::encodings()
{
    QFETCH(QByteArray, file);
    const UpdateInfo info = ParseUpdateInfo(file);
    QCOMPARE(info.AppVerCode, 20121201);
    QCOMPARE(info.Uptip, QStringLiteral("修复了聊天记录导出的问题𠀋"));
    QCOMPARE(info.adurl, QStringLiteral("http://例子.cn/广告"));
}

void TestUpdateInfo::missingFile()
{
    QTemporaryDir dir;
    // The fresh directory has no such file yet, and reading it gives the defaults instead of
    // failing.
    const UpdateInfo info = ReadUpdateInfo(dir.filePath("UpDate.ini"));
    QCOMPARE(info.AppVerCode, 0);
    QCOMPARE(info.Quit, QString("no"));
    QCOMPARE(info.adheight, 45);
    QVERIFY(WriteBytes(dir.filePath("UpDate.ini"), "[UpdateInfo]\nAppVerCode=7\n"));
    // After the file is written, a second read sees it, so nothing from the first read is kept.
    QCOMPARE(ReadUpdateInfo(dir.filePath("UpDate.ini")).AppVerCode, 7);
}

void TestUpdateInfo::notice_data()
{
    QTest::addColumn<int>("verCode");
    QTest::addColumn<QString>("uptip");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QString>("text");
    // Notice lines are separated by a lone carriage return, and the new version code is appended
    // to this base.
    const QString base = QStringLiteral("程序已有新版本，请下载升级！\r当前版本号：20121107\r新版本号：");
    // IsNewerVersion is true only above 20121107: an equal code and -1 are not newer, yet the
    // notice text is built the same way.
    QTest::newRow("same version") << 20121107 << "" << false << base + "20121107";
    QTest::newRow("one more") << 20121108 << "" << true << base + "20121108";
    QTest::newRow("negative") << -1 << "" << false << base + "-1";
    // A one-character tip adds nothing, while a two-character tip appends another line holding the
    // tip, with its inner spaces kept.
    QTest::newRow("tip of one character") << 20121108 << "x" << true << base + "20121108";
    QTest::newRow("tip of two characters")
        << 20121108 << "修复" << true << base + QStringLiteral("20121108\r更新内容：修复");
    QTest::newRow("tip with spaces kept inside")
        << 20130101 << "a  b" << true << base + QStringLiteral("20130101\r更新内容：a  b");
}

void TestUpdateInfo::notice()
{
    QFETCH(int, verCode);
    QFETCH(QString, uptip);
    UpdateInfo info;
    info.AppVerCode = verCode;
    info.Uptip = uptip;
    QTEST(IsNewerVersion(info), "newer");
    QTEST(UpdateNotice(info), "text");
    // Whatever the tip, the notice never holds a line feed.
    QVERIFY(!UpdateNotice(info).contains(u'\n'));
}

void TestUpdateInfo::bannerFileName_data()
{
    QTest::addColumn<QString>("adpic");
    QTest::addColumn<QString>("name");
    // The name is everything after the last slash: the whole text when there is no slash, nothing
    // after a trailing slash, and a query string is kept.
    QTest::newRow("address") << "http://a.cn/ad/banner.jpg" << "banner.jpg";
    QTest::newRow("no slash") << "banner.gif" << "banner.gif";
    QTest::newRow("ends in slash") << "http://a.cn/ad/" << "";
    QTest::newRow("query kept") << "http://a.cn/p.png?v=2" << "p.png?v=2";
}

void TestUpdateInfo::bannerFileName()
{
    QFETCH(QString, adpic);
    QTEST(BannerFileName(adpic), "name");
}

void TestUpdateInfo::address()
{
    QCOMPARE(UpdateAddress(), QStringLiteral("http://" TALVORO_UPDATE_SERVER "/wx/update/"));
    // The override is process-wide, so the slot puts it back; an empty string returns to the
    // default built from TALVORO_UPDATE_SERVER.
    SetUpdateAddress("http://127.0.0.1:1/wx/update/");
    QCOMPARE(UpdateAddress(), QString("http://127.0.0.1:1/wx/update/"));
    SetUpdateAddress(QString());
    QCOMPARE(UpdateAddress(), QStringLiteral("http://" TALVORO_UPDATE_SERVER "/wx/update/"));
}

void TestUpdateInfo::checkCanBeSwitchedOff_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("wanted");
    QTest::newRow("no settings file") << QByteArray() << true;
    QTest::newRow("switched off") << QByteArray("[Global]\nCheckUpdate=0\n") << false;
    QTest::newRow("switched on") << QByteArray("[Global]\nCheckUpdate=1\n") << true;
    // The settings file follows the same rules as the update answer: section and key case are
    // ignored, and the value is trimmed and unquoted.
    QTest::newRow("case and quotes, as every key") << QByteArray("[global]\ncheckupdate = \"0\"\n") << false;
    QTest::newRow("not a number keeps the default") << QByteArray("[Global]\nCheckUpdate=off\n") << true;
    // Only the Global section counts; CheckUpdate under Dirver has no effect.
    QTest::newRow("another section") << QByteArray("[Dirver]\nCheckUpdate=0\n") << true;
}

void TestUpdateInfo::checkCanBeSwitchedOff()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, wanted);
    QTemporaryDir dir;
    // With an empty settings row the file is never written, so TSettingsFile gets a path that does
    // not exist and the default of wanted applies.
    if (!settings.isEmpty())
        QVERIFY(WriteBytes(dir.filePath("VeskWX.Dat"), settings));
    const TSettingsFile file(dir.filePath("VeskWX.Dat"));
    // This build names a server; a build without one has no check at all.
    QVERIFY(UpdateCheckBuiltIn == (QByteArray(TALVORO_UPDATE_SERVER).size() > 0));
    // The check is wanted only when it is built in and the settings do not switch it off.
    QCOMPARE(UpdateCheckWanted(file), UpdateCheckBuiltIn && wanted);
}

void TestUpdateInfo::versionCode()
{
    // The code the update server compares with is made from the project
    // version: 1.21107 gives the release's 20121107.
    QCOMPARE(AppVersionCode, 20121107);
    // The version string and the window version must carry the same digits as the code the server
    // compares.
    QVERIFY(QString(TALVORO_VERSION).startsWith("1.21107."));
    QCOMPARE(QString(TALVORO_WINDOW_VERSION), QString("121107"));
}

QTEST_GUILESS_MAIN(TestUpdateInfo)
#include "tst_updateinfo.moc"
