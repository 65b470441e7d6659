#pragma once

// The one private folder (mode 0700) under the temporary folder that files
// taken out of a backup are put in while an account is read. It holds a lock
// for as long as it exists, so a later run can tell the folder of a run that
// was killed from one in use, and remove it.

#include <QString>
#include <QStringList>

#include <memory>

// Where staging folders are made: the system temporary folder. Kept as one
// function so that a per-run private folder of the program can be used instead.
QString StagingParentFolder();

class StagingFolder
{
public:
    // Creates a new folder under parent. Null with an English reason on failure.
    static std::unique_ptr<StagingFolder> create(const QString &parent, QString *error);
    // Removes the folder and everything in it.
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    // The folder, ending in a separator.
    QString path() const { return m_path; }
    // Empties the folder but for the files named in keep, keeping the folder
    // (and its lock).
    void clear(const QStringList &keep = QStringList());

private:
    StagingFolder(QString path, int lockFd) : m_path(std::move(path)), m_lockFd(lockFd) {}
    QString m_path;
    int m_lockFd = -1;
};

// Removes the staging folders under parent that belong to this user and whose
// run has ended (their lock is free): those of a run that was killed. Returns
// how many were removed.
int RemoveStaleStagingFolders(const QString &parent);
