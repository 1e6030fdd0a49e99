/*
 * Carries out the operator's actions on connections and checks them first. CLocalSessionControl
 * turns each action into posts through the session directory and returns the ids that had a
 * session. CSessionOperations works on any ISessionControl: it asks before a kill and refuses a
 * bad message text before anything is sent. It then turns the reached ids into an Outcome that
 * also lists the ids that were asked for but not reached.
 */
#include "session_operations.h"

#include "prompter.h"

#include <algorithm>

namespace wharfside::monitor {

using namespace wharfside::engine;

std::vector<quint16> CLocalSessionControl::endSessions(const std::vector<quint16>& ids)
{
    std::vector<quint16> reached;
    // An id counts as reached only when withSession found a session for it, so the result keeps
    // the asked order with the vanished ids left out.
    for (const quint16 id : ids) {
        // The directory lets go of its lock before the session is told.
        if (m_directory.withSession(id, [](const SessionInfo&, CSessionHandle& handle) {
                handle.post(SessionEventType::EndSession);
            }))
            reached.push_back(id);
    }
    return reached;
}

std::vector<quint16> CLocalSessionControl::sendMessage(const std::vector<quint16>& ids,
                                                       const QString& text)
{
    std::vector<quint16> reached;
    for (const quint16 id : ids)
        if (m_directory.postText(id, text))
            reached.push_back(id);
    return reached;
}

std::vector<quint16> CLocalSessionControl::broadcast(const QString& text)
{
    std::vector<quint16> ids;
    // The ids are the directory's rows at this moment; a connection that goes before its text is
    // posted drops out in sendMessage.
    for (const ConnectionRow& row : m_directory.rows())
        ids.push_back(row.id);
    return sendMessage(ids, text);
}

std::optional<QString> CSessionOperations::messageProblem(const QString& text)
{
    // Size counts UTF-16 units: 100 passes, 101 is refused.
    if (text.size() > kMaxMessageLength)
        return QStringLiteral("A message is at most %1 characters long.").arg(kMaxMessageLength);
    // A line break would end the reply it travels with and start lines of its own.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32; }))
        return QStringLiteral("A message is one line without control characters.");
    return std::nullopt;
}

CSessionOperations::Outcome CSessionOperations::reachedOf(const std::vector<quint16>& asked,
                                                          std::vector<quint16> reached)
{
    Outcome outcome;
    outcome.done = true;
    // Example: asked {3, 5, 7} and reached {5} gives missing {3, 7}.
    for (const quint16 id : asked)
        if (std::find(reached.begin(), reached.end(), id) == reached.end())
            outcome.missing.push_back(id);
    outcome.reached = std::move(reached);
    return outcome;
}

CSessionOperations::Outcome CSessionOperations::kill(const std::vector<quint16>& ids,
                                                     data::IPrompter& prompter)
{
    // An empty selection or a cancelled prompt returns the default Outcome, with done false and no
    // problem, which is how a cancel is told from a refusal; with no ids the prompt is never
    // shown.
    if (ids.empty() || !prompter.askOkCancel(kKillQuestion))
        return {};
    return reachedOf(ids, m_control.endSessions(ids));
}

CSessionOperations::Outcome CSessionOperations::message(const std::vector<quint16>& ids,
                                                        const QString& text)
{
    if (const std::optional<QString> problem = messageProblem(text)) {
        Outcome refused;
        refused.problem = *problem;
        return refused;
    }
    return reachedOf(ids, m_control.sendMessage(ids, text));
}

CSessionOperations::Outcome CSessionOperations::broadcast(const QString& text)
{
    if (const std::optional<QString> problem = messageProblem(text)) {
        Outcome refused;
        refused.problem = *problem;
        return refused;
    }
    // Nothing is asked for by id, so missing stays empty and reached is whoever got the text.
    return reachedOf({}, m_control.broadcast(text));
}

} // namespace wharfside::monitor
