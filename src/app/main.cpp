#include "core/settingsfile.h"
#include "ui/look.h"
#include "ui/tform1.h"
#include "ui/tform7.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The settings object exists before any window and outlives the message loop.
    auto settings = std::make_unique<TSettingsFile>(TSettingsFile::DefaultPath());
    SettingsFile = settings.get();

    QApplication::setApplicationName(QStringLiteral("Talvoro"));
    // Fusion with the slate style sheet; if the sheet is missing, plain Fusion.
    ApplyApplicationLook(app);

    int rc = 0;
    {
        TForm1 form1;
        Form1 = &form1;
        TForm7 form7(&form1);
        Form7 = &form7;
        form1.show();
        rc = app.exec();
        Form7 = nullptr;
        Form1 = nullptr;
    }
    SettingsFile = nullptr;
    return rc;
}
