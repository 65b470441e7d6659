#pragma once

#include <QDialog>

class QPlainTextEdit;

// The text window: the whole text of one message, read-only.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *owner = nullptr);
    ~TForm2() override;

    void FormClose();

    QPlainTextEdit *Memo1 = nullptr;

public slots:
    // Every way of closing (the close box, Esc) ends here.
    void done(int result) override;
};

// The text window while it exists.
extern TForm2 *Form2;

// Brings the text window to the front (its text stays), or creates it over the
// main window showing text and shows it modally; returns when it has closed.
void OpenTextWindow(QWidget *mainWindow, const QString &text);
