/*
 * Parses the command line and writes the usage text from one table, OPTIONS, whose rows give each
 * option's names, the name of its value, its help and a function that stores the value in
 * ServerOptions. parseServerOptions looks each argument up with findOption, takes its value after
 * '=' or from the next argument, and calls the row's function; the first problem ends parsing with
 * a message. printServerUsage walks the same rows for the synopsis and for the wrapped option
 * list. parseVoiceCount also serves SOUNDSERVER_VOICES.
 */
#include "server/options.h"
#include "engine/engine.h"
#include "soundserver_version.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace {

// Stores the size only when it parses, so a bad value leaves the default in place; the message
// quotes the option and the text as given.
std::string takeByteCount(std::uint64_t& into, std::string_view option, std::string_view value) {
    const auto bytes = parseByteCount(value);
    if (!bytes)
        return std::string(option) + " wants a size such as 64M or 2G, not '" + std::string(value) +
               "'";
    into = *bytes;
    return {};
}

// One row of the option table. An empty value marks a switch, which parseServerOptions refuses
// with '=value', while an option with a value refuses an empty one.
struct OptionSpec {
    std::string_view name;
    std::string_view shortName; // "-h" for --help; empty when there is none
    std::string_view value;     // the value's name in the usage text; empty for a switch
    std::string_view help;
    // Takes the value into the options; returns a message or "".
    std::string (*take)(ServerOptions& options, std::string_view value);
};

// Rows are in usage order. The functions are captureless lambdas, so they convert to plain
// function pointers in a constexpr array; each assigns through the comma operator, then returns an
// empty string as success. A repeated option overwrites its field, except --drive, which appends
// one mapping per use.
constexpr OptionSpec OPTIONS[] = {
    {"--dir", "", "DIR", "serve in DIR instead of the current directory",
     [](ServerOptions& o, std::string_view v) { return o.dir = v, std::string(); }},
    {"--trace", "", "FILE",
     "write one line per command to FILE (- for standard output): time, code, name, fields, "
     "the engine's answer and the block in hex (soundctl replay FILE plays it again)",
     [](ServerOptions& o, std::string_view v) { return o.trace = v, std::string(); }},
    {"--trace-max", "", "SIZE",
     "stop the trace, saying so in its last line, once it holds SIZE bytes (K, M, G: powers of "
     "1024; default 64M)",
     [](ServerOptions& o, std::string_view v) {
         return takeByteCount(o.traceMaxBytes, "--trace-max", v);
     }},
    {"--drive", "", "L=DIR",
     "the client's drive L: is the folder DIR (C:\\GAMES\\X.WAV is DIR/GAMES/X.WAV); once per "
     "letter, before SOUNDSERVER_DRIVE_L",
     [](ServerOptions& o, std::string_view v) { return o.drives.emplace_back(v), std::string(); }},
    {"--quiet", "", "", "write nothing on standard error but why the server ends early",
     [](ServerOptions& o, std::string_view) { return o.quiet = true, std::string(); }},
    {"--voices", "", "N",
     "mix at most N voices at once, streams, modules and the CD included (default 254, at "
     "most 4094; more than 254 costs time and memory at the opening): sample channels beyond "
     "are virtual, the quietest first, silent but keeping time until a voice frees",
     [](ServerOptions& o, std::string_view v) {
         // parseVoiceCount writes o.voices only on success, so a rejected count leaves 0.
         return parseVoiceCount(v, o.voices)
                    ? std::string()
                    : "--voices wants a number from 1 to " + std::to_string(ENGINE_VOICES_MAX);
     }},
    {"--memory-limit", "", "SIZE",
     "refuse a load that would take decoded samples and memory copies together past SIZE bytes "
     "(default: a quarter of the physical memory)",
     [](ServerOptions& o, std::string_view v) {
         return takeByteCount(o.memoryLimitBytes, "--memory-limit", v);
     }},
    {"--device", "", "NAME",
     "play on the output device NAME, as --list-devices prints it, before SOUNDSERVER_DEVICE; "
     "one that is not there gives one line and the default device",
     [](ServerOptions& o, std::string_view v) { return o.device = v, std::string(); }},
    {"--list-devices", "", "",
     "print the output devices of every backend OpenAL Soft has, the default marked, and end",
     [](ServerOptions& o, std::string_view) { return o.listDevices = true, std::string(); }},
    {"--headphones", "", "",
     "render 3D sound for headphones (OpenAL Soft's HRTF); flat sound plays as on speakers. "
     "OpenAL Soft's own hrtf setting wins",
     [](ServerOptions& o, std::string_view) { return o.headphones = true, std::string(); }},
    {"--help", "-h", "", "print this text and end",
     [](ServerOptions& o, std::string_view) { return o.help = true, std::string(); }},
    {"--version", "-V", "", "print the version and end",
     [](ServerOptions& o, std::string_view) { return o.version = true, std::string(); }},
};

// Help text starts at column 17: two columns of indent, then fifteen for the padded option.
constexpr std::size_t HELP_COLUMN = 17;
constexpr std::size_t LINE_WIDTH = 80;

// The option's help, wrapped at word boundaries under its own column.
void printWrapped(std::FILE* to, std::string_view text) {
    // The caller has already filled the line up to the help column. Words are cut at spaces, and a
    // word that would pass LINE_WIDTH with its space starts a new indented line. The first word of
    // a line never moves, so an overlong word is printed whole. At column 60 a 25-letter word
    // needs 60 + 1 + 25 = 86 > 80, so it starts the next line at 17.
    std::size_t column = HELP_COLUMN;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        if (column > HELP_COLUMN && column + 1 + word.size() > LINE_WIDTH) {
            std::fprintf(to, "\n%*s", static_cast<int>(HELP_COLUMN), "");
            column = HELP_COLUMN;
        } else if (column > HELP_COLUMN) {
            std::fputc(' ', to);
            ++column;
        }
        std::fprintf(to, "%.*s", static_cast<int>(word.size()), word.data());
        column += word.size();
        // The last word has no space after it; the empty view then ends the loop.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    std::fputc('\n', to);
}

// The first row whose long or short name matches; the empty check keeps an empty argument from
// matching the rows that have no short name.
const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& option : OPTIONS)
        if (option.name == name || (!option.shortName.empty() && option.shortName == name))
            return &option;
    return nullptr;
}

} // namespace

// The whole text must be an int: from_chars takes no '+' or spaces, a trailing character fails the
// end check, and "-3" parses but falls below 1. voices is untouched unless the value is kept.
bool parseVoiceCount(std::string_view text, int& voices) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > ENGINE_VOICES_MAX)
        return false;
    voices = value;
    return true;
}

// A number and at most one suffix letter: "2G" is 2 << 30 = 2147483648 bytes, while "64MB",
// "1.5G", a sign or 0 give nothing.
std::optional<std::uint64_t> parseByteCount(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || value == 0)
        return std::nullopt;
    std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
    int shift = 0;
    if (suffix == "K" || suffix == "k")
        shift = 10;
    else if (suffix == "M" || suffix == "m")
        shift = 20;
    else if (suffix == "G" || suffix == "g")
        shift = 30;
    else if (!suffix.empty())
        return std::nullopt;
    // Refuses a value that the shift would overflow: with G, anything above 2^34 - 1 is too large.
    if (value > (std::numeric_limits<std::uint64_t>::max() >> shift))
        return std::nullopt;
    return value << shift;
}

std::string parseServerOptions(int argc, const char* const* argv, ServerOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // --name=value as well as --name value.
        const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
        // Only a word starting with -- is split at '=', so "-h=x" is looked up whole and is
        // unknown, while "--trace=out.txt" looks up "--trace".
        const OptionSpec* option = findOption(word.substr(0, equals));
        if (option == nullptr)
            return "unknown option '" + std::string(word) + "'";
        std::string_view value;
        if (option->value.empty()) {
            if (equals != std::string_view::npos)
                return std::string(option->name) + " takes no value";
        } else if (equals != std::string_view::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken as the value whatever it looks like: "--dir --quiet"
            // serves in a folder named --quiet.
            value = argv[++i];
        } else {
            return std::string(option->name) + " needs a value (" + std::string(option->value) +
                   ")";
        }
        // An empty value, from "--dir=" or an empty argument, is refused like a missing one.
        if (!option->value.empty() && value.empty())
            return std::string(option->name) + " needs a value (" + std::string(option->value) +
                   ")";
        if (std::string problem = option->take(options, value); !problem.empty())
            return problem;
    }
    return {};
}

void printServerUsage(std::FILE* to) {
    std::fputs("usage: soundserver", to);
    for (const OptionSpec& option : OPTIONS) {
        if (option.value.empty())
            std::fprintf(to, " [%.*s]", static_cast<int>(option.name.size()), option.name.data());
        else
            std::fprintf(to, " [%.*s %.*s]", static_cast<int>(option.name.size()),
                         option.name.data(), static_cast<int>(option.value.size()),
                         option.value.data());
    }
    std::fputs("\n\n"
               "Plays sound for a legacy client program. The client and the server meet in one\n"
               "directory: the client writes a 1024-byte command into TILVO.QBW and creates\n"
               "TILVO.QBS; the server carries the command out, writes a query's answer into\n"
               "TILVO.VCW and deletes TILVO.QBS. Without options the server serves the current\n"
               "directory, as a client that starts it expects. It ends after the client's quit.\n"
               "\nOptions:\n",
               to);
    for (const OptionSpec& option : OPTIONS) {
        std::string head(option.name);
        if (!option.shortName.empty())
            head = std::string(option.shortName) + ", " + head;
        if (!option.value.empty()) {
            head += ' ';
            head += option.value;
        }
        // Two spaces and a head padded to 15 bring the help to column 17. A head of up to 14
        // characters keeps at least one space before its help, while "--trace-max SIZE" has 16 and
        // moves its help to the next line.
        std::fprintf(to, "  %-*s", static_cast<int>(HELP_COLUMN - 2), head.c_str());
        // A long option gets its help on the next line, in the help column.
        if (head.size() + 3 > HELP_COLUMN)
            std::fprintf(to, "\n%*s", static_cast<int>(HELP_COLUMN), "");
        printWrapped(to, option.help);
    }
    std::fputs(
        "\nEnvironment:\n"
        "  SOUNDSERVER_TRACE=FILE  as --trace FILE, for a server that its client starts\n"
        "  SOUNDSERVER_DRIVE_L=DIR  as --drive L=DIR, one variable per drive letter (a\n"
        "                        relative DIR starts at the served directory)\n"
        "  SOUNDSERVER_VOICES=N  as --voices N\n"
        "  SOUNDSERVER_DEVICE=NAME  as --device NAME\n"
        "  SOUNDSERVER_HEADPHONES=1  as --headphones\n"
        "  ALSOFT_DRIVERS, ALSOFT_CONF  OpenAL Soft's choice of output and its configuration\n"
        "\nExit status: 1 after the client's quit; 0 when the opening command failed or\n"
        "another server serves the directory; 2 for a mistake on the command line. SIGTERM,\n"
        "SIGINT and SIGHUP shut the server down as quit does and end it by that signal.\n",
        to);
}

// Built once on the first call; the static keeps the returned pointer valid until the process
// ends.
const char* serverVersion() {
    static const std::string version = "soundserver " + std::string(SOUNDSERVER_VERSION);
    return version.c_str();
}
