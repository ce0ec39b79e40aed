/*
 * Reads 3D vectors from a command block and passes them to the engine, either as the listener's
 * four vectors or as one play's position, orientation and velocity. An absent vector reaches the
 * engine as a null pointer, so the engine keeps its current value. The listener detects absence by
 * comparing bits, and a play detects it by float comparison. Each play's channel goes into the
 * slot's ring like any other play.
 */
#include "samples/three_d_playback.h"

#include "link/sentinels.h"
#include "protocol/payload.h"

#include <array>

namespace {

constexpr std::size_t VECTOR_SIZE = payload::VECTOR_SIZE;
constexpr std::size_t LISTENER_VECTORS = 4;

// Three floats four bytes apart: x, y and z.
BASS_3DVECTOR vectorAt(const CommandBlock& command, std::size_t pos) {
    return {float32At(command, pos), float32At(command, pos + 4), float32At(command, pos + 8)};
}

// A play vector is absent when its x equals ABSENT_COORD as a float or is a
// NaN; the listener's test compares bits instead.
bool playVectorAbsent(const BASS_3DVECTOR& vector) {
    // Neither less nor greater holds for an equal x or for a NaN, so both count as absent.
    return !(vector.x < ABSENT_COORD || vector.x > ABSENT_COORD);
}

void samplePlay3D(SampleSlot& slot, std::uint32_t frequency, std::uint32_t volume,
                  std::uint32_t loopChoice, const BASS_3DVECTOR* position,
                  const BASS_3DVECTOR* orientation, const BASS_3DVECTOR* velocity,
                  CommandOutcome& outcome) {
    // The pointers handed on point at the caller's locals, which outlive the engine call.
    auto given = [](const BASS_3DVECTOR* vector) {
        return playVectorAbsent(*vector) ? nullptr : vector;
    };
    const EngineHandle channel = BASS_SamplePlay3DEx(
        slot.sampleHandle, given(position), given(orientation), given(velocity), 0,
        playFrequency(slot, frequency), playVolume(volume), playLoops(loopChoice));
    recordChannel(slot, channel, outcome);
}

} // namespace

void set3DListener(const CommandBlock& command, std::size_t firstVector) {
    std::array<BASS_3DVECTOR, LISTENER_VECTORS> vectors{};
    std::array<const BASS_3DVECTOR*, LISTENER_VECTORS> given{};
    for (std::size_t k = 0; k < LISTENER_VECTORS; ++k) {
        const std::size_t pos = firstVector + VECTOR_SIZE * k;
        vectors[k] = vectorAt(command, pos);
        // Each pointer targets an array element that stays alive until the engine call below.
        given[k] = raw32At(command, pos) == ABSENT_COORD_BITS ? nullptr : &vectors[k];
    }
    BASS_Set3DPosition(given[0], given[1], given[2], given[3]);
    BASS_Apply3D();
}

void samplePlay3DAt(const CommandBlock& command, ServerState& state, std::size_t base) {
    namespace at = payload::play_3d;
    SampleSlot* slot = sampleSlotAt(state.samples, word16At(command, base + payload::SLOT));
    if (slot == nullptr)
        return;
    const std::uint32_t frequency = value24At(command, base + at::FREQUENCY);
    const std::uint32_t volume = word16At(command, base + at::VOLUME);
    const std::uint32_t loopChoice = word16At(command, base + at::LOOP);
    // Without 3D the vectors are never read, and the pan is left to the engine.
    if (state.no3D) {
        samplePlay(*slot, frequency, volume, NO_VALUE16, loopChoice, state.outcome);
        return;
    }
    const BASS_3DVECTOR position = vectorAt(command, base + at::POSITION);
    const BASS_3DVECTOR orientation = vectorAt(command, base + at::ORIENTATION);
    const BASS_3DVECTOR velocity = vectorAt(command, base + at::VELOCITY);
    samplePlay3D(*slot, frequency, volume, loopChoice, &position, &orientation, &velocity,
                 state.outcome);
}
