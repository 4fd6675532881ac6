// Peak memory of zentavi-import on a generated 100 MB M3U, a 100 MB TXT list and an M3U whose
// one channel name fills the largest list it takes (256 MiB), as the program (a child process,
// its peak resident set from wait4), beside the size of its input.
//
//   import_memory_bench [PATH/TO/zentavi-import]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Statistics.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t targetBytes = 100'000'000;
constexpr std::size_t largestListBytes = std::size_t{256} << 20;
constexpr int rounds = 3;

enum class Shape { Txt, M3u, OneHugeName };

const char *shapeName(Shape shape) {
    switch (shape) {
    case Shape::Txt:
        return "TXT";
    case Shape::M3u:
        return "M3U";
    case Shape::OneHugeName:
        return "one line";
    }
    return "";
}

// "#EXTINF:-1,湖南卫视湖南卫视…" to the largest size taken, then its address.
void writeHugeName(const fs::path &path) {
    std::ofstream out(path, std::ios::binary);
    const std::string head = "#EXTM3U\n#EXTINF:-1,";
    const std::string tail = "\nhttp://198.51.100.1/live/index.m3u8\n";
    const std::string piece = "湖南卫视";
    std::string block;
    while (block.size() < (1 << 20))
        block += piece;
    block.resize(block.size() / piece.size() * piece.size());
    std::size_t size = head.size() + tail.size();
    out << head;
    while (size + block.size() <= largestListBytes) {
        out << block;
        size += block.size();
    }
    out << tail;
}

// Lines as real lists have them, until the file reaches the target size. Written as it goes:
// a child's peak set counts the parent's from before its exec.
void writeList(const fs::path &path, Shape shape) {
    if (shape == Shape::OneHugeName)
        return writeHugeName(path);
    const bool m3u = shape == Shape::M3u;
    std::ofstream out(path, std::ios::binary);
    std::size_t size = 0;
    char line[512];
    if (m3u)
        out << "#EXTM3U x-tvg-url=\"http://198.51.100.1/e.xml\"\n";
    for (int i = 0; size < targetBytes; ++i) {
        if (m3u)
            std::snprintf(line, sizeof line,
                          "#EXTINF:-1 tvg-id=\"c%d\" tvg-name=\"湖南卫视 %d\" tvg-logo=\"http://"
                          "198.51.100.2/logo/%d.png\" group-title=\"卫视频道\",湖南卫视 %d\n"
                          "http://198.51.100.%d:8080/live/channel%07d/index.m3u8\n",
                          i, i, i, i, i % 250, i);
        else if (i % 1000 == 0)
            std::snprintf(line, sizeof line, "卫视频道,#genre#\n");
        else
            std::snprintf(line, sizeof line,
                          "湖南卫视 %d,http://198.51.100.%d:8080/live/channel%07d/index.m3u8\n", i,
                          i % 250, i);
        out << line;
        size += std::char_traits<char>::length(line);
    }
}

// The child's peak resident set in MB, or a negative number when it failed.
double peakMegabytes(const std::string &program, const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> pointers;
    for (std::string &argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0; // kB
}

} // namespace

int main(int argc, char **argv) {
    const std::string program = argc > 1 ? argv[1] : ZENTAVI_IMPORT_PROGRAM;
    const fs::path directory =
        fs::temp_directory_path() / ("zentavi-import-memory-" + std::to_string(::getpid()));
    const fs::path database = directory / "Database";
    fs::create_directories(database);
    int failures = 0;
    std::printf("zentavi-import peak resident set, median of %d runs\n", rounds);
    for (const Shape shape : {Shape::Txt, Shape::M3u, Shape::OneHugeName}) {
        const fs::path input = directory / (shape == Shape::Txt ? "list.txt" : "list.m3u");
        writeList(input, shape);
        const double inputMegabytes = fs::file_size(input) / 1048576.0;
        // The reference: reading the file through and nothing else.
        const double catMegabytes = peakMegabytes("/bin/cat", {input.string()});
        std::vector<double> samples;
        for (int round = 0; round < rounds; ++round)
            samples.push_back(peakMegabytes(
                program, {"--database", database.string(), "--replace", input.string()}));
        const double megabytes = zentavi::bench::median(samples);
        if (megabytes < 0)
            ++failures;
        std::printf("  %-8s %7.1f MiB in: zentavi-import %8.1f MiB (x%.2f of the input), cat "
                    "%.1f MiB\n",
                    shapeName(shape), inputMegabytes, megabytes, megabytes / inputMegabytes,
                    catMegabytes);
        fs::remove(input);
    }
    fs::remove_all(directory);
    return failures == 0 ? 0 : 1;
}
