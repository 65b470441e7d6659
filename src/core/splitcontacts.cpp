#include "core/splitcontacts.h"

#include "core/protobuf.h"
#include "core/sqlite.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>

#include <sqlite3.h>

namespace {

struct Column
{
    QString name;
    QString type;
};

// The app's own definitions, for a MM.sqlite that no longer holds the table.
const QList<Column> &defaultFriendColumns()
{
    static const QList<Column> columns = {
        {"TableVer", "integer"}, {"UsrName", "text"},  {"NickName", "text"}, {"Uin", "integer"},
        {"Email", "text"},       {"Mobile", "text"},   {"Sex", "integer"},   {"FullPY", "text"},
        {"ShortPY", "blob"},     {"Img", "text"},      {"Type", "integer"},  {"LastChatTime", "integer"},
        {"Draft", "text"},
    };
    return columns;
}

const QList<Column> &defaultFriendExtColumns()
{
    static const QList<Column> columns = {
        {"UsrName", "text"},          {"ConType", "integer"},    {"ConRemark", "text"},
        {"ConRemark_PYShort", "text"}, {"ConRemark_PYFull", "text"}, {"ConQQMBlog", "text"},
        {"ConSMBlog", "text"},         {"ConChatRoomMem", "text"}, {"ConIntRes1", "integer"},
        {"ConIntRes2", "integer"},     {"ConIntRes3", "integer"},  {"ConStrRes1", "text"},
        {"ConStrRes2", "text"},        {"ConStrRes3", "text"},
    };
    return columns;
}

QList<Column> columnsOf(SqlConnection &db, const QString &schema, const QString &table)
{
    QList<Column> columns;
    SqlStatement info(db,
                      QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuotedIdentifier(schema), QuotedIdentifier(table)));
    while (info.step())
        columns.append({info.columnText(1), info.columnText(2)});
    return columns;
}

int indexOf(const QList<Column> &columns, const QString &name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString columnList(const QList<Column> &columns, bool withTypes)
{
    QStringList items;
    for (const Column &c : columns)
        items << (withTypes && !c.type.isEmpty() ? QuotedIdentifier(c.name) + u' ' + c.type : QuotedIdentifier(c.name));
    return items.join(u',');
}

// MM.sqlite's definition of a contact table, or the app's when MM.sqlite has
// no usable one (none, or one without user names); the cached time column
// never comes along: times are computed afresh.
QList<Column> contactTableColumns(SqlConnection &db, const QString &table, const QList<Column> &fallback,
                                  bool *fromStore)
{
    QList<Column> columns = columnsOf(db, QStringLiteral("main"), table);
    *fromStore = indexOf(columns, QStringLiteral("UsrName")) >= 0;
    if (!*fromStore)
        return fallback;
    const int cached = indexOf(columns, QStringLiteral("Last0ChatT"));
    if (cached >= 0)
        columns.removeAt(cached);
    return columns;
}

void copyRows(SqlConnection &db, const QString &table, const QList<Column> &columns)
{
    const QString list = columnList(columns, false);
    const QString insert
        = QStringLiteral("INSERT INTO temp.%1 (%2) SELECT %2 FROM main.%1").arg(QuotedIdentifier(table), list);
    // Rows go in in the store's own order, so rows of equal times meet the
    // contact list's sort in that order.
    try {
        db.exec(insert + QStringLiteral(" ORDER BY rowid"));
    } catch (const AppError &) {
        db.exec(insert);   // a table without row identifiers
    }
    // One row per user name, the first.
    db.exec(QStringLiteral("DELETE FROM temp.%1 WHERE rowid NOT IN (SELECT min(rowid) FROM temp.%1 GROUP BY UsrName)")
                .arg(QuotedIdentifier(table)));
}

// Spaces only, as the contact list's trim() takes them.
bool isBlank(const QString &text)
{
    for (const QChar c : text)
        if (c != u' ')
            return false;
    return true;
}

struct WcdbContact
{
    QString userName;
    ContactRemark names;
};

QList<WcdbContact> readWcdbContacts(SqlConnection &db, const QString &schema)
{
    const QList<Column> columns = columnsOf(db, schema, QStringLiteral("Friend"));
    if (columns.isEmpty())
        throw AppError(QStringLiteral("no such table: Friend"));
    const int user = indexOf(columns, QStringLiteral("userName"));
    if (user < 0)
        throw AppError(QStringLiteral("no such column: userName"));
    const int remark = indexOf(columns, QStringLiteral("dbContactRemark"));
    const QString remarkColumn = remark >= 0 ? QuotedIdentifier(columns[remark].name) : QStringLiteral("NULL");
    SqlStatement rows(db, QStringLiteral("select %1,%2 from %3.\"Friend\"")
                              .arg(QuotedIdentifier(columns[user].name), remarkColumn, QuotedIdentifier(schema)));
    QList<WcdbContact> contacts;
    QSet<QString> seen;
    while (rows.step()) {
        const QString name = rows.columnText(0);
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(rows.handle(), 1));
        const int bytes = sqlite3_column_bytes(rows.handle(), 1);
        contacts.append({name, ReadContactRemark(blob ? QByteArray(blob, bytes) : QByteArray())});
    }
    return contacts;
}

} // namespace

ContactRemark ReadContactRemark(const QByteArray &blob)
{
    const QList<ProtobufField> fields = ReadProtobufFields(blob);
    return {ProtobufText(fields, 1), ProtobufText(fields, 2), ProtobufText(fields, 3)};
}

void BuildSplitContacts(SqlConnection &db, const QString &contactSchema, QString *contactError)
{
    bool friendInStore = false, extInStore = false;
    QList<Column> friendColumns =
        contactTableColumns(db, QStringLiteral("Friend"), defaultFriendColumns(), &friendInStore);
    QList<Column> extColumns =
        contactTableColumns(db, QStringLiteral("Friend_Ext"), defaultFriendExtColumns(), &extInStore);
    // The names must stand somewhere for the contact list to show them.
    const QString nick = QStringLiteral("NickName"), remark = QStringLiteral("ConRemark");
    if (indexOf(friendColumns, nick) < 0 && indexOf(extColumns, nick) < 0)
        friendColumns.append({nick, QStringLiteral("text")});
    if (indexOf(friendColumns, remark) < 0 && indexOf(extColumns, remark) < 0)
        extColumns.append({remark, QStringLiteral("text")});
    const QString nickTable = indexOf(friendColumns, nick) >= 0 ? QStringLiteral("Friend") : QStringLiteral("Friend_Ext");
    const QString remarkTable =
        indexOf(extColumns, remark) >= 0 ? QStringLiteral("Friend_Ext") : QStringLiteral("Friend");

    for (const QString &table : {QStringLiteral("Friend"), QStringLiteral("Friend_Ext")})
        db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QuotedIdentifier(table)));
    db.exec(QStringLiteral("CREATE TEMP TABLE \"Friend\" (%1,\"Last0ChatT\" INTEGER)").arg(columnList(friendColumns, true)));
    db.exec(QStringLiteral("CREATE TEMP TABLE \"Friend_Ext\" (%1)").arg(columnList(extColumns, true)));
    db.exec(QStringLiteral("CREATE INDEX temp.\"Friend_UsrName\" ON \"Friend\" (\"UsrName\")"));
    db.exec(QStringLiteral("CREATE INDEX temp.\"Friend_Ext_UsrName\" ON \"Friend_Ext\" (\"UsrName\")"));
    if (friendInStore)
        copyRows(db, QStringLiteral("Friend"), friendColumns);
    if (extInStore)
        copyRows(db, QStringLiteral("Friend_Ext"), extColumns);

    if (contactSchema.isEmpty())
        return;
    QList<WcdbContact> contacts;
    try {
        contacts = readWcdbContacts(db, contactSchema);
    } catch (const AppError &e) {
        *contactError = e.text();
        return;
    }

    // The names each contact has so far, and where its rows stand: every
    // change below goes to a row by its row identifier, and a new contact's
    // row is written whole, one statement per row instead of an insert and
    // an update per name looked up by user name.
    struct Names
    {
        QString nick;
        QString remark;
        qint64 friendRow = 0;
    };
    QHash<QString, Names> known;
    {
        SqlStatement rows(db, QStringLiteral("select f.\"UsrName\",%1.\"NickName\",%2.\"ConRemark\",f.rowid "
                                             "from temp.\"Friend\" f left join temp.\"Friend_Ext\" e "
                                             "on f.\"UsrName\"=e.\"UsrName\"")
                                  .arg(nickTable == QLatin1String("Friend") ? "f" : "e",
                                       remarkTable == QLatin1String("Friend") ? "f" : "e"));
        while (rows.step())
            known.insert(rows.columnText(0), {rows.columnText(1), rows.columnText(2), rows.columnInt64(3)});
    }
    QHash<QString, qint64> extRows;
    {
        SqlStatement rows(db, QStringLiteral("select \"UsrName\",rowid from temp.\"Friend_Ext\""));
        while (rows.step())
            extRows.insert(rows.columnText(0), rows.columnInt64(1));
    }

    // The name columns each table holds, and the statements writing them.
    struct NameTable
    {
        bool nick = false;
        bool remark = false;
        std::unique_ptr<SqlStatement> insert;   // UsrName, then its names
        std::unique_ptr<SqlStatement> update;   // its names, then the rowid; none without names
    };
    const auto nameTable = [&](const QString &table) {
        NameTable t;
        t.nick = nickTable == table;
        t.remark = remarkTable == table;
        QStringList columns{QStringLiteral("\"UsrName\"")}, values{QStringLiteral("?")}, sets;
        if (t.nick) {
            columns << QStringLiteral("\"NickName\"");
            values << QStringLiteral("?");
            sets << QStringLiteral("\"NickName\"=?");
        }
        if (t.remark) {
            columns << QStringLiteral("\"ConRemark\"");
            values << QStringLiteral("?");
            sets << QStringLiteral("\"ConRemark\"=?");
        }
        t.insert = std::make_unique<SqlStatement>(
            db, QStringLiteral("INSERT INTO temp.%1 (%2) VALUES (%3)")
                    .arg(QuotedIdentifier(table), columns.join(u','), values.join(u',')));
        if (!sets.isEmpty())
            t.update = std::make_unique<SqlStatement>(
                db,
                QStringLiteral("UPDATE temp.%1 SET %2 WHERE rowid=?").arg(QuotedIdentifier(table), sets.join(u',')));
        return t;
    };
    NameTable friendTable = nameTable(QStringLiteral("Friend"));
    NameTable extTable = nameTable(QStringLiteral("Friend_Ext"));
    // A null text stays NULL in the store.
    const auto bindName = [](SqlStatement &st, int index, const QString &value) {
        if (value.isNull())
            st.bindNull(index);
        else
            st.bindText(index, value);
    };
    // Writes a contact's names into its row of the table, or a new row.
    const auto write = [&](NameTable &t, const QString &user, qint64 row, const QString &nickName,
                           const QString &remarkText) {
        SqlStatement *st = row ? t.update.get() : t.insert.get();
        int index = 1;
        if (!row)
            st->bindText(index++, user);
        if (t.nick)
            bindName(*st, index++, nickName);
        if (t.remark)
            bindName(*st, index++, remarkText);
        if (row)
            st->bindInt64(index, row);
        st->step();
        st->reset();
    };
    const bool extHoldsNames = extTable.nick || extTable.remark;

    db.exec(QStringLiteral("BEGIN"));
    try {
        for (const WcdbContact &c : std::as_const(contacts)) {
            const auto it = known.constFind(c.userName);
            const Names names = it == known.cend() ? Names() : it.value();
            // WCDB_Contact's names win where it has one; a contact left
            // without any name shows its user name.
            const ContactRemark &w = c.names;
            QString newNick = names.nick, newRemark = names.remark;
            if (!isBlank(w.remark) || !w.nickName.isEmpty()) {
                if (!w.nickName.isEmpty())
                    newNick = w.nickName;
                newRemark = w.remark;
            }
            const QString shown = !isBlank(newRemark) ? newRemark : newNick;
            if (shown.isEmpty())
                newNick = c.userName;
            const qint64 extRow = extHoldsNames ? extRows.value(c.userName) : 0;
            // Rows that already hold these very names are left as they are:
            // in a store the app keeps in step, that is most of them.
            const auto same = [](const QString &a, const QString &b) { return a == b && a.isNull() == b.isNull(); };
            if (names.friendRow && (!extHoldsNames || extRow) && same(newNick, names.nick)
                && same(newRemark, names.remark))
                continue;
            // A contact MM.sqlite lacks gets its row; one it has, its names.
            if (!names.friendRow || friendTable.update)
                write(friendTable, c.userName, names.friendRow, newNick, newRemark);
            if (extHoldsNames)
                write(extTable, c.userName, extRow, newNick, newRemark);
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        if (db.isOpen() && db.inTransaction()) {
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (const AppError &) {
            }
        }
        throw;
    }
}
