/*
 * Qt tests of an INI-style settings file. TSettingsFile reads booleans and strings by section and
 * key with defaults, and its writes are seen at once by any other instance on the same path.
 * Writes keep lines the class does not own and raise AppError when refused. ParseIniInteger,
 * DecodeIniBytes and SettingsPathFor are checked too; SettingsPathFor chooses between a file
 * beside the executable and one under the user's configuration folder. The binary has its own
 * main: started with --settings-as-child and a folder, it acts as the child process of the
 * unprivileged-user test and prints the path it chose, the write outcome and a read-back.
 */
#include "core/apperror.h"
#include "core/inifile.h"
#include "core/settingsfile.h"
#include "support/exportfixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void readBool_data();
    void readBool();
    void readString_data();
    void readString();
    void missingFileGivesDefaults();
    void firstWriteCreatesFileAndKeepsForeignLines();
    void writesAreSeenAtOnceAndReplaceTheFirstKey();
    void refusedWriteRaises();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void integerForms_data();
    void integerForms();
    void decodesEncodings();
    void location_data();
    void location();
    void locationAsUnprivilegedUser_data();
    void locationAsUnprivilegedUser();
};

namespace {

// Sets or clears an environment variable for the time of a test.
class ScopedEnv
{
public:
    // Records the old value and whether the variable was set at all, so the destructor can restore
    // exactly that state; with set false the variable is removed for the test.
    ScopedEnv(const char *name, const QString &value, bool set = true) : m_name(name), m_old(qgetenv(name)),
        m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (set)
            qputenv(name, value.toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        // A variable that was set to an empty value is put back as empty, not removed, because
        // m_wasSet is recorded separately from the value.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The name pointer is kept, not copied, so it must outlive the object; the callers pass string
    // literals.
    const char *m_name;
    QByteArray m_old;
    bool m_wasSet;
};

} // namespace

void TestSettingsFile::readBool_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("one") << QByteArray("[Global]\nShowHelp=1\n") << false << true;
    QTest::newRow("zero") << QByteArray("[Global]\nShowHelp=0\n") << true << false;
    // Any non-zero integer reads as true.
    QTest::newRow("any non-zero") << QByteArray("[Global]\nShowHelp=-7\n") << false << true;
    QTest::newRow("hex 0x1") << QByteArray("[Global]\nShowHelp=0x1\n") << false << true;
    QTest::newRow("hex 0X0") << QByteArray("[Global]\nShowHelp=0X0\n") << true << false;
    // A word that is not an integer falls back to the default rather than counting as true.
    QTest::newRow("word, default false") << QByteArray("[Global]\nShowHelp=yes\n") << false << false;
    QTest::newRow("word, default true") << QByteArray("[Global]\nShowHelp=yes\n") << true << true;
    QTest::newRow("empty value") << QByteArray("[Global]\nShowHelp=\n") << true << true;
    // The dollar hex form is not accepted for booleans, so the default is returned.
    QTest::newRow("dollar is not an integer here") << QByteArray("[Global]\nShowHelp=$1\n") << false << false;
    QTest::newRow("missing key") << QByteArray("[Global]\nOther=1\n") << true << true;
    // The section name must match; a key in another section is not seen.
    QTest::newRow("missing section") << QByteArray("[Dirver]\nShowHelp=1\n") << false << false;
    QTest::newRow("case of section and key") << QByteArray("[GLOBAL]\nshowhelp=1\n") << false << true;
    // Blanks around the section name, key and value, surrounding double quotes and a trailing
    // carriage return are all stripped before the value is read.
    QTest::newRow("spaces and quotes") << QByteArray("[ Global ]\n  ShowHelp = \"1\"  \r\n") << false << true;
    // With a duplicated key, the first occurrence is the one read.
    QTest::newRow("first key wins") << QByteArray("[Global]\nShowHelp=1\nShowHelp=0\n") << false << true;
    QTest::newRow("key of another section") << QByteArray("[A]\nShowHelp=1\n[Global]\n") << false << false;
}

void TestSettingsFile::readBool()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    WriteBytes(dir.filePath("VeskWX.Dat"), content);
    TSettingsFile s(dir.filePath("VeskWX.Dat"));
    QCOMPARE(s.ReadBool("Global", "ShowHelp", defaultValue), expected);
}

void TestSettingsFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("[Dirver]\nPath=/home/u/备份20121107\n") << QString("/home/u/备份20121107");
    QTest::newRow("trimmed") << QByteArray("[Dirver]\nPath=   /a b   \n") << QString("/a b");
    QTest::newRow("equals inside") << QByteArray("[Dirver]\nPath=a=b\n") << QString("a=b");
    QTest::newRow("missing") << QByteArray("") << QString("dflt");
    // Values are cut to 2047 characters on read.
    QTest::newRow("long value cut at 2047")
        << (QByteArray("[Dirver]\nPath=") + QByteArray(3000, 'x') + "\n") << QString(2047, 'x');
}

void TestSettingsFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    WriteBytes(dir.filePath("VeskWX.Dat"), content);
    TSettingsFile s(dir.filePath("VeskWX.Dat"));
    QCOMPARE(s.ReadString("Dirver", "Path", "dflt"), expected);
}

void TestSettingsFile::missingFileGivesDefaults()
{
    QTemporaryDir dir;
    TSettingsFile s(dir.filePath("VeskWX.Dat"));
    QCOMPARE(s.ReadBool("Global", "Remember", true), true);
    QCOMPARE(s.ReadBool("Global", "ShowHelp", false), false);
    QCOMPARE(s.ReadString("Dirver", "Path", QString()), QString());
    // Reading never creates the file.
    QVERIFY(!QFile::exists(dir.filePath("VeskWX.Dat")));
}

void TestSettingsFile::firstWriteCreatesFileAndKeepsForeignLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("VeskWX.Dat");
    TSettingsFile s(path);
    s.WriteBool("Global", "Remember", false);
    QVERIFY(QFile::exists(path));
    QCOMPARE(s.ReadBool("Global", "Remember", true), false);

    // The file is replaced behind the object's back, so the next writes must start from its
    // current contents and keep the comment, the unknown key and the other section.
    WriteBytes(path, "; a comment\n[Global]\nRemember=0\nForeign=keep me\n[Other]\nx=1\n");
    s.WriteString("Dirver", "Path", "/data/导出");
    // Section and key differ in case from the existing line; the single "emember=" and the later
    // read of true together show that line was rewritten in place, since an added second key would
    // lose to the first on read.
    s.WriteBool("global", "REMEMBER", true);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains("; a comment"));
    QVERIFY(text.contains("Foreign=keep me"));
    QVERIFY(text.contains("[Other]\nx=1"));
    QCOMPARE(text.count("emember="), 1);
    QCOMPARE(s.ReadBool("Global", "Remember", false), true);
    QCOMPARE(s.ReadString("Dirver", "Path", QString()), QString("/data/导出"));
}

void TestSettingsFile::writesAreSeenAtOnceAndReplaceTheFirstKey()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("VeskWX.Dat");
    TSettingsFile writer(path);
    // A second instance on the same path sees each write at once, so reads do not rely on a copy
    // cached when the object was made.
    TSettingsFile reader(path);
    writer.WriteString("Dirver", "Path", "one");
    QCOMPARE(reader.ReadString("Dirver", "Path", QString()), QString("one"));
    writer.WriteString("Dirver", "Path", "two");
    QCOMPARE(reader.ReadString("Dirver", "Path", QString()), QString("two"));
}

namespace {
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestSettingsFile::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    // A value with line breaks must not add a section or key of its own when written.
    QTest::newRow("line break") << "/home/a\n[Global]\nShowHelp=0";
    QTest::newRow("carriage return") << "/home/a\rShowHelp=0";
    QTest::newRow("equals sign") << "/data/a=b";
    QTest::newRow("surrounding quotes") << "\"/data/quoted\"";
    QTest::newRow("single quotes") << "'x'";
    QTest::newRow("surrounding blanks") << "  /data/x  ";
    QTest::newRow("smallest integer as text") << "-0x80000000";
    // A value that looks like an encoded form must come back literally.
    QTest::newRow("looks encoded") << "=?utf-8?b?L2E=?=";
    QTest::newRow("chinese and outside the BMP") << QString::fromUtf8("/数据/\xF0\x9F\x98\x80");
    QTest::newRow("empty") << "";
}

// A folder name may hold anything Linux allows: whatever is written reads back
// the same, and no other key appears or changes.
void TestSettingsFile::valuesRoundTrip()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("VeskWX.Dat");
    QVERIFY(WriteBytes(path, "[Global]\nShowHelp=1\nRemember=1\n"));
    TSettingsFile s(path);
    s.WriteString("Dirver", "Path", value);
    QCOMPARE(s.ReadString("Dirver", "Path", "default"), value);
    QCOMPARE(s.ReadBool("Global", "ShowHelp", false), true);
    QCOMPARE(s.ReadBool("Global", "Remember", false), true);
    const IniDocument doc = IniDocument::parse(QString::fromUtf8(readFile(path)));
    QCOMPARE(doc.value("Global", "ShowHelp"), std::optional<QString>("1"));
    // The value still takes a single line, so line breaks inside it are written in some escaped
    // form.
    QCOMPARE(readFile(path).count('\n'), 5);   // two sections, three keys
    // Written again over itself, it stays the same.
    s.WriteString("Dirver", "Path", s.ReadString("Dirver", "Path", QString()));
    QCOMPARE(s.ReadString("Dirver", "Path", "default"), value);
}

void TestSettingsFile::refusedWriteRaises()
{
    QTemporaryDir dir;
    // The folder does not exist, so the write fails, and the error text carries the full path.
    const QString path = dir.filePath("missing-folder/VeskWX.Dat");
    TSettingsFile s(path);
    try {
        s.WriteBool("Global", "ShowHelp", true);
        QFAIL("a refused write must raise");
    } catch (const AppError &e) {
        QCOMPARE(e.text(), QString("Unable to write to %1").arg(path));
    }
}

void TestSettingsFile::integerForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowDollar");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "20121107" << false << true << 20121107;
    QTest::newRow("negative") << "-12" << false << true << -12;
    QTest::newRow("0x") << "0x1F" << false << true << 31;
    QTest::newRow("$ refused") << "$1F" << false << false << 0;
    QTest::newRow("$ allowed") << "$1F" << true << true << 31;
    QTest::newRow("trailing junk") << "12abc" << false << false << 0;
    QTest::newRow("empty") << "" << false << false << 0;
    QTest::newRow("overflow") << "2147483648" << false << false << 0;
    // Hex is read as 32 unsigned bits and reinterpreted, so 0xFFFFFFFF gives -1, while decimal
    // 2147483648 is out of range.
    QTest::newRow("hex wraps to 32 bits") << "0xFFFFFFFF" << false << true << -1;
    // The edges of the range and just beyond them, in both spellings.
    QTest::newRow("lowest") << "-2147483648" << false << true << int(0x80000000u);
    QTest::newRow("below lowest") << "-2147483649" << false << false << 0;
    QTest::newRow("highest") << "+2147483647" << false << true << 2147483647;
    // Negating 0x80000000 in 32 bits wraps back to the lowest int.
    QTest::newRow("negated hex lowest") << "-0x80000000" << false << true << int(0x80000000u);
    QTest::newRow("negated $ highest bit") << "-$80000000" << true << true << int(0x80000000u);
    QTest::newRow("negated hex one") << "-0x1" << false << true << -1;
    // Hex needing more than 32 bits is refused rather than truncated.
    QTest::newRow("hex beyond 32 bits") << "0x100000000" << false << false << 0;
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << false << false << 0;
    QTest::newRow("negative beyond 64 bits") << "-0xFFFFFFFFFFFFFFFFFF" << false << false << 0;
    // A sign with no digits is not an integer.
    QTest::newRow("sign alone") << "-" << false << false << 0;
}

void TestSettingsFile::integerForms()
{
    QFETCH(QString, text);
    QFETCH(bool, allowDollar);
    QFETCH(bool, ok);
    QFETCH(int, value);
    const auto n = ParseIniInteger(text, allowDollar);
    QCOMPARE(n.has_value(), ok);
    if (ok)
        QCOMPARE(*n, value);
}

void TestSettingsFile::decodesEncodings()
{
    const QString text = QStringLiteral("[UpdateInfo]\nUptip=修复了问题\n");
    QCOMPARE(DecodeIniBytes(text.toUtf8()), text);
    // A leading UTF-8 byte order mark is dropped.
    QCOMPARE(DecodeIniBytes("\xEF\xBB\xBF" + text.toUtf8()), text);
    // FF FE marks UTF-16 little-endian; each unit is written low byte first, and every character
    // of the text fits in one unit.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    QCOMPARE(DecodeIniBytes(utf16), text);
    // "修复" in GB18030.
    QCOMPARE(DecodeIniBytes(QByteArray("\xD0\xDE\xB8\xB4")), QStringLiteral("修复"));
}

void TestSettingsFile::location_data()
{
    QTest::addColumn<QString>("exeDir");   // EXE: a writable folder; or a system folder for programs
    QTest::addColumn<QString>("xdg");      // UNSET, or the value, where DIR is a folder of the test
    QTest::addColumn<QString>("expected");
    // A writable folder beside the executable wins even when XDG_CONFIG_HOME is set.
    QTest::newRow("writable folder beside the executable") << "EXE" << "DIR/xdg" << "EXE/VeskWX.Dat";
    // For a system folder the path is XDG_CONFIG_HOME, then the application's folder, then the
    // file name.
    QTest::newRow("system folder, XDG_CONFIG_HOME set") << "/usr/bin" << "DIR/xdg" << "DIR/xdg/Talvoro/VeskWX.Dat";
    QTest::newRow("system folder, XDG_CONFIG_HOME unset") << "/usr/bin" << "UNSET"
                                                          << "DIR/home/.config/Talvoro/VeskWX.Dat";
    // An empty XDG_CONFIG_HOME is treated like an unset one, so HOME/.config is used.
    QTest::newRow("system folder, XDG_CONFIG_HOME empty") << "/usr/bin" << ""
                                                          << "DIR/home/.config/Talvoro/VeskWX.Dat";
    QTest::newRow("relative XDG_CONFIG_HOME is ignored") << "/usr/local/bin" << "relative/xdg"
                                                         << "DIR/home/.config/Talvoro/VeskWX.Dat";
    QTest::newRow("the folder installed to") << TALVORO_TEST_INSTALL_BINDIR << "DIR/xdg"
                                             << "DIR/xdg/Talvoro/VeskWX.Dat";
    QTest::newRow("installed into a writable prefix") << "DIR/prefix/bin" << "DIR/xdg"
                                                      << "DIR/xdg/Talvoro/VeskWX.Dat";
    // A settings file already beside an installed copy keeps being used.
    QTest::newRow("a file beside an installed copy stays") << "DIR/prefix/bin+file" << "DIR/xdg"
                                                           << "DIR/prefix/bin/VeskWX.Dat";
}

void TestSettingsFile::location()
{
    QFETCH(QString, exeDir);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("exe")) && QDir().mkpath(dir.filePath("home")));
    // A prefix as the install rules lay it out.
    QVERIFY(WriteBytes(dir.filePath("prefix/share/applications/talvoro.desktop"), "[Desktop Entry]\n"));
    QVERIFY(QDir().mkpath(dir.filePath("prefix/bin")));
    // A "+file" suffix marks rows that create the file beside the executable first; chop(5)
    // removes the suffix.
    if (exeDir.endsWith("+file")) {
        exeDir.chop(5);
        QVERIFY(WriteBytes(dir.filePath("prefix/bin/VeskWX.Dat"), "[Global]\n"));
    }
    // Replaces the EXE and DIR placeholders with paths inside the temporary folder.
    const auto fill = [&](QString text) {
        return text.replace("EXE", dir.filePath("exe")).replace("DIR", dir.path());
    };
    ScopedEnv home("HOME", dir.filePath("home"));
    // For "UNSET" the variable is removed rather than set to the text.
    ScopedEnv config("XDG_CONFIG_HOME", fill(xdg), xdg != "UNSET");
    const QString path = TSettingsFile::SettingsPathFor(fill(exeDir));
    QCOMPARE(path, fill(expected));

    // The first write makes the configuration folder, private to the user;
    // the file holds what was written, in the same format.
    if (path.startsWith(dir.path()) && path.endsWith("/Talvoro/VeskWX.Dat")) {
        const QString folder = QFileInfo(path).absolutePath();
        // The folder must not exist yet, so the mode checked below is the one the first write
        // gives it.
        QVERIFY(!QFileInfo::exists(folder));
        TSettingsFile settings(path);
        settings.WriteBool("Global", "Remember", false);
        QCOMPARE(TSettingsFile(path).ReadBool("Global", "Remember", true), false);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // Owner read, write and search only, with nothing for group or others.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The exact bytes are the section line and then key=value, each ending in a newline, with
        // no byte order mark.
        QCOMPARE(file.readAll(), QByteArray("[Global]\nRemember=0\n"));
    }
}

void TestSettingsFile::locationAsUnprivilegedUser_data()
{
    QTest::addColumn<bool>("existingFile");
    QTest::addColumn<bool>("writableFile");
    QTest::addColumn<bool>("stays");   // beside the executable
    // With no file in a read-only folder, the choice moves to HOME/.config.
    QTest::newRow("read-only folder without the file") << false << false << false;
    // An existing file in a read-only folder is kept even though writes to it will fail.
    QTest::newRow("read-only folder with a read-only file") << true << false << true;
    QTest::newRow("read-only folder with a writable file") << true << true << true;
}

// Root writes everywhere, so the choice is made in a child of this test run
// as the unprivileged user nobody: it prints the path it chose, then writes a
// value there and reads it back.
void TestSettingsFile::locationAsUnprivilegedUser()
{
    QFETCH(bool, existingFile);
    QFETCH(bool, writableFile);
    QFETCH(bool, stays);
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const passwd *nobody = ::getpwnam("nobody");
    // Root can write anywhere, so the check needs a real switch to a user who cannot.
    if (setpriv.isEmpty() || geteuid() != 0 || !nobody)
        QSKIP("needs root, setpriv and the user nobody to test a folder the user cannot write");

    QTemporaryDir dir;
    // Others may enter and read the temporary folder but not write in it, so nobody can reach exe
    // and home.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther));
    const QString exeDir = dir.filePath("exe"), home = dir.filePath("home");
    QVERIFY(QDir().mkpath(exeDir) && QDir().mkpath(home));
    // Home belongs to nobody, so the child can create .config there.
    QCOMPARE(::chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const QString beside = exeDir + "/VeskWX.Dat";
    if (existingFile) {
        QVERIFY(WriteBytes(beside, "[Dirver]\nPath=/kept\n"));
        // Others get write access to the file only in the writable row.
        QVERIFY(QFile::setPermissions(beside, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                                  | (writableFile ? QFile::WriteOther : QFile::Permissions())));
    }
    // Others may list and enter the executable's folder but not create files in it.
    QVERIFY(QFile::setPermissions(exeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                              | QFile::ExeOther));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // Removed so the child falls back to HOME/.config.
    env.remove("XDG_CONFIG_HOME");
    child.setProcessEnvironment(env);
    // setpriv sets the real and effective user and group to nobody and nogroup, drops
    // supplementary groups and runs this same binary in child mode.
    child.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QCoreApplication::applicationFilePath(),
                          "--settings-as-child", exeDir});
    QVERIFY(child.waitForFinished(60000));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    // Errors printed by setpriv itself begin with its name, which tells a failed switch apart from
    // a failing child.
    if (child.exitCode() != 0 && err.startsWith("setpriv"))
        QSKIP(qPrintable("setpriv cannot switch to the user nobody here: " + err));
    // The child prints three lines: the chosen path, the write outcome and the value read back.
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), stays ? beside : home + "/.config/Talvoro/VeskWX.Dat");
    if (stays && !writableFile) {
        // The file is kept and read; a write is refused as before.
        QCOMPARE(lines.value(1), QString("write refused: Unable to write to %1").arg(beside));
        QCOMPARE(lines.value(2), QString("read back /kept"));
    } else {
        QCOMPARE(lines.value(1), QString("written"));
        QCOMPARE(lines.value(2), QString("read back /chosen"));
    }
    // The child never creates a file in the read-only folder; a file is there only if the test
    // made it.
    QVERIFY(!QFileInfo::exists(exeDir + "/VeskWX.Dat") || existingFile);
}

// The child's side of locationAsUnprivilegedUser.
static int settingsAsChild(const QString &exeDir)
{
    // Uses the same choice the parent expects on the first output line.
    const QString path = TSettingsFile::SettingsPathFor(exeDir);
    QTextStream out(stdout);
    out << path << '\n';
    TSettingsFile settings(path);
    try {
        settings.WriteString("Dirver", "Path", "/chosen");
        out << "written\n";
    } catch (const AppError &e) {
        out << "write refused: " << e.text() << '\n';
    }
    // A fresh instance reads the value back, printing "-" when the key is absent.
    out << "read back " << TSettingsFile(path).ReadString("Dirver", "Path", "-") << '\n';
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Child mode skips QTest, so its standard output holds only its three lines.
    if (argc == 3 && qstrcmp(argv[1], "--settings-as-child") == 0)
        return settingsAsChild(QString::fromLocal8Bit(argv[2]));
    TestSettingsFile test;
    // Otherwise the test slots run as usual.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingsfile.moc"
