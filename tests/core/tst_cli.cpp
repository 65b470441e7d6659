// talvoro-export, run as a program on fixture export folders.
#include "core/appversion.h"
#include "core/contactlist.h"
#include "core/export/exportfilename.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/sqlite.h"
#include "support/exportfixture.h"
#include "support/hostilestores.h"
#include "support/exportreader.h"
#include "support/splitfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <clocale>
#include <unistd.h>
#include <wchar.h>

namespace {

// 2013-01-05 10:00:00 UTC; the tests run with TZ=UTC.
constexpr qint64 T0 = 1357380000;

// The column header of every exported conversation in the tests' default Chinese;
// headersFollowTheLanguage pairs it with the English {"Type", "", "Content", "Sent"}, so the blank
// second column is the direction column in both languages.
const QStringList kMessageHeader = {"类型", "", "内容", "发送时间"};

// The header lines of tab-separated output.
const QString kListHeader = "account\tstore";
// Four tab-separated fields per --contacts record; contactsTexts splits every record into exactly
// four, and the first three are compared with the window's list.
const QString kContactsHeader = "display_name\tuser_name\tlast_time\tmessages";
const QString kSearchHeader = "display_name\ttime\tdirection\tcontent";
// The split-layout listing adds a fifth field, the message files a contact's conversation was read
// from, joined with commas as splitLayoutContacts builds them.
const QString kSplitContactsHeader = kContactsHeader + "\tfiles";

// Path of the program under test, built from TALVORO_BINARY_DIR; when that variable is unset the
// path becomes "/src/talvoro-export", and initTestCase stops the run there.
QString Binary()
{
    return qEnvironmentVariable("TALVORO_BINARY_DIR") + QStringLiteral("/src/talvoro-export");
}

// Outcome of one run of the program, with both streams decoded as UTF-8.
struct CliRun
{
    // Stays -1 when the program timed out or did not exit normally, so any comparison with an
    // expected exit code fails.
    int code = -1;
    QString out;
    QString err;
    // SkipEmptyParts drops the empty piece after the final newline; it also drops blank lines
    // between records, so those are never counted.
    QStringList outLines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
    // The lines of tab-separated output after its header line, which must be
    // the one given: otherwise a line that no comparison accepts.
    QStringList records(const QString &header) const
    {
        const QStringList lines = outLines();
        // On empty output lines.value(0) is an empty string, so the sentinel line is still built
        // and names what came instead of the header.
        if (lines.isEmpty() || lines.first() != header)
            return {"<header missing or wrong: " + lines.value(0) + ">"};
        // Everything after the header, in the order printed; tests that care about order compare
        // this list directly.
        return lines.mid(1);
    }
    // Progress and error lines of standard error, split like standard output, so counts of lines
    // are counts of non-empty lines.
    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

// Runs the program; asNobody drops root's privileges first; env adds
// variables ("NAME=value") to the test's environment.
CliRun RunCli(const QStringList &args, bool asNobody = false, const QStringList &env = {})
{
    QProcess p;
    // Without extra variables the child inherits the test's own environment, including TZ=UTC and
    // TALVORO_LANGUAGE=zh.
    if (!env.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString &pair : env)
            e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        p.setProcessEnvironment(e);
    }
    // setpriv switches to nobody and nogroup and clears supplementary groups before running the
    // program, so file permissions bind even when the tests run as root.
    if (asNobody)
        p.start(QStringLiteral("setpriv"),
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", Binary()} + args);
    else
        p.start(Binary(), args);
    CliRun run;
    // Four minutes (240000 ms); on a timeout or a crash the run keeps code -1 and empty output
    // rather than reading a half-finished process.
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    // Both streams are read only after the process has finished.
    run.code = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// For RunCli: the error lines a test compares are the English ones.
const QStringList kEnglish = {QStringLiteral("TALVORO_LANGUAGE=en")};

// SHA-256 of the file's bytes in hex; an unreadable or missing file gives an empty array, which
// errors() treats as nothing to compare.
QByteArray FileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Formats T0 plus an offset in UTC, as the program prints times under TZ=UTC: Time(5000) is
// 2013-01-05 11:23:20 and Time(50) is 2013-01-05 10:00:50.
QString Time(qint64 offset)
{
    return QDateTime::fromSecsSinceEpoch(T0 + offset, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
}

// The contacts every test reads: a remark, a blank remark, a NULL remark
// without a Friend_Ext row, three contacts whose last messages share one time,
// an empty conversation table, no table at all, and a group whose name holds
// characters that file names cannot.
void FillStore(FixtureStore &fx)
{
    // The remark 明哥 is what every listing shows for this contact, not the nickname 小明.
    fx.addContact("wxid_remark", QString("小明"), QString("明哥"), 1);
    // The fourth argument is the message type and the fifth the direction: by exportOneContact
    // type 1 is text, 3 a picture, 34 voice and 10000 a notice, and direction 1 is them, 0 me, 2
    // neither.
    fx.addMessage("wxid_remark", T0 + 0, QString("早上好"), 1, 1, 11);
    fx.addMessage("wxid_remark", T0 + 100, QString("<msg><img/></msg>"), 3, 0, 12);
    fx.addMessage("wxid_remark", T0 + 200, QString("<voicemsg/>"), 34, 1, 13);
    // Added before the +300 message, so table order (m4 before m5) differs from time order; the
    // filters and reverse cases rely on that difference.
    fx.addMessage("wxid_remark", T0 + 400, QString("it's 100% done"), 1, 0, 14);
    fx.addMessage("wxid_remark", T0 + 300, QString("好的\n明天见"), 1, 1, 15);
    // The newest message of the fixture: its +5000 makes 明哥 the first contact listed, and it
    // counts toward the six messages although it is a notice.
    fx.addMessage("wxid_remark", T0 + 5000, QString("对方撤回了一条消息"), 10000, 2, 16);

    // A remark of blanks only is ignored, so the nickname 阿花 is shown.
    fx.addContact("wxid_blank", QString("阿花"), QString("   "), 2);
    fx.addMessage("wxid_blank", T0 + 1000, QString("don't worry"), 1, 1);
    // Its last time, +2000, is the time shared with 老王 and 同时.
    fx.addMessage("wxid_blank", T0 + 2000, QString("1000元"), 1, 0);

    // A conversation table with no rows: listed with the no-records text and 0 messages, and no
    // file is exported for it.
    fx.addContact("wxid_empty", QString("空表"));
    fx.addChatTable("wxid_empty");

    // A NULL remark and no Friend_Ext row (the trailing false): the contact is still listed, under
    // its nickname.
    fx.addContact("wxid_null", QString("老王"), QVariant(), 0, QVariant(), false);
    // Inserted newest first, so the last time (+2000) must come from a maximum over the table, not
    // from its last row.
    fx.addMessage("wxid_null", T0 + 2000, QString("100%纯"), 1, 1);
    // A picture with an apostrophe: searches for "'" do not return it, since search matches text
    // messages only.
    fx.addMessage("wxid_null", T0 + 1500, QString("it's a pic"), 3, 1);

    // No conversation table at all; listed like wxid_empty with the no-records text and 0.
    fx.addContact("wxid_none", QString("无表"));

    // The name holds '/', ':', '*', '?', '<' and '>', which file names refuse; exportAll expects
    // them each turned into '_'.
    fx.addContact("123@chatroom", QString("A/B:C*?<群>"));
    // A group message carries the member's id and a newline before its text; exports show
    // "wxid_x：" with a full-width colon, search text drops the id, and JSON keeps the raw content.
    fx.addMessage("123@chatroom", T0 + 50, QString("wxid_x:\nit's fine\tok"), 1, 1);

    // An empty remark, like the blank one, falls back to the nickname.
    fx.addContact("wxid_tie", QString("同时"), QString(""));
    // The third contact whose last time is +2000, making a three-way tie that
    // contactsOrderIsTheWindows breaks both ways.
    fx.addMessage("wxid_tie", T0 + 2000, QString("嗯"), 1, 0);
}

// Message counts of the contacts above.
const QMap<QString, int> kCounts = {{"wxid_remark", 6}, {"wxid_blank", 2}, {"wxid_empty", 0}, {"wxid_null", 2},
                                    {"wxid_none", 0},   {"123@chatroom", 1}, {"wxid_tie", 1}};

struct Fixture
{
    // Builds the export folder, one account and its store filled by FillStore; with cachedColumn
    // the store is then read once by the window's path, leaving it as a store the window has
    // already read.
    explicit Fixture(bool cachedColumn = false)
    {
        folder.addDecoys();
        account = folder.addAccount();
        store = ExportFolderFixture::storePath(account);
        FixtureStore fx(store);
        FillStore(fx);
        // The fixture's connection is closed before WindowContactList opens the file, so it sees
        // every row just written.
        fx.close();
        if (cachedColumn)
            WindowContactList(store);
    }

    // What the window's contact list shows after reading the store, built by
    // the window's own path (which adds and fills the cached column): one line
    // per contact, display name, user name and time.
    static QStringList WindowContactList(const QString &storePath)
    {
        // Opening failure returns the error text as the only line, so a comparison with the
        // program's list fails and shows why.
        SqlConnection db;
        if (!db.open(storePath))
            return {db.errorText()};
        SqlQuery scratch(&db), names(&db), list(&db);
        // The window's own preparation of contact times, which also adds and fills the cached
        // column in the store it opens.
        PrepareContactTimes(db, scratch, names, false, {});
        list.setSql(StoreSql::ContactList());
        list.open();
        QStringList lines;
        // Each row becomes display name, user name and time joined by tabs, the same three fields
        // as the start of a --contacts record.
        for (int r = 0; r < list.recordCount(); ++r)
            lines << QStringList{list.text(r, list.fieldIndex("NickName0")), list.text(r, list.fieldIndex("UsrName")),
                                 list.text(r, list.fieldIndex("ltime0"))}
                         .join(u'\t');
        return lines;
    }

    QString root() const { return folder.root(); }

    // Owns the temporary export tree; the account and store paths below lie inside it.
    ExportFolderFixture folder;
    QString account;
    // Path of the account's MM.sqlite, which several tests hash before and after runs.
    QString store;
};

// The file name the program gives a contact: the sanitized display name, '_', the lowercase MD5 of
// the user name, then the extension; an empty display name leaves the hash alone.
QString FileOf(const QString &display, const QString &user, const QString &ext)
{
    return ContactExportBaseName(display, Md5Lower(user)) + u'.' + ext;
}

// The exported rows without the header, whichever the format.
QList<QStringList> ReadRows(const QString &kind, const QString &path, QStringList *header = nullptr)
{
    // The file is read back by a separate reader; any error or listed problem yields one
    // "<unreadable>" row, so row comparisons fail with the reader's report in the log.
    const QJsonObject got = ReadExportBack(kind, path);
    if (got.contains("error") || !got.value("problems").toArray().isEmpty()) {
        qWarning() << "read back" << path << got;
        return {{"<unreadable>"}};
    }
    // An HTML export holds one table whose header comes apart from its rows.
    if (kind == "html") {
        if (header)
            for (const QJsonValue &h : got.value("header").toArray())
                *header << h.toString();
        return JsonRows(got.value("rows"));
    }
    // A workbook repeats the header on every sheet: the first sheet's header is kept once and
    // mid(1) drops each sheet's header, so a conversation split over sheets comes back as one list
    // of rows.
    QList<QStringList> rows;
    for (const QJsonValue &sheet : got.value("sheets").toArray()) {
        QList<QStringList> sheetRows = JsonRows(sheet.toObject().value("rows"));
        // A caller's header is filled only once, from the first sheet that has rows.
        if (!sheetRows.isEmpty() && header && header->isEmpty())
            *header = sheetRows.first();
        rows += sheetRows.mid(1);
    }
    return rows;
}

// value() yields an empty string for a row shorter than the column, so short rows show up as
// blanks instead of crashing.
QStringList Column(const QList<QStringList> &rows, int column)
{
    QStringList out;
    for (const QStringList &row : rows)
        out << row.value(column);
    return out;
}

// Turns tab-separated records into fields; a record with an embedded tab would split into more
// fields.
QList<QStringList> SplitLines(const QStringList &lines)
{
    QList<QStringList> rows;
    for (const QString &line : lines)
        rows << line.split(u'\t');
    return rows;
}

bool RunningAsRoot()
{
    // The effective user id decides whether permission bits bind, which readOnlyStore and others
    // need to know.
    return geteuid() == 0;
}

} // namespace

// Lets HostileStoreCase travel through a QTest data column.
Q_DECLARE_METATYPE(HostileStoreCase)

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void help();
    void listsAccountsAsTheWindow();
    void defaultAccountHasAStore();
    void contactsTexts();
    void contactsOrderIsTheWindows_data();
    void contactsOrderIsTheWindows();
    void staleCachedTimesAreShownAsStored();
    void exportOneContact_data();
    void exportOneContact();
    void exportAll_data();
    void exportAll();
    void headersFollowTheLanguage_data();
    void headersFollowTheLanguage();
    void errorLinesFollowTheLanguage_data();
    void errorLinesFollowTheLanguage();
    void webExportAll();
    void filters_data();
    void filters();
    void searchAcrossContacts_data();
    void searchAcrossContacts();
    void unreadableConversationIsSkipped();
    void damagedConversationsAreSkipped_data();
    void damagedConversationsAreSkipped();
    void hostileStores_data();
    void hostileStores();
    void workbookOverManySheets();
    void storeStaysByteIdentical_data();
    void storeStaysByteIdentical();
    void readOnlyStore();
    void errors_data();
    void errors();
    void fileNames_data();
    void fileNames();
    void fullStandardOutput_data();
    void fullStandardOutput();
    void splitLayoutContacts();
    void splitLayoutExportsAndSearch();
    void splitLayoutBadMessageFile_data();
    void splitLayoutBadMessageFile();
    void version();
    void shortOptionsAreTheLongOnes();
    void quietShowsNoProgress();
    void headerLine_data();
    void headerLine();
    void jsonLines();
    void listMarksStores();
    void listOfAFolderWithoutAccounts_data();
    void listOfAFolderWithoutAccounts();
    void outputFolderReasons();
    void orphanConversationsAreExported();
    void fullDiskStopsCleanly();
    void progressFitsTheTerminal();
    void privateTempFolder();
};

void TestCli::initTestCase()
{
    // Every other test runs the program, so a missing executable stops the run here with its path
    // instead of failing each test with code -1.
    QVERIFY2(QFileInfo(Binary()).isExecutable(), qPrintable("no executable at " + Binary()));
}

void TestCli::help()
{
    // Help goes to standard output with exit code 0.
    const CliRun run = RunCli({"--help"});
    QCOMPARE(run.code, 0);
    for (const char *option : {"--list", "--contacts", "--contact", "--all", "--format", "--out", "--keyword",
                               "--direction", "--type", "--reverse", "--search", "--account", "--since", "--until", "--help"})
        QVERIFY2(run.out.contains(QLatin1String(option)), option);
    // The exit codes 2, 3 and 4, padded by two spaces as the help's table of codes prints them;
    // errors() shows 2 for bad arguments, 3 for unreadable folders or stores, 4 for failed writes.
    for (const char *code : {"  2  ", "  3  ", "  4  "})
        QVERIFY2(run.out.contains(QLatin1String(code)), code);
}

void TestCli::listsAccountsAsTheWindow()
{
    // Decoys are added beside three account folders whose names are 32 characters long, one hidden
    // and one full of punctuation.
    ExportFolderFixture folder;
    folder.addDecoys();
    folder.addAccount("0123456789abcdef0123456789abcdef");
    folder.addAccount(".hidden-account-name-32-chars-ok");
    folder.addAccount("ghijklmnopqrstuvwxyz!@#$%^&()_+=");
    const CliRun run = RunCli({folder.root(), "--list"});
    QCOMPARE(run.code, 0);
    // Each account with the mark of a store, which none of these has.
    QList<QStringList> records;
    // Each record is account, then yes or no for having a store.
    for (const QString &line : run.records(kListHeader))
        records << line.split(u'\t');
    // The accounts come in the order ListAccountFolders gives, and with none of the decoys among
    // them.
    QCOMPARE(Column(records, 0), ListAccountFolders(folder.root()));
    QCOMPARE(Column(records, 1), QStringList(3, "no"));
    // Sorting checks that all three were found, whatever the listing order.
    QStringList sorted = Column(records, 0);
    sorted.sort();
    QCOMPARE(sorted, QStringList({".hidden-account-name-32-chars-ok", "0123456789abcdef0123456789abcdef",
                                  "ghijklmnopqrstuvwxyz!@#$%^&()_+="}));
}

void TestCli::defaultAccountHasAStore()
{
    // Several accounts, of which only one has a store: it is read whatever the
    // listing order is.
    ExportFolderFixture folder;
    // These accounts get a DB folder but no store file, so a DB folder alone does not make the
    // account the default.
    for (const char *code : {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "cccccccccccccccccccccccccccccccc"})
        QDir().mkpath(folder.addAccount(code) + "DB");
    // The one account with a store sorts between the two without, so neither the first nor the
    // last account can be the one simply taken.
    const QString withStore = folder.addAccount("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    {
        FixtureStore fx(ExportFolderFixture::storePath(withStore));
        fx.addContact("wxid_only", QString("唯一"));
    }
    const CliRun run = RunCli({folder.root(), "--contacts"});
    QCOMPARE(run.code, 0);
    // Its only contact has no conversation table: the no-records text and a count of 0.
    QCOMPARE(run.records(kContactsHeader), QStringList({"唯一\twxid_only\t文件没有记录！\t0"}));
}

void TestCli::contactsTexts()
{
    Fixture fx;
    const CliRun run = RunCli({fx.root(), "--contacts"});
    QCOMPARE(run.code, 0);
    QMap<QString, QStringList> byUser;
    // Records are keyed by user name, so the field checks below do not depend on the order of the
    // three tied contacts.
    for (const QString &line : run.records(kContactsHeader)) {
        const QStringList f = line.split(u'\t');
        QCOMPARE(f.size(), 4);
        byUser.insert(f[1], f);
    }
    // Seven distinct user names: every contact of FillStore appears once, with or without a
    // conversation.
    QCOMPARE(byUser.size(), 7);
    // Six messages including the notice, and the notice's +5000 as the last time.
    QCOMPARE(byUser["wxid_remark"], QStringList({"明哥", "wxid_remark", Time(5000), "6"}));
    QCOMPARE(byUser["wxid_blank"], QStringList({"阿花", "wxid_blank", Time(2000), "2"}));
    QCOMPARE(byUser["wxid_null"], QStringList({"老王", "wxid_null", Time(2000), "2"}));
    QCOMPARE(byUser["wxid_tie"], QStringList({"同时", "wxid_tie", Time(2000), "1"}));
    QCOMPARE(byUser["wxid_empty"], QStringList({"空表", "wxid_empty", "文件没有记录！", "0"}));
    QCOMPARE(byUser["wxid_none"], QStringList({"无表", "wxid_none", "文件没有记录！", "0"}));
    QCOMPARE(byUser["123@chatroom"], QStringList({"A/B:C*?<群>", "123@chatroom", Time(50), "1"}));
    // Newest first, contacts without a time last.
    const QStringList lines = run.records(kContactsHeader);
    // Order by last time, newest first: 明哥 (+5000), then the three tied at +2000 in any order,
    // then the group (+50) at index 4, then the two without any time.
    QVERIFY(lines.first().startsWith("明哥\t"));
    QVERIFY(lines.at(4).startsWith("A/B:C*?<群>\t"));
    QVERIFY(lines.at(5).endsWith("文件没有记录！\t0") && lines.at(6).endsWith("文件没有记录！\t0"));
}

void TestCli::contactsOrderIsTheWindows_data()
{
    // The CLI must match the window both when it computes times itself and when the store already
    // holds the window's cached times.
    QTest::addColumn<bool>("cachedColumn");
    QTest::newRow("store never read: times computed in memory") << false;
    QTest::newRow("store read before: cached times") << true;
}

void TestCli::contactsOrderIsTheWindows()
{
    QFETCH(bool, cachedColumn);
    // Ties broken the other way round in the table too: contacts added in the
    // reverse order of the fixture's.
    for (bool reversedRows : {false, true}) {
        // A new fixture on each pass, so the reordering of the second pass starts from the
        // fixture's own order.
        Fixture fx(cachedColumn);
        if (reversedRows) {
            // Copies Friend in reverse rowid order and puts it back, giving the contacts new
            // rowids in reverse order; a tie broken by rowid then flips, and the CLI must flip
            // with the window.
            FixtureStore more(fx.store);
            more.exec("CREATE TABLE F2 AS SELECT * FROM Friend ORDER BY rowid DESC");
            more.exec("DELETE FROM Friend");
            more.exec("INSERT INTO Friend SELECT * FROM F2");
            more.exec("DROP TABLE F2");
        }
        // Listing contacts must not write the store, even when the cached column is missing and
        // times are computed in memory.
        const QByteArray before = FileHash(fx.store);
        const CliRun run = RunCli({fx.root(), "--contacts"});
        QCOMPARE(run.code, 0);
        QStringList withoutCounts;
        for (const QString &line : run.records(kContactsHeader))
            withoutCounts << line.section(u'\t', 0, 2);
        QCOMPARE(FileHash(fx.store), before);

        // The window on a copy of the same store.
        QTemporaryDir dir;
        // The window's path writes its cached column, so it runs on a copy and leaves the
        // fixture's store as the CLI saw it.
        const QString copy = dir.filePath("MM.sqlite");
        QVERIFY(QFile::copy(fx.store, copy));
        QCOMPARE(withoutCounts, Fixture::WindowContactList(copy));
    }
}

void TestCli::staleCachedTimesAreShownAsStored()
{
    // A store read before shows the times of its last computation, as the
    // window does until its refresh button is pressed.
    Fixture fx(true);
    {
        FixtureStore more(fx.store);
        // Only the cached time changes; the group's single message stays at +50.
        more.exec(QString("UPDATE Friend SET Last0ChatT = %1 WHERE UsrName = '123@chatroom'").arg(T0 + 9000));
    }
    const CliRun run = RunCli({fx.root(), "--contacts"});
    QCOMPARE(run.code, 0);
    // The CLI shows the cached 2013-01-05 12:30:00 and therefore lists the group first, proving it
    // did not recompute the time from the messages.
    QCOMPARE(run.records(kContactsHeader).first(), QString("A/B:C*?<群>\t123@chatroom\t%1\t1").arg(Time(9000)));
}

void TestCli::exportOneContact_data()
{
    // Each of the three file formats goes through the same expectations.
    QTest::addColumn<QString>("format");
    QTest::newRow("xls") << "xls";
    QTest::newRow("html") << "html";
    QTest::newRow("xlsx") << "xlsx";
}

void TestCli::exportOneContact()
{
    QFETCH(QString, format);
    Fixture fx;
    QTemporaryDir out;
    // Exporting one contact writes its file only, with no index.html.
    const CliRun run = RunCli({fx.root(), "--contact", "wxid_remark", "--format", format, "--out", out.path()});
    QCOMPARE(run.code, 0);
    const QString file = FileOf("明哥", "wxid_remark", format);
    QCOMPARE(file, "明哥_" + Md5Lower("wxid_remark") + "." + format);
    // Exactly one file in the output folder: no index, no temporary file left.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({file}));
    // Standard output carries the path of each written file, one per line.
    QCOMPARE(run.outLines(), QStringList({QDir(out.path()).filePath(file)}));
    // Progress names the contact by its shown name and counts all six messages.
    QCOMPARE(run.errLines(), QStringList({"[1/1] 明哥 … 6 messages"}));

    QStringList header;
    const QList<QStringList> rows = ReadRows(format, QDir(out.path()).filePath(file), &header);
    QCOMPARE(header, kMessageHeader);
    // Rows in table order, so the +400 row precedes the +300 one; type 3 and 34 become
    // placeholders, the notice gets an '@' prefix and a blank direction, and the newline inside 好的
    // survives.
    const QList<QStringList> expected = {
        {"文字", "对方", "早上好", Time(0)},
        {"图片", "我", "@双击打开图片", Time(100)},
        {"语音", "对方", "@语音文件", Time(200)},
        {"文字", "我", "it's 100% done", Time(400)},
        {"文字", "对方", "好的\n明天见", Time(300)},
        {"提示", "", "@对方撤回了一条消息", Time(5000)},
    };
    QCOMPARE(rows, expected);
}

void TestCli::exportAll_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xls") << "xls";
    QTest::newRow("html") << "html";
    QTest::newRow("xlsx") << "xlsx";
}

void TestCli::exportAll()
{
    QFETCH(QString, format);
    Fixture fx;
    QTemporaryDir outDir;
    // The output folder and its parent do not exist before the run.
    const QString out = outDir.filePath("new/folder");   // created by the run
    const CliRun run = RunCli({fx.root(), "--all", "--format", format, "--out", out});
    QCOMPARE(run.code, 0);

    // One file per contact that has messages, plus the index.
    QStringList expectedFiles = {"index.html"};
    // The five contacts with at least one message; wxid_empty and wxid_none get none.
    for (const auto &[display, user] : QList<QPair<QString, QString>>{{"明哥", "wxid_remark"},
                                                                      {"阿花", "wxid_blank"},
                                                                      {"老王", "wxid_null"},
                                                                      {"A/B:C*?<群>", "123@chatroom"},
                                                                      {"同时", "wxid_tie"}})
        expectedFiles << FileOf(display, user, format);
    QStringList written = QDir(out).entryList(QDir::Files);
    written.sort();
    expectedFiles.sort();
    QCOMPARE(written, expectedFiles);
    // Each of the group's six refused characters became '_', giving "A_B_C___群__" before the hash.
    QVERIFY(written.contains("A_B_C___群__" + Md5Lower("123@chatroom") + "." + format));

    // Every step reported on its own line (not a terminal here).
    const QStringList progress = run.errLines();
    // Seven progress lines, one per contact, including the two without a conversation.
    QCOMPARE(progress.size(), 7);
    // One digit before "/7", and "messages?" accepts the singular for contacts with one message.
    const QRegularExpression step("^\\[\\d/7\\] .+ … (no conversation|\\d+ messages?)$");
    for (const QString &line : progress)
        QVERIFY2(step.match(line).hasMatch(), qPrintable(line));
    // 无表 is at step 6 or 7 because the two contacts without a time may come in either order.
    QVERIFY(progress.contains("[7/7] 无表 … no conversation") || progress.contains("[6/7] 无表 … no conversation"));

    // The index lists every contact in the contact list's order.
    const CliRun contacts = RunCli({fx.root(), "--contacts"});
    QStringList header;
    const QList<QStringList> index = ReadRows("html", out + "/index.html", &header);
    QCOMPARE(header, QStringList({"好友名", "用户名", "最后聊天", "消息数", "文件"}));
    QCOMPARE(index.size(), 7);
    for (int i = 0; i < index.size(); ++i) {
        const QStringList c = contacts.records(kContactsHeader).at(i).split(u'\t');
        // The first four index columns repeat the --contacts record field for field.
        QCOMPARE(index[i].mid(0, 4), c);
        const QString user = c[1];
        // The fifth column names the file, or is empty for a contact with no messages.
        QCOMPARE(index[i][4], kCounts[user] > 0 ? FileOf(c[0], user, format) : QString());
    }
    // Links are relative and lead to the files.
    QFile page(out + "/index.html");
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    QStringList linked;
    // Each href is percent-decoded before comparing, so an encoded name still counts as the file
    // it leads to.
    for (const QRegularExpressionMatch &m : QRegularExpression("href=\"([^\"]+)\"").globalMatch(text))
        linked << QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    linked.sort();
    expectedFiles.removeOne("index.html");
    // The links are exactly the exported files: bare names, relative to the index, none for
    // contacts without a file.
    QCOMPARE(linked, expectedFiles);
    // The group's name appears in the page only with '<' and '>' escaped.
    QVERIFY(!text.contains("<群>"));   // names are escaped

    // The group's file holds its one message, read back independently.
    const QList<QStringList> group = ReadRows(format, out + "/" + FileOf("A/B:C*?<群>", "123@chatroom", format));
    // The member is not in the contact table: named by the raw id.
    QCOMPARE(group, QList<QStringList>({{"文字", "对方", "wxid_x：it's fine\tok", Time(50)}}));
}

// Each case gives extra arguments, extra environment, and the texts a run must then produce in
// file headers, index header, labels and placeholders.
void TestCli::headersFollowTheLanguage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("indexHeader");
    QTest::addColumn<QStringList>("labels");   // type and direction of the first message
    QTest::addColumn<QString>("picture");      // the content of the second, a picture
    const QStringList zh = kMessageHeader;
    const QStringList en = {"Type", "", "Content", "Sent"};
    const QStringList zhIndex = {"好友名", "用户名", "最后聊天", "消息数", "文件"};
    const QStringList enIndex = {"Contact", "User name", "Last chat", "Messages", "File"};
    const QStringList zhLabels = {"文字", "对方"};
    const QStringList enLabels = {"Text", "Them"};
    const QString zhPicture = QStringLiteral("@双击打开图片");
    const QString enPicture = QStringLiteral("@Picture (double-click to open)");
    // The tests' environment asks for Chinese with TALVORO_LANGUAGE=zh.
    QTest::newRow("tests' environment") << QStringList{} << QStringList{} << zh << zhIndex << zhLabels << zhPicture;
    QTest::newRow("TALVORO_LANGUAGE=en") << QStringList{} << QStringList{"TALVORO_LANGUAGE=en"} << en << enIndex << enLabels << enPicture;
    // TALVORO_LANGUAGE set empty lets the system's LANGUAGE decide.
    QTest::newRow("Chinese system") << QStringList{} << QStringList{"TALVORO_LANGUAGE=", "LANGUAGE=zh_CN"} << zh
                                    << zhIndex << zhLabels << zhPicture;
    QTest::newRow("English system") << QStringList{} << QStringList{"TALVORO_LANGUAGE=", "LANGUAGE=en_US"} << en
                                    << enIndex << enLabels << enPicture;
    QTest::newRow("--lang en") << QStringList{"--lang", "en"} << QStringList{} << en << enIndex << enLabels << enPicture;
    // The --lang option wins over the environment variable.
    QTest::newRow("--lang zh over TALVORO_LANGUAGE=en") << QStringList{"--lang", "zh"}
                                                        << QStringList{"TALVORO_LANGUAGE=en"} << zh << zhIndex << zhLabels << zhPicture;
}

void TestCli::headersFollowTheLanguage()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, env);
    QFETCH(QStringList, header);
    QFETCH(QStringList, indexHeader);
    QFETCH(QStringList, labels);
    QFETCH(QString, picture);
    Fixture fx;
    QTemporaryDir out;
    // -q keeps standard error free of progress; the case's arguments come last.
    const CliRun run = RunCli(QStringList{fx.root(), "--all", "--format", "xls", "--out", out.path(), "-q"} + args,
                              false, env);
    QCOMPARE(run.code, 0);
    QStringList got;
    const QList<QStringList> rows =
        ReadRows("xls", QDir(out.path()).filePath(FileOf("明哥", "wxid_remark", "xls")), &got);
    QCOMPARE(got, header);
    QCOMPARE(rows.size(), 6);
    // The first message is text from them: the first two cells are the type and direction labels.
    QCOMPARE(rows.first().mid(0, 2), labels);
    // The second message is the picture; its content cell is the translated placeholder.
    QCOMPARE(rows.at(1).value(2), picture);
    got.clear();
    // Only the header of the index is compared; its rows are left aside.
    ReadRows("html", QDir(out.path()).filePath("index.html"), &got);
    QCOMPARE(got, indexHeader);
}

void TestCli::errorLinesFollowTheLanguage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("unknownContact");   // said by the program itself
    QTest::addColumn<QString>("blockedFile");      // said by the export writer
    // The program's own reply to an unknown contact, in each language.
    const QString zhContact = QStringLiteral("没有用户名为“wxid_nobody”的好友（见 --contacts）。");
    const QString enContact = QStringLiteral("There is no contact with the user name \"wxid_nobody\" (see --contacts).");
    // Only the start of the writer's reason; the path follows it.
    const QString zhFile = QStringLiteral("无法创建文件“");
    const QString enFile = QStringLiteral("Cannot create file \"");
    QTest::newRow("tests' environment") << QStringList{} << QStringList{} << zhContact << zhFile;
    QTest::newRow("--lang en") << QStringList{"--lang", "en"} << QStringList{} << enContact << enFile;
    QTest::newRow("TALVORO_LANGUAGE=en") << QStringList{} << QStringList{"TALVORO_LANGUAGE=en"} << enContact << enFile;
    QTest::newRow("--lang zh over TALVORO_LANGUAGE=en") << QStringList{"--lang", "zh"}
                                                        << QStringList{"TALVORO_LANGUAGE=en"} << zhContact << zhFile;
}

void TestCli::errorLinesFollowTheLanguage()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, env);
    QFETCH(QString, unknownContact);
    QFETCH(QString, blockedFile);
    Fixture fx;
    QTemporaryDir out;
    const CliRun unknown = RunCli(QStringList{fx.root(), "--contact", "wxid_nobody", "--format", "html", "--out",
                                              out.path()} + args,
                                  false, env);
    // An unknown contact is an argument error: code 2 and a single prefixed line.
    QCOMPARE(unknown.code, 2);
    QCOMPARE(unknown.errLines(), QStringList{"talvoro-export: " + unknownContact});

    // The file's name is taken by a folder: nothing is written, and the
    // writer's reason comes in the same language.
    const QString file = FileOf("明哥", "wxid_remark", "html");
    // A folder with the export file's name, so the writer cannot create the file.
    QVERIFY(QDir().mkpath(QDir(out.path()).filePath(file)));
    const CliRun blocked = RunCli(QStringList{fx.root(), "--contact", "wxid_remark", "--format", "html", "--out",
                                              out.path(), "-q"} + args,
                                  false, env);
    // A failed write is code 4.
    QCOMPARE(blocked.code, 4);
    // The reason is the writer's text followed directly by the full path of the blocked file.
    QVERIFY2(blocked.err.startsWith("talvoro-export: " + blockedFile + QDir(out.path()).filePath(file)),
             qPrintable(blocked.err));
    // Nothing was written: the blocking folder is not counted as a file.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
}

void TestCli::webExportAll()
{
    Fixture fx;
    // Gives the remark contact a picture file that the web export can copy; it appears in the
    // media folder as 2.jpg.
    ExportFolderFixture::addPicture(fx.account, "wxid_remark", 2);
    QTemporaryDir outDir;
    const QString out = outDir.path();
    const CliRun run = RunCli({fx.root(), "--all", "--format", "web", "--out", out});
    QCOMPARE(run.code, 0);

    // Pages for the contacts with messages, a media folder where there was a
    // file to copy, and the index linking every page.
    const QString remark = FileOf("明哥", "wxid_remark", "html");
    QStringList pages;
    for (const auto &[display, user] : QList<QPair<QString, QString>>{{"明哥", "wxid_remark"},
                                                                      {"阿花", "wxid_blank"},
                                                                      {"老王", "wxid_null"},
                                                                      {"A/B:C*?<群>", "123@chatroom"},
                                                                      {"同时", "wxid_tie"}})
        pages << FileOf(display, user, "html");
    // Only 明哥 has a media folder: its page name without ".html" (chopped(5)) plus "_files".
    QStringList expected = pages + QStringList{"index.html", remark.chopped(5) + "_files"};
    expected.sort();
    // Hidden entries are listed too, so a stray hidden file also fails the comparison.
    QStringList written = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    written.sort();
    QCOMPARE(written, expected);
    QCOMPARE(QDir(out + "/" + remark.chopped(5) + "_files").entryList(QDir::Files), QStringList({"2.jpg"}));

    const QList<QStringList> index = ReadRows("html", out + "/index.html");
    QStringList linked;
    // Index rows with an empty fifth column are contacts without a page.
    for (const QStringList &row : index)
        if (!row.value(4).isEmpty())
            linked << row.value(4);
    linked.sort();
    pages.sort();
    QCOMPARE(linked, pages);

    for (const QString &page : pages) {
        const QJsonObject got = ReadExportBack("web", out + "/" + page);
        QVERIFY2(got.value("problems").toArray().isEmpty(), qPrintable(page));
        // Every page links back to index.html.
        QVERIFY2(got.value("links").toArray().contains(QJsonValue("index.html")), qPrintable(page));
    }
    const QJsonObject got = ReadExportBack("web", out + "/" + remark);
    const QJsonArray rows = got.value("rows").toArray();
    QCOMPARE(rows.size(), 6);
    QStringList senders, contents;
    for (const QJsonValue &row : rows) {
        const QJsonArray cells = row.toObject().value("cells").toArray();
        senders << cells[1].toString();
        contents << cells[2].toString();
    }
    // The web pages name senders: the contact's name for them, 我 for me, nothing for the notice.
    QCOMPARE(senders, QStringList({"明哥", "我", "明哥", "我", "明哥", ""}));
    // The picture's text cell is empty; its image is counted separately below.
    QCOMPARE(contents, QStringList({"早上好", "", "@语音文件", "it's 100% done", "好的\n明天见", "@对方撤回了一条消息"}));
    QCOMPARE(rows[1].toObject().value("images").toArray().size(), 1);
}

void TestCli::filters_data()
{
    QTest::addColumn<QStringList>("args");
    // The contents expected in the exported file, in file order.
    QTest::addColumn<QStringList>("contents");
    // The conversation in table order: m1 早上好 (them, +0), m2 picture (me,
    // +100), m3 voice (them, +200), m4 it's 100% done (me, +400), m5 好的 (them,
    // +300), m6 notice (+5000).
    const QString m1 = "早上好", m2 = "@双击打开图片", m3 = "@语音文件", m4 = "it's 100% done",
                  m5 = "好的\n明天见", m6 = "@对方撤回了一条消息";
    // Without filters the file follows table order, with m4 (+400) before m5 (+300).
    QTest::newRow("no filter: table order") << QStringList() << QStringList{m1, m2, m3, m4, m5, m6};
    QTest::newRow("direction all alone is no filter") << QStringList{"--direction", "all"}
                                                      << QStringList{m1, m2, m3, m4, m5, m6};
    // A keyword of blanks alone is treated as no keyword.
    QTest::newRow("blank keyword is no keyword") << QStringList{"--keyword", "   "}
                                                 << QStringList{m1, m2, m3, m4, m5, m6};
    // Reverse sorts by time, newest first, rather than reversing the table: +5000, +400, +300,
    // +200, +100, +0.
    QTest::newRow("reverse: newest first") << QStringList{"--reverse"} << QStringList{m6, m4, m5, m3, m2, m1};
    // Only text messages are searched, and the hits come by time: m1 (+0), then m5 (+300).
    QTest::newRow("keyword: text messages by time") << QStringList{"--keyword", "好"} << QStringList{m1, m5};
    QTest::newRow("keyword reversed") << QStringList{"--keyword", "好", "--reverse"} << QStringList{m5, m1};
    // Direction alone keeps table order.
    QTest::newRow("me") << QStringList{"--direction", "me"} << QStringList{m2, m4};
    QTest::newRow("them") << QStringList{"--direction", "them"} << QStringList{m1, m3, m5};
    QTest::newRow("them with keyword") << QStringList{"--direction", "them", "--keyword", "好"}
                                       << QStringList{m1, m5};
    // A type filter sorts by time, so m5 (+300) comes before m4 (+400).
    QTest::newRow("text") << QStringList{"--type", "text"} << QStringList{m1, m5, m4};
    // With the picture type the keyword is ignored: the picture is found although its content
    // holds no 好.
    QTest::newRow("picture drops the keyword") << QStringList{"--type", "picture", "--keyword", "好"}
                                               << QStringList{m2};
    QTest::newRow("voice") << QStringList{"--type", "voice"} << QStringList{m3};
    // An apostrophe in the keyword must not break the query.
    QTest::newRow("apostrophe") << QStringList{"--keyword", "'"} << QStringList{m4};
    // '%' matches any text: all three text messages, including 早上好, which holds no '%'.
    QTest::newRow("percent is a wildcard") << QStringList{"--keyword", "%"} << QStringList{m1, m5, m4};
    QTest::newRow("nothing found writes nothing") << QStringList{"--keyword", "不存在"} << QStringList();
}

void TestCli::filters()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, contents);
    Fixture fx;
    QTemporaryDir out;
    const CliRun run = RunCli(QStringList{fx.root(), "--contact", "wxid_remark", "--format", "html", "--out",
                                          out.path()}
                              + args);
    QCOMPARE(run.code, 0);
    const QString path = QDir(out.path()).filePath(FileOf("明哥", "wxid_remark", "html"));
    // When no message matches, no file is created, yet the run succeeds and reports 0 messages.
    if (contents.isEmpty()) {
        QVERIFY(!QFile::exists(path));
        QCOMPARE(run.errLines(), QStringList({"[1/1] 明哥 … 0 messages"}));
        return;
    }
    // Only the content column is compared; it fully identifies each message.
    QCOMPARE(Column(ReadRows("html", path), 2), contents);
}

void TestCli::searchAcrossContacts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("hits");   // in the order printed
    // A group member's name follows the group's; the member's id leaves the text.
    const QString group = "A/B:C*?<群>（wxid_x）\t" + Time(50) + "\t对方\tit's fine ok";
    const QString ming = "明哥\t" + Time(400) + "\t我\tit's 100% done";
    const QString hua = "阿花\t" + Time(1000) + "\t对方\tdon't worry";
    // Oldest first: group (+50), 明哥 (+400), 阿花 (+1000); 老王's "it's a pic" is a picture and is not
    // searched.
    QTest::newRow("apostrophe, oldest first") << QStringList{"--search", "'"} << QStringList{group, ming, hua};
    QTest::newRow("reverse: newest first") << QStringList{"--search", "'", "--reverse"}
                                           << QStringList{hua, ming, group};
    // '%' stays a wildcard: "100%" also matches 阿花's "1000元"; the two hits at +2000 come 阿花 first,
    // then 老王.
    QTest::newRow("percent is a wildcard") << QStringList{"--search", "100%"}
                                           << QStringList{ming, "阿花\t" + Time(2000) + "\t我\t1000元",
                                                          "老王\t" + Time(2000) + "\t对方\t100%纯"};
    // 明哥's hit is from me and drops out.
    QTest::newRow("direction") << QStringList{"--search", "'", "--direction", "them"} << QStringList{group, hua};
    // T0 is 2013-01-05 10:00 UTC: the whole fixture lies on that day.
    QTest::newRow("since the day") << QStringList{"--search", "'", "--since", "2013-01-05"}
                                   << QStringList{group, ming, hua};
    QTest::newRow("until the day") << QStringList{"--search", "'", "--until", "2013-01-05"}
                                   << QStringList{group, ming, hua};
    QTest::newRow("since the next day") << QStringList{"--search", "'", "--since", "2013-01-06"} << QStringList();
    QTest::newRow("until the day before") << QStringList{"--search", "'", "--until", "2013-01-04"} << QStringList();
    QTest::newRow("nothing") << QStringList{"--search", "不存在"} << QStringList();
}

void TestCli::searchAcrossContacts()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, hits);
    Fixture fx;
    const CliRun run = RunCli(QStringList{fx.root()} + args);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.records(kSearchHeader), hits);
    // Search still reports one progress line per contact, seven in all.
    QCOMPARE(run.errLines().size(), 7);
}

void TestCli::unreadableConversationIsSkipped()
{
    Fixture fx;
    {
        // A conversation table the query cannot read: no type column.
        FixtureStore more(fx.store);
        more.addContact("wxid_broken", QString("坏表"));
        more.exec(QString("CREATE TABLE %1 (MesLocalID integer primary key, CreateTime integer, Message text, "
                          "Des integer)")
                      .arg(FixtureStore::chatTable("wxid_broken")));
        // One row at +99999 (2013-01-06 13:46:39) makes 坏表 the newest contact.
        more.exec(QString("INSERT INTO %1 (CreateTime, Message, Des) VALUES (%2, 'x', 0)")
                      .arg(FixtureStore::chatTable("wxid_broken"))
                      .arg(T0 + 99999));
    }
    QTemporaryDir out;
    const CliRun run = RunCli({fx.root(), "--all", "--format", "html", "--out", out.path()}, false, kEnglish);
    // Code 3 says something was skipped while the rest of the run went on.
    QCOMPARE(run.code, 3);
    // The English reason names the contact, its user name and SQLite's "no such column".
    QVERIFY2(run.err.contains("skipped 坏表 (wxid_broken)") && run.err.contains("no such column"), qPrintable(run.err));
    // The others are still written.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 6);
    QVERIFY(QFile::exists(QDir(out.path()).filePath(FileOf("明哥", "wxid_remark", "html"))));
    const QList<QStringList> index = ReadRows("html", QDir(out.path()).filePath("index.html"));
    // The index still lists 坏表 first with its time, but with empty count and file fields.
    QCOMPARE(index.first(), QStringList({"坏表", "wxid_broken", Time(99999), "", ""}));

    const CliRun search = RunCli({fx.root(), "--search", "'"});
    // Search skips the same table with code 3 and still returns the three apostrophe hits.
    QCOMPARE(search.code, 3);
    QCOMPARE(search.records(kSearchHeader).size(), 3);
}

void TestCli::damagedConversationsAreSkipped_data()
{
    // 0 drops the CreateTime column, 1 damages a page of the table, 2 damages an index over
    // CreateTime.
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("missing column") << 0 << "no such column: CreateTime";
    QTest::newRow("malformed page") << 1 << "malformed";
    QTest::newRow("malformed index") << 2 << "malformed";
}

// A conversation the newest-time pass cannot read is reported once; every
// other contact is listed with its time, and the code says something was skipped.
void TestCli::damagedConversationsAreSkipped()
{
    QFETCH(int, damage);
    QFETCH(QString, errorPart);
    ExportFolderFixture folder;
    const QString store = ExportFolderFixture::storePath(folder.addAccount());
    const QString broken = FixtureStore::chatTable("wxid_broken");
    {
        FixtureStore fx(store);
        fx.addContact("wxid_a", QString("甲"));
        fx.addMessage("wxid_a", T0, QString("a"), 1, 0);
        fx.addContact("wxid_broken", QString("坏"));
        if (damage == 0) {
            // No CreateTime column, so the pass that finds each contact's newest time fails on
            // this table.
            fx.exec(QString("create table %1 (MesLocalID integer primary key, Message text)").arg(broken));
        } else {
            fx.exec("BEGIN");
            // Three hundred rows of 200 characters, about 60,000 bytes, spread the table over many
            // pages at SQLite's default page size.
            for (int i = 0; i < 300; ++i)
                fx.addMessage("wxid_broken", T0 + i, QString(200, u'x'), 1, 0);
            fx.exec("COMMIT");
            // An index on CreateTime, so the damaged structure in case 2 is the index rather than
            // the table.
            if (damage == 2)
                fx.exec(QString("create index BrokenTime on %1 (CreateTime)").arg(broken));
        }
        fx.addContact("wxid_c", QString("丙"));
        fx.addMessage("wxid_c", T0 + 1000, QString("c"), 1, 0);
    }
    // DamageStorePage is given the table or index whose page it damages.
    if (damage > 0)
        QVERIFY(DamageStorePage(store, damage == 1 ? broken : QString("BrokenTime")));
    const CliRun run = RunCli({folder.root(), "--contacts"}, false, kEnglish);
    QCOMPARE(run.code, 3);
    // One line on standard error: the skipped conversation is reported once.
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.startsWith("talvoro-export: skipped 坏 (wxid_broken): cannot read the conversation: ")
                 && run.err.contains(errorPart),
             qPrintable(run.err));
    // 丙 (+1000) before 甲 (+0), and 坏 last with the no-records text and an empty count, where a
    // missing table shows 0.
    QCOMPARE(run.records(kContactsHeader), QStringList({"丙\twxid_c\t" + Time(1000) + "\t1", "甲\twxid_a\t" + Time(0) + "\t1",
                                                        "坏\twxid_broken\tNo records in the file!\t"}));
}

void TestCli::hostileStores_data()
{
    // One row per case that HostileStoreCases supplies, named by the case.
    QTest::addColumn<HostileStoreCase>("hostile");
    for (const HostileStoreCase &c : HostileStoreCases())
        QTest::newRow(qPrintable(c.name)) << c;
}

// The store's schema never runs: listing and exporting create no file of the
// store's choosing and leave the store byte for byte as it was.
void TestCli::hostileStores()
{
    QFETCH(HostileStoreCase, hostile);
    ExportFolderFixture folder;
    QTemporaryDir dropDir, out;
    const QString store = ExportFolderFixture::storePath(folder.addAccount());
    {
        FixtureStore fx(store);
        // The drop folder is handed to the builder; after the runs it must still be empty.
        BuildHostileStore(fx, hostile, dropDir.path());
    }
    const QByteArray before = FileHash(store);
    const CliRun contacts = RunCli({folder.root(), "--contacts"});
    QCOMPARE(contacts.code, 0);
    // A hostile schema produces no warning at all on standard error.
    QCOMPARE(contacts.err, QString());
    // User names in listing order, the second field of each record.
    QCOMPARE(Column(SplitLines(contacts.records(kContactsHeader)), 1), QStringList({"wxid_b", "wxid_a", "wxid_v"}));
    const CliRun exported = RunCli({folder.root(), "--all", "--format", "html", "--out", out.path()});
    QCOMPARE(exported.code, 0);
    // The two conversations and the index; wxid_v has none.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 3);

    // Nothing was created in the folder the schema could name.
    QCOMPARE(QDir(dropDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // Only MM.sqlite is beside the store: no journal, WAL or other file.
    QCOMPARE(QDir(QFileInfo(store).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList({"MM.sqlite"}));
    QCOMPARE(FileHash(store), before);
}

void TestCli::workbookOverManySheets()
{
    ExportFolderFixture folder;
    const QString account = folder.addAccount();
    {
        FixtureStore fx(ExportFolderFixture::storePath(account));
        fx.addContact("wxid_big", QString("话痨"));
        fx.addChatTable("wxid_big");
        // A recursive CTE inserts 65600 text rows with times T0+1 to T0+65600 and direction i % 2,
        // so odd rows are from them and even rows from me.
        fx.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65600) "
                        "INSERT INTO %1 (CreateTime, Message, Type, Des) SELECT %2 + i, '第' || i || '条', 1, i % 2 "
                        "FROM n")
                    .arg(FixtureStore::chatTable("wxid_big"))
                    .arg(T0));
    }
    QTemporaryDir out;
    const CliRun run = RunCli({folder.root(), "--contact", "wxid_big", "--format", "xls", "--out", out.path()});
    QCOMPARE(run.code, 0);
    // Counts are printed with thousands separators.
    QCOMPARE(run.errLines(), QStringList({"[1/1] 话痨 … 65,600 messages"}));
    const QJsonObject book = ReadExportBack("xls", QDir(out.path()).filePath(FileOf("话痨", "wxid_big", "xls")));
    QVERIFY2(book.value("problems").toArray().isEmpty() && !book.contains("error"), qPrintable(QJsonDocument(book).toJson()));
    const QJsonArray sheets = book.value("sheets").toArray();
    QCOMPARE(sheets.size(), 2);
    // An xls sheet holds at most 65536 rows: the header plus 65535 messages.
    QCOMPARE(sheets[0].toObject().value("nrows").toInt(), 65536);
    // The second sheet repeats the header and takes the remaining 65600 - 65535 = 65 messages, 66
    // rows.
    QCOMPARE(sheets[1].toObject().value("nrows").toInt(), 1 + 65600 - 65535);
    const QList<QStringList> tail = JsonRows(sheets[1].toObject().value("rows"));
    QCOMPARE(tail.first(), kMessageHeader);
    // The last message, i = 65600, is even and so from me, at +65600.
    QCOMPARE(tail.last(), QStringList({"文字", "我", "第65600条", Time(65600)}));
}

void TestCli::storeStaysByteIdentical_data()
{
    QTest::addColumn<bool>("cachedColumn");
    QTest::newRow("without cached times") << false;
    QTest::newRow("with cached times") << true;
}

void TestCli::storeStaysByteIdentical()
{
    QFETCH(bool, cachedColumn);
    Fixture fx(cachedColumn);
    const QString dbDir = QFileInfo(fx.store).absolutePath();
    const QByteArray before = FileHash(fx.store);
    // The modification time must not change either, even from a write that restores the same
    // bytes.
    const QDateTime modified = QFileInfo(fx.store).lastModified();
    QTemporaryDir out;
    // Every command, including filtered exports and a wildcard search, over the same store.
    const QList<QStringList> runs = {
        {"--list"},
        {"--contacts"},
        {"--all", "--format", "html", "--out", out.filePath("h")},
        {"--all", "--format", "xls", "--out", out.filePath("x"), "--keyword", "好", "--reverse"},
        {"--contact", "wxid_remark", "--format", "xls", "--out", out.filePath("c"), "--type", "picture"},
        {"--search", "%"},
    };
    for (const QStringList &args : runs) {
        const CliRun run = RunCli(QStringList{fx.root()} + args);
        QCOMPARE(run.code, 0);
        // Checked after each run, so a failure names the first command that changed the store.
        QCOMPARE(FileHash(fx.store), before);
    }
    QCOMPARE(QFileInfo(fx.store).lastModified(), modified);
    // No journal or other file was left beside the store.
    QCOMPARE(QDir(dbDir).entryList(QDir::Files | QDir::Hidden), QStringList({"MM.sqlite"}));
}

void TestCli::readOnlyStore()
{
    Fixture fx;
    // A baseline listing on the writable store; its output is what the read-only runs must
    // reproduce.
    const CliRun writable = RunCli({fx.root(), "--contacts"});
    QCOMPARE(writable.code, 0);
    const QByteArray before = FileHash(fx.store);
    const QString dbDir = QFileInfo(fx.store).absolutePath();

    // The store and its folder read-only: no journal could be created either.
    QTemporaryDir out;
    // Read-only store and read-only folder, so neither the file nor a journal beside it can be
    // written.
    QVERIFY(QFile::setPermissions(fx.store, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto readAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                              | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dbDir, readAndEnter));
    // As root permissions do not bind, so the runs go as nobody; the folders on
    // the way must let nobody in and the output folder let nobody write.
    const bool asNobody = RunningAsRoot() && !QStandardPaths::findExecutable("setpriv").isEmpty();
    if (asNobody) {
        // Root keeps write permission to restore things afterwards; nobody can enter and read.
        QVERIFY(QFile::setPermissions(fx.root(), readAndEnter | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(fx.account, readAndEnter | QFile::WriteOwner));
        // The output folder is writable by everyone, so nobody can create "all" inside it.
        QVERIFY(QFile::setPermissions(out.path(), readAndEnter | QFile::WriteOwner | QFile::WriteGroup
                                                      | QFile::WriteOther));
    }
    const CliRun contacts = RunCli({fx.root(), "--contacts"}, asNobody);
    const CliRun all = RunCli({fx.root(), "--all", "--format", "html", "--out", out.filePath("all")}, asNobody);
    // Permissions are restored before the comparisons, since a failing QCOMPARE returns at once
    // and the temporary folders must stay removable.
    QFile::setPermissions(dbDir, readAndEnter | QFile::WriteOwner);
    QFile::setPermissions(fx.store, QFile::ReadOwner | QFile::WriteOwner);

    QCOMPARE(contacts.code, 0);
    // Reading a read-only store gives exactly the listing of the writable one.
    QCOMPARE(contacts.out, writable.out);
    QCOMPARE(all.code, 0);
    // Five conversation files and the index were written.
    QCOMPARE(QDir(out.filePath("all")).entryList(QDir::Files).size(), 6);
    QCOMPARE(FileHash(fx.store), before);
    if (!asNobody && RunningAsRoot())
        qInfo("ran as root without setpriv: the read-only file did not bind, only the read-only open did");
}

void TestCli::errors_data()
{
    QTest::addColumn<QString>("setup");
    // Codes: 2 for arguments the program refuses, 3 for a folder or store it cannot read, 4 for
    // output it cannot write.
    QTest::addColumn<QStringList>("args");   // FOLDER and OUT stand for the fixture's folders
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("no arguments") << "" << QStringList() << 2 << "No export folder";
    QTest::newRow("no command") << "" << QStringList{"FOLDER"} << 2 << "Say what to do";
    // The unknown option's name appears in the message.
    QTest::newRow("unknown option") << "" << QStringList{"FOLDER", "--contacts", "--bogus"} << 2 << "bogus";
    QTest::newRow("two commands") << "" << QStringList{"FOLDER", "--list", "--contacts"} << 2 << "only one";
    QTest::newRow("contact and all") << "" << QStringList{"FOLDER", "--all", "--contact", "x", "--format", "xls",
                                                           "--out", "OUT"}
                                     << 2 << "only one";
    QTest::newRow("export without format") << "" << QStringList{"FOLDER", "--all", "--out", "OUT"} << 2
                                           << "--format";
    QTest::newRow("unknown format") << "" << QStringList{"FOLDER", "--all", "--format", "pdf", "--out", "OUT"} << 2
                                    << "--format";
    QTest::newRow("export without out") << "" << QStringList{"FOLDER", "--all", "--format", "xls"} << 2 << "--out";
    QTest::newRow("unknown language") << "" << QStringList{"FOLDER", "--contacts", "--lang", "fr"} << 2
                                      << "--lang must be zh or en";
    QTest::newRow("bad direction") << "" << QStringList{"FOLDER", "--all", "--format", "xls", "--out", "OUT",
                                                         "--direction", "up"}
                                   << 2 << "--direction";
    // Filters belong to exports and search; with --contacts they are refused.
    QTest::newRow("filter with contacts") << "" << QStringList{"FOLDER", "--contacts", "--reverse"} << 2
                                          << "--reverse";
    QTest::newRow("blank search") << "" << QStringList{"FOLDER", "--search", "  "} << 2 << "--search";
    QTest::newRow("picture search") << "" << QStringList{"FOLDER", "--search", "a", "--type", "picture"} << 2
                                    << "--type";
    // Month 13 is not a day.
    QTest::newRow("bad day") << "" << QStringList{"FOLDER", "--search", "a", "--since", "2013-13-01"} << 2
                             << "--since needs a day as YYYY-MM-DD";
    QTest::newRow("day in another form") << "" << QStringList{"FOLDER", "--search", "a", "--until", "5.1.2013"} << 2
                                         << "--until needs a day";
    QTest::newRow("until before since") << "" << QStringList{"FOLDER", "--search", "a", "--since", "2013-02-01",
                                                              "--until", "2013-01-01"}
                                        << 2 << "--until is before --since";
    // Day limits are refused with exports; the search cases accept them.
    QTest::newRow("days with an export") << "" << QStringList{"FOLDER", "--all", "--format", "xls", "--out", "OUT",
                                                               "--since", "2013-01-01"}
                                         << 2 << "--since";
    QTest::newRow("unknown contact") << "" << QStringList{"FOLDER", "--contact", "wxid_nobody", "--format", "xls",
                                                           "--out", "OUT"}
                                     << 2 << "wxid_nobody";

    QTest::newRow("missing folder") << "" << QStringList{"FOLDER/missing", "--contacts"} << 3 << "does not exist";
    QTest::newRow("missing folder, list") << "" << QStringList{"FOLDER/missing", "--list"} << 3 << "does not exist";
    QTest::newRow("unknown account") << "" << QStringList{"FOLDER", "--account", "ffffffffffffffffffffffffffffffff",
                                                           "--contacts"}
                                     << 3 << "ffffffffffffffffffffffffffffffff";
    // An existing account folder without DB/MM.sqlite; the message names that path.
    QTest::newRow("account without store") << "second account" << QStringList{"FOLDER", "--account",
                                                                               "fedcba9876543210fedcba98765432ff",
                                                                               "--contacts"}
                                           << 3 << "DB/MM.sqlite";
    QTest::newRow("no store anywhere") << "no store" << QStringList{"FOLDER", "--contacts"} << 3
                                       << "has a message store";
    // 4096 bytes of 'x' written over the store, so SQLite refuses the file.
    QTest::newRow("not a database") << "not a database" << QStringList{"FOLDER", "--contacts"} << 3
                                    << "not a database";
    QTest::newRow("no Friend table") << "no Friend" << QStringList{"FOLDER", "--contacts"} << 3
                                     << "no such table: Friend";
    QTest::newRow("no Friend_Ext table") << "no Friend_Ext" << QStringList{"FOLDER", "--contacts"} << 3
                                         << "no such table";

    // "OUT/file" is the regular file errors() writes first, so no folder can be made below it.
    QTest::newRow("output under a file") << "" << QStringList{"FOLDER", "--all", "--format", "html", "--out",
                                                               "OUT/file/sub"}
                                         << 4 << "output folder";
    QTest::newRow("output file taken by a folder") << "blocked output" << QStringList{"FOLDER", "--contact",
                                                                                       "wxid_remark", "--format",
                                                                                       "html", "--out", "OUT"}
                                                   << 4 << "Cannot";
    // The xls conversations may be written before the index fails; errors() accepts .xls leftovers
    // for that.
    QTest::newRow("index taken by a folder") << "blocked index" << QStringList{"FOLDER", "--all", "--format", "xls",
                                                                               "--out", "OUT"}
                                             << 4 << "index.html";
}

void TestCli::errors()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);

    Fixture fx;
    QTemporaryDir out;
    // Present in every case; the check for leftovers below allows it by name.
    QVERIFY(WriteBytes(out.filePath("file"), "a file, not a folder"));
    if (setup == "second account") {
        fx.folder.addAccount("fedcba9876543210fedcba98765432ff");
    } else if (setup == "no store") {
        QVERIFY(QFile::remove(fx.store));
    } else if (setup == "not a database") {
        QVERIFY(WriteBytes(fx.store, QByteArray(4096, 'x')));
    } else if (setup == "no Friend" || setup == "no Friend_Ext") {
        FixtureStore more(fx.store);
        more.exec(setup == "no Friend" ? "DROP TABLE Friend" : "DROP TABLE Friend_Ext");
    } else if (setup == "blocked output") {
        QVERIFY(QDir().mkpath(out.filePath(FileOf("明哥", "wxid_remark", "html"))));
    } else if (setup == "blocked index") {
        QVERIFY(QDir().mkpath(out.filePath("index.html")));
    }
    // Placeholders become the fixture's folder and the temporary output folder; "FOLDER/missing"
    // becomes a path inside the fixture that does not exist.
    for (QString &a : args) {
        a.replace("FOLDER", fx.root());
        a.replace("OUT", out.path());
    }
    // An empty hash when the store was removed, which skips the comparison below.
    const QByteArray before = QFile::exists(fx.store) ? FileHash(fx.store) : QByteArray();
    const CliRun run = RunCli(args, false, kEnglish);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // One clear line for the error (besides progress lines).
    QCOMPARE(run.errLines().filter("talvoro-export: ").size(), 1);
    if (!before.isEmpty())
        QCOMPARE(FileHash(fx.store), before);
    // A failed write leaves no half-written or temporary file behind.
    if (code == 4)
        for (const QFileInfo &f : QDir(out.path()).entryInfoList(QDir::Files | QDir::Hidden))
            QVERIFY2(f.fileName() == "file" || f.suffix() == "xls", qPrintable(f.fileName()));
}

void TestCli::fileNames_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expected");   // before "_" and the hash; empty: the hash alone
    QTest::newRow("plain") << "明哥" << "明哥";
    QTest::newRow("refused characters") << "a/b\\c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j";
    // Tab, newline and the control character \x01 each become '_'.
    QTest::newRow("control characters") << QString("tab\there\nnew\x01") << "tab_here_new_";
    // Leading and trailing blanks and dots are trimmed, whatever their mix.
    QTest::newRow("blanks and dots trimmed") << "  .. 名字 . " << "名字";
    // When nothing is left, the name is the hash alone, without '_'.
    QTest::newRow("nothing left") << " ... " << "";
    QTest::newRow("empty") << "" << "";
    // A character outside the BMP, a surrogate pair in UTF-16, is kept whole.
    QTest::newRow("outside the BMP kept") << "😀群" << "😀群";
}

void TestCli::fileNames()
{
    QFETCH(QString, display);
    QFETCH(QString, expected);
    const QString hash = Md5Lower("wxid_a");
    QCOMPARE(ContactExportBaseName(display, hash), expected.isEmpty() ? hash : expected + "_" + hash);

    // Long names are capped in bytes, never inside a character.
    for (const QString &unit : {QString("名"), QString("😀"), QString("a")}) {
        // 300 characters exceed kContactNameMaxBytes for each unit, even one byte long.
        const QString base = ContactExportBaseName(unit.repeated(300), hash);
        // The last 33 characters are '_' and the 32 hex digits of the MD5.
        const QString name = base.left(base.size() - 33);
        QVERIFY(name.toUtf8().size() <= kContactNameMaxBytes);
        // Cut within 4 bytes of the cap, the longest a UTF-8 character can be, so no more than the
        // one character that did not fit was dropped.
        QVERIFY(name.toUtf8().size() > kContactNameMaxBytes - 4);
        // Round-tripping through UTF-8 unchanged shows no half of a surrogate pair was left.
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
        // Only whole units: for 😀 unit.size() is 2, so name.size() / 2 emoji must rebuild the
        // name.
        QCOMPARE(name, unit.repeated(name.size() / unit.size()));
    }
}

void TestCli::fullStandardOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("contacts") << QStringList{"--contacts"};
}

// A listing that could not be written is a failure, whatever was read.
void TestCli::fullStandardOutput()
{
    QFETCH(QStringList, args);
    // /dev/full fails every write with "No space left on device".
    if (!QFile::exists("/dev/full"))
        QSKIP("this system has no /dev/full");
    Fixture fx;
    QProcess p;
    p.setStandardOutputFile("/dev/full");
    // --help takes no folder; the listing gets the fixture's root.
    p.start(Binary(), args.contains("--help") ? args : QStringList{fx.folder.root()} + args);
    QVERIFY(p.waitForFinished(60000));
    // A listing or help text that could not be written ends with code 4.
    QCOMPARE(p.exitCode(), 4);
    QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains("No space left on device"),
             "the reason is named");
}

void TestCli::splitLayoutContacts()
{
    ExportFolderFixture folder;
    // The sample returns its contacts in the order the listing must show those with a time.
    const QList<SplitSample::Contact> sample = SplitSample::Write(folder.addAccount());
    const CliRun run = RunCli({folder.root(), "--contacts"});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    const QStringList lines = run.records(kSplitContactsHeader);
    QCOMPARE(lines.size(), sample.size());
    // The time of the sample counts from its own first second.
    const auto time = [](qint64 offset) {
        // A negative offset means the contact has no time and shows the no-records text.
        return offset < 0 ? QStringLiteral("文件没有记录！")
                          : QDateTime::fromSecsSinceEpoch(SplitSample::T0 + offset, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
    };
    QStringList expected, got;
    for (int i = 0; i < sample.size(); ++i) {
        const SplitSample::Contact &c = sample.at(i);
        expected << QStringList{c.shown, c.user, time(c.newest), QString::number(c.messages), c.files.join(u',')}.join(u'\t');
        // Five fields in each record: the split header's files column is always present.
        QCOMPARE(lines.at(i).split(u'\t').size(), 5);
    }
    // Newest first as the sample lists them; those without a time in any order.
    const int timed = 4;
    QCOMPARE(lines.mid(0, timed), expected.mid(0, timed));
    got = lines.mid(timed);
    got.sort();
    expected = expected.mid(timed);
    expected.sort();
    QCOMPARE(got, expected);
}

void TestCli::splitLayoutExportsAndSearch()
{
    ExportFolderFixture folder;
    SplitSample::Write(folder.addAccount());
    // A snapshot of the whole export folder; the runs below must leave it as it was.
    const QMap<QString, QString> before = FolderSnapshot(folder.root());
    QTemporaryDir out;

    // The split conversation whole, in file order, in both formats.
    QStringList expected;
    for (const QString &m : SplitSample::BothMessages())
        expected << (m.startsWith("<msg><img") ? QStringLiteral("@双击打开图片") : m);
    for (const QString &kind : {QStringLiteral("html"), QStringLiteral("xls")}) {
        // Each format goes to its own output folder, so the files of one run do not mix with the
        // other's.
        const CliRun one = RunCli({folder.root(), "--contact", "wxid_both", "--format", kind, "--out", out.filePath(kind)});
        QCOMPARE(one.code, 0);
        const QList<QStringList> rows = ReadRows(kind, out.filePath(kind + "/" + FileOf("老同学", "wxid_both", kind)));
        QCOMPARE(Column(rows, 2), expected);
    }
    // A search of the split conversation, newest first, across both files.
    const CliRun searched = RunCli({folder.root(), "--contact", "wxid_both", "--format", "html", "--out",
                                    out.filePath("k"), "--keyword", "好", "--reverse"});
    QCOMPARE(searched.code, 0);
    // Two hits, the newest first, one from each file of the split conversation.
    QCOMPARE(Column(ReadRows("html", out.filePath("k/" + FileOf("老同学", "wxid_both", "html"))), 2),
             QStringList({"最后一条 你好", "早上好"}));

    // Every conversation with messages gets its file.
    const CliRun all = RunCli({folder.root(), "--all", "--format", "xls", "--out", out.filePath("all")});
    QCOMPARE(all.code, 0);
    // Four conversations with messages, plus the index.
    QCOMPARE(QDir(out.filePath("all")).entryList(QDir::Files).size(), 4 + 1);
    // The group's conversation has three messages.
    QCOMPARE(ReadRows("xls", out.filePath("all/" + FileOf("相亲相爱一家人", "5566@chatroom", "xls"))).size(), 3);

    // --search reads every file.
    const CliRun search = RunCli({folder.root(), "--search", "你好"});
    QCOMPARE(search.code, 0);
    QStringList hits;
    for (const QString &line : search.records(kSearchHeader))
        hits << line.section(u'\t', 0, 0) + u'|' + line.section(u'\t', 3);
    hits.sort();
    QCOMPARE(hits, QStringList({"新朋友|你好", "新朋友|你好，我是新朋友", "老同学|最后一条 你好"}));

    QCOMPARE(FolderSnapshot(folder.root()), before);
}

void TestCli::splitLayoutBadMessageFile_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    // Each case gives the damage to message_2.sqlite and a piece of the reason; the empty reason
    // for permissions accepts any text.
    QTest::newRow("not a database") << "garbage" << "not a database";
    QTest::newRow("no read permission") << "unreadable" << "";
    QTest::newRow("damaged page") << "page" << "malformed";
}

// A message file that cannot be read, or whose conversation cannot, is told
// once; the contact whose conversation lives only there is listed without a
// time, the rest as always.
void TestCli::splitLayoutBadMessageFile()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    ExportFolderFixture folder;
    const QString account = folder.addAccount();
    SplitSample::Write(account);
    // The path of the second message file, the one the cases damage.
    const QString shard = SplitAccountFixture(account).shardPath(2);
    {
        SplitAccountFixture fx(account);
        // A contact whose only conversation lives in the second message file.
        fx.contacts().addContact("wxid_lost", ContactRemarkBlob("二号库的朋友"));
        fx.shard(2).addMessage("wxid_lost", T0 + 2000, QString("只在 message_2 里"), 1, 1, 6001);
    }
    bool asNobody = false;
    if (damage == "garbage") {
        QVERIFY(WriteBytes(shard, QByteArray(5000, 'g')));
    } else if (damage == "page") {
        // Only the page of wxid_lost's table is damaged, so the rest of message_2.sqlite stays
        // readable.
        QVERIFY(DamageStorePage(shard, FixtureStore::chatTable("wxid_lost")));
    } else {
        // As root a file without read permission would still be read, so the run goes as nobody.
        asNobody = RunningAsRoot();
        if (asNobody && QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("running as root without setpriv: a file without read permission would still be read");
        // Write-only for its owner: nobody and, without root, the owner cannot read it.
        QVERIFY(QFile::setPermissions(shard, QFile::WriteOwner));
        // Nobody must reach the rest of the account.
        for (const QString &path : {folder.root(), account, StoreFolder(account)})
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                    | QFile::ExeOther));
        const QDir db(StoreFolder(account));
        // Every other file in the store folder stays readable for nobody.
        for (const QString &f : db.entryList(QDir::Files))
            if (db.filePath(f) != shard)
                QVERIFY(QFile::setPermissions(db.filePath(f), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    }
    const QMap<QString, QString> before = FolderSnapshot(folder.root());
    const CliRun run = RunCli({folder.root(), "--contacts"}, asNobody);
    // Read permission comes back before the assertions, so the temporary tree can be removed even
    // after a failure.
    QFile::setPermissions(shard, QFile::ReadOwner | QFile::WriteOwner);

    // Told once, naming the file; everything else is listed.
    QCOMPARE(run.code, 3);
    // The bad file is reported in one line, not once per contact or conversation.
    QVERIFY2(run.errLines().size() == 1, qPrintable(run.err));
    QVERIFY2(run.err.contains("message_2.sqlite") && run.err.contains(reason), qPrintable(run.err));
    const QStringList lines = run.records(kSplitContactsHeader);
    QCOMPARE(lines.size(), 8);
    // The group lives in message_1.sqlite and is listed unchanged.
    QVERIFY(lines.contains("相亲相爱一家人\t5566@chatroom\t2013-01-05 10:11:50\t3\tmessage_1.sqlite"));
    // With one damaged page, wxid_both still reads its part of message_2 (5 messages, both files);
    // when the whole file is unreadable only MM.sqlite counts (3 messages).
    const QString both = damage == "page" ? "老同学\twxid_both\t2013-01-05 10:06:40\t5\tMM.sqlite,message_2.sqlite"
                                          : "老同学\twxid_both\t2013-01-05 10:05:00\t3\tMM.sqlite";
    QVERIFY2(lines.contains(both), qPrintable(lines.join(u'\n')));
    // Marked, and after every contact with a time.
    const int lost = lines.indexOf(QRegularExpression("^二号库的朋友\twxid_lost\t文件没有记录！\t0?\t$"));
    QVERIFY2(lost >= 0, qPrintable(lines.join(u'\n')));
    // It comes after 旧库好友, a contact with a time.
    QVERIFY(lost > lines.indexOf(QRegularExpression("^旧库好友\t.*")));
    QCOMPARE(FolderSnapshot(folder.root()), before);
}

void TestCli::version()
{
    // The project version as CMake states it for this build.
    QFile cache(qEnvironmentVariable("TALVORO_BINARY_DIR") + "/CMakeCache.txt");
    // CMakeCache.txt lives in the build folder that TALVORO_BINARY_DIR names.
    QVERIFY(cache.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch project =
        QRegularExpression("^CMAKE_PROJECT_VERSION:\\w+=(.+)$", QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(cache.readAll()));
    QVERIFY(project.hasMatch());
    // The project version has three numeric parts.
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(project.captured(1)).hasMatch());
    // The version compiled into the sources is the project's.
    QCOMPARE(QString(TALVORO_VERSION), project.captured(1));
    for (const char *flag : {"--version", "-V"}) {
        const CliRun run = RunCli({flag});
        QCOMPARE(run.code, 0);
        // Standard output holds the program name and the version on one line and nothing else.
        QCOMPARE(run.out, "talvoro-export " + project.captured(1) + "\n");
        QVERIFY(run.err.isEmpty());
    }
}

void TestCli::shortOptionsAreTheLongOnes()
{
    Fixture fx;
    QTemporaryDir dir;
    // The account is given by its folder's name.
    const QString code = QDir(fx.account).dirName();
    const CliRun longRun = RunCli({fx.root(), "--account", code, "--contact", "wxid_remark", "--format", "html",
                                   "--out", dir.filePath("long")});
    const CliRun shortRun = RunCli({fx.root(), "-a", code, "--contact", "wxid_remark", "-f", "html", "-o",
                                    dir.filePath("short")});
    QCOMPARE(longRun.code, 0);
    QCOMPARE(shortRun.code, 0);
    const QString file = FileOf("明哥", "wxid_remark", "html");
    QCOMPARE(QDir(dir.filePath("short")).entryList(QDir::Files), QStringList({file}));
    // The long and short spellings export identical rows.
    QCOMPARE(ReadRows("html", dir.filePath("short/" + file)), ReadRows("html", dir.filePath("long/" + file)));

    // A short and a long name of one option are one option given twice.
    const CliRun twice = RunCli({fx.root(), "--all", "-f", "html", "-o", dir.filePath("a"), "--out", dir.filePath("b")});
    // -o and --out are the same option given twice: an argument error, code 2.
    QCOMPARE(twice.code, 2);
    QVERIFY2(twice.err.contains("more than once"), qPrintable(twice.err));
    // The error comes before any output folder is made.
    QVERIFY(!QFileInfo::exists(dir.filePath("a")) && !QFileInfo::exists(dir.filePath("b")));
}

void TestCli::quietShowsNoProgress()
{
    Fixture fx;
    QTemporaryDir out;
    const CliRun loud = RunCli({fx.root(), "--all", "-f", "html", "-o", out.filePath("loud")});
    const CliRun quiet = RunCli({fx.root(), "--all", "-f", "html", "-o", out.filePath("quiet"), "-q"});
    QCOMPARE(loud.code, 0);
    QCOMPARE(quiet.code, 0);
    // Without -q an export of the fixture prints seven progress lines.
    QCOMPARE(loud.errLines().size(), 7);
    QVERIFY2(quiet.err.isEmpty(), qPrintable(quiet.err));
    // The same files, reported on standard output all the same.
    QCOMPARE(quiet.outLines().size(), loud.outLines().size());
    QCOMPARE(QDir(out.filePath("quiet")).entryList(QDir::Files), QDir(out.filePath("loud")).entryList(QDir::Files));

    const CliRun search = RunCli({fx.root(), "--search", "好", "--quiet"});
    QCOMPARE(search.code, 0);
    QVERIFY(search.err.isEmpty());
    // -q also silences search progress, while its two hits for 好 remain.
    QCOMPARE(search.records(kSearchHeader).size(), 2);
}

void TestCli::headerLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("header");
    // Each command with the header its tab-separated output starts with.
    QTest::newRow("list") << QStringList{"--list"} << kListHeader;
    QTest::newRow("contacts") << QStringList{"--contacts"} << kContactsHeader;
    QTest::newRow("search") << QStringList{"--search", "好"} << kSearchHeader;
}

void TestCli::headerLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, header);
    Fixture fx;
    const CliRun with = RunCli(QStringList{fx.root()} + args);
    const CliRun without = RunCli(QStringList{fx.root(), "--no-header"} + args);
    QCOMPARE(with.code, 0);
    QCOMPARE(without.code, 0);
    // The header names as many fields as each record holds.
    const QStringList records = with.records(header);
    QVERIFY(!records.isEmpty());
    // Every record has as many tabs as its header.
    for (const QString &record : records)
        QCOMPARE(record.count(u'\t'), header.count(u'\t'));
    // --no-header prints the same records, only without the header line.
    QCOMPARE(without.outLines(), records);

    // JSON lines have no header to leave out.
    const CliRun both = RunCli(QStringList{fx.root(), "--json", "--no-header"} + args);
    // --no-header with --json is an argument error, and nothing reaches standard output.
    QCOMPARE(both.code, 2);
    QVERIFY(both.out.isEmpty());
}

namespace {

// Standard output read as JSON lines: every line one object.
QList<QJsonObject> JsonLines(const CliRun &run)
{
    QList<QJsonObject> objects;
    for (const QString &line : run.outLines()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        // One line that is not a JSON object empties the whole result, so every size comparison
        // fails.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qWarning() << "not a JSON object:" << line << error.errorString();
            return {};
        }
        objects << doc.object();
    }
    return objects;
}

} // namespace

void TestCli::jsonLines()
{
    Fixture fx;
    // A second account without a store, so the list holds one of each.
    fx.folder.addAccount("fedcba9876543210fedcba98765432ff");   // no store

    const QList<QJsonObject> accounts = JsonLines(RunCli({fx.root(), "--list", "--json"}));
    QCOMPARE(accounts.size(), 2);
    QMap<QString, bool> stores;
    for (const QJsonObject &o : accounts)
        stores.insert(o.value("account").toString(), o.value("store").toBool());
    // The fixture's account has the store.
    QCOMPARE(stores, (QMap<QString, bool>{{"0123456789abcdef0123456789abcdef", true},
                                          {"fedcba9876543210fedcba98765432ff", false}}));

    // Contacts, in the order of the tab-separated list, times in the local
    // zone with its offset.
    for (const auto &[zone, offset, hours] : QList<std::tuple<QString, QString, int>>{
             {"UTC", "+00:00", 0}, {"Asia/Shanghai", "+08:00", 8}, {"America/Sao_Paulo", "-02:00", -2}}) {
        // Tab-separated records without a header line up one for one with the JSON objects.
        const CliRun tsv = RunCli({fx.root(), "--contacts", "--no-header"}, false, {"TZ=" + zone});
        const CliRun run = RunCli({fx.root(), "--contacts", "--json"}, false, {"TZ=" + zone});
        QCOMPARE(run.code, 0);
        const QList<QJsonObject> contacts = JsonLines(run);
        QCOMPARE(contacts.size(), tsv.outLines().size());
        for (int i = 0; i < contacts.size(); ++i) {
            const QJsonObject &o = contacts.at(i);
            const QStringList f = tsv.outLines().at(i).split(u'\t');
            QCOMPARE(o.value("display_name").toString(), f[0]);
            QCOMPARE(o.value("user_name").toString(), f[1]);
            // The message count is a JSON number, not a string.
            QCOMPARE(o.value("messages").toInteger(), f[3].toLongLong());
        }
        const QJsonObject remark = contacts.first();
        QCOMPARE(remark.value("user_name").toString(), "wxid_remark");
        // The raw Unix time is independent of the zone.
        QCOMPARE(remark.value("last_time_unix").toInteger(), T0 + 5000);
        // The local time shifts UTC by the zone's hours: in Shanghai 11:23:20 UTC becomes
        // 2013-01-05T19:23:20+08:00.
        const QDateTime local = QDateTime::fromSecsSinceEpoch(T0 + 5000, Qt::UTC).addSecs(hours * 3600);
        QCOMPARE(remark.value("last_time").toString(), local.toString("yyyy-MM-ddTHH:mm:ss") + offset);
        // Parsed back, the local time with its offset gives the same instant.
        QCOMPARE(QDateTime::fromString(remark.value("last_time").toString(), Qt::ISODate).toSecsSinceEpoch(),
                 T0 + 5000);
        const QJsonObject none = contacts.last();
        // A contact without a time still has both time keys, each null.
        QVERIFY(none.value("last_time").isNull() && none.contains("last_time"));
        QVERIFY(none.value("last_time_unix").isNull() && none.contains("last_time_unix"));
        QCOMPARE(none.value("messages").toInteger(), 0);
    }

    // Search hits with their raw user name, direction and the text as stored.
    const QList<QJsonObject> hits = JsonLines(RunCli({fx.root(), "--search", "'", "--json"}));
    QMap<QString, QJsonObject> byUser;
    for (const QJsonObject &o : hits)
        byUser.insert(o.value("user_name").toString(), o);
    // QMap sorts the keys; each contact with an apostrophe in text appears.
    QCOMPARE(byUser.keys(), QStringList({"123@chatroom", "wxid_blank", "wxid_remark"}));
    // JSON keeps the group's raw content, with the member's id, newline and tab.
    QCOMPARE(byUser["123@chatroom"].value("content").toString(), "wxid_x:\nit's fine\tok");
    QCOMPARE(byUser["123@chatroom"].value("display_name").toString(), "A/B:C*?<群>");
    QCOMPARE(byUser["123@chatroom"].value("direction").toString(), "them");
    QCOMPARE(byUser["wxid_remark"].value("direction").toString(), "me");
    QCOMPARE(byUser["wxid_remark"].value("time_unix").toInteger(), T0 + 400);
    // The time is ISO 8601 with 'T' and an explicit offset, +00:00 under TZ=UTC.
    QCOMPARE(byUser["wxid_remark"].value("time").toString(), Time(400).replace(' ', 'T') + "+00:00");
    const QList<QJsonObject> multiline = JsonLines(RunCli({fx.root(), "--search", "明天", "--json"}));
    QCOMPARE(multiline.size(), 1);
    // The newline stays inside the JSON string, so the object still fits on one line.
    QCOMPARE(multiline.first().value("content").toString(), "好的\n明天见");
}

void TestCli::listMarksStores()
{
    Fixture fx;
    fx.folder.addAccount("fedcba9876543210fedcba98765432ff");
    QStringList records = RunCli({fx.root(), "--list"}).records(kListHeader);
    records.sort();
    // Sorted, since only the marks are checked here: yes for the fixture's account, no for the
    // second.
    QCOMPARE(records, QStringList({"0123456789abcdef0123456789abcdef\tyes", "fedcba9876543210fedcba98765432ff\tno"}));
}

void TestCli::listOfAFolderWithoutAccounts_data()
{
    QTest::addColumn<QString>("folder");   // ROOT or ACCOUNT
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("hint");
    QTest::newRow("empty folder, list") << "EMPTY" << "--list" << false;
    QTest::newRow("empty folder, contacts") << "EMPTY" << "--contacts" << false;
    QTest::newRow("account folder itself, list") << "ACCOUNT" << "--list" << true;
    QTest::newRow("account folder itself, contacts") << "ACCOUNT" << "--contacts" << true;
}

void TestCli::listOfAFolderWithoutAccounts()
{
    QFETCH(QString, folder);
    QFETCH(QString, command);
    QFETCH(bool, hint);
    Fixture fx;
    QTemporaryDir empty;
    // A folder whose name is not 32 characters, so it is not taken as an account.
    QVERIFY(QDir().mkpath(empty.filePath("short-name")));
    const QString given = folder == "EMPTY" ? empty.path() : fx.account;
    const CliRun run = RunCli({given, command}, false, kEnglish);
    QCOMPARE(run.code, 3);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(run.errLines().size(), 1);
    // The message states what an account folder looks like: a name of 32 characters.
    QVERIFY2(run.err.contains("No account folder in") && run.err.contains("32 characters"), qPrintable(run.err));
    // The hint appears only when the folder given is itself an account.
    QCOMPARE(run.err.contains("is an account folder itself"), hint);
    if (hint)
        QVERIFY2(run.err.contains("\"" + fx.root() + "\""), qPrintable(run.err));
}

void TestCli::outputFolderReasons()
{
    Fixture fx;
    QTemporaryDir out;
    QVERIFY(WriteBytes(out.filePath("file"), "a file, not a folder"));
    // The path runs through a regular file, so the output folder cannot be made.
    const CliRun blocked = RunCli({fx.root(), "--all", "-f", "html", "-o", out.filePath("file/sub/deeper")}, false, kEnglish);
    QCOMPARE(blocked.code, 4);
    // The reason names the file in the way, not the deeper folder asked for.
    QVERIFY2(blocked.err.contains("\"" + out.filePath("file") + "\" is a file, not a folder"), qPrintable(blocked.err));

    // Missing parents are made.
    const CliRun deep = RunCli({fx.root(), "--contact", "wxid_tie", "-f", "html", "-o", out.filePath("a/b/c")});
    QCOMPARE(deep.code, 0);
    QVERIFY(QFile::exists(out.filePath("a/b/c/" + FileOf("同时", "wxid_tie", "html"))));

    // A parent the user may not write into.
    if (!RunningAsRoot() || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("needs root and setpriv to run as an unprivileged user");
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                      | QFile::ReadOther | QFile::ExeOther;
    // Readable and enterable by everyone, writable only by the owner, root.
    for (const QString &dir : {fx.root(), fx.account, fx.account + "DB", out.path()})
        QVERIFY(QFile::setPermissions(dir, open));
    QVERIFY(QFile::setPermissions(fx.store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // Nobody cannot create "new" inside the output folder.
    const CliRun denied = RunCli({fx.root(), "--all", "-f", "html", "-o", out.filePath("new/sub")}, true, kEnglish);
    QCOMPARE(denied.code, 4);
    // The reason names the first folder that could not be made, with the system's text.
    QVERIFY2(denied.err.contains("cannot make \"" + out.filePath("new") + "\": Permission denied"),
             qPrintable(denied.err));
}

void TestCli::orphanConversationsAreExported()
{
    Fixture fx;
    {
        FixtureStore more(fx.store);
        // Messages stored for a user name that has no contact row.
        more.addMessage("wxid_gone", T0 + 7, QString("没人认领"), 1, 1);
        more.addMessage("wxid_gone", T0 + 8, QString("第二条"), 1, 0);
        // An orphan conversation table without messages.
        more.addChatTable("wxid_gone_empty");
    }
    const QString gone = Md5Lower("wxid_gone"), empty = Md5Lower("wxid_gone_empty");
    QTemporaryDir out;
    const CliRun run = RunCli({fx.root(), "--all", "-f", "html", "-o", out.path()});
    QCOMPARE(run.code, 0);
    // With no display name the file is named by the hash alone.
    const QString file = gone + ".html";
    QVERIFY(run.outLines().contains(QDir(out.path()).filePath(file)));
    QCOMPARE(Column(ReadRows("html", QDir(out.path()).filePath(file)), 2), QStringList({"没人认领", "第二条"}));
    // Each orphan is reported on standard error, with its file or with the fact that it is empty.
    QVERIFY2(run.errLines().contains("talvoro-export: Chat_" + gone + " belongs to no contact: exported as " + file),
             qPrintable(run.err));
    QVERIFY2(run.errLines().contains("talvoro-export: Chat_" + empty + " belongs to no contact: it holds no message"),
             qPrintable(run.err));
    // Listed in the index after the contacts, under the table's name.
    const QList<QStringList> index = ReadRows("html", QDir(out.path()).filePath("index.html"));
    // Seven contacts and the two orphan tables.
    QCOMPARE(index.size(), 9);
    // The order of the two orphans is not fixed, so they are sorted.
    QStringList tail = {index.at(7).value(0), index.at(8).value(0)};
    tail.sort();
    QStringList expected = {"Chat_" + gone, "Chat_" + empty};
    expected.sort();
    QCOMPARE(tail, expected);
    for (const QStringList &row : index.mid(7))
        QCOMPARE(row.value(4), row.value(0) == "Chat_" + gone ? file : QString());

    // Exporting one contact leaves them alone.
    QTemporaryDir one;
    // Exporting one contact does not look at orphans.
    const CliRun single = RunCli({fx.root(), "--contact", "wxid_tie", "-f", "html", "-o", one.path()}, false, kEnglish);
    QCOMPARE(single.code, 0);
    QVERIFY(!single.err.contains("no contact"));
    QCOMPARE(QDir(one.path()).entryList(QDir::Files).size(), 1);
}

void TestCli::fullDiskStopsCleanly()
{
    // A small file system of its own, mounted in a mount namespace of the run.
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty() || !RunningAsRoot())
        QSKIP("needs root and unshare to mount a small tmpfs");
    ExportFolderFixture folder;
    const QString account = folder.addAccount();
    {
        FixtureStore fx(ExportFolderFixture::storePath(account));
        fx.addContact("wxid_first", QString("先"));
        fx.addMessage("wxid_first", T0 + 9000, QString("小"), 1, 1);
        fx.addContact("wxid_big", QString("大"));
        fx.addChatTable("wxid_big");
        // 4000 rows, each carrying 80 hex characters from randomblob(40), about 360 KB of text,
        // more than the 128 KiB tmpfs can hold.
        fx.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                        "INSERT INTO %1 (CreateTime, Message, Type, Des) SELECT %2 + i, "
                        "'第' || i || '条 ' || hex(randomblob(40)), 1, i % 2 FROM n")
                    .arg(FixtureStore::chatTable("wxid_big"))
                    .arg(T0));
        // 后's only message is at T0, so it comes after 大 (+4000) and 先 (+9000) in the export
        // order.
        fx.addContact("wxid_last", QString("后"));
        fx.addMessage("wxid_last", T0, QString("最后"), 1, 1);
    }
    QTemporaryDir mount, copy;
    QProcess p;
    // In a new mount namespace: mount a 128 KiB tmpfs on $1 or exit 99, export into $1/out, copy
    // the result to $4 before the mount disappears with the namespace, then exit with the
    // program's code.
    p.start(unshare, {"-m", "sh", "-c",
                      "mount -t tmpfs -o size=128k talvoro-test \"$1\" || exit 99\n"
                      "\"$2\" \"$3\" --all -f html -o \"$1/out\"; rc=$?\n"
                      "cp -r \"$1/out\" \"$4/\" && exit $rc",
                      "sh", mount.path(), Binary(), folder.root(), copy.path()});
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // 99 means the mount itself failed, so the test is skipped, not failed.
    if (p.exitCode() == 99)
        QSKIP(qPrintable("cannot mount a tmpfs here: " + err));
    // A full disk is a failed write, code 4.
    QCOMPARE(p.exitCode(), 4);
    QVERIFY2(err.contains("No space left on device"), qPrintable(err));
    // The run stopped at the big conversation: the one before it is there, the
    // one after it (which may have been read ahead) was not written, and
    // nothing half-written is left.
    const QString out = copy.filePath("out");
    QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    // Only the index and 先's file; 大's file was removed after the failure.
    QStringList expected = {"index.html", FileOf("先", "wxid_first", "html")};
    expected.sort();
    QVERIFY2(files == expected, qPrintable(files.join(u',') + "\n" + err));
    const QList<QStringList> index = ReadRows("html", out + "/index.html");
    // The index lists 先 and 大, not 后, and 大 without a file.
    QCOMPARE(Column(index, 1), QStringList({"wxid_first", "wxid_big"}));
    QCOMPARE(Column(index, 4), QStringList({FileOf("先", "wxid_first", "html"), ""}));
}

void TestCli::progressFitsTheTerminal()
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script (bsdutils) is needed to run the program on a terminal");
    ExportFolderFixture folder;
    const QString account = folder.addAccount();
    // 54 CJK characters of two columns each and three emoji of two columns make 114 columns, too
    // wide for an 80-column line.
    const QString wide = QString("聊天记录很长的名字").repeated(6) + "😀😀😀";
    {
        FixtureStore fx(ExportFolderFixture::storePath(account));
        for (int i = 0; i < 5; ++i) {
            const QString user = "wxid_long" + QString::number(i);
            fx.addContact(user, wide + QString::number(i));
            fx.addMessage(user, T0 + i, QString("你好"), 1, 1);
        }
        fx.addContact("wxid_short", QString("短"));
        fx.addMessage("wxid_short", T0 + 100, QString("嗯"), 1, 0);
    }
    QTemporaryDir out;
    // Standard output and standard error both on one 80-column terminal.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale for the program on the terminal.
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    // stty gives the terminal 80 columns and 24 rows, and exec runs the program in its place.
    const QString command = QString("stty cols 80 rows 24; exec '%1' '%2' --all -f html -o '%3'")
                                .arg(Binary(), folder.root(), out.path());
    // script runs the command on a pseudo-terminal: -q drops its own messages, -e returns the
    // command's exit code, and the typescript goes to /dev/null while the transcript comes on
    // standard output.
    p.start(script, {"-q", "-e", "-c", command, "/dev/null"});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    // The terminal turns each newline into CR LF.
    const QString transcript = QString::fromUtf8(p.readAllStandardOutput()).replace("\r\n", "\n");

    // wcwidth needs a UTF-8 locale to know that CJK characters and emoji take two columns.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const auto columns = [](const QString &text) {
        int n = 0;
        for (const char32_t c : text.toUcs4())
            n += std::max(0, ::wcwidth(wchar_t(c)));
        return n;
    };
    // Carriage return followed by erase to end of line: how a progress line is redrawn in place.
    const QString clear = "\r\x1b[K";
    int progressLines = 0, shortened = 0, paths = 0;
    for (const QString &line : transcript.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(clear);
        for (const QString &part : parts) {
            if (part.startsWith('[')) {
                // Under 80 columns, so the line never reaches the last column and wraps.
                QVERIFY2(columns(part) < 80, qPrintable(part));
                ++progressLines;
                // A shortened name adds an ellipsis of its own to the one before the count.
                shortened += part.contains("… ") && part.count("…") == 2;
            }
        }
        // A result line stands alone: whatever progress stood before it was cleared.
        if (line.contains(out.path())) {
            ++paths;
            // After the last erase the result starts the line, with no progress text before it.
            QVERIFY2(parts.last().startsWith(out.path()), qPrintable(line));
            QVERIFY2(!parts.last().contains('['), qPrintable(line));
        }
    }
    // Six conversation files and the index.
    QCOMPARE(paths, 7);   // six files and the index
    QVERIFY(progressLines >= 6);
    // All five long names were shortened at least once.
    QVERIFY(shortened >= 5);
}

void TestCli::privateTempFolder()
{
    // A run leaves nothing in the temporary folder, and sweeps what a run
    // that was killed left there.
    QTemporaryDir tmp;
    // The process id of a shell that has ended.
    QProcess ended;
    // The shell prints its own process id; once it has exited, that id belongs to a process that
    // has ended.
    ended.start("sh", {"-c", "echo $$"});
    QVERIFY(ended.waitForFinished(30000));
    const QString dead = QString::fromLatin1(ended.readAllStandardOutput()).trimmed();
    QVERIFY(dead.toInt() > 0);
    // A folder named like the program's own temporary folders, for the ended process.
    const QString leftover = tmp.filePath(QString("talvoro-%1-Ab12Cd").arg(dead));
    QVERIFY(WriteBytes(leftover + "/decrypted.sqlite", "x"));
    // Owner-only permissions, as the program's own temporary folders would have.
    QVERIFY(QFile::setPermissions(leftover, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Fixture fx;
    // TMPDIR points the program at the test's own temporary folder.
    const CliRun run = RunCli({fx.root(), "--list"}, false, {"TMPDIR=" + tmp.path()});
    QCOMPARE(run.code, 0);
    // The leftover of the ended process was swept.
    QVERIFY(!QFileInfo::exists(leftover));
    // Nothing at all remains, including the folder the run itself used.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// A QCoreApplication without a GUI runs every slot of TestCli in declaration order.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
