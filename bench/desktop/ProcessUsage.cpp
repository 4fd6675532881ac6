/*
 * Turns the text files the kernel keeps under /proc into CPU and memory figures for one process or
 * for a process and its descendants. Nothing is cached between calls: processTree lists the
 * members afresh, then treeCpuTicks and treePssKiB read each one. A process can end between those
 * two steps, so an unreadable member is a normal case. CPU figures are running totals, so a caller
 * subtracts two readings and hands the difference to cpuPercent.
 */
#include "ProcessUsage.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zentavi::bench {

namespace {

// Fields 3 (state) to last of /proc/<pid>/stat; empty when the process is gone.
std::vector<std::string> statFields(pid_t pid, int last) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const std::size_t close = text.rfind(')');
    // A file that could not be opened leaves the text empty, so a vanished process ends here too.
    if (close == std::string::npos)
        return {};
    std::istringstream stream(text.substr(close + 1));
    std::vector<std::string> fields;
    std::string field;
    for (int number = 3; number <= last && stream >> field; ++number)
        fields.push_back(field);
    // Counting starts at 3, so last = 15 must give 13 fields; a short line is refused whole.
    if (int(fields.size()) != last - 2)
        return {};
    return fields;
}

// Field number of /proc/<pid>/stat, from statFields.
long statField(const std::vector<std::string> &fields, int number) {
    // Field 14 sits at index 11.
    return std::stol(fields[std::size_t(number - 3)]);
}

} // namespace

long cpuTicks(pid_t pid) {
    // utime (14) and stime (15).
    const std::vector<std::string> fields = statFields(pid, 15);
    return fields.empty() ? -1 : statField(fields, 14) + statField(fields, 15);
}

std::vector<pid_t> processTree(pid_t pid) {
    // Keyed by parent, so equal_range later yields the direct children of a process.
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t child = pid_t(std::stol(name));
        // ppid (4).
        if (const std::vector<std::string> fields = statFields(child, 4); !fields.empty())
            children.emplace(pid_t(statField(fields, 4)), child);
    }
    std::vector<pid_t> tree{pid};
    // The vector grows while it is walked, which reaches grandchildren too; an index stays valid
    // when push_back reallocates.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

long treeCpuTicks(pid_t pid) {
    long ticks = 0;
    for (const pid_t member : processTree(pid)) {
        // utime (14), stime (15), cutime (16), cstime (17).
        const std::vector<std::string> fields = statFields(member, 17);
        if (fields.empty()) {
            // Only the loss of the root makes the sum unknown; a descendant that has gone is
            // skipped.
            if (member == pid)
                return -1;
            continue;
        }
        for (int number = 14; number <= 17; ++number)
            ticks += statField(fields, number);
    }
    return ticks;
}

long treePssKiB(pid_t pid) {
    long total = 0;
    for (const pid_t member : processTree(pid)) {
        std::ifstream rollup("/proc/" + std::to_string(member) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            // The colon keeps longer keys such as Pss_Anon from matching.
            if (line.rfind("Pss:", 0) == 0) {
                total += std::stol(line.substr(4));
                break;
            }
        }
    }
    return total;
}

long peakRssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

bool restartPeakRss(pid_t pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    // Flushing makes the write happen now, so that a refusal by the kernel shows in the returned
    // state.
    clear.flush();
    return bool(clear);
}

double cpuPercent(long ticks, double seconds) {
    // With 100 ticks a second, 150 ticks over 2 seconds give 75; several busy cores can exceed
    // 100.
    return 100.0 * double(ticks) / (double(sysconf(_SC_CLK_TCK)) * seconds);
}

} // namespace zentavi::bench
