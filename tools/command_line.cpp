/*
 * Turns the words of one command into the byte block that goes to the server. It takes one of two
 * paths: a named command is laid out from its table row (its own fields, plus batch entries and a
 * count when the row has a batch), while "raw" takes hex bytes and OFFSET[:WIDTH]=VALUE pairs.
 * takeGlobalOptions is meant to run first, so that invocation-wide options are gone before
 * parseCommand sees the words. Given fields are written into the PreparedCommand's CommandBytes as
 * they are read, and the values of fields never given are written only after all the words are
 * consumed, so option order is free. blockDump renders the finished block in hex.
 */
#include "tools/command_line.h"

#include "protocol/payload.h"
#include "tools/field_values.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

constexpr std::size_t BLOCK_BYTES = payload::BLOCK_SIZE;

bool isOption(const std::string& word) {
    return word.starts_with("--");
}

// Compares the option text, already stripped of its "--", with each field name exactly. A null
// result is what makes the caller report an unknown option.
const FieldSpec* findField(std::span<const FieldSpec> fields, std::string_view option) {
    for (const FieldSpec& field : fields)
        if (field.name == option)
            return &field;
    return nullptr;
}

// One group of fields written at one base offset: the command's own fields,
// or one batch entry.
struct FieldGroup {
    // Entries share one field table and differ only in base.
    std::span<const FieldSpec> fields;
    // This is 0 for the command's own fields and firstEntryOffset + n * entrySize for entry n.
    std::size_t base = 0;
    // Serves two purposes: it rejects a repeated option within the group, and it tells finishGroup
    // which fields still need their omitted value.
    std::set<std::string_view> given;
};

// Stops at the first missing required field, so later omitted fields of that group are left
// unwritten. The where text is empty for the command's own fields and " in entry N" for a batch
// entry.
std::string finishGroup(CommandBytes& block, const FieldGroup& group, const char* where) {
    for (const FieldSpec& field : group.fields) {
        if (group.given.contains(field.name))
            continue;
        if (field.required)
            return "--" + std::string(field.name) + " is required" + where;
        putOmittedValue(block, group.base, field);
    }
    return {};
}

// Starts at words[1], because words[0] is the command name that parseCommand already looked up.
std::string parseFields(const std::vector<std::string>& words, PreparedCommand& command) {
    const CommandSpec& layout = *command.layout;
    CommandBytes& block = command.bytes;
    // Options always go to the last group, so after the first --entry the command's own fields can
    // no longer be set.
    std::vector<FieldGroup> groups{{layout.fields, 0, {}}};
    // An explicit --count replaces the entry count that would otherwise be written at countOffset.
    std::optional<std::uint64_t> count;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!isOption(word))
            return "unexpected word '" + word + "' (options start with --)";
        const std::string_view option = std::string_view(word).substr(2);
        // --entry takes no value and means something only when the layout has a batch. Otherwise
        // it is looked up below like any other option.
        if (layout.batch != nullptr && option == "entry") {
            const std::size_t entries = groups.size() - 1;
            // With maxEntries 4, for instance, the fifth --entry finds 4 entries already opened
            // and fails.
            if (entries == layout.batch->maxEntries)
                return "at most " + std::to_string(layout.batch->maxEntries) +
                       " entries fit in the block";
            // Say firstEntryOffset is 8 and entrySize is 12: entry 0 lands at 8, entry 1 at 20 and
            // entry 2 at 32.
            const std::size_t base =
                layout.batch->firstEntryOffset + entries * layout.batch->entrySize;
            groups.push_back({layout.batch->entryFields, base, {}});
            continue;
        }
        // Every other option takes the next word as its value, even one that starts with "--".
        if (i + 1 >= words.size())
            return word + " needs a value";
        const std::string& value = words[++i];
        if (layout.batch != nullptr && option == "count") {
            // The limit is 16 bits because the count is stored with put16.
            count = parseUnsigned(value, 0xFFFF);
            if (!count)
                return "--count " + value + ": expected 0..65535";
            continue;
        }
        FieldGroup& group = groups.back();
        const FieldSpec* field = findField(group.fields, option);
        if (field == nullptr) {
            std::string message = "unknown option " + word + " for " + std::string(layout.name);
            // With an entry open, the option was searched for in the entry's fields only.
            if (groups.size() > 1)
                message += " entries";
            return message + " (see soundctl " + std::string(layout.name) + " --help)";
        }
        // A set insert reports a repeat. Because the check is per group, the same option may
        // appear once in each entry.
        if (!group.given.insert(field->name).second)
            return word + " is given twice";
        if (std::string problem = putFieldValue(block, group.base, *field, value); !problem.empty())
            return problem;
    }
    // Group 0 holds the command's own fields, so entries are numbered from 1 in messages.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string where = g == 0 ? "" : " in entry " + std::to_string(g);
        if (std::string problem = finishGroup(block, groups[g], where.c_str()); !problem.empty())
            return problem;
    }
    // Written after all the groups so that it can default to the number of --entry words. Three
    // entries and no --count write 3.
    if (layout.batch != nullptr)
        block.put16(layout.batch->countOffset,
                    static_cast<std::uint32_t>(count.value_or(groups.size() - 1)));
    return {};
}

// raw: hex bytes laid down from offset 0 on, or OFFSET[:WIDTH]=VALUE pairs.
std::string parseRaw(const std::vector<std::string>& words, PreparedCommand& command) {
    // Successive bare hex words continue where the previous one stopped. OFFSET=VALUE pairs do not
    // move this position.
    std::size_t next = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Only limits how many bytes reach the command file; the block itself keeps its full
        // length.
        if (word == "--size") {
            if (i + 1 >= words.size())
                return "--size needs a value";
            const auto size = parseUnsigned(words[++i], BLOCK_BYTES);
            if (!size)
                return "--size " + words[i] + ": expected 0..1024";
            command.size = static_cast<std::size_t>(*size);
            continue;
        }
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) {
            // An odd digit count is rejected before any byte of the word is written.
            if (word.size() % 2 != 0)
                return "'" + word + "': hex bytes come in pairs of digits";
            for (std::size_t d = 0; d < word.size(); d += 2) {
                // Each pair is read as hex by prefixing "0x", so "0A1b" writes 0x0A and then 0x1B.
                const auto byte = parseUnsigned("0x" + word.substr(d, 2), 0xFF);
                if (!byte)
                    return "'" + word + "' is neither hex bytes nor OFFSET=VALUE";
                if (next >= BLOCK_BYTES)
                    return "more than 1024 bytes";
                command.bytes.put8(next++, static_cast<std::uint8_t>(*byte));
            }
            continue;
        }
        const std::string place = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        const std::size_t colon = place.find(':');
        // Without a colon the width is 16 bits, so "4=300" writes two bytes at offsets 4 and 5.
        const std::string width = colon == std::string::npos ? "16" : place.substr(colon + 1);
        const auto offset = parseUnsigned(place.substr(0, colon), BLOCK_BYTES - 1);
        if (!offset)
            return "'" + word + "': the offset must be 0..1023";
        // A throwaway Float32 field at offset 0 lets putFieldValue parse the float, including its
        // bits: form. The real offset is passed in as base.
        if (width == "f") {
            FieldSpec field{"raw", 0, FieldType::Float32, false, 0, {}, false, ""};
            if (*offset + 4 > BLOCK_BYTES)
                return "'" + word + "' runs past byte 1023";
            if (std::string problem = putFieldValue(command.bytes, *offset, field, value);
                !problem.empty())
                return "'" + word + "': expected a float";
            continue;
        }
        const auto bits = parseUnsigned(width, 32);
        // parseUnsigned only bounds the width at 32. This line narrows it to whole bytes.
        if (!bits || (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32))
            return "'" + word + "': the width is 8, 16, 24, 32 or f";
        const std::size_t bytes = static_cast<std::size_t>(*bits / 8);
        if (*offset + bytes > BLOCK_BYTES)
            return "'" + word + "' runs past byte 1023";
        // For 24 bits this gives 0xFFFFFF.
        const std::uint64_t maximum = (std::uint64_t{1} << *bits) - 1;
        std::optional<std::uint64_t> number = parseUnsigned(value, maximum);
        // A negative value is stored as two's complement in the width. At 8 bits, "-1" becomes
        // (256 - 1) & 255 = 255, "-128" becomes 128, and "-129" is rejected because its magnitude
        // exceeds 128.
        if (!number && value.starts_with('-')) {
            if (const auto magnitude = parseUnsigned(value.substr(1), (maximum + 1) / 2))
                number = (maximum + 1 - *magnitude) & maximum;
        }
        if (!number)
            return "'" + word + "': the value does not fit in " + width + " bits";
        // Bytes are written little-endian, with the lowest byte at the offset.
        for (std::size_t b = 0; b < bytes; ++b)
            command.bytes.put8(*offset + b, static_cast<std::uint8_t>(*number >> (8 * b)));
    }
    return {};
}

} // namespace

// Reads bytes 0 and 1 little-endian, so 0x34 then 0x12 gives 0x1234. slot() reads bytes 2 and 3
// the same way.
std::uint32_t PreparedCommand::code() const {
    return bytes.bytes[0] | bytes.bytes[1] << 8;
}

std::uint32_t PreparedCommand::slot() const {
    return bytes.bytes[2] | bytes.bytes[3] << 8;
}

// A raw block has no layout, so its name is built from the code, adding the table's name when the
// code is known.
std::string PreparedCommand::name() const {
    if (layout != nullptr)
        return std::string(layout->name);
    const CommandSpec* known = findCommandByCode(code());
    return "raw block (code " + std::to_string(code()) +
           (known != nullptr ? ", " + std::string(known->name) : std::string()) + ")";
}

// Global options may stand anywhere among the words; the remaining words keep their order. On an
// error the function returns before words is replaced, though options set so far stay set.
std::string takeGlobalOptions(std::vector<std::string>& words, GlobalOptions& options) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--verbose" || word == "-v") {
            options.verbose = true;
        } else if (word == "--print-block") {
            options.printBlock = true;
        } else if (word == "--dry-run") {
            options.dryRun = true;
        } else if (word == "--dir" || word == "--timeout" || word == "--poll-us") {
            if (i + 1 >= words.size())
                return word + " needs a value";
            const std::string& value = words[++i];
            if (word == "--dir") {
                options.dir = value;
                continue;
            }
            // Accepts 1..3,600,000 for both timeout and poll interval; zero is rejected.
            const auto number = parseUnsigned(value, 3'600'000);
            if (!number || *number == 0)
                return word + " " + value + ": expected a positive number";
            if (word == "--timeout")
                options.timeoutMs = static_cast<int>(*number);
            else
                options.pollMicroseconds = static_cast<int>(*number);
        } else {
            rest.push_back(word);
        }
    }
    words = std::move(rest);
    return {};
}

// The first word picks the path. A named command's block is rebuilt from its table code before any
// field is written.
std::string parseCommand(const std::vector<std::string>& words, PreparedCommand& command) {
    if (words.empty())
        return "no command given";
    if (words[0] == "raw") {
        command.layout = nullptr;
        return parseRaw(words, command);
    }
    command.layout = findCommand(words[0]);
    if (command.layout == nullptr)
        return "unknown command '" + words[0] + "' (soundctl --help lists them)";
    command.bytes = CommandBytes(command.layout->code);
    return parseFields(words, command);
}

// Trims the dump to whole 16-byte rows up to the last nonzero byte, then caps it at command.size.
// With the last nonzero byte at 37, (37 / 16 + 1) * 16 = 48 gives three rows; with a size of 40,
// the third row stops at byte 39.
std::string blockDump(const PreparedCommand& command) {
    std::string text;
    const auto& bytes = command.bytes.bytes;
    std::size_t last = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != 0)
            last = i;
    const std::size_t end = std::min(command.size, (last / 16 + 1) * 16);
    for (std::size_t row = 0; row < end; row += 16) {
        // The line holds a 5-character offset prefix plus 16 entries of 3 characters, 53 in all,
        // well inside 96. Offsets are printed in decimal.
        char line[96];
        int used = std::snprintf(line, sizeof line, "%04zu:", row);
        for (std::size_t i = row; i < std::min(row + 16, end); ++i)
            used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used),
                                  " %02X", bytes[i]);
        text += line;
        text += '\n';
    }
    // Notes when the command file gets fewer bytes than the block holds.
    if (command.size < bytes.size())
        text += "(command file of " + std::to_string(command.size) + " bytes)\n";
    return text;
}
