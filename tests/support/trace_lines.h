// The lines of a server's trace, read back by the tests that look at what the
// server took and when.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct TraceLine {
    double seconds = 0.0;
    std::string command; // code, name and fields
    std::string result;  // after "->", or empty
    std::string hex;
};

inline std::vector<TraceLine> readTrace(const std::filesystem::path& path) {
    std::ifstream input(path);
    std::stringstream whole;
    whole << input.rdbuf();
    std::vector<TraceLine> lines;
    std::istringstream text(whole.str());
    std::string line;
    while (std::getline(text, line)) {
        if (line.empty() || line.starts_with('#'))
            continue;
        TraceLine entry;
        const std::size_t space = line.find(' ');
        const std::size_t bar = line.rfind(" | ");
        if (space == std::string::npos || bar == std::string::npos || bar < space) {
            ADD_FAILURE() << "not a trace line: " << line;
            continue;
        }
        entry.seconds = std::stod(line.substr(0, space));
        std::string middle = line.substr(space + 1, bar - space - 1);
        const std::size_t arrow = middle.find(" -> ");
        if (arrow != std::string::npos) {
            entry.result = middle.substr(arrow + 4);
            middle.resize(arrow);
        }
        entry.command = middle;
        entry.hex = line.substr(bar + 3);
        lines.push_back(entry);
    }
    return lines;
}

// When the output began, on the trace's clock, from the opening's line
// ("engine started, output began at S"); a negative value when it does not
// say.
inline double traceOutputBegan(const std::vector<TraceLine>& lines) {
    const std::string mark = "output began at ";
    for (const TraceLine& line : lines) {
        const std::size_t at = line.result.find(mark);
        if (line.command.starts_with("0 opening") && at != std::string::npos)
            return std::stod(line.result.substr(at + mark.size()));
    }
    return -1.0;
}
