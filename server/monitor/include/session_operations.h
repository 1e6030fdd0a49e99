#pragma once

#include "session_directory.h"

#include <QString>

#include <optional>
#include <vector>

namespace wharfside::data {
class IPrompter;
}

namespace wharfside::monitor {

// What the operator can do to connections, wherever they are: in this process
// (CLocalSessionControl) or in a running server reached through its admin channel.
// Each call returns the connection ids it reached; the others are not connected (any
// more).
class ISessionControl {
public:
    virtual ~ISessionControl() = default;
    // Ends the sessions: their clients are disconnected without a reply.
    virtual std::vector<quint16> endSessions(const std::vector<quint16>& ids) = 0;
    // Queues the text for each client, which receives it after its next reply.
    virtual std::vector<quint16> sendMessage(const std::vector<quint16>& ids,
                                             const QString& text) = 0;
    // The same for every connection.
    virtual std::vector<quint16> broadcast(const QString& text) = 0;
};

// The sessions of this process, through the session directory. Thread-safe as the
// directory is.
class CLocalSessionControl : public ISessionControl {
public:
    explicit CLocalSessionControl(engine::CSessionDirectory& directory) : m_directory(directory) {}
    std::vector<quint16> endSessions(const std::vector<quint16>& ids) override;
    std::vector<quint16> sendMessage(const std::vector<quint16>& ids, const QString& text) override;
    std::vector<quint16> broadcast(const QString& text) override;

private:
    engine::CSessionDirectory& m_directory;
};

// The rules around those operations, the same for every front end: Kill asks first;
// a message is at most 100 characters on one line and carries no sender.
class CSessionOperations {
public:
    static inline const QString kKillQuestion = QStringLiteral("Really disconnect user(s)?");
    static constexpr qsizetype kMaxMessageLength = 100;

    struct Outcome {
        bool done = false;            // false: cancelled, or refused (see problem)
        std::vector<quint16> reached; // the connections it reached
        std::vector<quint16> missing; // asked for, but not connected
        QString problem;              // why a message was refused
    };

    explicit CSessionOperations(ISessionControl& control) : m_control(control) {}

    // Why a text cannot be sent as a message; nothing when it can.
    static std::optional<QString> messageProblem(const QString& text);

    Outcome kill(const std::vector<quint16>& ids, data::IPrompter& prompter);
    Outcome message(const std::vector<quint16>& ids, const QString& text);
    Outcome broadcast(const QString& text);

private:
    static Outcome reachedOf(const std::vector<quint16>& asked, std::vector<quint16> reached);

    ISessionControl& m_control;
};

} // namespace wharfside::monitor
