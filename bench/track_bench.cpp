// Tracks: how long a 3-minute Ogg Vorbis or MP3 stream and a module take to
// load, and what 8 streams and 4 modules playing at once cost in CPU, the
// streaming thread's share apart. Run with ALSOFT_DRIVERS=null so that the
// engine mixes in real time into nothing.
//   track_bench [--stream-seconds S] [--play-seconds S] [--loads N]
#include "bench/bench_engine.h"
#include "bench/bench_support.h"

#include "engine/engine.h"
#include "testkit/music_module.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Eight streams alternate between the two formats, so four are Ogg Vorbis and four are MP3.
constexpr int STREAMS_PLAYING = 8;
constexpr int MODULES_PLAYING = 4;

struct Format {
    std::string name;
    std::string extension;
    // A libsndfile container ORed with its codec.
    int sndfileFormat;
};

// The order matters: stream k uses FORMATS[k % 2], so even k is Ogg Vorbis and odd k is MP3.
const std::vector<Format> FORMATS{
    {"Ogg Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"MP3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

// A stereo tone written in small pieces: libvorbis fails on one large write.
bool writeLongTone(const fs::path& path, double seconds, int format) {
    constexpr int RATE = 44100;
    // 180 s gives 7,938,000 frames, which writeFrames asks the callback for in pieces starting at
    // frame first.
    const auto frames = static_cast<std::int64_t>(seconds * RATE);
    return writeFrames(
        path, frames, 2, RATE, format, [](std::int64_t first, std::int64_t count, float* out) {
            for (std::int64_t i = 0; i < count; ++i) {
                const double t = static_cast<double>(first + i) / RATE;
                // Two sines at 0.4 and 0.1 peak at no more than 0.5 in magnitude. The right
                // channel is the left negated.
                const auto v =
                    static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * t) +
                                       0.1 * std::sin(2 * std::numbers::pi * 1234.5 * t));
                out[2 * i] = v;
                out[2 * i + 1] = -v;
            }
        });
}

// Milliseconds of each of `count` loads, the loaded object freed after each.
std::vector<double> loadTimes(int count, const std::function<EngineHandle()>& load,
                              const std::function<void(EngineHandle)>& release) {
    // Only the load is timed; release runs outside the measurement. The first zero handle returns
    // an empty list.
    std::vector<double> ms;
    for (int k = 0; k < count; ++k) {
        const double start = nowSeconds();
        const EngineHandle handle = load();
        ms.push_back((nowSeconds() - start) * 1000.0);
        if (handle == 0) {
            std::fprintf(stderr, "track_bench: a load failed\n");
            return {};
        }
        release(handle);
    }
    return ms;
}

// Reads the whole file into memory. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// utime + stime of one thread, from its own stat file.
double taskCpuSeconds(const std::string& statPath) {
    std::string text;
    std::getline(std::ifstream(statPath), text);
    // The search is from the last ')' because a thread name can itself contain spaces or ')'.
    // Skipping ") " leaves the state, field 3, first.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index >= 14)
            ticks += std::stod(field);
    // Clock ticks are divided by ticks per second: 250 ticks at 100 per second is 2.5 s. A missing
    // or malformed stat file gives 0.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of this process's thread named `name`, or -1.
double threadCpuSeconds(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1.0;
    double seconds = -1.0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string comm;
        std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"),
                     comm);
        if (comm == name)
            seconds = taskCpuSeconds(std::string("/proc/self/task/") + entry->d_name + "/stat");
    }
    closedir(tasks);
    return seconds;
}

// "median / p99", each with two decimals.
std::string ms(const Summary& s) {
    return fixed(s.median, 2) + " / " + fixed(s.p99, 2);
}

} // namespace

int main(int argc, char** argv) {
    const double streamSeconds = numberOption(argc, argv, "stream-seconds", 180.0);
    const double playSeconds = numberOption(argc, argv, "play-seconds", 10.0);
    const int loads = static_cast<int>(numberOption(argc, argv, "loads", 20));

    const fs::path dir = makeScratchDir("track-bench");
    std::printf("generating %.0f s stereo 44.1 kHz files in %s ...\n", streamSeconds, dir.c_str());
    for (const Format& format : FORMATS) {
        if (!writeLongTone(dir / ("stream." + format.extension), streamSeconds,
                           format.sndfileFormat)) {
            std::fprintf(stderr, "track_bench: libsndfile cannot write %s\n", format.name.c_str());
            return 1;
        }
    }
    const fs::path module = dir / "song.mod";
    if (!musictest::writeModule(module))
        return 1;

    // The engine plays to a real output device. The header asks for ALSOFT_DRIVERS=null, so this
    // mixes in real time into nothing.
    if (!openEngineHere("track_bench", EngineOutput::Device, 44100))
        return 1;

    Table loadTable{"Track loads, ms (median / p99 of " + std::to_string(loads) + ")",
                    {"what", "from file", "from memory"},
                    {}};
    const auto freeStream = [](EngineHandle h) { BASS_StreamFree(h); };
    for (const Format& format : FORMATS) {
        const fs::path path = dir / ("stream." + format.extension);
        // The file is read into memory once, and every in-memory load reuses the same bytes with
        // their size cast to 32 bits.
        const std::vector<std::uint8_t> copy = fileBytes(path);
        const auto fromFile = loadTimes(
            loads, [&] { return BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0x20000); },
            freeStream);
        const auto fromMemory = loadTimes(
            loads,
            [&] {
                return BASS_StreamCreateFile(true, copy.data(), 0,
                                             static_cast<std::uint32_t>(copy.size()), 0x20000);
            },
            freeStream);
        // The label is built from the options: 180 s gives "3-minute", followed by the file size
        // in MB to one decimal.
        loadTable.rows.push_back({fixed(streamSeconds / 60, 0) + "-minute " + format.name + " (" +
                                      fixed(static_cast<double>(copy.size()) / 1e6, 1) + " MB)",
                                  ms(summarize(fromFile)), ms(summarize(fromMemory))});
    }
    const auto moduleLoads = loadTimes(
        loads, [&] { return BASS_MusicLoad(false, module.c_str(), 0, 0, 0); },
        [](EngineHandle h) { BASS_MusicFree(h); });
    loadTable.rows.push_back({"4-channel MOD", ms(summarize(moduleLoads)), "-"});
    printTable(loadTable);
    writeCsv(loadTable, "track_loads.csv");

    // Everything playing at once, looped so nothing ends within the run.
    const double idleStart = selfCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(playSeconds / 2));
    const double idleCpu = selfCpuSeconds() - idleStart;

    std::vector<EngineHandle> streams;
    std::vector<EngineHandle> musics;
    for (int k = 0; k < STREAMS_PLAYING; ++k) {
        // k % 2 alternates the formats: k = 0 is Ogg Vorbis and k = 1 is MP3.
        const Format& format = FORMATS[static_cast<std::size_t>(k) % FORMATS.size()];
        const fs::path path = dir / ("stream." + format.extension);
        const EngineHandle s = BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0x20000);
        BASS_StreamPlay(s, false, STREAM_LOOP);
        streams.push_back(s);
    }
    for (int k = 0; k < MODULES_PLAYING; ++k) {
        const EngineHandle m = BASS_MusicLoad(false, module.c_str(), 0, 0, MUSIC_LOOP);
        BASS_MusicPlayEx(m, 0, -1, true);
        musics.push_back(m);
    }
    // A reading is taken before playing because the streaming thread may already have used CPU
    // during the loads. A missing thread counts as 0 here.
    const double streamingBefore = std::max(threadCpuSeconds("streaming"), 0.0);
    const double playStart = selfCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(playSeconds));
    const double playCpu = selfCpuSeconds() - playStart;
    const double streamingCpu = threadCpuSeconds("streaming") - streamingBefore;
    // The position is read right after the play window, to show how far the first stream got.
    std::uint32_t lastPosition = BASS_ChannelGetPosition(streams.front());

    Table cpuTable{"CPU, " + std::to_string(STREAMS_PLAYING) +
                       " streams (Ogg Vorbis and MP3) and " + std::to_string(MODULES_PLAYING) +
                       " modules playing",
                   {"measure", "CPU seconds", "over wall seconds", "share of one core"},
                   {}};
    // Each share is CPU seconds over wall seconds: 0.5 s over 10 s prints 5.00 %.
    cpuTable.rows.push_back({"whole process, nothing playing", fixed(idleCpu, 3),
                             fixed(playSeconds / 2, 1),
                             fixed(100.0 * idleCpu / (playSeconds / 2), 2) + " %"});
    cpuTable.rows.push_back({"whole process (user+sys)", fixed(playCpu, 3), fixed(playSeconds, 1),
                             fixed(100.0 * playCpu / playSeconds, 2) + " %"});
    cpuTable.rows.push_back({"streaming thread (decoding)", fixed(streamingCpu, 3),
                             fixed(playSeconds, 1),
                             fixed(100.0 * streamingCpu / playSeconds, 2) + " %"});
    printTable(cpuTable);
    writeCsv(cpuTable, "track_cpu.csv");
    std::printf("first stream heard up to byte %u of %u\n", lastPosition,
                BASS_StreamGetLength(streams.front()));

    // Streams and modules are freed before the engine, and the scratch files are removed last.
    for (EngineHandle s : streams)
        BASS_StreamFree(s);
    for (EngineHandle m : musics)
        BASS_MusicFree(m);
    BASS_Free();
    fs::remove_all(dir);
    return 0;
}
