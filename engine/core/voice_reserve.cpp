// OpenAL Soft before 1.21 keeps its voices in one array that starts with 256
// and doubles inside alSourcePlayv, under the device lock, whenever the
// sources being played outnumber the voices never yet used: the play that
// crosses 256, 512, 1024 or 2048 voices copies the whole array and holds the
// mixer for tens of milliseconds. The array grows before any source is looked
// at, so playing one buffer-less source named N times grows it to N voices
// and takes none of them. The count of voices ever used together never goes
// down, and the array never shrinks. From 1.21 on voices come in clusters
// that are added without copying, and none of this is needed.
#include "engine/core/voice_reserve.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace engine {

namespace {

// Past this the sample sources' own limit keeps the count from rising.
constexpr int MAX_VOICES = 8192;

bool managed = false;
int capacity = 0;
// The most sources that could hold a voice at once, an upper bound of the
// library's count of voices ever used together.
int highWater = 0;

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
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0)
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

void voicesPresize(bool realTime) {
    voicesReset();
    if (libraryGrowsWithoutCopying())
        return;
    managed = true;
    capacity = LIBRARY_START_VOICES;
    if (!realTime)
        return;
    // Nothing has played yet, so the library's count of used voices is 0 and
    // asking for PRESIZED_VOICES gives exactly that many.
    if (playEmpty(PRESIZED_VOICES))
        capacity = PRESIZED_VOICES;
}

bool voicesNeedGrowth(int sourcesThatMayPlay) {
    if (!managed || capacity >= MAX_VOICES)
        return false;
    return std::max(highWater, sourcesThatMayPlay) >= capacity;
}

void voicesGrowAhead(int sourcesThatMayPlay) {
    highWater = std::max(highWater, sourcesThatMayPlay);
    if (!voicesNeedGrowth(sourcesThatMayPlay))
        return;
    // With at most highWater voices used, asking for target - highWater more
    // leaves the array at target. A client that out-ran the thread made the
    // library grow inside its play: then the target is further up.
    int target = capacity * 2;
    while (target <= highWater)
        target *= 2;
    if (playEmpty(target - highWater))
        capacity = target;
    else
        managed = false; // the library refused; leave growth to it
}

int voicesCapacity() {
    return managed ? capacity : 0;
}

void voicesReset() {
    managed = false;
    capacity = 0;
    highWater = 0;
}

} // namespace engine
