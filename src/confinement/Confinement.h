#pragma once
// Confines the running process with Landlock, best effort across kernels: the kernel's ABI
// decides which rights are refused. Call while the process has one thread: threads started
// before are not covered.
//
// ZENTAVI_UNCONFINED=1 skips it; ZENTAVI_LANDLOCK_ABI=N uses the rules of a lower ABI than the
// kernel's (for tests of what an older kernel enforces).

#include <string>
#include <vector>

namespace zentavi::confinement {

// The player: reads what it needs to draw, play and read its lists (in its own folder and the
// user's list folder, as the entry chose them); writes only caches. Starts the helper that may
// start `volumeControl` unconfined.
void confineProgram(const std::string &volumeControl, const std::string &programFolder,
                    const std::string &userListFolder);

// The importer: reads its inputs and its own folder, writes only `writeFolder`; network stays
// open for downloads.
void confineImport(const std::string &writeFolder, const std::vector<std::string> &inputs,
                   const std::string &programFolder);

// Where local-file channels may be played from: the user's Videos folder (from user-dirs.dirs),
// /media, /mnt and /run/media.
std::vector<std::string> mediaFolders();

} // namespace zentavi::confinement
