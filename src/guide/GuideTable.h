#pragma once
// What the guide reader hands the player: for each row (a channel name the player sent) that a
// guide knows, its programmes in time order. Encoded compactly by the confined reader; the player
// decodes it as it reads a decoder's messages: every count, length, time and text checked, and
// anything out of bounds refuses the whole table.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentavi::guide {

// What is kept of a guide, and so the most a table may be.
inline constexpr std::size_t kMaxTableBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxTitleBytes = 200;
inline constexpr std::size_t kMaxDescBytes = 200;
inline constexpr std::size_t kMaxProgrammesPerRow = 400;
// Kept: from an hour ago to a day ahead; the player accepts a little either side (clocks).
inline constexpr std::int64_t kKeptBeforeSeconds = 3600;
inline constexpr std::int64_t kKeptAheadSeconds = 24 * 3600;
inline constexpr std::int64_t kMaxProgrammeSeconds = 2 * 24 * 3600;

struct Programme {
    std::int64_t start = 0; // seconds since the epoch
    std::int64_t stop = 0;
    std::string title;
    std::string desc; // the description's first line, or empty
};

struct RowProgrammes {
    std::uint32_t row = 0;
    std::vector<Programme> programmes;
};

// Rows in increasing order, each with programmes sorted and not overlapping.
std::vector<std::uint8_t> encodeGuideTable(const std::vector<RowProgrammes> &rows);

// The player's copy: one text buffer, one array of programmes, an index by row.
class GuideTable {
  public:
    struct Entry {
        std::int64_t start = 0;
        std::int64_t stop = 0;
        std::string_view title;
        std::string_view desc;
    };
    struct NowNext {
        std::optional<Entry> now;
        std::optional<Entry> next;
    };

    // Nothing for a table that breaks any rule; `now` bounds the times.
    static std::optional<GuideTable> decode(std::span<const std::uint8_t> bytes,
                                            std::size_t rowCount, std::int64_t now);

    std::size_t rowCount() const { return m_rowBegin.empty() ? 0 : m_rowBegin.size() - 1; }
    std::size_t programmeCount() const { return m_slots.size(); }
    // The programme on at `time` and the one after it (or the next one when none is on).
    NowNext nowNext(std::size_t row, std::int64_t time) const;
    // The last stop of any programme: after it the table has nothing to say.
    std::int64_t lastStop() const { return m_lastStop; }

  private:
    struct Slot {
        std::int64_t start;
        std::int64_t stop;
        std::uint32_t title; // offset into m_text
        std::uint32_t desc;
        std::uint16_t titleLength;
        std::uint16_t descLength;
    };
    Entry entry(const Slot &slot) const;

    std::string m_text;
    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_rowBegin; // rowCount + 1 offsets into m_slots
    std::int64_t m_lastStop = 0;
};

// Text as the table allows it: valid UTF-8, no control characters (a line break or tab becomes a
// space), spaces collapsed and trimmed, cut to `maxBytes` on a character boundary.
std::string cleanGuideText(std::string_view text, std::size_t maxBytes);
bool isCleanGuideText(std::string_view text, std::size_t maxBytes);

} // namespace zentavi::guide
