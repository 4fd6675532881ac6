/*
 * Keeps a fixed table of names and libmpv sources and looks a source up by name.
 */
#include "TestCards.h"

#include <algorithm>

namespace zentavi {

namespace {

// In each graph the chain ending in [out0] makes the picture and the one ending in [out1] the
// sound, a tone or silence. The life card is computed at 320x240 and doubled to 640x480.
constexpr TestCard kTestCards[] = {
    {"pattern", "av://lavfi:testsrc2=size=640x360:rate=25[out0];"
                "sine=frequency=1000:sample_rate=48000,volume=0.15[out1]"},
    {"bars", "av://lavfi:smptehdbars=size=640x360:rate=25[out0];"
             "sine=frequency=440:sample_rate=48000,volume=0.15[out1]"},
    {"fractal", "av://lavfi:mandelbrot=size=640x360:rate=25[out0];"
                "anullsrc=r=48000:cl=stereo[out1]"},
    {"smpte", "av://lavfi:smptebars=size=640x360:rate=25[out0];"
              "sine=frequency=600:sample_rate=48000,volume=0.15[out1]"},
    {"grid", "av://lavfi:testsrc=size=640x360:rate=25[out0];"
             "sine=frequency=880:sample_rate=48000,volume=0.15[out1]"},
    {"life", "av://lavfi:life=size=320x240:mold=10:rate=25:ratio=0.1:death_color=#C83232:"
             "life_color=#00ff00,scale=640:480:flags=neighbor[out0];"
             "anullsrc=r=48000:cl=stereo[out1]"},
};

} // namespace

std::span<const TestCard> testCards() {
    return kTestCards;
}

std::optional<std::string_view> testCardSource(std::string_view name) {
    // The match is exact, case included: "bars" finds its card, "Bars" gives nothing.
    const auto card = std::ranges::find(kTestCards, name, &TestCard::name);
    if (card == std::end(kTestCards))
        return std::nullopt;
    // The view points into a string literal, so it stays valid for the whole run.
    return card->source;
}

} // namespace zentavi
