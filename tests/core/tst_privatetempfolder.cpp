// The program's private temporary folder: made private, answered by TempDir(),
// removed at exit, and swept after a run that was killed.
#include "core/documentsfolder.h"
#include "core/privatetempfolder.h"
#include "support/exportfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int ModeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Sets TMPDIR for the time of a test: QDir::tempPath() follows it.
class ScopedTempDir
{
public:
    explicit ScopedTempDir(const QString &path) : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toUtf8()); }
    ~ScopedTempDir()
    {
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }

private:
    QByteArray m_old;
};

// A child of this test that makes its private folder and prints it; with hold,
// it then waits to be killed.
struct Child
{
    QProcess process;
    QString folder;

    bool start(const QString &tmp, bool hold)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(),
                      {hold ? "--hold-temp-folder" : "--make-temp-folder"});
        if (!process.waitForReadyRead(30000))
            return false;
        folder = QString::fromUtf8(process.readLine()).trimmed();
        return !folder.isEmpty();
    }
};

} // namespace

class TestPrivateTempFolder : public QObject
{
    Q_OBJECT
private slots:
    void madePrivateAndRemoved();
    void goneAfterExit();
    void leftoversOfKilledRunsAreSwept();
    void othersAreLeftAlone();
    void unusableTempFolder();
};

void TestPrivateTempFolder::madePrivateAndRemoved()
{
    QTemporaryDir tmp;
    ScopedTempDir scoped(tmp.path());
    QCOMPARE(TempDir(), tmp.path() + '/');
    QString path;
    {
        PrivateTempFolder folder;
        QVERIFY(folder.isValid());
        path = folder.path();
        QVERIFY(path.endsWith('/'));
        QCOMPARE(QFileInfo(QDir::cleanPath(path)).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
        const QString name = QDir(path).dirName();
        QVERIFY2(QRegularExpression("^talvoro-" + QString::number(::getpid()) + "-[A-Za-z0-9]{6}$").match(name).hasMatch(),
                 qPrintable(name));
        QCOMPARE(ModeOf(path), 0700);
        // Every working copy goes there.
        QCOMPARE(TempDir(), path);
        QCOMPARE(AvatarCopyPath("abc"), path + "abc.jpg");
        QCOMPARE(PictureCopyPath("42"), path + "42.jpg");
        QVERIFY(WriteBytes(path + "sub/copy.jpg", "x"));
    }
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(TempDir(), tmp.path() + '/');
    QVERIFY(QDir(tmp.path()).isEmpty());
}

void TestPrivateTempFolder::goneAfterExit()
{
    QTemporaryDir tmp;
    Child child;
    QVERIFY(child.start(tmp.path(), false));
    QVERIFY(child.process.waitForFinished(30000));
    QCOMPARE(child.process.exitCode(), 0);
    QVERIFY(child.folder.startsWith(tmp.path() + "/talvoro-"));
    // The child saw its folder private and wrote into it before leaving.
    QCOMPARE(QString::fromUtf8(child.process.readAll()).trimmed(), QString("mode 700, written"));
    QVERIFY(!QFileInfo::exists(child.folder));
    QVERIFY(QDir(tmp.path()).isEmpty());
}

void TestPrivateTempFolder::leftoversOfKilledRunsAreSwept()
{
    QTemporaryDir tmp;
    ScopedTempDir scoped(tmp.path());
    Child killed, running;
    QVERIFY(killed.start(tmp.path(), true));
    QVERIFY(running.start(tmp.path(), true));
    QCOMPARE(ModeOf(killed.folder), 0700);
    QVERIFY(WriteBytes(killed.folder + "left/behind.jpg", "x"));
    ::kill(pid_t(killed.process.processId()), SIGKILL);
    QVERIFY(killed.process.waitForFinished(30000));
    QCOMPARE(killed.process.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(killed.folder));

    // The next start sweeps the killed run's folder, not the running one's.
    {
        PrivateTempFolder next;
        QVERIFY(next.isValid());
        QVERIFY(!QFileInfo::exists(killed.folder));
        QVERIFY(QFileInfo::exists(running.folder));
    }
    running.process.kill();
    QVERIFY(running.process.waitForFinished(30000));
    QCOMPARE(RemoveLeftoverTempFolders(tmp.path()), 1);
    QVERIFY(QDir(tmp.path()).isEmpty());
}

void TestPrivateTempFolder::othersAreLeftAlone()
{
    QTemporaryDir tmp;
    // A process id that is surely gone: a shell that has ended.
    QProcess ended;
    ended.start("sh", {"-c", "echo $$"});
    QVERIFY(ended.waitForFinished(30000));
    const QString dead = QString::fromLatin1(ended.readAllStandardOutput()).trimmed();
    QVERIFY(dead.toInt() > 0);
    // Not the pattern, a file of that name, and a link to a folder elsewhere.
    QVERIFY(QDir().mkpath(tmp.filePath("talvoro-" + dead)));
    QVERIFY(WriteBytes(tmp.filePath("talvoro-" + dead + "-file00"), "x"));
    QTemporaryDir elsewhere;
    QVERIFY(WriteBytes(elsewhere.filePath("keep"), "x"));
    QVERIFY(QFile::link(elsewhere.path(), tmp.filePath("talvoro-" + dead + "-link00")));
    QStringList kept = {"talvoro-" + dead, "talvoro-" + dead + "-file00", "talvoro-" + dead + "-link00"};
    // Another user's folder, when there is another user to own it.
    const passwd *nobody = ::getpwnam("nobody");
    if (geteuid() == 0 && nobody) {
        const QString theirs = tmp.filePath("talvoro-" + dead + "-other0");
        QVERIFY(QDir().mkpath(theirs));
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        kept << "talvoro-" + dead + "-other0";
    }
    // Ours, of the ended run: the only one to go.
    QVERIFY(QDir().mkpath(tmp.filePath("talvoro-" + dead + "-ours00")));

    QCOMPARE(RemoveLeftoverTempFolders(tmp.path()), 1);
    QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    kept.sort();
    QCOMPARE(left, kept);
    QVERIFY(QFileInfo::exists(elsewhere.filePath("keep")));
}

void TestPrivateTempFolder::unusableTempFolder()
{
    // No folder can be made (the temporary folder named is a file): nothing
    // is written into a shared place instead.
    QTemporaryDir tmp;
    QVERIFY(WriteBytes(tmp.filePath("not-a-folder"), "x"));
    ScopedTempDir scoped(tmp.filePath("not-a-folder"));
    PrivateTempFolder folder;
    QVERIFY(!folder.isValid());
    QVERIFY(!WriteBytes(TempDir() + "copy.jpg", "x"));
    QVERIFY(!TempDir().startsWith(tmp.path()));
    QVERIFY(!TempDir().startsWith(QDir::tempPath()));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"not-a-folder"}));
}

// The children's side: make the folder, say where, and either use it and
// leave or wait to be killed.
static int childMain(bool hold)
{
    PrivateTempFolder folder;
    std::printf("%s\n", QFile::encodeName(folder.path()).constData());
    std::fflush(stdout);
    if (hold) {
        for (;;)
            ::pause();
    }
    const bool written = WriteBytes(TempDir() + "copy.jpg", "x");
    std::printf("mode %o, %s\n", ModeOf(folder.path()), written ? "written" : "not written");
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && (qstrcmp(argv[1], "--hold-temp-folder") == 0 || qstrcmp(argv[1], "--make-temp-folder") == 0))
        return childMain(qstrcmp(argv[1], "--hold-temp-folder") == 0);
    TestPrivateTempFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_privatetempfolder.moc"
