/*
 * Turns a fixed-size command block into readable text, and into hex and back. Decoding looks the
 * code word up in the command table and then formats each field spec's bytes by its type. Exact
 * named values are tried first, flag sets are split into names, and a batch adds a count and
 * numbered entries. Numeric reads go through bytesAt, which reads little-endian and treats bytes
 * past the block's end as zero. blockHex and blockFromHex give a compact round trip of the raw
 * bytes for traces.
 */
#include "protocol/command_decoding.h"

#include "protocol/command_table.h"
#include "protocol/payload.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

namespace {

constexpr std::uint32_t ABSENT_X_BITS = 0x4B7FFFFF; // 16777215.0f
constexpr std::size_t TEXT_BYTES = payload::TEXT_SIZE;
// Uppercase digits indexed by a nibble, used for quoted escapes and for blockHex.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Little-endian: bytes 0x34 0x12 give 0x1234. The bound test on pos + i keeps a field spec that
// runs off the block from reading outside it.
std::uint32_t bytesAt(CommandBlockView block, std::size_t pos, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count && pos + i < block.size(); ++i)
        value |= static_cast<std::uint32_t>(block[pos + i]) << (8 * i);
    return value;
}

// to_chars writes lowercase digits, hence the transform: 255 gives "0xFF".
std::string hexNumber(std::uint32_t value) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    std::string digits(text, end);
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c); });
    return "0x" + digits;
}

std::string floatText(std::uint32_t bits) {
    char text[32];
    // Uses the shortest decimal that reads back as the same float, from the raw bits.
    const auto end = std::to_chars(text, text + sizeof text, std::bit_cast<float>(bits)).ptr;
    return std::string(text, end);
}

// Returns the first name whose value equals the whole word. In integerText it wins over any flag
// split.
const NamedValue* exactName(const FieldSpec& field, std::uint32_t value) {
    for (const NamedValue& named : field.names)
        if (named.value == value)
            return &named;
    return nullptr;
}

// Flag words joined with '+', the bits no word covers in hex. Words of more
// bits come first, so that a two-bit choice is not read as two flags.
std::string flagText(const FieldSpec& field, std::uint32_t value) {
    // Zero-valued names are skipped, since every value contains them and they would always be
    // printed.
    std::vector<const NamedValue*> words;
    for (const NamedValue& named : field.names)
        if (named.value != 0)
            words.push_back(&named);
    // stable_sort keeps table order among names with the same number of bits.
    std::stable_sort(words.begin(), words.end(), [](const NamedValue* a, const NamedValue* b) {
        return std::popcount(a->value) > std::popcount(b->value);
    });
    std::string text;
    // With names 0x3 "both" and 0x1 "a", value 0x7 first loses 0x3 to "both". "a" is then skipped
    // because its bit is gone, and the leftover 0x4 prints as "both+4".
    std::uint32_t rest = value;
    for (const NamedValue* named : words) {
        if ((rest & named->value) != named->value)
            continue;
        rest &= ~named->value;
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a literal added to a std::string.
        if (!text.empty())
            text += '+';
        text += named->name;
    }
    // When no name fits, value 0 prints "0". Leftovers under 10 print in decimal, and larger ones
    // in hex: 16 prints "0x10".
    if (rest != 0 || text.empty()) {
        if (!text.empty())
            text += '+';
        text += rest < 10 ? std::to_string(rest) : hexNumber(rest);
    }
    return text;
}

// Tries an exact name, then a flag split when the field is a flag set, then plain decimal.
std::string integerText(const FieldSpec& field, std::uint32_t value) {
    if (const NamedValue* named = exactName(field, value))
        return std::string(named->name);
    if (field.flagSet)
        return flagText(field, value);
    return std::to_string(value);
}

// Reads at most TEXT_BYTES bytes and stops at the first zero or at the block's end. A tab (0x09)
// prints as \x09.
std::string quotedText(CommandBlockView block, std::size_t pos) {
    std::string text = "\"";
    for (std::size_t i = pos; i < pos + TEXT_BYTES && i < block.size() && block[i] != 0; ++i) {
        const std::uint8_t c = block[i];
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            text += "\\x";
            text += HEX_DIGITS[c >> 4];
            text += HEX_DIGITS[c & 0xF];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

std::string fieldValue(CommandBlockView block, std::size_t base, const FieldSpec& field) {
    const std::size_t pos = base + field.offset;
    switch (field.type) {
    case FieldType::Unsigned16:
        return integerText(field, bytesAt(block, pos, 2));
    case FieldType::Signed16: {
        const std::uint32_t raw = bytesAt(block, pos, 2);
        // The sentinel test uses the raw unsigned word, so 0xFFFF can print its name. Otherwise
        // the word is reinterpreted as signed: 0xFFFE gives -2.
        if (const NamedValue* named = exactName(field, raw))
            return std::string(named->name);
        return std::to_string(static_cast<std::int16_t>(raw));
    }
    case FieldType::Value24:
        return integerText(field, bytesAt(block, pos, 3));
    case FieldType::Float32:
        return floatText(bytesAt(block, pos, 4));
    // Only the x word is tested for the left-out marker. y and z follow at +4 and +8.
    case FieldType::Vector:
        if (bytesAt(block, pos, 4) == ABSENT_X_BITS)
            return "absent";
        return floatText(bytesAt(block, pos, 4)) + "," + floatText(bytesAt(block, pos + 4, 4)) +
               "," + floatText(bytesAt(block, pos + 8, 4));
    case FieldType::Text:
        return quotedText(block, pos);
    }
    // Reached only for a type value outside the enum's cases.
    return {};
}

void appendFields(std::string& text, CommandBlockView block, std::size_t base,
                  std::span<const FieldSpec> fields) {
    for (const FieldSpec& field : fields) {
        // A separator goes in only when the text does not already end in a space, so entries after
        // "[k] " are not spaced twice.
        if (!text.empty() && text.back() != ' ')
            text += ' ';
        text += std::string(field.name) + "=" + fieldValue(block, base, field);
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string_view commandNameOfCode(std::uint32_t code) {
    const CommandSpec* command = findCommandByCode(code);
    return command != nullptr ? command->name : "none";
}

std::string decodeCommandFields(CommandBlockView block) {
    // The code is the little-endian word in bytes 0 and 1. An unknown code gives an empty string.
    const CommandSpec* command = findCommandByCode(bytesAt(block, 0, 2));
    std::string text;
    if (command == nullptr)
        return text;
    appendFields(text, block, 0, command->fields);
    if (command->batch == nullptr)
        return text;
    const BatchSpec& batch = *command->batch;
    const std::uint32_t count = bytesAt(block, batch.countOffset, 2);
    if (!text.empty())
        text += ' ';
    text += "count=" + std::to_string(count);
    // The real count is always printed, but the entries are capped at the table's maximum. If
    // maxEntries were 8, a count of 20 would print count=20 and entries [1] to [8].
    const std::uint32_t entries = std::min<std::uint32_t>(count, batch.maxEntries);
    for (std::uint32_t k = 0; k < entries; ++k) {
        text += " [" + std::to_string(k + 1) + "] ";
        // Entry k starts at firstEntryOffset + k × entrySize, and the entry's field offsets count
        // from there.
        appendFields(text, block, batch.firstEntryOffset + std::size_t{k} * batch.entrySize,
                     batch.entryFields);
    }
    return text;
}

std::string blockHex(CommandBlockView block) {
    // Scans back for the last nonzero byte but keeps at least the 2-byte code word. A block whose
    // only other nonzero byte is byte 5 gives 12 digits.
    std::size_t end = 2;
    for (std::size_t i = block.size(); i > end; --i)
        if (block[i - 1] != 0) {
            end = i;
            break;
        }
    std::string text;
    text.reserve(2 * end);
    for (std::size_t i = 0; i < end; ++i) {
        text += HEX_DIGITS[block[i] >> 4];
        text += HEX_DIGITS[block[i] & 0xF];
    }
    return text;
}

bool blockFromHex(std::string_view hex, std::span<std::uint8_t, COMMAND_BLOCK_BYTES> block) {
    // These two failures leave the block untouched. A bad digit further on returns false after the
    // block has been cleared and partly written.
    if (hex.size() % 2 != 0 || hex.size() / 2 > block.size())
        return false;
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // High nibble first: "A7" gives 0xA7. Lowercase digits are accepted too.
        block[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}
