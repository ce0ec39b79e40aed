#include "samples/three_d_commands.h"

#include "link/command_block.h"
#include "protocol/payload.h"
#include "samples/three_d_playback.h"

#include <algorithm>

namespace {

constexpr std::size_t LISTENER_OFFSET = payload::listener_3d::POSITION;

} // namespace

void commandPlay3DBatch() {
    set3DListener(LISTENER_OFFSET);
    namespace batch = payload::batch_3d;
    const std::uint32_t count = std::min(word16At(batch::COUNT), batch::MAX_ENTRIES);
    for (std::uint32_t k = 0; k < count; ++k)
        samplePlay3DAt(batch::FIRST_ENTRY + batch::ENTRY_SIZE * k);
}

void commandSet3DListener() {
    set3DListener(LISTENER_OFFSET);
}

void commandPlaySample3D() {
    samplePlay3DAt(0);
}

void commandSet3DFactors() {
    namespace at = payload::factors_3d;
    BASS_Set3DFactors(float32At(at::DISTANCE), float32At(at::ROLLOFF), float32At(at::DOPPLER));
    BASS_Apply3D();
}
