#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What an export writes: a table of texts with one caption per column. The
// writers ask for each cell as they need it, so a source may read straight from
// wherever its rows live instead of copying them first.
class ExportRowSource
{
public:
    virtual ~ExportRowSource() = default;
    virtual int columnCount() const = 0;
    virtual QString caption(int column) const = 0;
    virtual int rowCount() const = 0;
    // The text shown for the cell; rows and columns count from 0.
    virtual QString cell(int row, int column) const = 0;
};

// A source over texts held in memory.
class ExportTable : public ExportRowSource
{
public:
    ExportTable() = default;
    explicit ExportTable(QStringList captions) : m_captions(std::move(captions)) {}

    void addRow(QStringList row) { m_rows.append(std::move(row)); }

    int columnCount() const override { return int(m_captions.size()); }
    QString caption(int column) const override { return m_captions.value(column); }
    int rowCount() const override { return int(m_rows.size()); }
    QString cell(int row, int column) const override { return m_rows.value(row).value(column); }

private:
    QStringList m_captions;
    QList<QStringList> m_rows;
};

// Which exported columns carry the message grid's look: the direction column,
// whose text "我" marks the account holder's own messages, and the content
// column. Both are coloured by direction (green for "我", maroon otherwise);
// the content column is left-aligned and wrapped, the others centred.
// -1 means the table has no such column. Without a direction column nothing is
// coloured, unless ownRow tells the direction of each row from elsewhere (a
// grid whose direction column is hidden still colours its content).
struct ExportLayout
{
    int directionColumn = -1;
    int contentColumn = -1;
    // The message time column: texts of the form "yyyy-MM-dd hh:mm:ss" there
    // become date cells in workbooks; -1 for none.
    int timeColumn = -1;
    // A column of relative file names, written in a page as links to them
    // (an empty cell stays plain); -1 for none.
    int linkColumn = -1;
    // Whether a row is one of the account holder's own messages, for a table
    // that does not export its direction column; asked only then.
    std::function<bool(int row)> ownRow;

    bool knowsDirection() const { return directionColumn >= 0 || bool(ownRow); }
    // Whether the row is one of the account holder's own messages.
    bool isOwnRow(const ExportRowSource &source, int row) const
    {
        if (directionColumn >= 0)
            return source.cell(row, directionColumn) == QStringLiteral("我");
        return ownRow && ownRow(row);
    }
    bool isColoured(int column) const
    {
        return knowsDirection() && column >= 0 && (column == directionColumn || column == contentColumn);
    }
};
