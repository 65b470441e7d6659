/*
 * Writes a sample export folder through the fixture and hashes folder trees to compare copies.
 * WriteSampleExport fills one account's store with two contacts and three messages, then adds a
 * shard store, an avatar, a picture, two edge-case files, a second account with one contact and
 * the fixture's decoys. It returns the names it used. HashTree maps each relative path to a
 * SHA-256 hex digest, or to a marker for folders.
 */
#include "support/sampleexport.h"

#include "support/exportfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

SampleExport WriteSampleExport(ExportFolderFixture &fx)
{
    SampleExport s;
    s.account = QStringLiteral("0123456789abcdef0123456789abcdef");
    s.otherAccount = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90");
    s.contacts = {QStringLiteral("wxid_alice"), QStringLiteral("12345@chatroom")};
    const QString dir = fx.addAccount(s.account);
    {
        FixtureStore store(ExportFolderFixture::storePath(dir));
        store.addContact(s.contacts[0], QStringLiteral("爱丽丝"), QStringLiteral("同学"));
        store.addContact(s.contacts[1], QStringLiteral("家人群"));
        // Timestamps 60 seconds apart give the messages a fixed order.
        store.addMessage(s.contacts[0], 1357380000, QStringLiteral("你好"), 1, 1);
        store.addMessage(s.contacts[0], 1357380060, QStringLiteral("<img/>"), 3, 0);
        store.addMessage(s.contacts[1], 1357380120, QStringLiteral("wxid_bob:\n晚饭吃什么"), 1, 1);
    }
    {
        // The path is appended straight to dir, so dir ends in a separator.
        FixtureStore shard(dir + QStringLiteral("DB/message_1.sqlite"));
        shard.exec(QStringLiteral("CREATE TABLE Chat_shard (MesLocalID integer primary key, Message text)"));
        shard.exec(QStringLiteral("INSERT INTO Chat_shard VALUES (1, 'in a shard')"));
    }
    ExportFolderFixture::addAvatar(dir, s.contacts[0]);
    ExportFolderFixture::addPicture(dir, s.contacts[0], 2);
    WriteBytes(dir + QStringLiteral("Documents-empty.bin"), QByteArray());
    // The literal is exactly 16 bytes long ("sixteen" 7, space 1, "bytes" 5, "!!!" 3), and
    // QByteArray stops at its terminating NUL.
    WriteBytes(dir + QStringLiteral("one-block.bin"), QByteArray("sixteen bytes!!!"));
    const QString other = fx.addAccount(s.otherAccount);
    {
        FixtureStore store(ExportFolderFixture::storePath(other));
        store.addContact(QStringLiteral("wxid_carol"), QStringLiteral("Carol"));
        store.addMessage(QStringLiteral("wxid_carol"), 1357380000, QStringLiteral("hi"), 1, 0);
    }
    fx.addDecoys();
    return s;
}

QMap<QString, QByteArray> HashTree(const QString &root)
{
    QMap<QString, QByteArray> hashes;
    const QDir base(root);
    // Hidden and system entries are included and the dot entries are left out, so every real file
    // and folder is compared.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir()) {
            // A folder gets a trailing slash and a fixed marker, so an empty folder still counts
            // and its key differs from that of a file with the same name.
            hashes.insert(base.relativeFilePath(path) + u'/', QByteArray("folder"));
            continue;
        }
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha256);
        // A file that cannot be opened is hashed as no bytes rather than skipped, so it still
        // appears in the map.
        if (f.open(QIODevice::ReadOnly))
            h.addData(&f);
        hashes.insert(base.relativeFilePath(path), h.result().toHex());
    }
    return hashes;
}
