/*
 * Applies engine-wide output settings from a command block: master volume, the music and sample
 * class volumes, and the reverberation environment. A volume word holding the 16-bit no-value
 * sentinel becomes the engine's leave-unchanged value. A client can therefore set one class volume
 * and keep the other.
 */
#include "output/output_commands.h"

#include "engine/engine.h"
#include "link/sentinels.h"
#include "output/eax_presets.h"
#include "protocol/payload.h"

namespace {

// Any other 16-bit word passes through as it is, with no range check here.
std::int32_t volumeWord(const CommandBlock& command, std::size_t pos) {
    const std::uint32_t word = word16At(command, pos);
    return word == NO_VALUE16 ? ENGINE_LEAVE : static_cast<std::int32_t>(word);
}

} // namespace

void commandSetMasterVolume(const CommandBlock& command, ServerState&) {
    BASS_SetVolume(volumeWord(command, payload::master_volume::VOLUME));
}

void commandSetClassVolumes(const CommandBlock& command, ServerState&) {
    const std::int32_t music = volumeWord(command, payload::class_volumes::MUSIC);
    const std::int32_t sample = volumeWord(command, payload::class_volumes::SAMPLE);
    // The third global volume is always left unchanged.
    BASS_SetGlobalVolumes(music, sample, ENGINE_LEAVE);
}

void commandSetEaxEnvironment(const CommandBlock& command, ServerState&) {
    namespace at = payload::eax;
    const std::uint32_t selector = word16At(command, at::ENVIRONMENT);
    // The client's floats travel bit for bit, NaNs and all. Selectors below
    // FIRST_PRESET_SELECTOR pass the client's environment number and values.
    const float volume = float32At(command, at::VOLUME);
    const float decay = float32At(command, at::DECAY);
    const float damping = float32At(command, at::DAMPING);
    // The sentinel keeps the current environment but still passes the client's three floats.
    if (selector == NO_VALUE16) {
        BASS_SetEAXParameters(ENGINE_LEAVE, volume, decay, damping);
    } else if (selector < FIRST_PRESET_SELECTOR) {
        BASS_SetEAXParameters(static_cast<std::int32_t>(selector), volume, decay, damping);
    } else if (selector < FIRST_PRESET_SELECTOR + EAX_PRESET_COUNT) {
        const EaxPreset& preset = eaxPresets[selector - FIRST_PRESET_SELECTOR];
        BASS_SetEAXParameters(preset.environment, preset.volume, preset.decay, preset.damping);
    }
}
