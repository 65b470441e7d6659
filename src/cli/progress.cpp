#include "cli/progress.h"

#include <QList>

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

namespace {

// A wrapped line can no longer be rewritten in place: the line stays this many
// columns short of the terminal's width (some terminals wrap on the last one).
constexpr int kSpareColumns = 1;

// A log, or a program reading the steps, gets them at least this often; the
// standard error stream is unbuffered, and a write per step was thousands of
// system calls in a run over every conversation.
constexpr qint64 kPendingMs = 200;
constexpr qsizetype kPendingBytes = 32 * 1024;

void put(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int CodeColumns(char32_t c)
{
    const int w = ::wcwidth(wchar_t(c));
    if (w >= 0)
        return w;
    // Characters the C library does not know (unassigned, or a locale without
    // UTF-8): count the wide ranges as two, to stay on the safe side.
    return c >= 0x1100 ? 2 : 1;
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

int TerminalColumns(const QString &text)
{
    int columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += CodeColumns(c);
    return columns;
}

QString FitToColumns(const QString &text, int columns)
{
    if (TerminalColumns(text) <= columns)
        return text;
    QString out;
    int used = 0;
    const int room = columns - 1;   // for the ellipsis
    for (const char32_t c : text.toUcs4()) {
        used += CodeColumns(c);
        if (used > room)
            break;
        out += QString::fromUcs4(&c, 1);
    }
    return room >= 0 ? out + QChar(0x2026) : QString();
}

Progress::Progress(int total, std::FILE *stream, bool quiet)
    : m_stream(stream), m_total(total), m_width(int(QString::number(total).size())),
      m_terminal(isatty(fileno(stream)) == 1), m_quiet(quiet)
{
    m_sinceWrite.start();
    struct winsize size = {};
    if (m_terminal && ::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        m_columns = size.ws_col;
}

Progress::~Progress()
{
    writePending();
    if (m_terminal && m_shown)
        put(m_stream, QStringLiteral("\n"));
    std::fflush(m_stream);
}

void Progress::step(int index, const QString &name, const QString &what)
{
    if (m_quiet)
        return;
    const QString head = QStringLiteral("[%1/%2] ").arg(index, m_width).arg(m_total);
    const QString tail = QStringLiteral(" \u2026 ") + what;
    QString shown = name;
    if (m_terminal) {
        const int room = m_columns - kSpareColumns - TerminalColumns(head) - TerminalColumns(tail);
        shown = FitToColumns(name, std::max(room, 0));
    }
    const QString line = head + shown + tail;
    if (m_terminal) {
        // Back to the line's start and clear it, then the new state.
        put(m_stream, QStringLiteral("\r\x1b[K") + line);
        m_shown = true;
        std::fflush(m_stream);
        return;
    }
    m_pending += line.toUtf8();
    m_pending += '\n';
    if (m_pending.size() >= kPendingBytes || m_sinceWrite.elapsed() >= kPendingMs)
        writePending();
}

void Progress::writePending()
{
    if (m_pending.isEmpty())
        return;
    std::fwrite(m_pending.constData(), 1, size_t(m_pending.size()), m_stream);
    std::fflush(m_stream);
    m_pending.resize(0);
    m_sinceWrite.restart();
}

void Progress::clear()
{
    // Whatever else goes to the stream comes after the steps before it.
    writePending();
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
