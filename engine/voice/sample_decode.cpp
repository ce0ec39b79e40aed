/*
 * Decodes a whole sound file or memory block into one DecodedSample, through a SoundFile that
 * decodeSound closes on every path. decode sets the format and refuses a header whose length would
 * pass the byte budget. It then takes one of two loops. The first copies 16-bit reads straight
 * into per-channel planes when nothing needs converting or mixing. The second reads floats, mixes
 * them to mono or splits them into two planes, and converts them through storeSample. Both loops
 * call fits before growing the planes, and a failure empties the planes.
 */
#include "engine/voice/sample_decode.h"
#include "engine/core/load_failure.h"
#include "engine/voice/sample_pcm.h"
#include "engine/voice/sound_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace engine {

namespace {

// Frames asked of libsndfile per read; each chunk buffer holds this many frames times the input
// channels.
constexpr sf_count_t READ_CHUNK_FRAMES = 16384;
// Only the signed 8-bit, unsigned 8-bit and 16-bit integer subformats qualify; 24-bit, 32-bit and
// float files take the float path.
bool holdsSixteenBitsOrFewer(const SF_INFO& info) {
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
        return true;
    default:
        return false;
    }
}

// False, noting it, when `frames` frames of the sound would pass maxBytes.
bool fits(DecodedSample& sound, std::uint64_t frames, std::uint64_t maxBytes) {
    // Bytes over all planes: 44,100 stereo 16-bit frames come to 176,400.
    const std::uint64_t bytes =
        frames * (sound.eightBit ? 1 : 2) * static_cast<std::uint64_t>(sound.channels);
    if (bytes <= maxBytes)
        return true;
    sound.overLimit = true;
    // Keeps the largest figure asked for on this sound.
    sound.bytesNeeded = std::max(bytes, sound.bytesNeeded);
    return false;
}

// Grows a plane to `size` bytes, never holding room for more than `most`:
// a growth by doubling could otherwise take twice what the budget allows.
void growPlane(std::vector<std::uint8_t>& plane, std::size_t size, std::size_t most) {
    if (size > plane.capacity())
        plane.reserve(std::max(size, std::min(2 * plane.capacity(), most)));
    plane.resize(size);
}

// Integer files of 16 bits or fewer, kept in their channels: libsndfile's own
// 16-bit reading is exact for them and far cheaper than a float round trip.
bool decodeIntegerPcm(SNDFILE* file, DecodedSample& sound, std::uint64_t maxBytes) {
    const auto channels = static_cast<std::size_t>(sound.channels);
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(READ_CHUNK_FRAMES) * channels);
    std::size_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(file, chunk.data(), READ_CHUNK_FRAMES);
        if (got <= 0)
            break;
        const auto count = static_cast<std::size_t>(got);
        // Checked before the planes grow, so a chunk that would pass the budget is never stored.
        if (!fits(sound, frames + count, maxBytes))
            return false;
        for (std::size_t c = 0; c < channels; ++c) {
            auto& bytes = sound.planes[c];
            // Each plane's cap is the budget divided among the channels; samples are written low
            // byte first, the order loadSample reads.
            growPlane(bytes, (frames + count) * 2, static_cast<std::size_t>(maxBytes / channels));
            std::uint8_t* out = &bytes[2 * frames];
            for (std::size_t i = 0; i < count; ++i) {
                const auto bits = static_cast<std::uint16_t>(chunk[i * channels + c]);
                out[2 * i] = static_cast<std::uint8_t>(bits & 0xFF);
                out[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
            }
        }
        frames += count;
    }
    // A read error and a file that gave no frames at all both count as failure.
    if (sf_error(file) != SF_ERR_NO_ERROR || frames == 0)
        return false;
    // fits keeps frames times channels within maxBytes, so with the default budget the count stays
    // below 2^31.
    sound.frames = static_cast<std::uint32_t>(frames);
    return true;
}

bool decode(SNDFILE* file, const SF_INFO& info, bool eightBit, bool mono, DecodedSample& sound,
            std::uint64_t maxBytes) {
    sound.rate = info.samplerate;
    // More than two input channels always go to one plane: six channels give one plane that
    // averages all six.
    sound.channels = mono || info.channels > 2 ? 1 : info.channels;
    sound.eightBit = eightBit;
    sound.overLimit = false;
    sound.bytesNeeded = 0;
    // Resized and cleared, but not shrunk, so a DecodedSample reused across loads keeps the
    // capacity it already has.
    sound.planes.resize(static_cast<std::size_t>(sound.channels));
    for (auto& plane : sound.planes)
        plane.clear();
    const std::size_t bytesPerSample = eightBit ? 1 : 2;
    const auto outputChannels = static_cast<std::size_t>(sound.channels);

    // A header that promises more than may be held is refused before any of
    // it is decoded: a short file of hours of silence would otherwise take
    // gigabytes and seconds. libsndfile gives a length it cannot know as the
    // largest count there is.
    const bool lengthKnown = info.frames > 0 && info.frames != SF_COUNT_MAX;
    // Refused before any reading, with the header's promised size left in bytesNeeded for the
    // caller.
    if (lengthKnown && !fits(sound, static_cast<std::uint64_t>(info.frames), maxBytes))
        return false;
    const auto inputChannels = static_cast<std::size_t>(info.channels);
    if (lengthKnown)
        for (auto& plane : sound.planes)
            plane.reserve(static_cast<std::size_t>(info.frames) * bytesPerSample);
    // This path needs 16-bit output, an integer source of 16 bits or fewer, and the same channel
    // count in and out, since it neither converts nor mixes.
    if (!eightBit && holdsSixteenBitsOrFewer(info) && sound.channels == info.channels)
        return decodeIntegerPcm(file, sound, maxBytes);
    std::vector<float> chunk(static_cast<std::size_t>(READ_CHUNK_FRAMES) * inputChannels);
    std::size_t frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), READ_CHUNK_FRAMES);
        if (got <= 0)
            break;
        const auto count = static_cast<std::size_t>(got);
        if (!fits(sound, frames + count, maxBytes))
            return false;
        for (auto& plane : sound.planes)
            growPlane(plane, (frames + count) * bytesPerSample,
                      static_cast<std::size_t>(maxBytes / outputChannels));
        for (std::size_t i = 0; i < count; ++i) {
            const float* frame = &chunk[i * inputChannels];
            if (sound.channels == 1) {
                float sum = 0.0f;
                for (std::size_t c = 0; c < inputChannels; ++c)
                    sum += frame[c];
                // Mono is the plain average of the input channels: 0.5 and -0.5 give 0.
                storeSample(sound, 0, frames + i, sum / static_cast<float>(inputChannels));
            } else {
                // Two output channels only arise from exactly two input channels, so frame[1] is
                // the second channel.
                storeSample(sound, 0, frames + i, frame[0]);
                storeSample(sound, 1, frames + i, frame[1]);
            }
        }
        frames += count;
    }
    if (sf_error(file) != SF_ERR_NO_ERROR || frames == 0)
        return false;
    sound.frames = static_cast<std::uint32_t>(frames);
    return true;
}

// Decodes the opened sound and closes it.
bool decodeSound(SoundFile* opened, bool eightBit, bool mono, DecodedSample& sound,
                 std::uint64_t maxBytes) {
    // The unique_ptr closes the file on every return and when an exception is thrown.
    const std::unique_ptr<SoundFile, decltype(&soundFileClose)> file(opened, soundFileClose);
    if (file == nullptr)
        return false;
    try {
        if (decode(file->file, file->info, eightBit, mono, sound, maxBytes))
            return true;
        // A failure over budget leaves the wording to the caller, which has bytesNeeded.
        if (!sound.overLimit)
            loadFailureSet("holds no sound the engine can decode");
    } catch (const std::bad_alloc&) {
        loadFailureSet("cannot be decoded: there is not enough memory for it");
    } catch (const std::length_error&) {
        // length_error comes from asking a vector for more than it can hold, and is reported as a
        // lack of memory.
        loadFailureSet("cannot be decoded: there is not enough memory for it");
    }
    sound.planes.clear();
    // A failed decode hands its memory back rather than keeping it for the next load.
    sound.planes.shrink_to_fit();
    return false;
}

} // namespace

// Both entry points differ only in how the SoundFile is opened.
bool decodeSampleFile(const std::string& path, bool eightBit, bool mono, DecodedSample& sound,
                      std::uint64_t maxBytes) {
    return decodeSound(soundFileOpen(path), eightBit, mono, sound, maxBytes);
}

bool decodeSampleMemory(const void* data, std::uint32_t length, bool eightBit, bool mono,
                        DecodedSample& sound, std::uint64_t maxBytes) {
    return decodeSound(soundFileOpenMemory(data, length), eightBit, mono, sound, maxBytes);
}

} // namespace engine
