/*
 * Tests the account-folder helpers: Md5Lower, which turns a name into a lowercase hex MD5 digest;
 * ListAccountFolders, which lists the entries of an export root that count as accounts and sorts
 * them; and the functions that join account, store, avatar, picture and temporary-copy paths. The
 * folder tests build a temporary export root with ExportFolderFixture, add entries to it, and
 * compare what the listing returns. The path tests are pure string checks and touch no disk.
 */
#include "core/documentsfolder.h"
#include "support/exportfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

class TestDocumentsFolder : public QObject
{
    Q_OBJECT
private slots:
    void userHash_data();
    void userHash();
    void listsOnlyAccountFolders();
    void listsHiddenLinkedAndNonHexNames();
    void listsInNameOrder();
    void missingOrEmptyFolderGivesNothing();
    void accountPaths();
};

// Builds the reference digest directly from the given bytes, so each expected row states exactly
// which byte string Md5Lower must hash.
static QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void TestDocumentsFolder::userHash_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("ascii") << QString("wxid_abc123") << md5Of("wxid_abc123");
    QTest::newRow("group") << QString("123456@chatroom") << md5Of("123456@chatroom");
    // Each UTF-16 unit above 0x7F hashes as one '?'. The CJK letter gives one '?', a character
    // outside the BMP gives two because it is a surrogate pair, and é gives one even though
    // Latin-1 could hold it.
    QTest::newRow("letter + CJK is letter + ?") << QString("a中") << md5Of("a?");
    QTest::newRow("outside the BMP is two ?") << (QString("x") + QString::fromUcs4(U"\U0001F600") + "y") << md5Of("x??y");
    QTest::newRow("latin-1 above 0x7F") << QString("caf\u00e9") << md5Of("caf?");
}

void TestDocumentsFolder::userHash()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString h = Md5Lower(name);
    QCOMPARE(h, expected);
    // Apart from matching the reference, the digest must be 32 characters long and all lowercase
    // for every input here.
    QCOMPARE(h.size(), 32);
    QVERIFY(h == h.toLower());
}

void TestDocumentsFolder::listsOnlyAccountFolders()
{
    ExportFolderFixture fx;
    fx.addAccount("0123456789abcdef0123456789abcdef");
    // Whatever addDecoys adds must be left out of the listing, so only the one account folder
    // comes back.
    fx.addDecoys();
    QCOMPARE(ListAccountFolders(fx.root()), QStringList{"0123456789abcdef0123456789abcdef"});
}

void TestDocumentsFolder::listsHiddenLinkedAndNonHexNames()
{
    ExportFolderFixture fx;
    const QString hidden = ".123456789abcdef0123456789abcdef";
    const QString odd = "ghijklmnopqrstuvwxyz-_!@#$%^&*()";
    QCOMPARE(odd.size(), 32);
    // A dot-prefixed name, a 32-character name with no hex digits, and a symbolic link to a folder
    // are all listed. So the listing does not require hex digits, does not skip hidden names, and
    // does not ignore links.
    fx.addAccount(hidden);
    fx.addAccount(odd);
    QDir().mkpath(fx.root() + "/elsewhere");
    const QString linked = "11111111111111111111111111111111";
    QVERIFY(QFile::link(fx.root() + "/elsewhere", fx.root() + "/" + linked));
    QStringList listed = ListAccountFolders(fx.root());
    // Both lists are sorted because this test checks which entries are listed, not their order.
    listed.sort();
    QStringList expected{hidden, odd, linked};
    expected.sort();
    QCOMPARE(listed, expected);
}

void TestDocumentsFolder::listsInNameOrder()
{
    ExportFolderFixture fx;
    // Made in an order no sorting gives, with names that differ in case.
    const QStringList made{"f0000000000000000000000000000000", "0fffffffffffffffffffffffffffffff",
                           "b1111111111111111111111111111111", "A2222222222222222222222222222222",
                           "a1111111111111111111111111111111", "91111111111111111111111111111111"};
    // Every name is 32 characters long, so only their order and the case of their letters differ.
    for (const QString &name : made)
        fx.addAccount(name);
    // Letters compare regardless of case, digits before letters.
    QCOMPARE(ListAccountFolders(fx.root()),
             QStringList({"0fffffffffffffffffffffffffffffff", "91111111111111111111111111111111",
                          "a1111111111111111111111111111111", "A2222222222222222222222222222222",
                          "b1111111111111111111111111111111", "f0000000000000000000000000000000"}));
}

void TestDocumentsFolder::missingOrEmptyFolderGivesNothing()
{
    ExportFolderFixture fx;
    // A root that is empty, missing or an empty folder gives an empty list rather than an error.
    QVERIFY(ListAccountFolders(QString()).isEmpty());
    QVERIFY(ListAccountFolders(fx.root() + "/does-not-exist").isEmpty());
    QVERIFY(ListAccountFolders(fx.root()).isEmpty());
}

void TestDocumentsFolder::accountPaths()
{
    const QString code = "0123456789abcdef0123456789abcdef";
    // The account path ends in a separator, so the other helpers can append relative parts to it
    // directly.
    QCOMPARE(MakeAccountDir("/data/Documents", code), "/data/Documents/" + code + "/");
    // A root folder keeps its separator, giving a doubled one the file system reads as one.
    QCOMPARE(MakeAccountDir("/", code), "//" + code + "/");
    const QString acc = MakeAccountDir("/e", code);
    // The store, avatar and picture paths all hang off the account folder, and pictures sit in a
    // per-name subfolder under Img.
    QCOMPARE(StorePath(acc), "/e/" + code + "/DB/MM.sqlite");
    QCOMPARE(AvatarPath(acc, "abc"), "/e/" + code + "/Usr/abc.pic_usr");
    QCOMPARE(PicturePath(acc, "abc", "42"), "/e/" + code + "/Img/abc/42.pic");
    // Copies go into the temporary folder, which ends in '/'. Each copy is named by its key with a
    // .jpg suffix.
    QVERIFY(TempDir().endsWith('/'));
    QCOMPARE(AvatarCopyPath("abc"), TempDir() + "abc.jpg");
    QCOMPARE(PictureCopyPath("42"), TempDir() + "42.jpg");
}

QTEST_GUILESS_MAIN(TestDocumentsFolder)
#include "tst_documentsfolder.moc"
