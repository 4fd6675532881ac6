/*
 * Defines the process's read(), which forwards to the C library's through dlsym. The constructor
 * records one file by device and inode, then raises a flag; read() compares its descriptor with
 * that record. The state is global, so one file fails at a time.
 */
#include "FailingReads.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FailingFile {
    dev_t device;
    ino_t inode;
    off_t failAt;
};

FailingFile gFile{};
std::atomic<bool> gFailing{false};

} // namespace

extern "C" ssize_t read(int descriptor, void *buffer, size_t count) {
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read libcRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    struct stat status {};
    if (gFailing.load() && ::fstat(descriptor, &status) == 0 && status.st_dev == gFile.device &&
        status.st_ino == gFile.inode) {
        const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
        if (at >= gFile.failAt) {
            errno = EIO;
            return -1;
        }
        // With failAt 100 and position 90, a request for 64 bytes shrinks to 10; the next read
        // starts at 100 and fails.
        count = std::min(count, static_cast<size_t>(gFile.failAt - at));
    }
    return libcRead(descriptor, buffer, count);
}

FailingReads::FailingReads(const QString &path, qint64 failAt) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    // Filled in before the flag goes up, so a read() that sees the flag finds the whole record.
    gFile = {status.st_dev, status.st_ino, static_cast<off_t>(failAt)};
    gFailing = true;
}

FailingReads::~FailingReads() {
    gFailing = false;
}
