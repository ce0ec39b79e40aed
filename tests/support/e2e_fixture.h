// Running the real server binary in a scratch directory.
#pragma once

#include "client/exchange_client.h"
#include "client/server_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class RealServer : public ::testing::Test {
  protected:
    // Each test gets its own directory with a "work" folder below it, so the
    // configuration file in the parent belongs to the test alone.
    std::filesystem::path root;
    std::filesystem::path dir;
    ServerProcess server;
    // Where start() sends the server's standard error when asked for a file.
    std::filesystem::path errorPath;

    void SetUp() override;
    void TearDown() override;

    // Starts the server with the null backend unless extra says otherwise.
    void start(const std::vector<std::string>& extraEnvironment = {},
               ErrorOutput errorOutput = ErrorOutput::Inherited);
    // The lines the server has written to errorPath so far.
    std::vector<std::string> errorLines() const;
    // The environment that makes OpenAL Soft's wave backend write what the
    // server plays into the capture file; general is the [general] section.
    std::vector<std::string> waveCapture(const std::filesystem::path& capture,
                                         const std::string& general = "hrtf = false\n") const;
    ExchangeResult send(const CommandBytes& command, int timeoutMs = 5000);
    // The opening command with the given output frequency and flags.
    ExchangeResult open(std::uint32_t frequency = 44100, std::uint32_t flags = 0);
    // Sends quit and returns the exit code.
    int quit();
    bool exists(const std::string& name) const;
    // Sends the command of that code on one slot and returns its answer as
    // answer32 does.
    std::uint32_t ask(std::uint16_t code, std::uint32_t slot);
};

// The 32-bit (or 16-bit) answer of a query, which must be acknowledged and
// leave a reply; 0xDEADBEEF (0xBEEF) and a failed expectation otherwise.
std::uint32_t answer32(const ExchangeResult& result);
std::uint16_t answer16(const ExchangeResult& result);
