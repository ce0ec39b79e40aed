/*
 * Runs one server from the directory claim to the exit code: serverMain claims the directory,
 * begins the trace and holds the state record, and serve picks the signalling, runs the opening
 * handshake in startUp, loops on dispatchCommand and releases everything in shutDown. The opening
 * must be the first command taken, and it is acknowledged only once the engine runs. serverMain
 * ends the trace again after serve, which covers serve's early returns; after serve's own call,
 * the repeat finds no writer and no open file.
 */
#include "server/lifecycle.h"
#include "diagnostics/diagnostics.h"

#include "engine/engine.h"
#include "link/command_block.h"
#include "link/exchange.h"
#include "link/exchange_directory.h"
#include "link/exchange_names.h"
#include "link/port0.h"
#include "link/signal_mode.h"
#include "protocol/commands.h"
#include "protocol/flags.h"
#include "protocol/payload.h"
#include "samples/sample_table.h"
#include "server/dispatch.h"
#include "server/trace.h"
#include "tracks/track_table.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// The client's device flags go to the engine as they are.
static_assert(OPEN_8BITS == DEVICE_8BITS && OPEN_MONO == DEVICE_MONO && OPEN_3D == DEVICE_3D);

// Passed to BASS_Init as the device number, which makes the engine open its default output device.
constexpr int DEFAULT_DEVICE = -1;
constexpr int STARTUP_OK = 0;
constexpr int STARTUP_FAILED = 1;

} // namespace

// Fails without acknowledging when no command arrives or the first one is not the opening; its
// frequency and flags are read as 24-bit values and go to BASS_Init unchanged, as the
// static_assert above allows.
int startUp(ServerState& state) {
    const CommandBlock& command = state.command;
    if (!awaitCommand(state.command, state.signalMode))
        return STARTUP_FAILED;
    traceCommandTaken();
    if (const std::uint32_t code = word16At(command, payload::CODE); code != CODE_OPENING) {
        traceOpeningDone(command, "not the opening command: the server ends");
        diagnoseFatal("the first command has code " + std::to_string(code) +
                      ", not the opening command (0): the server ends with exit code 0; a "
                      "signal file or command file left here by an earlier run may hold it");
        return STARTUP_FAILED;
    }
    const std::uint32_t frequency = value24At(command, payload::opening::FREQUENCY);
    const std::uint32_t flags = value24At(command, payload::opening::FLAGS);
    if (BASS_Init(DEFAULT_DEVICE, frequency, flags, nullptr) == 0) {
        traceOpeningDone(command, "refused by the engine: the server ends");
        diagnoseFatal("the engine refused the opening command (frequency " +
                      std::to_string(frequency) + ", flags " + std::to_string(flags) +
                      "): the server ends with exit code 0");
        return STARTUP_FAILED;
    }
    BASS_Start();
    state.flat.listener = FlatListener{};
    // Unit distance, rolloff and Doppler factors when the client asked for 3D; no3D records the
    // choice for the commands that follow.
    if ((flags & DEVICE_3D) != 0) {
        BASS_Set3DFactors(1.0f, 1.0f, 1.0f);
        state.no3D = false;
    } else {
        state.no3D = true;
    }
    // Acknowledged only here, after the engine started; both failures above return with the client
    // unanswered.
    acknowledge(state.signalMode);
    traceEngineStarted(command, engineOutputBegan());
    return STARTUP_OK;
}

// Slot numbers start at 1: up to TRACK_SLOT_COUNT each number has a sample and a track slot, and
// the rest up to SAMPLE_SLOT_COUNT only a sample slot. All are released while the engine is still
// initialised, before the CD and BASS_Free.
void shutDown(ServerState& state) {
    for (std::uint32_t n = 1; n <= TRACK_SLOT_COUNT; ++n) {
        sampleSlotRelease(state.samples, n);
        trackSlotRelease(state.tracks, n);
    }
    for (std::uint32_t n = TRACK_SLOT_COUNT + 1; n <= SAMPLE_SLOT_COUNT; ++n)
        sampleSlotRelease(state.samples, n);
    BASS_CDFree();
    BASS_Stop();
    BASS_Free();
}

namespace {

int serve(ServerState& state, std::time_t startedAt) {
    readSignalMode(state.command, state.signalMode);
    if (state.signalMode == SignalMode::PortSignalling && !portAccess().open()) {
        // Waiting on a port that can never be read would hang the client's
        // start-up for ever; ending as after a failed handshake tells it.
        diagnoseFatal("port signalling asked for, but I/O port 0 cannot be opened; ending");
        return EXIT_HANDSHAKE_FAILED;
    }
    if (state.signalMode == SignalMode::FileSignalling)
        reportLeftoverSignalFile(startedAt);
    if (startUp(state) != STARTUP_OK)
        return EXIT_HANDSHAKE_FAILED;
    // Any result other than DISPATCH_CONTINUE ends the loop, and every such end goes through the
    // same shutdown.
    int result = DISPATCH_CONTINUE;
    while (result == DISPATCH_CONTINUE)
        result = dispatchCommand(state);
    shutDown(state);
    // The whole trace is on disk by the time the client sees quit done.
    traceEnd();
    // Only quit is acknowledged; any other end shuts down without telling the client, yet serve
    // still returns EXIT_AFTER_QUIT.
    if (result == DISPATCH_QUIT)
        acknowledge(state.signalMode);
    return EXIT_AFTER_QUIT;
}

} // namespace

int serverMain() {
    // Taken first and handed to serve for the leftover signal-file report.
    const std::time_t startedAt = std::time(nullptr);
    const DirectoryClaim claim = claimExchangeDirectory();
    switch (claim.outcome) {
    case ClaimOutcome::Held:
        break;
    case ClaimOutcome::TakenByAnother:
        diagnoseFatal(exchangeDirectoryPath() +
                      " is already served by another soundserver; ending");
        return EXIT_DIRECTORY_TAKEN;
    case ClaimOutcome::Unlockable:
        diagnose("cannot lock " + exchangeDirectoryPath() + " (" + std::strerror(claim.error) +
                 "); serving without a guard against a second server");
        break;
    }
    exchangeNamesLearn();
    reportSharedExchangeDirectory();
    traceBegin();
    // Some hundred kilobytes of slots: on the heap, not the main thread's
    // stack.
    const auto state = std::make_unique<ServerState>();
    const int exitCode = serve(*state, startedAt);
    traceEnd();
    releaseExchangeDirectory();
    return exitCode;
}
