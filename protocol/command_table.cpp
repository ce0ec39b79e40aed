/*
 * Describes every protocol command as one CommandSpec. Each spec gives the command's name, code,
 * family, role, CD routing, reply kind, fields, optional batch layout and help line. A field spec
 * gives the field's name, offset, type, whether it is required, its default, spellings for
 * sentinel values, whether it is a flag set, and help text. The decoder in command_decoding.cpp
 * formats blocks from these specs. A compile-time check ties the CD routing column to a "cd"
 * spelling of the slot field. Lookups scan the array linearly and return the first match or null.
 */
#include "protocol/command_table.h"

#include "protocol/commands.h"
#include "protocol/flags.h"
#include "protocol/payload.h"
#include "protocol/sentinels.h"

#include <array>

namespace {

// The default recorded for every optional vector through optionalVector.
constexpr std::uint32_t ABSENT = 1;
// Named booleans keep the positional field initialisers readable: REQUIRED/OPTIONAL fill the
// required column, and FLAGS/PLAIN fill the flag-set column.
constexpr bool REQUIRED = true;
constexpr bool OPTIONAL = false;
constexpr bool FLAGS = true;
constexpr bool PLAIN = false;

using FT = FieldType;

// Sentinel spellings.
constexpr std::array<NamedValue, 2> playFrequencyNames{{
    {"default", NO_VALUE24},
    {"native", NATIVE_FREQ24},
}};
// Uses the 16-bit sentinel in a 24-bit field, matching the "0xFFFF: unchanged" help of
// set-sample-defaults.
constexpr std::array<NamedValue, 2> defaultsFrequencyNames{{
    {"unchanged", NO_VALUE16},
    {"native", NATIVE_FREQ24},
}};
// Same value as unchangedNames, spelled differently: "default" where the sound's own default
// applies, "unchanged" where the current setting is kept.
constexpr std::array<NamedValue, 1> defaultNames{{{"default", NO_VALUE16}}};
constexpr std::array<NamedValue, 1> unchangedNames{{{"unchanged", NO_VALUE16}}};
// Only exact 0 and 1 have names. Another nonzero loop word, which the help says also loops, prints
// as a number: 5 prints "5".
constexpr std::array<NamedValue, 2> loopNames{{{"once", 0}, {"loop", 1}}};
// This spelling is what cdSlotColumnAgrees looks for, so it both decodes slot 513 and marks a
// command as routing to the CD.
constexpr std::array<NamedValue, 1> cdSlotNames{{{"cd", CD_SLOT}}};
constexpr std::array<NamedValue, 2> trackKindNames{
    {{"stream", TRACK_KIND_STREAM}, {"music", TRACK_KIND_MUSIC}}};
// Only 0 is spelled "reduce". Other words except the sentinel, which the help says also reduce,
// print as numbers.
constexpr std::array<NamedValue, 2> reductionNames{{{"keep", NO_VALUE16}, {"reduce", 0}}};
// Used with FLAGS, so a combined word prints as names joined by '+', and unnamed bits print as a
// number.
constexpr std::array<NamedValue, 3> deviceFlagNames{{
    {"8bits", OPEN_8BITS},
    {"mono", OPEN_MONO},
    {"3d", OPEN_3D},
}};
// The same bit names as set-sample-defaults below, apart from that list's "unchanged".
constexpr std::array<NamedValue, 7> sampleFlagNames{{
    {"8bits", LOAD_SAMPLE_8BITS},
    {"mono", LOAD_SAMPLE_MONO},
    {"loop", LOAD_SAMPLE_LOOP},
    {"3d", LOAD_SAMPLE_3D},
    {"over-vol", LOAD_SAMPLE_OVER_VOL},
    {"over-pos", LOAD_SAMPLE_OVER_POS},
    {"over-dist", LOAD_SAMPLE_OVER_DIST},
}};
// set-sample-defaults replaces the whole flags word unless it holds 0xFFFF.
constexpr std::array<NamedValue, 8> sampleDefaultsFlagNames{{
    {"unchanged", NO_VALUE16},
    {"8bits", LOAD_SAMPLE_8BITS},
    {"mono", LOAD_SAMPLE_MONO},
    {"loop", LOAD_SAMPLE_LOOP},
    {"3d", LOAD_SAMPLE_3D},
    {"over-vol", LOAD_SAMPLE_OVER_VOL},
    {"over-pos", LOAD_SAMPLE_OVER_POS},
    {"over-dist", LOAD_SAMPLE_OVER_DIST},
}};
constexpr std::array<NamedValue, 3> trackFlagNames{{
    {"loop", LOAD_TRACK_LOOP},
    {"memory", LOAD_TRACK_MEMORY},
    {"reduce", LOAD_TRACK_FILE_RULE},
}};
// Selector 27 + i picks built-in preset i; 0 to 26 take the client's values.
constexpr std::array<NamedValue, 27> environmentNames{{
    {"keep", NO_VALUE16},
    {"generic", FIRST_PRESET_SELECTOR},
    {"padded-cell", 28},
    {"room", 29},
    {"bathroom", 30},
    {"living-room", 31},
    {"stone-room", 32},
    {"auditorium", 33},
    {"concert-hall", 34},
    {"cave", 35},
    {"arena", 36},
    {"hangar", 37},
    {"carpeted-hallway", 38},
    {"hallway", 39},
    {"stone-corridor", 40},
    {"alley", 41},
    {"forest", 42},
    {"city", 43},
    {"mountains", 44},
    {"quarry", 45},
    {"plain", 46},
    {"parking-lot", 47},
    {"sewer-pipe", 48},
    {"underwater", 49},
    {"drugged", 50},
    {"dizzy", 51},
    {"psychotic", 52},
}};
// An empty list makes integerText fall back to decimal, unless the field is a flag set.
constexpr std::array<NamedValue, 0> noNames{};

// A vector a client may leave out: x,y,z, or absent to keep the one set.
constexpr FieldSpec optionalVector(std::string_view name, std::uint16_t offset) {
    // A vector has no names and is never a flag set; the decoder prints it as three floats or
    // "absent".
    return {name, offset, FT::Vector, OPTIONAL, ABSENT, noNames, PLAIN, "x,y,z or absent"};
}
// A value a client may leave out with -1.0, which keeps the one set.
constexpr FieldSpec optionalFloat(std::string_view name, std::uint16_t offset,
                                  std::string_view help) {
    // MINUS_ONE_BITS is the default, matching the "-1: unchanged" help of these fields.
    return {name, offset, FT::Float32, OPTIONAL, MINUS_ONE_BITS, noNames, PLAIN, help};
}
// sampleSlot and trackSlot share the offset and type and differ only in their help. The ranges in
// the help are not checked by the decoder.
constexpr FieldSpec sampleSlot{"slot", payload::SLOT, FT::Unsigned16, REQUIRED,
                               0,      noNames,       PLAIN,          "sample slot, 1..1024"};
constexpr FieldSpec trackSlot{"slot", payload::SLOT, FT::Unsigned16, REQUIRED,
                              0,      noNames,       PLAIN,          "track slot, 1..512"};
// The "cd" spelling names slot 513 in decoded text and marks every command using this field for
// the CD routing check.
constexpr FieldSpec trackOrCdSlot{
    "slot", payload::SLOT, FT::Unsigned16, REQUIRED,
    0,      cdSlotNames,   PLAIN,          "track slot, 1..512, or cd (513) for the CD channel"};
// The decoder reads at most payload::TEXT_SIZE bytes and stops at the first zero.
constexpr FieldSpec fileName{
    "file", payload::TEXT, FT::Text, REQUIRED,
    0,      noNames,       PLAIN,    "file name, at most 63 bytes (backslashes allowed)"};

// Frequency defaults to 44100. Flags are split against deviceFlagNames.
constexpr std::array<FieldSpec, 2> openingFields{{
    {"frequency", payload::opening::FREQUENCY, FT::Value24, OPTIONAL, 44100, noNames, PLAIN,
     "output frequency in Hz (default 44100)"},
    {"flags", payload::opening::FLAGS, FT::Value24, OPTIONAL, 0, deviceFlagNames, FLAGS,
     "engine flags"},
}};

constexpr std::array<FieldSpec, 3> loadSampleFields{{
    sampleSlot,
    fileName,
    {"flags", payload::load_sample::FLAGS, FT::Value24, OPTIONAL, 0, sampleFlagNames, FLAGS,
     "load flags"},
}};

// sampleEntryFields copies entries 1 to 4 of this list by index. Reordering these fields changes
// what each play-sample-batch entry field is.
constexpr std::array<FieldSpec, 5> playSampleFields{{
    sampleSlot,
    {"frequency", payload::play_sample::FREQUENCY, FT::Value24, OPTIONAL, NO_VALUE24,
     playFrequencyNames, PLAIN, "Hz (default: the sample's default)"},
    {"volume", payload::play_sample::VOLUME, FT::Unsigned16, OPTIONAL, NO_VALUE16, defaultNames,
     PLAIN, "0..100 (default: the sample's default)"},
    {"pan", payload::play_sample::PAN, FT::Unsigned16, OPTIONAL, NO_VALUE16, defaultNames, PLAIN,
     "0..200, 100 in the centre (default: the sample's default)"},
    {"loop", payload::play_sample::LOOP, FT::Unsigned16, OPTIONAL, 0, loopNames, PLAIN,
     "once (0) or loop (any other)"},
}};

// Because exactName runs before the flag split, a flags word equal to the sentinel prints
// "unchanged" rather than being taken apart into bits.
constexpr std::array<FieldSpec, 6> sampleDefaultsFields{{
    sampleSlot,
    {"frequency", payload::sample_defaults::FREQUENCY, FT::Value24, OPTIONAL, NO_VALUE16,
     defaultsFrequencyNames, PLAIN, "new default frequency (0xFFFF: unchanged)"},
    {"volume", payload::sample_defaults::VOLUME, FT::Unsigned16, OPTIONAL, NO_VALUE16,
     unchangedNames, PLAIN, "new default volume"},
    {"pan", payload::sample_defaults::PAN, FT::Unsigned16, OPTIONAL, NO_VALUE16, unchangedNames,
     PLAIN, "new default pan on the engine's scale, stored unchanged"},
    {"flag-reduction", payload::sample_defaults::REDUCTION, FT::Unsigned16, OPTIONAL, NO_VALUE16,
     reductionNames, PLAIN, "reduce (any value but 0xFFFF) keeps only flag bit 0x4"},
    {"flags", payload::sample_defaults::FLAGS, FT::Unsigned16, OPTIONAL, NO_VALUE16,
     sampleDefaultsFlagNames, FLAGS, "new flags, replacing the whole flags field"},
}};

// Kind is required and has names only for 1 and 2. Any other value prints in decimal.
constexpr std::array<FieldSpec, 4> loadTrackFields{{
    trackSlot,
    fileName,
    {"flags", payload::load_track::FLAGS, FT::Value24, OPTIONAL, 0, trackFlagNames, FLAGS,
     "load flags"},
    {"kind", payload::load_track::KIND, FT::Unsigned16, REQUIRED, 0, trackKindNames, PLAIN,
     "stream (1) or music (2); other values load nothing"},
}};

// Single-field lists shared by several commands below.
constexpr std::array<FieldSpec, 1> sampleSlotOnly{{sampleSlot}};
constexpr std::array<FieldSpec, 1> trackSlotOnly{{trackSlot}};
constexpr std::array<FieldSpec, 1> trackOrCdSlotOnly{{trackOrCdSlot}};

// Takes trackOrCdSlot, which makes set-track-attributes a CD-routing command; its table row must
// say CD_ROUTES.
constexpr std::array<FieldSpec, 3> trackAttributesFields{{
    trackOrCdSlot,
    {"pan-separation", payload::track_attributes::PAN_SEPARATION, FT::Unsigned16, OPTIONAL,
     NO_VALUE16, unchangedNames, PLAIN, "music pan separation, 0..100"},
    {"volume", payload::track_attributes::VOLUME, FT::Unsigned16, OPTIONAL, NO_VALUE16,
     unchangedNames, PLAIN, "0..100 (a stream takes 0xFFFF as 65535)"},
}};

// The position field's unit depends on the slot's target, as its help spells out. The decoder
// prints it as a plain number.
constexpr std::array<FieldSpec, 2> trackPositionFields{{
    trackOrCdSlot,
    {"position", payload::track_position::POSITION, FT::Value24, REQUIRED, 0, noNames, PLAIN,
     "bytes (stream), order | row << 16 (music), seconds (cd)"},
}};

constexpr std::array<FieldSpec, 1> masterVolumeFields{{
    {"volume", payload::master_volume::VOLUME, FT::Unsigned16, REQUIRED, 0, unchangedNames, PLAIN,
     "0..100"},
}};

constexpr std::array<FieldSpec, 2> classVolumeFields{{
    {"music-volume", payload::class_volumes::MUSIC, FT::Unsigned16, OPTIONAL, NO_VALUE16,
     unchangedNames, PLAIN, "0..100"},
    {"sample-volume", payload::class_volumes::SAMPLE, FT::Unsigned16, OPTIONAL, NO_VALUE16,
     unchangedNames, PLAIN, "0..100"},
}};

// Signed fields whose sentinel is tested on the raw word, so a word of 0xFFFF prints "unchanged"
// and never -1, as the x help says.
constexpr std::array<FieldSpec, 3> flatListenerFields{{
    {"x", payload::flat_listener::X, FT::Signed16, OPTIONAL, NO_VALUE16, unchangedNames, PLAIN,
     "listener x (-1 cannot be set: it reads as unchanged)"},
    {"y", payload::flat_listener::Y, FT::Signed16, OPTIONAL, NO_VALUE16, unchangedNames, PLAIN,
     "listener y"},
    {"facing", payload::flat_listener::FACING, FT::Signed16, OPTIONAL, NO_VALUE16, unchangedNames,
     PLAIN, "listener facing in degrees"},
}};

// A flat play's point, from its slot field on; play-sample-flat has the
// fields of a batch entry from its offset IN_FLAT on.
constexpr std::size_t FLAT_X = payload::flat_play::POINT;
// The three Signed16 coordinates lie two bytes apart from POINT on.
constexpr std::size_t FLAT_Y = payload::flat_play::POINT + 2;
constexpr std::size_t FLAT_THIRD = payload::flat_play::POINT + 4;
// IN_FLAT is where a flat entry's layout begins inside a play-sample-flat block. playFlatFields
// adds it to the entry offsets, so both lists describe the same bytes.
constexpr std::size_t IN_FLAT = payload::flat_play::IN_COMMAND;

// Offsets here count from the entry's start. The decoder adds each entry's base.
constexpr std::array<FieldSpec, 6> flatEntryFields{{
    {"slot", 0, FT::Unsigned16, REQUIRED, 0, noNames, PLAIN, "sample slot"},
    {"frequency", payload::flat_play::FREQUENCY, FT::Value24, OPTIONAL, NO_VALUE24,
     playFrequencyNames, PLAIN, "Hz"},
    {"volume", payload::flat_play::VOLUME, FT::Unsigned16, OPTIONAL, NO_VALUE16, defaultNames,
     PLAIN, "base volume at one unit or less"},
    {"x", FLAT_X, FT::Signed16, OPTIONAL, 0, noNames, PLAIN, "source x"},
    {"y", FLAT_Y, FT::Signed16, OPTIONAL, 0, noNames, PLAIN, "source y"},
    {"third", FLAT_THIRD, FT::Signed16, OPTIONAL, 0, noNames, PLAIN, "third value, no effect"},
}};
// BatchSpec order: count offset, first entry offset, entry size, maximum entries, then entry
// fields.
constexpr BatchSpec flatBatch{payload::flat_batch::COUNT, payload::flat_batch::FIRST_ENTRY,
                              payload::flat_batch::ENTRY_SIZE, payload::flat_batch::MAX_ENTRIES,
                              flatEntryFields};

// Mirrors flatEntryFields with IN_FLAT added; a change to one must be made to the other.
constexpr std::array<FieldSpec, 6> playFlatFields{{
    sampleSlot,
    {"frequency", IN_FLAT + payload::flat_play::FREQUENCY, FT::Value24, OPTIONAL, NO_VALUE24,
     playFrequencyNames, PLAIN, "Hz"},
    {"volume", IN_FLAT + payload::flat_play::VOLUME, FT::Unsigned16, OPTIONAL, NO_VALUE16,
     defaultNames, PLAIN, "base volume at one unit or less"},
    {"x", IN_FLAT + FLAT_X, FT::Signed16, OPTIONAL, 0, noNames, PLAIN, "source x"},
    {"y", IN_FLAT + FLAT_Y, FT::Signed16, OPTIONAL, 0, noNames, PLAIN, "source y"},
    {"third", IN_FLAT + FLAT_THIRD, FT::Signed16, OPTIONAL, 0, noNames, PLAIN,
     "third value, no effect"},
}};

// One required float.
constexpr std::array<FieldSpec, 1> distanceScaleFields{{
    {"scale", payload::distance_scale::SCALE, FT::Float32, REQUIRED, 0, noNames, PLAIN,
     "the divisor of flat distances"},
}};

// Shared by set-3d-listener and the header of play-3d-batch, so a change here changes both
// decodings.
constexpr std::array<FieldSpec, 4> listener3DFields{{
    optionalVector("position", payload::listener_3d::POSITION),
    optionalVector("velocity", payload::listener_3d::VELOCITY),
    optionalVector("front", payload::listener_3d::FRONT),
    optionalVector("top", payload::listener_3d::TOP),
}};

// A 3D play, in a code-25 block and in each entry of code 20 alike.
constexpr std::array<FieldSpec, 7> play3DFields{{
    sampleSlot,
    {"frequency", payload::play_3d::FREQUENCY, FT::Value24, OPTIONAL, NO_VALUE24,
     playFrequencyNames, PLAIN, "Hz"},
    {"volume", payload::play_3d::VOLUME, FT::Unsigned16, OPTIONAL, NO_VALUE16, defaultNames, PLAIN,
     "0..100"},
    {"loop", payload::play_3d::LOOP, FT::Unsigned16, OPTIONAL, 0, loopNames, PLAIN,
     "once (0) or loop"},
    optionalVector("position", payload::play_3d::POSITION),
    optionalVector("orientation", payload::play_3d::ORIENTATION),
    optionalVector("velocity", payload::play_3d::VELOCITY),
}};
// Entry k is read at FIRST_ENTRY + k × ENTRY_SIZE plus each field's own offset.
constexpr BatchSpec threeDBatch{payload::batch_3d::COUNT, payload::batch_3d::FIRST_ENTRY,
                                payload::batch_3d::ENTRY_SIZE, payload::batch_3d::MAX_ENTRIES,
                                play3DFields};

// Each factor keeps its current value when left at -1.0.
constexpr std::array<FieldSpec, 3> factors3DFields{{
    optionalFloat("distance", payload::factors_3d::DISTANCE,
                  "metres per unit (default -1: unchanged)"),
    optionalFloat("rolloff", payload::factors_3d::ROLLOFF,
                  "roll-off factor (default -1: unchanged)"),
    optionalFloat("doppler", payload::factors_3d::DOPPLER,
                  "doppler factor (default -1: unchanged)"),
}};

// Required, but "keep" spells the sentinel. Selectors 0 to 26 print in decimal, since no name
// covers them.
constexpr std::array<FieldSpec, 4> eaxFields{{
    {"environment", payload::eax::ENVIRONMENT, FT::Unsigned16, REQUIRED, 0, environmentNames, PLAIN,
     "0..26 with the given values, a preset name (27..52), or keep"},
    optionalFloat("volume", payload::eax::VOLUME, "0..1"),
    optionalFloat("decay", payload::eax::DECAY, "seconds, 0.1..20"),
    optionalFloat("damping", payload::eax::DAMPING, "0..2"),
}};

// Keeps the sample slot first and reuses playSampleFields[1] to [4]: frequency, volume, pan and
// loop.
constexpr std::array<FieldSpec, 5> sampleEntryFields{{
    sampleSlot,
    playSampleFields[1],
    playSampleFields[2],
    playSampleFields[3],
    playSampleFields[4],
}};
// Used by play-sample-batch, whose own field list is empty, so its decoded text starts at count=.
constexpr BatchSpec sampleBatch{payload::sample_batch::COUNT, payload::sample_batch::FIRST_ENTRY,
                                payload::sample_batch::ENTRY_SIZE,
                                payload::sample_batch::MAX_ENTRIES, sampleEntryFields};

// Track numbers start at 1 for the first track and have no names.
constexpr std::array<FieldSpec, 1> cdTrackFields{{
    {"track", payload::cd_track::TRACK, FT::Unsigned16, REQUIRED, 0, noNames, PLAIN,
     "CD track, 1 = the first"},
}};
// Reuses the track field above, so both CD commands read the track at the same offset.
constexpr std::array<FieldSpec, 2> playCdFields{{
    cdTrackFields[0],
    {"loop", payload::cd_track::LOOP, FT::Unsigned16, OPTIONAL, 0, loopNames, PLAIN,
     "once (0) or loop"},
}};

// For commands whose block carries only the code. Such a command without a batch decodes to an
// empty string.
constexpr std::array<FieldSpec, 0> noFields{};

using RK = ReplyKind;
using CF = CommandFamily;
// Short names keep each table row compact.
constexpr CommandRole MAKES = CommandRole::Makes;
constexpr CommandRole ACTS = CommandRole::Acts;
constexpr CdSlot CD_ROUTES = CdSlot::Routes;
constexpr CdSlot NO_CD = CdSlot::No;

// Row order: name, code, family, role, CD routing, reply kind, fields, batch and help. Lookups
// return the first match, so a duplicate name or code would hide the later row. MAKES marks
// load-sample, load-track and open-cd.
constexpr auto commands = std::to_array<CommandSpec>({
    {"opening", CODE_OPENING, CF::Session, ACTS, NO_CD, RK::None, openingFields, nullptr,
     "open the engine; the first command of a session"},
    {"quit", CODE_QUIT, CF::Session, ACTS, NO_CD, RK::None, noFields, nullptr,
     "release everything and end the server"},
    {"load-sample", CODE_LOAD_SAMPLE, CF::Sample, MAKES, NO_CD, RK::None, loadSampleFields, nullptr,
     "load a sample file into a sample slot"},
    {"play-sample", CODE_PLAY_SAMPLE, CF::Sample, ACTS, NO_CD, RK::None, playSampleFields, nullptr,
     "play a sample slot"},
    {"set-sample-defaults", CODE_SET_SAMPLE_DEFAULTS, CF::Sample, ACTS, NO_CD, RK::None,
     sampleDefaultsFields, nullptr, "change a sample's defaults and its recent channels"},
    {"load-track", CODE_LOAD_TRACK, CF::Track, MAKES, NO_CD, RK::None, loadTrackFields, nullptr,
     "load a stream or a music into a track slot"},
    {"play-track", CODE_PLAY_TRACK, CF::Track, ACTS, NO_CD, RK::None, trackSlotOnly, nullptr,
     "play a track slot"},
    {"set-track-attributes", CODE_SET_TRACK_ATTRIBUTES, CF::Track, ACTS, CD_ROUTES, RK::None,
     trackAttributesFields, nullptr, "set a track's volume and pan separation"},
    {"stop-sample", CODE_STOP_SAMPLE, CF::Sample, ACTS, NO_CD, RK::None, sampleSlotOnly, nullptr,
     "stop a sample slot's channels"},
    {"pause-track", CODE_PAUSE_TRACK, CF::Track, ACTS, CD_ROUTES, RK::None, trackOrCdSlotOnly,
     nullptr, "pause a track"},
    {"resume-track", CODE_RESUME_TRACK, CF::Track, ACTS, CD_ROUTES, RK::None, trackOrCdSlotOnly,
     nullptr, "resume a track"},
    {"stop-track", CODE_STOP_TRACK, CF::Track, ACTS, CD_ROUTES, RK::None, trackOrCdSlotOnly,
     nullptr, "stop a track and rewind it"},
    {"free-sample", CODE_FREE_SAMPLE, CF::Sample, ACTS, NO_CD, RK::None, sampleSlotOnly, nullptr,
     "release a sample slot"},
    {"free-track", CODE_FREE_TRACK, CF::Track, ACTS, NO_CD, RK::None, trackSlotOnly, nullptr,
     "release a track slot"},
    {"set-master-volume", CODE_SET_MASTER_VOLUME, CF::Output, ACTS, NO_CD, RK::None,
     masterVolumeFields, nullptr, "set the output volume"},
    {"set-music-and-sample-volumes", CODE_SET_CLASS_VOLUMES, CF::Output, ACTS, NO_CD, RK::None,
     classVolumeFields, nullptr, "set the music and sample volumes"},
    {"play-flat-batch", CODE_PLAY_FLAT_BATCH, CF::Sample, ACTS, NO_CD, RK::None, flatListenerFields,
     &flatBatch, "move the flat listener, then play entries at flat positions"},
    {"play-3d-batch", CODE_PLAY_3D_BATCH, CF::ThreeD, ACTS, NO_CD, RK::None, listener3DFields,
     &threeDBatch, "set the 3D listener, then play entries in 3D"},
    {"get-track-length", CODE_GET_TRACK_LENGTH, CF::Track, ACTS, NO_CD, RK::TrackLength,
     trackSlotOnly, nullptr, "ask a track's length"},
    {"set-track-position", CODE_SET_TRACK_POSITION, CF::Track, ACTS, CD_ROUTES, RK::None,
     trackPositionFields, nullptr, "set a track's position"},
    {"get-track-position", CODE_GET_TRACK_POSITION, CF::Track, ACTS, CD_ROUTES, RK::TrackPosition,
     trackOrCdSlotOnly, nullptr, "ask a track's position"},
    {"set-3d-listener", CODE_SET_3D_LISTENER, CF::ThreeD, ACTS, NO_CD, RK::None, listener3DFields,
     nullptr, "set the 3D listener"},
    {"play-sample-in-3d", CODE_PLAY_SAMPLE_3D, CF::ThreeD, ACTS, NO_CD, RK::None, play3DFields,
     nullptr, "play a sample at a 3D position"},
    {"set-3d-factors", CODE_SET_3D_FACTORS, CF::ThreeD, ACTS, NO_CD, RK::None, factors3DFields,
     nullptr, "set the distance, roll-off and doppler factors"},
    {"set-eax-environment", CODE_SET_EAX_ENVIRONMENT, CF::ThreeD, ACTS, NO_CD, RK::None, eaxFields,
     nullptr, "set the reverberation environment"},
    {"play-sample-batch", CODE_PLAY_SAMPLE_BATCH, CF::Sample, ACTS, NO_CD, RK::None, noFields,
     &sampleBatch, "play entries as play-sample would"},
    {"play-sample-flat", CODE_PLAY_SAMPLE_FLAT, CF::Sample, ACTS, NO_CD, RK::None, playFlatFields,
     nullptr, "play a sample at a flat position"},
    {"set-flat-listener", CODE_SET_FLAT_LISTENER, CF::Sample, ACTS, NO_CD, RK::None,
     flatListenerFields, nullptr, "move the flat listener"},
    {"set-distance-scale", CODE_SET_DISTANCE_SCALE, CF::Sample, ACTS, NO_CD, RK::None,
     distanceScaleFields, nullptr, "set the unit of flat distances"},
    {"open-cd", CODE_OPEN_CD, CF::Cd, MAKES, NO_CD, RK::None, noFields, nullptr, "open CD audio"},
    {"close-cd", CODE_CLOSE_CD, CF::Cd, ACTS, NO_CD, RK::None, noFields, nullptr, "close CD audio"},
    {"get-cd-track-count", CODE_GET_CD_TRACK_COUNT, CF::Cd, ACTS, NO_CD, RK::CdTrackCount, noFields,
     nullptr, "ask the number of CD tracks"},
    {"get-cd-track-length", CODE_GET_CD_TRACK_LENGTH, CF::Cd, ACTS, NO_CD, RK::CdSeconds,
     cdTrackFields, nullptr, "ask a CD track's length in seconds"},
    {"play-cd-track", CODE_PLAY_CD_TRACK, CF::Cd, ACTS, NO_CD, RK::None, playCdFields, nullptr,
     "play a CD track"},
});

// The slot field of a command that takes slot 513 names the CD; the routing
// column must say the same.
constexpr bool cdSlotColumnAgrees(const CommandSpec& command) {
    // Set when any field named "slot" lists CD_SLOT among its names.
    bool named = false;
    for (const FieldSpec& field : command.fields)
        for (const NamedValue& value : field.names)
            named = named || (field.name == "slot" && value.value == CD_SLOT);
    // A CD_ROUTES row without such a name fails, and so does a NO_CD row with one. Giving
    // pause-track trackSlotOnly would stop the build.
    return named == (command.cdSlot == CdSlot::Routes);
}

constexpr bool everyCdSlotColumnAgrees() {
    for (const CommandSpec& command : commands)
        if (!cdSlotColumnAgrees(command))
            return false;
    return true;
}
// Evaluated at compile time, so a routing column that disagrees with the fields is a build error
// rather than a wrong decode.
static_assert(everyCdSlotColumnAgrees());

} // namespace

// A span over the static array, valid for the whole run.
std::span<const CommandSpec> commandTable() {
    return commands;
}

// Exact, case-sensitive comparison; null for an unknown name.
const CommandSpec* findCommand(std::string_view name) {
    for (const CommandSpec& command : commands)
        if (command.name == name)
            return &command;
    return nullptr;
}

// The decoder passes the block's code word here; null when no row has the code.
const CommandSpec* findCommandByCode(std::uint32_t code) {
    for (const CommandSpec& command : commands)
        if (command.code == code)
            return &command;
    return nullptr;
}

ReplyKind replyKindFor(const CommandSpec& command, std::uint32_t slot) {
    // Only a question that routes to the CD changes kind. get-track-position sent to slot 513
    // answers CdSeconds, just as cdGetPosition replies in seconds. get-track-length is NO_CD and
    // keeps TrackLength for any slot.
    if (command.reply != ReplyKind::None && command.cdSlot == CdSlot::Routes && slot == CD_SLOT)
        return ReplyKind::CdSeconds;
    return command.reply;
}
