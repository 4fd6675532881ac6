#include "ChannelListFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TextDecoding.h"
#include "UniqueDescriptor.h"

namespace zentavi {

namespace {

constexpr char endOfFileMark = '\x1A';
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// Hands out the lines of a text: each up to its LF, cut at the first 0x1A.
// Carriage returns stay in; they are blank, so they never change what is blank.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // A line that starts with the mark. A CR before it is not followed by LF, so it is dropped
    // from the line as the text is read and never stands between the line's start and the mark.
    bool atEndOfFileMark() const {
        std::size_t at = m_pos;
        while (at < m_text.size() && m_text[at] == '\r')
            ++at;
        return at < m_text.size() && m_text[at] == endOfFileMark;
    }

    // At the end this gives an empty line.
    std::string_view nextLine() {
        const std::string_view rest = m_text.substr(std::min(m_pos, m_text.size()));
        const void *newline = std::memchr(rest.data(), '\n', rest.size());
        const std::size_t length =
            newline ? static_cast<std::size_t>(static_cast<const char *>(newline) - rest.data())
                    : rest.size();
        m_pos += length + 1;
        std::string_view line = rest.substr(0, length);
        if (const void *mark = std::memchr(line.data(), endOfFileMark, line.size()))
            line = line.substr(
                0, static_cast<std::size_t>(static_cast<const char *>(mark) - line.data()));
        return line;
    }

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Reads to the end, or to maxBytes; false when a read fails or the file goes on beyond maxBytes,
// with what came before left in bytes.
bool readToEnd(int descriptor, std::size_t sizeHint, std::size_t maxBytes, std::string &bytes) {
    // One byte past the size, so a file read whole is seen to end without a resize.
    bytes.resize(std::min(sizeHint, maxBytes) + 1);
    std::size_t used = 0;
    bool ok = true;
    for (;;) {
        if (used == bytes.size()) {
            if (used > maxBytes) {
                used = maxBytes;
                ok = false;
                break;
            }
            bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t count = ::read(descriptor, bytes.data() + used, bytes.size() - used);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
    return ok;
}

} // namespace

RawChannelList parseChannelList(std::string_view bytes) {
    RawChannelList list;
    list.status = ChannelReadStatus::Complete;
    list.encoding = isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Gb18030;
    if (list.encoding == TextEncoding::Utf8 && bytes.starts_with(utf8ByteOrderMark))
        bytes.remove_prefix(utf8ByteOrderMark.size());

    LineReader reader(bytes);
    while (!reader.atEnd() && !reader.atEndOfFileMark()) {
        const std::string_view name = reader.nextLine();
        if (isBlank(name))
            continue;
        list.names.pushWithoutCarriageReturns(name);
        const std::string_view address = reader.nextLine();
        if (!isBlank(address))
            list.addresses.pushWithoutCarriageReturns(address);
    }
    list.names.shrinkToFit();
    list.addresses.shrinkToFit();
    return list;
}

RawChannelList parseInterruptedChannelList(std::string_view bytesRead) {
    const std::size_t lastNewline = bytesRead.rfind('\n');
    RawChannelList list = parseChannelList(lastNewline == std::string_view::npos
                                               ? std::string_view()
                                               : bytesRead.substr(0, lastNewline + 1));
    list.status = ChannelReadStatus::ReadFailed;
    return list;
}

RawChannelList readChannelListFile(const std::string &path, std::size_t maxBytes) {
    // Non-blocking, so that opening a FIFO without a writer returns at once and fstat turns
    // it away; O_NOCTTY, so that a terminal given as the path never becomes ours.
    const UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return {};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};

    std::string bytes;
    try {
        // Files in /proc report size 0, so the size is only a hint.
        if (!readToEnd(file.get(), static_cast<std::size_t>(status.st_size), maxBytes, bytes))
            return parseInterruptedChannelList(bytes);
        return parseChannelList(bytes);
    } catch (const std::exception &) {
        // Out of memory, or a length beyond what a string holds: a read that broke off.
        RawChannelList failed;
        failed.status = ChannelReadStatus::ReadFailed;
        return failed;
    }
}

ChannelList loadChannelList(const std::string &path) {
    RawChannelList raw = readChannelListFile(path);
    if (raw.encoding == TextEncoding::Utf8)
        return ChannelList{raw.status, std::move(raw.names), std::move(raw.addresses)};
    ChannelList list{raw.status, {}, {}};
    try {
        // A valid UTF-8 file is cut into entries only at ASCII bytes, so each entry is valid
        // too; and ASCII reads the same in GB18030. Such entries are kept as they are.
        const auto decodeInto = [&](const ChannelEntries &from, ChannelEntries &to) {
            for (const std::string_view entry : from) {
                if (isAscii(entry))
                    to.push_back(entry);
                else
                    to.push_back(decodeToUtf8(entry, raw.encoding));
            }
            to.shrinkToFit();
        };
        decodeInto(raw.names, list.names);
        raw.names.clear();
        raw.names.shrinkToFit();
        decodeInto(raw.addresses, list.addresses);
    } catch (const std::exception &) {
        list = ChannelList{ChannelReadStatus::ReadFailed, {}, {}};
    }
    return list;
}

} // namespace zentavi
