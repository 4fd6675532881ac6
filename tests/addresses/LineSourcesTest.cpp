// A line read into its sources, as the player and the importer both read it.

#include "LineSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentavi {
namespace {

// Flat copy of one parsed source, so that a table row can spell out what it expects. The defaults
// on the last two members let a row stop after the scheme when no headers are due.
struct Source {
    std::string address;
    AddressKind kind;
    std::string scheme;
    std::vector<RequestHeader> headers = {};
    bool refused = false; // its headers

    friend bool operator==(const Source &, const Source &) = default;
};

// googletest picks this overload by argument lookup when a comparison fails. It prints only the
// number of headers, so two sources that differ in a header's text look alike in the output.
void PrintTo(const Source &s, std::ostream *out) {
    *out << '{' << s.address << ' ' << static_cast<int>(s.kind) << ' ' << s.scheme << ' '
         << s.headers.size() << (s.refused ? " refused}" : "}");
}

// The refusal is reduced to whether there is one, so the rows do not depend on its wording.
std::vector<Source> read(const std::string &line) {
    std::vector<Source> sources;
    for (const LineSource &s : lineSources(line))
        sources.push_back(
            {s.address, s.verdict.kind, s.verdict.scheme, s.headers, s.refusal != nullptr});
    return sources;
}

TEST(LineSources, EachWithItsKindSchemeAndHeadersAndNoBlanksAround) {
    using enum AddressKind;
    const RequestHeader agent = {"User-Agent", "u"};
    // In the first row one line gives four sources: the header after '|' belongs to the first
    // alone, and the refused address still keeps its place, with an empty scheme.
    const std::pair<std::string, std::vector<Source>> cases[] = {
        {"HTTP://a/x.m3u8|User-Agent=u#file:///srv/tv/a.ts#testcard://bars#udp://@:1?localport=9",
         {{"HTTP://a/x.m3u8", Network, "http", {agent}},
          {"file:///srv/tv/a.ts", LocalFile, ""},
          {"testcard://bars", TestCard, "testcard"},
          {"udp://@:1?localport=9", Refused, ""}}},
        // FFmpeg would ask for "x.ts%20": the blanks a list writes around an address go.
        {"http://a/x.ts $线路1", {{"http://a/x.ts", Network, "http"}}},
        {"http://a/x.ts #udp://@239.0.0.1:1234\t",
         {{"http://a/x.ts", Network, "http"}, {"udp://@239.0.0.1:1234", Network, "udp"}}},
        {"http://a/x.ts \t|User-Agent=u", {{"http://a/x.ts", Network, "http", {agent}}}},
        {"http://a/x.ts|User-Agent=%0d",
         {{"http://a/x.ts", Network, "http", {{"User-Agent", "\r"}}, true}}},
        {"http://a/ x.ts", {{"http://a/ x.ts", Network, "http"}}},
        {"http://" + std::string(kMaxAddressLineBytes, 'a'), {}},
    };
    for (const auto &[line, sources] : cases)
        EXPECT_EQ(read(line), sources) << line;
}

} // namespace
} // namespace zentavi
