#pragma once

#include "ui/onlineworker.h"

#include <QPointer>
#include <QString>

class TForm1;

// Fetches the update description into the temporary folder and hands it to
// the main window's ShowUpDate; UpdateStatus tells how far it got.
class CheckUpDate : public OnlineWorker
{
    Q_OBJECT
public:
    // address: where the description is fetched; the update server by default.
    explicit CheckUpDate(TForm1 *form, QString address = QString());

protected:
    void run() override;

private:
    const QPointer<TForm1> m_form;   // read on the window thread only
    const QString m_address;
};
