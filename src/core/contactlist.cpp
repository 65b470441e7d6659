#include "core/contactlist.h"

#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// The rows the recompute visits: the row identifier picks exactly the Friend
// row a user name came from.
const char *const ListSql = "select rowid,UsrName from Friend";

void ensureStillOpen(const SqlConnection &db)
{
    // The window's queue ran while a worker read; the store may have been closed there.
    if (!db.isOpen())
        throw AppError(QCoreApplication::translate("StoreError", "数据文件已经关闭"));
}

struct Column
{
    QString name;
    QString declaredType;
};

// Friend's columns as the store declares them; empty when there is no Friend.
QList<Column> friendColumns(SqlConnection &db)
{
    QList<Column> columns;
    SqlStatement info(db, QStringLiteral("PRAGMA main.table_info(Friend)"));
    while (info.step())
        columns.append({info.columnText(1), info.columnText(2)});
    return columns;
}

// The type word that gives a copied column the affinity the store's declared
// type gives it, by the engine's own rules, so that a copy never carries the
// store's text into a statement.
QString affinityType(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return QStringLiteral(" INTEGER");
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return QStringLiteral(" TEXT");
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return QString();
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return QStringLiteral(" REAL");
    return QStringLiteral(" NUMERIC");
}

// A column without a single time while some contact's conversation has a
// message with one: what a first read leaves when it is cut off between the
// column's addition and the end of the fill, in a store written by a version
// that committed the two apart.
bool leftByUnfinishedFirstRead(SqlConnection &db)
{
    {
        SqlStatement anyTime(db, QStringLiteral("select 1 from Friend where Last0ChatT is not null limit 1"));
        if (anyTime.step())
            return false;
    }
    const QSet<QString> tables = StoreTableNames(db);
    SqlStatement users(db, QStringLiteral("select UsrName from Friend"));
    while (users.step()) {
        const QString table = ChatTableName(Md5Lower(users.columnText(0)));
        if (!tables.contains(table))
            continue;
        try {
            SqlStatement timed(db, QStringLiteral("select 1 from ") + QuotedIdentifier(table)
                                       + QStringLiteral(" where CreateTime is not null limit 1"));
            if (timed.step())
                return true;
        } catch (const AppError &) {
            // Unreadable here, unreadable to the pass as well, which names it.
        }
    }
    return false;
}

// Ends a transaction that a failure interrupts, keeping what was written.
void commitWhatWasWritten(SqlConnection &db)
{
    if (!db.inTransaction())
        return;
    try {
        db.exec(QStringLiteral("COMMIT"));
    } catch (const AppError &) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const AppError &) {
        }
    }
}

// Gives the caller what the pass could not read; a caller that takes no
// report learns of the first such conversation as an error, once every other
// time was computed and written.
void handOver(const ContactTimesReport &done, ContactTimesReport *report)
{
    if (report)
        *report = done;
    else if (!done.skipped.isEmpty())
        throw AppError(done.skipped.first().error);
}

} // namespace

std::vector<NewestTimeRead> ReadNewestTimes(SqlConnection &db, const QList<ConversationTable> &tables,
                                            const std::function<bool(int done)> &progress)
{
    std::vector<NewestTimeRead> read;
    read.reserve(size_t(tables.size()));
    for (const ConversationTable &table : tables) {
        NewestTimeRead r;
        try {
            SqlStatement newest(db, SelectNewestTime(table));
            if (newest.step())
                r.time = newest.columnValue(0);
        } catch (const AppError &e) {
            r.failed = true;
            r.error = e.text();
        }
        read.push_back(r);
        if (progress && !progress(int(read.size())))
            throw AppError(QCoreApplication::translate("StoreError", "未能读取全部的最后聊天时间"));
    }
    return read;
}

bool FriendHasLastChatColumn(SqlConnection &db)
{
    const QList<Column> columns = friendColumns(db);
    return std::any_of(columns.cbegin(), columns.cend(), [](const Column &c) {
        return c.name.compare(QLatin1String("Last0ChatT"), Qt::CaseInsensitive) == 0;
    });
}

namespace {

struct NewestTime
{
    qint64 rowId;
    QVariant time;   // invalid: NULL
};

// Reads the newest time of every contact that has a conversation table. Only
// reads: a damaged page met inside a write transaction can leave the engine
// refusing the writes after it.
std::vector<NewestTime> readNewestTimes(SqlConnection &db, SqlQuery &list, const ContactListCallbacks &callbacks,
                                        ContactTimesReport &report)
{
    // Which conversation tables exist, read once for the whole pass.
    const QSet<QString> tables = StoreTableNames(db);
    std::vector<NewestTime> times;
    QList<ConversationTable> names;
    std::vector<int> rowOf;
    const int rows = list.recordCount();
    for (int row = 0; row < rows; ++row) {
        const QString hash = Md5Lower(list.text(row, 1));
        if (!tables.contains(ChatTableName(hash)))
            continue;
        names << ConversationTable{QString(), hash};
        rowOf.push_back(row);
    }
    const std::vector<NewestTimeRead> read
        = callbacks.readNewestTimes ? callbacks.readNewestTimes(names) : ReadNewestTimes(db, names);
    // The reading may have let the window's queue run: the store may be gone.
    ensureStillOpen(db);
    if (read.size() != size_t(names.size()))
        throw AppError(QCoreApplication::translate("StoreError", "未能读取全部的最后聊天时间"));
    for (size_t i = 0; i < read.size(); ++i) {
        const int row = rowOf[i];
        NewestTime t{list.toInt64(row, 0), QVariant()};
        // One conversation that cannot be read (a missing column, a damaged
        // page or index) must not hide every other: its contact is left
        // without a time and the pass goes on. No message: no time either.
        if (read[i].failed)
            report.skipped.append({list.text(row, 1), ChatTableName(names[qsizetype(i)].userHash), read[i].error});
        else
            t.time = read[i].time;
        times.push_back(t);
    }
    return times;
}

// Reads every newest time, then writes them in one transaction, after
// beforeWrites, which runs inside it (the column's addition on a first read).
ContactTimesReport runPass(SqlConnection &db, SqlQuery &list, const ContactListCallbacks &callbacks,
                           const std::function<void()> &beforeWrites)
{
    list.setSql(QString::fromLatin1(ListSql));
    list.open();

    ContactTimesReport report;
    const auto work = [&] {
        const std::vector<NewestTime> times = readNewestTimes(db, list, callbacks, report);
        const bool ownTransaction = !db.inTransaction();
        if (ownTransaction)
            db.exec(QStringLiteral("BEGIN"));
        try {
            if (beforeWrites)
                beforeWrites();
            SqlStatement update(db, QStringLiteral("update Friend set Last0ChatT=? where rowid=?"));
            for (const NewestTime &t : times) {
                update.bind(1, t.time);
                update.bindInt64(2, t.rowId);
                update.step();
                update.reset();
            }
            if (ownTransaction)
                db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // Keep what the pass wrote before the failure.
            if (ownTransaction)
                commitWhatWasWritten(db);
            throw;
        }
    };

    if (callbacks.runBusy)
        callbacks.runBusy(work);
    else
        work();
    return report;
}

} // namespace

ContactTimesReport RecomputeContactTimes(SqlConnection &db, SqlQuery &list, const ContactListCallbacks &callbacks)
{
    return runPass(db, list, callbacks, {});
}

bool PrepareContactTimes(SqlConnection &db, SqlQuery &scratch, SqlQuery &list, bool refresh,
                         const ContactListCallbacks &callbacks, ContactTimesReport *report)
{
    // A store whose columns cannot be read counts as one without the column:
    // the addition is tried and reports why the store cannot be used.
    bool hadColumn = false;
    try {
        hadColumn = FriendHasLastChatColumn(db);
    } catch (const AppError &) {
    }
    const bool firstFill = !hadColumn || (!refresh && leftByUnfinishedFirstRead(db));
    const bool recompute = refresh ? hadColumn : firstFill;
    if (hadColumn && !recompute)
        return false;

    const auto addColumn = [&] {
        scratch.setSql(StoreSql::AddLastChatColumn());
        scratch.execute();
    };
    if (!recompute) {
        addColumn();
        return false;
    }
    // The addition commits with the fill, so a first read cut off anywhere
    // leaves the store as it was, and the next read is a first read again.
    handOver(runPass(db, list, callbacks, hadColumn ? std::function<void()>() : addColumn), report);
    return true;
}

void OpenContactListReadOnly(SqlConnection &db, SqlQuery &scratch, SqlQuery &list, ContactTimesReport *report,
                             const ContactListCallbacks &callbacks, bool recompute)
{
    const QList<Column> columns = friendColumns(db);
    if (columns.isEmpty())
        throw AppError(QStringLiteral("no such table: Friend"));
    const bool hasColumn = FriendHasLastChatColumn(db);
    if (recompute || !hasColumn || leftByUnfinishedFirstRead(db)) {
        // The copy is built from a column list written here, never from the
        // store's own CREATE text, which is data and may carry anything.
        QStringList names, definitions;
        for (const Column &c : columns) {
            names << QuotedIdentifier(c.name);
            definitions << QuotedIdentifier(c.name) + affinityType(c.declaredType);
        }
        if (!hasColumn)
            definitions << QStringLiteral("\"Last0ChatT\" INTEGER");
        const QString nameList = names.join(u',');
        db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend"));
        db.exec(QStringLiteral("CREATE TEMP TABLE Friend (") + definitions.join(u',') + u')');
        // Rows go in in the store's own order, so rows of equal times meet the
        // sort in the order the window's query meets them.
        db.exec(QStringLiteral("INSERT INTO temp.Friend (") + nameList + QStringLiteral(") SELECT ") + nameList
                + QStringLiteral(" FROM main.Friend ORDER BY rowid"));
        const ContactTimesReport done = RecomputeContactTimes(db, scratch, callbacks);
        // Group members' names are looked up by user name, one member at a
        // time (ContactNames): without the index the store's primary key gives
        // Friend, each look-up would read every row of the copy. Made after
        // the pass, whose walk over the rows stays the table's own.
        try {
            db.exec(QStringLiteral("CREATE INDEX temp.\"Friend_UsrName\" ON \"Friend\" (\"UsrName\")"));
        } catch (const AppError &) {
            // No such column: the list's own statement reports it.
        }
        handOver(done, report);
    }
    list.setSql(StoreSql::ContactList());
    list.open();
}
