// Reads and decodes a generated 100,000-record channel list (about 8 MB), in GBK and in
// UTF-8, side by side; prints the median of each and its ratio to the bare read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <iconv.h>
#include <unistd.h>

#include "Statistics.h"

#include "ChannelListFile.h"

namespace {

namespace fs = std::filesystem;
using namespace zentavi;
using zentavi::bench::median;

constexpr int recordCount = 100000;
// An odd count makes the median a sample that was really measured: of 15 sorted times, the one at
// index 7.
constexpr int rounds = 15;

std::string toGb18030(const std::string &utf8) {
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    // Twice the UTF-8 size always suffices: GB18030 needs one byte for ASCII and at most four for
    // any other character, which takes at least two in UTF-8.
    std::string out(utf8.size() * 2, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *outPos = out.data();
    std::size_t outLeft = out.size();
    iconv(converter, &in, &inLeft, &outPos, &outLeft);
    iconv_close(converter);
    // iconv has lowered outLeft by what it wrote. Four Chinese characters are 12 bytes in UTF-8,
    // so the buffer has 24; 8 are written, 16 are left, and the string shrinks to 8.
    out.resize(out.size() - outLeft);
    return out;
}

std::string makeChannelList(bool gbk) {
    const std::vector<std::string> stations = {"中央电视台综合", "湖南卫视", "凤凰卫视中文台",
                                               "广东体育频道", "东方卫视"};
    std::string text;
    // Records average a little over 89 bytes in UTF-8 and fewer in GBK, so the text is built
    // without reallocating.
    text.reserve(recordCount * 90);
    char address[128];
    for (int i = 0; i < recordCount; ++i) {
        // Record 251 gets the station at index 251 % 5 = 1 and, below, host number 251 % 250 = 1;
        // the running number keeps every name distinct.
        const std::string name = stations[i % stations.size()] + " 高清 " + std::to_string(i);
        // Only the name is converted: the address line is ASCII, which has the same bytes in both
        // encodings.
        text += gbk ? toGb18030(name) : name;
        std::snprintf(address, sizeof address,
                      "\r\nhttp://198.51.100.%d:8080/live/channel%06d/index.m3u8\r\n", i % 250, i);
        text += address;
    }
    return text;
}

} // namespace

int main() {
    const fs::path directory =
        fs::temp_directory_path() / ("zentavi-bench-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    const std::string gbkPath = (directory / "gbk.dat").string();
    const std::string utf8Path = (directory / "utf8.dat").string();
    // Each temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before a variant reads it.
    std::ofstream(gbkPath, std::ios::binary) << makeChannelList(true);
    std::ofstream(utf8Path, std::ios::binary) << makeChannelList(false);

    struct Variant {
        const char *label;
        std::function<std::size_t()> run;
        std::vector<double> samples;
    };
    // The bare read must stay first, since the printed ratios are taken against variants.front().
    std::vector<Variant> variants = {
        {"read GBK (no decoding)", [&] { return readChannelListFile(gbkPath).names.size(); }, {}},
        {"read + decode GBK", [&] { return loadChannelList(gbkPath).names.size(); }, {}},
        {"read + decode UTF-8", [&] { return loadChannelList(utf8Path).names.size(); }, {}},
    };
    // Interleaved rounds, so that a busy moment of the machine hits every variant alike.
    for (int round = 0; round < rounds; ++round) {
        for (Variant &variant : variants) {
            const auto start = std::chrono::steady_clock::now();
            const std::size_t names = variant.run();
            const std::chrono::duration<double, std::milli> elapsed =
                std::chrono::steady_clock::now() - start;
            if (names != recordCount) {
                std::fprintf(stderr, "%s: %zu names instead of %d\n", variant.label, names,
                             recordCount);
                return 1;
            }
            variant.samples.push_back(elapsed.count());
        }
    }

    std::printf("%d records; GBK file %.2f MB, UTF-8 file %.2f MB; median of %d rounds\n",
                recordCount, fs::file_size(gbkPath) / 1e6, fs::file_size(utf8Path) / 1e6, rounds);
    const double baseline = median(variants.front().samples);
    for (const Variant &variant : variants) {
        const double milliseconds = median(variant.samples);
        std::printf("  %-24s %8.2f ms  x%.2f\n", variant.label, milliseconds,
                    milliseconds / baseline);
    }
    fs::remove_all(directory);
    return 0;
}
