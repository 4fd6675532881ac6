#pragma once
// The player's own test cards: pictures made on the spot, so a list can offer a channel that plays
// with no network at all. A list names a card ("testcard://bars"); the graph behind each name is
// fixed here, so nothing of a filter graph ever comes from a list.

#include <optional>
#include <span>
#include <string_view>

namespace zentavi {

struct TestCard {
    std::string_view name;
    std::string_view source; // what libmpv opens
};

inline constexpr std::string_view kTestCardScheme = "testcard";

std::span<const TestCard> testCards();
std::optional<std::string_view> testCardSource(std::string_view name);

} // namespace zentavi
