#include "cli/password.h"

#include "core/source/backupcrypto.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A password longer than this is no password but a wrong file.
constexpr int kMaxPassword = 4096;

// The terminal's settings while echo is off, put back by a signal too: an
// interrupted prompt must not leave the user's terminal silent.
struct termios g_saved;
volatile sig_atomic_t g_echoOff = 0;

void RestoreEcho(int signo)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

// The bytes up to the first line end.
qsizetype FirstLine(const char *bytes, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] == '\n' || bytes[i] == '\r')
            return i;
    return n;
}

} // namespace

bool ReadPasswordFile(const QString &path, QByteArray *password, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QCoreApplication::translate("ExportCommand", "无法读取密码文件“%1”：%2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // One buffer of fixed size, wiped after use; a growing one would leave
    // copies of the password behind in freed memory.
    QByteArray buffer(kMaxPassword + 1, '\0');
    qsizetype total = 0;
    while (total < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + total, size_t(buffer.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    const qsizetype length = FirstLine(buffer.constData(), total);
    if (length > kMaxPassword) {
        WipeBytes(buffer);
        if (error)
            *error = QCoreApplication::translate("ExportCommand", "密码文件“%1”中没有密码（第一行太长）。").arg(path);
        return false;
    }
    password->resize(length);
    std::memcpy(password->data(), buffer.constData(), size_t(length));
    WipeBytes(buffer);
    return true;
}

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool PromptPassword(const QString &prompt, QByteArray *password)
{
    if (tcgetattr(STDIN_FILENO, &g_saved) != 0)
        return false;
    struct termios quiet = g_saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    const auto oldInt = std::signal(SIGINT, RestoreEcho);
    const auto oldTerm = std::signal(SIGTERM, RestoreEcho);
    const auto oldHup = std::signal(SIGHUP, RestoreEcho);
    g_echoOff = 1;
    // Echo goes off before the prompt shows, so nothing typed after it is
    // echoed; what was typed before it is dropped.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fprintf(stderr, "%s", prompt.toUtf8().constData());
    std::fflush(stderr);

    QByteArray buffer(kMaxPassword + 2, '\0');
    qsizetype total = 0;
    bool ended = false;
    while (total < buffer.size()) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ended = total == 0;
            break;
        }
        if (c == '\n' || c == '\r')
            break;
        buffer[total++] = c;
    }

    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_echoOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    if (!ended) {
        password->resize(qMin<qsizetype>(total, kMaxPassword));
        std::memcpy(password->data(), buffer.constData(), size_t(password->size()));
    }
    WipeBytes(buffer);
    return !ended;
}
