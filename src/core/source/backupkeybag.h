#pragma once

// The backup keybag of an encrypted backup: a run of tag (4 bytes), length
// (4 bytes, big-endian), value. A header first, then one entry per protection
// class, each starting with its UUID.

#include "core/source/backupcrypto.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <map>

struct BackupKeybag
{
    struct ClassKey
    {
        quint32 protectionClass = 0;
        quint32 wrap = 0;
        QByteArray wrappedKey;   // WPKY
    };

    QByteArray salt;              // SALT
    quint32 iterations = 0;       // ITER
    QByteArray doubleSalt;        // DPSL
    quint32 doubleIterations = 0; // DPIC
    QList<ClassKey> classKeys;
};

// The most iterations accepted. Real backups use about 10,000 and 10,000,000;
// a keybag asking for far more would keep the program deriving for hours.
constexpr quint32 kMaxKeybagIterations = 1000000;
constexpr quint32 kMaxKeybagDoubleIterations = 100000000;

// Reads a keybag. False with an English reason when a tag is cut short, a
// length runs past the end, a needed tag (SALT, ITER, DPSL, DPIC, a class's
// CLAS, WRAP and WPKY) is missing, or an iteration count is zero or absurd.
bool ParseKeybag(const QByteArray &bytes, BackupKeybag *keybag, QString *error);

// The class keys that the password opens. Derives the password key, then
// unwraps every class key whose WRAP has bit 2 set. Empty when any unwrap fails
// the integrity check: the password is wrong. Slow at real iteration counts.
std::map<quint32, SecretBytes> UnlockKeybag(const BackupKeybag &keybag, const QByteArray &password);
