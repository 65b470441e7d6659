#pragma once

#include "core/export/rowsource.h"
#include "core/export/webwriter.h"
#include "core/messagestore.h"

#include <QList>

class MessageContentReader;
class SqlQuery;

// A conversation query as the message grid shows it: the grid's visible items
// with their captions, every cell as the text the grid shows. Cells are read
// from the query's rows as the writer asks for them; nothing is copied.
class MessageQueryRowSource : public ExportRowSource
{
public:
    // With a reader the content column holds the readable text (group senders
    // by name, app messages as one line); without, the content as stored.
    explicit MessageQueryRowSource(const SqlQuery &query, const MessageContentReader *reader = nullptr);
    // The query fields it reads: enough for SqlQuery::setLoadedFields.
    static QStringList fields(bool readable = false);

    int columnCount() const override { return int(m_fields.size()); }
    QString caption(int column) const override { return m_captions.value(column); }
    int rowCount() const override;
    QString cell(int row, int column) const override;
    int direction(int row) const override;

    // The grid's look: direction and content coloured by who sent the row.
    ExportLayout layout() const { return m_layout; }

private:
    const SqlQuery &m_query;
    const MessageContentReader *m_reader;
    QList<int> m_fields;   // query field per exported column (-1: missing, empty cells)
    QStringList m_captions;
    ExportLayout m_layout;
    int m_typeColumn = -1;
    int m_type = -1, m_des = -1, m_message = -1;
    ShownMessageLabels m_labels;
};

// A conversation query as a web page shows it: time, sender and the readable
// content of each message, with its media and link.
class MessageQueryWebSource : public WebMessageSource
{
public:
    // contactName: the sender shown for the contact's own messages; storedContent:
    // the content as stored (as the grid shows it with its raw content ticked).
    MessageQueryWebSource(const SqlQuery &query, const MessageContentReader &reader, const QString &contactName,
                          bool storedContent = false);
    static QStringList fields();

    int count() const override;
    WebMessage message(int row) const override;
    QString time(int row) const override;
    // From the keys of a long conversation, without reading its rows.
    bool timeSpan(QString *first, QString *last) const override;

private:
    const SqlQuery &m_query;
    const MessageContentReader &m_reader;
    QString m_contactName;
    bool m_storedContent;
    ShownMessageLabels m_labels;
    int m_time, m_type, m_des, m_message, m_localId;
};
