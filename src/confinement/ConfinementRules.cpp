#include "ConfinementRules.h"

#include <string>

#include "LandlockAbi.h"

namespace zentavi::confinement {

namespace {

namespace fs = landlock::fs;

// An XDG base folder: the variable when it names an absolute path, else the default in the home.
std::string baseFolder(const std::string &variable, const std::string &home,
                       std::string_view fallback) {
    if (!variable.empty() && variable.front() == '/')
        return variable;
    if (home.empty())
        return {};
    return home + "/" + std::string(fallback);
}

void add(std::vector<PathRule> &rules, const std::string &path, Allowance allowance) {
    if (!path.empty() && path.front() == '/')
        rules.push_back({path, allowance});
}

// What any of the two programs needs to run at all: libraries and system settings, read only.
void addSystem(std::vector<PathRule> &rules) {
    for (const char *path : {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/opt"})
        add(rules, path, Allowance::Read);
    // Libraries open these for writing or reading, as a matter of course.
    for (const char *path : {"/dev/null", "/dev/zero", "/dev/full"})
        add(rules, path, Allowance::Device);
    for (const char *path : {"/dev/urandom", "/dev/random"})
        add(rules, path, Allowance::Read);
}

} // namespace

std::vector<PathRule> programRules(const ProgramEnvironment &environment) {
    const std::string &home = environment.home;
    const std::string config = baseFolder(environment.xdgConfigHome, home, ".config");
    const std::string cache = baseFolder(environment.xdgCacheHome, home, ".cache");
    const std::string data = baseFolder(environment.xdgDataHome, home, ".local/share");
    std::vector<PathRule> rules;
    addSystem(rules);
    // The program, its lists, and the user's own lists.
    add(rules, environment.programFolder, Allowance::Read);
    if (!environment.userListFolder.empty())
        add(rules, environment.userListFolder + "/Database", Allowance::Read);
    // The system's font cache; the hardware as Mesa, libdrm and Qt look it up.
    add(rules, "/var/cache/fontconfig", Allowance::Read);
    add(rules, "/var/lib/dbus/machine-id", Allowance::Read);
    add(rules, "/sys", Allowance::Read);
    // The process's own entries (the memory watch, Qt, Mesa), and the machine's figures.
    for (const char *path :
         {"/proc/self", "/proc/cpuinfo", "/proc/meminfo", "/proc/stat", "/proc/filesystems",
          "/proc/sys/kernel/osrelease", "/proc/sys/vm/overcommit_memory"})
        add(rules, path, Allowance::Read);
    // Drawing and sound; shared memory with the X server and the sound server. NVIDIA's own
    // driver draws through its device files rather than /dev/dri, and reads its settings here.
    add(rules, "/dev/dri", Allowance::Device);
    add(rules, "/dev/snd", Allowance::Device);
    for (const char *path :
         {"/dev/nvidiactl", "/dev/nvidia-modeset", "/dev/nvidia-uvm", "/dev/nvidia-uvm-tools"})
        add(rules, path, Allowance::Device);
    for (int card = 0; card < 8; ++card)
        add(rules, "/dev/nvidia" + std::to_string(card), Allowance::Device);
    add(rules, "/proc/driver/nvidia", Allowance::Read);
    add(rules, "/dev/shm", Allowance::Write);
    // Shader and font caches.
    if (!cache.empty())
        add(rules, cache, Allowance::Write);
    // The display's key and the desktop's settings that change how the window looks, sounds
    // and takes typed text: named one by one, never the whole home or configuration folder.
    if (!environment.xauthority.empty())
        add(rules, environment.xauthority, Allowance::Read);
    if (!home.empty()) {
        for (const char *name :
             {".Xauthority", ".Xdefaults", ".Xresources", ".XCompose", ".fonts", ".fonts.conf",
              ".icons", ".drirc", ".gtkrc-2.0", ".pulse-cookie", ".asoundrc"})
            add(rules, home + "/" + name, Allowance::Read);
    }
    if (!config.empty()) {
        for (const char *name :
             {"fontconfig", "pulse", "Trolltech.conf", "QtProject.conf", "QtProject", "qt5ct",
              "qt6ct", "kdeglobals", "kcminputrc", "gtk-3.0", "gtk-4.0", "fcitx", "fcitx5", "ibus",
              "user-dirs.dirs", "kdedefaults", "dconf", "alsa", "pipewire"})
            add(rules, config + "/" + name, Allowance::Read);
    }
    if (!data.empty()) {
        for (const char *name : {"fonts", "icons", "mime"})
            add(rules, data + "/" + name, Allowance::Read);
    }
    // GSettings' shared file, where a GTK theme reads the desktop's settings (its database is
    // the configuration's dconf folder); the sound server's folder, where its client looks for
    // the server's pid beside the socket.
    if (!environment.xdgRuntimeDir.empty()) {
        add(rules, environment.xdgRuntimeDir + "/dconf", Allowance::Write);
        add(rules, environment.xdgRuntimeDir + "/pulse", Allowance::Read);
    }
    // Channels that are local files: the places media is kept, whatever a list names.
    add(rules, environment.videos, Allowance::Read);
    for (const char *path : {"/media", "/mnt", "/run/media"})
        add(rules, path, Allowance::Read);
    return rules;
}

std::vector<PathRule> importRules(const std::string &writeFolder,
                                  const std::vector<std::string> &inputs,
                                  const std::string &programFolder) {
    std::vector<PathRule> rules;
    addSystem(rules);
    add(rules, programFolder, Allowance::Read);
    for (const std::string &input : inputs)
        add(rules, input, Allowance::Read);
    add(rules, writeFolder, Allowance::Write);
    return rules;
}

std::string videosFolderFromUserDirs(std::string_view fileText, const std::string &home) {
    constexpr std::string_view key = "XDG_VIDEOS_DIR=";
    std::string found;
    while (!fileText.empty()) {
        const std::size_t end = fileText.find('\n');
        std::string_view line = fileText.substr(0, end);
        fileText = end == std::string_view::npos ? std::string_view{} : fileText.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with(key))
            continue;
        line.remove_prefix(key.size());
        if (line.size() < 2 || line.front() != '"' || line.find('"', 1) == std::string_view::npos)
            continue;
        line = line.substr(1, line.find('"', 1) - 1);
        if (line.starts_with("$HOME/") && !home.empty())
            found = home + std::string(line.substr(5));
        else if (line.starts_with("/"))
            found = std::string(line);
        // "$HOME/" alone names the home itself: the desktop's way to say "no Videos folder".
        if (found == home || found == home + "/")
            found.clear();
    }
    return found;
}

HandledRights handledRights(int abi) {
    HandledRights handled;
    if (abi < 1)
        return handled;
    handled.fs = fs::execute | fs::writeFile | fs::readFile | fs::readDir | fs::removeDir |
                 fs::removeFile | fs::makeChar | fs::makeDir | fs::makeReg | fs::makeSock |
                 fs::makeFifo | fs::makeBlock | fs::makeSym;
    if (abi >= 2)
        handled.fs |= fs::refer;
    if (abi >= 3)
        handled.fs |= fs::truncate;
    // Connect stays open to every port: channels use any. The program never listens on TCP.
    if (abi >= 4)
        handled.net = landlock::net::bindTcp;
    if (abi >= 5)
        handled.fs |= fs::ioctlDev;
    // Abstract Unix sockets stay reachable: X11 connects through one and libxcb has no
    // fallback.
    if (abi >= 6)
        handled.scoped = landlock::scope::signal;
    return handled;
}

std::uint64_t allowedRights(Allowance allowance, int abi, bool folder) {
    std::uint64_t rights = 0;
    switch (allowance) {
    case Allowance::Read:
        rights = fs::readFile | fs::readDir;
        break;
    case Allowance::Write:
        rights = fs::readFile | fs::readDir | fs::writeFile | fs::truncate | fs::removeDir |
                 fs::removeFile | fs::makeDir | fs::makeReg | fs::makeSym | fs::refer;
        break;
    case Allowance::Device:
        rights = fs::readFile | fs::readDir | fs::writeFile | fs::ioctlDev;
        break;
    }
    rights &= handledRights(abi).fs;
    return folder ? rights : rights & fs::onFiles;
}

} // namespace zentavi::confinement
