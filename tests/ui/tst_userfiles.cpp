// Where the viewer keeps what it writes for the user: the settings file when
// its own folder is read-only, and its private temporary folder, checked on
// the real program and on child runs as an unprivileged user.
#include "core/settingsfile.h"
#include "support/uidoubles.h"
#include "support/widgetlookup.h"
#include "ui/busywindow.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Viewer()
{
    return qEnvironmentVariable("TALVORO_BINARY_DIR") + QStringLiteral("/src/talvoro");
}

int ModeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The private folder of the viewer with this process id, or an empty text.
QString FolderOf(const QString &tmp, qint64 pid)
{
    const QStringList found = QDir(tmp).entryList({QString("talvoro-%1-*").arg(pid)}, QDir::Dirs | QDir::Hidden);
    return found.size() == 1 ? tmp + '/' + found.first() : QString();
}

} // namespace

class TestUserFiles : public QObject
{
    Q_OBJECT
private slots:
    void rememberInAReadOnlyInstallation();
    void viewerTemporaryFolder();
};

// Installed where the user cannot write, ticking 记忆 gives no error: the
// setting goes to ~/.config/Talvoro and the next start finds it there. Root
// writes everywhere, so the runs are children as the user nobody.
void TestUserFiles::rememberInAReadOnlyInstallation()
{
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const passwd *nobody = ::getpwnam("nobody");
    if (setpriv.isEmpty() || geteuid() != 0 || !nobody)
        QSKIP("needs root, setpriv and the user nobody to run from a folder the user cannot write");

    QTemporaryDir dir;
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), readable));
    const QString exeDir = dir.filePath("installed"), home = dir.filePath("home");
    QVERIFY(QDir().mkpath(exeDir) && QDir().mkpath(home));
    QVERIFY(QFile::setPermissions(exeDir, readable));
    QCOMPARE(::chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    const auto run = [&](QStringList &lines) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home);
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_RUNTIME_DIR");
        env.remove("TMPDIR");
        child.setProcessEnvironment(env);
        child.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                              QCoreApplication::applicationFilePath(), "--remember-as-child", exeDir});
        if (!child.waitForFinished(60000))
            return QString("the child did not finish");
        const QString err = QString::fromUtf8(child.readAllStandardError());
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return err.isEmpty() ? QString("the child failed") : err;
        lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return QString();
    };

    const QString settings = home + "/.config/Talvoro/VeskWX.Dat";
    QStringList first, second;
    const QString firstError = run(first);
    if (firstError.startsWith("setpriv"))
        QSKIP(qPrintable("setpriv cannot switch to the user nobody here: " + firstError));
    QVERIFY2(firstError.isEmpty(), qPrintable(firstError));
    QCOMPARE(first, QStringList({"settings " + settings, "remember 1", "after click 0", "boxes 0"}));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Global]\nRemember=0\n"));
    QCOMPARE(ModeOf(home + "/.config/Talvoro"), 0700);

    const QString secondError = run(second);
    QVERIFY2(secondError.isEmpty(), qPrintable(secondError));
    QCOMPARE(second, QStringList({"settings " + settings, "remember 0", "after click 1", "boxes 0"}));
    QVERIFY(!QFileInfo::exists(exeDir + "/VeskWX.Dat"));
}

// The real viewer: its folder appears private, a killed run's folder is
// swept by the next start, and a run ended by a signal removes its own.
void TestUserFiles::viewerTemporaryFolder()
{
    QVERIFY2(QFileInfo(Viewer()).isExecutable(), qPrintable("no viewer at " + Viewer()));
    QTemporaryDir tmp, runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    // Qt would put a runtime folder of its own into TMPDIR without one.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess killed;
    killed.setProcessEnvironment(env);
    killed.start(Viewer(), {});
    QVERIFY(killed.waitForStarted());
    const qint64 killedPid = killed.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!FolderOf(tmp.path(), killedPid).isEmpty(), 30000);
    const QString killedFolder = FolderOf(tmp.path(), killedPid);
    QCOMPARE(ModeOf(killedFolder), 0700);
    ::kill(pid_t(killedPid), SIGKILL);
    QVERIFY(killed.waitForFinished(30000));
    QVERIFY(QFileInfo::exists(killedFolder));

    QProcess next;
    next.setProcessEnvironment(env);
    next.start(Viewer(), {});
    QVERIFY(next.waitForStarted());
    const qint64 nextPid = next.processId();
    QTRY_VERIFY_WITH_TIMEOUT(!FolderOf(tmp.path(), nextPid).isEmpty(), 30000);
    QVERIFY(!QFileInfo::exists(killedFolder));
    const QString nextFolder = FolderOf(tmp.path(), nextPid);
    QCOMPARE(ModeOf(nextFolder), 0700);

    // Long enough for the help window to be open: the signal ends its loop too.
    QTest::qWait(800);
    ::kill(pid_t(nextPid), SIGTERM);
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
    QCOMPARE(next.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(nextFolder));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The child's side of rememberInAReadOnlyInstallation: a start with the
// settings where the program would put them, one click on 记忆.
static int rememberAsChild(const QString &exeDir)
{
    UiTestEnvironment env;
    TSettingsFile settings(TSettingsFile::SettingsPathFor(exeDir));
    SettingsFile = &settings;
    int rc = 0;
    {
        MainWindow form;
        g_mainWindow = &form;
        BusyWindow busy(&form);
        g_busyWindow = &busy;
        form.show();
        child<QTimer>(form, "Timer1")->stop();   // no help window in the way
        auto *remember = child<QCheckBox>(form, "CheckBox2");
        QTextStream out(stdout);
        out << "settings " << settings.path() << '\n' << "remember " << int(remember->isChecked()) << '\n';
        QTest::mouseClick(remember, Qt::LeftButton);
        QCoreApplication::processEvents();
        out << "after click " << int(remember->isChecked()) << '\n' << "boxes " << env.boxes.boxes.size() << '\n';
        for (const RecordedBox &b : env.boxes.boxes)
            out << "box " << b.caption << ' ' << b.text << '\n';
        g_busyWindow = nullptr;
        g_mainWindow = nullptr;
    }
    SettingsFile = env.settings.get();
    return rc;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--remember-as-child") == 0)
        return rememberAsChild(QString::fromLocal8Bit(argv[2]));
    TestUserFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userfiles.moc"
