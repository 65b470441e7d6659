#include "core/documentsfolder.h"
#include "core/sqlite.h"
#include "support/backupwriter.h"
#include "support/exportfixture.h"
#include "support/formharness.h"
#include "support/modalwatcher.h"
#include "support/splitfixture.h"
#include "support/widgetlookup.h"
#include "ui/querygridmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// Windows that open by themselves (the help at start, the update notice) and
// come due while a first read computes the contact list open only after it:
// never over the busy window, never with the list half made.

namespace {

// Enough conversations that the newest-time pass outlasts a few turns of the
// window's queue.
constexpr int kContacts = 2500;

void fillStore(FixtureStore &store)
{
    store.exec("BEGIN");
    for (int i = 0; i < kContacts; ++i) {
        const QString user = QString("wxid_%1").arg(i, 5, 10, QChar('0'));
        store.addContact(user, QString("好友%1").arg(i));
        store.addMessage(user, 1350000000 + i, QString("早"), 1, 0);
    }
    store.exec("COMMIT");
}

// The other long work of a read: an encrypted backup's store taken out of the
// backup and decrypted, or a split store assembled from its files. Prepares
// the harness's window to read one of them and tells what the read shows.
struct OtherRead
{
    QTemporaryDir backup;
    int contacts = 0;
    // The busy window's text while the work runs.
    QString busyText;
};

void prepareOtherRead(FormHarness &h, const QString &kind, OtherRead &read)
{
    if (kind == "split") {
        read.contacts = int(SplitSample::Write(h.account).size());
        read.busyText = "正在计算好友列表，请稍候...";
        h.makeForm();
        h.store->close();
        h.chooseFolder();
        return;
    }
    h.store->addContact("wxid_a", "甲");
    h.store->addMessage("wxid_a", 1350000000, QString("早"), 1, 0);
    h.store->addContact("wxid_b", "乙");
    h.store->close();
    read.contacts = 2;
    read.busyText = "正在从备份中读取数据，请稍候...";
    BackupWriteOptions options;
    options.encrypted = true;
    QString error;
    QVERIFY2(WriteBackup(h.folder.root(), read.backup.path(), options, &error), qPrintable(error));
    h.makeForm();
    h.env.passwords.answers.enqueue(options.password);
    h.env.dialogs.folderAnswers.enqueue(read.backup.path());
    h.form->browseForFolder();
    QCOMPARE(child<QComboBox>(*h.form, "ComboBox3")->count(), 1);
}

// The files in the private folders of backups under tmp, but the decrypted
// index an open encrypted backup keeps and the folder's lock.
QStringList copiesInPrivateFolders(const QString &tmp)
{
    QStringList copies;
    for (const QString &folder : QDir(tmp).entryList({"talvoro-backup-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QDirIterator it(tmp + folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            if (name != "Manifest.db" && name != ".lock")
                copies << name;
        }
    }
    return copies;
}

} // namespace

class TestWindowsAfterRead : public QObject
{
    Q_OBJECT
private slots:
    void helpTimerWaitsForTheRead();
    void updateNoticeWaitsForTheRead();
    void otherReads_data();
    void helpTimerWaitsForOtherReads_data() { otherReads_data(); }
    void helpTimerWaitsForOtherReads();
    void closingDuringOtherReadsIsSafe_data() { otherReads_data(); }
    void closingDuringOtherReadsIsSafe();
};

void TestWindowsAfterRead::helpTimerWaitsForTheRead()
{
    FormHarness h;
    fillStore(*h.store);
    MainWindow &form = h.makeForm();
    // Due at once: it comes due at the read's first turn of the queue.
    QTimer *helpTimer = child<QTimer>(form, "Timer1");
    helpTimer->setInterval(0);

    int rowsWhenOpened = -1;
    bool busyWhenOpened = true;
    ModalWatcher watcher(
        [&](QWidget *help) {
            rowsWhenOpened = form.contactModel()->rowCount();
            busyWhenOpened = h.busy->isVisible();
            help->close();
        },
        "HelpWindow");
    helpTimer->start();
    h.read();
    QVERIFY2(!helpTimer->isActive(), "the help timer did not come due during the read");
    QVERIFY2(!watcher.done(), "the help window opened during the read");
    QTRY_VERIFY(watcher.done());
    QCOMPARE(rowsWhenOpened, kContacts);
    QVERIFY(!busyWhenOpened);
    QCOMPARE(h.env.boxes.boxes.size(), 0);
}

void TestWindowsAfterRead::updateNoticeWaitsForTheRead()
{
    FormHarness h;
    fillStore(*h.store);
    MainWindow &form = h.makeForm();
    bool quitAsked = false;
    form.setQuitHandler([&] { quitAsked = true; });

    // The update check's hand-over, arriving while the read goes on.
    const QString description = TempDir() + "UpDate-during-read.ini";
    QVERIFY(WriteBytes(description, "[UpdateInfo]\r\nAppVerCode=20991231\r\nQuit=yes\r\n"));
    bool handedOver = false;
    int boxesAtHandOver = -1;
    QTimer::singleShot(0, &form, [&] {
        handedOver = true;
        form.applyUpdateInfo(description);
        boxesAtHandOver = int(h.env.boxes.boxes.size());
    });
    h.read();
    QVERIFY2(handedOver, "the hand-over did not come during the read");
    QCOMPARE(boxesAtHandOver, 0);
    QVERIFY(!quitAsked);
    // Once the read has ended: the notice, then the quit it asks for.
    QTRY_VERIFY(quitAsked);
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QVERIFY2(h.env.boxes.boxes.first().text.contains("20991231"), qPrintable(h.env.boxes.boxes.first().text));
    QCOMPARE(form.contactModel()->rowCount(), kContacts);
    QVERIFY(!QFile::exists(description));
}

void TestWindowsAfterRead::otherReads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("encrypted backup") << "backup";
    QTest::newRow("split store") << "split";
}

void TestWindowsAfterRead::helpTimerWaitsForOtherReads()
{
    QFETCH(QString, kind);
    FormHarness h;
    OtherRead read;
    prepareOtherRead(h, kind, read);
    if (QTest::currentTestFailed())
        return;
    MainWindow &form = *h.form;
    QTimer *helpTimer = child<QTimer>(form, "Timer1");
    helpTimer->setInterval(0);

    // The first turn of the window's queue during the read comes while the
    // work runs, before the window's store is open.
    bool turned = false;
    bool storeOpenAtTurn = true;
    QString busyAtTurn;
    QTimer::singleShot(0, &form, [&] {
        turned = true;
        storeOpenAtTurn = form.contactQuery()->connection()->isOpen();
        busyAtTurn = h.busy->isVisible() ? child<QLabel>(*h.busy, "cxLabel1")->text() : QString();
    });
    int rowsWhenOpened = -1;
    bool busyWhenOpened = true;
    ModalWatcher watcher(
        [&](QWidget *help) {
            rowsWhenOpened = form.contactModel()->rowCount();
            busyWhenOpened = h.busy->isVisible();
            help->close();
        },
        "HelpWindow");
    helpTimer->start();
    child<QPushButton>(form, "BitBtn5")->click();
    QVERIFY2(turned, "the queue was not served during the read");
    QVERIFY(!storeOpenAtTurn);
    QCOMPARE(busyAtTurn, read.busyText);
    QVERIFY2(!helpTimer->isActive(), "the help timer did not come due during the read");
    QVERIFY2(!watcher.done(), "the help window opened during the read");
    QTRY_VERIFY(watcher.done());
    QCOMPARE(rowsWhenOpened, read.contacts);
    QVERIFY(!busyWhenOpened);
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
}

void TestWindowsAfterRead::closingDuringOtherReadsIsSafe()
{
    QFETCH(QString, kind);
    FormHarness h;
    OtherRead read;
    prepareOtherRead(h, kind, read);
    if (QTest::currentTestFailed())
        return;
    MainWindow &form = *h.form;
    const QString tmp = h.env.tempDir();

    bool closedDuringWork = false;
    QTimer::singleShot(0, &form, [&] {
        closedDuringWork = h.busy->isVisible();
        form.close();
    });
    child<QPushButton>(form, "BitBtn5")->click();
    QVERIFY(closedDuringWork);
    QVERIFY(!form.isVisible());
    // What the work used went once it had ended: no store left open, no
    // decrypted copy left behind, and nothing shown over the closed window.
    QVERIFY(!form.contactQuery()->connection()->isOpen());
    QCOMPARE(form.contactModel()->rowCount(), 0);
    QCOMPARE(copiesInPrivateFolders(tmp), QStringList());
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
}

QTEST_MAIN(TestWindowsAfterRead)
#include "tst_windowsafterread.moc"
