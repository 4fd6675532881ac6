/*
 * Runs the guide fetch as a chain that passes between the service's thread and a pool thread.
 * fetch() gathers addresses, links and channel names on the pool, send() hands them to a reader
 * process over a socket pair, and receive() collects the answer, which the pool decodes and
 * install() puts in place. m_busy spans the whole chain, so one fetch runs at a time, and the end
 * of each chain starts m_timer again. Members are touched only on the service's thread; pool jobs
 * work on copies or shared blocks. A failed fetch leaves m_table as it was.
 */
#include "GuideService.h"

#include "ChannelListFile.h"
#include "GuideReaderProtocol.h"
#include "GuideSchedule.h"
#include "GuideSources.h"
#include "PacketChannel.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcGuide, "zentavi.guide")

namespace zentavi {

namespace {

// Counted from the sent request to the reader's last packet; finishFetch() stops it.
constexpr int kReaderDeadlineMs = 15 * 60 * 1000;
// A file over its limit is treated as empty, not cut short.
constexpr std::size_t kMaxGuideFileBytes = 1 << 20;
constexpr std::size_t kMaxIdsFileBytes = 64 << 20;

// Names as the window shows them: without blanks around.
std::string_view trimmedName(std::string_view name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    return name;
}

std::int64_t wallClock() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// A small file read whole, never blocking on a FIFO.
std::string readSmallFile(const std::string &path, std::size_t maxBytes) {
    // The type is checked on the open descriptor, so the file that was checked is the one that is
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[64 * 1024];
        ssize_t got = 0;
        // Reading goes on until the limit is passed, by one buffer at most, so that the last line
        // can tell a file of exactly maxBytes from a longer one.
        while (text.size() <= maxBytes && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text.size() > maxBytes ? std::string() : text;
}

// Returns a descriptor the caller must close, or -1 for anything but a regular file. O_NONBLOCK
// keeps the open itself from waiting on a FIFO.
int openGuideFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one byte with the descriptors attached as SCM_RIGHTS data. The kernel gives the receiver
// its own duplicates, so the caller still owns `fds` and closes them. At least one byte of
// ordinary data goes along to carry them.
bool sendWithDescriptors(int socket, std::uint8_t byte, const std::vector<int> &fds) {
    iovec part{&byte, 1};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // CMSG_SPACE includes the padding after the data and CMSG_LEN does not: with a 16-byte header
    // and three 4-byte descriptors on a 64-bit system, the buffer has 32 bytes and cmsg_len is 28.
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    return ::sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

} // namespace

// What the pool thread hands to send(). It owns its descriptors and closes them with the last
// reference, also when the service is gone before the hand-over. A request of -1 means there is
// nothing to send.
struct GuideService::Prepared {
    int request = -1;
    LineReach reach;
    // The request's `file N` line means files[N]; send() puts the request's own descriptor in
    // front of them.
    std::vector<int> files;
    // The position of a name here is its row number in the reader's table, so the order must match
    // the request's `name` lines.
    std::vector<std::string> names;
    ~Prepared() {
        if (request >= 0)
            ::close(request);
        for (int fd : files)
            ::close(fd);
    }
};

// A checked table with the index from a channel name to its row. It is filled before it is shared
// and not changed afterwards.
struct GuideService::Table {
    guide::GuideTable table;
    std::unordered_map<std::string, std::uint32_t> rowOfName;
};

GuideService::GuideService(std::function<bool(int)> startReader, QObject *parent)
    : QObject(parent), m_startReader(std::move(startReader)), m_timer(new QTimer(this)),
      m_deadline(new QTimer(this)) {
    // Single shot, because each outcome of a fetch picks its own delay and starts the timer again.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &GuideService::fetch);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        qCWarning(lcGuide) << "the guide reader took too long; it is ended";
        finishFetch(true);
    });
}

// Closing the channel ends a reader still at work. Jobs on the pool may outlive the service; their
// queued calls find the QPointer null and do nothing.
GuideService::~GuideService() {
    if (m_channel >= 0)
        ::close(m_channel);
}

void GuideService::start(GuideSetup setup) {
    // If a fetch is already running, it keeps the setup it copied, and this one is used from the
    // next fetch on.
    m_setup = std::move(setup);
    fetch();
}

void GuideService::fetch() {
    if (m_busy)
        return;
    m_busy = true;
    // The pool thread only carries this pointer along. It is tested and used in the queued call,
    // on the application's thread.
    QPointer<GuideService> self(this);
    const GuideSetup setup = m_setup;
    // The lists and guide files are read here, away from the window's thread, so the job must use
    // `setup` and `prepared` and no members.
    QThreadPool::globalInstance()->start([self, setup] {
        auto prepared = std::make_shared<Prepared>();
        const auto addresses =
            guide::readGuideAddresses(readSmallFile(setup.guideFile, kMaxGuideFileBytes));
        if (!addresses.empty()) {
            std::ostringstream request;
            // Both ends of the window come from one reading of the clock.
            const std::int64_t now = wallClock();
            request << "from " << now - guide::kKeptBeforeSeconds << "\nto "
                    << now + guide::kKeptAheadSeconds << '\n';
            // The reader starts with an empty environment: the proxies are handed over.
            for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                     "ALL_PROXY", "no_proxy", "NO_PROXY"})
                if (const char *value = std::getenv(name))
                    request << "proxy " << name << '=' << value << '\n';
            for (const std::string &address : addresses) {
                if (guide::guideAddressKind(address) == guide::AddressKind::Web) {
                    request << "web " << address << '\n';
                    // The reader reaches the user's own network only where a guide's address
                    // names it, as a channel's line does.
                    const LineReach reach = lineReachOf(address);
                    auto &all = prepared->reach;
                    all.addresses.insert(all.addresses.end(), reach.addresses.begin(),
                                         reach.addresses.end());
                    all.hostNames.insert(all.hostNames.end(), reach.hostNames.begin(),
                                         reach.hostNames.end());
                } else if (const int fd = openGuideFile(address); fd >= 0) {
                    if (prepared->files.size() < decoder::kMaxGuideRequestFiles) {
                        // The number is taken before the push, so it is the index the descriptor
                        // is about to get.
                        request << "file " << prepared->files.size() << '\n';
                        prepared->files.push_back(fd);
                    } else {
                        ::close(fd);
                    }
                }
            }
            for (const auto &link :
                 guide::readGuideIdLinks(readSmallFile(setup.idsFile, kMaxIdsFileBytes)))
                request << "link " << link.name << '\t' << link.id << '\n';
            std::unordered_set<std::string> seen;
            for (const std::string &path : setup.listFiles) {
                const ChannelList list = loadChannelList(path);
                for (std::string_view name : list.names) {
                    std::string kept(trimmedName(name));
                    // A newline would split the request's line, and a repeated name would take a
                    // second row that rowOfName could not reach.
                    if (!kept.empty() && kept.size() < 1024 &&
                        kept.find('\n') == std::string::npos && seen.insert(kept).second) {
                        request << "name " << kept << '\n';
                        prepared->names.push_back(std::move(kept));
                    }
                }
            }
            const std::string text = request.str();
            // The request travels as an anonymous memory file, so its length is not bound by the
            // size of a packet. A short write counts as no request at all, as half a list of names
            // would shift nothing but lose rows.
            prepared->request = ::memfd_create("zentavi-guide-request", MFD_CLOEXEC);
            if (prepared->request >= 0 && ::write(prepared->request, text.data(), text.size()) !=
                                              static_cast<ssize_t>(text.size())) {
                ::close(prepared->request);
                prepared->request = -1;
            }
        }
        // Handed back through the application, which outlives the service.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, prepared] {
                if (self)
                    self->send(prepared);
            },
            Qt::QueuedConnection);
    });
}

// Back on the service's thread. `prepared` closes its descriptors when it goes out of use, which
// is fine once sendmsg() has duplicated them.
void GuideService::send(std::shared_ptr<Prepared> prepared) {
    if (prepared->request < 0 || prepared->names.empty()) {
        // No guide named (or nothing to look up): looked at again when the next fetch is due.
        m_busy = false;
        m_timer->start(std::chrono::seconds(guide::kRefetchSeconds));
        return;
    }
    int pair[2];
    // SOCK_SEQPACKET keeps the borders between packets, which receive() relies on for the leading
    // kind byte. SOCK_NONBLOCK lets its loop stop when nothing is waiting.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        finishFetch(true);
        return;
    }
    // The request must come first, followed by the files in the order of their numbers.
    std::vector<int> fds{prepared->request};
    fds.insert(fds.end(), prepared->files.begin(), prepared->files.end());
    const bool started =
        m_startReader(pair[1]) && sendWithDescriptors(pair[0], decoder::kGuideRequest, fds);
    ::close(pair[1]);
    // Our copy of the reader's end is closed by now; while it stayed open, the reader's exit would
    // not show as the end of the channel. m_channel is set before the check so that finishFetch()
    // closes it on failure too.
    m_channel = pair[0];
    if (!started) {
        qCWarning(lcGuide) << "no guide reader could be started";
        finishFetch(true);
        return;
    }
    // Kept until the table arrives, since decoding needs their number and their order.
    m_pendingNames = std::move(prepared->names);
    m_heardFromReader = false;
    m_reach = std::move(prepared->reach);
    m_answer.clear();
    m_notifier = new QSocketNotifier(m_channel, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GuideService::receive);
    m_deadline->start(kReaderDeadlineMs);
}

// Takes the waiting packets one by one; the first byte is the kind and the rest is its content.
// Each way out other than WouldBlock or the end of the rounds has called finishFetch(), after
// which the channel and notifier are gone and the loop must not go on.
void GuideService::receive() {
    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    // The bound lets the event loop run between batches of a long answer; the notifier fires again
    // for packets still waiting.
    for (int round = 0; round < 64; ++round) {
        const decoder::ReceiveResult result =
            decoder::receivePacket(m_channel, packet, decoder::kGuidePieceBytes + 1, fds, 2, false);
        if (result == decoder::ReceiveResult::WouldBlock)
            return;
        // The channel closing before kGuideEnd also lands here, so a partial answer is never
        // decoded.
        if (result != decoder::ReceiveResult::Packet || packet.empty()) {
            for (int fd : fds)
                ::close(fd);
            qCWarning(lcGuide) << "the guide reader ended without a guide";
            finishFetch(true);
            return;
        }
        const std::uint8_t kind = packet[0];
        const std::size_t length = packet.size() - 1;
        // Taken only as the first packet and with exactly two descriptors. Otherwise it falls
        // through to the checks below and ends the fetch.
        if (kind == decoder::kGuideListener && fds.size() == 2 && !m_heardFromReader) {
            m_heardFromReader = true;
            m_supervisor =
                ConnectionSupervisor::start(fds[0], fds[1], supervisorSettingsFromEnvironment());
            ::close(fds[1]);
            // m_reach holds what the addresses of this fetch name, gathered in fetch().
            if (m_supervisor)
                m_supervisor->beginChannel(m_reach);
            continue;
        }
        // The listener comes first or never: a reader that has read a guide passes nothing.
        m_heardFromReader = true;
        // No packet but the listener may carry descriptors. They are closed here because they are
        // already open in this process.
        if (!fds.empty()) {
            for (int fd : fds)
                ::close(fd);
            qCWarning(lcGuide) << "the guide reader broke the protocol; its guide is refused";
            finishFetch(true);
            return;
        }
        if (kind == decoder::kGuideStatus) {
            qCInfo(lcGuide).noquote()
                << QString::fromUtf8(reinterpret_cast<const char *>(packet.data() + 1),
                                     static_cast<qsizetype>(std::min<std::size_t>(length, 500)));
        } else if (kind == decoder::kGuideTablePiece &&
                   m_answer.size() + length <= guide::kMaxTableBytes) {
            m_answer.insert(m_answer.end(), packet.begin() + 1, packet.begin() + 1 + length);
        } else if (kind == decoder::kGuideEnd) {
            // Both are moved out first, as finishFetch() empties m_answer and the next fetch
            // replaces the names.
            auto answer = std::make_shared<std::vector<std::uint8_t>>(std::move(m_answer));
            auto names = std::make_shared<std::vector<std::string>>(std::move(m_pendingNames));
            finishFetch(false);
            m_busy = true; // until the answer is checked
            QPointer<GuideService> self(this);
            QThreadPool::globalInstance()->start([self, answer, names] {
                // The number of names sent is the number of rows allowed, so each row in an
                // accepted table has a name.
                auto decoded = guide::GuideTable::decode(*answer, names->size(), wallClock());
                std::shared_ptr<Table> table;
                if (decoded) {
                    table = std::make_shared<Table>();
                    table->table = std::move(*decoded);
                    table->rowOfName.reserve(names->size());
                    // Row numbers follow the order of the `name` lines. The names were made unique
                    // in fetch(), so each emplace adds an entry.
                    for (std::uint32_t row = 0; row < names->size(); ++row)
                        table->rowOfName.emplace(std::move((*names)[row]), row);
                }
                // A null table is handed over as well: install() has to clear m_busy and plan the
                // retry.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, table] {
                        if (self)
                            self->install(table);
                    },
                    Qt::QueuedConnection);
            });
            return;
        } else {
            qCWarning(lcGuide) << "the guide reader broke the protocol; its guide is refused";
            finishFetch(true);
            return;
        }
    }
}

// Takes down whatever part of a fetch exists, so it can be called from any stage after m_busy was
// set. Only a failure is scheduled here; after a success install() does it, once the table is
// checked.
void GuideService::finishFetch(bool failed) {
    m_deadline->stop();
    if (m_notifier) {
        // Switched off before its descriptor is closed, and deleted later because receive() runs
        // from this notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_channel >= 0)
        ::close(m_channel); // the reader ends with its channel
    m_channel = -1;
    if (m_supervisor)
        m_supervisor->stop();
    m_supervisor.reset();
    m_answer = {};
    m_busy = false;
    if (failed) {
        ++m_failures;
        scheduleNext();
    }
}

void GuideService::install(std::shared_ptr<Table> table) {
    m_busy = false;
    if (!table) {
        qCWarning(lcGuide) << "the guide reader's table broke its rules; it is refused";
        // A refused table counts like a failed fetch, so the back-off grows and the old guide
        // stays.
        ++m_failures;
        scheduleNext();
        return;
    }
    m_failures = 0;
    qCInfo(lcGuide) << "guide:" << table->table.programmeCount() << "programmes";
    // The old table goes here, and with it the text that earlier nowNext() results point to. The
    // signal comes last so that its listeners already read the new table.
    m_table = std::move(table);
    scheduleNext();
    emit guideChanged();
}

void GuideService::scheduleNext() {
    // Needs m_failures and m_table already updated. With no failures and a last programme ending
    // in 2 hours the delay is 7200 seconds; ending in 5 minutes, it is raised to 900.
    const std::int64_t seconds = guide::secondsUntilNextFetch(
        m_failures, wallClock(), m_table ? m_table->table.lastStop() : 0);
    m_timer->start(std::chrono::seconds(seconds));
}

guide::GuideTable::NowNext GuideService::nowNext(std::string_view name, std::int64_t time) const {
    if (!m_table)
        return {};
    // Trimmed the same way as in fetch(), or a name with blanks around it would miss its row.
    const auto found = m_table->rowOfName.find(std::string(trimmedName(name)));
    if (found == m_table->rowOfName.end())
        return {};
    return m_table->table.nowNext(found->second, time);
}

} // namespace zentavi
