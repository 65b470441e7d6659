#pragma once

// What a person reads for a stored message: group senders by name instead of
// their raw ids, and one line for the app's XML messages (links, files,
// videos, locations, cards, transfers, ...) instead of the XML itself.
// Whatever cannot be read is shown as stored: nothing is ever lost or guessed.

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class SqlConnection;
class SqlStatement;
struct ReadableTexts;

// Message types whose stored text is XML: contact card, video, location,
// app messages (links, files, transfers, ...), and the system's XML notices.
namespace AppXmlType {
enum : int { Card = 42, Video = 43, Location = 48, AppMessage = 49, SystemXml = 10002 };
}

// Display name of a user name (remark, else nickname); an empty text when
// the contact table does not know it.
using SenderNameLookup = std::function<QString(const QString &userName)>;

// Whether a conversation with this user name is a group chat.
bool IsGroupChat(const QString &userName);

// The types whose stored text is the app's XML.
bool IsAppXmlType(int type);

// Only http and https addresses may become links: the address in a normal
// encoded form, or an empty text for every other scheme and for texts that
// are no address.
QString SafeLink(const QString &address);

// A stored message made readable.
struct ReadableMessage
{
    // The group member who sent a received group message (its raw user name)
    // and the name shown for it; both empty otherwise.
    QString senderId;
    QString senderName;
    // The content without the sender: a placeholder, the readable line of an
    // app message, or the stored text.
    QString body;
    // Further readable lines for the text window (file size, full address, ...).
    QString details;
    // The message's http/https address, if it has one.
    QString link;
    // Length of a video or voice message in seconds; -1 when not known.
    int seconds = -1;
    // The XML was understood and body is its readable line.
    bool fromXml = false;
    // body is the grid's placeholder (picture, voice, ...), shown without the sender.
    bool placeholder = false;

    // Between the sender's name and the body, in the interface's language;
    // a null text stands for "：".
    QString saidBy;

    // The content column's line: "name：" before the body of a group member's message.
    QString line() const;
};

// Turns stored messages of one conversation into what a person reads. The
// words it adds (placeholders, tags such as "[文件]", the labels of the
// details) are in the interface's language of the reader's making.
class MessageContentReader
{
public:
    // groupChat: the conversation is a group's; names: the sender-name
    // look-up (may be empty: raw ids are shown).
    MessageContentReader(bool groupChat, SenderNameLookup names);

    bool groupChat() const { return m_group; }

    // type: the type code (0 for NULL); message: the stored text. Placeholders
    // come out as the conversation query gives them, translated.
    ReadableMessage read(int type, int des, const QString &message) const;
    // The content column's line.
    QString line(int type, int des, const QString &message) const { return read(type, des, message).line(); }
    // Whether read() gives the stored text back as the body, untouched and
    // without a sender: no placeholder, no app XML, no group member's prefix.
    bool keepsStoredText(int type, int des) const;
    // What the text window shows for an app message: its readable form and,
    // below it, the stored text. Other messages: a null text (the window
    // shows what it always showed).
    QString textWindowText(int type, int des, const QString &message) const;

private:
    QString senderName(const QString &id) const;

    bool m_group;
    SenderNameLookup m_names;
    mutable QHash<QString, QString> m_cache;
    std::shared_ptr<const ReadableTexts> m_texts;
};

// Display names of the store's contacts, asked one user name at a time from
// the contact tables as the connection sees them (unqualified Friend and
// Friend_Ext, so a layout that provides them as views works too). Answers are
// kept, so each name is asked once.
class ContactNames
{
public:
    explicit ContactNames(SqlConnection &db);
    ~ContactNames();
    ContactNames(const ContactNames &) = delete;
    ContactNames &operator=(const ContactNames &) = delete;

    // Remark, else nickname; empty when unknown or the tables cannot be read.
    QString displayName(const QString &userName);
    SenderNameLookup lookup()
    {
        return [this](const QString &userName) { return displayName(userName); };
    }

private:
    SqlConnection &m_db;
    std::unique_ptr<SqlStatement> m_statement;
    bool m_failed = false;
    QHash<QString, QString> m_names;
};

// A length in seconds as the grid shows it: "0:37", "1:02:05".
QString DurationText(int seconds);
// A file size as "2.3 MB", "512 B".
QString FileSizeText(qint64 bytes);
