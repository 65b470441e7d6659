#include "cli/progress.h"

#include "core/textcut.h"

#include <unistd.h>

namespace {

// Longer names would wrap the terminal line, which then no longer updates in place.
constexpr int kTerminalNameChars = 40;

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

QString GroupedNumber(qint64 value)
{
    // The magnitude as unsigned: negating the smallest qint64 overflows.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return value < 0 ? u'-' + digits : digits;
}

QString MessageCountText(qint64 count, const QString &one, const QString &many)
{
    return GroupedNumber(count) + u' ' + (count == 1 ? one : many);
}

Progress::Progress(int total, std::FILE *stream)
    : m_stream(stream), m_total(total), m_width(int(QString::number(total).size())),
      m_terminal(isatty(fileno(stream)) == 1)
{
}

Progress::~Progress()
{
    if (m_terminal && m_shown)
        put(m_stream, QStringLiteral("\n"));
    std::fflush(m_stream);
}

void Progress::step(int index, const QString &name, const QString &what)
{
    QString shown = name;
    if (m_terminal && shown.size() > kTerminalNameChars) {
        shown = LeftWholeCharacters(shown, kTerminalNameChars - 1) + QChar(0x2026);
    }
    const QString line = QStringLiteral("[%1/%2] %3 \u2026 %4")
                             .arg(index, m_width)
                             .arg(m_total)
                             .arg(shown, what);
    if (m_terminal) {
        // Back to the line's start and clear it, then the new state.
        put(m_stream, QStringLiteral("\r\x1b[K") + line);
        m_shown = true;
    } else {
        put(m_stream, line + u'\n');
    }
    std::fflush(m_stream);
}

void Progress::clear()
{
    if (m_terminal && m_shown) {
        put(m_stream, QStringLiteral("\r\x1b[K"));
        std::fflush(m_stream);
        m_shown = false;
    }
}

void Progress::report(const QString &line)
{
    clear();
    put(m_stream, line + u'\n');
    std::fflush(m_stream);
}
