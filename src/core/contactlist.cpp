#include "core/contactlist.h"

#include "core/exportfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"

#include <QSet>

namespace {

// The rows the recompute visits: the row identifier picks exactly the Friend
// row a user name came from.
const char *const ListSql = "select rowid,UsrName,Last0ChatT from Friend";

void ensureStillOpen(const SqlConnection &db)
{
    // The event queue ran in between; the store may have been closed there.
    if (!db.isOpen())
        throw AppError(QStringLiteral("The message store was closed"));
}

} // namespace

void RecomputeContactTimes(SqlConnection &db, SqlQuery &list, const ContactListCallbacks &callbacks)
{
    list.setSql(QString::fromLatin1(ListSql));
    list.open();

    const auto yield = [&] {
        if (callbacks.yield) {
            callbacks.yield();
            ensureStillOpen(db);
        }
    };

    const auto work = [&] {
        // Which conversation tables exist, read once for the whole pass.
        const QSet<QString> tables = StoreTableNames(db);
        SqlStatement update(db, QStringLiteral("update Friend set Last0ChatT=? where rowid=?"));

        const bool ownTransaction = !db.inTransaction();
        if (ownTransaction)
            db.exec(QStringLiteral("BEGIN"));
        try {
            const int rows = list.recordCount();
            for (int row = 0; row < rows; ++row) {
                const QString table = ChatTableName(Md5Lower(list.text(row, 1)));
                if (!tables.contains(table))
                    continue;
                const qint64 rowId = list.toInt64(row, 0);
                yield();
                SqlStatement newest(db, QStringLiteral("select CreateTime from ") + table
                                            + QStringLiteral(" order by CreateTime desc limit 1"));
                // No message: no newest time, so the contact keeps no time.
                if (newest.step())
                    update.bindColumnOf(1, newest, 0);
                else
                    update.bindNull(1);
                update.bindInt64(2, rowId);
                update.step();
                update.reset();
                yield();
            }
            if (ownTransaction)
                db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // Keep what the pass wrote before the failure.
            if (ownTransaction && db.inTransaction()) {
                try {
                    db.exec(QStringLiteral("COMMIT"));
                } catch (const AppError &) {
                    try {
                        db.exec(QStringLiteral("ROLLBACK"));
                    } catch (const AppError &) {
                    }
                }
            }
            throw;
        }
    };

    if (callbacks.runBusy)
        callbacks.runBusy(work);
    else
        work();
}

bool PrepareContactTimes(SqlConnection &db, SqlQuery &scratch, SqlQuery &list, bool refresh,
                         const ContactListCallbacks &callbacks)
{
    // A failed look-up gives the empty text, so the addition is tried and
    // reports why the store cannot be used.
    const bool hadColumn = queryText(scratch, StoreSql::FriendCreateText()).contains(QStringLiteral("Last0ChatT"));
    if (!hadColumn) {
        scratch.setSql(StoreSql::AddLastChatColumn());
        scratch.execute();
    }
    if (hadColumn != refresh)
        return false;
    RecomputeContactTimes(db, list, callbacks);
    return true;
}

void OpenContactListReadOnly(SqlConnection &db, SqlQuery &scratch, SqlQuery &list)
{
    const QString create = queryText(scratch, StoreSql::FriendCreateText());
    if (!create.contains(QStringLiteral("Last0ChatT"))) {
        // The engine stores every table's definition starting with these words.
        const QString head = QStringLiteral("CREATE TABLE ");
        if (!create.startsWith(head, Qt::CaseInsensitive))
            throw AppError(QStringLiteral("no such table: Friend"));
        db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend"));
        db.exec(QStringLiteral("CREATE TEMP TABLE ") + create.mid(head.size()));
        // Rows go in in the store's own order, so rows of equal times meet the
        // sort in the order the window's query meets them.
        db.exec(QStringLiteral("INSERT INTO temp.Friend SELECT * FROM main.Friend ORDER BY rowid"));
        db.exec(QStringLiteral("ALTER TABLE temp.Friend ADD COLUMN Last0ChatT INTEGER"));
        RecomputeContactTimes(db, scratch, ContactListCallbacks());
    }
    list.setSql(StoreSql::ContactList());
    list.open();
}
