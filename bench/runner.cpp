// Times the viewer's own code paths on a large export folder, side by side with
// the sqlite3 shell doing the same SQL work on a copy of the same store, and
// prints one table of medians.
//
//   talvoro-bench <account folder> [--runs N] [--only a,b,...] [--work DIR]
//                 [--big-user NAME] [--keyword TEXT] [--sqlite3 PATH]
//                 [--cli-export PATH --cli-script PATH [--cli-runs N]]
//                 [--split ACCOUNT] [--media ACCOUNT] [--second-user NAME] [--targets 1|10]
//   talvoro-bench --peak-memory <account folder> [--big-user NAME] [--exercise]
//
// The account folder is the one generate_store.py prints. The window runs on
// the offscreen platform; its file dialog is answered by the UI tests' seam
// double. Runs that write to the store (the first read adds the cached column)
// get a fresh copy before each run, outside the timed part.
//
// With --cli-export (the talvoro-export executable) and --cli-script
// (bench/cli_export_vs_sqlite3.sh), the table also holds the export of every
// conversation of the export folder by talvoro-export against the shell's
// -html of every conversation table, as that script times it.
//
// With --cli-export, the table also holds talvoro-export --contacts and
// --search KEYWORD as whole processes, against the shell running the SQL their
// output needs (CliShellSql), each run of one followed by one of the other.
//
// With --split (the account folder of generate_store.py --layout split), the
// table also holds the first read, the large conversation (split over two
// files), its search and its export on that account, against the shell doing
// the same SQL over the same files attached; and talvoro-export's rows on it.
//
// With --media (the account folder of generate_store.py --pictures N), the
// table also holds the window's web page with pictures of the large
// conversation there, against the shell's -html of the same rows plus cp of
// its picture files. Every export row's processor time, ours and the shell's,
// is noted under the table.
//
// The shell finds every newest time as max(CreateTime) of a conversation table.
//
// --targets 10 holds the table to the targets of the store ten times the size
// (bench/run.sh --scale 10): tighter ratios, the scroll to the end and the
// context jump each within 100 ms from the action until painted, and the peak
// memory with the large conversation scrolled end to end, searched and jumped
// in. --second-user names a second conversation whose peak memory is measured
// on its own.

#include "core/apperror.h"
#include "core/conversation.h"
#include "core/documentsfolder.h"
#include "core/messagestore.h"
#include "core/searchall.h"
#include "core/sqlite.h"
#include "core/storelayout.h"
#include "support/widgetlookup.h"
#include "support/uidoubles.h"
#include "ui/look.h"
#include "ui/querygridmodel.h"
#include "ui/mainwindow.h"
#include "ui/searchallmodel.h"
#include "ui/searchallwindow.h"
#include "ui/busywindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QSet>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &progress()
{
    static QTextStream s(stderr);
    return s;
}

[[noreturn]] void fail(const QString &why)
{
    progress() << "talvoro-bench: " << why << Qt::endl;
    std::exit(1);
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(QList<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const qsizetype n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Replaces the file, leaving no journal of an earlier run beside it.
void copyStore(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")})
        QFile::remove(to + suffix);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

QString sqlQuoted(const QString &text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// ---------------------------------------------------------------- the store

// What the benchmark needs to know of the generated store, read once from the
// untouched file through a read-only connection of its own.
struct StoreInfo
{
    int contacts = 0;
    qint64 messages = 0;
    QString bigUser;
    QString bigHash;
    int bigCount = 0;
    // The shell's first read: the column, every newest time in one
    // transaction, and the list.
    QString firstReadScript;
};

class ReadOnlyStore
{
public:
    explicit ReadOnlyStore(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail(QStringLiteral("cannot open %1").arg(path));
    }
    ~ReadOnlyStore() { sqlite3_close(m_db); }

    QList<QStringList> rows(const QString &sql) const
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(m_db))));
        QList<QStringList> result;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            result << row;
        }
        sqlite3_finalize(st);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};

StoreInfo inspectStore(const QString &path, const QString &bigUser)
{
    StoreInfo info;
    ReadOnlyStore db(path);
    QSet<QString> tables;
    for (const QStringList &row : db.rows(QStringLiteral("select name from sqlite_master where type='table'")))
        tables.insert(row.value(0));
    if (!tables.contains(QStringLiteral("Friend")))
        fail(QStringLiteral("%1 has no Friend table").arg(path));

    QString updates;
    for (const QStringList &row : db.rows(QStringLiteral("select rowid,UsrName from Friend"))) {
        ++info.contacts;
        const QString table = ChatTableName(Md5Lower(row.value(1)));
        if (!tables.contains(table))
            continue;
        updates += QStringLiteral("UPDATE Friend SET Last0ChatT=(select max(CreateTime) from %1) WHERE rowid=%2;\n")
                       .arg(table, row.value(0));
        info.messages += db.rows(QStringLiteral("select count(*) from ") + table).value(0).value(0).toLongLong();
    }
    info.firstReadScript = StoreSql::AddLastChatColumn() + QStringLiteral(";\nBEGIN;\n") + updates
                           + QStringLiteral("COMMIT;\n") + StoreSql::ContactList() + QStringLiteral(";\n");

    info.bigUser = bigUser;
    info.bigHash = Md5Lower(bigUser);
    if (!tables.contains(ChatTableName(info.bigHash)))
        fail(QStringLiteral("the store has no conversation of %1").arg(bigUser));
    info.bigCount = db.rows(QStringLiteral("select count(*) from ") + ChatTableName(info.bigHash)).value(0).value(0).toInt();
    return info;
}

// The columns of a store's Friend table.
QStringList friendColumns(const ReadOnlyStore &db)
{
    QStringList columns;
    for (const QStringList &row : db.rows(QStringLiteral("PRAGMA table_info(Friend)")))
        columns << row.value(1);
    return columns;
}

// The contact list over a TEMP copy of Friend with the time column, as a read
// that must not change the store builds it; updates fill the column.
QString shellContactList(const QStringList &friendColumns, const QString &updates)
{
    QStringList quotedColumns;
    for (const QString &c : friendColumns)
        quotedColumns << QuotedIdentifier(c);
    const QString list = quotedColumns.join(QLatin1Char(','));
    return QStringLiteral("PRAGMA temp_store=MEMORY;\n"
                          "CREATE TEMP TABLE Friend AS SELECT * FROM main.Friend WHERE 0;\n"
                          "ALTER TABLE temp.Friend ADD Last0ChatT INTEGER;\n"
                          "INSERT INTO temp.Friend (rowid,%1) SELECT rowid,%1 FROM main.Friend ORDER BY rowid;\n"
                          "BEGIN;\n%2COMMIT;\n%3;\n")
        .arg(list, updates, StoreSql::ContactList());
}

// The search over every conversation's statement for one table, the keyword
// in the literal; schema names the file of a split store.
QString shellSearchStatement(const QString &hash, const QString &keyword, const QString &schema = QString())
{
    SearchAllRequest request;
    request.filter.keyword = keyword;
    QString statement = SearchAllStatementFor(hash, request).sql;
    statement.replace(QStringLiteral("?"), sqlQuoted(keyword));
    if (!schema.isEmpty())
        statement.replace(QStringLiteral(" from Chat_"),
                          QStringLiteral(" from %1.Chat_").arg(QuotedIdentifier(schema)));
    return statement + QStringLiteral(";\n");
}

// What the shell runs against talvoro-export --contacts and --search: the SQL
// either needs for its output. Both list the contacts in the window's order,
// which takes every conversation's newest time (max(CreateTime) of its table)
// and the contact list; --contacts counts each conversation, --search runs the
// search-all statement over each.
struct CliShellSql
{
    QString contacts;
    QString search;
};

CliShellSql classicCliShellSql(const QString &path, const QString &keyword)
{
    ReadOnlyStore db(path);
    QSet<QString> tables;
    for (const QStringList &row : db.rows(QStringLiteral("select name from sqlite_master where type='table'")))
        tables.insert(row.value(0));
    QString updates, counts, searches;
    for (const QStringList &row : db.rows(QStringLiteral("select rowid,UsrName from Friend"))) {
        const QString hash = Md5Lower(row.value(1));
        const QString table = ChatTableName(hash);
        if (!tables.contains(table))
            continue;
        updates += QStringLiteral("UPDATE temp.Friend SET Last0ChatT=(select max(CreateTime) from %1) WHERE rowid=%2;\n")
                       .arg(table, row.value(0));
        counts += SelectConversation(ConversationColumns::Count, hash, {}, ConversationOrder::Stored).sql
                  + QStringLiteral(";\n");
        searches += shellSearchStatement(hash, keyword);
    }
    const QString list = shellContactList(friendColumns(db), updates);
    return {list + counts, list + searches};
}

// What the shell runs on a split store: the files attached read-only and
// unchanged, the union view of the large conversation, and a first read that
// does the contact list's work as the classic one does: every contact blob
// read, the contacts of both stores in one TEMP Friend (the list shows their
// union), and each contact's newest time over all its files written there
// before the list. Against talvoro-export, the same with each file's tables
// counted or searched.
struct SplitShellSql
{
    QString attach;        // ATTACH of every message file
    QString bigView;       // the large conversation as one view
    QString firstRead;     // a script
    CliShellSql cli;       // scripts
    int contacts = 0;
    int bigCount = 0;
};

SplitShellSql inspectSplitStore(const StoreFiles &files, const QString &bigHash, const QString &keyword)
{
    SplitShellSql sql;
    const auto attachOf = [](const QString &path, const QString &schema) {
        return QStringLiteral("ATTACH %1 AS %2;\n")
            .arg(sqlQuoted(QStringLiteral("file:") + QFileInfo(path).absoluteFilePath()
                           + QStringLiteral("?mode=ro&immutable=1")),
                 QuotedIdentifier(schema));
    };
    QString counts, searches;
    QHash<QString, QStringList> holders;   // table: the schemas holding it, in file order
    QStringList bigParts;
    const QString bigTable = ChatTableName(bigHash);
    QStringList paths = {files.messageStore};
    paths += files.messageShards;
    for (const QString &path : paths) {
        const bool main = path == files.messageStore;
        const QString schema = main ? QStringLiteral("main") : QFileInfo(path).completeBaseName();
        if (!main)
            sql.attach += attachOf(path, schema);
        ReadOnlyStore db(path);
        for (const QStringList &row : db.rows(QStringLiteral("select name from sqlite_master where type='table' and "
                                                             "name like 'Chat\\_%' escape '\\'"))) {
            const QString table = row.value(0);
            holders[table] << schema;
            counts += QStringLiteral("select count(*) from %1.%2;\n").arg(QuotedIdentifier(schema), table);
            searches += shellSearchStatement(table.mid(5), keyword, schema);
            if (table == bigTable) {
                bigParts << QStringLiteral("SELECT * FROM %1.%2").arg(QuotedIdentifier(schema), bigTable);
                sql.bigCount += db.rows(QStringLiteral("select count(*) from ") + bigTable).value(0).value(0).toInt();
            }
        }
    }
    if (bigParts.isEmpty())
        fail(QStringLiteral("the split store has no conversation %1").arg(bigTable));
    sql.bigView = QStringLiteral("CREATE TEMP VIEW %1 AS %2;\n").arg(bigTable, bigParts.join(QStringLiteral(" UNION ALL ")));

    // Every contact of either store with a conversation gets its newest time:
    // the largest of its files' newest times.
    QStringList users;
    for (const QStringList &row : ReadOnlyStore(files.messageStore).rows(QStringLiteral("select UsrName from Friend")))
        users << row.value(0);
    ReadOnlyStore contacts(files.contactStore);
    for (const QStringList &row : contacts.rows(QStringLiteral("select userName from Friend")))
        users << row.value(0);
    users.removeDuplicates();
    QString updates;
    for (const QString &user : std::as_const(users)) {
        const QString table = ChatTableName(Md5Lower(user));
        const QStringList schemas = holders.value(table);
        if (schemas.isEmpty())
            continue;
        QStringList newest;
        for (const QString &schema : schemas)
            newest << QStringLiteral("select max(CreateTime) as v from %1.%2").arg(QuotedIdentifier(schema), table);
        updates += QStringLiteral("UPDATE temp.Friend SET Last0ChatT=(select max(v) from (%1)) WHERE UsrName=%2;\n")
                       .arg(newest.join(QStringLiteral(" union all ")), sqlQuoted(user));
    }
    sql.contacts = contacts.rows(QStringLiteral("select count(*) from Friend")).value(0).value(0).toInt();
    // MM.sqlite's Friend has no time column: the list runs over a copy with
    // one, which WCDB_Contact's contacts join and which is found by user name.
    const QString unionOfContacts =
        QStringLiteral("INSERT INTO temp.Friend (UsrName) SELECT userName FROM \"WCDB_Contact\".Friend "
                       "WHERE userName NOT IN (SELECT UsrName FROM temp.Friend);\n"
                       "CREATE INDEX temp.Friend_UsrName ON Friend (UsrName);\n");
    QString list = shellContactList(friendColumns(ReadOnlyStore(files.messageStore)), updates);
    list.insert(list.indexOf(QStringLiteral("BEGIN;\n")), unionOfContacts);
    sql.firstRead = sql.attach + attachOf(files.contactStore, QStringLiteral("WCDB_Contact"))
                    + QStringLiteral("select userName,dbContactRemark from \"WCDB_Contact\".Friend;\n") + list;
    sql.cli = {sql.firstRead + counts, sql.firstRead + searches};
    return sql;
}

// ---------------------------------------------------------------- the shell

class Shell
{
public:
    explicit Shell(QString program) : m_program(std::move(program)) {}

    // Runs the shell on the store and returns the wall-clock time from start
    // to exit; its output goes to outputFile (nowhere when empty).
    double run(const QString &store, const QStringList &options, const QString &sql, const QString &inputFile = {},
               const QString &outputFile = {}) const
    {
        QProcess p;
        QStringList args = options;
        args << QStringLiteral("-batch") << QStringLiteral("-bail") << store;
        if (!sql.isEmpty())
            args << sql;
        p.setProgram(m_program);
        p.setArguments(args);
        p.setStandardInputFile(inputFile.isEmpty() ? QProcess::nullDevice() : inputFile);
        p.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
        QElapsedTimer t;
        t.start();
        p.start();
        if (!p.waitForStarted(-1))
            fail(QStringLiteral("cannot start %1: %2").arg(m_program, p.errorString()));
        p.waitForFinished(-1);
        const double ms = msSince(t);
        const QByteArray err = p.readAllStandardError();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.trimmed().isEmpty())
            fail(QStringLiteral("%1 failed: %2").arg(m_program, QString::fromUtf8(err)));
        return ms;
    }

    QString version() const
    {
        QProcess p;
        p.start(m_program, {QStringLiteral("-version")});
        p.waitForFinished(-1);
        return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    }

private:
    QString m_program;
};

// The processor time, user and system, of every child process ended so far:
// on a machine shared with other work it varies far less than wall time.
double childCpuMs()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The processor time, user and system, of this process so far (every thread).
double selfCpuMs()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// talvoro-export as a whole process: the wall-clock time from start to exit.
// Its standard output goes to outputFile, its progress lines to a file beside.
double runCli(const QString &program, const QStringList &args, const QString &outputFile)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(outputFile);
    p.setStandardErrorFile(outputFile + QStringLiteral(".progress"));
    QElapsedTimer t;
    t.start();
    p.start();
    if (!p.waitForStarted(-1))
        fail(QStringLiteral("cannot start %1: %2").arg(program, p.errorString()));
    p.waitForFinished(-1);
    const double ms = msSince(t);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("%1 %2 ended with code %3").arg(program, args.join(QLatin1Char(' '))).arg(p.exitCode()));
    return ms;
}

// ---------------------------------------------------------------- the viewer

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The longest time the busy window went without a repaint of its moving
// strip while it showed: from its showing to the first paint, between paints,
// and from the last paint to its hiding.
class RepaintGaps : public QObject
{
public:
    RepaintGaps(QWidget *window, QWidget *strip) : m_window(window), m_strip(strip)
    {
        window->installEventFilter(this);
        strip->installEventFilter(this);
        m_clock.start();
    }
    void reset() { m_longest = 0; m_last = -1; }
    double longestMs() const { return m_longest; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        if (watched == m_window && event->type() == QEvent::Show) {
            m_last = now;
        } else if (m_last >= 0 && ((watched == m_strip && event->type() == QEvent::Paint)
                                   || (watched == m_window && event->type() == QEvent::Hide))) {
            m_longest = std::max(m_longest, now - m_last);
            m_last = event->type() == QEvent::Hide ? -1 : now;
        }
        return false;
    }

private:
    QWidget *m_window;
    QWidget *m_strip;
    QElapsedTimer m_clock;
    double m_last = -1;
    double m_longest = 0;
};

// The real main window and busy window on an export folder, with a settings
// file and temporary folder of their own and the dialogs answered by doubles.
class Viewer
{
public:
    explicit Viewer(const QString &exportFolder)
    {
        // No help window at start: it would be modal.
        QFile settings(env.settingsPath());
        if (!settings.open(QIODevice::WriteOnly) || settings.write("[Global]\nShowHelp=1\n") < 0)
            fail(QStringLiteral("cannot write %1").arg(env.settingsPath()));
        settings.close();

        form = std::make_unique<MainWindow>();
        g_mainWindow = form.get();
        busy = std::make_unique<BusyWindow>(form.get());
        g_busyWindow = busy.get();
        form->show();
        settle();
        child<QLineEdit>(*form, "cxButtonEdit1")->setText(exportFolder);
        child<QComboBox>(*form, "ComboBox3")->clear();
        child<QComboBox>(*form, "ComboBox3")->addItems(ListAccountFolders(exportFolder));
        if (child<QComboBox>(*form, "ComboBox3")->count() == 0)
            fail(QStringLiteral("no account folder in %1").arg(exportFolder));
        child<QComboBox>(*form, "ComboBox3")->setCurrentIndex(0);
        messagePaints = std::make_unique<PaintCounter>(child<QTableView>(*form, "cxGridDBTableView1")->viewport());
        busyGaps = std::make_unique<RepaintGaps>(busy.get(), child<QWidget>(*busy, "Image1"));
    }
    ~Viewer()
    {
        messagePaints.reset();
        busyGaps.reset();
        g_busyWindow = nullptr;
        g_mainWindow = nullptr;
        busy.reset();
        form.reset();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    void closeStore() { form->store()->close(); }

    int rowOfUser(const QString &user) const
    {
        const int field = form->contactQuery()->fieldIndex(QStringLiteral("UsrName"));
        for (int r = 0; r < form->contactQuery()->recordCount(); ++r)
            if (form->contactQuery()->text(r, field) == user)
                return r;
        return -1;
    }

    // A click on a contact: its row becomes current, then the click handler runs.
    void clickContact(int row)
    {
        child<QTableView>(*form, "cxGridDBTableView2")->selectionModel()->setCurrentIndex(
            form->contactModel()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        form->showCurrentContact();
    }

    // The message grid's first screen, painted now.
    void paintMessages() { child<QTableView>(*form, "cxGridDBTableView1")->viewport()->repaint(); }

    // Fails the benchmark when a handler reported anything to the user.
    void expectNoBox(const char *after)
    {
        if (!env.boxes.boxes.isEmpty())
            fail(QStringLiteral("after %1 the viewer showed \"%2\"").arg(QLatin1String(after),
                                                                         env.boxes.boxes.first().text));
    }

    void expectCount(int rows, const char *after)
    {
        if (child<QLabel>(*form, "Label1")->text() != CountText(rows))
            fail(QStringLiteral("after %1 the count shows \"%2\", expected %3")
                     .arg(QLatin1String(after), child<QLabel>(*form, "Label1")->text())
                     .arg(rows));
    }

    UiTestEnvironment env;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<BusyWindow> busy;
    std::unique_ptr<PaintCounter> messagePaints;
    std::unique_ptr<RepaintGaps> busyGaps;
};

// The VmHWM line of /proc/self/status in kB, or -1.
qint64 peakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void scrollEndToEnd(Viewer &viewer);
void searchAndJump(Viewer &viewer, const QString &keyword);

// The child of the memory measurement: read the store, open the large
// conversation, paint it, and report the peak. With exercise, the
// conversation is also scrolled end to end, searched, and jumped back into
// from a hit in the middle of the result.
int peakMemoryChild(const QString &accountFolder, const QString &bigUser, bool exercise, const QString &keyword)
{
    const QString exportFolder = QFileInfo(accountFolder).absolutePath();
    Viewer viewer(exportFolder);
    viewer.form->readAccount();
    viewer.expectNoBox("reading the store");
    const int row = viewer.rowOfUser(bigUser);
    if (row < 0)
        fail(QStringLiteral("%1 is not in the contact list").arg(bigUser));
    viewer.clickContact(row);
    viewer.paintMessages();
    Viewer::settle();
    viewer.expectNoBox("opening the conversation");
    const int rows = viewer.form->messageModel()->rowCount();
    if (exercise) {
        scrollEndToEnd(viewer);
        searchAndJump(viewer, keyword);
        viewer.expectNoBox("scrolling, searching and jumping");
    }
    out() << "VmHWM_kB " << peakResidentKb() << " rows " << rows << Qt::endl;
    return 0;
}

// Pages through the whole message grid, painting every screen, then back to the top.
void scrollEndToEnd(Viewer &viewer)
{
    QTableView *view = child<QTableView>(*viewer.form, "cxGridDBTableView1");
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(0);
    for (;;) {
        viewer.paintMessages();
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    bar->setValue(0);
    viewer.paintMessages();
}

// The keyword searched in the open conversation, and the jump back into the
// whole conversation from the hit in the middle of the result.
void searchAndJump(Viewer &viewer, const QString &keyword)
{
    MainWindow &f = *viewer.form;
    child<QComboBox>(f, "ComboBox1")->setCurrentIndex(0);
    child<QComboBox>(f, "ComboBox2")->setCurrentIndex(0);
    child<QCheckBox>(f, "CheckBox1")->setChecked(false);
    child<QLineEdit>(f, "Edit1")->setText(keyword);
    f.searchConversation();
    viewer.paintMessages();
    const int hit = f.messageModel()->rowCount() / 2;
    child<QTableView>(f, "cxGridDBTableView1")->selectionModel()->setCurrentIndex(
        f.messageModel()->index(hit, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Viewer::settle();
    f.showMessageInContext();
    viewer.paintMessages();
}

// ---------------------------------------------------------------- the table

struct Result
{
    QString operation;
    double ours = 0;
    double shell = 0;   // 0: a row timed against a fixed bound
    double target = 0;  // the ratio, or for a fixed bound the milliseconds
    bool met() const { return shell > 0 ? ours / shell <= target : ours <= target; }
};

struct PeakMemory
{
    QString what;
    double mb = 0;
    double targetMb = 0;
};

void printTable(const QList<Result> &results, const QList<PeakMemory> &peaks)
{
    // Columns a text takes on a terminal: Chinese characters take two.
    const auto columns = [](const QString &s) {
        int n = 0;
        for (QChar c : s)
            n += c.unicode() >= 0x1100 && c.unicode() <= 0xFFEF && !c.isSpace() ? 2 : 1;
        return n;
    };
    const auto pad = [&](const QString &s, int w, bool right) {
        const QString fill(std::max(0, w - columns(s)), QLatin1Char(' '));
        return right ? fill + s : s + fill;
    };
    int width = 44;
    for (const Result &r : results)
        width = std::max(width, columns(r.operation) + 2);
    out() << Qt::endl
          << pad(QStringLiteral("operation"), width, false) << pad(QStringLiteral("ours (ms)"), 11, true)
          << pad(QStringLiteral("sqlite3 (ms)"), 14, true) << pad(QStringLiteral("ratio"), 8, true)
          << pad(QStringLiteral("target"), 10, true) << pad(QStringLiteral("met"), 6, true) << Qt::endl;
    out() << QString(width + 49, QLatin1Char('-')) << Qt::endl;
    for (const Result &r : results) {
        const bool ratioRow = r.shell > 0;
        out() << pad(r.operation, width, false) << pad(QString::number(r.ours, 'f', 1), 11, true)
              << pad(ratioRow ? QString::number(r.shell, 'f', 1) : QStringLiteral("-"), 14, true)
              << pad(ratioRow ? QString::number(r.ours / r.shell, 'f', 2) : QStringLiteral("-"), 8, true)
              << pad(QStringLiteral("<= ") + QString::number(r.target, 'f', ratioRow ? 1 : 0)
                         + (ratioRow ? QString() : QStringLiteral(" ms")),
                     10, true)
              << pad(r.met() ? QStringLiteral("yes") : QStringLiteral("NO"), 6, true) << Qt::endl;
    }
    for (const PeakMemory &p : peaks) {
        out() << pad(QStringLiteral("peak memory, %1 (MB)").arg(p.what), width, false)
              << pad(QString::number(p.mb, 'f', 1), 11, true) << pad(QString(), 14, true) << pad(QString(), 8, true)
              << pad(QStringLiteral("< ") + QString::number(p.targetMb, 'f', 0), 10, true)
              << pad(p.mb < p.targetMb ? QStringLiteral("yes") : QStringLiteral("NO"), 6, true) << Qt::endl;
    }
}

QString thousands(qint64 n)
{
    QString s = QString::number(n);
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return s;
}

struct Options
{
    QString account;
    int runs = 5;
    QStringList only;
    QString work;
    QString bigUser = QStringLiteral("wxid_bigconversation0");
    QString keyword = QStringLiteral("你好");
    QString sqlite3 = QStringLiteral("sqlite3");
    QString cliExport;
    QString cliScript;
    int cliRuns = 3;
    bool peakMemory = false;
    bool exercise = false;
    QString splitAccount;
    QString mediaAccount;
    QString secondUser;
    int targets = 1;
};

Options parseOptions(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--runs"))
            o.runs = value().toInt();
        else if (a == QLatin1String("--only"))
            o.only = value().split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--work"))
            o.work = value();
        else if (a == QLatin1String("--big-user"))
            o.bigUser = value();
        else if (a == QLatin1String("--keyword"))
            o.keyword = value();
        else if (a == QLatin1String("--sqlite3"))
            o.sqlite3 = value();
        else if (a == QLatin1String("--cli-export"))
            o.cliExport = value();
        else if (a == QLatin1String("--cli-script"))
            o.cliScript = value();
        else if (a == QLatin1String("--cli-runs"))
            o.cliRuns = value().toInt();
        else if (a == QLatin1String("--split"))
            o.splitAccount = QDir(value()).absolutePath();
        else if (a == QLatin1String("--media"))
            o.mediaAccount = QDir(value()).absolutePath();
        else if (a == QLatin1String("--peak-memory"))
            o.peakMemory = true;
        else if (a == QLatin1String("--exercise"))
            o.exercise = true;
        else if (a == QLatin1String("--second-user"))
            o.secondUser = value();
        else if (a == QLatin1String("--targets"))
            o.targets = value().toInt();
        else if (a.startsWith(QLatin1String("--")))
            fail(QStringLiteral("unknown option %1").arg(a));
        else
            o.account = a;
    }
    if (o.account.isEmpty())
        fail(QStringLiteral("usage: talvoro-bench <account folder> [--runs N] [--only first,second,open,search,jump,"
                            "html,xls,xlsx,web,cli,cli-contacts,cli-search,split,scroll,searchall,memory] [--work DIR] "
                            "[--big-user NAME] [--keyword TEXT] [--sqlite3 PATH] [--cli-export PATH --cli-script PATH "
                            "[--cli-runs N]] [--split ACCOUNT] [--media ACCOUNT] [--second-user NAME] [--targets 1|10]"));
    if (o.runs < 1)
        fail(QStringLiteral("--runs must be at least 1"));
    if (o.targets != 1 && o.targets != 10)
        fail(QStringLiteral("--targets takes 1 or 10"));
    if (o.cliRuns < 1)
        fail(QStringLiteral("--cli-runs must be at least 1"));
    if (o.cliExport.isEmpty() != o.cliScript.isEmpty())
        fail(QStringLiteral("--cli-export and --cli-script go together"));
    o.account = QDir(o.account).absolutePath();
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    // Measured on the same platform everywhere, display or not.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The runner's own reads of the store would set the engine up otherwise.
    ConfigureSqliteEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvoro"));
    ApplyApplicationLook(app);

    // For the shell scripts beside this runner: the conversation statement of
    // each user hash given, one a line, that they give the sqlite3 shell, made
    // by the same code as the viewer's; after --by-time, the conversation by
    // time instead of in the table's order.
    if (QCoreApplication::arguments().value(1) == QLatin1String("--print-conversation-sql")) {
        QStringList hashes = QCoreApplication::arguments().mid(2);
        const bool byTime = hashes.value(0) == QLatin1String("--by-time");
        if (byTime)
            hashes.removeFirst();
        for (const QString &hash : std::as_const(hashes)) {
            try {
                const QString sql = byTime ? FilteredConversation(hash, {}).sql : WholeConversation(hash).sql;
                std::fputs((sql + u'\n').toUtf8().constData(), stdout);
            } catch (const AppError &e) {
                std::fputs((e.text() + u'\n').toUtf8().constData(), stderr);
                return 2;
            }
        }
        return 0;
    }
    const Options opt = parseOptions(QCoreApplication::arguments());
    if (opt.peakMemory)
        return peakMemoryChild(opt.account, opt.bigUser, opt.exercise, opt.keyword);
    const auto wanted = [&](const char *name) { return opt.only.isEmpty() || opt.only.contains(QLatin1String(name)); };

    const QString account = QFileInfo(opt.account).fileName();
    const QString pristine = StorePath(opt.account + QLatin1Char('/'));
    if (!FileExists(pristine))
        fail(QStringLiteral("no store at %1").arg(pristine));

    std::unique_ptr<QTemporaryDir> tempWork;
    QString work = opt.work;
    if (work.isEmpty()) {
        tempWork = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvoro-bench-XXXXXX"));
        if (!tempWork->isValid())
            fail(QStringLiteral("cannot create a working folder"));
        work = tempWork->path();
    }
    QDir().mkpath(work);
    const QString viewerExport = work + QStringLiteral("/viewer");
    const QString viewerStore = StorePath(MakeAccountDir(viewerExport, account));
    const QString shellStore = work + QStringLiteral("/shell/MM.sqlite");
    const QString scriptFile = work + QStringLiteral("/first-read.sql");

    progress() << "inspecting " << pristine << Qt::endl;
    const StoreInfo info = inspectStore(pristine, opt.bigUser);
    {
        QFile script(scriptFile);
        if (!script.open(QIODevice::WriteOnly) || script.write(info.firstReadScript.toUtf8()) < 0)
            fail(QStringLiteral("cannot write %1").arg(scriptFile));
    }
    const Shell shell(opt.sqlite3);
    const bool tenfold = opt.targets == 10;
    const QString conversationSql = WholeConversation(info.bigHash).sql;
    // The search as the statement spells it, keyword inside the literal.
    ConversationFilter searched;
    searched.keyword = opt.keyword;
    QString searchSql = FilteredConversation(info.bigHash, searched).sql;
    searchSql.replace(QStringLiteral("?"), sqlQuoted(opt.keyword));

    // Both sides start from the untouched store; the viewer's window is set up once.
    copyStore(pristine, viewerStore);
    copyStore(pristine, shellStore);
    Viewer viewer(viewerExport);
    MainWindow &f = *viewer.form;

    QList<Result> results;
    // The processor time of the last timed action (every thread of this
    // process), and per row the medians of ours and the shell's: on a
    // loaded machine wall time says little.
    double timedCpuMs = 0;
    QStringList rowCpuNotes;
    const auto noteCpu = [&](const QString &operation, const QList<double> &ours, const QList<double> &theirs) {
        // A row whose action is not timed here (a whole process, a worker of
        // its own) has no processor time of ours to note.
        if (std::any_of(ours.begin(), ours.end(), [](double ms) { return ms < 0; }))
            return;
        QString note = QStringLiteral("%1: processor time %2 ms").arg(operation, QString::number(median(ours), 'f', 1));
        if (!theirs.isEmpty())
            note += QStringLiteral(" against sqlite3's %1 ms").arg(QString::number(median(theirs), 'f', 1));
        rowCpuNotes << note + QStringLiteral(" (medians).");
    };
    // Each run of the viewer is followed by one of the shell, so that the
    // load other programs put on the machine falls on both sides alike.
    // Each step runs untimed preparation and then returns its time.
    const auto measure = [&](const QString &operation, double target, int runs, const std::function<double()> &ours,
                             const std::function<double()> &theirs) {
        QList<double> o, t, oc, tc;
        for (int i = 0; i < runs; ++i) {
            timedCpuMs = -1;
            o << ours();
            oc << timedCpuMs;
            Viewer::settle();
            const double cpu = childCpuMs();
            t << theirs();
            tc << childCpuMs() - cpu;
            progress() << "  " << operation << ", run " << i + 1 << ": viewer " << QString::number(o.last(), 'f', 1)
                       << " ms, sqlite3 " << QString::number(t.last(), 'f', 1) << " ms" << Qt::endl;
        }
        noteCpu(operation, oc, tc);
        return Result{operation, median(o), median(t), target};
    };
    // A row held to a fixed bound instead of the shell's time.
    const auto measureAlone = [&](const QString &operation, double targetMs, int runs, const std::function<double()> &ours) {
        QList<double> o, oc;
        for (int i = 0; i < runs; ++i) {
            timedCpuMs = -1;
            o << ours();
            oc << timedCpuMs;
            Viewer::settle();
            progress() << "  " << operation << ", run " << i + 1 << ": viewer " << QString::number(o.last(), 'f', 1)
                       << " ms" << Qt::endl;
        }
        noteCpu(operation, oc, {});
        return Result{operation, median(o), 0, targetMs};
    };
    const auto timed = [&timedCpuMs](const std::function<void()> &action) {
        QElapsedTimer t;
        const double cpu = selfCpuMs();
        t.start();
        action();
        const double ms = msSince(t);
        timedCpuMs = selfCpuMs() - cpu;
        return ms;
    };

    // 1. First read: column added, newest times computed and written, list
    //    opened, first conversation loaded; each side on a fresh copy. Every
    //    later step needs a store read once, so it always runs, once when it
    //    is not measured.
    {
        QList<double> gaps;
        const Result first = measure(
            QStringLiteral("first read (%1 contacts)").arg(thousands(info.contacts)), tenfold ? 1.2 : 1.5, wanted("first") ? opt.runs : 1,
            [&] {
                viewer.closeStore();
                copyStore(pristine, viewerStore);
                viewer.busyGaps->reset();
                const double ms = timed([&] { f.readAccount(); });
                gaps << viewer.busyGaps->longestMs();
                viewer.expectNoBox("the first read");
                if (f.contactModel()->rowCount() != info.contacts)
                    fail(QStringLiteral("the first read lists %1 contacts, not %2")
                             .arg(f.contactModel()->rowCount())
                             .arg(info.contacts));
                return ms;
            },
            [&] {
                copyStore(pristine, shellStore);
                return shell.run(shellStore, {}, QString(), scriptFile);
            });
        if (wanted("first")) {
            results << first;
            // The window thread stays free while the times are read: the
            // busy window's strip keeps moving.
            results << Result{QStringLiteral("busy window: longest repaint gap"), median(gaps), 0, 100};
        }
    }

    // 2. Second read: the list from the stored times.
    if (wanted("second")) {
        results << measure(
            QStringLiteral("second read"), tenfold ? 1.2 : 1.5, opt.runs,
            [&] {
                const double ms = timed([&] { f.readAccount(); });
                viewer.expectNoBox("the second read");
                return ms;
            },
            [&] { return shell.run(shellStore, {}, StoreSql::ContactList()); });
    }

    const int bigRow = viewer.rowOfUser(info.bigUser);
    if (bigRow < 0)
        fail(QStringLiteral("%1 is not in the contact list").arg(info.bigUser));
    const int otherRow = bigRow == 0 ? 1 : 0;
    const QString bigLabel = thousands(info.bigCount);
    const auto shellSearch = [&] { return shell.run(shellStore, {}, searchSql); };

    // 3. Opening the large conversation from another one, until its count
    //    shows and its first screen is painted.
    if (wanted("open")) {
        results << measure(
            QStringLiteral("open %1-message conversation").arg(bigLabel), tenfold ? 0.3 : 1.0, opt.runs,
            [&] {
                viewer.clickContact(otherRow);
                Viewer::settle();
                const int paintsBefore = viewer.messagePaints->paints;
                const double ms = timed([&] {
                    viewer.clickContact(bigRow);
                    viewer.paintMessages();
                });
                viewer.expectNoBox("opening the conversation");
                viewer.expectCount(info.bigCount, "opening the conversation");
                if (viewer.messagePaints->paints == paintsBefore)
                    fail(QStringLiteral("the message grid did not paint"));
                return ms;
            },
            [&] { return shell.run(shellStore, {}, conversationSql); });
    }

    // 4. Keyword search in it, and the jump from a hit back into the whole
    //    conversation; both against the shell's search.
    const auto search = [&] {
        child<QComboBox>(f, "ComboBox1")->setCurrentIndex(0);
        child<QComboBox>(f, "ComboBox2")->setCurrentIndex(0);
        child<QCheckBox>(f, "CheckBox1")->setChecked(false);
        child<QLineEdit>(f, "Edit1")->setText(opt.keyword);
        f.searchConversation();
    };
    if (wanted("search")) {
        int hits = 0;
        Result r = measure(
            QStringLiteral("search"), tenfold ? 1.0 : 1.2, opt.runs,
            [&] {
                viewer.clickContact(bigRow);
                Viewer::settle();
                const int paintsBefore = viewer.messagePaints->paints;
                const double ms = timed([&] {
                    search();
                    viewer.paintMessages();
                });
                viewer.expectNoBox("the search");
                if (!f.showsSearchResult() || f.messageModel()->rowCount() == 0 || viewer.messagePaints->paints == paintsBefore)
                    fail(QStringLiteral("the search found nothing to show"));
                hits = f.messageModel()->rowCount();
                return ms;
            },
            shellSearch);
        r.operation = QStringLiteral("search \"%1\" (%2 hits)").arg(opt.keyword, thousands(hits));
        results << r;
    }
    // 3b. The scroll from the top of the large conversation to its end, from
    //     the action until the last screen is painted.
    if (wanted("scroll")) {
        QTableView *view = child<QTableView>(f, "cxGridDBTableView1");
        viewer.clickContact(bigRow);
        viewer.expectCount(info.bigCount, "opening the conversation");
        results << measureAlone(QStringLiteral("scroll to the end of the %1 messages").arg(bigLabel), 100, opt.runs, [&] {
            view->scrollToTop();
            viewer.paintMessages();
            Viewer::settle();
            const int paintsBefore = viewer.messagePaints->paints;
            const double ms = timed([&] {
                view->scrollToBottom();
                viewer.paintMessages();
            });
            viewer.expectNoBox("the scroll");
            if (viewer.messagePaints->paints == paintsBefore || view->rowAt(view->viewport()->height() - 1) < 0
                || view->verticalScrollBar()->value() != view->verticalScrollBar()->maximum())
                fail(QStringLiteral("the scroll did not reach the end"));
            return ms;
        });
    }

    if (wanted("jump")) {
        int landed = -1;
        const auto jumpRun = [&] {
                viewer.clickContact(bigRow);
                search();
                // A hit in the middle of the result: the jump lands deep inside.
                const int hit = f.messageModel()->rowCount() / 2;
                child<QTableView>(f, "cxGridDBTableView1")->selectionModel()->setCurrentIndex(
                    f.messageModel()->index(hit, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                const int idField = f.conversationQuery()->fieldIndex(QStringLiteral("MesSvrID"));
                const qint64 id = f.conversationQuery()->toInt64(hit, idField);
                Viewer::settle();
                const double ms = timed([&] {
                    f.showMessageInContext();
                    viewer.paintMessages();
                });
                viewer.expectNoBox("the context jump");
                viewer.expectCount(info.bigCount, "the context jump");
                if (f.showsSearchResult())
                    fail(QStringLiteral("the context jump did not take place"));
                if (f.conversationQuery()->toInt64(f.conversationQuery()->currentRow(), f.conversationQuery()->fieldIndex(QStringLiteral("MesSvrID"))) != id)
                    fail(QStringLiteral("the context jump did not land on the hit"));
                landed = f.conversationQuery()->currentRow();
                return ms;
        };
        // At ten times the size a fixed bound: the jump shows a row of the
        // conversation already known, so nothing the shell does compares.
        Result r = tenfold ? measureAlone(QStringLiteral("context jump"), 100, opt.runs, jumpRun)
                           : measure(QStringLiteral("context jump"), 1.2, opt.runs, jumpRun, shellSearch);
        r.operation = QStringLiteral("context jump (to row %1 of %2)").arg(thousands(landed + 1), bigLabel);
        results << r;
    }

    // 4b. The keyword over every conversation in the search-all window, until
    //     the last hit is in its model, against the shell running the same
    //     LIKE over every conversation table (the keyword in the literal).
    QString searchAllNote;
    if (wanted("searchall")) {
        SearchAllRequest request;
        request.filter.keyword = opt.keyword;
        const QString script = work + QStringLiteral("/searchall.sql");
        {
            ReadOnlyStore db(pristine);
            QSet<QString> tables;
            for (const QStringList &row : db.rows(QStringLiteral("select name from sqlite_master where type='table'")))
                tables.insert(row.value(0));
            QString sql;
            for (const QStringList &row : db.rows(QStringLiteral("select UsrName from Friend"))) {
                const QString hash = Md5Lower(row.value(0));
                if (!tables.contains(ChatTableName(hash)))
                    continue;
                QString statement = SearchAllStatementFor(hash, request).sql;
                statement.replace(QStringLiteral("?"), QLatin1Char('\'') + opt.keyword + QLatin1Char('\''));
                sql += statement + QStringLiteral(";\n");
            }
            QFile file(script);
            if (!file.open(QIODevice::WriteOnly) || file.write(sql.toUtf8()) < 0)
                fail(QStringLiteral("cannot write %1").arg(script));
        }
        f.openSearchAll();
        SearchAllWindow *window = child<SearchAllWindow>(f, "searchAllWindow");
        child<QLineEdit>(*window, "searchAllKeyword")->setText(opt.keyword);
        QList<double> firstBatch;
        int hits = 0, chats = 0;
        size_t bytes = 0;
        Result r = measure(
            QStringLiteral("search all"), 1.2, opt.runs,
            [&] {
                QElapsedTimer t;
                t.start();
                double first = -1;
                child<QPushButton>(*window, "searchAllButton")->click();
                // The search's last signal comes before its thread's end is
                // seen here: with no search running, every hit is in the model.
                while (window->runningSearches() > 0) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                    if (first < 0 && window->model()->rowCount() > 0)
                        first = msSince(t);
                }
                const double ms = msSince(t);
                firstBatch << first;
                hits = window->model()->rowCount();
                chats = window->model()->chatCount();
                bytes = window->model()->bytes();
                if (hits == 0)
                    fail(QStringLiteral("the search over every conversation found nothing"));
                return ms;
            },
            [&] { return shell.run(shellStore, {}, QString(), script); });
        r.operation = QStringLiteral("search all \"%1\" (%2 hits, %3 chats)").arg(opt.keyword, thousands(hits)).arg(chats);
        results << r;
        searchAllNote = QStringLiteral("search all: first batch in the model after %1 ms (median; target 150 ms); "
                                       "the hits hold %2 MB.")
                            .arg(median(firstBatch), 0, 'f', 1)
                            .arg(double(bytes) / 1e6, 0, 'f', 1);
        window->close();
        Viewer::settle();
    }

    // 5. Export of the whole conversation. Beside the wall-clock times, the
    //    processor time of both sides (this process's, the shell's and cp's)
    //    is noted under the table: on a shared machine it varies far less.
    QStringList exportCpuNotes;
    // typed: the name answered in the save dialog; ours: the file it writes.
    const auto exportRow = [&](Viewer &v, int contactRow, int count, const QString &what, int filterEntry,
                               const QString &typed, const QString &ours, double target, const std::function<double()> &theirs,
                               const std::function<QString()> &label) {
        MainWindow &w = *v.form;
        v.clickContact(contactRow);
        v.expectCount(count, "opening the conversation");
        Viewer::settle();
        QList<double> ourCpu, theirCpu;
        Result r = measure(
            what, target, opt.runs,
            [&] {
                QFile::remove(ours);
                // A page's folder of pictures too: replacing it is no part of the export.
                QDir(QFileInfo(ours).absolutePath() + QLatin1Char('/') + QFileInfo(ours).completeBaseName()
                     + QStringLiteral("_files"))
                    .removeRecursively();
                v.env.dialogs.saveAnswers.enqueue({typed, filterEntry});
                const double cpu = selfCpuMs();
                const double ms = timed([&] { w.exportMessages(); });
                ourCpu << selfCpuMs() - cpu;
                v.expectNoBox("the export");
                if (QFileInfo(ours).size() <= 0)
                    fail(QStringLiteral("the export wrote no %1").arg(ours));
                return ms;
            },
            [&] {
                const double cpu = childCpuMs();
                const double ms = theirs();
                theirCpu << childCpuMs() - cpu;
                return ms;
            });
        r.operation = label();
        results << r;
        // Noted below with the ratio instead.
        rowCpuNotes.removeLast();
        exportCpuNotes << QStringLiteral("%1: processor time %2 ms against %3 ms, ratio %4 (medians).")
                              .arg(what)
                              .arg(median(ourCpu), 0, 'f', 0)
                              .arg(median(theirCpu), 0, 'f', 0)
                              .arg(median(ourCpu) / std::max(1.0, median(theirCpu)), 0, 'f', 2);
    };
    const auto exportRuns = [&](int filterEntry, const QString &ext, const QString &shellMode, double target) {
        // Each entry writes its own extension whatever the typed name ends in.
        const QString ours = work + QStringLiteral("/export.") + ext;
        const QString theirs = work + QStringLiteral("/shell-export.") + ext;
        exportRow(
            viewer, bigRow, info.bigCount, QStringLiteral("export .") + ext, filterEntry,
            work + QStringLiteral("/export.htm"), ours, target,
            [&] {
                QFile::remove(theirs);
                return shell.run(shellStore, {shellMode}, conversationSql, QString(), theirs);
            },
            [&] {
                return QStringLiteral("export .%1 (%2 MB; sqlite3 %3, %4 MB)")
                    .arg(ext)
                    .arg(double(QFileInfo(ours).size()) / 1e6, 0, 'f', 0)
                    .arg(shellMode)
                    .arg(double(QFileInfo(theirs).size()) / 1e6, 0, 'f', 0);
            });
    };
    if (wanted("html"))
        exportRuns(2, QStringLiteral("html"), QStringLiteral("-html"), 1.5);
    if (wanted("xls"))
        exportRuns(1, QStringLiteral("xls"), QStringLiteral("-csv"), tenfold ? 1.5 : 2.0);
    if (wanted("xlsx"))
        exportRuns(4, QStringLiteral("xlsx"), QStringLiteral("-csv"), 1.5);

    // 5a. The web page with the pictures (entry 3), on an account whose large
    //     conversation has picture files, against the shell's -html of the
    //     same rows plus cp of the same pictures. The window's first read
    //     writes the store, so it reads a copy; the pictures are linked in.
    if (!opt.mediaAccount.isEmpty() && wanted("web")) {
        const QString mediaName = QFileInfo(opt.mediaAccount).fileName();
        const QString mediaExport = work + QStringLiteral("/media");
        const QString mediaAccount = MakeAccountDir(mediaExport, mediaName);
        copyStore(StorePath(opt.mediaAccount + QLatin1Char('/')), StorePath(mediaAccount));
        const QString pictures = QStringLiteral("/Img/") + info.bigHash;
        QDir().mkpath(mediaAccount + QStringLiteral("/Img"));
        if (!QFileInfo::exists(mediaAccount + pictures)
            && QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), opt.mediaAccount + pictures,
                                                        mediaAccount + pictures})
                   != 0)
            fail(QStringLiteral("cannot link the pictures of %1").arg(opt.mediaAccount));
        const qsizetype pictureFiles =
            QDir(mediaAccount + pictures).entryList({QStringLiteral("*.pic")}, QDir::Files).size();
        const QString mediaStore = work + QStringLiteral("/media-shell/MM.sqlite");
        copyStore(StorePath(opt.mediaAccount + QLatin1Char('/')), mediaStore);
        viewer.closeStore();
        Viewer mv(mediaExport);
        mv.form->readAccount();
        mv.expectNoBox("reading the store with pictures");
        const int row = mv.rowOfUser(info.bigUser);
        if (row < 0)
            fail(QStringLiteral("%1 is not in the contact list of %2").arg(info.bigUser, opt.mediaAccount));
        const int count = ReadOnlyStore(mediaStore)
                              .rows(QStringLiteral("select count(*) from ") + ChatTableName(info.bigHash))
                              .value(0)
                              .value(0)
                              .toInt();
        const QString ours = work + QStringLiteral("/web/export.html");
        const QString theirs = work + QStringLiteral("/web-shell");
        QDir().mkpath(work + QStringLiteral("/web"));
        exportRow(
            mv, row, count, QStringLiteral("export web page with pictures"), 3, ours, ours, 1.5,
            [&] {
                QDir(theirs).removeRecursively();
                QDir().mkpath(theirs + QStringLiteral("/export_files"));
                double ms = shell.run(mediaStore, {QStringLiteral("-html")}, conversationSql, QString(),
                                      theirs + QStringLiteral("/export.html"));
                ms += timed([&] {
                    if (QProcess::execute(QStringLiteral("bash"),
                                          {QStringLiteral("-c"), QStringLiteral("cp \"$0\"/*.pic \"$1\"/"),
                                           mediaAccount + pictures, theirs + QStringLiteral("/export_files")})
                        != 0)
                        fail(QStringLiteral("cp of the pictures failed"));
                });
                return ms;
            },
            [&] {
                const qsizetype copied =
                    QDir(work + QStringLiteral("/web/export_files")).entryList(QDir::Files).size();
                return QStringLiteral("export web page, %1 messages, %2 of %3 pictures copied "
                                      "(sqlite3 -html + cp)")
                    .arg(thousands(count))
                    .arg(thousands(copied))
                    .arg(thousands(pictureFiles));
            });
        mv.closeStore();
    }

    // 5b. Every conversation of the export folder written by talvoro-export,
    //     against the shell's -html of every conversation table. The script
    //     does the timing (interleaved runs, medians), also when run alone.
    QString cliNote;
    if (!opt.cliExport.isEmpty() && wanted("cli")) {
        const QString exportFolder = QFileInfo(opt.account).absolutePath();
        QProcess script;
        // Its per-run lines go to our standard error, beside our own.
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral("bash"),
                     {opt.cliScript, QStringLiteral("--result"), QStringLiteral("--folder"), exportFolder,
                      QStringLiteral("--cli"), opt.cliExport, QStringLiteral("--sqlite3"), opt.sqlite3,
                      QStringLiteral("--runs"), QString::number(opt.cliRuns),
                      QStringLiteral("--bench"), QCoreApplication::applicationFilePath(), QStringLiteral("."),
                      work + QStringLiteral("/cli")});
        if (!script.waitForStarted(-1))
            fail(QStringLiteral("cannot start %1: %2").arg(opt.cliScript, script.errorString()));
        script.waitForFinished(-1);
        const QStringList reply = QString::fromUtf8(script.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0 || reply.size() != 6
            || reply[0] != QLatin1String("result"))
            fail(QStringLiteral("%1 failed: %2").arg(opt.cliScript, reply.join(QLatin1Char(' '))));
        results << Result{QStringLiteral("export all (talvoro-export --all --format html)"), reply[1].toDouble(),
                          reply[2].toDouble(), 2.0};
        cliNote = QStringLiteral("export all: %1 conversation tables, %2 MB written (sqlite3 -html %3 MB); "
                                 "medians of %4 runs.")
                      .arg(reply[3], reply[4], reply[5])
                      .arg(opt.cliRuns);
    }

    QStringList cliCpuNotes;
    // 5d. talvoro-export --contacts and --search as whole processes, on the
    //     untouched store (and the split one), against the shell running the
    //     SQL each needs (CliShellSql), both writing their output to a file.
    if (!opt.cliExport.isEmpty() && (wanted("cli-contacts") || wanted("cli-search"))) {
        struct Layout
        {
            QString label;
            QString exportFolder;
            QString shellStore;
            QStringList shellOptions;
            CliShellSql sql;
        };
        QList<Layout> layouts;
        layouts.append({QString(), QFileInfo(opt.account).absolutePath(), pristine, {QStringLiteral("-readonly")},
                        classicCliShellSql(pristine, opt.keyword)});
        if (!opt.splitAccount.isEmpty()) {
            const StoreFiles files = LocateStoreFiles(StoreFolder(opt.splitAccount + QLatin1Char('/')));
            layouts.append({QStringLiteral("split: "), QFileInfo(opt.splitAccount).absolutePath(), files.messageStore,
                            {QStringLiteral("-readonly")}, inspectSplitStore(files, info.bigHash, opt.keyword).cli});
        }
        const QString ours = work + QStringLiteral("/cli-output.txt");
        const QString theirs = work + QStringLiteral("/cli-shell-output.txt");
        const auto row = [&](const Layout &l, const QString &what, const QStringList &args, const QString &sql) {
            // One script per row, left in the work folder to be run again by hand.
            const QString script = work + QStringLiteral("/cli-shell-%1%2.sql")
                                              .arg(l.label.isEmpty() ? QString() : QStringLiteral("split-"),
                                                   args.value(1).mid(2));
            QFile file(script);
            if (!file.open(QIODevice::WriteOnly) || file.write(sql.toUtf8()) < 0)
                fail(QStringLiteral("cannot write %1").arg(script));
            file.close();
            qint64 lines = 0;
            QList<double> ourCpu, theirCpu;
            Result r = measure(
                l.label + what, 1.2, opt.cliRuns,
                [&] {
                    const double cpu = childCpuMs();
                    const double ms = runCli(opt.cliExport, args, ours);
                    ourCpu << childCpuMs() - cpu;
                    QFile out(ours);
                    if (!out.open(QIODevice::ReadOnly))
                        fail(QStringLiteral("talvoro-export wrote no %1").arg(ours));
                    lines = out.readAll().count('\n');
                    return ms;
                },
                [&] {
                    const double cpu = childCpuMs();
                    const double ms = shell.run(l.shellStore, l.shellOptions, QString(), script, theirs);
                    theirCpu << childCpuMs() - cpu;
                    return ms;
                });
            r.operation = QStringLiteral("%1%2 (%3 lines)").arg(l.label, what, thousands(lines));
            results << r;
            cliCpuNotes << QStringLiteral("%1%2: processor time %3 ms against sqlite3's %4 ms, ratio %5 (medians).")
                               .arg(l.label, what)
                               .arg(median(ourCpu), 0, 'f', 0)
                               .arg(median(theirCpu), 0, 'f', 0)
                               .arg(median(ourCpu) / std::max(1.0, median(theirCpu)), 0, 'f', 2);
        };
        for (const Layout &l : std::as_const(layouts)) {
            if (wanted("cli-contacts"))
                row(l, QStringLiteral("talvoro-export --contacts"), {l.exportFolder, QStringLiteral("--contacts")},
                    l.sql.contacts);
            if (wanted("cli-search"))
                row(l, QStringLiteral("talvoro-export --search %1").arg(opt.keyword),
                    {l.exportFolder, QStringLiteral("--search"), opt.keyword}, l.sql.search);
        }
    }

    // 5c. The same rows on an account in the split layout. Nothing there is
    //    written, so every run reads the one copy.
    if (!opt.splitAccount.isEmpty() && wanted("split")) {
        const StoreFiles files = LocateStoreFiles(StoreFolder(opt.splitAccount + QLatin1Char('/')));
        if (!files.isSplit() || files.contactStore.isEmpty())
            fail(QStringLiteral("%1 is not an account in the split layout").arg(opt.splitAccount));
        progress() << "inspecting " << opt.splitAccount << Qt::endl;
        const SplitShellSql sql = inspectSplitStore(files, info.bigHash, opt.keyword);
        const QString splitScript = work + QStringLiteral("/split-first-read.sql");
        {
            QFile script(splitScript);
            if (!script.open(QIODevice::WriteOnly) || script.write(sql.firstRead.toUtf8()) < 0)
                fail(QStringLiteral("cannot write %1").arg(splitScript));
        }
        const QStringList readOnly = {QStringLiteral("-readonly")};
        const QString splitLabel = QStringLiteral("split: ");
        viewer.closeStore();
        Viewer sv(QFileInfo(opt.splitAccount).absolutePath());
        MainWindow &g = *sv.form;
        results << measure(
            splitLabel + QStringLiteral("first read (%1 contacts, %2 files)")
                             .arg(thousands(sql.contacts))
                             .arg(files.messageShards.size() + 2),
            1.5, opt.runs,
            [&] {
                sv.closeStore();
                const double ms = timed([&] { g.readAccount(); });
                sv.expectNoBox("the first read of the split store");
                if (g.contactModel()->rowCount() != sql.contacts)
                    fail(QStringLiteral("the split store lists %1 contacts, not %2")
                             .arg(g.contactModel()->rowCount())
                             .arg(sql.contacts));
                return ms;
            },
            [&] { return shell.run(files.messageStore, readOnly, QString(), splitScript); });

        const int big = sv.rowOfUser(info.bigUser);
        if (big < 0)
            fail(QStringLiteral("%1 is not in the split store's contact list").arg(info.bigUser));
        const int other = big == 0 ? 1 : 0;
        results << measure(
            splitLabel + QStringLiteral("open %1-message conversation (2 files)").arg(thousands(sql.bigCount)), 1.0,
            opt.runs,
            [&] {
                sv.clickContact(other);
                Viewer::settle();
                const double ms = timed([&] {
                    sv.clickContact(big);
                    sv.paintMessages();
                });
                sv.expectNoBox("opening the split conversation");
                sv.expectCount(sql.bigCount, "opening the split conversation");
                return ms;
            },
            [&] { return shell.run(files.messageStore, readOnly, sql.attach + sql.bigView + conversationSql); });

        int hits = 0;
        Result found = measure(
            splitLabel + QStringLiteral("search"), 1.2, opt.runs,
            [&] {
                sv.clickContact(big);
                Viewer::settle();
                const double ms = timed([&] {
                    child<QComboBox>(g, "ComboBox1")->setCurrentIndex(0);
                    child<QComboBox>(g, "ComboBox2")->setCurrentIndex(0);
                    child<QCheckBox>(g, "CheckBox1")->setChecked(false);
                    child<QLineEdit>(g, "Edit1")->setText(opt.keyword);
                    g.searchConversation();
                    sv.paintMessages();
                });
                sv.expectNoBox("the split search");
                hits = g.messageModel()->rowCount();
                if (!g.showsSearchResult() || hits == 0)
                    fail(QStringLiteral("the split search found nothing to show"));
                return ms;
            },
            [&] { return shell.run(files.messageStore, readOnly, sql.attach + sql.bigView + searchSql); });
        found.operation = splitLabel + QStringLiteral("search \"%1\" (%2 hits)").arg(opt.keyword, thousands(hits));
        results << found;

        const QString ours = work + QStringLiteral("/split-export.html");
        const QString theirs = work + QStringLiteral("/split-shell-export.html");
        sv.clickContact(big);
        sv.expectCount(sql.bigCount, "opening the split conversation");
        Viewer::settle();
        Result exported = measure(
            splitLabel + QStringLiteral("export .html"), 1.5, opt.runs,
            [&] {
                QFile::remove(ours);
                sv.env.dialogs.saveAnswers.enqueue({ours, 2});
                const double ms = timed([&] { g.exportMessages(); });
                sv.expectNoBox("the split export");
                if (QFileInfo(ours).size() <= 0)
                    fail(QStringLiteral("the export wrote no %1").arg(ours));
                return ms;
            },
            [&] {
                QFile::remove(theirs);
                return shell.run(files.messageStore, {QStringLiteral("-readonly"), QStringLiteral("-html")},
                                 sql.attach + sql.bigView + conversationSql, QString(), theirs);
            });
        exported.operation = splitLabel + QStringLiteral("export .html (%1 MB; sqlite3 -html, %2 MB)")
                                              .arg(double(QFileInfo(ours).size()) / 1e6, 0, 'f', 0)
                                              .arg(double(QFileInfo(theirs).size()) / 1e6, 0, 'f', 0);
        results << exported;
    }

    // 6. Peak memory of a process that only reads the store and opens the
    //    large conversation.
    QList<PeakMemory> peaks;
    const auto peakOf = [&](const QString &user, bool exercise) {
        QStringList args = {QStringLiteral("--peak-memory"), viewerExport + QLatin1Char('/') + account,
                            QStringLiteral("--big-user"), user, QStringLiteral("--keyword"), opt.keyword};
        if (exercise)
            args << QStringLiteral("--exercise");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), args);
        child.waitForFinished(-1);
        const QString reply = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        if (child.exitCode() != 0 || !reply.startsWith(QLatin1String("VmHWM_kB ")))
            fail(QStringLiteral("the memory run failed: %1 %2").arg(reply, QString::fromUtf8(child.readAllStandardError())));
        const double mb = reply.section(QLatin1Char(' '), 1, 1).toDouble() / 1024.0;
        progress() << "  peak memory: " << QString::number(mb, 'f', 1) << " MB (" << reply << ")" << Qt::endl;
        return std::make_pair(mb, thousands(reply.section(QLatin1Char(' '), 3, 3).toLongLong()));
    };
    if (wanted("memory")) {
        viewer.closeStore();
        const auto big = peakOf(info.bigUser, tenfold);
        peaks << PeakMemory{tenfold ? QStringLiteral("%1 messages open, scrolled end to end, searched, jumped").arg(big.second)
                                    : QStringLiteral("conversation open"),
                            big.first, 250};
        if (!opt.secondUser.isEmpty()) {
            const auto second = peakOf(opt.secondUser, false);
            peaks << PeakMemory{QStringLiteral("%1 messages open").arg(second.second), second.first, 150};
        }
    }

    // What every shell time includes besides the statement: starting the
    // process and reading the schema of a few thousand tables.
    QList<double> startUp;
    for (int i = 0; i < opt.runs; ++i)
        startUp << shell.run(shellStore, {}, QStringLiteral("select 1 from Friend limit 1"));

    out() << "Store: " << thousands(info.contacts) << " contacts, " << thousands(info.messages) << " messages, "
          << "the large conversation " << bigLabel << " messages; " << QFileInfo(pristine).size() / (1024 * 1024)
          << " MiB. sqlite3 " << shell.version() << ". Medians of " << opt.runs << " runs." << Qt::endl
          << "Every sqlite3 time includes starting the shell and reading the schema: "
          << QString::number(median(startUp), 'f', 1) << " ms alone." << Qt::endl;
    printTable(results, peaks);
    if (!cliNote.isEmpty())
        out() << cliNote << Qt::endl;
    for (const QString &note : std::as_const(rowCpuNotes))
        out() << note << Qt::endl;
    for (const QString &note : std::as_const(exportCpuNotes))
        out() << note << Qt::endl;
    for (const QString &note : std::as_const(cliCpuNotes))
        out() << note << Qt::endl;
    if (!searchAllNote.isEmpty())
        out() << searchAllNote << Qt::endl;
    return 0;
}
