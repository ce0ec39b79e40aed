/*
 * Prints soundctl's help: the shared usage synopsis, a general page listing every command of
 * commandTable, a page for each table command built from its CommandSpec, and fixed pages for raw,
 * run, serve and replay. A command page is built from its spec. Its fields give the synopsis line.
 * Each field then goes through printFields, which turns the field's type into a width phrase with
 * typeWidth and asks describeFieldValues for its values. replyText adds the reply paragraph for
 * queries. printUsageLines writes to the stream it is given, and every other printer writes to
 * stdout.
 */
#include "tools/usage.h"

#include "tools/field_values.h"

#include <cstdio>
#include <string>

namespace {

// Gives the width phrase shown after a field's offset; a type value outside the listed cases gets
// an empty string, so printf still receives a valid pointer.
const char* typeWidth(FieldType type) {
    switch (type) {
    case FieldType::Unsigned16:
        return "16-bit";
    case FieldType::Signed16:
        return "signed 16-bit";
    case FieldType::Value24:
        return "24-bit";
    case FieldType::Float32:
        return "float";
    case FieldType::Vector:
        return "3 floats";
    case FieldType::Text:
        return "64 bytes";
    }
    return "";
}

// Each field takes two lines: the first holds name, offset and width, the second holds help and
// values, indented six. offsetFrom follows the offset: it is empty for a command's own fields and
// " in the entry" for a batch entry's. For example, a required Unsigned16 field named slot at
// offset 2 prints "--slot" padded to 16 columns, then "offset   2, 16-bit, required".
void printFields(std::span<const FieldSpec> fields, const char* offsetFrom) {
    for (const FieldSpec& field : fields) {
        // The name and help are copied into std::string so that %s receives a null-terminated
        // pointer.
        std::printf("  --%-16s offset %3u%s, %s%s\n", std::string(field.name).c_str(), field.offset,
                    offsetFrom, typeWidth(field.type), field.required ? ", required" : "");
        std::printf("      %s\n      values: %s\n", std::string(field.help).c_str(),
                    describeFieldValues(field).c_str());
    }
}

// Gives the reply paragraph of a query; it is nullptr for ReplyKind::None and for any other value,
// which printCommandHelp reads as "print no Reply line".
const char* replyText(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::None:
        return nullptr;
    case ReplyKind::TrackLength:
        return "a 32-bit length: bytes of 16-bit PCM for a stream, orders for a music";
    case ReplyKind::TrackPosition:
        return "a 32-bit position: bytes for a stream, order (low 16 bits) and row (high 16 "
               "bits) for a music; whole seconds for slot cd";
    case ReplyKind::CdSeconds:
        return "the track's length in whole seconds";
    case ReplyKind::CdTrackCount:
        return "the number of tracks, 16 bits";
    }
    return nullptr;
}

// One synopsis is shared by printUsageLines and printGeneralHelp, so the short and the long help
// always agree.
constexpr const char* USAGE_LINES =
    "usage: soundctl [--dir DIR] [--timeout MS] [--verbose] COMMAND [--FIELD VALUE ...]\n"
    "       soundctl run [--start [--binary PATH] [--env NAME=VALUE]] SCRIPT|-\n"
    "       soundctl replay [--start [--binary PATH] [--env NAME=VALUE]] TRACE|-\n"
    "       soundctl serve --dir DIR [--binary PATH] [--env NAME=VALUE] [--detach]\n"
    "       soundctl serve --dir DIR [--chdir] [--binary PATH] [--env NAME=VALUE]\n"
    "                      -- PROGRAM [ARG...]\n"
    "       soundctl raw [--size N] HEXBYTES | OFFSET[:WIDTH]=VALUE ...\n"
    "       soundctl -h|--help [COMMAND]\n"
    "       soundctl -V|--version\n";

} // namespace

// The caller chooses the stream, so the synopsis can go out next to an error message.
void printUsageLines(std::FILE* to) {
    std::fputs(USAGE_LINES, to);
}

void printGeneralHelp() {
    std::fputs(USAGE_LINES, stdout);
    std::printf(
        "\n"
        "Sends one command to the sound server whose exchange files are in DIR, waits for\n"
        "its acknowledgement and prints the reply of a query. The exit code is 0 only when\n"
        "the server acknowledged the command.\n"
        "\n"
        "Options anywhere on the line:\n"
        "  --dir DIR        the server's directory (default: the current one)\n"
        "  --timeout MS     how long to wait for the acknowledgement (default 5000)\n"
        "  --verbose, -v    say when each command was acknowledged, and how fast\n"
        "  --print-block    show the block's bytes before sending it\n"
        "  --dry-run        show the block's bytes and send nothing\n"
        "  --poll-us N      how often to look for the acknowledgement (default 200)\n"
        "\n"
        "Commands (soundctl COMMAND --help shows the fields):\n");
    // One row per table command: the name padded to 30 columns, the code right-aligned in two,
    // then the summary.
    for (const CommandSpec& command : commandTable())
        std::printf("  %-30s %2u  %s\n", std::string(command.name).c_str(), command.code,
                    std::string(command.summary).c_str());
    // The four commands soundctl handles itself are added by hand; five spaces stand where the
    // code column would be, keeping their summaries aligned with the table's.
    std::printf("  %-30s     %s\n  %-30s     %s\n  %-30s     %s\n  %-30s     %s\n", "raw",
                "send a block made by hand", "run", "run a script of commands", "replay",
                "send a server's trace again, with its pauses", "serve",
                "start a server in a directory, or a server and a program");
}

// Builds a command's page from its spec in this order: synopsis, summary and code, fields, batch
// layout if any, and reply.
void printCommandHelp(const CommandSpec& command) {
    std::printf("usage: soundctl %s", std::string(command.name).c_str());
    // Required fields show as "--name V" and optional ones in brackets, in the spec's order.
    for (const FieldSpec& field : command.fields)
        std::printf(field.required ? " --%s V" : " [--%s V]", std::string(field.name).c_str());
    // A command with a batch takes a count and any number of entries after its own fields.
    if (command.batch != nullptr)
        std::printf(" [--count N] [--entry FIELDS...]...");
    std::printf("\n\n%s (code %u).\n", std::string(command.summary).c_str(), command.code);
    if (!command.fields.empty()) {
        std::printf("\nFields (an omitted field gets its default word, or 0):\n");
        printFields(command.fields, "");
    }
    // Entry k's offset is firstEntryOffset + entrySize x (k - 1): with 8 and 12, entry 3 starts at
    // 8 + 12 x 2 = 32.
    if (command.batch != nullptr) {
        const BatchSpec& batch = *command.batch;
        std::printf("\nEach --entry starts a play entry; the fields after it belong to it.\n"
                    "At most %u entries; entry k starts at offset %u + %u x (k - 1).\n"
                    "  --%-16s offset %3u, 16-bit (default: the number of entries)\n",
                    batch.maxEntries, batch.firstEntryOffset, batch.entrySize, "count",
                    batch.countOffset);
        std::printf("\nEntry fields:\n");
        // Entry fields give offsets from the entry's start, hence the suffix.
        printFields(batch.entryFields, " in the entry");
    }
    // Only queries get a Reply line; replyText returns nullptr for the rest.
    if (const char* reply = replyText(command.reply))
        std::printf("\nReply: %s.\n", reply);
}

// In the example, 4:32=0xFFFFFF writes a 32-bit value at offset 4, and the bare offsets write
// 16-bit words, the default width.
void printRawHelp() {
    std::printf(
        "usage: soundctl raw [--size N] WORD...\n\n"
        "Sends a block made by hand. Each WORD is either hex bytes (\"0400\" \"0300\"),\n"
        "laid down one after another from offset 0, or OFFSET[:WIDTH]=VALUE, where WIDTH is\n"
        "8, 16 (the default), 24, 32 or f (a float). The rest of the block is 0.\n"
        "  --size N   write only the first N bytes into the command file\n\n"
        "example: soundctl raw 0=4 2=3 4:32=0xFFFFFF 8=80 10=100\n");
}

// The page for run lists the script words sleep and expect with the units each expect reads a
// reply in.
void printRunHelp() {
    std::printf("usage: soundctl run [--start [--binary PATH] [--env NAME=VALUE]...] SCRIPT\n\n"
                "Runs a script: one command a line, in the same words as the command line\n"
                "(SCRIPT - reads it from standard input).\n"
                "  # comment            from a '#' that begins a word to the end of the line\n"
                "  sleep TIME           wait: 300 or 300ms (milliseconds), 0.3s (seconds)\n"
                "  expect VALUE         the last reply's value; VALUE may be a range A..B\n"
                "  expect bytes VALUE   ... read as a stream's bytes (codes 21, 23)\n"
                "  expect orders VALUE  ... read as a music's length in orders (code 21)\n"
                "  expect order O [row R]   ... read as a music's position (code 23)\n"
                "  expect seconds VALUE ... in seconds (code 23 on slot cd, code 35)\n"
                "  expect tracks VALUE  ... the CD's track count (code 34)\n"
                "A track slot's answers (codes 21, 23) are printed in the unit of the kind the\n"
                "script last loaded into the slot: bytes for a stream, orders or order and row\n"
                "for a music; every reading when the script has not loaded the slot.\n"
                "The whole script is checked before anything is sent; the first line that fails\n"
                "ends the run with FILE:LINE: message. The exit code is 0 only when every command\n"
                "was acknowledged and every expect held.\n"
                "  --start      start the server in --dir first (the directory is made when\n"
                "               missing) and see it end: quit is sent when the script did not\n"
                "  --binary P   the server binary (default: soundserver beside soundctl)\n"
                "  --env N=V    add to the server's environment, e.g. ALSOFT_DRIVERS=null\n");
}

// The page for serve covers both forms and the exit codes of the form that runs a program.
void printServeHelp() {
    std::printf(
        "usage: soundctl serve --dir DIR [--binary PATH] [--env NAME=VALUE]... [--detach]\n"
        "       soundctl serve --dir DIR [--chdir] [--binary PATH] [--env NAME=VALUE]...\n"
        "                      -- PROGRAM [ARG...]\n\n"
        "Starts the sound server in DIR (made when missing) and waits until it ends; send\n"
        "it commands from another shell with soundctl --dir DIR .... With --detach,\n"
        "prints the server's process id and returns at once.\n"
        "The exit code is 0 when the server ended after quit.\n\n"
        "With -- PROGRAM, starts the server in DIR, then runs PROGRAM with its arguments\n"
        "(looked up on PATH, in the current directory or with --chdir in DIR, with\n"
        "soundctl's environment): one command to play a legacy program with sound. When\n"
        "the program ends, soundctl sends quit (unless the server has ended already) and\n"
        "waits for the server. The exit code is the program's (128 + N when signal N\n"
        "ended it, 127 when it could not be run), or 125 when the server could not be\n"
        "started and the program was not run.\n"
        "A directory that another server already serves is left to it: no server is\n"
        "started there, nothing is sent and the program is not run.\n"
        "While the program runs, soundctl ignores SIGINT and SIGQUIT.\n"
        "  --chdir      run PROGRAM in DIR, where a game expects to be started\n"
        "  --binary P   the server binary (default: soundserver beside soundctl)\n"
        "  --env N=V    add to the server's environment, e.g. SOUNDSERVER_TRACE=/tmp/game.trace\n");
}

// The page for replay shows the trace line format, of which only the time and the hex block are
// used.
void printReplayHelp() {
    std::printf(
        "usage: soundctl replay [--start [--binary PATH] [--env NAME=VALUE]...] TRACE\n\n"
        "Sends the commands of a trace that soundserver --trace (or SOUNDSERVER_TRACE)\n"
        "wrote (TRACE - reads it from standard input) to the server in --dir: each block byte for "
        "byte as the traced server read\n"
        "it, at the same times from the first command as in the trace, so the pauses\n"
        "between commands are the program's own (a command that goes late moves the\n"
        "later ones with it). Query answers are printed as run prints them. A trace\n"
        "line reads\n"
        "  SECONDS CODE COMMAND FIELD=VALUE... [-> ENGINE RESULT] | BLOCK-IN-HEX\n"
        "and only its time and its block are used; '#' lines are comments. The trace holds\n"
        "the opening command and quit when the traced server took them.\n"
        "  --start      start the server in --dir first and see it end: quit is sent when\n"
        "               the trace holds none\n"
        "  --binary P   the server binary (default: soundserver beside soundctl)\n"
        "  --env N=V    add to the server's environment\n"
        "The exit code is 0 only when every command was acknowledged.\n");
}
