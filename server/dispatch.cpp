#include "server/dispatch.h"

#include "diagnostics/diagnostics.h"
#include "link/command_block.h"
#include "link/command_outcome.h"
#include "link/exchange.h"
#include "link/sentinels.h"
#include "output/cd_commands.h"
#include "output/output_commands.h"
#include "protocol/command_table.h"
#include "protocol/commands.h"
#include "protocol/payload.h"
#include "samples/flat_commands.h"
#include "samples/sample_commands.h"
#include "samples/three_d_commands.h"
#include "server/trace.h"
#include "tracks/track_commands.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

namespace {

void quit(const CommandBlock&, ServerState&) {}

// The routing, keyed by code; the opening is not here (start-up takes it) and
// gaps are simply absent. Every row's command is in the protocol's table.
constexpr auto routes = std::to_array<Route>({
    {CODE_QUIT, quit},
    {CODE_LOAD_SAMPLE, commandLoadSample},
    {CODE_PLAY_SAMPLE, commandPlaySample},
    {CODE_SET_SAMPLE_DEFAULTS, commandSetSampleDefaults},
    {CODE_LOAD_TRACK, commandLoadTrack},
    {CODE_PLAY_TRACK, commandPlayTrack},
    {CODE_SET_TRACK_ATTRIBUTES, commandSetTrackAttributes, cdSetVolume},
    {CODE_STOP_SAMPLE, commandStopSample},
    {CODE_PAUSE_TRACK, commandPauseTrack, cdPause},
    {CODE_RESUME_TRACK, commandResumeTrack, cdResume},
    {CODE_STOP_TRACK, commandStopTrack, cdStop},
    {CODE_FREE_SAMPLE, commandFreeSample},
    {CODE_FREE_TRACK, commandFreeTrack},
    {CODE_SET_MASTER_VOLUME, commandSetMasterVolume},
    {CODE_SET_CLASS_VOLUMES, commandSetClassVolumes},
    {CODE_PLAY_FLAT_BATCH, commandPlayFlatBatch},
    {CODE_PLAY_3D_BATCH, commandPlay3DBatch},
    {CODE_GET_TRACK_LENGTH, commandGetTrackLength},
    {CODE_SET_TRACK_POSITION, commandSetTrackPosition, cdSetPosition},
    {CODE_GET_TRACK_POSITION, commandGetTrackPosition, cdGetPosition},
    {CODE_SET_3D_LISTENER, commandSet3DListener},
    {CODE_PLAY_SAMPLE_3D, commandPlaySample3D},
    {CODE_SET_3D_FACTORS, commandSet3DFactors},
    {CODE_SET_EAX_ENVIRONMENT, commandSetEaxEnvironment},
    {CODE_PLAY_SAMPLE_BATCH, commandPlaySampleBatch},
    {CODE_PLAY_SAMPLE_FLAT, commandPlaySampleFlat},
    {CODE_SET_FLAT_LISTENER, commandSetFlatListener},
    {CODE_SET_DISTANCE_SCALE, commandSetDistanceScale},
    {CODE_OPEN_CD, commandOpenCd},
    {CODE_CLOSE_CD, commandCloseCd},
    {CODE_GET_CD_TRACK_COUNT, commandGetCdTrackCount},
    {CODE_GET_CD_TRACK_LENGTH, commandGetCdTrackLength},
    {CODE_PLAY_CD_TRACK, commandPlayCdTrack},
});

// The routes indexed by code, so that a command finds its handler in one
// step; a code given twice or past the limit stops the build.
constexpr auto routeIndex = [] {
    std::array<const Route*, COMMAND_CODE_LIMIT> index{};
    for (const Route& route : routes) {
        if (route.code >= COMMAND_CODE_LIMIT || index[route.code] != nullptr)
            throw "a route's code is past the limit or given twice";
        index[route.code] = &route;
    }
    return index;
}();

} // namespace

const Route* routeOf(std::uint32_t code) {
    return code < routeIndex.size() ? routeIndex[code] : nullptr;
}

int carryOutCommand(ServerState& state) {
    const CommandBlock& command = state.command;
    const std::uint32_t code = word16At(command, payload::CODE);
    if (code == CODE_QUIT)
        return DISPATCH_QUIT;
    const Route* route = routeOf(code);
    if (route == nullptr)
        return DISPATCH_CONTINUE;
    if (route->onCdSlot != nullptr && word16At(command, payload::SLOT) == CD_SLOT)
        route->onCdSlot(command, state);
    else
        route->handler(command, state);
    return DISPATCH_CONTINUE;
}

namespace {

constexpr const char* NO_MEMORY = "there was not enough memory to carry it out";

// The command's name in words for a player: "load sample" for load-sample.
std::string spokenName(const CommandSpec& command) {
    std::string words(command.name);
    std::replace(words.begin(), words.end(), '-', ' ');
    return words;
}

// The client hears nothing back, so a refused command says why on standard
// error: the command, a load's slot and name as the client sent it, and the
// reason; the same name refused for the same reason says it once.
void reportRefusal(const ServerState& state, std::uint32_t code) {
    const std::string& reason = state.outcome.refusal;
    if (reason.empty())
        return;
    const CommandSpec* command = findCommandByCode(code);
    std::string line = command != nullptr ? spokenName(*command) : "code " + std::to_string(code);
    std::string cause = std::to_string(code);
    if (code == CODE_LOAD_SAMPLE || code == CODE_LOAD_TRACK) {
        const std::string file = clientText(textField(state.command));
        line += " slot " + std::to_string(word16At(state.command, payload::SLOT)) + ": \"" + file +
                "\" ";
        cause += " " + file;
    } else {
        line += ": refused, ";
    }
    diagnoseOnce(cause + " " + reason, line + reason);
}

// Every allocation failure refuses the command it happened in and leaves the
// server serving: the command is still acknowledged and traced.
int carryOutRefusingWithoutMemory(ServerState& state) {
    try {
        return carryOutCommand(state);
    } catch (const std::bad_alloc&) {
        try {
            noteRefusal(state.outcome, NO_MEMORY);
        } catch (const std::bad_alloc&) {
        }
        return DISPATCH_CONTINUE;
    }
}

} // namespace

int dispatchCommand(ServerState& state) {
    if (!awaitCommand(state.command, state.signalMode))
        return DISPATCH_STOPPED;
    traceCommandTaken();
    outcomeClear(state.outcome);
    const std::uint32_t code = word16At(state.command, payload::CODE);
    const int result = carryOutRefusingWithoutMemory(state);
    if (result == DISPATCH_CONTINUE)
        acknowledge(state.signalMode);
    // After the acknowledgement: the client does not wait for the trace or
    // the line.
    try {
        reportRefusal(state, code);
        traceCommandDone(state);
    } catch (const std::bad_alloc&) {
        // Nothing more can be said without memory; the command is done.
    }
    return result;
}
