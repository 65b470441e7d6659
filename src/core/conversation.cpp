/*
 * Builds the statements that a conversation grid runs: the rows with their shown columns, plus a
 * key pass with the same conditions and order, so the grid can read a window of rows by
 * MesLocalID. A whole conversation keeps the table's stored order, while a filtered one goes by
 * time.
 */
#include "core/conversation.h"

#include "core/messagestore.h"

#include <QCoreApplication>

// Every code unit up to 0x20 counts as blank. For example, " \tab\n" gives "ab", and an all-blank
// text gives an empty string because begin meets end.
QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// The statement of the rows, and its key pass with the same conditions and order.
ConversationStatement conversationOf(const QString &userHash, const ConversationFilter &filter, ConversationOrder order)
{
    const ConversationSelect rows = SelectConversation(ConversationColumns::Shown, userHash, filter, order);
    const ConversationSelect keys = SelectConversation(ConversationColumns::Keys, userHash, filter, order);
    ConversationStatement st;
    st.sql = rows.sql;
    st.params = rows.params;
    st.keyed.keySql = keys.sql;
    st.keyed.keyParams = keys.params;
    // The hash is captured by value. A count of 3 yields "where MesLocalID in (?,?,?)", with the
    // keys bound later as its parameters.
    st.keyed.rowsOfKeys = [userHash](int count) { return SelectConversationRowsOfKeys(userHash, count); };
    st.keyed.fields = StoreSql::ConversationKeyFields();
    // The context jump finds a message by its server id.
    st.keyed.findFields = {QStringLiteral("MesSvrID")};
    return st;
}

} // namespace

ConversationStatement WholeConversation(const QString &userHash)
{
    return conversationOf(userHash, {}, ConversationOrder::Stored);
}

ConversationStatement FilteredConversation(const QString &userHash, const ConversationFilter &filter)
{
    return conversationOf(userHash, filter, ConversationOrder::ByTime);
}

QString CountText(int rows)
{
    return QCoreApplication::translate("Conversation", "共查询 %1 条记录").arg(qMax(0, rows));
}
