#pragma once

// A plain export folder: the account folders are its subfolders and every file
// is read where it is.

#include "core/source/accountsource.h"

class DocumentsFolderSource : public AccountSource
{
public:
    explicit DocumentsFolderSource(const QString &folder) : m_folder(folder) {}

    QString folder() const override { return m_folder; }
    bool isBackup() const override { return false; }
    QStringList accounts() const override;
    bool contains(const QString &account, const QString &relativePath) const override;
    QStringList fileNames(const QString &account, const QString &relativeFolder) const override;
    QString localFile(const QString &account, const QString &relativePath, SourceError *error) override;
    // Only files that really lie inside the account folder.
    AccountFileResolver fileResolver(const QString &account) override;

private:
    QString m_folder;
};
