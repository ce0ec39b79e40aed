// The same commands sent to two or more servers in interleaved rounds, for a
// comparison that is fair: every server gets every command in turn, which
// one goes first alternates, and each gets its next command only once its
// pause after the acknowledgement is over.
#pragma once

#include "client/command_builder.h"

#include <filesystem>
#include <string>
#include <vector>

struct ArmSpec {
    std::string name;
    std::filesystem::path binary;
    std::vector<std::string> environment;
};

struct ArmCase {
    std::string what;
    CommandBytes block;
};

struct ArmTimes {
    bool ran = false;
    // [case][arm]: every round trip, and each round's median.
    std::vector<std::vector<std::vector<double>>> all;
    std::vector<std::vector<std::vector<double>>> roundMedians;
};

// Samples the cases may play are loaded into sample slots 1 to this.
inline constexpr std::uint32_t ARM_SAMPLES = 20;

// Each arm's server runs in a scratch folder of its own, with a 0.25 s
// tone loaded into sample slots 1 to ARM_SAMPLES and as a stream into track
// slot 1. ran is false when a server did not take a command.
ArmTimes compareArms(const std::vector<ArmSpec>& arms, const std::vector<ArmCase>& cases,
                     int rounds, int iterationsPerRound);

// Prints the second arm against the first, case by case: their medians, the
// median of the rounds' differences with its spread, and whether it stays
// within goalMs; writes the table as CSV. True when every case meets it.
bool printArmComparison(const std::string& title, const std::string& csvName,
                        const std::vector<ArmSpec>& arms, const std::vector<ArmCase>& cases,
                        const ArmTimes& times, double goalMs);
