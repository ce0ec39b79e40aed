// The OpenAL sources of sample channels: made on demand up to a limit, and
// given back for reuse when a channel ends or gives up its voices.
#include "engine/samples/sample_sources.h"

#include "engine/core/sources.h"
#include "engine/samples/sample_state.h"

#include <vector>

namespace engine {

namespace {

SampleSourcePool& pool() {
    return sampleState().sources;
}

} // namespace

ALuint sampleSourceTake() {
    if (!pool().idle.empty()) {
        const ALuint source = pool().idle.back();
        pool().idle.pop_back();
        return source;
    }
    if (pool().made >= SAMPLE_SOURCE_LIMIT)
        return 0;
    const ALuint source = sourceCreate();
    if (source != 0)
        ++pool().made;
    return source;
}

void sampleSourceGive(ALuint source) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    pool().idle.push_back(source);
}

void sampleSourcesDeleteIdle() {
    if (!pool().idle.empty())
        alDeleteSources(static_cast<ALsizei>(pool().idle.size()), pool().idle.data());
    pool().made -= static_cast<int>(pool().idle.size());
    pool().idle.clear();
}

void sampleSourcesForget() {
    pool().idle.clear();
    pool().made = 0;
}

} // namespace engine
