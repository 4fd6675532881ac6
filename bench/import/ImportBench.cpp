// Imports a generated 100,000-channel M3U (about 10 MB) into a Database folder, whole and stage
// by stage, side by side; prints the median of each and its ratio to reading and parsing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "Statistics.h"

#include "ImportCommand.h"
#include "ImportPlan.h"
#include "InputText.h"
#include "ListFileBytes.h"
#include "PlaylistFormat.h"
#include "TextDecoding.h"

namespace {

namespace fs = std::filesystem;
using namespace zentavi;
using zentavi::bench::median;
using namespace zentavi::import;

constexpr int channelCount = 100000;
constexpr int rounds = 11;

// Groups as real lists have them: some in the table, some placed by channel name.
std::string makePlaylist() {
    // Each name format must hold exactly one %d, because it is passed to snprintf with the index
    // as its only argument. The kinds take turns: channel 7 gets kind 7 % 5 = 2, the Phoenix one,
    // with 7 in its name.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"央视频道", "CCTV-%d 综合 高清"}, {"卫视频道", "湖南卫视 %d"},
        {"港澳台", "凤凰卫视中文台 %d"},   {"体育", "ESPN %d"},
        {"电影", "CHC 动作电影 %d"},
    };
    std::string text = "#EXTM3U x-tvg-url=\"http://198.51.100.1/e.xml\"\n";
    // Room for 14,000,000 bytes up front, so that the text does not have to be copied over and
    // over as it grows.
    text.reserve(channelCount * 140);
    char line[512];
    for (int i = 0; i < channelCount; ++i) {
        const auto &[group, nameFormat] = kinds[i % kinds.size()];
        char name[128];
        std::snprintf(name, sizeof name, nameFormat.c_str(), i);
        // The last part of the host stays between 0 and 249, so hosts repeat, but the index in the
        // path keeps each address distinct: channel 99999 gets channel099999.
        std::snprintf(line, sizeof line,
                      "#EXTINF:-1 tvg-id=\"c%d\" tvg-name=\"%s\" tvg-logo=\"http://198.51.100.2/"
                      "logo/%d.png\" group-title=\"%s\",%s\n"
                      "http://198.51.100.%d:8080/live/channel%06d/index.m3u8\n",
                      i, name, i, group.c_str(), name, i % 250, i);
        text += line;
    }
    return text;
}

// The entries are views into the text, which the playlist keeps.
struct ReadPlaylist {
    std::string text;
    ParsedPlaylist parsed;
};

ReadPlaylist readAndParse(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The text is put in its final place before it is parsed. Parsing a temporary string instead
    // would leave the entries pointing into freed memory.
    ReadPlaylist playlist{decodeInputText(std::move(bytes)).text, {}};
    playlist.parsed = parsePlaylist(playlist.text, detectPlaylistFormat(playlist.text));
    return playlist;
}

// Counts the lines of the three region files and takes two lines for one channel. A file that
// cannot be opened adds nothing.
std::size_t writtenChannels(const fs::path &database) {
    std::size_t lines = 0;
    for (const char *name : {"0.dat", "1.dat", "2.dat"}) {
        std::ifstream in(database / name, std::ios::binary);
        lines += static_cast<std::size_t>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    return lines / 2;
}

} // namespace

int main() {
    // The process id in the name keeps two runs at the same time out of each other's files.
    const fs::path directory =
        fs::temp_directory_path() / ("zentavi-import-bench-" + std::to_string(::getpid()));
    const fs::path database = directory / "Database";
    fs::create_directories(database);
    const std::string utf8Path = (directory / "utf8.m3u").string();
    const std::string gbPath = (directory / "gb18030.m3u").string();
    const std::string playlist = makePlaylist();
    // The unnamed streams are destroyed at the end of their statements, which flushes and closes
    // both files before any variant reads them.
    std::ofstream(utf8Path, std::ios::binary) << playlist;
    std::ofstream(gbPath, std::ios::binary) << encodeFromUtf8(playlist, TextEncoding::Gb18030);

    const auto runImportOf = [&](const std::string &path, bool utf8) {
        // These are views, so the path and the database name must outlive the call; both belong to
        // main.
        std::vector<std::string_view> arguments = {"--database", database.c_str(), "--replace",
                                                   path};
        if (utf8)
            arguments.push_back("--utf8");
        std::ostringstream out, err;
        // A failed import returns 0 channels, which the count check in the loop below turns into
        // the end of the benchmark.
        if (runImport(arguments, out, err, {}) != 0) {
            std::fprintf(stderr, "import failed: %s\n", err.str().c_str());
            return std::size_t{0};
        }
        return writtenChannels(database);
    };

    struct Variant {
        const char *label;
        std::function<std::size_t()> run;
        std::vector<double> samples;
    };
    std::vector<Variant> variants = {
        {"read + parse", [&] { return readAndParse(utf8Path).parsed.entries.size(); }, {}},
        {"+ plan (policy, regions)",
         [&] {
             // Kept in a variable because the entries given to the planner are views into its
             // text.
             const ReadPlaylist playlist = readAndParse(utf8Path);
             return planImport(playlist.parsed.entries, {}).addedCount();
         },
         {}},
        {"+ GB18030 bytes",
         [&] {
             const ReadPlaylist playlist = readAndParse(utf8Path);
             const ImportPlan plan = planImport(playlist.parsed.entries, {});
             std::size_t bytes = 0;
             for (const RegionOutcome &region : plan.regions)
                 bytes +=
                     listFileBytes(region.kept, region.added, TextEncoding::Gb18030).bytes.size();
             // Using the byte count makes the encoded output matter to the result: if nothing was
             // encoded, 0 is returned and the count check fails.
             return bytes > 0 ? plan.addedCount() : 0;
         },
         {}},
        {"zentavi-import UTF-8 in", [&] { return runImportOf(utf8Path, false); }, {}},
        {"zentavi-import GB18030 in", [&] { return runImportOf(gbPath, false); }, {}},
        {"zentavi-import --utf8", [&] { return runImportOf(utf8Path, true); }, {}},
    };
    // Interleaved rounds, so that a busy moment of the machine hits every variant alike.
    for (int round = 0; round < rounds; ++round) {
        for (Variant &variant : variants) {
            const auto start = std::chrono::steady_clock::now();
            // For the import variants this also includes reading the written files back to count
            // the channels.
            const std::size_t channels = variant.run();
            const std::chrono::duration<double, std::milli> elapsed =
                std::chrono::steady_clock::now() - start;
            // Each variant must account for all the channels, so a fast but incomplete run is
            // never reported as a time. The temporary folder is removed on this way out too.
            if (channels != channelCount) {
                std::fprintf(stderr, "%s: %zu channels instead of %d\n", variant.label, channels,
                             channelCount);
                fs::remove_all(directory);
                return 1;
            }
            variant.samples.push_back(elapsed.count());
        }
    }

    std::printf("%d channels; M3U %.2f MB (UTF-8), %.2f MB (GB18030); median of %d rounds\n",
                channelCount, fs::file_size(utf8Path) / 1e6, fs::file_size(gbPath) / 1e6, rounds);
    // The first variant is the yardstick and prints as x1.00, so reading and parsing must stay at
    // the front of the list. The others repeat that work and add to it, so their ratios are totals
    // rather than the cost of the added stage.
    const double baseline = median(variants.front().samples);
    for (const Variant &variant : variants) {
        const double milliseconds = median(variant.samples);
        std::printf("  %-28s %8.2f ms  x%.2f\n", variant.label, milliseconds,
                    milliseconds / baseline);
    }
    fs::remove_all(directory);
    return 0;
}
