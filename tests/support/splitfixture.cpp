/*
 * Builds fixture accounts whose data is spread over several SQLite files: MM.sqlite, numbered
 * message_N.sqlite shards, and WCDB_Contact.sqlite, whose Friend rows carry protobuf blobs.
 * SplitAccountFixture opens each file on first use, and close() closes the files opened so far.
 * SplitSample::Write fills one account with contacts found in the old store, the contact store or
 * both. It returns the contacts, names, newest times, counts and files that a reader of this
 * account is expected to report.
 */
#include "support/splitfixture.h"

#include "support/protobufwriter.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

FixtureContactStore::FixtureContactStore(const QString &dbPath)
{
    // The folder is created first, because sqlite3_open creates the file but not its folders.
    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    if (sqlite3_open(dbPath.toUtf8().constData(), &m_db) != SQLITE_OK)
        qFatal("cannot create fixture contact store %s", qPrintable(dbPath));
    // synchronous=OFF skips syncing to disk, which a throwaway fixture does not need.
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // IF NOT EXISTS lets a second fixture reopen an existing file.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Friend (userName TEXT PRIMARY KEY, type INTEGER DEFAULT 0, "
                        "certificationFlag INTEGER DEFAULT 0, imgStatus INTEGER DEFAULT 0, encodeUserName TEXT, "
                        "dbContactLocal BLOB, dbContactOther BLOB, dbContactEncryptSecret BLOB, dbContactRemark BLOB, "
                        "dbContactHeadImage BLOB, dbContactProfile BLOB, dbContactSocial BLOB, dbContactChatRoom BLOB, "
                        "dbContactBrand BLOB)"));
}

FixtureContactStore::~FixtureContactStore()
{
    close();
}

void FixtureContactStore::close()
{
    // A second call finds m_db null and does nothing, so the destructor can follow an explicit
    // close().
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

void FixtureContactStore::exec(const QString &sql)
{
    char *err = nullptr;
    // sqlite3_exec runs every statement in the text. Any failure aborts the process with the SQL
    // and SQLite's message.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString text = QString::fromUtf8(err ? err : "?");
        sqlite3_free(err);
        qFatal("fixture SQL failed: %s: %s", qPrintable(sql), qPrintable(text));
    }
}

void FixtureContactStore::addContact(const QString &userName, const QVariant &remarkBlob, int type)
{
    sqlite3_stmt *st = nullptr;
    // The other blobs are protobuf messages too; their content does not matter.
    const QByteArray profile = ProtobufWriter().varint(1, 1).text(3, QStringLiteral("zh_CN")).data();
    if (sqlite3_prepare_v2(m_db,
                           "INSERT INTO Friend (userName, type, dbContactRemark, dbContactProfile, dbContactHeadImage) "
                           "VALUES (?, ?, ?, ?, ?)",
                           -1, &st, nullptr)
        != SQLITE_OK)
        qFatal("fixture SQL failed to prepare: %s", sqlite3_errmsg(m_db));
    const QByteArray user = userName.toUtf8();
    sqlite3_bind_text(st, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, type);
    // A null QVariant stores SQL NULL, which differs from an empty blob.
    if (remarkBlob.isNull()) {
        sqlite3_bind_null(st, 3);
    } else {
        const QByteArray blob = remarkBlob.toByteArray();
        sqlite3_bind_blob(st, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_blob(st, 4, profile.constData(), int(profile.size()), SQLITE_TRANSIENT);
    // SQLITE_STATIC fits a literal that outlives the statement. The other values use
    // SQLITE_TRANSIENT because SQLite must copy them.
    sqlite3_bind_blob(st, 5, "\x0a\x00", 2, SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    // The statement is finalized before rc is checked, so it is freed even when the step failed.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        qFatal("fixture SQL failed: %s", sqlite3_errmsg(m_db));
}

// A null QString leaves a field out, while an empty one writes it with zero length. Fields always
// go in number order, so alias (2) comes before remark (3) whatever the argument order.
QByteArray ContactRemarkBlob(const QString &nickName, const QString &remark, const QString &alias)
{
    ProtobufWriter w;
    if (!nickName.isNull())
        w.text(1, nickName);
    if (!alias.isNull())
        w.text(2, alias);
    if (!remark.isNull())
        w.text(3, remark);
    // Pinyin and label ids as the app adds them.
    w.text(4, QStringLiteral("pinyin")).text(5, QStringLiteral("py")).text(6, QStringLiteral("nc")).text(8, QStringLiteral("1,3"));
    return w.data();
}

FixtureStore &SplitAccountFixture::mm()
{
    if (!m_mm)
        m_mm = std::make_unique<FixtureStore>(dbFolder() + QStringLiteral("MM.sqlite"));
    return *m_mm;
}

QString SplitAccountFixture::shardPath(int n) const
{
    return dbFolder() + QStringLiteral("message_%1.sqlite").arg(n);
}

FixtureStore &SplitAccountFixture::shard(int n)
{
    // A new number gets an empty entry here, which is filled on first use.
    std::unique_ptr<FixtureStore> &s = m_shards[n];
    if (!s)
        s = std::make_unique<FixtureStore>(shardPath(n), false);
    return *s;
}

FixtureContactStore &SplitAccountFixture::contacts()
{
    if (!m_contacts)
        m_contacts = std::make_unique<FixtureContactStore>(dbFolder() + QStringLiteral("WCDB_Contact.sqlite"));
    return *m_contacts;
}

void SplitAccountFixture::close()
{
    // Only stores already opened are closed; no file is created here.
    if (m_mm)
        m_mm->close();
    for (auto &s : m_shards)
        s.second->close();
    if (m_contacts)
        m_contacts->close();
}

namespace SplitSample {

QList<Contact> Write(const QString &accountDir)
{
    SplitAccountFixture fx(accountDir);
    FixtureStore &mm = fx.mm();
    FixtureStore &m1 = fx.shard(1);
    FixtureStore &m2 = fx.shard(2);
    FixtureStore &m3 = fx.shard(3);
    FixtureContactStore &wc = fx.contacts();

    mm.addContact("wxid_both", QString("旧昵称"), QString("旧备注"), 2,
                  QString("<sign>春眠不觉晓</sign><province>广东</province><city>深圳</city>"));
    wc.addContact("wxid_both", ContactRemarkBlob("新昵称", "老同学", "both_alias"));
    // MM rows go in out of time order (100, 300, 200), so the expected order needs sorting.
    mm.addMessage("wxid_both", T0 + 100, QString("早上好"), 1, 1, 1001);
    mm.addMessage("wxid_both", T0 + 300, QString("<msg><img/></msg>"), 3, 0, 1002);
    mm.addMessage("wxid_both", T0 + 200, QString("晚点说"), 1, 0, 1003);
    // Shard 2 adds one message older (T0+50) and one newer (T0+400) than those in MM, so wxid_both
    // expects newest 400 and count 5 across both files.
    m2.addMessage("wxid_both", T0 + 50, QString("message_2 的第一条"), 1, 1, 2001);
    m2.addMessage("wxid_both", T0 + 400, QString("最后一条 你好"), 1, 1, 2002);
    // mid(5) drops the first five characters of the conversation table name. The ChatExt2_ and
    // Hello_ tables reuse what is left, and their rows are not in the expected count of 5.
    const QString bothHash = FixtureStore::chatTable("wxid_both").mid(5);
    m2.exec(QString("CREATE TABLE ChatExt2_%1 (MesLocalID integer primary key, ConIntRes1 integer, ConStrRes1 text)")
                .arg(bothHash));
    m2.exec(QString("INSERT INTO ChatExt2_%1 VALUES (1, 7, 'not a message')").arg(bothHash));
    m2.exec(QString("CREATE TABLE Hello_%1 (MesLocalID integer primary key autoincrement, CreateTime integer, "
                    "Message text, Type integer, Des integer)")
                .arg(bothHash));
    m2.exec(QString("INSERT INTO Hello_%1 (CreateTime, Message, Type, Des) VALUES (%2, 'hello', 1, 1)")
                .arg(bothHash)
                .arg(T0 + 9000));

    mm.addContact("wxid_mmonly", QString("旧库好友"));
    mm.addMessage("wxid_mmonly", T0 + 150, QString("还在旧库里"), 1, 0, 3001);

    // The remark is empty, so the expected name falls back to the nickname 新朋友.
    wc.addContact("wxid_new", ContactRemarkBlob("新朋友", "", ""));
    m1.addMessage("wxid_new", T0 + 500, QString("你好，我是新朋友"), 1, 1, 4001);
    m1.addMessage("wxid_new", T0 + 600, QString("你好"), 1, 0, 4002);

    // Remark and nickname are both set, and the expected name is the remark 相亲相爱一家人.
    wc.addContact("5566@chatroom", ContactRemarkBlob("家庭群", "相亲相爱一家人"), 2);
    m1.addMessage("5566@chatroom", T0 + 700, QString("wxid_both:\n吃饭了吗"), 1, 1, 5001);
    m1.addMessage("5566@chatroom", T0 + 710, QString("吃了"), 1, 0, 5002);
    // T0+705 is written last but falls between the other two; the newest stays 710 and the count
    // is 3.
    m1.addMessage("5566@chatroom", T0 + 705, QString("wxid_new:\n<msg>图片</msg>"), 3, 1, 5003);

    // This blob holds a nickname only and the contact has no messages, so it expects newest -1 and
    // count 0.
    wc.addContact("wxid_stranger", ProtobufWriter().text(1, "路人甲").data(), 0);
    // For a remark blob that is not a valid message, the expected name is the user name itself.
    wc.addContact("gh_garbage", QByteArray("\xff\xff\xff\x0a\x7f", 5), 0);
    wc.addContact("wxid_empty", ContactRemarkBlob("空会话"));
    // An empty chat table makes wxid_empty list message_1.sqlite with count 0 and newest -1.
    m1.addChatTable("wxid_empty");

    // A database without tables: written, then emptied.
    m3.exec("CREATE TABLE t (a)");
    // message_3.sqlite is written to and then left with no tables.
    m3.exec("DROP TABLE t");
    // All files are closed before the expected list is returned.
    fx.close();

    // Contacts with messages are ordered by newest time, highest first (710, 600, 400, 150), and
    // then come those without.
    return {
        {"5566@chatroom", "相亲相爱一家人", 710, 3, {"message_1.sqlite"}},
        {"wxid_new", "新朋友", 600, 2, {"message_1.sqlite"}},
        {"wxid_both", "老同学", 400, 5, {"MM.sqlite", "message_2.sqlite"}},
        {"wxid_mmonly", "旧库好友", 150, 1, {"MM.sqlite"}},
        {"wxid_stranger", "路人甲", -1, 0, {}},
        {"gh_garbage", "gh_garbage", -1, 0, {}},
        {"wxid_empty", "空会话", -1, 0, {"message_1.sqlite"}},
    };
}

QStringList BothMessages()
{
    // wxid_both's texts are listed in insertion order, MM first and then shard 2, not in time
    // order.
    return {"早上好", "<msg><img/></msg>", "晚点说", "message_2 的第一条", "最后一条 你好"};
}

} // namespace SplitSample
