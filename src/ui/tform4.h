#pragma once

#include <QDialog>

class ClickableLabel;
class QCheckBox;
class QLabel;
class QPushButton;
class QShowEvent;

// The help window: one picture explaining how to copy WeChat's Documents folder
// from the phone and open it here, and the box that keeps it from opening at start.
class TForm4 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm4(QWidget *owner = nullptr);
    ~TForm4() override;

    void FormShow();
    // Stores the box's state in "Global"/"ShowHelp"; throws AppError when the
    // settings file cannot be written.
    void FormClose();

    QLabel *Image1 = nullptr;
    QWidget *Panel1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *cxButton1 = nullptr;
    ClickableLabel *cxLabel1 = nullptr;

public slots:
    void cxButton1Click();
    void cxLabel1Click();
    // Every way of closing (the button, the close box, Esc) ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_closed = false;
};

// The help window while it exists.
extern TForm4 *Form4;

// Brings the help window to the front, or creates it over the main window and
// shows it modally; returns when it has closed.
void OpenHelpWindow(QWidget *mainWindow);
