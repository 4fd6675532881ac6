/*
 * Works out which folder each channel list is read from. One function gathers the facts from the
 * system (executable path, marker, environment, account), chooseListFolders turns them into
 * folders without touching the system, and ListFolders::file looks at the disk on each call, so a
 * user's list added while the program runs is found.
 */
#include "ListFolders.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavi {

namespace {

std::optional<std::string> variable(const char *name) {
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

bool absolute(const std::optional<std::string> &path) {
    return path && path->starts_with('/');
}

} // namespace

// Tolerates a CRLF ending and trailing slashes: "/opt/zentavi/\r\n" compares as "/opt/zentavi". A
// lone "/" is kept, and a relative path never matches.
bool markerNamesFolder(std::string_view markerText, std::string_view programFolder) {
    std::string_view folder = markerText.substr(0, markerText.find('\n'));
    if (folder.ends_with('\r'))
        folder.remove_suffix(1);
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.remove_suffix(1);
    return folder.starts_with('/') && folder == programFolder;
}

ListFolders chooseListFolders(const ListFolderFacts &facts) {
    ListFolders folders;
    folders.program = facts.programFolder;
    folders.installed = facts.installed;
    if (!facts.installed)
        return folders;
    // The base directory rules: a relative or empty $XDG_DATA_HOME is ignored.
    std::string dataHome;
    if (absolute(facts.dataHome))
        dataHome = *facts.dataHome;
    else if (absolute(facts.home))
        dataHome = (facts.home == "/" ? "" : *facts.home) + "/.local/share";
    else
        return folders; // nowhere of the user's own: the installed lists only
    // "/data//" becomes "/data"; a lone "/" survives here and is blanked below, giving "/zentavi"
    // rather than "//zentavi".
    while (dataHome.size() > 1 && dataHome.ends_with('/'))
        dataHome.pop_back();
    folders.user = (dataHome == "/" ? "" : dataHome) + "/zentavi";
    return folders;
}

ListFolderFacts thisProgramsListFolderFacts() {
    ListFolderFacts facts;
    std::error_code error;
    facts.programFolder =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    // If the link cannot be read, the marker is not looked for and installed stays false.
    if (!error) {
        std::ifstream marker(facts.programFolder + "/" + std::string(kInstalledMarkerName));
        std::string firstLine;
        if (marker && std::getline(marker, firstLine))
            facts.installed = markerNamesFolder(firstLine, facts.programFolder);
    }
    facts.dataHome = variable("XDG_DATA_HOME");
    facts.home = variable("HOME");
    // An empty $HOME counts as unset; a relative one is kept here and rejected by
    // chooseListFolders.
    if (!facts.home || facts.home->empty()) {
        if (const passwd *account = ::getpwuid(::getuid()); account && account->pw_dir)
            facts.home = std::string(account->pw_dir);
    }
    return facts;
}

std::string ListFolders::file(std::string_view path) const {
    if (!user.empty()) {
        std::string own = user + "/" + std::string(path);
        // lstat does not follow links, so even a dangling symlink of the user's hides the
        // program's file.
        struct stat status {};
        if (::lstat(own.c_str(), &status) == 0)
            return own;
    }
    return program + "/" + std::string(path);
}

std::string ListFolders::listFile(Region region) const {
    return file("Database/" + std::string(regionFileName(region)));
}

} // namespace zentavi
