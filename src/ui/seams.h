#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>

class QDialog;
class QFileDialog;
class QWidget;

// The few places where the program would block on the user or hand work to the
// desktop. Each is one small interface; tests replace it with a double that
// records what was asked and answers it.

enum class BoxIcon { Warning, Error, Information };

class MessageBoxSeam
{
public:
    virtual ~MessageBoxSeam() = default;
    // A modal box with one OK button.
    virtual void show(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon) = 0;
};

struct SaveFileRequest
{
    QString title;
    QString filter;          // "Name (*.x)|*.x|..." as the window declares it
    int filterIndex = 1;     // 1-based entry, in and out
    QString defaultExt;      // ".xls"
    QString fileName;        // in: last name; out: chosen name
    bool overwritePrompt = true;
    QImage preview;          // a picture being saved, shown beside the dialog's files
};

class FileDialogSeam
{
public:
    virtual ~FileDialogSeam() = default;
    // The chosen folder, or an empty text when the user cancelled.
    virtual QString existingDirectory(QWidget *parent, const QString &title, const QString &startDir) = 0;
    // True with request.fileName/filterIndex filled in, false when cancelled.
    virtual bool saveFile(QWidget *parent, SaveFileRequest &request) = 0;
};

class UrlOpenerSeam
{
public:
    virtual ~UrlOpenerSeam() = default;
    virtual void open(const QUrl &url) = 0;
};

class PasswordSeam
{
public:
    virtual ~PasswordSeam() = default;
    // Asks for a password in a small modal dialog showing text. True with the
    // password's UTF-8 bytes on OK (the caller wipes them), false on Cancel.
    virtual bool askPassword(QWidget *parent, const QString &text, QByteArray &password) = 0;
};

// The box the real seam shows, not yet shown: a message box, or for a text
// taller than the screen a box of the screen's height whose text scrolls.
std::unique_ptr<QDialog> MakeMessageBox(QWidget *parent, const QString &text, const QString &caption, BoxIcon icon);

// Shows the picture, fitted to a preview box, beside the files of Qt's own
// (non-native) file dialog. Used by the real save dialog; a test may call it on
// a dialog it never shows.
void AddPicturePreview(QFileDialog &dialog, const QImage &picture);

MessageBoxSeam &MessageBoxes();
FileDialogSeam &FileDialogs();
UrlOpenerSeam &UrlOpener();
PasswordSeam &Passwords();

// Tests install their doubles; nullptr restores the real one.
void SetMessageBoxes(MessageBoxSeam *seam);
void SetFileDialogs(FileDialogSeam *seam);
void SetUrlOpener(UrlOpenerSeam *seam);
void SetPasswords(PasswordSeam *seam);

// Convenience wrappers with the program's captions.
void ShowWarning(QWidget *parent, const QString &text);      // "警告"
void ShowErrorBox(QWidget *parent, const QString &text);     // "错误"
void ShowNotice(QWidget *parent, const QString &text);       // "提示"
// The application's standard error box for an error no handler caught.
void ShowApplicationError(QWidget *parent, const QString &text);

// Opens a web page in the browser. Only http and https addresses are handed on:
// anything else (a program, a file: address) is ignored.
bool OpenWebPage(const QString &address);
