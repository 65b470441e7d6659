#include "core/searchall.h"

#include "core/conversation.h"
#include "core/documentsfolder.h"
#include "core/messagecontent.h"
#include "core/messagestore.h"
#include "core/sqlite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <QMap>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace {

// Line breaks and tabs as spaces: every hit is one line of the results.
bool isLineBreak(char16_t u)
{
    return u == u'\r' || u == u'\n' || u == u'\t' || u == u'\v' || u == u'\f' || u == 0x2028 || u == 0x2029;
}

QString oneLine(QString text)
{
    // Most texts are one line already: they keep their shared data.
    const QChar *begin = text.constData(), *end = begin + text.size();
    const QChar *first = std::find_if(begin, end, [](QChar c) { return isLineBreak(c.unicode()); });
    if (first == end)
        return text;
    for (qsizetype i = first - begin; i < text.size(); ++i)
        if (isLineBreak(text.at(i).unicode()))
            text[i] = u' ';
    return text;
}

bool foldedEqual(char32_t a, char32_t b)
{
    if (a < 128 && b < 128) {
        if (a >= 'A' && a <= 'Z')
            a += 32;
        if (b >= 'A' && b <= 'Z')
            b += 32;
    }
    return a == b;
}

// The first position from `from` where a segment (with "_" for any one
// character) matches the text, or -1.
qsizetype findSegment(const std::u32string &text, const std::u32string &segment, qsizetype from)
{
    const qsizetype n = qsizetype(text.size()), m = qsizetype(segment.size());
    for (qsizetype at = from; at + m <= n; ++at) {
        qsizetype k = 0;
        while (k < m && (segment[size_t(k)] == U'_' || foldedEqual(text[size_t(at + k)], segment[size_t(k)])))
            ++k;
        if (k == m)
            return at;
    }
    return -1;
}

int engineProgress(void *data)
{
    const auto *hooks = static_cast<const SearchAllHooks *>(data);
    return hooks->cancelled && hooks->cancelled() ? 1 : 0;
}

} // namespace

QString SearchAllRefusal(const SearchAllRequest &request)
{
    const ConversationFilter &filter = request.filter;
    const bool withoutKeyword = filter.kind == MessageKind::Picture || filter.kind == MessageKind::Voice;
    if (!withoutKeyword && !filter.hasKeyword())
        return QCoreApplication::translate("SearchAll", "请输入要搜索的关键字（只有空格不算）");
    if (filter.since.isValid() && filter.until.isValid() && filter.until < filter.since)
        return QCoreApplication::translate("SearchAll", "结束日期早于开始日期");
    return QString();
}

ConversationSelect SearchAllStatementFor(const QString &userHash, const SearchAllRequest &request)
{
    if (!IsUserHash(userHash))
        return {};
    // The strip's own rules, whatever the table; the hits are put in order afterwards.
    return SelectConversation(ConversationColumns::Hits, userHash, request.filter, ConversationOrder::Stored);
}

namespace {

// Where a keyword without wildcards first matches, found in the UTF-16 units
// as they are; -1 for none. Only for keywords that hold no surrogate and no
// replacement character, so that a match can neither start inside a pair nor
// meet a broken one, which the code point comparison reads differently.
qsizetype findLiteral(QStringView text, QStringView keyword)
{
    const qsizetype n = text.size(), m = keyword.size();
    const auto folded = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const char16_t first = folded(keyword[0].unicode());
    for (qsizetype at = 0; at + m <= n; ++at) {
        if (folded(text[at].unicode()) != first)
            continue;
        qsizetype k = 1;
        while (k < m && folded(text[at + k].unicode()) == folded(keyword[k].unicode()))
            ++k;
        if (k == m)
            return at;
    }
    return -1;
}

bool isLiteralKeyword(QStringView keyword)
{
    if (keyword.isEmpty())
        return false;
    for (const QChar c : keyword)
        if (c == u'%' || c == u'_' || c.isSurrogate() || c == QChar::ReplacementCharacter)
            return false;
    return true;
}

// What the stored bytes of a text are, seen as UTF-8.
struct Utf8Text
{
    // Plain UTF-8 that decodes and encodes back to the same bytes: no
    // malformed or overlong sequence, no surrogate, nothing past U+10FFFF,
    // no noncharacter and no byte order mark, all of which a decoder may
    // replace or drop.
    bool plain = true;
    bool lineBreak = false;   // a character oneLine() replaces
    qsizetype units = 0;      // UTF-16 units
};

Utf8Text scanUtf8(QByteArrayView bytes)
{
    Utf8Text t;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    if (bytes.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        t.plain = false;
        return t;
    }
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            if (isLineBreak(char16_t(lead)))
                t.lineBreak = true;
            ++p;
            ++t.units;
            continue;
        }
        int length;
        char32_t c;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            t.plain = false;
            return t;
        }
        if (end - p < length) {
            t.plain = false;
            return t;
        }
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                t.plain = false;
                return t;
            }
            c = (c << 6) | (p[k] & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))
            || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
            t.plain = false;
            return t;
        }
        if (c == 0x2028 || c == 0x2029)
            t.lineBreak = true;
        t.units += length == 4 ? 2 : 1;
        p += length;
    }
    return t;
}

// findLiteral() on UTF-8: where the keyword (in UTF-8) first matches plain
// UTF-8 text, A-Z without regard to case, in UTF-16 units; -1 for none. A
// keyword starts with a lead byte, so a match starts on a character.
qsizetype findLiteralUtf8(QByteArrayView text, QByteArrayView keyword)
{
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    const qsizetype n = text.size(), m = keyword.size();
    const char first = folded(keyword[0]);
    for (qsizetype at = 0; at + m <= n; ++at) {
        if (folded(text[at]) != first)
            continue;
        qsizetype k = 1;
        while (k < m && folded(text[at + k]) == folded(keyword[k]))
            ++k;
        if (k < m)
            continue;
        qsizetype units = 0;
        for (qsizetype i = 0; i < at; ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            units += (b & 0xC0) != 0x80 ? 1 : 0;
            units += b >= 0xF0 ? 1 : 0;
        }
        return units;
    }
    return -1;
}

} // namespace

std::pair<int, int> FindKeywordMatch(const QString &text, const QString &keyword)
{
    // Most keywords are plain words: looked for without a copy of the text.
    if (isLiteralKeyword(keyword)) {
        const qsizetype at = findLiteral(text, keyword);
        return at < 0 ? std::pair<int, int>(0, 0) : std::pair<int, int>(int(at), int(keyword.size()));
    }
    // The keyword between "%": its pieces between "%" must appear in order,
    // the first as early as possible and each next one as soon after as it can,
    // which is where the engine's LIKE found its match too.
    const std::u32string t = text.toStdU32String();
    std::vector<std::u32string> segments(1);
    for (const char32_t c : keyword.toStdU32String()) {
        if (c == U'%') {
            if (!segments.back().empty())
                segments.emplace_back();
        } else {
            segments.back().push_back(c);
        }
    }
    if (segments.back().empty())
        segments.pop_back();
    if (segments.empty())
        return {0, 0};
    qsizetype from = 0, first = -1, end = -1;
    for (const std::u32string &segment : segments) {
        const qsizetype at = findSegment(t, segment, from);
        if (at < 0)
            return {0, 0};
        if (first < 0)
            first = at;
        end = at + qsizetype(segment.size());
        from = end;
    }
    // Code points back to UTF-16 units.
    const auto units = [&t](qsizetype points) {
        qsizetype u = 0;
        for (qsizetype i = 0; i < points; ++i)
            u += t[size_t(i)] > 0xFFFF ? 2 : 1;
        return u;
    };
    const qsizetype start = units(first);
    return {int(start), int(units(end) - start)};
}

QString SearchExcerpt(const QString &content, int &markStart, int &markLength, int limit)
{
    if (content.size() <= limit)
        return content;
    // A little of what comes before the hit, then as much after as fits.
    qsizetype begin = markLength > 0 ? qMax(0, markStart - limit / 4) : 0;
    begin = qMin(begin, content.size() - limit);
    if (begin > 0 && content.at(begin).isLowSurrogate())
        ++begin;
    qsizetype end = qMin(content.size(), begin + limit);
    if (end < content.size() && end > begin && content.at(end - 1).isHighSurrogate())
        --end;
    QString out;
    if (begin > 0)
        out += QChar(0x2026);
    out += QStringView(content).mid(begin, end - begin);
    if (end < content.size())
        out += QChar(0x2026);
    if (markLength > 0) {
        const int shift = begin > 0 ? 1 : 0;
        const qsizetype s = qBound<qsizetype>(begin, markStart, end);
        const qsizetype e = qBound<qsizetype>(begin, qsizetype(markStart) + markLength, end);
        markStart = int(s - begin) + shift;
        markLength = int(e - s);
    }
    return out;
}

QString SearchHitTimeText(qint64 time)
{
    if (time == kSearchHitNoTime)
        return QString();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time);
    const QDate day = local.date();
    // Years of four digits are written here from the local date and time:
    // toString() reads its format and asks the locale for every field, which
    // was a tenth of a search's work when tens of thousands of hits are shown.
    if (!local.isValid() || day.year() < 1 || day.year() > 9999)
        return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QTime clock = local.time();
    char16_t text[19];
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, day.year(), 4);
    text[4] = u'-';
    put(5, day.month(), 2);
    text[7] = u'-';
    put(8, day.day(), 2);
    text[10] = u' ';
    put(11, clock.hour(), 2);
    text[13] = u':';
    put(14, clock.minute(), 2);
    text[16] = u':';
    put(17, clock.second(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 19);
}

QString SearchHitContactText(const QString &name, const QString &member)
{
    return member.isEmpty() ? name : name + QStringLiteral("（") + member + QStringLiteral("）");
}

// ---------------------------------------------------------------- hits

QString SearchHits::content(int i) const
{
    const SearchHit &h = at(i);
    return QString::fromUtf8(m_text.data() + h.textOffset, qsizetype(h.contentBytes));
}

QByteArrayView SearchHits::contentUtf8(int i) const
{
    const SearchHit &h = at(i);
    return QByteArrayView(m_text.data() + h.textOffset, qsizetype(h.contentBytes));
}

QString SearchHits::member(int i) const
{
    const SearchHit &h = at(i);
    return QString::fromUtf8(m_text.data() + h.textOffset + h.contentBytes, qsizetype(h.memberBytes));
}

void SearchHits::add(SearchHit hit, const QString &content, const QString &member)
{
    const QByteArray c = content.toUtf8(), m = member.toUtf8();
    hit.textOffset = quint32(m_text.size());
    hit.contentBytes = quint32(c.size());
    hit.memberBytes = quint32(m.size());
    m_text.append(c.constData(), size_t(c.size()));
    m_text.append(m.constData(), size_t(m.size()));
    m_hits.push_back(hit);
}

void SearchHits::addUtf8(SearchHit hit, QByteArrayView content)
{
    hit.textOffset = quint32(m_text.size());
    hit.contentBytes = quint32(content.size());
    hit.memberBytes = 0;
    m_text.append(content.data(), size_t(content.size()));
    m_hits.push_back(hit);
}

void SearchHits::append(SearchHits &&other)
{
    const quint32 shift = quint32(m_text.size());
    m_text.append(other.m_text);
    // No reserve of the exact size: batch after batch, that would move every
    // hit held so far each time; growth by doubling moves each a few times.
    for (SearchHit h : other.m_hits) {
        h.textOffset += shift;
        m_hits.push_back(h);
    }
    other.clear();
}

bool SearchHits::before(const SearchHit &a, const SearchHit &b)
{
    if (a.time != b.time)
        return a.time < b.time;
    if (a.conversation != b.conversation)
        return a.conversation < b.conversation;
    return a.localId < b.localId;
}

void SearchHits::sort()
{
    std::stable_sort(m_hits.begin(), m_hits.end(), &SearchHits::before);
}

void SearchHits::mergeAt(int boundary)
{
    std::inplace_merge(m_hits.begin(), m_hits.begin() + boundary, m_hits.end(), &SearchHits::before);
}

int SearchHits::lowerBound(const SearchHit &key) const
{
    return int(std::lower_bound(m_hits.begin(), m_hits.end(), key, &SearchHits::before) - m_hits.begin());
}

void SearchHits::clear()
{
    std::vector<SearchHit>().swap(m_hits);
    std::string().swap(m_text);
}

// ---------------------------------------------------------------- search

namespace {

// The keyword in the forms a table's search looks for it.
struct KeywordForms
{
    explicit KeywordForms(const SearchAllRequest &request)
        : text(request.filter.effectiveKeyword()), utf8(text.toUtf8()), present(request.filter.hasKeyword()),
          // Most hits are short plain texts: those go from the engine's bytes
          // to the hits' without a round trip through UTF-16, where what a
          // person reads is the stored text itself.
          literal(isLiteralKeyword(text))
    {
    }
    QString text;
    QByteArray utf8;
    bool present;
    bool literal;
};

// How one conversation table's reading ended.
struct TableEnd
{
    bool read = false;   // to its last row
    QString error;       // the engine's text when not
};

// Searches one conversation table, adding its hits to hits; the hits found
// before an error stay.
TableEnd searchTable(SqlConnection &db, const QString &userHash, const MessageContentReader &reader,
                     const SearchAllRequest &request, const KeywordForms &keyword, SearchHits &hits, qint32 conversation)
{
    constexpr qsizetype kExcerptLimit = 160;   // SearchExcerpt's default
    const ConversationSelect st = SearchAllStatementFor(userHash, request);
    try {
        SqlStatement q(db, st.sql);
        q.bindAll(st.params);
        while (q.step()) {
            SearchHit hit{};
            hit.time = q.isNull(0) ? kSearchHitNoTime : q.columnInt64(0);
            hit.localId = q.columnInt64(1);
            hit.conversation = conversation;
            hit.type = q.isNull(2) ? 0 : qint32(q.columnInt64(2));
            const qint64 des = q.isNull(3) ? -1 : q.columnInt64(3);
            hit.des = qint8(des == Direction::Sent || des == Direction::Received ? des : -1);
            // The text first, then its length in bytes, as the engine asks.
            const auto *storedBytes = reinterpret_cast<const char *>(sqlite3_column_text(q.handle(), 4));
            const QByteArrayView stored(storedBytes, qsizetype(sqlite3_column_bytes(q.handle(), 4)));
            const Utf8Text scanned = scanUtf8(stored);
            if (request.storedText) {
                // Nothing marked.
                if (scanned.plain)
                    hits.addUtf8(hit, stored);
                else
                    hits.add(hit, q.columnText(4), QString());
                continue;
            }
            // The text as stored is the readable one-line content, whole
            // and with its hit where the slow path would find it.
            if (scanned.plain && !scanned.lineBreak && scanned.units <= kExcerptLimit
                && (!keyword.present || keyword.literal) && reader.keepsStoredText(hit.type, int(des))) {
                if (keyword.present) {
                    const qsizetype at = findLiteralUtf8(stored, keyword.utf8);
                    if (at >= 0) {
                        hit.markStart = quint16(at);
                        hit.markLength = quint16(keyword.text.size());
                    }
                }
                hits.addUtf8(hit, stored);
                continue;
            }
            // What a person reads: the member's name apart, app messages as one line.
            const ReadableMessage readable = reader.read(hit.type, int(des), q.columnText(4));
            const QString content = oneLine(readable.body);
            const QString &member = readable.senderName;
            int markStart = 0, markLength = 0;
            if (keyword.present)
                std::tie(markStart, markLength) = FindKeywordMatch(content, keyword.text);
            const QString shown = SearchExcerpt(content, markStart, markLength, int(kExcerptLimit));
            hit.markStart = quint16(markStart);
            hit.markLength = quint16(markLength);
            hits.add(hit, shown, member);
        }
    } catch (const AppError &e) {
        return {false, e.text()};
    }
    return {true, QString()};
}

// A conversation table read on the second connection, handed to the first thread.
struct SecondResult
{
    int conversation = 0;
    bool hasTable = false;
    TableEnd end;
    SearchHits hits;
};

// The second connection's thread: takes one-to-one conversations from the
// shared list until it is empty or the search ends, and hands each result
// over. The caller joins it on every way out.
class SecondSearch
{
public:
    SecondSearch(const QList<SearchedConversation> &conversations, const QSet<QString> &tables,
                 const SearchAllRequest &request, const KeywordForms &keyword, const SearchAllHooks &hooks,
                 const std::vector<int> &shared, std::atomic<size_t> &nextShared)
        : m_conversations(conversations), m_tables(tables), m_request(request), m_keyword(keyword), m_hooks(hooks),
          m_shared(shared), m_nextShared(nextShared), m_reader(false, SenderNameLookup())
    {
        m_thread = std::thread([this] { run(); });
    }
    ~SecondSearch() { stop(); }
    SecondSearch(const SecondSearch &) = delete;
    SecondSearch &operator=(const SecondSearch &) = delete;

    // Takes no more tables and waits for the thread; what it handed over stays.
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

    // Waits until a result is there or the thread has ended; false when
    // nothing more will come.
    bool wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_ready.wait(lock, [this] { return !m_results.empty() || m_ended; });
        return !m_results.empty();
    }

    // The results handed over so far.
    std::vector<SecondResult> take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<SecondResult> taken;
        taken.swap(m_results);
        return taken;
    }

private:
    void run()
    {
        try {
            SqlConnection db;
            bool opened = false;
            try {
                opened = m_hooks.openSecondConnection(db);
            } catch (const AppError &) {
            }
            if (opened) {
                if (m_hooks.cancelled)
                    sqlite3_progress_handler(db.handle(), 4000, &engineProgress, const_cast<SearchAllHooks *>(&m_hooks));
                searchTables(db);
                if (m_hooks.cancelled)
                    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
            }
        } catch (...) {
            // Whatever stopped it, the tables it did not take are the first thread's.
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ended = true;
        }
        m_ready.notify_one();
    }

    void searchTables(SqlConnection &db)
    {
        while (!m_stop.load() && !(m_hooks.cancelled && m_hooks.cancelled())) {
            const size_t k = m_nextShared.fetch_add(1);
            if (k >= m_shared.size())
                return;
            SecondResult r;
            r.conversation = m_shared[k];
            const QString hash = Md5Lower(m_conversations.at(r.conversation).user);
            r.hasTable = m_tables.contains(ChatTableName(hash));
            if (r.hasTable) {
                if (m_hooks.beforeTable)
                    m_hooks.beforeTable(r.conversation);
                r.end = searchTable(db, hash, m_reader, m_request, m_keyword, r.hits, qint32(r.conversation));
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_results.push_back(std::move(r));
            }
            m_ready.notify_one();
        }
    }

    const QList<SearchedConversation> &m_conversations;
    const QSet<QString> &m_tables;
    const SearchAllRequest &m_request;
    const KeywordForms &m_keyword;
    const SearchAllHooks &m_hooks;
    const std::vector<int> &m_shared;
    std::atomic<size_t> &m_nextShared;
    // One-to-one conversations name no member: no contact look-up.
    const MessageContentReader m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::vector<SecondResult> m_results;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace

SearchAllOutcome SearchAllConversations(SqlConnection &db, const QList<SearchedConversation> &conversations,
                                        const QSet<QString> &tables, const SearchAllRequest &request,
                                        const SearchAllHooks &hooks)
{
    SearchAllOutcome outcome;
    const auto cancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    if (!SearchAllRefusal(request).isEmpty() || !db.isOpen())
        return outcome;
    const KeywordForms keyword(request);

    // Group members are named as the contact list names them. One reader of
    // each kind serves every conversation: its labels are looked up once.
    ContactNames names(db);
    const MessageContentReader groupReader(true, names.lookup());
    const MessageContentReader plainReader(false, names.lookup());

    // A long table is interrupted too, not only the gap between two.
    if (hooks.cancelled)
        sqlite3_progress_handler(db.handle(), 4000, &engineProgress, const_cast<SearchAllHooks *>(&hooks));

    SearchHits pending;
    bool firstSent = false;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    const auto flush = [&] {
        if (pending.isEmpty() || !hooks.batch)
            return;
        pending.sort();
        hooks.batch(std::move(pending));
        pending = SearchHits();
        firstSent = true;
        sinceBatch.restart();
    };

    const int total = int(conversations.size());
    // The one-to-one conversations either thread may take, in order; group
    // chats are this thread's alone.
    std::vector<int> shared, own;
    for (int n = 0; n < total; ++n)
        (hooks.openSecondConnection && !IsGroupChat(conversations.at(n).user) ? shared : own).push_back(n);
    std::atomic<size_t> nextShared{0};
    std::unique_ptr<SecondSearch> second;
    if (hooks.openSecondConnection && !shared.empty())
        second = std::make_unique<SecondSearch>(conversations, tables, request, keyword, hooks, shared, nextShared);

    // Progress goes in the conversations' order, however the two threads
    // finish them; the skipped are listed in that order too.
    std::vector<char> done(size_t(total), 0);
    int doneInOrder = 0;
    QMap<int, QString> skippedReasons;
    // One conversation done: its outcome counted, then batch and progress as
    // the single thread's loop gave them. False when the search was cancelled.
    const auto finish = [&](int n, bool hasTable, const TableEnd &end) {
        if (hasTable) {
            if (end.read) {
                ++outcome.searched;
            } else {
                if (cancelled())
                    return false;
                ++outcome.skipped;
                const SearchedConversation &c = conversations.at(n);
                skippedReasons.insert(n, QStringLiteral("%1 (%2): %3").arg(c.name, c.user, end.error));
            }
        }
        if (!pending.isEmpty() && (!firstSent || sinceBatch.elapsed() >= hooks.batchMs))
            flush();
        done[size_t(n)] = 1;
        while (doneInOrder < total && done[size_t(doneInOrder)]) {
            ++doneInOrder;
            if (hooks.progress)
                hooks.progress(doneInOrder, total);
        }
        return true;
    };
    const auto takeSecondResults = [&] {
        if (!second)
            return true;
        for (SecondResult &r : second->take()) {
            pending.append(std::move(r.hits));
            if (!finish(r.conversation, r.hasTable, r.end))
                return false;
        }
        return true;
    };

    // Searches conversation n on this thread's connection; false when the
    // search was cancelled.
    const auto searchHere = [&](int n) {
        if (cancelled())
            return false;
        const SearchedConversation &c = conversations.at(n);
        const QString hash = Md5Lower(c.user);
        const bool hasTable = tables.contains(ChatTableName(hash));
        TableEnd end;
        if (hasTable) {
            if (hooks.beforeTable) {
                hooks.beforeTable(n);
                if (cancelled())
                    return false;
            }
            const MessageContentReader &reader = IsGroupChat(c.user) ? groupReader : plainReader;
            end = searchTable(db, hash, reader, request, keyword, pending, qint32(n));
        }
        return finish(n, hasTable, end) && takeSecondResults();
    };

    size_t nextOwn = 0;
    while (!outcome.cancelled) {
        // The earlier of this thread's next conversation and the shared next.
        const size_t peek = nextShared.load();
        int n;
        if (nextOwn < own.size() && (peek >= shared.size() || own[nextOwn] < shared[peek])) {
            n = own[nextOwn++];
        } else {
            const size_t k = nextShared.fetch_add(1);
            if (k >= shared.size()) {
                if (nextOwn < own.size())
                    continue;
                break;
            }
            n = shared[k];
        }
        outcome.cancelled = !searchHere(n);
    }
    // What the second thread still reads comes in as it ends.
    while (second && !outcome.cancelled) {
        if (cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const bool more = second->wait();
        if (!takeSecondResults()) {
            outcome.cancelled = true;
            break;
        }
        if (!more)
            break;
    }
    if (second) {
        second->stop();
        // A table the second thread took but did not hand over, had it to
        // end early, is read here.
        if (!outcome.cancelled && takeSecondResults()) {
            for (int n = 0; n < total && !outcome.cancelled; ++n)
                if (!done[size_t(n)])
                    outcome.cancelled = !searchHere(n);
        } else {
            outcome.cancelled = true;
        }
    }
    if (hooks.cancelled)
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    outcome.skippedReasons = skippedReasons.values();
    if (!outcome.cancelled)
        flush();
    return outcome;
}
