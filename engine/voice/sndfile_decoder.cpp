// libsndfile as a PCM source, from a file or through virtual I/O over memory.
#include "engine/voice/sndfile_decoder.h"
#include "engine/voice/memory_block.h"
#include "engine/voice/mp3_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace engine {

struct SndfileDecoder {
    SNDFILE* file = nullptr;
    // An MP3 is decoded by libmpg123 instead, once libsndfile has said what
    // it is.
    Mp3Decoder* mp3 = nullptr;
    std::string path; // a file decoder's
    SF_INFO info{};
    std::int64_t frames = 0; // what decodes
    std::vector<Speaker> speakers;
    MemoryBlock memory; // what a memory decoder reads
};

namespace {

sf_count_t memoryLength(void* user) {
    return static_cast<SndfileDecoder*>(user)->memory.size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    return memoryBlockSeek(static_cast<SndfileDecoder*>(user)->memory, offset, whence);
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    return memoryBlockRead(static_cast<SndfileDecoder*>(user)->memory, out, count);
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<SndfileDecoder*>(user)->memory.offset;
}

// libsndfile's channel map, where the file has one, as our speakers; files
// without one are in WAVE order, Ogg's in Vorbis order.
std::vector<Speaker> speakersOf(SNDFILE* file, const SF_INFO& info) {
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<int> map(channels, SF_CHANNEL_MAP_INVALID);
    const bool mapped = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                   static_cast<int>(channels * sizeof(int))) == SF_TRUE;
    const bool vorbisOrder = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    std::vector<Speaker> speakers = defaultSpeakers(info.channels, vorbisOrder);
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

SNDFILE* openSound(SndfileDecoder& d) {
    if (d.memory.data == nullptr)
        return sf_open(d.path.c_str(), SFM_READ, &d.info);
    d.memory.offset = 0;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    return sf_open_virtual(&io, SFM_READ, &d.info, &d);
}

bool reopenSound(SndfileDecoder& d) {
    sf_close(d.file);
    d.file = openSound(d);
    return d.file != nullptr;
}

// True when the sound ends at the frame its header gives: the last frame
// reads and nothing after it. Leaves the file anywhere.
bool endsWhereHeaderSays(SndfileDecoder& d) {
    const sf_count_t frames = d.info.frames;
    if (frames == 0)
        return true;
    std::vector<short> pcm(2 * static_cast<std::size_t>(d.info.channels));
    return sf_seek(d.file, frames - 1, SEEK_SET) == frames - 1 &&
           sf_readf_short(d.file, pcm.data(), 2) == 1;
}

// A header can promise more than the file holds (a data size of 0xFFFFFFFF
// as streaming tools write it, a FLAC cut short under its STREAMINFO), or
// less: the length is then what decodes from the start, counted once.
bool measureLength(SndfileDecoder& d) {
    d.frames = d.info.frames;
    if (endsWhereHeaderSays(d))
        return sf_seek(d.file, 0, SEEK_SET) == 0 || reopenSound(d);
    if (!reopenSound(d))
        return false;
    constexpr sf_count_t BLOCK_FRAMES = 4096;
    std::vector<short> pcm(static_cast<std::size_t>(BLOCK_FRAMES * d.info.channels));
    sf_count_t decoded = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(d.file, pcm.data(), BLOCK_FRAMES);
        if (got <= 0)
            break;
        decoded += got;
    }
    d.frames = decoded;
    return reopenSound(d);
}

SndfileDecoder* finishOpen(SndfileDecoder* d) {
    d->file = openSound(*d);
    bool ok =
        d->file != nullptr && d->info.samplerate > 0 && d->info.channels > 0 && d->info.frames >= 0;
    if (ok && (d->info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        sf_close(d->file);
        d->file = nullptr;
        d->mp3 = d->memory.data == nullptr ? mp3OpenFile(d->path)
                                           : mp3OpenMemory(d->memory.data, d->memory.size);
        ok = d->mp3 != nullptr;
        if (ok) {
            d->info.channels = mp3Channels(d->mp3);
            d->info.samplerate = mp3SampleRate(d->mp3);
            d->frames = mp3Frames(d->mp3);
            d->speakers = defaultSpeakers(d->info.channels, false);
        }
    } else if (ok) {
        d->speakers = speakersOf(d->file, d->info);
        ok = measureLength(*d);
    }
    if (!ok) {
        sndfileClose(d);
        return nullptr;
    }
    // SFC_SET_SCALE_FLOAT_INT_READ is left off on purpose: it decodes the
    // whole file at open to find its peak, then plays it louder by that.
    return d;
}

long readFrames(void* context, std::int16_t* pcm, long count) {
    auto* d = static_cast<SndfileDecoder*>(context);
    if (d->mp3 != nullptr)
        return mp3Read(d->mp3, pcm, count);
    return static_cast<long>(sf_readf_short(d->file, pcm, count));
}

bool seekFrame(void* context, std::int64_t frame) {
    auto* d = static_cast<SndfileDecoder*>(context);
    if (d->mp3 != nullptr)
        return mp3Seek(d->mp3, frame);
    return sf_seek(d->file, frame, SEEK_SET) == frame;
}

} // namespace

SndfileDecoder* sndfileOpenFile(const std::string& path) {
    auto* d = new (std::nothrow) SndfileDecoder;
    if (d == nullptr)
        return nullptr;
    d->path = path;
    return finishOpen(d);
}

SndfileDecoder* sndfileOpenMemory(const void* data, std::uint32_t length) {
    if (data == nullptr || length == 0)
        return nullptr;
    auto* d = new (std::nothrow) SndfileDecoder;
    if (d == nullptr)
        return nullptr;
    d->memory.data = static_cast<const unsigned char*>(data);
    d->memory.size = length;
    return finishOpen(d);
}

void sndfileClose(SndfileDecoder* decoder) {
    if (decoder == nullptr)
        return;
    if (decoder->file != nullptr)
        sf_close(decoder->file);
    mp3Close(decoder->mp3);
    delete decoder;
}

PcmSource sndfileSource(SndfileDecoder* decoder) {
    PcmSource source;
    source.context = decoder;
    source.channels = decoder->info.channels;
    source.sampleRate = decoder->info.samplerate;
    source.speakers = decoder->speakers;
    source.totalFrames = decoder->frames;
    source.read = readFrames;
    source.seek = seekFrame;
    return source;
}

} // namespace engine
