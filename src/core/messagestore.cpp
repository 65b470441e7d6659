/*
 * Holds the store's fixed knowledge as data, and the statements built on it. Two static tables
 * list message types and directions with untranslated source labels, and the free look-ups scan
 * them on each call. ShownMessageLabels translates them once into pair lists that its methods scan
 * per row. The contact-list statement embeds the no-record text as an SQL literal, so
 * ShownContactTime can recognise that text later and translate it. The last helpers run
 * single-column statements on the caller's scratch query and turn AppError into false or an empty
 * text.
 */
#include "core/messagestore.h"

#include "core/sqlite.h"

#include <QCoreApplication>


const QList<MessageTypeEntry> &MessageTypeTable()
{
    // Built once, on first use. Only Notice's placeholder goes before the stored text, and its "@"
    // is a bare mark. Types missing from this list get no label and keep their stored text.
    static const QList<MessageTypeEntry> table = {
        {MessageType::Emoji, QT_TRANSLATE_NOOP("MessageLabels", "Emoji"), QT_TRANSLATE_NOOP("MessageLabels", "@Emoji"), false},
        {MessageType::System, QT_TRANSLATE_NOOP("MessageLabels", "系统"), nullptr, false},
        {MessageType::Picture, QT_TRANSLATE_NOOP("MessageLabels", "图片"), QT_TRANSLATE_NOOP("MessageLabels", "@双击打开图片"), false},
        {MessageType::Text, QT_TRANSLATE_NOOP("MessageLabels", "文字"), nullptr, false},
        {MessageType::Mail, QT_TRANSLATE_NOOP("MessageLabels", "邮件"), nullptr, false},
        {MessageType::Voice, QT_TRANSLATE_NOOP("MessageLabels", "语音"), QT_TRANSLATE_NOOP("MessageLabels", "@语音文件"), false},
        {MessageType::VideoCall, QT_TRANSLATE_NOOP("MessageLabels", "视频"), QT_TRANSLATE_NOOP("MessageLabels", "@视频通话"), false},
        {MessageType::Notice, QT_TRANSLATE_NOOP("MessageLabels", "提示"), "@", true},
    };
    return table;
}

const QList<DirectionEntry> &DirectionTable()
{
    static const QList<DirectionEntry> table = {
        {Direction::Sent, QT_TRANSLATE_NOOP("MessageLabels", "我")},
        {Direction::Received, QT_TRANSLATE_NOOP("MessageLabels", "对方")},
    };
    return table;
}

namespace {

// The contact list's time of a contact whose newest message time is unknown.
const char *const kNoRecordText = QT_TRANSLATE_NOOP("ContactList", "文件没有记录！");

// Linear scan: the first pair with the code wins, and a code with no pair gives a null text.
QString labelOf(const QList<std::pair<qint64, QString>> &labels, qint64 code)
{
    for (const auto &[known, label] : labels)
        if (known == code)
            return label;
    return QString();
}

QString labelOfText(const QList<std::pair<qint64, QString>> &labels, const QString &code)
{
    bool ok = false;
    // Only a whole integer text converts: "34" finds the voice label, while "", "abc" or "3.5"
    // give a null text without any look-up.
    const qint64 value = code.toLongLong(&ok);
    return ok ? labelOf(labels, value) : QString();
}

const MessageTypeEntry *typeEntry(int type)
{
    for (const MessageTypeEntry &entry : MessageTypeTable())
        if (entry.code == type)
            return &entry;
    return nullptr;
}

} // namespace

QString MessageTypeLabel(int type)
{
    const MessageTypeEntry *entry = typeEntry(type);
    return entry ? QString::fromUtf8(entry->label) : QString();
}

QString MessageContent(int type, const QString &message)
{
    const MessageTypeEntry *entry = typeEntry(type);
    // Unknown types and types without a placeholder keep the message. Type 1 returns it as stored,
    // type 3 replaces it with the picture placeholder, and type 10000 gives "@" followed by it.
    if (!entry || !entry->placeholder)
        return message;
    const QString placeholder = QString::fromUtf8(entry->placeholder);
    return entry->placeholderLeadsText ? placeholder + message : placeholder;
}

QString SqlLiteral(const char *text)
{
    // Doubling each quote keeps the text a single literal: it's becomes 'it''s'.
    return u'\'' + QString::fromUtf8(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString DirectionLabel(int des)
{
    for (const DirectionEntry &entry : DirectionTable())
        if (entry.code == des)
            return QString::fromUtf8(entry.label);
    return QString();
}

ShownMessageLabels::ShownMessageLabels()
{
    for (const MessageTypeEntry &entry : MessageTypeTable()) {
        // Labels are translated here, once per object, under the same context the static table
        // marks them with.
        m_types.append({entry.code, QCoreApplication::translate("MessageLabels", entry.label)});
        // "@" before a notice's text is a mark, not a word: it stays.
        if (entry.placeholder)
            m_placeholders.append({entry.code,
                                   {entry.placeholderLeadsText ? QString::fromUtf8(entry.placeholder)
                                                               : QCoreApplication::translate("MessageLabels", entry.placeholder),
                                    entry.placeholderLeadsText}});
    }
    for (const DirectionEntry &entry : DirectionTable())
        m_directions.append({entry.code, QCoreApplication::translate("MessageLabels", entry.label)});
}

QString ShownMessageLabels::type(qint64 code) const
{
    return labelOf(m_types, code);
}

QString ShownMessageLabels::direction(qint64 code) const
{
    return labelOf(m_directions, code);
}

QString ShownMessageLabels::content(qint64 type, const QString &message) const
{
    for (const auto &[code, placeholder] : m_placeholders)
        if (code == type)
            return placeholder.second ? placeholder.first + message : placeholder.first;
    return message;
}

QString ShownMessageLabels::typeOfText(const QString &code) const
{
    return labelOfText(m_types, code);
}

QString ShownMessageLabels::directionOfText(const QString &code) const
{
    return labelOfText(m_directions, code);
}

QString ShownContactTime(const QString &ltime0)
{
    // The statement gives this text only where it has no time.
    static const QString noRecord = QString::fromUtf8(kNoRecordText);
    // The comparison uses the untranslated source text, because ContactList embeds exactly that
    // text for a NULL time. Any other value, a real time included, passes through unchanged.
    return ltime0 == noRecord ? QCoreApplication::translate("ContactList", kNoRecordText) : ltime0;
}

namespace StoreSql {

QString FriendCreateText()
{
    return QStringLiteral("select sql as AA from sqlite_master where tbl_name='Friend' and type='table'");
}

QString AddLastChatColumn()
{
    return QStringLiteral("ALTER TABLE 'Friend' ADD 'Last0ChatT' INTEGER");
}

QString ContactList()
{
    // A blank or NULL remark falls back to the nickname, and a NULL Last0ChatT becomes the
    // no-record literal. In SQLite's descending order, such contacts come after every dated one.
    return QStringLiteral(
        "select ifnull((case length(trim(ConRemark)) when 0 then NickName else ConRemark end),NickName) as NickName0,"
        "ifnull(datetime(Last0ChatT,'unixepoch','localtime'),")
        + SqlLiteral(kNoRecordText)
        + QStringLiteral(") as ltime0,"
        "* from Friend left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName order by Last0ChatT desc");
}

QStringList ConversationKeyFields()
{
    return {QStringLiteral("type0"), QStringLiteral("des0"), QStringLiteral("MesSvrID")};
}

QString TableExists()
{
    return QStringLiteral("select count(*) as AA from sqlite_master where type ='table' and name = ?");
}

} // namespace StoreSql

QString ChatTableName(const QString &userHash)
{
    return QStringLiteral("Chat_") + userHash;
}

QSet<QString> StoreTableNames(SqlConnection &db)
{
    QSet<QString> tables;
    SqlStatement names(db, QStringLiteral("select name from sqlite_master where type='table'"));
    while (names.step())
        tables.insert(names.columnText(0));
    return tables;
}

bool tableExists(SqlQuery &scratch, const QString &tablename)
{
    // Such a name never belongs to a table of the app; refusing it keeps the
    // answer the same whether or not the look-up quotes it.
    if (tablename.contains(u'\''))
        return false;
    scratch.setSql(StoreSql::TableExists());
    scratch.setParams({tablename});
    // A failed open counts as no table, so callers never see AppError from here.
    try {
        scratch.open();
    } catch (const AppError &) {
        return false;
    }
    // The statement yields one count row, and any nonzero count means the table is present.
    return scratch.toInt64(0, scratch.fieldIndex(QStringLiteral("AA"))) != 0;
}

QString queryText(SqlQuery &scratch, const QString &str)
{
    scratch.setSql(str);
    try {
        scratch.open();
    } catch (const AppError &) {
        return QString();
    }
    return scratch.text(0, scratch.fieldIndex(QStringLiteral("AA")));
}
