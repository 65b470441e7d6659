#include "core/keyedwindows.h"

#include "core/sqlite.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <sqlite3.h>

namespace {

// One value of the key pass as SqlQuery holds a cell, for comparing a row
// with the row before it the way SqlQuery::sameValue does. The bytes live in
// a buffer reused from row to row: a million rows cost no allocations.
struct KeyValue
{
    int type = SQLITE_NULL;
    qint64 i = 0;
    double d = 0;
    std::string bytes;

    void read(sqlite3_stmt *s, int column)
    {
        type = sqlite3_column_type(s, column);
        switch (type) {
        case SQLITE_INTEGER:
            i = sqlite3_column_int64(s, column);
            break;
        case SQLITE_FLOAT:
            d = sqlite3_column_double(s, column);
            break;
        case SQLITE_TEXT: {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
            bytes.assign(text ? text : "", size_t(sqlite3_column_bytes(s, column)));
            break;
        }
        case SQLITE_BLOB: {
            const char *blob = static_cast<const char *>(sqlite3_column_blob(s, column));
            bytes.assign(blob ? blob : "", size_t(sqlite3_column_bytes(s, column)));
            break;
        }
        default:
            break;
        }
    }
    bool emptyish() const { return type == SQLITE_NULL || (type == SQLITE_TEXT && bytes.empty()); }
    QString text() const
    {
        switch (type) {
        case SQLITE_INTEGER: return QString::number(i);
        case SQLITE_FLOAT: return QString::number(d, 'g', 15);
        case SQLITE_NULL: return QString();
        default: return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        }
    }
    bool same(const KeyValue &o) const
    {
        if (emptyish() || o.emptyish())
            return emptyish() && o.emptyish();
        if (type != o.type)
            return text() == o.text();
        switch (type) {
        case SQLITE_INTEGER: return i == o.i;
        case SQLITE_FLOAT: return d == o.d;
        default: return bytes == o.bytes;
        }
    }
    // The integer value as SqlQuery::toInt64 reads it.
    bool toInt64(qint64 *out) const
    {
        bool ok = false;
        switch (type) {
        case SQLITE_INTEGER:
            *out = i;
            return true;
        case SQLITE_FLOAT:
            ok = d >= -9223372036854775808.0 && d < 9223372036854775808.0;
            *out = ok ? qint64(d) : 0;
            return ok;
        case SQLITE_TEXT:
            *out = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).trimmed().toLongLong(&ok);
            return ok;
        default:
            return false;
        }
    }
};

int indexOf(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Reads the keys of the keyed result into keys. Returns whether the result has
// ended. With settleAfter, it stops once that many rows are read and each
// merged field has changed at least once since, so every run of equal cells
// that touches those rows is whole; or at settleLimit rows, where a run may
// still go on. A worker's read ends early when asked to.
bool readKeysInto(SqlConnection &db, const KeyedRowsSpec &keyed, KeyedWindows::Keys &keys, int settleAfter = 0,
                  int settleLimit = 0, const StoreWorker *worker = nullptr)
{
    SqlStatement st(db, keyed.keySql);
    st.bindAll(keyed.keyParams);
    sqlite3_stmt *s = st.handle();
    const int fields = int(keyed.fields.size());
    if (st.columnCount() != 2 + fields)
        throw AppError(QStringLiteral("The key statement gives %1 columns, not %2").arg(st.columnCount()).arg(2 + fields));
    std::vector<int> findColumn;
    for (const QString &name : std::as_const(keyed.findFields))
        findColumn.push_back(2 + indexOf(keyed.fields, name));
    keys.values.assign(findColumn.size(), {});
    keys.numeric.assign(findColumn.size(), {});
    const uint8_t everyField = uint8_t((1u << fields) - 1);
    uint8_t changed = 0;   // the fields that changed after settleAfter rows
    std::vector<KeyValue> previous(static_cast<size_t>(fields)), current(static_cast<size_t>(fields));
    bool first = true;
    while (st.step()) {
        if (worker && (keys.ids.size() & 4095) == 0 && worker->stopRequested())
            throw AppError(QStringLiteral("The key pass was stopped"));
        keys.ids.push_back(sqlite3_column_int64(s, 0));
        keys.times.push_back(sqlite3_column_int64(s, 1));
        keys.wholeTimes = keys.wholeTimes && sqlite3_column_type(s, 1) == SQLITE_INTEGER;
        uint8_t same = 0;
        for (int f = 0; f < fields; ++f) {
            current[size_t(f)].read(s, 2 + f);
            if (!first && current[size_t(f)].same(previous[size_t(f)]))
                same |= uint8_t(1u << f);
        }
        keys.same.push_back(same);
        for (size_t k = 0; k < findColumn.size(); ++k) {
            qint64 v = 0;
            const bool ok = current[size_t(findColumn[k] - 2)].toInt64(&v);
            keys.values[k].push_back(ok ? v : 0);
            keys.numeric[k].push_back(ok);
        }
        std::swap(previous, current);
        first = false;
        if (settleAfter > 0 && keys.size() > size_t(settleAfter)) {
            changed |= uint8_t(~same & everyField);
            if (changed == everyField || keys.size() >= size_t(settleLimit))
                return false;
        }
    }
    return true;
}

} // namespace

void KeyedWindows::Keys::truncate(size_t rows)
{
    if (ids.size() <= rows)
        return;
    ids.resize(rows);
    times.resize(rows);
    same.resize(rows);
    for (auto &v : values)
        v.resize(rows);
    for (auto &n : numeric)
        n.resize(rows);
}

// The pass of the result's own statement, and how many rows it has stepped over.
struct KeyedWindows::InOrderPass
{
    QString sql;
    QVariantList params;
    QStringList loadedFields;
    SqlStatement statement;
    int position = 0;
    // Out of step with the keys: windows are read by key from then on.
    bool stopped = false;
};

KeyedWindows::KeyedWindows(SqlConnection &connection, KeyedRowsSpec rows) : m_connection(connection), m_spec(std::move(rows))
{
    if (m_spec.fields.size() > 8)
        throw AppError(QStringLiteral("Too many merged fields for a keyed result"));
    m_schemaVersion = m_connection.storeState().schemaVersion;
    readFieldNames();
    if (m_spec.startsQuickly() && startQuickly())
        return;
    m_keys = Keys();
    readKeysInto(m_connection, m_spec, m_keys);
    m_keysRead = true;
    m_rowCount = int(std::min<size_t>(m_keys.size(), size_t(std::numeric_limits<int>::max())));
}

KeyedWindows::~KeyedWindows() = default;

bool KeyedWindows::startQuickly()
{
    // The first keys and the count from one read of the store, so the count
    // is that of the rows the keys begin.
    qint64 count = 0;
    bool ended = false;
    try {
        SqlReadTransaction read(m_connection);
        ended = readKeysInto(m_connection, m_spec, m_keys, kWindowRows, kSettleRows);
        if (!ended) {
            SqlStatement counter(m_connection, m_spec.countSql);
            counter.bindAll(m_spec.keyParams);
            if (!counter.step())
                throw AppError(QStringLiteral("The count statement gives no row"));
            count = counter.columnInt64(0);
            const SqlConnection::StoreState state = m_connection.storeState();
            m_counted = {state.opening, state.dataVersion, state.schemaVersion, state.ownChanges};
        }
        read.commit();
    } catch (const AppError &) {
        // The whole pass, here, tells what is wrong, if anything is.
        m_keys = Keys();
        return false;
    }
    if (ended) {
        // A short result: every key is read already.
        m_keysRead = true;
        m_rowCount = int(m_keys.size());
        return true;
    }
    // A count below the keys read would be a store changing under a read,
    // which the read transaction rules out; the keys are the rows there are.
    m_rowCount = int(std::clamp<qint64>(count, qint64(m_keys.size()), std::numeric_limits<int>::max()));
    startKeyPass();
    return true;
}

void KeyedWindows::startKeyPass()
{
    m_passKeys = std::make_shared<Keys>();
    m_worker = std::make_unique<StoreWorker>();
    // Taken as soon as it ends, unless someone needed it before; either way
    // told from the queue, never from inside a reader that waited for it.
    QObject::connect(m_worker.get(), &StoreWorker::finished, m_worker.get(), [this] {
        adoptKeys();
        if (m_onKeysRead)
            m_onKeysRead();
    });
    m_worker->start(m_spec.worker, [keys = m_passKeys, keyed = m_spec](SqlConnection &db, StoreWorker &worker) {
        if (keyed.beforeKeyPass)
            keyed.beforeKeyPass(worker);
        // One read of the store: the schema the keys were read under is the
        // one they belong to.
        db.exec(QStringLiteral("BEGIN"));
        keys->schemaVersion = db.storeState().schemaVersion;
        readKeysInto(db, keyed, *keys, 0, 0, &worker);
        db.exec(QStringLiteral("COMMIT"));
    });
}

void KeyedWindows::waitForKeys() const
{
    adoptKeys();
}

void KeyedWindows::adoptKeys() const
{
    if (m_keysRead)
        return;
    m_worker->wait();
    m_keysRead = true;
    Keys pass;
    if (!m_worker->error()) {
        pass = std::move(*m_passKeys);
    } else {
        // The worker could not read the store (its files could not be
        // opened as the window's were): the pass runs here.
        try {
            pass.schemaVersion = m_connection.storeState().schemaVersion;
            readKeysInto(m_connection, m_spec, pass);
        } catch (const AppError &) {
            pass = Keys();
        }
    }
    m_passKeys.reset();
    // Keys read under another schema may name rows of another conversation
    // (a table dropped or renamed): the rows after the first keys then read
    // as empty, never as anything else. A failed pass leaves them so too, and
    // so does one that found another number of rows than were counted: rows
    // came or went in between, so its keys would put the rows counted in
    // other places.
    if (pass.size() > 0 && pass.schemaVersion == m_schemaVersion && pass.size() == size_t(m_rowCount)) {
        const size_t first = m_keys.size();
        const bool agree = pass.size() >= first
                           && std::equal(m_keys.ids.begin(), m_keys.ids.end(), pass.ids.begin())
                           && std::equal(m_keys.times.begin(), m_keys.times.end(), pass.times.begin());
        // Keys read ahead of the pass must be the pass's own at their places.
        const bool islandAgrees = !m_island
                                  || (size_t(m_island->end()) <= pass.size()
                                      && std::equal(m_island->keys.ids.begin(), m_island->keys.ids.end(),
                                                    pass.ids.begin() + m_island->first));
        // The store changed between the first keys and the pass: the windows
        // read by the first keys are read again by the pass's.
        if (!agree || !islandAgrees)
            m_windows.clear();
        m_keys = std::move(pass);
    } else if (m_island) {
        // Rows read ahead of a pass that is not taken show as every row
        // beyond the first keys does: empty.
        m_windows.remove_if([this](const Window &w) { return (w.index + 1) * kWindowRows > int(m_keys.size()); });
    }
    m_island.reset();
    // The rows counted stay, those without a key read as empty.
    m_keys.truncate(size_t(m_rowCount));
}

int KeyedWindows::settledRows() const
{
    if (m_keysRead)
        return m_rowCount;
    return int(std::min(m_keys.size(), size_t(m_rowCount)));
}

void KeyedWindows::readFieldNames()
{
    SqlStatement st(m_connection, m_spec.rowsOfKeys(1));
    for (int c = 0; c < st.columnCount(); ++c)
        m_fieldNames << st.columnName(c);
    m_fieldOfResult.assign(size_t(m_fieldNames.size()), -1);
    m_findOfResult.assign(size_t(m_fieldNames.size()), -1);
    for (int f = 0; f < m_fieldNames.size(); ++f) {
        // The first of two fields of one name is the one meant, as in SqlQuery.
        if (indexOf(m_fieldNames, m_fieldNames[f]) != f)
            continue;
        m_fieldOfResult[size_t(f)] = indexOf(m_spec.fields, m_fieldNames[f]);
        m_findOfResult[size_t(f)] = indexOf(m_spec.findFields, m_fieldNames[f]);
    }
    m_idOfResult = indexOf(m_fieldNames, m_spec.idField);
}

KeyedWindows::Window &KeyedWindows::load(int index) const
{
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->index == index) {
            m_windows.splice(m_windows.begin(), m_windows, it);
            return m_windows.front();
        }
    }
    ++m_windowReads;
    if (int(m_windows.size()) >= kCachedWindows)
        m_windows.pop_back();
    m_windows.emplace_front();
    Window &w = m_windows.front();
    w.index = index;
    const int first = index * kWindowRows;
    w.place.assign(size_t(std::max(0, std::min(rowCount(), first + kWindowRows) - first)), -1);
    // Rows counted without a key (the store changed under the pass) stay empty.
    int last = first;
    const int end = std::min(rowCount(), first + kWindowRows);
    size_t at = 0;
    while (last < end && keysOf(last, &at))
        ++last;
    if (last <= first || m_connection.storeState().schemaVersion != m_schemaVersion)
        return w;
    if (m_inOrder && readInOrder(w, first, last))
        return w;

    QVariantList ids;
    std::vector<qint64> keyIds, keyTimes;
    for (int r = first; r < last; ++r) {
        const Keys *keys = keysOf(r, &at);
        keyIds.push_back(keys->ids[at]);
        keyTimes.push_back(keys->times[at]);
        ids << keyIds.back();
    }
    auto rows = std::make_unique<SqlQuery>(&m_connection);
    rows->setSql(m_spec.rowsOfKeys(last - first));
    rows->setParams(ids);
    try {
        rows->open();
    } catch (const AppError &) {
        // The store changed under the result (the table is gone or locked):
        // the window shows nothing rather than anything else.
        return w;
    }
    if (rows->fieldNames() != m_fieldNames)
        return w;
    // Each row of the window takes the fetched row of its key; where two rows
    // share an id (parts of a conversation kept in two files), the time tells
    // them apart, and what is left goes in the order read.
    const int idField = rows->fieldIndex(m_spec.idField);
    const int timeField = rows->fieldIndex(m_spec.timeField);
    QHash<qint64, QList<int>> byId;
    for (int r = 0; r < rows->recordCount(); ++r)
        byId[rows->toInt64(r, idField)].append(r);
    for (int r = first; r < last; ++r) {
        auto it = byId.find(keyIds[size_t(r - first)]);
        if (it == byId.end() || it->isEmpty())
            continue;
        qsizetype pick = 0;
        if (it->size() > 1 && timeField >= 0) {
            for (qsizetype k = 0; k < it->size(); ++k) {
                if (rows->toInt64(it->at(k), timeField) == keyTimes[size_t(r - first)]) {
                    pick = k;
                    break;
                }
            }
        }
        w.place[size_t(r - first)] = it->at(pick);
        it->removeAt(pick);
    }
    w.rows = std::move(rows);
    return w;
}

void KeyedWindows::beginInOrder(const QString &sql, const QVariantList &params, const QStringList &loadedFields)
{
    // A reader of every row needs every key.
    adoptKeys();
    endInOrder();
    m_inOrder = std::make_unique<InOrderPass>();
    m_inOrder->sql = sql;
    m_inOrder->params = params;
    if (!loadedFields.isEmpty())
        m_inOrder->loadedFields = loadedFields + QStringList{m_spec.idField, m_spec.timeField};
}

void KeyedWindows::endInOrder()
{
    // Windows that hold some fields only must not serve later readers.
    if (m_inOrder && !m_inOrder->loadedFields.isEmpty())
        m_windows.clear();
    m_inOrder.reset();
}

bool KeyedWindows::readInOrder(Window &w, int first, int last) const
{
    InOrderPass &pass = *m_inOrder;
    if (pass.stopped)
        return false;
    auto rows = std::make_unique<SqlQuery>(&m_connection);
    rows->setLoadedFields(pass.loadedFields);
    try {
        if (!pass.statement.isValid()) {
            pass.statement = SqlStatement(m_connection, pass.sql);
            pass.statement.bindAll(pass.params);
            pass.position = 0;
        }
        // Going back starts the pass again; going ahead steps over what the
        // reader had from the cache.
        if (pass.position > first) {
            pass.statement.reset();
            pass.position = 0;
        }
        while (pass.position < first && pass.statement.step())
            ++pass.position;
        if (pass.position == first) {
            rows->openFrom(pass.statement, last - first);
            pass.position += rows->recordCount();
        }
    } catch (const AppError &) {
        // Read by key from here on; that read reports what is wrong.
        pass.stopped = true;
        pass.statement = SqlStatement();
        return false;
    }
    // The pass must give the rows the keys name, in their order: a store
    // changed since the keys were read gives others, and is read by key.
    bool same = rows->recordCount() == last - first && rows->fieldNames() == m_fieldNames;
    const int idField = rows->fieldIndex(m_spec.idField);
    const int timeField = rows->fieldIndex(m_spec.timeField);
    for (int r = 0; same && r < last - first; ++r)
        same = rows->toInt64(r, idField) == m_keys.ids[size_t(first + r)]
               && (timeField < 0 || rows->toInt64(r, timeField) == m_keys.times[size_t(first + r)]);
    if (!same) {
        pass.stopped = true;
        pass.statement = SqlStatement();
        return false;
    }
    // At its end the pass lets go of the store's read.
    if (last == rowCount())
        pass.statement.reset();
    for (int r = 0; r < last - first; ++r)
        w.place[size_t(r)] = r;
    w.rows = std::move(rows);
    ++m_inOrderReads;
    return true;
}

bool KeyedWindows::timeSpan(qint64 *earliest, qint64 *latest) const
{
    if (!keysRead() || m_keys.size() != size_t(m_rowCount) || m_keys.times.empty() || !m_keys.wholeTimes)
        return false;
    const auto [low, high] = std::minmax_element(m_keys.times.begin(), m_keys.times.end());
    *earliest = *low;
    *latest = *high;
    return true;
}

const SqlQuery *KeyedWindows::rowsFor(int &row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const int windowFirst = row / kWindowRows * kWindowRows;
    const int windowEnd = std::min(rowCount(), windowFirst + kWindowRows);
    if (!m_keysRead && !keysCover(windowFirst, windowEnd)) {
        readEndFor(row);
        if (!keysCover(windowFirst, windowEnd))
            adoptKeys();
    }
    Window &w = load(row / kWindowRows);
    const int local = w.place.empty() ? -1 : w.place[size_t(row % kWindowRows)];
    if (!w.rows || local < 0)
        return nullptr;
    row = local;
    return w.rows.get();
}

int KeyedWindows::sameAsPrevious(int row, int field) const
{
    if (field < 0 || field >= int(m_fieldOfResult.size()) || m_fieldOfResult[size_t(field)] < 0)
        return -1;
    if (row <= 0 || row >= rowCount())
        return 0;
    const int bit = m_fieldOfResult[size_t(field)];
    if (!m_keysRead) {
        int first = 0, end = 0;
        if (keysAround(row, &first, &end) && (row > first || first == 0)) {
            size_t at = 0;
            const Keys *keys = keysOf(row, &at);
            return (keys->same[at] >> bit) & 1;
        }
        adoptKeys();
    }
    if (size_t(row) >= m_keys.size())
        return 0;
    return (m_keys.same[size_t(row)] >> bit) & 1;
}

const KeyedWindows::Keys *KeyedWindows::keysOf(int row, size_t *at) const
{
    if (row >= 0 && size_t(row) < m_keys.size()) {
        *at = size_t(row);
        return &m_keys;
    }
    if (m_island && row >= m_island->first && row < m_island->end()) {
        *at = size_t(row - m_island->first);
        return &m_island->keys;
    }
    return nullptr;
}

bool KeyedWindows::keysCover(int first, int end) const
{
    if (end <= int(m_keys.size()))
        return true;
    if (!m_island || end > m_island->end())
        return false;
    return first >= m_island->first || m_island->first <= int(m_keys.size());
}

bool KeyedWindows::keysAround(int row, int *first, int *end) const
{
    if (row < 0 || row >= rowCount())
        return false;
    if (m_keysRead) {
        *first = 0;
        *end = rowCount();
        return true;
    }
    const int known = int(std::min(m_keys.size(), size_t(rowCount())));
    if (row >= known && (!m_island || row < m_island->first || row >= m_island->end()))
        readEndFor(row);
    if (m_island && row >= m_island->first && row < m_island->end()) {
        // Touching the first keys, the island goes on from them.
        *first = m_island->first <= known ? 0 : m_island->first;
        *end = m_island->end();
        return true;
    }
    if (row < known) {
        *first = 0;
        *end = known;
        return true;
    }
    return false;
}

bool KeyedWindows::placesByKey() const
{
    if (m_keysRead || m_islandFailed || !m_worker || m_counted.opening == 0)
        return false;
    const SqlConnection::StoreState now = m_connection.storeState();
    if (now.opening != m_counted.opening || now.dataVersion != m_counted.dataVersion
        || now.schemaVersion != m_counted.schemaVersion || now.ownChanges != m_counted.ownChanges)
        return false;
    if (m_scansInKeyOrder < 0) {
        // Only the engine's plan tells in which order a statement without
        // "order by" gives its rows: one scan of one table, in the order of
        // the integer key the count of rows before a key uses. Any other plan
        // (a view over several tables, an index that covers the key pass)
        // waits for the pass.
        m_scansInKeyOrder = 0;
        try {
            const auto plan = [this](const QString &sql) {
                SqlStatement st(m_connection, QStringLiteral("explain query plan ") + sql);
                st.bindAll(m_spec.keyParams);
                QStringList steps;
                while (st.step())
                    steps << st.columnText(3);
                return steps;
            };
            const QStringList scan = plan(m_spec.keySql);
            const QStringList search = plan(QStringLiteral("select count(*) from (%1) where %2 < 0").arg(m_spec.keySql, m_spec.idField));
            m_scansInKeyOrder = scan.size() == 1 && scan[0].startsWith(QLatin1String("SCAN ")) && !scan[0].contains(QLatin1String(" USING "))
                                && search.size() == 1 && search[0].contains(QLatin1String("USING INTEGER PRIMARY KEY"));
        } catch (const AppError &) {
        }
    }
    return m_scansInKeyOrder == 1;
}

int KeyedWindows::placeOfKey(qint64 id) const
{
    SqlStatement st(m_connection, QStringLiteral("select count(*) from (%1) where %2 < ?").arg(m_spec.keySql, m_spec.idField));
    st.bindAll(m_spec.keyParams + QVariantList{id});
    if (!st.step())
        return -1;
    const qint64 place = st.columnInt64(0);
    return place < rowCount() ? int(place) : -1;
}

bool KeyedWindows::readIsland(int place, std::optional<qint64> anchor) const
{
    const int n = rowCount();
    // The screen around the row, whichever way the grid puts it, and beyond
    // it until each merged field has changed, so the runs shown are whole.
    int from = 0, to = n;
    if (anchor) {
        from = std::max(0, (place / kWindowRows - 2) * kWindowRows);
        to = std::min(n, (place / kWindowRows + 3) * kWindowRows);
    } else {
        place = n;
        from = std::max(0, ((n - 1) / kWindowRows - 4) * kWindowRows);
    }
    const QString around = QStringLiteral("select * from (%1) where %2 %3 ? order by %2 %4");
    KeyedRowsSpec aroundRows = m_spec;
    Keys back, ahead;
    const int backNeed = place - from;
    if (backNeed > 0) {
        aroundRows.keySql = around.arg(m_spec.keySql, m_spec.idField, anchor ? QStringLiteral("<") : QStringLiteral("<="),
                                 QStringLiteral("desc"));
        aroundRows.keyParams = m_spec.keyParams + QVariantList{anchor ? *anchor : std::numeric_limits<qint64>::max()};
        readKeysInto(m_connection, aroundRows, back, backNeed, backNeed + kSettleRows);
        if (back.size() < size_t(backNeed) || back.size() > size_t(place))
            return false;
    }
    const size_t joined = back.size() > 0 ? 1 : 0;   // the row before the anchor, read again
    if (anchor) {
        const int aheadNeed = to - place + int(joined);
        aroundRows.keySql = around.arg(m_spec.keySql, m_spec.idField, QStringLiteral(">="), QStringLiteral("asc"));
        aroundRows.keyParams = m_spec.keyParams + QVariantList{joined ? back.ids[0] : *anchor};
        readKeysInto(m_connection, aroundRows, ahead, aheadNeed, aheadNeed + kSettleRows);
        if (ahead.size() <= joined || (joined && ahead.ids[0] != back.ids[0]) || ahead.ids[joined] != *anchor
            || place + ahead.size() - joined > size_t(n))
            return false;
    }
    Island island;
    island.first = place - int(back.size());
    Keys &keys = island.keys;
    keys.schemaVersion = m_schemaVersion;
    keys.values.assign(m_spec.findFields.size(), {});
    keys.numeric.assign(m_spec.findFields.size(), {});
    const auto take = [&keys](const Keys &read, size_t r, uint8_t same) {
        keys.ids.push_back(read.ids[r]);
        keys.times.push_back(read.times[r]);
        keys.same.push_back(same);
        for (size_t k = 0; k < keys.values.size(); ++k) {
            keys.values[k].push_back(read.values[k][r]);
            keys.numeric[k].push_back(read.numeric[k][r]);
        }
    };
    // Read backwards, each row's sameness is that of the row after it.
    for (size_t j = 0; j < back.size(); ++j) {
        const size_t r = back.size() - 1 - j;
        take(back, r, j == 0 ? 0 : back.same[r + 1]);
    }
    for (size_t r = joined; r < ahead.size(); ++r)
        take(ahead, r, ahead.same[r]);
    // A place the count gave must hold a row.
    if (keys.size() == 0 || island.first < 0 || island.end() > n)
        return false;
    m_island = std::move(island);
    return true;
}

void KeyedWindows::readEndFor(int row) const
{
    if (m_keysRead || row < ((rowCount() - 1) / kWindowRows - 4) * kWindowRows || !placesByKey())
        return;
    try {
        if (!readIsland(rowCount(), std::nullopt))
            m_islandFailed = true;
    } catch (const AppError &) {
        m_islandFailed = true;
    }
}

int KeyedWindows::findBeforeKeysRead(int field, qint64 value, std::optional<qint64> holderId) const
{
    const bool byId = field >= 0 && field == m_idOfResult;
    const int find = !byId && field >= 0 && field < int(m_findOfResult.size()) ? m_findOfResult[size_t(field)] : -1;
    if (!byId && find < 0)
        return -1;
    // The first keys are the first rows: what they hold is found there first.
    for (size_t r = 0; r < m_keys.size(); ++r) {
        if (byId ? m_keys.ids[r] == value : (m_keys.values[size_t(find)][r] == value && m_keys.numeric[size_t(find)][r]))
            return int(r);
    }
    if ((!byId && !holderId) || !placesByKey())
        return -1;
    const qint64 holder = byId ? value : *holderId;
    int place = -1;
    qint64 anchor = holder;
    try {
        SqlReadTransaction read(m_connection);
        // The row must be there and hold the value.
        SqlStatement row(m_connection, QStringLiteral("select * from (%1) where %2 = ?").arg(m_spec.keySql, m_spec.idField));
        row.bindAll(m_spec.keyParams + QVariantList{holder});
        bool holds = row.step() && placesByKey();
        if (holds && !byId) {
            KeyValue held;
            held.read(row.handle(), 2 + int(indexOf(m_spec.fields, m_spec.findFields[find])));
            qint64 v = 0;
            holds = held.toInt64(&v) && v == value;
        }
        if (holds && byId) {
            place = placeOfKey(holder);
        } else if (holds) {
            // One pass over the rows before it: their number, and the first
            // of them holding the value. A value the engine keeps as anything
            // but an integer compares otherwise than the key pass does: the
            // pass decides.
            SqlStatement before(m_connection,
                                QStringLiteral("select count(*), min(case when %3 = ? then %2 end), "
                                               "count(case when typeof(%3) not in ('integer', 'null') then 1 end) "
                                               "from (%1) where %2 < ?")
                                    .arg(m_spec.keySql, m_spec.idField, m_spec.findFields[find]));
            before.bindAll(m_spec.keyParams + QVariantList{value, holder});
            if (before.step() && before.columnInt64(2) == 0) {
                if (before.isNull(1)) {
                    place = int(std::min<qint64>(before.columnInt64(0), rowCount()));
                } else {
                    anchor = before.columnInt64(1);
                    place = placeOfKey(anchor);
                }
            }
        }
        if (place >= 0 && place < rowCount() && !readIsland(place, anchor))
            place = -1;
        read.commit();
    } catch (const AppError &) {
        return -1;
    }
    return place < rowCount() ? place : -1;
}

int KeyedWindows::findFirst(int field, qint64 value, std::optional<qint64> holderId) const
{
    if (!m_keysRead) {
        const int found = findBeforeKeysRead(field, value, holderId);
        if (found >= 0)
            return found;
    }
    adoptKeys();
    if (field >= 0 && field == m_idOfResult) {
        const auto it = std::find(m_keys.ids.begin(), m_keys.ids.end(), value);
        return it == m_keys.ids.end() ? -1 : int(it - m_keys.ids.begin());
    }
    if (field < 0 || field >= int(m_findOfResult.size()) || m_findOfResult[size_t(field)] < 0)
        return -2;
    const size_t k = size_t(m_findOfResult[size_t(field)]);
    const std::vector<qint64> &values = m_keys.values[k];
    for (size_t r = 0; r < values.size(); ++r)
        if (values[r] == value && m_keys.numeric[k][r])
            return int(r);
    return -1;
}
