/*
 * Builds the about window: a read-only text with the support address and forum page, and a link
 * label that opens its own text in the browser. The global Form5 allows only one window at a time;
 * done and the destructor both clear it.
 */
#include "ui/tform5.h"

#include "ui/aboutlinks.h"
#include "ui/clickablelabel.h"
#include "ui/helppicture.h"
#include "ui/seams.h"
#include "ui/uifonts.h"

#include <QPlainTextEdit>

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("关于"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));
    setFixedSize(358, 136);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(15, 27, 328, 78);
    Memo1->setReadOnly(true);
    // The four lines are joined with '\n'. The first ends with a space after the address.
    Memo1->setPlainText(QStringList{
        QStringLiteral("如在使用中出现问题可以发邮件至 ") + AboutLinks::SupportEmail() + QLatin1Char(' '),
        QStringLiteral("该邮箱即时收取，视问题轻重缓急回复您，请稍安勿躁。"),
        QStringLiteral("有些问题请先查阅："),
        AboutLinks::ForumPage(),
    }.join(QLatin1Char('\n')));

    cxLabel1 = new ClickableLabel(AboutLinks::MakerSite(), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    QFont linkFont = TahomaFont(11);
    linkFont.setUnderline(true);
    cxLabel1->setFont(linkFont);
    cxLabel1->setStyleSheet(QStringLiteral("color: rgb(31, 71, 163); background: transparent;"));
    cxLabel1->setCursor(Qt::PointingHandCursor);
    cxLabel1->move(120, 108);
    cxLabel1->adjustSize();

    connect(cxLabel1, &ClickableLabel::clicked, this, &TForm5::cxLabel1Click);
}

TForm5::~TForm5()
{
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::FormClose()
{
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TForm5::cxLabel1Click()
{
    // The label's text is the address opened, so changing the label changes where the link goes.
    OpenWebPage(cxLabel1->text());
}

void OpenAboutWindow(QWidget *mainWindow)
{
    if (Form5) {
        Form5->raise();
        Form5->activateWindow();
        return;
    }
    Form5 = new TForm5(mainWindow);
    Form5->exec();
}
