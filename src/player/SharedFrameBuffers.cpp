/*
 * Creates a set of in-memory files of fixed size and maps each read-only into this process.
 * Descriptors and maps are stored in the owning object as they are made, so a failure halfway
 * returns null and leaves them to its destructor.
 */
#include "SharedFrameBuffers.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace zentavi {

namespace {

#ifdef MFD_NOEXEC_SEAL
constexpr unsigned kNoExecSeal = MFD_NOEXEC_SEAL;
#else
constexpr unsigned kNoExecSeal = 0x0008U;
#endif

} // namespace

std::shared_ptr<SharedFrameBuffers> SharedFrameBuffers::create(std::size_t bytes) {
    std::shared_ptr<SharedFrameBuffers> buffers(new SharedFrameBuffers(bytes));
    for (std::size_t i = 0; i < kCount; ++i) {
        // Never executable where the kernel can say so (6.3 and later): a decoder could otherwise
        // map what it wrote into a buffer as code.
        int fd = ::memfd_create("zentavi-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING | kNoExecSeal);
        // Kernels that do not know the flag refuse it with EINVAL.
        if (fd < 0 && errno == EINVAL)
            fd = ::memfd_create("zentavi-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0)
            return nullptr;
        buffers->m_fds[i] = fd;
        // The size must be set first, as the seals then forbid changing it. A file that cannot
        // shrink keeps reads through the map from running past its end.
        if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
            return nullptr;
        void *mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        buffers->m_maps[i] = static_cast<const std::uint8_t *>(mapped);
    }
    return buffers;
}

SharedFrameBuffers::~SharedFrameBuffers() {
    closeDescriptors();
    for (const std::uint8_t *map : m_maps)
        if (map)
            ::munmap(const_cast<std::uint8_t *>(map), m_bytes);
}

void SharedFrameBuffers::closeDescriptors() {
    // Marked -1 as it is closed, so a second call cannot close a reused number. The maps stay
    // valid without their descriptors.
    for (int &fd : m_fds)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
}

} // namespace zentavi
