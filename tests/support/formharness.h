#pragma once

// A main window on an export folder of its own, for tests that drive the real
// TForm1 (and its busy window) through its widgets. Header-only: it needs the
// window layer, which core tests never link.

#include "core/exportfolder.h"
#include "support/exportfixture.h"
#include "support/uidoubles.h"
#include "ui/tform1.h"
#include "ui/tform7.h"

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
    ~FormHarness()
    {
        Form7 = nullptr;
        Form1 = nullptr;
        busy.reset();
        form.reset();
    }

    TForm1 &makeForm()
    {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        busy = std::make_unique<TForm7>(form.get());
        Form7 = busy.get();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("main window not exposed");
        return *form;
    }

    // Points the window at the export folder and selects the account (as the
    // folder chooser would).
    void chooseFolder()
    {
        form->cxButtonEdit1->setText(folder.root());
        form->ComboBox3->clear();
        form->ComboBox3->addItems(ListAccountFolders(folder.root()));
        form->ComboBox3->setCurrentIndex(form->ComboBox3->count() ? 0 : -1);
    }

    // Closes the fixture's own connection and presses "读取该用户记录".
    void read()
    {
        store->close();
        chooseFolder();
        form->BitBtn5->click();
    }

    QString storePath() const { return ExportFolderFixture::storePath(account); }

    UiTestEnvironment env;
    ExportFolderFixture folder;
    QString account;
    std::unique_ptr<FixtureStore> store;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm7> busy;
};

// Watches the busy window: how often it was shown, and what the main window
// and the busy window looked like at that moment.
class BusyWatcher : public QObject
{
public:
    explicit BusyWatcher(TForm7 *busy, QWidget *main) : m_main(main) { busy->installEventFilter(this); }
    int shows = 0;
    bool mainEnabledAtShow = true;
    QString text;
    int left = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *busy = static_cast<TForm7 *>(watched);
            ++shows;
            mainEnabledAtShow = m_main->isEnabled();
            text = busy->cxLabel1->text();
            left = busy->cxLabel1->x();
        }
        return false;
    }

private:
    QWidget *m_main;
};
