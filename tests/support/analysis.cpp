/*
 * Measures rendered stereo sound and reads a stereo file back through libsndfile. The level
 * measures are RMS and peak, pitch comes from zero crossings, and there is the amplitude of one
 * sine. There is also a two-pass band-pass and two decay times of a stereo tail. The functions
 * keep no state and do not call one another. Each takes the samples of one channel, as
 * StereoBuffer::channel returns them, or a left and right pair.
 */
#include "tests/support/analysis.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

std::vector<float> StereoBuffer::channel(int index, std::size_t first, std::size_t count) const {
    std::vector<float> out;
    // The default count (all bits set) means to the end. Either way the end is clipped to
    // frames(), and a first at or past it gives an empty vector.
    const std::size_t end = std::min(frames(), count == ~std::size_t{0} ? frames() : first + count);
    for (std::size_t i = first; i < end; ++i)
        out.push_back(samples[2 * i + static_cast<std::size_t>(index)]);
    return out;
}

StereoBuffer readStereoWav(const std::filesystem::path& path) {
    StereoBuffer capture;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return capture;
    // A file that is not stereo is still closed and gives empty samples with the default rate.
    if (info.channels == 2) {
        capture.rate = info.samplerate;
        capture.samples.resize(static_cast<std::size_t>(info.frames) * 2);
        const sf_count_t got = sf_readf_float(file, capture.samples.data(), info.frames);
        // A short read shrinks the buffer to the frames actually read, and a negative count leaves
        // it empty.
        capture.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * 2);
    }
    sf_close(file);
    return capture;
}

double rms(const std::vector<float>& signal) {
    // An empty signal has level 0 rather than a division by zero.
    if (signal.empty())
        return 0.0;
    double sum = 0.0;
    for (float v : signal)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(signal.size()));
}

double peak(const std::vector<float>& signal) {
    double top = 0.0;
    for (float v : signal)
        top = std::max(top, std::fabs(static_cast<double>(v)));
    return top;
}

double zeroCrossingFrequency(const std::vector<float>& signal, int rate) {
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t i = 1; i < signal.size(); ++i) {
        // Only rising crossings count, one per cycle of a tone. The estimate is the whole cycles
        // between the first and last crossing over the samples between them. Example: crossings
        // 100 samples apart at 44100 Hz give 10 crossings spanning 900 samples, so 9 × 44100 / 900
        // = 441 Hz.
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // Fewer than two crossings span no whole cycle.
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

double toDecibels(double ratio) {
    // Ratios at or below 1e-12, zero included, give -240 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

double toneAmplitude(const std::vector<float>& signal, int rate, double hz) {
    std::complex<double> sum;
    double weights = 0.0;
    const double n = static_cast<double>(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double at = static_cast<double>(i);
        // The Hann weight is 0 at the first sample and 1 at the middle.
        const double weight = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * at / n);
        weights += weight;
        sum += weight * static_cast<double>(signal[i]) *
               std::polar(1.0, -2.0 * std::numbers::pi * hz * at / rate);
    }
    // Dividing by the summed weights undoes the window, and doubling counts the negative-frequency
    // half, so a sine of amplitude A comes out as A.
    return weights > 0.0 ? 2.0 * std::abs(sum) / weights : 0.0;
}

std::vector<float> bandPass(std::vector<float> signal, int rate, double centreHz) {
    const double w = 2.0 * std::numbers::pi * centreHz / rate;
    // These are the coefficients of a biquad band-pass with Q 1.4 in alpha and unit gain at the
    // centre. b1 is 0 and b2 is -b0, which is why the update below uses v - x2.
    const double alpha = std::sin(w) / (2.0 * 1.4);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0;
    const double a1 = -2.0 * std::cos(w) / a0;
    const double a2 = (1.0 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass) {
        // The state starts at zero on each pass, so the second pass filters the first pass's
        // output afresh.
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (float& v : signal) {
            const double y = b0 * (v - x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = static_cast<float>(y);
        }
    }
    return signal;
}

double decayTime60(const std::vector<float>& left, const std::vector<float>& right, int rate) {
    const std::size_t n = std::min(left.size(), right.size());
    std::vector<double> remaining(n);
    double sum = 0.0;
    // remaining[i] is the energy of both channels from sample i to the end, summed backwards, so
    // remaining[0] is the whole.
    for (std::size_t i = n; i-- > 0;) {
        sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        remaining[i] = sum;
    }
    // An empty or silent tail, or a total that is not a number, never decays.
    if (n == 0 || !(remaining[0] > 0.0))
        return std::numeric_limits<double>::infinity();
    // Least squares over the curve in dB, one point a millisecond.
    const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 1000));
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, count = 0.0;
    bool fell = false;
    for (std::size_t i = 0; i < n; i += step) {
        const double db = 10.0 * std::log10(remaining[i] / remaining[0]);
        // Fitting stops at the first point 35 dB down. Points less than 5 dB down are skipped as
        // the start of the decay.
        if (db <= -35.0) {
            fell = true;
            break;
        }
        if (db > -5.0)
            continue;
        const double t = static_cast<double>(i) / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        count += 1.0;
    }
    // The slope is in dB per second. With count 0 it is NaN, which the check below rejects.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    if (!fell || count < 3.0 || !(slope < 0.0))
        return std::numeric_limits<double>::infinity();
    // Extrapolates to 60 dB: a slope of -120 dB/s gives 0.5 s.
    return -60.0 / slope;
}

double fallTime(const std::vector<float>& left, const std::vector<float>& right, int rate,
                double decibels) {
    // Windows are rate/200 samples long, 220 at 44100 Hz; samples after the last whole window are
    // dropped.
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 200));
    const std::size_t n = std::min(left.size(), right.size()) / window;
    std::vector<double> level(n);
    for (std::size_t w = 0; w < n; ++w) {
        double sum = 0.0;
        for (std::size_t i = w * window; i < (w + 1) * window; ++i)
            sum +=
                static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        // The floor keeps a silent window finite for log10.
        level[w] = 10.0 * std::log10(std::max(sum, 1e-300));
    }
    if (n == 0)
        return std::numeric_limits<double>::infinity();
    const auto loudest =
        static_cast<std::size_t>(std::max_element(level.begin(), level.end()) - level.begin());
    std::size_t last = loudest;
    // last is the latest window within decibels of the loudest, even when quieter windows lie
    // before it.
    for (std::size_t w = loudest; w < n; ++w)
        if (level[w] > level[loudest] - decibels)
            last = w;
    // When that window is the final one, the tail may not have fallen yet.
    if (last + 1 >= n)
        return std::numeric_limits<double>::infinity();
    // Counts the windows from the loudest through last: loudest 2 and last 10 give 9 × 220 / 44100
    // ≈ 0.045 s.
    return static_cast<double>(last + 1 - loudest) * static_cast<double>(window) / rate;
}
