/*
 * Wraps libplist parsing and typed access. PlistDocument picks the binary or XML parser from the
 * bytes and frees the tree when destroyed. Each helper checks a node's type before reading it and
 * answers false otherwise. Nodes from PlistDictItem belong to the document's tree and are valid
 * only while it lives.
 */
#include "core/source/plistdocument.h"

#include <limits>

PlistDocument::PlistDocument(const QByteArray &bytes)
{
    // The parsers take 32-bit lengths; anything bigger is no plist of ours.
    if (bytes.size() < 8 || quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return;
    if (plist_is_binary(bytes.constData(), uint32_t(bytes.size())))
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &m_root);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &m_root);
}

PlistDocument::~PlistDocument()
{
    if (m_root)
        plist_free(m_root);
}

bool PlistBool(plist_t node, bool *value)
{
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return false;
    uint8_t v = 0;
    plist_get_bool_val(node, &v);
    *value = v != 0;
    return true;
}

bool PlistUInt(plist_t node, quint64 *value)
{
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return false;
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    *value = v;
    return true;
}

bool PlistData(plist_t node, QByteArray *value)
{
    if (!node || plist_get_node_type(node) != PLIST_DATA)
        return false;
    uint64_t length = 0;
    const char *p = plist_get_data_ptr(node, &length);
    *value = p ? QByteArray(p, qsizetype(length)) : QByteArray();
    return true;
}

bool PlistString(plist_t node, QByteArray *value)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return false;
    uint64_t length = 0;
    const char *p = plist_get_string_ptr(node, &length);
    *value = p ? QByteArray(p, qsizetype(length)) : QByteArray();
    return true;
}

// Because a null or non-dictionary node yields null, lookups chain without checks, as in
// PlistDictItem(PlistDictItem(root, "a"), "b").
plist_t PlistDictItem(plist_t node, const char *key)
{
    if (!node || plist_get_node_type(node) != PLIST_DICT)
        return nullptr;
    return plist_dict_get_item(node, key);
}
