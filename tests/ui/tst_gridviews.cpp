/*
 * Checks how the main window's message grid (cxGridDBTableView1) and contact grid
 * (cxGridDBTableView2) are set up, laid out, styled and painted. messageModel mimics the store's
 * model: every item carries a Direction role, and columns 0, 1 and 4 can carry merge-run roles
 * giving each cell's offset in its run of equal texts and the run's length. Tests either ask
 * GridDelegate directly through lookFor and textRectFor, or grab the viewport and count pixels in
 * coarse colour classes inside cell rectangles. LargeConversation counts run-role lookups to show
 * that a paint touches only the visible rows.
 */
#include "core/messagestore.h"
#include "support/widgetlookup.h"
#include "support/uidoubles.h"
#include "ui/griddelegate.h"
#include "ui/gridroles.h"
#include "ui/gridview.h"
#include "ui/mainwindow.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// The ink colours expected for the two directions.
const QColor kGreen(0, 128, 0);
const QColor kMaroon(128, 0, 0);
constexpr int kMe = Direction::Sent;
constexpr int kThem = Direction::Received;
// A code that messageModel never stores, so the row has no Direction role at all.
constexpr int kNoDirection = -1;

// A conversation as the store delivers it: type0, des0, mes0, time0, MesSvrID,
// every item with the row's direction code (the sixth text, when it has one),
// and the run roles on the merged columns when `runs` is set.
QStandardItemModel *messageModel(QObject *parent, const QList<QStringList> &rows, bool runs = true)
{
    auto *m = new QStandardItemModel(0, 5, parent);
    m->setHorizontalHeaderLabels({QStringLiteral("type0"), QStringLiteral("des0"), QStringLiteral("mes0"),
                                  QStringLiteral("time0"), QStringLiteral("MesSvrID")});
    for (const QStringList &r : rows) {
        QList<QStandardItem *> items;
        for (int c = 0; c < 5; ++c) {
            // value() gives an empty string for missing texts, so short lists leave cells blank.
            items << new QStandardItem(r.value(c));
            // Only a non-empty, non-negative sixth text becomes the Direction role; "-1" leaves it
            // unset.
            if (r.value(5).toInt() >= 0 && !r.value(5).isEmpty())
                items.last()->setData(r.value(5).toInt(), GridRole::Direction);
        }
        m->appendRow(items);
    }
    if (!runs)
        return m;
    // Runs are computed only for type, direction and MesSvrID; content and time are never merged.
    for (int col : {0, 1, 4}) {
        int start = 0;
        while (start < m->rowCount()) {
            int end = start + 1;
            // A run grows while the text equals its first cell. For the direction texts of kMe,
            // kMe, kMe, kThem, rows 0-2 get offsets 0, 1, 2 with length 3, and row 3 gets offset 0
            // with length 1.
            while (end < m->rowCount() && m->item(end, col)->text() == m->item(start, col)->text())
                ++end;
            for (int i = start; i < end; ++i) {
                m->item(i, col)->setData(i - start, GridRole::MergeRunOffset);
                m->item(i, col)->setData(end - start, GridRole::MergeRunLength);
            }
            start = end;
        }
    }
    return m;
}

// The minute comes from id % 10, so id 13 gives "18:03:00". Rows with the same id share a MesSvrID
// and therefore run together in column 4.
QStringList msg(const QString &type, int des, const QString &text, int id = 0)
{
    return {type, DirectionLabel(des), text, QStringLiteral("2012-11-07 18:0%1:00").arg(id % 10), QString::number(id),
            QString::number(des)};
}

enum class Ink { Green, Maroon, Dark };

// Each colour class needs one channel to lead the others by over 50, or all channels below 110.
// (0, 128, 0) is Green; light grounds and some anti-aliased edge pixels fall into no class.
bool isInk(const QColor &c, Ink ink)
{
    switch (ink) {
    case Ink::Green: return c.green() - c.red() > 50 && c.green() - c.blue() > 50;
    case Ink::Maroon: return c.red() - c.green() > 50 && c.red() - c.blue() > 50;
    case Ink::Dark: return c.red() < 110 && c.green() < 110 && c.blue() < 110;
    }
    return false;
}

int countInk(const QImage &img, const QRect &r, Ink ink)
{
    int n = 0;
    // Clipping first lets callers pass rectangles that reach past the image.
    const QRect clipped = r.intersected(img.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            n += isInk(img.pixelColor(x, y), ink);
    return n;
}

// The form shown at its design size, so the views have their real geometry.
struct ShownForm
{
    // Members are built in declaration order, so the test doubles exist before the form is
    // constructed.
    UiTestEnvironment env;
    MainWindow form;
    ShownForm()
    {
        // The setting is written before the form is shown.
        SettingsFile->WriteBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), true);
        form.show();
        (void)QTest::qWaitForWindowExposed(&form);
    }
    QImage shot(QTableView *view)
    {
        // Pending layout and paint events run first, so the grab shows the current state.
        QCoreApplication::processEvents();
        return view->viewport()->grab().toImage();
    }
};

// 200,000 messages computed on the fly, in runs of three; counts the lookups
// of the run roles so a test can see how much of the model a paint touches.
class LargeConversation : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    // 200,000 rows are answered on the fly; nothing is stored per row.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 200000; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = index.row();
        const bool merged = index.column() == 0 || index.column() == 1 || index.column() == 4;
        if (role == GridRole::MergeRunOffset || role == GridRole::MergeRunLength) {
            // Both run roles are counted on every column, including the unmerged ones that return
            // nothing.
            ++roleLookups;
            if (!merged)
                return {};
            // Runs of three: row 100001 has offset 100001 % 3 = 2, and every run is 3 long.
            return role == GridRole::MergeRunOffset ? row % 3 : 3;
        }
        // The side flips with each run: row 100000 is in run 33333, which is odd, so it is kThem.
        const int des = (row / 3) % 2 ? kThem : kMe;
        if (role == GridRole::Direction)
            return des;
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return QStringLiteral("文字");
        case 1: return DirectionLabel(des);
        case 2: return QStringLiteral("消息 %1").arg(row);
        case 3: return QStringLiteral("2012-11-07 18:00:00");
        // The MesSvrID is the run number, so it is equal across each run, matching its run roles.
        default: return QString::number(row / 3);
        }
    }
    mutable int roleLookups = 0;
};

} // namespace

class TestGridViews : public QObject
{
    Q_OBJECT
private slots:
    void viewSettings();
    void columnWidths_data();
    void columnWidths();
    void layoutSurvivesModelChanges();
    void headerCaptionsAndAlignment();
    void noDataText();
    void styles_data();
    void styles();
    void messageColours_data();
    void messageColours();
    void renderedColours();
    void mergedRuns();
    void selectedRowLeavesItsBlock_data();
    void selectedRowLeavesItsBlock();
    void mergedColumnWithoutRoles();
    void longRunShowsItsTextInView();
    void largeConversationPaintsVisibleCellsOnly();
};

void TestGridViews::viewSettings()
{
    ShownForm f;
    for (QTableView *v : {child<QTableView>(f.form, "cxGridDBTableView1"), child<QTableView>(f.form, "cxGridDBTableView2")}) {
        QCOMPARE(v->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(v->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(v->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!v->isSortingEnabled());
        QVERIFY(!v->horizontalHeader()->sectionsMovable());
        QVERIFY(!v->horizontalHeader()->sectionsClickable());
        // Both grids have a 25-pixel header and fixed 28-pixel rows with no row header.
        QCOMPARE(v->horizontalHeader()->height(), 25);
        QVERIFY(v->verticalHeader()->isHidden());
        QCOMPARE(v->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(v->verticalHeader()->defaultSectionSize(), 28);
        QCOMPARE(v->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(v->textElideMode(), Qt::ElideRight);
    }
    // Rows stay 28 high whatever their text.
    auto *m = messageModel(&f.form, {msg(QStringLiteral("文字"), kMe, QString(40, u'长') + "\n\n\n\nend")});
    child<QTableView>(f.form, "cxGridDBTableView1")->setModel(m);
    QCOMPARE(child<QTableView>(f.form, "cxGridDBTableView1")->rowHeight(0), 28);
    QCOMPARE(f.form.messageDelegate()->config().noDataText, QStringLiteral("当前无聊天数据"));
    QCOMPARE(f.form.contactDelegate()->config().noDataText, QStringLiteral("当前无好友数据"));
}

void TestGridViews::columnWidths_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    // An empty size stands for the form's minimum size. 100 rows are enough to bring up the
    // vertical scroll bar.
    QTest::newRow("design size") << QSize(911, 569) << 0;
    QTest::newRow("wider, with a scroll bar") << QSize(1300, 640) << 100;
    QTest::newRow("smallest allowed") << QSize() << 3;
}

void TestGridViews::columnWidths()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    ShownForm f;
    QList<QStringList> data;
    for (int i = 0; i < rows; ++i)
        data << msg(QStringLiteral("文字"), i % 2 ? kMe : kThem, QStringLiteral("x"), i);
    child<QTableView>(f.form, "cxGridDBTableView1")->setModel(messageModel(&f.form, data));
    auto *contacts = new QStandardItemModel(rows, 2, &f.form);
    child<QTableView>(f.form, "cxGridDBTableView2")->setModel(contacts);
    if (size.isEmpty())
        size = f.form.minimumSize();
    f.form.resize(size);
    // QTRY waits until the window system has applied the resize.
    QTRY_COMPARE(f.form.size(), size);
    QCoreApplication::processEvents();

    // Each column should get viewport width × weight / total weight, within a tolerance of the
    // column count for rounding. The message weights add up to 65 + 56 + 343 + 135 = 599, so a
    // 599-pixel viewport would give exactly 65, 56, 343 and 135.
    const auto check = [](QTableView *v, const QList<int> &proportions) {
        QHeaderView *h = v->horizontalHeader();
        const int total = v->viewport()->width();
        int sum = 0, weight = 0;
        for (int p : proportions)
            weight += p;
        for (int i = 0; i < proportions.size(); ++i) {
            QVERIFY(!h->isSectionHidden(i));
            const double expected = double(total) * proportions[i] / weight;
            QVERIFY2(qAbs(h->sectionSize(i) - expected) <= proportions.size(),
                     qPrintable(QStringLiteral("column %1: %2 vs %3").arg(i).arg(h->sectionSize(i)).arg(expected)));
            sum += h->sectionSize(i);
        }
        // Filled exactly: no horizontal scrolling, no gap at the right.
        QCOMPARE(sum, total);
        QCOMPARE(v->horizontalScrollBar()->maximum(), 0);
    };
    check(child<QTableView>(f.form, "cxGridDBTableView1"), {65, 56, 343, 135});
    QVERIFY(child<QTableView>(f.form, "cxGridDBTableView1")->isColumnHidden(4));
    check(child<QTableView>(f.form, "cxGridDBTableView2"), {154, 133});
    // Because widths are measured against the viewport, they must still fill it exactly when the
    // scroll bar takes room.
    if (rows == 100)
        QVERIFY(child<QTableView>(f.form, "cxGridDBTableView1")->verticalScrollBar()->isVisible());
}

void TestGridViews::layoutSurvivesModelChanges()
{
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    // The width before any model is set is the reference for every later change.
    const int col2 = v->columnWidth(2);
    QVERIFY(v->isColumnHidden(4));

    // A model set later, a reset, and a model that gains its columns late.
    auto *m = messageModel(&f.form, {msg(QStringLiteral("文字"), kMe, QStringLiteral("a"))});
    v->setModel(m);
    QVERIFY(v->isColumnHidden(4));
    QCOMPARE(v->columnWidth(2), col2);
    // clear() drops the columns as well, and setColumnCount brings them back; the hidden column
    // and widths must be reapplied.
    m->clear();
    m->setColumnCount(5);
    QVERIFY(v->isColumnHidden(4));
    QCOMPARE(v->columnWidth(2), col2);
    // A model with no columns yet, which gains them after it is set.
    auto *late = new QStandardItemModel(&f.form);
    v->setModel(late);
    late->setColumnCount(5);
    QVERIFY(v->isColumnHidden(4));
    QCOMPARE(v->columnWidth(2), col2);

    // A contact model with more columns than the view shows keeps the extra ones out.
    auto *wide = new QStandardItemModel(2, 4, &f.form);
    child<QTableView>(f.form, "cxGridDBTableView2")->setModel(wide);
    QVERIFY(!child<QTableView>(f.form, "cxGridDBTableView2")->isColumnHidden(1));
    QVERIFY(child<QTableView>(f.form, "cxGridDBTableView2")->isColumnHidden(2));
    QVERIFY(child<QTableView>(f.form, "cxGridDBTableView2")->isColumnHidden(3));
}

void TestGridViews::headerCaptionsAndAlignment()
{
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    // The model names its fields; the header shows the view's captions instead.
    v->setModel(messageModel(&f.form, {}));
    QHeaderView *h = v->horizontalHeader();
    QCoreApplication::processEvents();
    const QImage img = h->grab().toImage();
    const auto section = [&](int i) {
        // Each section inset by two pixels, so borders are not counted as text.
        return QRect(h->sectionViewportPosition(i) + 2, 2, h->sectionSize(i) - 4, h->height() - 4);
    };
    QVERIFY(countInk(img, section(0), Ink::Dark) > 0);    // "类型"
    QCOMPARE(countInk(img, section(1), Ink::Dark), 0);    // blank, never "des0"
    QVERIFY(countInk(img, section(3), Ink::Dark) > 0);    // "发送时间"
    // "内容" sits at the left of its wide column; "发送时间" in the middle of its own.
    const QRect content = section(2);
    // All the ink of "内容" lies within the first 60 pixels of its column, so the caption is
    // left-aligned.
    QVERIFY(countInk(img, QRect(content.left(), content.top(), 60, content.height()), Ink::Dark) > 0);
    QCOMPARE(countInk(img, QRect(content.left() + 60, content.top(), content.width() - 60, content.height()),
                      Ink::Dark),
             0);
    const QRect time = section(3);
    // The time caption leaves its first 20 pixels blank, so it is not left-aligned.
    QCOMPARE(countInk(img, QRect(time.left(), time.top(), 20, time.height()), Ink::Dark), 0);
}

void TestGridViews::noDataText()
{
    ShownForm f;
    for (QTableView *v : {child<QTableView>(f.form, "cxGridDBTableView1"), child<QTableView>(f.form, "cxGridDBTableView2")}) {
        // A band three rows high at the top of the viewport, where the no-data text is expected.
        const QRect band(0, 0, v->viewport()->width(), 3 * 28);
        int grey = 0;
        const QImage empty = f.shot(v);
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                grey += empty.pixelColor(x, y).red() < 200;
        QVERIFY2(grey > 20, v->objectName().toLatin1());
        // One row with empty cells: the text is gone.
        auto *m = new QStandardItemModel(1, v->model()->columnCount(), &f.form);
        v->setModel(m);
        const QImage filled = f.shot(v);
        int left = 0;
        // Starts at y = 30, below the first 28-pixel row, so that row's own drawing is not
        // counted.
        for (int y = 30; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                left += filled.pixelColor(x, y).red() < 200;
        QCOMPARE(left, 0);
    }
}

void TestGridViews::styles_data()
{
    QTest::addColumn<int>("view");     // 1 messages, 2 contacts
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("pixelSize");
    // Contact rows alternate white and f5 by row. Message rows are f5 whatever their parity, and a
    // selected message row is (231, 231, 231) whether or not it has focus.
    const QColor black(Qt::black), white(Qt::white), f5(245, 245, 245), name(83, 87, 98);
    QTest::newRow("contact even row, time") << 2 << 0 << 1 << false << false << white << black << false << 11;
    QTest::newRow("contact odd row, time") << 2 << 1 << 1 << false << false << f5 << black << false << 11;
    QTest::newRow("contact name: column style over row") << 2 << 1 << 0 << false << false << f5 << name << true << 14;
    QTest::newRow("contact selected, focused") << 2 << 0 << 0 << true << true << QColor(83, 109, 165) << white << true
                                               << 14;
    QTest::newRow("contact selected, not focused") << 2 << 1 << 1 << true << false << QColor(144, 148, 160) << white
                                                   << false << 11;
    QTest::newRow("message time, even") << 1 << 0 << 3 << false << false << f5 << black << false << 11;
    QTest::newRow("message time, odd") << 1 << 1 << 3 << false << false << f5 << black << false << 11;
    QTest::newRow("message type") << 1 << 1 << 0 << false << false << f5 << black << false << 14;
    QTest::newRow("message selected, focused") << 1 << 2 << 3 << true << true << QColor(231, 231, 231) << black
                                               << false << 11;
    QTest::newRow("message selected, not focused") << 1 << 2 << 0 << true << false << QColor(231, 231, 231) << black
                                                   << false << 14;
}

void TestGridViews::styles()
{
    QFETCH(int, view);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, selected);
    QFETCH(bool, focused);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(bool, bold);
    QFETCH(int, pixelSize);
    ShownForm f;
    QTableView *v = view == 1 ? child<QTableView>(f.form, "cxGridDBTableView1") : child<QTableView>(f.form, "cxGridDBTableView2");
    GridDelegate *d = view == 1 ? f.form.messageDelegate() : f.form.contactDelegate();
    // All three message rows are kThem. The contact model is an empty 3 × 2 model, since only the
    // position of a cell matters for its style.
    QStandardItemModel *m = view == 1 ? messageModel(&f.form, {msg(QStringLiteral("文字"), kThem, QStringLiteral("a"), 1),
                                                             msg(QStringLiteral("图片"), kThem, QStringLiteral("b"), 2),
                                                             msg(QStringLiteral("文字"), kThem, QStringLiteral("c"), 3)})
                                      : new QStandardItemModel(3, 2, &f.form);
    v->setModel(m);
    // lookFor returns a cell's style without painting, given its selection and focus state.
    const CellLook look = d->lookFor(m->index(row, column), selected, focused, v->font());
    QCOMPARE(look.background, background);
    QCOMPARE(look.font.bold(), bold);
    QCOMPARE(look.font.pixelSize(), pixelSize);
    // Direction and content colours depend on the direction code, so text colour is checked only
    // for contacts and the message columns 0 and 3.
    if (view == 2 || (column != 1 && column != 2))
        QCOMPARE(look.textColor, text);
    // Only the 14-pixel fonts are checked for their family.
    if (pixelSize == 14)
        QCOMPARE(look.font.families().value(0), QStringLiteral("Microsoft YaHei"));
}

void TestGridViews::messageColours_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QColor>("expected");
    // Only Sent is green; Received, an unset role and any other code, such as 2, are maroon.
    QTest::newRow("own message") << kMe << kGreen;
    QTest::newRow("contact's message") << kThem << kMaroon;
    QTest::newRow("no direction") << kNoDirection << kMaroon;
    QTest::newRow("another code") << 2 << kMaroon;
}

void TestGridViews::messageColours()
{
    QFETCH(int, direction);
    QFETCH(QColor, expected);
    ShownForm f;
    auto *m = messageModel(&f.form, {msg(QStringLiteral("文字"), direction, QStringLiteral("hello"))});
    child<QTableView>(f.form, "cxGridDBTableView1")->setModel(m);
    GridDelegate *d = f.form.messageDelegate();
    const QFont font = child<QTableView>(f.form, "cxGridDBTableView1")->font();
    // The direction colour holds under every combination of selection and focus.
    for (bool selected : {false, true}) {
        for (bool focused : {false, true}) {
            QCOMPARE(d->lookFor(m->index(0, 1), selected, focused, font).textColor, expected);
            QCOMPARE(d->lookFor(m->index(0, 2), selected, focused, font).textColor, expected);
            // Type and time keep their styles' colour.
            QCOMPARE(d->lookFor(m->index(0, 0), selected, focused, font).textColor, QColor(Qt::black));
            QCOMPARE(d->lookFor(m->index(0, 3), selected, focused, font).textColor, QColor(Qt::black));
        }
    }
    // The colour follows the code, not what the direction cell says.
    m->item(0, 1)->setText(DirectionLabel(direction == kMe ? kThem : kMe));
    QCOMPARE(d->lookFor(m->index(0, 1), false, false, font).textColor, expected);
    QCOMPARE(d->lookFor(m->index(0, 2), false, false, font).textColor, expected);
}

void TestGridViews::renderedColours()
{
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    const QString text = QStringLiteral("你好你好");
    // Four rows: me, them, me, and a row with no direction. The different type texts keep every
    // row out of a merged run.
    auto *m = messageModel(&f.form, {msg(QStringLiteral("文字"), kMe, text, 1), msg(QStringLiteral("图片"), kThem, text, 2),
                                     msg(QStringLiteral("语音"), kMe, text, 3), msg(QStringLiteral("提示"), kNoDirection, text, 4)});
    v->setModel(m);
    // Row 2 is selected, to show that its colour survives selection.
    v->selectRow(2);
    const QImage img = f.shot(v);
    const Ink expected[] = {Ink::Green, Ink::Maroon, Ink::Green, Ink::Maroon};
    for (int row = 0; row < 4; ++row) {
        const Ink other = expected[row] == Ink::Green ? Ink::Maroon : Ink::Green;
        const QRect content = v->visualRect(m->index(row, 2));
        QVERIFY2(countInk(img, content, expected[row]) > 0, qPrintable(QString::number(row)));
        QCOMPARE(countInk(img, content, other), 0);
        const QRect dir = v->visualRect(m->index(row, 1));
        // The direction cell of the row without a direction code is not checked.
        if (row < 3)
            QVERIFY(countInk(img, dir, expected[row]) > 0);
        // Type and time in plain ink.
        for (int col : {0, 3}) {
            const QRect r = v->visualRect(m->index(row, col));
            QVERIFY(countInk(img, r, Ink::Dark) > 0);
            QCOMPARE(countInk(img, r, Ink::Green) + countInk(img, r, Ink::Maroon), 0);
        }
    }
}

void TestGridViews::mergedRuns()
{
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    const QString t = QStringLiteral("文字");
    auto *m = messageModel(&f.form, {msg(t, kMe, QStringLiteral("一"), 1), msg(t, kMe, QStringLiteral("二"), 2),
                                     msg(t, kMe, QStringLiteral("三"), 3), msg(t, kThem, QStringLiteral("四"), 4)});
    v->setModel(m);
    // No row selected: a selected row stands out of its block (tested below).
    v->selectionModel()->clear();
    const QImage img = f.shot(v);
    const auto cell = [&](int row, int col) { return v->visualRect(m->index(row, col)); };

    // One "我" for the run of three, in its middle row, green; the next run maroon.
    QCOMPARE(countInk(img, cell(0, 1), Ink::Green), 0);
    QVERIFY(countInk(img, cell(1, 1), Ink::Green) > 0);
    QCOMPARE(countInk(img, cell(2, 1), Ink::Green), 0);
    QVERIFY(countInk(img, cell(3, 1), Ink::Maroon) > 0);
    QCOMPARE(countInk(img, cell(1, 1), Ink::Maroon), 0);
    // The type run of four has its text across the middle of rows 1 and 2.
    QCOMPARE(countInk(img, cell(0, 0), Ink::Dark), 0);
    QVERIFY(countInk(img, cell(1, 0), Ink::Dark) > 0);
    QVERIFY(countInk(img, cell(2, 0), Ink::Dark) > 0);
    QCOMPARE(countInk(img, cell(3, 0), Ink::Dark), 0);

    // No grid line inside a block; lines between unmerged cells and after a run.
    const QColor line = GridDelegate::gridLineColor();
    const auto bottomOf = [&](int row, int col) {
        const QRect r = cell(row, col);
        // Samples the bottom pixel row of the cell, three pixels in from the left edge, where a
        // grid line would be drawn.
        return img.pixelColor(r.left() + 3, r.bottom());
    };
    QVERIFY(bottomOf(0, 1) != line);
    QVERIFY(bottomOf(1, 1) != line);
    // The line appears only under the run's last row. The unmerged time column has a line under
    // every row.
    QCOMPARE(bottomOf(2, 1), line);
    QCOMPARE(bottomOf(0, 3), line);
    QVERIFY(bottomOf(2, 0) != line);
    QCOMPARE(bottomOf(3, 0), line);

    // The block's text extent is the whole run, wherever the cell lies in it.
    GridDelegate *d = f.form.messageDelegate();
    const QRect r2 = cell(2, 1);
    // For row 2 (offset 2, length 3) the text rectangle starts 2 × 28 pixels above the cell and is
    // 3 × 28 pixels high, covering the whole run. The unmerged content cell keeps its own
    // rectangle.
    QCOMPARE(d->textRectFor(m->index(2, 1), r2), QRect(r2.left(), r2.top() - 2 * 28, r2.width(), 3 * 28));
    QCOMPARE(d->textRectFor(m->index(2, 2), cell(2, 2)), cell(2, 2));
}

void TestGridViews::selectedRowLeavesItsBlock_data()
{
    QTest::addColumn<int>("selected");
    // The selected row's position in the four-row block: last, inside, or first.
    QTest::newRow("ends the block") << 3;
    QTest::newRow("inside the block") << 1;
    QTest::newRow("starts the block") << 0;
}

void TestGridViews::selectedRowLeavesItsBlock()
{
    QFETCH(int, selected);
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    const QString t = QStringLiteral("文字");
    // One block of four "文字"/"我" rows, then a row of its own.
    auto *m = messageModel(&f.form, {msg(t, kMe, QStringLiteral("一"), 1), msg(t, kMe, QStringLiteral("二"), 2),
                                     msg(t, kMe, QStringLiteral("三"), 3), msg(t, kMe, QStringLiteral("四"), 4),
                                     msg(QStringLiteral("图片"), kThem, QStringLiteral("五"), 5)});
    v->setModel(m);
    // Row 2 is selected and painted first, so the later move also has to redraw the block of the
    // old selection.
    v->selectRow(2);
    f.shot(v);
    v->selectRow(selected);   // moving the selection redraws the whole block
    const QImage img = f.shot(v);
    const auto cell = [&](int row, int col) { return v->visualRect(m->index(row, col)); };
    // The selected ground is read from the form's own style, not hard-coded.
    const QColor selectedGround = f.form.gridStyles().cxStyle7.background.value();
    const QColor line = GridDelegate::gridLineColor();

    // The selected row shows its own type and direction, on the selection's ground.
    QVERIFY(countInk(img, cell(selected, 0), Ink::Dark) > 0);
    QVERIFY(countInk(img, cell(selected, 1), Ink::Green) > 0);
    for (int col : {0, 1}) {
        const QRect r = cell(selected, col);
        QCOMPARE(img.pixelColor(r.left() + 2, r.top() + 2), selectedGround);
        // The selected row closes with a line under it, cutting it off from the rest of the block.
        QCOMPARE(img.pixelColor(r.left() + 3, r.bottom()), line);   // closed off from the block below
    }
    // The rest of the block: each part above and below shows the label once,
    // in the middle of its rows, on the unselected ground.
    const auto partInk = [&](int first, int last, int col, Ink ink) {
        int n = 0;
        for (int r = first; r <= last; ++r)
            n += countInk(img, cell(r, col), ink);
        return n;
    };
    if (selected > 0) {
        QVERIFY(partInk(0, selected - 1, 0, Ink::Dark) > 0);
        QVERIFY(partInk(0, selected - 1, 1, Ink::Green) > 0);
        QVERIFY(img.pixelColor(cell(0, 0).left() + 2, cell(0, 0).top() + 2) != selectedGround);
        // The part above the selected row also ends with a line of its own.
        QCOMPARE(img.pixelColor(cell(selected - 1, 0).left() + 3, cell(selected - 1, 0).bottom()), line);
    }
    if (selected < 3) {
        QVERIFY(partInk(selected + 1, 3, 0, Ink::Dark) > 0);
        QVERIFY(partInk(selected + 1, 3, 1, Ink::Green) > 0);
    }
    // Only a part of at least two rows can be missing a line inside it. With selected = 0 the part
    // is rows 1-3, so the bottom of row 1 is checked.
    if (3 - selected >= 2) {
        // A part of two rows or more has no line inside it.
        QVERIFY(img.pixelColor(cell(selected + 1, 0).left() + 3, cell(selected + 1, 0).bottom()) != line);
    }
}

void TestGridViews::longRunShowsItsTextInView()
{
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    // 300 text messages from alternating sides: one type block of 300 rows.
    QList<QStringList> rows;
    // Alternating sides leave the direction column unmerged, but all 300 type cells form one run,
    // whose middle is row 150.
    for (int i = 0; i < 300; ++i)
        rows << msg(QStringLiteral("文字"), i % 2 ? kThem : kMe, QStringLiteral("m%1").arg(i), i);
    auto *m = messageModel(&f.form, rows);
    v->setModel(m);
    const auto typeColumnInk = [&] {
        const QImage img = f.shot(v);
        // Takes the type column's x-range from the top visible row and counts ink over the whole
        // viewport height.
        const QRect col = v->visualRect(m->index(v->rowAt(0), 0));
        return countInk(img, QRect(col.left(), 0, col.width(), v->viewport()->height()), Ink::Dark);
    };
    // The block's middle (row 150) is far below the first screen, and later far
    // above it: its label still shows on the part that can be seen.
    QVERIFY(typeColumnInk() > 0);
    // With row 280 at the top, the run's middle lies far above the viewport.
    v->scrollTo(m->index(280, 2), QAbstractItemView::PositionAtTop);
    QVERIFY(typeColumnInk() > 0);
    v->scrollTo(m->index(150, 2), QAbstractItemView::PositionAtCenter);
    QVERIFY(typeColumnInk() > 0);
}

void TestGridViews::mergedColumnWithoutRoles()
{
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    auto *m = messageModel(&f.form, {msg(QStringLiteral("文字"), kMe, QStringLiteral("a"), 1),
                                     msg(QStringLiteral("文字"), kMe, QStringLiteral("b"), 2)},
                           false);
    v->setModel(m);
    const QImage img = f.shot(v);
    // Without run roles every cell stands alone and shows its own text.
    QVERIFY(countInk(img, v->visualRect(m->index(0, 1)), Ink::Green) > 0);
    QVERIFY(countInk(img, v->visualRect(m->index(1, 1)), Ink::Green) > 0);
}

void TestGridViews::largeConversationPaintsVisibleCellsOnly()
{
    ShownForm f;
    QTableView *v = child<QTableView>(f.form, "cxGridDBTableView1");
    LargeConversation model;
    v->setModel(&model);
    // Row 150,000 has the fixed 28-pixel height without any sizing work.
    QCOMPARE(v->rowHeight(150000), 28);
    QCoreApplication::processEvents();
    v->scrollTo(model.index(100000, 2), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    // Reset after scrolling, so only the paint done for the grab is counted.
    model.roleLookups = 0;
    const QImage img = f.shot(v);
    // Rows that fit in the viewport, plus two for partly shown rows; the bound allows four lookups
    // for each of the five columns of those rows.
    const int visibleRows = v->viewport()->height() / 28 + 2;
    // A few lookups per visible cell, not per row of the conversation.
    QVERIFY2(model.roleLookups <= visibleRows * 5 * 4,
             qPrintable(QStringLiteral("%1 lookups for %2 rows").arg(model.roleLookups).arg(visibleRows)));
    QVERIFY(model.roleLookups > 0);
    // And the visible part is drawn: row 100000 is the first of a run of "对方" (100000 / 3 is odd).
    const int top = v->rowAt(0);
    // A small margin above row 100000 is accepted for where scrolling settles.
    QVERIFY2(top >= 99990 && top <= 100000, qPrintable(QString::number(top)));
    // Rows 100000-100002 belong to odd run 33333 (maroon), and run 33334 (green) follows, so both
    // inks must be visible.
    QVERIFY(countInk(img, QRect(0, 0, v->viewport()->width(), v->viewport()->height()), Ink::Maroon) > 0);
    QVERIFY(countInk(img, QRect(0, 0, v->viewport()->width(), v->viewport()->height()), Ink::Green) > 0);
    // The model is declared after the form and destroyed first, so it is detached from the view
    // beforehand.
    v->setModel(nullptr);
}

QTEST_MAIN(TestGridViews)
#include "tst_gridviews.moc"
