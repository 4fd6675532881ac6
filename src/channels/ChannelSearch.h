#pragma once
// Finding channels by what is typed: a fragment of the name in any case or width, with or
// without its punctuation and spaces, in simplified or traditional characters, or the pinyin of
// its Chinese part (initials, whole syllables, or a mix). Plain C++, so it is tested on its own.

#include "ChannelEntries.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentavi {

// The names of one list folded for searching: lower case, half width, simplified, with
// punctuation and spaces left out (where they were is kept, as it marks word starts). UTF-16,
// all names in one buffer.
class ChannelSearchIndex {
  public:
    ChannelSearchIndex() = default;
    explicit ChannelSearchIndex(const ChannelEntries &names);

    std::size_t size() const { return m_ends.size(); }
    std::u16string_view folded(std::size_t row) const {
        const std::size_t begin = row == 0 ? 0 : m_ends[row - 1];
        return std::u16string_view(m_text).substr(begin, m_ends[row] - begin);
    }
    // Whether punctuation or a space was left out just before this unit of the buffer.
    bool separatedBefore(std::size_t row, std::size_t at) const;
    bool hasHan(std::size_t row) const { return (m_han[row / 64] >> (row % 64)) & 1; }
    // The letters that can begin a match in the name: its own, and its characters' initials.
    std::uint32_t firstLetters(std::size_t row) const { return m_firstLetters[row]; }
    std::size_t memoryUsed() const;

  private:
    std::u16string m_text;
    std::vector<std::uint32_t> m_ends;
    std::vector<std::uint64_t> m_separated; // a bit per unit of m_text
    std::vector<std::uint64_t> m_han;       // a bit per name
    std::vector<std::uint32_t> m_firstLetters;
};

// Folds typed or listed text as the index does; separators are dropped.
std::u16string foldForSearch(std::string_view utf8);

// How well a name matches, best first.
enum class MatchKind : std::uint8_t {
    Whole,
    Prefix,
    WordStart,
    Inside,
    PinyinFromStart,
    Pinyin,
    NoMatch,
};

// Ranks one folded name against a folded query (the index's separators give word starts).
// Exposed for the tests; the finder is what the list uses.
MatchKind matchKind(const ChannelSearchIndex &index, std::size_t row, std::u16string_view query,
                    bool *insideLongerNumber = nullptr);

// The rows that match a query, best first, ties in list order. Typing on narrows the last result
// instead of searching the whole list again; going back reuses the earlier results.
class ChannelFinder {
  public:
    explicit ChannelFinder(const ChannelSearchIndex *index) : m_index(index) {}

    // The matching rows for the text typed so far (UTF-8); an empty filter (nothing left after
    // folding) gives every row in order.
    const std::vector<std::uint32_t> &find(std::string_view typed);
    bool showsAll() const { return m_steps.empty(); }

  private:
    struct Step {
        std::u16string query;
        std::vector<std::uint32_t> rows; // in list order
    };
    const ChannelSearchIndex *m_index;
    std::vector<Step> m_steps;
    std::vector<std::uint32_t> m_ranked;
};

} // namespace zentavi
