#pragma once

#include <QDialog>

class QPlainTextEdit;

// The text window: the whole text of one message, read-only.
class TextWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TextWindow(QWidget *owner = nullptr);
    ~TextWindow() override;

    void forgetWindow();
    void setText(const QString &text);

public slots:
    // Every way of closing (the close box, Esc) ends here.
    void done(int result) override;

private:
    QPlainTextEdit *m_textBox = nullptr;
};

// The text window while it exists.
extern TextWindow *g_textWindow;

// Brings the text window to the front (its text stays), or creates it over the
// main window showing text and shows it modally; returns when it has closed.
void OpenTextWindow(QWidget *mainWindow, const QString &text);
