/*
 * Tests the windows that open when a message in the main window's grid is double-clicked: a text
 * window for text-like message types and a picture window for type 3. Each test fills a fixture
 * store with one conversation through fillStore, builds and reads the form, then calls
 * doubleClickRow, whose callback inspects the modal window while it is open and must close it.
 * Values captured inside the callback are checked after it returns. The test then waits for the
 * window to be destroyed and for g_textWindow or g_pictureWindow to return to null. Save tests
 * queue answers for the save dialog in h.env.dialogs.saveAnswers and afterwards check the recorded
 * dialog requests, the files written and any message boxes.
 */
#include "core/sqlite.h"
#include "support/widgetlookup.h"
#include "support/formharness.h"
#include "support/modalwatcher.h"
#include "ui/querygridmodel.h"
#include "ui/scaledpicture.h"
#include "ui/textwindow.h"
#include "ui/picturewindow.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <functional>

namespace {

// Carries a start marker, forty repeats of a phrase and a second line with an end marker, so a
// full comparison proves nothing was cut, the line break included.
const QString kLongText = QString("开头 ") + QString("很长的一段话，").repeated(40) + QString("\n第二行 结尾");

// The conversation of wxid_a in table order; MesLocalID is the position + 1.
enum Row {
    // Enum values are zero-based grid rows; plus one they give the MesLocalID used in picture file
    // names, as in picturePath.
    LongText,       // 1, type 1
    Voice,          // 2, type 34
    Notice,         // 3, type 10000
    Picture,        // 4, type 3, picture file present
    PictureMissing, // 5, type 3, no file
    PictureCorrupt, // 6, type 3, file is not a JPEG
    Mail,           // 7, type 35
    System,         // 8, type 40
    Emoji,          // 9, type 47
    NoType,         // 10, type NULL
    BigPicture,     // 11, type 3, 4000 x 3000
};

// Colour of the 40 x 30 picture; pixel checks compare against it through near() rather than
// exactly.
const QColor kPictureColour(200, 30, 30);

// Adds the eleven messages in Row order, then writes picture files for Picture and PictureCorrupt
// only, so PictureMissing has no file at all.
void fillStore(FormHarness &h, bool bigPicture = false)
{
    FixtureStore &s = *h.store;
    s.addContact("wxid_a", QString("甲"));
    s.addMessage("wxid_a", 1000, kLongText, 1, 0);
    s.addMessage("wxid_a", 1001, QString("语音的存储文字"), 34, 1);
    s.addMessage("wxid_a", 1002, QString("撤回了一条消息"), 10000, 1);
    s.addMessage("wxid_a", 1003, QString("<img/>"), 3, 0);
    s.addMessage("wxid_a", 1004, QString("<img/>"), 3, 1);
    s.addMessage("wxid_a", 1005, QString("<img/>"), 3, 1);
    s.addMessage("wxid_a", 1006, QString("邮件正文"), 35, 1);
    s.addMessage("wxid_a", 1007, QString("系统消息"), 40, 1);
    s.addMessage("wxid_a", 1008, QString("<emoji md5=\"x\"/>"), 47, 0);
    s.addMessage("wxid_a", 1009, QString("无类型"), 1, 0);
    // addMessage takes an int type, so NoType is inserted as type 1 and its Type is set to NULL
    // afterwards; MesLocalID 10 is NoType, enum value 9 plus one.
    s.exec(QString("UPDATE %1 SET Type=NULL WHERE MesLocalID=10").arg(FixtureStore::chatTable("wxid_a")));
    s.addMessage("wxid_a", 1010, QString("<img/>"), 3, 0);
    ExportFolderFixture::addPicture(h.account, "wxid_a", Picture + 1, kPictureColour, 40, 30);
    // The corrupt entry has a file under the right name, so it is found, but its bytes are plain
    // text and do not decode as a picture.
    WriteBytes(h.account + "Img/" + Md5Lower("wxid_a") + "/" + QString::number(PictureCorrupt + 1) + ".pic",
               "this is not a JPEG picture");
    // Only largePicture passes true; everywhere else BigPicture has no file.
    if (bigPicture)
        ExportFolderFixture::addPicture(h.account, "wxid_a", BigPicture + 1, Qt::darkGreen, 4000, 3000);
}

// Each channel may differ by at most 23, a tolerance for JPEG loss and for scaling.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// Returns an empty array when the file cannot be opened, so an absent file compares equal to an
// empty array.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the same path fillStore writes: the account folder, Img/, the contact's Md5Lower and the
// row plus one with .pic.
QString picturePath(const FormHarness &h, int row)
{
    return h.account + "Img/" + Md5Lower("wxid_a") + "/" + QString::number(row + 1) + ".pic";
}

// Double-clicks the content cell of a row; action runs on the window that
// opens and must close it (the handler returns only then).
void doubleClickRow(MainWindow &f, int row, const std::function<void(QWidget *)> &action)
{
    // Column 2 is the content cell; scrollTo makes its visualRect valid before the click point is
    // taken.
    QTableView *view = child<QTableView>(f, "cxGridDBTableView1");
    const QModelIndex index = f.messageModel()->index(row, 2);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // The watcher runs action on the modal window; doubleClickRow returns only after that window
    // closes, so done() is false when no modal window appeared.
    ModalWatcher watcher(action);
    // A single click comes before the double-click, as with a real mouse; textWindow checks that
    // the query's current row is then the clicked row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QVERIFY2(watcher.done(), "no modal window opened");
}

// Counts top-level widgets of that class, including closed ones not yet destroyed, so callers wait
// with QTRY for the count to drop.
int windowsOf(const char *className)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits(className))
            ++n;
    return n;
}

// What a picture window looked like while it was open.
struct PictureState
{
    // True only when the window is a PictureWindow and is also the object g_pictureWindow points
    // to.
    bool isForm3 = false;
    QString caption;
    bool hasImage = false;
    QSize imageSize;
    // The raw bytes the window holds, compared with the .pic file.
    QByteArray data;
    // Read from ScaledPicture::shownSize and kept beside pixmap, which is the size of the label's
    // scaled pixmap.
    QSize shown;
    QSize pixmap;
};

// Returns a default state when w is not a PictureWindow, so every later check on isForm3 or
// hasImage fails instead of crashing.
PictureState inspect(QWidget *w)
{
    PictureState s;
    auto *form = qobject_cast<PictureWindow *>(w);
    s.isForm3 = form && form == g_pictureWindow;
    if (!form)
        return s;
    s.caption = form->windowTitle();
    s.hasImage = child<ScaledPicture>(*form, "Image1")->hasImage();
    s.imageSize = child<ScaledPicture>(*form, "Image1")->image().size();
    s.data = form->pictureData();
    s.shown = child<ScaledPicture>(*form, "Image1")->shownSize();
    s.pixmap = child<ScaledPicture>(*form, "Image1")->pixmap().size();
    return s;
}

// The picture fills the area in one direction, keeps its aspect ratio and
// sits in the top-left corner.
void verifyFitted(const QSize &pixmap, const QSize &area, const QSize &picture)
{
    QVERIFY2(pixmap.width() <= area.width() && pixmap.height() <= area.height(), "picture larger than its area");
    QVERIFY2(pixmap.width() == area.width() || pixmap.height() == area.height(), "picture does not fill its area");
    const double want = double(picture.width()) / picture.height();
    const double got = double(pixmap.width()) / pixmap.height();
    QVERIFY2(qAbs(want - got) < 0.02, qPrintable(QString("aspect %1 instead of %2").arg(got).arg(want)));
}

} // namespace

class TestDetailWindows : public QObject
{
    Q_OBJECT
private slots:
    void textWindow_data();
    void textWindow();
    void textWindowAtMostOne();
    void pictureWindow();
    void pictureMissingOrCorrupt_data();
    void pictureMissingOrCorrupt();
    void save_data();
    void save();
    void saveCancelled();
    void savePreview();
    void saveFailure();
    void closing_data();
    void closing();
    void resizeRescales();
    void largePicture();
};

// Every text-like type, including a NULL type, must show its stored content unchanged.
void TestDetailWindows::textWindow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("type 1, longer than its cell") << int(LongText) << kLongText;
    QTest::newRow("type 34, stored text") << int(Voice) << QString("语音的存储文字");
    QTest::newRow("type 10000, without @") << int(Notice) << QString("撤回了一条消息");
    QTest::newRow("type 35") << int(Mail) << QString("邮件正文");
    QTest::newRow("type 40") << int(System) << QString("系统消息");
    QTest::newRow("type 47, stored text") << int(Emoji) << QString("<emoji md5=\"x\"/>");
    QTest::newRow("no type") << int(NoType) << QString("无类型");
}

void TestDetailWindows::textWindow()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    // Eleven rows: the NULL-type message still appears in the grid.
    QCOMPARE(f.messageModel()->rowCount(), 11);
    // Proves the grid column is narrower in pixels than the cell text, so matching text in the
    // window shows more than the grid could.
    if (row == LongText) {
        // The grid cuts this text; the window shows all of it.
        const QString cell = f.messageModel()->index(row, 2).data().toString();
        QVERIFY(child<QTableView>(f, "cxGridDBTableView1")->fontMetrics().horizontalAdvance(cell)
                > child<QTableView>(f, "cxGridDBTableView1")->columnWidth(2));
    }

    // QPointer turns null when the window is destroyed, which the QTRY check below relies on.
    QPointer<QWidget> seen;
    QString shown, caption;
    bool wasForm2 = false, readOnly = false, scrollBar = false, modal = false;
    QSize clientSize;
    QPoint centreOffset;
    int currentRow = -1;
    // Everything is read inside the callback because the window is closed before doubleClickRow
    // returns.
    doubleClickRow(f, row, [&](QWidget *w) {
        seen = w;
        auto *form = qobject_cast<TextWindow *>(w);
        wasForm2 = form && form == g_textWindow;
        if (form) {
            shown = child<QPlainTextEdit>(*form, "Memo1")->toPlainText();
            caption = form->windowTitle();
            readOnly = child<QPlainTextEdit>(*form, "Memo1")->isReadOnly();
            scrollBar = child<QPlainTextEdit>(*form, "Memo1")->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
            clientSize = form->size();
        }
        // Modal both by its own flag and as the application's active modal widget.
        modal = w->isModal() && QApplication::activeModalWidget() == w;
        // Offset between the two frame centres; fewer than 40 pixels in Manhattan length counts as
        // centred.
        centreOffset = w->frameGeometry().center() - f.frameGeometry().center();
        // Taken while the window is open: opening it must leave the query on the clicked row.
        currentRow = f.conversationQuery()->currentRow();
        w->close();
    });
    QVERIFY(wasForm2);
    QCOMPARE(shown, text);
    QCOMPARE(caption, QString("文字窗口"));
    QVERIFY(readOnly);
    QVERIFY(scrollBar);
    QCOMPARE(clientSize, QSize(394, 181));
    QVERIFY(modal);
    QVERIFY2(centreOffset.manhattanLength() < 40, "not centred on the main window");
    QCOMPARE(currentRow, row);
    // Closed means gone.
    QTRY_VERIFY(seen.isNull());
    QCOMPARE(g_textWindow, nullptr);
    // No message box may be raised for any text-like type.
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

// A second request while a window is open must neither add a window nor replace its content: the
// Voice text stays after asking for Mail.
void TestDetailWindows::textWindowAtMostOne()
{
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    int windows = 0;
    QString text;
    doubleClickRow(f, Voice, [&](QWidget *w) {
        // The handler again, on another row, while the window is open.
        f.conversationQuery()->setCurrentRow(Mail);
        f.openMessage();
        windows = windowsOf("TextWindow");
        text = g_textWindow ? child<QPlainTextEdit>(*g_textWindow, "Memo1")->toPlainText() : QString();
        w->close();
    });
    QCOMPARE(windows, 1);
    QCOMPARE(text, QString("语音的存储文字"));
    QTRY_COMPARE(windowsOf("TextWindow"), 0);

    // The same rule for the picture window: a second openMessage on the same row leaves one
    // window.
    doubleClickRow(f, Picture, [&](QWidget *w) {
        f.openMessage();
        windows = windowsOf("PictureWindow");
        w->close();
    });
    QCOMPARE(windows, 1);
    QTRY_COMPARE(windowsOf("PictureWindow"), 0);
    QCOMPARE(g_pictureWindow, nullptr);
}

void TestDetailWindows::pictureWindow()
{
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    // A stale working copy of the same number is replaced.
    const QString copy = h.env.tempDir() + QString::number(Picture + 1) + ".jpg";
    QVERIFY(WriteBytes(copy, "stale"));

    PictureState s;
    QPointer<QWidget> seen;
    QSize client, panel, image;
    QRect saveButton, closeButton;
    // saveTakesTab starts true so that a failed cast makes its check fail.
    bool closeIsDefault = false, saveTakesTab = true;
    doubleClickRow(f, Picture, [&](QWidget *w) {
        seen = w;
        s = inspect(w);
        if (auto *form = qobject_cast<PictureWindow *>(w)) {
            client = form->size();
            panel = child<QFrame>(*form, "Panel1")->size();
            image = child<ScaledPicture>(*form, "Image1")->size();
            // The save button's rectangle is mapped into Panel1 coordinates, while the close
            // button's geometry is relative to its own parent.
            saveButton = QRect(child<QPushButton>(*form, "BitBtn5")->mapTo(child<QFrame>(*form, "Panel1"), QPoint()), child<QPushButton>(*form, "BitBtn5")->size());
            closeButton = child<QPushButton>(*form, "BitBtn2")->geometry();
            closeIsDefault = child<QPushButton>(*form, "BitBtn2")->isDefault();
            saveTakesTab = child<QPushButton>(*form, "BitBtn5")->focusPolicy() & Qt::TabFocus;
        }
        w->close();
    });
    QVERIFY(s.isForm3);
    QCOMPARE(s.caption, QString("图片展示"));
    QVERIFY(s.hasImage);
    QCOMPARE(s.imageSize, QSize(40, 30));
    const QByteArray original = fileBytes(picturePath(h, Picture));
    QCOMPARE(fileBytes(copy), original);
    QCOMPARE(s.data, original);
    // The window is 454 high: a 41-pixel panel plus a 413-pixel picture area, all 312 wide.
    QCOMPARE(client, QSize(312, 454));
    QCOMPARE(panel, QSize(312, 41));
    QCOMPARE(image, QSize(312, 413));
    // Scaled up to the area's width, 4:3 kept.
    QCOMPARE(s.pixmap, QSize(312, 234));
    QCOMPARE(saveButton, QRect(11, 8, 86, 24));
    QCOMPARE(closeButton, QRect(14, 7, 75, 24));
    QVERIFY(closeIsDefault);
    QVERIFY(!saveTakesTab);
    QTRY_VERIFY(seen.isNull());
    QCOMPARE(g_pictureWindow, nullptr);
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestDetailWindows::pictureMissingOrCorrupt_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("missing file") << int(PictureMissing);
    QTest::newRow("not a JPEG") << int(PictureCorrupt);
}

void TestDetailWindows::pictureMissingOrCorrupt()
{
    QFETCH(int, row);
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    const QString target = h.env.tempDir() + "saved/out.jpg";
    QVERIFY(QDir().mkpath(h.env.tempDir() + "saved"));
    // One queued dialog answer naming target, consumed by the save click.
    h.env.dialogs.saveAnswers.enqueue({target, 1});
    PictureState s;
    int saveRequests = -1;
    doubleClickRow(f, row, [&](QWidget *w) {
        s = inspect(w);
        if (auto *form = qobject_cast<PictureWindow *>(w))
            child<QPushButton>(*form, "BitBtn5")->click();
        saveRequests = h.env.dialogs.saveRequests.size();
        w->close();
    });
    QVERIFY(s.isForm3);
    QVERIFY(!s.hasImage);
    // A missing or undecodable file leaves the window with no data and no pixmap.
    QVERIFY(s.data.isEmpty());
    QVERIFY(s.pixmap.isEmpty());
    // The dialog was asked, but without a picture nothing is written or said.
    QCOMPARE(saveRequests, 1);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QDir(h.env.tempDir() + "saved").isEmpty());
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestDetailWindows::save_data()
{
    // The chosen name's extension is replaced with .jpg, or .jpg is added; only the last dot of
    // the file name counts, and dots in folder names are ignored.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow(".png name") << "shot.png" << "shot.jpg";
    QTest::newRow("no extension") << "shot" << "shot.jpg";
    QTest::newRow("two dots") << "my.shot.png" << "my.shot.jpg";
    QTest::newRow("already .jpg") << "shot.jpg" << "shot.jpg";
    QTest::newRow("dot in a folder name") << "album.2012/shot" << "album.2012/shot.jpg";
    QTest::newRow("replaces an existing file") << "old.png" << "old.jpg";
}

void TestDetailWindows::save()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    const QString dir = h.env.tempDir() + "saved/";
    QVERIFY(QDir().mkpath(dir + "album.2012"));
    // An old.jpg already exists so the last row checks that it is overwritten.
    QVERIFY(WriteBytes(dir + "old.jpg", "an older file of that name"));
    h.env.dialogs.saveAnswers.enqueue({dir + chosen, 1});

    doubleClickRow(f, Picture, [&](QWidget *w) {
        if (auto *form = qobject_cast<PictureWindow *>(w))
            child<QPushButton>(*form, "BitBtn5")->click();
        w->close();
    });
    QCOMPARE(h.env.dialogs.saveRequests.size(), 1);
    const SaveFileRequest &asked = h.env.dialogs.saveRequests[0];
    // The request must ask for a .jpg default extension, a JPEG-only filter and an overwrite
    // prompt.
    QCOMPARE(asked.defaultExt, QString(".jpg"));
    QCOMPARE(asked.filter, QString("JPEG Image File (*.jpg)|*.jpg"));
    QVERIFY(asked.overwritePrompt);
    // The dialog is given the picture to preview.
    QVERIFY(!asked.preview.isNull());
    QCOMPARE(asked.preview.size(), QImage(picturePath(h, Picture), "JPEG").size());
    // The saved file is the picture's own JPEG data, under the .jpg name only.
    QCOMPARE(fileBytes(dir + written), fileBytes(picturePath(h, Picture)));
    // When the name was changed, nothing is created under the name as typed.
    if (chosen != written)
        QVERIFY(!QFileInfo::exists(dir + chosen));
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestDetailWindows::savePreview()
{
    // Qt's own save dialog, never shown: the picture sits beside its files,
    // fitted with its proportions kept.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QFileDialog dialog;
    // A preview can only be added to Qt's own widget dialog, so AddPicturePreview must switch off
    // the native dialog.
    AddPicturePreview(dialog, picture);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QLabel *preview = child<QLabel>(dialog, "PicturePreview");
    // 400 x 200 fitted into 180 wide gives 180 x 90; a uniform fill with no JPEG step lets the
    // centre pixel match exactly.
    QCOMPARE(preview->pixmap().deviceIndependentSize().toSize(), QSize(180, 90));
    QCOMPARE(preview->pixmap().toImage().pixelColor(90, 45), QColor(200, 40, 40));
    // Beside the list of files: in the row of the dialog's file list.
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    QVERIFY(grid);
    const int at = grid->indexOf(preview);
    QVERIFY(at >= 0);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    // Row 1 of the dialog's grid holds its file list; the preview takes the last column, at least
    // the fourth.
    QCOMPARE(row, 1);
    QCOMPARE(column, grid->columnCount() - 1);
    QVERIFY(column >= 3);
}

void TestDetailWindows::saveCancelled()
{
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    const QString dir = h.env.tempDir() + "saved/";
    QVERIFY(QDir().mkpath(dir));
    // An empty path stands for a cancelled dialog: one request is recorded, no file and no box
    // follow.
    h.env.dialogs.saveAnswers.enqueue({QString(), 1});   // cancel
    doubleClickRow(f, Picture, [&](QWidget *w) {
        if (auto *form = qobject_cast<PictureWindow *>(w))
            child<QPushButton>(*form, "BitBtn5")->click();
        w->close();
    });
    QCOMPARE(h.env.dialogs.saveRequests.size(), 1);
    QVERIFY(QDir(dir).isEmpty());
    QVERIFY(h.env.boxes.boxes.isEmpty());
}

void TestDetailWindows::saveFailure()
{
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    // A file where the folder should be: no one can write there, root neither.
    const QString blocker = h.env.tempDir() + "blocker";
    QVERIFY(WriteBytes(blocker, "a file, not a folder"));
    h.env.dialogs.saveAnswers.enqueue({blocker + "/shot.png", 1});
    bool stillOpen = false;
    doubleClickRow(f, Picture, [&](QWidget *w) {
        if (auto *form = qobject_cast<PictureWindow *>(w))
            child<QPushButton>(*form, "BitBtn5")->click();
        stillOpen = w->isVisible();
        w->close();
    });
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    const RecordedBox &box = h.env.boxes.boxes[0];
    QCOMPARE(box.icon, BoxIcon::Error);
    QCOMPARE(box.caption, QApplication::applicationName());
    // The error text names the .jpg path, so the extension is rewritten before the write fails.
    QVERIFY2(box.text.contains(blocker + "/shot.jpg"), qPrintable(box.text));
    // The blocking file itself is left untouched.
    QCOMPARE(fileBytes(blocker), QByteArray("a file, not a folder"));
    // The window stays for another try.
    QVERIFY(stillOpen);
}

void TestDetailWindows::closing_data()
{
    // Three ways the picture window must close itself: Return, a click on the picture and the
    // close button.
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("click on the picture") << "picture";
    QTest::newRow("close button") << "button";
}

void TestDetailWindows::closing()
{
    QFETCH(QString, how);
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    QPointer<QWidget> seen;
    bool hiddenByAction = false;
    doubleClickRow(f, Picture, [&](QWidget *w) {
        seen = w;
        auto *form = qobject_cast<PictureWindow *>(w);
        if (!form)
            return w->close(), void();
        if (how == "enter")
            QTest::keyClick(form, Qt::Key_Return);
        else if (how == "picture")
            QTest::mouseClick(child<ScaledPicture>(*form, "Image1"), Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(child<QPushButton>(*form, "BitBtn2"), Qt::LeftButton);
        // Judged right after the action; the fallback close keeps doubleClickRow from waiting
        // forever when the action did nothing.
        hiddenByAction = !form->isVisible();
        if (!hiddenByAction)
            form->close();
    });
    QVERIFY(hiddenByAction);
    QTRY_VERIFY(seen.isNull());
    QCOMPARE(g_pictureWindow, nullptr);
}

void TestDetailWindows::resizeRescales()
{
    FormHarness h;
    fillStore(h);
    MainWindow &f = h.makeForm();
    h.read();
    struct Step
    {
        QSize window, area, pixmap;
        QColor topLeft, beside;
    };
    QList<Step> steps;
    // Wide, tall and large sizes, then back to the start size of 312 x 454.
    const QList<QSize> sizes{{600, 300}, {250, 700}, {1000, 900}, {312, 454}};
    doubleClickRow(f, Picture, [&](QWidget *w) {
        auto *form = qobject_cast<PictureWindow *>(w);
        if (!form)
            return w->close(), void();
        for (const QSize &size : sizes) {
            form->resize(size);
            // Processes pending events; the QTRY below then waits until the layout has given the
            // label the new width.
            QTest::qWait(0);
            QTRY_COMPARE_WITH_TIMEOUT(child<ScaledPicture>(*form, "Image1")->size().width(), size.width(), 2000);
            QLabel *label = child<ScaledPicture>(*form, "Image1");
            // What the label draws: the picture in its top-left corner and
            // nothing of it beside or below.
            const QImage drawn = label->grab().toImage();
            const QSize pm = label->pixmap().size();
            // Samples right of the pixmap when at least four pixels remain, else just below it,
            // clamped to the last row. Example: at 600 x 300 the area is 600 x 259, the pixmap is
            // 345 x 259 and the sample is (348, 2); at 250 x 700 the pixmap is 250 x 187 and the
            // sample is (2, 190).
            const QPoint beside = pm.width() + 4 < drawn.width() ? QPoint(pm.width() + 3, 2)
                                                                 : QPoint(2, qMin(pm.height() + 3, drawn.height() - 1));
            steps.append({form->size(), label->size(), pm, drawn.pixelColor(2, 2), drawn.pixelColor(beside)});
        }
        form->close();
    });
    QCOMPARE(steps.size(), sizes.size());
    for (int i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        QCOMPARE(s.window, sizes[i]);
        // The picture area is the window minus the 41-pixel panel.
        QCOMPARE(s.area, QSize(sizes[i].width(), sizes[i].height() - 41));
        verifyFitted(s.pixmap, s.area, QSize(40, 30));
        QVERIFY2(near(s.topLeft, kPictureColour), qPrintable(s.topLeft.name()));
        QVERIFY2(!near(s.beside, kPictureColour), qPrintable(s.beside.name()));
    }
    QCOMPARE(steps[0].pixmap, QSize(345, 259));   // height-bound
    QCOMPARE(steps[1].pixmap, QSize(250, 187));   // width-bound
    // 1000 x 859 is bound by width: 1000 * 30 / 40 = 750.
    QCOMPARE(steps[2].pixmap, QSize(1000, 750));  // scaled up
}

void TestDetailWindows::largePicture()
{
    FormHarness h;
    fillStore(h, true);
    MainWindow &f = h.makeForm();
    h.read();
    const QString target = h.env.tempDir() + "big.jpg";
    h.env.dialogs.saveAnswers.enqueue({target, 1});
    PictureState s;
    doubleClickRow(f, BigPicture, [&](QWidget *w) {
        s = inspect(w);
        if (auto *form = qobject_cast<PictureWindow *>(w))
            child<QPushButton>(*form, "BitBtn5")->click();
        w->close();
    });
    QVERIFY(s.hasImage);
    // The decoded image keeps its full size; only the pixmap is scaled.
    QCOMPARE(s.imageSize, QSize(4000, 3000));
    // Shown at the window's size only, from the one decoded picture.
    QCOMPARE(s.pixmap, QSize(312, 234));
    // Saving writes the original bytes, not the scaled pixmap.
    QCOMPARE(fileBytes(target), fileBytes(picturePath(h, BigPicture)));
}

// QTEST_MAIN supplies main(), which creates the application object and runs each private slot as a
// test; the class is declared in this .cpp, so its moc output is included below.
QTEST_MAIN(TestDetailWindows)
#include "tst_detailwindows.moc"
