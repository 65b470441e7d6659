#include "ui/seams.h"

#include "ui/passworddialog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QApplication>

namespace {

class RealMessageBoxes : public MessageBoxSeam
{
public:
    void show(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon) override
    {
        QMessageBox box(icon == BoxIcon::Warning ? QMessageBox::Warning
                        : icon == BoxIcon::Error ? QMessageBox::Critical
                                                 : QMessageBox::Information,
                        caption, QString(text).replace(u'\r', u'\n'), QMessageBox::Ok, parent);
        box.exec();
    }
};

// Turns "Name (*.x)|*.x|Other (*.y)|*.y" into Qt's list of name filters.
QStringList qtFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out;
}

class RealFileDialogs : public FileDialogSeam
{
public:
    QString existingDirectory(QWidget *parent, const QString &title, const QString &startDir) override
    {
        return QFileDialog::getExistingDirectory(parent, title, startDir);
    }

    bool saveFile(QWidget *parent, SaveFileRequest &request) override
    {
        QFileDialog dialog(parent, request.title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        const QStringList filters = qtFilters(request.filter);
        dialog.setNameFilters(filters);
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
        QString ext = request.defaultExt;
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        request.fileName = dialog.selectedFiles().first();
        request.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (request.filterIndex < 1)
            request.filterIndex = 1;
        return true;
    }
};

class RealUrlOpener : public UrlOpenerSeam
{
public:
    void open(const QUrl &url) override { QDesktopServices::openUrl(url); }
};

class RealPasswords : public PasswordSeam
{
public:
    bool askPassword(QWidget *parent, const QString &text, QByteArray &password) override
    {
        PasswordDialog dialog(text, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        password = dialog.takePassword();
        return true;
    }
};

RealMessageBoxes g_realBoxes;
RealFileDialogs g_realDialogs;
RealUrlOpener g_realOpener;
RealPasswords g_realPasswords;
PasswordSeam *g_passwords = &g_realPasswords;
MessageBoxSeam *g_boxes = &g_realBoxes;
FileDialogSeam *g_dialogs = &g_realDialogs;
UrlOpenerSeam *g_opener = &g_realOpener;

} // namespace

MessageBoxSeam &MessageBoxes() { return *g_boxes; }
FileDialogSeam &FileDialogs() { return *g_dialogs; }
UrlOpenerSeam &UrlOpener() { return *g_opener; }
PasswordSeam &Passwords() { return *g_passwords; }

void SetMessageBoxes(MessageBoxSeam *seam) { g_boxes = seam ? seam : &g_realBoxes; }
void SetFileDialogs(FileDialogSeam *seam) { g_dialogs = seam ? seam : &g_realDialogs; }
void SetUrlOpener(UrlOpenerSeam *seam) { g_opener = seam ? seam : &g_realOpener; }
void SetPasswords(PasswordSeam *seam) { g_passwords = seam ? seam : &g_realPasswords; }

void ShowWarning(QWidget *parent, const QString &text)
{
    MessageBoxes().show(parent, text, QStringLiteral("警告"), BoxIcon::Warning);
}

void ShowErrorBox(QWidget *parent, const QString &text)
{
    MessageBoxes().show(parent, text, QStringLiteral("错误"), BoxIcon::Error);
}

void ShowNotice(QWidget *parent, const QString &text)
{
    MessageBoxes().show(parent, text, QStringLiteral("提示"), BoxIcon::Information);
}

void ShowApplicationError(QWidget *parent, const QString &text)
{
    MessageBoxes().show(parent, text, QApplication::applicationName(), BoxIcon::Error);
}

bool OpenWebPage(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    UrlOpener().open(url);
    return true;
}
