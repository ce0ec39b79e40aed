// The input language of the 3D and environment fuzz target: the target reads
// it, and the seed generator writes seeds in it. An input is a run of
// commands; each starts with a byte that picks the command (modulo
// COMMAND_KINDS) and goes on with the bytes of its fields:
// - a float: a byte below RAW_VALUE picks EDGE_VALUES[byte % EDGE_COUNT];
//   from RAW_VALUE on, the float's four bytes follow;
// - a play's slot: 1 + byte % 2;
// - a play's frequency: a byte below NATIVE_FREQUENCY_FROM leaves it
//   (NO_VALUE24), below RAW_FREQUENCY_FROM asks for the sound's own rate,
//   from there on three raw bytes follow;
// - volume and loop: two raw bytes each; then the three vectors, nine floats;
// - the environment: a byte below KEEP_ENVIRONMENT_FROM is the selector
//   itself, below RAW_ENVIRONMENT_FROM it keeps the environment (NO_VALUE16),
//   from there on two raw bytes follow; then volume, decay and damping;
// - a batch: the listener's twelve floats, a count byte (modulo
//   MOST_BATCH_ENTRIES + 1), then the plays.
// Bytes past the end read as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace three_d_env_input {

enum Command : std::uint8_t {
    SET_FACTORS = 0,
    SET_ENVIRONMENT = 1,
    SET_LISTENER = 2,
    PLAY_3D = 3,
    PLAY_BATCH = 4,
};
inline constexpr std::uint8_t COMMAND_KINDS = 5;

inline constexpr std::uint8_t RAW_VALUE = 128;
inline constexpr std::uint8_t NATIVE_FREQUENCY_FROM = 64;
inline constexpr std::uint8_t RAW_FREQUENCY_FROM = 128;
inline constexpr std::uint8_t KEEP_ENVIRONMENT_FROM = 53;
inline constexpr std::uint8_t RAW_ENVIRONMENT_FROM = 192;
inline constexpr std::uint32_t MOST_BATCH_ENTRIES = 3;
inline constexpr int LISTENER_FLOATS = 12;
inline constexpr int PLAY_VECTOR_FLOATS = 9;

// Values that sit at the edges of what the engine and OpenAL Soft take.
inline constexpr float INF = std::numeric_limits<float>::infinity();
inline constexpr float EDGE_VALUES[] = {0.0f,
                                        -0.0f,
                                        1.0f,
                                        -1.0f,
                                        0.001f,
                                        1e-6f,
                                        343.3f,
                                        10.0f,
                                        20.0f,
                                        100.0f,
                                        1e30f,
                                        -1e30f,
                                        std::numeric_limits<float>::max(),
                                        -std::numeric_limits<float>::max(),
                                        std::numeric_limits<float>::denorm_min(),
                                        std::numeric_limits<float>::min(),
                                        INF,
                                        -INF,
                                        std::numeric_limits<float>::quiet_NaN(),
                                        16777215.0f /* an absent vector's x */};
inline constexpr std::size_t EDGE_COUNT = sizeof EDGE_VALUES / sizeof EDGE_VALUES[0];

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::uint32_t raw(std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < count; ++k)
            value |= std::uint32_t{byte()} << (8 * k);
        return value;
    }
    float value() {
        const std::uint8_t choice = byte();
        if (choice < RAW_VALUE)
            return EDGE_VALUES[choice % EDGE_COUNT];
        const std::uint32_t bits = raw(4);
        float out;
        std::memcpy(&out, &bits, sizeof out);
        return out;
    }
};

struct Writer {
    std::vector<std::uint8_t> bytes;

    Writer& byte(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    Writer& raw(std::uint32_t value, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        return *this;
    }
    // Any float by its bits, sentinels and NaNs included.
    Writer& rawValue(std::uint32_t bits) { return byte(RAW_VALUE).raw(bits, 4); }
    Writer& value(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return rawValue(bits);
    }
};

} // namespace three_d_env_input
