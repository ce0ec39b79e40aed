// Writes the generated seed inputs of the two command fuzz targets from the
// protocol's command table, so that the seeds keep to the layouts the server
// reads:
//   fuzz_seeds CORPUS          writes CORPUS/dispatch/gen-* and
//                              CORPUS/three_d_env/gen-*, removing stale gen-*
//   fuzz_seeds --check CORPUS  says which of them differ from what it would
//                              write, and exits 1 if any do
// Every command of the table gets a dispatch seed, spelled as soundctl lines
// and turned into blocks by soundctl's own parser: slot 1, a sound file the
// target writes, the fields a line leaves out at their "leave as it is"
// values, after the commands that give it something to act on. Other seeds
// in the corpus folders (found by fuzzing, or written by hand) stay.
#include "fuzz/fuzz_sound_files.h"
#include "fuzz/three_d_env_input.h"
#include "protocol/command_table.h"
#include "protocol/commands.h"
#include "protocol/payload.h"
#include "protocol/sentinels.h"
#include "tools/command_line.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace input = three_d_env_input;

constexpr const char* SEED_PREFIX = "gen-";

struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The dispatch target's input: a byte whose low bit opens the engine without
// 3D (and, below 128, makes the first block whole), then whole blocks. Each
// block's last byte chooses the next block's length; every layout leaves it
// 0, a whole block.
bool dispatchInput(bool threeD, const std::vector<std::string>& lines,
                   std::vector<std::uint8_t>& bytes) {
    bytes.assign(1, threeD ? 0 : 1);
    for (const std::string& line : lines) {
        PreparedCommand command;
        if (const std::string problem = parseCommand(wordsOf(line), command); !problem.empty()) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", line.c_str(), problem.c_str());
            return false;
        }
        if (command.bytes.bytes.back() >= 128) {
            std::fprintf(stderr, "fuzz_seeds: %s: the last byte would cut the next block\n",
                         line.c_str());
            return false;
        }
        bytes.insert(bytes.end(), command.bytes.bytes.begin(), command.bytes.bytes.end());
    }
    return true;
}

// What a line gives each required field, by the field's option name,
// unless the seed gives it another word.
using Words = std::map<std::string_view, std::string>;
const Words REQUIRED_WORDS{
    {"slot", "1"},
    {"file", fuzzfiles::STEREO_WAV},
    {"kind", "stream"},
    // 0.1 s into the 44.1 kHz stereo stream.
    {"position", "17640"},
    {"volume", "80"},
    {"scale", "2"},
    {"environment", "generic"},
    {"track", "1"},
};

// The command with its required fields, and two entries if it is a batch.
bool commandLine(const CommandSpec& command, const Words& given, std::string& line) {
    line = std::string(command.name);
    auto addRequired = [&](std::span<const FieldSpec> fields) {
        for (const FieldSpec& field : fields) {
            if (!field.required)
                continue;
            auto word = given.find(field.name);
            if (word == given.end()) {
                word = REQUIRED_WORDS.find(field.name);
                if (word == REQUIRED_WORDS.end()) {
                    std::fprintf(stderr, "fuzz_seeds: %s --%s: no value chosen for this field\n",
                                 std::string(command.name).c_str(),
                                 std::string(field.name).c_str());
                    return false;
                }
            }
            line += " --" + std::string(field.name) + " " + word->second;
        }
        return true;
    };
    if (!addRequired(command.fields))
        return false;
    if (command.batch != nullptr)
        for (int entry = 0; entry < 2; ++entry) {
            line += " --entry";
            if (!addRequired(command.batch->entryFields))
                return false;
        }
    return true;
}

// What plays or is loaded before the command, so that it acts on something;
// a command that makes its family's object needs nothing before it.
std::vector<std::string> setUpLines(const CommandSpec& command, const char* trackKind) {
    const std::string loadSample =
        std::string("load-sample --slot 1 --file ") + fuzzfiles::SHORT_MONO_WAV;
    if (command.role == CommandRole::Makes)
        return {};
    switch (command.family) {
    case CommandFamily::Session:
        return {};
    case CommandFamily::Sample:
    case CommandFamily::Output:
        return {loadSample, "play-sample --slot 1 --loop loop"};
    case CommandFamily::ThreeD:
        return {loadSample + " --flags 3d",
                "play-sample-in-3d --slot 1 --loop loop --position 0,0,2"};
    case CommandFamily::Track: {
        const bool music = std::string_view(trackKind) == "music";
        std::vector<std::string> lines{std::string("load-track --slot 1 --file ") +
                                       (music ? fuzzfiles::MODULE : fuzzfiles::STEREO_WAV) +
                                       " --kind " + trackKind};
        if (command.code != CODE_PLAY_TRACK)
            lines.push_back("play-track --slot 1");
        return lines;
    }
    case CommandFamily::Cd:
        return {"open-cd"};
    }
    return {};
}

bool addDispatchSeed(std::vector<Seed>& seeds, const std::string& name, bool threeD,
                     std::vector<std::string> lines, const CommandSpec& command,
                     const Words& given) {
    std::string line;
    if (!commandLine(command, given, line))
        return false;
    lines.push_back(line);
    Seed seed{name, {}};
    if (!dispatchInput(threeD, lines, seed.bytes))
        return false;
    seeds.push_back(std::move(seed));
    return true;
}

bool dispatchSeeds(std::vector<Seed>& seeds) {
    for (const CommandSpec& command : commandTable()) {
        const std::string name = SEED_PREFIX + std::string(command.name);
        Words given;
        if (command.role == CommandRole::Makes && command.family == CommandFamily::Sample)
            given["file"] = fuzzfiles::SHORT_MONO_WAV;
        if (!addDispatchSeed(seeds, name, true, setUpLines(command, "stream"), command, given))
            return false;
        // A 3D command on an engine opened without 3D: the plays fall back.
        if (command.family == CommandFamily::ThreeD &&
            !addDispatchSeed(seeds, name + "-no3d", false, setUpLines(command, "stream"), command,
                             given))
            return false;
        if (command.family == CommandFamily::Track) {
            Words music{{"file", fuzzfiles::MODULE}, {"kind", "music"}};
            if (!addDispatchSeed(seeds, name + "-music", true, setUpLines(command, "music"),
                                 command, music))
                return false;
        }
        // The track commands that reach the CD channel through its slot.
        if (command.cdSlot == CdSlot::Routes &&
            !addDispatchSeed(seeds, name + "-cd", true,
                             {"open-cd", "play-cd-track --track 1 --loop loop"}, command,
                             {{"slot", "cd"}}))
            return false;
    }
    return true;
}

// The 3D and environment target starts with a 3D voice in slot 1 and a plain
// voice in slot 2; each seed drives one of its five commands with values
// from both sides of "leave as it is".
void absentVector(input::Writer& in) {
    in.rawValue(ABSENT_COORD_BITS).value(0.0f).value(0.0f);
}

void putVector3(input::Writer& in, float x, float y, float z) {
    in.value(x).value(y).value(z);
}

void listener(input::Writer& in) {
    putVector3(in, 0.0f, 0.0f, 0.0f); // position
    absentVector(in);                 // velocity
    putVector3(in, 0.0f, 0.0f, 1.0f); // front
    putVector3(in, 0.0f, 1.0f, 0.0f); // top
}

void play(input::Writer& in, std::uint8_t slotChoice, float x) {
    in.byte(slotChoice).byte(0); // the sample's own frequency: NO_VALUE24
    in.raw(100, 2).raw(0, 2);    // volume, loop once
    putVector3(in, x, 0.0f, 2.0f);
    absentVector(in); // orientation
    absentVector(in); // velocity
}

std::vector<Seed> threeDEnvSeeds() {
    using namespace three_d_env_input;
    std::vector<Seed> seeds;
    {
        Writer in;
        in.byte(SET_FACTORS);
        putVector3(in, 1.0f, 1.0f, 1.0f);
        in.byte(SET_FACTORS);
        for (int k = 0; k < 3; ++k)
            in.rawValue(MINUS_ONE_BITS); // leaves each factor
        seeds.push_back({"set-3d-factors", in.bytes});
    }
    {
        Writer in;
        // A preset, values left; the client's own values; the environment kept.
        in.byte(SET_ENVIRONMENT).byte(FIRST_PRESET_SELECTOR);
        for (int k = 0; k < 3; ++k)
            in.rawValue(MINUS_ONE_BITS);
        in.byte(SET_ENVIRONMENT).byte(0);
        in.value(0.5f).value(1.5f).value(1.0f);
        in.byte(SET_ENVIRONMENT).byte(KEEP_ENVIRONMENT_FROM).value(1.0f);
        for (int k = 0; k < 2; ++k)
            in.rawValue(MINUS_ONE_BITS);
        seeds.push_back({"set-eax-environment", in.bytes});
    }
    {
        Writer in;
        in.byte(SET_LISTENER);
        listener(in);
        seeds.push_back({"set-3d-listener", in.bytes});
    }
    {
        Writer in;
        in.byte(PLAY_3D);
        play(in, 0, 1.0f);
        seeds.push_back({"play-sample-in-3d", in.bytes});
    }
    {
        Writer in;
        in.byte(PLAY_BATCH);
        listener(in);
        in.byte(2);
        play(in, 0, -1.0f);
        play(in, 1, 1.0f);
        seeds.push_back({"play-3d-batch", in.bytes});
    }
    for (Seed& seed : seeds)
        seed.name = SEED_PREFIX + seed.name;
    return seeds;
}

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> generatedNames(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with(SEED_PREFIX))
            names.insert(entry.path().filename().string());
    return names;
}

// Writes or checks one target's seeds; returns the number of differences
// (in check mode) or of files that could not be written.
int syncFolder(const fs::path& folder, const std::vector<Seed>& seeds, bool check) {
    int problems = 0;
    std::set<std::string> stale = generatedNames(folder);
    for (const Seed& seed : seeds) {
        stale.erase(seed.name);
        const fs::path path = folder / seed.name;
        if (check) {
            if (!fs::exists(path) || fileBytes(path) != seed.bytes) {
                std::fprintf(stderr, "fuzz_seeds: %s is not what the protocol makes it\n",
                             path.c_str());
                ++problems;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
            ++problems;
        }
    }
    for (const std::string& name : stale) {
        const fs::path path = folder / name;
        if (check) {
            std::fprintf(stderr, "fuzz_seeds: %s is no longer made\n", path.c_str());
            ++problems;
        } else {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    return problems;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: fuzz_seeds [--check] CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path corpus = argv[argc - 1];
    std::vector<Seed> dispatch;
    if (!dispatchSeeds(dispatch))
        return 1;
    const std::vector<Seed> threeDEnv = threeDEnvSeeds();
    for (const fs::path& folder : {corpus / "dispatch", corpus / "three_d_env"})
        if (!fs::is_directory(folder)) {
            std::fprintf(stderr, "fuzz_seeds: %s is not a folder\n", folder.c_str());
            return 1;
        }
    const int problems = syncFolder(corpus / "dispatch", dispatch, check) +
                         syncFolder(corpus / "three_d_env", threeDEnv, check);
    if (problems == 0)
        std::printf("fuzz_seeds: %zu dispatch and %zu three_d_env seeds %s\n", dispatch.size(),
                    threeDEnv.size(), check ? "as the protocol makes them" : "written");
    return problems == 0 ? 0 : 1;
}
