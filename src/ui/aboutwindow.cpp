/*
 * Builds and tracks the single about dialog. OpenAboutWindow raises the one in g_aboutWindow, or
 * creates one and runs it modally. Closing clears the pointer through done, and the destructor
 * clears it too. The dialog then deletes itself.
 */
#include "ui/aboutwindow.h"

#include "ui/aboutlinks.h"
#include "ui/clickablelabel.h"
#include "ui/helppicture.h"
#include "ui/seams.h"
#include "ui/uifonts.h"

#include <QPlainTextEdit>

AboutWindow *g_aboutWindow = nullptr;

AboutWindow::AboutWindow(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(tr("关于"));
    // Deleted once closed, so nothing else must keep this pointer after exec returns.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));
    setFixedSize(358, 136);

    m_supportText = new QPlainTextEdit(this);
    m_supportText->setObjectName(QStringLiteral("Memo1"));
    m_supportText->setGeometry(15, 27, 328, 78);
    m_supportText->setReadOnly(true);
    m_supportText->setPlainText(QStringList{
        tr("如在使用中出现问题可以发邮件至 ") + AboutLinks::SupportEmail() + QLatin1Char(' '),
        tr("该邮箱即时收取，视问题轻重缓急回复您，请稍安勿躁。"),
        tr("有些问题请先查阅："),
        AboutLinks::ForumPage(),
    }.join(QLatin1Char('\n')));

    m_siteLink = new ClickableLabel(AboutLinks::MakerSite(), this);
    m_siteLink->setObjectName(QStringLiteral("cxLabel1"));
    QFont linkFont = TahomaFont(11);
    linkFont.setUnderline(true);
    m_siteLink->setFont(linkFont);
    m_siteLink->setStyleSheet(QStringLiteral("color: rgb(31, 71, 163); background: transparent;"));
    m_siteLink->setCursor(Qt::PointingHandCursor);
    m_siteLink->move(120, 108);
    m_siteLink->adjustSize();

    connect(m_siteLink, &ClickableLabel::clicked, this, &AboutWindow::openSiteLink);
}

AboutWindow::~AboutWindow()
{
    // Only a window that still holds the global clears it, so deleting an older one leaves a newer
    // one tracked.
    if (g_aboutWindow == this)
        g_aboutWindow = nullptr;
}

void AboutWindow::forgetWindow()
{
    if (g_aboutWindow == this)
        g_aboutWindow = nullptr;
}

void AboutWindow::done(int result)
{
    // Cleared on every close, so the next OpenAboutWindow creates a fresh window.
    forgetWindow();
    QDialog::done(result);
}

void AboutWindow::openSiteLink()
{
    // Opens the label's own text, so the address shown and the one opened are always the same.
    OpenWebPage(m_siteLink->text());
}

void OpenAboutWindow(QWidget *mainWindow)
{
    // A second request never makes a second window; it only brings the existing one forward.
    if (g_aboutWindow) {
        g_aboutWindow->raise();
        g_aboutWindow->activateWindow();
        return;
    }
    g_aboutWindow = new AboutWindow(mainWindow);
    g_aboutWindow->exec();
}
