/*
 * Builds and inspects test fixtures: SQLite message stores with the app's Friend, Friend_Ext and
 * Chat_ tables, and export folders in a temporary folder holding account folders, JPEG avatars and
 * pictures and decoy entries. A FixtureStore keeps one open sqlite3 connection; its inserts go
 * through runBound, which binds each QVariant through bindVariant, and any SQL failure ends the
 * test run through qFatal. StoreValue, StoreRows and DumpStore each open a read-only connection of
 * their own and close it before returning. DamageStorePage takes the root page number and page
 * size from StoreValue, then overwrites raw file bytes.
 */
#include "support/exportfixture.h"

#include "core/documentsfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <sqlite3.h>

namespace {

// Parameter indexes are 1-based. An invalid or null QVariant binds NULL, which is how addContact's
// default QVariant() arguments become NULL. Bool binds as 0 or 1 and QByteArray as a blob. Any
// other type is bound as UTF-8 text through toString. SQLITE_TRANSIENT makes SQLite copy the
// bytes, because b is destroyed when its branch ends.
void bindVariant(sqlite3_stmt *st, int i, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, i);
    } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt
               || v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Bool) {
        sqlite3_bind_int64(st, i, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, i, v.toDouble());
    } else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
}

void runBound(sqlite3 *db, const QString &sql, const QVariantList &args)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("fixture SQL failed to prepare: %s: %s", qPrintable(sql), sqlite3_errmsg(db));
    for (int i = 0; i < args.size(); ++i)
        bindVariant(st, i + 1, args[i]);
    // One step is enough for INSERT and CREATE. SQLITE_ROW is accepted as well, so a statement
    // that yields rows runs only up to its first row.
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        qFatal("fixture SQL failed: %s: %s", qPrintable(sql), sqlite3_errmsg(db));
}

} // namespace

FixtureStore::FixtureStore(const QString &dbPath, bool withContactTables) : m_path(dbPath)
{
    // sqlite3_open creates the file but not its folders, so they are made first.
    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    if (sqlite3_open(dbPath.toUtf8().constData(), &m_db) != SQLITE_OK)
        qFatal("cannot create fixture store %s", qPrintable(dbPath));
    // Fixtures need no durability against power loss; skipping the syncs keeps
    // stores of many single inserts quick to build.
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    if (!withContactTables)
        return;
    // Because the key is "on conflict replace", adding a contact twice under one UsrName keeps a
    // single row holding the second call's values, and the insert does not fail.
    exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS Friend (TableVer integer default 1, UsrName text not null primary key on conflict replace, "
        "NickName text, Uin integer default 0, Email text, Mobile text, Sex integer default 0, FullPY text, "
        "ShortPY blob, Img text, Type integer default 0, LastChatTime integer default 0, Draft text)"));
    exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS Friend_Ext (UsrName text not null primary key on conflict replace, ConType integer default 0, "
        "ConRemark text, ConRemark_PYShort text, ConRemark_PYFull text, ConQQMBlog text, ConSMBlog text, "
        "ConChatRoomMem text, ConIntRes1 integer default 0, ConIntRes2 integer default 0, ConIntRes3 integer default 0, "
        "ConStrRes1 text, ConStrRes2 text, ConStrRes3 text)"));
}

FixtureStore::~FixtureStore()
{
    close();
}

// m_db is reset to null, so calling close before the destructor makes the destructor's call do
// nothing.
void FixtureStore::close()
{
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

QString FixtureStore::chatTable(const QString &userName)
{
    // The name is built with the same Md5Lower key that addAvatar and addPicture use, so a
    // contact's table, avatar file and picture folder all share one hash.
    return QStringLiteral("Chat_") + Md5Lower(userName);
}

void FixtureStore::exec(const QString &sql)
{
    char *err = nullptr;
    // SQLite allocates err, and it must be released with sqlite3_free. A failure that leaves err
    // null is reported as "?".
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString text = QString::fromUtf8(err ? err : "?");
        sqlite3_free(err);
        qFatal("fixture SQL failed: %s: %s", qPrintable(sql), qPrintable(text));
    }
}

void FixtureStore::addContact(const QString &userName, const QVariant &nickName, const QVariant &remark,
                              const QVariant &sex, const QVariant &conStrRes2, bool withExtRow)
{
    // Only UsrName, NickName and Sex are written; the other Friend columns take their defaults.
    runBound(m_db, QStringLiteral("INSERT INTO Friend (UsrName, NickName, Sex) VALUES (?, ?, ?)"),
             {userName, nickName, sex});
    if (withExtRow)
        runBound(m_db, QStringLiteral("INSERT INTO Friend_Ext (UsrName, ConRemark, ConStrRes2) VALUES (?, ?, ?)"),
                 {userName, remark, conStrRes2});
}

void FixtureStore::addChatTable(const QString &userName)
{
    // IF NOT EXISTS lets addMessage call this before every insert without error.
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TableVer integer default 1, MesLocalID integer primary key autoincrement, "
                        "MesSvrID bigint default 0, CreateTime integer default 0, Message text, Status integer default 0, "
                        "ImgStatus integer default 0, Type integer, Des integer)")
             .arg(chatTable(userName)));
}

qint64 FixtureStore::addMessage(const QString &userName, const QVariant &createTime, const QVariant &message, int type,
                                int des, qint64 mesSvrId)
{
    addChatTable(userName);
    // Status 2 and ImgStatus 1 are fixed for every message.
    runBound(m_db,
             QStringLiteral("INSERT INTO %1 (MesSvrID, CreateTime, Message, Status, ImgStatus, Type, Des) "
                            "VALUES (?, ?, ?, 2, 1, ?, ?)")
                 .arg(chatTable(userName)),
             {mesSvrId, createTime, message, type, des});
    // MesLocalID is an integer primary key and so the rowid. The first message in a new table
    // returns 1, which addPicture turns into "1.pic".
    return sqlite3_last_insert_rowid(m_db);
}

ExportFolderFixture::ExportFolderFixture()
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary export folder");
}

QString ExportFolderFixture::addAccount(const QString &code)
{
    // The trailing "/" lets storePath, addAvatar and addPicture append their parts directly.
    const QString dir = root() + u'/' + code + u'/';
    QDir().mkpath(dir);
    return dir;
}

QString ExportFolderFixture::addAvatar(const QString &accountDir, const QString &userName, const QColor &color, int w,
                                       int h)
{
    const QString path = accountDir + QStringLiteral("Usr/") + Md5Lower(userName) + QStringLiteral(".pic_usr");
    if (!WriteJpeg(path, color, w, h))
        qFatal("cannot write avatar %s", qPrintable(path));
    return path;
}

QString ExportFolderFixture::addPicture(const QString &accountDir, const QString &userName, qint64 mesLocalId,
                                        const QColor &color, int w, int h)
{
    const QString path = accountDir + QStringLiteral("Img/") + Md5Lower(userName) + u'/'
                         + QString::number(mesLocalId) + QStringLiteral(".pic");
    if (!WriteJpeg(path, color, w, h))
        qFatal("cannot write picture %s", qPrintable(path));
    return path;
}

void ExportFolderFixture::addDecoys()
{
    QDir().mkpath(root() + QStringLiteral("/00000000000000000000000000000000"));
    QDir().mkpath(root() + QStringLiteral("/0123456789abcdef0123456789abcde"));   // 31 characters
    QDir().mkpath(root() + QStringLiteral("/0123456789abcdef0123456789abcdef0")); // 33 characters
    // A regular file whose name has the 32-character form, so that a listing must check the entry
    // type as well as the name.
    WriteBytes(root() + QStringLiteral("/fedcba9876543210fedcba9876543210"), "not a folder");
}

bool WriteJpeg(const QString &path, const QColor &color, int w, int h)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The whole image is filled with one colour. The result is QImage::save's, so a path that
    // cannot be written returns false.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img.save(path, "JPEG");
}

QMap<QString, QString> FolderSnapshot(const QString &folder)
{
    QMap<QString, QString> state;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha256);
        // A file that cannot be opened still gets an entry, with the hash of no bytes.
        if (f.open(QIODevice::ReadOnly))
            h.addData(&f);
        // Each value is "<sha256 hex> <mtime in ms>", so a rewrite with identical bytes still
        // changes the snapshot through its time.
        state.insert(path, QString::fromLatin1(h.result().toHex()) + u' '
                               + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
    }
    return state;
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // WriteOnly truncates an existing file. The result is true only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

namespace {

sqlite3 *openForReading(const QString &dbPath)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of being created empty, and the
    // read-back cannot change the store.
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open %s for reading", qPrintable(dbPath));
    return db;
}

QString cellText(sqlite3_stmt *st, int c)
{
    // NULL becomes "<null>", and a blob of bytes 01 AB becomes "x'01ab'". Integers, reals and text
    // use SQLite's own text form, so 5 becomes "5".
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL:
        return QStringLiteral("<null>");
    case SQLITE_BLOB:
        return QStringLiteral("x'") + QString::fromLatin1(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)),
                                                                     sqlite3_column_bytes(st, c)).toHex()) + u'\'';
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    }
}

QList<QStringList> rowsOf(sqlite3 *db, const QString &sql, QStringList *names = nullptr)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("cannot read back: %s: %s", qPrintable(sql), sqlite3_errmsg(db));
    if (names)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            names->append(QString::fromUtf8(sqlite3_column_name(st, c)));
    QList<QStringList> rows;
    // The loop stops at the first result other than a row, so an error during stepping yields the
    // rows read so far.
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row << cellText(st, c);
        rows << row;
    }
    sqlite3_finalize(st);
    return rows;
}

} // namespace

QVariant StoreValue(const QString &dbPath, const QString &sql)
{
    sqlite3 *db = openForReading(dbPath);
    sqlite3_stmt *st = nullptr;
    QVariant result;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("cannot read back: %s: %s", qPrintable(sql), sqlite3_errmsg(db));
    // With no row the result stays an invalid QVariant. A NULL value gives a valid but null
    // QString-typed QVariant, so tests can tell "no row" from "NULL".
    if (sqlite3_step(st) == SQLITE_ROW) {
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL:
            result = QVariant(QMetaType::fromType<QString>());
            break;
        case SQLITE_INTEGER:
            result = qint64(sqlite3_column_int64(st, 0));
            break;
        // Reals, text and blobs come back as strings through cellText.
        default:
            result = cellText(st, 0);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

QStringList StoreRows(const QString &dbPath, const QString &sql)
{
    sqlite3 *db = openForReading(dbPath);
    QStringList out;
    for (const QStringList &row : rowsOf(db, sql))
        out << row.join(u'|');
    sqlite3_close(db);
    return out;
}

QString DumpStore(const QString &dbPath, const QString &skipColumn)
{
    sqlite3 *db = openForReading(dbPath);
    QString out;
    // Ordering by type, then name, puts indexes before tables in a fixed order.
    const auto tables = rowsOf(db, QStringLiteral("select name, sql from sqlite_master order by type, name"));
    for (const QStringList &t : tables) {
        // When skipColumn is set, the CREATE text is left out too and only the object's name is
        // printed.
        out += t[0] + QStringLiteral(": ") + (skipColumn.isEmpty() ? t[1] : QString()) + u'\n';
        // Indexes, views and automatic indexes, whose sql is NULL, are listed by name only; only
        // tables have their rows read.
        if (t[1] == QStringLiteral("<null>") || !t[1].startsWith(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive))
            continue;
        QStringList names;
        const auto rows = rowsOf(db, QStringLiteral("select * from \"%1\" order by rowid").arg(t[0]), &names);
        for (const QStringList &row : rows) {
            QStringList kept;
            for (int c = 0; c < row.size(); ++c)
                if (names[c].compare(skipColumn, Qt::CaseInsensitive) != 0)
                    kept << names[c] + u'=' + row[c];
            out += kept.join(u'|') + u'\n';
        }
    }
    sqlite3_close(db);
    return out;
}

bool DamageStorePage(const QString &dbPath, const QString &objectName)
{
    // An unknown name gives no row, and its invalid QVariant converts to 0.
    const qint64 page = StoreValue(dbPath, QStringLiteral("select rootpage from sqlite_master where name = '%1'")
                                               .arg(objectName))
                            .toLongLong();
    const qint64 pageSize = StoreValue(dbPath, QStringLiteral("PRAGMA page_size")).toLongLong();
    QFile f(dbPath);
    // Pages are numbered from 1, and page N starts at (N - 1) * pageSize: root page 3 with
    // 4096-byte pages starts at offset 8192. Page 1 holds the file header and sqlite_master, and 0
    // means no page, so both are refused.
    if (page < 2 || pageSize <= 0 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * pageSize))
        return false;
    // 0xFF is no page type the engine knows.
    return f.write(QByteArray(int(pageSize), '\xff')) == pageSize;
}
