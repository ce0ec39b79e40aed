/*
 * Keeps a channel's position as a frame at an anchor time on the output clock, advanced by its
 * frequency while unpaused.
 */
#include "engine/samples/channel_clock.h"

#include "engine/core/output_clock.h"

#include <cmath>

namespace engine {

namespace {

double unwrappedFrame(const ChannelRecord& channel) {
    if (channel.paused)
        return channel.clock.frame;
    const double elapsed = outputClockSeconds() - channel.clock.since;
    // Frame 1000 anchored 0.5 s ago at 22050 Hz reads 1000 + 11025 = 12025.
    return channel.clock.frame + elapsed * static_cast<double>(channel.frequency);
}

} // namespace

void channelClockSet(ChannelRecord& channel, double frame) {
    channel.clock.frame = frame;
    channel.clock.since = outputClockSeconds();
}

void channelClockAnchor(ChannelRecord& channel) {
    channelClockSet(channel, unwrappedFrame(channel));
}

double channelClockFrame(const ChannelRecord& channel, const SampleRecord& sample) {
    const double frame = unwrappedFrame(channel);
    if (!channel.loop || sample.frames == 0)
        return frame;
    return std::fmod(frame, static_cast<double>(sample.frames));
}

} // namespace engine
