// talvoro-export reading iPhone backups, run as a program on backups that the
// fixture writer made of export folders.
#include "support/backupwriter.h"
#include "support/exportfixture.h"
#include "support/sampleexport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// TALVORO_BINARY_DIR comes from the test environment; when it is unset the path begins at "/src",
// and initTestCase then fails and names that path.
QString Binary()
{
    return qEnvironmentVariable("TALVORO_BINARY_DIR") + QStringLiteral("/src/talvoro-export");
}

// The result of one run. code stays -1 when the run timed out or did not exit normally, so any
// expected code, 0 included, fails to match.
struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};

// Runs the program with its own temporary folder, standard input from nowhere,
// in English: the messages compared below are the English ones.
CliRun RunCli(const QStringList &args, const QString &tmp)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TMPDIR puts the program's private talvoro-backup-* folders into tmp, where PrivateFolders
    // can check that each run removed its own.
    env.insert("TMPDIR", tmp);
    env.insert("TALVORO_LANGUAGE", "en");
    p.setProcessEnvironment(env);
    // With the null device as standard input there is no terminal, so an encrypted backup without
    // --password-file stops with an error instead of waiting at a prompt.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(Binary(), args);
    CliRun run;
    // Each run gets two minutes; after a timeout or a crash the returned run keeps code -1 and
    // empty output.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Hidden entries are listed too. An empty list means no private folder was left behind;
// "talvoro-backups-of-someone" does not match, because the pattern needs a '-' right after
// "backup".
QStringList PrivateFolders(const QString &tmp)
{
    return QDir(tmp).entryList({"talvoro-backup-*"}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The content is written as given, including any line end, and the returned path is passed to
// --password-file.
QString PasswordFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath("password.txt");
    WriteBytes(path, content);
    return path;
}

} // namespace

class TestCliBackup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsABackupAsItsExportFolder_data();
    void readsABackupAsItsExportFolder();
    void passwordErrors_data();
    void passwordErrors();
    void badBackups_data();
    void badBackups();
    void privateFolderOfAKilledRunGoesAtStart();
    void promptsOnATerminalWithoutEcho();
};

void TestCliBackup::initTestCase()
{
    // This stops the test case at the start when the build produced no program at the expected
    // path.
    QVERIFY2(QFileInfo(Binary()).isExecutable(), qPrintable("no executable at " + Binary()));
}

void TestCliBackup::readsABackupAsItsExportFolder_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    QTest::newRow("encrypted") << true;
}

void TestCliBackup::readsABackupAsItsExportFolder()
{
    QFETCH(bool, encrypted);
    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    QTemporaryDir backup, tmp, work;
    BackupWriteOptions o;
    o.encrypted = encrypted;
    // A trailing line end is not part of the password.
    o.password = "pass word";
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    // This is a hash of every file in the backup, compared at the end to show that reading the
    // backup, and decrypting it, leave the backup unchanged.
    const auto before = HashTree(backup.path());
    // The file ends in "\n", so the backup opens only if the program drops that line end.
    const QStringList password = {"--password-file", PasswordFile(work, o.password + "\n")};

    // Each entry is one command line. OUT marks an output folder, and each source gets its own
    // folder below so that the two exports do not collide.
    const QList<QStringList> runs = {
        {"--list"},
        {"--contacts"},
        {"--account", sample.otherAccount, "--contacts"},
        {"--search", "%"},
        {"--contact", sample.contacts[0], "--format", "html", "--out", "OUT"},
    };
    for (const QStringList &args : runs) {
        const QString tag = args.join(' ');
        QStringList fromExport = args, fromBackup = args;
        fromExport.replaceInStrings("OUT", work.filePath("export"));
        fromBackup.replaceInStrings("OUT", work.filePath("backup"));
        CliRun a = RunCli(QStringList{fx.root()} + fromExport, tmp.path());
        // The password file is passed for the plain backup as well, and the run must still
        // succeed.
        CliRun b = RunCli(QStringList{backup.path()} + fromBackup + password, tmp.path());
        QVERIFY2(a.code == 0, qPrintable(tag + ": " + a.err));
        QVERIFY2(b.code == 0, qPrintable(tag + ": " + b.err));
        QVERIFY2(!a.out.isEmpty(), qPrintable(tag));
        // The output folders' paths appear in the output, so each one is turned back into OUT
        // before the two outputs are compared.
        QCOMPARE(b.out.replace(work.filePath("backup"), "OUT"), a.out.replace(work.filePath("export"), "OUT"));
        // "Deriving" on standard error is expected for the encrypted backup only.
        QCOMPARE(b.err.contains("Deriving"), encrypted);
        // This is checked after each command, so a leftover private folder is caught at the
        // command that left it.
        QCOMPARE(PrivateFolders(tmp.path()), QStringList());
    }
    // The two --out exports must hold the same files with the same bytes.
    QCOMPARE(HashTree(work.filePath("backup")), HashTree(work.filePath("export")));
    QCOMPARE(HashTree(backup.path()), before);
}

void TestCliBackup::passwordErrors_data()
{
    QTest::addColumn<QByteArray>("fileContent");   // empty: no --password-file
    QTest::addColumn<bool>("missingFile");
    // With these rows, a password that is missing or unreadable gives code 2, and a password that
    // does not open the backup gives code 3.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no password, no terminal") << QByteArray() << false << 2 << "is encrypted: give its password with --password-file";
    QTest::newRow("wrong password") << QByteArray("wrong\n") << false << 3 << "does not open the backup";
    QTest::newRow("unreadable password file") << QByteArray("x") << true << 2 << "Cannot read the password file";
}

void TestCliBackup::passwordErrors()
{
    QFETCH(QByteArray, fileContent);
    QFETCH(bool, missingFile);
    QFETCH(int, code);
    QFETCH(QString, message);
    ExportFolderFixture fx;
    WriteSampleExport(fx);
    QTemporaryDir backup, tmp, work;
    BackupWriteOptions o;
    o.encrypted = true;
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    QStringList args = {backup.path(), "--contacts"};
    // A row with empty content passes no --password-file. missingFile passes a path in work that
    // nothing creates, so that file cannot be read.
    if (!fileContent.isEmpty())
        args << "--password-file" << (missingFile ? work.filePath("none") : PasswordFile(work, fileContent));
    const CliRun run = RunCli(args, tmp.path());
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // In each of these cases nothing reaches standard output.
    QVERIFY(run.out.isEmpty());
    QCOMPARE(PrivateFolders(tmp.path()), QStringList());
}

void TestCliBackup::badBackups_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("message");
    QTest::newRow("no app domain") << "domain" << "holds no files of the WeChat app";
    QTest::newRow("store absent") << "absent" << "absent from the backup folder";
    QTest::newRow("junk Manifest.plist") << "plist" << "Manifest.plist is not a property list";
    QTest::newRow("keybag without DPSL") << "keybag" << "the DPSL tag is missing";
}

void TestCliBackup::badBackups()
{
    QFETCH(QString, breakage);
    QFETCH(QString, message);
    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    QTemporaryDir backup, tmp, work;
    BackupWriteOptions o;
    o.encrypted = true;
    // Three breakages are set through BackupWriteOptions before the backup is written; the plist
    // breakage overwrites Manifest.plist afterwards.
    if (breakage == "domain")
        o.domain = "AppDomain-com.example.notes";
    if (breakage == "absent")
        o.damage[sample.account + "/DB/MM.sqlite"] = BackupWriteOptions::Damage::Missing;
    if (breakage == "keybag")
        o.keybagLeaveOut = {"DPSL"};
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    if (breakage == "plist")
        QVERIFY(WriteBytes(backup.path() + "/Manifest.plist", "<plist><dict><key>IsEnc"));
    // Here the password is written without a line end, unlike in the first test.
    const CliRun run = RunCli({backup.path(), "--contacts", "--password-file", PasswordFile(work, o.password)},
                              tmp.path());
    // Each breakage gives code 3, the same code as a wrong password, and the private folder is
    // still removed.
    QCOMPARE(run.code, 3);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(PrivateFolders(tmp.path()), QStringList());
}

void TestCliBackup::privateFolderOfAKilledRunGoesAtStart()
{
    // What a killed run leaves: its private folder with a decrypted file and
    // a lock nobody holds any more.
    QTemporaryDir tmp;
    // This name matches talvoro-backup-*, so it looks like a folder the program left behind.
    const QString left = tmp.filePath("talvoro-backup-k1ll3d");
    QVERIFY(QDir().mkpath(left));
    QVERIFY(WriteBytes(left + "/.lock", QByteArray()));
    QVERIFY(WriteBytes(left + "/0123.sqlite", "decrypted"));
    // Another program's folder of a similar name is not ours to remove.
    QVERIFY(QDir().mkpath(tmp.filePath("talvoro-backups-of-someone")));
    ExportFolderFixture fx;
    WriteSampleExport(fx);
    // This run lists a plain export folder and no backup is opened, yet the leftover folder must
    // be gone afterwards.
    const CliRun run = RunCli({fx.root(), "--list"}, tmp.path());
    QCOMPARE(run.code, 0);
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(QFileInfo::exists(tmp.filePath("talvoro-backups-of-someone")));
}

void TestCliBackup::promptsOnATerminalWithoutEcho()
{
    // A pseudo-terminal as standard input: the program must ask, read the
    // password without echoing it, and say so when it is wrong.
    const QString python = QStandardPaths::findExecutable("python3");
    // Without python3 the test is skipped instead of failed.
    if (python.isEmpty())
        QSKIP("python3 is needed to drive a pseudo-terminal");
    ExportFolderFixture fx;
    WriteSampleExport(fx);
    QTemporaryDir backup, tmp;
    BackupWriteOptions o;
    o.encrypted = true;
    o.password = "hunter2";
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    // The driver types a wrong password, then the right one, and prints what
    // the terminal showed.
    const QString driver = QStringLiteral(R"PY(
import os, pty, select, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
seen = b""
deadline = time.time() + 60
def read_until(text=None, count=1):
    global seen
    while time.time() < deadline and (text is None or seen.count(text) < count):
        ready, _, _ = select.select([fd], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return
        if not chunk:
            return
        seen += chunk
read_until(b"Password of the backup: ", 1)
os.write(fd, b"wrong1\n")
read_until(b"Password of the backup: ", 2)
os.write(fd, b"hunter2\n")
read_until()
os.kill(pid, 9) if time.time() >= deadline else None
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
)PY");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    env.insert("TALVORO_LANGUAGE", "en");
    p.setProcessEnvironment(env);
    // The driver runs the program and its arguments through pty.fork. After 60 seconds it kills
    // the child, then exits with the program's exit status and prints everything the terminal
    // showed.
    p.start(python, {"-c", driver, Binary(), backup.path(), "--list"});
    QVERIFY(p.waitForFinished(120000));
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    // The two prompts are the first one and the one repeated after the wrong password.
    QCOMPARE(shown.count("Password of the backup: "), 2);
    QVERIFY2(shown.contains("Wrong password."), qPrintable(shown));
    // This text in the --list output shows that the second password opened the backup.
    QVERIFY2(shown.contains("0123456789abcdef0123456789abcdef"), qPrintable(shown));
    // Neither typed password appears in what the terminal showed, which is what reading without
    // echo means here.
    QVERIFY2(!shown.contains("hunter2") && !shown.contains("wrong1"), qPrintable(shown));
    QCOMPARE(PrivateFolders(tmp.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestCliBackup)
#include "tst_clibackup.moc"
