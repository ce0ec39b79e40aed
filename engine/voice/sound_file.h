// One libsndfile source for every sound the engine decodes (samples,
// streams, CD tracks): a file or a block of memory read through one adapter,
// with one set of rules. A file is opened once, without blocking, checked to
// be a regular file, and read through that descriptor alone (a name swapped
// for a FIFO after the check cannot hang a load). A seek outside the data is
// refused, as libsndfile's own file I/O refuses it; a header that gives no
// rate, no channel or a negative length is refused at the open; a header
// that promises more or less sound than the file holds is played for what
// decodes.
#pragma once

#include "engine/voice/channel_mix.h"
#include "engine/voice/memory_block.h"

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct SoundFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};      // as the header says; frames may be wrong
    std::string path;    // a file's
    int descriptor = -1; // a file's, read with pread at `at`
    std::int64_t at = 0;
    MemoryBlock memory; // what a memory source reads, owned by the caller
};

// nullptr when the file cannot be opened, libsndfile does not read it, or
// its header is unusable; the reason goes to loadFailureSet.
SoundFile* soundFileOpen(const std::string& path);
SoundFile* soundFileOpenMemory(const void* data, std::uint32_t length);
void soundFileClose(SoundFile* sound);

// The frames that decode from the start: the header's count when the sound
// ends where the header says, else counted by decoding it once. Leaves the
// file at frame 0; false when it cannot be read again from there.
bool soundFileMeasure(SoundFile& sound, std::int64_t& frames);

// Where each channel is meant to sound: libsndfile's channel map where the
// file has one; files without one are in WAVE order, Ogg's in Vorbis order.
std::vector<Speaker> soundFileSpeakers(const SoundFile& sound);

} // namespace engine
