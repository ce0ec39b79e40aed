/*
 * Runs the real server binary for each test. SetUp makes a scratch root with a work directory
 * below it, and start launches the server there with an environment choosing OpenAL Soft's backend
 * and configuration. send and its helpers pass command blocks through the exchange client.
 * TearDown kills the server and deletes the root. quit and the answer helpers turn exchanges into
 * exit codes and acknowledged answers.
 */
#include "tests/support/e2e_fixture.h"

#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <csignal>
#include <fstream>

void RealServer::SetUp() {
    // The server keeps an ending signal ignored when it starts ignored, as
    // under nohup or in a script's background job; whatever runs the tests,
    // the servers they start get the usual dispositions.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signalNumber, SIG_DFL);
    root = makeScratchDir("soundserver-e2e");
    dir = root / "work";
    errorPath = root / "stderr.txt";
    // The server works in dir, while root also holds stderr.txt and any capture.conf outside it.
    std::filesystem::create_directories(dir);
}

void RealServer::TearDown() {
    killServer(server);
    std::error_code ignored;
    // Removal errors are ignored, so a leftover file does not fail the test.
    std::filesystem::remove_all(root, ignored);
}

void RealServer::start(const std::vector<std::string>& extraEnvironment, ErrorOutput errorOutput) {
    std::vector<std::string> environment{"ALSOFT_DRIVERS=null",
                                         std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF};
    // Extra entries are appended after the two defaults.
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    auto started = startServer(SOUNDSERVER_BINARY, dir, environment, errorOutput, errorPath);
    // On failure the test stops here and server is left as it was.
    ASSERT_TRUE(started.has_value());
    server = *started;
}

ExchangeResult RealServer::send(const CommandBytes& command, int timeoutMs) {
    ExchangeOptions options;
    options.dir = dir;
    options.timeoutMs = timeoutMs;
    return exchange(command, options);
}

ExchangeResult RealServer::open(std::uint32_t frequency, std::uint32_t flags) {
    // Opening is command code 0, with the frequency at byte 2 and the flags at byte 6.
    return send(CommandBytes(0).put32(2, frequency).put32(6, flags));
}

int RealServer::quit() {
    // Quit is code 1. It gets 20 s to be acknowledged, then the process gets 10 s to exit, with -1
    // standing for no exit code.
    const ExchangeResult result = send(CommandBytes(1), 20000);
    EXPECT_TRUE(result.acknowledged);
    const auto code = waitForExit(server, 10000);
    return code.value_or(-1);
}

bool RealServer::exists(const std::string& name) const {
    return std::filesystem::exists(dir / name);
}

std::uint32_t RealServer::ask(std::uint16_t code, std::uint32_t slot) {
    // The slot goes in as 16 bits at byte 2.
    return answer32(send(CommandBytes(code).put16(2, slot)));
}

std::uint32_t answer32(const ExchangeResult& result) {
    EXPECT_TRUE(result.acknowledged);
    EXPECT_TRUE(result.reply.has_value());
    return result.reply ? replyAnswer32(*result.reply) : 0xDEADBEEF;
}

std::uint16_t answer16(const ExchangeResult& result) {
    EXPECT_TRUE(result.acknowledged);
    EXPECT_TRUE(result.reply.has_value());
    return result.reply ? replyAnswer16(*result.reply) : 0xBEEF;
}

std::vector<std::string> RealServer::errorLines() const {
    std::ifstream in(errorPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> RealServer::waveCapture(const std::filesystem::path& capture,
                                                 const std::string& general) const {
    const std::filesystem::path conf = root / "capture.conf";
    // general is written as given, so it must end in a newline before [wave] follows.
    std::ofstream(conf) << "[general]\n"
                        << general << "[wave]\nfile = " << capture.string() << "\n";
    return {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf.string()};
}
