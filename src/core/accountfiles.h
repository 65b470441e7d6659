#pragma once

#include <QString>

#include <functional>

// Maps a path inside the account folder ("Img/<hash>/12.pic") to a local file
// that can be read, or to an empty text when there is none. Every reader of
// the account's media goes through one of these, so the account's files may
// come from somewhere else than a plain folder.
using AccountFileResolver = std::function<QString(const QString &relativePath)>;

// The resolver of a plain account folder (a path ending in "/"). It answers
// only with regular files that really lie inside the folder: relative paths
// without "..", and no symbolic link that leads out of it.
AccountFileResolver FolderFileResolver(const QString &accountDir);

// Whether the relative path stays inside whatever folder it is taken in: not
// empty, not absolute, no "..", no backslash or NUL.
bool IsPlainRelativePath(const QString &relativePath);
