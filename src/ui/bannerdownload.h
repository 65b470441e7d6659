#pragma once

#include "ui/onlineworker.h"

#include <QPointer>

class MainWindow;

// Downloads the banner picture named by AdPicUrl to AdPicFile and hands it to
// the main window's showBanner; AdStatus tells how far it got.
class BannerDownload : public OnlineWorker
{
    Q_OBJECT
public:
    explicit BannerDownload(MainWindow *form);

protected:
    void run() override;

private:
    const QPointer<MainWindow> m_form;   // read on the window thread only
};
