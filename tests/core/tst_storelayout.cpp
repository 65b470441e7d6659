// The split layout: which files make the store, the protobuf names of
// WCDB_Contact, and the contacts and conversations read across files.
#include "core/contactlist.h"
#include "core/conversation.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/profile.h"
#include "core/protobuf.h"
#include "core/splitcontacts.h"
#include "core/sqlite.h"
#include "core/storelayout.h"
#include "support/exportfixture.h"
#include "support/protobufwriter.h"
#include "support/splitfixture.h"

#include <QtTest>

namespace {

using SplitSample::T0;

QString Time(qint64 offset)
{
    return offset < 0 ? QStringLiteral("文件没有记录！")
                      : QDateTime::fromSecsSinceEpoch(T0 + offset, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
}

// An opened split store with its times computed.
struct OpenedStore
{
    explicit OpenedStore(const QString &accountDir)
    {
        opened = store.open(db, LocateStoreFiles(StoreFolder(accountDir)), &error);
        if (opened)
            store.computeContactTimes(db, {});
    }
    QStringList contactList()
    {
        SqlQuery list(&db);
        list.setSql(StoreSql::ContactList());
        list.open();
        QStringList lines;
        for (int r = 0; r < list.recordCount(); ++r)
            lines << list.text(r, list.fieldIndex("UsrName")) + u'|' + list.text(r, list.fieldIndex("NickName0")) + u'|'
                         + list.text(r, list.fieldIndex("ltime0"));
        return lines;
    }
    // The field of every row of a statement.
    QStringList column(const ConversationStatement &st, const QString &field)
    {
        SqlQuery q(&db);
        q.setSql(st.sql);
        q.setParams(st.params);
        q.open();
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.text(r, q.fieldIndex(field));
        return out;
    }
    SqlConnection db;
    SplitStore store;
    QString error;
    bool opened = false;
};

QString Hash(const QString &user)
{
    return Md5Lower(user);
}

} // namespace

class TestStoreLayout : public QObject
{
    Q_OBJECT
private slots:
    void locatesFiles_data();
    void locatesFiles();
    void protobufFields_data();
    void protobufFields();
    void contactRemark_data();
    void contactRemark();
    void contactListIsTheUnion();
    void conversationsAcrossFiles();
    void searchAndCountsAcrossFiles();
    void profileOfMergedContacts();
    void folderStaysByteIdentical();
    void badFiles_data();
    void badFiles();
    void unreadableContactStore();
    void noContactTableInMessageStore();
};

// The columns describe the files and folders to create under DB/ and what LocateStoreFiles should
// then report: whether the store is split, whether a contact store was found, and the shard file
// names in the order returned.
void TestStoreLayout::locatesFiles_data()
{
    QTest::addColumn<QStringList>("files");      // created in DB/
    QTest::addColumn<QStringList>("folders");    // folders created in DB/
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("contactStore");
    QTest::addColumn<QStringList>("shards");

    QTest::newRow("classic") << QStringList{"MM.sqlite", "MM.sqlite-journal"} << QStringList() << false << false
                             << QStringList();
    QTest::newRow("contacts only") << QStringList{"MM.sqlite", "WCDB_Contact.sqlite"} << QStringList() << true << true
                                   << QStringList();
    // Shards are expected in numeric order, so message_10 comes after message_3 rather than after
    // message_1 as plain text ordering would put it.
    QTest::newRow("shards counted and ordered by number")
        << QStringList{"MM.sqlite", "message_10.sqlite", "message_2.sqlite", "message_1.sqlite", "message_3.sqlite"}
        << QStringList() << true << false
        << QStringList{"message_1.sqlite", "message_2.sqlite", "message_3.sqlite", "message_10.sqlite"};
    // This row lists names that must not count: an empty or non-numeric suffix, another extension,
    // a different letter case, and folders bearing exactly the right names. None of them makes the
    // store split or yields a shard.
    QTest::newRow("look-alikes are not shards")
        << QStringList{"MM.sqlite", "message_.sqlite", "message_x.sqlite", "message_1.sqlite-wal", "message_1.db",
                       "Message_1.sqlite", "wcdb_contact.sqlite"}
        << QStringList{"message_4.sqlite", "WCDB_Contact.sqlite"} << false << false << QStringList();
}

void TestStoreLayout::locatesFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(bool, split);
    QFETCH(bool, contactStore);
    QFETCH(QStringList, shards);
    // Each case gets a fresh temporary folder, so files from one row never leak into the next.
    QTemporaryDir dir;
    const QString db = dir.filePath("DB/");
    // Every file holds the single byte "x". Only the names matter for locating, so no row needs a
    // valid database.
    for (const QString &f : files)
        QVERIFY(WriteBytes(db + f, "x"));
    for (const QString &f : folders)
        QVERIFY(QDir().mkpath(db + f));
    const StoreFiles found = LocateStoreFiles(db);
    QCOMPARE(found.isSplit(), split);
    // MM.sqlite is expected as the message store in every row, split or not.
    QCOMPARE(found.messageStore, db + "MM.sqlite");
    QCOMPARE(found.contactStore.isEmpty(), !contactStore);
    QStringList names;
    for (const QString &s : found.messageShards)
        names << QFileInfo(s).fileName();
    QCOMPARE(names, shards);
}

// Each row holds a raw blob, the fields expected as "number:wiretype=value" joined by spaces, and
// whether the reader should report the whole blob as read.
void TestStoreLayout::protobufFields_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("fields");   // number:type=value, in order
    QTest::addColumn<bool>("complete");

    QTest::newRow("empty") << QByteArray() << "" << true;
    // This row covers wire types 0, 1, 2 and 5. The fixed64 value 0x0102030405060708 must read
    // back as 72623859790382856.
    QTest::newRow("every wire type")
        << ProtobufWriter().varint(1, 300).fixed64(2, 0x0102030405060708ull).text(3, "a").fixed32(4, 7).data()
        << "1:0=300 2:1=72623859790382856 3:2=a 4:5=7" << true;
    QTest::newRow("largest varint") << ProtobufWriter().varint(5, ~quint64(0)).data() << "5:0=18446744073709551615"
                                    << true;
    // Key 0x10 is field 2 as a varint. Ten 0xff continuation bytes plus 0x01 make eleven bytes,
    // more than any 64-bit varint takes. Only field 1 survives, and the blob counts as incomplete.
    QTest::newRow("varint of eleven bytes") << ProtobufWriter().text(1, "a").raw(QByteArray("\x10") + QByteArray(10, '\xff') + '\x01').data()
                                            << "1:2=a" << false;
    // After key 0x10, the byte 0xff has its continuation bit set but the blob ends there.
    QTest::newRow("truncated varint") << ProtobufWriter().text(1, "a").raw("\x10\xff").data() << "1:2=a" << false;
    // Key 0x1a is field 3, length-delimited. It claims 5 bytes while only "ab" follows.
    QTest::newRow("length beyond the end") << ProtobufWriter().text(1, "a").raw("\x1a\x05" "ab").data() << "1:2=a"
                                           << false;
    QTest::newRow("huge length")
        << ProtobufWriter().text(1, "a").raw("\x1a" + ProtobufWriter::encodeVarint(~quint64(0)) + "ab").data()
        << "1:2=a" << false;
    // A length of 2^63 must not wrap the read offset around into a valid-looking range, so nothing
    // at all is returned.
    QTest::newRow("length just below the wrap")
        << ProtobufWriter().raw("\x1a" + ProtobufWriter::encodeVarint(quint64(1) << 63) + "ab").data() << "" << false;
    // Key 0x09 is field 1 as fixed64, but only three of its eight bytes are present.
    QTest::newRow("truncated fixed64") << ProtobufWriter().raw("\x09\x01\x02\x03").data() << "" << false;
    // Key 0x0d is field 1 as fixed32 with one byte. Field 2, read before it, is still kept.
    QTest::newRow("truncated fixed32") << ProtobufWriter().varint(2, 1).raw("\x0d\x01").data() << "2:0=1" << false;
    // Key 0x02 names field number 0, which is rejected before any value is read.
    QTest::newRow("field number 0") << QByteArray("\x02\x01" "a", 3) << "" << false;
    // Keys 0x13 and 0x14 start and end a group. Reading stops there, keeping field 1 and reporting
    // incomplete.
    QTest::newRow("group") << ProtobufWriter().varint(1, 1).raw("\x13\x14").data() << "1:0=1" << false;
    // Key 0x0e has wire type 6, which protobuf does not define.
    QTest::newRow("undefined wire type") << QByteArray("\x0e\x00", 2) << "" << false;
    QTest::newRow("key only") << QByteArray("\x0a") << "" << false;
    // A zero-length text still yields a field with an empty value, and the blob counts as
    // complete.
    QTest::newRow("empty text") << ProtobufWriter().text(2, "").data() << "2:2=" << true;
}

void TestStoreLayout::protobufFields()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, fields);
    QFETCH(bool, complete);
    // wasComplete starts as the opposite of the expected value, so the last check fails if
    // ReadProtobufFields never writes it.
    bool wasComplete = !complete;
    QStringList got;
    // Length-delimited fields are shown by their bytes as UTF-8; every other type is shown by its
    // numeric value.
    for (const ProtobufField &f : ReadProtobufFields(blob, &wasComplete))
        got << QStringLiteral("%1:%2=%3")
                   .arg(f.number)
                   .arg(int(f.type))
                   .arg(f.type == ProtobufField::LengthDelimited ? QString::fromUtf8(f.bytes) : QString::number(f.value));
    QCOMPARE(got.join(u' '), fields);
    QCOMPARE(wasComplete, complete);
}

void TestStoreLayout::contactRemark_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("remark");

    // A null QString marks a name that is absent, as opposed to one present but empty.
    // contactRemark checks isNull separately because QCOMPARE treats null and empty strings as
    // equal.
    const QString null;
    QTest::newRow("NULL or empty") << QByteArray() << null << null << null;
    // The rows below show field 1 is the nickname and field 3 the remark. By this row,
    // ContactRemarkBlob's second argument lands in the remark and its third in the alias.
    QTest::newRow("all names") << ContactRemarkBlob("小明", "明哥", "xm123") << "小明" << "xm123" << "明哥";
    QTest::newRow("a stranger: nickname only") << ProtobufWriter().text(1, "路人").data() << "路人" << null << null;
    QTest::newRow("unknown fields of every type around the names")
        << ProtobufWriter().varint(9, 5).fixed64(10, 1).text(1, "A").fixed32(11, 2).text(99, "x").text(3, "B").data()
        << "A" << null << "B";
    // Field 1 with varint type is skipped, because a name counts only when length-delimited. The
    // remark in field 3 is still read.
    QTest::newRow("a name sent as a number is no name")
        << ProtobufWriter().varint(1, 12).text(3, "R").data() << null << null << "R";
    // When a field repeats, the later copy replaces the earlier one.
    QTest::newRow("the last copy of a field counts")
        << ProtobufWriter().text(3, "old").text(3, "new").data() << null << null << "new";
    // Key 0x1a claims 0x7f bytes but only five follow. The nickname read before that point is
    // kept, and the remark stays null.
    QTest::newRow("names before the damage are kept")
        << ProtobufWriter().text(1, "N").raw("\x1a\x7f" "short").data() << "N" << null << null;
    // Each invalid byte becomes U+FFFD instead of making the whole name fail.
    QTest::newRow("invalid UTF-8 decoded leniently")
        << ProtobufWriter().bytes(1, QByteArray("a\xff\xfe" "b")).data() << QString("a\uFFFD\uFFFDb") << null << null;
    // A blob that breaks at its very start yields no names at all, all three null rather than
    // empty.
    QTest::newRow("garbage") << QByteArray("\xff\xff\xff\x0a\x7f", 5) << null << null << null;
    QTest::newRow("characters outside the BMP") << ProtobufWriter().text(1, "😀名").data() << "😀名" << null << null;
}

void TestStoreLayout::contactRemark()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, nick);
    QFETCH(QString, alias);
    QFETCH(QString, remark);
    const ContactRemark got = ReadContactRemark(blob);
    QCOMPARE(got.nickName, nick);
    QCOMPARE(got.nickName.isNull(), nick.isNull());
    QCOMPARE(got.alias, alias);
    QCOMPARE(got.remark, remark);
    QCOMPARE(got.remark.isNull(), remark.isNull());
}

void TestStoreLayout::contactListIsTheUnion()
{
    QTemporaryDir dir;
    // Characters beyond ASCII and those that mean something in an address.
    const QString account = dir.filePath("导出 #1%?&/");
    const QList<SplitSample::Contact> sample = SplitSample::Write(account);
    OpenedStore s(account);
    QVERIFY2(s.opened, qPrintable(s.error));
    // Opening the intact sample must leave no file reported as a problem.
    QVERIFY(s.store.takeProblems().isEmpty());
    const QStringList lines = s.contactList();
    // The list has exactly one line per sample contact, so a contact known to several files
    // appears only once.
    QCOMPARE(lines.size(), sample.size());
    // Contacts with a time in the list's order, then the others in any order.
    QStringList timed, untimed, gotUntimed;
    // A negative newest marks a contact with no message time. Time turns that into the placeholder
    // text the list is expected to show.
    for (const SplitSample::Contact &c : sample)
        (c.newest >= 0 ? timed : untimed) << c.user + u'|' + c.shown + u'|' + Time(c.newest);
    // Timed contacts must come first and exactly in the sample's order. The untimed ones are
    // sorted on both sides because their order is free.
    QCOMPARE(lines.mid(0, timed.size()), timed);
    gotUntimed = lines.mid(timed.size());
    gotUntimed.sort();
    untimed.sort();
    QCOMPARE(gotUntimed, untimed);
    // The wrong name of each kind never shows.
    QVERIFY(!lines.join(u'\n').contains("旧昵称") && !lines.join(u'\n').contains("旧备注"));
}

void TestStoreLayout::conversationsAcrossFiles()
{
    QTemporaryDir dir;
    const QString account = dir.filePath("acc/");
    const QList<SplitSample::Contact> sample = SplitSample::Write(account);
    OpenedStore s(account);
    QVERIFY2(s.opened, qPrintable(s.error));

    // Files in order, each file's rows in table order; each row keeps the
    // MesLocalID its file gave it.
    const ConversationStatement both = WholeConversation(Hash("wxid_both"));
    QCOMPARE(s.column(both, "message"), SplitSample::BothMessages());
    QCOMPARE(s.column(both, "MesLocalID"), QStringList({"1", "2", "3", "1", "2"}));
    QCOMPARE(s.column(both, "MesSvrID"), QStringList({"1001", "1002", "1003", "2001", "2002"}));
    QCOMPARE(s.column(both, "type0"), QStringList({"文字", "图片", "文字", "文字", "文字"}));
    // The second row is the picture, and its mes0 carries display text rather than the stored
    // content.
    QCOMPARE(s.column(both, "mes0").at(1), QString("@双击打开图片"));

    for (const SplitSample::Contact &c : sample) {
        const QString table = ChatTableName(Hash(c.user));
        // filesHolding must name, in order, exactly the files that hold the contact's chat table.
        // tableNames must list that table only when at least one file does.
        QCOMPARE(s.store.filesHolding(table), c.files);
        QCOMPARE(s.store.tableNames().contains(table), !c.files.isEmpty());
        if (!c.files.isEmpty())
            QCOMPARE(s.column(WholeConversation(Hash(c.user)), "MesSvrID").size(), c.messages);
    }
    // The group's received messages keep their sender prefix.
    QCOMPARE(s.column(WholeConversation(Hash("5566@chatroom")), "message").first(), QString("wxid_both:\n吃饭了吗"));
    // The tables beside the conversations are none.
    QVERIFY(s.store.filesHolding("ChatExt2_" + Hash("wxid_both")) == QStringList({"message_2.sqlite"}));
    // The stranger has a contact row but no chat table in any file.
    QVERIFY(!s.store.tableNames().contains(ChatTableName(Hash("wxid_stranger"))));
}

void TestStoreLayout::searchAndCountsAcrossFiles()
{
    QTemporaryDir dir;
    const QString account = dir.filePath("acc/");
    SplitSample::Write(account);
    OpenedStore s(account);
    QVERIFY2(s.opened, qPrintable(s.error));
    const QString tb = Hash("wxid_both");
    // A keyword found in both files.
    ConversationFilter keyword;
    keyword.keyword = "好";
    // The keyword search runs over both files' rows of the conversation and returns the two
    // matches in this order.
    QCOMPARE(s.column(FilteredConversation(tb, keyword), "message"), QStringList({"早上好", "最后一条 你好"}));
    // The whole conversation by time, newest first, the files interleaved.
    ConversationFilter newestFirst;
    newestFirst.newestFirst = true;
    // Sorting by time mixes the files, as the 100x and 200x server IDs show: 2002 is newest, and
    // 2001 oldest.
    QCOMPARE(s.column(FilteredConversation(tb, newestFirst), "MesSvrID"),
             QStringList({"2002", "1002", "1003", "1001", "2001"}));
    ConversationFilter sent;
    sent.direction = MessageDirection::Sent;
    // Only sent rows remain, two of the five.
    QCOMPARE(s.column(FilteredConversation(tb, sent), "MesSvrID"), QStringList({"1003", "1002"}));
    SqlQuery count(&s.db);
    // The count statement in stored order returns one value, covering the rows of both files.
    QCOMPARE(queryText(count, SelectConversation(ConversationColumns::Count, tb, {}, ConversationOrder::Stored).sql),
             QString("5"));
}

void TestStoreLayout::profileOfMergedContacts()
{
    QTemporaryDir dir;
    const QString account = dir.filePath("acc/");
    SplitSample::Write(account);
    OpenedStore s(account);
    QVERIFY2(s.opened, qPrintable(s.error));
    SqlQuery list(&s.db), profile(&s.db);
    list.setSql(StoreSql::ContactList());
    list.open();
    QMap<QString, QString> sex;
    // This map goes from each listed user to the Sex column of its contact-list row.
    for (int r = 0; r < list.recordCount(); ++r)
        sex.insert(list.text(r, list.fieldIndex("UsrName")), list.text(r, list.fieldIndex("Sex")));
    // What only MM.sqlite knows stays; contacts it does not know have nothing.
    QCOMPARE(sex.value("wxid_both"), QString("2"));
    // A contact found only outside MM.sqlite gets an empty Sex, not a made-up value.
    QCOMPARE(sex.value("wxid_new"), QString());
    // ext runs the profile query for one user and returns its ConStrRes2 text, or an empty string
    // when the query finds no row.
    const auto ext = [&](const QString &user) {
        profile.setSql(ProfileSql());
        profile.setParams({user});
        profile.open();
        return profile.recordCount() ? profile.textByName("ConStrRes2") : QString();
    };
    const ProfileTexts both = ProfileFromExtText(ext("wxid_both"));
    QCOMPARE(both.signature, QString("春眠不觉晓"));
    QCOMPARE(both.region, QString("地区：广东深圳"));
    // A contact without profile text still gets the region label, with nothing after it.
    QCOMPARE(ProfileFromExtText(ext("wxid_new")).region, QString("地区："));
}

void TestStoreLayout::folderStaysByteIdentical()
{
    QTemporaryDir dir;
    const QString account = dir.filePath("acc/");
    SplitSample::Write(account);
    // The snapshot is taken before any open, so the comparison covers everything the store might
    // touch.
    const QMap<QString, QString> before = FolderSnapshot(dir.path());
    {
        // The inner scope destroys the store and its connection before the second snapshot, so
        // nothing still open can change the files afterward.
        OpenedStore s(account);
        QVERIFY2(s.opened, qPrintable(s.error));
        s.contactList();
        s.store.computeContactTimes(s.db, {});
        ConversationFilter keyword;
        keyword.keyword = "好";
        s.column(FilteredConversation(Hash("wxid_both"), keyword), "message");
        // Writes to the files are refused; TEMP objects are not in them.
        QVERIFY_THROWS_EXCEPTION(AppError, s.db.exec("UPDATE main.Friend SET NickName='x'"));
        QVERIFY_THROWS_EXCEPTION(AppError, s.db.exec("ALTER TABLE main.Friend ADD COLUMN Last0ChatT INTEGER"));
    }
    // Every file must match its earlier snapshot after contact listing, time computation, a search
    // and two refused writes.
    QCOMPARE(FolderSnapshot(dir.path()), before);
}

void TestStoreLayout::badFiles_data()
{
    QTest::addColumn<QString>("damage");
    // reported says whether the damaged shard must appear once in takeProblems.
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("bothMessages");   // what still shows of the split conversation

    QTest::newRow("not a database") << "garbage" << true << 3;
    QTest::newRow("header overwritten") << "header" << true << 3;
    QTest::newRow("pages cut off") << "truncated" << true << 3;
    // An empty file is expected to raise no problem, yet the shard's part of the conversation is
    // still gone.
    QTest::newRow("empty file") << "empty" << false << 3;
    // With the shard locked by another connection, nothing is reported and all five messages of
    // the split conversation still show.
    QTest::newRow("locked by another program") << "locked" << false << 5;
}

void TestStoreLayout::badFiles()
{
    QFETCH(QString, damage);
    QFETCH(bool, reported);
    QFETCH(int, bothMessages);
    QTemporaryDir dir;
    const QString account = dir.filePath("acc/");
    SplitSample::Write(account);
    SplitAccountFixture fx(account);
    // The path is taken before the fixture closes, because the file is damaged afterwards through
    // QFile.
    const QString shard2 = fx.shardPath(2);
    // Enough rows that the conversation's pages go beyond the first ones.
    {
        FixtureStore &m2 = fx.shard(2);
        m2.exec("BEGIN");
        // The 400 long padding messages go in one transaction, for a contact other than the one
        // whose messages are counted.
        for (int i = 0; i < 400; ++i)
            m2.addMessage("wxid_pad", T0 + i, QString("填充 %1 ").arg(i).repeated(20), 1, 1);
        m2.exec("COMMIT");
        // The fixture is closed before any damage, so no open handle of its own writes over the
        // changed bytes.
        fx.close();
    }
    QFile f(shard2);
    QVERIFY(f.open(QIODevice::ReadWrite));
    std::unique_ptr<FixtureStore> locker;
    if (damage == "garbage") {
        // The whole file is replaced by 8192 bytes of 'z'.
        QVERIFY(f.resize(0) && f.write(QByteArray(8192, 'z')) == 8192);
    } else if (damage == "header") {
        // Text overwrites the start of the file, so its header no longer matches.
        QVERIFY(f.write("This is not SQLite format") > 0);
    } else if (damage == "truncated") {
        // The file is cut to three 4096-byte pages.
        QVERIFY(f.resize(3 * 4096));
    } else if (damage == "empty") {
        QVERIFY(f.resize(0));
    } else if (damage == "locked") {
        // A second connection holds an exclusive transaction while the store opens. It is
        // committed at the end so the file is released.
        locker = std::make_unique<FixtureStore>(shard2, false);
        locker->exec("BEGIN EXCLUSIVE");
    }
    f.close();

    OpenedStore s(account);
    QVERIFY2(s.opened, qPrintable(s.error));
    const QList<StoreProblem> problems = s.store.takeProblems();
    if (reported) {
        // Exactly one problem is expected, naming the file by its bare name rather than its path,
        // with a reason given.
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().file, QString("message_2.sqlite"));
        QVERIFY(!problems.first().reason.isEmpty());
    } else {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.value(0).reason));
    }
    // Told once: a refresh finds nothing new to tell.
    s.store.computeContactTimes(s.db, {});
    // Calling computeContactTimes again must not report the same file a second time.
    QVERIFY(s.store.takeProblems().isEmpty());

    // The other files load whole; the split conversation keeps MM.sqlite's part.
    const QStringList list = s.contactList();
    // Seven contacts are listed whatever happened to the shard, with the group first.
    QCOMPARE(list.size(), 7);
    QVERIFY(list.first().startsWith("5566@chatroom|相亲相爱一家人|"));
    QCOMPARE(s.column(WholeConversation(Hash("wxid_new")), "message").size(), 2);
    // When the shard is lost, only MM.sqlite's three rows remain, and they match the first three
    // of the intact sample.
    QCOMPARE(s.column(WholeConversation(Hash("wxid_both")), "message").size(), bothMessages);
    QCOMPARE(s.column(WholeConversation(Hash("wxid_both")), "message").mid(0, 3),
             SplitSample::BothMessages().mid(0, 3));
    // Committing releases the exclusive lock taken on the shard.
    if (locker)
        locker->exec("COMMIT");
}

void TestStoreLayout::unreadableContactStore()
{
    QTemporaryDir dir;
    const QString account = dir.filePath("acc/");
    SplitSample::Write(account);
    // WCDB_Contact.sqlite is overwritten with 4096 bytes of 0x01, so it cannot be opened as a
    // database.
    QVERIFY(WriteBytes(StoreFolder(account) + "WCDB_Contact.sqlite", QByteArray(4096, '\x01')));
    OpenedStore s(account);
    QVERIFY2(s.opened, qPrintable(s.error));
    const QList<StoreProblem> problems = s.store.takeProblems();
    // Only the contact store is reported. The open still succeeds, and the shards are not
    // reported.
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().file, QString("WCDB_Contact.sqlite"));
    // MM.sqlite's contacts under its own names, conversations from every file.
    QCOMPARE(s.contactList(),
             QStringList({"wxid_both|旧备注|" + Time(400), "wxid_mmonly|旧库好友|" + Time(150)}));
}

void TestStoreLayout::noContactTableInMessageStore()
{
    // A MM.sqlite without contact tables: the contacts are WCDB_Contact's.
    QTemporaryDir dir;
    const QString account = dir.filePath("acc/");
    SplitAccountFixture fx(account);
    // Both contact tables are dropped from MM.sqlite, so every contact must come from
    // WCDB_Contact.
    fx.mm().exec("DROP TABLE Friend");
    fx.mm().exec("DROP TABLE Friend_Ext");
    // A remark of only spaces must not replace the nickname, which is why 甲 is what shows.
    fx.contacts().addContact("wxid_a", ContactRemarkBlob("甲", "  "));
    // A NULL blob gives no names, so the user name itself is shown. With no messages, the time is
    // the placeholder text.
    fx.contacts().addContact("wxid_b", QVariant());
    fx.shard(1).addMessage("wxid_a", T0 + 1, QString("hi"), 1, 1);
    fx.close();
    OpenedStore s(account);
    QVERIFY2(s.opened, qPrintable(s.error));
    // A message store without contact tables is not counted as a problem.
    QVERIFY(s.store.takeProblems().isEmpty());
    QCOMPARE(s.contactList(), QStringList({"wxid_a|甲|" + Time(1), "wxid_b|wxid_b|文件没有记录！"}));
}

QTEST_GUILESS_MAIN(TestStoreLayout)
#include "tst_storelayout.moc"
