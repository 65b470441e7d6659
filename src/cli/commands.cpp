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
#include "core/exportfolder.h"
#include "core/messagecontent.h"
#include "core/messagestore.h"
#include "core/source/accountsource.h"
#include "core/searchall.h"
#include "core/sqlite.h"
#include "core/storelayout.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

void PrintError(const QString &text)
{
    std::fprintf(stderr, "talvoro-export: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Standard output, buffered when it goes to a file or a pipe; on a terminal
// every line is flushed so that it lands before the next progress line.
class Output
{
public:
    Output() : m_terminal(isatty(fileno(stdout)) == 1) {}
    bool terminal() const { return m_terminal; }
    void line(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fputc('\n', stdout);
        if (m_terminal)
            std::fflush(stdout);
    }
    ~Output() { std::fflush(stdout); }

private:
    bool m_terminal;
};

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

    bool hasConversation(const Contact &c) const { return tables.contains(ChatTableName(c.hash)); }
};

// The export folder or backup of the command line, unlocked when it is an
// encrypted backup.
int OpenSource(const CliOptions &options, std::unique_ptr<AccountSource> &source)
{
    const QString &folder = options.folder;
    if (!DirectoryExists(folder)) {
        PrintError(QStringLiteral("The export folder \"%1\" does not exist or is not a folder.").arg(folder));
        return ExitCode::Unreadable;
    }
    if (!QFileInfo(folder).isReadable()) {
        PrintError(QStringLiteral("The export folder \"%1\" cannot be read (permission denied).").arg(folder));
        return ExitCode::Unreadable;
    }
    SourceError error;
    source = OpenAccountSource(folder, &error);
    if (!source) {
        PrintError(QStringLiteral("Cannot read the backup \"%1\": %2").arg(folder, error.detail));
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
            PrintError(QStringLiteral("The password in \"%1\" does not open the backup \"%2\".")
                           .arg(options.passwordFile, folder));
        else
            PrintError(QStringLiteral("Cannot read the backup \"%1\": %2").arg(folder, error.detail));
        return ExitCode::Unreadable;
    }
    if (!StdinIsTerminal()) {
        PrintError(QStringLiteral("The backup \"%1\" is encrypted: give its password with --password-file FILE, or "
                                  "run on a terminal to be asked for it.")
                       .arg(folder));
        return ExitCode::Usage;
    }
    constexpr int kTries = 3;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (!PromptPassword(QStringLiteral("Password of the backup: "), &password)) {
            PrintError(QStringLiteral("No password was given."));
            return ExitCode::Usage;
        }
        if (tryPassword(password))
            return ExitCode::Ok;
        if (error.kind != SourceError::WrongPassword) {
            PrintError(QStringLiteral("Cannot read the backup \"%1\": %2").arg(folder, error.detail));
            return ExitCode::Unreadable;
        }
        PrintError(QStringLiteral("Wrong password."));
    }
    return ExitCode::Unreadable;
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
            PrintError(QStringLiteral("There is no account folder \"%1\" in \"%2\".").arg(code, folder));
            return ExitCode::Unreadable;
        }
        if (!source.contains(code, storeName)) {
            PrintError(QStringLiteral("The account \"%1\" has no message store (%2 is missing).")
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
            PrintError(QStringLiteral("No account folder in \"%1\" has a message store (DB/MM.sqlite).").arg(folder));
            return ExitCode::Unreadable;
        }
    }
    account.code = code;
    SourceError error;
    account.store = source.localFile(code, storeName, &error);
    if (account.store.isEmpty()) {
        PrintError(QStringLiteral("Cannot read the message store of the account \"%1\": %2").arg(code, error.detail));
        return ExitCode::Unreadable;
    }

    QList<StoreProblem> unavailable;
    const StoreFiles files = LocateStoreFiles(source, code, account.store, &unavailable);
    // A split store whose contact or message files the source could not hand out.
    account.split = files.isSplit() || !unavailable.isEmpty();
    SqlQuery list(&account.db);
    ContactTimesReport report;
    if (account.split) {
        QString error;
        if (!account.splitStore.open(account.db, files, &error)) {
            PrintError(QStringLiteral("Cannot open the message store \"%1\": %2").arg(account.store, error));
            return ExitCode::Unreadable;
        }
        try {
            account.splitStore.computeContactTimes(account.db, {});
            list.setSql(StoreSql::ContactList());
            list.open();
            account.tables = account.splitStore.tableNames();
        } catch (const AppError &e) {
            PrintError(QStringLiteral("Cannot read the contact list of \"%1\": %2").arg(account.store, e.text()));
            return ExitCode::Unreadable;
        }
        // Told before any output, once per file; the rest of the account is read.
        for (const StoreProblem &p : unavailable + account.splitStore.takeProblems()) {
            PrintError(QStringLiteral("cannot read %1: %2; what it holds is left out")
                           .arg(StoreFolder(MakeAccountDir(folder, code)) + p.file, p.reason));
            ++account.damagedFiles;
        }
    } else {
        if (!account.db.open(account.store, SqlConnection::ReadOnly)) {
            QString reason = account.db.errorText();
            // The engine reads a write-ahead log only beside a shared-memory file,
            // which it must be able to create.
            if (FileExists(account.store + QStringLiteral("-wal")) && !FileExists(account.store + QStringLiteral("-shm")))
                reason += QStringLiteral(" (the store has a write-ahead log, MM.sqlite-wal, which can only be read where "
                                         "MM.sqlite-shm can be created: copy the account folder to a writable place)");
            PrintError(QStringLiteral("Cannot open the message store \"%1\": %2").arg(account.store, reason));
            return ExitCode::Unreadable;
        }
        try {
            OpenContactListReadOnly(account.db, account.scratch, list, &report);
            account.tables = StoreTableNames(account.db);
        } catch (const AppError &e) {
            PrintError(QStringLiteral("Cannot read the contact list of \"%1\": %2").arg(account.store, e.text()));
            return ExitCode::Unreadable;
        }
    }
    const int name = list.fieldIndex(QStringLiteral("NickName0"));
    const int user = list.fieldIndex(QStringLiteral("UsrName"));
    const int time = list.fieldIndex(QStringLiteral("ltime0"));
    account.contacts.reserve(list.recordCount());
    for (int row = 0; row < list.recordCount(); ++row) {
        Contact c;
        c.name = list.text(row, name);
        c.user = list.text(row, user);
        c.hash = Md5Lower(c.user);
        c.time = list.text(row, time);
        account.contacts.append(c);
    }
    for (const SkippedConversation &skipped : std::as_const(report.skipped)) {
        account.unreadable.insert(skipped.userName);
        const auto found = std::find_if(account.contacts.cbegin(), account.contacts.cend(),
                                        [&](const Contact &c) { return c.user == skipped.userName; });
        Contact c = found != account.contacts.cend() ? *found : Contact{QString(), skipped.userName, {}, {}};
        PrintError(QStringLiteral("skipped %1 (%2): cannot read the conversation: %3")
                       .arg(OneLine(c.name), OneLine(c.user), OneLine(skipped.error)));
    }
    return ExitCode::Ok;
}

// The conversation as the window would show it: whole and in the table's own
// order as a click on the contact loads it, or searched as the search button
// does once a filter or the reverse order is asked for.
ConversationStatement StatementFor(const SearchStrip &strip, const QString &hash)
{
    const StripPieces pieces = PiecesOfStrip(strip);
    if (!SearchIsFiltered(pieces.keyword, strip.direction, strip.type) && !strip.reversed)
        return WholeConversation(hash);
    return SearchConversation(pieces.directionFilter, pieces.typeFilter, pieces.order, hash, pieces.keyword);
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
    Output out;
    for (const QString &code : source->accounts())
        out.line(code);
    return ExitCode::Ok;
}

int RunContacts(Account &account)
{
    Output out;
    int failures = 0;
    for (const Contact &c : std::as_const(account.contacts)) {
        QString count = QStringLiteral("0");
        if (account.unreadable.contains(c.user)) {
            count.clear();   // reported when the list was built
        } else if (account.hasConversation(c)) {
            account.scratch.setSql(StoreSql::MessageCountPrefix() + c.hash);
            try {
                account.scratch.open();
                count = account.scratch.text(0, 0);
            } catch (const AppError &e) {
                PrintError(QStringLiteral("cannot count the messages of %1 (%2): %3").arg(c.name, c.user, e.text()));
                count.clear();
                ++failures;
            }
        }
        QString line = OneLine(c.name) + u'\t' + OneLine(c.user) + u'\t' + c.time + u'\t' + count;
        // Where a split store keeps the conversation.
        if (account.split)
            line += u'\t' + account.splitStore.filesHolding(ChatTableName(c.hash)).join(u',');
        out.line(line);
    }
    return failures ? ExitCode::Unreadable : ExitCode::Ok;
}

int RunExport(const CliOptions &options, Account &account)
{
    QList<int> chosen;
    for (int i = 0; i < account.contacts.size(); ++i)
        if (options.all || account.contacts.at(i).user == options.contact)
            chosen << i;
    if (!options.all && chosen.isEmpty()) {
        PrintError(QStringLiteral("There is no contact with the user name \"%1\" (see --contacts).").arg(options.contact));
        return ExitCode::Usage;
    }

    if (!QDir().mkpath(options.outDir) || !DirectoryExists(options.outDir)) {
        PrintError(QStringLiteral("Cannot create the output folder \"%1\".").arg(options.outDir));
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
    ExportTable index({QStringLiteral("好友名"), QStringLiteral("用户名"), QStringLiteral("最后聊天"),
                       QStringLiteral("消息数"), QStringLiteral("文件")});
    QSet<QString> usedNames;   // lower case: some file systems ignore letter case
    Output out;
    Progress progress(int(chosen.size()));
    int failures = 0;
    ExportCommitQueue commits;
    const auto showCommitted = [&] {
        const QStringList done = commits.takeCommitted();
        if (!done.isEmpty() && out.terminal())
            progress.clear();
        for (const QString &path : done)
            out.line(path);
    };
    const auto unwritable = [&](const QString &error) {
        progress.clear();
        PrintError(error);
        return ExitCode::Unwritable;
    };

    for (int n = 0; n < chosen.size(); ++n) {
        const Contact &c = account.contacts.at(chosen.at(n));
        QString count = QStringLiteral("0");
        QString file;
        if (!account.hasConversation(c)) {
            progress.step(n + 1, OneLine(c.name), QStringLiteral("no conversation"));
            index.addRow({c.name, c.user, c.time, count, file});
            continue;
        }
        const ConversationStatement st = StatementFor(options.strip, c.hash);
        account.conversation.setSql(st.sql);
        account.conversation.setParams(st.params);
        try {
            account.conversation.open();
        } catch (const AppError &e) {
            progress.report(SkippedText(c, e.text()));
            ++failures;
            index.addRow({c.name, c.user, c.time, QString(), file});
            continue;
        }
        const int rows = account.conversation.recordCount();
        count = QString::number(rows);
        // Like the window's export, an empty result writes no file.
        if (rows > 0) {
            QString base = ContactExportBaseName(c.name, c.hash);
            for (int k = 2; usedNames.contains(base.toLower()); ++k)
                base = ContactExportBaseName(c.name, c.hash) + u'_' + QString::number(k);
            usedNames.insert(base.toLower());
            file = base + u'.' + ext;
            const QString path = outDir.filePath(file);
            const MessageContentReader reader(IsGroupChat(c.user), names.lookup());
            QString error;
            if (web || options.format == QStringLiteral("xlsx")) {
                // These writers put their file (and folder) into place themselves.
                bool written = false;
                if (web) {
                    const MessageQueryWebSource source(account.conversation, reader, c.name);
                    const WebPageInfo info{c.name, c.user, c.hash,
                                           options.all ? QStringLiteral("index.html") : QString()};
                    written = WriteWebExport(path, source, info, accountFiles, &error);
                } else {
                    const MessageQueryRowSource source(account.conversation, &reader);
                    written = WriteXlsxExport(path, source, source.layout(), &error);
                }
                if (!written)
                    return unwritable(error);
                if (out.terminal())
                    progress.clear();
                out.line(path);
            } else {
                const MessageQueryRowSource source(account.conversation, &reader);
                auto target = std::make_unique<ExportFile>(path);
                const bool written = options.format == QStringLiteral("html")
                                         ? WriteHtmlFile(*target, source, source.layout(), &error)
                                         : WriteXlsFile(*target, source, source.layout(), &error);
                if (!written)
                    return unwritable(error);
                // Renamed into place in the background while the next one is written.
                commits.commit(std::move(target));
                if (commits.failed(&error))
                    return unwritable(error);
                showCommitted();
            }
        }
        // Only one conversation is held at a time.
        account.conversation.close();
        progress.step(n + 1, OneLine(c.name), MessageCountText(rows, QStringLiteral("message"), QStringLiteral("messages")));
        index.addRow({c.name, c.user, c.time, count, file});
    }

    QString error;
    if (!commits.wait(&error))
        return unwritable(error);
    showCommitted();
    if (options.all) {
        ExportLayout layout;
        layout.linkColumn = 4;
        const QString path = outDir.filePath(QStringLiteral("index.html"));
        if (!WriteHtmlExport(path, index, layout, &error))
            return unwritable(error);
        if (out.terminal())
            progress.clear();
        out.line(path);
    }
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
    request.keyword = options.search;
    request.direction = options.strip.direction;
    request.type = options.strip.type;
    request.since = options.since;
    request.until = options.until;

    Progress progress(int(conversations.size()));
    SearchHits hits;
    SearchAllHooks hooks;
    hooks.batch = [&hits](SearchHits &&batch) {
        const int boundary = hits.size();
        hits.append(std::move(batch));
        hits.mergeAt(boundary);
    };
    hooks.progress = [&](int done, int) {
        progress.step(done, OneLine(conversations.at(done - 1).name), QStringLiteral("searched"));
    };
    const SearchAllOutcome outcome = SearchAllConversations(account.db, conversations, account.tables, request, hooks);
    for (const QString &reason : outcome.skippedReasons)
        progress.report(QStringLiteral("talvoro-export: skipped %1: cannot read the conversation").arg(OneLine(reason)));

    Output out;
    if (out.terminal())
        progress.clear();
    // Oldest first, as the strip's time order; --reverse puts the newest first.
    for (int k = 0; k < hits.size(); ++k) {
        const int i = options.strip.reversed ? hits.size() - 1 - k : k;
        const SearchHit &h = hits.at(i);
        out.line(OneLine(SearchHitContactText(conversations.at(h.conversation).name, hits.member(i))) + u'\t'
                 + SearchHitTimeText(h.time) + u'\t' + DirectionLabel(h.des) + u'\t' + hits.content(i));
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
        result = RunContacts(account);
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
