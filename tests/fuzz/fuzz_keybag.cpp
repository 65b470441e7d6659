// Fuzz target: the keybag of an encrypted backup (Manifest.plist's
// BackupKeyBag), through its tag-length-value reader and the key unwrap its
// class keys go to. The password derivation is left out: at the iteration
// counts a keybag may ask for it takes seconds, not microseconds.
#include "core/source/backupcrypto.h"
#include "core/source/backupkeybag.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    BackupKeybag bag;
    QString error;
    if (!ParseKeybag(bytes, &bag, &error)) {
        // A refusal always says why.
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (bag.iterations == 0 || bag.iterations > kMaxKeybagIterations || bag.doubleIterations == 0
        || bag.doubleIterations > kMaxKeybagDoubleIterations || bag.classKeys.isEmpty()
        || bag.salt.isEmpty() || bag.doubleSalt.isEmpty())
        __builtin_trap();
    const SecretBytes key(QByteArray(32, '\x5a').constData(), 32);
    for (const BackupKeybag::ClassKey &k : bag.classKeys) {
        if (k.wrappedKey.size() > bytes.size())
            __builtin_trap();
        const SecretBytes unwrapped = UnwrapKey(key, k.wrappedKey);
        if (!unwrapped.isEmpty() && unwrapped.size() != k.wrappedKey.size() - 8)
            __builtin_trap();
    }
    return 0;
}
