#pragma once

#include "command.h"

#include <memory>
#include <vector>

namespace wharfside::cli {

// A group of commands under one first word ("user"), or a command of one word alone.
struct CommandGroup {
    QString word;
    QString summary;
    std::vector<std::unique_ptr<CCommand>> commands;
};

// Every command of the program, grouped as "help" lists them. Built once.
const std::vector<CommandGroup>& commandGroups();

// The command whose words begin `args`, with the number of words it took; nullptr
// when none does.
const CCommand* findCommand(const QStringList& args, int* wordsTaken);
// The group whose word is `word`; nullptr when none is.
const CommandGroup* findGroup(const QString& word);

// The factories of the groups, one per file of commands.
std::vector<std::unique_ptr<CCommand>> domainCommands();
std::vector<std::unique_ptr<CCommand>> groupCommands();
std::vector<std::unique_ptr<CCommand>> userCommands();
std::vector<std::unique_ptr<CCommand>> directoryCommands();
std::vector<std::unique_ptr<CCommand>> entryCommands();
std::vector<std::unique_ptr<CCommand>> whoCommands();
std::vector<std::unique_ptr<CCommand>> kickCommands();
std::vector<std::unique_ptr<CCommand>> msgCommands();
std::vector<std::unique_ptr<CCommand>> broadcastCommands();
std::vector<std::unique_ptr<CCommand>> nodesCommands();
std::vector<std::unique_ptr<CCommand>> consoleCommands();
std::vector<std::unique_ptr<CCommand>> spyCommands();
std::vector<std::unique_ptr<CCommand>> reloadCommands();
std::vector<std::unique_ptr<CCommand>> refreshCommands();
std::vector<std::unique_ptr<CCommand>> autoRefreshCommands();
std::vector<std::unique_ptr<CCommand>> indexCommands();
std::vector<std::unique_ptr<CCommand>> describeCommands();
std::vector<std::unique_ptr<CCommand>> reportCommands();
std::vector<std::unique_ptr<CCommand>> logCommands();
std::vector<std::unique_ptr<CCommand>> banCommands();

} // namespace wharfside::cli
