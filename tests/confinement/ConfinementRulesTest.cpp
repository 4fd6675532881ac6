/*
 * Checks the rules that confine the program and the importer, without applying any to the running
 * process. programRules and importRules turn folders into a list of paths, each with an allowance;
 * the tests look both for rules that must be there and for paths that must not be opened up.
 * handledRights and allowedRights then turn a Landlock ABI number and an allowance into the bits
 * the kernel is given, and the tests go through the ABIs one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "ConfinementRules.h"
#include "LandlockAbi.h"

namespace zentavi::confinement {
namespace {

namespace fs = landlock::fs;

// Path and allowance must both match one rule exactly; a rule on a parent folder that would cover
// the path does not count.
bool has(const std::vector<PathRule> &rules, const std::string &path, Allowance allowance) {
    return std::find(rules.begin(), rules.end(), PathRule{path, allowance}) != rules.end();
}

// The slash is added before comparing so that "/home/u2" is not taken to lie within "/home/u".
bool within(const std::string &path, const std::string &folder) {
    return path == folder || path.starts_with(folder + "/");
}

struct EnvironmentCase {
    const char *name;
    ProgramEnvironment environment;
    // Rules that must be present. Others may exist beside them, so a new rule does not fail a row
    // unless it breaks one of the general checks in the test.
    std::vector<PathRule> expected;
    std::vector<std::string> absent; // no rule on these or anything beneath them
};

void PrintTo(const EnvironmentCase &test, std::ostream *out) {
    *out << test.name;
}

// The environment's values are given by position and are all strings, so two swapped ones still
// compile. The third row gives relative XDG values, which must fall back to the home; the last has
// no home, and its "/.cache" and "/.config" catch paths built by appending to an empty string.
const std::vector<EnvironmentCase> environmentCases = {
    {"DefaultsInTheHome",
     {"/home/u", "", "", "", "/run/user/1", "", "/home/u/Videos", "/opt/zentavi",
      "/home/u/.local/share/zentavi"},
     {{"/home/u/.cache", Allowance::Write},
      {"/home/u/.local/share/zentavi/Database", Allowance::Read},
      {"/home/u/.config/pulse", Allowance::Read},
      {"/home/u/.config/fontconfig", Allowance::Read},
      {"/home/u/.Xauthority", Allowance::Read},
      {"/home/u/Videos", Allowance::Read},
      {"/opt/zentavi", Allowance::Read},
      {"/run/user/1/dconf", Allowance::Write},
      {"/dev/dri", Allowance::Device},
      {"/dev/snd", Allowance::Device},
      {"/dev/shm", Allowance::Write}},
     {"/home/u/.ssh", "/home/u/.bashrc", "/home/u/.config/chromium", "/home/u/.mozilla",
      "/home/u/.local/share/keyrings", "/tmp", "/run/user/1/gvfs", "/run/user/1/doc"}},
    {"XdgFoldersElsewhere",
     {"/home/u", "/cfg", "/var/c", "/data", "", "/x/auth", "", "/p", "/data/zentavi"},
     {{"/var/c", Allowance::Write},
      {"/data/zentavi/Database", Allowance::Read},
      {"/cfg/pulse", Allowance::Read},
      {"/x/auth", Allowance::Read}},
     {"/home/u/.cache", "/home/u/.config", "/home/u/.local", "/tmp"}},
    {"RelativeXdgValuesAreIgnored",
     {"/home/u", "cfg", "cache", "data", "run", "", "", "/p", ""},
     {{"/home/u/.cache", Allowance::Write}, {"/home/u/.config/pulse", Allowance::Read}},
     {"cfg", "cache", "data", "run/dconf", "/tmp"}},
    {"NoUserListFolder",
     {"/home/u", "", "", "", "", "", "", "/p", ""},
     {{"/p", Allowance::Read}},
     {"/home/u/.local/share/zentavi"}},
    {"NoHome",
     {"", "", "", "", "", "", "", "/p", ""},
     {{"/p", Allowance::Read}, {"/usr", Allowance::Read}},
     {"/.cache", "/.config", "/tmp"}},
};

class ProgramRulesTable : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(ProgramRulesTable, AllowWhatThePlayerNeedsAndNoMore) {
    const EnvironmentCase &test = GetParam();
    const std::vector<PathRule> rules = programRules(test.environment);
    for (const PathRule &rule : test.expected)
        EXPECT_TRUE(has(rules, rule.path, rule.allowance)) << rule.path;
    const std::string &home = test.environment.home;
    for (const PathRule &rule : rules) {
        // An assertion, as the comparisons below work on the text of absolute paths and say little
        // about a relative one.
        ASSERT_TRUE(rule.path.starts_with("/")) << rule.path;
        // Looks downwards: the rule may be neither on an unwanted path nor beneath it. The check
        // on the home below looks the other way, for a rule on a folder that contains it.
        for (const std::string &path : test.absent)
            EXPECT_FALSE(within(rule.path, path)) << rule.path;
        // Never the home or a folder holding it, nor all of the configuration or data.
        if (!home.empty()) {
            EXPECT_FALSE(within(home, rule.path)) << rule.path;
            // Compared for equality, because folders beneath these, such as
            // "/home/u/.config/pulse", are expected to have rules.
            EXPECT_NE(rule.path, home + "/.config");
            EXPECT_NE(rule.path, home + "/.local/share");
        }
        // Writes go to caches, shared memory and the settings file only.
        if (rule.allowance == Allowance::Write) {
            // "/var/c" is the cache folder of the second row. A new row whose cache folder does
            // not end in "cache" has to be added here as well.
            EXPECT_TRUE(rule.path.ends_with("cache") || rule.path == "/var/c" ||
                        rule.path == "/dev/shm" || rule.path.ends_with("/dconf"))
                << rule.path;
        }
        if (rule.allowance == Allowance::Device) {
            EXPECT_TRUE(rule.path.starts_with("/dev/")) << rule.path;
        }
    }
}

// googletest builds the test names from these strings, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Environments, ProgramRulesTable, testing::ValuesIn(environmentCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ImportRules, ReadTheInputsWriteOnlyTheListFolder) {
    const std::vector<PathRule> rules = importRules(
        "/home/u/.local/share/zentavi/Database", {"/home/u/Downloads/a.m3u"}, "/usr/lib/zentavi");
    EXPECT_TRUE(has(rules, "/home/u/Downloads/a.m3u", Allowance::Read));
    EXPECT_TRUE(has(rules, "/usr/lib/zentavi", Allowance::Read));
    EXPECT_TRUE(has(rules, "/home/u/.local/share/zentavi/Database", Allowance::Write));
    for (const PathRule &rule : rules) {
        if (rule.allowance == Allowance::Write) {
            EXPECT_EQ(rule.path, "/home/u/.local/share/zentavi/Database");
        }
        // Reading one file in the home must not widen to its folder: a rule on "/home/u" or
        // "/home" would fail here, while one on "/home/u/Downloads/a.m3u" passes.
        EXPECT_FALSE(within("/home/u", rule.path)) << rule.path;
    }
}

TEST(VideosFolder, ComesFromUserDirsAsTheDesktopWritesIt) {
    // The text is read without a shell, so "$HOME" has to be replaced by the home passed in. Every
    // value that is not accepted gives an empty string; the second row also shows that comments
    // and other keys are skipped and that the last line needs no line end.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/u/Videos"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/影片\"", "/home/u/影片"},
        {"XDG_VIDEOS_DIR=\"/srv/films\"\n", "/srv/films"},
        {"XDG_VIDEOS_DIR=\"$HOME/\"\n", ""}, // the desktop's "none": never the whole home
        {"XDG_VIDEOS_DIR=\"relative\"\n", ""},
        {"XDG_VIDEOS_DIR=$HOME/Videos\n", ""}, // unquoted: not the file's form
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"", ""},
    };
    for (const auto &test : cases)
        EXPECT_EQ(videosFolderFromUserDirs(test.text, "/home/u"), test.expected) << test.text;
}

TEST(HandledRights, GrowWithTheAbi) {
    // The thirteen lowest bits, 0x1FFF: the file system rights that the first ABI knows.
    const std::uint64_t abi1 = (1ull << 13) - 1;
    const struct {
        int abi;
        // The three values are the rights on files, on the network and the scopes. Landlock
        // restricts only what is handled, so with just bindTcp listed, outgoing TCP connections
        // are left alone. ABI 7 adds nothing to 6, and ABI 0 handles nothing.
        HandledRights expected;
    } cases[] = {
        {0, {0, 0, 0}},
        {1, {abi1, 0, 0}},
        {2, {abi1 | fs::refer, 0, 0}},
        {3, {abi1 | fs::refer | fs::truncate, 0, 0}},
        {4, {abi1 | fs::refer | fs::truncate, landlock::net::bindTcp, 0}},
        {5, {abi1 | fs::refer | fs::truncate | fs::ioctlDev, landlock::net::bindTcp, 0}},
        {6,
         {abi1 | fs::refer | fs::truncate | fs::ioctlDev, landlock::net::bindTcp,
          landlock::scope::signal}},
        {7,
         {abi1 | fs::refer | fs::truncate | fs::ioctlDev, landlock::net::bindTcp,
          landlock::scope::signal}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(handledRights(test.abi), test.expected) << "ABI " << test.abi;
}

TEST(AllowedRights, NeverExecuteAndOnlyWhatTheAbiHandles) {
    // Starts at 1, since ABI 0 has no rights to hand out.
    for (int abi = 1; abi <= landlock::newestKnownAbi; ++abi) {
        for (Allowance allowance : {Allowance::Read, Allowance::Write, Allowance::Device}) {
            for (bool folder : {true, false}) {
                const std::uint64_t rights = allowedRights(allowance, abi, folder);
                // Execute is among the rights handled from ABI 1 on, so leaving it out of every
                // rule is what denies it.
                EXPECT_EQ(rights & fs::execute, 0u);
                // The kernel rejects a rule that allows a right its ruleset does not handle, so
                // each allowance has to shrink with the ABI.
                EXPECT_EQ(rights & ~handledRights(abi).fs, 0u) << abi;
                if (!folder) {
                    // Rights that make sense only for folders, such as listing one, are rejected
                    // by the kernel on a rule for a single file.
                    EXPECT_EQ(rights & ~fs::onFiles, 0u) << abi;
                }
            }
        }
        const std::uint64_t read = allowedRights(Allowance::Read, abi, true);
        EXPECT_EQ(read, fs::readFile | fs::readDir);
        const std::uint64_t write = allowedRights(Allowance::Write, abi, true);
        // Truncating can be handled only from ABI 3 on; before that the bit must be missing from
        // the rule, not merely unused.
        EXPECT_EQ((write & fs::truncate) != 0, abi >= 3);
        EXPECT_NE(write & fs::makeReg, 0u);
        // Writing includes creating regular files, but never device nodes.
        EXPECT_EQ(write & (fs::makeChar | fs::makeBlock), 0u);
        EXPECT_EQ((allowedRights(Allowance::Device, abi, false) & fs::ioctlDev) != 0, abi >= 5);
        EXPECT_EQ(allowedRights(Allowance::Read, abi, false), fs::readFile);
    }
}

} // namespace
} // namespace zentavi::confinement
