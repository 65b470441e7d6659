#include "core/conversationfilter.h"

#include "core/apperror.h"
#include "core/conversation.h"
#include "core/messagestore.h"
#include "core/sqlite.h"

#include <QDateTime>

#include <algorithm>

QString ConversationFilter::effectiveKeyword() const
{
    return kind == MessageKind::Picture || kind == MessageKind::Voice ? QString() : keyword;
}

bool ConversationFilter::hasKeyword() const
{
    return !TrimBlanks(effectiveKeyword()).isEmpty();
}

bool ConversationFilter::isFiltered() const
{
    return hasKeyword() || direction != MessageDirection::Any || kind != MessageKind::Any;
}

bool IsUserHash(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

namespace {

// The conversation statements' columns, generated from the tables of codes
// so that every row arrives readable.

QString typeLabelColumn()
{
    QString sql = QStringLiteral("(case type");
    for (const MessageTypeEntry &entry : MessageTypeTable())
        sql += QStringLiteral(" when %1 then ").arg(entry.code) + SqlLiteral(entry.label);
    return sql + QStringLiteral(" end) as type0");
}

QString directionLabelColumn()
{
    QString sql = QStringLiteral("(case Des");
    for (const DirectionEntry &entry : DirectionTable())
        sql += QStringLiteral(" when %1 then ").arg(entry.code) + SqlLiteral(entry.label);
    return sql + QStringLiteral(" end) as des0");
}

// The content column: the placeholders by ascending type code, else the text.
QString contentColumn()
{
    QList<MessageTypeEntry> placeholders;
    for (const MessageTypeEntry &entry : MessageTypeTable())
        if (entry.placeholder)
            placeholders.append(entry);
    std::sort(placeholders.begin(), placeholders.end(),
              [](const MessageTypeEntry &a, const MessageTypeEntry &b) { return a.code < b.code; });
    QString sql = QStringLiteral("(case type");
    for (const MessageTypeEntry &entry : placeholders) {
        sql += QStringLiteral(" when %1 then ").arg(entry.code) + SqlLiteral(entry.placeholder);
        if (entry.placeholderLeadsText)
            sql += QStringLiteral("||message");
    }
    return sql + QStringLiteral(" else message end) as mes0");
}

// The time column of a conversation as the grid shows it.
QString messageTimeColumn()
{
    return QStringLiteral("datetime(CreateTime,'unixepoch','localtime')");
}

// The statement up to its conditions: the columns, from the contact's table.
QString selectFrom(ConversationColumns columns, const QString &userHash)
{
    // The name goes into the text: only a name of the app's own form may.
    // Any other names no table the store can have, and is told as the
    // engine tells a table that is not there.
    if (!IsUserHash(userHash))
        throw AppError(QStringLiteral("no such table: ") + ChatTableName(userHash), 1, 1);
    const QString table = ChatTableName(userHash);
    switch (columns) {
    case ConversationColumns::Shown:
        return QStringLiteral("select ") + contentColumn() + u',' + typeLabelColumn() + u',' + directionLabelColumn()
               + u',' + messageTimeColumn() + QStringLiteral(" as time0,* from ") + table;
    case ConversationColumns::Keys:
        return QStringLiteral("select MesLocalID,CreateTime,") + typeLabelColumn() + u',' + directionLabelColumn()
               + QStringLiteral(",MesSvrID from ") + table;
    case ConversationColumns::Hits:
        return QStringLiteral("select CreateTime, MesLocalID, Type, Des, Message from ") + table;
    case ConversationColumns::Count:
        return QStringLiteral("select count(*) as AA from ") + table;
    }
    return {};
}

} // namespace

ConversationSelect SelectConversation(ConversationColumns columns, const QString &userHash,
                                      const ConversationFilter &filter, ConversationOrder order)
{
    ConversationSelect st;
    st.sql = selectFrom(columns, userHash);

    // The codes are the program's own constants; what the user typed or
    // picked is bound.
    QStringList conditions;
    const bool withKeyword = filter.hasKeyword();
    if (withKeyword) {
        conditions << QStringLiteral("message like '%' || ? || '%'");
        st.params << filter.effectiveKeyword();
    }
    switch (filter.direction) {
    case MessageDirection::Any: break;
    case MessageDirection::Received: conditions << QStringLiteral("des=%1").arg(Direction::Received); break;
    case MessageDirection::Sent: conditions << QStringLiteral("des=%1").arg(Direction::Sent); break;
    }
    switch (filter.kind) {
    case MessageKind::Any:
        // A keyword is looked for in text messages only.
        if (withKeyword)
            conditions << QStringLiteral("type=%1").arg(MessageType::Text);
        break;
    case MessageKind::Text: conditions << QStringLiteral("type=%1").arg(MessageType::Text); break;
    case MessageKind::Picture: conditions << QStringLiteral("type=%1").arg(MessageType::Picture); break;
    case MessageKind::Voice: conditions << QStringLiteral("type=%1").arg(MessageType::Voice); break;
    }
    // Local days, from the start of the first to the start of the day after the last.
    if (filter.since.isValid()) {
        conditions << QStringLiteral("CreateTime >= ?");
        st.params << QDateTime(filter.since, QTime(0, 0)).toSecsSinceEpoch();
    }
    if (filter.until.isValid()) {
        conditions << QStringLiteral("CreateTime < ?");
        st.params << QDateTime(filter.until.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    }
    if (!conditions.isEmpty())
        st.sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));

    if (order == ConversationOrder::ByTime && columns != ConversationColumns::Count) {
        // By the time itself, not its local text: where clocks go back an
        // hour repeats, and messages of one second keep the order they were
        // stored in.
        st.sql += filter.newestFirst ? QStringLiteral(" order by CreateTime desc, MesLocalID desc")
                                     : QStringLiteral(" order by CreateTime asc, MesLocalID asc");
    }
    return st;
}

QString SelectConversationRowsOfKeys(const QString &userHash, int keys)
{
    QString sql = selectFrom(ConversationColumns::Shown, userHash) + QStringLiteral(" where MesLocalID in (");
    for (int k = 0; k < keys; ++k)
        sql += k == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return sql + u')';
}

namespace {

// The table's name as a statement on the connection names it.
QString qualifiedName(const ConversationTable &table)
{
    if (!IsUserHash(table.userHash))
        throw AppError(QStringLiteral("no such table: ") + ChatTableName(table.userHash), 1, 1);
    const QString schema = table.schema.isEmpty() ? QString() : QuotedIdentifier(table.schema) + u'.';
    return schema + ChatTableName(table.userHash);
}

} // namespace

QString SelectNewestTime(const ConversationTable &table)
{
    return QStringLiteral("select max(CreateTime) from ") + qualifiedName(table);
}

QString SelectMessageCount(const ConversationTable &table)
{
    return QStringLiteral("select count(*) from ") + qualifiedName(table);
}

QString SelectMessageTimeText()
{
    return QStringLiteral("select ") + messageTimeColumn() + QStringLiteral(" from (select ? as CreateTime)");
}
