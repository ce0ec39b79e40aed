/*
 * Opens a sound through libsndfile's virtual I/O, either from a descriptor read with pread at the
 * record's own offset or from a caller's memory block, so both kinds go through one open and one
 * set of header checks. Each open function builds a SoundFile and hands it to finishOpen, which
 * runs openSound and frees the record with a load-failure text if the open fails. soundFileMeasure
 * tests the header's frame count by reading its last frame, and decodes the whole sound once to
 * count frames only when that test fails. It then leaves the file at frame 0. soundFileSpeakers
 * turns libsndfile's channel map into the engine's speakers.
 */
#include "engine/voice/sound_file.h"

#include "engine/core/load_failure.h"
#include "file_access/checked_open.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {

namespace {

// The user pointer is the SoundFile given to sf_open_virtual, so each memory callback works on
// that record's block and its offset.
sf_count_t memoryLength(void* user) {
    return static_cast<SoundFile*>(user)->memory.size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    return memoryBlockSeek(static_cast<SoundFile*>(user)->memory, offset, whence);
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    return memoryBlockRead(static_cast<SoundFile*>(user)->memory, out, count);
}

// Sounds are opened for reading only, so a write from either kind of source reports nothing
// written.
sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<SoundFile*>(user)->memory.offset;
}

// A file through its descriptor, with an offset of its own: what the voice
// reads never depends on anyone else's position in the file.
sf_count_t fileLength(void* user) {
    // The size is asked of the descriptor on every call, and a failed fstat reports a length of 0.
    struct stat info;
    return fstat(static_cast<SoundFile*>(user)->descriptor, &info) == 0 ? info.st_size : 0;
}

sf_count_t fileSeek(sf_count_t offset, int whence, void* user) {
    auto& s = *static_cast<SoundFile*>(user);
    // The file is bounded like a memory block of its current size, so a seek follows the same rule
    // as a memory source; `at` changes only when the seek is accepted.
    MemoryBlock bounds{nullptr, fileLength(user), s.at};
    const std::int64_t moved = memoryBlockSeek(bounds, offset, whence);
    if (moved >= 0)
        s.at = moved;
    return moved;
}

sf_count_t fileRead(void* out, sf_count_t count, void* user) {
    auto& s = *static_cast<SoundFile*>(user);
    sf_count_t done = 0;
    while (done < count) {
        // pread reads at `at` and leaves the descriptor's own offset alone. A short read loops for
        // the rest, and an EINTR is retried. At the end or on an error it returns what it has so
        // far.
        const ssize_t got = pread(s.descriptor, static_cast<char*>(out) + done,
                                  static_cast<std::size_t>(count - done), s.at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
        s.at += got;
    }
    return done;
}

sf_count_t fileTell(void* user) {
    return static_cast<SoundFile*>(user)->at;
}

bool openSound(SoundFile& s) {
    // SF_INFO is zeroed before each open, as libsndfile's read mode requires, and the position is
    // reset, because a reopen reuses the same record.
    s.info = SF_INFO{};
    if (s.memory.data == nullptr) {
        s.at = 0;
        SF_VIRTUAL_IO io{fileLength, fileSeek, fileRead, memoryWrite, fileTell};
        s.file = sf_open_virtual(&io, SFM_READ, &s.info, &s);
    } else {
        s.memory.offset = 0;
        SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
        s.file = sf_open_virtual(&io, SFM_READ, &s.info, &s);
    }
    // The open counts only with a positive rate and channel count and a non-negative frame count;
    // a handle left open on refusal is closed by soundFileClose.
    return s.file != nullptr && s.info.samplerate > 0 && s.info.channels > 0 && s.info.frames >= 0;
}

bool reopenSound(SoundFile& s) {
    // Reopening is how the file gets back to frame 0 after a failed seek or after it was decoded
    // to its end.
    sf_close(s.file);
    return openSound(s);
}

SoundFile* finishOpen(SoundFile* s) {
    // A null record, from a failed allocation, passes through as nullptr.
    if (s != nullptr && !openSound(*s)) {
        loadFailureSet("is not a sound file the engine reads");
        soundFileClose(s);
        return nullptr;
    }
    return s;
}

// True when the sound ends at the frame its header gives: the last frame
// reads and nothing after it. Leaves the file anywhere.
bool endsWhereHeaderSays(SoundFile& s) {
    const sf_count_t frames = s.info.frames;
    if (frames == 0)
        return true;
    // There is room for two frames: reading two at frame frames-1 returns exactly 1 only when the
    // last frame decodes and nothing follows. For a header giving 1000 frames, the code seeks to
    // 999 and reads; a result of 0 means the file is short and 2 means it is longer.
    std::vector<short> pcm(2 * static_cast<std::size_t>(s.info.channels));
    return sf_seek(s.file, frames - 1, SEEK_SET) == frames - 1 &&
           sf_readf_short(s.file, pcm.data(), 2) == 1;
}

} // namespace

SoundFile* soundFileOpen(const std::string& path) {
    CheckedFile opened = openClientFile(path);
    if (opened.descriptor < 0) {
        loadFailureSet(refusalText(opened));
        return nullptr;
    }
    auto* s = new (std::nothrow) SoundFile;
    if (s == nullptr) {
        // No record owns the descriptor yet, so it is closed here; from the next step on,
        // soundFileClose closes it.
        checkedClose(opened);
        loadFailureSet("cannot be opened: not enough memory");
        return nullptr;
    }
    s->descriptor = opened.descriptor;
    try {
        s->path = path;
    } catch (const std::bad_alloc&) {
        soundFileClose(s);
        return nullptr;
    }
    return finishOpen(s);
}

SoundFile* soundFileOpenMemory(const void* data, std::uint32_t length) {
    // Null or empty memory is refused without a failure text.
    if (data == nullptr || length == 0)
        return nullptr;
    auto* s = new (std::nothrow) SoundFile;
    if (s != nullptr) {
        s->memory.data = static_cast<const unsigned char*>(data);
        s->memory.size = length;
    }
    return finishOpen(s);
}

void soundFileClose(SoundFile* sound) {
    if (sound == nullptr)
        return;
    if (sound->file != nullptr)
        sf_close(sound->file);
    if (sound->descriptor >= 0)
        close(sound->descriptor);
    delete sound;
}

// A header can promise more than the file holds (a data size of 0xFFFFFFFF
// as streaming tools write it, a FLAC cut short under its STREAMINFO), or
// less: the length is then what decodes from the start, counted once.
bool soundFileMeasure(SoundFile& s, std::int64_t& frames) try {
    frames = s.info.frames;
    if (endsWhereHeaderSays(s))
        return sf_seek(s.file, 0, SEEK_SET) == 0 || reopenSound(s);
    if (!reopenSound(s))
        return false;
    // Take a file that decodes 10000 frames: the reads return 4096, 4096, 1808 and then 0, so
    // frames becomes 10000.
    constexpr sf_count_t BLOCK_FRAMES = 4096;
    std::vector<short> pcm(static_cast<std::size_t>(BLOCK_FRAMES * s.info.channels));
    sf_count_t decoded = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(s.file, pcm.data(), BLOCK_FRAMES);
        if (got <= 0)
            break;
        decoded += got;
    }
    frames = decoded;
    return reopenSound(s);
} catch (const std::bad_alloc&) {
    return false;
}

std::vector<Speaker> soundFileSpeakers(const SoundFile& sound) {
    SNDFILE* file = sound.file;
    const SF_INFO& info = sound.info;
    const auto channels = static_cast<std::size_t>(info.channels);
    // Entries start invalid, so a channel the map leaves unset keeps the default layout.
    std::vector<int> map(channels, SF_CHANNEL_MAP_INVALID);
    const bool mapped = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                   static_cast<int>(channels * sizeof(int))) == SF_TRUE;
    const bool vorbisOrder = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    std::vector<Speaker> speakers = defaultSpeakers(info.channels, vorbisOrder);
    // A single channel, or a file without a map, keeps the default layout for its count.
    if (!mapped || channels < 2)
        return speakers;
    for (std::size_t c = 0; c < channels; ++c) {
        switch (map[c]) {
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
        case SF_CHANNEL_MAP_TOP_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
            speakers[c] = Speaker::Centre;
            break;
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            speakers[c] = Speaker::Left;
            break;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            speakers[c] = Speaker::Right;
            break;
        case SF_CHANNEL_MAP_LFE:
            speakers[c] = Speaker::Lfe;
            break;
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            speakers[c] = Speaker::BackLeft;
            break;
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            speakers[c] = Speaker::BackRight;
            break;
        case SF_CHANNEL_MAP_REAR_CENTER:
        case SF_CHANNEL_MAP_TOP_REAR_CENTER:
            speakers[c] = Speaker::BackCentre;
            break;
        case SF_CHANNEL_MAP_SIDE_LEFT:
            speakers[c] = Speaker::SideLeft;
            break;
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            speakers[c] = Speaker::SideRight;
            break;
        default:
            break; // the count's own layout stands
        }
    }
    return speakers;
}

} // namespace engine
