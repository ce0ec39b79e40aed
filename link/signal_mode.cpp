#include "link/signal_mode.h"

#include "diagnostics/diagnostics.h"
#include "file_access/checked_open.h"
#include "link/command_block.h"
#include "link/exchange_files.h"

#include <cerrno>
#include <unistd.h>

std::size_t textModeBytes(const std::uint8_t* raw, std::size_t rawSize, std::uint8_t out[2]) {
    constexpr std::uint8_t endOfFile = 0x1A;
    std::size_t written = 0;
    for (std::size_t i = 0; i < rawSize && written < 2; ++i) {
        if (raw[i] == endOfFile)
            break;
        if (raw[i] == '\r' && i + 1 < rawSize && raw[i + 1] == '\n')
            continue;
        out[written++] = raw[i];
    }
    return written;
}

namespace {

// The parent directory may be anyone's (a game folder directly in /tmp has
// /tmp as its parent): a file there that anyone could have put in place must
// not decide how the server signals.
bool trustedConfigFile(CheckedFile& file) {
    if (file.refusal == OpenRefusal::Failed && file.errorNumber == ENOENT)
        return false;
    std::string problem;
    if (file.descriptor < 0)
        problem = refusalText(file);
    else if (file.owner != geteuid() && file.owner != 0)
        problem = "belongs to another user (uid " + std::to_string(file.owner) + ")";
    if (problem.empty())
        return true;
    checkedClose(file);
    diagnose(std::string(CONFIG_FILE) + " " + problem +
             "; it is ignored, and the server uses the signal file");
    return false;
}

} // namespace

void readSignalMode(CommandBlock& block, SignalMode& mode) {
    CheckedFile file = openOwnFileToRead(CONFIG_FILE);
    if (!trustedConfigFile(file))
        return;
    // Two CR LF pairs are the most raw bytes that can make up two text bytes.
    std::uint8_t raw[4];
    std::size_t rawSize = 0;
    while (rawSize < sizeof raw) {
        const ssize_t got = read(file.descriptor, raw + rawSize, sizeof raw - rawSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        rawSize += static_cast<std::size_t>(got);
    }
    checkedClose(file);
    std::uint8_t text[2];
    const std::size_t count = textModeBytes(raw, rawSize, text);
    for (std::size_t i = 0; i < count; ++i)
        block.bytes[i] = text[i];
    mode = word16At(block, 0) != 0 ? SignalMode::PortSignalling : SignalMode::FileSignalling;
}
