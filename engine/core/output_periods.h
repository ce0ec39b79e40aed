// What the engine asks of OpenAL Soft's configuration: short output periods,
// and streams that PulseAudio may move between sinks.
//
// Short output periods. OpenAL Soft 1.19 mixes 1024-frame periods unless its
// configuration says otherwise (it ignores ALC_REFRESH for output devices),
// and a sound starts only with the next period it mixes: 23 ms at 44.1 kHz.
// The engine asks for 256-frame periods through the one means 1.19 honours,
// its configuration, and only where the user's own configuration sets no
// period_size: the user's setting always wins.
//
// OpenAL Soft reads, in this order, each overriding the ones before:
// /etc/openal/alsoft.conf, alsoft.conf in each of $XDG_CONFIG_DIRS (default
// /etc/xdg), ~/.alsoftrc, $XDG_CONFIG_HOME/alsoft.conf (default
// ~/.config/alsoft.conf), alsoft.conf beside the executable, then the file
// named by $ALSOFT_CONF, and it reads them once per process. When none sets
// period_size, the engine hands it, as $ALSOFT_CONF, a configuration made in
// memory: [general] period_size = 256, followed by the whole of the user's
// own $ALSOFT_CONF file, if any, so every other setting there still applies.
//
// Moves. OpenAL Soft 1.19 opens its PulseAudio streams as not movable unless
// [pulse] allow-moves is set: the user's choice of another sink is refused,
// and a sink that goes away takes the stream with it even when another sink
// is there. The engine asks for allow-moves = true the same way, unless the
// user's configuration sets allow-moves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Frames per period at the device's own rate; OpenAL Soft scales it when the
// client asks for another rate, so a period lasts about 5.8 ms either way.
inline constexpr int SHORT_PERIOD_FRAMES = 256;

// The configuration files OpenAL Soft 1.19 reads, in its order, for this
// process's environment.
std::vector<std::filesystem::path> alsoftConfigFiles();

// The texts of those files, in the same order; a file that cannot be read
// gives an empty text.
std::vector<std::string> alsoftConfigTexts();

// The value the configuration texts, read in order, give the key in the
// section ("general" also holds the keys before any section), as OpenAL Soft
// would take it: the last one given. Nothing when none gives it.
std::optional<std::string> configValue(const std::vector<std::string>& texts,
                                       const std::string& section, const std::string& key);

// True when any of the configuration texts gives period_size in the
// [general] section (or before any section), whatever the value: even an
// empty one, OpenAL Soft's way back to its own default, is the user's choice.
bool configSetsPeriodSize(const std::vector<std::string>& texts);

// The configuration handed to OpenAL Soft: short periods and moves where
// asked for, then the user's own $ALSOFT_CONF text.
std::string engineConfig(bool shortPeriods, bool pulseMoves, const std::string& userConfText);

// While it lives, $ALSOFT_CONF points at the engine's configuration (unless
// the user's configuration sets both keys itself and records nothing), which
// also sends the wave backend's recording through the capture file the engine
// opened safely (engine/core/capture_file.h); it puts $ALSOFT_CONF back when
// it ends. Open the device while it lives: OpenAL Soft reads its
// configuration on the first device opened.
struct ShortPeriodRequest {
    ShortPeriodRequest();
    ~ShortPeriodRequest();
    ShortPeriodRequest(const ShortPeriodRequest&) = delete;
    ShortPeriodRequest& operator=(const ShortPeriodRequest&) = delete;

    int descriptor = -1; // the configuration in memory, or -1
    bool hadUserConf = false;
    std::string userConf;
};

} // namespace engine
