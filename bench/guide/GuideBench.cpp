// The guide, measured: reading a 100 MB XMLTV guide (generated with Chinese titles) beside
// xmllint --stream --noout on the same file (time and peak memory, each round in its own
// process), looking up now/next, and the popup's programme column for 100,000 channels.
//   guide_bench [--megabytes N] [--rounds N]
#include "GuideBody.h"
#include "GuideNames.h"
#include "GuideTable.h"
#include "Statistics.h"
#include "XmltvReader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentavi;
using Clock = std::chrono::steady_clock;

namespace {

// The indexing below uses % 20, so the number of titles and that figure must change together.
const char *const kTitles[] = {"新闻联播",         "焦点访谈",
                               "天气预报",         "今日说法",
                               "等着我",           "星光大道",
                               "动物世界",         "人与自然",
                               "江海潮生第24集",   "非遗里的中国Ⅳ(6)",
                               "快乐大本营",       "天天向上",
                               "中国诗词大会",     "朝闻天下",
                               "晚间新闻",         "经济半小时",
                               "体育新闻",         "NBA常规赛 湖人-勇士",
                               "电视剧：繁花(12)", "纪录片《航拍中国》"};

// Formats in UTC to match the fixed +0000 offset: time 0 becomes "19700101000000 +0000".
std::string xmltvTime(std::time_t time) {
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &utc);
    return text;
}

// Channels of 48 half-hour programmes from now, until the file has `bytes`; returns the channel
// names.
std::vector<std::string> writeGuide(const std::string &path, std::size_t bytes, std::time_t now) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"bench\">\n";
    std::vector<std::string> names;
    // Reckons with about 230 bytes for a programme and 48 programmes for a channel. For 104857600
    // bytes that is 104857600 / 11040 + 1 = 9498 channels. The + 1 leaves at least one, so the
    // modulo in the loop below never divides by zero.
    const std::size_t channels = bytes / (48 * 230) + 1;
    for (std::size_t c = 0; c < channels; ++c) {
        names.push_back("频道" + std::to_string(c) + "台");
        out << "<channel id=\"" << c << "\"><display-name lang=\"zh\">" << names.back()
            << "</display-name></channel>\n";
    }
    std::size_t written = 0;
    // Rounds down to the half hour and goes back three hours: at 10:17 UTC the first programme
    // starts at 07:00, and the 48 of them reach to 07:00 the next day. The present is therefore
    // always inside the guide.
    const std::time_t first = now - now % 1800 - 3 * 3600;
    // Whole blocks are written, so the file ends up slightly larger than asked. If the real blocks
    // are smaller than the estimate, c wraps round and the first channels get the same programmes
    // a second time.
    for (std::size_t c = 0; written < bytes; c = (c + 1) % channels) {
        std::string block;
        for (int p = 0; p < 48; ++p) {
            const std::time_t start = first + p * 1800;
            block += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" +
                     xmltvTime(start + 1800) + "\" channel=\"" + std::to_string(c) +
                     "\"><title lang=\"zh\">" + kTitles[(c + p) % 20] +
                     "</title><desc lang=\"zh\">" + kTitles[(c * 7 + p) % 20] +
                     "的简介：本期节目精彩呈现。</desc></programme>\n";
        }
        out << block;
        written += block.size();
    }
    out << "</tv>\n";
    return names;
}

struct Round {
    double seconds = 0;
    double peakMiB = 0;
};

// Runs `work` in a child process: its wall time and its peak resident memory.
template <typename Work> Round inChild(Work work) {
    // The clock starts before the fork, so creating the process and its exit are part of the time
    // for both programs alike.
    const auto started = Clock::now();
    const pid_t child = ::fork();
    // _exit leaves out the exit handlers and the flushing of stdio buffers copied from the parent,
    // which would otherwise print the parent's pending output again.
    if (child == 0)
        ::_exit(work());
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    // wait4 reports the usage of this one child, not of all children so far. Linux gives ru_maxrss
    // in KiB, so dividing by 1024 makes MiB.
    return {std::chrono::duration<double>(Clock::now() - started).count(),
            usage.ru_maxrss / 1024.0};
}

// Streams the file through the body into the reader, then builds the table, so the measured round
// covers the finished table and not just parsing. The result serves as the child's exit status: 0
// when the reader finished, otherwise 1. keptOut is left null in the measured rounds.
int readOurs(const std::string &path, const std::vector<std::string> &names, std::time_t now,
             std::size_t *keptOut = nullptr) {
    const guide::GuideMatcher matcher(names, {});
    guide::GuideCollection collection(names.size());
    guide::XmltvReader reader(matcher, collection, 0, now - guide::kKeptBeforeSeconds,
                              now + guide::kKeptAheadSeconds);
    guide::GuideBody body([&](std::string_view bytes) { return reader.feed(bytes); });
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(256 * 1024);
    ssize_t got = 0;
    // Stops at the end of the file, on a read error or as soon as the body refuses more. A failed
    // open also ends it at once, since reading from -1 returns -1.
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0 &&
           body.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
    }
    ::close(fd);
    const bool read = reader.finish() == guide::ReadOutcome::Finished;
    const auto table =
        collection.finishTable(now - guide::kKeptBeforeSeconds, now + guide::kKeptAheadSeconds);
    if (keptOut)
        *keptOut = table.size();
    return read ? 0 : 1;
}

// Times are shown as median and largest, but memory as the largest peak of the rounds.
void report(const char *what, const std::vector<Round> &rounds) {
    std::vector<double> times, peaks;
    for (const Round &round : rounds) {
        times.push_back(round.seconds);
        peaks.push_back(round.peakMiB);
    }
    std::printf("  %-34s %8.3f s  (largest %.3f)   peak %7.1f MiB\n", what, bench::median(times),
                bench::maximum(times), bench::maximum(peaks));
}

} // namespace

int main(int argc, char **argv) {
    std::size_t megabytes = 100;
    int rounds = 5;
    // Options are taken in pairs of name and value. A last name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--megabytes"))
            megabytes = std::strtoul(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
    }
    const std::time_t now = std::time(nullptr);
    const std::string path =
        (std::filesystem::temp_directory_path() / "zentavi-guide-bench.xml").string();
    // The shift counts in units of 1048576 bytes while the line printed next divides by a million,
    // so 100 shows up as somewhat more than 104.8 MB.
    const std::vector<std::string> names = writeGuide(path, megabytes << 20, now);
    std::printf("guide: %s, %.1f MB, %zu channels\n", path.c_str(),
                std::filesystem::file_size(path) / 1e6, names.size());

    std::vector<Round> ours, xmllint;
    const std::string xmllintCommand = "xmllint --stream --noout " + path;
    // Side by side, alternating, so both see the same machine.
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(inChild([&] { return readOurs(path, names, now); }));
        xmllint.push_back(inChild([&] {
            ::execlp("xmllint", "xmllint", "--stream", "--noout", path.c_str(), nullptr);
            return 127;
        }));
    }
    // After the rounds: its memory is not the children's.
    std::size_t kept = 0;
    readOurs(path, names, now, &kept);
    std::printf("reading, median of %d rounds (kept table %.1f MiB):\n", rounds, kept / 1048576.0);
    report("guide reader (expat, all kept)", ours);
    report("xmllint --stream --noout", xmllint);
    std::vector<double> ourTimes, theirTimes;
    for (int i = 0; i < rounds; ++i) {
        ourTimes.push_back(ours[i].seconds);
        theirTimes.push_back(xmllint[i].seconds);
    }
    std::printf("  ratio (ours / xmllint): %.2f\n",
                bench::median(ourTimes) / bench::median(theirTimes));

    // Now/next: 100,000 channels of 10 half-hour programmes.
    constexpr std::uint32_t kChannels = 100000;
    std::vector<guide::RowProgrammes> rows;
    std::vector<std::string> channelNames;
    for (std::uint32_t row = 0; row < kChannels; ++row) {
        channelNames.push_back("频道" + std::to_string(row) + "台");
        guide::RowProgrammes entry{row, {}};
        // Starts two slots before the current half hour, so the programme on now has index 2 and
        // the ten reach four hours past the start of the current slot.
        const std::int64_t first = now - now % 1800 - 3600;
        for (int p = 0; p < 10; ++p)
            entry.programmes.push_back(
                {first + p * 1800, first + (p + 1) * 1800, kTitles[(row + p) % 20], ""});
        rows.push_back(std::move(entry));
    }
    // The rows go through the encoded form and back, so the lookups below run on a decoded table.
    // An empty result must end the program here, before it is dereferenced.
    const auto decoded = guide::GuideTable::decode(guide::encodeGuideTable(rows), kChannels, now);
    if (!decoded) {
        std::fprintf(stderr, "the table was refused\n");
        return 1;
    }
    const guide::GuideTable &table = *decoded;
    std::unordered_map<std::string, std::uint32_t> rowOfName;
    for (std::uint32_t row = 0; row < kChannels; ++row)
        rowOfName.emplace(channelNames[row], row);
    // The fixed seed gives the same sequence of rows on each run. The million rows are drawn
    // before any clock starts, so only the lookups are timed.
    std::mt19937 random(7);
    std::vector<std::uint32_t> order(1000000);
    for (auto &row : order)
        row = random() % kChannels;
    std::vector<double> lookups, columns, visible;
    // Adding up title lengths gives the lookups a visible result, so the compiler cannot drop them
    // as unused.
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        auto started = Clock::now();
        // Row 7250 asks for now + 50 s, as 7250 % 3600 is 50. The offset stays under an hour, so
        // the answer lies in slots 2 to 4 of the ten.
        for (std::uint32_t row : order)
            if (const auto on = table.nowNext(row, now + row % 3600).now)
                sink += on->title.size();
        lookups.push_back(std::chrono::duration<double, std::nano>(Clock::now() - started).count() /
                          order.size());
        // The popup asks for the rows it draws, by name; all of them is the bound.
        started = Clock::now();
        for (std::uint32_t row = 0; row < kChannels; ++row)
            if (const auto on = table.nowNext(rowOfName.find(channelNames[row])->second, now).now)
                sink += on->title.size();
        columns.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        started = Clock::now();
        // Sixteen neighbouring rows from the middle of the list, each including its search by
        // name, as in the full column above.
        for (std::uint32_t row = 5000; row < 5016; ++row)
            if (const auto on = table.nowNext(rowOfName.find(channelNames[row])->second, now).now)
                sink += on->title.size();
        visible.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    std::printf("now/next lookup: %.0f ns median (random rows of %u)\n", bench::median(lookups),
                kChannels);
    std::printf("programme column, by name: the 16 rows drawn %.1f us; all %u rows %.1f ms\n",
                bench::median(visible), kChannels, bench::median(columns));
    std::remove(path.c_str());
    // The sum doubles as a check: the exit status is 0 only if some lookup found a title.
    return sink == 0;
}
