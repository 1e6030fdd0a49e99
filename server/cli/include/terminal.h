#pragma once

#include <QString>

#include <optional>

namespace wharfside::cli {

// The command line's input side: whether a person sits at a terminal to answer, and
// the lines read from it or from standard input. Tests put a scripted one in place.
class ITerminal {
public:
    virtual ~ITerminal() = default;
    // True when standard input is a terminal, so questions can be asked.
    virtual bool interactive() const = 0;
    // Shows the prompt on standard error and reads one line from the terminal, without
    // echo when asked; nothing at the end of input, and nothing when Ctrl-C or SIGTERM
    // interrupts a prompt without echo (the terminal's settings are restored).
    virtual std::optional<QString> ask(const QString& prompt, bool echo) = 0;
    // One line of standard input (a password handed over by a script).
    virtual std::optional<QString> readStandardInput() = 0;
};

// The process's own standard input.
class CProcessTerminal : public ITerminal {
public:
    bool interactive() const override;
    std::optional<QString> ask(const QString& prompt, bool echo) override;
    std::optional<QString> readStandardInput() override;
};

} // namespace wharfside::cli
