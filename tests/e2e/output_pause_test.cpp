// Through the real binary: a device left without sound for a while is
// paused (OpenAL Soft's mixer thread stops) and the next play resumes it; a
// recording through the wave backend is never paused, so it keeps real time,
// silences included.
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/wire.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int threadCount(pid_t pid) {
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// Waits until the process runs the number of threads wanted.
bool awaitThreads(pid_t pid, int wanted, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (threadCount(pid) != wanted) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Frames from the start of the capture to the first sample above the level,
// from the given frame on; -1 when there is none.
long firstLoud(const StereoBuffer& capture, std::size_t from, float level) {
    for (std::size_t i = from; i < capture.frames(); ++i)
        if (std::abs(capture.samples[2 * i]) > level)
            return static_cast<long>(i);
    return -1;
}

class OutputPauseThroughBinary : public RealServer {
  protected:
    CommandBytes play() {
        return CommandBytes(code::PLAY_SAMPLE)
            .put16(2, 1)
            .put32(4, 0xFFFFFF)
            .put16(8, 100)
            .put16(10, 0)
            .put16(12, 0);
    }
    void loadTone(double seconds) {
        ToneSpec tone;
        tone.seconds = seconds;
        ASSERT_TRUE(writeTone(dir / "tone.wav", tone));
        ASSERT_TRUE(
            send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("tone.wav")).acknowledged);
    }
};

TEST_F(OutputPauseThroughBinary, AnIdleDeviceIsPausedAndAPlayResumesIt) {
    start();
    ASSERT_TRUE(open().acknowledged);
    loadTone(0.2);
    ASSERT_TRUE(send(play()).acknowledged);
    // OpenAL Soft's null backend mixes on a thread of its own, which a pause
    // of the device ends and a resume starts again.
    const int playing = threadCount(server.pid);
    ASSERT_TRUE(awaitThreads(server.pid, playing - 1, 10000ms))
        << "the idle device was never paused";
    ASSERT_TRUE(send(play()).acknowledged);
    EXPECT_EQ(threadCount(server.pid), playing) << "the play did not resume the device";
    ASSERT_TRUE(awaitThreads(server.pid, playing - 1, 10000ms)) << "not paused again";
    EXPECT_EQ(quit(), 1);
}

TEST_F(OutputPauseThroughBinary, ARecordingKeepsItsSilences) {
    const fs::path capture = root / "capture.wav";
    start(waveCapture(capture));
    ASSERT_TRUE(open().acknowledged);
    loadTone(0.1);
    ASSERT_TRUE(send(play()).acknowledged);
    const auto firstPlayed = std::chrono::steady_clock::now();
    // Long enough that any other output would have been paused.
    std::this_thread::sleep_for(3500ms);
    ASSERT_TRUE(send(play()).acknowledged);
    const double apartSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - firstPlayed).count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(quit(), 1);
    const StereoBuffer recorded = readCapture(capture);
    ASSERT_GT(recorded.frames(), 0u);
    const long first = firstLoud(recorded, 0, 0.1f);
    ASSERT_GE(first, 0) << "the first play was not recorded";
    const long second = firstLoud(recorded, static_cast<std::size_t>(first + recorded.rate), 0.1f);
    ASSERT_GE(second, 0) << "the second play was not recorded";
    // The recording holds the silence between the plays as it passed.
    EXPECT_NEAR(static_cast<double>(second - first) / recorded.rate, apartSeconds, 0.25);
}

} // namespace
