// The top of the engine: the families of sounds in one table, and the parts
// the core is opened with. The one place that names them all; the core below
// routes channel calls, volume changes, shutdown, housekeeping and counts
// through the table without knowing a family.
#include "engine/core/device.h"
#include "engine/core/engine_internal.h"
#include "engine/samples/reverb.h"
#include "engine/samples/sample_channels.h"
#include "engine/samples/sample_restore.h"
#include "engine/samples/sample_sources.h"
#include "engine/samples/sample_voices.h"
#include "engine/voice/streaming.h"

#include <array>

namespace engine {

extern const Family cdFamily;
extern const Family streamFamily;
extern const Family musicFamily;
extern const Family sampleFamily;

} // namespace engine

using namespace engine;

namespace {

// In the order they are released: the CD and the streaming families give
// their voices back before the samples give back their sources.
constexpr std::array<const Family*, 4> FAMILIES{&cdFamily, &streamFamily, &musicFamily,
                                                &sampleFamily};

const EngineParts PARTS{
    .families = FAMILIES,
    .feed = streamingFeed,
    .released = streamingReleased,
    .settleVoices = sampleVoicesSettle,
    .sounding = [] { return sampleChannelSounding() || streamingHasPlayingVoices(); },
    .loseVoices =
        [] {
            streamingLoseVoices();
            sampleChannelsLoseVoices();
        },
    .restoreOnDevice =
        [] {
            streamingRestoreVoices();
            samplesRestoreOnDevice();
        },
    .restoreSlowly = samplesRestoreSound,
    .reverbLoaded = reverbLoaded,
    .tailSeconds = reverbTailSeconds,
};

} // namespace

int BASS_Init(int, std::uint32_t frequency, std::uint32_t flags, void*) {
    return deviceOpen(frequency, flags, PARTS);
}
