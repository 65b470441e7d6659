#pragma once

#include <QColor>
#include <QMap>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

struct sqlite3;

// A message store with the iOS app's schema, written straight through the
// sqlite3 C API so that tests never depend on the code they test.
class FixtureStore
{
public:
    // Creates the file (and its folders) with the Friend and Friend_Ext tables,
    // or without them for a file that holds conversations only.
    explicit FixtureStore(const QString &dbPath, bool withContactTables = true);
    ~FixtureStore();
    FixtureStore(const FixtureStore &) = delete;
    FixtureStore &operator=(const FixtureStore &) = delete;

    // A contact: Friend row, and a Friend_Ext row unless withExtRow is false.
    // A null QVariant writes NULL.
    void addContact(const QString &userName, const QVariant &nickName, const QVariant &remark = QVariant(),
                    const QVariant &sex = 0, const QVariant &conStrRes2 = QVariant(), bool withExtRow = true);
    // The contact's conversation table "Chat_<hash>" (empty).
    void addChatTable(const QString &userName);
    // Appends a message (creating the table when missing); returns its MesLocalID.
    qint64 addMessage(const QString &userName, const QVariant &createTime, const QVariant &message, int type,
                      int des, qint64 mesSvrId = 0);
    // Runs any SQL; fails the calling test through qFatal when it does not run.
    void exec(const QString &sql);
    // Closes the connection (the file stays).
    void close();

    const QString &path() const { return m_path; }
    static QString chatTable(const QString &userName);

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};

// An export folder in a temporary folder of its own.
class ExportFolderFixture
{
public:
    ExportFolderFixture();

    QString root() const { return m_dir.path(); }
    // A 32-character account folder; returns its path ending in "/".
    QString addAccount(const QString &code = QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The account's store at <account>/DB/MM.sqlite.
    static QString storePath(const QString &accountDir) { return accountDir + QStringLiteral("DB/MM.sqlite"); }
    // Writes the contact's avatar ("Usr/<hash>.pic_usr") as a real JPEG.
    static QString addAvatar(const QString &accountDir, const QString &userName, const QColor &color = Qt::red,
                             int w = 32, int h = 32);
    // Writes a message picture ("Img/<hash>/<id>.pic") as a real JPEG.
    static QString addPicture(const QString &accountDir, const QString &userName, qint64 mesLocalId,
                              const QColor &color = Qt::blue, int w = 40, int h = 30);
    // The decoys a listing must skip: 32 zeros, a short name, a 32-char file.
    void addDecoys();

private:
    QTemporaryDir m_dir;
};

// Reading a store back, through a connection of its own.
// The first value of the first row of a statement (invalid QVariant: no row).
QVariant StoreValue(const QString &dbPath, const QString &sql);
// Every row of a statement, each row's values joined by "|" (NULL as "<null>").
QStringList StoreRows(const QString &dbPath, const QString &sql);
// Every table's CREATE text and rows, in a fixed order, leaving out the columns
// named skipColumn: for showing that nothing else in a store changed.
QString DumpStore(const QString &dbPath, const QString &skipColumn = QString());

// Overwrites the root page of a table or index with bytes that are no page, as
// damage on disk would: reading that object fails as malformed, the rest of the
// store stays readable. False when it could not be done.
bool DamageStorePage(const QString &dbPath, const QString &objectName);

// Every file under a folder (hidden ones and those in subfolders too) with the
// hash of its bytes and its time of change: equal snapshots mean nothing in
// the folder was written, added or removed.
QMap<QString, QString> FolderSnapshot(const QString &folder);

// Writes a JPEG of one colour; returns false when it could not be written.
bool WriteJpeg(const QString &path, const QColor &color, int w, int h);
// Writes bytes to a file, creating its folder.
bool WriteBytes(const QString &path, const QByteArray &bytes);
