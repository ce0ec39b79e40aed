/*
 * Formats every line for standard error through one process-wide record, which is guarded by a
 * mutex and holds the program-name prefix and the causes already reported. diagnose and
 * diagnoseOnce honour an atomic quiet flag, while diagnoseFatal ignores it. Each line is built in
 * full and then pushed out by writeLine. diagnoseOnce stops remembering after
 * MAX_REMEMBERED_CAUSES distinct causes and then prints one overflow line. clientText passes
 * printable ASCII and well-formed UTF-8 unchanged and escapes every other byte, using utf8Length
 * to check each multibyte character.
 */
#include "diagnostics/diagnostics.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_set>

namespace {

// A client that keeps sending new names could otherwise grow the set of
// causes without end; past this many, new causes share one last line.
constexpr std::size_t MAX_REMEMBERED_CAUSES = 4096;

struct Diagnostics {
    std::mutex mutex;
    std::string program = "soundserver";
    std::unordered_set<std::string> causesSaid;
    bool overflowSaid = false;
};

// The record is a function-local static, so it is built on first use, and C++ makes that first
// construction thread-safe.
Diagnostics& diagnostics() {
    static Diagnostics instance;
    return instance;
}

// The flag is atomic because diagnose reads it before taking the mutex.
std::atomic<bool> quietOutput{false};

// One write(2) for the whole line, so lines from two threads never interleave.
void writeLine(const std::string& program, std::string_view line) {
    std::string whole;
    // The extra 3 bytes are for ": " and the newline.
    whole.reserve(program.size() + line.size() + 3);
    whole.append(program).append(": ").append(line).push_back('\n');
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, whole.data() + done, whole.size() - done);
        // A write interrupted by a signal is retried. Any other error, or a zero write, drops the
        // rest of the line, since there is nowhere else to report it.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

// Length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    // Lead bytes C0, C1 and F5–FF are refused because they could only start overlong or
    // out-of-range sequences. For example, C3 A9 gives (3<<6)|0x29 = 0xE9, length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(at + k) & 0x3Fu);
    }
    // This rejects overlong forms, such as E0 80 80 decoding to 0, which is below 0x800. It also
    // rejects surrogates and values above U+10FFFF.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    // The C1 controls steer a terminal as the C0 ones do.
    if (code >= 0x80 && code <= 0x9F)
        return 0;
    return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
    char escaped[5];
    // The buffer holds "\xNN" plus the terminating NUL.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

} // namespace

void diagnosticsSetProgram(std::string_view name) {
    Diagnostics& d = diagnostics();
    const std::lock_guard lock(d.mutex);
    d.program = name;
}

void diagnosticsSetQuiet(bool quiet) {
    quietOutput = quiet;
}

bool diagnosticsQuiet() {
    return quietOutput;
}

void diagnose(std::string_view line) {
    if (quietOutput)
        return;
    Diagnostics& d = diagnostics();
    const std::lock_guard lock(d.mutex);
    writeLine(d.program, line);
}

void diagnoseFatal(std::string_view line) {
    Diagnostics& d = diagnostics();
    const std::lock_guard lock(d.mutex);
    writeLine(d.program, line);
}

bool diagnoseOnce(std::string_view cause, std::string_view line) {
    Diagnostics& d = diagnostics();
    const std::lock_guard lock(d.mutex);
    if (d.causesSaid.contains(std::string(cause)))
        return false;
    // A cause already seen was caught above. Past the cap, new causes are not stored, and only the
    // first of them prints the shared line.
    if (d.causesSaid.size() >= MAX_REMEMBERED_CAUSES) {
        if (d.overflowSaid)
            return false;
        d.overflowSaid = true;
        if (!quietOutput)
            writeLine(d.program, "many more problems of this run are not shown");
        return !quietOutput;
    }
    // The cause is remembered even while quiet, so turning quiet off later will not show it.
    d.causesSaid.emplace(cause);
    if (quietOutput)
        return false;
    writeLine(d.program, line);
    return true;
}

std::string clientText(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size() && at < CLIENT_TEXT_SHOWN_BYTES) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? utf8Length(text, at) : 0;
        // A valid character that would end past byte 200 stops the loop. For example, "é" starting
        // at byte 199 needs 201 bytes, so it is left out and the cut note follows.
        if (length == 0 || at + length > CLIENT_TEXT_SHOWN_BYTES) {
            if (length != 0)
                break; // a character cut in two is left out whole
            appendEscaped(out, byte);
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    if (at < text.size())
        out += "...[cut, " + std::to_string(text.size()) + " bytes in all]";
    return out;
}
