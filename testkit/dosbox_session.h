// A session played by our own DOS client, PLAYBLK.COM (dos_client/), in
// DOSBox: the real host a DOS game talks to the server through. DOSBox runs
// headless (SDL's dummy video and audio drivers) with a scratch folder of the
// caller's mounted as drive C: and current there, where the server serves.
#pragma once

#include "client/command_builder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The records of SESSION.BLK: the blocks to send, in order, and pauses.
struct DosSession {
    std::vector<std::array<std::uint8_t, 1024>> records;
    int commands = 0;

    void command(const CommandBytes& block);
    // The client waits this long before the next record (BIOS wait, about
    // 1 ms steps).
    void pause(int milliseconds);
};

struct DosboxOptions {
    // DOSBox's [cpu] cycles: "auto" (3000 cycles a millisecond for a
    // real-mode program, as for most games), "max", or a number.
    std::string cycles = "auto";
    int timeoutMs = 120'000;
};

struct DosboxOutcome {
    bool ran = false;                   // DOSBox ran the client, which wrote its result
    std::string result;                 // RESULT.TXT: "OK n", "TIMEOUT n" or "FAILED n"
    std::vector<std::uint32_t> answers; // each query's answer, in order
    std::string problem;                // why it did not run
};

// Writes the client and SESSION.BLK into `folder`, runs DOSBox on it and
// reads what the client left; its own files are removed from `folder`
// afterwards, the exchange files are left as the server left them. DOSBox's
// configuration and home are made in `scratch`.
DosboxOutcome runDosSession(const std::filesystem::path& folder, const DosSession& session,
                            const std::filesystem::path& scratch,
                            const DosboxOptions& options = {});
