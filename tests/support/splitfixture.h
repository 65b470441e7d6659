#pragma once

// Accounts in the split layout of current app versions: conversations also in
// DB/message_<n>.sqlite, contacts in DB/WCDB_Contact.sqlite.

#include "support/exportfixture.h"

#include <QMap>
#include <map>
#include <memory>

// DB/WCDB_Contact.sqlite: a Friend table of user names and protobuf blobs.
class FixtureContactStore
{
public:
    explicit FixtureContactStore(const QString &dbPath);
    ~FixtureContactStore();
    FixtureContactStore(const FixtureContactStore &) = delete;
    FixtureContactStore &operator=(const FixtureContactStore &) = delete;

    // A row; remarkBlob is dbContactRemark as it is (a null QVariant: NULL).
    void addContact(const QString &userName, const QVariant &remarkBlob, int type = 3);
    void exec(const QString &sql);
    void close();

private:
    sqlite3 *m_db = nullptr;
};

// A dbContactRemark blob: field 1 nickname, 2 alias, 3 remark; null texts
// are left out.
QByteArray ContactRemarkBlob(const QString &nickName, const QString &remark = QString(),
                             const QString &alias = QString());

// The files of a split account's DB folder, each created on first use.
class SplitAccountFixture
{
public:
    explicit SplitAccountFixture(const QString &accountDir) : m_accountDir(accountDir) {}
    QString dbFolder() const { return m_accountDir + QStringLiteral("DB/"); }
    FixtureStore &mm();
    // DB/message_<n>.sqlite, without contact tables.
    FixtureStore &shard(int n);
    QString shardPath(int n) const;
    FixtureContactStore &contacts();
    void close();

private:
    QString m_accountDir;
    std::unique_ptr<FixtureStore> m_mm;
    std::map<int, std::unique_ptr<FixtureStore>> m_shards;
    std::unique_ptr<FixtureContactStore> m_contacts;
};

// The sample split account the split tests read (times from 2013-01-05
// 10:00:00 UTC on):
// - wxid_both in both contact tables: MM.sqlite's stale names "旧昵称"/"旧备注",
//   WCDB_Contact's "新昵称"/"老同学"; its conversation split over MM.sqlite (3
//   messages) and message_2.sqlite (2), whose MesLocalIDs repeat MM.sqlite's;
//   beside it in message_2 its ChatExt2_ and Hello_ tables;
// - wxid_mmonly only in MM.sqlite, conversation there;
// - wxid_new only in WCDB_Contact, conversation in message_1;
// - 5566@chatroom only in WCDB_Contact, a group whose received messages
//   start with "sender:\n", in message_1;
// - wxid_stranger with a nickname only, gh_garbage with a blob that is not
//   protobuf, wxid_empty with an empty conversation table in message_1;
// - message_3.sqlite a database without tables.
namespace SplitSample {
constexpr qint64 T0 = 1357380000;
struct Contact
{
    QString user;
    QString shown;      // the contact list's name
    qint64 newest;      // seconds after T0; -1: no time
    int messages;
    QStringList files;  // the files holding its conversation
};
// Writes the sample into the account folder; returns its contacts in the
// contact list's order (those without a time last, in no fixed order).
QList<Contact> Write(const QString &accountDir);
// The messages of wxid_both in the conversation's order: file order, each
// file's rows in table order.
QStringList BothMessages();
}
