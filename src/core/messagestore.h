#pragma once

// What the viewer knows of the iOS app's message store: the statements it runs,
// the message type and direction codes, and the two small look-ups on the
// scratch query.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class SqlConnection;
class SqlQuery;

// Message type codes (column "type" of a conversation table).
namespace MessageType {
enum : int {
    Text = 1,
    Picture = 3,
    Voice = 34,
    Mail = 35,
    System = 40,
    Emoji = 47,
    VideoCall = 50,
    Notice = 10000,
};
}

// Direction codes (column "Des").
namespace Direction {
enum : int {
    Sent = 0,       // by the account holder
    Received = 1,   // from the other party
};
}

// What the viewer knows of a message type: the label of the type column and
// what the content column shows in place of the stored text. The labels and
// placeholders are the interface's Chinese source texts (context
// "MessageLabels"); the statements spell them so, and the grids and exports
// show them translated (ShownMessageLabels).
struct MessageTypeEntry
{
    int code;
    const char *label;
    // Null: the content column shows the stored text.
    const char *placeholder;
    // The placeholder goes before the stored text instead of replacing it.
    bool placeholderLeadsText;
};
// Every type with a label, in the order the conversation query lists them.
// The query's label and content columns are generated from it, and every
// look-up of a label or a placeholder reads it.
const QList<MessageTypeEntry> &MessageTypeTable();

struct DirectionEntry
{
    int code;
    const char *label;
};
// The direction codes with their labels, in the conversation query's order.
const QList<DirectionEntry> &DirectionTable();

// The label a message type shows ("文字", "图片", ...); a null text for codes
// without one.
QString MessageTypeLabel(int type);
// What the content column shows for a message: a placeholder for pictures,
// voice, emoji and video calls, "@" + the text for notices, the text otherwise.
QString MessageContent(int type, const QString &message);
// "我" for sent, "对方" for received, a null text otherwise.
QString DirectionLabel(int des);

// The type and direction labels as the interface shows them, in its language.
// Translated once when made: a grid's load, an export or a listing makes one
// and reads it per row.
class ShownMessageLabels
{
public:
    ShownMessageLabels();
    // A null text for a code without a label.
    QString type(qint64 code) const;
    QString direction(qint64 code) const;
    // MessageContent as the interface shows it: the placeholders in its
    // language, the stored text as it is.
    QString content(qint64 type, const QString &message) const;
    // The same for a code given as a cell's text (a stored integer read as
    // text); a null text when it is none.
    QString typeOfText(const QString &code) const;
    QString directionOfText(const QString &code) const;

private:
    QList<std::pair<qint64, QString>> m_types;
    QList<std::pair<qint64, QString>> m_directions;
    // Per type: the placeholder, and whether the stored text follows it.
    QList<std::pair<qint64, std::pair<QString, bool>>> m_placeholders;
};

// The contact list's time column (ltime0) as the interface shows it: the
// text the statement gives for a contact without a known newest message
// time, in the interface's language; a time as it is.
QString ShownContactTime(const QString &ltime0);

namespace StoreSql {
// The CREATE text of the contact table, as column AA.
QString FriendCreateText();
// Adds the cached last-message time to the contact table.
QString AddLastChatColumn();
// The contact list, newest conversation first.
QString ContactList();
// The fields of the message grid whose equal neighbours merge: those of the
// conversation's key pass after its key (ConversationColumns::Keys).
QStringList ConversationKeyFields();
// Table existence, with the table name bound as the one parameter.
QString TableExists();
}

// A text as an SQL string literal, quotes doubled.
QString SqlLiteral(const char *text);

// The name of a contact's conversation table.
QString ChatTableName(const QString &userHash);

// The names of every table of the store, read at once: for passes over many
// contacts, where one tableExists per contact would scan the schema each time.
// Names compare exactly, as tableExists compares them. Raises AppError.
QSet<QString> StoreTableNames(SqlConnection &db);

// True when the store has a table of exactly this name. Runs on the scratch
// query; any failure, and any name holding an apostrophe, gives false.
bool tableExists(SqlQuery &scratch, const QString &tablename);
// Runs a statement whose result column is AA and returns AA of the first row as
// text; the empty text when it fails, yields no row or AA is NULL.
QString queryText(SqlQuery &scratch, const QString &str);
