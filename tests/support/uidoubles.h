#pragma once

// Test doubles for the window layer's seams and a per-test environment.
// Header-only so that core tests, which never link widgets, can skip it.

#include "core/online/updateinfo.h"
#include "core/settingsfile.h"
#include "ui/seams.h"

#include <QList>
#include <QQueue>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <optional>

struct RecordedBox
{
    QString text;
    QString caption;
    BoxIcon icon;
};

class RecordingMessageBoxes : public MessageBoxSeam
{
public:
    void show(QWidget *, const QString &text, const QString &caption, BoxIcon icon) override
    {
        boxes.append({text, caption, icon});
    }
    QList<RecordedBox> boxes;
};

class ScriptedFileDialogs : public FileDialogSeam
{
public:
    QString existingDirectory(QWidget *, const QString &title, const QString &startDir) override
    {
        lastTitle = title;
        lastStartDir = startDir;
        ++folderCalls;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
    }
    bool saveFile(QWidget *, SaveFileRequest &request) override
    {
        saveRequests.append(request);
        if (saveAnswers.isEmpty())
            return false;
        const auto [name, index] = saveAnswers.dequeue();
        if (name.isEmpty())
            return false;
        request.fileName = name;
        request.filterIndex = index;
        return true;
    }
    QQueue<QString> folderAnswers;                 // empty text = cancel
    QQueue<std::pair<QString, int>> saveAnswers;   // empty name = cancel
    QList<SaveFileRequest> saveRequests;
    QString lastTitle, lastStartDir;
    int folderCalls = 0;
};

// Answers password requests from a queue: a text is typed and OK pressed; no
// answer left (or std::nullopt) is Cancel. Records the dialog's texts.
class ScriptedPasswords : public PasswordSeam
{
public:
    bool askPassword(QWidget *, const QString &text, QByteArray &password) override
    {
        asked.append(text);
        if (answers.isEmpty())
            return false;
        const std::optional<QByteArray> answer = answers.dequeue();
        if (!answer)
            return false;
        password = *answer;
        return true;
    }
    QQueue<std::optional<QByteArray>> answers;
    QStringList asked;
};

class RecordingUrlOpener : public UrlOpenerSeam
{
public:
    void open(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// Installs the doubles, a settings file and a temporary folder of the test's own,
// and removes them again when it goes out of scope.
class UiTestEnvironment
{
public:
    UiTestEnvironment()
        : m_oldTmp(qgetenv("TMPDIR"))
    {
        settings = std::make_unique<TSettingsFile>(m_dir.path() + QStringLiteral("/VeskWX.Dat"));
        SettingsFile = settings.get();
        qputenv("TMPDIR", (m_dir.path() + QStringLiteral("/tmp")).toUtf8());
        QDir().mkpath(m_dir.path() + QStringLiteral("/tmp"));
        SetMessageBoxes(&boxes);
        SetFileDialogs(&dialogs);
        SetUrlOpener(&urls);
        SetPasswords(&passwords);
        // A shown main window checks for updates: keep that on this machine,
        // at a port where nothing listens, so it fails at once and quietly.
        SetUpdateAddress(QStringLiteral("http://127.0.0.1:1/wx/update/"));
    }
    ~UiTestEnvironment()
    {
        SetMessageBoxes(nullptr);
        SetFileDialogs(nullptr);
        SetUrlOpener(nullptr);
        SetPasswords(nullptr);
        SetUpdateAddress(QString());
        SettingsFile = nullptr;
        if (m_oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }
    QString settingsPath() const { return settings->path(); }
    QString tempDir() const { return m_dir.path() + QStringLiteral("/tmp/"); }

    RecordingMessageBoxes boxes;
    ScriptedFileDialogs dialogs;
    RecordingUrlOpener urls;
    ScriptedPasswords passwords;
    std::unique_ptr<TSettingsFile> settings;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldTmp;
};
