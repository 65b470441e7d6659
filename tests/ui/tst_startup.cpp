/*
 * Checks what MainWindow does at start-up, using only the settings file. Each test builds a
 * UiTestEnvironment before the window. Where a row needs settings, it writes a [Global] section,
 * and for restore a [Dirver] section, to env.settingsPath() before the window is constructed.
 * ShowHelp decides whether the 500 ms Timer1 is running once the window shows. Remember and Path
 * decide the checkbox, the folder edit and the account combo. With no settings file, the window
 * shows its defaults and creates none.
 */
#include "core/documentsfolder.h"
#include "support/widgetlookup.h"
#include "support/exportfixture.h"
#include "support/uidoubles.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void firstStart();
    void helpTimerFollowsShowHelp_data();
    void helpTimerFollowsShowHelp();
    void restore_data();
    void restore();
};

void TestStartup::firstStart()
{
    UiTestEnvironment env;
    MainWindow form;
    QCOMPARE(form.windowTitle(), QString("iosTalvoro 121107"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(child<QTimer>(form, "Timer1")->isActive());
    QCOMPARE(child<QTimer>(form, "Timer1")->interval(), 500);
    QVERIFY(child<QCheckBox>(form, "CheckBox2")->isChecked());
    QVERIFY(child<QLineEdit>(form, "cxButtonEdit1")->text().isEmpty());
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->count(), 0);
    // Start-up alone writes nothing.
    QVERIFY(!QFile::exists(env.settingsPath()));
    form.close();
}

void TestStartup::helpTimerFollowsShowHelp_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("armed");
    QTest::newRow("1 suppresses") << QByteArray("1") << false;
    QTest::newRow("0 shows") << QByteArray("0") << true;
    // A value that is neither a number nor 0x-prefixed reads as false, so the timer runs as it
    // does with 0; the 0x rows show that hex values are read as numbers.
    QTest::newRow("word reads as false") << QByteArray("never") << true;
    QTest::newRow("0x1 suppresses") << QByteArray("0x1") << false;
    QTest::newRow("0x0 shows") << QByteArray("0x0") << true;
}

void TestStartup::helpTimerFollowsShowHelp()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, armed);
    UiTestEnvironment env;
    WriteBytes(env.settingsPath(), "[Global]\nShowHelp=" + value + "\n");
    MainWindow form;
    form.show();
    QCOMPARE(child<QTimer>(form, "Timer1")->isActive(), armed);
    child<QTimer>(form, "Timer1")->stop();
}

void TestStartup::restore_data()
{
    QTest::addColumn<QString>("remember");
    QTest::addColumn<int>("pathKind");   // 0 = folder with accounts, 1 = deleted, 2 = no accounts
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<int>("accounts");
    // Remember=0 leaves the folder unrestored even though it holds an account. A deleted path
    // keeps the box checked but is dropped. A folder without accounts is restored, with an empty
    // combo.
    QTest::newRow("remembered folder") << "1" << 0 << true << true << 1;
    QTest::newRow("remember off") << "0" << 0 << false << false << 0;
    QTest::newRow("deleted folder") << "1" << 1 << true << false << 0;
    QTest::newRow("folder without accounts") << "1" << 2 << true << true << 0;
}

void TestStartup::restore()
{
    QFETCH(QString, remember);
    QFETCH(int, pathKind);
    QFETCH(bool, checked);
    QFETCH(bool, restored);
    QFETCH(int, accounts);
    UiTestEnvironment env;
    ExportFolderFixture fx;
    if (pathKind == 0) {
        fx.addAccount();
        // Only this kind adds an account; its expected count of 1 means nothing that addDecoys
        // adds is listed as an account.
        fx.addDecoys();
    }
    // Kind 1 names a subfolder that was never created.
    const QString path = pathKind == 1 ? fx.root() + "/gone" : fx.root();
    // ShowHelp=1 keeps Timer1 from starting in these rows, as the "1 suppresses" row checks.
    WriteBytes(env.settingsPath(),
               QString("[Global]\nShowHelp=1\nRemember=%1\n[Dirver]\nPath=%2\n").arg(remember, path).toUtf8());
    MainWindow form;
    form.show();
    QCOMPARE(child<QCheckBox>(form, "CheckBox2")->isChecked(), checked);
    QCOMPARE(child<QLineEdit>(form, "cxButtonEdit1")->text(), restored ? path : QString());
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->count(), accounts);
    // When accounts are listed, the first one is selected; an empty combo reports -1.
    QCOMPARE(child<QComboBox>(form, "ComboBox3")->currentIndex(), accounts ? 0 : -1);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
