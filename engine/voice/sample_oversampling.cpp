#include "engine/voice/sample_oversampling.h"
#include "engine/voice/sample_pcm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace engine {

namespace {

// Taps on each side of the centre, at the doubled rate. The filter passes
// up to 90 % of the sound's Nyquist frequency and stops from 100 %: at the
// doubled rate a transition of 0.025 of the rate, which a Kaiser window of
// beta 7 (about 70 dB down) reaches in some 190 taps.
constexpr int HALF_TAPS = 96;
constexpr double CUTOFF = 0.2375; // cycles per sample at the doubled rate
constexpr double KAISER_BETA = 7.0;

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The windowed sinc, scaled by two: every other input of the doubled rate
// is a zero put in between the sound's frames.
std::array<float, 2 * HALF_TAPS + 1> makeKernel() {
    std::array<float, 2 * HALF_TAPS + 1> kernel{};
    for (int m = -HALF_TAPS; m <= HALF_TAPS; ++m) {
        const double x = 2.0 * CUTOFF * m;
        const double sinc = m == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double ratio = static_cast<double>(m) / HALF_TAPS;
        const double window =
            besselI0(KAISER_BETA * std::sqrt(1.0 - ratio * ratio)) / besselI0(KAISER_BETA);
        kernel[static_cast<std::size_t>(m + HALF_TAPS)] =
            static_cast<float>(2.0 * 2.0 * CUTOFF * sinc * window);
    }
    return kernel;
}

const std::array<float, 2 * HALF_TAPS + 1>& kernel() {
    static const auto made = makeKernel();
    return made;
}

// Output frame j of the doubled sound. Beyond its ends the sound is taken to
// hold its first and last values, so that neither a one-shot sound nor a
// loop gets a step it does not have.
float doubledAt(const std::vector<float>& in, long j) {
    const auto& h = kernel();
    const long frames = static_cast<long>(in.size());
    // Input frame k sits at doubled position 2k; tap m reaches position j - m.
    double sum = 0.0;
    for (long k = (j - HALF_TAPS) / 2 - 1; k <= (j + HALF_TAPS) / 2 + 1; ++k) {
        const long m = j - 2 * k;
        if (m < -HALF_TAPS || m > HALF_TAPS)
            continue;
        const long at = std::clamp(k, 0L, frames - 1);
        sum += static_cast<double>(h[static_cast<std::size_t>(m + HALF_TAPS)]) *
               in[static_cast<std::size_t>(at)];
    }
    return static_cast<float>(sum);
}

} // namespace

bool sampleWantsOversampling(int sampleRate, int outputRate) {
    return sampleRate > 0 && 2 * static_cast<long>(sampleRate) <= outputRate;
}

bool sampleOversample(DecodedSample& sound) {
    const std::size_t frames = sound.frames;
    const std::size_t bytesPerSample = sound.eightBit ? 1 : 2;
    if (frames == 0 || 2 * frames * bytesPerSample > MAX_SAMPLE_BYTES)
        return false;
    DecodedSample doubled;
    try {
        doubled.planes.resize(sound.planes.size());
        for (auto& plane : doubled.planes)
            plane.resize(2 * frames * bytesPerSample);
        std::vector<float> in(frames);
        doubled.eightBit = sound.eightBit;
        for (std::size_t p = 0; p < sound.planes.size(); ++p) {
            for (std::size_t i = 0; i < frames; ++i)
                in[i] = loadSample(sound, p, i);
            for (std::size_t j = 0; j < 2 * frames; ++j)
                storeSample(doubled, static_cast<int>(p), j, doubledAt(in, static_cast<long>(j)));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t p = 0; p < sound.planes.size(); ++p)
        sound.planes[p].swap(doubled.planes[p]);
    sound.rate *= 2;
    sound.frames *= 2;
    return true;
}

} // namespace engine
