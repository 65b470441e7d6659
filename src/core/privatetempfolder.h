#pragma once

#include <QString>
#include <QStringList>

// The program's own temporary folder: "talvoro-<pid>-XXXXXX" under the system
// temporary folder, mode 0700, with a random part, so no other local user can
// create it beforehand or look into it. Working copies of pictures and
// avatars, downloads and decrypted files all go there (TempDir() answers it
// while it exists). It is removed when the object goes, and each new one
// first removes what runs that were killed left behind.
class PrivateTempFolder
{
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder &) = delete;
    PrivateTempFolder &operator=(const PrivateTempFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // The folder, ending in a separator; empty when it could not be made.
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// The folder of the PrivateTempFolder alive in this process: its path; when it
// could not be made, a path where no file can ever be created, so nothing
// lands in a folder others share; with none alive (tests, benchmarks), empty.
QString ActivePrivateTempFolder();

// Removes the folders of earlier runs under systemTemp whose process has ended
// and which belong to this user; folders of running programs, of other users,
// and anything that is not a plain folder stay. Returns how many were removed.
int RemoveLeftoverTempFolders(const QString &systemTemp);

// The names in folder that begin with prefix, in no set order. Each entry is
// matched on its name alone, before anything else is asked of it: the system
// temporary folder can hold thousands of other programs' entries, and this
// runs at every start.
QStringList EntryNamesWithPrefix(const QString &folder, const QString &prefix);
