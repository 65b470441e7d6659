#pragma once

// A main window on an export folder of its own, for tests that drive the real
// MainWindow (and its busy window) through its widgets. Header-only: it needs the
// window layer, which core tests never link.

#include "core/documentsfolder.h"
#include "support/widgetlookup.h"
#include "support/exportfixture.h"
#include "support/uidoubles.h"
#include "ui/mainwindow.h"
#include "ui/busywindow.h"

#include <QComboBox>
#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

class FormHarness
{
public:
    FormHarness()
    {
        // No help window at start: it would be modal.
        WriteBytes(env.settingsPath(), "[Global]\nShowHelp=1\n");
        account = folder.addAccount();
        store = std::make_unique<FixtureStore>(ExportFolderFixture::storePath(account));
    }
    ~FormHarness() { closeForm(); }

    // Closes the window, as quitting would. The busy window is the main
    // window's child: it goes first, or the main window would delete it
    // under the harness's hands.
    void closeForm()
    {
        g_busyWindow = nullptr;
        g_mainWindow = nullptr;
        busy.reset();
        form.reset();
    }

    // A new main window (the one before is closed first).
    MainWindow &makeForm()
    {
        closeForm();
        form = std::make_unique<MainWindow>();
        g_mainWindow = form.get();
        busy = std::make_unique<BusyWindow>(form.get());
        g_busyWindow = busy.get();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("main window not exposed");
        return *form;
    }

    // Points the window at the export folder and selects the account (as the
    // folder chooser would).
    void chooseFolder()
    {
        child<QLineEdit>(*form, "cxButtonEdit1")->setText(folder.root());
        child<QComboBox>(*form, "ComboBox3")->clear();
        child<QComboBox>(*form, "ComboBox3")->addItems(ListAccountFolders(folder.root()));
        child<QComboBox>(*form, "ComboBox3")->setCurrentIndex(child<QComboBox>(*form, "ComboBox3")->count() ? 0 : -1);
    }

    // Closes the fixture's own connection and presses "读取该用户记录".
    void read()
    {
        store->close();
        chooseFolder();
        child<QPushButton>(*form, "BitBtn5")->click();
    }

    QString storePath() const { return ExportFolderFixture::storePath(account); }

    UiTestEnvironment env;
    ExportFolderFixture folder;
    QString account;
    std::unique_ptr<FixtureStore> store;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<BusyWindow> busy;
};

// Watches the busy window: how often it was shown, and what the main window
// and the busy window looked like at that moment.
class BusyWatcher : public QObject
{
public:
    explicit BusyWatcher(BusyWindow *busy, QWidget *main) : m_main(main) { busy->installEventFilter(this); }
    int shows = 0;
    bool mainEnabledAtShow = false;
    bool modalAtShow = false;   // the busy window blocks its owner's input
    QString text;
    int left = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *busy = static_cast<BusyWindow *>(watched);
            ++shows;
            mainEnabledAtShow = m_main->isEnabled();
            modalAtShow = busy->windowModality() == Qt::WindowModal && busy->parentWidget() == m_main;
            text = child<QLabel>(*busy, "cxLabel1")->text();
            left = child<QLabel>(*busy, "cxLabel1")->x();
        }
        return false;
    }

private:
    QWidget *m_main;
};
