/*
 * Shows search hits from many conversations as a four-column table whose rows map onto the
 * time-ordered hit store either directly or mirrored, as m_newestFirst says. reset starts a new
 * search, addBatch inserts arriving hits, merges them into time order and moves persistent indexes
 * with their hits, and setNewestFirst mirrors the rows without touching the store. m_chatHasHit
 * and m_chats count the conversations having a hit as batches come in.
 */
#include "ui/searchallmodel.h"

#include "core/messagestore.h"
#include "ui/gridroles.h"

#include <QPoint>

SearchAllModel::SearchAllModel(QObject *parent) : QAbstractTableModel(parent) {}

void SearchAllModel::reset(QList<SearchedConversation> conversations)
{
    beginResetModel();
    m_conversations = std::move(conversations);
    m_hits.clear();
    // One flag per searched conversation, all false, so chatCount grows per batch without scanning
    // earlier hits.
    m_chatHasHit.assign(size_t(m_conversations.size()), false);
    m_chats = 0;
    endResetModel();
}

void SearchAllModel::addBatch(SearchHits &&batch)
{
    if (batch.isEmpty())
        return;
    const int before = m_hits.size();
    const int added = batch.size();
    // The new rows go in first where they do not disturb the others (the
    // bottom in time order, the top newest first), then everything is put
    // in time order, the selected rows moving with their hits.
    if (m_newestFirst)
        beginInsertRows(QModelIndex(), 0, added - 1);
    else
        beginInsertRows(QModelIndex(), before, before + added - 1);
    m_hits.append(std::move(batch));
    endInsertRows();
    for (int i = before; i < m_hits.size(); ++i) {
        const qint32 c = m_hits.at(i).conversation;
        // A conversation index outside the reset list is skipped, and each conversation is counted
        // once, at its first hit.
        if (c >= 0 && size_t(c) < m_chatHasHit.size() && !m_chatHasHit[size_t(c)]) {
            m_chatHasHit[size_t(c)] = true;
            ++m_chats;
        }
    }
    // The first batch into an empty model is already in time order, so no merge and no layout
    // change follow.
    if (before == 0)
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    // Each persistent index's hit is copied before the merge, since mergeAt reorders the store and
    // the old row numbers then point at other hits.
    std::vector<SearchHit> keys;
    keys.reserve(size_t(persistent.size()));
    for (const QModelIndex &index : persistent)
        keys.push_back(m_hits.at(hitIndex(index.row())));
    m_hits.mergeAt(before);
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (size_t k = 0; k < keys.size(); ++k)
        moved.append(index(rowOfHit(m_hits.lowerBound(keys[k])), persistent.at(int(k)).column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SearchAllModel::setNewestFirst(bool newestFirst)
{
    if (newestFirst == m_newestFirst)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    // Reversing mirrors every row: with 10 hits last is 9, so row 2 becomes row 7.
    const int last = m_hits.size() - 1;
    for (const QModelIndex &i : persistent)
        moved.append(index(last - i.row(), i.column()));
    m_newestFirst = newestFirst;
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int SearchAllModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_hits.size();
}

int SearchAllModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SearchAllModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_hits.size())
        return QVariant();
    // The row is turned into a hit index first, so every role reads the same hit whichever order
    // is shown.
    const int i = hitIndex(index.row());
    const SearchHit &hit = m_hits.at(i);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Contact: return SearchHitContactText(m_conversations.at(hit.conversation).name, m_hits.member(i));
        case Time: return SearchHitTimeText(hit.time);
        case Direction: return m_labels.direction(hit.des);
        case Content: return m_hits.content(i);
        default: return QVariant();
        }
    }
    // Start and length of the mark are packed into a QPoint, only for the content column and only
    // when a keyword was marked.
    if (role == GridRole::KeywordMark && index.column() == Content && hit.markLength > 0)
        return QPoint(hit.markStart, hit.markLength);
    // A negative direction gives no value for this role.
    if (role == GridRole::Direction && hit.des >= 0)
        return int(hit.des);
    if (role == GridRole::Type)
        return int(hit.type);
    return QVariant();
}

QVariant SearchAllModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions are given; the vertical header gets nothing from this
    // model.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case Contact: return tr("联系人");
    case Time: return tr("发送时间");
    case Direction: return tr("方向");
    case Content: return tr("内容");
    default: return QVariant();
    }
}

Qt::ItemFlags SearchAllModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
