/*
 * Table model that shows an SqlQuery's rows through a list of GridColumn, and works out, for
 * merged columns, runs of consecutive rows holding the same field value. The query's aboutToChange
 * and changed signals bracket a model reset, during which field indexes are looked up again for
 * plain columns, derived columns and extra field roles. rowsSettled extends the runs as more rows
 * become known. Runs are kept in m_runStart and m_runLength up to m_runsKnown; rows past that go
 * to stretchRun, which scans the block the query reports as known and caches it in the m_stretch
 * members until the next reset or completeRuns.
 */
#include "ui/querygridmodel.h"

#include "core/sqlite.h"
#include "ui/gridroles.h"

#include <algorithm>

QueryGridModel::QueryGridModel(SqlQuery *query, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_query(query), m_columns(std::move(columns))
{
    connect(m_query, &SqlQuery::aboutToChange, this, &QueryGridModel::beginReset);
    connect(m_query, &SqlQuery::changed, this, &QueryGridModel::endReset);
    connect(m_query, &SqlQuery::rowsSettled, this, &QueryGridModel::completeRuns);
    // Here m_resetting is false, so endReset only fills the indexes and runs, without ending a
    // model reset.
    endReset();
}

void QueryGridModel::beginReset()
{
    // A second aboutToChange before changed starts no nested reset, so only one beginResetModel is
    // paired with endResetModel.
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
    m_runStart.clear();
    m_runLength.clear();
    m_stretchFirst = m_stretchEnd = 0;
    m_fields.clear();
}

void QueryGridModel::endReset()
{
    const bool wasResetting = m_resetting;
    m_fields.assign(size_t(m_columns.size()), -1);
    m_runStart.assign(size_t(m_columns.size()), {});
    m_runLength.assign(size_t(m_columns.size()), {});
    m_stretchFirst = m_stretchEnd = 0;
    // Derived columns and field roles keep their field names; only their indexes are looked up
    // again for the new result.
    for (Derived &derived : m_derived)
        resolveDerived(derived);
    for (FieldRole &fieldRole : m_fieldRoles)
        fieldRole.index = m_query->fieldIndex(fieldRole.field);
    for (int c = 0; c < m_columns.size(); ++c)
        m_fields[size_t(c)] = m_query->fieldIndex(m_columns[c].field);
    // A result whose keys are still being read shows its first screen at
    // once: its runs are found as far as they are known.
    computeRuns(m_query->isOpen() ? m_query->settledRows() : 0);
    // Only a reset begun in beginReset is ended; the constructor's call has none to end.
    if (wasResetting) {
        m_resetting = false;
        endResetModel();
    }
}

// Scans the first rows rows of each merged column: start[r] is the first row of r's run, and the
// run's length is counted at that first row. Values A A B in rows 0 to 2 give start 0,0,2 and
// length 2,0,1. The method is const, yet data() calls it to rewrite the cached runs.
void QueryGridModel::computeRuns(int rows) const
{
    const int total = m_query->isOpen() ? m_query->recordCount() : 0;
    // Clamped to 0..recordCount, so a larger settled count or a closed query cannot index past the
    // result.
    rows = std::clamp(rows, 0, total);
    // Starts at every row read, and each merged column may lower it. With 100 of 500 rows read and
    // a last run starting at 90, the column limits it to the larger of 90 and 100 minus
    // kTallestScreenRows; the smallest limit over all merged columns is kept.
    m_runsKnown = rows;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (!m_columns[c].merged)
            continue;
        const int field = m_fields[size_t(c)];
        auto &start = m_runStart[size_t(c)];
        auto &length = m_runLength[size_t(c)];
        start.resize(size_t(rows));
        length.assign(size_t(rows), 0);
        int runStart = 0;
        for (int r = 0; r < rows; ++r) {
            if (r > 0 && !m_query->sameValue(r - 1, r, field))
                runStart = r;
            start[size_t(r)] = runStart;
            ++length[size_t(runStart)];
        }
        // The last run may go on after the rows read: only those before it
        // are whole. A run longer than any screen is drawn alike wherever it
        // ends past the screen, so its rows far enough from the end of those
        // read are shown as it is known so far.
        if (rows < total)
            m_runsKnown = std::min(m_runsKnown, std::max(runStart, rows - kTallestScreenRows));
    }
}

// Called as the query settles more rows. It rescans every row, drops the stretch cache and
// announces changed merge roles for each merged column. It does nothing while a reset is open or
// when every row's run is already known.
void QueryGridModel::completeRuns()
{
    const int rows = rowCount();
    if (m_runsKnown >= rows || m_resetting)
        return;
    computeRuns(rows);
    m_stretchFirst = m_stretchEnd = 0;
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].merged)
            emit dataChanged(index(0, c), index(rows - 1, c), {GridRole::MergeRunOffset, GridRole::MergeRunLength});
}

// The same scan as computeRuns over rows first..end-1, stored relative to first. For first 200 and
// X X Y in rows 200 to 202, start holds 200,200,202, and length, indexed by runStart minus first,
// holds 2,0,1.
void QueryGridModel::computeStretch(int first, int end) const
{
    m_stretchFirst = first;
    m_stretchEnd = end;
    m_stretchStart.assign(size_t(m_columns.size()), {});
    m_stretchLength.assign(size_t(m_columns.size()), {});
    for (int c = 0; c < m_columns.size(); ++c) {
        if (!m_columns[c].merged)
            continue;
        const int field = m_fields[size_t(c)];
        auto &start = m_stretchStart[size_t(c)];
        auto &length = m_stretchLength[size_t(c)];
        start.resize(size_t(end - first));
        length.assign(size_t(end - first), 0);
        int runStart = first;
        for (int r = first; r < end; ++r) {
            if (r > first && !m_query->sameValue(r - 1, r, field))
                runStart = r;
            start[size_t(r - first)] = runStart;
            ++length[size_t(runStart - first)];
        }
    }
}

// For a row past m_runsKnown, uses the block of rows around it that the query reports as known,
// reusing the cached block while the row lies inside it. Gives false when no block is known, when
// the block is the whole result, or when the row's run may reach past either edge.
bool QueryGridModel::stretchRun(int row, int column, int *offset, int *length) const
{
    const int total = rowCount();
    if (row < m_stretchFirst || row >= m_stretchEnd) {
        int first = 0, end = 0;
        // Every row known: the runs of all of them, as after a load.
        if (!m_query->neighboursKnownAround(row, &first, &end) || (first == 0 && end == total) || end <= row)
            return false;
        computeStretch(first, end);
    }
    const auto &start = m_stretchStart[size_t(column)];
    // Empty for a column that is not merged.
    if (start.empty())
        return false;
    const int runStart = start[size_t(row - m_stretchFirst)];
    const int runLength = m_stretchLength[size_t(column)][size_t(runStart - m_stretchFirst)];
    // A run cut by an edge of the stretch may go on past it; as with the
    // first rows, a run longer than any screen is drawn alike wherever it
    // ends past the screen.
    const bool wholeBefore = runStart > m_stretchFirst || m_stretchFirst == 0 || row - m_stretchFirst >= kTallestScreenRows;
    const bool wholeAfter = runStart + runLength < m_stretchEnd || m_stretchEnd == total || m_stretchEnd - row > kTallestScreenRows;
    // When either side is uncertain, data() falls back to scanning every row with computeRuns.
    if (!wholeBefore || !wholeAfter)
        return false;
    *offset = row - runStart;
    *length = runLength;
    return true;
}

// Field names match regardless of case; the first matching column is returned, or -1 when none
// matches.
int QueryGridModel::columnOf(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int QueryGridModel::firstRowWithValue(const QString &field, qint64 value) const
{
    // A closed query gives -1; otherwise the query's findFirst decides the row.
    if (!m_query->isOpen())
        return -1;
    return m_query->findFirst(m_query->fieldIndex(field), value);
}

void QueryGridModel::resolveDerived(Derived &derived) const
{
    // Rebuilt as one index per name, in the same order, so textOf receives the values in the order
    // of its fields.
    derived.indexes.clear();
    for (const QString &field : derived.fields)
        derived.indexes.push_back(m_query->fieldIndex(field));
}

void QueryGridModel::setDerivedText(int column, const QStringList &fields, DerivedText textOf)
{
    // Out-of-range columns are ignored; m_derived grows to one entry per column on first use.
    if (column < 0 || column >= m_columns.size())
        return;
    if (m_derived.size() < size_t(m_columns.size()))
        m_derived.resize(size_t(m_columns.size()));
    Derived &derived = m_derived[size_t(column)];
    // A null textOf also clears the field list, so the column shows its own field again; in either
    // case every row's display text is announced as changed.
    derived.fields = textOf ? fields : QStringList();
    derived.textOf = std::move(textOf);
    resolveDerived(derived);
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, column), index(rows - 1, column), {Qt::DisplayRole});
}

void QueryGridModel::setFieldRole(int role, const QString &field)
{
    // The index is resolved now and again at each reset. If a role is registered twice, data()
    // uses the first entry.
    m_fieldRoles.push_back({role, field, m_query->fieldIndex(field)});
}

int QueryGridModel::rowCount(const QModelIndex &parent) const
{
    // No rows while the query is closed; the model is flat, so a valid parent has no children.
    if (parent.isValid() || !m_query->isOpen())
        return 0;
    return m_query->recordCount();
}

int QueryGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString QueryGridModel::displayText(int row, int column) const
{
    // An out-of-range cell gives a null string.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QString();
    const size_t c = size_t(column);
    // A derived column reads its fields' text for the row and passes it to textOf; any other
    // column shows its own field's text.
    if (c < m_derived.size() && m_derived[c].textOf) {
        const Derived &derived = m_derived[c];
        QStringList values;
        values.reserve(int(derived.indexes.size()));
        for (const int field : derived.indexes)
            values << m_query->text(row, field);
        return derived.textOf(values);
    }
    return m_query->text(row, m_fields[c]);
}

QVariant QueryGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const size_t c = size_t(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case GridRole::MergeRunOffset:
    case GridRole::MergeRunLength: {
        // Between the start and the end of a reset there are no runs.
        if (!m_columns[int(c)].merged || c >= m_runStart.size())
            return QVariant();
        // A row after the runs known takes its run from the rows around it
        // known so far, or waits for the rest of the keys.
        if (index.row() >= m_runsKnown) {
            int offset = 0, length = 0;
            if (stretchRun(index.row(), index.column(), &offset, &length))
                return role == GridRole::MergeRunOffset ? offset : length;
            // After this call m_runsKnown covers every row and m_runStart[c] has one entry per
            // row, so the lookup below stays in range.
            computeRuns(rowCount());
        }
        if (m_runStart[c].empty())
            return QVariant();
        // The offset is the row's distance from the first row of its run, and the length is stored
        // at that first row. In A A B, row 1 gives offset 1 and length 2.
        const int start = m_runStart[c][size_t(index.row())];
        if (role == GridRole::MergeRunOffset)
            return index.row() - start;
        return m_runLength[c][size_t(start)];
    }
    default:
        // Any other role is looked up among the setFieldRole entries. The first entry for the role
        // gives the row's value as a 64-bit integer, or nothing when the value does not convert.
        for (const FieldRole &fieldRole : m_fieldRoles) {
            if (fieldRole.role != role)
                continue;
            bool ok = false;
            const qint64 value = m_query->toInt64(index.row(), fieldRole.index, &ok);
            return ok ? QVariant(value) : QVariant();
        }
        return QVariant();
    }
}

QVariant QueryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return m_columns[section].caption;
        return QVariant();
    }
    // Vertical headers keep the base class's numbering of rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QueryGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are read-only: enabled and selectable, but not editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
