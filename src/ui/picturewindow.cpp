/*
 * Shows one message picture in a modal window and saves it as a JPEG file. OpenPictureWindow keeps
 * at most one window through g_pictureWindow: while one exists, a call only raises it; otherwise
 * the call creates the window, loads the file and runs the window modally. loadPicture keeps the
 * file's raw bytes in m_jpeg alongside the decoded image, and savePicture writes those bytes
 * rather than re-encoding the image. The global is cleared in done when the window closes, and
 * again when the window is destroyed.
 */
#include "ui/picturewindow.h"

#include "core/apperror.h"
#include "core/export/exportfile.h"
#include "ui/handlerguard.h"
#include "ui/artwork.h"
#include "ui/uifonts.h"
#include "ui/scaledpicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

PictureWindow *g_pictureWindow = nullptr;

namespace {

// A picture file larger than this is not a message picture; it is not read.
constexpr qint64 kMaxPictureBytes = qint64(256) << 20;

// Reads the bytes only as JPEG because format detection is off, so data in another image format
// yields a null image.
QImage decodeJpeg(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

// A dot counts only when it lies in the part after the last slash. For "/a.b/pic", nameStart is 5
// and the dot is at 2, so the result is "/a.b/pic.jpg". For "/x/pic.png", the stem "/x/pic" gives
// "/x/pic.jpg". With no slash nameStart is 0, and with no dot lastIndexOf gives -1, which is below
// any nameStart.
QString PictureSaveName(const QString &chosen)
{
    const qsizetype nameStart = chosen.lastIndexOf(u'/') + 1;
    const qsizetype dot = chosen.lastIndexOf(u'.');
    const QString stem = dot >= nameStart ? chosen.left(dot) : chosen;
    return stem + QStringLiteral(".jpg");
}

PictureWindow::PictureWindow(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("图片展示"));
    // Closing deletes the window, and its destructor then clears g_pictureWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_picture = new ScaledPicture(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(m_picture, 1);

    m_saveStrip = new QFrame(this);
    m_saveStrip->setObjectName(QStringLiteral("Panel1"));
    m_saveStrip->setFrameShape(QFrame::Panel);
    m_saveStrip->setFrameShadow(QFrame::Raised);
    m_saveStrip->setLineWidth(1);
    m_saveStrip->setFixedHeight(41);
    layout->addWidget(m_saveStrip);

    m_saveButton = new QPushButton(QIcon(Artwork::ReadGlyph()), tr("保存图片"), m_saveStrip);
    m_saveButton->setObjectName(QStringLiteral("BitBtn5"));
    m_saveButton->setIconSize(QSize(16, 16));
    // Wider where the language's text needs it; the close button sits at the
    // strip's far end.
    m_saveButton->setGeometry(11, 8, qMax(86, m_saveButton->sizeHint().width()), 24);
    m_saveButton->setFocusPolicy(Qt::ClickFocus);
    m_saveButton->setAutoDefault(false);

    auto *strip = new QHBoxLayout(m_saveStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addStretch(1);
    m_closeStrip = new QFrame(m_saveStrip);
    m_closeStrip->setObjectName(QStringLiteral("Panel2"));
    m_closeStrip->setFrameShape(QFrame::NoFrame);
    m_closeStrip->setFixedWidth(96);
    strip->addWidget(m_closeStrip);

    m_closeButton = new QPushButton(Artwork::CloseButtonGlyph(), tr("关闭"), m_closeStrip);
    m_closeButton->setObjectName(QStringLiteral("BitBtn2"));
    m_closeButton->setGeometry(14, 7, 75, 24);
    m_closeButton->setIconSize(QSize(18, 18));
    m_closeButton->setDefault(true);

    // Starting values for the save dialog; fileName and filterIndex are later replaced by what the
    // user chose.
    m_saveRequest.defaultExt = QStringLiteral(".jpg");
    m_saveRequest.filter = QStringLiteral("JPEG Image File (*.jpg)|*.jpg");
    m_saveRequest.filterIndex = 1;
    m_saveRequest.overwritePrompt = true;

    resize(312, 454);
    // With the close button focused and default, Enter closes the window; the save button takes
    // focus only by click and is not auto-default.
    m_closeButton->setFocus();

    connect(m_closeButton, &QPushButton::clicked, this, &PictureWindow::closeWindow);
    connect(m_saveButton, &QPushButton::clicked, this, &PictureWindow::savePicture);
    connect(m_picture, &ScaledPicture::clicked, this, &PictureWindow::closeFromPicture);
}

PictureWindow::~PictureWindow()
{
    if (g_pictureWindow == this)
        g_pictureWindow = nullptr;
}

bool PictureWindow::loadPicture(const QString &path)
{
    // Earlier data is dropped first, so any failure below leaves the window with no picture and
    // nothing to save.
    m_jpeg.clear();
    m_picture->clearImage();
    QFile file(path);
    // Files over 256 MiB (256 << 20 bytes) are refused before reading; a file that cannot be
    // opened also gives false.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes)
        return false;
    QByteArray bytes = file.readAll();
    const QImage image = decodeJpeg(bytes);
    if (image.isNull())
        return false;
    // The bytes as read are kept, not the decoded image, so a save writes the file unchanged.
    m_jpeg = std::move(bytes);
    m_picture->setImage(image);
    return true;
}

void PictureWindow::forgetWindow()
{
    if (g_pictureWindow == this)
        g_pictureWindow = nullptr;
}

void PictureWindow::done(int result)
{
    // Clears the global before the base class closes the dialog, so a later OpenPictureWindow
    // creates a new window instead of raising this one.
    forgetWindow();
    QDialog::done(result);
}

void PictureWindow::closeWindow()
{
    close();
}

void PictureWindow::closeFromPicture()
{
    close();
}

void PictureWindow::savePicture()
{
    // Anything thrown inside the body, such as the AppError from a failed open or commit, ends it
    // inside RunHandler.
    RunHandler(this, [this] {
        SaveFileRequest request = m_saveRequest;
        request.preview = m_picture->image();
        if (!FileDialogs().saveFile(this, request))
            return;
        // The chosen name and filter are remembered even when nothing is written, so the next save
        // dialog starts from them.
        m_saveRequest.fileName = request.fileName;
        m_saveRequest.filterIndex = request.filterIndex;
        const QString target = PictureSaveName(request.fileName);
        // With no picture loaded, nothing is written; the chosen name has still been remembered.
        if (m_jpeg.isEmpty())
            return;
        // The picture goes to a temporary file beside the target and replaces it
        // only once complete, so a failed save never leaves a cut-off file.
        ExportFile out(target);
        QString error;
        if (!out.open(&error))
            throw AppError(error);
        out.write(m_jpeg);
        if (!out.commit(&error))
            throw AppError(error);
    });
}

void OpenPictureWindow(QWidget *mainWindow, const QString &picturePath)
{
    // A second request while the window exists only brings that window forward, and the new path
    // is not loaded.
    if (g_pictureWindow) {
        g_pictureWindow->raise();
        g_pictureWindow->activateWindow();
        return;
    }
    g_pictureWindow = new PictureWindow(mainWindow);
    if (!picturePath.isEmpty())
        g_pictureWindow->loadPicture(picturePath);
    // Blocks until the window has closed.
    g_pictureWindow->exec();
}
