/*
 * Serves one guide request in a process of its own and then exits. runGuideReader lowers its
 * priority, takes a single packet with descriptors, confines itself, and only then parses the
 * request text held in the first descriptor. Each guide, from a descriptor or a download, is
 * pushed in pieces through a GuideBody into an XmltvReader, and the readers fill one shared
 * GuideCollection. A status goes out after each guide read, then the finished table in pieces,
 * then an end packet; a send that fails on the way ends the process.
 */
#include "GuideReaderMain.h"

#include "DecoderConfinement.h"
#include "GuideBody.h"
#include "GuideNames.h"
#include "GuideTable.h"
#include "ListDownload.h"
#include "PacketChannel.h"
#include "XmltvReader.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentavi::decoder {

namespace {

// Cap on the request text, 64 MiB: a longer request is cut, not refused.
constexpr std::size_t kMaxRequestBytes = std::size_t{64} << 20;

// Both bounds stay 0 when the request does not give them. The descriptors in the guides are those
// that came with the packet, borrowed and not owned.
struct Request {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::vector<std::pair<std::string, int>> guides; // an address, or "" and a descriptor
    std::vector<guide::GuideIdLink> links;
    std::vector<std::string> names;
};

// Rewinds first, because a descriptor passed over a socket shares its file offset with the
// sender's. End of file, a read error and the cap all end the loop, and what was read until then
// is returned.
std::string readAll(int fd) {
    std::string text;
    char buffer[64 * 1024];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0 || text.size() + static_cast<std::size_t>(got) > kMaxRequestBytes)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Takes one key and value per line, split at the first space, so a value may itself hold spaces.
// Lines without a space and unknown keys are skipped, and the guides keep the order of their
// lines.
Request parseRequest(const std::string &text, const std::vector<int> &fds) {
    Request request;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a newline is still used: the search finds nothing, the line is the
        // whole rest, and the rest becomes empty.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, space);
        const std::string value(line.substr(space + 1));
        if (key == "from") {
            request.from = std::strtoll(value.c_str(), nullptr, 10);
        } else if (key == "to") {
            request.to = std::strtoll(value.c_str(), nullptr, 10);
        } else if (key == "proxy") {
            // Split at the first equals sign, so later ones stay in the value. It goes into this
            // process's environment, replacing a variable already there.
            const std::size_t equals = value.find('=');
            if (equals != std::string::npos)
                ::setenv(value.substr(0, equals).c_str(), value.substr(equals + 1).c_str(), 1);
        } else if (key == "web") {
            request.guides.emplace_back(value, -1);
        } else if (key == "file") {
            // The first descriptor is the request itself, hence the + 1: file 0 is fds[1]. With
            // two descriptors, file 1 gives index 2, which does not exist, and the line is
            // skipped.
            const std::size_t index = std::strtoul(value.c_str(), nullptr, 10) + 1;
            if (index < fds.size())
                request.guides.emplace_back("", fds[index]);
        } else if (key == "link") {
            const std::size_t tab = value.find('\t');
            if (tab != std::string::npos)
                request.links.push_back({value.substr(0, tab), value.substr(tab + 1)});
        } else if (key == "name") {
            request.names.push_back(value);
        }
    }
    return request;
}

// One packet is the kind byte and then the payload. Callers need no check, since a failed send
// does not return.
void send(int channel, std::uint8_t kind, std::string_view bytes) {
    std::vector<std::uint8_t> packet;
    packet.reserve(bytes.size() + 1);
    packet.push_back(kind);
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    if (!sendPacket(channel, packet))
        ::_exit(0);
}

// The player closed its end: nothing more is wanted.
bool playerGone(int channel) {
    pollfd fd{channel, POLLIN, 0};
    // The zero timeout makes this a glance, not a wait. Readable counts as gone too, so the player
    // must send nothing more while a guide is being read.
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLIN));
}

// Returns the status text for the player. Trouble with one guide only shows there, and the caller
// goes on to the next.
std::string readGuide(const Request &request, std::size_t index, const guide::GuideMatcher &matcher,
                      guide::GuideCollection &collection, int channel) {
    const auto &[address, fd] = request.guides[index];
    guide::XmltvReader reader(matcher, collection, static_cast<int>(index), request.from,
                              request.to);
    std::size_t pieces = 0;
    guide::GuideBody body([&](std::string_view bytes) {
        // Looks at the channel on pieces 64, 128 and so on, which spares a system call for each
        // piece.
        if (++pieces % 64 == 0 && playerGone(channel))
            ::_exit(0);
        return reader.feed(bytes);
    });
    std::string failure;
    if (fd >= 0) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // The count is tested before the cast, as a negative one would become a huge size. A
            // false from the body ends the reading early.
            if (got <= 0 || !body.feed(std::string_view(buffer, static_cast<std::size_t>(got))))
                break;
        }
    } else {
        import::DownloadSettings settings;
        settings.maxBytes = guide::kMaxGuideBytes;
        settings.maxDuration = std::chrono::minutes(5);
        settings.userAgentProduct = "zentavi";
        // An error counts as a failed download only while the reader still wanted more and the cap
        // was not passed; otherwise the transfer was no longer needed.
        if (const auto error = import::downloadInto(
                address, settings, [&](std::string_view b) { return body.feed(b); });
            error && reader.outcome() == guide::ReadOutcome::Reading && !body.overCap())
            failure = *error;
    }
    // Comes before the error text and the programme count are asked for, also when the input was
    // cut short.
    reader.finish();
    std::string status = "guide " + std::to_string(index + 1) + ": ";
    if (!failure.empty())
        status += "cannot download: " + failure + "; ";
    if (body.overCap())
        status += "more than " + std::to_string(guide::kMaxGuideBytes >> 20) + " MiB, cut; ";
    if (body.broken())
        status += "broken gzip; ";
    // A download that brought nothing has no XML to speak of.
    if (failure.empty() || body.plainBytes() > 0)
        status += reader.error() + ", ";
    status += std::to_string(reader.programmesKept()) + " programmes";
    return status;
}

} // namespace

void runGuideReader(int channel, const DecoderStartSettings &settings) {
    ::prctl(PR_SET_NAME, "zentavi-guide");
    ::signal(SIGPIPE, SIG_IGN);
    // Reading a guide must never take time from playing: the idle class, lowest priority.
    sched_param idle{};
    ::sched_setscheduler(0, SCHED_IDLE, &idle);
    ::setpriority(PRIO_PROCESS, 0, 19);
    const rlimit descriptors{256, 256};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);

    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    // A valid request is exactly the kind byte with at least one descriptor; the room for one more
    // than the guide files is for the request text.
    if (receivePacket(channel, packet, 16, fds, kMaxGuideRequestFiles + 1, true) !=
            ReceiveResult::Packet ||
        packet.size() != 1 || packet[0] != kGuideRequest || fds.empty())
        ::_exit(1);
    DecoderStartSettings guideSettings = settings;
    guideSettings.renderNodes = false;
    // The callback gives the player the listener together with a pidfd of this process, and
    // reports false when either step fails. The local pidfd is closed after the send, as the
    // packet carries its own reference.
    confineDecoderProcess(guideSettings, [channel](int listener) {
        const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
        const int passed[] = {listener, self};
        const std::uint8_t kind = kGuideListener;
        const bool sent = self >= 0 && sendPacket(channel, {&kind, 1}, passed);
        if (self >= 0)
            ::close(self);
        return sent;
    });

    const Request request = parseRequest(readAll(fds[0]), fds);
    const guide::GuideMatcher matcher(request.names, request.links);
    guide::GuideCollection collection(request.names.size());
    // Once the collection is full, the remaining guides are neither read nor given a status.
    for (std::size_t index = 0; index < request.guides.size() && !collection.full(); ++index)
        send(channel, kGuideStatus, readGuide(request, index, matcher, collection, channel));

    const std::vector<std::uint8_t> table = collection.finishTable(request.from, request.to);
    const std::string_view bytes(reinterpret_cast<const char *>(table.data()), table.size());
    // A table one byte longer than two pieces goes out as three packets, the last with one byte of
    // table. An empty table sends no piece, only the end packet.
    for (std::size_t at = 0; at < bytes.size(); at += kGuidePieceBytes)
        send(channel, kGuideTablePiece, bytes.substr(at, kGuidePieceBytes));
    send(channel, kGuideEnd, {});
    ::_exit(0);
}

} // namespace zentavi::decoder
