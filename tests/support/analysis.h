// Measurements of rendered sound: level, balance and pitch; and a wave
// backend's capture read back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

// Interleaved stereo frames as rendered by the engine.
struct StereoBuffer {
    std::vector<float> samples;
    int rate = 44100;

    std::size_t frames() const { return samples.size() / 2; }
    std::vector<float> channel(int index, std::size_t first = 0,
                               std::size_t count = ~std::size_t{0}) const;
};

// A whole stereo file (a wave backend's capture) as floats; empty when the
// file cannot be read or is not stereo.
StereoBuffer readStereoWav(const std::filesystem::path& path);

double rms(const std::vector<float>& signal);
double peak(const std::vector<float>& signal);
// Frequency estimated from rising zero crossings, in Hz.
double zeroCrossingFrequency(const std::vector<float>& signal, int rate);
double toDecibels(double ratio);

// The amplitude of the sine at hz in the signal: one bin of a Hann-windowed
// Fourier transform over the whole signal, exact for a whole number of
// cycles and a few cycles away from any other tone.
double toneAmplitude(const std::vector<float>& signal, int rate, double hz);

// The signal through two second-order band-passes around centreHz (Q 1.4):
// about 24 dB down an octave and a half away.
std::vector<float> bandPass(std::vector<float> signal, int rate, double centreHz);

// Reverberation time of a decaying stereo tail: the time its energy takes to
// fall 60 dB, from Schroeder's backward integral fitted between 5 and 35 dB
// below its start. Infinity when the tail does not fall 35 dB.
double decayTime60(const std::vector<float>& left, const std::vector<float>& right, int rate);

// Seconds from the loudest 10 ms of a stereo tail to the end of the last
// 10 ms still within `decibels` of it. Infinity when the tail ends too soon
// to tell.
double fallTime(const std::vector<float>& left, const std::vector<float>& right, int rate,
                double decibels);
