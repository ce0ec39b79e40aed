/*
 * Writes sound files with libsndfile, either from a caller's interleaved buffer or as a generated
 * sine or seeded noise tone, and reads stereo files back into a buffer with their rate. The
 * writers check the format first, write a block of frames at a time, stop at the first short
 * write, and close the file whatever happened. makeScratchDir makes a uniquely named directory
 * under the system temporary path.
 */
#include "tests/support/sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <unistd.h>

bool writeSound(const std::filesystem::path& path, const std::vector<float>& interleaved,
                int channels, int sampleRate, int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    // A zero answer means libsndfile rejects this mix of rate, channel count and format, so no
    // file is created.
    if (sf_format_check(&info) == 0)
        return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // A block at a time, as libsndfile's lossy encoders want it.
    constexpr sf_count_t blockFrames = 4096;
    // Whole frames only: 9 samples in 2 channels give 4 frames, and the odd sample is never
    // written.
    const auto frames =
        static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    bool ok = true;
    for (sf_count_t start = 0; start < frames && ok; start += blockFrames) {
        const sf_count_t count = std::min(blockFrames, frames - start);
        // start counts frames, so the buffer offset is start × channels samples.
        ok = sf_writef_float(file, interleaved.data() + start * channels, count) == count;
    }
    // The file is closed even after a failed write, and either failure makes the result false.
    return sf_close(file) == 0 && ok;
}

StereoBuffer readStereoWav(const std::filesystem::path& path) {
    StereoBuffer capture;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return capture;
    // Any channel count but 2 leaves the buffer empty and its rate unset.
    if (info.channels == 2) {
        capture.rate = info.samplerate;
        capture.samples.resize(static_cast<std::size_t>(info.frames) * 2);
        const sf_count_t got = sf_readf_float(file, capture.samples.data(), info.frames);
        // Shrinks to the frames actually read, and treats a negative count as none.
        capture.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * 2);
    }
    sf_close(file);
    return capture;
}

bool writeWav16(const std::filesystem::path& path, const std::vector<float>& interleaved,
                int channels, int sampleRate) {
    return writeSound(path, interleaved, channels, sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

bool writeTone(const std::filesystem::path& path, const ToneSpec& tone) {
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    // A format of 0 means 16-bit PCM WAV.
    info.format = tone.format != 0 ? tone.format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    if (sf_format_check(&info) == 0)
        return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // A block at a time: libsndfile's Vorbis encoder fails on minutes of
    // sound handed over in one call, and memory stays small for long tones.
    constexpr sf_count_t blockFrames = 4096;
    // Rounded to whole frames, so 1.5 s at 44100 Hz gives 66150.
    const auto frames = static_cast<sf_count_t>(std::lround(tone.seconds * tone.sampleRate));
    std::vector<float> block(static_cast<std::size_t>(blockFrames * tone.channels));
    bool ok = true;
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(static_cast<float>(-tone.amplitude),
                                                static_cast<float>(tone.amplitude));
    for (sf_count_t start = 0; start < frames && ok; start += blockFrames) {
        const sf_count_t count = std::min(blockFrames, frames - start);
        if (tone.noise) {
            for (sf_count_t i = 0; i < count * tone.channels; ++i)
                block[static_cast<std::size_t>(i)] = noise(random);
            ok = sf_writef_float(file, block.data(), count) == count;
            continue;
        }
        for (sf_count_t i = 0; i < count; ++i) {
            // Time comes from the absolute frame index, so the sine's phase runs on across block
            // edges.
            const double t = static_cast<double>(start + i) / tone.sampleRate;
            const auto value = static_cast<float>(
                tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.frequencyHz * t));
            // Every channel gets the same value.
            for (int c = 0; c < tone.channels; ++c)
                block[static_cast<std::size_t>(i * tone.channels + c)] = value;
        }
        ok = sf_writef_float(file, block.data(), count) == count;
    }
    return sf_close(file) == 0 && ok;
}

std::filesystem::path makeScratchDir(const std::string& stem) {
    // create_directories answers false for a name that already exists, so the loop draws another
    // number until it makes a new directory.
    static std::mt19937 random(static_cast<unsigned>(getpid()));
    for (;;) {
        auto dir = std::filesystem::temp_directory_path() /
                   (stem + "-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        if (std::filesystem::create_directories(dir))
            return dir;
    }
}
