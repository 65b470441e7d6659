#pragma once

#include "core/accountfiles.h"

#include <QString>

// One message of a web export, as the page shows it.
struct WebMessage
{
    enum Media { NoMedia, Picture, Video, Voice };

    QString time;
    QString sender;    // "我", the contact, or the group member
    QString content;   // the grid's text without the sender
    bool own = false;  // sent by the account holder
    Media media = NoMedia;
    qint64 localId = -1;   // names the message's media files
    int seconds = -1;      // length of a video or voice message, when known
    QString link;          // an http/https address the content links to
};

// The messages of a web export, asked for one at a time as the page is written.
class WebMessageSource
{
public:
    virtual ~WebMessageSource() = default;
    virtual int count() const = 0;
    virtual WebMessage message(int row) const = 0;
    // The message's time alone, for the heading's first and last dates.
    virtual QString time(int row) const = 0;
    // The earliest and latest of those times, when the source knows them
    // without going through every message; false leaves the writer to ask
    // time() of each.
    virtual bool timeSpan(QString *first, QString *last) const
    {
        Q_UNUSED(first);
        Q_UNUSED(last);
        return false;
    }
};

struct WebPageInfo
{
    QString displayName;
    QString userName;
    // The account-relative folders of the contact's media are named by this.
    QString userHash;
    // A page to link back to ("index.html"), or empty.
    QString indexPage;
};

// Media folders of a conversation, relative to the account folder.
QString PicturePath(const QString &userHash, qint64 localId);
QString PictureThumbnailPath(const QString &userHash, qint64 localId);
QString VideoPath(const QString &userHash, qint64 localId);
QString VoicePath(const QString &userHash, qint64 localId);

// The folder beside a page that holds its media: "<name>_files".
QString WebMediaFolderName(const QString &pageFileName);

// Writes the conversation as a web page that works offline, with no script:
// a heading (display name, user name, message count, first and last date),
// then each message's time, sender and content. Pictures, videos and voice
// files are taken through resolve and copied, each once and named by message
// id, into "<name>_files" beside the page; pictures show as thumbnails linked
// to the full picture, videos and voice as links with their length, and a
// message whose file is missing or is no picture shows the grid's text. Only
// http/https addresses become links. The folder is completed first and the
// page renamed into place last; files are copied and the page is written as
// they go, so memory stays flat however many messages and pictures there are.
bool WriteWebExport(const QString &fileName, const WebMessageSource &source, const WebPageInfo &info,
                    const AccountFileResolver &resolve, QString *errorText);
