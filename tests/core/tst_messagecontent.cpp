// Readable content: group senders by name, app XML as one line, and whatever
// cannot be read shown as stored.
#include "core/messagecontent.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The names a group's members have in the fixtures below.
QString Names(const QString &user)
{
    // Lookup handed to the readers: a known id yields its name, any other id an empty string,
    // which the reader shows as the raw id.
    if (user == QLatin1String("wxid_remark"))
        return QStringLiteral("明哥");
    if (user == QLatin1String("wxid_nick"))
        return QStringLiteral("小红");
    return QString();
}

QString AppMsg(const QString &inner)
{
    // Wraps the inner elements in an XML declaration and the msg/appmsg envelope used by the type
    // 49 rows.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<msg><appmsg appid=\"\" sdkver=\"0\">") + inner
           + QStringLiteral("</appmsg></msg>");
}

// 1 << 20 = 1,048,576 copies of one character, far past any length the reader shows whole.
const QString kMegaTitle = QString(1 << 20, u'长');

} // namespace

class TestMessageContent : public QObject
{
    Q_OBJECT
private slots:
    void line_data();
    void line();
    void hugeTitleIsCut();
    void textWindow_data();
    void textWindow();
    void safeLink_data();
    void safeLink();
    void mediaLengths();
    void namesFromTheContactTables();
};

void TestMessageContent::line_data()
{
    // Columns: message type, des flag, whether the chat is a group, stored text, expected readable
    // line, and expected link, empty when none.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("des");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("link");

    // Well-formed app messages, each kind.
    QTest::newRow("link") << 49 << 1 << false
                          << AppMsg("<title>一篇文章</title><des>描述\n第二行</des><type>5</type>"
                                    "<url>https://example.com/a?b=1&amp;c=2</url>")
                          << "[链接] 一篇文章 — 描述 第二行" << "https://example.com/a?b=1&c=2";
    // In the row above, &amp; in url comes back as & and the newline in des becomes a space; here
    // the missing des drops the dash and description.
    QTest::newRow("link without description") << 49 << 0 << false
                                              << AppMsg("<title>标题</title><type>5</type><url>http://x.cn/</url>")
                                              << "[链接] 标题" << "http://x.cn/";
    // 2411725 / 1048576 = 2.30, shown with one decimal as 2.3 MB.
    QTest::newRow("file") << 49 << 1 << false
                          << AppMsg("<title>name.pdf</title><type>6</type><appattach><totallen>2411725</totallen>"
                                    "<fileext>pdf</fileext></appattach>")
                          << "[文件] name.pdf (2.3 MB)" << "";
    // playlength is in seconds, 37 giving 0:37; the length attribute plays no part in the line.
    QTest::newRow("video") << 43 << 1 << false << "<msg><videomsg length=\"491520\" playlength=\"37\"/></msg>"
                           << "[视频] 0:37" << "";
    // 3725 s = 1 h 2 min 5 s, so hours appear and minutes get two digits: 1:02:05.
    QTest::newRow("long video") << 43 << 0 << false << "<msg><videomsg playlength=\"3725\"/></msg>"
                                << "[视频] 1:02:05" << "";
    // poiname comes before label; the x and y coordinates stay out of the line.
    QTest::newRow("location") << 48 << 1 << false
                              << "<msg><location x=\"39.9\" y=\"116.3\" scale=\"16\" label=\"北京市东城区\" "
                                 "poiname=\"天安门\"/></msg>"
                              << "[位置] 天安门 北京市东城区" << "";
    QTest::newRow("card") << 42 << 1 << false
                          << "<?xml version=\"1.0\"?>\n<msg username=\"wxid_card\" nickname=\"名片上的人\" "
                             "sex=\"1\"/>"
                          << "[名片] 名片上的人" << "";
    QTest::newRow("mini program") << 49 << 1 << false
                                  << AppMsg("<title>点外卖</title><type>33</type>"
                                            "<sourcedisplayname>某小程序</sourcedisplayname>")
                                  << "[小程序] 点外卖" << "";
    QTest::newRow("chat record") << 49 << 1 << false
                                 << AppMsg("<title>群聊的聊天记录</title><des>甲: 你好</des><type>19</type>")
                                 << "[聊天记录] 群聊的聊天记录" << "";
    // The full-width yen sign in feedesc comes out as ¥ in the line.
    QTest::newRow("transfer") << 49 << 1 << false
                              << AppMsg("<title>微信转账</title><type>2000</type><wcpayinfo><paysubtype>1"
                                        "</paysubtype><feedesc><![CDATA[￥20.00]]></feedesc></wcpayinfo>")
                              << "[转账] ¥20.00" << "";
    QTest::newRow("red packet") << 49 << 1 << false
                                << AppMsg("<title>微信红包</title><type>2001</type><wcpayinfo><receivertitle>"
                                          "恭喜发财</receivertitle></wcpayinfo>")
                                << "[红包] 恭喜发财" << "";
    // Type 57: the reply's title, then the quoted sender and content inside corner brackets.
    QTest::newRow("quote") << 49 << 0 << false
                           << AppMsg("<title>好的</title><type>57</type><refermsg><type>1</type>"
                                     "<displayname>明哥</displayname><content>明天见</content></refermsg>")
                           << "好的「明哥：明天见」" << "";
    // The quoted content is itself escaped app XML and is read again as a message; with no
    // displayname no sender is shown.
    QTest::newRow("quote of a link") << 49 << 0 << false
                                     << AppMsg("<title>看看</title><type>57</type><refermsg><type>49</type>"
                                               "<content>&lt;msg&gt;&lt;appmsg&gt;&lt;title&gt;文章&lt;/title&gt;"
                                               "&lt;type&gt;5&lt;/type&gt;&lt;/appmsg&gt;&lt;/msg&gt;</content>"
                                               "</refermsg>")
                                     << "看看「[链接] 文章」" << "";
    // A quoted picture gets the picture placeholder after the quoted sender's name.
    QTest::newRow("quote of a picture") << 49 << 0 << false
                                        << AppMsg("<title>这张</title><type>57</type><refermsg><type>3</type>"
                                                  "<displayname>小红</displayname><content>&lt;msg/&gt;</content>"
                                                  "</refermsg>")
                                        << "这张「小红：@双击打开图片」" << "";
    QTest::newRow("revoke") << 10002 << 1 << false
                            << "<sysmsg type=\"revokemsg\"><revokemsg><session>wxid_a</session><msgid>1</msgid>"
                               "<replacemsg><![CDATA[\"明哥\" 撤回了一条消息]]></replacemsg></revokemsg></sysmsg>"
                            << "[撤回] \"明哥\" 撤回了一条消息" << "";

    // Group chats: the received message's sender by name, raw id when unknown.
    QTest::newRow("group text by remark") << 1 << 1 << true << "wxid_remark:\n你好" << "明哥：你好" << "";
    // Only the first line holds the sender prefix; later newlines in the text are kept.
    QTest::newRow("group text by nickname") << 1 << 1 << true << "wxid_nick:\n第一行\n第二行"
                                            << "小红：第一行\n第二行" << "";
    // An id the lookup does not know is shown raw, followed by the full-width colon.
    QTest::newRow("group text by unknown id") << 1 << 1 << true << "wxid_stranger:\nhi" << "wxid_stranger：hi" << "";
    // With des 0 the id prefix is left in place; the rows that lose it all have des 1.
    QTest::newRow("group own text") << 1 << 0 << true << "wxid_remark:\nnot a prefix" << "wxid_remark:\nnot a prefix"
                                    << "";
    QTest::newRow("group text without prefix") << 1 << 1 << true << "没有前缀的消息" << "没有前缀的消息" << "";
    // A prefix with a blank in it is not taken for an id, and the text stays whole.
    QTest::newRow("prefix that is no id") << 1 << 1 << true << "a b:\nc" << "a b:\nc" << "";
    QTest::newRow("group link") << 49 << 1 << true
                                << "wxid_nick:\n" + AppMsg("<title>T</title><type>5</type><url>https://a.b/</url>")
                                << "小红：[链接] T" << "https://a.b/";
    // For a placeholder type the sender prefix is dropped and no name is added.
    QTest::newRow("group picture stays a placeholder") << 3 << 1 << true << "wxid_nick:\n<msg><img/></msg>"
                                                       << "@双击打开图片" << "";
    // Outside a group the same text keeps its prefix.
    QTest::newRow("not a group: prefix kept") << 1 << 1 << false << "wxid_remark:\n你好" << "wxid_remark:\n你好" << "";

    // The placeholders stay as they are.
    QTest::newRow("picture") << 3 << 0 << false << "<msg/>" << "@双击打开图片" << "";
    QTest::newRow("voice") << 34 << 1 << false << "<msg><voicemsg voicelength=\"3000\"/></msg>" << "@语音文件" << "";
    QTest::newRow("emoji") << 47 << 1 << false << "<msg><emoji/></msg>" << "@Emoji" << "";
    QTest::newRow("video call") << 50 << 1 << false << "<voip/>" << "@视频通话" << "";
    // Type 10000 notices get an @ in front of the stored text.
    QTest::newRow("notice") << 10000 << 2 << false << "你已添加了对方" << "@你已添加了对方" << "";

    // Broken, partial, empty: shown as stored.
    const QString broken = AppMsg("<title>未闭合<des></title><type>5</type>");
    // Mismatched tags make the XML unreadable, so the stored text comes back unchanged.
    QTest::newRow("broken") << 49 << 1 << false << broken << broken << "";
    const QString cut = "<msg><appmsg><title>被截断的标题";
    QTest::newRow("cut inside the title") << 49 << 1 << false << cut << cut << "";
    // Text cut off after a complete title still reads, since title and type were both closed
    // before the break.
    QTest::newRow("cut after the title")
        << 49 << 1 << false << "<msg><appmsg><title>读得到</title><type>5</type><des>截"
        << "[链接] 读得到" << "";
    QTest::newRow("empty") << 49 << 1 << false << "" << "" << "";
    // Blank text is returned as stored, not trimmed.
    QTest::newRow("blank") << 43 << 1 << false << "  \n" << "  \n" << "";
    QTest::newRow("not XML") << 48 << 1 << false << "[位置]" << "[位置]" << "";
    QTest::newRow("XML without the element") << 48 << 1 << false << "<msg><other/></msg>" << "<msg><other/></msg>"
                                             << "";
    // Without a title an app message has no readable line.
    QTest::newRow("app message without title") << 49 << 1 << false << AppMsg("<type>5</type>")
                                                << AppMsg("<type>5</type>") << "";
    // A second root element makes the whole text unreadable, though the first root alone would
    // read.
    QTest::newRow("two roots") << 42 << 1 << false << "<msg nickname=\"a\"/><msg nickname=\"b\"/>"
                               << "<msg nickname=\"a\"/><msg nickname=\"b\"/>" << "";
    QTest::newRow("other system XML") << 10002 << 1 << false << "<sysmsg type=\"pat\"><pat/></sysmsg>"
                                      << "<sysmsg type=\"pat\"><pat/></sysmsg>" << "";
    // XML in a type 1 text is not parsed: the type decides, not the content.
    QTest::newRow("text type with XML") << 1 << 1 << false << AppMsg("<title>T</title><type>5</type>")
                                        << AppMsg("<title>T</title><type>5</type>") << "";

    // Hostile: markup stays text, no address but http/https becomes a link.
    QTest::newRow("script in title") << 49 << 1 << false
                                     << AppMsg("<title><![CDATA[<script>alert(1)</script>]]></title><type>5</type>"
                                               "<url>javascript:alert(1)</url>")
                                     << "[链接] <script>alert(1)</script>" << "";
    // Only http and https addresses become the link; data and file addresses leave it empty while
    // the title still shows.
    QTest::newRow("data address") << 49 << 1 << false
                                  << AppMsg("<title>T</title><type>5</type><url>data:text/html,x</url>")
                                  << "[链接] T" << "";
    QTest::newRow("file address") << 49 << 1 << false
                                  << AppMsg("<title>T</title><type>5</type><url>file:///etc/passwd</url>")
                                  << "[链接] T" << "";
    // Nested entities would expand to 10 × 8^4 = 40,960 characters in the title; the * row is
    // checked by size in line() instead of by exact text.
    QTest::newRow("entity bomb") << 49 << 1 << false
                                 << "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">"
                                    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;\">]><msg><appmsg><title>&e;</title>"
                                    "<type>5</type></appmsg></msg>"
                                 << "*" << "";
}

void TestMessageContent::line()
{
    QFETCH(int, type);
    QFETCH(int, des);
    QFETCH(bool, group);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QFETCH(QString, link);
    // The reader is const and read on again and again below, so one read must not shape the next.
    const MessageContentReader reader(group, Names);
    const ReadableMessage m = reader.read(type, des, message);
    // Each message is read afresh: one read just before, broken, cut off,
    // with a second root or well-formed, changes nothing.
    for (const QString &before :
         {QStringLiteral("<msg><appmsg><title>x</tit>"), QStringLiteral("<msg><appmsg><title>前一条"),
          QStringLiteral("<msg/><msg/>"), AppMsg(QStringLiteral("<title>前一条</title><type>5</type>")), message}) {
        // The result is dropped; this read is there only to come before the next one.
        reader.read(49, 0, before);
        QCOMPARE(reader.read(type, des, message).line(), m.line());
    }
    if (expected == QLatin1String("*")) {
        // Either refused or cut: never a line longer than a readable one.
        QVERIFY2(m.line() == message || m.line().size() <= 210, qPrintable(m.line().left(300)));
        return;
    }
    QCOMPARE(m.line(), expected);
    // line() on the reader must agree with read().line() for the same input.
    QCOMPARE(reader.line(type, des, message), expected);
    // link holds the address after unescaping and SafeLink, or stays empty.
    QCOMPARE(m.link, link);
}

void TestMessageContent::hugeTitleIsCut()
{
    // Title and des each hold the 1,048,576-character text.
    const QString message = AppMsg("<title>" + kMegaTitle + "</title><des>" + kMegaTitle
                                   + "</des><type>5</type><url>https://example.com/</url>");
    const MessageContentReader reader(false, {});
    const ReadableMessage m = reader.read(49, 1, message);
    // fromXml shows the XML was read, so the short line is a cut, not the stored text returned as
    // is.
    QVERIFY(m.fromXml);
    QVERIFY(m.line().startsWith("[链接] 长长长"));
    QVERIFY2(m.line().size() < 500, qPrintable(QString::number(m.line().size())));
    // U+2026, the ellipsis, marks where the text was cut.
    QVERIFY(m.line().contains(QChar(0x2026)));
    // The text window's readable form is bounded too; the stored text follows whole.
    const QString window = reader.textWindowText(49, 1, message);
    // The window ends with the stored message in full, while the readable part before it stays
    // under 10,000 characters.
    QVERIFY(window.endsWith(message));
    QVERIFY(window.size() < message.size() + 10000);
}

void TestMessageContent::textWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("readableLines");   // empty: the window shows what it always did

    // 300 p's put the address over 300 characters, so any cut in the window would show.
    const QString longUrl = "https://example.com/" + QString(300, u'p') + "?q=1";
    QTest::newRow("link, address in full")
        << 49 << false << AppMsg("<title>标题</title><des>描述</des><type>5</type><url>" + longUrl + "</url>")
        << QStringList{"[链接] 标题 — 描述", "链接：" + longUrl};
    // The coordinates line gives x, then y.
    QTest::newRow("group location")
        << 48 << true << "wxid_remark:\n<msg><location x=\"1.5\" y=\"2.5\" poiname=\"P\" label=\"L\"/></msg>"
        << QStringList{"明哥：[位置] P L", "坐标：1.5, 2.5"};
    // A javascript address gives no link line, only the readable line.
    QTest::newRow("hostile link") << 49 << false << AppMsg("<title>x</title><type>5</type><url>javascript:1</url>")
                                  << QStringList{"[链接] x"};
    // Rows with no extra readable form expect textWindowText to return a null string.
    QTest::newRow("group text keeps the stored text") << 1 << true << "wxid_remark:\n你好" << QStringList();
    QTest::newRow("broken XML") << 49 << false << "<msg><appmsg><title>x" << QStringList();
    QTest::newRow("voice") << 34 << false << "<msg><voicemsg/></msg>" << QStringList();
}

void TestMessageContent::textWindow()
{
    QFETCH(int, type);
    QFETCH(bool, group);
    QFETCH(QString, message);
    QFETCH(QStringList, readableLines);
    const MessageContentReader reader(group, Names);
    const QString text = reader.textWindowText(type, 1, message);
    if (readableLines.isEmpty()) {
        QVERIFY(text.isNull());
        return;
    }
    // The readable form, then the stored text exactly.
    const QString expected = readableLines.join(u'\n') + "\n\n原始内容：\n" + message;
    QCOMPARE(text, expected);
}

void TestMessageContent::safeLink_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // Spaces are percent-encoded.
    QTest::newRow("https") << "https://example.com/a b" << "https://example.com/a%20b";
    // Scheme and host are lowercased.
    QTest::newRow("http upper case") << "HTTP://Example.com/" << "http://example.com/";
    QTest::newRow("blanks around") << "  https://a.cn/x \n" << "https://a.cn/x";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("javascript with blanks") << " JavaScript:alert(1)" << "";
    QTest::newRow("data") << "data:text/html;base64,PHNjcmlwdD4=" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("relative") << "../../etc/passwd" << "";
    QTest::newRow("no host") << "https:///path" << "";
    // Quote and angle brackets are percent-encoded, so none of them stays raw in the result.
    QTest::newRow("quote breaking out") << "https://a.cn/\"><script>" << "https://a.cn/%22%3E%3Cscript%3E";
    QTest::newRow("empty") << "" << "";
}

void TestMessageContent::safeLink()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(SafeLink(address), expected);
}

void TestMessageContent::mediaLengths()
{
    const MessageContentReader reader(true, Names);
    // Voice keeps its placeholder but knows its length (milliseconds, rounded).
    const ReadableMessage voice = reader.read(34, 1, "wxid_nick:\n<msg><voicemsg voicelength=\"3600\"/></msg>");
    QCOMPARE(voice.line(), QString("@语音文件"));
    // 3600 ms = 3.6 s, rounded to 4.
    QCOMPARE(voice.seconds, 4);
    QCOMPARE(voice.senderName, QString("小红"));
    // A missing voicelength gives -1, not 0.
    QCOMPARE(reader.read(34, 1, "<msg><voicemsg/></msg>").seconds, -1);
    QCOMPARE(reader.read(43, 0, "<msg><videomsg playlength=\"37\"/></msg>").seconds, 37);
    // Without playlength the video line is only the label.
    QCOMPARE(reader.read(43, 0, "<msg><videomsg/></msg>").line(), QString("[视频]"));
    // Below 1024 the size stays in bytes; 1536 / 1024 = 1.5 KB; 3 << 30 bytes is exactly 3.0 GB.
    QCOMPARE(FileSizeText(512), QString("512 B"));
    QCOMPARE(FileSizeText(1536), QString("1.5 KB"));
    QCOMPARE(FileSizeText(3LL << 30), QString("3.0 GB"));
}

void TestMessageContent::namesFromTheContactTables()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MM.sqlite");
    {
        FixtureStore fx(path);
        // A remark wins over the nickname.
        fx.addContact("wxid_remark", QString("小明"), QString("明哥"));
        // A remark of only blanks is passed over for the nickname.
        fx.addContact("wxid_blankremark", QString("阿花"), QString("  "));
        fx.addContact("wxid_noext", QString("老王"), QVariant(), 0, QVariant(), false);
        fx.addContact("wxid_nothing", QVariant(), QVariant());
        // An id holding a single quote must still be found.
        fx.addContact("wxid_o'brien", QString("奥"));
    }
    SqlConnection db;
    QVERIFY(db.open(path, SqlConnection::ReadOnly));
    ContactNames names(db);
    QCOMPARE(names.displayName("wxid_remark"), QString("明哥"));
    QCOMPARE(names.displayName("wxid_blankremark"), QString("阿花"));
    QCOMPARE(names.displayName("wxid_noext"), QString("老王"));
    // No names at all, or no row, give an empty string.
    QCOMPARE(names.displayName("wxid_nothing"), QString());
    QCOMPARE(names.displayName("wxid_unknown"), QString());
    QCOMPARE(names.displayName("wxid_o'brien"), QString("奥"));

    // lookup() gives the function form the reader takes, as Names does above.
    const MessageContentReader reader(true, names.lookup());
    QCOMPARE(reader.line(1, 1, "wxid_remark:\nhi"), QString("明哥：hi"));
    QCOMPARE(reader.line(1, 1, "wxid_nothing:\nhi"), QString("wxid_nothing：hi"));

    // A store without contact tables: raw ids, no failure.
    const QString bare = dir.filePath("bare.sqlite");
    {
        FixtureStore fx(bare);
        // Dropping Friend leaves a store without that contact table.
        fx.exec("DROP TABLE Friend");
    }
    SqlConnection bareDb;
    QVERIFY(bareDb.open(bare, SqlConnection::ReadOnly));
    // ContactNames is still built on it, and the id below comes back raw.
    ContactNames none(bareDb);
    const MessageContentReader bareReader(true, none.lookup());
    QCOMPARE(bareReader.line(1, 1, "wxid_remark:\nhi"), QString("wxid_remark：hi"));
}

QTEST_GUILESS_MAIN(TestMessageContent)
#include "tst_messagecontent.moc"
