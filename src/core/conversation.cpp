#include "core/conversation.h"

#include "core/messagestore.h"

#include <QCoreApplication>

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

namespace SearchPieces {

QString Direction(int index)
{
    switch (index) {
    case 0: return QStringLiteral(" 1=1");
    case 1: return QStringLiteral(" des=1");
    case 2: return QStringLiteral(" des=0");
    default: return QString();
    }
}

QString Type(int index, bool keywordGiven)
{
    switch (index) {
    case 0: return keywordGiven ? QStringLiteral(" type=1") : QStringLiteral(" 1=1");
    case 1: return QStringLiteral(" type=1 ");
    case 2: return QStringLiteral(" type=3");
    case 3: return QStringLiteral(" type=34");
    default: return QString();
    }
}

QString Order(bool reversed)
{
    // By the time itself, not its local text: where clocks go back an hour
    // repeats, and messages of one second keep the order they were stored in.
    return reversed ? QStringLiteral(" order by CreateTime desc, MesLocalID desc")
                    : QStringLiteral(" order by CreateTime asc, MesLocalID asc");
}

bool TypeClearsKeyword(int index)
{
    return index == 2 || index == 3;
}

} // namespace SearchPieces

StripPieces PiecesOfStrip(const SearchStrip &strip)
{
    StripPieces p;
    p.directionFilter = SearchPieces::Direction(strip.direction);
    p.typeFilter = SearchPieces::Type(strip.type, !TrimBlanks(strip.keyword).isEmpty());
    p.order = SearchPieces::Order(strip.reversed);
    p.keyword = SearchPieces::TypeClearsKeyword(strip.type) ? QString() : strip.keyword;
    return p;
}

namespace {

// The statement of the rows after the table's name, and its key pass with
// the same conditions and order.
ConversationStatement conversationOf(const QString &userHash, const QString &tail, const QVariantList &params)
{
    ConversationStatement st;
    st.sql = StoreSql::ConversationPrefix() + userHash + tail;
    st.params = params;
    st.keyed.keySql = StoreSql::ConversationKeyPrefix() + userHash + tail;
    st.keyed.keyParams = params;
    st.keyed.rowsSql = StoreSql::ConversationPrefix() + userHash;
    st.keyed.fields = StoreSql::ConversationKeyFields();
    // The context jump finds a message by its server id.
    st.keyed.findFields = {QStringLiteral("MesSvrID")};
    return st;
}

} // namespace

ConversationStatement WholeConversation(const QString &userHash)
{
    return conversationOf(userHash, QString(), {});
}

ConversationStatement SearchConversation(const QString &directionFilter, const QString &typeFilter, const QString &order,
                                         const QString &userHash, const QString &keyword)
{
    if (!TrimBlanks(keyword).isEmpty()) {
        return conversationOf(userHash,
                              QStringLiteral(" where message like '%' || ? || '%' and") + directionFilter + QStringLiteral(" and ")
                                  + typeFilter + order,
                              {keyword});
    }
    return conversationOf(userHash, QStringLiteral(" where ") + directionFilter + QStringLiteral(" and ") + typeFilter + order, {});
}

bool SearchIsFiltered(const QString &keyword, int directionIndex, int typeIndex)
{
    return !TrimBlanks(keyword).isEmpty() || directionIndex > 0 || typeIndex > 0;
}

QString CountText(int rows)
{
    return QCoreApplication::translate("Conversation", "共查询 %1 条记录").arg(qMax(0, rows));
}
