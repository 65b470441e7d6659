#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class SqlQuery;

// One column of a grid: the query field it shows, its header caption (shown
// as given, also when empty) and whether equal adjacent cells are merged.
struct GridColumn
{
    QString field;
    QString caption;
    bool merged = false;
};

// A data source: shows a query's rows in a grid view, read-only. It resets
// whenever the query opens, fails to open or closes. For merged columns the
// runs of equal adjacent values are computed once per load.
class QueryGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    QueryGridModel(SqlQuery *query, QList<GridColumn> columns, QObject *parent = nullptr);

    SqlQuery *query() const { return m_query; }
    const QList<GridColumn> &columns() const { return m_columns; }
    // The model column showing a field (matched without regard to case), or -1.
    int columnOf(const QString &field) const;
    // The first row whose value in the query field equals the integer, or -1;
    // for finding a message by its server identifier in a long conversation.
    int firstRowWithValue(const QString &field, qint64 value) const;

    // Makes a column's text from other fields of the same row instead of
    // showing its own field: textOf is given the row's values of fields, in
    // that order, each time the view asks for the cell, so nothing is kept
    // per row. A null textOf shows the column's own field again. The view is
    // told either way.
    using DerivedText = std::function<QString(const QStringList &values)>;
    void setDerivedText(int column, const QStringList &fields, DerivedText textOf);

    // Gives, in every column, the row's value of a query field as an integer
    // under this role (absent when it is NULL or no whole number): codes
    // such as a message's direction, for what depends on them.
    void setFieldRole(int role, const QString &field);

    // The cell's text as data() gives it for the display role, without an
    // index or a QVariant: for readers of every cell, such as an export.
    QString displayText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void beginReset();
    void endReset();

    SqlQuery *m_query;
    QList<GridColumn> m_columns;
    std::vector<int> m_fields;   // query field per model column (-1: missing)
    struct Derived
    {
        QStringList fields;
        std::vector<int> indexes;   // query field per name (-1: missing)
        DerivedText textOf;
    };
    std::vector<Derived> m_derived;
    struct FieldRole
    {
        int role;
        QString field;
        int index = -1;   // query field (-1: missing)
    };
    std::vector<FieldRole> m_fieldRoles;   // per model column; textOf null when the column shows its field
    void resolveDerived(Derived &derived) const;
    // Finds the runs of equal cells of every merged column over the rows from
    // the first until `rows`.
    void computeRuns(int rows) const;
    // Once every row is settled: the runs of every row, shown at once.
    void completeRuns();
    // Per merged column: for each row the first row of its run; and for each
    // run's first row the run's length. While a long result's keys are still
    // read they cover the rows the query can compare without waiting, and
    // the runs of the first m_runsKnown rows are whole; the rest are found
    // when a row after them is asked for.
    mutable std::vector<std::vector<int>> m_runStart;
    mutable std::vector<std::vector<int>> m_runLength;
    mutable int m_runsKnown = 0;
    // The runs of a stretch of rows away from the first ones whose
    // neighbours are known before the rest (the rows around a jump, or the
    // end, while a long result's keys are still read), [first, end): per
    // merged column each row's run start, and each run start's length
    // within the stretch.
    mutable int m_stretchFirst = 0;
    mutable int m_stretchEnd = 0;
    mutable std::vector<std::vector<int>> m_stretchStart;
    mutable std::vector<std::vector<int>> m_stretchLength;
    // The run of the row in the stretch around it, when the stretch shows it
    // as the whole result would; false when it must wait for every row.
    bool stretchRun(int row, int column, int *offset, int *length) const;
    void computeStretch(int first, int end) const;
    // More rows than a screen of the grid ever shows.
    static constexpr int kTallestScreenRows = 1024;
    bool m_resetting = false;
};
