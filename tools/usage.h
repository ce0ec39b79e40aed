// The help texts of soundctl and of each of its subcommands.
#pragma once

#include "protocol/command_table.h"

#include <cstdio>

// The usage lines alone, for a command line that names no command.
void printUsageLines(std::FILE* to);
void printGeneralHelp();
void printCommandHelp(const CommandSpec& command);
void printRawHelp();
void printRunHelp();
void printServeHelp();
void printReplayHelp();
