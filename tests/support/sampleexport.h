#pragma once

// A small but complete export folder to make backups of: two accounts with
// real stores (one split into a message shard), an avatar, a picture, an
// empty file, a file of exactly one cipher block, and the decoys a listing
// must skip.

#include <QMap>
#include <QString>
#include <QStringList>

class ExportFolderFixture;

struct SampleExport
{
    QString account;        // the account with contacts and messages
    QString otherAccount;   // a second account with a store of its own
    QStringList contacts;   // user names in the first account's store
};

SampleExport WriteSampleExport(ExportFolderFixture &fx);

// Every file under root, by path relative to it, with the SHA-256 of its
// bytes, and every folder: two equal maps mean two byte-identical trees.
QMap<QString, QByteArray> HashTree(const QString &root);
