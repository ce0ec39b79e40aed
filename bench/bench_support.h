// What every benchmark shares: summaries of timings, a table printed and
// written as CSV into bench/results/, process CPU time and memory from
// /proc, the server's environment for a run without speakers, and one
// server run in a scratch folder. bench_engine.h opens the engine in-process.
#pragma once

#include "client/command_builder.h"
#include "client/exchange_client.h"
#include "client/server_process.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct Summary {
    double median = 0.0;
    double p99 = 0.0;
    double mean = 0.0;
    double min = 0.0;
};

Summary summarize(std::vector<double> values);

// The value below which the given fraction of the values lie (0.9: p90).
double quantile(std::vector<double> values, double fraction);

struct Table {
    std::string title;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

void printTable(const Table& table);

// Writes the table as CSV into the results folder; returns the file's path,
// or an empty path when it cannot be written.
std::filesystem::path writeCsv(const Table& table, const std::string& fileName);

// bench/results/ in the source tree, or $BENCH_RESULTS when set.
std::filesystem::path resultsDir();

std::string fixed(double value, int decimals);

// The least and the greatest value as "low..high"; "-" when there are none.
std::string spread(const std::vector<double>& values, int decimals);
// The median and the spread as "median (low..high)"; "-" when there are none.
std::string medianAndSpread(const std::vector<double>& values, int decimals);

// User plus system CPU seconds of a process, from /proc/PID/stat.
double processCpuSeconds(pid_t pid);
// The same for one thread of a process, from /proc/PID/task/TID/stat.
double threadCpuSeconds(pid_t pid, pid_t tid);
// CPU seconds this process has used, all threads.
double selfCpuSeconds();
// VmRSS of a process in bytes, from /proc/PID/status; 0 when unknown.
long long residentBytes(pid_t pid);

double nowSeconds();

// ALSOFT_DRIVERS (null unless $BENCH_ALSOFT_DRIVERS names another backend)
// and the tests' OpenAL Soft configuration.
std::vector<std::string> serverEnvironment();
// Puts serverEnvironment() into this process's own environment, for an
// engine opened in-process.
void useServerEnvironmentHere();

// The value of "--name N" among the arguments, or the fallback.
double numberOption(int argc, char** argv, const std::string& name, double fallback);

// One run of the server binary in a fresh scratch folder whose work/ folder
// is the exchange directory: write the sound files into dir(), then start.
// Going out of scope ends the run as end() does.
class BenchServer {
  public:
    explicit BenchServer(const std::string& stem);
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    // The scratch folder, for files that stay out of the exchange directory.
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& dir() const { return dir_; }

    // Starts the server in dir() with the environment given; false when it
    // did not start.
    bool start(const std::vector<std::string>& environment);
    // The same with another server binary.
    bool start(const std::filesystem::path& binary, const std::vector<std::string>& environment);
    // The opening command at the output rate and with the device flags given.
    bool open(std::uint32_t rate, std::uint32_t deviceFlags);
    // Loads the file in the server's folder into sample slots 1 to count;
    // the number of loads acknowledged.
    int loadSampleSlots(const char* file, int count) const;
    ExchangeResult send(const CommandBytes& block) const { return exchange(block, options); }
    pid_t pid() const { return process_ ? process_->pid : -1; }
    // The server's exit code once it has ended by itself (after a client's
    // quit) within the time given; nothing while it still runs.
    std::optional<int> awaitEnd(int timeoutMs);

    // Sends quit, ends a server still running 30 s later, and removes the
    // scratch folder. Once is enough; later calls do nothing.
    void end();

    ExchangeOptions options;

  private:
    std::filesystem::path root_;
    std::filesystem::path dir_;
    std::optional<ServerProcess> process_;
    bool ended_ = false;
};
