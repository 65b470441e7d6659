#include "core/export/queryrowsource.h"

#include "core/messagecolumns.h"
#include "core/sqlite.h"

MessageQueryRowSource::MessageQueryRowSource(const SqlQuery &query) : m_query(query)
{
    const QList<MessageColumn> &columns = MessageColumns();
    for (int item = 0; item < columns.size(); ++item) {
        const MessageColumn &column = columns.at(item);
        if (column.hidden)
            continue;
        if (item == MessageItem::Direction)
            m_layout.directionColumn = int(m_fields.size());
        else if (item == MessageItem::Content)
            m_layout.contentColumn = int(m_fields.size());
        m_fields << query.fieldIndex(column.field);
        m_captions << column.caption;
    }
}

int MessageQueryRowSource::rowCount() const
{
    return m_query.isOpen() ? m_query.recordCount() : 0;
}

QString MessageQueryRowSource::cell(int row, int column) const
{
    return m_query.text(row, m_fields.value(column, -1));
}

QStringList MessageQueryRowSource::fields()
{
    QStringList out;
    for (const MessageColumn &column : MessageColumns())
        if (!column.hidden)
            out << column.field;
    return out;
}
