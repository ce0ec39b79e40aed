// Every command a client can send, described once: its name as soundctl
// spells it and the trace and the diagnostics print it, its payload fields at
// their byte offsets with the words that stand for sentinel values, the part
// of the server it acts on, whether slot 513 sends it to the CD, and what the
// reply holds. The server's routing, its trace, soundctl and the fuzz seeds
// all read it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum class FieldType {
    Unsigned16, // word16At
    Signed16,   // the same two bytes read as two's complement
    Value24,    // value24At; the field's fourth byte is written too
    Float32,    // raw32At: the bits of a single float
    Vector,     // three floats x, y, z
    Text,       // the 64-byte file name field at offsets 4 to 67
};

// A word that stands for a value: a sentinel, a preset, a flag bit.
struct NamedValue {
    std::string_view name;
    std::uint32_t value;
};

struct FieldSpec {
    std::string_view name; // the option, without its leading dashes
    std::uint16_t offset;  // from the start of the block, or of a batch entry
    FieldType type;
    bool required;
    // Written when the option is not given; for a vector, nonzero means absent.
    std::uint32_t omitted;
    std::span<const NamedValue> names;
    // Named values that are flag bits and may be joined with '+'.
    bool flagSet;
    std::string_view help;
};

// Counted entries that follow the fixed fields of a batch command.
struct BatchSpec {
    std::uint16_t countOffset;
    std::uint16_t firstEntryOffset;
    std::uint16_t entrySize;
    std::uint16_t maxEntries; // the most that fit in the block
    std::span<const FieldSpec> entryFields;
};

enum class ReplyKind {
    None,
    TrackLength,   // code 21: bytes of a stream, or orders of a music
    TrackPosition, // code 23: bytes, or order and row; seconds on the CD slot
    CdSeconds,     // code 35
    CdTrackCount,  // code 34: 16 bits
};

// The part of the server a command acts on.
enum class CommandFamily {
    Session, // the opening and quit
    Sample,  // sample slots, plain and flat plays
    ThreeD,  // the 3D listener, 3D plays and the reverberation they go through
    Output,  // engine-wide volumes
    Track,   // track slots: streams and musics
    Cd,      // the CD channel
};

// Whether a command makes its family's object (a load, opening the CD) or
// acts on one already made; the trace names what a load gave back.
enum class CommandRole { Makes, Acts };

// Whether slot 513 (CD_SLOT) sends the command to the CD channel instead of a
// track slot; the test comes before any track slot is touched.
enum class CdSlot { No, Routes };

struct CommandSpec {
    std::string_view name;
    std::uint16_t code;
    CommandFamily family;
    CommandRole role;
    CdSlot cdSlot;
    ReplyKind reply;
    std::span<const FieldSpec> fields;
    const BatchSpec* batch; // nullptr for a command without entries
    std::string_view summary;
};

std::span<const CommandSpec> commandTable();

// The command with that name, or nullptr.
const CommandSpec* findCommand(std::string_view name);

// The command with that code, or nullptr for a code without a command.
const CommandSpec* findCommandByCode(std::uint32_t code);

// The reply's kind for a command sent to that slot: a track query on the CD
// slot answers in seconds, as a CD query does.
ReplyKind replyKindFor(const CommandSpec& command, std::uint32_t slot);
