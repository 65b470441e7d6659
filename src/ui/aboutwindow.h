#pragma once

#include <QDialog>

class ClickableLabel;
class QPlainTextEdit;

// The about window: where to get support, and a link to the maker's site.
class AboutWindow : public QDialog
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *owner = nullptr);
    ~AboutWindow() override;

    void forgetWindow();

public slots:
    void openSiteLink();
    // Every way of closing (the close box, Esc) ends here.
    void done(int result) override;

private:
    QPlainTextEdit *m_supportText = nullptr;
    ClickableLabel *m_siteLink = nullptr;
};

// The about window while it exists.
extern AboutWindow *g_aboutWindow;

// Brings the about window to the front, or creates it over the main window and
// shows it modally; returns when it has closed.
void OpenAboutWindow(QWidget *mainWindow);
