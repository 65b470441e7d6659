/*
 * Builds a fixed-size help dialog whose picture is drawn around the exact place the iTools link
 * label ends up, so the picture's text and the link line up. A global pointer tracks the one open
 * window: OpenHelpWindow brings it forward instead of opening a second, and the pointer is cleared
 * once the box's state is stored or the window is destroyed. Each show the program asks for
 * reloads the box from the settings. The first close stores it, and a failed write is reported
 * only after the dialog has gone.
 */
#include "ui/helpwindow.h"

#include "core/apperror.h"
#include "core/settingsfile.h"
#include "ui/aboutlinks.h"
#include "ui/artwork.h"
#include "ui/clickablelabel.h"
#include "ui/handlerguard.h"
#include "ui/helppicture.h"
#include "ui/seams.h"
#include "ui/uifonts.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

// Non-null only while a help window exists; set by OpenHelpWindow.
HelpWindow *g_helpWindow = nullptr;

HelpWindow::HelpWindow(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("帮助"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));
    // The picture's 348 pixels plus the 41-pixel button strip give the height of 389.
    setFixedSize(756, 389);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setGeometry(0, 0, HelpPictureWidth, HelpPictureHeight);

    m_buttonStrip = new QWidget(this);
    m_buttonStrip->setObjectName(QStringLiteral("Panel1"));
    m_buttonStrip->setGeometry(0, HelpPictureHeight, 756, 41);

    m_skipAtStartBox = new QCheckBox(tr("下次不再显示"), m_buttonStrip);
    m_skipAtStartBox->setObjectName(QStringLiteral("CheckBox1"));
    // Wider where the language's text needs it: nothing stands to its right
    // but the close button.
    m_skipAtStartBox->setGeometry(12, 11, qMax(101, m_skipAtStartBox->sizeHint().width()), 20);
    // Checked until showEvent replaces it with the stored setting.
    m_skipAtStartBox->setChecked(true);
    m_skipAtStartBox->setFocusPolicy(Qt::ClickFocus);

    m_closeButton = new QPushButton(Artwork::CloseButtonGlyph(), tr("关闭"), m_buttonStrip);
    m_closeButton->setObjectName(QStringLiteral("cxButton1"));
    m_closeButton->setGeometry(672, 9, 75, 25);
    m_closeButton->setIconSize(QSize(18, 18));

    // The link sits in the gap the picture leaves after "将手机连接".
    m_toolLink = new ClickableLabel(QStringLiteral("iTools"), this);
    m_toolLink->setObjectName(QStringLiteral("cxLabel1"));
    QFont linkFont = TahomaFont(11);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    m_toolLink->setFont(linkFont);
    // Addressed to the label alone: a rule without selector would also reach
    // the label's tooltip and paint its text dark blue on black.
    m_toolLink->setStyleSheet(QStringLiteral("#cxLabel1 { color: rgb(31, 71, 163); background: transparent; }"));
    m_toolLink->setCursor(Qt::PointingHandCursor);
    m_toolLink->setToolTip(tr("点击下载iTools"));
    m_toolLink->move(116, 101);
    m_toolLink->adjustSize();
    m_toolLink->raise();

    HelpLinkSpot spot;
    spot.rect = m_toolLink->geometry();
    const QFontMetrics fm(linkFont);
    // This is the baseline of the label's text centred vertically. For a label 15 pixels high at
    // top 101, in a font 13 high with ascent 11, it is 101 + (15 - 13) / 2 + 11 = 113.
    spot.baseline = spot.rect.top() + (spot.rect.height() - fm.height()) / 2 + fm.ascent();
    // Drawn at the window's device pixel ratio, so the pixmap stays sharp on scaled screens.
    m_picture->setPixmap(QPixmap::fromImage(DrawHelpPicture(spot, devicePixelRatioF())));

    connect(m_closeButton, &QPushButton::clicked, this, &HelpWindow::closeWindow);
    connect(m_toolLink, &ClickableLabel::clicked, this, &HelpWindow::openToolLink);
}

HelpWindow::~HelpWindow()
{
    if (g_helpWindow == this)
        g_helpWindow = nullptr;
}

void HelpWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for reload the box, not those the window system sends.
    if (!event->spontaneous())
        RunHandler(this, [this] { restoreShowAtStart(); });
}

void HelpWindow::restoreShowAtStart()
{
    m_skipAtStartBox->setChecked(SettingsFile->read(Settings::HelpSuppressBox));
}

void HelpWindow::storeShowAtStart()
{
    // The window goes whatever the write does.
    const auto clear = qScopeGuard([this] {
        if (g_helpWindow == this)
            g_helpWindow = nullptr;
    });
    SettingsFile->write(Settings::HelpSuppressBox, m_skipAtStartBox->isChecked());
}

void HelpWindow::done(int result)
{
    // A settings file the user may not write must not keep the window open:
    // it closes first, then the error is told once.
    QString error;
    // m_closed lets only the first call store the box, even if done runs again.
    if (!m_closed) {
        m_closed = true;
        try {
            storeShowAtStart();
        } catch (const AppError &e) {
            error = e.text();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    QDialog::done(result);
    if (!error.isEmpty())
        ShowApplicationError(parentWidget(), error);
}

void HelpWindow::closeWindow()
{
    close();
}

void HelpWindow::openToolLink()
{
    OpenWebPage(AboutLinks::IToolsDownload());
}

void OpenHelpWindow(QWidget *mainWindow)
{
    // An open window is brought forward and the call returns at once, without waiting for it to
    // close.
    if (g_helpWindow) {
        g_helpWindow->raise();
        g_helpWindow->activateWindow();
        return;
    }
    g_helpWindow = new HelpWindow(mainWindow);
    g_helpWindow->exec();
}
