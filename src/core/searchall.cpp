#include "core/searchall.h"

#include "core/conversation.h"
#include "core/documentsfolder.h"
#include "core/messagecontent.h"
#include "core/messagestore.h"
#include "core/sqlite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <sqlite3.h>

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

SearchAllOutcome SearchAllConversations(SqlConnection &db, const QList<SearchedConversation> &conversations,
                                        const QSet<QString> &tables, const SearchAllRequest &request,
                                        const SearchAllHooks &hooks)
{
    SearchAllOutcome outcome;
    const auto cancelled = [&hooks] { return hooks.cancelled && hooks.cancelled(); };
    if (!SearchAllRefusal(request).isEmpty() || !db.isOpen())
        return outcome;
    const QString keyword = request.filter.effectiveKeyword();
    const bool withKeyword = request.filter.hasKeyword();
    // Most hits are short plain texts: those go from the engine's bytes to
    // the hits' without a round trip through UTF-16, where what a person
    // reads is the stored text itself.
    const bool literalKeyword = isLiteralKeyword(keyword);
    const QByteArray keywordUtf8 = keyword.toUtf8();
    constexpr qsizetype kExcerptLimit = 160;   // SearchExcerpt's default

    // Group members are named as the contact list names them.
    ContactNames names(db);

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
    for (int n = 0; n < total && !outcome.cancelled; ++n) {
        if (cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const SearchedConversation &c = conversations.at(n);
        const QString hash = Md5Lower(c.user);
        if (tables.contains(ChatTableName(hash))) {
            if (hooks.beforeTable) {
                hooks.beforeTable(n);
                if (cancelled()) {
                    outcome.cancelled = true;
                    break;
                }
            }
            const ConversationSelect st = SearchAllStatementFor(hash, request);
            const MessageContentReader reader(IsGroupChat(c.user), names.lookup());
            try {
                SqlStatement q(db, st.sql);
                q.bindAll(st.params);
                while (q.step()) {
                    SearchHit hit{};
                    hit.time = q.isNull(0) ? kSearchHitNoTime : q.columnInt64(0);
                    hit.localId = q.columnInt64(1);
                    hit.conversation = qint32(n);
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
                            pending.addUtf8(hit, stored);
                        else
                            pending.add(hit, q.columnText(4), QString());
                        continue;
                    }
                    // The text as stored is the readable one-line content, whole
                    // and with its hit where the slow path would find it.
                    if (scanned.plain && !scanned.lineBreak && scanned.units <= kExcerptLimit
                        && (!withKeyword || literalKeyword) && reader.keepsStoredText(hit.type, int(des))) {
                        if (withKeyword) {
                            const qsizetype at = findLiteralUtf8(stored, keywordUtf8);
                            if (at >= 0) {
                                hit.markStart = quint16(at);
                                hit.markLength = quint16(keyword.size());
                            }
                        }
                        pending.addUtf8(hit, stored);
                        continue;
                    }
                    // What a person reads: the member's name apart, app messages as one line.
                    const ReadableMessage readable = reader.read(hit.type, int(des), q.columnText(4));
                    const QString content = oneLine(readable.body);
                    const QString &member = readable.senderName;
                    int markStart = 0, markLength = 0;
                    if (withKeyword)
                        std::tie(markStart, markLength) = FindKeywordMatch(content, keyword);
                    const QString shown = SearchExcerpt(content, markStart, markLength, int(kExcerptLimit));
                    hit.markStart = quint16(markStart);
                    hit.markLength = quint16(markLength);
                    pending.add(hit, shown, member);
                }
                ++outcome.searched;
            } catch (const AppError &e) {
                if (cancelled()) {
                    outcome.cancelled = true;
                    break;
                }
                ++outcome.skipped;
                outcome.skippedReasons << QStringLiteral("%1 (%2): %3").arg(c.name, c.user, e.text());
            }
        }
        if (!pending.isEmpty() && (!firstSent || sinceBatch.elapsed() >= hooks.batchMs))
            flush();
        if (hooks.progress)
            hooks.progress(n + 1, total);
    }
    if (hooks.cancelled)
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    if (!outcome.cancelled)
        flush();
    return outcome;
}
