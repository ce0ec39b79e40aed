// Loading: 1024 one-second samples and a 3-minute stream in WAV, FLAC, Ogg
// Vorbis and MP3, through our engine, beside a baseline doing the same work
// without the engine, and beside sox decoding the files to nothing.
//
// The baseline decodes each sample as the engine decodes it, into a buffer of
// its own that it keeps; opens a stream with libsndfile and asks its length;
// and plays a stream through raw OpenAL Soft's loopback output as the engine
// does (libsndfile's 16-bit frames in 50 ms buffers queued on one source,
// rendered in the same slices). Every figure comes from a fresh process; the
// arms take turns, the first alternating between rounds.
//   loading_bench [--samples N] [--stream-seconds S] [--rounds N]
#include "bench/bench_engine.h"
#include "bench/bench_support.h"

#include "engine/core/loopback.h"
#include "engine/engine.h"
#include "engine/voice/sample_decode.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <sndfile.h>
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int RATE = 44100;
constexpr double RATIO_GOAL = 1.5;
// Rendering a stream to its end: ours asks for this much at a time, and the
// engine renders it in slices of about 5 ms, the engine thread's work between
// them; raw OpenAL Soft renders the same slices.
constexpr int RENDER_FRAMES = 4410;
constexpr int ENGINE_SLICE_FRAMES = RATE / 200;
constexpr int MIN_ROUNDS = 3;
constexpr int OPENS_PER_PROCESS = 21;
// The engine's streaming buffers: 50 ms each, 250 ms queued.
constexpr int STREAM_BUFFER_FRAMES = RATE / 20;
constexpr int STREAM_BUFFERS = 6;

struct Format {
    std::string name;
    std::string extension;
    int sndfileFormat;
    // sox reads MP3 only with the libsox-fmt-mp3 package, which the project
    // does not install: its column says n/a for MP3 without it.
    bool soxMayLack;
};

const std::vector<Format> FORMATS{
    {"WAV", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
    {"FLAC", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
    {"Ogg Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
    {"MP3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true},
};

// Wall time, and the CPU time of the whole process: the engine decodes a
// playing stream on a thread of its own, beside the mixing, so only CPU time
// compares its work with a baseline that does both on one thread.
struct Timing {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0;
};

Timing time(const std::function<bool()>& work) {
    const double start = nowSeconds();
    const double cpuStart = selfCpuSeconds();
    const bool ok = work();
    return {ok, nowSeconds() - start, selfCpuSeconds() - cpuStart};
}

Timing oursSamples(const std::vector<fs::path>& files) {
    std::vector<EngineHandle> samples;
    samples.reserve(files.size());
    const Timing timing = time([&] {
        for (const fs::path& file : files) {
            const EngineHandle sample = BASS_SampleLoad(false, file.c_str(), 0, 0, 10, 0);
            if (sample == 0)
                return false;
            samples.push_back(sample);
        }
        return true;
    });
    for (EngineHandle sample : samples)
        BASS_SampleFree(sample);
    return timing;
}

// The median of several: what one load command costs in a server that runs,
// apart from what the process does once.
Timing medianOf(int runs, const std::function<Timing()>& measure) {
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        const Timing timing = measure();
        if (!timing.ok)
            return timing;
        seconds.push_back(timing.seconds);
    }
    return {true, summarize(seconds).median};
}

// Opening a stream is what a load command costs; playing it through to its
// end through the loopback output decodes it all.
Timing oursStreamOpen(const fs::path& file) {
    return medianOf(OPENS_PER_PROCESS, [&] {
        EngineHandle stream = 0;
        const Timing timing = time([&] {
            stream = BASS_StreamCreateFile(false, file.c_str(), 0, 0, 0);
            return stream != 0 && BASS_StreamGetLength(stream) != ENGINE_ERROR;
        });
        BASS_StreamFree(stream);
        return timing;
    });
}

Timing oursStreamPlayThrough(const fs::path& file) {
    const EngineHandle stream = BASS_StreamCreateFile(false, file.c_str(), 0, 0, 0);
    if (stream == 0)
        return {};
    const std::uint32_t length = BASS_StreamGetLength(stream);
    std::vector<float> output(2 * RENDER_FRAMES);
    const Timing timing = time([&] {
        if (BASS_StreamPlay(stream, false, 0) == 0)
            return false;
        // Bytes of 16-bit stereo: 4 to a frame.
        const std::uint64_t frames = length / 4 + RATE / 2;
        for (std::uint64_t done = 0; done < frames; done += RENDER_FRAMES)
            engineRender(output.data(), RENDER_FRAMES);
        return BASS_ChannelGetPosition(stream) >= length - 4 * RENDER_FRAMES ||
               BASS_ChannelGetPosition(stream) == ENGINE_ERROR;
    });
    BASS_StreamFree(stream);
    return timing;
}

// Each sample decoded as the engine decodes it, into a buffer of its own that
// stays, as the engine keeps every sample.
Timing baselineSamples(const std::vector<fs::path>& files) {
    std::vector<engine::DecodedSample> kept(files.size());
    return time([&] {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!engine::decodeSampleFile(files[i].string(), false, false, kept[i]))
                return false;
        return true;
    });
}

Timing baselineStreamOpen(const fs::path& path) {
    return medianOf(OPENS_PER_PROCESS, [&] {
        return time([&] {
            SF_INFO info{};
            SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
            if (file == nullptr)
                return false;
            sf_close(file);
            return info.frames > 0;
        });
    });
}

// Raw OpenAL Soft on a loopback device fed as the engine feeds a stream.
Timing rawStreamPlayThrough(const fs::path& path) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open != nullptr && render != nullptr ? open(nullptr) : nullptr;
    if (device == nullptr)
        return {};
    const ALCint attrs[] = {
        ALC_FREQUENCY,  RATE, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
        ALC_FLOAT_SOFT, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        alcCloseDevice(device);
        return {};
    }
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    ALuint buffers[STREAM_BUFFERS];
    alGenBuffers(STREAM_BUFFERS, buffers);
    std::vector<short> chunk(2 * STREAM_BUFFER_FRAMES);
    std::vector<float> output(2 * ENGINE_SLICE_FRAMES);
    const Timing timing = time([&] {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr || info.channels != 2)
            return false;
        bool ended = false;
        const auto fill = [&](ALuint buffer) {
            const sf_count_t got = sf_readf_short(file, chunk.data(), STREAM_BUFFER_FRAMES);
            if (got <= 0) {
                ended = true;
                return false;
            }
            alBufferData(buffer, AL_FORMAT_STEREO16, chunk.data(),
                         static_cast<ALsizei>(got * 2 * sizeof(short)), RATE);
            alSourceQueueBuffers(source, 1, &buffer);
            return true;
        };
        for (ALuint buffer : buffers)
            fill(buffer);
        alSourcePlay(source);
        const std::uint64_t frames = static_cast<std::uint64_t>(info.frames) + RATE / 2;
        for (std::uint64_t done = 0; done < frames; done += ENGINE_SLICE_FRAMES) {
            render(device, output.data(), ENGINE_SLICE_FRAMES);
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            for (; processed > 0 && !ended; --processed) {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(source, 1, &buffer);
                fill(buffer);
            }
        }
        sf_close(file);
        return ended;
    });
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(STREAM_BUFFERS, buffers);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return timing;
}

// The stream decoded alone, as the engine decodes it (16-bit frames, 50 ms at
// a time), into one buffer of its own: what playing it through costs beyond
// decoding is OpenAL Soft's mixing, raw or in the engine alike.
Timing decodeStreamAlone(const fs::path& path) {
    return time([&] {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr || info.frames <= 0)
            return false;
        std::vector<short> kept(static_cast<std::size_t>(info.frames * info.channels));
        sf_count_t done = 0;
        for (sf_count_t got = 1; got > 0 && done < info.frames; done += got)
            got = sf_readf_short(file, kept.data() + done * info.channels,
                                 std::min<sf_count_t>(STREAM_BUFFER_FRAMES, info.frames - done));
        sf_close(file);
        return done > 0;
    });
}

// The engine opened on its loopback output around the work.
Timing withEngine(const std::function<Timing()>& work) {
    if (!openEngineHere("loading_bench", EngineOutput::Loopback, RATE))
        return {};
    const Timing timing = work();
    BASS_Free();
    return timing;
}

// Runs the measurement in a fresh process: no arm inherits another's heap,
// caches of its own or threads.
Timing inFreshProcess(const std::function<Timing()>& measure) {
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return {};
    }
    if (child == 0) {
        close(ends[0]);
        const Timing timing = measure();
        const double result[3] = {timing.ok ? 1.0 : 0.0, timing.seconds, timing.cpuSeconds};
        const bool sent = write(ends[1], result, sizeof result) == sizeof result;
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    double result[3] = {0.0, 0.0, 0.0};
    const bool got = read(ends[0], result, sizeof result) == sizeof result;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {got && result[0] == 1.0, result[1], result[2]};
}

// Reads every file once, so the page cache holds them for every reader alike.
void warmCache(const std::vector<fs::path>& files) {
    std::vector<char> bytes(1 << 16);
    for (const fs::path& path : files) {
        std::ifstream input(path, std::ios::binary);
        while (input.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            ;
    }
}

std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

// One sox process decodes all the files one after another.
Timing soxAll(const std::vector<fs::path>& files, const fs::path& list) {
    std::string command = "sox -q";
    for (const fs::path& file : files)
        command.append(" ").append(quoted(file));
    command += " -t raw /dev/null 2>/dev/null";
    std::ofstream(list) << command;
    return time([&] { return std::system(("sh " + quoted(list)).c_str()) == 0; });
}

// Every round's figures of one row: ours and the baseline taking turns, sox
// after them.
struct Rounds {
    std::vector<double> ours;
    std::vector<double> baseline;
    std::vector<double> ratios;
    std::vector<double> sox;
    bool ok = true;
    bool soxOk = true;
};

enum class Clock { Wall, Cpu };

void runRounds(int rounds, Clock clock, const std::function<Timing()>& ours,
               const std::function<Timing()>& baseline, const std::function<Timing()>& sox,
               Rounds& figures) {
    const auto pick = [clock](const Timing& t) {
        return clock == Clock::Wall ? t.seconds : t.cpuSeconds;
    };
    for (int round = 0; round < rounds && figures.ok; ++round) {
        Timing a;
        Timing b;
        if (round % 2 == 0) {
            a = inFreshProcess(ours);
            b = inFreshProcess(baseline);
        } else {
            b = inFreshProcess(baseline);
            a = inFreshProcess(ours);
        }
        figures.ok = a.ok && b.ok && pick(b) > 0.0;
        if (!figures.ok)
            break;
        figures.ours.push_back(pick(a) * 1000.0);
        figures.baseline.push_back(pick(b) * 1000.0);
        figures.ratios.push_back(pick(a) / pick(b));
        // sox's time is its own process's, wall time either way.
        if (sox) {
            const Timing c = sox();
            figures.soxOk = figures.soxOk && c.ok;
            if (c.ok)
                figures.sox.push_back(c.seconds * 1000.0);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const int sampleCount = static_cast<int>(numberOption(argc, argv, "samples", 1024));
    const double streamSeconds = numberOption(argc, argv, "stream-seconds", 180);
    const int rounds =
        std::max(MIN_ROUNDS, static_cast<int>(numberOption(argc, argv, "rounds", MIN_ROUNDS)));
    const fs::path root = makeScratchDir("bench-loading");
    Table table{"Loading " + std::to_string(sampleCount) + " one-second samples (mono) and a " +
                    fixed(streamSeconds / 60.0, 1) +
                    "-minute stream (stereo), 44.1 kHz; ms, median (min-max) of " +
                    std::to_string(rounds) + " interleaved rounds, each in a fresh process",
                {"format", "what", "ours", "baseline", "ours/baseline", "goal", "result", "sox"},
                {}};
    bool goalMet = true;
    const auto addRow = [&](const Format& format, const std::string& what, const Rounds& figures,
                            bool withGoal) {
        const bool met = figures.ok && summarize(figures.ratios).median <= RATIO_GOAL;
        if (withGoal)
            goalMet = goalMet && met;
        const std::string sox = figures.sox.empty()
                                    ? (format.soxMayLack || figures.soxOk ? "n/a" : "failed")
                                    : medianAndSpread(figures.sox, 1);
        if (!figures.ok) {
            table.rows.push_back({format.name, what, "failed", "failed", "n/a", "", "", sox});
            return;
        }
        // Opening takes fractions of a millisecond.
        const int decimals =
            figures.baseline.empty() || summarize(figures.baseline).median >= 10.0 ? 1 : 3;
        table.rows.push_back({format.name, what, medianAndSpread(figures.ours, decimals),
                              medianAndSpread(figures.baseline, decimals),
                              medianAndSpread(figures.ratios, 2),
                              withGoal ? "<= " + fixed(RATIO_GOAL, 1) : "-",
                              withGoal ? (met ? "met" : "MISSED") : "", sox});
    };
    for (const Format& format : FORMATS) {
        const fs::path dir = root / format.extension;
        fs::create_directories(dir);
        ToneSpec sample;
        sample.seconds = 1.0;
        sample.format = format.sndfileFormat;
        ToneSpec stream;
        stream.seconds = streamSeconds;
        stream.channels = 2;
        stream.format = format.sndfileFormat;
        const fs::path first = dir / ("s0000." + format.extension);
        const fs::path streamFile = dir / ("stream." + format.extension);
        std::fprintf(stderr, "loading_bench: writing %s files\n", format.name.c_str());
        if (!writeTone(first, sample) || !writeTone(streamFile, stream)) {
            table.rows.push_back(
                {format.name, "(libsndfile cannot write it)", "n/a", "n/a", "n/a", "", "", "n/a"});
            continue;
        }
        // Every sample is its own file; hard links keep the writing cheap.
        std::vector<fs::path> files{first};
        for (int i = 1; i < sampleCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "s%04d.", i);
            files.push_back(dir / (name + format.extension));
            fs::create_hard_link(first, files.back());
        }
        warmCache(files);
        warmCache({streamFile});

        Rounds samples;
        runRounds(
            rounds, Clock::Wall, [&] { return withEngine([&] { return oursSamples(files); }); },
            [&] { return baselineSamples(files); }, [&] { return soxAll(files, root / "sox.sh"); },
            samples);
        addRow(format, std::to_string(sampleCount) + " samples", samples, true);

        Rounds open;
        runRounds(
            rounds, Clock::Wall,
            [&] { return withEngine([&] { return oursStreamOpen(streamFile); }); },
            [&] { return baselineStreamOpen(streamFile); }, {}, open);
        addRow(format, "stream: open + length", open, false);

        Rounds play;
        runRounds(
            rounds, Clock::Cpu,
            [&] { return withEngine([&] { return oursStreamPlayThrough(streamFile); }); },
            [&] { return rawStreamPlayThrough(streamFile); },
            [&] { return soxAll({streamFile}, root / "sox.sh"); }, play);
        addRow(format, "stream: played through (CPU)", play, true);

        Rounds alone;
        runRounds(
            rounds, Clock::Cpu,
            [&] { return withEngine([&] { return oursStreamPlayThrough(streamFile); }); },
            [&] { return decodeStreamAlone(streamFile); }, {}, alone);
        addRow(format, "stream: played through / decoded alone (CPU)", alone, false);
        fs::remove_all(dir);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);

    printTable(table);
    std::printf(
        "ours: BASS_SampleLoad per file; BASS_StreamCreateFile and its length; a stream played "
        "to its end through the engine's loopback output. baseline: each sample decoded as the "
        "engine decodes it into a buffer of its own, kept; libsndfile opening the stream and "
        "reading its length; raw OpenAL Soft playing the stream through its loopback output, "
        "fed as the engine feeds it; on the last row, the stream only decoded, as the engine "
        "decodes it, into one buffer. sox: one process decoding the files to /dev/null.\n");
    std::printf("goal ours/baseline <= %.1f (samples and played through): %s\n", RATIO_GOAL,
                goalMet ? "met" : "MISSED");
    const fs::path csv = writeCsv(table, "loading.csv");
    if (!csv.empty())
        std::printf("written: %s\n", csv.c_str());
    return 0;
}
