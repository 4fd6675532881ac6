/*
 * Resolves a path to its real location, accepts it only as a regular file below one of the given
 * folders, and opens it read-only. openMediaFile() takes the name from mediaFileInside() and then
 * judges the opened descriptor itself.
 */
#include "LocalMediaFile.h"

#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavi {

std::string mediaFileInside(const std::string &path, const std::vector<std::string> &folders) {
    char resolved[PATH_MAX];
    if (path.empty() || !::realpath(path.c_str(), resolved))
        return {};
    const std::string file(resolved);
    for (const std::string &folder : folders) {
        char folderResolved[PATH_MAX];
        if (!::realpath(folder.c_str(), folderResolved))
            continue;
        // The closing slash keeps a folder from matching its neighbours: /media/tv becomes
        // /media/tv/, which /media/tv2/a.ts does not start with.
        std::string prefix(folderResolved);
        if (!prefix.ends_with('/'))
            prefix += '/';
        struct stat status {};
        if (file.starts_with(prefix) && ::stat(resolved, &status) == 0 && S_ISREG(status.st_mode))
            return file;
    }
    return {};
}

int openMediaFile(const std::string &path, const std::vector<std::string> &folders) {
    const std::string file = mediaFileInside(path, folders);
    if (file.empty())
        return -1;
    // The last part may not be swapped for a link meanwhile; what is opened is checked again.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // O_NONBLOCK kept the open from waiting on a FIFO; it is cleared below once fstat() shows a
    // regular file.
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace zentavi
