/*
 * Builds the help window: a drawn picture with a clickable iTools link placed in it, and a check
 * box stored as "Global"/"ShowHelp". FormShow reads the setting when the program shows the window,
 * and FormClose writes it back. done makes sure the write happens once and the window closes even
 * if the write throws, then reports the error. The global Form4 allows only one window at a time.
 */
#include "ui/tform4.h"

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

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("帮助"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));
    setFixedSize(756, 389);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, HelpPictureWidth, HelpPictureHeight);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, HelpPictureHeight, 756, 41);

    CheckBox1 = new QCheckBox(QStringLiteral("下次不再显示"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(12, 11, 101, 20);
    // This is only the starting state; FormShow replaces it with the stored value, which defaults
    // to true.
    CheckBox1->setChecked(true);
    CheckBox1->setFocusPolicy(Qt::ClickFocus);

    cxButton1 = new QPushButton(Artwork::CloseButtonGlyph(), QStringLiteral("关闭"), Panel1);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setGeometry(672, 9, 75, 25);
    cxButton1->setIconSize(QSize(18, 18));

    // The link sits in the gap the picture leaves after "将手机连接".
    cxLabel1 = new ClickableLabel(QStringLiteral("iTools"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    QFont linkFont = TahomaFont(11);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    cxLabel1->setFont(linkFont);
    cxLabel1->setStyleSheet(QStringLiteral("color: rgb(31, 71, 163); background: transparent;"));
    cxLabel1->setCursor(Qt::PointingHandCursor);
    cxLabel1->setToolTip(QStringLiteral("点击下载iTools"));
    cxLabel1->move(116, 101);
    cxLabel1->adjustSize();
    cxLabel1->raise();

    HelpLinkSpot spot;
    // The picture is drawn around the label's final size and place, so the label must be moved and
    // sized first.
    spot.rect = cxLabel1->geometry();
    const QFontMetrics fm(linkFont);
    // Assumes the text is centred vertically in the label. For example, with a label height of 20,
    // a font height of 14 and an ascent of 11, the baseline is top + 3 + 11.
    spot.baseline = spot.rect.top() + (spot.rect.height() - fm.height()) / 2 + fm.ascent();
    Image1->setPixmap(QPixmap::fromImage(DrawHelpPicture(spot)));

    connect(cxButton1, &QPushButton::clicked, this, &TForm4::cxButton1Click);
    connect(cxLabel1, &ClickableLabel::clicked, this, &TForm4::cxLabel1Click);
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
}

void TForm4::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore. Only the
    // program's own show re-reads the setting, so a tick the user has not yet saved is not reset.
    if (!event->spontaneous())
        RunHandler(this, [this] { FormShow(); });
}

void TForm4::FormShow()
{
    CheckBox1->setChecked(SettingsFile->ReadBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), true));
}

void TForm4::FormClose()
{
    // The window goes whatever the write does.
    const auto clear = qScopeGuard([this] {
        if (Form4 == this)
            Form4 = nullptr;
    });
    SettingsFile->WriteBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), CheckBox1->isChecked());
}

void TForm4::done(int result)
{
    // A settings file the user may not write must not keep the window open:
    // it closes first, then the error is told once.
    QString error;
    // m_closed limits the write and its error to one time even if done is reached again.
    if (!m_closed) {
        m_closed = true;
        try {
            FormClose();
        } catch (const AppError &e) {
            error = e.text();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    // The dialog is closed before the error box appears, and the box goes over the parent window.
    QDialog::done(result);
    if (!error.isEmpty())
        ShowApplicationError(parentWidget(), error);
}

void TForm4::cxButton1Click()
{
    close();
}

void TForm4::cxLabel1Click()
{
    // Opens the fixed download address, not the label's text.
    OpenWebPage(AboutLinks::IToolsDownload());
}

void OpenHelpWindow(QWidget *mainWindow)
{
    if (Form4) {
        Form4->raise();
        Form4->activateWindow();
        return;
    }
    Form4 = new TForm4(mainWindow);
    Form4->exec();
}
