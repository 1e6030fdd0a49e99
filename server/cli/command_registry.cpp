/*
 * Builds the command registry once and searches it. A static table pairs each group's word and
 * summary with a factory function. build() calls every factory in table order and gathers the
 * results into CommandGroup values. commandGroups() keeps that vector in a function-local static,
 * so the factories run only on the first call and every later lookup sees the same objects.
 * findCommand and findGroup both walk the groups in table order and return pointers into that
 * cached vector.
 */
#include "command_registry.h"

namespace wharfside::cli {

namespace {

// The one table of commands: a new group of commands is one more line here.
struct GroupEntry {
    const char* word;
    const char* summary;
    // Returns the group's command objects, which the group then owns; build() calls each factory
    // exactly once per process.
    std::vector<std::unique_ptr<CCommand>> (*make)();
};
const GroupEntry kGroups[] = {
    {"domain", "virtual servers, their texts and address rules", domainCommands},
    {"group", "groups of users and their SITE rights", groupCommands},
    {"user", "accounts: add, edit, delete, passwords", userCommands},
    {"dir", "the directory tree: host directories, links, moves, deletion", directoryCommands},
    {"entry", "single entries: properties, renaming, owners, permissions, deletion", entryCommands},
    {"who", "the running server's connections", whoCommands},
    {"kick", "disconnect connections of the running server", kickCommands},
    {"msg", "a message to one connection's client", msgCommands},
    {"broadcast", "a message to every connection's client", broadcastCommands},
    {"nodes", "the servers that share the database", nodesCommands},
    {"console", "follow the messages users send with SITE MSG", consoleCommands},
    {"spy", "follow one connection's traffic and transfers", spyCommands},
    {"reload", "make the running server read its activity-log switches again", reloadCommands},
    {"refresh", "bring a directory into line with its host directory", refreshCommands},
    {"autorefresh", "the server's scheduled refresh of every directory", autoRefreshCommands},
    {"index", "index.txt files listing directories with their descriptions", indexCommands},
    {"describe", "descriptions from files next to the host files", describeCommands},
    {"report", "reports on users, files, the directory tree and the log", reportCommands},
    {"log", "the activity log", logCommands},
    {"ban", "client addresses turned away after failed logins", banCommands},
};

std::vector<CommandGroup> build()
{
    // Groups keep the order of kGroups, which is also the order findCommand tries commands in.
    std::vector<CommandGroup> groups;
    for (const GroupEntry& entry : kGroups)
        groups.push_back(
            {QString::fromLatin1(entry.word), QString::fromLatin1(entry.summary), entry.make()});
    return groups;
}

} // namespace

const std::vector<CommandGroup>& commandGroups()
{
    // The static is initialised on the first call only (thread-safely under C++11), so pointers
    // returned by findCommand and findGroup stay valid for the rest of the program.
    static const std::vector<CommandGroup> groups = build();
    return groups;
}

const CCommand* findCommand(const QStringList& args, int* wordsTaken)
{
    for (const CommandGroup& group : commandGroups()) {
        for (const auto& command : group.commands) {
            const QStringList words = command->name().split(u' ');
            // The size test rules out argument lists shorter than the name; the first match in
            // group order wins.
            if (words.size() <= args.size() && args.mid(0, words.size()) == words) {
                *wordsTaken = static_cast<int>(words.size());
                return command.get();
            }
        }
    }
    return nullptr;
}

// Exact, case-sensitive comparison with a group's word; null when no group has it.
const CommandGroup* findGroup(const QString& word)
{
    for (const CommandGroup& group : commandGroups())
        if (group.word == word)
            return &group;
    return nullptr;
}

} // namespace wharfside::cli
