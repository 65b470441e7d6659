/*
 * Checks the main window's texts in each interface language, using the real translators as the
 * program's start installs them. Each test installs the translators through InstalledLanguage
 * before a FormHarness builds the window. It fills the harness's store with contacts and messages,
 * then reads, clicks and exports through doubles whose recorded message boxes and queued save
 * answers it inspects. The exported .xls is read back, so its headers and cells can be compared
 * with what the grid shows. The last test picks a language from the menu and checks that the
 * choice is written to the settings while the open window keeps its texts.
 */
#include "core/interfacelanguage.h"
#include "core/messagecolumns.h"
#include "support/exportreader.h"
#include "support/formharness.h"
#include "support/widgetlookup.h"
#include "ui/clickablelabel.h"
#include "ui/qttranslations.h"
#include "ui/querygridmodel.h"
#include "ui/seams.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QTranslator>

// Lets InterfaceLanguage be a column type of the data-driven tests below.
Q_DECLARE_METATYPE(InterfaceLanguage)

namespace {

// The translators a run installs for a language, as the program's start
// does, removed again at the end of the test.
class InstalledLanguage
{
public:
    // The members are initialised in declaration order, so the program's own translator is
    // installed before Qt's, in the same order as the start.
    explicit InstalledLanguage(InterfaceLanguage language)
        : m_ours(InstallInterfaceTranslation(*QCoreApplication::instance(), language)),
          m_qt(InstallQtTranslations(*QCoreApplication::instance(), language))
    {
    }
    ~InstalledLanguage()
    {
        // Removes and deletes both translators, so the next data row starts from an application
        // with none of this row's translations installed.
        for (QTranslator *t : {m_ours, m_qt}) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    // Exposes the program's own translator so a test can check for which language one was
    // installed.
    QTranslator *ours() const { return m_ours; }

private:
    QTranslator *m_ours;
    QTranslator *m_qt;
};

// Collects the text of each action in order, so a menu can be compared whole with an expected
// list.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList out;
    for (const QAction *a : actions)
        out << a->text();
    return out;
}

// Collects every item text of a combo box in index order, so its choices can be compared whole.
QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// The real main window in each interface language: its texts, a message box
// and the count of a read conversation.
class TestInterfaceTexts : public QObject
{
    Q_OBJECT
private slots:
    void mainWindow_data();
    void mainWindow();
    void readableContentAndCoreErrors_data();
    void readableContentAndCoreErrors();
    void languageChoiceIsWrittenForTheNextStart_data();
    void languageChoiceIsWrittenForTheNextStart();
};

// Each row lists, for one language, the texts expected once its translators are installed, in the
// column order declared here. The language menu's caption is the same bilingual text in both rows,
// and the second export header is empty in both.
void TestInterfaceTexts::mainWindow_data()
{
    QTest::addColumn<InterfaceLanguage>("language");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QStringList>("labels");        // Label3, cxLabel3, cxLabel1
    QTest::addColumn<QStringList>("buttons");       // BitBtn5, BitBtn6, cxButton1
    QTest::addColumn<QStringList>("directions");    // ComboBox1
    QTest::addColumn<QStringList>("types");         // ComboBox2
    QTest::addColumn<QString>("reverse");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("account");           // Label3 after reading
    QTest::addColumn<QString>("copied");            // the box after "复制"
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("exported");      // the header row of an .xls export
    QTest::addColumn<QStringList>("messageLabels");  // type and direction of the first two messages
    QTest::addColumn<QString>("noRecord");          // the time of a contact without messages

    QTest::newRow("Chinese") << InterfaceLanguage::Chinese
        << QStringList{" 打开微信文件夹 ", " 帮助 ", " 关于 ", " 搜索全部 ", "界面语言 / Language"}
        << QStringList{"帐号：等待读取...", "一切从这里开始", "点击这里可以选取需要查询的记录文件"}
        << QStringList{"读取该用户记录", "搜索", "导出"}
        << QStringList{"全部", "对方", "我"} << QStringList{"全部", "文字", "图片", "语音"} << QStringLiteral("倒序")
        << QStringLiteral("共查询 3 条记录") << QStringLiteral("帐号：wxid_a")
        << QStringLiteral("用户码已经复制！") << QStringLiteral("提示")
        << QStringList{"类型", "", "内容", "发送时间"} << QStringList{"文字", "对方", "图片", "我"}
        << QStringLiteral("文件没有记录！");
    QTest::newRow("English") << InterfaceLanguage::English
        << QStringList{" Open WeChat folder ", " Help ", " About ", " Search all ", "界面语言 / Language"}
        << QStringList{"Account: waiting to read...", "Everything starts here", "Click here to choose the history to read"}
        << QStringList{"Read this account", "Find", "Export"}
        << QStringList{"All", "Them", "Me"} << QStringList{"All", "Text", "Picture", "Voice"} << QStringLiteral("Desc")
        << QStringLiteral("3 records found") << QStringLiteral("Account: wxid_a")
        << QStringLiteral("The account code has been copied!") << QStringLiteral("Notice")
        << QStringList{"Type", "", "Content", "Sent"} << QStringList{"Text", "Them", "Picture", "Me"}
        << QStringLiteral("No records in the file!");
}

void TestInterfaceTexts::mainWindow()
{
    QFETCH(InterfaceLanguage, language);
    QFETCH(QStringList, menu);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, directions);
    QFETCH(QStringList, types);
    QFETCH(QString, reverse);
    QFETCH(QString, count);
    QFETCH(QString, account);
    QFETCH(QString, copied);
    QFETCH(QString, caption);
    QFETCH(QStringList, exported);
    QFETCH(QStringList, messageLabels);
    QFETCH(QString, noRecord);

    // Installed before the window is made and kept for the whole row; leaving the scope removes
    // the translators again.
    const InstalledLanguage installed(language);
    // Only the English row gets the program's own translator; in the Chinese row the window shows
    // its texts as they are written in the code.
    QCOMPARE(installed.ours() != nullptr, language == InterfaceLanguage::English);
    FormHarness h;
    h.store->addContact("wxid_a", QString("甲"));
    h.store->addContact("wxid_b", QString("乙"));
    // Three messages at times 1001 to 1003. The type is 3 for the second and 1 otherwise, and the
    // last argument is i % 2, so message 1 is (1, 1), message 2 is (3, 0) and message 3 is (1, 1).
    // Rows 0 and 1 of the grid must show these as the first and second pairs of messageLabels.
    for (int i = 1; i <= 3; ++i)
        h.store->addMessage("wxid_a", 1000 + i, QString("m%1").arg(i), i == 2 ? 3 : 1, i % 2);
    MainWindow &f = h.makeForm();

    // Every menu-bar item must also carry its caption as tooltip, in the installed language.
    const QList<QAction *> bar = child<QMenuBar>(f, "dxBarManager1Bar1")->actions();
    QCOMPARE(texts(bar), menu);
    for (QAction *a : bar)
        QCOMPARE(a->toolTip(), a->text());
    QCOMPARE((QStringList{child<QLabel>(f, "Label3")->text(), child<QLabel>(f, "cxLabel3")->text(),
                          child<QLabel>(f, "cxLabel1")->text()}),
             labels);
    QCOMPARE((QStringList{child<QPushButton>(f, "BitBtn5")->text(), child<QPushButton>(f, "BitBtn6")->text(),
                          child<QPushButton>(f, "cxButton1")->text()}),
             buttons);
    QCOMPARE(items(child<QComboBox>(f, "ComboBox1")), directions);
    QCOMPARE(items(child<QComboBox>(f, "ComboBox2")), types);
    QCOMPARE(child<QCheckBox>(f, "CheckBox1")->text(), reverse);

    // QTRY_COMPARE polls, since the labels may change only after read returns; with three stored
    // messages Label1 reports a count of 3.
    h.read();
    QTRY_COMPARE(child<QLabel>(f, "Label1")->text(), count);
    QTRY_COMPARE(child<QLabel>(f, "Label3")->text(), account);
    // The labels the store's statements spell in Chinese, in the grids.
    const auto shown = [](const QAbstractItemModel *m, int row, int column) {
        return m->index(row, column).data().toString();
    };
    const QAbstractItemModel *messages = f.messageModel();
    QCOMPARE((QStringList{shown(messages, 0, 0), shown(messages, 0, 1), shown(messages, 1, 0), shown(messages, 1, 1)}),
             messageLabels);
    // Column 1 of the contact grid's row 1 holds a contact without messages, which shows noRecord
    // where a time would be.
    QCOMPARE(shown(f.contactModel(), 1, 1), noRecord);

    // One click on the copy link records exactly one box; its text and caption come through the
    // installed translators.
    QTest::mouseClick(child<ClickableLabel>(f, "cxLabel4"), Qt::LeftButton);
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QCOMPARE(h.env.boxes.boxes[0].text, copied);
    QCOMPARE(h.env.boxes.boxes[0].caption, caption);

    // The export's headers, read back from the written file.
    QTemporaryDir dir;
    // The queued answer gives the path without an extension and filter 1; the export lands in
    // chat.xls, the file read back below.
    h.env.dialogs.saveAnswers.enqueue({dir.filePath("chat"), 1});
    child<QPushButton>(f, "cxButton1")->click();
    // Still one box: a successful export adds none.
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    const QJsonObject book = ReadExportBack("xls", dir.filePath("chat.xls"));
    // ReadExportBack reports a failure under an "error" key; its text becomes the failure message.
    QVERIFY2(!book.contains("error"), qPrintable(book.value("error").toString()));
    const QList<QStringList> rows = JsonRows(book.value("sheets").toArray().at(0).toObject().value("rows"));
    // A header row plus one row for each of the three stored messages.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.first(), exported);
    // The export's type and direction cells for the first two messages match the labels in the
    // grid.
    QCOMPARE((QStringList{rows[1][0], rows[1][1], rows[2][0], rows[2][1]}), messageLabels);
}

void TestInterfaceTexts::readableContentAndCoreErrors_data()
{
    QTest::addColumn<InterfaceLanguage>("language");
    QTest::addColumn<QStringList>("content");   // the content column of the group chat, top to bottom
    QTest::addColumn<QString>("refused");       // how a refused export file begins

    // In both rows the member's name and words are kept and only the mark between them changes.
    // The system message at the end is stored text and stays as it is. The refused text is only a
    // prefix, because the box also names the path.
    QTest::newRow("Chinese") << InterfaceLanguage::Chinese
        << QStringList{"丙：你好", "@双击打开图片", "[文件] report.pdf", "[链接] 标题 — 说明",
                       "好的「丙：[文件] report.pdf」", "@语音文件", "@你邀请丙加入了群聊"}
        << QStringLiteral("无法创建文件“");
    QTest::newRow("English") << InterfaceLanguage::English
        << QStringList{"丙: 你好", "@Picture (double-click to open)", "[File] report.pdf", "[Link] 标题 — 说明",
                       "好的 “丙: [File] report.pdf”", "@Voice message", "@你邀请丙加入了群聊"}
        << QStringLiteral("Cannot create file \"");
}

// What the window adds to the stored messages (placeholders, the tags of app
// messages, the mark between a member and the message) is in the interface's
// language, in the grid and in the file it exports; the stored words are not.
// An error text made in the core reaches the message box in it too.
void TestInterfaceTexts::readableContentAndCoreErrors()
{
    QFETCH(InterfaceLanguage, language);
    QFETCH(QStringList, content);
    QFETCH(QString, refused);

    const InstalledLanguage installed(language);
    FormHarness h;
    // The @chatroom id makes this a group chat, so the first message's stored "wxid_m:" prefix is
    // shown as that contact's name followed by the language's mark.
    const QString group = QStringLiteral("1234@chatroom");
    h.store->addContact(group, QString("群"));
    h.store->addContact("wxid_m", QString("丙"));
    // An app message of type 6, reused below as the quoted content of the reply. It is
    // HTML-escaped there so it nests inside the outer XML.
    const QString file = QStringLiteral("<msg><appmsg><title>report.pdf</title><type>6</type></appmsg></msg>");
    // Times 1001 to 1007 put the seven rows in the order of the content column, with types 1, 3,
    // 49, 49, 49, 34 and 10000.
    h.store->addMessage(group, 1001, QString("wxid_m:\n你好"), 1, 1);
    h.store->addMessage(group, 1002, QString("<msg><img/></msg>"), 3, 0);
    h.store->addMessage(group, 1003, file, 49, 0);
    h.store->addMessage(group, 1004,
                        QString("<msg><appmsg><title>标题</title><des>说明</des><type>5</type>"
                                "<url>https://example.com/a</url></appmsg></msg>"),
                        49, 0);
    // A reply with inner type 57 quoting the file message. The grid shows its title followed by
    // the quoted member and file, inside the language's quotation marks.
    h.store->addMessage(group, 1005,
                        QString("<msg><appmsg><title>好的</title><type>57</type><refermsg><type>49</type>"
                                "<displayname>丙</displayname><content>%1</content></refermsg></appmsg></msg>")
                            .arg(file.toHtmlEscaped()),
                        49, 0);
    h.store->addMessage(group, 1006, QString("<msg><voicemsg voicelength=\"3000\"/></msg>"), 34, 0);
    h.store->addMessage(group, 1007, QString("你邀请丙加入了群聊"), 10000, 0);
    MainWindow &f = h.makeForm();
    h.read();
    const QAbstractItemModel *messages = f.messageModel();
    // Waits until all seven rows are in, since the grid may fill after read returns.
    QTRY_COMPARE(messages->rowCount(), content.size());
    QStringList shown;
    for (int row = 0; row < messages->rowCount(); ++row)
        shown << messages->index(row, MessageItem::Content).data().toString();
    QCOMPARE(shown, content);

    // The export writes what the grid shows.
    QTemporaryDir dir;
    // Same export as in mainWindow: the path without an extension and filter 1 give chat.xls.
    h.env.dialogs.saveAnswers.enqueue({dir.filePath("chat"), 1});
    child<QPushButton>(f, "cxButton1")->click();
    const QJsonObject book = ReadExportBack("xls", dir.filePath("chat.xls"));
    QVERIFY2(!book.contains("error"), qPrintable(book.value("error").toString()));
    const QList<QStringList> rows = JsonRows(book.value("sheets").toArray().at(0).toObject().value("rows"));
    // One header row above one row per grid row.
    QCOMPARE(rows.size(), content.size() + 1);
    QStringList exported;
    for (int row = 1; row < rows.size(); ++row)
        exported << rows[row].value(2);
    QCOMPARE(exported, content);

    // A file the core cannot create: its error text, in the box.
    QVERIFY(h.env.boxes.boxes.isEmpty());
    // The folder "missing" does not exist in the temporary directory, so the file cannot be
    // created. The core's error must come back as one box in the installed language, naming the
    // full target with native separators, and the folder must not be made.
    h.env.dialogs.saveAnswers.enqueue({dir.filePath("missing/chat"), 1});
    child<QPushButton>(f, "cxButton1")->click();
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QVERIFY2(h.env.boxes.boxes[0].text.startsWith(refused), qPrintable(h.env.boxes.boxes[0].text));
    QVERIFY(h.env.boxes.boxes[0].text.contains(QDir::toNativeSeparators(dir.filePath("missing/chat.xls"))));
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));

    // Screenshots are taken only when the environment variable names a folder; otherwise the test
    // ends here.
    const QString shots = qEnvironmentVariable("TALVORO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        const QString name = InterfaceLanguageCode(language);
        f.grab().save(shots + "/readable-" + name + ".png");
        // The box recorded by the refused export above.
        const auto &box = h.env.boxes.boxes[0];
        // A message box takes its size when shown.
        const std::unique_ptr<QDialog> onScreen = MakeMessageBox(&f, box.text, box.caption, box.icon);
        onScreen->show();
        QVERIFY(QTest::qWaitForWindowExposed(onScreen.get()));
        onScreen->grab().save(shots + "/error-" + name + ".png");
    }
}

void TestInterfaceTexts::languageChoiceIsWrittenForTheNextStart_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("written");
    // Each row triggers one language action by object name and expects the code written to the
    // settings.
    QTest::newRow("English") << QStringLiteral("languageEnglish") << QStringLiteral("en");
    QTest::newRow("Chinese") << QStringLiteral("languageChinese") << QStringLiteral("zh");
}

void TestInterfaceTexts::languageChoiceIsWrittenForTheNextStart()
{
    QFETCH(QString, item);
    QFETCH(QString, written);
    FormHarness h;
    MainWindow &f = h.makeForm();
    auto *menu = child<QMenu>(f, "languageMenu");
    // The language menu's title and its two items are spelled the same in every language, so the
    // menu can be found whatever the window shows.
    QCOMPARE(menu->title(), QStringLiteral("界面语言 / Language"));
    QCOMPARE(texts(menu->actions()), (QStringList{"中文", "English"}));
    // This run speaks Chinese (the tests' system language): that one is ticked.
    QVERIFY(child<QAction>(f, "languageChinese")->isChecked());
    QVERIFY(!child<QAction>(f, "languageEnglish")->isChecked());

    // The trigger writes Global/Language at once. InterfaceLanguageOfThisRun, reading the same
    // settings, maps "en" to English and anything else checked here ("zh") to Chinese.
    child<QAction>(f, qPrintable(item))->trigger();
    QCOMPARE(h.env.settings->ReadString("Global", "Language", QString()), written);
    QCOMPARE(InterfaceLanguageOfThisRun(h.env.settings.get()),
             written == "en" ? InterfaceLanguage::English : InterfaceLanguage::Chinese);
    // The window keeps its language until the next start, and says so in both.
    QCOMPARE(child<QPushButton>(f, "BitBtn5")->text(), QStringLiteral("读取该用户记录"));
    // One box whatever was chosen, with the notice in both languages.
    QCOMPARE(h.env.boxes.boxes.size(), 1);
    QVERIFY(h.env.boxes.boxes[0].text.contains(QStringLiteral("下次启动")));
    QVERIFY(h.env.boxes.boxes[0].text.contains(QStringLiteral("next start")));
    // The rest of the settings file stays.
    QVERIFY(h.env.settings->ReadBool("Global", "ShowHelp", false));
}

QTEST_MAIN(TestInterfaceTexts)
#include "tst_interfacetexts.moc"
