/*
 * Packs programmes into a compact byte table, and checks and unpacks it again. encodeGuideTable()
 * writes what decode() reads, so a change to the layout has to be made in both. decode() accepts a
 * table whole or not at all, and the order it enforces, rows ascending and programmes without
 * overlap, is what lets nowNext() use a binary search. Texts lie in one string and programmes in
 * one array, with m_rowBegin marking where each row starts. cleanGuideText() makes text that
 * isCleanGuideText() accepts under the same limit.
 */
#include "GuideTable.h"

#include <algorithm>
#include <cstring>

namespace zentavi::guide {

namespace {

constexpr std::uint8_t kMagic[4] = {'Z', 'G', 'T', '1'};

// Writes the low `bytes` bytes, lowest first, whatever the machine's own order: 0x0102 in two
// bytes becomes 02 01. Higher bits are dropped, so the value must fit.
void put(std::vector<std::uint8_t> &out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Walks the bytes with a bounds check before each read. m_at never passes the size, so the
// subtraction in the checks can't wrap, and a failed read leaves the position where it was.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool take(int bytes, std::uint64_t &value) {
        if (m_bytes.size() - m_at < static_cast<std::size_t>(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{m_bytes[m_at + i]} << (8 * i);
        m_at += bytes;
        return true;
    }
    bool text(std::size_t length, std::string_view &out) {
        if (m_bytes.size() - m_at < length)
            return false;
        // A view into the input, not a copy; decode() appends it to the table's own text.
        out = {reinterpret_cast<const char *>(m_bytes.data() + m_at), length};
        m_at += length;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

  private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// The length of the UTF-8 sequence at `at` and its code point, or 0 when it is not valid.
std::size_t utf8At(std::string_view text, std::size_t at, char32_t &point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // C0 and C1 could only begin an overlong form and F5 upwards would pass U+10FFFF, so neither
    // is accepted as a lead byte.
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // The least code point for each length, to refuse overlong forms: E0 80 AF decodes to 0x2F,
    // below the 0x800 a three-byte sequence must reach. Surrogates are refused as well.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

bool isControl(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
           point == 0xFEFF;
}

} // namespace

// Drops invalid bytes and turns each run of blanks and control characters into one space, with
// none at either end. A space is only remembered until the next visible character, so one at the
// end is never written.
std::string cleanGuideText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    bool space = false;
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const std::size_t length = utf8At(text, at, point);
        if (length == 0) {
            // Only one byte is skipped, so a valid character right after a broken lead byte is
            // still found.
            ++at;
            continue;
        }
        const bool blank = point == ' ' || point == 0x3000 || isControl(point);
        if (blank) {
            space = !out.empty();
        } else {
            const std::size_t needed = (space ? 1 : 0) + length;
            // Cut at a whole character, with the pending space counted: under a limit of 4 bytes,
            // `中 国` needs 3 + 1 + 3 and ends as `中`.
            if (out.size() + needed > maxBytes)
                break;
            if (space)
                out.push_back(' ');
            space = false;
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

// Stricter about bad bytes than the cleaning, as it refuses where that repairs. Blanks inside the
// text are not looked at, and empty text passes, so decode() tests for an empty title itself.
bool isCleanGuideText(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes || text.starts_with(' ') || text.ends_with(' '))
        return false;
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const std::size_t length = utf8At(text, at, point);
        if (length == 0 || isControl(point))
            return false;
        at += length;
    }
    return true;
}

// Writes the rows as given; order, limits and clean text are up to the caller, and decode()
// refuses a table that breaks them. A programme takes 20 bytes plus its title and description.
std::vector<std::uint8_t> encodeGuideTable(const std::vector<RowProgrammes> &rows) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    put(out, rows.size(), 4);
    for (const RowProgrammes &row : rows) {
        put(out, row.row, 4);
        put(out, row.programmes.size(), 2);
        for (const Programme &programme : row.programmes) {
            put(out, static_cast<std::uint64_t>(programme.start), 8);
            put(out, static_cast<std::uint64_t>(programme.stop), 8);
            put(out, programme.title.size(), 2);
            out.insert(out.end(), programme.title.begin(), programme.title.end());
            put(out, programme.desc.size(), 2);
            out.insert(out.end(), programme.desc.begin(), programme.desc.end());
        }
    }
    return out;
}

std::optional<GuideTable> GuideTable::decode(std::span<const std::uint8_t> bytes,
                                             std::size_t rowCount, std::int64_t now) {
    // Eight bytes hold the mark and the row count, the least a table can have. The size is tested
    // before memcmp() reads.
    if (bytes.size() > kMaxTableBytes || bytes.size() < 8 ||
        std::memcmp(bytes.data(), kMagic, 4) != 0)
        return std::nullopt;
    Reader reader(bytes.subspan(4));
    std::uint64_t rows = 0;
    if (!reader.take(4, rows) || rows > rowCount)
        return std::nullopt;
    // What the reader keeps (a programme overlapping the window, no longer than the longest),
    // and a day either side: the reader's clock is the machine's too, but a fetch takes time.
    const std::int64_t earliest = now - kKeptBeforeSeconds - kMaxProgrammeSeconds - 86400;
    const std::int64_t latest = now + kKeptAheadSeconds + kMaxProgrammeSeconds + 86400;
    GuideTable table;
    // The slots of row r run from m_rowBegin[r] to m_rowBegin[r + 1], hence one entry more than
    // rows. With four rows, two programmes in row 1 and one in row 3, it ends up as 0, 0, 2, 2, 3.
    table.m_rowBegin.assign(rowCount + 1, 0);
    std::int64_t previousRow = -1;
    for (std::uint64_t i = 0; i < rows; ++i) {
        std::uint64_t row = 0, count = 0;
        // Rows must ascend strictly, which also refuses a repeated row. Rows without programmes
        // are left out of the table, not written with a count of 0.
        if (!reader.take(4, row) || !reader.take(2, count) || row >= rowCount ||
            static_cast<std::int64_t>(row) <= previousRow || count == 0 ||
            count > kMaxProgrammesPerRow)
            return std::nullopt;
        // Rows skipped since the last one get the same start as this row and so come out empty.
        for (std::int64_t skipped = previousRow + 1; skipped <= static_cast<std::int64_t>(row);
             ++skipped)
            table.m_rowBegin[skipped] = static_cast<std::uint32_t>(table.m_slots.size());
        previousRow = static_cast<std::int64_t>(row);
        // The first programme is measured against the window's early end, each later one against
        // the stop before it. Gaps are allowed, overlaps are not.
        std::int64_t previousStop = earliest;
        for (std::uint64_t p = 0; p < count; ++p) {
            std::uint64_t start = 0, stop = 0, titleLength = 0, descLength = 0;
            std::string_view title, desc;
            if (!reader.take(8, start) || !reader.take(8, stop) || !reader.take(2, titleLength) ||
                !reader.text(titleLength, title) || !reader.take(2, descLength) ||
                !reader.text(descLength, desc))
                return std::nullopt;
            const auto begins = static_cast<std::int64_t>(start);
            const auto ends = static_cast<std::int64_t>(stop);
            // The order counts: once the start is known to be no earlier than previousStop and the
            // stop no later than `latest`, the subtraction can't overflow.
            if (begins < previousStop || ends <= begins || ends > latest ||
                ends - begins > kMaxProgrammeSeconds || title.empty() ||
                !isCleanGuideText(title, kMaxTitleBytes) || !isCleanGuideText(desc, kMaxDescBytes))
                return std::nullopt;
            previousStop = ends;
            table.m_lastStop = std::max(table.m_lastStop, ends);
            // Offsets instead of views, because m_text may move its storage while it grows.
            const auto titleAt = static_cast<std::uint32_t>(table.m_text.size());
            table.m_text.append(title);
            const auto descAt = static_cast<std::uint32_t>(table.m_text.size());
            table.m_text.append(desc);
            table.m_slots.push_back({begins, ends, titleAt, descAt,
                                     static_cast<std::uint16_t>(titleLength),
                                     static_cast<std::uint16_t>(descLength)});
        }
    }
    // Bytes left over after the last row make the whole table invalid.
    if (!reader.atEnd())
        return std::nullopt;
    // Closes the last row and leaves those after it empty; with no rows at all, it fills every
    // entry with 0.
    for (std::size_t row = static_cast<std::size_t>(previousRow + 1); row <= rowCount; ++row)
        table.m_rowBegin[row] = static_cast<std::uint32_t>(table.m_slots.size());
    table.m_text.shrink_to_fit();
    table.m_slots.shrink_to_fit();
    return table;
}

// The views point into m_text and last only as long as the table does.
GuideTable::Entry GuideTable::entry(const Slot &slot) const {
    const std::string_view text(m_text);
    return {slot.start, slot.stop, text.substr(slot.title, slot.titleLength),
            text.substr(slot.desc, slot.descLength)};
}

GuideTable::NowNext GuideTable::nowNext(std::size_t row, std::int64_t time) const {
    NowNext result;
    // Also covers a table that was never decoded, whose m_rowBegin is empty.
    if (row + 1 >= m_rowBegin.size())
        return result;
    const Slot *begin = m_slots.data() + m_rowBegin[row];
    const Slot *end = m_slots.data() + m_rowBegin[row + 1];
    // The first programme that ends after `time`.
    const Slot *at = std::upper_bound(
        begin, end, time, [](std::int64_t t, const Slot &slot) { return t < slot.stop; });
    if (at == end)
        return result;
    // With programmes 100–200 and 250–300, time 150 gives the first as now and the second as next.
    // At 200 the first is over, so now stays empty and next is the second.
    if (at->start <= time) {
        result.now = entry(*at);
        ++at;
    }
    if (at != end)
        result.next = entry(*at);
    return result;
}

} // namespace zentavi::guide
