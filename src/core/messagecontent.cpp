#include "core/messagecontent.h"

#include "core/apperror.h"
#include "core/messagestore.h"
#include "core/sqlite.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

using namespace AppXmlType;
constexpr int kCard = Card, kVideo = Video, kLocation = Location, kAppMessage = AppMessage, kSystemXml = SystemXml;

// Longest part of a field that goes into a line; the stored text keeps the rest.
constexpr int kFieldCap = 200;
// Longest text kept of one element, and longest detail text.
constexpr int kElementCap = 4096;
// A sender prefix longer than this is no user name.
constexpr int kSenderIdCap = 80;

// The text of the XML's elements and attributes by path: "appmsg/title",
// "location@poiname", "@nickname" (attributes of the root). A root <msg> or
// <sysmsg> is left out of the paths, since some messages have one and some
// do not. Only
// the first element of a path counts.
struct XmlFields
{
    QHash<QString, QString> values;
    QSet<QString> elements;   // paths of the elements that were opened

    QString get(const QString &path) const { return values.value(path); }
    bool has(const QString &path) const { return elements.contains(path); }
};

bool IsWrapper(QStringView root)
{
    return root == QLatin1String("msg") || root == QLatin1String("sysmsg");
}

// Reads the XML of one message with the reader given, which starts afresh.
bool ReadXmlWith(QXmlStreamReader &xml, QStringView text, XmlFields &out)
{
    xml.clear();
    xml.addData(text.toString());
    // The path of each open element, and before it its parent's; the root
    // wrapper's path is empty.
    QList<QString> paths;
    QList<QString> texts;   // text gathered per open element
    bool sawElement = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (paths.isEmpty() && sawElement)
                return false;
            sawElement = true;
            const QStringView name = xml.name();
            QString path;
            if (paths.isEmpty()) {
                if (!IsWrapper(name))
                    path = name.toString();
            } else if (paths.last().isEmpty()) {
                path = name.toString();
            }
            else {
                path = paths.last();
                path += u'/';
                path += name;
            }
            out.elements.insert(path);
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                QString key = path;
                key += u'@';
                key += a.name();
                if (!out.values.contains(key))
                    out.values.insert(key, a.value().left(kElementCap).toString());
            }
            paths << path;
            texts << QString();
            break;
        }
        case QXmlStreamReader::Characters:
            if (!texts.isEmpty() && texts.last().size() < kElementCap)
                texts.last() += xml.text().left(kElementCap - texts.last().size());
            break;
        case QXmlStreamReader::EndElement: {
            const QString path = paths.takeLast();
            const QString value = texts.takeLast().trimmed();
            if (!path.isEmpty() && !out.values.contains(path))
                out.values.insert(path, value);
            break;
        }
        default:
            break;
        }
    }
    if (!xml.hasError())
        return sawElement;
    return xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && sawElement;
}

// Reads the XML. False when it is not well-formed; an XML cut off at its end
// still gives the elements that were read whole. A reader costs more to set
// up than most messages take to read, so each thread keeps one for the next.
bool ReadXml(QStringView text, XmlFields &out)
{
    thread_local QXmlStreamReader kept;
    thread_local bool inUse = false;
    if (inUse) {
        QXmlStreamReader own;
        return ReadXmlWith(own, text, out);
    }
    inUse = true;
    const bool read = ReadXmlWith(kept, text, out);
    kept.clear();
    inUse = false;
    return read;
}

// A field as a part of one line: line breaks and other control characters as
// spaces, runs of blanks as one, cut at kFieldCap characters.
QString LinePart(const QString &text)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kFieldCap + 1));
    bool blank = false;
    for (const QChar c : text) {
        if (out.size() >= kFieldCap) {
            if (out.at(out.size() - 1).isHighSurrogate())
                out.chop(1);
            out += QChar(0x2026);
            return out.trimmed();
        }
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += u' ';
        blank = false;
        out += c;
    }
    return out;
}

// A field for the text window: kept as it is, but not endless.
QString DetailPart(const QString &text)
{
    if (text.size() <= kElementCap)
        return text;
    return text.left(kElementCap) + QChar(0x2026);
}

QString Joined(const QString &a, const QString &b, const QString &separator)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + separator + b;
}

int ToInt(const QString &text, int fallback = -1)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// "￥20.00" and "¥20.00" alike as "¥20.00".
QString MoneyText(const QString &text)
{
    QString t = LinePart(text);
    if (t.startsWith(QChar(0xFFE5)))
        t[0] = QChar(0x00A5);
    return t;
}

} // namespace

// The words a readable line is made of, in the interface's language:
// translated once per reader, not per message. Chinese is the source
// language (context "MessageContent"); the stored text around them is never
// translated, and searches match the stored text, not these words.
struct ReadableTexts
{
    static QString shown(const char *text) { return QCoreApplication::translate("MessageContent", text); }

    ShownMessageLabels labels;
    const QString card = shown(QT_TRANSLATE_NOOP("MessageContent", "[名片]"));
    const QString video = shown(QT_TRANSLATE_NOOP("MessageContent", "[视频]"));
    const QString location = shown(QT_TRANSLATE_NOOP("MessageContent", "[位置]"));
    const QString revoked = shown(QT_TRANSLATE_NOOP("MessageContent", "[撤回]"));
    const QString file = shown(QT_TRANSLATE_NOOP("MessageContent", "[文件]"));
    const QString chatRecord = shown(QT_TRANSLATE_NOOP("MessageContent", "[聊天记录]"));
    const QString miniProgram = shown(QT_TRANSLATE_NOOP("MessageContent", "[小程序]"));
    const QString transfer = shown(QT_TRANSLATE_NOOP("MessageContent", "[转账]"));
    const QString redPacket = shown(QT_TRANSLATE_NOOP("MessageContent", "[红包]"));
    const QString link = shown(QT_TRANSLATE_NOOP("MessageContent", "[链接]"));
    const QString appMessage = shown(QT_TRANSLATE_NOOP("MessageContent", "[应用消息]"));
    // A reply: its own text, then the quoted sender and message.
    const QString quote = shown(QT_TRANSLATE_NOOP("MessageContent", "%1「%2」"));
    // Between a name and what it said: a group member's line, a quoted message.
    const QString saidBy = shown(QT_TRANSLATE_NOOP("MessageContent", "："));
    const QString userName = shown(QT_TRANSLATE_NOOP("MessageContent", "用户名："));
    const QString coordinates = shown(QT_TRANSLATE_NOOP("MessageContent", "坐标："));
    const QString address = shown(QT_TRANSLATE_NOOP("MessageContent", "链接："));
    const QString bytes = shown(QT_TRANSLATE_NOOP("MessageContent", "大小：%1 字节"));
    const QString source = shown(QT_TRANSLATE_NOOP("MessageContent", "来源："));
    const QString memo = shown(QT_TRANSLATE_NOOP("MessageContent", "留言："));
    const QString quoted = shown(QT_TRANSLATE_NOOP("MessageContent", "引用："));
    const QString stored = shown(QT_TRANSLATE_NOOP("MessageContent", "原始内容："));
};

namespace {

struct Reading
{
    QString line;
    QStringList details;
    QString link;
    int seconds = -1;
};

class AppXmlReader
{
public:
    AppXmlReader(const ReadableTexts &texts, int depth) : m_t(texts), m_depth(depth) {}

    // False when the message is not understood: it is then shown as stored.
    bool read(int type, QStringView text, Reading &r) const
    {
        const QStringView trimmed = text.trimmed();
        if (!trimmed.startsWith(u'<'))
            return false;
        XmlFields f;
        if (!ReadXml(trimmed, f))
            return false;
        switch (type) {
        case kCard: return card(f, r);
        case kVideo: return video(f, r);
        case kLocation: return location(f, r);
        case kAppMessage: return appMessage(f, r);
        case kSystemXml: return systemXml(f, r);
        default: return false;
        }
    }

private:
    bool card(const XmlFields &f, Reading &r) const
    {
        const QString nick = LinePart(f.get(QStringLiteral("@nickname")));
        const QString user = f.get(QStringLiteral("@username"));
        if (nick.isEmpty() && user.isEmpty())
            return false;
        r.line = m_t.card + u' ' + (nick.isEmpty() ? LinePart(user) : nick);
        if (!user.isEmpty())
            r.details << m_t.userName + DetailPart(user);
        return true;
    }

    bool video(const XmlFields &f, Reading &r) const
    {
        if (!f.has(QStringLiteral("videomsg")))
            return false;
        r.seconds = ToInt(f.get(QStringLiteral("videomsg@playlength")));
        r.line = m_t.video;
        if (r.seconds >= 0)
            r.line += u' ' + DurationText(r.seconds);
        return true;
    }

    bool location(const XmlFields &f, Reading &r) const
    {
        if (!f.has(QStringLiteral("location")))
            return false;
        const QString poi = LinePart(f.get(QStringLiteral("location@poiname")));
        const QString label = LinePart(f.get(QStringLiteral("location@label")));
        r.line = Joined(m_t.location, Joined(poi, label, QStringLiteral(" ")), QStringLiteral(" "));
        const QString x = f.get(QStringLiteral("location@x"));
        const QString y = f.get(QStringLiteral("location@y"));
        if (!x.isEmpty() && !y.isEmpty())
            r.details << m_t.coordinates + LinePart(x) + QStringLiteral(", ") + LinePart(y);
        return true;
    }

    bool systemXml(const XmlFields &f, Reading &r) const
    {
        if (f.get(QStringLiteral("@type")) != QLatin1String("revokemsg")
            && !f.has(QStringLiteral("revokemsg/replacemsg")))
            return false;
        r.line = m_t.revoked + u' ' + LinePart(f.get(QStringLiteral("revokemsg/replacemsg")));
        r.line = r.line.trimmed();
        return true;
    }

    bool appMessage(const XmlFields &f, Reading &r) const
    {
        if (!f.has(QStringLiteral("appmsg")) && !f.has(QStringLiteral("appmsg/type")))
            return false;
        const int kind = ToInt(f.get(QStringLiteral("appmsg/type")));
        const QString rawTitle = f.get(QStringLiteral("appmsg/title"));
        const QString title = LinePart(rawTitle);
        const QString des = LinePart(f.get(QStringLiteral("appmsg/des")));
        const QString url = f.get(QStringLiteral("appmsg/url"));
        r.link = SafeLink(url);
        if (!r.link.isEmpty())
            r.details << m_t.address + DetailPart(r.link);

        switch (kind) {
        case 6: {   // file
            const qint64 size = f.get(QStringLiteral("appmsg/appattach/totallen")).trimmed().toLongLong();
            r.line = m_t.file + u' ' + title;
            if (size > 0) {
                r.line += QStringLiteral(" (") + FileSizeText(size) + u')';
                r.details << m_t.bytes.arg(size);
            }
            return true;
        }
        case 19:   // forwarded chat record
            r.line = m_t.chatRecord + u' ' + title;
            if (!f.get(QStringLiteral("appmsg/des")).isEmpty())
                r.details << DetailPart(f.get(QStringLiteral("appmsg/des")));
            return true;
        case 33:
        case 36: {   // mini program
            r.line = m_t.miniProgram + u' ' + title;
            const QString source = LinePart(f.get(QStringLiteral("appmsg/sourcedisplayname")));
            if (!source.isEmpty())
                r.details << m_t.source + source;
            return true;
        }
        case 2000: {   // transfer
            QString amount = MoneyText(f.get(QStringLiteral("appmsg/wcpayinfo/feedesc")));
            if (amount.isEmpty())
                amount = des;
            r.line = Joined(m_t.transfer, amount, QStringLiteral(" "));
            const QString memo = LinePart(f.get(QStringLiteral("appmsg/wcpayinfo/pay_memo")));
            if (!memo.isEmpty())
                r.details << m_t.memo + memo;
            return true;
        }
        case 2001: {   // red packet
            QString wish = LinePart(f.get(QStringLiteral("appmsg/wcpayinfo/receivertitle")));
            if (wish.isEmpty())
                wish = LinePart(f.get(QStringLiteral("appmsg/wcpayinfo/sendertitle")));
            if (wish.isEmpty())
                wish = des.isEmpty() ? title : des;
            r.line = Joined(m_t.redPacket, wish, QStringLiteral(" "));
            return true;
        }
        case 57:   // a reply quoting another message
            return quote(f, title, r);
        default:
            break;
        }
        if (title.isEmpty())
            return false;
        // Links (5) and every other kind with a title: what it is called and
        // what it says.
        const QString tag = (!r.link.isEmpty() || kind == 5 ? m_t.link : m_t.appMessage) + u' ';
        r.line = tag + Joined(title, des, QStringLiteral(" — "));
        return true;
    }

    bool quote(const XmlFields &f, const QString &title, Reading &r) const
    {
        const QString name = LinePart(f.get(QStringLiteral("appmsg/refermsg/displayname")));
        const QString quotedText = f.get(QStringLiteral("appmsg/refermsg/content"));
        const int quotedType = ToInt(f.get(QStringLiteral("appmsg/refermsg/type")), 1);
        QString quoted;
        if (m_depth > 0 && IsAppXmlType(quotedType)) {
            // The quoted message is XML itself, given as text: read it once
            // more, but no deeper.
            Reading inner;
            if (AppXmlReader(m_t, m_depth - 1).read(quotedType, quotedText, inner))
                quoted = inner.line;
        }
        if (quoted.isEmpty()) {
            const bool placeholder = MessageContent(quotedType, QString()).startsWith(u'@');
            quoted = placeholder && quotedType != MessageType::Notice ? m_t.labels.content(quotedType, QString())
                                                                      : LinePart(quotedText);
        }
        r.line = m_t.quote.arg(title, Joined(name, quoted, m_t.saidBy));
        if (!quotedText.isEmpty())
            r.details << m_t.quoted + DetailPart(quotedText);
        return true;
    }

    const ReadableTexts &m_t;
    int m_depth;
};

// The length of a voice message: its XML gives it in milliseconds.
int VoiceSeconds(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    XmlFields f;
    if (!trimmed.startsWith(u'<') || !ReadXml(trimmed, f))
        return -1;
    const int ms = ToInt(f.get(QStringLiteral("voicemsg@voicelength")));
    return ms < 0 ? -1 : (ms + 500) / 1000;
}

// Splits "wxid_…:\n" off a received group message; false when there is none.
bool SplitSender(const QString &message, QString *id, QString *rest)
{
    const qsizetype colon = message.indexOf(QLatin1String(":\n"));
    if (colon <= 0 || colon > kSenderIdCap)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char16_t c = message.at(i).unicode();
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                             || c == u'_' || c == u'-' || c == u'@' || c == u'.';
        if (!allowed)
            return false;
    }
    *id = message.left(colon);
    *rest = message.mid(colon + 2);
    return true;
}

} // namespace

bool IsGroupChat(const QString &userName)
{
    return userName.endsWith(QLatin1String("@chatroom"));
}

bool IsAppXmlType(int type)
{
    return type == kCard || type == kVideo || type == kLocation || type == kAppMessage || type == kSystemXml;
}

QString SafeLink(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kElementCap)
        return QString();
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QString();
    return QString::fromLatin1(url.toEncoded());
}

QString ReadableMessage::line() const
{
    if (senderName.isEmpty() || placeholder)
        return body;
    return senderName + (saidBy.isNull() ? QStringLiteral("：") : saidBy) + body;
}

MessageContentReader::MessageContentReader(bool groupChat, SenderNameLookup names)
    : m_group(groupChat), m_names(std::move(names)), m_texts(std::make_shared<const ReadableTexts>())
{
}

QString MessageContentReader::senderName(const QString &id) const
{
    const auto found = m_cache.constFind(id);
    if (found != m_cache.cend())
        return *found;
    QString name = m_names ? m_names(id) : QString();
    if (name.trimmed().isEmpty())
        name = id;
    m_cache.insert(id, name);
    return name;
}

ReadableMessage MessageContentReader::read(int type, int des, const QString &message) const
{
    ReadableMessage m;
    m.saidBy = m_texts->saidBy;
    // Placeholders (pictures, voice, emoji, calls, notices) are not read further.
    QString text = message;
    if (m_group && des == Direction::Received) {
        QString id, rest;
        if (SplitSender(message, &id, &rest)) {
            m.senderId = id;
            m.senderName = senderName(id);
            text = rest;
        }
    }
    switch (type) {
    case MessageType::Voice:
        m.seconds = VoiceSeconds(text);
        [[fallthrough]];
    case MessageType::Picture:
    case MessageType::Emoji:
    case MessageType::VideoCall:
    case MessageType::Notice:
        m.body = m_texts->labels.content(type, message);
        m.placeholder = true;
        return m;
    default:
        break;
    }
    m.body = text;
    if (!IsAppXmlType(type))
        return m;
    Reading r;
    if (!AppXmlReader(*m_texts, 1).read(type, text, r))
        return m;
    m.body = r.line;
    m.details = r.details.join(u'\n');
    m.link = r.link;
    m.seconds = r.seconds;
    m.fromXml = true;
    return m;
}

bool MessageContentReader::keepsStoredText(int type, int des) const
{
    if (m_group && des == Direction::Received)
        return false;
    switch (type) {
    case MessageType::Voice:
    case MessageType::Picture:
    case MessageType::Emoji:
    case MessageType::VideoCall:
    case MessageType::Notice:
        return false;
    default:
        return !IsAppXmlType(type);
    }
}

QString MessageContentReader::textWindowText(int type, int des, const QString &message) const
{
    if (!IsAppXmlType(type))
        return QString();
    const ReadableMessage m = read(type, des, message);
    if (!m.fromXml)
        return QString();
    QString out = m.line();
    if (!m.details.isEmpty())
        out += u'\n' + m.details;
    out += QStringLiteral("\n\n") + m_texts->stored + u'\n' + message;
    return out;
}

ContactNames::ContactNames(SqlConnection &db) : m_db(db) {}

ContactNames::~ContactNames() = default;

QString ContactNames::displayName(const QString &userName)
{
    const auto found = m_names.constFind(userName);
    if (found != m_names.cend())
        return *found;
    QString name;
    if (!m_failed && m_db.isOpen()) {
        try {
            if (!m_statement)
                m_statement = std::make_unique<SqlStatement>(
                    m_db, QStringLiteral("select ifnull((case length(trim(ConRemark)) when 0 then NickName else "
                                         "ConRemark end),NickName) from Friend left join Friend_Ext on "
                                         "Friend.UsrName=Friend_Ext.UsrName where Friend.UsrName=?"));
            m_statement->reset();
            m_statement->bindText(1, userName);
            if (m_statement->step())
                name = m_statement->columnText(0);
            m_statement->reset();
        } catch (const AppError &) {
            // Without readable contact tables the raw ids are shown.
            m_failed = true;
            m_statement.reset();
        }
    }
    m_names.insert(userName, name);
    return name;
}

QString DurationText(int seconds)
{
    if (seconds < 0)
        return QString();
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

QString FileSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double v = double(bytes) / 1024;
    int u = 0;
    while (v >= 1024 && u < 3) {
        v /= 1024;
        ++u;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(units[u]));
}
