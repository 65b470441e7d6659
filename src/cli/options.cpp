/*
 * Turns the argument list, without the program name, into a CliOptions value for main, which
 * reports a failure's text on standard error and exits with the usage code. ParseOptions lets
 * QCommandLineParser split the words, then checks in a fixed order: help and version first,
 * repeated options, the single folder argument, exactly one command, the values of shared options,
 * and last the options each command refuses or needs. The word tables map the filter words to
 * their enum values, and HelpText and VersionText give the text main prints for the two
 * informational modes.
 */
#include "cli/options.h"

#include "core/appversion.h"
#include "core/interfacelanguage.h"

#include <QCommandLineParser>

namespace {

// What the filter options' words stand for.
const QList<std::pair<QString, MessageDirection>> kDirections = {{QStringLiteral("all"), MessageDirection::Any},
                                                                 {QStringLiteral("them"), MessageDirection::Received},
                                                                 {QStringLiteral("me"), MessageDirection::Sent}};
// "all" maps to MessageKind::Any, which the search branch below accepts together with Text.
const QList<std::pair<QString, MessageKind>> kKinds = {{QStringLiteral("all"), MessageKind::Any},
                                                       {QStringLiteral("text"), MessageKind::Text},
                                                       {QStringLiteral("picture"), MessageKind::Picture},
                                                       {QStringLiteral("voice"), MessageKind::Voice}};

// The value a word stands for; false for a word that is none of them.
template<typename Value>
bool valueOfWord(const QList<std::pair<QString, Value>> &words, const QString &word, Value &value)
{
    // Words are compared exactly and case-sensitively, so "Me" or "TEXT" match nothing and the
    // caller's option is refused; the first pair whose word matches wins.
    for (const auto &[w, v] : words) {
        if (w == word) {
            value = v;
            return true;
        }
    }
    // On a miss the value is left untouched, so the default filter field keeps its earlier value.
    return false;
}

} // namespace

// Returned unchanged for main to write to standard output; the text ends with a line break, so
// nothing is appended when printed.
QString HelpText()
{
    return QStringLiteral(
        "Usage: talvoro-export FOLDER --list [--json | --no-header]\n"
        "  or:  talvoro-export FOLDER [-a CODE] --contacts [--json | --no-header]\n"
        "  or:  talvoro-export FOLDER [-a CODE] (--contact USERNAME | --all) -f xls|html|web|xlsx -o DIR [FILTERS] [-q]\n"
        "  or:  talvoro-export FOLDER [-a CODE] --search K [FILTERS] [--since YYYY-MM-DD] [--until YYYY-MM-DD]\n"
        "                 [--json | --no-header] [-q]\n"
        "  FILTERS: [--keyword K] [--direction all|them|me] [--type all|text|picture|voice] [--reverse]\n"
        "           (--search: no --keyword, --type all or text)\n"
        "\n"
        "Reads the chat history that the iOS WeChat app keeps, from FOLDER, a copy of the\n"
        "app's Documents folder (the export folder the viewer Talvoro opens), or an iPhone\n"
        "backup folder (one holding Manifest.db and Manifest.plist, as made by\n"
        "\"idevicebackup2 backup --full DIR\"), plain or encrypted. The message store is\n"
        "opened read-only and never changed; nothing is written into a backup.\n"
        "\n"
        "Commands:\n"
        "  --list               Print the account folders of FOLDER, one per line, in the\n"
        "                       order the viewer's account drop-down lists them, each with\n"
        "                       \"yes\" when it holds a message store (DB/MM.sqlite), else \"no\".\n"
        "  --contacts           Print the account's contacts, newest conversation first and\n"
        "                       contacts without a time last, as tab-separated lines:\n"
        "                       display name (remark or nickname), user name, time of the\n"
        "                       last message (or \"文件没有记录！\"), number of messages;\n"
        "                       for an account whose conversations are spread over\n"
        "                       message_<n>.sqlite files, also the files holding each one.\n"
        "  --contact USERNAME   Export the conversation with the contact of this user name.\n"
        "  --all                Export every conversation, and write index.html listing each\n"
        "                       contact with its time, its count and a link to its file.\n"
        "                       Conversation tables that no contact owns are exported too,\n"
        "                       named by their hash, and reported on standard error. A\n"
        "                       write error stops the run; index.html then lists what was\n"
        "                       written.\n"
        "  --search K           Print every text message of every conversation that contains\n"
        "                       K, oldest first (newest first with --reverse), as\n"
        "                       tab-separated lines: display name (for a group, the member's\n"
        "                       name follows in brackets), time, direction (\"我\" or \"对方\"),\n"
        "                       the text on one line, cut to 160 characters around the hit.\n"
        "                       \"%\" and \"_\" in K match any run of characters and any one\n"
        "                       character. The viewer's \"搜索全部\" window finds the same.\n"
        "  -h, --help           Print this text.\n"
        "  -V, --version        Print the program's name and version.\n"
        "\n"
        "Options:\n"
        "  -a, --account CODE   The account folder (32 characters) to read. Without it, the\n"
        "                       first account folder in --list order that has a store\n"
        "                       (DB/MM.sqlite) is read.\n"
        "  --password-file FILE The password of an encrypted backup: the first line of FILE.\n"
        "                       Without it the password is asked for on the terminal (not\n"
        "                       echoed) when standard input is one; otherwise the run stops\n"
        "                       with exit code 2. Decrypted files are kept in a private\n"
        "                       folder (mode 0700) in the temporary folder while the program\n"
        "                       runs and removed when it ends (or at the next start, if it\n"
        "                       was killed).\n"
        "  -f, --format F       Export format: xls, an Excel 97-2003 workbook (.xls,\n"
        "                       further sheets beyond 65,535 messages); html, one HTML\n"
        "                       page (.html); web, a web page (.html) with the pictures,\n"
        "                       videos and voice files copied into NAME_files beside it\n"
        "                       (with --all each page links back to index.html); xlsx,\n"
        "                       an Excel 2007 workbook (.xlsx, further sheets beyond\n"
        "                       1,048,575 messages) with times as date cells.\n"
        "                       Group members are named and app messages (links, files,\n"
        "                       locations, ...) are written as one readable line.\n"
        "  -o, --out DIR        Folder the files are written to; created when missing. Each\n"
        "                       file is named after the contact's display name and user hash\n"
        "                       (characters file systems refuse are replaced by \"_\"). Files\n"
        "                       are written under a temporary name and renamed when complete.\n"
        "  --json               For --list, --contacts and --search: one JSON object per\n"
        "                       line instead of tab-separated text, with the raw user name,\n"
        "                       the display name, times as ISO 8601 with the offset and as\n"
        "                       Unix seconds (null where there is none), the direction as\n"
        "                       \"me\" or \"them\" and the content with its line breaks.\n"
        "  --no-header          Leave out the first line of tab-separated output, which\n"
        "                       names the fields.\n"
        "  -q, --quiet          Print no progress.\n"
        "  --lang zh|en         Language of what the program writes in words: the headers,\n"
        "                       labels and placeholders of exported files and listings,\n"
        "                       and the error messages: Chinese or English. Without it\n"
        "                       TALVORO_LANGUAGE (zh or en) decides,\n"
        "                       else the system's language (LANGUAGE, LC_ALL, LC_MESSAGES,\n"
        "                       LANG): Chinese when it is a Chinese one.\n"
        "\n"
        "Filters of an export, as the viewer's search strip has them:\n"
        "  --keyword K          Only text messages containing K (\"%\" and \"_\" are wildcards).\n"
        "  --direction D        all, them (received) or me (sent by the account holder).\n"
        "  --type T             all, text, picture or voice. picture and voice ignore the\n"
        "                       keyword, as the viewer does.\n"
        "  --reverse            Newest message first.\n"
        "  --since DAY, --until DAY\n"
        "                       --search only: the first and the last day searched, as\n"
        "                       YYYY-MM-DD in local time; either may be left out.\n"
        "Without a keyword, direction or type a conversation is written whole, in the\n"
        "store's own order, as the viewer shows it when a contact is clicked; with any of\n"
        "them, or with --reverse, it is ordered by time, as the viewer's search does.\n"
        "\n"
        "Output: results go to standard output (--list, --contacts, --search; for an export\n"
        "the path of each file written). Tab-separated output starts with a line naming\n"
        "its fields. Progress goes to standard error, as one line that updates in place on\n"
        "a terminal (and is cleared before anything else is printed) and as plain lines\n"
        "otherwise. Times are local times.\n"
        "\n"
        "Exit codes:\n"
        "  0  done\n"
        "  2  usage error (unknown option, missing or conflicting argument, unknown contact,\n"
        "     an encrypted backup without a password to read)\n"
        "  3  the export folder or backup, the account or its store cannot be read (a wrong\n"
        "     password included), or the folder holds no account folder at all; also after\n"
        "     a run in which a conversation could not be read (it is reported and skipped,\n"
        "     the others are still written)\n"
        "  4  an output file or the output folder cannot be written\n"
        "\n"
        "Examples:\n"
        "  talvoro-export ~/WeChat-Documents --list\n"
        "  talvoro-export ~/WeChat-Documents --all --format html --out ~/chats\n"
        "  talvoro-export ~/WeChat-Documents --search 生日 > birthdays.tsv\n"
        "  talvoro-export ~/WeChat-Documents --contacts --json | jq -r .user_name\n");
}

QString VersionText()
{
    // TALVORO_VERSION is joined to the surrounding literals by the preprocessor, so it must expand
    // to a string literal; the result ends with a line break like the help text.
    return QStringLiteral("talvoro-export " TALVORO_VERSION "\n");
}

bool ParseOptions(const QStringList &arguments, CliOptions &options, QString *error)
{
    // Every failure goes through here: the message is stored only when the caller passed a place
    // for it, and false is returned so each check can end with "return fail(...)". Options filled
    // before a failure are left as they are.
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    QCommandLineParser parser;
    // A single dash followed by a word is read as that long option, so "-list" works like
    // "--list"; short options therefore cannot be bundled, as in "-qV".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Descriptions stay empty because the parser's generated help is never shown; HelpText
    // supplies the help text.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")}, QString());
    const QCommandLineOption list(QStringLiteral("list"), QString());
    const QCommandLineOption contacts(QStringLiteral("contacts"), QString());
    const QCommandLineOption contact(QStringLiteral("contact"), QString(), QStringLiteral("USERNAME"));
    const QCommandLineOption all(QStringLiteral("all"), QString());
    const QCommandLineOption search(QStringLiteral("search"), QString(), QStringLiteral("K"));
    const QCommandLineOption account({QStringLiteral("a"), QStringLiteral("account")}, QString(),
                                     QStringLiteral("CODE"));
    const QCommandLineOption format({QStringLiteral("f"), QStringLiteral("format")}, QString(),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption out({QStringLiteral("o"), QStringLiteral("out")}, QString(), QStringLiteral("DIR"));
    const QCommandLineOption keyword(QStringLiteral("keyword"), QString(), QStringLiteral("K"));
    const QCommandLineOption direction(QStringLiteral("direction"), QString(), QStringLiteral("D"));
    const QCommandLineOption type(QStringLiteral("type"), QString(), QStringLiteral("T"));
    const QCommandLineOption reverse(QStringLiteral("reverse"), QString());
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption since(QStringLiteral("since"), QString(), QStringLiteral("DAY"));
    const QCommandLineOption until(QStringLiteral("until"), QString(), QStringLiteral("DAY"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, QString());
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption noHeader(QStringLiteral("no-header"), QString());
    const QCommandLineOption lang(QStringLiteral("lang"), QString(), QStringLiteral("LANG"));
    parser.addOptions({help, version, list, contacts, contact, all, search, account, format, out, keyword, direction,
                       type, reverse, passwordFile, since, until, quiet, json, noHeader, lang});
    // parse() is used instead of process(), which would print and exit on its own; parse() expects
    // the program name first, so one is put back before the arguments.
    if (!parser.parse(QStringList{QStringLiteral("talvoro-export")} + arguments))
        return fail(parser.errorText());

    // Help and version are checked before any other rule, so "FOLDER --list --all --help" still
    // prints the help; only an option the parser does not know fails earlier.
    if (parser.isSet(help)) {
        options.mode = CliOptions::Mode::Help;
        return true;
    }
    if (parser.isSet(version)) {
        options.mode = CliOptions::Mode::Version;
        return true;
    }
    // An option given twice would silently use one of the values; -o and
    // --out are the same option.
    QStringList given;
    // optionNames() lists the names as typed, once per occurrence, so a repeated option appears
    // twice. For the four options with a short and a long name, each name is turned into the long
    // one: "-q --quiet" yields "quiet" twice and fails with "Option 'quiet' is given more than
    // once."
    for (const QString &name : parser.optionNames()) {
        const auto same = [&](const QCommandLineOption &o) { return o.names().contains(name); };
        QString canonical = name;
        for (const QCommandLineOption *o : {&account, &format, &out, &quiet})
            if (same(*o))
                canonical = o->names().constLast();
        if (given.contains(canonical))
            return fail(QStringLiteral("Option '%1' is given more than once.").arg(canonical));
        given << canonical;
    }

    // Exactly one word without a dash must be left: the folder to read.
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("No export folder given (see --help)."));
    if (positional.size() > 1)
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(positional.at(1)));
    options.folder = positional.first();
    // An empty argument, as from an unset shell variable in quotes, counts as no folder.
    if (options.folder.isEmpty())
        return fail(QStringLiteral("The export folder is empty."));

    // --contact and --all count as one command here, so "--contact X --all" gives 1; the second
    // check below refuses that pair on its own.
    const bool exporting = parser.isSet(contact) || parser.isSet(all);
    const int commands = int(parser.isSet(list)) + int(parser.isSet(contacts)) + int(exporting)
                         + int(parser.isSet(search));
    if (commands == 0)
        return fail(QStringLiteral("Say what to do: --list, --contacts, --contact, --all or --search (see --help)."));
    // For example "--list --search K" gives 2 and is refused with this message.
    if (commands > 1 || (parser.isSet(contact) && parser.isSet(all)))
        return fail(QStringLiteral("Give only one of --list, --contacts, --contact, --all and --search."));

    // Options that the chosen command does not use are refused rather than ignored.
    const auto refuse = [&](const QList<const QCommandLineOption *> &unused, const QString &command) {
        // The first unused option found is named in the message; a command with none set passes.
        for (const QCommandLineOption *option : unused)
            if (parser.isSet(*option))
                return fail(QStringLiteral("--%1 does not go with %2.").arg(option->names().constLast(), command));
        return true;
    };

    // The password file, like --quiet and --lang, goes with every command, so it appears in no
    // refusal list below.
    if (parser.isSet(passwordFile)) {
        options.passwordFile = parser.value(passwordFile);
        if (options.passwordFile.isEmpty())
            return fail(QStringLiteral("--password-file needs a file name."));
    }

    if (parser.isSet(account)) {
        options.account = parser.value(account);
        if (options.account.isEmpty())
            return fail(QStringLiteral("--account needs an account folder name."));
    }

    // Direction and type are read before the command is known; --list and --contacts refuse them
    // later, so a wrong word is reported first even there.
    if (parser.isSet(direction)) {
        if (!valueOfWord(kDirections, parser.value(direction), options.filter.direction))
            return fail(QStringLiteral("--direction must be all, them or me."));
    }
    if (parser.isSet(type)) {
        if (!valueOfWord(kKinds, parser.value(type), options.filter.kind))
            return fail(QStringLiteral("--type must be all, text, picture or voice."));
    }
    if (parser.isSet(lang)) {
        // The language is stored as the code of the parsed language, so main can parse
        // options.language again and install that translation.
        InterfaceLanguage language;
        if (!ParseInterfaceLanguage(parser.value(lang), language))
            return fail(QStringLiteral("--lang must be zh or en."));
        options.language = InterfaceLanguageCode(language);
    }
    // Reverse order is taken for any command here; the command branches decide later whether the
    // option is allowed.
    options.filter.newestFirst = parser.isSet(reverse);
    options.quiet = parser.isSet(quiet);
    options.json = parser.isSet(json);
    options.header = !parser.isSet(noHeader);
    // This applies whatever the command; for an export both options are refused anyway further
    // down.
    if (options.json && !options.header)
        return fail(QStringLiteral("--no-header does not go with --json: JSON lines have no header."));

    // The branches are tried in the order list, contacts, search, export; the earlier check
    // guarantees exactly one of them applies. --list refuses --account because it prints every
    // account folder.
    if (parser.isSet(list)) {
        options.mode = CliOptions::Mode::List;
        return refuse({&account, &format, &out, &keyword, &direction, &type, &reverse, &since, &until},
                      QStringLiteral("--list"));
    }
    // --contacts needs an account and so accepts --account, but none of the filters, which belong
    // to an export or a search.
    if (parser.isSet(contacts)) {
        options.mode = CliOptions::Mode::Contacts;
        return refuse({&format, &out, &keyword, &direction, &type, &reverse, &since, &until},
                      QStringLiteral("--contacts"));
    }
    // A search keeps --direction, --type and --reverse from the filters but takes its text from
    // --search, so --keyword is refused rather than left to clash with it.
    if (parser.isSet(search)) {
        options.mode = CliOptions::Mode::Search;
        if (!refuse({&format, &out, &keyword}, QStringLiteral("--search")))
            return false;
        // The keyword is stored as given; the blank check only tests what TrimBlanks leaves of it.
        options.search = parser.value(search);
        if (TrimBlanks(options.search).isEmpty())
            return fail(QStringLiteral("--search needs a keyword that is not blank."));
        // Picture and voice searches drop the keyword in the viewer.
        if (options.filter.kind != MessageKind::Any && options.filter.kind != MessageKind::Text)
            return fail(QStringLiteral("--search looks in text messages: --type must be all or text."));
        // The search text also becomes the filter's keyword, so the filter passed on carries it
        // together with the direction, type and day limits.
        options.filter.keyword = options.search;
        // The pairs join each option to the date field it fills; an option not given leaves its
        // field as an invalid QDate, which stands for no limit on that side.
        for (const auto &[option, day] :
             {std::pair{&since, &options.filter.since}, std::pair{&until, &options.filter.until}}) {
            if (!parser.isSet(*option))
                continue;
            *day = QDate::fromString(parser.value(*option), QStringLiteral("yyyy-MM-dd"));
            // A day that does not fit the pattern or does not exist, such as month 13, gives an
            // invalid date. Both options have a single name, so constFirst() names the one that
            // failed.
            if (!day->isValid())
                return fail(QStringLiteral("--%1 needs a day as YYYY-MM-DD, not '%2'.")
                                .arg(option->names().constFirst(), parser.value(*option)));
        }
        // The check runs only when both days are given; the same day for both is allowed, as only
        // an earlier --until is refused.
        if (options.filter.since.isValid() && options.filter.until.isValid()
            && options.filter.until < options.filter.since)
            return fail(QStringLiteral("--until is before --since."));
        // The search branch ends here; the export rules below never see it.
        return true;
    }

    // Only the export case reaches this point: --contact or --all is set.
    if (!refuse({&since, &until}, QStringLiteral("an export")))
        return false;
    // The mode is set before the remaining checks, so a failure after this line leaves Export in
    // the options.
    options.mode = CliOptions::Mode::Export;
    // The refusal names the export command actually given, --all or --contact, in the message.
    if (!refuse({&json, &noHeader}, parser.isSet(all) ? QStringLiteral("--all") : QStringLiteral("--contact")))
        return false;
    options.all = parser.isSet(all);
    // value() gives an empty string when --contact is absent, which is the case with --all.
    options.contact = parser.value(contact);
    // With --contact given an empty value, as in --contact "", the export is refused.
    if (!options.all && options.contact.isEmpty())
        return fail(QStringLiteral("--contact needs a user name."));
    if (!parser.isSet(format))
        return fail(QStringLiteral("An export needs --format xls, html, web or xlsx."));
    const QString f = parser.value(format);
    // The format word is matched case-sensitively against the four accepted words, so "XLS" is
    // refused.
    if (!QStringList{QStringLiteral("xls"), QStringLiteral("html"), QStringLiteral("web"), QStringLiteral("xlsx")}
             .contains(f))
        return fail(QStringLiteral("--format must be xls, html, web or xlsx."));
    options.format = f;
    // An --out given with an empty value is refused like a missing one.
    if (!parser.isSet(out) || parser.value(out).isEmpty())
        return fail(QStringLiteral("An export needs --out DIR."));
    options.outDir = parser.value(out);
    // Without --keyword this is empty; direction, type and reverse order were stored earlier, so
    // the filter is complete on return.
    options.filter.keyword = parser.value(keyword);
    return true;
}
