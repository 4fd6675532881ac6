/*
 * Holds the player's end of one decoder process: a packet channel for commands and events, a pidfd
 * to watch and kill it, shared memory for frames and a pipe for sound. start() creates the shared
 * parts and sends them as the first packet. After that commands go out through send() and
 * sendWithFile(), while readEvents() has m_reader check what comes in and passes it on as signals.
 * Targets, frame releases and open answers are also told to m_reader, since it judges the
 * decoder's events. A closed channel, a bad packet, a flood or the process's exit leads to fail(),
 * which closes the link through end().
 */
#include "DecoderLink.h"

#include "PacketChannel.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentavi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)

namespace {

// A decoder that sends more than this in a second floods the player.
constexpr int kMaxEventsPerSecond = 4000;
// What one wake-up reads at most, so that a busy decoder never holds the Qt thread.
constexpr int kEventsPerWake = 64;
// How long a decoder whose channel closed may take to leave before it is killed.
constexpr int kLeaveMs = 300;
// About a tenth of a second of sound: the picture and the sound stay together.
constexpr int kSoundPipeBytes = 16384;

// Reads the process id from the "Pid:" line the kernel keeps for a pidfd; 0 when the file can't be
// opened or has no such line. fail() names the decoder by it in the log.
qint64 pidOf(int pidfd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", pidfd);
    std::FILE *info = std::fopen(path, "re");
    if (!info)
        return 0;
    char line[128];
    long long pid = 0;
    while (std::fgets(line, sizeof line, info))
        if (std::sscanf(line, "Pid: %lld", &pid) == 1)
            break;
    std::fclose(info);
    return pid;
}

} // namespace

// Takes over `channel` and `pidfd` whatever happens: on failure both are closed and the process is
// killed, on success the link owns them.
std::unique_ptr<DecoderLink> DecoderLink::start(int channel, int pidfd, QSize maxFrame) {
    // Rows are rounded up to a multiple of 64 bytes: a row of 7684 bytes takes (7684 + 63) / 64 *
    // 64 = 7744.
    const std::uint64_t stride =
        (std::uint64_t(maxFrame.width()) * decoder::kBytesPerPixel + 63) / 64 * 64;
    std::shared_ptr<SharedFrameBuffers> buffers =
        SharedFrameBuffers::create(stride * std::uint64_t(maxFrame.height()));
    int sound[2] = {-1, -1};
    if (!buffers || ::pipe2(sound, O_CLOEXEC) != 0) {
        ::close(channel);
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        ::close(pidfd);
        return nullptr;
    }
    ::fcntl(sound[1], F_SETPIPE_SZ, kSoundPipeBytes);
    const std::array<int, SharedFrameBuffers::kCount> &frames = buffers->descriptors();
    const int passed[] = {frames[0], frames[1], frames[2], sound[1]};
    // Descriptors sent over a socket are duplicated for the receiver, so the copies here can be
    // closed afterwards. The pipe's write end has to be: while the player held it open, reading
    // the sound would never reach an end after the decoder exits.
    decoder::sendPacket(channel, decoder::setupCommand(buffers->bytes()), passed);
    ::close(sound[1]);
    buffers->closeDescriptors();
    return std::unique_ptr<DecoderLink>(
        new DecoderLink(channel, pidfd, std::move(buffers), sound[0]));
}

// m_reader is built from m_buffers, because the parameter has been moved from by then; m_buffers
// must therefore stay declared before m_reader in the class.
DecoderLink::DecoderLink(int channel, int pidfd, std::shared_ptr<SharedFrameBuffers> buffers,
                         int sound)
    : m_channel(channel), m_pidfd(pidfd), m_pid(pidOf(pidfd)), m_sound(sound),
      m_buffers(std::move(buffers)), m_reader(m_buffers->bytes()),
      m_channelNotifier(new QSocketNotifier(channel, QSocketNotifier::Read, this)),
      m_exitNotifier(new QSocketNotifier(pidfd, QSocketNotifier::Read, this)) {
    connect(m_channelNotifier, &QSocketNotifier::activated, this, &DecoderLink::readEvents);
    // A pidfd becomes readable when its process exits.
    connect(m_exitNotifier, &QSocketNotifier::activated, this,
            [this] { fail(QStringLiteral("the decoder ended")); });
    m_floodWindow.start();
}

DecoderLink::~DecoderLink() {
    end();
    if (m_sound >= 0)
        ::close(m_sound);
}

// A second call returns at once, as m_channel is already -1. The sound pipe is left open until the
// destructor.
void DecoderLink::end() {
    if (m_channel < 0)
        return;
    m_ended = true;
    // The notifiers go quiet before their descriptors are closed; otherwise Qt would go on
    // watching a number that may be reused for another file.
    m_channelNotifier->setEnabled(false);
    m_exitNotifier->setEnabled(false);
    ::close(std::exchange(m_channel, -1));
    if (m_supervisor)
        m_supervisor->stop();
    // The decoder leaves when its channel closes; one that does not is killed. The fork server
    // reaps it.
    const int pidfd = std::exchange(m_pidfd, -1);
    // The timer belongs to the application and the lambda holds only the descriptor, so this still
    // runs when the link is destroyed first. A pidfd never refers to a later process with the same
    // id, so signalling a decoder that has already left does nothing.
    QTimer::singleShot(kLeaveMs, QCoreApplication::instance(), [pidfd] {
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        ::close(pidfd);
    });
}

// Does nothing once the link has ended. A failed send ends the link within this call, so `ended`
// may be emitted before it returns.
void DecoderLink::send(const std::vector<std::uint8_t> &packet) {
    if (m_channel >= 0 && !decoder::sendPacket(m_channel, packet))
        fail(QStringLiteral("the decoder's channel closed"));
}

void DecoderLink::sendWithFile(const std::vector<std::uint8_t> &packet, int file) {
    const int passed[] = {file};
    if (m_channel >= 0 && !decoder::sendPacket(m_channel, packet, passed))
        fail(QStringLiteral("the decoder's channel closed"));
}

void DecoderLink::setTarget(QSize size) {
    // An unset QSize is -1 by -1; without the clamp the cast would turn that into 4294967295, with
    // it the target is 0 by 0.
    const auto width = static_cast<std::uint32_t>(std::max(0, size.width()));
    const auto height = static_cast<std::uint32_t>(std::max(0, size.height()));
    m_reader.setTarget(width, height);
    send(decoder::setTargetCommand(width, height));
}

void DecoderLink::releaseFrame(std::uint32_t index) {
    m_reader.frameReleased(index);
    send(decoder::releaseFrameCommand(index));
}

void DecoderLink::beginChannel(const LineReach &reach) {
    // A load may go out before the decoder passed its listener: its supervisor starts with it.
    m_reach = reach;
    if (m_supervisor)
        m_supervisor->beginChannel(reach);
}

void DecoderLink::answerOpen(std::uint64_t hook, bool allowed) {
    m_reader.openAnswered(hook);
    send(decoder::openVerdictCommand(hook, allowed));
}

// Reports only the first failure, and none after a deliberate end(), since both set m_ended. The
// link is closed before the signal goes out, so its handlers find it already ended.
void DecoderLink::fail(const QString &why) {
    if (m_ended)
        return;
    qCWarning(lcPlayback).noquote() << "decoder" << m_pid << "dropped:" << why;
    end();
    emit ended(why);
}

void DecoderLink::readEvents() {
    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    // Packets left after the last round wake the notifier again. m_ended is tested each round
    // because a handler of the signals below may end the link; it must not delete it there, as the
    // loop still uses it.
    for (int i = 0; i < kEventsPerWake && !m_ended; ++i) {
        const decoder::ReceiveResult result =
            decoder::receivePacket(m_channel, packet, decoder::kMaxPacket, fds, 1, false);
        // Only the connection listener comes with a descriptor; it is checked below.
        int passed = fds.empty() ? -1 : fds.front();
        // Closes the received descriptor on every way out of the round. It refers to `passed`
        // itself, so setting that to -1 keeps the descriptor open.
        struct Closer {
            int &fd;
            ~Closer() {
                if (fd >= 0)
                    ::close(fd);
            }
        } closeUnused{passed};
        if (result == decoder::ReceiveResult::WouldBlock)
            return;
        if (result == decoder::ReceiveResult::Closed)
            return fail(QStringLiteral("the decoder's channel closed"));
        if (result == decoder::ReceiveResult::Oversized)
            return fail(QStringLiteral("an oversized packet"));
        // The count starts again with the first event that comes more than a second after the
        // window began; within one window the 4001st event drops the decoder.
        if (m_floodWindow.elapsed() > 1000) {
            m_floodWindow.restart();
            m_eventsInWindow = 0;
        }
        if (++m_eventsInWindow > kMaxEventsPerSecond)
            return fail(QStringLiteral("a flood of events"));
        const std::optional<decoder::Event> event = m_reader.read(packet, fds.size());
        if (!event)
            return fail(QString::fromStdString(m_reader.violation()));
        if (event->type == decoder::EventType::ConnectionsSupervised) {
            // The exchange hands the listener over to the supervisor, so closeUnused leaves it
            // alone.
            m_supervisor = ConnectionSupervisor::start(std::exchange(passed, -1), m_pidfd,
                                                       supervisorSettingsFromEnvironment());
            if (!m_supervisor)
                return fail(QStringLiteral("no supervisor for its connections"));
            m_supervisor->beginChannel(m_reach);
        } else if (event->type == decoder::EventType::Ready) {
            m_ready = true;
            emit ready();
        } else {
            emit eventArrived(*event);
        }
    }
}

} // namespace zentavi
