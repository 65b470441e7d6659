// The real main window on iPhone backups that the fixture writer made of an
// export folder: chosen with the folder chooser, encrypted ones opened with the
// password dialog's seam.
#include "support/backupwriter.h"
#include "support/formharness.h"
#include "support/sampleexport.h"
#include "support/splitfixture.h"
#include "ui/searchallmodel.h"
#include "ui/searchallwindow.h"
#include "ui/passworddialog.h"
#include "ui/querygridmodel.h"

#include <QDialogButtonBox>

#include <QTableView>
#include <QtTest>

namespace {

// Each row becomes its display texts joined by '|', in row then column order; an empty model gives
// an empty list.
QStringList Rows(QAbstractItemModel *m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

// Everything a reader sees: the contact list, then each contact clicked in
// turn with its conversation and whether its avatar showed.
QStringList Session(MainWindow &w)
{
    QStringList seen = Rows(w.contactModel());
    QTableView *view = child<QTableView>(w, "cxGridDBTableView2");
    for (int r = 0; r < w.contactModel()->rowCount(); ++r) {
        // Clicks the centre of row r's first cell in the viewport of cxGridDBTableView2.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(w.contactModel()->index(r, 0)).center());
        // Lets the click be handled before the message model and the avatar are read.
        QCoreApplication::processEvents();
        seen << QStringLiteral("-- contact %1").arg(r) << Rows(w.messageModel());
        const QLabel *avatar = child<QLabel>(w, "Image1");
        seen << (avatar->pixmap().isNull() ? "no avatar" : "avatar");
    }
    return seen;
}

void Choose(FormHarness &h, const QString &folder)
{
    // The answer is queued first because browseForFolder asks the folder dialog seam, which
    // dequeues it.
    h.env.dialogs.folderAnswers.enqueue(folder);
    h.form->browseForFolder();
}

QStringList Accounts(MainWindow &w)
{
    QStringList out;
    auto *box = child<QComboBox>(w, "ComboBox3");
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList PrivateFolders(const QString &tmp)
{
    // Hidden entries are included, so every private working folder in the temporary folder is
    // found.
    return QDir(tmp).entryList({"talvoro-backup-*"}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestBackupWindow : public QObject
{
    Q_OBJECT
private slots:
    void showsWhatItsExportFolderShows_data();
    void showsWhatItsExportFolderShows();
    void wrongPasswordThenCancel();
    void backupWithoutChatData();
    void passwordDialogIsMasked();
    void splitAccount_data();
    void splitAccount();
};

void TestBackupWindow::showsWhatItsExportFolderShows_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    QTest::newRow("encrypted, wrong password first") << true;
}

void TestBackupWindow::showsWhatItsExportFolderShows()
{
    QFETCH(bool, encrypted);
    FormHarness h;
    // The harness's store is closed and released before WriteSampleExport writes the folder.
    h.store->close();
    h.store.reset();
    const SampleExport sample = WriteSampleExport(h.folder);
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = encrypted;
    QVERIFY(WriteBackup(h.folder.root(), backup.path(), o));
    // Hashes taken before any reading; at the end the backup must be unchanged and the export
    // folder must hold the same files.
    const auto before = HashTree(backup.path());
    const auto exportBefore = HashTree(h.folder.root());

    MainWindow &w = h.makeForm();
    Choose(h, h.folder.root());
    QCOMPARE(Accounts(w).size(), 2);
    child<QPushButton>(w, "BitBtn5")->click();
    // What the export folder shows is the reference the backup's session must match.
    const QStringList fromExport = Session(w);
    QVERIFY(fromExport.contains("avatar"));
    QVERIFY(fromExport.size() > 6);

    const QString tmp = h.env.tempDir();
    // Loose pictures already in the temporary folder, so the check after opening the backup sees
    // only what the backup added.
    const QStringList copiesOfExport = QDir(tmp).entryList({"*.jpg"}, QDir::Files);
    BusyWatcher busy(h.busy.get(), &w);
    if (encrypted) {
        // First a wrong password, then the right one: two prompts, the second telling of the wrong
        // password.
        h.env.passwords.answers.enqueue(QByteArray("not it"));
        h.env.passwords.answers.enqueue(o.password);
    }
    Choose(h, backup.path());
    QCOMPARE(child<QLineEdit>(w, "cxButtonEdit1")->text(), backup.path());
    // The chosen folder is remembered in the settings under Dirver/Path.
    QCOMPARE(h.env.settings->ReadString("Dirver", "Path", QString()), backup.path());
    if (encrypted) {
        QCOMPARE(h.env.passwords.asked.size(), 2);
        QVERIFY(h.env.passwords.asked[0].contains("请输入备份密码"));
        QVERIFY(h.env.passwords.asked[1].contains("密码错误"));
        QCOMPARE(busy.text, QString("正在验证备份密码，请稍候..."));
    }
    QCOMPARE(Accounts(w), (QStringList{sample.account, sample.otherAccount}));
    child<QComboBox>(w, "ComboBox3")->setCurrentIndex(0);
    child<QPushButton>(w, "BitBtn5")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 0);
    // The backup shows exactly what the export folder showed, with no message box shown.
    QCOMPARE(Session(w), fromExport);
    // Working copies of the backup's pictures stay in the private folder,
    // never loose in the temporary folder.
    QCOMPARE(QDir(tmp).entryList({"*.jpg"}, QDir::Files), copiesOfExport);
    QCOMPARE(PrivateFolders(tmp).size(), 1);
    // The private folder holds exactly one picture.
    QCOMPARE(QDir(tmp + PrivateFolders(tmp).first()).entryList({"*.jpg"}, QDir::Files).size(), 1);

    // Reading the other account lets go of the first one's copies.
    child<QComboBox>(w, "ComboBox3")->setCurrentIndex(1);
    child<QPushButton>(w, "BitBtn5")->click();
    QCOMPARE(Rows(w.contactModel()).size(), 1);

    // The form and busy window are destroyed with their globals cleared, after which no private
    // folder may remain.
    w.close();
    g_busyWindow = nullptr;
    h.busy.reset();
    g_mainWindow = nullptr;
    h.form.reset();
    QCOMPARE(PrivateFolders(tmp), QStringList());
    QCOMPARE(HashTree(backup.path()), before);
    // Only the file names of the export folder are compared, not their contents.
    QCOMPARE(HashTree(h.folder.root()).keys(), exportBefore.keys());
}

void TestBackupWindow::wrongPasswordThenCancel()
{
    FormHarness h;
    h.store->close();
    h.store.reset();
    WriteSampleExport(h.folder);
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = true;
    QVERIFY(WriteBackup(h.folder.root(), backup.path(), o));

    MainWindow &w = h.makeForm();
    Choose(h, h.folder.root());
    const QStringList accounts = Accounts(w);
    const QString remembered = h.env.settings->ReadString("Dirver", "Path", QString());
    h.env.passwords.answers.enqueue(QByteArray("wrong"));
    // std::nullopt cancels the second prompt.
    h.env.passwords.answers.enqueue(std::nullopt);
    Choose(h, backup.path());
    QCOMPARE(h.env.passwords.asked.size(), 2);
    // Cancel leaves everything as it was.
    QCOMPARE(child<QLineEdit>(w, "cxButtonEdit1")->text(), h.folder.root());
    QCOMPARE(Accounts(w), accounts);
    QCOMPARE(h.env.settings->ReadString("Dirver", "Path", QString()), remembered);
    QCOMPARE(h.env.boxes.boxes.size(), 0);
    QCOMPARE(PrivateFolders(h.env.tempDir()), QStringList());
    // The export folder still reads.
    child<QPushButton>(w, "BitBtn5")->click();
    QVERIFY(w.contactModel()->rowCount() > 0);
}

void TestBackupWindow::backupWithoutChatData()
{
    FormHarness h;
    h.store->close();
    h.store.reset();
    WriteSampleExport(h.folder);
    QTemporaryDir backup;
    BackupWriteOptions o;
    // A backup whose only domain is some other app's has no chat data, so choosing it shows one
    // error box.
    o.domain = "AppDomain-com.example.notes";
    QVERIFY(WriteBackup(h.folder.root(), backup.path(), o));
    MainWindow &w = h.makeForm();
    Choose(h, backup.path());
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QCOMPARE(h.env.boxes.boxes[0].caption, QString("错误"));
    QCOMPARE(h.env.boxes.boxes[0].text, QString("该备份中没有微信聊天记录"));
    QCOMPARE(Accounts(w), QStringList());
    // The folder field does not take the rejected backup's path.
    QVERIFY(child<QLineEdit>(w, "cxButtonEdit1")->text() != backup.path());
}

void TestBackupWindow::passwordDialogIsMasked()
{
    PasswordDialog dialog(QStringLiteral("该备份已加密，请输入备份密码："));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.isModal());
    auto *field = child<QLineEdit>(dialog, "passwordEdit");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLabel>(dialog, "passwordText")->text(), QString("该备份已加密，请输入备份密码："));
    auto *buttons = child<QDialogButtonBox>(dialog, "passwordButtons");
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QString("确定"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("取消"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("pass pw"));
    // What shows is masked, never the typed text.
    QVERIFY(!field->displayText().contains("pw"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // takePassword returns the typed bytes and leaves the field empty.
    QCOMPARE(dialog.takePassword(), QByteArray("pass pw"));
    QCOMPARE(field->text(), QString());

    PasswordDialog cancelled(QStringLiteral("x"));
    cancelled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cancelled));
    child<QDialogButtonBox>(cancelled, "passwordButtons")->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
}

void TestBackupWindow::splitAccount_data()
{
    QTest::addColumn<bool>("shardMissing");
    QTest::addColumn<QStringList>("hits");
    QTest::newRow("whole") << false
                           << QStringList({"新朋友|你好", "新朋友|你好，我是新朋友", "老同学|最后一条 你好"});
    // message_2.sqlite listed in the manifest but not in the backup.
    QTest::newRow("a message file missing") << true << QStringList({"新朋友|你好", "新朋友|你好，我是新朋友"});
}

void TestBackupWindow::splitAccount()
{
    QFETCH(bool, shardMissing);
    QFETCH(QStringList, hits);
    FormHarness h;
    h.store->close();
    h.store.reset();
    SplitSample::Write(h.account);
    const QString accountName = QDir(h.account).dirName();
    QTemporaryDir backup;
    BackupWriteOptions o;
    o.encrypted = true;
    // The manifest still lists message_2.sqlite, but the file is left out of the backup.
    if (shardMissing)
        o.damage.insert(accountName + "/DB/message_2.sqlite", BackupWriteOptions::Damage::Missing);
    QVERIFY(WriteBackup(h.folder.root(), backup.path(), o));
    const auto before = HashTree(backup.path());

    MainWindow &w = h.makeForm();
    Choose(h, h.folder.root());
    child<QPushButton>(w, "BitBtn5")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 0);
    const QStringList fromExport = Session(w);

    // A single answer, the right password, so one prompt opens the backup.
    h.env.passwords.answers.enqueue(o.password);
    Choose(h, backup.path());
    QCOMPARE(Accounts(w), QStringList({accountName}));
    child<QPushButton>(w, "BitBtn5")->click();
    if (shardMissing) {
        // Told once, naming the file; everything else reads.
        QCOMPARE(h.env.boxes.boxes.size(), 1);
        QVERIFY2(h.env.boxes.boxes[0].text.contains("message_2.sqlite"), qPrintable(h.env.boxes.boxes[0].text));
        // All 7 contacts are still listed though one message file is absent.
        QCOMPARE(w.contactModel()->rowCount(), 7);
    } else {
        QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
        QCOMPARE(Session(w), fromExport);
    }

    // The search over every conversation reads the backup's message files too.
    child<QAction>(w, "searchAllMenuItem")->trigger();
    SearchAllWindow *search = child<SearchAllWindow>(w, "searchAllWindow");
    child<QLineEdit>(*search, "searchAllKeyword")->setText("你好");
    QTest::mouseClick(child<QPushButton>(*search, "searchAllButton"), Qt::LeftButton);
    // The search runs in the background; the test waits up to 20 seconds until no search is
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(search->runningSearches() == 0, 20000);
    QStringList found;
    for (int r = 0; r < search->model()->rowCount(); ++r)
        found << search->model()->index(r, SearchAllModel::Contact).data().toString() + u'|'
                     + search->model()->index(r, SearchAllModel::Content).data().toString();
    // Sorted, because the expected hits are listed in sorted order.
    found.sort();
    // Without message_2.sqlite only wxid_both's hit under "老同学" is lost.
    QCOMPARE(found, hits);
    QCOMPARE(HashTree(backup.path()), before);
}

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"
