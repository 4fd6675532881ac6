#pragma once
// Which paths the confined program and the importer may use, built from their environment
// without touching the kernel, and what each kind of allowance means in Landlock rights at a
// given ABI.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentavi::confinement {

enum class Allowance {
    Read,   // read files and list folders; never execute
    Write,  // create, change and remove files and folders beneath
    Device, // read, write and ioctl on device files beneath
};

struct PathRule {
    std::string path;
    Allowance allowance;
    bool operator==(const PathRule &) const = default;
};

// What the rules depend on, as the process finds it; empty where unset.
struct ProgramEnvironment {
    std::string home;
    std::string xdgConfigHome;
    std::string xdgCacheHome;
    std::string xdgDataHome;
    std::string xdgRuntimeDir;
    std::string xauthority;
    std::string videos;         // the user's Videos folder, from user-dirs.dirs
    std::string programFolder;  // holds the program and the lists that came with it
    std::string userListFolder; // the user's own lists, as the entry chose them; empty: none
};

// The program's rules; paths that do not exist are left out when applied.
std::vector<PathRule> programRules(const ProgramEnvironment &environment);

// The importer's: the system to run, its inputs and its own folder (the installed lists that
// --append starts from) to read, one folder to write.
std::vector<PathRule> importRules(const std::string &writeFolder,
                                  const std::vector<std::string> &inputs,
                                  const std::string &programFolder);

// The Videos folder from the text of user-dirs.dirs ("$HOME/..." or absolute); empty if unnamed.
std::string videosFolderFromUserDirs(std::string_view fileText, const std::string &home);

// The rights a ruleset handles at an ABI: everything the kernel can refuse, so that only the
// rules below allow it.
struct HandledRights {
    std::uint64_t fs = 0;
    std::uint64_t net = 0;
    std::uint64_t scoped = 0;
    bool operator==(const HandledRights &) const = default;
};
HandledRights handledRights(int abi);

// The rights one allowance gives at an ABI, on a folder or on a single file.
std::uint64_t allowedRights(Allowance allowance, int abi, bool folder);

} // namespace zentavi::confinement
