// Mixing cost: N looping voices of one sound, plain, in 3D, and in 3D with a
// reverberation environment, rendered through our engine's loopback output,
// beside raw OpenAL Soft playing the same sounds the same way through its own
// loopback device, with the resampler the engine gives its sources, and raw
// OpenAL Soft again with its default resampler (linear) for that one's cost.
// The sound is at 32 kHz, so that every voice is resampled (a sound at the
// output's rate is copied whatever the resampler) and the engine keeps it at
// its own rate (it doubles only sounds at half the output's rate or less). Then whole processes at
// 1024 voices: the server on OpenAL Soft's null backend beside SDL2_mixer on its dummy driver, both
// mixing in real time, in periods of the length the server asks OpenAL Soft for. The sides take
// turns, the first alternating between rounds.
//   mixing_bench [--seconds S] [--whole-seconds S] [--max-voices N] [--rounds N]
#include "bench/bench_engine.h"
#include "bench/bench_support.h"

#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "client/server_process.h"
#include "engine/core/engine_internal.h"
#include "engine/core/loopback.h"
#include "engine/core/output_periods.h"
#include "engine/core/sources.h"
#include "engine/engine.h"
#include "engine/samples/sample_voices.h"
#include "link/sentinels.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

// EFX and the loopback functions are called directly.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>
#include <sndfile.h>

#ifdef HAVE_SDL2_MIXER
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

enum class Mode { Plain, ThreeD, ThreeDReverb };

constexpr Mode MODES[] = {Mode::Plain, Mode::ThreeD, Mode::ThreeDReverb};
constexpr int VOICE_COUNTS[] = {64, 256, 1024, 4096};
constexpr int RATE = 44100;
constexpr int SOUND_RATE = 32000;
// Raw OpenAL Soft's sources left at the library's default resampler.
constexpr int DEFAULT_RESAMPLER = -1;
constexpr int MIN_ROUNDS = 3;
// The machine's noise moves single rounds by several per cent.
constexpr int DEFAULT_ROUNDS = 5;
constexpr int WHOLE_VOICES = 1024;
// The engine renders its loopback output in slices of about 5 ms; raw
// OpenAL Soft gets the same slices so that only the engine's own work differs.
constexpr int SLICE_FRAMES = RATE / 200;
constexpr std::int32_t VOICE_VOLUME = 10;
constexpr float VOICE_GAIN = 0.1f; // VOICE_VOLUME on the engine's 0..100 scale
constexpr std::int32_t CONCERT_HALL = 7;
constexpr float REVERB_VOLUME = 0.5f;
constexpr double RATIO_GOAL = 1.05;
constexpr ALCint MONO_SOURCES = 4096;
constexpr ALCint STEREO_SOURCES = 512;
constexpr float SPEED_OF_SOUND = 343.3f;

const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::Plain:
        return "plain";
    case Mode::ThreeD:
        return "3D";
    case Mode::ThreeDReverb:
        return "3D+reverb";
    }
    return "";
}

// Where voice i of n sits: pans spread from left to right, 3D positions on
// rings around the listener (x right, y up, z front).
std::int32_t voicePan(int i, int n) {
    return n > 1 ? -100 + 200 * i / (n - 1) : 0;
}

BASS_3DVECTOR voicePosition(int i, int n) {
    const double angle = 2.0 * std::numbers::pi * i / n;
    const double radius = 2.0 + i % 9;
    return {static_cast<float>(radius * std::cos(angle)), 0.0f,
            static_cast<float>(radius * std::sin(angle))};
}

struct Measured {
    bool ok = false;
    int resampler = DEFAULT_RESAMPLER; // ours: what the engine gave its sources
    int playing = 0;
    double nsPerVoiceFrame = 0.0;
    double cpuPerAudioSecond = 0.0;
};

// Renders a warm-up, then times one stretch of the given length.
template <typename Render> Measured timeRender(int playing, int frames, Render render) {
    std::vector<float> buffer(static_cast<std::size_t>(2 * SLICE_FRAMES));
    for (int done = 0; done < SLICE_FRAMES * 20; done += SLICE_FRAMES)
        render(buffer.data(), SLICE_FRAMES);
    const double start = selfCpuSeconds();
    for (int done = 0; done < frames; done += SLICE_FRAMES)
        render(buffer.data(), SLICE_FRAMES);
    const double seconds = selfCpuSeconds() - start;
    Measured measured;
    measured.ok = true;
    measured.playing = playing;
    const double renderedFrames =
        std::ceil(static_cast<double>(frames) / SLICE_FRAMES) * SLICE_FRAMES;
    if (playing > 0)
        measured.nsPerVoiceFrame = seconds * 1e9 / (renderedFrames * playing);
    measured.cpuPerAudioSecond = seconds / (renderedFrames / RATE);
    return measured;
}

Measured measureOurs(Mode mode, int voices, int frames, const fs::path& sound) {
    // Every voice mixed, as raw OpenAL Soft mixes them, rather than the
    // quietest kept virtual.
    engineSetMixedVoices(voices);
    const bool threeD = mode != Mode::Plain;
    if (!openEngineHere("mixing_bench", EngineOutput::Loopback, RATE, threeD ? DEVICE_3D : 0))
        return {};
    const EngineHandle sample =
        BASS_SampleLoad(false, sound.c_str(), 0, 0, 65535, threeD ? SAMPLE_3D : 0);
    if (sample == 0) {
        BASS_Free();
        return {};
    }
    if (threeD) {
        const BASS_3DVECTOR origin{0, 0, 0};
        const BASS_3DVECTOR front{0, 0, 1};
        const BASS_3DVECTOR top{0, 1, 0};
        BASS_Set3DPosition(&origin, nullptr, &front, &top);
        BASS_Apply3D();
    }
    if (mode == Mode::ThreeDReverb)
        BASS_SetEAXParameters(CONCERT_HALL, REVERB_VOLUME, -1.0f, -1.0f);
    int playing = 0;
    for (int i = 0; i < voices; ++i) {
        EngineHandle channel = 0;
        if (threeD) {
            const BASS_3DVECTOR position = voicePosition(i, voices);
            channel =
                BASS_SamplePlay3DEx(sample, &position, nullptr, nullptr, 0, -1, VOICE_VOLUME, true);
        } else {
            channel = BASS_SamplePlayEx(sample, 0, -1, VOICE_VOLUME, voicePan(i, voices), true);
        }
        if (channel == 0)
            break;
    }
    {
        engine::Guard guard(engine::stateMutex());
        playing = engine::sampleVoicesHeld();
    }
    Measured measured =
        timeRender(playing, frames, [](float* out, int count) { engineRender(out, count); });
    measured.resampler = engine::sourceResampler();
    BASS_Free();
    engineSetMixedVoices(ENGINE_VOICES_DEFAULT);
    return measured;
}

std::vector<std::int16_t> readPcm16(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, pcm.data(), info.frames);
    sf_close(file);
    return pcm;
}

// The classic environment's EFX reverb, as the engine sets it up.
void loadReverb(ALuint effect, const EFXEAXREVERBPROPERTIES& p) {
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    alEffectf(effect, AL_EAXREVERB_DENSITY, p.flDensity);
    alEffectf(effect, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
    alEffectf(effect, AL_EAXREVERB_GAIN, p.flGain);
    alEffectf(effect, AL_EAXREVERB_GAINHF, p.flGainHF);
    alEffectf(effect, AL_EAXREVERB_GAINLF, p.flGainLF);
    alEffectf(effect, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
    alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    alEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    alEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    alEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    alEffectf(effect, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
    alEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
    alEffectf(effect, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
    alEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
    alEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    alEffectf(effect, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
    alEffectf(effect, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
    alEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
}

// Raw OpenAL Soft: the context, sources and reverb that the engine makes,
// without the engine. As the engine, it makes the reverb's effect slot only
// once an environment is set: OpenAL Soft processes every slot that exists on
// every mix, heard or not.
Measured measureRaw(Mode mode, int voices, int frames, const std::vector<std::int16_t>& pcm,
                    int resampler) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || renderSamples == nullptr)
        return {};
    ALCdevice* device = open(nullptr);
    if (device == nullptr)
        return {};
    const bool threeD = mode != Mode::Plain;
    std::vector<ALCint> attrs{
        ALC_MONO_SOURCES,     MONO_SOURCES,  ALC_STEREO_SOURCES,       STEREO_SOURCES,
        ALC_FREQUENCY,        RATE,          ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
        ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT};
    if (threeD)
        attrs.insert(attrs.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
    attrs.push_back(0);
    ALCcontext* context = alcCreateContext(device, attrs.data());
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        alcCloseDevice(device);
        return {};
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alSpeedOfSound(SPEED_OF_SOUND);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)), SOUND_RATE);
    ALuint slot = 0;
    ALuint effect = 0;
    const bool reverb = mode == Mode::ThreeDReverb;
    if (reverb) {
        alGenAuxiliaryEffectSlots(1, &slot);
        alGenEffects(1, &effect);
        loadReverb(effect, EFXEAXREVERBPROPERTIES(EFX_REVERB_PRESET_CONCERTHALL));
        alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
        alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, REVERB_VOLUME);
    }
    if (threeD) {
        const float orientation[6] = {0, 0, -1, 0, 1, 0};
        alListenerfv(AL_ORIENTATION, orientation);
    }
    std::vector<ALuint> sources;
    for (int i = 0; i < voices; ++i) {
        ALuint source = 0;
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
            break;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        if (resampler != DEFAULT_RESAMPLER)
            alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, resampler);
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcef(source, AL_GAIN, VOICE_GAIN);
        if (threeD) {
            const BASS_3DVECTOR p = voicePosition(i, voices);
            alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSource3f(source, AL_POSITION, p.x, p.y, -p.z);
            alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
            alSourcef(source, AL_MAX_DISTANCE, 1.0e9f);
            alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
            const ALuint send = reverb ? slot : AL_EFFECTSLOT_NULL;
            alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(send), 0,
                       AL_FILTER_NULL);
        } else {
            const float x = static_cast<float>(voicePan(i, voices)) / 100.0f;
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source, AL_POSITION, x, 0.0f, -std::sqrt(1.0f - x * x));
            alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
            alSourcef(source, AL_MAX_DISTANCE, std::numeric_limits<float>::max());
            alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        }
        sources.push_back(source);
    }
    alSourcePlayv(static_cast<ALsizei>(sources.size()), sources.data());
    const Measured measured =
        timeRender(static_cast<int>(sources.size()), frames,
                   [&](float* out, int count) { renderSamples(device, out, count); });
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteBuffers(1, &buffer);
    if (reverb) {
        alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        alDeleteAuxiliaryEffectSlots(1, &slot);
        alDeleteEffects(1, &effect);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return measured;
}

#ifdef HAVE_SDL2_MIXER
std::atomic<long long> mixedBytes{0};

void countMixed(void*, Uint8*, int length) {
    mixedBytes += length;
}

// Runs in a child process, so that its CPU time is the whole process's and
// nothing else of ours runs beside it. Writes "cpu-seconds audio-seconds".
void sdlChild(Mode mode, int voices, double seconds, const fs::path& sound, int out) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    double result[2] = {-1.0, 0.0};
    if (SDL_Init(SDL_INIT_AUDIO) == 0 &&
        Mix_OpenAudio(RATE, AUDIO_F32SYS, 2, engine::SHORT_PERIOD_FRAMES) == 0) {
        Mix_AllocateChannels(voices);
        Mix_Chunk* chunk = Mix_LoadWAV(sound.c_str());
        if (chunk != nullptr) {
            Mix_SetPostMix(countMixed, nullptr);
            for (int i = 0; i < voices; ++i) {
                Mix_Volume(i, MIX_MAX_VOLUME / 10);
                if (mode == Mode::ThreeD) {
                    const BASS_3DVECTOR p = voicePosition(i, voices);
                    const double angle = std::atan2(p.x, p.z) * 180.0 / std::numbers::pi;
                    const double distance = std::hypot(p.x, p.z) * 20.0;
                    Mix_SetPosition(i, static_cast<Sint16>(std::lround(angle + 360.0) % 360),
                                    static_cast<Uint8>(std::min(255.0, distance)));
                } else {
                    const int right = 127 + voicePan(i, voices) * 127 / 100;
                    Mix_SetPanning(i, static_cast<Uint8>(254 - right), static_cast<Uint8>(right));
                }
                Mix_PlayChannel(i, chunk, -1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double cpuStart = selfCpuSeconds();
            const long long bytesStart = mixedBytes;
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const double cpu = selfCpuSeconds() - cpuStart;
            const long long bytes = mixedBytes - bytesStart;
            result[0] = cpu;
            result[1] = static_cast<double>(bytes) / (2.0 * sizeof(float) * RATE);
        }
    }
    if (write(out, result, sizeof result) != sizeof result)
        _exit(1);
    _exit(0);
}

std::optional<double> measureSdl(Mode mode, int voices, double seconds, const fs::path& sound) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        sdlChild(mode, voices, seconds, sound, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    double result[2] = {-1.0, 0.0};
    const bool read = ::read(pipeEnds[0], result, sizeof result) == sizeof result;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read || result[0] < 0.0 || result[1] <= 0.0)
        return std::nullopt;
    return result[0] / result[1];
}
#endif

// The whole server on OpenAL Soft's null backend playing `voices` looping
// voices of the sound in `dir`, pans spread as in the plain rows, started with
// play batches (code 28) over slots of ten channels each: its CPU seconds per
// second while they play.
std::optional<double> measureServer(int voices, double seconds, const fs::path& dir) {
    constexpr int SLOT_CHANNELS = 10;
    constexpr int BATCH_ENTRIES = 72;
    constexpr std::size_t ENTRY_BYTES = 14;
    // Every voice mixed, as SDL2_mixer mixes its channels.
    std::vector<std::string> environment = serverEnvironment();
    environment.push_back("SOUNDSERVER_VOICES=" + std::to_string(voices));
    BenchServer server("bench-mixing-server");
    std::error_code copied;
    fs::copy_file(dir / "tone.wav", server.dir() / "tone.wav", copied);
    if (copied || !server.start(environment))
        return std::nullopt;
    bool ok = server.open(RATE, 0);
    const int slots = (voices + SLOT_CHANNELS - 1) / SLOT_CHANNELS;
    for (int slot = 1; ok && slot <= slots; ++slot)
        ok = server
                 .send(
                     CommandBytes(3).put16(2, static_cast<std::uint32_t>(slot)).putText("tone.wav"))
                 .acknowledged;
    for (int first = 0; ok && first < voices; first += BATCH_ENTRIES) {
        const int count = std::min(BATCH_ENTRIES, voices - first);
        CommandBytes batch(28);
        batch.put16(2, static_cast<std::uint32_t>(count));
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            const std::size_t entry = 4 + ENTRY_BYTES * static_cast<std::size_t>(k);
            batch.put16(entry + 2, static_cast<std::uint32_t>(1 + i / SLOT_CHANNELS))
                .put32(entry + 4, NO_VALUE24)
                .put16(entry + 8, VOICE_VOLUME)
                .put16(entry + 10, static_cast<std::uint32_t>(voicePan(i, voices) + 100))
                .put16(entry + 12, 1);
        }
        ok = server.send(batch).acknowledged;
    }
    std::optional<double> cost;
    if (ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpuStart = processCpuSeconds(server.pid());
        const double wallStart = nowSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        cost = (processCpuSeconds(server.pid()) - cpuStart) / (nowSeconds() - wallStart);
    }
    return cost;
}

std::string orNa(const std::optional<double>& value, int decimals) {
    return value ? fixed(*value, decimals) : "n/a";
}

// The server and SDL2_mixer, each a whole process mixing WHOLE_VOICES voices
// in real time: CPU seconds per second, rounds taking turns.
Table compareWholeProcesses(double seconds, int rounds, const fs::path& dir) {
    std::vector<double> server;
    std::vector<double> sdl;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        std::optional<double> ours;
        std::optional<double> theirs;
        const auto runSdl = [&] {
#ifdef HAVE_SDL2_MIXER
            theirs = measureSdl(Mode::Plain, WHOLE_VOICES, seconds, dir / "tone.wav");
#endif
        };
        if (round % 2 == 1)
            runSdl();
        ours = measureServer(WHOLE_VOICES, seconds, dir);
        if (round % 2 == 0)
            runSdl();
        if (ours)
            server.push_back(*ours);
        if (theirs)
            sdl.push_back(*theirs);
        if (ours && theirs && *theirs > 0.0)
            ratios.push_back(*ours / *theirs);
        std::fprintf(stderr, "mixing_bench: whole processes, round %d done\n", round + 1);
    }
    const bool met = !ratios.empty() && summarize(ratios).median < 1.0;
    return {
        "Whole processes mixing " + std::to_string(WHOLE_VOICES) +
            " looping voices in real time, CPU s per s (" + fixed(seconds, 1) + " s, " +
            std::to_string(rounds) +
            " interleaved rounds, median (min-max)): the server on OpenAL Soft's null "
            "backend, SDL2_mixer on its dummy driver, both in periods of " +
            std::to_string(engine::SHORT_PERIOD_FRAMES) + " frames",
        {"voices", "server", "SDL2_mixer", "server/SDL2_mixer", "goal", "result"},
        {{std::to_string(WHOLE_VOICES), medianAndSpread(server, 4), medianAndSpread(sdl, 4),
          medianAndSpread(ratios, 3), "< 1", ratios.empty() ? "n/a" : (met ? "met" : "MISSED")}}};
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = numberOption(argc, argv, "seconds", 0.5);
    const double wholeSeconds = numberOption(argc, argv, "whole-seconds", 3.0);
    const int maxVoices = static_cast<int>(numberOption(argc, argv, "max-voices", 4096));
    const int rounds =
        std::max(MIN_ROUNDS, static_cast<int>(numberOption(argc, argv, "rounds", DEFAULT_ROUNDS)));
    const int frames = static_cast<int>(seconds * RATE);
    const fs::path root = makeScratchDir("bench-mixing");
    const fs::path sound = root / "tone.wav";
    ToneSpec tone;
    tone.seconds = 1.0;
    if (!writeTone(sound, tone)) {
        std::fprintf(stderr, "mixing_bench: cannot write the sound\n");
        return 1;
    }
    // The mixing rows' sound; the whole processes play tone.wav at 44.1 kHz.
    const fs::path resampled = root / "tone32k.wav";
    tone.sampleRate = SOUND_RATE;
    if (!writeTone(resampled, tone)) {
        std::fprintf(stderr, "mixing_bench: cannot write the sound\n");
        return 1;
    }
    const std::vector<std::int16_t> pcm = readPcm16(resampled);

    // Whole processes first: SDL2_mixer runs in children forked before
    // OpenAL Soft starts any thread in this one.
    const Table whole = compareWholeProcesses(wholeSeconds, rounds, root);

    Table table{"Mixing N looping voices of a 1 s mono 32 kHz sound into 44.1 kHz: ours and raw "
                "OpenAL Soft through loopback, set up alike with the same resampler, and raw "
                "OpenAL Soft with its default (linear) (" +
                    fixed(seconds, 2) + " s, " + std::to_string(rounds) +
                    " interleaved rounds, median)",
                {"mode", "voices", "ours playing", "ours ns/vf", "raw ns/vf", "ours/raw",
                 "ours/raw min-max", "ratio goal", "raw linear ns/vf", "resampler/linear",
                 "resampler/linear min-max", "ours cpu/s"},
                {}};
    bool ratioMet = true;
    for (Mode mode : MODES)
        for (int voices : VOICE_COUNTS) {
            if (voices > maxVoices)
                continue;
            // The two sides take turns, the first alternating between rounds;
            // raw OpenAL Soft plays as many voices as ours could start.
            std::vector<double> oursNs;
            std::vector<double> rawNs;
            std::vector<double> ratios;
            std::vector<double> linearNs;
            std::vector<double> resamplerCost; // raw with ours' resampler / raw linear
            std::vector<double> oursCpu;
            Measured ours;
            for (int round = 0; round < rounds; ++round) {
                Measured raw;
                Measured linear;
                const int playing = ours.ok ? ours.playing : voices;
                const auto runRaw = [&] {
                    raw = measureRaw(mode, playing, frames, pcm, ours.resampler);
                };
                const auto runLinear = [&] {
                    linear = measureRaw(mode, playing, frames, pcm, DEFAULT_RESAMPLER);
                };
                // Ours first in the first round, so that raw OpenAL Soft
                // knows the engine's resampler; then each arm in turn first.
                if (round % 3 == 1)
                    runRaw();
                if (round % 3 != 0)
                    runLinear();
                const Measured oursNow = measureOurs(mode, voices, frames, resampled);
                if (!oursNow.ok)
                    break;
                ours = oursNow;
                if (round % 3 != 1)
                    runRaw();
                if (round % 3 == 0)
                    runLinear();
                oursNs.push_back(ours.nsPerVoiceFrame);
                oursCpu.push_back(ours.cpuPerAudioSecond);
                if (raw.ok && raw.nsPerVoiceFrame > 0.0) {
                    rawNs.push_back(raw.nsPerVoiceFrame);
                    ratios.push_back(ours.nsPerVoiceFrame / raw.nsPerVoiceFrame);
                }
                if (raw.ok && linear.ok && linear.nsPerVoiceFrame > 0.0) {
                    linearNs.push_back(linear.nsPerVoiceFrame);
                    resamplerCost.push_back(raw.nsPerVoiceFrame / linear.nsPerVoiceFrame);
                }
            }
            ours.ok = !oursNs.empty();
            const bool rawOk = !rawNs.empty();
            std::optional<double> ratio;
            if (!ratios.empty())
                ratio = summarize(ratios).median;
            if (ours.ok) {
                ours.nsPerVoiceFrame = summarize(oursNs).median;
                ours.cpuPerAudioSecond = summarize(oursCpu).median;
            }
            const bool ratioOk = ratio && *ratio <= RATIO_GOAL;
            ratioMet = ratioMet && ratioOk;
            table.rows.push_back(
                {modeName(mode), std::to_string(voices),
                 ours.ok ? std::to_string(ours.playing) : "failed",
                 ours.ok ? fixed(ours.nsPerVoiceFrame, 2) : "n/a",
                 rawOk ? fixed(summarize(rawNs).median, 2) : "n/a", orNa(ratio, 3),
                 ratio ? spread(ratios, 3) : "n/a", ratio ? (ratioOk ? "met" : "MISSED") : "n/a",
                 linearNs.empty() ? "n/a" : fixed(summarize(linearNs).median, 2),
                 resamplerCost.empty() ? "n/a" : fixed(summarize(resamplerCost).median, 3),
                 resamplerCost.empty() ? "n/a" : spread(resamplerCost, 3),
                 ours.ok ? fixed(ours.cpuPerAudioSecond, 4) : "n/a"});
            std::fprintf(stderr, "mixing_bench: %s %d done\n", modeName(mode), voices);
        }
    std::error_code ignored;
    fs::remove_all(root, ignored);

    printTable(table);
    std::printf("ns/vf: nanoseconds of CPU per voice and output frame. cpu/s: CPU seconds per "
                "second of audio rendered. resampler/linear: raw OpenAL Soft with the engine's "
                "resampler against its default, round by round.\n");
    std::printf("goal ours/raw <= %.2f: %s\n", RATIO_GOAL, ratioMet ? "met" : "MISSED");
    printTable(whole);
    const fs::path csv = writeCsv(table, "mixing.csv");
    const fs::path wholeCsv = writeCsv(whole, "mixing-whole.csv");
    if (!csv.empty() && !wholeCsv.empty())
        std::printf("written: %s, %s\n", csv.c_str(), wholeCsv.c_str());
    return 0;
}
