#include "core/documentsfolder.h"
#include "support/exportfixture.h"
#include "support/formharness.h"
#include "support/modalwatcher.h"
#include "support/widgetlookup.h"
#include "ui/querygridmodel.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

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

} // namespace

class TestWindowsAfterRead : public QObject
{
    Q_OBJECT
private slots:
    void helpTimerWaitsForTheRead();
    void updateNoticeWaitsForTheRead();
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

QTEST_MAIN(TestWindowsAfterRead)
#include "tst_windowsafterread.moc"
