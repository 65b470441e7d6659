// Opening the account's store and building the contact list.
#include "ui/tform1.h"

#include "core/contactlist.h"
#include "core/exportfolder.h"
#include "core/messagecolumns.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "ui/handlerguard.h"
#include "ui/querygridmodel.h"
#include "ui/seams.h"
#include "ui/tform7.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Every query runs on the one connection passed in and is parented to owner, so it is deleted with
// the form; the object name lets it be found by name.
SqlQuery *makeQuery(SqlConnection *connection, QObject *owner, const char *name)
{
    auto *q = new SqlQuery(connection, owner);
    q->setObjectName(QLatin1String(name));
    return q;
}

// Keeps the view's current row and the query's current row the same: a click or
// a key moves the query, and a query that opens or moves moves the view.
void bindCurrentRow(QTableView *view, QueryGridModel *model)
{
    // The view and the query each report their current row, so each side follows the other through
    // the connections below.
    SqlQuery *query = model->query();
    // Rows outside the model are ignored, and so is the row the view already shows. That second
    // check ends the round trip: a click moves the query, the query's change signal comes back
    // here, and it finds the view already on that row.
    const auto showRow = [view, model](int row) {
        if (row < 0 || row >= model->rowCount() || view->currentIndex().row() == row)
            return;
        view->selectionModel()->setCurrentIndex(model->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // An invalid index, as when the selection is cleared, leaves the query's row where it was.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, query,
                     [query](const QModelIndex &current) {
                         if (current.isValid())
                             query->setCurrentRow(current.row());
                     });
    QObject::connect(query, &SqlQuery::currentRowChanged, view, showRow);
    // A reset, such as the query being reopened, leaves the view with no current row, so the
    // query's row is selected again.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [query, showRow] { showRow(query->currentRow()); });
}

} // namespace

// Builds one connection, five queries on it and two grid models over UniQ1 and UniQ2. The order
// matters: the queries must exist before the models, and setModel must run before bindCurrentRow
// because setModel gives the view the selection model that bindCurrentRow connects to.
void TForm1::setupDataSources()
{
    UniC1 = new SqlConnection(this);
    UniC1->setObjectName(QStringLiteral("UniC1"));
    UniQ1 = makeQuery(UniC1, this, "UniQ1");
    UniQ2 = makeQuery(UniC1, this, "UniQ2");
    UniQ3 = makeQuery(UniC1, this, "UniQ3");
    // Only the first row of the profile query is ever read.
    UniQ3->setFetchLimit(1);
    JQ1 = makeQuery(UniC1, this, "JQ1");
    JQ2 = makeQuery(UniC1, this, "JQ2");

    // The message grid takes its columns in the order MessageColumns lists them.
    QList<GridColumn> messageColumns;
    for (const MessageColumn &column : MessageColumns())
        messageColumns.append({column.field, column.caption, column.merged});
    DS1 = new QueryGridModel(UniQ1, messageColumns, this);
    DS1->setObjectName(QStringLiteral("DS1"));
    DS2 = new QueryGridModel(UniQ2,
                             {{QStringLiteral("NickName0"), QStringLiteral("好友名"), false},
                              {QStringLiteral("ltime0"), QStringLiteral("最后聊天"), false}},
                             this);
    DS2->setObjectName(QStringLiteral("DS2"));

    cxGridDBTableView1->setModel(DS1);
    cxGridDBTableView2->setModel(DS2);
    bindCurrentRow(cxGridDBTableView1, DS1);
    bindCurrentRow(cxGridDBTableView2, DS2);
    setupConversation();
}

// Runs on JQ1, the same query LoadWXlist hands to PrepareContactTimes.
bool TForm1::existstable(const QString &tablename)
{
    return ::existstable(*JQ1, tablename);
}

// Also runs on JQ1.
QString TForm1::QDBstr(const QString &str)
{
    return ::QDBstr(*JQ1, str);
}

void TForm1::BitBtn5Click()
{
    RunHandler(this, [this] {
        if (ComboBox3->count() == 0) {
            ShowWarning(this, QStringLiteral("请选择正确的微信文件夹"));
            return;
        }
        // The old store is closed before the new one is checked. After a missing file or a failed
        // open, no store is open, and cxButton2Click then returns at once.
        AccountDir = MakeAccountDir(cxButtonEdit1->text(), ComboBox3->currentText());
        UniC1->close();
        const QString store = StorePath(AccountDir);
        if (!FileExists(store)) {
            ShowWarning(this, QStringLiteral("数据文件不存在！请重新导出！"));
            return;
        }
        if (!UniC1->open(store)) {
            // The connection's own error text follows the message after a carriage return.
            ShowErrorBox(this, QStringLiteral("以下为错误信息，您可以发给作者\r") + UniC1->errorText());
            return;
        }
        // The buttons are enabled only once the store is open and the list has loaded.
        LoadWXlist(false);
        BitBtn6->setEnabled(true);
        cxButton2->setEnabled(true);
    });
}

void TForm1::cxButton2Click()
{
    // After a failed read the button keeps its state while no store is open:
    // there is nothing to refresh, as in the empty contact list.
    if (!UniC1->isOpen())
        return;
    RunHandler(this, [this] { LoadWXlist(true); });
}

// C is passed through to PrepareContactTimes unchanged. The busy window lasts exactly as long as
// the work, and yield lets events through so it keeps painting. The contact query is reopened only
// after the work, then serh0 runs on the new rows.
void TForm1::LoadWXlist(bool C)
{
    ContactListCallbacks callbacks;
    callbacks.runBusy = [this](const std::function<void()> &work) {
        // The guard's destructor re-enables the main window and hides the busy window, even when
        // work throws; 97 is the label's left edge.
        BusyWindowGuard busy(this, Form7, QStringLiteral("正在计算好友列表，请稍候..."), 97);
        work();
    };
    callbacks.yield = [] { QCoreApplication::processEvents(); };
    PrepareContactTimes(*UniC1, *JQ1, *JQ2, C, callbacks);

    UniQ2->setSql(StoreSql::ContactList());
    UniQ2->open();
    serh0();
}

void TForm1::FormClose()
{
    UniC1->close();
}
