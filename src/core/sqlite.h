#pragma once

// A thin RAII layer over the sqlite3 C API: one connection, prepared statements
// that finalise themselves, and queries that materialise their rows compactly.
// Failures are raised as AppError with the engine's own text.

#include "core/apperror.h"
#include "core/keyedwindows.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqlStatement;

// A name (of a schema, table or column) as an SQL identifier: in double
// quotes, quotes in it doubled.
QString QuotedIdentifier(const QString &name);

// Sets the engine up as this program uses it. It must come before the engine
// is first used, so every connection opened here calls it; code that uses
// the engine directly before that calls it first.
void ConfigureSqliteEngine();

// The one connection to an account's message store. A connection and its
// queries are used by one thread at a time, so the engine's per-call locking
// of the connection is left out.
//
// Every file opened here is someone else's data, so its schema is data and
// never code: the store's triggers never fire, functions in its views and
// defaults must be harmless, nothing may load an extension or write the schema
// by hand, and an authorizer refuses ATTACH (and so VACUUM, which attaches) of
// any file the program has not named with allowAttach(), and every PRAGMA that
// could change a file.
class SqlConnection : public QObject
{
    Q_OBJECT
public:
    enum OpenMode {
        ReadWrite,
        // The engine refuses every change to the file; TEMP tables still work,
        // they live apart from it.
        ReadOnly,
        // Read-only, and the file is taken as unchanging: the engine takes no
        // locks and creates nothing beside it (no -wal, no -shm). For files
        // that nothing writes while they are read, such as a backup's.
        ReadOnlyImmutable,
    };

    // What a result was read from: this opening of the store, and the store's
    // content and schema at that moment. Two equal states mean nothing in the
    // store changed in between, by this connection or by any other.
    struct StoreState
    {
        quint64 opening = 0;   // 0: unknown, never equal to anything
        qint64 dataVersion = 0;
        qint64 schemaVersion = 0;
        qint64 ownChanges = 0;
        bool operator==(const StoreState &o) const
        {
            return opening != 0 && opening == o.opening && dataVersion == o.dataVersion
                   && schemaVersion == o.schemaVersion && ownChanges == o.ownChanges;
        }
        bool operator!=(const StoreState &o) const { return !(*this == o); }
    };

    explicit SqlConnection(QObject *parent = nullptr);
    ~SqlConnection() override;

    // Opens the file (never creates it) and makes sure it really is a readable
    // database. On failure the connection stays closed and errorText() holds
    // the engine's message.
    bool open(const QString &path, OpenMode mode = ReadWrite);
    // Closes every query on the connection first; safe when already closed.
    void close();
    // Takes over the engine connection other holds, open or not, closing the
    // one held before; other is left closed without telling its queries. For
    // a store assembled on a worker's thread with a connection of its own and
    // handed to the window's once the work has ended.
    void takeOver(SqlConnection &other);
    bool isOpen() const { return m_db != nullptr; }
    // Open, and the engine will not write the file (the file itself may not be
    // written, or it was opened ReadOnly).
    bool isReadOnly() const;
    QString errorText() const { return m_error; }
    // How long a statement waits for a store another program has locked.
    static constexpr int kBusyTimeoutMs = 5000;
    // The engine's last error on this handle, with its result codes.
    static AppError engineFailure(sqlite3 *db);
    QString database() const { return m_path; }

    // Runs one statement that returns no rows (BEGIN, COMMIT, DDL); raises
    // AppError. Text after the first statement is refused, not run, so a text
    // that carries a second statement can never slip one in.
    void exec(const QString &sql);
    // Lets ATTACH take this file, spelled exactly as the statement's quoted
    // literal spells it (a path, or a "file:" address with its parameters);
    // every other ATTACH, a bound file name included, is refused. Kept until
    // the connection closes.
    void allowAttach(const QString &fileName);
    // Attaches a file read-only and unchanged on disk (as ReadOnlyImmutable
    // opens one: no journal companions appear beside it) under the schema
    // name; raises AppError.
    void attachReadOnly(const QString &path, const QString &schema);
    bool inTransaction() const;

    sqlite3 *handle() const { return m_db; }
    // The engine's text for the last failure on this connection.
    QString engineError() const;
    // The store's state now; an unknown state when it is closed or cannot be read.
    StoreState storeState() const;

signals:
    // Emitted before the engine connection goes away: queries empty themselves.
    void aboutToClose();

private:
    static int harden(sqlite3 *db, SqlConnection *self);
    static int authorize(void *self, int action, const char *first, const char *second, const char *schema,
                         const char *inner);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_error;
    quint64 m_opening = 0;
    QList<QByteArray> m_attachable;
};

// A read of several statements that must all see the store as it is at the
// first: a transaction of its own where the connection has none open, else
// part of the one open. commit() ends it; gone without that (a failure on the
// way), it is rolled back quietly, since the failure itself is what to tell.
class SqlReadTransaction
{
public:
    explicit SqlReadTransaction(SqlConnection &db);   // raises AppError
    ~SqlReadTransaction();
    SqlReadTransaction(const SqlReadTransaction &) = delete;
    SqlReadTransaction &operator=(const SqlReadTransaction &) = delete;
    void commit();   // raises AppError

private:
    SqlConnection &m_db;
    bool m_own;
};

// One prepared statement, finalised when it goes out of scope.
class SqlStatement
{
public:
    SqlStatement() = default;
    // Prepares sql on an open connection; raises AppError when it does not prepare.
    SqlStatement(const SqlConnection &connection, const QString &sql);
    ~SqlStatement();
    SqlStatement(SqlStatement &&other) noexcept;
    SqlStatement &operator=(SqlStatement &&other) noexcept;
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1. A null or invalid QVariant binds NULL.
    void bind(int index, const QVariant &value);
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindText(int index, const QString &value);
    // Binds the value of column `column` of another statement's current row as it is.
    void bindColumnOf(int index, const SqlStatement &source, int column);
    void bindAll(const QVariantList &values);

    // Steps once: true with a row, false when done; raises AppError on failure.
    bool step();
    // Makes the statement ready to run again (bindings are kept).
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    QString columnText(int column) const;
    // The value as stored: NULL as an invalid QVariant, integers, reals, texts, blobs.
    QVariant columnValue(int column) const;

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    void check(int rc) const;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// A query: its statement text and parameters, and after open() every row of
// the result, a current row and field values by name (matched without regard to
// case; with two columns of one name, the first is meant).
//
// Rows are held compactly: one 16-byte cell per value and the bytes of every
// text in one UTF-8 arena, decoded to QString only when a value is asked for.
class SqlQuery : public QObject
{
    Q_OBJECT
public:
    explicit SqlQuery(SqlConnection *connection, QObject *parent = nullptr);

    SqlConnection *connection() const { return m_connection; }

    const QString &sql() const { return m_sql; }
    void setSql(const QString &sql);
    void clearSql() { setSql(QString()); }
    // Parameters bound in order to the statement's "?" placeholders.
    void setParams(const QVariantList &params) { m_params = params; }
    const QVariantList &params() const { return m_params; }
    // At most this many rows are fetched (0: all). For queries of which only the
    // first row is ever read.
    void setFetchLimit(int rows) { m_fetchLimit = rows; }
    // Only these fields (matched without regard to case) are taken from the
    // engine; every other field of the result reads as NULL. Empty: all. For
    // readers of a few columns of a wide result, such as an export.
    void setLoadedFields(const QStringList &fields) { m_loadedFields = fields; }
    // The rows are read by key, a window at a time as they are asked for,
    // instead of all at open(): for results too large to hold, such as a long
    // conversation. The statement itself then runs only where the key pass
    // cannot (a table without the key columns). setSql() clears it.
    void setKeyedRows(const KeyedRowsSpec &rows) { m_keyedSpec = rows; }
    // With keyed rows, a result of at most this many rows, and of a few
    // megabytes, is read whole by its statement instead: for a short one the
    // key pass and the reads by key cost more than the rows. A longer one
    // costs the reading of that much more. 0 (the default): always by key.
    void setReadWholeUpTo(int rows) { m_readWholeUpTo = rows; }
    // Open with its rows read by key.
    bool isKeyed() const { return m_windows != nullptr; }
    // While on, the rows of a keyed query read in order come from one pass of
    // its own statement instead of a statement by key per window: for readers
    // that go through every row, such as an export. The pass keeps the store
    // open for reading, so the reader turns it off when done (SqlInOrderReading);
    // the next open() turns it off too.
    void setReadInOrder(bool on);
    const KeyedWindows *keyedWindows() const { return m_windows.get(); }
    // How many rows from the first can be compared with their neighbours
    // (sameValue) without waiting: every row but while a keyed result's key
    // pass is still going on its worker.
    int settledRows() const { return m_windows ? m_windows->settledRows() : m_rowCount; }

    // Runs the statement and holds its rows. On failure the query is closed (and
    // views show it empty) and AppError carries the engine's text.
    void open();
    // Runs a statement that returns no rows; the query stays closed.
    void execute();
    // Holds the next rows, at most maxRows, of a statement that another has
    // prepared and may already have stepped, as open() would hold them; the
    // result never counts as current (isCurrent), since the statement may
    // have begun before the store last changed.
    void openFrom(SqlStatement &st, int maxRows);
    void close();
    bool isOpen() const { return m_open; }

    // Open, and the store has not changed since the rows were read: running
    // the statement again would give the same rows (for statements whose rows
    // depend on the store alone, not on the clock or chance).
    bool isCurrent() const;
    // Exchanges results with another query (statement, parameters, rows,
    // current row, open or closed); both announce the change like open().
    // Keeps a large result aside without copying it.
    void swapResult(SqlQuery &other);

    int recordCount() const { return m_rowCount; }
    int fieldCount() const { return int(m_fieldNames.size()); }
    QString fieldName(int field) const { return m_fieldNames.value(field); }
    const QStringList &fieldNames() const { return m_fieldNames; }
    // -1 when there is no such field.
    int fieldIndex(const QString &name) const;

    // Cell access; rows and fields out of range read as NULL.
    bool isNull(int row, int field) const;
    QVariant value(int row, int field) const;
    QString text(int row, int field) const;
    // The value as an integer: numbers as they are, texts holding a whole
    // number read as it; ok is false for NULL and for anything else.
    qint64 toInt64(int row, int field, bool *ok = nullptr) const;
    // The two cells show the same value (NULL and the empty text count as equal).
    bool sameValue(int rowA, int rowB, int field) const;
    // The first row whose value in the field equals the integer, or -1. With
    // holderId, the row whose MesLocalID-like key (a keyed result's key id)
    // is that holds the value: a keyed result then finds it without waiting
    // for its key pass where it can (KeyedWindows::findFirst).
    int findFirst(int field, qint64 value, std::optional<qint64> holderId = std::nullopt) const;
    // The rows around row whose neighbours can be compared (sameValue) now,
    // [*first, *end): every row but while a keyed result's key pass is still
    // going (KeyedWindows::keysAround). False when row is not among them.
    bool neighboursKnownAround(int row, int *first, int *end) const;

    // The current row: 0 after an open with rows, -1 when there is none.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    bool eof() const { return m_current < 0 || m_current >= m_rowCount; }
    void first() { setCurrentRow(m_rowCount > 0 ? 0 : -1); }
    void next();

    // Values of the current row by field name; NULL/empty when there is none.
    QVariant fieldByName(const QString &name) const;
    QString textByName(const QString &name) const;

signals:
    // Around every change of the result (open, failed open, close).
    void aboutToChange();
    void changed();
    void currentRowChanged(int row);
    // A keyed result's key pass on its worker has ended: every row is now settled.
    void rowsSettled();

private:
    struct Cell
    {
        union {
            qint64 i;
            double d;
            quint64 offset;
        } v;
        quint32 size;   // bytes of a text or blob
        quint8 kind;    // Kind
    };
    enum Kind : quint8 { Null, Integer, Real, Text, Blob };

    const Cell *cell(int row, int field) const;
    // The query holding the row, with row made its row there: this one, or
    // for keyed rows the window that holds it (null when it is gone).
    const SqlQuery *holder(int &row) const;
    const char *bytesAt(const Cell &c) const;
    QByteArray bytesOf(const Cell &c) const;
    void appendCell(const Cell &c);
    quint64 storeBytes(const char *data, int size);
    void clearRows();
    void load(SqlStatement &st);
    // Tells this query's listeners when the key pass of its keyed rows ends.
    void followKeyPass();

    QPointer<SqlConnection> m_connection;
    QString m_sql;
    QVariantList m_params;
    int m_fetchLimit = 0;
    QStringList m_loadedFields;
    KeyedRowsSpec m_keyedSpec;
    int m_readWholeUpTo = 0;
    quint64 m_heldBytes = 0;   // of texts and blobs, in m_chunks
    quint64 m_byteLimit = 0;   // a load stops past it; 0: none
    std::unique_ptr<KeyedWindows> m_windows;
    bool m_open = false;
    SqlConnection::StoreState m_readFrom;   // taken before the statement ran
    int m_rowCount = 0;
    int m_current = -1;
    QStringList m_fieldNames;
    // Cells and text bytes live in blocks that are never moved or copied while
    // rows load, so memory grows by one block at a time.
    static constexpr int CellBlockBits = 12;
    std::vector<std::unique_ptr<Cell[]>> m_cellBlocks;
    size_t m_cellCount = 0;
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<Chunk> m_chunks;
};

// Reads a keyed query in order while it lives (SqlQuery::setReadInOrder).
class SqlInOrderReading
{
public:
    explicit SqlInOrderReading(SqlQuery *query);
    ~SqlInOrderReading();
    SqlInOrderReading(const SqlInOrderReading &) = delete;
    SqlInOrderReading &operator=(const SqlInOrderReading &) = delete;

private:
    QPointer<SqlQuery> m_query;
};

