#pragma once
// The Han characters' Mandarin readings (toneless, ü spelt v) and simplified forms, generated
// from Unihan at build time by tools/make_han_table.py.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zentavi::han {

// All syllables one after another; syllable i spans kSyllableStarts[i] to [i + 1].
extern const char kSyllableText[];
extern const std::uint16_t kSyllableStarts[];
// Reading set s holds the syllables kSetMembers[kSetStarts[s]] to [kSetStarts[s + 1]]; set 0
// is empty.
extern const std::uint16_t kSetStarts[];
extern const std::uint16_t kSetMembers[];
// The reading set of each code point from kDenseFirst to kDenseLast, where nearly all
// characters in use lie; the others by a sorted search.
inline constexpr char32_t kDenseFirst = 0x3400;
inline constexpr char32_t kDenseLast = 0x9FFF;
extern const std::uint16_t kDenseSets[];
extern const std::uint32_t kSparseCodePoints[];
extern const std::uint16_t kSparseSets[];
extern const std::size_t kSparseCount;
// Sorted traditional (or variant) forms and their simplified forms.
extern const std::uint32_t kTraditional[];
extern const std::uint32_t kSimplified[];
extern const std::size_t kVariantCount;
extern const std::size_t kSyllableCount;
extern const std::size_t kSetCount;

// The reading set of a code point; 0 when it has no reading.
std::uint16_t readingSet(char32_t c);
// The syllables of a reading set.
inline std::size_t syllableCount(std::uint16_t set) {
    return kSetStarts[set + 1] - kSetStarts[set];
}
inline std::string_view syllable(std::uint16_t set, std::size_t i) {
    const std::uint16_t id = kSetMembers[kSetStarts[set] + i];
    return {kSyllableText + kSyllableStarts[id],
            static_cast<std::size_t>(kSyllableStarts[id + 1] - kSyllableStarts[id])};
}
// The simplified form of a character; the character itself when it has none.
char32_t simplified(char32_t c);
// What the table costs in bytes.
std::size_t tableBytes();

} // namespace zentavi::han
