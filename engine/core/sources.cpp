/*
 * Reads whether the current context has direct channels and the source-resampler extension, picks
 * a resampler index from the library's names, and stores both in the engine state. sourceCreate
 * applies only what was stored, so sourceSettingsChoose must run in a context before its sources
 * are made.
 */
#include "engine/core/sources.h"

#include "engine/core/output_periods.h"

#include <AL/alext.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace {

// OpenAL Soft 1.19's band-limited sinc resamplers by name, best first.
constexpr std::array<std::string_view, 2> PREFERRED_RESAMPLERS{"23rd order Sinc",
                                                               "11th order Sinc"};

SourceSettings& settings() {
    return engineState().sources;
}

// The resampler to give sources, from OpenAL Soft's resampler names in index
// order; -1 to keep the default.
int chooseResampler(const std::vector<std::string>& names, bool userNamesOne) {
    if (userNamesOne)
        return -1;
    // Preference is the outer loop, so the 23rd order sinc wins wherever it sits: names with "11th
    // order Sinc" at 3 and "23rd order Sinc" at 4 give 4.
    for (const std::string_view wanted : PREFERRED_RESAMPLERS)
        for (std::size_t index = 0; index < names.size(); ++index)
            if (names[index] == wanted)
                return static_cast<int>(index);
    return -1;
}

} // namespace

void sourceSettingsChoose() {
    // Reset first, so each early return below leaves sources on the default resampler.
    settings().resampler = -1;
    settings().directChannels = alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
    if (alIsExtensionPresent("AL_SOFT_source_resampler") != AL_TRUE)
        return;
    const auto nameAt = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    if (nameAt == nullptr)
        return;
    std::vector<std::string> names;
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint index = 0; index < count; ++index) {
        const ALchar* name = nameAt(AL_RESAMPLER_NAME_SOFT, index);
        // A null name becomes empty, keeping each entry at its library index.
        names.emplace_back(name != nullptr ? name : "");
    }
    alGetError();
    settings().resampler = chooseResampler(
        names, configValue(alsoftConfigTexts(), "general", "resampler").has_value());
}

int sourceResampler() {
    return settings().resampler;
}

ALuint sourceCreate() {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0)
        return 0;
    if (settings().resampler >= 0)
        alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, settings().resampler);
    if (settings().directChannels)
        alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    // Errors from the two settings are dropped; the source still plays with the library's
    // defaults.
    alGetError();
    return source;
}

} // namespace engine
