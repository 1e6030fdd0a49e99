#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace wharfside::cli {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
volatile std::sig_atomic_t g_wakeFd = -1;

extern "C" void noteStopSignal(int signo)
{
    const int savedErrno = errno;
    g_stopSignal = signo;
    if (g_wakeFd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(g_wakeFd, "!", 1);
    errno = savedErrno;
}

// Turns echo off for its lifetime, so a typed password never shows. Ctrl-C or SIGTERM
// meanwhile ends the wait for the line instead of the program, so the settings are put
// back however the prompt ends and the interruption counts as a cancel. The handler
// wakes the wait through a pipe: a signal that comes just before the wait begins, or on
// another thread, is not lost.
class CEchoOff {
public:
    CEchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        g_stopSignal = 0;
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            m_wake[0] = m_wake[1] = -1;
        g_wakeFd = m_wake[1];
        struct sigaction action {};
        action.sa_handler = noteStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previousInt);
        ::sigaction(SIGTERM, &action, &m_previousTerm);
        m_handling = true;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~CEchoOff()
    {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        if (m_handling) {
            ::sigaction(SIGINT, &m_previousInt, nullptr);
            ::sigaction(SIGTERM, &m_previousTerm, nullptr);
        }
        g_wakeFd = -1;
        for (const int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

    // Waits until a line can be read; false when interrupted first.
    bool waitForLine() const
    {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const nfds_t count = m_wake[0] >= 0 ? 2 : 1;
        while (!interrupted()) {
            if (::poll(watched, count, -1) > 0 || errno != EINTR)
                break;
        }
        return !interrupted();
    }
    bool interrupted() const { return g_stopSignal != 0; }

private:
    termios m_saved{};
    int m_wake[2] = {-1, -1};
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
    bool m_active = false;
    bool m_handling = false;
};

std::optional<QString> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

bool CProcessTerminal::interactive() const
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> CProcessTerminal::ask(const QString& prompt, bool echo)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    if (echo)
        return readLine();
    std::optional<QString> line;
    bool interrupted = false;
    {
        CEchoOff quiet;
        // A signal during the read itself fails the read (no SA_RESTART).
        if (quiet.waitForLine())
            line = readLine();
        interrupted = quiet.interrupted();
    }
    // The Enter typed was not echoed either.
    std::fputs("\n", stderr);
    if (interrupted) {
        // The read failed on the signal; whoever reads next starts clean.
        std::cin.clear();
        std::clearerr(stdin);
        return std::nullopt;
    }
    return line;
}

std::optional<QString> CProcessTerminal::readStandardInput()
{
    return readLine();
}

} // namespace wharfside::cli
