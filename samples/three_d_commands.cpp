/*
 * Decodes 3D commands and forwards them to the engine through the 3D playback helpers. The
 * listener and the factors are held by the engine, not by the server state.
 */
#include "samples/three_d_commands.h"

#include "protocol/payload.h"
#include "samples/three_d_playback.h"

namespace {

constexpr std::size_t LISTENER_OFFSET = payload::listener_3d::POSITION;

} // namespace

void commandPlay3DBatch(const CommandBlock& command, ServerState& state) {
    // The batch's listener is set and applied before any of its plays.
    set3DListener(command, LISTENER_OFFSET);
    namespace batch = payload::batch_3d;
    forEachBatchEntry(command, batch::COUNT, batch::FIRST_ENTRY, batch::ENTRY_SIZE,
                      batch::MAX_ENTRIES,
                      [&](std::size_t entry) { samplePlay3DAt(command, state, entry); });
}

void commandSet3DListener(const CommandBlock& command, ServerState&) {
    set3DListener(command, LISTENER_OFFSET);
}

void commandPlaySample3D(const CommandBlock& command, ServerState& state) {
    samplePlay3DAt(command, state, 0);
}

void commandSet3DFactors(const CommandBlock& command, ServerState&) {
    namespace at = payload::factors_3d;
    BASS_Set3DFactors(float32At(command, at::DISTANCE), float32At(command, at::ROLLOFF),
                      float32At(command, at::DOPPLER));
    // The engine does not use new factors until they are applied.
    BASS_Apply3D();
}
