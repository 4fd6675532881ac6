/*
 * Reads a whole list into memory and reports a failure as text instead of throwing. readListInput
 * picks the way in: a web address goes to downloadList, while standard input and files share
 * readDescriptor. On an error the bytes are empty, so a caller never sees part of a list.
 */
#include "ListInput.h"

#include "AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ListDownload.h"

namespace zentavi::import {

namespace {

std::string tooLarge(std::size_t maxBytes) {
    return "list too large (more than " + std::to_string(maxBytes >> 20) + " MiB)";
}

// Reads to the end or to one byte past the cap; a regular file is read into a buffer of its
// size, so the text is held once.
ListInput readDescriptor(int descriptor, std::size_t maxBytes) {
    ListInput input;
    struct stat status {};
    // The size given here is only an early check: a pipe has none and a file may grow while it is
    // read, so the loop below counts again. If fstat fails, reading goes on without it.
    if (::fstat(descriptor, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            input.error = std::strerror(EISDIR);
            return input;
        }
        if (S_ISREG(status.st_mode)) {
            if (static_cast<std::size_t>(status.st_size) > maxBytes) {
                input.error = tooLarge(maxBytes);
                return input;
            }
            input.bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
        }
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0)
            return input;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            input.error = std::strerror(errno);
            input.bytes = {};
            return input;
        }
        // Exactly maxBytes is accepted. The piece that would cross the cap is not appended, so the
        // text in memory never exceeds it.
        if (input.bytes.size() + static_cast<std::size_t>(count) > maxBytes) {
            input.error = tooLarge(maxBytes);
            input.bytes = {};
            return input;
        }
        input.bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

bool isWebAddress(std::string_view source) {
    return asciiStartsWithNoCase(source, "http://") || asciiStartsWithNoCase(source, "https://");
}

ListInput readListInput(const std::string &source, const ListInputSettings &settings) {
    if (isWebAddress(source)) {
        // insecure is turned round into verifyCertificates. The limits on time and rate keep their
        // defaults.
        Download download =
            downloadList(source, {!settings.insecure, settings.progress, settings.maxBytes});
        return {std::move(download.body), std::move(download.error)};
    }
    if (source == "-")
        return readDescriptor(STDIN_FILENO, settings.maxBytes);
    // O_NOCTTY keeps a terminal device named as the source from becoming the controlling terminal.
    const int descriptor = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return {{}, std::strerror(errno)};
    ListInput input = readDescriptor(descriptor, settings.maxBytes);
    ::close(descriptor);
    return input;
}

} // namespace zentavi::import
