#include "core/keyedwindows.h"

#include "core/sqlite.h"

#include <QHash>

#include <algorithm>
#include <cstring>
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

} // namespace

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
    readKeys();
}

KeyedWindows::~KeyedWindows() = default;

void KeyedWindows::readFieldNames()
{
    SqlStatement st(m_connection, m_spec.rowsSql + QStringLiteral(" where ") + m_spec.idField + QStringLiteral(" in (?)"));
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

void KeyedWindows::readKeys()
{
    SqlStatement st(m_connection, m_spec.keySql);
    st.bindAll(m_spec.keyParams);
    sqlite3_stmt *s = st.handle();
    const int fields = int(m_spec.fields.size());
    if (st.columnCount() != 2 + fields)
        throw AppError(QStringLiteral("The key statement gives %1 columns, not %2").arg(st.columnCount()).arg(2 + fields));
    std::vector<int> findColumn;
    for (const QString &name : std::as_const(m_spec.findFields))
        findColumn.push_back(2 + indexOf(m_spec.fields, name));
    m_values.assign(findColumn.size(), {});
    m_numeric.assign(findColumn.size(), {});
    std::vector<KeyValue> previous(static_cast<size_t>(fields)), current(static_cast<size_t>(fields));
    bool first = true;
    while (st.step()) {
        m_ids.push_back(sqlite3_column_int64(s, 0));
        m_times.push_back(sqlite3_column_int64(s, 1));
        uint8_t same = 0;
        for (int f = 0; f < fields; ++f) {
            current[size_t(f)].read(s, 2 + f);
            if (!first && current[size_t(f)].same(previous[size_t(f)]))
                same |= uint8_t(1u << f);
        }
        m_same.push_back(same);
        for (size_t k = 0; k < findColumn.size(); ++k) {
            qint64 v = 0;
            const bool ok = current[size_t(findColumn[k] - 2)].toInt64(&v);
            m_values[k].push_back(ok ? v : 0);
            m_numeric[k].push_back(ok);
        }
        std::swap(previous, current);
        first = false;
    }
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
    const int last = std::min(rowCount(), first + kWindowRows);
    w.place.assign(size_t(std::max(0, last - first)), -1);
    if (last <= first || m_connection.storeState().schemaVersion != m_schemaVersion)
        return w;
    if (m_inOrder && readInOrder(w, first, last))
        return w;

    QString sql = m_spec.rowsSql + QStringLiteral(" where ") + m_spec.idField + QStringLiteral(" in (");
    QVariantList ids;
    for (int r = first; r < last; ++r) {
        sql += r == first ? QStringLiteral("?") : QStringLiteral(",?");
        ids << m_ids[size_t(r)];
    }
    sql += u')';
    auto rows = std::make_unique<SqlQuery>(&m_connection);
    rows->setSql(sql);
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
        auto it = byId.find(m_ids[size_t(r)]);
        if (it == byId.end() || it->isEmpty())
            continue;
        qsizetype pick = 0;
        if (it->size() > 1 && timeField >= 0) {
            for (qsizetype k = 0; k < it->size(); ++k) {
                if (rows->toInt64(it->at(k), timeField) == m_times[size_t(r)]) {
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
        same = rows->toInt64(r, idField) == m_ids[size_t(first + r)]
               && (timeField < 0 || rows->toInt64(r, timeField) == m_times[size_t(first + r)]);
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

const SqlQuery *KeyedWindows::rowsFor(int &row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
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
    return (m_same[size_t(row)] >> m_fieldOfResult[size_t(field)]) & 1;
}

int KeyedWindows::findFirst(int field, qint64 value) const
{
    if (field >= 0 && field == m_idOfResult) {
        const auto it = std::find(m_ids.begin(), m_ids.end(), value);
        return it == m_ids.end() ? -1 : int(it - m_ids.begin());
    }
    if (field < 0 || field >= int(m_findOfResult.size()) || m_findOfResult[size_t(field)] < 0)
        return -2;
    const size_t k = size_t(m_findOfResult[size_t(field)]);
    const std::vector<qint64> &values = m_values[k];
    for (size_t r = 0; r < values.size(); ++r)
        if (values[r] == value && m_numeric[k][r])
            return int(r);
    return -1;
}
