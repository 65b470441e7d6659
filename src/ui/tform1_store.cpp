// Opening the account's store and building the contact list.
#include "ui/tform1.h"

#include <QStandardItemModel>
#include <QTableView>

void TForm1::BitBtn5Click() {}
void TForm1::cxButton2Click() {}
void TForm1::FormClose() {}

// Placeholder until the store's models over UniQ1 and UniQ2 take over: empty
// models with the grids' columns, so the views have something to show.
void TForm1::setupDataSources()
{
    auto *ds1 = new QStandardItemModel(0, 5, this);
    ds1->setObjectName(QStringLiteral("DS1"));
    ds1->setHorizontalHeaderLabels({QStringLiteral("类型"), QString(), QStringLiteral("内容"),
                                    QStringLiteral("发送时间"), QString()});
    cxGridDBTableView1->setModel(ds1);

    auto *ds2 = new QStandardItemModel(0, 2, this);
    ds2->setObjectName(QStringLiteral("DS2"));
    ds2->setHorizontalHeaderLabels({QStringLiteral("好友名"), QStringLiteral("最后聊天")});
    cxGridDBTableView2->setModel(ds2);
}
