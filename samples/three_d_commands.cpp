#include "samples/three_d_commands.h"

#include "protocol/payload.h"
#include "samples/three_d_playback.h"

#include <algorithm>

namespace {

constexpr std::size_t LISTENER_OFFSET = payload::listener_3d::POSITION;

} // namespace

void commandPlay3DBatch(const CommandBlock& command, ServerState& state) {
    set3DListener(command, LISTENER_OFFSET);
    namespace batch = payload::batch_3d;
    const std::uint32_t count = std::min(word16At(command, batch::COUNT), batch::MAX_ENTRIES);
    for (std::uint32_t k = 0; k < count; ++k)
        samplePlay3DAt(command, state, batch::FIRST_ENTRY + batch::ENTRY_SIZE * k);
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
    BASS_Apply3D();
}
