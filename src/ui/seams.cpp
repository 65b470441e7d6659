/*
 * Provides the real implementations behind the seam interfaces: modal message boxes, Qt file
 * dialogs, the desktop URL opener and the password dialog. Each lives in a file-level object and
 * is reached through a global pointer that the accessors return. The Set functions point it at a
 * caller's double, and nullptr points it back at the real object. MakeMessageBox builds a
 * QMessageBox, or a scrolling dialog when the wrapped text would not fit the screen. The Show
 * wrappers and OpenWebPage call only through the accessors, so an installed double sees every call
 * they make.
 */
#include "ui/seams.h"

#include "ui/passworddialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QMessageBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

class RealMessageBoxes : public MessageBoxSeam
{
public:
    // Runs the box made by MakeMessageBox modally; the unique_ptr deletes it when exec returns,
    // whichever of the two box kinds was built.
    void show(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon) override
    {
        const std::unique_ptr<QDialog> box = MakeMessageBox(parent, text, caption, icon);
        box->exec();
    }
};

QMessageBox::Icon messageBoxIcon(BoxIcon icon)
{
    // Information covers every icon other than Warning and Error.
    return icon == BoxIcon::Warning ? QMessageBox::Warning
           : icon == BoxIcon::Error ? QMessageBox::Critical
                                    : QMessageBox::Information;
}

// The screen area a box may take: that of the parent's screen, or the primary one.
QRect availableArea(QWidget *parent)
{
    // A parent without a screen, or no parent at all, uses the primary screen; with no screen at
    // all a fixed 800 by 600 area is used.
    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// Turns "Name (*.x)|*.x|Other (*.y)|*.y" into Qt's list of name filters.
QStringList qtFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Keeps the entries at even positions, the names Qt shows, and drops the patterns after them
    // because each name already holds its pattern. For "A (*.a)|*.a|B (*.b)|*.b" there are 4 parts
    // and parts 0 and 2 are kept; a last name with no pattern after it is left out, since i + 1
    // must stay below the count.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out;
}

class RealFileDialogs : public FileDialogSeam
{
public:
    QString existingDirectory(QWidget *parent, const QString &title, const QString &startDir) override
    {
        return QFileDialog::getExistingDirectory(parent, title, startDir);
    }

    // Maps the request onto a Qt save dialog and, when it is accepted, writes the chosen file and
    // filter back into the same request.
    bool saveFile(QWidget *parent, SaveFileRequest &request) override
    {
        QFileDialog dialog(parent, request.title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        const QStringList filters = qtFilters(request.filter);
        dialog.setNameFilters(filters);
        // filterIndex is 1-based, so 2 selects filters[1]; a value outside 1 to the count leaves
        // Qt's own choice of filter.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
        QString ext = request.defaultExt;
        // Qt wants the suffix without its dot, so ".xls" becomes "xls".
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
        // The option is the inverse of the request's flag: overwritePrompt true leaves Qt's
        // overwrite confirmation on.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        // A preview switches to Qt's own dialog, so only requests that carry a picture give up the
        // native one.
        if (!request.preview.isNull())
            AddPicturePreview(dialog, request.preview);
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        request.fileName = dialog.selectedFiles().first();
        // indexOf gives -1 for a filter not in the list, which is 0 after adding 1 and is then
        // raised to 1.
        request.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (request.filterIndex < 1)
            request.filterIndex = 1;
        return true;
    }
};

class RealUrlOpener : public UrlOpenerSeam
{
public:
    void open(const QUrl &url) override { QDesktopServices::openUrl(url); }
};

class RealPasswords : public PasswordSeam
{
public:
    bool askPassword(QWidget *parent, const QString &text, QByteArray &password) override
    {
        PasswordDialog dialog(text, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        password = dialog.takePassword();
        return true;
    }
};

// Side of the square the preview picture is fitted into; the label around it is 8 pixels larger in
// each direction.
constexpr int kPreviewSide = 180;

} // namespace

void AddPicturePreview(QFileDialog &dialog, const QImage &picture)
{
    // Only Qt's own dialog takes a widget beside its files.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Only Qt's own dialog has a QGridLayout here; for any other layout, or with no picture,
    // nothing is added, but the native dialog stays switched off.
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid || picture.isNull())
        return;
    auto *preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("PicturePreview"));
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFixedSize(kPreviewSide + 8, kPreviewSide + 8);
    const qreal ratio = dialog.devicePixelRatioF();
    // Scaling to the side times the device pixel ratio and tagging the image with that ratio keeps
    // it sharp: at ratio 2 a 360-pixel image fills the 180-pixel box.
    QImage fitted = picture.scaled(QSize(kPreviewSide, kPreviewSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    preview->setPixmap(QPixmap::fromImage(fitted));
    // The tooltip gives the picture's own size, not the shrunk preview's.
    preview->setToolTip(QStringLiteral("%1 × %2").arg(picture.width()).arg(picture.height()));
    // Beside the list of files, to the right of the dialog's own columns.
    grid->addWidget(preview, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
}

namespace {

// These objects exist for the whole run, so the Set functions always have a real seam to fall back
// on; each pointer below starts at its real object.
RealMessageBoxes g_realBoxes;
RealFileDialogs g_realDialogs;
RealUrlOpener g_realOpener;
RealPasswords g_realPasswords;
PasswordSeam *g_passwords = &g_realPasswords;
MessageBoxSeam *g_boxes = &g_realBoxes;
FileDialogSeam *g_dialogs = &g_realDialogs;
UrlOpenerSeam *g_opener = &g_realOpener;

} // namespace

std::unique_ptr<QDialog> MakeMessageBox(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon)
{
    // Carriage returns become line feeds so that text broken with "\r" breaks where the label
    // expects "\n".
    const QString shown = QString(text).replace(u'\r', u'\n');
    auto box = std::make_unique<QMessageBox>(messageBoxIcon(icon), caption, shown, QMessageBox::Ok, parent);
    const QRect area = availableArea(parent);
    // Room for the window frame, the title bar, the margins and the button.
    const int frame = 48;
    const int chrome = 160;
    // A message box sizes itself only once shown; measure the text as its
    // label wraps it, at the narrowest width such a box gives it.
    const int textHeight = QFontMetrics(box->font())
                               .boundingRect(QRect(0, 0, 360, 1 << 24), Qt::TextWordWrap | Qt::TextWrapAnywhere, shown)
                               .height();
    // The wrapped text height plus 160 must fit the available height: on a 1040-pixel area a text
    // up to 880 pixels tall keeps the plain QMessageBox.
    if (textHeight + chrome <= area.height())
        return box;

    // A text taller than the screen (a long update notice) scrolls inside a
    // box that fits, so its OK button stays on the screen.
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(caption);
    auto *icons = new QLabel(dialog.get());
    const QStyle::StandardPixmap pixmap = icon == BoxIcon::Warning ? QStyle::SP_MessageBoxWarning
                                          : icon == BoxIcon::Error ? QStyle::SP_MessageBoxCritical
                                                                   : QStyle::SP_MessageBoxInformation;
    // Icon and size come from the style's message-box metrics, so it looks like the one a
    // QMessageBox would show.
    const int side = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog.get());
    icons->setPixmap(dialog->style()->standardIcon(pixmap, nullptr, dialog.get()).pixmap(side, side));
    icons->setAlignment(Qt::AlignTop);
    // The label has no parent until setWidget hands it to the scroll area; plain text format keeps
    // any markup in the message from being interpreted.
    auto *label = new QLabel(shown);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea(dialog.get());
    scroll->setObjectName(QStringLiteral("messageScroll"));
    scroll->setWidget(label);
    // A resizable widget with the horizontal bar off makes the label wrap to the area's width, so
    // only vertical scrolling remains.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog.get());
    // Only accepted is connected: OK ends exec with Accepted, as the one-button QMessageBox does.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addWidget(icons);
    // Stretch 1 gives the scroll area all extra width beside the icon.
    row->addWidget(scroll, 1);
    auto *column = new QVBoxLayout(dialog.get());
    column->addLayout(row, 1);
    column->addWidget(buttons);
    // Width is at most 560 and never beyond the screen width minus 48; height is the screen height
    // minus 48 and may not grow past it. On a 1920 by 1040 area the dialog is 560 by 992.
    const int width = std::min(area.width() - frame, 560);
    dialog->resize(width, area.height() - frame);
    dialog->setMaximumHeight(area.height() - frame);
    return dialog;
}

MessageBoxSeam &MessageBoxes() { return *g_boxes; }
FileDialogSeam &FileDialogs() { return *g_dialogs; }
UrlOpenerSeam &UrlOpener() { return *g_opener; }
PasswordSeam &Passwords() { return *g_passwords; }

// The seam is not owned: the raw pointer is kept until the next call, so a double must outlive
// every use in between.
void SetMessageBoxes(MessageBoxSeam *seam) { g_boxes = seam ? seam : &g_realBoxes; }
void SetFileDialogs(FileDialogSeam *seam) { g_dialogs = seam ? seam : &g_realDialogs; }
void SetUrlOpener(UrlOpenerSeam *seam) { g_opener = seam ? seam : &g_realOpener; }
void SetPasswords(PasswordSeam *seam) { g_passwords = seam ? seam : &g_realPasswords; }

void ShowWarning(QWidget *parent, const QString &text)
{
    // Captions go through translate in the MessageBox context, so a loaded translation replaces
    // them.
    MessageBoxes().show(parent, text, QCoreApplication::translate("MessageBox", "警告"), BoxIcon::Warning);
}

void ShowErrorBox(QWidget *parent, const QString &text)
{
    MessageBoxes().show(parent, text, QCoreApplication::translate("MessageBox", "错误"), BoxIcon::Error);
}

void ShowNotice(QWidget *parent, const QString &text)
{
    MessageBoxes().show(parent, text, QCoreApplication::translate("MessageBox", "提示"), BoxIcon::Information);
}

void ShowApplicationError(QWidget *parent, const QString &text)
{
    // The caption is the application's name rather than a translated word.
    MessageBoxes().show(parent, text, QApplication::applicationName(), BoxIcon::Error);
}

bool OpenWebPage(const QString &address)
{
    // Surrounding spaces are trimmed; StrictMode makes an address with characters a URL may not
    // hold invalid instead of corrected.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS" passes; an address such as "http:page" with
    // no host is refused.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    UrlOpener().open(url);
    return true;
}
