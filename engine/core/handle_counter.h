// A seam for tests: where the run-wide handle counter stands, so that a test
// can reach the point where it goes round without making 2^29 objects first.
#pragma once

#include <cstdint>

// The next handle of any kind is made from the counter value after this one.
void engineSetHandleCounter(std::uint32_t value);
