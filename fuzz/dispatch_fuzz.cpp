// Sequences of command blocks through the dispatcher, carried out on the real
// engine and rendered after every command. The input is cut into blocks of up
// to 1024 bytes: a short block keeps the previous command's tail, as a short
// command file does.
#include "fuzz/server_on_engine.h"

#include <algorithm>
#include <cstring>

namespace {

// Far beyond what any sum of the voices a block can start reaches: a value
// past it is a fault in the mix, not loud sound.
constexpr float MOST_OUTPUT = 1000.0f;

// The byte before each block chooses its length, so the fuzzer reaches both
// whole and short blocks.
std::size_t blockLength(std::uint8_t selector, std::size_t remaining) {
    const std::size_t wanted = selector < 128 ? COMMAND_BLOCK_SIZE : std::size_t{selector} * 4;
    return std::min(wanted, remaining);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::prepareDirectory("soundserver-fuzz-dispatch");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte's low bit opens the engine without 3D.
    const auto state = fuzzsupport::openServer((data[0] & 1) == 0);
    for (std::size_t pos = 1; pos < size;) {
        const std::size_t length = blockLength(data[pos - 1], size - pos);
        std::memcpy(state->command.bytes.data(), data + pos, length);
        pos += length;
        if (fuzzsupport::runCommand(*state, MOST_OUTPUT))
            break;
    }
    fuzzsupport::closeServer(*state);
    return 0;
}
