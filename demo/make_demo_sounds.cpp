// Writes the files the demo session plays into a server directory: samples,
// a stream, a tracker module and a CD image with its CUE sheet, through the
// writers the tests use.
#include "testkit/cd_discs.h"
#include "testkit/music_module.h"
#include "testkit/sound_files.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every sample, fade length and position below is counted at this rate, and the CD image needs it
// to match CD audio so its sectors line up with the sheet's times.
constexpr int RATE = 44100;

// Interleaved frames of a sine in every channel, faded in and out so that
// the demo does not click.
std::vector<float> tone(double hz, double seconds, int channels, double level) {
    // Frames are truncated toward zero, for example 0.5 s gives 22050 frames.
    const auto frames = static_cast<std::size_t>(seconds * RATE);
    // The fade is 441 frames, about 10 ms. Gain ramps up over the first 441 frames and down over
    // the last 441. A tone shorter than 882 frames gets both ramps on some frames.
    const std::size_t fade = RATE / 100;
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        double gain = level;
        if (i < fade)
            gain *= static_cast<double>(i) / fade;
        // frames - i is at least 1 because i < frames, so the last frame keeps a gain of level/441
        // rather than 0.
        if (frames - i < fade)
            gain *= static_cast<double>(frames - i) / fade;
        const auto value = static_cast<float>(
            gain * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / RATE));
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = value;
    }
    return out;
}

std::vector<float> noiseBurst(double seconds) {
    // A fixed seed makes the burst the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
    const auto frames = static_cast<std::size_t>(seconds * RATE);
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = noise(random) * static_cast<float>(frames - i) / static_cast<float>(frames);
    return out;
}

bool writeDemoSound(const fs::path& path, const std::vector<float>& frames, int channels,
                    int format) {
    if (writeSound(path, frames, channels, RATE, format))
        return true;
    // sf_strerror(nullptr) reports libsndfile's most recent error that is not tied to an open
    // file.
    std::fprintf(stderr, "make-demo-sounds: cannot write %s: %s\n", path.c_str(),
                 sf_strerror(nullptr));
    return false;
}

// Two audio tracks of 3 and 4 seconds in one raw image of 16-bit stereo
// sectors, and the sheet that describes it.
bool writeCdImage(const fs::path& dir) {
    std::vector<float> first = tone(440.0, 3.0, 2, 0.25);
    const std::vector<float> second = tone(550.0, 4.0, 2, 0.25);
    // Appending the 4 s tone after the 3 s one puts track 2 at 132300 stereo frames. At 4 bytes
    // per frame and 2352 bytes per sector that is 225 sectors, which is 3 s at 75 sectors per
    // second. This matches INDEX 01 00:03:00.
    first.insert(first.end(), second.begin(), second.end());
    std::vector<std::int16_t> pcm;
    pcm.reserve(first.size());
    for (float value : first)
        pcm.push_back(static_cast<std::int16_t>(std::lround(value * 32767.0f)));
    std::vector<char> bytes;
    cdtest::appendRaw(bytes, pcm, false);
    // Because of &&, the sheet is written only if the image was.
    return cdtest::writeBytes(dir / "CDAUDIO.BIN", bytes) &&
           cdtest::writeText(dir / "cdaudio.cue", "FILE \"CDAUDIO.BIN\" BINARY\n"
                                                  "  TRACK 01 AUDIO\n"
                                                  "    INDEX 01 00:00:00\n"
                                                  "  TRACK 02 AUDIO\n"
                                                  "    INDEX 01 00:03:00\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-sounds DIR\n");
        // Exit code 2 means a usage error, and 1 means a write failed.
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir / "sounds");
    // The && chain stops at the first file that fails, so later files are not written.
    // writeDemoSound has already said why.
    const bool ok = writeDemoSound(dir / "sounds" / "tone.wav", tone(660.0, 0.5, 1, 0.5), 1,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16) &&
                    writeDemoSound(dir / "sounds" / "burst.wav", noiseBurst(0.3), 1,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16) &&
                    writeDemoSound(dir / "sounds" / "stream.ogg", tone(220.0, 3.0, 2, 0.3), 2,
                                   SF_FORMAT_OGG | SF_FORMAT_VORBIS) &&
                    musictest::writeModule(dir / "sounds" / "tune.mod") && writeCdImage(dir);
    if (ok)
        std::printf("demo sounds written to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
