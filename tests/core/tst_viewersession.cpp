/*
 * Drives a ViewerSession over a small store built by FixtureStore, with no window. wxid_old has
 * four messages written out of time order, wxid_new has two, and wxid_none has none. Each slot
 * opens the store, loads the contact list, then picks a current contact and shows its whole
 * conversation, searches it with a ConversationFilter, or jumps from a hit or a message id back to
 * the whole conversation. The session keeps the whole conversation apart from a search result, so
 * the order of these calls decides what conversation() holds. init and cleanup rebuild the store
 * for each row, so writes in one slot never reach another.
 */
#include "core/apperror.h"
#include "core/contactlist.h"
#include "core/conversationfilter.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "core/storelayout.h"
#include "core/viewersession.h"
#include "support/exportfixture.h"
#include "support/splitfixture.h"

#include <QCryptographicHash>
#include <QtTest>

// Registering these types lets QTest keep them in data columns and QFETCH read them back.
Q_DECLARE_METATYPE(ConversationFilter)
Q_DECLARE_METATYPE(ViewerSession::ContactTimes)

// The viewer's behaviour without its window: a store of three contacts read
// as the window reads it, its contact list, conversations, searches and jumps.
class TestViewerSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void contactListAndCurrentContact();
    void contactTimesCachedOrInMemory_data();
    void contactTimesCachedOrInMemory();
    void unreadableConversationIsNamed();
    void splitStoreContactList();
    void wholeConversationInStoredOrder();
    void searchShowsFilteredRows_data();
    void searchShowsFilteredRows();
    void wayBackFromSearchIsTheWholeConversation();
    void jumpFromSearchHitToContext_data();
    void jumpFromSearchHitToContext();
    void jumpToMessageOfAnotherContact();
    void conversationWithoutTableShowsEmpty();
    void emptyContactListShowsNothing();

private:
    // A column of every row the session's conversation shows.
    QStringList shown(const QString &field) const;
    // The user names of the contact list, in its order.
    QStringList contactUsers() const;
    // Closes the fixture's connection, then opens the store read-only and loads the contact list
    // through the read-only path; the report is not checked.
    void openSession();

    // All three are created in init and deleted in cleanup, once for every test row.
    QTemporaryDir *m_dir = nullptr;
    FixtureStore *m_fx = nullptr;
    ViewerSession *m_session = nullptr;
};

// Qt Test calls this before every slot and before each of its data rows, so every row starts from
// the same fresh store.
void TestViewerSession::init()
{
    m_dir = new QTemporaryDir;
    m_fx = new FixtureStore(m_dir->filePath("DB/MM.sqlite"));
    m_fx->addContact("wxid_old", "老朋友");
    m_fx->addContact("wxid_new", "新朋友", "备注名");
    m_fx->addContact("wxid_none", "没聊过");
    // wxid_old's last message is older than wxid_new's; stored out of time order.
    m_fx->addMessage("wxid_old", 300, QString("third"), MessageType::Text, Direction::Received, 103);
    m_fx->addMessage("wxid_old", 100, QString("first hello"), MessageType::Text, Direction::Sent, 101);
    m_fx->addMessage("wxid_old", 200, QString("[pic]"), MessageType::Picture, Direction::Received, 102);
    m_fx->addMessage("wxid_old", 250, QString("hello again"), MessageType::Text, Direction::Received, 104);
    m_fx->addMessage("wxid_new", 1000, QString("newest hello"), MessageType::Text, Direction::Received, 201);
    m_fx->addMessage("wxid_new", 900, QString("reply"), MessageType::Text, Direction::Sent, 202);
    m_session = new ViewerSession;
}

void TestViewerSession::cleanup()
{
    // Objects are freed in reverse order of creation, and the directory goes last because the
    // store file lives in it.
    delete m_session;
    delete m_fx;
    delete m_dir;
}

void TestViewerSession::openSession()
{
    // The fixture's connection is closed before the session opens the same file.
    m_fx->close();
    QVERIFY(m_session->store().open(m_dir->filePath("DB/MM.sqlite"), SqlConnection::ReadOnly));
    ContactTimesReport report;
    m_session->openContactListReadOnly(&report);
}

QStringList TestViewerSession::shown(const QString &field) const
{
    const SqlQuery &q = m_session->conversation();
    QStringList values;
    // Looks up the column by name on each row, from the first record to the last.
    for (int r = 0; r < q.recordCount(); ++r)
        values << q.text(r, q.fieldIndex(field));
    return values;
}

QStringList TestViewerSession::contactUsers() const
{
    const SqlQuery &list = m_session->contactList();
    QStringList users;
    for (int r = 0; r < list.recordCount(); ++r)
        users << list.text(r, list.fieldIndex("UsrName"));
    return users;
}

namespace {

// Hashes the whole file with SHA-256 to prove that a load left the store's bytes untouched; a file
// that cannot be opened hashes as an empty array.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

void TestViewerSession::contactTimesCachedOrInMemory_data()
{
    QTest::addColumn<ViewerSession::ContactTimes>("times");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<QStringList>("afterNewMessage");
    // Before the late message, wxid_new (newest 1000) leads; once a message at 5000 is added to
    // wxid_old, fresh times put wxid_old first.
    const QStringList cachedOrder{"wxid_new", "wxid_old", "wxid_none"};
    const QStringList newOrder{"wxid_old", "wxid_new", "wxid_none"};
    // Times cached by the first load go stale, so a second load without refresh keeps the old
    // order; refreshing, or keeping times in memory, recomputes them.
    QTest::newRow("cached, read again") << ViewerSession::ContactTimes::Cached << false << cachedOrder;
    QTest::newRow("cached, refreshed") << ViewerSession::ContactTimes::Cached << true << newOrder;
    QTest::newRow("in memory, read again") << ViewerSession::ContactTimes::InMemory << false << newOrder;
}

void TestViewerSession::contactTimesCachedOrInMemory()
{
    QFETCH(ViewerSession::ContactTimes, times);
    QFETCH(bool, refresh);
    QFETCH(QStringList, afterNewMessage);
    m_fx->close();
    const QString path = m_dir->filePath("DB/MM.sqlite");
    const QByteArray before = fileHash(path);
    // The store is opened writable here, unlike in openSession, so cached times and the later
    // insert can be written.
    QVERIFY(m_session->store().open(path));

    // The first read: newest conversation first, the first contact current.
    ContactTimesReport report;
    m_session->loadContactList(times, false, {}, &report);
    QCOMPARE(contactUsers(), QStringList({"wxid_new", "wxid_old", "wxid_none"}));
    QCOMPARE(m_session->currentContact().userName, QString("wxid_new"));
    QCOMPARE(m_session->contactName("wxid_new"), QString("备注名"));
    QCOMPARE(m_session->contactName("wxid_gone"), QString());
    QVERIFY(report.skipped.isEmpty());
    if (times == ViewerSession::ContactTimes::Cached) {
        // The times were written into the store itself.
        SqlStatement cached(m_session->store(), "select Last0ChatT from main.Friend where UsrName='wxid_old'");
        QVERIFY(cached.step());
        // 300 is the newest CreateTime among wxid_old's messages, not the time of the message
        // stored last, which is 250.
        QCOMPARE(cached.columnInt64(0), 300);
    } else {
        // In-memory mode writes nothing, so the file still hashes as it did before opening.
        QCOMPARE(fileHash(path), before);
    }

    // A newer message of the older conversation, then the list again.
    m_session->store().exec(QString("insert into main.%1 (CreateTime,Message,Type,Des) values (5000,'late',1,1)")
                                .arg(FixtureStore::chatTable("wxid_old")));
    m_session->loadContactList(times, refresh, {}, &report);
    QCOMPARE(contactUsers(), afterNewMessage);
    // Every load makes the first row current again.
    QCOMPARE(m_session->currentContact().userName, afterNewMessage.first());
    QCOMPARE(m_session->currentContact().row, 0);
}

void TestViewerSession::unreadableConversationIsNamed()
{
    m_fx->addContact("wxid_broken", "坏了");
    // The chat table exists but lacks the message columns, so its times cannot be read.
    m_fx->exec(QString("create table %1 (Other integer)").arg(FixtureStore::chatTable("wxid_broken")));
    m_fx->close();
    QVERIFY(m_session->store().open(m_dir->filePath("DB/MM.sqlite")));
    ContactTimesReport report;
    m_session->loadContactList(ViewerSession::ContactTimes::Cached, false, {}, &report);
    // The list still shows every contact; the one it could not read is named.
    QCOMPARE(contactUsers().size(), 4);
    QCOMPARE(report.skipped.size(), 1);
    QCOMPARE(report.skipped.first().userName, QString("wxid_broken"));
    QCOMPARE(m_session->contactName(report.skipped.first().userName), QString("坏了"));
}

void TestViewerSession::splitStoreContactList()
{
    QTemporaryDir dir;
    const QString account = dir.filePath("account/");
    // Writes the sample's files under the account folder and returns its contacts, each with a
    // user, a shown name and a newest time that is negative when it has none.
    const QList<SplitSample::Contact> sample = SplitSample::Write(account);
    SplitStore split;
    QString error;
    // The split store attaches to the session's store connection; if opening fails, the error text
    // is printed.
    QVERIFY2(split.open(m_session->store(), LocateStoreFiles(account + "DB"), &error), qPrintable(error));
    m_session->loadSplitContactList(split, {});
    QVERIFY(split.takeProblems().isEmpty());

    // Contacts from every file, with their newest times over every file:
    // those with a conversation first, newest first, in the sample's order.
    QStringList timed, untimed;
    for (const SplitSample::Contact &c : sample)
        (c.newest >= 0 ? timed : untimed) << c.user + u'|' + c.shown;
    const SqlQuery &list = m_session->contactList();
    QStringList lines;
    for (int r = 0; r < list.recordCount(); ++r)
        lines << list.text(r, list.fieldIndex("UsrName")) + u'|' + list.text(r, list.fieldIndex("NickName0"));
    // Timed contacts must come first, exactly in the sample's order; untimed ones are compared
    // sorted because their order is not checked.
    QCOMPARE(lines.mid(0, timed.size()), timed);
    QStringList rest = lines.mid(timed.size());
    rest.sort();
    untimed.sort();
    QCOMPARE(rest, untimed);
    QCOMPARE(m_session->currentContact().userName, timed.first().section(u'|', 0, 0));
}

void TestViewerSession::contactListAndCurrentContact()
{
    openSession();
    const SqlQuery &list = m_session->contactList();
    // Newest conversation first, contacts without one last; the remark names a contact.
    QCOMPARE(list.recordCount(), 3);
    QCOMPARE(list.text(0, list.fieldIndex("UsrName")), QString("wxid_new"));
    // NickName0 shows the remark instead of the nickname when one is set.
    QCOMPARE(list.text(0, list.fieldIndex("NickName0")), QString("备注名"));
    QCOMPARE(list.text(1, list.fieldIndex("UsrName")), QString("wxid_old"));
    QCOMPARE(list.text(2, list.fieldIndex("UsrName")), QString("wxid_none"));
    // The first contact is the current one after the list opens.
    QCOMPARE(m_session->currentContact().userName, QString("wxid_new"));
    QCOMPARE(m_session->currentContact().row, 0);

    QCOMPARE(m_session->contactRow("wxid_old"), 1);
    QCOMPARE(m_session->contactRow("wxid_gone"), -1);
    // Selecting row 1 also moves the list's current row, as checked below.
    m_session->setCurrentContact(1);
    const CurrentContact current = m_session->currentContact();
    QCOMPARE(current.userName, QString("wxid_old"));
    // userHash is the lower-case MD5 of the user name.
    QCOMPARE(current.userHash, Md5Lower("wxid_old"));
    QCOMPARE(current.name, QString("老朋友"));
    QCOMPARE(list.currentRow(), 1);
    // A value: the list's row moving later does not change it.
    m_session->contactList().setCurrentRow(2);
    QCOMPARE(m_session->currentContact().userName, QString("wxid_old"));
    // A row the list does not have is no contact.
    m_session->setCurrentContact(7);
    QVERIFY(!m_session->currentContact().isValid());
    QVERIFY(m_session->currentContact().userName.isEmpty());
}

void TestViewerSession::wholeConversationInStoredOrder()
{
    openSession();
    m_session->setCurrentContact(m_session->contactRow("wxid_old"));
    m_session->showWholeConversation();
    QCOMPARE(m_session->messageCount(), 4);
    // Rows follow the stored order, not time order.
    QCOMPARE(shown("MesSvrID"), QStringList({"103", "101", "102", "104"}));
    // The picture message shows a fixed placeholder text instead of its stored content.
    QCOMPARE(shown("mes0"), QStringList({"third", "first hello", "@双击打开图片", "hello again"}));
    QVERIFY(m_session->showsWholeConversation());
    QVERIFY(!m_session->showsSearchResult());
}

void TestViewerSession::searchShowsFilteredRows_data()
{
    QTest::addColumn<ConversationFilter>("filter");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("filtered");
    ConversationFilter f;
    // A filter that leaves nothing out still sorts by time ascending (100, 200, 250, 300), but it
    // does not count as a search result.
    QTest::newRow("nothing left out: by time") << f << QStringList{"101", "102", "104", "103"} << false;
    f.newestFirst = true;
    QTest::newRow("newest first") << f << QStringList{"103", "104", "102", "101"} << false;
    f = ConversationFilter();
    f.keyword = "hello";
    QTest::newRow("keyword") << f << QStringList{"101", "104"} << true;
    // Both conditions apply: of 101 and 104, only 104 was received.
    f.direction = MessageDirection::Received;
    QTest::newRow("keyword, received") << f << QStringList{"104"} << true;
    f = ConversationFilter();
    f.kind = MessageKind::Picture;
    f.keyword = "hello";
    // With kind set to pictures the keyword is ignored, so 102 is found even though its text holds
    // no hello.
    QTest::newRow("pictures, keyword ignored") << f << QStringList{"102"} << true;
    f = ConversationFilter();
    f.keyword = "nowhere";
    // An empty result still counts as a search result.
    QTest::newRow("nothing found") << f << QStringList{} << true;
}

void TestViewerSession::searchShowsFilteredRows()
{
    QFETCH(ConversationFilter, filter);
    QFETCH(QStringList, ids);
    QFETCH(bool, filtered);
    openSession();
    m_session->setCurrentContact(m_session->contactRow("wxid_old"));
    m_session->showWholeConversation();
    m_session->search(filter);
    QCOMPARE(shown("MesSvrID"), ids);
    QCOMPARE(m_session->messageCount(), ids.size());
    QCOMPARE(m_session->showsSearchResult(), filtered);
    // After any search, even one that leaves nothing out, the session no longer shows the whole
    // conversation.
    QVERIFY(!m_session->showsWholeConversation());
}

void TestViewerSession::wayBackFromSearchIsTheWholeConversation()
{
    openSession();
    m_session->setCurrentContact(m_session->contactRow("wxid_old"));
    m_session->showWholeConversation();
    ConversationFilter f;
    f.keyword = "hello";
    m_session->search(f);
    f.keyword = "third";
    // A second search keeps the whole conversation kept by the first.
    m_session->search(f);
    QCOMPARE(shown("MesSvrID"), QStringList({"103"}));
    m_session->showWholeConversation();
    QCOMPARE(shown("MesSvrID"), QStringList({"103", "101", "102", "104"}));
    // Going back to the whole conversation restores the stored order and puts the current row at
    // the top.
    QCOMPARE(m_session->conversation().currentRow(), 0);
    QVERIFY(m_session->showsWholeConversation());
    // Another contact's conversation is its own, not the one kept.
    m_session->search(f);
    m_session->setCurrentContact(m_session->contactRow("wxid_new"));
    m_session->showWholeConversation();
    QCOMPARE(shown("MesSvrID"), QStringList({"201", "202"}));
}

void TestViewerSession::jumpFromSearchHitToContext_data()
{
    QTest::addColumn<int>("hit");
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<int>("row");
    // The search, by time, finds 101 then 104; in the stored order they are rows 1 and 3.
    QTest::newRow("first hit") << 0 << "101" << 1;
    QTest::newRow("second hit") << 1 << "104" << 3;
}

void TestViewerSession::jumpFromSearchHitToContext()
{
    QFETCH(int, hit);
    QFETCH(QString, serverId);
    QFETCH(int, row);
    openSession();
    m_session->setCurrentContact(m_session->contactRow("wxid_old"));
    m_session->showWholeConversation();
    // -2 serves as a sentinel: a failed jump must leave the out value untouched.
    int found = -2;
    // Nothing to jump from in the whole conversation.
    QVERIFY(!m_session->jumpToContext(&found));
    QCOMPARE(found, -2);

    ConversationFilter f;
    f.keyword = "hello";
    m_session->search(f);
    // The hit to jump from is whichever row is current in the search result.
    m_session->conversation().setCurrentRow(hit);
    QVERIFY(m_session->jumpToContext(&found));
    QCOMPARE(found, row);
    QCOMPARE(shown("MesSvrID").value(found), serverId);
    // After the jump, the whole conversation of four rows shows again.
    QCOMPARE(m_session->messageCount(), 4);
    QVERIFY(!m_session->showsSearchResult());
    // Already in the context.
    QVERIFY(!m_session->jumpToContext(&found));
}

void TestViewerSession::jumpToMessageOfAnotherContact()
{
    openSession();
    m_session->setCurrentContact(m_session->contactRow("wxid_new"));
    ConversationFilter f;
    f.keyword = "newest";
    m_session->search(f);
    QVERIFY(m_session->showsSearchResult());

    // wxid_old's "hello again" has local id 4: the fourth message stored.
    int row = -2;
    // One call switches the contact, the list row and the conversation; the out row is the stored
    // row of local id 4.
    QVERIFY(m_session->jumpToMessage("wxid_old", 4, &row));
    QCOMPARE(m_session->currentContact().userName, QString("wxid_old"));
    QCOMPARE(m_session->contactList().currentRow(), 1);
    QCOMPARE(row, 3);
    QCOMPARE(shown("mes0").value(row), QString("hello again"));
    QVERIFY(!m_session->showsSearchResult());
    // A message no longer there: the conversation shows, no row is found.
    QVERIFY(m_session->jumpToMessage("wxid_old", 99, &row));
    QCOMPARE(row, -1);

    // A contact the list does not hold: nothing changes.
    row = -2;
    // An unknown contact fails before anything changes, so the row and the current contact stay as
    // they were.
    QVERIFY(!m_session->jumpToMessage("wxid_gone", 1, &row));
    QCOMPARE(row, -2);
    QCOMPARE(m_session->currentContact().userName, QString("wxid_old"));
}

void TestViewerSession::conversationWithoutTableShowsEmpty()
{
    openSession();
    m_session->setCurrentContact(m_session->contactRow("wxid_none"));
    m_session->showWholeConversation();
    QCOMPARE(m_session->messageCount(), 0);
    // With no chat table, the query is left unopened rather than opened empty.
    QVERIFY(!m_session->conversation().isOpen());
    ConversationFilter f;
    f.keyword = "hello";
    // Searching a conversation that has no table still yields no rows instead of failing.
    m_session->search(f);
    QCOMPARE(m_session->messageCount(), 0);
}

void TestViewerSession::emptyContactListShowsNothing()
{
    // This runs before openSession closes the fixture, so the rows are gone from the file the
    // session reads.
    m_fx->exec("DELETE FROM Friend");
    openSession();
    QCOMPARE(m_session->contactList().recordCount(), 0);
    QVERIFY(!m_session->currentContact().isValid());
    // With no current contact, showing does nothing, a jump has no context, and wxid_old is no
    // longer in the list to jump to.
    m_session->showWholeConversation();
    QCOMPARE(m_session->messageCount(), 0);
    int row = -2;
    QVERIFY(!m_session->jumpToContext(&row));
    QVERIFY(!m_session->jumpToMessage("wxid_old", 1, &row));
}

QTEST_GUILESS_MAIN(TestViewerSession)
#include "tst_viewersession.moc"
