/*
 * Shows that a message store the user cannot write still opens and lists contacts, with last-chat
 * times worked out in memory, one notice and no change to the file. The data rows take write
 * permission from the file, from its folder, or from both. Each test fills a fixture store, closes
 * it, removes write bits, hashes the file, reads it through the main window, and compares the hash
 * again at the end. main runs the binary again as nobody when it starts as root, because root
 * ignores permission bits.
 */
#include "core/sqlite.h"
#include "support/formharness.h"
#include "support/widgetlookup.h"
#include "ui/querygridmodel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTableView>

#include <unistd.h>

// A store the user may not write is shown read-only. Permissions do not bind
// root, so as root the whole test runs again as nobody (see main).

namespace {

// Collects the display text of every row in one column, so a whole column is checked with one
// QCOMPARE.
QStringList column(QAbstractItemModel *m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

// SHA-256 of the whole file; a file that cannot be opened gives an empty array, which never equals
// a real hash.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Read bits only: nobody may write the store file.
constexpr auto kReadOnlyFile = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
// Read and execute let the folder be listed and entered, so the store inside can still be opened;
// without any write bit no new file can be created next to it.
constexpr auto kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                 | QFile::ReadOther | QFile::ExeOther;

} // namespace

class TestReadOnlyStore : public QObject
{
    Q_OBJECT
private slots:
    void shownWithTimesInMemory_data();
    void shownWithTimesInMemory();
    void refreshComputesInMemory();
};

void TestReadOnlyStore::shownWithTimesInMemory_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("file read-only") << true << false;
    QTest::newRow("folder read-only") << false << true;
    QTest::newRow("both") << true << true;
}

void TestReadOnlyStore::shownWithTimesInMemory()
{
    QFETCH(bool, fileReadOnly);
    QFETCH(bool, folderReadOnly);
    FormHarness h;
    h.store->addContact("wxid_old", QString("旧"));
    h.store->addMessage("wxid_old", 1000, QString("a"), 1, 0);
    h.store->addContact("wxid_none", QString("无"));
    h.store->addContact("wxid_new", QString("新"));
    h.store->addMessage("wxid_new", 5000, QString("b"), 1, 1);
    h.store->addMessage("wxid_new", 4000, QString("c"), 1, 0);
    // The fixture is closed before its permissions change, so the hash taken below is the file's
    // final state.
    h.store->close();
    const QString dbDir = QFileInfo(h.storePath()).absolutePath();
    if (fileReadOnly)
        QVERIFY(QFile::setPermissions(h.storePath(), kReadOnlyFile));
    if (folderReadOnly)
        QVERIFY(QFile::setPermissions(dbDir, kReadOnlyFolder));
    const QByteArray before = fileHash(h.storePath());

    MainWindow &f = h.makeForm();
    h.read();
    QVERIFY(f.store()->isOpen());
    // No error: one notice says the times are not kept.
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QCOMPARE(h.env.boxes.boxes[0].caption, QString("提示"));
    QVERIFY2(h.env.boxes.boxes[0].text.contains("只读"), qPrintable(h.env.boxes.boxes[0].text));
    QCOMPARE(column(f.contactModel(), 0), QStringList({"新", "旧", "无"}));
    // In UTC, 5000 s is 01:23:20 and 1000 s is 00:16:40, so wxid_new sorts first; the contact
    // without messages shows the no-record text and comes last.
    QCOMPARE(column(f.contactModel(), 1),
             QStringList({"1970-01-01 01:23:20", "1970-01-01 00:16:40", "文件没有记录！"}));
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 2 条记录"));
    QVERIFY(child<QPushButton>(f, "BitBtn6")->isEnabled());

    // A second read of the same store gives the same list and no second notice.
    child<QPushButton>(f, "BitBtn5")->click();
    // Still one box: the second read gives no second notice.
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QCOMPARE(column(f.contactModel(), 0), QStringList({"新", "旧", "无"}));
    f.close();

    QCOMPARE(fileHash(h.storePath()), before);
    // The folder holds only the store file, so reading created no journal or other side file.
    QCOMPARE(QDir(dbDir).entryList(QDir::Files | QDir::Hidden), QStringList({"MM.sqlite"}));
    // Gives the owner write on the folder again, which the folder rows took away, so its contents
    // can be removed afterwards.
    QVERIFY(QFile::setPermissions(dbDir, kReadOnlyFolder | QFile::WriteOwner));
}

// The refresh button recomputes stale cached times, in memory only.
void TestReadOnlyStore::refreshComputesInMemory()
{
    FormHarness h;
    h.store->addContact("wxid_a", QString("甲"));
    h.store->addMessage("wxid_a", 1000, QString("a"), 1, 0);
    h.store->addContact("wxid_b", QString("乙"));
    h.store->addMessage("wxid_b", 2000, QString("b"), 1, 0);
    // Adds the cached last-time column and sets it to 1000 for both contacts; wxid_b's real last
    // message is at 2000, so its cached time is stale.
    h.store->exec("ALTER TABLE 'Friend' ADD 'Last0ChatT' INTEGER");
    h.store->exec("UPDATE Friend SET Last0ChatT = 1000");   // wxid_b's time is stale
    h.store->close();
    QVERIFY(QFile::setPermissions(h.storePath(), kReadOnlyFile));
    const QByteArray before = fileHash(h.storePath());

    MainWindow &f = h.makeForm();
    h.read();
    // As stored, as a later read shows them.
    QCOMPARE(column(f.contactModel(), 1), QStringList({"1970-01-01 00:16:40", "1970-01-01 00:16:40"}));
    // After the refresh, wxid_b's 2000 s (00:33:20) moves it above wxid_a; the box count stays at
    // the one notice, and the hash check below shows the new times never reached the file.
    child<QPushButton>(f, "cxButton2")->click();
    QCOMPARE(column(f.contactModel(), 0), QStringList({"乙", "甲"}));
    QCOMPARE(column(f.contactModel(), 1), QStringList({"1970-01-01 00:33:20", "1970-01-01 00:16:40"}));
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    f.close();
    QCOMPARE(fileHash(h.storePath()), before);
}

int main(int argc, char *argv[])
{
    if (geteuid() == 0) {
        // Root writes any file: run again as nobody, for whom the permissions bind.
        if (qEnvironmentVariableIsSet("TALVORO_DROPPED_PRIVILEGE")) {
            std::fprintf(stderr, "still root after dropping privilege\n");
            return 1;
        }
        // Set before exec so that the rerun inherits it; a rerun that is still root then stops
        // above instead of starting itself again without end.
        qputenv("TALVORO_DROPPED_PRIVILEGE", "1");
        // Named by its own path: "/proc/self/exe" would name setpriv once it runs.
        char self[4096] = {};
        // One byte stays free and the buffer starts zeroed, because readlink does not add a
        // terminating null.
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
            std::fprintf(stderr, "cannot find this test's own file\n");
            return 1;
        }
        // setpriv sets the real and effective user and group to nobody and nogroup and clears
        // supplementary groups, then runs this binary with the same arguments.
        std::vector<const char *> args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        // execvp returns only when it fails, so the lines after it run only when setpriv could not
        // be started; the test then reports a skip and exits with 0.
        execvp("setpriv", const_cast<char *const *>(args.data()));
        std::printf("SKIP: setpriv is missing, and as root a store cannot be made read-only\n");
        return 0;
    }
    QApplication app(argc, argv);
    TestReadOnlyStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readonlystore.moc"
