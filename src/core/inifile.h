#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// An INI document with the semantics of the Windows profile functions: section
// and key names match without regard to case, values are trimmed and lose one
// pair of surrounding quotes, the first section or key of a name wins, and lines
// the program does not understand are kept as they are when a value is written.
class IniDocument
{
public:
    static IniDocument parse(const QString &text);

    // The value of section/key, or nothing when either is missing.
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Replaces the first key of that name in the first section of that name,
    // appends the key to the section, or appends a new section.
    void setValue(const QString &section, const QString &key, const QString &value);
    QString toText() const;

private:
    int findSection(const QString &section) const;   // line index of the header, or -1
    int sectionEnd(int header) const;                 // one past the section's last line
    QStringList m_lines;
    QString m_eol = QStringLiteral("\n");
};

// The longest text a profile read returns; longer values are cut to it.
constexpr int kIniMaxTextLength = 2047;

// Values of our own settings that a line of their own would not carry through
// a read (a line break, surrounding blanks or quotes, or this encoding's own
// look) are stored as "=?utf-8?b?<Base64 of the UTF-8>?=", and read back
// unchanged. Everything else is stored as it is, so files written by the
// original program and by hand read as before.
QString EncodeIniValue(const QString &value);
QString DecodeIniValue(const QString &stored);

// Integers as the profile readers accept them: optional sign, decimal digits, or
// hexadecimal after "0x"/"0X" (and "$" where allowDollar). Out of 32-bit range or
// anything else is not an integer.
std::optional<int> ParseIniInteger(const QString &text, bool allowDollar = false);

// Decodes file bytes leniently: UTF-8 (with or without BOM), UTF-16 with a BOM,
// otherwise GB18030, the code page a Chinese Windows writes.
QString DecodeIniBytes(const QByteArray &bytes);
