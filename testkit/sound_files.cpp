/*
 * Writes generated or given sound into files through libsndfile. writeFrames is the shared path:
 * openForWriting checks the format and opens the file, then a FrameSource callback fills one
 * reused interleaved float buffer block by block, and each block goes out through sf_writef_float.
 * The file is closed even after a failed write. writeSound, writeWav16 and writeTone feed
 * writeFrames from a vector, a sine or seeded noise. writeSound16 writes shorts in a single call
 * instead. writeToneMix writes a mono sum and then reads the file back, so the caller gets the
 * values as stored.
 */
#include "testkit/sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// Null when libsndfile cannot write that format or the file.
SNDFILE* openForWriting(const std::filesystem::path& path, int channels, int sampleRate,
                        int format) {
    // Only samplerate, channels and format matter for writing; every other field stays zero.
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    // sf_format_check returns 0 for a combination libsndfile rejects, such as a subtype the major
    // format does not take, so no file is created at path.
    if (sf_format_check(&info) == 0)
        return nullptr;
    return sf_open(path.c_str(), SFM_WRITE, &info);
}

} // namespace

bool writeFrames(const std::filesystem::path& path, std::int64_t frames, int channels,
                 int sampleRate, int format, const FrameSource& source) {
    SNDFILE* file = openForWriting(path, channels, sampleRate, format);
    if (file == nullptr)
        return false;
    // A block at a time: libsndfile's Vorbis encoder fails on minutes of
    // sound handed over in one call.
    constexpr sf_count_t blockFrames = 4096;
    // Sized for a full block, for example 8192 floats in stereo; the shorter last block only uses
    // the front of it.
    std::vector<float> block(static_cast<std::size_t>(blockFrames * channels));
    bool ok = true;
    // The loop stops at the first short write. For example, 10000 frames go out as blocks of 4096,
    // 4096 and 1808.
    for (sf_count_t start = 0; start < frames && ok; start += blockFrames) {
        const sf_count_t count = std::min(blockFrames, frames - start);
        source(start, count, block.data());
        // sf_writef_float returns the number of frames written; anything fewer than count counts
        // as a failure.
        ok = sf_writef_float(file, block.data(), count) == count;
    }
    // The file is closed whether or not a write failed, and both the writes and the close must
    // succeed for true.
    return sf_close(file) == 0 && ok;
}

bool writeSound(const std::filesystem::path& path, const std::vector<float>& interleaved,
                int channels, int sampleRate, int format) {
    // Integer division drops a trailing partial frame; for example, 5 floats in stereo give 2
    // frames.
    const auto frames =
        static_cast<std::int64_t>(interleaved.size() / static_cast<std::size_t>(channels));
    return writeFrames(path, frames, channels, sampleRate, format,
                       [&](std::int64_t first, std::int64_t count, float* out) {
                           // first is a frame index, so the offset into the interleaved vector is
                           // first * channels floats.
                           std::copy_n(interleaved.data() + first * channels, count * channels,
                                       out);
                       });
}

bool writeSound16(const std::filesystem::path& path, const std::vector<std::int16_t>& interleaved,
                  int channels, int sampleRate, int format) {
    SNDFILE* file = openForWriting(path, channels, sampleRate, format);
    if (file == nullptr)
        return false;
    const auto frames =
        static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    // The samples are already 16-bit and in memory, so one call writes them all without the block
    // loop.
    const bool ok = sf_writef_short(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

bool writeWav16(const std::filesystem::path& path, const std::vector<float>& interleaved,
                int channels, int sampleRate) {
    return writeSound(path, interleaved, channels, sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

bool writeTone(const std::filesystem::path& path, const ToneSpec& tone) {
    // A format of 0 in ToneSpec selects 16-bit PCM WAV.
    const int format = tone.format != 0 ? tone.format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Rounded, so 0.3 s at 44100 Hz gives 13230 frames.
    const auto frames = static_cast<std::int64_t>(std::lround(tone.seconds * tone.sampleRate));
    // A fixed seed makes the noise the same on every run. The lambda captures the generator by
    // reference, so its sequence carries on across blocks.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(static_cast<float>(-tone.amplitude),
                                                static_cast<float>(tone.amplitude));
    return writeFrames(path, frames, tone.channels, tone.sampleRate, format,
                       [&](std::int64_t first, std::int64_t count, float* out) {
                           if (tone.noise) {
                               // Noise draws a fresh value for every sample, so the channels
                               // differ, while the sine below writes one value into every channel
                               // of a frame.
                               for (std::int64_t i = 0; i < count * tone.channels; ++i)
                                   out[i] = noise(random);
                               return;
                           }
                           for (std::int64_t i = 0; i < count; ++i) {
                               // Time comes from the absolute frame index first + i, so the sine's
                               // phase carries on unbroken across block boundaries.
                               const double t = static_cast<double>(first + i) / tone.sampleRate;
                               const auto value = static_cast<float>(
                                   tone.amplitude *
                                   std::sin(2.0 * std::numbers::pi * tone.frequencyHz * t));
                               for (int c = 0; c < tone.channels; ++c)
                                   out[i * tone.channels + c] = value;
                           }
                       });
}

std::vector<float> writeToneMix(const std::filesystem::path& path,
                                const std::vector<double>& frequenciesHz, double amplitude,
                                double seconds, int sampleRate, int format) {
    // Truncated rather than rounded, unlike writeTone; for example, 0.5 s at 44100 Hz gives 22050
    // frames.
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<float> mix(frames);
    // Each frequency adds up to amplitude, so three frequencies at 0.5 can sum to 1.5 before the
    // format stores them.
    for (std::size_t i = 0; i < frames; ++i)
        for (const double hz : frequenciesHz)
            mix[i] += static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz *
                                                              static_cast<double>(i) / sampleRate));
    // Always mono: one channel.
    if (!writeSound(path, mix, 1, sampleRate, format))
        return {};
    SF_INFO info{};
    // The file is read back so that the caller sees the values after the format's quantisation or
    // encoding, not the computed sum.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // A file that fails to open or is not mono gives an empty result.
    if (file == nullptr || info.channels != 1) {
        sf_close(file);
        return {};
    }
    std::vector<float> held(static_cast<std::size_t>(info.frames));
    const sf_count_t got = sf_readf_float(file, held.data(), info.frames);
    sf_close(file);
    // Fewer frames than info.frames may arrive, and a negative count becomes 0, so the vector
    // holds only what was actually read.
    held.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
    return held;
}
