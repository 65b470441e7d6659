#pragma once

// One parsed property list (binary or XML) owned by libplist, freed with it.

#include <QByteArray>

#include <plist/plist.h>

class PlistDocument
{
public:
    // Parses bytes; root() is null when they are not a property list.
    explicit PlistDocument(const QByteArray &bytes);
    ~PlistDocument();
    PlistDocument(const PlistDocument &) = delete;
    PlistDocument &operator=(const PlistDocument &) = delete;

    plist_t root() const { return m_root; }

private:
    plist_t m_root = nullptr;
};

// Typed look-ups that answer false for a missing node or another type.
bool PlistBool(plist_t node, bool *value);
bool PlistUInt(plist_t node, quint64 *value);
bool PlistData(plist_t node, QByteArray *value);
bool PlistString(plist_t node, QByteArray *value);
// The node under key of a dictionary; null when node is no dictionary.
plist_t PlistDictItem(plist_t node, const char *key);
