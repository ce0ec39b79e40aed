// The sample layer's record, hung off the engine's state: its samples and
// channels, the voices its channels hold, the sources it made, the 3D
// listener and the reverb. Everything in it is under the state lock.
#pragma once

#include "engine/samples/reverb.h"
#include "engine/samples/sample_store.h"
#include "engine/samples/three_d.h"

#include <unordered_map>
#include <vector>

namespace engine {

// How the voices OpenAL Soft mixes are shared out among the sample channels
// (engine/samples/sample_voices.h).
struct SampleVoiceShare {
    // Voices the sample channels hold, and the channels that hold them.
    int held = 0;
    std::vector<EngineHandle> holding;
    bool reorderWanted = false;
    // From sampleChannelsLoseVoices until sampleChannelsRealize: the sources
    // went with the device, and no channel takes a voice until a new one
    // opens.
    bool lost = false;
};

// The OpenAL sources of sample channels (engine/samples/sample_sources.h).
struct SampleSourcePool {
    std::vector<ALuint> idle;
    int made = 0;
};

struct SampleState {
    std::unordered_map<EngineHandle, SampleRecord> samples;
    std::unordered_map<EngineHandle, ChannelRecord> channels;
    SampleVoiceShare voices;
    SampleSourcePool sources;
    // The 3D listener and factors as set, and as last committed.
    ThreeDState threeDPending;
    ThreeDState threeDCommitted;
    Reverb reverb;
};

SampleState& sampleState();

} // namespace engine
