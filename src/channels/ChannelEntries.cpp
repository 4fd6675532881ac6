/*
 * Appends entries to one shared text and records where each ends, which is where the next begins.
 */
#include "ChannelEntries.h"

#include <algorithm>

namespace zentavi {

void ChannelEntries::push_back(std::string_view entry) {
    m_text.append(entry);
    // Taken after the append: "ab" then "cde" gives ends 2 and 5, so entry 1 is bytes 2 to 4.
    m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
}

void ChannelEntries::pushWithoutCarriageReturns(std::string_view entry) {
    if (entry.find('\r') == std::string_view::npos) {
        push_back(entry);
        return;
    }
    std::ranges::copy_if(entry, std::back_inserter(m_text), [](char byte) { return byte != '\r'; });
    // Recorded even if nothing but carriage returns came in, which leaves an empty entry.
    m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
}

void ChannelEntries::clear() {
    m_text.clear();
    m_ends.clear();
}

void ChannelEntries::shrinkToFit() {
    m_text.shrink_to_fit();
    m_ends.shrink_to_fit();
}

bool operator==(const ChannelEntries &entries, const std::vector<std::string> &strings) {
    return std::ranges::equal(entries, strings);
}

} // namespace zentavi
