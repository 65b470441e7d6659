// talvoro-export: the viewer's store reading and export, without a window.
#include "cli/commands.h"
#include "cli/options.h"

#include <QCoreApplication>

#include <cstdio>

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
        const QByteArray text = HelpText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return ExitCode::Ok;
    }
    return RunCommand(options);
}
