/*
 * Builds the picture window, which shows one JPEG scaled to fit and keeps the file's original
 * bytes so they can be saved unchanged. OpenPictureWindow allows one window at a time through the
 * global Form3. LoadPicture reads and decodes the file. BitBtn5Click asks for a name through the
 * save dialog and writes the kept bytes through ExportFile. Form3 is cleared both in done and in
 * the destructor.
 */
#include "ui/tform3.h"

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

TForm3 *Form3 = nullptr;

namespace {

// A picture file larger than this is not a message picture; it is not read.
constexpr qint64 kMaxPictureBytes = qint64(256) << 20;

// The format is fixed to JPEG and auto-detection is off, so a PNG or any other format gives a null
// image rather than being decoded. Empty bytes also give a null image.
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

// A dot counts only if it lies in the file name, not in a folder name. For example, "/a.b/photo"
// has its last slash at index 4, so nameStart is 5; the dot at 2 is before that, which gives
// "/a.b/photo.jpg". "/x/pic.png" becomes "/x/pic.jpg". With no slash at all, lastIndexOf returns
// -1 and nameStart is 0.
QString PictureSaveName(const QString &chosen)
{
    const qsizetype nameStart = chosen.lastIndexOf(u'/') + 1;
    const qsizetype dot = chosen.lastIndexOf(u'.');
    const QString stem = dot >= nameStart ? chosen.left(dot) : chosen;
    return stem + QStringLiteral(".jpg");
}

TForm3::TForm3(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("图片展示"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(TahomaFont(11));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Image1 = new ScaledPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(Image1, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setFixedHeight(41);
    layout->addWidget(Panel1);

    // Click-only focus and no auto-default mean Enter always goes to BitBtn2, the default button,
    // which closes the window.
    BitBtn5 = new QPushButton(QIcon(Artwork::ReadGlyph()), QStringLiteral("保存图片"), Panel1);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BitBtn5->setGeometry(11, 8, 86, 24);
    BitBtn5->setIconSize(QSize(16, 16));
    BitBtn5->setFocusPolicy(Qt::ClickFocus);
    BitBtn5->setAutoDefault(false);

    // The stretch pushes Panel2 and its close button to the right edge. BitBtn5 is placed by its
    // own geometry and is not in this layout.
    auto *strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addStretch(1);
    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setFixedWidth(96);
    strip->addWidget(Panel2);

    BitBtn2 = new QPushButton(Artwork::CloseButtonGlyph(), QStringLiteral("关闭"), Panel2);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(14, 7, 75, 24);
    BitBtn2->setIconSize(QSize(18, 18));
    BitBtn2->setDefault(true);

    // These settings persist between saves in this window: BitBtn5Click copies them into each
    // request and writes back the chosen name and filter index.
    SavePictureDialog1.defaultExt = QStringLiteral(".jpg");
    SavePictureDialog1.filter = QStringLiteral("JPEG Image File (*.jpg)|*.jpg");
    SavePictureDialog1.filterIndex = 1;
    SavePictureDialog1.overwritePrompt = true;

    resize(312, 454);
    BitBtn2->setFocus();

    connect(BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm3::BitBtn5Click);
    connect(Image1, &ScaledPicture::clicked, this, &TForm3::Image1Click);
}

TForm3::~TForm3()
{
    if (Form3 == this)
        Form3 = nullptr;
}

bool TForm3::LoadPicture(const QString &path)
{
    // Both are cleared first, so any failure leaves no picture and no bytes, and saving then
    // writes nothing.
    m_jpeg.clear();
    Image1->clearImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes)
        return false;
    QByteArray bytes = file.readAll();
    const QImage image = decodeJpeg(bytes);
    if (image.isNull())
        return false;
    // The saved data is the file exactly as read, not a re-encoding of the decoded image.
    m_jpeg = std::move(bytes);
    Image1->setImage(image);
    return true;
}

void TForm3::FormClose()
{
    if (Form3 == this)
        Form3 = nullptr;
}

void TForm3::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TForm3::BitBtn2Click()
{
    close();
}

void TForm3::Image1Click()
{
    close();
}

void TForm3::BitBtn5Click()
{
    RunHandler(this, [this] {
        // The dialog works on a copy; the stored name and filter index change only when the dialog
        // is accepted.
        SaveFileRequest request = SavePictureDialog1;
        if (!FileDialogs().saveFile(this, request))
            return;
        SavePictureDialog1.fileName = request.fileName;
        SavePictureDialog1.filterIndex = request.filterIndex;
        const QString target = PictureSaveName(request.fileName);
        // With no picture, the dialog still runs and its choice is remembered, but nothing is
        // written.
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
    if (Form3) {
        Form3->raise();
        Form3->activateWindow();
        return;
    }
    Form3 = new TForm3(mainWindow);
    // An empty path opens the window with no picture. LoadPicture's result is ignored, so an
    // unreadable file also gives an empty window.
    if (!picturePath.isEmpty())
        Form3->LoadPicture(picturePath);
    Form3->exec();
}
