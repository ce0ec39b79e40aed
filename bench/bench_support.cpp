/*
 * Holds the helpers the benchmarks share: order statistics over timings, aligned tables printed
 * and written as CSV, CPU and memory read from /proc or the process clock, option and environment
 * helpers, and BenchServer. BenchServer makes a scratch folder whose work/ subfolder becomes the
 * exchange directory in options. start launches the server there, and open and loadSampleSlots
 * send command blocks through send. end sends quit, waits, kills the server if needed and deletes
 * the scratch folder; the destructor calls it too, and ended_ makes it run once.
 */
#include "bench/bench_support.h"

#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

double quantile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    // The vector is taken by value, so sorting never reorders the caller's data.
    std::sort(values.begin(), values.end());
    // Nearest rank: with 10 values and fraction 0.9, ceil(9) - 1 = 8, the ninth smallest; the min
    // below keeps fractions above 1 on the last element.
    const auto index =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())) - 1.0);
    return values[std::min(index, values.size() - 1)];
}

Summary summarize(std::vector<double> values) {
    Summary summary;
    // Empty input leaves every field at 0.
    if (values.empty())
        return summary;
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        const auto index = static_cast<std::size_t>(
            std::ceil(fraction * static_cast<double>(values.size())) - 1.0);
        return values[std::min(index, values.size() - 1)];
    };
    // An even count averages the two middle values: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    summary.median = values.size() % 2 == 1
                         ? values[values.size() / 2]
                         : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2.0;
    // With 50 values, ceil(49.5) - 1 = 49, so below 100 values p99 is the maximum.
    summary.p99 = at(0.99);
    summary.min = values.front();
    double total = 0.0;
    for (double value : values)
        total += value;
    summary.mean = total / static_cast<double>(values.size());
    return summary;
}

void printTable(const Table& table) {
    std::vector<std::size_t> widths;
    for (const std::string& column : table.columns)
        widths.push_back(column.size());
    // Each column is as wide as its header or its longest cell; cells beyond the header count are
    // ignored.
    for (const auto& row : table.rows)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    std::printf("\n%s\n", table.title.c_str());
    const auto printRow = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string& cell = c < row.size() ? row[c] : std::string();
            // The first column is left-aligned; the rest are right-aligned after two spaces, and a
            // short row prints blanks.
            std::printf(c == 0 ? "%-*s" : "  %*s", static_cast<int>(widths[c]), cell.c_str());
        }
        std::printf("\n");
    };
    printRow(table.columns);
    std::size_t total = 0;
    for (std::size_t width : widths)
        total += width + 2;
    // Widths 5 and 3 give a total of 12, so the rule is 10 dashes: 5 + 2 + 3, without the two
    // spaces the first column lacks.
    std::printf("%s\n", std::string(total - 2, '-').c_str());
    for (const auto& row : table.rows)
        printRow(row);
    std::fflush(stdout);
}

std::filesystem::path resultsDir() {
    // A BENCH_RESULTS that is set but empty falls back to the built-in folder.
    if (const char* chosen = std::getenv("BENCH_RESULTS"); chosen != nullptr && *chosen != 0)
        return chosen;
    return BENCH_RESULTS_DIR;
}

std::filesystem::path writeCsv(const Table& table, const std::string& fileName) {
    std::error_code error;
    // A failure to create the folder is not reported here; it shows up as the stream failing to
    // open.
    std::filesystem::create_directories(resultsDir(), error);
    const std::filesystem::path path = resultsDir() / fileName;
    std::ofstream output(path);
    if (!output)
        return {};
    // Plain cells without quoting, as gnuplot reads them: a comma in a cell
    // becomes a semicolon.
    const auto writeRow = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::string cell = row[c];
            std::replace(cell.begin(), cell.end(), ',', ';');
            output << (c == 0 ? "" : ",") << cell;
        }
        output << '\n';
    };
    writeRow(table.columns);
    for (const auto& row : table.rows)
        writeRow(row);
    // Any failed write along the way also yields an empty path.
    return output ? path : std::filesystem::path();
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string spread(const std::vector<double>& values, int decimals) {
    if (values.empty())
        return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // For 3.25 and 1.5 with 2 decimals this gives "1.50..3.25".
    return fixed(*low, decimals) + ".." + fixed(*high, decimals);
}

std::string medianAndSpread(const std::vector<double>& values, int decimals) {
    if (values.empty())
        return "-";
    // For 3, 1, 2 with 1 decimal this gives "2.0 (1.0..3.0)".
    return fixed(summarize(values).median, decimals) + " (" + spread(values, decimals) + ")";
}

namespace {

double statCpuSeconds(const std::string& path) {
    std::ifstream input(path);
    std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields that follow it are fixed.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    // Skipping ") " makes the first word read the state field.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        if (index == 15)
            stime = std::stoull(field);
    }
    // Ticks are converted with the system's ticks per second, so resolution is one tick.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

double processCpuSeconds(pid_t pid) {
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

double threadCpuSeconds(pid_t pid, pid_t tid) {
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                          "/stat");
}

double selfCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // This clock covers every thread of this process at nanosecond resolution, finer than the
    // /proc ticks.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long long residentBytes(pid_t pid) {
    std::ifstream input("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(input, line))
        if (line.starts_with("VmRSS:"))
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

double nowSeconds() {
    // The steady clock's epoch is arbitrary, so only differences between calls mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> serverEnvironment() {
    const char* driver = std::getenv("BENCH_ALSOFT_DRIVERS");
    // Without BENCH_ALSOFT_DRIVERS the null backend is used, so no sound card is needed.
    return {std::string("ALSOFT_DRIVERS=") + (driver != nullptr ? driver : "null"),
            std::string("ALSOFT_CONF=") + BENCH_ALSOFT_CONF};
}

void useServerEnvironmentHere() {
    for (const std::string& entry : serverEnvironment()) {
        const std::size_t equals = entry.find('=');
        // Splitting at the first '=' keeps any later '=' in the value; an existing variable is
        // overwritten.
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

double numberOption(int argc, char** argv, const std::string& name, double fallback) {
    // The bound i + 1 < argc skips a trailing flag that has no value; atof turns a non-number into
    // 0.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == "--" + name)
            return std::atof(argv[i + 1]);
    return fallback;
}

namespace {

// A server that has not left this long after quit is stuck; it is ended so
// that the next run starts clean.
constexpr int QUIT_WAIT_MS = 30000;

} // namespace

BenchServer::BenchServer(const std::string& stem)
    : root_(makeScratchDir(stem)), dir_(root_ / "work") {
    std::filesystem::create_directories(dir_);
    // Every send() and exchange then goes to the work folder.
    options.dir = dir_;
}

BenchServer::~BenchServer() {
    end();
}

bool BenchServer::start(const std::vector<std::string>& environment) {
    return start(SOUNDSERVER_BINARY, environment);
}

bool BenchServer::start(const std::filesystem::path& binary,
                        const std::vector<std::string>& environment) {
    // An empty optional means the launch failed.
    process_ = startServer(binary, dir_, environment);
    return process_.has_value();
}

bool BenchServer::open(std::uint32_t rate, std::uint32_t deviceFlags) {
    // Command 0 carries the rate at offset 2 and the flags at offset 6.
    return send(CommandBytes(0).put32(2, rate).put32(6, deviceFlags)).acknowledged;
}

int BenchServer::loadSampleSlots(const char* file, int count) const {
    int loaded = 0;
    // Slots are numbered from 1; a count of 0 or less sends nothing and returns 0.
    for (int slot = 1; slot <= count; ++slot)
        if (send(CommandBytes(3).put16(2, static_cast<std::uint32_t>(slot)).putText(file))
                .acknowledged)
            ++loaded;
    return loaded;
}

std::optional<int> BenchServer::awaitEnd(int timeoutMs) {
    if (!process_)
        return std::nullopt;
    const std::optional<int> code = waitForExit(*process_, timeoutMs);
    // The handle is dropped only once the process has exited, so pid() becomes -1 and end() sends
    // no quit. After a timeout it stays for end() to stop.
    if (code)
        process_.reset();
    return code;
}

void BenchServer::end() {
    // After an explicit end(), the destructor's call returns here.
    if (ended_)
        return;
    ended_ = true;
    if (process_) {
        // Quit is sent whatever the reply; a server still running after the wait is killed.
        send(CommandBytes(1));
        if (!waitForExit(*process_, QUIT_WAIT_MS))
            killServer(*process_);
    }
    std::error_code ignored;
    // Removal errors are ignored; this also deletes the work folder and any files written there.
    std::filesystem::remove_all(root_, ignored);
}
