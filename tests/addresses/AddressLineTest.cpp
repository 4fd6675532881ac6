// One address line as real lists write it: backups joined by '#', a label after '$', request
// headers after '|'. What is not clearly one of those stays in the address.

#include "AddressLine.h"
#include "AddressPolicy.h"

#include <gtest/gtest.h>

namespace zentavi {

void PrintTo(const AddressAlternative &a, std::ostream *out) {
    *out << '{' << a.address;
    for (const RequestHeader &h : a.headers)
        *out << " [" << h.name << ": " << h.value << ']';
    *out << (a.refusal ? " refused}" : "}");
}

namespace {

using Headers = std::vector<RequestHeader>;

struct LineCase {
    std::string line;
    std::vector<AddressAlternative> alternatives;
};

std::ostream &operator<<(std::ostream &out, const LineCase &c) {
    return out << '"' << c.line << '"';
}

AddressAlternative plain(std::string address, Headers headers = {}) {
    return {std::move(address), std::move(headers), nullptr};
}
AddressAlternative refusedHeaders(std::string address, Headers headers) {
    return {std::move(address), std::move(headers), "control byte"};
}

class ParseAddressLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseAddressLine, SplitsAlternativesLabelsAndHeaders) {
    EXPECT_EQ(parseAddressLine(GetParam().line), GetParam().alternatives);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseAddressLine,
    testing::Values(
        LineCase{"http://h/live.m3u8", {plain("http://h/live.m3u8")}},
        LineCase{"/srv/tv/a.ts", {plain("/srv/tv/a.ts")}},
        // backups: '#' only before a known scheme; otherwise a fragment
        LineCase{
            "http://a/live.m3u8#http://b/live.m3u8#rtmp://c/live",
            {plain("http://a/live.m3u8"), plain("http://b/live.m3u8"), plain("rtmp://c/live")}},
        LineCase{"http://a/x#HTTPS://b/y", {plain("http://a/x"), plain("HTTPS://b/y")}},
        LineCase{"http://host/#/live/1", {plain("http://host/#/live/1")}},
        LineCase{"http://host/a.ts#part", {plain("http://host/a.ts#part")}},
        LineCase{"http://host/a#ftp://b/c", {plain("http://host/a#ftp://b/c")}},
        LineCase{"http://a/x#testcard://bars", {plain("http://a/x"), plain("testcard://bars")}},
        // "#@" before a scheme, as a popular TXT list writes its backups
        LineCase{"http://a/11681-1.m3u8#@http://live.b/2.m3u8#@rtmp://p2.c/3",
                 {plain("http://a/11681-1.m3u8"), plain("http://live.b/2.m3u8"),
                  plain("rtmp://p2.c/3")}},
        LineCase{"http://a/x|User-Agent=u#@http://b/y",
                 {plain("http://a/x", {{"User-Agent", "u"}}), plain("http://b/y")}},
        LineCase{"http://host/a#@home", {plain("http://host/a#@home")}},
        LineCase{"http://host/a#@ftp://b/c", {plain("http://host/a#@ftp://b/c")}},
        // labels: cut where the text after '$' cannot be part of a URL
        LineCase{"http://host/live.m3u8$线路1", {plain("http://host/live.m3u8")}},
        LineCase{"http://host/live.m3u8$HD", {plain("http://host/live.m3u8")}},
        LineCase{"http://host/live.m3u8$hd 1080", {plain("http://host/live.m3u8")}},
        LineCase{"http://h/a.m3u8?token=ab$cd", {plain("http://h/a.m3u8?token=ab$cd")}},
        LineCase{"http://h/a$b/c.ts", {plain("http://h/a$b/c.ts")}},
        LineCase{"http://a/1$源1#http://b/2$源2", {plain("http://a/1"), plain("http://b/2")}},
        LineCase{"http://h/live$x$线路1", {plain("http://h/live")}},
        LineCase{"http://h/a?t=ab$cd$线路1", {plain("http://h/a?t=ab$cd")}},
        // headers: only a whole list of known names; '&' splits only before a known name
        LineCase{"http://host/live.m3u8|User-Agent=okhttp/3.15&Referer=http://portal/",
                 {plain("http://host/live.m3u8",
                        {{"User-Agent", "okhttp/3.15"}, {"Referer", "http://portal/"}})}},
        LineCase{"http://h/a|referrer=http://p/?a=1&b=2&user-agent=Mozilla%2F5.0%20(X11)",
                 {plain("http://h/a",
                        {{"Referer", "http://p/?a=1&b=2"}, {"User-Agent", "Mozilla/5.0 (X11)"}})}},
        LineCase{"http://h/a|Origin=http://o&Cookie=k=v; x=y",
                 {plain("http://h/a", {{"Origin", "http://o"}, {"Cookie", "k=v; x=y"}})}},
        LineCase{"http://h/a|b", {plain("http://h/a|b")}},
        LineCase{"http://h/a|Host=evil", {plain("http://h/a|Host=evil")}},
        LineCase{"http://h/a|User-Agent=x&", {plain("http://h/a", {{"User-Agent", "x&"}})}},
        LineCase{"http://h/a$线路1|User-Agent=x", {plain("http://h/a", {{"User-Agent", "x"}})}},
        LineCase{"http://a/x|User-Agent=u#http://b/y",
                 {plain("http://a/x", {{"User-Agent", "u"}}), plain("http://b/y")}},
        // no header splicing
        LineCase{"http://h/a|User-Agent=x%0d%0aHost: evil",
                 {refusedHeaders("http://h/a", {{"User-Agent", "x\r\nHost: evil"}})}},
        LineCase{"http://h/a|Cookie=%00",
                 {refusedHeaders("http://h/a", {{"Cookie", std::string(1, '\0')}})}},
        LineCase{"", {}}, LineCase{"http://h/" + std::string(kMaxAddressLineBytes, 'a'), {}}));

TEST(HeaderSuffix, WritesWhatTheLineReadsBack) {
    const Headers headers = {{"User-Agent", "Mozilla/5.0 (X11) a&b|c#d$e%f"},
                             {"Referer", "http://p/?a=1&b=2"}};
    const std::string line = "http://h/live.m3u8" + headerSuffix(headers) + "#http://b/x";
    EXPECT_EQ(parseAddressLine(line),
              (std::vector<AddressAlternative>{plain("http://h/live.m3u8", headers),
                                               plain("http://b/x")}));
}

} // namespace
} // namespace zentavi
