// The benchmark's generated store, at a tiny size, opens in the viewer like an
// export folder from a phone; and the same seed always gives the same store.
#include "core/conversation.h"
#include "core/documentsfolder.h"
#include "core/sqlite.h"
#include "support/widgetlookup.h"
#include "support/uidoubles.h"
#include "support/exportfixture.h"
#include "ui/querygridmodel.h"
#include "ui/mainwindow.h"
#include "ui/busywindow.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

namespace {

// The contact the generator fills with the --big count of messages; opensInTheViewer finds its row
// by this name and expects exactly 1000 messages in it.
const char *const BigUser = "wxid_bigconversation0";

// Debian's interpreter first: one found on PATH may be a private build
// without the sqlite3 module.
QString python()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    // Falls back to a PATH search; an empty result makes initTestCase skip every test.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs the generator at a tiny size; returns the account folder it printed.
QString generate(const QString &out, int seed)
{
    const QString script = qEnvironmentVariable("TALVORO_SOURCE_DIR") + QStringLiteral("/bench/generate_store.py");
    QProcess p;
    p.start(python(), {script, out, QStringLiteral("--contacts"), QStringLiteral("30"), QStringLiteral("--messages"),
                       QStringLiteral("3000"), QStringLiteral("--big"), QStringLiteral("1000"), QStringLiteral("--seed"),
                       QString::number(seed)});
    // Waits up to a minute; a timeout, crash or nonzero exit logs the script's stderr and returns
    // an empty string, which callers check with QVERIFY.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return QString();
    }
    // The generator's stdout, trimmed of surrounding whitespace, is taken as the account folder
    // path.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestBenchStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void opensInTheViewer();
    void sameSeedSameStore();

private:
    // Kept for the whole test object, so the store generated once in initTestCase is reused by
    // opensInTheViewer.
    QTemporaryDir m_dir;
    QString m_account;
};

void TestBenchStore::initTestCase()
{
    if (python().isEmpty())
        QSKIP("no python3 to run the generator");
    QVERIFY(qEnvironmentVariableIsSet("TALVORO_SOURCE_DIR"));
    // Seed 7, the same seed as the first two runs in sameSeedSameStore.
    m_account = generate(m_dir.filePath("export"), 7);
    QVERIFY(!m_account.isEmpty());
}

void TestBenchStore::opensInTheViewer()
{
    UiTestEnvironment env;
    WriteBytes(env.settingsPath(), "[Global]\nShowHelp=1\n");
    MainWindow form;
    // The globals point at these stack objects and are reset to nullptr at the end of the test.
    g_mainWindow = &form;
    BusyWindow busy(&form);
    g_busyWindow = &busy;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    child<QLineEdit>(form, "cxButtonEdit1")->setText(m_dir.filePath("export"));
    // Fills the account combo from the folder typed above; the single generated account must be
    // its only entry, named as the last component of m_account.
    child<QComboBox>(form, "ComboBox3")->addItems(ListAccountFolders(child<QLineEdit>(form, "cxButtonEdit1")->text()));
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->count(), 1);
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentText(), QFileInfo(m_account).fileName());
    child<QPushButton>(form, "BitBtn5")->click();
    // env.boxes collects any message boxes shown; empty means opening the store raised none.
    QVERIFY(env.boxes.boxes.isEmpty());

    // Every contact listed, newest conversation first, the ones without a
    // conversation last.
    QCOMPARE(form.contactModel()->rowCount(), 30);
    const int timeField = form.contactQuery()->fieldIndex("Last0ChatT");
    const int userField = form.contactQuery()->fieldIndex("UsrName");
    // withTime counts rows that have a time; bigRow stays -1 until the big contact's row is seen.
    int withTime = 0, bigRow = -1;
    for (int r = 0; r < 30; ++r) {
        if (!form.contactQuery()->isNull(r, timeField)) {
            ++withTime;
            // Fails as soon as a timed row follows an untimed one, so timed rows must form a
            // prefix: rows 0 and 1 timed, row 2 null, row 3 timed gives withTime 3 against r + 1 =
            // 4.
            QCOMPARE(withTime, r + 1);
            // The r > 0 guard skips row 0, so row -1 is never read; times may repeat but never
            // rise.
            if (r > 0)
                QVERIFY(form.contactQuery()->toInt64(r, timeField) <= form.contactQuery()->toInt64(r - 1, timeField));
        }
        if (form.contactQuery()->text(r, userField) == BigUser)
            bigRow = r;
    }
    // At least half of the 30 contacts must have a conversation; the count is printed on failure.
    QVERIFY2(withTime >= 15, qPrintable(QString::number(withTime)));
    QVERIFY(bigRow >= 0);
    // The first contact's conversation is loaded with the list.
    QVERIFY(child<QLabel>(form, "Label1")->text().startsWith("共查询 "));

    // The large conversation, clicked in the list.
    child<QTableView>(form, "cxGridDBTableView2")->scrollTo(form.contactModel()->index(bigRow, 0));
    // scrollTo above makes the row visible, so its visualRect centre lies inside the viewport for
    // this real click.
    QTest::mouseClick(child<QTableView>(form, "cxGridDBTableView2")->viewport(), Qt::LeftButton, {},
                      child<QTableView>(form, "cxGridDBTableView2")->visualRect(form.contactModel()->index(bigRow, 0)).center());
    // The clicked row became the contact query's current record.
    QCOMPARE(form.contactQuery()->textByName("UsrName"), QString(BigUser));
    QCOMPARE(child<QLabel>(form, "Label1")->text(), CountText(1000));
    QCOMPARE(form.messageModel()->rowCount(), 1000);
    // Readable labels for the generated types, and a search that finds texts.
    QStringList types;
    // Column 0 of each of the 1000 messages is collected as its type label.
    for (int r = 0; r < 1000; ++r)
        types << form.messageModel()->index(r, 0).data().toString();
    QVERIFY(types.contains("文字"));
    QVERIFY(types.contains("图片"));
    QVERIFY(types.contains("语音"));
    child<QLineEdit>(form, "Edit1")->setText("你好");
    child<QPushButton>(form, "BitBtn6")->click();
    // The search must narrow the grid: some messages, but not all of them.
    QVERIFY(form.messageModel()->rowCount() > 0);
    QVERIFY(form.messageModel()->rowCount() < 1000);
    QVERIFY(env.boxes.boxes.isEmpty());
    g_busyWindow = nullptr;
    g_mainWindow = nullptr;
}

void TestBenchStore::sameSeedSameStore()
{
    // Three stores in one fresh folder: a and b share seed 7, c uses seed 8.
    QTemporaryDir again;
    const QString same1 = generate(again.filePath("a"), 7);
    const QString same2 = generate(again.filePath("b"), 7);
    const QString other = generate(again.filePath("c"), 8);
    QVERIFY(!same1.isEmpty() && !same2.isEmpty() && !other.isEmpty());
    // Compares DumpStore output for each account's DB/MM.sqlite rather than raw file bytes.
    const auto dump = [](const QString &account) { return DumpStore(account + QStringLiteral("/DB/MM.sqlite")); };
    QCOMPARE(dump(same2), dump(same1));
    // A different seed must give a different dump, so the equality above cannot come from a dump
    // that ignores content.
    QVERIFY(dump(other) != dump(same1));
}

QTEST_MAIN(TestBenchStore)
#include "tst_benchstore.moc"
