// A sample channel's clock: its position in its sound, known without asking
// OpenAL Soft, for the channels it mixes and the virtual ones alike.
#pragma once

#include "engine/samples/sample_store.h"

namespace engine {

// Starts the clock at `frame` now.
void channelClockSet(ChannelRecord& channel, double frame);
// Brings the clock's reading up to now: call before the channel's frequency
// or pause changes, so that what went before keeps its rate.
void channelClockAnchor(ChannelRecord& channel);
// Frames into the sound now: wrapped into the sound for a looping channel,
// at or beyond the sound's length once a channel that plays once is over.
double channelClockFrame(const ChannelRecord& channel, const SampleRecord& sample);

} // namespace engine
