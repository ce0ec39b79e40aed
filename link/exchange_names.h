// The names the three exchange files have in the directory. DOSBox and Wine
// open TILVO.QBW as whatever letter-case variant already exists on the host,
// so a leftover "tilvo.qbw" becomes the file the client writes: the server
// finds each exchange file in any letter case too. A file present in one case
// is used under that name. Present in several, it is said in one line, and
// the server reads the command file written last, takes any signal file as
// the signal and deletes them all, and writes its answer into each reply file.
//
// What is present is learnt by reading the directory when the server starts
// or moves to another directory, then kept up to date from the names inotify
// reports (link/signal_wait.cpp); where the wait polls, the directory is read
// again whenever its modification time changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

enum class ExchangeFile { Signal, Command, Reply };

// The file's names present in the current directory, in name order; the
// upper-case name alone when none is.
const std::vector<std::string>& exchangeNames(ExchangeFile file);

// The exchange file a directory entry is, in any letter case.
std::optional<ExchangeFile> exchangeFileOf(std::string_view name);

// Reads the current directory's entries.
void exchangeNamesLearn();

// `here` is the current directory's stat. Reads the entries again when it is
// another directory than the one learnt, or with `orModified`, when it has
// been modified since.
void exchangeNamesFollow(const struct stat& here, bool orModified);

// A name inotify reports created in, or gone from, the current directory.
void exchangeNamesNoteCreated(std::string_view name);
void exchangeNamesNoteRemoved(std::string_view name);
