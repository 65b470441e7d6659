#pragma once

#include "core/messagestore.h"

#include <QList>
#include <QString>
#include <QStringList>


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
    // The row's direction code as stored (column "Des": Direction::Sent for
    // the account holder's own messages), -1 when the row has none.
    virtual int direction(int row) const
    {
        Q_UNUSED(row);
        return -1;
    }
};

// A source over texts held in memory.
class ExportTable : public ExportRowSource
{
public:
    ExportTable() = default;
    explicit ExportTable(QStringList captions) : m_captions(std::move(captions)) {}

    // direction: the row's direction code, see ExportRowSource::direction().
    void addRow(QStringList row, int direction = -1)
    {
        m_rows.append(std::move(row));
        m_directions.append(direction);
    }

    int columnCount() const override { return int(m_captions.size()); }
    QString caption(int column) const override { return m_captions.value(column); }
    int rowCount() const override { return int(m_rows.size()); }
    QString cell(int row, int column) const override { return m_rows.value(row).value(column); }
    int direction(int row) const override { return m_directions.value(row, -1); }

private:
    QStringList m_captions;
    QList<QStringList> m_rows;
    QList<int> m_directions;
};

// Which exported columns carry the message grid's look: the direction column
// and the content column. Both are coloured by the row's direction code (green
// for the account holder's own messages, maroon otherwise); the content column
// is left-aligned and wrapped, the others centred. -1 means the table has no
// such column. Without a direction column nothing is coloured, unless
// rowsHaveDirection says the rows are coloured all the same (a grid whose
// direction column is hidden still colours its content).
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
    // The rows are coloured by their direction also when no direction column
    // is exported.
    bool rowsHaveDirection = false;

    bool knowsDirection() const { return directionColumn >= 0 || rowsHaveDirection; }
    // Whether the row is one of the account holder's own messages.
    bool isOwnRow(const ExportRowSource &source, int row) const
    {
        return knowsDirection() && source.direction(row) == Direction::Sent;
    }
    bool isColoured(int column) const
    {
        return knowsDirection() && column >= 0 && (column == directionColumn || column == contentColumn);
    }
};
