#include "engine/core/engine_state.h"

#include "engine/core/engine_internal.h"

namespace engine {

EngineState& engineState() {
    // The engine's one owner of state: made at the first engine call, freed
    // at the end of the program.
    static EngineState state;
    return state;
}

std::mutex& stateMutex() {
    return engineState().mutex;
}

bool engineInitialised() {
    Guard guard(stateMutex());
    return output().initialised;
}

float volumeToGain(std::int32_t volume) {
    if (volume <= 0)
        return 0.0f;
    if (volume >= ENGINE_VOLUME_MAX)
        return 1.0f;
    return static_cast<float>(volume) / static_cast<float>(ENGINE_VOLUME_MAX);
}

} // namespace engine
