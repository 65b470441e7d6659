#include "core/interfacelanguage.h"
#include "core/privatetempfolder.h"
#include "core/settingsfile.h"
#include "core/source/stagingfolder.h"
#include "ui/look.h"
#include "ui/qttranslations.h"
#include "ui/terminationsignals.h"
#include "ui/mainwindow.h"
#include "ui/busywindow.h"

#include <QApplication>
#include <QDir>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Files decrypted from a backup by a killed run of an earlier version,
    // in the system temporary folder, go first.
    RemoveStaleStagingFolders(QDir::tempPath());
    // Working copies of pictures, downloads and decrypted files stay private
    // to this run and go with it; what a killed run left behind goes now.
    const PrivateTempFolder temporaryFolder;
    QuitOnTerminationSignals(app);
    // The settings object exists before any window and outlives the message loop.
    auto settings = std::make_unique<TSettingsFile>(TSettingsFile::DefaultPath());
    SettingsFile = settings.get();

    QApplication::setApplicationName(QStringLiteral("Talvoro"));
    // Desktops match the window to talvoro.desktop and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("talvoro"));
    // Chinese or English, chosen once for the run: the window's texts, then
    // Qt's own (message-box buttons, file dialogs) in the same language.
    const InterfaceLanguage language = InterfaceLanguageOfThisRun(settings.get());
    InstallInterfaceTranslation(app, language);
    InstallQtTranslations(app, language);
    // Fusion with the slate style sheet; if the sheet is missing, plain Fusion.
    ApplyApplicationLook(app);

    int rc = 0;
    {
        MainWindow form1;
        g_mainWindow = &form1;
        BusyWindow form7(&form1);
        g_busyWindow = &form7;
        form1.show();
        rc = app.exec();
        g_busyWindow = nullptr;
        g_mainWindow = nullptr;
    }
    SettingsFile = nullptr;
    return rc;
}
