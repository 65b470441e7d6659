#include "ui/bannerdownload.h"

#include "core/online/download.h"
#include "core/online/onlinestatus.h"
#include "ui/mainwindow.h"

BannerDownload::BannerDownload(MainWindow *form) : m_form(form)
{
    setObjectName(QStringLiteral("CheckADpic"));
}

void BannerDownload::run()
{
    if (isInterruptionRequested())
        return;
    AdStatus.set(AdPicFile.get());
    const QString path = AdStatus.get();
    if (!DownloadToFile(AdPicUrl.get(), path)) {
        AdStatus.set(StatusError);
        return;
    }
    const QString upAD = AdStatus.get();
    const QPointer<MainWindow> form = m_form;
    // The picture stays in the temporary folder either way: a later run shows it.
    handOver([form, upAD] {
        if (form)
            form->showBanner(upAD);
        return true;
    });
}
