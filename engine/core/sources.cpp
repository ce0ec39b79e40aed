#include "engine/core/sources.h"

namespace engine {

ALuint sourceCreate() {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    return source;
}

} // namespace engine
