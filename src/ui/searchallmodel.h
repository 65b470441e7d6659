#pragma once

#include "core/messagestore.h"
#include "core/searchall.h"

#include <QAbstractTableModel>

#include <vector>

// The hits of a search over every conversation in the results grid: 联系人,
// 发送时间, 方向, 内容. Hits arrive in batches while the search runs and are
// merged into time order at once; the grid shows them newest first, or oldest
// first when reversed. Rows keep their selection across batches.
class SearchAllModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Contact = 0, Time, Direction, Content, ColumnCount };

    explicit SearchAllModel(QObject *parent = nullptr);

    // Empties the results for a search over these conversations.
    void reset(QList<SearchedConversation> conversations);
    // Adds a batch, in time order within itself.
    void addBatch(SearchHits &&batch);
    void setNewestFirst(bool newestFirst);
    bool newestFirst() const { return m_newestFirst; }

    int hitCount() const { return m_hits.size(); }
    // Conversations with at least one hit.
    int chatCount() const { return m_chats; }
    // The hit shown in a row, and its conversation.
    const SearchHit &hitAt(int row) const { return m_hits.at(hitIndex(row)); }
    const SearchedConversation &conversationAt(int row) const { return m_conversations.at(hitAt(row).conversation); }
    size_t bytes() const { return m_hits.bytes(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int hitIndex(int row) const { return m_newestFirst ? m_hits.size() - 1 - row : row; }
    int rowOfHit(int hit) const { return m_newestFirst ? m_hits.size() - 1 - hit : hit; }

    QList<SearchedConversation> m_conversations;
    SearchHits m_hits;   // oldest first
    std::vector<bool> m_chatHasHit;
    int m_chats = 0;
    bool m_newestFirst = true;
    ShownMessageLabels m_labels;   // in the interface's language of the window's making
};
