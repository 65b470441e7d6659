#pragma once

#include "ui/onlineworker.h"

#include <QPointer>
#include <QString>

class MainWindow;

// Fetches the update description into the temporary folder and hands it to
// the main window's applyUpdateInfo; UpdateStatus tells how far it got.
class UpdateCheck : public OnlineWorker
{
    Q_OBJECT
public:
    // address: where the description is fetched; the update server by default.
    explicit UpdateCheck(MainWindow *form, QString address = QString());

protected:
    void run() override;

private:
    const QPointer<MainWindow> m_form;   // read on the window thread only
    const QString m_address;
};
