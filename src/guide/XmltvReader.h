#pragma once
// Reads an XMLTV guide as a stream with expat (no DOM, no external entities, expat's protection
// against entity expansion on) and keeps only what the lists need: for each row the guide knows,
// the programmes in the kept window. A guide is strangers' bytes, so every way it can grow
// memory or time is capped (GuideCaps); a guide stopped by a cap or an error keeps what was read
// before it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GuideNames.h"
#include "GuideTable.h"

namespace zentavi::guide {

struct GuideCaps {
    // expat rescans a token that has not ended on every feed: this much fed without a single
    // callback ends the guide.
    std::size_t maxFedWithoutCallback = std::size_t{1} << 20;
    std::size_t maxDepth = 64;
    std::size_t maxChannels = 200000;
    // Raw text gathered for one title or description before it is cleaned.
    std::size_t maxGatheredText = 4096;
};

// What all the guides of one fetch keep: a row is the first guide's that knows it. Compact (one
// text buffer, small records), so a large guide's reader stays near the size of its table.
class GuideCollection {
  public:
    explicit GuideCollection(std::size_t rowCount, std::size_t maxKeptBytes = kMaxTableBytes);

    std::size_t rowCount() const { return m_rows.size(); }
    std::size_t keptBytes() const { return m_text.size() + m_records * sizeof(Kept); }
    bool full() const { return keptBytes() >= m_maxKeptBytes; }
    bool rowTaken(std::uint32_t row) const { return m_owner[row] >= 0; }

    // Rows sorted, programmes sorted by start, overlaps and absurd times dropped, in [from, to).
    std::vector<RowProgrammes> finish(std::int64_t from, std::int64_t to);
    // The same as the table the player reads (encodeGuideTable of finish()), made without
    // copies.
    std::vector<std::uint8_t> finishTable(std::int64_t from, std::int64_t to);

  private:
    friend class XmltvReader;
    struct Kept {
        std::int64_t start;
        std::int64_t stop;
        std::uint32_t text; // the title, then the description, in m_text
        std::uint16_t titleLength;
        std::uint16_t descLength;
    };
    void add(std::uint32_t row, std::int64_t start, std::int64_t stop, std::string_view title,
             std::string_view desc);
    void drop(std::uint32_t row);
    // Sorts and filters every row in place.
    void settle(std::int64_t from, std::int64_t to);

    std::string m_text;
    std::vector<std::vector<Kept>> m_rows;
    std::vector<int> m_owner; // the guide that has the row, or -1
    std::size_t m_records = 0;
    std::size_t m_maxKeptBytes;
};

enum class ReadOutcome { Reading, Finished, Malformed, TokenTooLong, TooDeep, KeptFull };
const char *describe(ReadOutcome outcome);

class XmltvReader {
  public:
    // Keeps programmes that overlap [from, to) for the rows `matcher` finds, into `collection`
    // as guide number `guide`.
    XmltvReader(const GuideMatcher &matcher, GuideCollection &collection, int guide,
                std::int64_t from, std::int64_t to, GuideCaps caps = {});
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    // False once the guide has ended (an error or a cap); feeding more does nothing.
    bool feed(std::string_view bytes);
    ReadOutcome finish();
    ReadOutcome outcome() const;
    std::size_t programmesKept() const;
    std::string error() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zentavi::guide
