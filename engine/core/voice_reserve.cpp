// The storage grows before any source is looked at, so playing one
// buffer-less source named N times grows it to hold N voices and takes none
// of them. The count of voices ever used together never goes down, and the
// array never shrinks.
#include "engine/core/voice_reserve.h"
#include "diagnostics/diagnostics.h"

#include "engine/core/sources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace engine {

namespace {

VoiceReserve& reserve() {
    return engineState().voiceReserve;
}

bool libraryGrowsWithoutCopying() {
    const char* version = alGetString(AL_VERSION);
    if (version == nullptr)
        return false;
    int major = 0;
    int minor = 0;
    const char* soft = std::strstr(version, "ALSOFT ");
    if (soft == nullptr || std::sscanf(soft, "ALSOFT %d.%d", &major, &minor) != 2)
        return false;
    return major > 1 || (major == 1 && minor >= 21);
}

// Plays one buffer-less source `count` times over; the library sizes its
// voices for `count` more than it has ever used. True when it took.
bool playEmpty(int count) {
    const ALuint source = sourceCreate();
    if (source == 0)
        return false;
    std::vector<ALuint> names;
    try {
        names.assign(static_cast<std::size_t>(count), source);
    } catch (const std::bad_alloc&) {
        alDeleteSources(1, &source);
        return false;
    }
    alSourcePlayv(static_cast<ALsizei>(names.size()), names.data());
    const bool grown = alGetError() == AL_NO_ERROR;
    alDeleteSources(1, &source);
    alGetError();
    return grown;
}

} // namespace

void voicesSizeStorage() {
    voicesReset();
    if (libraryGrowsWithoutCopying())
        return;
    reserve().managed = true;
    reserve().storage = LIBRARY_START_VOICES;
    const int wanted = reserve().setting + VOICE_PLAY_ROOM;
    if (wanted <= reserve().storage)
        return;
    // Nothing has played yet, so the library doubles its storage until it
    // holds `wanted` voices.
    if (!playEmpty(wanted)) {
        diagnose("OpenAL Soft could not make room for " + std::to_string(reserve().setting) +
                 " voices; mixing at most " + std::to_string(voicesMixed()));
        return;
    }
    while (reserve().storage < wanted)
        reserve().storage *= 2;
}

int voicesStorage() {
    return reserve().managed ? reserve().storage : 0;
}

int voicesMixed() {
    // Without a device nothing is mixed: every voice keeps time by itself.
    if (output().lost)
        return 0;
    return reserve().managed ? std::min(reserve().setting, reserve().storage - VOICE_PLAY_ROOM)
                             : reserve().setting;
}

void voicesReset() {
    reserve().managed = false;
    reserve().storage = 0;
}

} // namespace engine

void engineSetMixedVoices(int voices) {
    engine::Guard guard(engine::stateMutex());
    engine::reserve().setting = std::clamp(voices, 1, ENGINE_VOICES_MAX);
}
