// Sequences of the 3D and environment commands (play 3D batch, set 3D
// listener, play sample in 3D, set 3D factors, set EAX environment) with raw
// float fields, carried out on the real engine while a 3D voice and a plain
// voice play, rendered after every command.
#include "client/command_builder.h"
#include "fuzz/fuzz_sound_files.h"
#include "fuzz/server_on_engine.h"
#include "fuzz/three_d_env_input.h"
#include "protocol/commands.h"
#include "protocol/flags.h"
#include "protocol/payload.h"
#include "protocol/sentinels.h"

#include <cstring>

namespace {

using namespace three_d_env_input;

constexpr std::uint32_t LOAD_3D_LOOP = LOAD_SAMPLE_3D | LOAD_SAMPLE_LOOP;
constexpr int MOST_COMMANDS = 64;
// Two samples of ten channels each, a tone of amplitude 0.5 at full gain,
// and a reverb: a value past this is a tail ringing out of control.
constexpr float MOST_OUTPUT = 32.0f;

void putValues(CommandBytes& block, std::size_t pos, int count, Reader& in) {
    for (int k = 0; k < count; ++k)
        block.putFloat(pos + 4 * static_cast<std::size_t>(k), in.value());
}

// A play entry's fields from its slot number on, at their offsets from the
// entry's start (a code-25 block has the same layout).
void putPlay(CommandBytes& block, std::size_t base, Reader& in) {
    namespace at = payload::play_3d;
    block.put16(base + payload::SLOT, 1 + in.byte() % 2);
    const std::uint8_t frequency = in.byte();
    block.put32(base + at::FREQUENCY, frequency < NATIVE_FREQUENCY_FROM ? NO_VALUE24
                                      : frequency < RAW_FREQUENCY_FROM  ? NATIVE_FREQ24
                                                                        : in.raw(3));
    block.put16(base + at::VOLUME, in.raw(2));
    block.put16(base + at::LOOP, in.raw(2));
    putValues(block, base + at::POSITION, PLAY_VECTOR_FLOATS, in);
}

CommandBytes nextCommand(Reader& in) {
    switch (static_cast<Command>(in.byte() % COMMAND_KINDS)) {
    case SET_FACTORS: {
        CommandBytes block(CODE_SET_3D_FACTORS);
        putValues(block, payload::factors_3d::DISTANCE, 3, in);
        return block;
    }
    case SET_ENVIRONMENT: {
        CommandBytes block(CODE_SET_EAX_ENVIRONMENT);
        const std::uint8_t selector = in.byte();
        block.put16(payload::eax::ENVIRONMENT, selector < KEEP_ENVIRONMENT_FROM  ? selector
                                               : selector < RAW_ENVIRONMENT_FROM ? NO_VALUE16
                                                                                 : in.raw(2));
        putValues(block, payload::eax::VOLUME, 3, in);
        return block;
    }
    case SET_LISTENER: {
        CommandBytes block(CODE_SET_3D_LISTENER);
        putValues(block, payload::listener_3d::POSITION, LISTENER_FLOATS, in);
        return block;
    }
    case PLAY_3D: {
        CommandBytes block(CODE_PLAY_SAMPLE_3D);
        putPlay(block, 0, in);
        return block;
    }
    case PLAY_BATCH: {
        CommandBytes block(CODE_PLAY_3D_BATCH);
        namespace batch = payload::batch_3d;
        putValues(block, payload::listener_3d::POSITION, LISTENER_FLOATS, in);
        const std::uint32_t count = in.byte() % (MOST_BATCH_ENTRIES + 1);
        block.put16(batch::COUNT, count);
        for (std::uint32_t k = 0; k < count; ++k)
            putPlay(block, batch::FIRST_ENTRY + batch::ENTRY_SIZE * k, in);
        return block;
    }
    }
    __builtin_unreachable(); // the modulo leaves no other command
}

void carryOut(ServerState& state, const CommandBytes& block) {
    std::memcpy(state.command.bytes.data(), block.bytes.data(), block.bytes.size());
    fuzzsupport::runCommand(state, MOST_OUTPUT);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::prepareDirectory("soundserver-fuzz-3d");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto state = fuzzsupport::openServer(true);
    // Slot 1 a looping 3D sound playing in front, slot 2 a plain sound
    // playing in the centre, so every listener change reaches both kinds.
    constexpr std::size_t flagsAt = payload::load_sample::FLAGS;
    carryOut(*state, CommandBytes(CODE_LOAD_SAMPLE)
                         .put16(payload::SLOT, 1)
                         .putText(fuzzfiles::SHORT_MONO_WAV)
                         .put32(flagsAt, LOAD_3D_LOOP));
    carryOut(*state, CommandBytes(CODE_LOAD_SAMPLE)
                         .put16(payload::SLOT, 2)
                         .putText(fuzzfiles::STEREO_WAV)
                         .put32(flagsAt, LOAD_SAMPLE_LOOP));
    namespace at3D = payload::play_3d;
    carryOut(*state, CommandBytes(CODE_PLAY_SAMPLE_3D)
                         .put16(payload::SLOT, 1)
                         .put32(at3D::FREQUENCY, NO_VALUE24)
                         .put16(at3D::VOLUME, NO_VALUE16)
                         .put16(at3D::LOOP, 1)
                         .putVector(at3D::POSITION, 0.0f, 0.0f, 2.0f)
                         .putVector(at3D::ORIENTATION, ABSENT_COORD, 0.0f, 0.0f)
                         .putVector(at3D::VELOCITY, ABSENT_COORD, 0.0f, 0.0f));
    namespace at = payload::play_sample;
    carryOut(*state, CommandBytes(CODE_PLAY_SAMPLE)
                         .put16(payload::SLOT, 2)
                         .put32(at::FREQUENCY, NO_VALUE24)
                         .put16(at::VOLUME, NO_VALUE16)
                         .put16(at::PAN, NO_VALUE16)
                         .put16(at::LOOP, 1));
    Reader in{data, size};
    for (int k = 0; k < MOST_COMMANDS && !in.done(); ++k)
        carryOut(*state, nextCommand(in));
    fuzzsupport::closeServer(*state);
    return 0;
}
