/*
 * Shows one message's text in a fixed-size read-only dialog, with at most one at a time through
 * g_textWindow. OpenTextWindow raises the existing dialog, or creates one and runs it modally. The
 * pointer is cleared both in done and in the destructor, whichever comes first, so it does not
 * point at a closed dialog.
 */
#include "ui/textwindow.h"

#include "ui/uifonts.h"

#include <QPlainTextEdit>

TextWindow *g_textWindow = nullptr;

TextWindow::TextWindow(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("文字窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));
    setFixedSize(394, 181);

    m_textBox = new QPlainTextEdit(this);
    m_textBox->setObjectName(QStringLiteral("Memo1"));
    m_textBox->setGeometry(8, 8, 378, 165);
    m_textBox->setReadOnly(true);
    m_textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont = YaHeiFont(14);
    m_textBox->setFont(memoFont);
}

TextWindow::~TextWindow()
{
    if (g_textWindow == this)
        g_textWindow = nullptr;
}

void TextWindow::forgetWindow()
{
    if (g_textWindow == this)
        g_textWindow = nullptr;
}

void TextWindow::setText(const QString &text)
{
    m_textBox->setPlainText(text);
}

void TextWindow::done(int result)
{
    forgetWindow();
    QDialog::done(result);
}

void OpenTextWindow(QWidget *mainWindow, const QString &text)
{
    // The existing dialog keeps its own text; the text passed in is not shown.
    if (g_textWindow) {
        g_textWindow->raise();
        g_textWindow->activateWindow();
        return;
    }
    g_textWindow = new TextWindow(mainWindow);
    g_textWindow->setText(text);
    // exec blocks until the dialog closes.
    g_textWindow->exec();
}
