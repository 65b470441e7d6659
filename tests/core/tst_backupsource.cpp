// Reading iPhone backups, plain and encrypted, written by the independent
// fixture writer from export folders.
#include "core/documentsfolder.h"
#include "core/interfacelanguage.h"
#include "core/source/accountsource.h"
#include "core/source/backupsource.h"
#include "core/source/stagingfolder.h"
#include "core/sqlite.h"
#include "support/backupwriter.h"
#include "support/exportfixture.h"
#include "support/sampleexport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unreadable file gives a fixed marker instead of empty bytes, so a failed read shows in the
// comparison message.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The account-relative paths of every file of an account folder.
QStringList FilesOf(const QString &accountDir)
{
    QStringList files;
    QDirIterator it(accountDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(accountDir).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The private folders under a temporary folder.
QStringList PrivateFolders(const QString &tmp)
{
    // Any leftover entry with this prefix makes the comparisons with an empty list fail.
    return QDir(tmp).entryList({"talvoro-backup-*"}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Returns null and logs the detail when opening or unlocking fails. It unlocks only a locked
// source, and passes a copy of the password because unlock wipes the buffer it is given, as
// wrongPasswordThenRight checks.
std::unique_ptr<AccountSource> OpenUnlocked(const QString &backup, const QByteArray &password)
{
    SourceError error;
    auto source = OpenAccountSource(backup, &error);
    if (!source) {
        qWarning("open failed: %s", qPrintable(error.detail));
        return nullptr;
    }
    if (source->isLocked()) {
        QByteArray p = password;
        if (!source->unlock(p, &error)) {
            qWarning("unlock failed: %s", qPrintable(error.detail));
            return nullptr;
        }
    }
    return source;
}

} // namespace

// Each test writes a sample export folder, turns it into a backup with WriteBackup, and reads it
// back through OpenAccountSource.
class TestBackupSource : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void roundTripIsByteIdentical_data();
    void roundTripIsByteIdentical();
    void exportFolderIsReadAsBefore();
    void walTravelsWithItsStore();
    void wrongPasswordThenRight();
    void badInput_data();
    void badInput();
    void privateFolderOfAKilledRunIsRemoved();
    void realIterationCounts();

private:
    // One folder for the whole test object; init points TMPDIR at it before each test function.
    QTemporaryDir m_tmp;
};

void TestBackupSource::initTestCase()
{
    // The details compared below are the English ones.
    QVERIFY(InstallInterfaceTranslation(*QCoreApplication::instance(), InterfaceLanguage::English));
}

void TestBackupSource::init()
{
    // Private folders go into a temporary folder of the test's own, where
    // anything left behind shows.
    QVERIFY(m_tmp.isValid());
    // TMPDIR sets Qt's temporary path on Unix, so private folders are made inside m_tmp.
    qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
}

void TestBackupSource::roundTripIsByteIdentical_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("padManifest");
    QTest::newRow("plain") << false << false;
    QTest::newRow("encrypted, Manifest.db padded") << true << true;
    QTest::newRow("encrypted, Manifest.db not padded") << true << false;
}

void TestBackupSource::roundTripIsByteIdentical()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, padManifest);
    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = encrypted;
    o.padManifest = padManifest;
    QString error;
    QVERIFY2(WriteBackup(fx.root(), backup.path(), o, &error), qPrintable(error));
    // The backup's hash is taken before reading and compared at the end, to show that reading
    // wrote nothing into it.
    const auto before = HashTree(backup.path());

    QVERIFY(IsBackupFolder(backup.path()));
    QString privateFolder;
    {
        SourceError e;
        auto source = OpenAccountSource(backup.path(), &e);
        QVERIFY2(source, qPrintable(e.detail));
        QVERIFY(source->isBackup());
        QCOMPARE(source->isLocked(), encrypted);
        if (encrypted) {
            // While locked, asking for a file fails with PasswordNeeded.
            QCOMPARE(source->localFile(sample.account, "DB/MM.sqlite", &e), QString());
            QCOMPARE(e.kind, SourceError::PasswordNeeded);
            QByteArray password = o.password;
            QVERIFY2(source->unlock(password, &e), qPrintable(e.detail));
            QVERIFY(!source->isLocked());
        }
        // The same accounts as the export folder: decoys skipped as there.
        QStringList expected = ListAccountFolders(fx.root());
        expected.sort();
        QCOMPARE(source->accounts(), expected);
        // Beyond matching the folder listing, the order is also pinned to the sample's two
        // accounts.
        QCOMPARE(source->accounts(), (QStringList{sample.account, sample.otherAccount}));

        for (const QString &account : expected) {
            const QString dir = MakeAccountDir(fx.root(), account);
            const QStringList files = FilesOf(dir);
            QVERIFY(files.contains("DB/MM.sqlite"));
            for (const QString &rel : files) {
                QVERIFY2(source->contains(account, rel), qPrintable(rel));
                const QString local = source->localFile(account, rel, &e);
                QVERIFY2(!local.isEmpty(), qPrintable(rel + ": " + e.detail));
                QVERIFY2(ReadAll(local) == ReadAll(dir + rel), qPrintable(rel));
                // In an encrypted backup, each decrypted copy must lie outside the backup folder;
                // the check applies only then.
                QVERIFY2(!local.startsWith(QDir(backup.path()).absolutePath() + '/') || !encrypted,
                         "a decrypted file inside the backup");
            }
            // The names must match the export's DB folder sorted by name.
            QCOMPARE(source->fileNames(account, "DB"), QDir(dir + "DB").entryList(QDir::Files, QDir::Name));
        }
        QVERIFY(!source->contains(sample.account, "Usr/missing.pic_usr"));
        QCOMPARE(source->localFile(sample.account, "Usr/missing.pic_usr", &e), QString());
        QCOMPARE(e.kind, SourceError::FileMissing);
        // A folder is no file.
        QVERIFY(!source->contains(sample.account, "DB"));

        // The store copy is a database the engine reads.
        SqlConnection db;
        // The copy must open read-only and answer a query.
        QVERIFY(db.open(source->localFile(sample.account, "DB/MM.sqlite", &e), SqlConnection::ReadOnly));
        QCOMPARE(SqlStatement(db, "select count(*) from Friend").step(), true);
        db.close();

        // isBackup was checked above, so this source is a BackupSource.
        auto *backupSource = static_cast<BackupSource *>(source.get());
        privateFolder = backupSource->privateFolder();
        QVERIFY(!privateFolder.isEmpty());
        // 0x0077 masks the group and other bits: the folder must be closed to everyone but its
        // owner, who must be able to enter it.
        QCOMPARE(QFileInfo(privateFolder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(privateFolder).permissions() & QFileDevice::ExeOwner, QFileDevice::ExeOwner);
        // Reading another account lets go of the copies; only the decrypted
        // index of an encrypted backup stays while the backup is open.
        source->releaseFiles();
        const QStringList kept = QDir(privateFolder).entryList(QDir::Files | QDir::NoDotAndDotDot);
        QCOMPARE(kept, encrypted ? QStringList{"Manifest.db"} : QStringList());
        // Asking again makes a fresh copy, so there is one file more than was kept.
        QVERIFY(!source->localFile(sample.account, "DB/MM.sqlite", &e).isEmpty());
        QCOMPARE(QDir(privateFolder).entryList(QDir::Files).size(), kept.size() + 1);
    }
    // Closing the source removes every copy, and the backup is as it was.
    QVERIFY(!QFileInfo::exists(privateFolder));
    QCOMPARE(PrivateFolders(m_tmp.path()), QStringList());
    QCOMPARE(HashTree(backup.path()), before);
}

void TestBackupSource::exportFolderIsReadAsBefore()
{
    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    SourceError e;
    auto source = OpenAccountSource(fx.root(), &e);
    QVERIFY(source);
    QVERIFY(!source->isBackup());
    QCOMPARE(source->accounts(), ListAccountFolders(fx.root()));
    const QString dir = MakeAccountDir(fx.root(), sample.account);
    // For an export folder the file is read in place; its path is the store path, not a copy.
    QCOMPARE(source->localFile(sample.account, "DB/MM.sqlite", &e), StorePath(dir));
    QCOMPARE(source->fileNames(sample.account, "DB"), (QStringList{"MM.sqlite", "message_1.sqlite"}));
    QCOMPARE(source->localFile(sample.account, "Usr/none.pic_usr", &e), QString());
    QCOMPARE(e.kind, SourceError::FileMissing);
}

void TestBackupSource::walTravelsWithItsStore()
{
    // A store whose last message is still in its write-ahead log: the copy
    // must bring the log along, or that message is lost.
    ExportFolderFixture fx;
    const QString dir = fx.addAccount();
    QTemporaryDir backup;
    {
        // The store stays open through WriteBackup, at the end of this block.
        FixtureStore store(ExportFolderFixture::storePath(dir));
        store.addContact("wxid_wal", "WAL");
        store.exec("PRAGMA journal_mode=WAL");
        // With automatic checkpoints off, the next message stays in the write-ahead log.
        store.exec("PRAGMA wal_autocheckpoint=0");
        store.addMessage("wxid_wal", 1357380000, "only in the log", 1, 1);
        // The backup is made while the store is open, so the log is not
        // checkpointed into the file first.
        QVERIFY(QFileInfo::exists(ExportFolderFixture::storePath(dir) + "-wal"));
        QFile::remove(ExportFolderFixture::storePath(dir) + "-shm");
        BackupWriteOptions o;
        o.encrypted = true;
        QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    }
    auto source = OpenUnlocked(backup.path(), BackupWriteOptions().password);
    QVERIFY(source);
    SourceError e;
    const QString local = source->localFile("0123456789abcdef0123456789abcdef", "DB/MM.sqlite", &e);
    QVERIFY2(!local.isEmpty(), qPrintable(e.detail));
    // The copy must have its write-ahead log beside it.
    QVERIFY(QFileInfo::exists(local + "-wal"));
    SqlConnection db;
    QVERIFY(db.open(local, SqlConnection::ReadOnly));
    // The query succeeds only if SQLite finds the log next to the copy and reads the message from
    // it.
    SqlStatement st(db, "select Message from " + FixtureStore::chatTable("wxid_wal"));
    QVERIFY(st.step());
    QCOMPARE(st.columnText(0), QString("only in the log"));
}

void TestBackupSource::wrongPasswordThenRight()
{
    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = true;
    // A non-ASCII password with a space, passed as its UTF-8 bytes.
    o.password = "秘密 pass";
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    SourceError e;
    auto source = OpenAccountSource(backup.path(), &e);
    QVERIFY(source);
    QVERIFY(source->isLocked());
    // While locked, no accounts are listed.
    QCOMPARE(source->accounts(), QStringList());

    // Differs from the right password only in the case of its last letter.
    QByteArray wrong = "秘密 pasS";
    QVERIFY(!source->unlock(wrong, &e));
    QCOMPARE(e.kind, SourceError::WrongPassword);
    QVERIFY(source->isLocked());
    // The buffer is wiped, not just let go.
    QCOMPARE(wrong, QByteArray(QByteArray("秘密 pasS").size(), '\0'));
    QByteArray empty;
    // An empty password is also WrongPassword, not a different kind of error.
    QVERIFY(!source->unlock(empty, &e));
    QCOMPARE(e.kind, SourceError::WrongPassword);

    QByteArray right = o.password;
    QVERIFY2(source->unlock(right, &e), qPrintable(e.detail));
    // The right password is wiped as well.
    QCOMPARE(right, QByteArray(o.password.size(), '\0'));
    QCOMPARE(source->accounts(), (QStringList{sample.account, sample.otherAccount}));
}

namespace {

enum class Breakage {
    NoManifestDb,
    NoManifestPlist,
    JunkManifestDb,
    JunkManifestPlist,
    ManifestDbWithoutFiles,
    KeybagWithoutSalt,
    KeybagWithoutIter,
    KeybagWithoutDpic,
    KeybagAbsurdLength,
    ZeroIterations,
    NoAppDomain,
    FileAbsent,
    WrongSize,
    BadPadding,
    Truncated,
};

} // namespace

// Needed so the QTest data columns can hold a Breakage value.
Q_DECLARE_METATYPE(Breakage)

void TestBackupSource::badInput_data()
{
    QTest::addColumn<Breakage>("breakage");
    QTest::addColumn<bool>("encrypted");
    // Where it shows: "open" (the folder is read), "unlock", or "file" (the store is asked for).
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("detail");

    // The kinds are stored as int because the column type is int.
    const int manifest = SourceError::BadManifest;
    const int keybag = SourceError::BadKeybag;
    const int damaged = SourceError::FileDamaged;
    // Each of the eight breakages in this loop is tried on a plain and on an encrypted backup,
    // with the row name marked to match.
    for (bool enc : {false, true}) {
        const char *suffix = enc ? ", encrypted" : ", plain";
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(QString(name) + suffix)); };
        row("no Manifest.db") << Breakage::NoManifestDb << enc << "open" << manifest << "no Manifest.db";
        row("no Manifest.plist") << Breakage::NoManifestPlist << enc << "open" << manifest << "no Manifest.plist";
        row("junk Manifest.plist") << Breakage::JunkManifestPlist << enc << "open" << manifest << "not a property list";
        // In an encrypted backup a damaged Manifest.db shows only at unlock; in a plain one it
        // shows at open.
        row("junk Manifest.db") << Breakage::JunkManifestDb << enc << (enc ? "unlock" : "open") << manifest
                                << "Manifest.db";
        row("no app domain") << Breakage::NoAppDomain << enc << (enc ? "unlock" : "open")
                             << int(SourceError::NoChatData) << "no files of the WeChat app";
        row("file listed but absent") << Breakage::FileAbsent << enc << "file" << damaged << "absent from the backup";
        row("wrong Size") << Breakage::WrongSize << enc << "file" << damaged << "DB/MM.sqlite";
        row("truncated") << Breakage::Truncated << enc << "file" << damaged << "DB/MM.sqlite";
    }
    // The rows below are made once only: the first plain, the rest encrypted.
    QTest::newRow("Manifest.db without Files, plain")
        << Breakage::ManifestDbWithoutFiles << false << "open" << manifest << "Files";
    QTest::newRow("keybag without SALT") << Breakage::KeybagWithoutSalt << true << "open" << keybag << "SALT";
    QTest::newRow("keybag without ITER") << Breakage::KeybagWithoutIter << true << "open" << keybag << "ITER";
    QTest::newRow("keybag without DPIC") << Breakage::KeybagWithoutDpic << true << "open" << keybag << "DPIC";
    QTest::newRow("keybag length past the end") << Breakage::KeybagAbsurdLength << true << "open" << keybag
                                                << "only";
    QTest::newRow("zero iterations") << Breakage::ZeroIterations << true << "open" << keybag << "zero";
    QTest::newRow("bad padding") << Breakage::BadPadding << true << "file" << damaged << "padding";
}

void TestBackupSource::badInput()
{
    QFETCH(Breakage, breakage);
    QFETCH(bool, encrypted);
    QFETCH(QString, where);
    QFETCH(int, kind);
    QFETCH(QString, detail);

    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = encrypted;
    const QString store = sample.account + "/DB/MM.sqlite";
    // This first switch changes the writer's options before the backup is written; the second
    // damages files after writing.
    switch (breakage) {
    case Breakage::KeybagWithoutSalt: o.keybagLeaveOut = {"SALT"}; break;
    case Breakage::KeybagWithoutIter: o.keybagLeaveOut = {"ITER"}; break;
    case Breakage::KeybagWithoutDpic: o.keybagLeaveOut = {"DPIC"}; break;
    case Breakage::KeybagAbsurdLength: o.keybagAbsurdLength = true; break;
    case Breakage::ZeroIterations: o.iterations = 0; break;
    case Breakage::NoAppDomain: o.domain = "AppDomain-com.example.notes"; break;
    case Breakage::FileAbsent: o.damage[store] = BackupWriteOptions::Damage::Missing; break;
    case Breakage::WrongSize: o.damage[store] = BackupWriteOptions::Damage::WrongSize; break;
    case Breakage::BadPadding: o.damage[store] = BackupWriteOptions::Damage::BadPadding; break;
    case Breakage::Truncated: o.damage[store] = BackupWriteOptions::Damage::Truncated; break;
    default: break;
    }
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    const QString dbPath = backup.path() + "/Manifest.db";
    const QString plistPath = backup.path() + "/Manifest.plist";
    switch (breakage) {
    case Breakage::NoManifestDb: QVERIFY(QFile::remove(dbPath)); break;
    case Breakage::NoManifestPlist: QVERIFY(QFile::remove(plistPath)); break;
    case Breakage::JunkManifestDb: QVERIFY(WriteBytes(dbPath, QByteArray(8192, 'x'))); break;
    case Breakage::JunkManifestPlist: QVERIFY(WriteBytes(plistPath, "bplist00 but then nothing of the kind")); break;
    case Breakage::ManifestDbWithoutFiles: {
        FixtureStore other(dbPath);   // makes a Friend table in place of Files
        other.exec("DROP TABLE Files");
        break;
    }
    default: break;
    }
    // The hash is taken after the damage, so only the reading is checked for writes.
    const auto before = HashTree(backup.path());

    SourceError e;
    auto source = OpenAccountSource(backup.path(), &e);
    if (where == "open") {
        QVERIFY(!source);
    } else {
        QVERIFY2(source, qPrintable(e.detail));
        if (encrypted) {
            QByteArray password = o.password;
            const bool unlocked = source->unlock(password, &e);
            // Unlocking succeeds unless the failure is expected at unlock itself.
            QCOMPARE(unlocked, where != "unlock");
        }
        if (where == "file")
            QCOMPARE(source->localFile(sample.account, "DB/MM.sqlite", &e), QString());
    }
    // e holds the error of whichever step failed last.
    QCOMPARE(int(e.kind), kind);
    QVERIFY2(e.detail.contains(detail), qPrintable(e.detail));
    // Nothing half-decrypted stays behind, and the backup is untouched.
    source.reset();
    QCOMPARE(PrivateFolders(m_tmp.path()), QStringList());
    QCOMPARE(HashTree(backup.path()), before);
}

void TestBackupSource::privateFolderOfAKilledRunIsRemoved()
{
    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = true;
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));

    // A run that decrypts the store and is killed before it can clean up.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        auto source = OpenUnlocked(backup.path(), o.password);
        SourceError e;
        if (!source || source->localFile(sample.account, "DB/MM.sqlite", &e).isEmpty())
            _exit(1);
        raise(SIGKILL);
        _exit(2);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Passes only if the child was killed by SIGKILL rather than exiting.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QStringList left = PrivateFolders(m_tmp.path());
    QCOMPARE(left.size(), 1);
    // The dead run leaves exactly one folder, holding one decrypted store.
    QCOMPARE(QDir(m_tmp.path() + '/' + left.first()).entryList({"*.sqlite"}, QDir::Files).size(), 1);

    // A folder in use by a live run is left alone; the dead run's goes.
    QString error;
    auto live = StagingFolder::create(m_tmp.path(), &error);
    QVERIFY2(live, qPrintable(error));
    // A file in the live folder shows later that the folder was not removed.
    QVERIFY(WriteBytes(live->path() + "x", "in use"));
    QCOMPARE(RemoveStaleStagingFolders(m_tmp.path()), 0);   // create() already took the dead one
    QVERIFY(!QFileInfo::exists(m_tmp.path() + '/' + left.first()));
    QVERIFY(QFileInfo::exists(live->path() + "x"));
    // Releasing the live folder removes it, leaving nothing behind.
    live.reset();
    QCOMPARE(PrivateFolders(m_tmp.path()), QStringList());
}

void TestBackupSource::realIterationCounts()
{
    // Deriving at a real backup's counts takes seconds (twice: the writer
    // derives too), so it runs only when asked for.
    if (qEnvironmentVariableIsEmpty("TALVORO_REAL_ITERATIONS"))
        QSKIP("set TALVORO_REAL_ITERATIONS=1 to open a backup with 10,000,000 and 10,000 iterations");
    ExportFolderFixture fx;
    const SampleExport sample = WriteSampleExport(fx);
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = true;
    o.iterations = 10000;
    // The backup is written with both counts, 10,000 and 10,000,000.
    o.doubleIterations = 10000000;
    QVERIFY(WriteBackup(fx.root(), backup.path(), o));
    SourceError e;
    auto source = OpenAccountSource(backup.path(), &e);
    QVERIFY(source);
    QByteArray password = o.password;
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(source->unlock(password, &e), qPrintable(e.detail));
    // The time is only printed; nothing is asserted about it.
    qInfo("unlocking at real iteration counts took %lld ms", timer.elapsed());
    const QString local = source->localFile(sample.account, "DB/MM.sqlite", &e);
    // The decrypted store must equal the export's store byte for byte.
    QCOMPARE(ReadAll(local), ReadAll(ExportFolderFixture::storePath(MakeAccountDir(fx.root(), sample.account))));
}

QTEST_GUILESS_MAIN(TestBackupSource)
#include "tst_backupsource.moc"
