/*
 * Keeps an INI file as its list of lines, so reading and editing values leaves comments, blank
 * lines and key spelling as they were. parse() splits the text into lines and remembers whether it
 * used CRLF. value() and setValue() find a section and then a key in it, both case-insensitively,
 * and toText() joins the lines again. Further helpers encode values that would not read back
 * unchanged, parse integers in decimal or hexadecimal, and decode file bytes by BOM, UTF-8 or
 * GB18030.
 */
#include "core/inifile.h"

#include <QStringDecoder>

namespace {

// Trims, then strips one pair of matching quotes: `  "a b" ` gives `a b`, while `"a'` stays as it
// is.
QString unquote(QString v)
{
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool isHeader(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    // Text after the first ']' is ignored, so "[Main] ; note" names the section "Main".
    const int close = t.indexOf(u']');
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool keyOf(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return false;
    const int eq = t.indexOf(u'=');
    // Rejects lines without '=' and lines whose key would be empty, such as "=x".
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1);
    return true;
}

} // namespace

IniDocument IniDocument::parse(const QString &text)
{
    IniDocument doc;
    // One CRLF anywhere makes toText() write every line ending as CRLF.
    if (text.contains(QStringLiteral("\r\n")))
        doc.m_eol = QStringLiteral("\r\n");
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    doc.m_lines = normalised.split(u'\n');
    // A final line break would leave an empty last line, and toText() would then add an extra
    // blank line on each save.
    if (!doc.m_lines.isEmpty() && doc.m_lines.back().isEmpty())
        doc.m_lines.removeLast();
    // A byte order mark left in the text is dropped so it does not become part of the first
    // section name.
    if (!doc.m_lines.isEmpty() && doc.m_lines.front().startsWith(QChar(0xFEFF)))
        doc.m_lines.front().remove(0, 1);
    return doc;
}

int IniDocument::findSection(const QString &section) const
{
    QString name;
    // The first matching header wins; a later duplicate section is never read or edited.
    for (int i = 0; i < m_lines.size(); ++i)
        if (isHeader(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniDocument::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && !isHeader(m_lines[i], nullptr))
        ++i;
    // The index of the next header, or the line count when the section runs to the end.
    return i;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int end = sectionEnd(header);
    QString k, v;
    for (int i = header + 1; i < end; ++i)
        if (keyOf(m_lines[i], &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return unquote(v);
    return std::nullopt;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    // The value is written verbatim; EncodeIniValue() is what turns values that would not read
    // back into a safe form.
    const QString line = key + u'=' + value;
    const int header = findSection(section);
    if (header < 0) {
        // A missing section is appended at the end of the document together with its key.
        m_lines << (u'[' + section + u']') << line;
        return;
    }
    const int end = sectionEnd(header);
    QString k;
    for (int i = header + 1; i < end; ++i) {
        if (keyOf(m_lines[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0) {
            m_lines[i] = k + u'=' + value;   // the key keeps the spelling it has in the file
            return;
        }
    }
    // Insert after the section's last non-blank line, so a blank separator stays below.
    int at = end;
    // For example, with "[A]", "a=1", "" and "[B]", end is 3 and at moves back to 2, so the new
    // key lands right after "a=1".
    while (at > header + 1 && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, line);
}

QString IniDocument::toText() const
{
    QString out;
    for (const QString &l : m_lines)
        out += l + m_eol;
    return out;
}

namespace {
const QLatin1String kEncodedHead("=?utf-8?b?");
const QLatin1String kEncodedTail("?=");
} // namespace

QString EncodeIniValue(const QString &value)
{
    // A value is encoded when reading it would change it: line breaks would split it, value()
    // trims and unquotes it, or it already looks encoded.
    const bool unsafe = value.contains(u'\n') || value.contains(u'\r') || value != value.trimmed()
                        || unquote(value) != value || value.startsWith(kEncodedHead, Qt::CaseInsensitive);
    if (!unsafe)
        return value;
    return kEncodedHead + QString::fromLatin1(value.toUtf8().toBase64()) + kEncodedTail;
}

QString DecodeIniValue(const QString &stored)
{
    if (!stored.startsWith(kEncodedHead, Qt::CaseInsensitive) || !stored.endsWith(kEncodedTail))
        return stored;
    const QString body = stored.mid(kEncodedHead.size(), stored.size() - kEncodedHead.size() - kEncodedTail.size());
    const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Invalid base64 leaves the stored text as it is, so a plain value that only looks encoded
    // still reads back.
    return decoded ? QString::fromUtf8(*decoded) : stored;
}

std::optional<int> ParseIniInteger(const QString &text, bool allowDollar)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.front() == u'-';
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    } else if (allowDollar && t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    // Checking every character first keeps toULongLong from accepting anything but plain digits of
    // the chosen base.
    for (QChar c : t) {
        const bool ok = base == 10 ? (c >= u'0' && c <= u'9') : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (base == 16) {
        // Hexadecimal spells the 32 bits directly, as the Windows readers take
        // it; a sign negates them modulo 2^32 ("-0x80000000" stays the lowest
        // value), worked in unsigned arithmetic, where nothing overflows.
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
        const quint32 bits = negative ? 0u - static_cast<quint32>(magnitude) : static_cast<quint32>(magnitude);
        return static_cast<int>(static_cast<qint32>(bits));
    }
    // The limit is one larger for a negative number, so "-2147483648" is accepted but "2147483648"
    // is not.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull))
        return std::nullopt;
    return static_cast<int>(negative ? -static_cast<qlonglong>(magnitude) : static_cast<qlonglong>(magnitude));
}

QString DecodeIniBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    // Stateless strict UTF-8 so hasError() reports any invalid sequence in the whole buffer.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    // The GB18030 codec may be unavailable, and then the bytes are read as UTF-8 with invalid
    // sequences replaced.
    if (gb.isValid())
        return gb.decode(bytes);
    return QString::fromUtf8(bytes);
}
