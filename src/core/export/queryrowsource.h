#pragma once

#include "core/export/rowsource.h"

#include <QList>

class SqlQuery;

// A conversation query as the message grid shows it: the grid's visible items
// with their captions, every cell as the text the grid shows. Cells are read
// from the query's rows as the writer asks for them; nothing is copied.
class MessageQueryRowSource : public ExportRowSource
{
public:
    explicit MessageQueryRowSource(const SqlQuery &query);
    // The query fields it reads: enough for SqlQuery::setLoadedFields.
    static QStringList fields();

    int columnCount() const override { return int(m_fields.size()); }
    QString caption(int column) const override { return m_captions.value(column); }
    int rowCount() const override;
    QString cell(int row, int column) const override;

    // The grid's look: direction and content coloured by who sent the row.
    ExportLayout layout() const { return m_layout; }

private:
    const SqlQuery &m_query;
    QList<int> m_fields;   // query field per exported column (-1: missing, empty cells)
    QStringList m_captions;
    ExportLayout m_layout;
};
