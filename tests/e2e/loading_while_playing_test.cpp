// A stream that plays keeps playing, without a gap, while the client loads
// long compressed files as samples, streams and memory copies.
#include "testkit/sound_files.h"
#include "tests/support/analysis.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Load flag that makes the one-second music stream loop, so it keeps sounding for as long as all
// the loads take.
constexpr std::uint32_t LOOP = 0x4;
// Load flag for the second load of each long file as a stream, beside the plain load with flags 0.
constexpr std::uint32_t MEMORY_COPY = 0x1000;
// Used both to write each long file and to compute the track length expected back from the server.
constexpr int LONG_SECONDS = 60;
// One period of OpenAL Soft's mixer may fall silent at most.
constexpr double LONGEST_GAP_MS = 5.0;

// One long test file: its name in the sound folder and the libsndfile format it is written in.
struct LongFile {
    const char* name;
    int format;
};

const LongFile LONG_FILES[] = {
    {"long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"long.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

// The longest stretch, between the first and the last sound, where both
// sides are silent.
double longestGapMs(const StereoBuffer& capture) {
    constexpr float SILENT = 1.0e-3f;
    const std::size_t frames = capture.frames();
    auto loud = [&](std::size_t f) {
        return std::fabs(capture.samples[2 * f]) > SILENT ||
               std::fabs(capture.samples[2 * f + 1]) > SILENT;
    };
    // Skips the leading silence, before the stream began; if every frame is silent, first ends at
    // frames and the result is 0 ms.
    std::size_t first = 0;
    while (first < frames && !loud(first))
        ++first;
    // Trims the trailing silence too, so the quiet after the stream stops before quit is not
    // counted as a gap.
    std::size_t last = frames;
    while (last > first && !loud(last - 1))
        --last;
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t f = first; f < last; ++f) {
        // A loud frame on either side ends the run, so only frames silent on both sides lengthen
        // it.
        run = loud(f) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    // Frames to milliseconds: at 44100 Hz a run of 220 frames gives about 4.99 ms, just within
    // LONGEST_GAP_MS.
    return 1000.0 * static_cast<double>(longest) / capture.rate;
}

class LoadingWhilePlaying : public RealServer {};

TEST_F(LoadingWhilePlaying, StreamPlaysOnWithoutAGapWhileLongFilesLoad) {
    for (const LongFile& file : LONG_FILES) {
        ToneSpec tone;
        tone.seconds = LONG_SECONDS;
        tone.channels = 2;
        tone.amplitude = 0.3;
        tone.noise = true;
        tone.format = file.format;
        ASSERT_TRUE(writeTone(dir / file.name, tone)) << file.name;
    }
    ToneSpec music;
    music.seconds = 1.0;
    music.channels = 2;
    music.frequencyHz = 330.0;
    ASSERT_TRUE(writeTone(dir / "music.wav", music));

    const fs::path capture = root / "capture.wav";
    start(waveCapture(capture));
    ASSERT_TRUE(open().acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::LOAD_TRACK)
                         .put16(2, 1)
                         .putText("music.wav")
                         .put32(wire::LOAD_FLAGS, LOOP)
                         .put16(wire::TRACK_KIND, wire::KIND_STREAM))
                    .acknowledged);
    ASSERT_TRUE(send(CommandBytes(code::PLAY_TRACK).put16(2, 1)).acknowledged);
    // Lets the stream start sounding before the first load, so any gap during the loads lies after
    // the first loud frame.
    std::this_thread::sleep_for(300ms);

    const int slow = 60000; // decoding a minute of sound under the sanitizers
    // Sample and track slots are counted apart; track slots start at 2 because track slot 1 holds
    // the looping music.
    std::uint16_t sampleSlot = 1;
    std::uint16_t trackSlot = 2;
    for (const LongFile& file : LONG_FILES) {
        SCOPED_TRACE(file.name);
        EXPECT_TRUE(
            send(CommandBytes(code::LOAD_SAMPLE).put16(2, sampleSlot++).putText(file.name), slow)
                .acknowledged);
        for (const std::uint32_t flags : {0u, MEMORY_COPY}) {
            const std::uint16_t slot = trackSlot++;
            EXPECT_TRUE(send(CommandBytes(code::LOAD_TRACK)
                                 .put16(2, slot)
                                 .putText(file.name)
                                 .put32(wire::LOAD_FLAGS, flags)
                                 .put16(wire::TRACK_KIND, wire::KIND_STREAM),
                             slow)
                            .acknowledged);
            // The expected length is 4 bytes a frame times 44100 times 60, that is 10,584,000
            // bytes, within 17,640 bytes, a tenth of a second.
            const ExchangeResult length = send(CommandBytes(code::GET_TRACK_LENGTH).put16(2, slot));
            ASSERT_TRUE(length.reply.has_value());
            // A minute of 16-bit stereo, give or take an encoder's padding.
            EXPECT_NEAR(replyAnswer32(*length.reply), 4.0 * 44100 * LONG_SECONDS, 4.0 * 4410)
                << "flags " << flags;
        }
    }
    // Keeps the stream playing after the last load, so the capture's last loud frame comes after
    // every load.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(quit(), 1);

    const StereoBuffer recorded = readStereoWav(capture);
    // At least the two pauses around the loads were recorded.
    ASSERT_GT(recorded.frames(), static_cast<std::size_t>(recorded.rate) / 2) << capture;
    EXPECT_LE(longestGapMs(recorded), LONGEST_GAP_MS);
}

} // namespace
