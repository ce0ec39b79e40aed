// The real server against what surrounds the process: a standard error that
// nobody reads or that is not there at all, and the signals that ask a process
// to end. None of them may cost the client its server, and an ending one must
// leave the output as quit would: a capture file finished with a correct
// header.
#include "testkit/sound_files.h"
#include "tests/support/e2e_files.h"
#include "tests/support/e2e_fixture.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/wire.h"

#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

namespace {

namespace code = wire::code;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* UNUSABLE_CUE_SHEET = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t pos) {
    return bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16 |
           static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
}

bool sameText(const std::vector<std::uint8_t>& bytes, std::size_t pos, const char* text) {
    return pos + 4 <= bytes.size() && std::memcmp(bytes.data() + pos, text, 4) == 0;
}

// What is wrong with a WAV file as the wave backend leaves it, or an empty
// string: the RIFF and data sizes must match the file, libsndfile must read
// every frame the data chunk holds, and something must sound in them.
std::string captureProblem(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    if (bytes.size() < 12 || !sameText(bytes, 0, "RIFF") || !sameText(bytes, 8, "WAVE"))
        return "not a RIFF WAVE file (" + std::to_string(bytes.size()) + " bytes)";
    if (le32(bytes, 4) != bytes.size() - 8)
        return "RIFF size " + std::to_string(le32(bytes, 4)) + " in a file of " +
               std::to_string(bytes.size()) + " bytes";
    std::uint32_t blockAlign = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size() && !sameText(bytes, pos, "data")) {
        if (sameText(bytes, pos, "fmt ") && pos + 22 <= bytes.size())
            blockAlign = bytes[pos + 20] | bytes[pos + 21] << 8;
        pos += 8 + le32(bytes, pos + 4) + (le32(bytes, pos + 4) & 1);
    }
    if (pos + 8 > bytes.size() || blockAlign == 0)
        return "no fmt or data chunk";
    const std::size_t dataBytes = bytes.size() - (pos + 8);
    if (le32(bytes, pos + 4) != dataBytes)
        return "data size " + std::to_string(le32(bytes, pos + 4)) + " where the file holds " +
               std::to_string(dataBytes);
    const std::string text(bytes.begin(), bytes.end());
    if (text.find("soundserver") != std::string::npos)
        return "the server's text is in the file";
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return std::string("libsndfile cannot open it: ") + sf_strerror(nullptr);
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    if (static_cast<std::size_t>(info.frames) != dataBytes / blockAlign || read != info.frames)
        return "libsndfile reads " + std::to_string(read) + " of " + std::to_string(info.frames) +
               " frames, the data chunk holds " + std::to_string(dataBytes / blockAlign);
    float loudest = 0.0f;
    for (const float sample : samples)
        loudest = std::max(loudest, std::abs(sample));
    if (loudest < 0.1f)
        return "silent capture (peak " + std::to_string(loudest) + ")";
    return {};
}

void touch(const fs::path& path) {
    std::ofstream(path).close();
}

class ProcessEnvironment : public RealServer {
  protected:
    // Loads a three-second tone into sample slot 1 and starts it.
    void playTone() {
        ToneSpec tone;
        tone.seconds = 3.0;
        ASSERT_TRUE(writeTone(dir / "tone.wav", tone));
        ASSERT_TRUE(
            send(CommandBytes(code::LOAD_SAMPLE).put16(2, 1).putText("tone.wav")).acknowledged);
        ASSERT_TRUE(send(playCommand(1, 0xFFFFFF, 100, 50, 0)).acknowledged);
    }
};

TEST_F(ProcessEnvironment, StandardErrorWithoutAReaderCostsNothing) {
    std::ofstream(dir / "cdaudio.cue") << UNUSABLE_CUE_SHEET;
    // No backend opens: the opening prints the silent-output line.
    start({"ALSOFT_DRIVERS=nonexistent"}, ErrorOutput::PipeWithoutReader);
    ASSERT_TRUE(open().acknowledged) << "the server died on its first message";
    EXPECT_TRUE(send(CommandBytes(code::OPEN_CD)).acknowledged) << "the CUE sheet's warning";
    EXPECT_EQ(quit(), 1);
}

TEST_F(ProcessEnvironment, ClosedStandardErrorKeepsMessagesOutOfTheCapture) {
    const fs::path capture = root / "capture.wav";
    std::ofstream(dir / "cdaudio.cue") << UNUSABLE_CUE_SHEET;
    start(waveCapture(capture), ErrorOutput::Closed);
    ASSERT_TRUE(open().acknowledged);
    playTone();
    ASSERT_TRUE(send(CommandBytes(code::OPEN_CD)).acknowledged) << "the CUE sheet's warning";
    // A reply file that cannot be written for over a second is said too.
    fs::create_directory(dir / "TILVO.VCW");
    auto query = std::async(std::launch::async,
                            [&] { return send(CommandBytes(code::GET_CD_TRACK_COUNT), 20000); });
    std::this_thread::sleep_for(1500ms);
    fs::remove(dir / "TILVO.VCW");
    EXPECT_TRUE(query.get().acknowledged);
    EXPECT_EQ(quit(), 1);
    EXPECT_EQ(captureProblem(capture), "");
}

TEST_F(ProcessEnvironment, EndingSignalsShutDownAsQuitDoesAndEndWithTheSignal) {
    struct Case {
        const char* name;
        int signal;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        const fs::path capture = root / (std::string(c.name) + ".wav");
        start(waveCapture(capture));
        ASSERT_TRUE(open().acknowledged);
        playTone();
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(signalServer(server, c.signal));
        const auto end = waitForEnd(server, 20000);
        ASSERT_TRUE(end.has_value()) << "still running";
        EXPECT_EQ(end->signal, c.signal) << "exit code " << end->exitCode;
        EXPECT_EQ(captureProblem(capture), "");
    }
}

// Wherever the server waits, a signal ends the wait; a command it could not
// finish stays unacknowledged.
TEST_F(ProcessEnvironment, EndingSignalEndsEveryWait) {
    struct Case {
        const char* where;
        void (*pendBlocked)(const fs::path& dir);
    };
    const Case cases[] = {
        {"command file missing",
         [](const fs::path& d) {
             fs::remove(d / "TILVO.QBW");
             touch(d / "TILVO.QBS");
         }},
        {"reply file a directory",
         [](const fs::path& d) {
             fs::remove(d / "TILVO.VCW");
             fs::create_directory(d / "TILVO.VCW");
             writeCommandFile(d, CommandBytes(code::GET_CD_TRACK_COUNT));
             touch(d / "TILVO.QBS");
         }},
        {"signal file undeletable",
         [](const fs::path& d) {
             writeCommandFile(d, CommandBytes(2));
             placeUndeletableSignal(d);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const fs::path capture = root / "capture.wav";
        start(waveCapture(capture));
        ASSERT_TRUE(open().acknowledged);
        playTone();
        c.pendBlocked(dir);
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(signalServer(server, SIGTERM));
        const auto end = waitForEnd(server, 20000);
        ASSERT_TRUE(end.has_value()) << "still waiting";
        EXPECT_EQ(end->signal, SIGTERM) << "exit code " << end->exitCode;
        EXPECT_TRUE(exists("TILVO.QBS")) << "acknowledged";
        EXPECT_EQ(captureProblem(capture), "");
        fs::remove_all(dir / "TILVO.QBS");
        fs::remove_all(dir / "TILVO.VCW");
    }
}

} // namespace
