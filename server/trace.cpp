/*
 * Writes one line per command to a trace file without holding up the server: the command thread
 * formats lines and appends them to a shared buffer, and a writer thread moves the buffer to the
 * file. traceOpen opens the file before the server enters its directory. traceBegin empties it,
 * buffers a header and starts the writer, and traceEnd stops and joins the writer and closes the
 * file. Lines are made only while the writer runs. The buffer, byte count, full mark and stop
 * request are shared under one mutex.
 */
#include "server/trace.h"
#include "diagnostics/diagnostics.h"

#include "engine/engine.h"
#include "file_access/checked_open.h"
#include "link/command_block.h"
#include "link/command_outcome.h"
#include "link/exchange.h"
#include "link/reply_block.h"
#include "link/sentinels.h"
#include "protocol/command_decoding.h"
#include "protocol/command_table.h"
#include "protocol/commands.h"
#include "protocol/flags.h"
#include "protocol/payload.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Lines reach the file at most this long after they were made, also when the
// client falls quiet.
constexpr auto FLUSH_INTERVAL = std::chrono::milliseconds(100);
// A burst of commands wakes the writer before its buffer grows past this.
constexpr std::size_t FLUSH_BYTES = 64 * 1024;

struct Trace {
    int file = -1;
    bool standardOutput = false;
    std::string path;
    // Compared with bytesTaken, which counts only the command lines appended and not the header or
    // closing note, so the file can end a little past this size.
    std::uint64_t maxBytes = DEFAULT_TRACE_MAX_BYTES;
    std::uint64_t bytesTaken = 0; // guarded by mutex
    bool full = false;            // guarded by mutex
    Clock::time_point start;
    Clock::time_point taken;
    std::mutex mutex;
    std::condition_variable wake;
    std::string pending;   // guarded by mutex
    bool stopping = false; // guarded by mutex
    std::thread writer;
};

// Never destroyed: the writer thread is joined by traceEnd, not by a static
// destructor running after main.
Trace* trace = nullptr;

// Writes all of it; on a failure says so once and drops the rest of the trace,
// the server goes on.
void writeOut(const std::string& text) {
    // Once set, every later batch is dropped silently, so a failure is reported once.
    static bool failed = false;
    std::size_t done = 0;
    while (!failed && done < text.size()) {
        const ssize_t written = write(trace->file, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            diagnose("cannot write the trace " + trace->path + " (" +
                     std::strerror(written < 0 ? errno : ENOSPC) + "); tracing stops");
            failed = true;
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

// Waits up to FLUSH_INTERVAL, or less when append finds the buffer large or traceEnd asks to stop.
// It then swaps out the whole buffer under the lock and writes it with the lock released, so
// append never waits on the disk. The stop flag is read in the same locked step as the swap, so
// every line appended before traceEnd set it is written before the loop returns.
void writerLoop() {
    std::unique_lock lock(trace->mutex);
    for (;;) {
        trace->wake.wait_for(lock, FLUSH_INTERVAL, [] {
            return trace->stopping || trace->pending.size() >= FLUSH_BYTES;
        });
        std::string batch;
        batch.swap(trace->pending);
        const bool stopping = trace->stopping;
        lock.unlock();
        if (!batch.empty())
            writeOut(batch);
        if (stopping)
            return;
        lock.lock();
    }
}

// A flood of commands must not fill the disk: past its limit the trace says
// so in one last line and takes no more.
void append(const std::string& line) {
    bool wakeWriter = false;
    {
        const std::lock_guard lock(trace->mutex);
        if (trace->full)
            return;
        // The line that would cross the limit is dropped and a closing note is buffered instead:
        // with a limit of 100 and 90 bytes taken, a 20-byte line gives 110 > 100 and ends the
        // trace.
        if (trace->bytesTaken + line.size() > trace->maxBytes) {
            trace->full = true;
            trace->pending += "# the trace stops here: it holds " +
                              std::to_string(trace->bytesTaken) + " bytes, its limit is " +
                              std::to_string(trace->maxBytes) + " (--trace-max)\n";
        } else {
            trace->bytesTaken += line.size();
            trace->pending += line;
        }
        // A small buffer waits for the writer's next timed wake; only a large one wakes the writer
        // early, and the notify comes after the lock is released.
        wakeWriter = trace->pending.size() >= FLUSH_BYTES;
    }
    if (wakeWriter)
        trace->wake.notify_one();
}

// Reads the four answer bytes, least significant first. The top byte is widened before its shift
// of 24, because a byte promoted to int and shifted there could pass int's range.
std::uint32_t reply32(const ReplyBlock& reply) {
    const auto& b = reply.bytes;
    const std::size_t at = REPLY_ANSWER_OFFSET;
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A handle of 0 is how a refusal shows; any other is printed as eight hex digits, such as
// 0x0000001A.
std::string handleText(std::uint32_t handle) {
    if (handle == 0)
        return "0 (refused)";
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", handle);
    return text;
}

std::string numberOrFailure(std::uint32_t value) {
    return value == ENGINE_ERROR ? "0xFFFFFFFF (failure)" : std::to_string(value);
}

// The reply kind, chosen from the command and its slot word, decides the form. A CD track count is
// the low 16 bits, with 0xFFFF for failure, so an answer of 12 reads "12 tracks"; seconds get "
// s"; the rest are plain numbers.
std::string answerText(const ServerState& state, const CommandSpec& command) {
    const std::uint32_t answer = reply32(state.reply);
    switch (replyKindFor(command, word16At(state.command, payload::SLOT))) {
    case ReplyKind::CdTrackCount:
        return (answer & 0xFFFF) == 0xFFFF ? "0xFFFF (failure)"
                                           : std::to_string(answer & 0xFFFF) + " tracks";
    case ReplyKind::CdSeconds:
        return std::to_string(answer) + " s";
    case ReplyKind::TrackLength:
    case ReplyKind::TrackPosition:
    case ReplyKind::None:
        break;
    }
    return numberOrFailure(answer);
}

// What a load gave back is its family's object; everything else gives channels.
std::string handleWord(const CommandBlock& block, const CommandSpec& command, std::uint32_t count) {
    if (command.role == CommandRole::Makes && command.family == CommandFamily::Sample)
        return "sample";
    if (command.role == CommandRole::Makes && command.family == CommandFamily::Track)
        return word16At(block, payload::load_track::KIND) == TRACK_KIND_STREAM ? "stream" : "music";
    return count == 1 ? "channel" : "channels";
}

// Joins the outcome's parts with ", " in a fixed order: handles, length, acceptance, answer,
// refusal. A code missing from the command table still shows length, acceptance and refusal, but
// not handles or an answer, which need the command's row.
std::string resultText(const ServerState& state) {
    const CommandOutcome& outcome = state.outcome;
    const std::uint32_t code = word16At(state.command, payload::CODE);
    std::string text;
    // Only a command of the table gives handles or an answer.
    const CommandSpec* command = findCommandByCode(code);
    const auto item = [&text](const std::string& part) {
        text += (text.empty() ? "" : ", ") + part;
    };
    if (outcome.handleCount > 0 && command != nullptr) {
        std::string handles = handleWord(state.command, *command, outcome.handleCount) + " ";
        for (std::uint32_t i = 0; i < outcome.handleCount; ++i)
            handles += (i == 0 ? "" : ",") + handleText(outcome.handles[i]);
        item(handles);
    }
    if (outcome.hasLength)
        item("length " + numberOrFailure(outcome.length));
    if (outcome.hasAcceptance)
        item(outcome.accepted ? "accepted" : "refused");
    if (outcome.replied && command != nullptr)
        item("answer " + answerText(state, *command));
    if (!outcome.refusal.empty())
        item("why: " + outcome.refusal);
    return text;
}

// The time is the command's taken stamp minus traceBegin's start, in seconds to six decimals. When
// the command file was shorter than a block, the result also notes how many bytes came from it.
void writeLine(const CommandBlock& command, const std::string& result) {
    const CommandBlockView block(command.bytes);
    const std::uint32_t code = word16At(command, payload::CODE);
    char time[32];
    std::snprintf(time, sizeof time, "%.6f",
                  std::chrono::duration<double>(trace->taken - trace->start).count());
    std::string line =
        std::string(time) + " " + std::to_string(code) + " " + std::string(commandNameOfCode(code));
    const std::string fields = decodeCommandFields(block);
    if (!fields.empty())
        line += " " + fields;
    std::string outcome = result;
    if (commandFileBytes() < COMMAND_BLOCK_SIZE)
        outcome += std::string(outcome.empty() ? "" : ", ") +
                   "short command file: " + std::to_string(commandFileBytes()) + " of " +
                   std::to_string(COMMAND_BLOCK_SIZE) +
                   " bytes, the rest is the previous command's";
    if (!outcome.empty())
        line += " -> " + outcome;
    line += " | " + blockHex(block) + "\n";
    append(line);
}

} // namespace

// Standard output is never truncated or closed. A file that cannot be opened returns false with
// the reason in problem and makes no trace. The path kept for messages is made absolute because
// the server may change directory afterwards; if that fails, the name stays as given.
bool traceOpen(const std::string& path, std::string& problem) {
    if (path == TRACE_TO_STANDARD_OUTPUT) {
        trace = new Trace;
        trace->file = STDOUT_FILENO;
        trace->standardOutput = true;
        trace->path = "standard output";
        return true;
    }
    // The trace may be named in a folder that others write to (/tmp): it is
    // never written through a link, nor into a file of another user's or one
    // that has other names.
    CheckedFile file = openOwnFileToWrite(path);
    if (file.descriptor < 0) {
        problem = file.refusal == OpenRefusal::Failed
                      ? "cannot open the trace " + clientText(path) + " (" +
                            std::strerror(file.errorNumber) + ")"
                      : "the trace " + clientText(path) + " " + refusalText(file) +
                            "; it is left as it is";
        return false;
    }
    trace = new Trace;
    trace->file = file.descriptor;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    trace->path = error ? path : absolute.string();
    return true;
}

// Without a successful traceOpen there is no trace, and the size is ignored.
void traceSetMaxBytes(std::uint64_t bytes) {
    if (trace != nullptr)
        trace->maxBytes = bytes;
}

// A second call, or one without a trace, does nothing. The file is emptied here, not at open; if
// that fails, the trace follows whatever the file held. The header goes into the buffer directly,
// so it is not counted against the limit.
void traceBegin() {
    if (trace == nullptr || trace->writer.joinable())
        return;
    if (!trace->standardOutput && ftruncate(trace->file, 0) != 0)
        diagnose("cannot empty the trace " + trace->path + " (" + std::strerror(errno) +
                 "); it is appended to");
    trace->start = Clock::now();
    const std::time_t now = std::time(nullptr);
    char started[64] = "";
    std::tm utc{};
    if (gmtime_r(&now, &utc) != nullptr)
        std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S UTC", &utc);
    std::error_code error;
    const std::string dir = std::filesystem::current_path(error).string();
    trace->pending = "# soundserver trace of " + dir + ", started " + started +
                     "\n# seconds code command fields -> engine result | command block in hex "
                     "(the rest of its 1024 bytes is 0)\n";
    // The writer takes no signals: a stop signal must reach the main
    // thread, whose wait for the next command it ends.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // The new thread inherits the all-blocked mask, and the main thread's own mask is restored
    // right after.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    trace->writer = std::thread(writerLoop);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void traceCommandTaken() {
    if (trace != nullptr)
        trace->taken = Clock::now();
}

// Nothing is written before traceBegin or after traceEnd, because the writer must be running.
void traceCommandDone(const ServerState& state) {
    if (trace != nullptr && trace->writer.joinable())
        writeLine(state.command, resultText(state));
}

void traceOpeningDone(const CommandBlock& command, const char* result) {
    if (trace != nullptr && trace->writer.joinable())
        writeLine(command, result);
}

void traceEngineStarted(const CommandBlock& command, Clock::time_point outputBegan) {
    if (trace == nullptr || !trace->writer.joinable())
        return;
    char began[48];
    std::snprintf(began, sizeof began, "engine started, output began at %.6f",
                  std::chrono::duration<double>(outputBegan - trace->start).count());
    writeLine(command, began);
}

// Sets the stop flag under the lock so the writer's wait sees it, then wakes and joins the writer,
// which writes its last batch first. A second call finds no writer and a closed file.
void traceEnd() {
    if (trace == nullptr)
        return;
    if (trace->writer.joinable()) {
        {
            const std::lock_guard lock(trace->mutex);
            trace->stopping = true;
        }
        trace->wake.notify_one();
        trace->writer.join();
    }
    if (trace->file >= 0 && !trace->standardOutput && close(trace->file) != 0)
        diagnose("cannot close the trace " + trace->path + " (" + std::strerror(errno) + ")");
    trace->file = -1;
}
