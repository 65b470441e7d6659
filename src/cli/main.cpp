// talvoro-export: the viewer's store reading and export, without a window.
#include "cli/commands.h"
#include "cli/options.h"
#include "core/interfacelanguage.h"
#include "core/privatetempfolder.h"
#include "core/source/stagingfolder.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Output that never reached its file (a full disk, a closed pipe's reader
// gone) must not pass for success: a script would take a cut list as whole.
int checkedStandardOutput(int code)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return code;
    const int error = errno;
    std::fprintf(stderr, "talvoro-export: cannot write the standard output: %s\n",
                 error ? std::strerror(error) : "write error");
    return code == ExitCode::Ok ? int(ExitCode::Unwritable) : code;
}

void Print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvoro-export"));

    CliOptions options;
    QString error;
    if (!ParseOptions(app.arguments().mid(1), options, &error)) {
        std::fprintf(stderr, "talvoro-export: %s\n", error.toUtf8().constData());
        return ExitCode::Usage;
    }
    if (options.mode == CliOptions::Mode::Help) {
        Print(HelpText());
        return checkedStandardOutput(ExitCode::Ok);
    }
    if (options.mode == CliOptions::Mode::Version) {
        Print(VersionText());
        return checkedStandardOutput(ExitCode::Ok);
    }
    // Export headers in the language asked for, else the system's.
    InterfaceLanguage language = InterfaceLanguageOfThisRun(nullptr);
    ParseInterfaceLanguage(options.language, language);
    InstallInterfaceTranslation(app, language);
    // Decrypted files left in the system temporary folder by a killed run of
    // an earlier version go first; now they live in the private folder below.
    RemoveStaleStagingFolders(QDir::tempPath());
    // Working files of this run (decrypted backup files among them) stay
    // private to it and go with it; the start sweeps killed runs' folders.
    const PrivateTempFolder temporaryFolder;
    return checkedStandardOutput(RunCommand(options));
}
