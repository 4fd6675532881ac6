/*
 * Swaps new contents into a folder in two phases. Each prepare writes one temporary file and notes
 * it in m_prepared; commit then renames them in that order and empties the list. Whatever is still
 * noted when the object goes away is deleted, so dropping it without a commit leaves the targets
 * untouched.
 */
#include "ListFileReplacement.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavi::import {

namespace {

mode_t newFileMode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// write may take only part of the bytes, so the rest is offered again until none is left; a call
// interrupted by a signal is repeated.
bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// So that the renames, once reported, survive a crash.
void syncFolder(const std::string &folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

ListFileReplacement::ListFileReplacement(std::string folder) : m_folder(std::move(folder)) {}

ListFileReplacement::~ListFileReplacement() {
    removeTemporaries();
}

std::string ListFileReplacement::pathOf(const std::string &fileName) const {
    return m_folder + "/" + fileName;
}

std::optional<FileError> ListFileReplacement::prepare(const std::string &fileName,
                                                      std::string_view bytes) {
    // Hidden and not ending in .dat, so that nothing takes it for a list.
    std::string temporaryPath = pathOf("." + fileName + ".import-XXXXXX");
    const int descriptor = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (descriptor < 0)
        return FileError{m_folder, errno};

    // mkostemp creates the file readable by its owner alone, so the mode has to be set explicitly.
    mode_t mode = newFileMode();
    struct stat old {};
    if (::stat(pathOf(fileName).c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        // Only root may hand a file to its old owner; for anyone else it stays theirs.
        [[maybe_unused]] const int ignored = ::fchown(descriptor, old.st_uid, old.st_gid);
    }
    // The mode is set after fchown, since a change of owner can clear the set-ID bits. The fsync
    // puts the contents on disk before any rename can make them the list.
    const bool written =
        ::fchmod(descriptor, mode) == 0 && writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    // Saved now because close may overwrite errno.
    const int writeError = errno;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed) {
        const int error = written ? errno : writeError;
        ::unlink(temporaryPath.c_str());
        return FileError{temporaryPath, error};
    }
    m_prepared.push_back({fileName, std::move(temporaryPath)});
    return std::nullopt;
}

CommitResult ListFileReplacement::commit(const RenameFunction &rename) {
    CommitResult result;
    std::size_t next = 0;
    for (; next < m_prepared.size(); ++next) {
        const Prepared &file = m_prepared[next];
        if (rename(file.temporaryPath.c_str(), pathOf(file.fileName).c_str()) != 0) {
            result.error = FileError{pathOf(file.fileName), errno};
            break;
        }
        result.replaced.push_back(file.fileName);
    }
    for (std::size_t i = next; i < m_prepared.size(); ++i)
        result.notReplaced.push_back(m_prepared[i].fileName);
    // The renamed files leave the list first, so that only the leftovers are unlinked.
    m_prepared.erase(m_prepared.begin(), m_prepared.begin() + static_cast<std::ptrdiff_t>(next));
    removeTemporaries();
    syncFolder(m_folder);
    return result;
}

void ListFileReplacement::removeTemporaries() {
    for (const Prepared &file : m_prepared)
        ::unlink(file.temporaryPath.c_str());
    m_prepared.clear();
}

} // namespace zentavi::import
