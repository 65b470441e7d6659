#include "core/messagestore.h"

#include "core/sqlite.h"

QString MessageTypeLabel(int type)
{
    switch (type) {
    case MessageType::Emoji: return QStringLiteral("Emoji");
    case MessageType::System: return QStringLiteral("系统");
    case MessageType::Picture: return QStringLiteral("图片");
    case MessageType::Text: return QStringLiteral("文字");
    case MessageType::Mail: return QStringLiteral("邮件");
    case MessageType::Voice: return QStringLiteral("语音");
    case MessageType::VideoCall: return QStringLiteral("视频");
    case MessageType::Notice: return QStringLiteral("提示");
    default: return QString();
    }
}

QString MessageContent(int type, const QString &message)
{
    switch (type) {
    case MessageType::Picture: return QStringLiteral("@双击打开图片");
    case MessageType::Voice: return QStringLiteral("@语音文件");
    case MessageType::Emoji: return QStringLiteral("@Emoji");
    case MessageType::VideoCall: return QStringLiteral("@视频通话");
    case MessageType::Notice: return QStringLiteral("@") + message;
    default: return message;
    }
}

QString DirectionLabel(int des)
{
    switch (des) {
    case Direction::Sent: return QStringLiteral("我");
    case Direction::Received: return QStringLiteral("对方");
    default: return QString();
    }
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
    return QStringLiteral(
        "select ifnull((case length(trim(ConRemark)) when 0 then NickName else ConRemark end),NickName) as NickName0,"
        "ifnull(datetime(Last0ChatT,'unixepoch','localtime'),'文件没有记录！') as ltime0,"
        "* from Friend left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName order by Last0ChatT desc");
}

namespace {

// The labels here are those of MessageTypeLabel, MessageContent and
// DirectionLabel, computed by the engine so that every row arrives readable.
QString typeLabelColumn()
{
    return QStringLiteral("(case type when 47 then 'Emoji' when 40 then '系统' when 3 then '图片' when 1 then '文字' "
                          "when 35 then '邮件' when 34 then '语音' when 50 then '视频' when 10000 then '提示' end) as type0");
}

QString directionLabelColumn()
{
    return QStringLiteral("(case Des when 0 then '我' when 1 then '对方' end) as des0");
}

} // namespace

QString ConversationPrefix()
{
    return QStringLiteral("select (case type when 3 then '@双击打开图片' when 34 then '@语音文件' when 47 then '@Emoji' "
                          "when 50 then '@视频通话' when 10000 then '@'||message else message end) as mes0,")
           + typeLabelColumn() + u',' + directionLabelColumn()
           + QStringLiteral(",datetime(CreateTime,'unixepoch','localtime') as time0,* from Chat_");
}

QString ConversationKeyPrefix()
{
    return QStringLiteral("select MesLocalID,CreateTime,") + typeLabelColumn() + u',' + directionLabelColumn()
           + QStringLiteral(",MesSvrID from Chat_");
}

QStringList ConversationKeyFields()
{
    return {QStringLiteral("type0"), QStringLiteral("des0"), QStringLiteral("MesSvrID")};
}

QString TableExists()
{
    return QStringLiteral("select count(*) as AA from sqlite_master where type ='table' and name = ?");
}

QString MessageCountPrefix()
{
    return QStringLiteral("select count(*) as AA from Chat_");
}

QString NewestTime(const QString &table)
{
    return QStringLiteral("select max(CreateTime) from ") + table;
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
    try {
        scratch.open();
    } catch (const AppError &) {
        return false;
    }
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
