/*
 * Runs on the worker thread. It downloads the update description into the temporary folder as
 * UpDate.ini and records the path in UpdateStatus, or StatusError on failure. It then hands the
 * file to the window through handOver. An empty address falls back to UpdateAddress.
 */
#include "ui/updatecheck.h"

#include "core/documentsfolder.h"
#include "core/online/download.h"
#include "core/online/onlinestatus.h"
#include "core/online/updateinfo.h"
#include "ui/mainwindow.h"

#include <QFile>

UpdateCheck::UpdateCheck(MainWindow *form, QString address)
    : m_form(form), m_address(address.isEmpty() ? UpdateAddress() : std::move(address))
{
    setObjectName(QStringLiteral("CheckUpDate"));
}

void UpdateCheck::run()
{
    if (isInterruptionRequested())
        return;
    UpdateStatus.set(TempDir() + QStringLiteral("UpDate.ini"));
    // The path is read back from UpdateStatus, and the download writes to it.
    const QString path = UpdateStatus.get();
    if (!DownloadToFile(m_address, path)) {
        UpdateStatus.set(StatusError);
        return;
    }
    const QString upFile = UpdateStatus.get();
    // The lambda gets a QPointer copy so it can check whether the window still exists when it
    // runs.
    const QPointer<MainWindow> form = m_form;
    const bool shown = handOver([form, upFile] {
        if (!form)
            return false;
        form->applyUpdateInfo(upFile);
        return true;
    });
    if (!shown) {
        // The window is gone or the program is quitting: nobody read the
        // description, so a later window checks again.
        QFile::remove(upFile);
        UpdateStatus.set(StatusError);
    }
}
