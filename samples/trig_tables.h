// Cosine and sine of every whole degree from 0 to 360 inclusive. Flat
// positional playback looks facings up here and computes no trigonometry of
// its own.
#pragma once

#include <array>

inline constexpr int TRIG_TABLE_SIZE = 361;

struct TrigTables {
    std::array<float, TRIG_TABLE_SIZE> cos;
    std::array<float, TRIG_TABLE_SIZE> sin;
};

// Built on first use, never changed after.
const TrigTables& trigTables();
