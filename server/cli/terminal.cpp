#include "terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace wharfside::cli {

namespace {

// Turns echo off for its lifetime, so a typed password never shows.
class CEchoOff {
public:
    CEchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~CEchoOff()
    {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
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
    {
        CEchoOff quiet;
        line = readLine();
    }
    // The Enter typed was not echoed either.
    std::fputs("\n", stderr);
    return line;
}

std::optional<QString> CProcessTerminal::readStandardInput()
{
    return readLine();
}

} // namespace wharfside::cli
