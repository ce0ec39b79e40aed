#include "server/dispatch.h"

#include "diagnostics/diagnostics.h"
#include "link/command_block.h"
#include "link/command_outcome.h"
#include "link/exchange.h"
#include "link/sentinels.h"
#include "output/cd_commands.h"
#include "output/output_commands.h"
#include "protocol/commands.h"
#include "protocol/payload.h"
#include "samples/flat_commands.h"
#include "samples/sample_commands.h"
#include "samples/three_d_commands.h"
#include "server/trace.h"
#include "tracks/track_commands.h"

#include <array>
#include <new>
#include <string>

namespace {

using Operation = void (*)();

// Six track commands reach the CD channel instead when their slot is 513; the
// test comes before any track slot is touched.
template <Operation onCd, Operation onTrack> void throughCdSlot() {
    if (word16At(payload::SLOT) == CD_SLOT)
        onCd();
    else
        onTrack();
}

void quit() {}

struct RouteEntry {
    const char* name;
    Operation operation; // nullptr: a gap, the code does nothing
};

// The command index, codes 0 to 36. Code 0 is the opening command, taken by
// start-up alone; arriving later it does nothing. Codes from 37 on do nothing.
constexpr std::array<RouteEntry, COMMAND_CODE_LIMIT> routingTable{{
    /*  0 */ {"opening", nullptr},
    /*  1 */ {"quit", quit},
    /*  2 */ {nullptr, nullptr},
    /*  3 */ {"load sample", commandLoadSample},
    /*  4 */ {"play sample", commandPlaySample},
    /*  5 */ {"set sample defaults", commandSetSampleDefaults},
    /*  6 */ {nullptr, nullptr},
    /*  7 */ {"load track", commandLoadTrack},
    /*  8 */ {"play track", commandPlayTrack},
    /*  9 */ {"set track attributes", throughCdSlot<cdSetVolume, commandSetTrackAttributes>},
    /* 10 */ {nullptr, nullptr},
    /* 11 */ {"stop sample", commandStopSample},
    /* 12 */ {"pause track", throughCdSlot<cdPause, commandPauseTrack>},
    /* 13 */ {"resume track", throughCdSlot<cdResume, commandResumeTrack>},
    /* 14 */ {"stop track", throughCdSlot<cdStop, commandStopTrack>},
    /* 15 */ {"free sample", commandFreeSample},
    /* 16 */ {"free track", commandFreeTrack},
    /* 17 */ {"set master volume", commandSetMasterVolume},
    /* 18 */ {"set music and sample volumes", commandSetClassVolumes},
    /* 19 */ {"play flat batch", commandPlayFlatBatch},
    /* 20 */ {"play 3D batch", commandPlay3DBatch},
    /* 21 */ {"get track length", commandGetTrackLength},
    /* 22 */ {"set track position", throughCdSlot<cdSetPosition, commandSetTrackPosition>},
    /* 23 */ {"get track position", throughCdSlot<cdGetPosition, commandGetTrackPosition>},
    /* 24 */ {"set 3D listener", commandSet3DListener},
    /* 25 */ {"play sample in 3D", commandPlaySample3D},
    /* 26 */ {"set 3D factors", commandSet3DFactors},
    /* 27 */ {"set EAX environment", commandSetEaxEnvironment},
    /* 28 */ {"play sample batch", commandPlaySampleBatch},
    /* 29 */ {"play sample flat", commandPlaySampleFlat},
    /* 30 */ {"set flat listener", commandSetFlatListener},
    /* 31 */ {"set distance scale", commandSetDistanceScale},
    /* 32 */ {"open CD", commandOpenCd},
    /* 33 */ {"close CD", commandCloseCd},
    /* 34 */ {"get CD track count", commandGetCdTrackCount},
    /* 35 */ {"get CD track length", commandGetCdTrackLength},
    /* 36 */ {"play CD track", commandPlayCdTrack},
}};

} // namespace

const char* commandName(std::uint32_t code) {
    if (code >= routingTable.size() || routingTable[code].operation == nullptr)
        return nullptr;
    return routingTable[code].name;
}

int carryOutCommand() {
    const std::uint32_t code = word16At(payload::CODE);
    if (code == CODE_QUIT)
        return DISPATCH_QUIT;
    if (code < routingTable.size() && routingTable[code].operation != nullptr)
        routingTable[code].operation();
    return DISPATCH_CONTINUE;
}

namespace {

constexpr const char* NO_MEMORY = "there was not enough memory to carry it out";

// The client hears nothing back, so a refused command says why on standard
// error: the command, a load's slot and name as the client sent it, and the
// reason; the same name refused for the same reason says it once.
void reportRefusal(std::uint32_t code) {
    const std::string& reason = commandOutcome.refusal;
    if (reason.empty())
        return;
    const char* name = commandName(code);
    std::string line = name != nullptr ? name : "code " + std::to_string(code);
    std::string cause = std::to_string(code);
    if (code == CODE_LOAD_SAMPLE || code == CODE_LOAD_TRACK) {
        const std::string file = clientText(textField());
        line += " slot " + std::to_string(word16At(payload::SLOT)) + ": \"" + file + "\" ";
        cause += " " + file;
    } else {
        line += ": refused, ";
    }
    diagnoseOnce(cause + " " + reason, line + reason);
}

// Every allocation failure refuses the command it happened in and leaves the
// server serving: the command is still acknowledged and traced.
int carryOutRefusingWithoutMemory() {
    try {
        return carryOutCommand();
    } catch (const std::bad_alloc&) {
        try {
            noteRefusal(NO_MEMORY);
        } catch (const std::bad_alloc&) {
        }
        return DISPATCH_CONTINUE;
    }
}

} // namespace

int dispatchCommand() {
    if (!awaitCommand())
        return DISPATCH_STOPPED;
    traceCommandTaken();
    outcomeClear();
    const std::uint32_t code = word16At(payload::CODE);
    const int result = carryOutRefusingWithoutMemory();
    if (result == DISPATCH_CONTINUE)
        acknowledge();
    // After the acknowledgement: the client does not wait for the trace or
    // the line.
    try {
        reportRefusal(code);
        traceCommandDone();
    } catch (const std::bad_alloc&) {
        // Nothing more can be said without memory; the command is done.
    }
    return result;
}
