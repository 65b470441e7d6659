#include "core/sqlite.h"
#include "support/exportfixture.h"
#include "support/formharness.h"
#include "support/widgetlookup.h"
#include "ui/querygridmodel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

// The viewer killed (SIGKILL) at random moments of its first read of a store:
// each time the store stays sound and, but for the cached times, unchanged,
// and the next plain read shows the list an uninterrupted first read shows.
// The viewer is the real main window, in a process of its own (see main).

namespace {

// Big enough that the first read takes about half a second here, so that
// the kills spread over it while the whole test stays near a minute.
constexpr int kContacts = 5000;
constexpr int kKills = 24;

const char *const kAccount = "0123456789abcdef0123456789abcdef";

// The child: reads the first account of the export folder as a press of the
// read button does, then prints the contact list and any box it showed.
int readAsChild(const QString &exportRoot)
{
    UiTestEnvironment env;
    WriteBytes(env.settingsPath(), "[Global]\nShowHelp=1\n");
    int rc = 0;
    {
        MainWindow form;
        g_mainWindow = &form;
        BusyWindow busy(&form);
        g_busyWindow = &busy;
        form.show();
        child<QLineEdit>(form, "cxButtonEdit1")->setText(exportRoot);
        child<QComboBox>(form, "ComboBox3")->addItems(ListAccountFolders(exportRoot));
        child<QComboBox>(form, "ComboBox3")->setCurrentIndex(0);
        std::printf("reading\n");
        std::fflush(stdout);
        QElapsedTimer clock;
        clock.start();
        child<QPushButton>(form, "BitBtn5")->click();
        std::printf("read %lld\n", static_cast<long long>(clock.elapsed()));
        for (const RecordedBox &b : env.boxes.boxes)
            std::printf("box %s\n", qPrintable(QString(b.text).replace(u'\r', u' ')));
        QueryGridModel *contacts = form.contactModel();
        for (int row = 0; row < contacts->rowCount(); ++row)
            std::printf("row %s|%s\n", qPrintable(contacts->index(row, 0).data().toString()),
                        qPrintable(contacts->index(row, 1).data().toString()));
        std::fflush(stdout);
        g_busyWindow = nullptr;
        g_mainWindow = nullptr;
    }
    return rc;
}

struct ChildRead
{
    bool ok = false;
    qint64 passMs = 0;
    QStringList rows;    // "name|time", in the list's order
    QStringList boxes;
};

ChildRead parseRead(const QByteArray &out)
{
    ChildRead r;
    for (const QByteArray &raw : out.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith("read ")) {
            r.ok = true;
            r.passMs = line.mid(5).toLongLong();
        } else if (line.startsWith("row ")) {
            r.rows << line.mid(4);
        } else if (line.startsWith("box ")) {
            r.boxes << line.mid(4);
        }
    }
    return r;
}

// A read from start to end in a child viewer.
ChildRead readToTheEnd(const QString &exportRoot)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--read-as-child", exportRoot});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return ChildRead();
    return parseRead(child.readAllStandardOutput());
}

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

class TestFirstReadKill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killsDuringFirstRead();

private:
    QTemporaryDir m_pristineDir;
    QString m_pristine;
    QString m_before;        // every table but the cached times
    ChildRead m_reference;   // an uninterrupted first read
};

void TestFirstReadKill::initTestCase()
{
    m_pristine = m_pristineDir.filePath("MM.sqlite");
    {
        FixtureStore fx(m_pristine);
        fx.exec("BEGIN");
        for (int i = 0; i < kContacts; ++i) {
            const QString user = QString("wxid_%1").arg(i, 5, 10, QChar('0'));
            fx.addContact(user, QString("好友%1").arg(i));
            // Every third contact has no conversation; the others distinct times.
            if (i % 3 == 2)
                continue;
            fx.addMessage(user, 1350000000 + i * 60, QString("早"), 1, 0);
            fx.addMessage(user, 1350000000 + i * 60 + 7, QString("晚"), 1, 1);
        }
        fx.exec("COMMIT");
    }
    m_before = DumpStore(m_pristine, "Last0ChatT");

    ExportFolderFixture folder;
    QVERIFY(copyFile(m_pristine, ExportFolderFixture::storePath(folder.addAccount(kAccount))));
    m_reference = readToTheEnd(folder.root());
    QVERIFY(m_reference.ok);
    QCOMPARE(m_reference.rows.size(), kContacts);
    QVERIFY(m_reference.boxes.isEmpty());
    const qint64 newest = 1350000000 + (kContacts - 1) * 60 + 7;   // the last contact has a conversation
    QCOMPARE(m_reference.rows.first(), QString("好友%1|%2")
                                           .arg(kContacts - 1)
                                           .arg(QDateTime::fromSecsSinceEpoch(newest, Qt::UTC)
                                                    .toString("yyyy-MM-dd HH:mm:ss")));
    QVERIFY(m_reference.rows.last().endsWith("|文件没有记录！"));
    qInfo("an uninterrupted first read took %lld ms", static_cast<long long>(m_reference.passMs));
}

void TestFirstReadKill::killsDuringFirstRead()
{
    const quint32 seed = qEnvironmentVariableIsSet("TALVORO_KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TALVORO_KILL_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u (TALVORO_KILL_SEED repeats it)", seed);
    QRandomGenerator random(seed);
    const qint64 pass = std::max<qint64>(m_reference.passMs, 50);
    int before = 0, during = 0, after = 0;

    for (int kill = 0; kill < kKills; ++kill) {
        ExportFolderFixture folder;
        const QString store = ExportFolderFixture::storePath(folder.addAccount(kAccount));
        QVERIFY(copyFile(m_pristine, store));
        const QString journal = store + "-journal";

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--read-as-child", folder.root()});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(60000));
        QVERIFY(child.readLine().startsWith("reading"));
        QElapsedTimer clock;
        clock.start();
        // A third of the kills early in the read, a third anywhere in it, a
        // third within moments of the first write.
        switch (kill % 3) {
        case 0:
            QThread::usleep(random.bounded(80) * 1000);
            break;
        case 1:
            QThread::usleep(quint64(random.bounded(int(pass * 6 / 5))) * 1000);
            break;
        default:
            while (!QFile::exists(journal) && clock.elapsed() < pass * 3 && child.state() == QProcess::Running)
                QThread::usleep(100);
            QThread::usleep(random.bounded(15) * 1000);
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));

        // Looked at before anything opens the store, which would roll a cut-off
        // write back.
        if (QFileInfo(journal).size() > 0)
            ++during;
        else if (StoreValue(store, "select count(*) from pragma_table_info('Friend') where name = 'Last0ChatT'")
                     .toLongLong() > 0)
            ++after;
        else
            ++before;

        {
            SqlConnection db;
            QVERIFY(db.open(store));
            SqlStatement check(db, "PRAGMA integrity_check");
            QVERIFY(check.step());
            QCOMPARE(check.columnText(0), QString("ok"));
        }
        QCOMPARE(DumpStore(store, "Last0ChatT"), m_before);
        const ChildRead next = readToTheEnd(folder.root());
        QVERIFY(next.ok);
        QVERIFY2(next.boxes.isEmpty(), qPrintable(next.boxes.join(u'\n')));
        if (next.rows != m_reference.rows)
            QFAIL(qPrintable(QString("kill %1: the next read shows %2 first, not %3")
                                 .arg(kill)
                                 .arg(next.rows.value(0), m_reference.rows.value(0))));
    }
    qInfo("%d kills: %d before the fill was written, %d during it, %d after it", kKills, before, during, after);
    QCOMPARE(before + during + after, kKills);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--read-as-child") == 0)
        return readAsChild(QString::fromLocal8Bit(argv[2]));
    TestFirstReadKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_firstreadkill.moc"
