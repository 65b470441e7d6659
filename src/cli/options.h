#pragma once

#include "core/conversation.h"

#include <QDate>
#include <QString>
#include <QStringList>

// Exit codes of talvoro-export.
namespace ExitCode {
enum : int {
    Ok = 0,
    Usage = 2,        // bad command line
    Unreadable = 3,   // export folder, account, store or a conversation that cannot be read
    Unwritable = 4,   // an output file or folder that cannot be written
};
}

struct CliOptions
{
    enum class Mode { Help, Version, List, Contacts, Export, Search };
    Mode mode = Mode::Help;

    QString folder;    // the export folder, or an iPhone backup folder
    QString passwordFile;   // --password-file: where an encrypted backup's password is
    QString account;   // empty: the first account that has a store
    // Export: one contact by user name, or every contact.
    QString contact;
    bool all = false;
    QString format;   // --format: xls, html, web (page and pictures) or xlsx
    QString outDir;
    // --keyword, --direction, --type and --reverse; with --search its keyword
    // and the local days (inclusive) of --since and --until.
    ConversationFilter filter;
    // --search: the keyword looked for in every conversation.
    QString search;
    bool quiet = false;     // no progress on standard error
    bool json = false;      // --list, --contacts, --search: one JSON object per line
    bool header = true;     // tab-separated output starts with a line of field names
    QString language;       // --lang: "zh" or "en" for export headers; empty: TALVORO_LANGUAGE, else the system's
};

// Reads the arguments (without the program name). On a usage error returns
// false with a one-line reason.
bool ParseOptions(const QStringList &arguments, CliOptions &options, QString *error);

// What --help prints.
QString HelpText();
// What --version prints: "talvoro-export X.Y.Z".
QString VersionText();
