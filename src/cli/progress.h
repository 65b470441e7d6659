#pragma once

#include <QString>

#include <cstdio>

// The progress line on standard error: "[ 120/4500] name … 3,204 messages".
// On a terminal one line is rewritten in place; otherwise every step is a line
// of its own, so a log keeps them all.
class Progress
{
public:
    explicit Progress(int total, std::FILE *stream = stderr);
    ~Progress();

    void step(int index, const QString &name, const QString &what);
    // A message of its own line (a skipped contact), without breaking the progress line.
    void report(const QString &line);
    // Takes the progress line off a terminal before other output goes there.
    void clear();

private:
    std::FILE *m_stream;
    int m_total;
    int m_width;
    bool m_terminal;
    bool m_shown = false;
};

// 3204 as "3,204".
QString GroupedNumber(qint64 value);
// "1 message", "3,204 messages".
QString MessageCountText(qint64 count, const QString &one, const QString &many);
