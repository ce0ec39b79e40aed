// What the command fuzz targets share: the server core carrying out commands
// on the real engine, opened on the loopback device for each input, with a
// short render after every command. OpenAL Soft checks many values only
// while it mixes, so a command that is never rendered tests little.
#pragma once

#include "engine/core/loopback.h"
#include "engine/engine.h"
#include "fuzz/fuzz_sound_files.h"
#include "server/dispatch.h"
#include "server/lifecycle.h"
#include "testkit/music_module.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include "tracks/track_table.h"
#include <memory>

#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

inline constexpr std::uint32_t OUTPUT_RATE = 44100;
inline constexpr int FRAMES_PER_COMMAND = 256;

// The files the seed inputs name, written once into the directory the
// commands run in: short sounds, a stream, a module and a CD folder.
inline void writeSoundFiles() {
    ToneSpec mono;
    mono.seconds = 0.25;
    mono.sampleRate = 22050;
    ToneSpec stereo;
    stereo.seconds = 0.5;
    stereo.channels = 2;
    ToneSpec ogg = stereo;
    ogg.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (!writeTone(fuzzfiles::SHORT_MONO_WAV, mono) || !writeTone(fuzzfiles::STEREO_WAV, stereo) ||
        !writeTone(fuzzfiles::STEREO_OGG, ogg) || !musictest::writeModule(fuzzfiles::MODULE))
        std::abort();
    std::filesystem::create_directories(fuzzfiles::CD_DIRECTORY);
    if (!writeTone(fuzzfiles::CD_TRACK, stereo))
        std::abort();
}

// Run once per process: the inputs' commands name files relative to the
// directory made here, and queries write their reply file into it.
inline void prepareDirectory(const char* stem) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    static std::optional<EnteredScratchDir> scratch;
    scratch.emplace(stem);
    writeSoundFiles();
}

// What the opening command sets up, on the loopback device: a fresh server
// state for the input's commands.
inline std::unique_ptr<ServerState> openServer(bool want3D) {
    auto state = std::make_unique<ServerState>();
    engineUseTestLoopback(true);
    if (BASS_Init(-1, OUTPUT_RATE, want3D ? DEVICE_3D : 0, nullptr) == 0)
        std::abort(); // every input would then test nothing
    BASS_Start();
    if (want3D)
        BASS_Set3DFactors(1.0f, 1.0f, 1.0f);
    state->no3D = !want3D;
    return state;
}

// A short stretch of output; anything but finite sound no louder than the
// given bound is a fault the fuzzer reports.
inline void renderAfterCommand(float mostOutput) {
    static std::array<float, 2 * FRAMES_PER_COMMAND> out;
    if (!engineRender(out.data(), FRAMES_PER_COMMAND))
        std::abort();
    for (const float value : out)
        if (!(std::fabs(value) <= mostOutput))
            std::abort();
}

// Carries out the command now in the command block and renders; true after
// quit.
inline bool runCommand(ServerState& state, float mostOutput) {
    const bool quit = carryOutCommand(state) == DISPATCH_QUIT;
    renderAfterCommand(mostOutput);
    return quit;
}

// Quit's release of every slot, the CD and the engine.
inline void closeServer(ServerState& state) {
    shutDown(state);
    trackTableReset(state.tracks);
    engineUseTestLoopback(false);
}

} // namespace fuzzsupport
