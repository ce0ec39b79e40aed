/*
 * Sends identical command blocks to several server binaries in interleaved rounds and reports the
 * second server against the first. compareArms sets up one BenchServer per ArmSpec, each in its
 * own folder, with tone.wav loaded into sample slots 1 to ARM_SAMPLES and, by code 7, into track
 * slot 1. It then sends every case to every arm in a rotating order, holding each arm back until
 * its own readyAt. Round trips are stored by [case][arm], both raw and as per-round medians.
 * printArmComparison reads arms 0 and 1 of these and judges the median of the paired round
 * differences against a goal.
 */
#include "bench/server_arms.h"

#include "bench/bench_support.h"
#include "client/exchange_client.h"
#include "testkit/sound_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Set on each server after it starts and before its opening exchange.
constexpr int POLL_MICROSECONDS = 10;
// The server pauses 2 ms after every acknowledgement. A command sent within
// that pause waits out the rest of it, a wait that depends on what the
// other arm did meanwhile and would swamp what is compared: each arm gets
// its next command only once its pause is over.
constexpr auto AFTER_ACKNOWLEDGEMENT = std::chrono::microseconds(2500);

// readyAt starts at the clock's epoch, so sleep_until returns at once for each arm's first
// command.
struct Arm {
    // This points into the caller's specs, which outlive the arms inside compareArms.
    const ArmSpec* setup = nullptr;
    std::optional<BenchServer> server;
    std::chrono::steady_clock::time_point readyAt;
};

// Returns false at the first step that fails. The server is emplaced before anything can fail, so
// compareArms still ends it.
bool setUp(Arm& arm) {
    BenchServer& server = arm.server.emplace("bench-arm");
    ToneSpec tone;
    // Only the length is set; the tone's other fields keep ToneSpec's defaults.
    tone.seconds = 0.25;
    if (!writeTone(server.dir() / "tone.wav", tone))
        return false;
    if (!server.start(arm.setup->binary, arm.setup->environment))
        return false;
    server.options.pollMicroseconds = POLL_MICROSECONDS;
    bool ready = server.open(44100, 0);
    for (std::uint32_t slot = 1; ready && slot <= ARM_SAMPLES; ++slot)
        ready = server.send(CommandBytes(3).put16(2, slot).putText("tone.wav")).acknowledged;
    ready = ready &&
            server.send(CommandBytes(7).put16(2, 1).putText("tone.wav").put16(72, 1)).acknowledged;
    return ready;
}

} // namespace

ArmTimes compareArms(const std::vector<ArmSpec>& specs, const std::vector<ArmCase>& cases,
                     int rounds, int iterationsPerRound) {
    std::vector<Arm> arms(specs.size());
    bool ready = true;
    for (std::size_t a = 0; a < arms.size(); ++a) {
        arms[a].setup = &specs[a];
        // Once one arm fails, the && skips setUp for the rest. Their server stays empty, which the
        // closing loop checks before ending them.
        ready = ready && setUp(arms[a]);
    }
    ArmTimes times;
    // all and roundMedians start with the same shape: one empty list for each case and arm.
    times.all.assign(cases.size(), std::vector<std::vector<double>>(arms.size()));
    times.roundMedians = times.all;
    for (int round = 0; ready && round < rounds; ++round) {
        std::vector<std::vector<std::vector<double>>> thisRound(
            cases.size(), std::vector<std::vector<double>>(arms.size()));
        for (int i = 0; ready && i < iterationsPerRound; ++i)
            for (std::size_t c = 0; c < cases.size(); ++c)
                for (std::size_t k = 0; k < arms.size(); ++k) {
                    // Which server goes first alternates from one command to
                    // the next, so that each goes first equally often.
                    const std::size_t a = (k + c + static_cast<std::size_t>(i)) % arms.size();
                    Arm& arm = arms[a];
                    std::this_thread::sleep_until(arm.readyAt);
                    const ExchangeResult result = arm.server->send(cases[c].block);
                    // The pause is counted from when the reply arrives, not from when the command
                    // was sent.
                    arm.readyAt = std::chrono::steady_clock::now() + AFTER_ACKNOWLEDGEMENT;
                    if (!result.acknowledged) {
                        std::fprintf(stderr, "bench: %s did not take a command\n",
                                     arm.setup->name.c_str());
                        ready = false;
                        break;
                    }
                    thisRound[c][a].push_back(result.roundTripMs);
                    times.all[c][a].push_back(result.roundTripMs);
                }
        // Each finished round adds one median per case and arm, so the medians of the two arms
        // line up round by round.
        for (std::size_t c = 0; c < cases.size(); ++c)
            for (std::size_t a = 0; a < arms.size(); ++a)
                times.roundMedians[c][a].push_back(summarize(thisRound[c][a]).median);
    }
    for (Arm& arm : arms)
        if (arm.server)
            arm.server->end();
    times.ran = ready;
    return times;
}

// Reads only arms 0 and 1, so it needs at least two arms.
bool printArmComparison(const std::string& title, const std::string& csvName,
                        const std::vector<ArmSpec>& arms, const std::vector<ArmCase>& cases,
                        const ArmTimes& times, double goalMs) {
    Table table{title,
                {"command", arms[0].name + " ms", arms[1].name + " ms", "difference",
                 "round spread", "goal"},
                {}};
    bool allMet = true;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const double first = summarize(times.all[c][0]).median;
        const double second = summarize(times.all[c][1]).median;
        std::vector<double> differences;
        // Each round's difference is second minus first, so a positive value means the second arm
        // was slower. For example, round medians of 1.20 and 1.25 ms give 0.05 ms, which is within
        // a 0.1 ms goal.
        for (std::size_t r = 0; r < times.roundMedians[c][0].size(); ++r)
            differences.push_back(times.roundMedians[c][1][r] - times.roundMedians[c][0][r]);
        const double difference = summarize(differences).median;
        const bool met = difference <= goalMs;
        allMet = allMet && met;
        table.rows.push_back({cases[c].what, fixed(first, 3), fixed(second, 3),
                              fixed(difference, 3), spread(differences, 3),
                              met ? "met" : "MISSED"});
    }
    printTable(table);
    std::printf("goal: %s adds at most %.1f ms to a command's round trip (median of the rounds' "
                "differences): %s\n",
                arms[1].name.c_str(), goalMs, allMet ? "met" : "MISSED");
    // An empty path is taken to mean no CSV was written, and nothing is printed.
    const fs::path csv = writeCsv(table, csvName);
    if (!csv.empty())
        std::printf("written: %s\n", csv.c_str());
    return allMet;
}
