#pragma once

#include <QDialog>

class ClickableLabel;
class QCheckBox;
class QLabel;
class QPushButton;
class QShowEvent;

// The help window: one picture explaining how to copy WeChat's Documents folder
// from the phone and open it here, and the box that keeps it from opening at start.
class HelpWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *owner = nullptr);
    ~HelpWindow() override;

    void restoreShowAtStart();
    // Stores the box's state in "Global"/"ShowHelp"; throws AppError when the
    // settings file cannot be written.
    void storeShowAtStart();

public slots:
    void closeWindow();
    void openToolLink();
    // Every way of closing (the button, the close box, Esc) ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_picture = nullptr;
    QWidget *m_buttonStrip = nullptr;
    QCheckBox *m_skipAtStartBox = nullptr;
    QPushButton *m_closeButton = nullptr;
    ClickableLabel *m_toolLink = nullptr;
    bool m_closed = false;
};

// The help window while it exists.
extern HelpWindow *g_helpWindow;

// Brings the help window to the front, or creates it over the main window and
// shows it modally; returns when it has closed.
void OpenHelpWindow(QWidget *mainWindow);
