#pragma once

// The search over every conversation of an account: the search strip's keyword
// and filter rules, run as one statement per conversation table with the
// keyword bound as a parameter, and the hits kept compactly, ordered by time.
// The window's search-all worker and talvoro-export --search both run it.

#include "core/conversationfilter.h"

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <limits>
#include <string>
#include <vector>

class SqlConnection;

struct SearchAllRequest
{
    // The keyword, direction, kind and local days searched; the order of the
    // hits is the caller's.
    ConversationFilter filter;
    // Keep each hit's text as stored, line breaks and member prefix included,
    // for output that a program reads, instead of the readable one-line excerpt.
    bool storedText = false;
};

// Why a request searches nothing (a blank keyword where one is needed, a date
// range that ends before it starts); an empty text when it can run. Pictures
// and voice messages are searched without a keyword.
QString SearchAllRefusal(const SearchAllRequest &request);

// A conversation searched: the contact as the contact list shows it.
struct SearchedConversation
{
    QString name;   // remark or nickname
    QString user;   // user name; group chats end in "@chatroom"
};

// The sort key of a message without a time: it sorts before every other.
constexpr qint64 kSearchHitNoTime = std::numeric_limits<qint64>::min();

struct SearchHit
{
    qint64 time;             // CreateTime, or kSearchHitNoTime
    qint64 localId;          // MesLocalID: the message within its conversation
    qint32 conversation;     // index into the searched conversations
    qint32 type;             // message type code
    quint32 textOffset;      // content, then the member name, as UTF-8 in the hits' text
    quint32 contentBytes;
    quint32 memberBytes;
    quint16 markStart;       // the keyword's hit in the content, in UTF-16 units
    quint16 markLength;      // 0: nothing to mark
    qint8 des;               // direction code; -1 for any other value
};

// Hits held compactly: fixed-size records and every text in one UTF-8 block,
// decoded only when a cell is shown.
class SearchHits
{
public:
    int size() const { return int(m_hits.size()); }
    bool isEmpty() const { return m_hits.empty(); }
    const SearchHit &at(int i) const { return m_hits[size_t(i)]; }
    // The one-line readable content, cut around the hit.
    QString content(int i) const;
    // The same as held, in UTF-8: content(i).toUtf8() without the round trip.
    QByteArrayView contentUtf8(int i) const;
    // The group member who sent it; empty outside group chats and for one's own.
    QString member(int i) const;

    // Adds a hit; its text fields are filled in from the texts.
    void add(SearchHit hit, const QString &content, const QString &member);
    // The same with a content already in UTF-8 and no member.
    void addUtf8(SearchHit hit, QByteArrayView content);
    // Moves the other's hits behind these.
    void append(SearchHits &&other);
    // Time order (oldest first), ties by conversation and local id; hits
    // equal in all three keep their order.
    void sort();
    // Both [0, boundary) and [boundary, size) are in time order: merges them.
    void mergeAt(int boundary);
    // The position of the first hit not before `key` in a sorted set.
    int lowerBound(const SearchHit &key) const;
    static bool before(const SearchHit &a, const SearchHit &b);
    // Memory held, for the benchmark's report.
    size_t bytes() const { return m_hits.capacity() * sizeof(SearchHit) + m_text.capacity(); }
    void clear();

private:
    std::vector<SearchHit> m_hits;
    std::string m_text;
};

struct SearchAllOutcome
{
    int searched = 0;       // conversation tables read to the end
    int skipped = 0;        // conversation tables that could not be read
    QStringList skippedReasons;   // "name (user): engine text", one per skipped table
    bool cancelled = false;
};

struct SearchAllHooks
{
    // Asked between tables and, while one table is read, every few thousand
    // engine steps; true ends the search.
    std::function<bool()> cancelled;
    // Hits found so far, in time order within the batch. The first batch goes
    // as soon as a table has hits, later ones at most every batchMs.
    std::function<void(SearchHits &&batch)> batch;
    // Conversations done out of all, after each conversation.
    std::function<void(int done, int total)> progress;
    int batchMs = 100;
    // Run before each conversation table is read, with the conversation's
    // index, on the thread that reads it; tests hold a search at a known
    // point with it.
    std::function<void(int conversation)> beforeTable;
    // Opens a second connection on the same store that reads each
    // conversation table by the same name as the first; when set, a thread
    // of its own searches part of the one-to-one conversations on it (group
    // chats stay on the first: their members are named from its contacts).
    // Returns false, or raises AppError, when it cannot: the first connection
    // then searches everything. cancelled and beforeTable must then be safe
    // to call from that thread too; batch and progress are only ever called
    // on the caller's thread, progress in the conversations' order.
    std::function<bool(SqlConnection &db)> openSecondConnection;
};

// Searches the conversation table of each conversation that has one (tables
// holds the names of the store's tables), as the connection sees them, so a
// layout that assembles its conversations in TEMP views is searched through
// them. A table that cannot be read is skipped and counted.
SearchAllOutcome SearchAllConversations(SqlConnection &db, const QList<SearchedConversation> &conversations,
                                        const QSet<QString> &tables, const SearchAllRequest &request,
                                        const SearchAllHooks &hooks);

// The statement and parameters searching one conversation table; the user hash
// must be one (32 lowercase hexadecimal digits), or the statement is empty.
ConversationSelect SearchAllStatementFor(const QString &userHash, const SearchAllRequest &request);

// Where the keyword, with the engine's LIKE rules ("%" any run, "_" any one
// character, A-Z without regard to case), first matches in the text: start
// and length in UTF-16 units; length 0 when it does not (or matches nothing
// visible, as a lone "%").
std::pair<int, int> FindKeywordMatch(const QString &text, const QString &keyword);

// The one line the results show for a content, around the hit: at most
// `limit` characters, with "…" where text was cut; the mark moves with it.
QString SearchExcerpt(const QString &content, int &markStart, int &markLength, int limit = 160);

// The results' texts for a hit.
QString SearchHitTimeText(qint64 time);   // local "yyyy-MM-dd HH:mm:ss"; empty without a time
// The contact column: the conversation's name, with the group member's name after it.
QString SearchHitContactText(const QString &name, const QString &member);
