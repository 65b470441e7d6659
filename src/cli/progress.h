#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// The progress line on standard error: "[ 120/4500] name … 3,204 messages".
// On a terminal one line is rewritten in place, the name shortened so that the
// line fits the terminal's width in columns (Chinese characters and emoji
// take two); otherwise every step is a line of its own, so a log keeps them
// all, written a few times a second rather than one write per step. Quiet, it
// shows no steps, only reports.
class Progress
{
public:
    explicit Progress(int total, std::FILE *stream = stderr, bool quiet = false);
    ~Progress();

    void step(int index, const QString &name, const QString &what);
    // A message of its own line (a skipped contact), without breaking the progress line.
    void report(const QString &line);
    // Takes the progress line off a terminal before other output goes there.
    void clear();

private:
    // Writes the steps held for a stream that is not a terminal.
    void writePending();

    std::FILE *m_stream;
    int m_total;
    int m_width;
    bool m_terminal;
    bool m_quiet;
    int m_columns = 80;   // of the terminal
    bool m_shown = false;
    QByteArray m_pending;   // step lines not yet written (not a terminal)
    QElapsedTimer m_sinceWrite;
};

// The columns a terminal gives text: two for wide (East Asian) characters and
// most emoji, none for combining marks, one otherwise.
int TerminalColumns(const QString &text);
// text cut, at a character boundary, to at most columns terminal columns,
// ending in "…" when something was cut.
QString FitToColumns(const QString &text, int columns);

// 3204 as "3,204".
QString GroupedNumber(qint64 value);
// "1 message", "3,204 messages".
QString MessageCountText(qint64 count, const QString &one, const QString &many);
