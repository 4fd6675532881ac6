#pragma once
// A private folder with a Database folder in it, and zentavi-import run on it: in this process
// through its entry function, or as the built program (for another user, too).

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ImportCommand.h"

extern char **environ;

namespace zentavi::import::testing_support {

namespace fs = std::filesystem;

// UTF-8 text in another encoding, by iconv directly: the expectations do not lean on the code
// under test.
inline std::string encoded(std::string_view utf8, const char *encoding) {
    iconv_t converter = iconv_open(encoding, "UTF-8");
    std::string out(utf8.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *outPos = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &outPos, &outLeft);
    iconv_close(converter);
    EXPECT_NE(result, static_cast<std::size_t>(-1)) << "not UTF-8: " << utf8;
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string gb(std::string_view utf8) {
    return encoded(utf8, "GB18030");
}

// As Windows Notepad saves "Unicode": UTF-16 with a byte order mark.
inline std::string utf16(std::string_view utf8, bool bigEndian) {
    return bigEndian ? "\xFE\xFF" + encoded(utf8, "UTF-16BE")
                     : "\xFF\xFE" + encoded(utf8, "UTF-16LE");
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class ImportFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zentavi-import-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        fs::create_directory(database());
    }
    void TearDown() override {
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    fs::path database() const { return folder_ / "Database"; }
    // The home folder that the built program runs with (not made).
    fs::path home() const { return folder_ / "home"; }
    std::string listPath(int region) const {
        return (database() / (std::to_string(region) + ".dat")).string();
    }

    std::string writeFile(const fs::path &path, const std::string &bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string writeInput(const std::string &name, const std::string &bytes) {
        return writeFile(folder_ / name, bytes);
    }
    void writeList(int region, const std::string &bytes) { writeFile(listPath(region), bytes); }

    static std::optional<std::string> readFile(const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::array<std::optional<std::string>, 3> lists() const {
        return {readFile(listPath(0)), readFile(listPath(1)), readFile(listPath(2))};
    }
    // Everything in Database besides the three lists: left-over temporary files.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> stray;
        for (const auto &entry : fs::directory_iterator(database())) {
            const std::string name = entry.path().filename().string();
            // The guide files are written beside the lists when a list names guides or ids.
            if (name != "0.dat" && name != "1.dat" && name != "2.dat" && name != "guide" &&
                name != "guide-ids")
                stray.push_back(name);
        }
        return stray;
    }

    // zentavi-import --database <Database> arguments..., in this process.
    RunResult importHere(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--database", database().string()});
        const std::vector<std::string_view> views(arguments.begin(), arguments.end());
        std::ostringstream out, err;
        RunResult result;
        result.status = runImport(views, out, err, {}); // --database: no other folder counts
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The built program, as the given user when one is given (needs root), with home() as its
    // home and dataHome, when given, as its XDG_DATA_HOME.
    RunResult runTool(const std::string &program, const std::vector<std::string> &arguments,
                      const char *user = nullptr,
                      const std::optional<std::string> &dataHome = std::nullopt) const {
        std::vector<std::string> argv;
        if (user) {
            const passwd *account = ::getpwnam(user);
            EXPECT_NE(account, nullptr) << "no user " << user;
            if (!account)
                return {};
            argv = {"setpriv",
                    "--reuid",
                    std::to_string(account->pw_uid),
                    "--regid",
                    std::to_string(account->pw_gid),
                    "--clear-groups",
                    "--"};
        }
        argv.push_back(program);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char *> pointers;
        for (std::string &argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);

        // A home of its own: no test reads or writes the lists of whoever runs the tests.
        std::vector<std::string> environment;
        for (char **variable = environ; *variable; ++variable) {
            const std::string_view entry = *variable;
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME="))
                environment.emplace_back(entry);
        }
        environment.push_back("HOME=" + home().string());
        if (dataHome)
            environment.push_back("XDG_DATA_HOME=" + *dataHome);
        std::vector<char *> environmentPointers;
        for (std::string &entry : environment)
            environmentPointers.push_back(entry.data());
        environmentPointers.push_back(nullptr);

        const std::string outPath = (folder_ / "stdout.txt").string();
        const std::string errPath = (folder_ / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr,
                                         pointers.data(), environmentPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << "cannot start " << argv.front();
        RunResult result;
        int status = 0;
        if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        result.out = readFile(outPath).value_or("");
        result.err = readFile(errPath).value_or("");
        fs::remove(outPath);
        fs::remove(errPath);
        return result;
    }

    fs::path folder_;
};

} // namespace zentavi::import::testing_support
