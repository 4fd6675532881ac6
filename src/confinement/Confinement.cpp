/*
 * Turns the environment and the caller's arguments into Landlock path rules and puts the calling
 * process under them, for the player and for the importer. Both entries first settle on an ABI,
 * and 0 ends them with nothing restricted. Otherwise the rules pass through restrict() to
 * restrictSelf(), and a failure there is printed to stderr while the process carries on. The
 * player also has to create its cache folder and start its launcher before the restriction takes
 * hold.
 */
#include "Confinement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConfinementRules.h"
#include "Landlock.h"
#include "LandlockAbi.h"
#include "ProgramLauncher.h"

namespace zentavi::confinement {

namespace {

std::string variable(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Counts the entries of /proc/self/task, one per thread, leaving out "." and "..". When the folder
// cannot be opened it answers 1, so restrict() prints no warning.
int threadCount() {
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 1;
    int count = 0;
    while (const dirent *entry = ::readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(tasks);
    return count;
}

// A rule names an absolute path; the command line may give relative ones.
std::string absolute(const std::string &path) {
    // An empty path stays empty, so the rule builder drops it instead of granting the current
    // folder.
    if (path.empty() || path.front() == '/')
        return path;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder))
        return path;
    return std::string(folder) + "/" + path;
}

// A file that cannot be opened reads as empty text, which videosFolder() turns into an empty
// result.
std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The ABI whose rules apply, or 0 to run unconfined; says why on stderr.
int chosenAbi(const char *who) {
    if (variable("ZENTAVI_UNCONFINED") == "1") {
        std::fprintf(stderr, "%s: running unconfined (ZENTAVI_UNCONFINED=1)\n", who);
        return 0;
    }
    const int kernel = kernelAbi();
    if (kernel < 1) {
        std::fprintf(stderr, "%s: the kernel has no Landlock; running unconfined\n", who);
        return 0;
    }
    // A kernel at ABI 9 is used as 7, the newest the rules know; ZENTAVI_LANDLOCK_ABI=3 then
    // brings that down to 3.
    int abi = std::min(kernel, landlock::newestKnownAbi);
    const std::string lower = variable("ZENTAVI_LANDLOCK_ABI");
    if (!lower.empty()) {
        // The variable can only lower the ABI: text that is not a number reads as 0 and is
        // ignored, as is a value at or above the current one.
        const int asked = std::atoi(lower.c_str());
        if (asked >= 1 && asked < abi)
            abi = asked;
    }
    return abi;
}

void restrict(const char *who, const std::vector<PathRule> &rules, int abi) {
    const int threads = threadCount();
    if (threads > 1)
        std::fprintf(stderr,
                     "%s: %d threads were already running; the ones started before "
                     "confinement are not covered\n",
                     who, threads - 1);
    const RestrictOutcome outcome = restrictSelf(rules, abi);
    if (!outcome.error.empty())
        std::fprintf(stderr, "%s: running unconfined: %s\n", who, outcome.error.c_str());
}

std::string videosFolder(const std::string &home, const std::string &xdgConfigHome) {
    const std::string config = xdgConfigHome.starts_with("/") ? xdgConfigHome : home + "/.config";
    return videosFolderFromUserDirs(fileText(config + "/user-dirs.dirs"), home);
}

} // namespace

std::vector<std::string> mediaFolders() {
    std::vector<std::string> folders;
    const std::string videos = videosFolder(variable("HOME"), variable("XDG_CONFIG_HOME"));
    if (videos.starts_with("/"))
        folders.push_back(videos);
    // programRules() grants reading on the same three folders, so the two lists have to change
    // together.
    for (const char *path : {"/media", "/mnt", "/run/media"})
        folders.emplace_back(path);
    return folders;
}

void confineProgram(const std::string &volumeControl, const std::string &programFolder,
                    const std::string &userListFolder) {
    const int abi = chosenAbi("zentavi");
    if (abi == 0)
        return;
    ProgramEnvironment environment;
    environment.home = variable("HOME");
    environment.xdgConfigHome = variable("XDG_CONFIG_HOME");
    environment.xdgCacheHome = variable("XDG_CACHE_HOME");
    environment.xdgDataHome = variable("XDG_DATA_HOME");
    environment.xdgRuntimeDir = variable("XDG_RUNTIME_DIR");
    environment.xauthority = variable("XAUTHORITY");
    environment.programFolder = programFolder;
    environment.userListFolder = userListFolder;
    environment.videos = videosFolder(environment.home, environment.xdgConfigHome);
    // The caches are the one place the program writes; a rule needs the folder to exist.
    if (environment.xdgCacheHome.starts_with("/"))
        ::mkdir(environment.xdgCacheHome.c_str(), 0700);
    else if (!environment.home.empty())
        ::mkdir((environment.home + "/.cache").c_str(), 0700);
    // Children inherit the Landlock domain and no_new_privs, so a launcher started after
    // restrict() would be confined too.
    startLauncher(volumeControl);
    restrict("zentavi", programRules(environment), abi);
}

void confineImport(const std::string &writeFolder, const std::vector<std::string> &inputs,
                   const std::string &programFolder) {
    const int abi = chosenAbi("zentavi-import");
    if (abi == 0)
        return;
    std::vector<std::string> absoluteInputs;
    for (const std::string &input : inputs)
        absoluteInputs.push_back(absolute(input));
    // The write folder must exist by now: a missing path gets no rule, which would leave the
    // importer unable to write there.
    restrict("zentavi-import", importRules(absolute(writeFolder), absoluteInputs, programFolder),
             abi);
}

} // namespace zentavi::confinement
