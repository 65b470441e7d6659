/*
 * Builds the read-only text window and opens it modally, allowing only one at a time. The global
 * Form2 points to the window from creation until it closes: done clears it on every close, and the
 * destructor clears it too. Because of WA_DeleteOnClose the window deletes itself after closing,
 * so nothing else owns it.
 */
#include "ui/tform2.h"

#include "ui/uifonts.h"

#include <QPlainTextEdit>

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("文字窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));
    setFixedSize(394, 181);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 378, 165);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont = YaHeiFont(14);
    Memo1->setFont(memoFont);
}

TForm2::~TForm2()
{
    // Clears the pointer even when the window is destroyed without passing through done.
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::FormClose()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void OpenTextWindow(QWidget *mainWindow, const QString &text)
{
    // An open window is only raised; the new text is dropped and the old text stays.
    if (Form2) {
        Form2->raise();
        Form2->activateWindow();
        return;
    }
    Form2 = new TForm2(mainWindow);
    Form2->Memo1->setPlainText(text);
    Form2->exec();
}
