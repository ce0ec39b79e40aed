// The one libsndfile source as a PCM source for a streaming voice.
#include "engine/voice/sndfile_decoder.h"
#include "engine/voice/mp3_decoder.h"
#include "engine/voice/sound_file.h"

#include <cstdio>
#include <new>
#include <vector>

namespace engine {

// Touched only by its voice's callbacks once the voice exists, never two at
// once (engine/voice/streaming.h).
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
                ? mp3OpenDescriptor(sound->descriptor)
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
        d->speakers = soundFileSpeakers(*sound);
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
