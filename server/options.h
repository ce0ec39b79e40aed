// The server's command line. Without arguments the server serves its current
// directory, as a client that starts it expects. Each option is one row of a
// table in options.cpp, which also writes the usage text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// A mistake on the command line, or a directory or trace that cannot be used.
inline constexpr int EXIT_USAGE = 2;

struct ServerOptions {
    std::string dir;   // empty: the current directory
    std::string trace; // empty: SOUNDSERVER_TRACE, or none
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

// Reads the arguments after the program's name; returns a message saying
// what is wrong, or an empty string.
std::string parseServerOptions(int argc, const char* const* argv, ServerOptions& options);

void printServerUsage(std::FILE* to);

// A count of voices mixed at once as --voices and SOUNDSERVER_VOICES take it:
// a whole number from 1 to the engine's most. False for anything else.
bool parseVoiceCount(std::string_view text, int& voices);

// "soundserver 1.0.0"
const char* serverVersion();
