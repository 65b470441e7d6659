#pragma once

// A result too large to hold whole, such as a conversation of a million
// messages: one pass over its keys in the result's order keeps a few bytes per
// row, and the rows themselves are read by key, a window at a time, when
// someone asks for them. A few windows stay cached.

#include "core/storeworker.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class SqlConnection;
class SqlQuery;

// What a keyed result is made of.
struct KeyedRowsSpec
{
    // The key pass: every row of the result in its order, with the columns
    // idField, timeField and then one per entry of `fields`, in that order.
    QString keySql;
    QVariantList keyParams;
    // The rows of some keys: the whole statement reading, with the same
    // columns as the result, the rows whose idField is one of `keys` values,
    // given as its parameters in that order.
    std::function<QString(int keys)> rowsOfKeys;
    QString idField = QStringLiteral("MesLocalID");
    QString timeField = QStringLiteral("CreateTime");
    // Result fields the key pass reads (at most 8): whether each row shows
    // the same value as the row before, for merged cells.
    QStringList fields;
    // Those of them whose integer values it keeps, to find a row by its value
    // without reading rows.
    QStringList findFields;

    // A quick start, for a result whose first keys the store gives without
    // reading the rest (a whole table in its own order): the keys are read
    // only as far as the first window and the merged cells that reach past
    // it need, countSql (with keyParams) gives the number of rows, and the
    // whole key pass runs on a worker with a connection of its own on
    // `worker`'s files. Whatever needs a key not read yet waits for it.
    QString countSql;
    WorkerStore worker;
    // Run on the worker's thread before its key pass: a caller may hold the
    // pass back (until the worker is asked to stop) to see what shows while
    // it has not ended.
    std::function<void(const StoreWorker &worker)> beforeKeyPass;

    bool isValid() const { return !keySql.isEmpty() && rowsOfKeys != nullptr; }
    bool startsQuickly() const { return !countSql.isEmpty() && worker.isValid(); }
};

class KeyedWindows
{
public:
    // Rows per window; a screen of the grid is a few dozen.
    static constexpr int kWindowRows = 256;
    // Windows kept: the screen, the one it may straddle, and one each way.
    static constexpr int kCachedWindows = 4;
    // The most keys a quick start reads before its pass: merged cells that
    // run on past them are known only as far.
    static constexpr int kSettleRows = 16 * kWindowRows;

    // Runs the key pass and reads the result's column names; raises AppError
    // when the store cannot give either. A quick start reads the count and
    // the first keys here and leaves the pass to its worker.
    KeyedWindows(SqlConnection &connection, KeyedRowsSpec rows);
    // Stops a key pass still going and waits for its thread.
    ~KeyedWindows();

    int rowCount() const { return m_rowCount; }
    // Whether every key has been read (for a quick start, once its pass has
    // ended and been taken).
    bool keysRead() const { return m_keysRead; }
    // How many rows from the first have their neighbours known now, without
    // waiting for the key pass: every row once the keys are read.
    int settledRows() const;
    // Blocks until every key is read; at once when they are.
    void waitForKeys() const;
    // Called from the event queue once a key pass on the worker has ended
    // and its keys are taken.
    void setOnKeysRead(std::function<void()> onKeysRead) { m_onKeysRead = std::move(onKeysRead); }
    const QStringList &fieldNames() const { return m_fieldNames; }
    // The earliest and latest time of the key pass, without reading a row:
    // false until every key is read, when there are no rows, or when a time
    // is no whole number (NULL, a text), which only the rows show as they are.
    bool timeSpan(qint64 *earliest, qint64 *latest) const;

    // The query holding the row, with the row made its row there; null when
    // the store no longer gives it (the row is gone, the table cannot be read
    // now, or the store's schema changed since the keys were read): its cells
    // read as NULL until the result is read again.
    const SqlQuery *rowsFor(int &row) const;

    // Whether the key pass saw row and the row before it show the same value
    // in the result field; -1 when the field is not one it reads.
    int sameAsPrevious(int row, int field) const;
    // The first row whose value in the result field is the integer: -2 when
    // the field is not one the key pass reads, else the row or -1. With
    // holderId, the row whose key id that is holds the value, so the first
    // such row is at or before it.
    //
    // While a quick start's pass still runs, a row beyond the first keys is
    // found without waiting for it where the key pass gives the rows in the
    // order of their table's integer key: a row's place is then the number of
    // rows before its key, and the keys around it are read from there.
    int findFirst(int field, qint64 value, std::optional<qint64> holderId = std::nullopt) const;
    // The rows around row whose keys, and whether each shows the same as the
    // row before, are known now, [*first, *end): the first ones, those read
    // around a row found, or those at the end (read here when row is near
    // it). False when row is none of them, and what it needs waits for the
    // key pass; every row once the keys are read. The first row's sameness
    // is known only when *first is 0.
    bool keysAround(int row, int *first, int *end) const;

    // How many window reads have run, for tests of what is read when.
    int windowReads() const { return m_windowReads; }

    // Windows asked for from here on are read from one pass of sql, the
    // result's own statement, as long as they are asked for in order: a
    // statement prepared per window and a look-up per key cost more than the
    // rows themselves when every row is read. Each window read so is checked
    // against the keys, and read by key when it differs. With loadedFields,
    // the pass takes only those (SqlQuery::setLoadedFields), and its windows
    // are dropped when it ends.
    void beginInOrder(const QString &sql, const QVariantList &params, const QStringList &loadedFields = {});
    // Ends the pass, and with it the store's read it holds.
    void endInOrder();
    bool readsInOrder() const { return m_inOrder != nullptr; }
    // How many of the window reads came from the pass.
    int inOrderReads() const { return m_inOrderReads; }

    // What the key pass keeps per row: the key, one bit per field for "the
    // same as the row before", and the kept integer values (with whether the
    // value is one).
    struct Keys
    {
        std::vector<qint64> ids;
        std::vector<qint64> times;
        bool wholeTimes = true;   // every time read is an integer
        std::vector<uint8_t> same;
        std::vector<std::vector<qint64>> values;   // per find field
        std::vector<std::vector<bool>> numeric;    // per find field
        qint64 schemaVersion = 0;                  // of the store they were read from
        size_t size() const { return ids.size(); }
        void truncate(size_t rows);
    };

private:
    struct Window
    {
        int index = -1;
        std::unique_ptr<SqlQuery> rows;
        std::vector<int> place;   // per row of the window: its row in `rows`, or -1
    };
    Window &load(int index) const;
    bool readInOrder(Window &w, int first, int last) const;
    void readFieldNames();
    bool startQuickly();
    void startKeyPass();
    // Takes the worker's keys, waiting for it when it is still going.
    void adoptKeys() const;

    // Keys of rows far from the first ones, read by key before the pass has
    // ended: the rows from `first` on.
    struct Island
    {
        int first = 0;
        Keys keys;
        int end() const { return first + int(keys.size()); }
    };
    // The keys of the row, from the first keys or the island; null when neither holds it.
    const Keys *keysOf(int row, size_t *at) const;
    // Whether every row of [first, end) has its key now.
    bool keysCover(int first, int end) const;
    // Whether rows can be placed by the count of keys before theirs: the key
    // pass scans one table in its integer key's order, and the store is as
    // it was when the rows were counted.
    bool placesByKey() const;
    // The place of the row with this key id, or -1.
    int placeOfKey(qint64 id) const;
    // Reads the keys of the windows around place, where the row with key id
    // anchor is, or with no anchor those of the last windows; false when the
    // store does not give the rows counted there.
    bool readIsland(int place, std::optional<qint64> anchor) const;
    // The end's keys, when row is near the end and they can be read now.
    void readEndFor(int row) const;
    // findFirst without waiting for the key pass: -1 when it cannot tell.
    int findBeforeKeysRead(int field, qint64 value, std::optional<qint64> holderId) const;

    SqlConnection &m_connection;
    KeyedRowsSpec m_spec;
    QStringList m_fieldNames;
    std::vector<int> m_fieldOfResult;   // per result field: its entry in m_spec.fields, or -1
    std::vector<int> m_findOfResult;    // per result field: its entry in m_spec.findFields, or -1
    int m_idOfResult = -1;              // the result field of the key's id
    // The store's schema when the keys were read: once a table may have been
    // dropped or renamed, an id could name a row of another conversation.
    qint64 m_schemaVersion = 0;

    int m_rowCount = 0;
    // Every key, or for a quick start whose pass has not been taken yet the
    // first ones.
    mutable Keys m_keys;
    mutable bool m_keysRead = false;
    mutable std::shared_ptr<Keys> m_passKeys;   // written by the worker until it ends
    std::unique_ptr<StoreWorker> m_worker;
    std::function<void()> m_onKeysRead;

    mutable std::optional<Island> m_island;
    // The store's state when the rows were counted (SqlConnection::StoreState).
    struct CountedState
    {
        quint64 opening = 0;
        qint64 dataVersion = 0;
        qint64 schemaVersion = 0;
        qint64 ownChanges = 0;
    } m_counted;
    // Whether the key pass's plan reads one table in its key's order: -1 not known yet.
    mutable int m_scansInKeyOrder = -1;
    // Reading ahead of the pass failed once (the store changed): the pass is waited for.
    mutable bool m_islandFailed = false;

    mutable std::list<Window> m_windows;   // most recently used first
    mutable int m_windowReads = 0;
    struct InOrderPass;
    mutable std::unique_ptr<InOrderPass> m_inOrder;
    mutable int m_inOrderReads = 0;
};
