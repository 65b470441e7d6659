#include "cli/commands.h"

#include "cli/password.h"
#include "cli/progress.h"
#include "core/apperror.h"
#include "core/contactlist.h"
#include "core/export/commitqueue.h"
#include "core/conversation.h"
#include "core/export/exportfilename.h"
#include "core/export/htmlwriter.h"
#include "core/export/queryrowsource.h"
#include "core/export/webwriter.h"
#include "core/export/xlswriter.h"
#include "core/export/xlsxwriter.h"
#include "core/documentsfolder.h"
#include "core/messagecontent.h"
#include "core/messagecounts.h"
#include "core/messagestore.h"
#include "core/newesttimes.h"
#include "core/source/accountsource.h"
#include "core/searchall.h"
#include "core/sqlite.h"
#include "core/storelayout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void PrintError(const QString &text)
{
    std::fprintf(stderr, "talvoro-export: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Standard output, buffered when it goes to a file or a pipe. While a
// progress line stands on a terminal, it is cleared first and every line is
// flushed, so that no result (through `| head` as well) is glued to it.
class Output
{
public:
    explicit Output(Progress *progress = nullptr) : m_progress(progress), m_flush(isatty(fileno(stdout)) == 1)
    {
        if (isatty(fileno(stderr)) == 1)
            m_flush = true;
    }
    void line(const QString &text) { utf8Line(text.toUtf8()); }
    // A line already in UTF-8.
    void utf8Line(QByteArrayView bytes)
    {
        if (m_progress)
            m_progress->clear();
        std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
        if (m_flush)
            std::fflush(stdout);
    }
    // One JSON object on its own line.
    void json(const QJsonObject &object) { utf8Line(QJsonDocument(object).toJson(QJsonDocument::Compact)); }
    ~Output() { std::fflush(stdout); }

private:
    Progress *m_progress;
    bool m_flush;
};

// The names of the fields, as the header line of tab-separated output and the
// keys of JSON lines give them.
namespace Field {
const QString Account = QStringLiteral("account");
const QString Store = QStringLiteral("store");
const QString DisplayName = QStringLiteral("display_name");
const QString UserName = QStringLiteral("user_name");
const QString LastTime = QStringLiteral("last_time");
const QString LastTimeUnix = QStringLiteral("last_time_unix");
const QString Messages = QStringLiteral("messages");
const QString Time = QStringLiteral("time");
const QString TimeUnix = QStringLiteral("time_unix");
const QString Direction = QStringLiteral("direction");
const QString Content = QStringLiteral("content");
const QString Files = QStringLiteral("files");   // the split layout's files holding a conversation
} // namespace Field

// A store time as ISO 8601 in local time with its offset ("2013-01-05T18:00:00+08:00").
QString IsoTime(qint64 seconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

// One field of a tab-separated line: line breaks and tabs become spaces (a CR
// LF pair one space), so every record stays on its line.
QString OneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\r':
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += u' ';
            break;
        case u'\n':
        case u'\t':
        case u'\v':
        case u'\f':
        case 0x2028:
        case 0x2029:
            out += u' ';
            break;
        default:
            out += c;
        }
    }
    return out;
}

struct Contact
{
    QString name;   // as the contact list shows it: remark or nickname
    QString user;
    QString hash;
    QString time;   // last-message time, or the list's text for none
    bool hasTime = false;
    qint64 seconds = 0;   // the last-message time as stored
    bool orphan = false;  // a conversation table no contact owns
};

// One account's store, opened read-only, with its contacts in the window's order.
struct Account
{
    // First, so that it goes last: the private copies outlive the connection.
    std::unique_ptr<AccountSource> source;
    SqlConnection db;
    SqlQuery scratch{&db};
    SqlQuery conversation{&db};
    QString store;
    QString code;         // the account folder's name
    QList<Contact> contacts;
    // The store's tables, read once: a look-up per contact would scan the
    // schema thousands of times in a large store.
    QSet<QString> tables;
    // Contacts whose conversation could not be read for the newest time: each
    // was reported once, and the run ends with the "something was skipped" code.
    QSet<QString> unreadable;
    // A store in the split layout; false for one MM.sqlite alone.
    bool split = false;
    SplitStore splitStore;
    // Files of a split store that could not be read, or only in part.
    int damagedFiles = 0;
    // A listing's message counts, read on a second connection meanwhile.
    std::unique_ptr<MessageCountsAhead> countsAhead;

    bool hasConversation(const Contact &c) const { return tables.contains(ChatTableName(c.hash)); }
    // The conversation's count as read ahead: over a split store, the sum of
    // the copies read. Empty when it was not read there.
    std::optional<qint64> countReadAhead(const Contact &c)
    {
        if (!countsAhead)
            return std::nullopt;
        if (!split)
            return countsAhead->count({QString(), c.hash});
        const QList<ConversationTable> copies = splitStore.readableCopies(ChatTableName(c.hash));
        if (copies.isEmpty())
            return std::nullopt;
        qint64 sum = 0;
        for (const ConversationTable &copy : copies) {
            const std::optional<qint64> n = countsAhead->count(copy);
            if (!n)
                return std::nullopt;
            sum += *n;
        }
        return sum;
    }
};

// What a folder that holds no account folder gets told, with the way out when
// it is an account folder itself.
QString NoAccountText(const QString &folder)
{
    QString text = QCoreApplication::translate("ExportCommand",
                                               "“%1”中没有帐号文件夹：导出文件夹（微信应用 Documents 文件夹的副本）"
                                               "中有以 32 个字符命名的文件夹，每个都含有 DB/MM.sqlite。")
                       .arg(folder);
    if (FileExists(StorePath(folder + u'/'))) {
        const QString parent = QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).path();
        text += QCoreApplication::translate("ExportCommand", " “%1”本身就是帐号文件夹：请给出它的上一级文件夹“%2”。")
                    .arg(folder, parent);
    }
    return text;
}

// The export folder or backup of the command line, unlocked when it is an
// encrypted backup.
int OpenSource(const CliOptions &options, std::unique_ptr<AccountSource> &source)
{
    const QString &folder = options.folder;
    if (!DirectoryExists(folder)) {
        PrintError(QCoreApplication::translate("ExportCommand", "导出文件夹“%1”不存在或不是文件夹。").arg(folder));
        return ExitCode::Unreadable;
    }
    if (!QFileInfo(folder).isReadable()) {
        PrintError(QCoreApplication::translate("ExportCommand", "无法读取导出文件夹“%1”（没有权限）。").arg(folder));
        return ExitCode::Unreadable;
    }
    SourceError error;
    source = OpenAccountSource(folder, &error);
    if (!source) {
        PrintError(QCoreApplication::translate("ExportCommand", "无法读取备份“%1”：%2").arg(folder, error.detail));
        return ExitCode::Unreadable;
    }
    if (!source->isLocked())
        return ExitCode::Ok;

    const auto tryPassword = [&](QByteArray &password) {
        std::fprintf(stderr, "Deriving the backup's keys from the password...\n");
        std::fflush(stderr);
        return source->unlock(password, &error);
    };
    QByteArray password;
    if (!options.passwordFile.isEmpty()) {
        QString text;
        if (!ReadPasswordFile(options.passwordFile, &password, &text)) {
            PrintError(text);
            return ExitCode::Usage;
        }
        if (tryPassword(password))
            return ExitCode::Ok;
        if (error.kind == SourceError::WrongPassword)
            PrintError(QCoreApplication::translate("ExportCommand", "“%1”中的密码无法打开备份“%2”。")
                           .arg(options.passwordFile, folder));
        else
            PrintError(QCoreApplication::translate("ExportCommand", "无法读取备份“%1”：%2").arg(folder, error.detail));
        return ExitCode::Unreadable;
    }
    if (!StdinIsTerminal()) {
        PrintError(QCoreApplication::translate("ExportCommand",
                                               "备份“%1”已加密：请用 --password-file FILE 给出密码，或在终端中运行以输入密码。")
                       .arg(folder));
        return ExitCode::Usage;
    }
    constexpr int kTries = 3;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (!PromptPassword(QCoreApplication::translate("ExportCommand", "备份密码："), &password)) {
            PrintError(QCoreApplication::translate("ExportCommand", "没有输入密码。"));
            return ExitCode::Usage;
        }
        if (tryPassword(password))
            return ExitCode::Ok;
        if (error.kind != SourceError::WrongPassword) {
            PrintError(QCoreApplication::translate("ExportCommand", "无法读取备份“%1”：%2").arg(folder, error.detail));
            return ExitCode::Unreadable;
        }
        PrintError(QCoreApplication::translate("ExportCommand", "密码错误。"));
    }
    return ExitCode::Unreadable;
}

// The contact list's times read on the store's connection and a second one
// opened on the same files, at once.
ContactListCallbacks NewestTimesOnTwoConnections(SqlConnection &db, const WorkerStore &second)
{
    ContactListCallbacks callbacks;
    callbacks.readNewestTimes = [&db, second](const QList<ConversationTable> &tables) {
        return ReadNewestTimesOnTwoConnections(db, tables, [&second](SqlConnection &other) {
            second.open(other);
            return true;
        });
    };
    return callbacks;
}

// Starts counting every conversation of a store in one file on a connection
// of its own; the tables found are kept. Whatever cannot be read here is met
// again, and reported, where the listing reads it itself.
void StartCountsAhead(Account &account, const WorkerStore &store)
{
    try {
        account.tables = StoreTableNames(account.db);
    } catch (const AppError &) {
        return;
    }
    const QString prefix = ChatTableName(QString());
    QList<ConversationTable> tables;
    for (const QString &table : std::as_const(account.tables))
        if (table.startsWith(prefix))
            tables.append({QString(), table.mid(prefix.size())});
    account.countsAhead
        = std::make_unique<MessageCountsAhead>(tables, [store](SqlConnection &db) { store.open(db); });
}

int OpenAccount(const CliOptions &options, Account &account)
{
    const QString &folder = options.folder;
    const int opened = OpenSource(options, account.source);
    if (opened != ExitCode::Ok)
        return opened;
    AccountSource &source = *account.source;
    const QString storeName = QStringLiteral("DB/MM.sqlite");
    const QStringList accounts = source.accounts();
    QString code = options.account;
    if (!code.isEmpty()) {
        if (!accounts.contains(code)) {
            PrintError(QCoreApplication::translate("ExportCommand", "“%2”中没有帐号文件夹“%1”。").arg(code, folder));
            return ExitCode::Unreadable;
        }
        if (!source.contains(code, storeName)) {
            PrintError(QCoreApplication::translate("ExportCommand", "帐号“%1”没有数据文件（缺少 %2）。")
                           .arg(code, StorePath(MakeAccountDir(folder, code))));
            return ExitCode::Unreadable;
        }
    } else {
        for (const QString &candidate : accounts) {
            if (source.contains(candidate, storeName)) {
                code = candidate;
                break;
            }
        }
        if (code.isEmpty()) {
            PrintError(accounts.isEmpty() ? NoAccountText(folder)
                                          : QCoreApplication::translate("ExportCommand",
                                                                       "“%1”中没有一个帐号文件夹含有数据文件（DB/MM.sqlite）。")
                                                .arg(folder));
            return ExitCode::Unreadable;
        }
    }
    account.code = code;
    SourceError error;
    account.store = source.localFile(code, storeName, &error);
    if (account.store.isEmpty()) {
        PrintError(QCoreApplication::translate("ExportCommand", "无法读取帐号“%1”的数据文件：%2").arg(code, error.detail));
        return ExitCode::Unreadable;
    }

    QList<StoreProblem> unavailable;
    const StoreFiles files = LocateStoreFiles(source, code, account.store, &unavailable);
    // A split store whose contact or message files the source could not hand out.
    account.split = files.isSplit() || !unavailable.isEmpty();
    SqlQuery list(&account.db);
    ContactTimesReport report;
    if (account.split) {
        QString openError;
        if (!account.splitStore.open(account.db, files, &openError)) {
            PrintError(QCoreApplication::translate("ExportCommand", "无法打开数据文件“%1”：%2").arg(account.store, openError));
            return ExitCode::Unreadable;
        }
        // The other processor counts while this one reads the newest times.
        if (options.mode == CliOptions::Mode::Contacts)
            account.countsAhead = std::make_unique<MessageCountsAhead>(
                account.splitStore.readableConversationCopies(),
                [store = account.splitStore.workerStore()](SqlConnection &db) { store.open(db); });
        try {
            // One connection: a second one on a split store first reads every
            // file's schema again, which costs more than the tables it takes.
            account.splitStore.computeContactTimes(account.db, {});
            list.setSql(StoreSql::ContactList());
            list.open();
            account.tables = account.splitStore.tableNames();
        } catch (const AppError &e) {
            PrintError(QCoreApplication::translate("ExportCommand", "无法读取“%1”的好友列表：%2").arg(account.store, e.text()));
            return ExitCode::Unreadable;
        }
        // Told before any output, once per file; the rest of the account is read.
        for (const StoreProblem &p : unavailable + account.splitStore.takeProblems()) {
            PrintError(QCoreApplication::translate("ExportCommand", "无法读取 %1：%2；其中的内容没有包含在内")
                           .arg(StoreFolder(MakeAccountDir(folder, code)) + p.file, p.reason));
            ++account.damagedFiles;
        }
    } else {
        if (!account.db.open(account.store, SqlConnection::ReadOnly)) {
            QString reason = account.db.errorText();
            // The engine reads a write-ahead log only beside a shared-memory file,
            // which it must be able to create.
            if (FileExists(account.store + QStringLiteral("-wal")) && !FileExists(account.store + QStringLiteral("-shm")))
                reason += QCoreApplication::translate("ExportCommand",
                                                      "（数据文件带有预写日志 MM.sqlite-wal，只有在能创建 MM.sqlite-shm "
                                                      "的地方才能读取：请把帐号文件夹复制到可写的位置）");
            PrintError(QCoreApplication::translate("ExportCommand", "无法打开数据文件“%1”：%2").arg(account.store, reason));
            return ExitCode::Unreadable;
        }
        try {
            WorkerStore second;
            second.path = account.store;
            if (options.mode == CliOptions::Mode::Contacts)
                StartCountsAhead(account, second);
            OpenContactListReadOnly(account.db, account.scratch, list, &report, NewestTimesOnTwoConnections(account.db, second));
            if (account.tables.isEmpty())
                account.tables = StoreTableNames(account.db);
        } catch (const AppError &e) {
            PrintError(QCoreApplication::translate("ExportCommand", "无法读取“%1”的好友列表：%2").arg(account.store, e.text()));
            return ExitCode::Unreadable;
        }
    }
    const int name = list.fieldIndex(QStringLiteral("NickName0"));
    const int user = list.fieldIndex(QStringLiteral("UsrName"));
    const int time = list.fieldIndex(QStringLiteral("ltime0"));
    const int seconds = list.fieldIndex(QStringLiteral("Last0ChatT"));
    account.contacts.reserve(list.recordCount());
    for (int row = 0; row < list.recordCount(); ++row) {
        Contact c;
        c.name = list.text(row, name);
        c.user = list.text(row, user);
        c.hash = Md5Lower(c.user);
        c.time = ShownContactTime(list.text(row, time));
        if (seconds >= 0 && !list.isNull(row, seconds))
            c.seconds = list.toInt64(row, seconds, &c.hasTime);
        account.contacts.append(c);
    }
    // A conversation all of whose files failed to read was told by its file.
    if (account.split) {
        const QSet<QString> lost = account.splitStore.lostTableNames();
        for (const Contact &c : std::as_const(account.contacts))
            if (lost.contains(ChatTableName(c.hash)))
                account.unreadable.insert(c.user);
    }
    for (const SkippedConversation &skipped : std::as_const(report.skipped)) {
        account.unreadable.insert(skipped.userName);
        const auto found = std::find_if(account.contacts.cbegin(), account.contacts.cend(),
                                        [&](const Contact &c) { return c.user == skipped.userName; });
        Contact c = found != account.contacts.cend() ? *found : Contact{QString(), skipped.userName, {}, {}};
        PrintError(QCoreApplication::translate("ExportCommand", "已跳过 %1（%2）：无法读取聊天记录：%3")
                       .arg(OneLine(c.name), OneLine(c.user), OneLine(skipped.error)));
    }
    return ExitCode::Ok;
}

// Conversation tables whose hash is no contact's, in name order: a contact
// row the app has deleted, or a store put together by hand.
QList<Contact> OrphanConversations(const Account &account)
{
    static const QRegularExpression table(QStringLiteral("^Chat_([0-9a-f]{32})$"));
    QSet<QString> owned;
    for (const Contact &c : account.contacts)
        owned.insert(c.hash);
    QStringList names(account.tables.cbegin(), account.tables.cend());
    names.sort();
    QList<Contact> orphans;
    for (const QString &name : std::as_const(names)) {
        const QRegularExpressionMatch m = table.match(name);
        if (!m.hasMatch() || owned.contains(m.captured(1)))
            continue;
        Contact c;
        c.name = name;
        c.hash = m.captured(1);
        c.orphan = true;
        orphans.append(c);
    }
    return orphans;
}

// The conversation as the window would show it: whole and in the table's own
// order as a click on the contact loads it, or searched as the search button
// does once a filter or the reverse order is asked for.
ConversationStatement StatementFor(const ConversationFilter &filter, const QString &hash)
{
    if (!filter.isFiltered() && !filter.newestFirst)
        return WholeConversation(hash);
    return FilteredConversation(hash, filter);
}

QString SkippedText(const Contact &c, const QString &why)
{
    return QStringLiteral("talvoro-export: skipped %1 (%2): cannot read the conversation: %3")
        .arg(OneLine(c.name), OneLine(c.user), why);
}

int RunList(const CliOptions &options)
{
    std::unique_ptr<AccountSource> source;
    const int opened = OpenSource(options, source);
    if (opened != ExitCode::Ok)
        return opened;
    const QStringList accounts = source->accounts();
    if (accounts.isEmpty()) {
        PrintError(NoAccountText(options.folder));
        return ExitCode::Unreadable;
    }
    Output out;
    if (!options.json && options.header)
        out.line(Field::Account + u'\t' + Field::Store);
    for (const QString &code : accounts) {
        const bool store = source->contains(code, QStringLiteral("DB/MM.sqlite"));
        if (options.json)
            out.json({{Field::Account, code}, {Field::Store, store}});
        else
            out.line(code + u'\t' + (store ? QStringLiteral("yes") : QStringLiteral("no")));
    }
    return ExitCode::Ok;
}

int RunContacts(const CliOptions &options, Account &account)
{
    Output out;
    if (!options.json && options.header) {
        QStringList fields{Field::DisplayName, Field::UserName, Field::LastTime, Field::Messages};
        if (account.split)
            fields << Field::Files;
        out.line(fields.join(u'\t'));
    }
    int failures = 0;
    for (const Contact &c : std::as_const(account.contacts)) {
        QString count = QStringLiteral("0");
        if (account.unreadable.contains(c.user)) {
            count.clear();   // reported when the list was built
        } else if (const std::optional<qint64> ahead = account.hasConversation(c) ? account.countReadAhead(c)
                                                                                   : std::nullopt) {
            count = QString::number(*ahead);
        } else if (account.hasConversation(c)) {
            // One row of one number: a statement, without a query's result
            // holding and store-state look-ups around it.
            try {
                SqlStatement counted(account.db, account.split
                                                     ? account.splitStore.messageCountSql(ChatTableName(c.hash))
                                                     : SelectConversation(ConversationColumns::Count, c.hash, {},
                                                                          ConversationOrder::Stored)
                                                           .sql);
                count = counted.step() ? counted.columnText(0) : QString();
            } catch (const AppError &e) {
                PrintError(QCoreApplication::translate("ExportCommand", "无法统计 %1（%2）的消息数：%3").arg(c.name, c.user, e.text()));
                count.clear();
                ++failures;
            }
        }
        if (options.json) {
            QJsonObject o{{Field::UserName, c.user}, {Field::DisplayName, c.name}};
            o.insert(Field::LastTime, c.hasTime ? QJsonValue(IsoTime(c.seconds)) : QJsonValue(QJsonValue::Null));
            o.insert(Field::LastTimeUnix, c.hasTime ? QJsonValue(c.seconds) : QJsonValue(QJsonValue::Null));
            o.insert(Field::Messages, count.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(count.toLongLong()));
            out.json(o);
        } else {
            QString line = OneLine(c.name) + u'\t' + OneLine(c.user) + u'\t' + c.time + u'\t' + count;
            // Where a split store keeps the conversation.
            if (account.split)
                line += u'\t' + account.splitStore.filesHolding(ChatTableName(c.hash)).join(u',');
            out.line(line);
        }
    }
    return failures ? ExitCode::Unreadable : ExitCode::Ok;
}

// Makes the output folder and its missing parents. On failure, errorText
// names the folder that could not be made and why.
bool MakeOutputFolder(const QString &folder, QString *errorText)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st;
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            *errorText = QCoreApplication::translate("ExportCommand", "无法创建输出文件夹“%1”：“%2”是文件，不是文件夹。")
                             .arg(folder, path);
            return false;
        }
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) {
            *errorText = QCoreApplication::translate("ExportCommand", "无法创建输出文件夹“%1”：无法建立“%2”：%3。")
                             .arg(folder, path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (::access(QFile::encodeName(absolute).constData(), W_OK | X_OK) != 0) {
        *errorText = QCoreApplication::translate("ExportCommand", "无法写入输出文件夹“%1”：%2。")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// The longest conversation an export reads whole: a few megabytes of the
// fields the writers show, where reading by key would cost more than the rows.
constexpr int kReadWholeUpTo = 5000;

int RunExport(const CliOptions &options, Account &account)
{
    QList<Contact> chosen;
    for (const Contact &c : std::as_const(account.contacts))
        if (options.all || c.user == options.contact)
            chosen << c;
    if (!options.all && chosen.isEmpty()) {
        PrintError(QCoreApplication::translate("ExportCommand", "没有用户名为“%1”的好友（见 --contacts）。").arg(options.contact));
        return ExitCode::Usage;
    }
    // Every conversation means every table, also those of no contact.
    if (options.all)
        chosen += OrphanConversations(account);

    QString error;
    if (!MakeOutputFolder(options.outDir, &error)) {
        PrintError(error);
        return ExitCode::Unwritable;
    }
    const QDir outDir(options.outDir);
    const bool web = options.format == QStringLiteral("web");
    // The writers read only the columns they show; the rest of each row stays in the engine.
    account.conversation.setLoadedFields(web ? MessageQueryWebSource::fields() : MessageQueryRowSource::fields(true));
    const QString ext = web ? QStringLiteral("html") : options.format;
    // Group members are named as the contact list names them.
    ContactNames names(account.db);
    const AccountFileResolver accountFiles = account.source->fileResolver(account.code);

    // The listing of --all: caption texts as the window's contact list has them.
    struct IndexRow
    {
        QStringList cells;   // name, user, time, count, file
    };
    QList<IndexRow> index;
    QSet<QString> usedNames;   // lower case: some file systems ignore letter case
    QSet<QString> committed;   // paths of the files in place
    Progress progress(int(chosen.size()), stderr, options.quiet);
    Output out(&progress);
    int failures = 0;
    QString writeError;   // the first write error, which ends the run
    ExportCommitQueue commits;
    const auto showCommitted = [&] {
        for (const QString &path : commits.takeCommitted()) {
            committed.insert(path);
            out.line(path);
        }
    };

    for (int n = 0; n < chosen.size() && writeError.isEmpty(); ++n) {
        const Contact &c = chosen.at(n);
        QString count = QStringLiteral("0");
        QString file;
        if (!c.orphan && !account.hasConversation(c)) {
            progress.step(n + 1, OneLine(c.name), QStringLiteral("no conversation"));
            index.append({{c.name, c.user, c.time, count, file}});
            continue;
        }
        const ConversationStatement st = StatementFor(options.filter, c.hash);
        account.conversation.setSql(st.sql);
        account.conversation.setParams(st.params);
        // Only the keys of a long conversation are held; the writers' one
        // pass reads the rows. A short one is read whole at once.
        account.conversation.setKeyedRows(st.keyed);
        account.conversation.setReadWholeUpTo(kReadWholeUpTo);
        try {
            account.conversation.open();
        } catch (const AppError &e) {
            progress.report(SkippedText(c, e.text()));
            ++failures;
            index.append({{c.name, c.user, c.time, QString(), file}});
            continue;
        }
        const int rows = account.conversation.recordCount();
        count = QString::number(rows);
        // Like the window's export, an empty result writes no file.
        if (rows > 0) {
            QString base = ContactExportBaseName(c.orphan ? QString() : c.name, c.hash);
            for (int k = 2; usedNames.contains(base.toLower()); ++k)
                base = ContactExportBaseName(c.orphan ? QString() : c.name, c.hash) + u'_' + QString::number(k);
            usedNames.insert(base.toLower());
            file = base + u'.' + ext;
            const QString path = outDir.filePath(file);
            const MessageContentReader reader(IsGroupChat(c.user), names.lookup());
            const SqlInOrderReading inOrder(&account.conversation);
            if (web || options.format == QStringLiteral("xlsx")) {
                // These writers put their file (and folder) into place themselves.
                bool written = false;
                if (web) {
                    const MessageQueryWebSource source(account.conversation, reader, c.name);
                    const WebPageInfo info{c.name, c.user, c.hash,
                                           options.all ? QStringLiteral("index.html") : QString()};
                    written = WriteWebExport(path, source, info, accountFiles, &writeError);
                } else {
                    const MessageQueryRowSource source(account.conversation, &reader);
                    written = WriteXlsxExport(path, source, source.layout(), &writeError);
                }
                if (written) {
                    committed.insert(path);
                    out.line(path);
                }
            } else {
                const MessageQueryRowSource source(account.conversation, &reader);
                auto target = std::make_unique<ExportFile>(path);
                const bool written = options.format == QStringLiteral("html")
                                         ? WriteHtmlFile(*target, source, source.layout(), &writeError)
                                         : WriteXlsFile(*target, source, source.layout(), &writeError);
                if (written) {
                    // Renamed into place in the background while the next one is written.
                    commits.commit(std::move(target));
                    commits.failed(&writeError);
                }
                showCommitted();
            }
        }
        // Only one conversation is held at a time.
        account.conversation.close();
        if (c.orphan)
            progress.report(QStringLiteral("talvoro-export: %1 belongs to no contact: %2")
                                .arg(c.name, file.isEmpty() ? QStringLiteral("it holds no message")
                                                            : QStringLiteral("exported as ") + file));
        progress.step(n + 1, OneLine(c.name), MessageCountText(rows, QStringLiteral("message"), QStringLiteral("messages")));
        index.append({{c.name, c.user, c.time, count, file}});
    }

    QString commitError;
    if (!commits.wait(&commitError) && writeError.isEmpty())
        writeError = commitError;
    showCommitted();
    if (!writeError.isEmpty()) {
        progress.clear();
        PrintError(writeError);
        // Files reach their place in the background, so the loop may have
        // gone past the one that failed before hearing of it; the run ends at
        // that one, and so does the index.
        for (qsizetype i = 0; i < index.size(); ++i) {
            const QString &file = index.at(i).cells[4];
            if (!file.isEmpty() && !committed.contains(outDir.filePath(file))) {
                index.resize(i + 1);
                break;
            }
        }
    }
    if (options.all) {
        // After a write error the index still lists what was written: a file
        // that did not reach its place loses its link.
        ExportTable table({QCoreApplication::translate("ExportIndex", "好友名"),
                           QCoreApplication::translate("ExportIndex", "用户名"),
                           QCoreApplication::translate("ExportIndex", "最后聊天"),
                           QCoreApplication::translate("ExportIndex", "消息数"),
                           QCoreApplication::translate("ExportIndex", "文件")});
        for (IndexRow &row : index) {
            if (!row.cells[4].isEmpty() && !committed.contains(outDir.filePath(row.cells[4])))
                row.cells[4].clear();
            table.addRow(row.cells);
        }
        ExportLayout layout;
        layout.linkColumn = 4;
        const QString path = outDir.filePath(QStringLiteral("index.html"));
        QString indexError;
        if (!WriteHtmlExport(path, table, layout, &indexError)) {
            progress.clear();
            PrintError(indexError);
            return ExitCode::Unwritable;
        }
        out.line(path);
    }
    if (!writeError.isEmpty())
        return ExitCode::Unwritable;
    return failures ? ExitCode::Unreadable : ExitCode::Ok;
}

int RunSearch(const CliOptions &options, Account &account)
{
    // The window's search over every conversation, with the contacts in the
    // contact list's order.
    QList<SearchedConversation> conversations;
    conversations.reserve(account.contacts.size());
    for (const Contact &c : std::as_const(account.contacts))
        conversations.append({c.name, c.user});
    SearchAllRequest request;
    request.filter = options.filter;
    request.storedText = options.json;

    Progress progress(int(conversations.size()), stderr, options.quiet);
    SearchHits hits;
    SearchAllHooks hooks;
    // Nothing is shown before the end: the batches are gathered and put in
    // order once. Each is in order itself and the sort keeps the order of
    // equal hits, so the result is the one merging each batch in gives.
    hooks.batch = [&hits](SearchHits &&batch) { hits.append(std::move(batch)); };
    hooks.progress = [&](int done, int) {
        progress.step(done, OneLine(conversations.at(done - 1).name), QStringLiteral("searched"));
    };
    // A second connection searches alongside: most of the time is the
    // engine's reading of the tables, which a second processor halves.
    WorkerStore second;
    if (account.split)
        second = account.splitStore.conversationStore();
    else
        second.path = account.store;
    hooks.openSecondConnection = [second](SqlConnection &db) {
        second.open(db);
        return true;
    };
    const SearchAllOutcome outcome = SearchAllConversations(account.db, conversations, account.tables, request, hooks);
    hits.sort();
    for (const QString &reason : outcome.skippedReasons)
        progress.report(QStringLiteral("talvoro-export: skipped %1: cannot read the conversation").arg(OneLine(reason)));

    Output out(&progress);
    if (!options.json && options.header)
        out.line(QStringList{Field::DisplayName, Field::Time, Field::Direction, Field::Content}.join(u'\t'));
    // Lines are put together in UTF-8: the hits hold their content so, and
    // decoding it only to encode it again, with the line around it, was as
    // much work as the rest of the output. A conversation's name without a
    // member is encoded once.
    std::vector<QByteArray> conversationNames(size_t(conversations.size()));
    const ShownMessageLabels labels;
    const QByteArray directions[] = {labels.direction(-1).toUtf8(), labels.direction(Direction::Sent).toUtf8(),
                                     labels.direction(Direction::Received).toUtf8()};
    QByteArray text;
    // Oldest first, as the strip's time order; --reverse puts the newest first.
    for (int k = 0; k < hits.size(); ++k) {
        const int i = options.filter.newestFirst ? hits.size() - 1 - k : k;
        const SearchHit &h = hits.at(i);
        const SearchedConversation &c = conversations.at(h.conversation);
        if (options.json) {
            QJsonObject o{{Field::UserName, c.user},
                          {Field::DisplayName, SearchHitContactText(c.name, hits.member(i))},
                          {Field::Content, hits.content(i)}};
            const bool timed = h.time != kSearchHitNoTime;
            o.insert(Field::Time, timed ? QJsonValue(IsoTime(h.time)) : QJsonValue(QJsonValue::Null));
            o.insert(Field::TimeUnix, timed ? QJsonValue(h.time) : QJsonValue(QJsonValue::Null));
            o.insert(Field::Direction, h.des == Direction::Sent       ? QJsonValue(QStringLiteral("me"))
                                       : h.des == Direction::Received ? QJsonValue(QStringLiteral("them"))
                                                                      : QJsonValue(QJsonValue::Null));
            out.json(o);
            continue;
        }
        const QString &name = conversations.at(h.conversation).name;
        text.clear();
        if (h.memberBytes == 0) {
            QByteArray &encoded = conversationNames[size_t(h.conversation)];
            if (encoded.isNull())
                encoded = OneLine(SearchHitContactText(name, QString())).toUtf8();
            text += encoded;
        } else {
            text += OneLine(SearchHitContactText(name, hits.member(i))).toUtf8();
        }
        text += '\t';
        text += SearchHitTimeText(h.time).toUtf8();
        text += '\t';
        text += directions[h.des == Direction::Sent ? 1 : h.des == Direction::Received ? 2 : 0];
        text += '\t';
        text += hits.contentUtf8(i);
        out.utf8Line(text);
    }
    return outcome.skipped ? ExitCode::Unreadable : ExitCode::Ok;
}

} // namespace

int RunCommand(const CliOptions &options)
{
    if (options.mode == CliOptions::Mode::List)
        return RunList(options);
    Account account;
    const int opened = OpenAccount(options, account);
    if (opened != ExitCode::Ok)
        return opened;
    int result = ExitCode::Ok;
    switch (options.mode) {
    case CliOptions::Mode::Contacts:
        result = RunContacts(options, account);
        break;
    case CliOptions::Mode::Export:
        result = RunExport(options, account);
        break;
    case CliOptions::Mode::Search:
        result = RunSearch(options, account);
        break;
    default:
        break;
    }
    // The rest was listed or written; the code says that something was not.
    if (result == ExitCode::Ok && (!account.unreadable.isEmpty() || account.damagedFiles > 0))
        result = ExitCode::Unreadable;
    return result;
}
