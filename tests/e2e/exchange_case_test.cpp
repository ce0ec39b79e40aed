// The exchange files in another letter case. DOSBox and Wine open TILVO.QBW
// as whatever case variant already exists on the host, and Wine creates a
// name a Windows program spells in lower case as it is spelled: a client may
// write tilvo.qbw, signal with tilvo.qbs and read tilvo.vcw. The server
// finds each in any case, whether it waits on inotify or polls.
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

struct CaseRow {
    const char* what;
    std::vector<std::string> leftovers; // present, empty, before the server starts
    std::string command;                // the name the client writes
    std::string signal;                 // the name the client creates
    std::vector<std::string> replies;   // every name that must hold the answer
    bool several;                       // one line names the variants
};

class ExchangeCase : public RealServer {
  protected:
    // One exchange as the client of the row makes it: true once the signal
    // file is gone.
    bool sendAs(const CaseRow& row, const CommandBytes& block) {
        std::ofstream(dir / row.command, std::ios::binary)
            .write(reinterpret_cast<const char*>(block.bytes.data()),
                   static_cast<std::streamsize>(block.bytes.size()));
        std::ofstream(dir / row.signal).close();
        return waitGone(dir / row.signal, 5000ms);
    }

    // The answer in every name that must hold it; nothing when one does not.
    std::optional<std::uint32_t> answerAs(const CaseRow& row) {
        std::optional<std::uint32_t> answer;
        for (const std::string& name : row.replies) {
            const std::vector<std::uint8_t> bytes = fileBytes(dir / name);
            if (bytes.size() != 128)
                return std::nullopt;
            const std::uint32_t value = bytes[64] | bytes[65] << 8 | bytes[66] << 16 |
                                        static_cast<std::uint32_t>(bytes[67]) << 24;
            if (answer && *answer != value)
                return std::nullopt;
            answer = value;
        }
        return answer;
    }
};

TEST_F(ExchangeCase, EveryLetterCaseIsServedWaitingOnInotifyOrPolling) {
    const CaseRow rows[] = {
        {"leftovers in lower case",
         {"tilvo.qbw", "tilvo.vcw"},
         "tilvo.qbw",
         "TILVO.QBS",
         {"tilvo.vcw"},
         false},
        {"a client that spells every name in lower case",
         {},
         "tilvo.qbw",
         "tilvo.qbs",
         {"TILVO.VCW"},
         false},
        {"mixed case", {"Tilvo.Qbw"}, "Tilvo.Qbw", "tilvo.QBS", {"TILVO.VCW"}, false},
        {"several of each",
         {"TILVO.QBW", "tilvo.qbw", "TILVO.VCW", "tilvo.vcw"},
         "tilvo.qbw",
         "TILVO.QBS",
         {"TILVO.VCW", "tilvo.vcw"},
         true},
    };
    ASSERT_TRUE(writeStereoWav(dir / "stream.wav"));
    for (const bool polled : {false, true}) {
        for (const CaseRow& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (polled ? ", polled" : ", inotify"));
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().filename().string().size() == 9)
                    fs::remove(entry.path());
            for (const std::string& name : row.leftovers) {
                // An older file, so that the one the client writes is the
                // newest of several.
                std::ofstream(dir / name).close();
                fs::last_write_time(dir / name, fs::file_time_type::clock::now() - 1h);
            }
            start(polled ? std::vector<std::string>{"SOUNDSERVER_SIGNAL_POLL=1"}
                         : std::vector<std::string>{},
                  ErrorOutput::File);
            EXPECT_TRUE(sendAs(row, CommandBytes(code::OPENING).put32(2, 44100))) << "the opening";
            EXPECT_TRUE(sendAs(row, CommandBytes(code::LOAD_TRACK)
                                        .put16(2, 1)
                                        .putText("stream.wav")
                                        .put16(wire::TRACK_KIND, 1)));
            EXPECT_TRUE(sendAs(row, CommandBytes(code::GET_TRACK_LENGTH).put16(2, 1)));
            EXPECT_EQ(answerAs(row), STEREO_WAV_BYTES);
            EXPECT_TRUE(sendAs(row, CommandBytes(code::QUIT)));
            EXPECT_EQ(waitForExit(server, 10000).value_or(-1), 1);
            const std::vector<std::string> lines = errorLines();
            if (row.several) {
                ASSERT_EQ(lines.size(), 2u) << "one for the command file, one for the reply";
                EXPECT_NE(lines[0].find("is here in several letter cases"), std::string::npos);
            } else {
                EXPECT_TRUE(lines.empty()) << lines.front();
            }
        }
    }
}

} // namespace
