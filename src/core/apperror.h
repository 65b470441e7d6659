#pragma once

#include <QString>
#include <exception>

// An error that ends the handler it happens in; the window layer shows its text
// in the application's standard error box and the program goes on. Errors of
// the store engine keep its result codes, so that callers can tell a busy
// store from a damaged one or from a table that is not there.
class AppError : public std::exception
{
public:
    explicit AppError(QString text, int code = 0, int extendedCode = 0)
        : m_text(std::move(text)), m_utf8(m_text.toUtf8()), m_code(code), m_extendedCode(extendedCode)
    {
    }
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    // The engine's primary and extended result codes; 0 for the program's own errors.
    int code() const noexcept { return m_code; }
    int extendedCode() const noexcept { return m_extendedCode; }
    // The engine's "no such table": a table the store simply does not have.
    bool isMissingTable() const noexcept { return m_code == 1 && m_text.startsWith(QLatin1String("no such table")); }

private:
    QString m_text;
    QByteArray m_utf8;
    int m_code = 0;
    int m_extendedCode = 0;
};
