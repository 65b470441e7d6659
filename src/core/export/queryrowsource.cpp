/*
 * Adapts a conversation SqlQuery to two exporters. MessageQueryRowSource hands table writers the
 * grid's visible columns as texts. MessageQueryWebSource hands the web page each message's time,
 * sender, content and media. Both look up field indexes once in their constructors and read cells
 * from the query on demand, so the query must outlive them and have loaded the fields their
 * fields() lists. Integer fields pass through IntOr.
 */
#include "core/export/queryrowsource.h"

#include "core/apperror.h"
#include "core/conversationfilter.h"
#include "core/keyedwindows.h"

#include "core/messagecolumns.h"
#include "core/messagecontent.h"
#include "core/messagestore.h"
#include "core/sqlite.h"

#include <QCoreApplication>

#include <climits>

namespace {

// The stored columns the readable content is made from.
const QStringList kReadableFields = {QStringLiteral("type"), QStringLiteral("Des"), QStringLiteral("message")};

// Stands for a NULL or unreadable code: no type or direction has it.
constexpr int kNoCode = INT_MIN;

// Falls back when toInt64 reports failure or the value does not fit an int, instead of truncating
// it: 3000000000 gives fallback.
int IntOr(const SqlQuery &query, int row, int field, int fallback)
{
    bool ok = false;
    const qint64 v = query.toInt64(row, field, &ok);
    return ok && v >= INT_MIN && v <= INT_MAX ? int(v) : fallback;
}

} // namespace

MessageQueryRowSource::MessageQueryRowSource(const SqlQuery &query, const MessageContentReader *reader)
    : m_query(query), m_reader(reader)
{
    const QList<MessageColumn> &columns = MessageColumns();
    // Column numbers count only visible items, so each special item's column is m_fields.size()
    // before it is appended. For example, with item 0 hidden and Type as item 1, m_typeColumn is
    // 0.
    for (int item = 0; item < columns.size(); ++item) {
        const MessageColumn &column = columns.at(item);
        if (column.hidden)
            continue;
        if (item == MessageItem::Type)
            m_typeColumn = int(m_fields.size());
        else if (item == MessageItem::Direction)
            m_layout.directionColumn = int(m_fields.size());
        else if (item == MessageItem::Content)
            m_layout.contentColumn = int(m_fields.size());
        else if (item == MessageItem::Time)
            m_layout.timeColumn = int(m_fields.size());
        // fieldIndex can be -1 for a field the query lacks; cell() then reads field -1 for that
        // column.
        m_fields << query.fieldIndex(column.field);
        m_captions << QCoreApplication::translate("MessageColumns", column.caption.toUtf8().constData());
    }
    // Set even when the direction column is hidden, so the content is still coloured per row.
    m_layout.rowsHaveDirection = true;
    m_type = query.fieldIndex(kReadableFields.at(0));
    m_des = query.fieldIndex(kReadableFields.at(1));
    // Without a reader, m_message stays -1, which turns off the readable-content branch in cell().
    if (m_reader)
        m_message = query.fieldIndex(kReadableFields.at(2));
}

int MessageQueryRowSource::rowCount() const
{
    return m_query.isOpen() ? m_query.recordCount() : 0;
}

QString MessageQueryRowSource::cell(int row, int column) const
{
    // The labels, as the grid shows them, in the interface's language.
    if (column == m_typeColumn && m_type >= 0)
        return m_labels.type(IntOr(m_query, row, m_type, kNoCode));
    if (column == m_layout.directionColumn && m_des >= 0)
        return m_labels.direction(IntOr(m_query, row, m_des, kNoCode));
    // Readable content takes type 0 and direction -1 as fallbacks, whereas the labels above get
    // kNoCode.
    if (m_reader && column == m_layout.contentColumn && m_message >= 0)
        return m_reader->line(IntOr(m_query, row, m_type, 0), IntOr(m_query, row, m_des, -1),
                              m_query.text(row, m_message));
    // QList::value gives -1 for a column past the end, so such a column reads like a missing
    // field.
    return m_query.text(row, m_fields.value(column, -1));
}

int MessageQueryRowSource::direction(int row) const
{
    return IntOr(m_query, row, m_des, -1);
}

QStringList MessageQueryRowSource::fields(bool readable)
{
    QStringList out;
    for (const MessageColumn &column : MessageColumns())
        if (!column.hidden)
            out << column.field;
    // The labels and colours come from the type and direction codes; the
    // readable content needs the text too.
    out += readable ? kReadableFields : kReadableFields.mid(0, 2);
    return out;
}

MessageQueryWebSource::MessageQueryWebSource(const SqlQuery &query, const MessageContentReader &reader,
                                             const QString &contactName, bool storedContent)
    : m_query(query), m_reader(reader), m_contactName(contactName), m_storedContent(storedContent)
{
    m_time = query.fieldIndex(QStringLiteral("time0"));
    m_type = query.fieldIndex(QStringLiteral("type"));
    m_des = query.fieldIndex(QStringLiteral("Des"));
    m_message = query.fieldIndex(QStringLiteral("message"));
    m_localId = query.fieldIndex(QStringLiteral("MesLocalID"));
}

QStringList MessageQueryWebSource::fields()
{
    // The web source uses no grid columns: only the readable fields plus time0 and MesLocalID.
    return kReadableFields + QStringList{QStringLiteral("time0"), QStringLiteral("MesLocalID")};
}

int MessageQueryWebSource::count() const
{
    return m_query.isOpen() ? m_query.recordCount() : 0;
}

QString MessageQueryWebSource::time(int row) const
{
    return m_query.text(row, m_time);
}

bool MessageQueryWebSource::timeSpan(QString *first, QString *last) const
{
    const KeyedWindows *keys = m_query.keyedWindows();
    qint64 earliest = 0, latest = 0;
    // The keyed windows are used only when they cover exactly as many rows as the query. Otherwise
    // this returns false and the caller reads every row's time instead.
    if (!keys || !m_query.connection() || keys->rowCount() != count() || !keys->timeSpan(&earliest, &latest))
        return false;
    // Whole-number times are written as the conversation query writes them.
    try {
        SqlStatement st(*m_query.connection(), SelectMessageTimeText());
        QString texts[2];
        const qint64 times[2] = {earliest, latest};
        for (int k = 0; k < 2; ++k) {
            // One statement serves both times; reset clears the previous step before the next
            // binding.
            st.reset();
            st.bindInt64(1, times[k]);
            // A time the query cannot write (out of range) leaves the others to tell.
            if (!st.step() || st.isNull(0))
                return false;
            texts[k] = st.columnText(0);
        }
        *first = texts[0];
        *last = texts[1];
        return true;
    } catch (const AppError &) {
        return false;
    }
}

WebMessage MessageQueryWebSource::message(int row) const
{
    const int type = IntOr(m_query, row, m_type, 0);
    const int des = IntOr(m_query, row, m_des, -1);
    const QString stored = m_query.text(row, m_message);
    ReadableMessage r = m_reader.read(type, des, stored);
    // Stored content replaces the readable body and drops its link. The sender name and seconds
    // still come from the reader's result.
    if (m_storedContent) {
        r.body = MessageContent(type, stored);
        r.link.clear();
    }
    WebMessage m;
    m.time = m_query.text(row, m_time);
    // Own rows get the direction label as sender. Other rows get the reader's sender name, else
    // the contact name for received rows; any other direction leaves the sender empty.
    m.own = des == Direction::Sent;
    if (m.own)
        m.sender = m_labels.direction(des);
    else if (!r.senderName.isEmpty())
        m.sender = r.senderName;
    else if (des == Direction::Received)
        m.sender = m_contactName;
    m.content = r.body;
    m.link = r.link;
    m.seconds = r.seconds;
    bool ok = false;
    m.localId = m_query.toInt64(row, m_localId, &ok);
    // An unreadable local id becomes -1, and AppendContent then copies no media for the row.
    if (!ok)
        m.localId = -1;
    // Only these three types set a media kind; every other type leaves m.media as it was.
    switch (type) {
    case MessageType::Picture: m.media = WebMessage::Picture; break;
    case MessageType::Voice: m.media = WebMessage::Voice; break;
    case AppXmlType::Video: m.media = WebMessage::Video; break;
    default: break;
    }
    return m;
}
