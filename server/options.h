// The server's command line. Without arguments the server serves its current
// directory, as a client that starts it expects. Each option is one row of a
// table in options.cpp, which also writes the usage text.
#pragma once

#include "server/trace.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A mistake on the command line, or a directory or trace that cannot be used.
inline constexpr int EXIT_USAGE = 2;

struct ServerOptions {
    std::string dir;   // empty: the current directory
    std::string trace; // empty: SOUNDSERVER_TRACE, or none; "-": standard output
    // The trace stops, saying so, once it has this many bytes.
    std::uint64_t traceMaxBytes = DEFAULT_TRACE_MAX_BYTES;
    // Decoded samples and memory copies together; 0: a quarter of the
    // machine's physical memory.
    std::uint64_t memoryLimitBytes = 0;
    // "C=/home/me/dos": where the client's drive letters lie, as given.
    std::vector<std::string> drives;
    bool quiet = false;      // standard error holds only the lines of a server that ends
    int voices = 0;          // 0: SOUNDSERVER_VOICES, or the engine's default
    bool headphones = false; // or SOUNDSERVER_HEADPHONES=1
    bool help = false;
    bool version = false;
    // The output device by name (empty: SOUNDSERVER_DEVICE, or the default);
    // or print the devices there are and end.
    std::string device;
    bool listDevices = false;
};

// "64M", "2G", "500000": bytes, with a K, M or G suffix (powers of 1024);
// nothing when the text is not such a size or is 0.
std::optional<std::uint64_t> parseByteCount(std::string_view text);

// Reads the arguments after the program's name; returns a message saying
// what is wrong, or an empty string.
std::string parseServerOptions(int argc, const char* const* argv, ServerOptions& options);

void printServerUsage(std::FILE* to);

// A count of voices mixed at once as --voices and SOUNDSERVER_VOICES take it:
// a whole number from 1 to the engine's most. False for anything else.
bool parseVoiceCount(std::string_view text, int& voices);

// "soundserver 1.0.0"
const char* serverVersion();
