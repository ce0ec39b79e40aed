// The one libsndfile source as a PCM source for a streaming voice.
#include "engine/voice/sndfile_decoder.h"
#include "engine/voice/mp3_decoder.h"
#include "engine/voice/sound_file.h"

#include <cstdio>
#include <new>
#include <vector>

namespace engine {

struct SndfileDecoder {
    // Closed once libsndfile has said that the file is an MP3, which
    // libmpg123 decodes instead.
    SoundFile* sound = nullptr;
    Mp3Decoder* mp3 = nullptr;
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0; // what decodes
    std::vector<Speaker> speakers;
};

namespace {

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

SndfileDecoder* finishOpen(SoundFile* sound) {
    if (sound == nullptr)
        return nullptr;
    auto* d = new (std::nothrow) SndfileDecoder;
    if (d == nullptr) {
        soundFileClose(sound);
        return nullptr;
    }
    d->sound = sound;
    d->channels = sound->info.channels;
    d->sampleRate = sound->info.samplerate;
    bool ok = true;
    if ((sound->info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        d->mp3 =
            sound->memory.data == nullptr
                ? mp3OpenFile(sound->path)
                : mp3OpenMemory(sound->memory.data, static_cast<std::uint32_t>(sound->memory.size));
        soundFileClose(sound);
        d->sound = nullptr;
        ok = d->mp3 != nullptr;
        if (ok) {
            d->channels = mp3Channels(d->mp3);
            d->sampleRate = mp3SampleRate(d->mp3);
            d->frames = mp3Frames(d->mp3);
            d->speakers = defaultSpeakers(d->channels, false);
        }
    } else {
        d->speakers = speakersOf(sound->file, sound->info);
        ok = soundFileMeasure(*sound, d->frames);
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
    return static_cast<long>(sf_readf_short(d->sound->file, pcm, count));
}

bool seekFrame(void* context, std::int64_t frame) {
    auto* d = static_cast<SndfileDecoder*>(context);
    if (d->mp3 != nullptr)
        return mp3Seek(d->mp3, frame);
    return sf_seek(d->sound->file, frame, SEEK_SET) == frame;
}

} // namespace

SndfileDecoder* sndfileOpenFile(const std::string& path) {
    return finishOpen(soundFileOpen(path));
}

SndfileDecoder* sndfileOpenMemory(const void* data, std::uint32_t length) {
    return finishOpen(soundFileOpenMemory(data, length));
}

void sndfileClose(SndfileDecoder* decoder) {
    if (decoder == nullptr)
        return;
    soundFileClose(decoder->sound);
    mp3Close(decoder->mp3);
    delete decoder;
}

PcmSource sndfileSource(SndfileDecoder* decoder) {
    PcmSource source;
    source.context = decoder;
    source.channels = decoder->channels;
    source.sampleRate = decoder->sampleRate;
    source.speakers = decoder->speakers;
    source.totalFrames = decoder->frames;
    source.read = readFrames;
    source.seek = seekFrame;
    return source;
}

} // namespace engine
