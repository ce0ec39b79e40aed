// The channel calls, routed by the kind of handle to the family that owns it
// (engine/families.cpp).
#include "engine/core/device_watch.h"
#include "engine/core/engine_internal.h"

using namespace engine;

namespace {

// A loss is noticed before any channel is asked about: OpenAL stops a lost
// device's sources, which would read as ended.
const ChannelOps* opsFor(EngineHandle channel) {
    outputLost();
    const Family* family = familyOfChannel(channel);
    return family == nullptr ? nullptr : &family->channels;
}

} // namespace

int BASS_ChannelSetAttributes(EngineHandle channel, std::int32_t frequency, std::int32_t volume,
                              std::int32_t pan) {
    Guard guard(stateMutex());
    const ChannelOps* ops = opsFor(channel);
    return ops != nullptr && output().initialised
               ? ops->setAttributes(channel, frequency, volume, pan)
               : 0;
}

int BASS_ChannelPause(EngineHandle channel) {
    Guard guard(stateMutex());
    const ChannelOps* ops = opsFor(channel);
    return ops != nullptr && output().initialised ? ops->pause(channel) : 0;
}

int BASS_ChannelResume(EngineHandle channel) {
    Guard guard(stateMutex());
    const ChannelOps* ops = opsFor(channel);
    return ops != nullptr && output().initialised ? ops->resume(channel) : 0;
}

int BASS_ChannelStop(EngineHandle channel) {
    Guard guard(stateMutex());
    const ChannelOps* ops = opsFor(channel);
    return ops != nullptr && output().initialised ? ops->stop(channel) : 0;
}

int BASS_ChannelSetPosition(EngineHandle channel, std::uint32_t position) {
    Guard guard(stateMutex());
    const ChannelOps* ops = opsFor(channel);
    return ops != nullptr && output().initialised ? ops->setPosition(channel, position) : 0;
}

std::uint32_t BASS_ChannelGetPosition(EngineHandle channel) {
    Guard guard(stateMutex());
    const ChannelOps* ops = opsFor(channel);
    return ops != nullptr && output().initialised ? ops->getPosition(channel) : ENGINE_ERROR;
}
