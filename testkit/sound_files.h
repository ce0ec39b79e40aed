// Sound files that tests, benchmarks, the demo and the fuzz targets generate
// (so that nothing is downloaded): tones, noise and given frames, all written
// through the one libsndfile writer here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct ToneSpec {
    double frequencyHz = 440.0;
    double seconds = 1.0;
    int sampleRate = 44100;
    int channels = 1;
    double amplitude = 0.5;
    // A libsndfile major format and subtype, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16.
    int format = 0;
    // White noise at the amplitude instead of the sine, different in every
    // channel: what keeps a compressed file's decoder as busy as music does.
    bool noise = false;
};

// Fills `count` interleaved frames, starting at frame `first`, of a file
// being written; called in order, a block at a time.
using FrameSource = std::function<void(std::int64_t first, std::int64_t count, float* interleaved)>;

// The one writer: `frames` frames from the source in a libsndfile major
// format and subtype, a block at a time, so that minutes of sound take
// little memory. False when libsndfile cannot write that format.
bool writeFrames(const std::filesystem::path& path, std::int64_t frames, int channels,
                 int sampleRate, int format, const FrameSource& source);

// Writes a sine tone into every channel. False when libsndfile cannot write
// that format.
bool writeTone(const std::filesystem::path& path, const ToneSpec& tone);

// Writes the given interleaved frames in a libsndfile major format and
// subtype. False when libsndfile cannot write that format.
bool writeSound(const std::filesystem::path& path, const std::vector<float>& interleaved,
                int channels, int sampleRate, int format);

// Writes the given interleaved frames as 16-bit PCM WAV.
bool writeWav16(const std::filesystem::path& path, const std::vector<float>& interleaved,
                int channels, int sampleRate);

// Writes the given interleaved 16-bit frames unchanged (no float round
// trip), e.g. the audio of a CD rip. False when libsndfile cannot write it.
bool writeSound16(const std::filesystem::path& path, const std::vector<std::int16_t>& interleaved,
                  int channels, int sampleRate, int format);

// Sines of one amplitude each at the given frequencies, summed into one
// channel and written in a libsndfile format; gives the values as the file
// holds them (read back), or nothing when it cannot be written.
std::vector<float> writeToneMix(const std::filesystem::path& path,
                                const std::vector<double>& frequenciesHz, double amplitude,
                                double seconds, int sampleRate, int format);
