#include "engine/voice/voice_source.h"

#include <algorithm>
#include <numeric>

namespace engine {

namespace {

// A source that ran dry and is played again goes on as if the sound it was
// not fed with had been heard, for up to this long: its time is real time.
constexpr auto MOST_CARRIED = std::chrono::seconds(1);

double framesPerSecond(const VoiceSource& source) {
    return static_cast<double>(source.sampleRate) * source.pitch;
}

double seconds(EngineClock::duration span) {
    return std::chrono::duration<double>(span).count();
}

// Brings the stand-in up to now: plays on, and runs dry at the end of what
// is queued.
void settle(VoiceSource& source) {
    const auto now = outputNow();
    // A source that is not playing keeps played as it is and only moves since, so time spent
    // paused, stopped or initial is never counted later.
    if (source.state != AL_PLAYING) {
        source.since = now;
        return;
    }
    const double total =
        static_cast<double>(std::accumulate(source.queued.begin(), source.queued.end(), 0L));
    // Elapsed seconds times the rate: 0.01 s at 44100 Hz and pitch 1 adds 441 frames.
    source.played += seconds(now - source.since) * framesPerSecond(source);
    source.since = now;
    if (source.played < total)
        return;
    // Past the end of the queue: with 8192 frames queued and played at 8441, the source stops,
    // dryAt is set 249 frames' worth (about 5.6 ms at 44100 Hz) before now, when the sound really
    // ran out, and played restarts at 0 for a later play.
    source.state = AL_STOPPED;
    source.dryAt =
        now - std::chrono::duration_cast<EngineClock::duration>(
                  std::chrono::duration<double>((source.played - total) / framesPerSecond(source)));
    source.played = 0.0;
}

} // namespace

ALenum voiceSourceState(VoiceSource& source) {
    if (!source.standIn) {
        ALint state = AL_INITIAL;
        alGetSourcei(source.name, AL_SOURCE_STATE, &state);
        return state;
    }
    settle(source);
    return source.state;
}

ALint voiceSourceOffset(VoiceSource& source) {
    if (!source.standIn) {
        ALint offset = 0;
        alGetSourcei(source.name, AL_SAMPLE_OFFSET, &offset);
        return offset;
    }
    return static_cast<ALint>(voiceSourceStandInOffset(source));
}

long voiceSourceStandInOffset(VoiceSource& source) {
    settle(source);
    if (source.state != AL_PLAYING && source.state != AL_PAUSED)
        return 0;
    return static_cast<long>(source.played);
}

ALint voiceSourceProcessed(VoiceSource& source) {
    if (!source.standIn) {
        ALint processed = 0;
        alGetSourcei(source.name, AL_BUFFERS_PROCESSED, &processed);
        return processed;
    }
    settle(source);
    if (source.state == AL_STOPPED)
        return static_cast<ALint>(source.queued.size());
    if (source.state == AL_INITIAL)
        return 0;
    // Counts the leading buffers played through whole: with buffers of 1000 and 1000 frames and
    // played at 1500, one is processed.
    ALint processed = 0;
    double left = source.played;
    for (const long frames : source.queued) {
        if (left < static_cast<double>(frames))
            break;
        left -= static_cast<double>(frames);
        ++processed;
    }
    return processed;
}

void voiceSourceQueue(VoiceSource& source, ALuint buffer, const std::int16_t* pcm, long frames) {
    if (source.standIn) {
        settle(source);
        source.queued.push_back(frames);
        return;
    }
    // Bytes are frames times two channels of two bytes: 1024 frames make 4096 bytes.
    alBufferData(buffer, AL_FORMAT_STEREO16, pcm,
                 static_cast<ALsizei>(frames * 2 * static_cast<long>(sizeof(std::int16_t))),
                 source.sampleRate);
    alSourceQueueBuffers(source.name, 1, &buffer);
}

void voiceSourceUnqueueOne(VoiceSource& source) {
    if (!source.standIn) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source.name, 1, &buffer);
        return;
    }
    settle(source);
    if (source.queued.empty())
        return;
    // played counts from the front of the queue, so dropping the front buffer takes its frames
    // off: 1500 played less a 1000-frame buffer leaves 500, and never below 0.
    if (source.state == AL_PLAYING || source.state == AL_PAUSED)
        source.played = std::max(0.0, source.played - static_cast<double>(source.queued.front()));
    source.queued.pop_front();
}

void voiceSourcePlay(VoiceSource& source) {
    if (!source.standIn) {
        alSourcePlay(source.name);
        return;
    }
    settle(source);
    const auto now = outputNow();
    if (source.state == AL_STOPPED) {
        // Played again from the start of its queue, and late by the time it
        // stood dry.
        const auto carried = std::min<EngineClock::duration>(now - source.dryAt, MOST_CARRIED);
        // The carry is capped at MOST_CARRIED: at 44100 Hz a voice dry for 0.25 s restarts 11025
        // frames into its queue, and one dry for 3 s only 44100.
        source.played = seconds(carried) * framesPerSecond(source);
    } else if (source.state == AL_INITIAL) {
        source.played = 0.0;
    }
    source.state = source.queued.empty() ? AL_STOPPED : AL_PLAYING;
    source.since = now;
    source.dryAt = now;
    settle(source);
}

void voiceSourcePause(VoiceSource& source) {
    if (!source.standIn) {
        alSourcePause(source.name);
        return;
    }
    // Settled first so that the time up to the pause counts as played.
    settle(source);
    if (source.state == AL_PLAYING)
        source.state = AL_PAUSED;
}

void voiceSourceRewind(VoiceSource& source) {
    if (!source.standIn) {
        alSourceRewind(source.name);
        alSourcei(source.name, AL_BUFFER, 0);
        return;
    }
    source.state = AL_INITIAL;
    source.queued.clear();
    source.played = 0.0;
    source.since = outputNow();
}

void voiceSourceSetGain(VoiceSource& source, float gain) {
    source.gain = std::max(gain, 0.0f);
    if (!source.standIn)
        alSourcef(source.name, AL_GAIN, source.gain);
}

void voiceSourceSetPitch(VoiceSource& source, float pitch) {
    // The stand-in's time so far passed at the old pitch.
    if (source.standIn)
        settle(source);
    source.pitch = std::max(pitch, 0.001f);
    if (!source.standIn)
        alSourcef(source.name, AL_PITCH, source.pitch);
}

void voiceSourceRemember(VoiceSource& source) {
    if (source.standIn)
        return;
    alGetSourcei(source.name, AL_SOURCE_STATE, &source.lastState);
    alGetSourcei(source.name, AL_SAMPLE_OFFSET, &source.lastOffset);
    source.lastAt = outputNow();
}

void voiceSourceLose(VoiceSource& source, std::deque<long> queued) {
    source.standIn = true;
    source.name = 0;
    source.queued = std::move(queued);
    source.state = source.lastState;
    source.played = static_cast<double>(std::max<ALint>(source.lastOffset, 0));
    source.since = source.lastAt;
    source.dryAt = source.lastAt;
    settle(source);
}

void voiceSourceMadeReal(VoiceSource& source, ALuint name) {
    source.standIn = false;
    source.name = name;
    source.queued.clear();
    source.state = AL_INITIAL;
    source.played = 0.0;
    alSourcef(name, AL_GAIN, source.gain);
    alSourcef(name, AL_PITCH, source.pitch);
    source.lastState = AL_INITIAL;
    source.lastOffset = 0;
    source.lastAt = outputNow();
}

} // namespace engine
