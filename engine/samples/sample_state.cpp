/*
 * Reaches the sample layer's record through the engine's state, and finds samples and channels by
 * handle, refusing a handle of the wrong kind before the map is searched.
 */
#include "engine/samples/sample_state.h"

namespace engine {

SampleState& sampleState() {
    return engineState().samples.get();
}

SampleRecord* findSample(EngineHandle sample) noexcept {
    if (handleKind(sample) != HandleKind::Sample)
        return nullptr;
    auto& samples = sampleState().samples;
    const auto found = samples.find(sample);
    // The pointer is to the map's own element: it stays good across inserts and rehashes, but not
    // past that handle's erase.
    return found == samples.end() ? nullptr : &found->second;
}

ChannelRecord* findChannel(EngineHandle channel) noexcept {
    if (handleKind(channel) != HandleKind::Channel)
        return nullptr;
    auto& channels = sampleState().channels;
    const auto found = channels.find(channel);
    return found == channels.end() ? nullptr : &found->second;
}

} // namespace engine
