#include "core/source/keyedarchive.h"

#include "core/source/plistdocument.h"

#include <QCoreApplication>

#include <limits>

namespace {

// Follows UIDs into $objects; a chain longer than this is a loop.
constexpr int kMaxUidHops = 8;

class KeyedArchive
{
public:
    explicit KeyedArchive(plist_t root) : m_objects(PlistDictItem(root, "$objects"))
    {
        if (m_objects && plist_get_node_type(m_objects) != PLIST_ARRAY)
            m_objects = nullptr;
    }
    bool isValid() const { return m_objects != nullptr; }

    // The node itself, or the $objects entry a UID (chain) points at; null
    // for a UID out of range or a loop.
    plist_t resolve(plist_t node) const
    {
        for (int hop = 0; node && plist_get_node_type(node) == PLIST_UID; ++hop) {
            if (hop == kMaxUidHops)
                return nullptr;
            uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            if (uid >= plist_array_get_size(m_objects))
                return nullptr;
            node = plist_array_get_item(m_objects, uint32_t(uid));
        }
        return node;
    }

    plist_t member(plist_t object, const char *key) const { return resolve(PlistDictItem(object, key)); }

private:
    plist_t m_objects = nullptr;
};

} // namespace

bool ReadArchivedFileRecord(const QByteArray &blob, ArchivedFileRecord *record, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const PlistDocument doc(blob);
    if (!doc.root() || plist_get_node_type(doc.root()) != PLIST_DICT)
        return fail(QCoreApplication::translate("BackupError", "其文件记录不是属性列表"));
    const KeyedArchive archive(doc.root());
    if (!archive.isValid())
        return fail(QCoreApplication::translate("BackupError", "其文件记录中没有 $objects"));
    const plist_t object = archive.member(PlistDictItem(doc.root(), "$top"), "root");
    if (!object || plist_get_node_type(object) != PLIST_DICT)
        return fail(QCoreApplication::translate("BackupError", "其文件记录中没有根对象"));

    ArchivedFileRecord r;
    if (const plist_t size = archive.member(object, "Size")) {
        quint64 value = 0;
        if (!PlistUInt(size, &value) || value > quint64(std::numeric_limits<qint64>::max()))
            return fail(QCoreApplication::translate("BackupError", "其文件记录的 Size 不是数字"));
        r.hasSize = true;
        r.size = qint64(value);
    }
    if (plist_t key = archive.member(object, "EncryptionKey")) {
        // NSData is archived as an object holding the bytes under NS.data;
        // bare data is taken as it is.
        if (plist_get_node_type(key) == PLIST_DICT)
            key = archive.member(key, "NS.data");
        if (!PlistData(key, &r.encryptionKey))
            return fail(QCoreApplication::translate("BackupError", "其文件记录的 EncryptionKey 不是数据"));
    }
    *record = r;
    return true;
}
