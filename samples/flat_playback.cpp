/*
 * Computes how a source on the plane sounds from the flat listener, then plays it. The listener's
 * facing picks a row of the trig tables, and the source's offset is rotated into the listener's
 * frame and divided by the distance scale. The squared distance sets the volume and the sideways
 * part sets the pan. samplePlayFlat joins this to a slot and records the channel, and
 * setFlatListener updates only the listener fields a command gives.
 */
#include "samples/flat_playback.h"

#include "link/sentinels.h"
#include "samples/trig_tables.h"

#include <cmath>

namespace {

constexpr std::int32_t INDEX_OF_FACING_ZERO = 270;
constexpr std::int32_t FULL_TURN_DEGREES = 360;
constexpr std::int32_t FLAT_PAN_RANGE = 100;

// The low 16 bits are read as signed, so 0xFFFE becomes -2.
std::int16_t fieldAsSigned(std::uint32_t field) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(field));
}

// Truncation toward zero into the 32 bits the engine takes; a base volume
// above 2^31 from the engine's record keeps its bits rather than overflow.
std::int32_t truncated(double value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

} // namespace

int flatTableIndex(std::int32_t facing) {
    // Worked: facing 0 gives 270. Facing 300 gives -30, raised by a turn to 330. Facing 700 gives
    // -430, then -70, folded to 290. Facing -100 gives 370, folded to 10.
    std::int32_t index = INDEX_OF_FACING_ZERO - facing;
    if (facing > INDEX_OF_FACING_ZERO)
        index += FULL_TURN_DEGREES;
    // Facings outside -90..630 would land outside the table; any turn of
    // theirs is the same direction as its remainder.
    if (index < 0 || index > FULL_TURN_DEGREES)
        index = (index % FULL_TURN_DEGREES + FULL_TURN_DEGREES) % FULL_TURN_DEGREES;
    return index;
}

FlatVolumePan flatVolumePan(double baseVolume, FlatPoint source, FlatPoint listener,
                            float distanceScale) {
    const auto i = static_cast<std::size_t>(flatTableIndex(listener.third));
    const double c = trigTables().cos[i];
    const double s = trigTables().sin[i];
    const double dx = static_cast<double>(source.x) - listener.x;
    const double dy = static_cast<double>(source.y) - listener.y;
    const double scale = distanceScale;
    // u is the sideways part that drives the pan and v the part along the facing. Each is divided
    // by the scale, so a larger scale makes the same offset sound nearer.
    const auto u = static_cast<float>((dx * c - dy * s) / scale);
    const double v = (dx * s + dy * c) / scale;
    const auto uSquared = static_cast<float>(static_cast<double>(u) * u);
    double dSquared = v * v + uSquared;
    // The test is negated so that a NaN, like any squared distance under one unit, becomes 1. That
    // way the volume is at most the base.
    if (!(dSquared >= 1.0))
        dSquared = 1.0;
    const std::int32_t volume = truncated(baseVolume / dSquared);
    std::int32_t pan = 0;
    // Pan stays at 0 within one unit to the side, and when u is infinite or NaN. Otherwise it
    // approaches ±100 with distance: u of 2 gives 100 - 100/4 = 75, and u of -2 gives -75.
    if (uSquared >= 1.0f && std::isfinite(uSquared)) {
        const double sigma = u > 0.0f ? 1.0 : -1.0;
        pan =
            static_cast<std::int32_t>(sigma * FLAT_PAN_RANGE - FLAT_PAN_RANGE / (sigma * uSquared));
    }
    return {volume, pan};
}

void setFlatListener(FlatListener& listener, std::uint32_t x, std::uint32_t y,
                     std::uint32_t facing) {
    if (x != NO_VALUE16)
        listener.x = fieldAsSigned(x);
    if (y != NO_VALUE16)
        listener.y = fieldAsSigned(y);
    if (facing != NO_VALUE16)
        listener.facing = fieldAsSigned(facing);
}

void samplePlayFlat(SampleSlot& slot, std::uint32_t frequency, std::uint32_t baseVolume,
                    FlatPoint source, const FlatScene& scene, CommandOutcome& outcome) {
    const FlatPoint listener{scene.listener.x, scene.listener.y, scene.listener.facing};
    const std::int32_t engineFrequency = playFrequency(slot, frequency);
    double base = baseVolume;
    // With no volume given, the engine's current default volume for the sample is used. This also
    // overwrites the slot's working copy of the sample info.
    if (baseVolume == NO_VALUE16) {
        BASS_SampleGetInfo(slot.sampleHandle, &slot.sampleInfo);
        base = slot.sampleInfo.volume;
    }
    const FlatVolumePan heard = flatVolumePan(base, source, listener, scene.distanceScale);
    const EngineHandle channel =
        BASS_SamplePlayEx(slot.sampleHandle, 0, engineFrequency, heard.volume, heard.pan, false);
    recordChannel(slot, channel, outcome);
}
