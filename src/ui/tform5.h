#pragma once

#include <QDialog>

class ClickableLabel;
class QPlainTextEdit;

// The about window: where to get support, and a link to the maker's site.
class TForm5 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *owner = nullptr);
    ~TForm5() override;

    void FormClose();

    QPlainTextEdit *Memo1 = nullptr;
    ClickableLabel *cxLabel1 = nullptr;

public slots:
    void cxLabel1Click();
    // Every way of closing (the close box, Esc) ends here.
    void done(int result) override;
};

// The about window while it exists.
extern TForm5 *Form5;

// Brings the about window to the front, or creates it over the main window and
// shows it modally; returns when it has closed.
void OpenAboutWindow(QWidget *mainWindow);
