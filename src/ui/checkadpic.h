#pragma once

#include "ui/onlineworker.h"

#include <QPointer>

class TForm1;

// Downloads the banner picture named by AdPicUrl to AdPicFile and hands it to
// the main window's ShowUpAD; AdStatus tells how far it got.
class CheckADpic : public OnlineWorker
{
    Q_OBJECT
public:
    explicit CheckADpic(TForm1 *form);

protected:
    void run() override;

private:
    const QPointer<TForm1> m_form;   // read on the window thread only
};
