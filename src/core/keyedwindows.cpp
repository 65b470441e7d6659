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
    const bool ownRead = !m_connection.inTransaction();
    qint64 count = 0;
    bool ended = false;
    try {
        if (ownRead)
            m_connection.exec(QStringLiteral("BEGIN"));
        ended = readKeysInto(m_connection, m_spec, m_keys, kWindowRows, kSettleRows);
        if (!ended) {
            SqlStatement counter(m_connection, m_spec.countSql);
            counter.bindAll(m_spec.keyParams);
            if (!counter.step())
                throw AppError(QStringLiteral("The count statement gives no row"));
            count = counter.columnInt64(0);
        }
        if (ownRead)
            m_connection.exec(QStringLiteral("COMMIT"));
    } catch (const AppError &) {
        // The whole pass, here, tells what is wrong, if anything is.
        if (ownRead && m_connection.inTransaction()) {
            try {
                m_connection.exec(QStringLiteral("ROLLBACK"));
            } catch (const AppError &) {
            }
        }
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
        // The store changed between the first keys and the pass: the windows
        // read by the first keys are read again by the pass's.
        if (!agree)
            m_windows.clear();
        m_keys = std::move(pass);
    }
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
    const int last = std::min(int(m_keys.size()), first + kWindowRows);
    if (last <= first || m_connection.storeState().schemaVersion != m_schemaVersion)
        return w;
    if (m_inOrder && readInOrder(w, first, last))
        return w;

    QVariantList ids;
    for (int r = first; r < last; ++r)
        ids << m_keys.ids[size_t(r)];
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
        auto it = byId.find(m_keys.ids[size_t(r)]);
        if (it == byId.end() || it->isEmpty())
            continue;
        qsizetype pick = 0;
        if (it->size() > 1 && timeField >= 0) {
            for (qsizetype k = 0; k < it->size(); ++k) {
                if (rows->toInt64(it->at(k), timeField) == m_keys.times[size_t(r)]) {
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
    if (!m_keysRead && std::min(rowCount(), (row / kWindowRows + 1) * kWindowRows) > int(m_keys.size()))
        adoptKeys();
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
    if (!m_keysRead && size_t(row) >= m_keys.size())
        adoptKeys();
    if (size_t(row) >= m_keys.size())
        return 0;
    return (m_keys.same[size_t(row)] >> m_fieldOfResult[size_t(field)]) & 1;
}

int KeyedWindows::findFirst(int field, qint64 value) const
{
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
