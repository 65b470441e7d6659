#pragma once

#include <QSaveFile>
#include <QString>

// The output file of an export: written beside the target under a temporary
// name and renamed into place by commit(). Destroyed without a successful
// commit, it removes the temporary file and leaves the target as it was.
class ExportFile
{
public:
    explicit ExportFile(const QString &fileName);

    // The target's name (not the temporary one).
    QString fileName() const { return m_file.fileName(); }
    bool open(QString *errorText);
    // Buffered write; a failure is remembered and reported by commit().
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    qint64 written() const { return m_written; }
    // Hands the buffered bytes to the system; false once a write failed.
    bool flush();
    bool commit(QString *errorText);

private:

    QSaveFile m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_reason;   // why the first failed write or the commit failed
};

// Gives a file or folder that was made under a private temporary name the
// permissions a newly created one would have (the process's umask applied).
bool SetCreatedPermissions(const QString &path, bool folder);
