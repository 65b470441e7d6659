// The update check and the banner.
#include "ui/mainwindow.h"

#include "core/apperror.h"
#include "core/documentsfolder.h"
#include "core/online/onlinestatus.h"
#include "core/online/updateinfo.h"
#include "core/settingsfile.h"
#include "ui/bannerdownload.h"
#include "ui/updatecheck.h"
#include "ui/clickablelabel.h"
#include "ui/handlerguard.h"
#include "ui/seams.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLayout>
#include <QPixmap>

#include <algorithm>

namespace {

// The picture formats the banner reads, chosen by the file name's extension.
QByteArray bannerFormat(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "jpeg";
    if (ext == QLatin1String("gif") || ext == QLatin1String("png") || ext == QLatin1String("bmp"))
        return ext.toLatin1();
    return QByteArray();
}

} // namespace

void MainWindow::startUpdateCheck()
{
#ifdef TALVORO_NO_UPDATE_CHECK
    // Built without an update server: there is nobody to ask.
#else
    if (UpdateStatus.get() == StatusDone || (SettingsFile && !UpdateCheckWanted(*SettingsFile)))
        return;
    (new UpdateCheck(this))->start();
#endif
}

void MainWindow::applyUpdateInfo(QString descriptionFile)
{
    try {
        const UpdateInfo info = ReadUpdateInfo(descriptionFile);
        AdPicUrl.set(info.adpic);
        AdUrl.set(info.adurl);
        AdHeight.set(info.adheight);

        if (info.adurl.size() > 5)
            m_banner->setCursor(Qt::PointingHandCursor);

        if (info.adpic.size() > 5) {
            AdPicFile.set(TempDir() + BannerFileName(info.adpic));
            // A picture kept from an earlier run is shown without a download.
            if (FileExists(AdPicFile.get()))
                showBanner(AdPicFile.get());
            else if (AdStatus.get() != StatusDone)
                (new BannerDownload(this))->start();
        }

        if (IsNewerVersion(info)) {
            // Never over a read still going: the notice, the page and the
            // quit wait until it has ended.
            whenNoLongWork([this, info] {
                ShowNotice(this, UpdateNotice(info));
                if (info.upUrl.size() > 2)
                    OpenWebPage(info.upUrl);   // web addresses only; anything else is ignored
                if (info.Quit == QLatin1String("yes")) {
                    if (m_requestQuit)
                        m_requestQuit();
                    else
                        QCoreApplication::exit(0);
                }
            });
        }
    } catch (...) {
        // A description that cannot be used is dropped without a word.
    }
    UpdateStatus.set(StatusDone);
    QFile::remove(descriptionFile);
}

void MainWindow::showBanner(QString pictureFile)
{
    if (!FileExists(pictureFile))
        return;
    const QByteArray format = bannerFormat(pictureFile);
    if (format.isEmpty())
        throw AppError(QStringLiteral("Unknown picture file extension: %1").arg(pictureFile));
    QImageReader reader(pictureFile, format);
    reader.setAutoDetectImageFormat(false);
    // A banner is a strip a few dozen pixels high: a picture that would decode
    // to more than this (a small file can describe a huge one) is refused.
    reader.setAllocationLimit(32);
    // One frame only: an animated GIF stays still.
    const QImage image = reader.read();
    if (image.isNull())
        throw AppError(QStringLiteral("Cannot load the picture %1: %2").arg(pictureFile, reader.errorString()));

    // Drawn at its own size from the top-left corner and clipped by the strip,
    // so the picture must not make the strip (or the column) any larger.
    m_banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_banner->setMinimumSize(0, 0);
    m_banner->setScaledContents(false);
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_banner->setPixmap(QPixmap::fromImage(image));

    const int height = bannerStripHeight(AdHeight.get());
    if (height > 0) {
        // A height of zero or less would be no strip at all: it stays hidden.
        m_bannerStrip->setFixedHeight(height);
        m_bannerStrip->show();
    }
    AdStatus.set(StatusDone);
}

int MainWindow::bannerStripHeight(int wanted)
{
    if (wanted <= 0)
        return wanted;
    // The description comes from a server: a strip taller than the left
    // column would stretch the whole window (an "adheight" of 100000 makes it
    // 100000 pixels tall). The strip takes at most what the column has beside
    // the profile and the contact list's smallest size, measured at the
    // window's present size (laid out now if it has not been shown yet).
    for (QLayout *l : {layout(), centralWidget()->layout()})
        l->activate();
    const int room = m_leftColumn->height() - m_contactPane->minimumSizeHint().height();
    return std::min(wanted, std::max(room, 0));
}

void MainWindow::openBannerLink()
{
    RunHandler(this, [this] {
        const QString url = AdUrl.get();
        if (url.size() > 5)
            OpenWebPage(url);   // web addresses only; anything else is ignored
    });
}
