// Stores and files that the app never writes, or that another program holds:
// the viewer must say so clearly or show an empty grid, and must never crash,
// hang or leave the main window disabled.
#include "core/sqlite.h"
#include "support/widgetlookup.h"
#include "support/formharness.h"
#include "support/hostilestores.h"
#include "ui/querygridmodel.h"

#include <QCheckBox>
#include <QFile>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What happens around one press of "读取该用户记录".
struct HostileRun
{
    FormHarness &h;
    std::unique_ptr<FixtureStore> locker;   // a second connection, for the lock cases
};
using Hook = std::function<void(HostileRun &)>;
using Check = std::function<void(HostileRun &, MainWindow &)>;

// Records every box and the state of the windows at the moment it shows.
class BoxesWithState : public RecordingMessageBoxes
{
public:
    void show(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon) override
    {
        mainEnabled << (g_mainWindow && g_mainWindow->isEnabled());
        busyVisible << (g_busyWindow && g_busyWindow->isVisible());
        RecordingMessageBoxes::show(parent, text, caption, icon);
    }
    QList<bool> mainEnabled;
    QList<bool> busyVisible;
};

const QString kOpenError = QStringLiteral("以下为错误信息，您可以发给作者\r");
const QString kNoStore = QStringLiteral("数据文件不存在！请重新导出！");

// Friend with only the columns given; rows are added by the case.
void replaceFriend(FixtureStore &s, const QString &columns)
{
    s.exec("drop table Friend");
    s.exec("create table Friend (" + columns + ")");
}

// A conversation of one message in a table of the app's shape without one column.
void chatTableWithout(FixtureStore &s, const QString &user, const QString &missing)
{
    s.addMessage(user, 1352000000, QString("hello"), 1, 0, 7);
    s.exec("alter table " + FixtureStore::chatTable(user) + " drop column " + missing);
}

// A store of a real size: enough pages that half of the file loses tables.
// With schemaFirst every table is made before any row is written, so the
// schema sits at the start of the file and survives the cut.
void fillLarge(FixtureStore &s, bool schemaFirst)
{
    s.exec("BEGIN");
    for (int c = 0; schemaFirst && c < 20; ++c)
        s.addChatTable(QString("wxid_%1").arg(c));
    for (int c = 0; c < 20; ++c) {
        const QString user = QString("wxid_%1").arg(c);
        s.addContact(user, QString("联系人%1").arg(c), QVariant(), c % 3,
                     QString("<sign>签名%1</sign><province>省</province><city>市</city>").arg(c));
        for (int m = 0; m < 40; ++m)
            s.addMessage(user, 1352000000 + c * 1000 + m, QString("消息 %1 ").arg(m).repeated(20), 1, m % 2, m);
    }
    s.exec("COMMIT");
}

int rowOfUser(MainWindow &f, const QString &user)
{
    const int field = f.contactQuery()->fieldIndex("UsrName");
    for (int r = 0; r < f.contactQuery()->recordCount(); ++r)
        if (f.contactQuery()->text(r, field) == user)
            return r;
    return -1;
}

void clickContactRow(MainWindow &f, int row)
{
    QTableView *view = child<QTableView>(f, "cxGridDBTableView2");
    view->scrollTo(f.contactModel()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(f.contactModel()->index(row, 0)).center());
}

// Paints the whole window once, grids included, as the screen would.
QImage paintWindow(MainWindow &f)
{
    return f.grab().toImage();
}

// A paint device that keeps the texts drawn on it instead of pixels.
class TextRecorder : public QPaintDevice
{
public:
    QStringList texts;
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 2000;
        case PdmHeight: return 2000;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(QStringList *texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // The base class draws one kind of polygon through the other.
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { *m_texts << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList *m_texts;
    };
    mutable Engine m_engine{&texts};
};

// What the message grid's delegate draws for one cell.
QString drawnText(MainWindow &f, int row, int column)
{
    QTableView *view = child<QTableView>(f, "cxGridDBTableView1");
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.widget = view;
    option.font = view->font();
    option.rect = view->visualRect(f.messageModel()->index(row, column));
    TextRecorder device;
    {
        QPainter p(&device);
        view->itemDelegate()->paint(&p, option, f.messageModel()->index(row, column));
    }
    return device.texts.join(QString());
}

} // namespace

Q_DECLARE_METATYPE(Hook)
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(HostileStoreCase)

class TestHostileStore : public QObject
{
    Q_OBJECT
private slots:
    void hostile_data();
    void hostile();
    void unreadableStore();
    void schemaIsData_data();
    void schemaIsData();
};

void TestHostileStore::hostile_data()
{
    QTest::addColumn<Hook>("build");        // makes the store, before the window exists
    QTest::addColumn<Hook>("duringRead");   // right before the press, after the folder is chosen
    QTest::addColumn<QStringList>("boxes"); // a text each box must contain, in order
    QTest::addColumn<int>("contacts");      // rows of the contact grid
    QTest::addColumn<int>("messages");      // rows of the message grid
    QTest::addColumn<QString>("label1");        // "*": not looked at
    QTest::addColumn<bool>("searchEnabled");
    QTest::addColumn<Check>("check");       // what else the case shows

    const Hook none;
    const Check nothing;

    QTest::newRow("Friend without NickName and Sex")
        << Hook([](HostileRun &r) {
               replaceFriend(*r.h.store, "UsrName text primary key, Uin integer");
               r.h.store->exec("insert into Friend (UsrName) values ('wxid_a')");
               r.h.store->addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
           })
        << none << QStringList{"NickName"} << 0 << 0 << QString("") << false << nothing;

    QTest::newRow("Friend without Sex")
        << Hook([](HostileRun &r) {
               replaceFriend(*r.h.store, "UsrName text primary key, NickName text");
               r.h.store->exec("insert into Friend (UsrName, NickName) values ('wxid_a', '甲')");
               r.h.store->addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
           })
        << none << QStringList{"Sex"} << 1 << 0 << QString("") << false << Check([](HostileRun &, MainWindow &f) {
               // The profile query fails after the user name was shown.
               QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：wxid_a"));
               QVERIFY(!child<QLabel>(f, "Image01")->isVisible() && !child<QLabel>(f, "Image02")->isVisible());
           });

    QTest::newRow("no Friend_Ext table")
        << Hook([](HostileRun &r) {
               r.h.store->addContact("wxid_a", QString("甲"), QVariant(), 1, QVariant(), false);
               r.h.store->addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
               r.h.store->exec("drop table Friend_Ext");
           })
        << none << QStringList{"Friend_Ext"} << 0 << 0 << QString("") << false << nothing;

    for (const QString &missing : {QString("Type"), QString("Des")}) {
        QTest::addRow("conversation without %s", qPrintable(missing))
            << Hook([missing](HostileRun &r) {
                   r.h.store->addContact("wxid_a", QString("甲"));
                   chatTableWithout(*r.h.store, "wxid_a", missing);
               })
            << none << QStringList() << 1 << 0 << QString("共查询 0 条记录") << true
            << Check([](HostileRun &r, MainWindow &f) {
                   // Its time was still found; a search fails as quietly as the load.
                   QCOMPARE(f.contactModel()->index(0, 1).data().toString(), QString("2012-11-04 03:33:20"));
                   child<QLineEdit>(f, "Edit1")->setText("hello");
                   child<QPushButton>(f, "BitBtn6")->click();
                   QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
                   QVERIFY(r.h.env.boxes.boxes.isEmpty());
               });
    }

    QTest::newRow("conversation without CreateTime")
        << Hook([](HostileRun &r) {
               r.h.store->addContact("wxid_a", QString("甲"));
               chatTableWithout(*r.h.store, "wxid_a", "CreateTime");
           })
        << none << QStringList{"CreateTime"} << 1 << 0 << QString("共查询 0 条记录") << true
        << Check([](HostileRun &r, MainWindow &f) {
               // The list shows the contact without a time; the next read
               // finds the column and recomputes nothing, so no second box.
               QCOMPARE(f.contactModel()->index(0, 1).data().toString(), QString("文件没有记录！"));
               child<QPushButton>(f, "BitBtn5")->click();
               QCOMPARE(r.h.env.boxes.boxes.size(), 1);
               QCOMPARE(f.contactModel()->rowCount(), 1);
               QCOMPARE(f.contactModel()->index(0, 1).data().toString(), QString("文件没有记录！"));
               QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
           });

    QTest::newRow("UsrName NULL or empty")
        << Hook([](HostileRun &r) {
               replaceFriend(*r.h.store, "UsrName text, NickName text, Sex integer");
               r.h.store->exec("insert into Friend values (NULL, '无名', 1), ('', '空名', 2), ('wxid_a', '甲', 0)");
               r.h.store->addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
           })
        << none << QStringList() << 3 << 1 << QString("共查询 1 条记录") << true
        << Check([](HostileRun &r, MainWindow &f) {
               for (const QString &name : {QString("无名"), QString("空名")}) {
                   int row = -1;
                   for (int i = 0; i < f.contactModel()->rowCount(); ++i)
                       if (f.contactModel()->index(i, 0).data().toString() == name)
                           row = i;
                   QVERIFY(row >= 0);
                   clickContactRow(f, row);
                   QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号："));
                   QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
                   QCOMPARE(f.messageModel()->rowCount(), 0);
               }
               QVERIFY(r.h.env.boxes.boxes.isEmpty());
           });

    QTest::newRow("invalid UTF-8 and embedded NULs")
        << Hook([](HostileRun &r) {
               FixtureStore &s = *r.h.store;
               s.addContact("wxid_a", QString("甲"));
               // 甲 followed by a lone 0xFF; a remark of a NUL between two letters.
               s.exec("update Friend set NickName = cast(x'e794b2ff' as text) where UsrName = 'wxid_a'");
               s.exec("update Friend_Ext set ConStrRes2 = '<sign>' || cast(x'41ff0042' as text) || "
                      "'</sign><province>' || cast(x'c0' as text) || '</province>' where UsrName = 'wxid_a'");
               s.addMessage("wxid_a", 1352000000, QString("x"), 1, 1);
               s.addMessage("wxid_a", 1352000001, QString("y"), 1, 0);
               s.exec("update " + FixtureStore::chatTable("wxid_a")
                      + " set Message = cast(x'e4bda000e5a5bdfffe' as text) where MesLocalID = 1");
               s.exec("update " + FixtureStore::chatTable("wxid_a")
                      + " set Message = cast(x'6869ed' as text) where MesLocalID = 2");
           })
        << none << QStringList() << 1 << 2 << QString("共查询 2 条记录") << true
        << Check([](HostileRun &r, MainWindow &f) {
               QCOMPARE(f.contactModel()->index(0, 0).data().toString(), QString("甲") + QChar(0xFFFD));
               const QString first = f.messageModel()->index(0, 2).data().toString();
               QVERIFY2(first.startsWith(QString("你") + QChar(0) + QString("好")), qPrintable(first));
               QCOMPARE(child<QPlainTextEdit>(f, "cxMemo1")->toPlainText().left(1), QString("A"));
               QVERIFY(child<QLabel>(f, "Label2")->text().startsWith(QString("地区：")));
               QVERIFY(!paintWindow(f).isNull());
               // The keyword finds a text that ends in a bad byte.
               child<QLineEdit>(f, "Edit1")->setText("hi");
               child<QPushButton>(f, "BitBtn6")->click();
               QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 1 条记录"));
               QVERIFY(r.h.env.boxes.boxes.isEmpty());
           });

    QTest::newRow("5 MB message text")
        << Hook([](HostileRun &r) {
               r.h.store->addContact("wxid_a", QString("甲"));
               QString huge;
               huge.reserve(5 * 1024 * 1024);
               while (huge.size() < 5 * 1024 * 1024)
                   huge += QStringLiteral("长文本 long text\n");
               r.h.store->addMessage("wxid_a", 1352000000, huge, 1, 1);
               // The same text on one line, for the cells that are not wrapped.
               r.h.store->addMessage("wxid_a", 1352000001, QString("short"), 1, 0);
               const QString t = FixtureStore::chatTable("wxid_a");
               r.h.store->exec("update " + t + " set Message = (select replace(Message, char(10), ' ') from " + t
                               + " where MesLocalID = 1) where MesLocalID = 2");
           })
        << none << QStringList() << 1 << 2 << QString("共查询 2 条记录") << true
        << Check([](HostileRun &, MainWindow &f) {
               QVERIFY(f.messageModel()->index(0, 2).data().toString().size() >= 5 * 1024 * 1024);
               QVERIFY(f.messageModel()->index(1, 2).data().toString().size() >= 5 * 1024 * 1024);
               // Each drawn cut to its cell: the first line, then the rest up to an ellipsis.
               for (int row : {0, 1}) {
                   const QString drawn = drawnText(f, row, 2);
                   QVERIFY2(drawn.startsWith(QString("长文本 long text")), qPrintable(drawn.left(100)));
                   QVERIFY2(drawn.endsWith(QChar(0x2026)), qPrintable(drawn.right(100)));
                   QVERIFY2(drawn.size() < 400, qPrintable(QString::number(drawn.size())));
               }
               QVERIFY(!paintWindow(f).isNull());
               child<QTableView>(f, "cxGridDBTableView1")->selectRow(1);
               QVERIFY(!paintWindow(f).isNull());
           });

    QTest::newRow("5 MB profile texts")
        << Hook([](HostileRun &r) {
               const QString huge = QStringLiteral("长名字 long name ").repeated(360000);
               replaceFriend(*r.h.store, "UsrName text, NickName text, Sex integer");
               r.h.store->addContact(huge, huge, QVariant(), 1,
                                     "<sign>" + huge + "</sign><province>" + huge + "</province><city>c</city>");
               r.h.store->addMessage(huge, 1352000000, QString("hi"), 1, 0);
           })
        << none << QStringList() << 1 << 1 << QString("共查询 1 条记录") << true << Check([](HostileRun &, MainWindow &f) {
               // Each control gets the start of its text, as much as it can show.
               const QString huge = f.contactQuery()->textByName("UsrName");
               QVERIFY(huge.size() > 5000000);
               for (const QString &shown : {child<QPlainTextEdit>(f, "cxMemo1")->toPlainText(), child<QLabel>(f, "Label2")->text().mid(3), child<QLabel>(f, "Label3")->text().mid(3)}) {
                   QVERIFY(shown.size() > 200);
                   QVERIFY(shown.size() < huge.size());
                   QVERIFY(huge.startsWith(shown));
               }
               QVERIFY(!paintWindow(f).isNull());
           });

    QTest::newRow("CreateTime negative, huge, text")
        << Hook([](HostileRun &r) {
               FixtureStore &s = *r.h.store;
               s.addContact("wxid_neg", QString("负"));
               s.addMessage("wxid_neg", qint64(-86400), QString("before 1970"), 1, 0);
               s.addContact("wxid_huge", QString("大"));
               s.addMessage("wxid_huge", qint64(9000000000000000000LL), QString("far future"), 1, 1);
               s.addContact("wxid_text", QString("字"));
               s.addMessage("wxid_text", 1352000000, QString("numeric"), 1, 1);
               s.addMessage("wxid_text", QString("yesterday"), QString("text time"), 1, 0);
           })
        << none << QStringList() << 3 << -1 << QString("*") << true << Check([](HostileRun &r, MainWindow &f) {
               // Times the engine cannot show read as having none; the list still sorts.
               QStringList shown;
               for (int i = 0; i < f.contactModel()->rowCount(); ++i)
                   shown << f.contactModel()->index(i, 0).data().toString() + '=' + f.contactModel()->index(i, 1).data().toString();
               QVERIFY2(shown.contains("负=1969-12-31 00:00:00"), qPrintable(shown.join(',')));
               QVERIFY2(shown.contains("大=文件没有记录！"), qPrintable(shown.join(',')));
               QVERIFY2(shown.contains("字=文件没有记录！"), qPrintable(shown.join(',')));
               for (int i = 0; i < f.contactModel()->rowCount(); ++i) {
                   clickContactRow(f, i);
                   QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 %1 条记录").arg(f.messageModel()->rowCount()));
                   QVERIFY(f.messageModel()->rowCount() >= 1);
               }
               // Ordered by the stored time: the engine sorts a text after every number.
               clickContactRow(f, rowOfUser(f, "wxid_text"));
               child<QPushButton>(f, "BitBtn6")->click();
               QCOMPARE(f.messageModel()->rowCount(), 2);
               QCOMPARE(f.messageModel()->index(0, 3).data().toString(), QString("2012-11-04 03:33:20"));
               QCOMPARE(f.messageModel()->index(1, 3).data().toString(), QString());
               QVERIFY(!paintWindow(f).isNull());
               QVERIFY(r.h.env.boxes.boxes.isEmpty());
           });

    QTest::newRow("MesSvrID text and NULL")
        << Hook([](HostileRun &r) {
               FixtureStore &s = *r.h.store;
               s.addContact("wxid_a", QString("甲"));
               s.addMessage("wxid_a", 1352000000, QString("one"), 1, 0, 1);
               s.addMessage("wxid_a", 1352000001, QString("two"), 1, 1, 2);
               s.addMessage("wxid_a", 1352000002, QString("three"), 1, 0, 3);
               const QString t = FixtureStore::chatTable("wxid_a");
               s.exec("update " + t + " set MesSvrID = 'abc' where MesLocalID = 1");
               s.exec("update " + t + " set MesSvrID = NULL where MesLocalID in (2, 3)");
           })
        << none << QStringList() << 1 << 3 << QString("共查询 3 条记录") << true
        << Check([](HostileRun &r, MainWindow &f) {
               QCOMPARE(f.messageRowOfServerId(0), -1);
               // Back from a hit whose identifier is text: found by its text.
               child<QLineEdit>(f, "Edit1")->setText("one");
               child<QPushButton>(f, "BitBtn6")->click();
               QCOMPARE(f.messageModel()->rowCount(), 1);
               f.showMessageInContext();
               QCOMPARE(f.messageModel()->rowCount(), 3);
               QCOMPARE(child<QTableView>(f, "cxGridDBTableView1")->currentIndex().row(), 0);
               // And from a hit without one.
               child<QLineEdit>(f, "Edit1")->setText("three");
               child<QPushButton>(f, "BitBtn6")->click();
               f.showMessageInContext();
               QCOMPARE(f.messageModel()->rowCount(), 3);
               QVERIFY(r.h.env.boxes.boxes.isEmpty());
           });

    QTest::newRow("Last0ChatT holding text")
        << Hook([](HostileRun &r) {
               FixtureStore &s = *r.h.store;
               s.exec("ALTER TABLE Friend ADD Last0ChatT INTEGER");
               s.addContact("wxid_a", QString("甲"));
               s.addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
               s.addContact("wxid_b", QString("乙"));
               s.exec("update Friend set Last0ChatT = 'not a time'");
           })
        << none << QStringList() << 2 << -1 << QString("*") << true << Check([](HostileRun &r, MainWindow &f) {
               QCOMPARE(f.contactModel()->index(0, 1).data().toString(), QString("文件没有记录！"));
               QCOMPARE(f.contactModel()->index(1, 1).data().toString(), QString("文件没有记录！"));
               // The refresh puts a real time where there is a conversation.
               child<QPushButton>(f, "cxButton2")->click();
               QCOMPARE(f.contactModel()->index(rowOfUser(f, "wxid_a"), 1).data().toString(), QString("2012-11-04 03:33:20"));
               QCOMPARE(f.contactModel()->index(rowOfUser(f, "wxid_b"), 1).data().toString(), QString("文件没有记录！"));
               QVERIFY(r.h.env.boxes.boxes.isEmpty());
           });

    QTest::newRow("zero-length store file")
        << Hook([](HostileRun &r) {
               r.h.store->close();
               QVERIFY(WriteBytes(r.h.storePath(), QByteArray()));
           })
        << none << QStringList{"Friend"} << 0 << 0 << QString("") << false << Check([](HostileRun &r, MainWindow &) {
               QCOMPARE(QFileInfo(r.h.storePath()).size(), 0);
           });

    for (const bool schemaFirst : {false, true}) {
        QTest::addRow("store cut in half%s", schemaFirst ? ", schema whole" : "")
            << Hook([schemaFirst](HostileRun &r) {
                   fillLarge(*r.h.store, schemaFirst);
                   r.h.store->close();
                   QFile f(r.h.storePath());
                   QVERIFY(f.resize(f.size() / 2));
               })
            << none
            // A schema cut short is found when the store opens; lost rows when
            // they are first read.
            << QStringList{(schemaFirst ? QString() : kOpenError) + "database disk image is malformed"} << 0 << 0
            << QString("") << false << nothing;
    }

    QTest::newRow("store that is a pipe")
        << Hook([](HostileRun &r) {
               r.h.store->close();
               QFile::remove(r.h.storePath());
               QCOMPARE(mkfifo(QFile::encodeName(r.h.storePath()).constData(), 0600), 0);
           })
        << none << QStringList{kNoStore} << 0 << 0 << QString("") << false << Check([](HostileRun &r, MainWindow &f) {
               // After an earlier good read the buttons stay enabled; with no
               // store open the search finds nothing and the refresh does nothing.
               child<QPushButton>(f, "BitBtn6")->setEnabled(true);
               child<QPushButton>(f, "cxButton2")->setEnabled(true);
               child<QPushButton>(f, "BitBtn6")->click();
               QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 0 条记录"));
               child<QPushButton>(f, "cxButton2")->click();
               QCOMPARE(r.h.env.boxes.boxes.size(), 1);
               QCOMPARE(f.contactModel()->rowCount(), 0);
           });

    QTest::newRow("locked before the read")
        << Hook([](HostileRun &r) {
               r.h.store->addContact("wxid_a", QString("甲"));
               r.h.store->addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
           })
        << Hook([](HostileRun &r) {
               r.locker = std::make_unique<FixtureStore>(r.h.storePath());
               r.locker->exec("BEGIN EXCLUSIVE");
           })
        << QStringList{kOpenError + "database is locked"} << 0 << 0 << QString("") << false
        << Check([](HostileRun &r, MainWindow &f) {
               QCOMPARE(r.h.env.boxes.boxes[0].caption, QString("错误"));
               QVERIFY(!f.store()->isOpen());
               // Once the other program lets go, the same press reads the store.
               r.locker->exec("ROLLBACK");
               child<QPushButton>(f, "BitBtn5")->click();
               QCOMPARE(r.h.env.boxes.boxes.size(), 1);
               QCOMPARE(f.contactModel()->rowCount(), 1);
               QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 1 条记录"));
           });

    QTest::newRow("locked during the read")
        << Hook([](HostileRun &r) {
               for (const char *user : {"wxid_a", "wxid_b"}) {
                   r.h.store->addContact(user, QString(user));
                   r.h.store->addMessage(user, 1352000000, QString("hi"), 1, 0);
               }
           })
        << Hook([](HostileRun &r) {
               // Taken when the computation first serves the event queue,
               // between two contacts.
               QTimer::singleShot(0, [&r] {
                   QVERIFY(g_busyWindow && g_busyWindow->isVisible());
                   r.locker = std::make_unique<FixtureStore>(r.h.storePath());
                   // The newest times are read on a worker's own connection,
                   // which may be reading at this moment: wait for its read
                   // to end, as another program taking the lock would.
                   r.locker->exec("PRAGMA busy_timeout=30000");
                   r.locker->exec("BEGIN EXCLUSIVE");
               });
           })
        << QStringList{"database is locked"} << 0 << 0 << QString("") << false << Check([](HostileRun &r, MainWindow &f) {
               QVERIFY(r.locker);
               QVERIFY(!f.contactQuery()->isOpen());
               QVERIFY(!f.store()->inTransaction());
               r.locker->exec("ROLLBACK");
               r.locker.reset();
               // Nothing was half written: the store is sound, and a refresh
               // after the next read fills in every time.
               QCOMPARE(StoreValue(r.h.storePath(), "PRAGMA integrity_check").toString(), QString("ok"));
               child<QPushButton>(f, "BitBtn5")->click();
               QCOMPARE(f.contactModel()->rowCount(), 2);
               child<QPushButton>(f, "cxButton2")->click();
               QCOMPARE(f.contactModel()->index(1, 1).data().toString(), QString("2012-11-04 03:33:20"));
               QCOMPARE(r.h.env.boxes.boxes.size(), 1);
           });

    QTest::newRow("avatars garbage, one byte, a pipe")
        << Hook([](HostileRun &r) {
               r.h.store->addContact("wxid_a", QString("甲"));
               r.h.store->addMessage("wxid_a", 1352000002, QString("hi"), 1, 0);
               r.h.store->addContact("wxid_b", QString("乙"));
               r.h.store->addMessage("wxid_b", 1352000001, QString("hi"), 1, 0);
               QByteArray garbage("\xff\xd8\xff\xe0");   // a JPEG's start, then noise
               for (int i = 0; i < 4096; ++i)
                   garbage.append(char(i * 7919 % 251));
               QVERIFY(WriteBytes(r.h.account + "Usr/" + Md5Lower("wxid_a") + ".pic_usr", garbage));
               QVERIFY(WriteBytes(r.h.account + "Usr/" + Md5Lower("wxid_b") + ".pic_usr", "\xff"));
               // Nobody ever writes into this one: reading it would wait forever.
               r.h.store->addContact("wxid_c", QString("丙"));
               r.h.store->addMessage("wxid_c", 1352000000, QString("hi"), 1, 0);
               const QByteArray pipe = QFile::encodeName(r.h.account + "Usr/" + Md5Lower("wxid_c") + ".pic_usr");
               QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
           })
        << none << QStringList() << 3 << 1 << QString("共查询 1 条记录") << true << Check([](HostileRun &r, MainWindow &f) {
               QVERIFY(child<QLabel>(f, "Image1")->pixmap().isNull());
               for (const char *user : {"wxid_b", "wxid_c"}) {
                   clickContactRow(f, rowOfUser(f, user));
                   QCOMPARE(child<QLabel>(f, "Label3")->text(), QString("帐号：") + user);
                   QVERIFY(child<QLabel>(f, "Image1")->pixmap().isNull());
               }
               QVERIFY(r.h.env.boxes.boxes.isEmpty());
           });

    QTest::newRow("profile markers in odd orders")
        << Hook([](HostileRun &r) {
               r.h.store->addContact(
                   "wxid_a", QString("甲"), QVariant(), 1,
                   QString("</sign>x<sign><city>B</province><province>A</city></province><city>C</city>"));
               r.h.store->addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
           })
        << none << QStringList() << 1 << 1 << QString("共查询 1 条记录") << true << Check([](HostileRun &, MainWindow &f) {
               // Each element from its first opening marker to the first closing one after it.
               QCOMPARE(child<QPlainTextEdit>(f, "cxMemo1")->toPlainText(), QString());
               QCOMPARE(child<QLabel>(f, "Label2")->text(), QString("地区：A</city>B</province><province>A"));
               // Shown as the text it is, never read as markup.
               QCOMPARE(child<QLabel>(f, "Label2")->textFormat(), Qt::PlainText);
               QCOMPARE(child<QLabel>(f, "Label3")->textFormat(), Qt::PlainText);
           });
}

void TestHostileStore::hostile()
{
    QFETCH(Hook, build);
    QFETCH(Hook, duringRead);
    QFETCH(QStringList, boxes);
    QFETCH(int, contacts);
    QFETCH(int, messages);
    QFETCH(QString, label1);
    QFETCH(bool, searchEnabled);
    QFETCH(Check, check);

    FormHarness h;
    HostileRun run{h, nullptr};
    build(run);
    MainWindow &f = h.makeForm();
    BoxesWithState seen;
    SetMessageBoxes(&seen);
    h.store->close();
    h.chooseFolder();
    if (duringRead)
        duringRead(run);
    child<QPushButton>(f, "BitBtn5")->click();
    SetMessageBoxes(&h.env.boxes);

    QStringList texts;
    for (const RecordedBox &b : seen.boxes)
        texts << b.text;
    QCOMPARE(texts.size(), boxes.size());
    for (int i = 0; i < boxes.size(); ++i) {
        QVERIFY2(texts[i].contains(boxes[i]), qPrintable(texts[i]));
        QCOMPARE(seen.boxes[i].icon, texts[i] == kNoStore ? BoxIcon::Warning : BoxIcon::Error);
        // The error is shown over a usable window, never behind the busy one.
        QVERIFY(seen.mainEnabled[i]);
        QVERIFY(!seen.busyVisible[i]);
    }
    QVERIFY(f.isEnabled());
    QVERIFY(!h.busy->isVisible());
    if (contacts >= 0)
        QCOMPARE(f.contactModel()->rowCount(), contacts);
    if (messages >= 0)
        QCOMPARE(f.messageModel()->rowCount(), messages);
    if (label1 != "*")
        QCOMPARE(child<QLabel>(f, "Label1")->text(), label1);
    QCOMPARE(child<QPushButton>(f, "BitBtn6")->isEnabled(), searchEnabled);
    QCOMPARE(child<QPushButton>(f, "cxButton2")->isEnabled(), searchEnabled);
    // Boxes of the case's own steps land in the harness's recorder.
    h.env.boxes.boxes = seen.boxes;
    if (check)
        check(run, f);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!paintWindow(f).isNull());
    QVERIFY(f.isEnabled());
    QVERIFY(!h.busy->isVisible());
}

// A store the user may not read. Root reads every file, so the read runs in a
// child process of this test under the unprivileged user "nobody".
void TestHostileStore::unreadableStore()
{
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed: cannot read a store as an unprivileged user");
    if (geteuid() != 0)
        QSKIP("not running as root: cannot switch to the user nobody");

    ExportFolderFixture folder;
    const QString account = folder.addAccount();
    {
        FixtureStore store(ExportFolderFixture::storePath(account));
        store.addContact("wxid_a", QString("甲"));
        store.addMessage("wxid_a", 1352000000, QString("hi"), 1, 0);
    }
    // Every folder on the way can be passed and listed; only the store is root's alone.
    for (const QString &dir : {folder.root(), account, account + "DB"})
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(ExportFolderFixture::storePath(account),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", "/tmp");
    env.remove("XDG_RUNTIME_DIR");
    env.remove("TMPDIR");
    child.setProcessEnvironment(env);
    child.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QCoreApplication::applicationFilePath(),
                          "--read-store-as-child", folder.root()});
    QVERIFY2(child.waitForFinished(60000), "the child did not finish");
    const QString err = QString::fromUtf8(child.readAllStandardError());
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0 && err.startsWith("setpriv"))
        QSKIP(qPrintable("setpriv cannot switch to the user nobody here: " + err));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, qPrintable(err));

    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QStringList boxes, state;
    for (const QString &line : lines)
        (line.startsWith("box ") ? boxes : state) << line;
    QCOMPARE(boxes.size(), 1);
    // "box <caption> <icon> <text>", the carriage return written as \r.
    const QString expectedStart = "box 错误 " + QString::number(int(BoxIcon::Error)) + ' '
                                  + QString(kOpenError).replace("\r", "\\r");
    QVERIFY2(boxes[0].startsWith(expectedStart), qPrintable(boxes[0]));
    QVERIFY2(boxes[0].size() > expectedStart.size(), "the engine's own text is missing");
    QCOMPARE(state, QStringList({"open 0", "search 0", "enabled 1", "contacts 0"}));
}

// The child's side of unreadableStore: reads the first account of the export
// folder as the read button does and reports what the window showed.
static int readStoreAsChild(const QString &exportRoot)
{
    UiTestEnvironment env;
    MainWindow form;
    g_mainWindow = &form;
    BusyWindow busy(&form);
    g_busyWindow = &busy;
    child<QLineEdit>(form, "cxButtonEdit1")->setText(exportRoot);
    child<QComboBox>(form, "ComboBox3")->addItems(ListAccountFolders(exportRoot));
    child<QComboBox>(form, "ComboBox3")->setCurrentIndex(0);
    child<QPushButton>(form, "BitBtn5")->click();
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const RecordedBox &b : env.boxes.boxes)
        out << "box " << b.caption << ' ' << int(b.icon) << ' ' << QString(b.text).replace("\r", "\\r") << '\n';
    out << "open " << int(form.store()->isOpen()) << '\n'
        << "search " << int(child<QPushButton>(form, "BitBtn6")->isEnabled()) << '\n'
        << "enabled " << int(form.isEnabled()) << '\n'
        << "contacts " << form.contactModel()->rowCount() << '\n';
    g_busyWindow = nullptr;
    g_mainWindow = nullptr;
    return 0;
}

void TestHostileStore::schemaIsData_data()
{
    QTest::addColumn<HostileStoreCase>("hostile");
    for (const HostileStoreCase &c : HostileStoreCases())
        QTest::newRow(qPrintable(c.name)) << c;
}

// Statements appended to the schema, triggers and views never run in the
// viewer: its first read creates no file of the store's choosing, changes no
// row but the cached times, and shows the list.
void TestHostileStore::schemaIsData()
{
    QFETCH(HostileStoreCase, hostile);
    FormHarness h;
    QTemporaryDir dropDir;
    BuildHostileStore(*h.store, hostile, dropDir.path());
    const QString before = DumpStore(h.storePath(), "Last0ChatT");
    MainWindow &f = h.makeForm();
    h.read();
    QVERIFY2(h.env.boxes.boxes.isEmpty(), qPrintable(h.env.boxes.boxes.value(0).text));
    QCOMPARE(f.contactModel()->rowCount(), 3);
    QStringList shown;
    for (int row = 0; row < 3; ++row)
        shown << f.contactModel()->index(row, 0).data().toString() + u'=' + f.contactModel()->index(row, 1).data().toString();
    QCOMPARE(shown, QStringList({"乙=1970-01-01 00:03:20", "甲=1970-01-01 00:01:40", "丙=文件没有记录！"}));
    QCOMPARE(child<QLabel>(f, "Label1")->text(), QString("共查询 1 条记录"));
    f.close();
    QCOMPARE(QDir(dropDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(QFileInfo(h.storePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"MM.sqlite"}));
    QCOMPARE(DumpStore(h.storePath(), "Last0ChatT"), before);
    QCOMPARE(StoreRows(h.storePath(), "select UsrName, Last0ChatT from Friend order by rowid"),
             QStringList({"wxid_a|100", "wxid_b|200", "wxid_v|<null>"}));
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--read-store-as-child") == 0) {
        QApplication app(argc, argv);
        return readStoreAsChild(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestHostileStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostilestore.moc"
