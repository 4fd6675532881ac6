/*
 * Runs one libmpv core from a poll loop that listens to the player's channel and to an eventfd.
 * runDecoder takes the Setup packet, confines the process, and only then lets Decoder::setUp
 * create the core and Decoder::run loop until the channel ends. Commands become libmpv calls whose
 * replies return as events, matched to the player's request by a tag. libmpv's callbacks do no
 * more than write to the eventfd, so events are drained and frames drawn on the loop's own thread.
 * Each shared frame buffer changes hands: the player holds it from the frame's announcement until
 * it sends ReleaseFrame.
 */
#include "DecoderMain.h"

#include "DecoderConfinement.h"
#include "DecoderProtocol.h"
#include "MpvOptions.h"
#include "PacketChannel.h"
#include "SoundPacer.h"
#include "StreamKinds.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavi::decoder {

namespace {

// libmpv's user data of a reply: the request and what was asked.
enum class Reply : std::uint64_t { Untracked = 0, Load, FileDetail, Interlace, Query };
// The kind takes the low three bits and the request the rest, which handleEvent takes apart again:
// request 5 with Load gives 5 * 8 + 1 = 41. A kind above 7 would run into the request.
constexpr std::uint64_t replyTag(std::uint64_t request, Reply kind) {
    return request << 3 | static_cast<std::uint64_t>(kind);
}

// Comes back as the hook event's user data. Hooks are told by their event type, so this may equal
// a property's id.
constexpr std::uint64_t kOnLoadHook = 1;
// Observed for the decoder's own watch, never reported.
constexpr std::uint64_t kTimePosition = 100;
// A playing stream whose clock has not moved for this long, neither paused nor waiting for data,
// is stuck (libmpv's clock has been seen to hang on a live stream's timestamps jumping back with
// an untimed sound output): it is opened again, unseen by the player.
constexpr std::int64_t kStuckMs = 2500;
// Used both as the process's descriptor limit and as the range countDescriptors scans; the two
// must stay equal or the count would miss descriptors.
constexpr int kDescriptorLimit = 512;
// Also the longest wait in poll, so the usage report and the stuck-stream watch go on while
// nothing arrives.
constexpr int kUsageIntervalMs = 250;
// SW rendering is fastest with rows on 64-byte boundaries.
constexpr std::uint32_t kRowAlignment = 64;

std::int64_t monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::int64_t monotonicUs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// Asks for the flags of each possible number; the call fails for one that is not open. No folder
// has to be listed for this.
int countDescriptors() {
    int count = 0;
    for (int fd = 0; fd < kDescriptorLimit; ++fd)
        count += ::fcntl(fd, F_GETFD) >= 0;
    return count;
}

// Holds the core, the shared buffers and the state of the stuck-stream watch. libmpv keeps the
// address of m_wake, so the object must not move or go away while the core lives; nothing is torn
// down, the process simply exits.
class Decoder {
  public:
    Decoder(int channel, int wake) : m_channel(channel), m_wake(wake) {}

    // `fds` holds the frame buffers in order, then the sound pipe. After false the object is only
    // partly set up and must not be run.
    bool setUp(const std::vector<int> &fds, std::uint64_t bufferBytes, bool hardwareDecoding,
               bool proxyConfigured);
    [[noreturn]] void run();

  private:
    // A failed send is taken as the player being gone, which is a normal end.
    void send(const std::vector<std::uint8_t> &packet) {
        if (!sendPacket(m_channel, packet))
            ::_exit(0);
    }
    void handleCommand(const Command &command);
    void load(const Command &command);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void propertyChanged(const mpv_event_property &property, std::uint64_t id);
    void fileDetail(std::uint64_t request, const mpv_event &event);
    void renderIfDue(bool again);
    std::int64_t frameTarget();
    void reportUsage();
    void reopenIfStuck(std::int64_t now);
    void sendLoad(const Command &command, std::uint64_t tag);

    int m_channel;
    int m_wake;
    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    SoundPacer m_pacer;
    std::array<std::uint8_t *, kFrameBuffers> m_buffers{};
    // True from the moment a buffer's frame is announced until ReleaseFrame names it; drawing into
    // it meanwhile would change a picture the player is showing.
    std::array<bool, kFrameBuffers> m_heldByPlayer{};
    std::uint64_t m_bufferBytes = 0;
    // The size the player wants frames in. Zero, as at the start, means that nothing is drawn.
    std::uint32_t m_width = 0, m_height = 0;
    // Set by the first frame and kept from then on: before it, a new target size has nothing to
    // redraw.
    bool m_framesCome = false;
    // The stuck-stream watch (reopenIfStuck).
    std::optional<Command> m_lastLoad;
    bool m_restarted = false, m_paused = false, m_pausedForCache = false;
    double m_timePosition = -1;
    // When the position last changed. It is also carried along while the watch does not apply, so
    // that this time does not count as stuck.
    std::int64_t m_movedAt = 0;
    // Set from the silent second load until playback restarts; meanwhile the start and loaded
    // events are kept from the player.
    bool m_reopening = false;
    std::uint64_t m_entry = 0;         // the entry the player knows
    std::uint64_t m_reopenedEntry = 0; // what the core calls it since it was opened again
    // Gathers the three property replies of one FetchFileDetails into a single event; `pending`
    // counts those still to come.
    struct {
        std::uint64_t request = 0;
        int pending = 0;
        bool seekable = false, sized = false, fromPlaylist = false, hls = false;
    } m_details;
};

// libmpv calls this from threads of its own and forbids calling back into its API here, so it only
// adds one to the eventfd and leaves the work to run().
void wakeUp(void *fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(*static_cast<int *>(fd), &one, sizeof one);
}

bool Decoder::setUp(const std::vector<int> &fds, std::uint64_t bufferBytes, bool hardwareDecoding,
                    bool proxyConfigured) {
    if (fds.size() != kFrameBuffers + 1 || bufferBytes == 0 ||
        bufferBytes > (std::uint64_t{1} << 31))
        return false;
    m_bufferBytes = bufferBytes;
    for (std::uint32_t i = 0; i < kFrameBuffers; ++i) {
        struct stat status {};
        // Writing to a mapped page past the file's end would raise SIGBUS, so a buffer shorter
        // than announced is refused before it is mapped.
        if (::fstat(fds[i], &status) != 0 ||
            static_cast<std::uint64_t>(status.st_size) < bufferBytes)
            return false;
        void *mapped = ::mmap(nullptr, bufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fds[i], 0);
        if (mapped == MAP_FAILED)
            return false;
        // The mapping stays valid without its descriptor, which is closed so that it does not use
        // up the limit.
        m_buffers[i] = static_cast<std::uint8_t *>(mapped);
        ::close(fds[i]);
    }
    // libmpv writes into the pacer, which keeps its time and hands the sound on.
    if (!m_pacer.start(fds[kFrameBuffers]))
        return false;
    const int sound = m_pacer.input();

    m_mpv = mpv_create();
    if (!m_mpv)
        return false;
    std::vector<MpvOption> options = decoderMpvOptions(proxyConfigured);
    // The sound leaves as raw PCM of one fixed format through the player's pipe; the player plays
    // it. libmpv's output through SDL's file-writing driver takes its time from the pipe's reader,
    // the pacer, as from a sound card (libmpv's own PCM writer keeps no time, and its clock does
    // not get past a live stream's timestamps jumping back); the file is the pipe this process
    // already holds. The driver's own sleep is left out: it runs slower than real time. Its
    // buffer is two pipe pages: the stdio stream it writes through holds one page back until the
    // next write, and passes two on before the write returns (SoundPacer).
    const std::string soundFile = "/proc/self/fd/" + std::to_string(sound);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    // Rounded up to a power of two: kSoundOutputFrames.
    const std::string soundBuffer = std::to_string(0.9 * kSoundOutputFrames / kSoundRate);
    options.push_back({"ao", "sdl"});
    // The option holds only a pointer, so soundBuffer must live until the loop below has handed it
    // to libmpv.
    options.push_back({"sdl-buflen", soundBuffer.c_str()});
    options.push_back({"audio-format", "s16"});
    options.push_back({"audio-samplerate", "48000"});
    options.push_back({"audio-channels", "stereo"});
    // Frames are drawn in memory: a hardware decoder copies each one back.
    if (hardwareDecoding)
        options.push_back({"hwdec", "auto-copy-safe"});
    // Set in order, so an entry added here wins over an earlier one of the same name. This has to
    // come before mpv_initialize, and one refused option fails the whole set-up.
    for (const MpvOption &option : options)
        if (mpv_set_option_string(m_mpv, option.name, option.value) < 0)
            return false;
    if (mpv_initialize(m_mpv) < 0)
        return false;

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0)
        return false;
    // Both callbacks write to the same eventfd. A wake does not say which one it was, so run()
    // looks for events and for a frame each time.
    mpv_render_context_set_update_callback(m_render, wakeUp, &m_wake);
    mpv_set_wakeup_callback(m_mpv, wakeUp, &m_wake);
    // The id is the ObservedProperty's own value, which propertyChanged casts back. The ids must
    // stay clear of kTimePosition.
    for (std::uint32_t i = 1; i <= kObservedPropertyCount; ++i) {
        const auto property = static_cast<ObservedProperty>(i);
        mpv_observe_property(m_mpv, i, observedPropertyName(property),
                             property == ObservedProperty::HwdecCurrent ? MPV_FORMAT_STRING
                             : property == ObservedProperty::VideoWidth ||
                                     property == ObservedProperty::VideoHeight
                                 ? MPV_FORMAT_INT64
                                 : MPV_FORMAT_FLAG);
    }
    mpv_observe_property(m_mpv, kTimePosition, "time-pos", MPV_FORMAT_DOUBLE);
    // Every file the core is about to open, playlists' and redirects' included, is the player's
    // to allow.
    mpv_hook_add(m_mpv, kOnLoadHook, "on_load", 0);
    return true;
}

// Each turn does the timed work, then at most one packet from the player, then whatever libmpv has
// ready.
void Decoder::run() {
    send(readyEvent());
    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    std::int64_t lastReport = 0;
    for (;;) {
        pollfd watched[] = {{m_channel, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(watched, 2, kUsageIntervalMs);
        // Judged by the clock and not by poll timing out, since steady commands or frames could
        // keep poll from ever reaching its timeout.
        if (const std::int64_t now = monotonicMs(); now - lastReport >= kUsageIntervalMs) {
            lastReport = now;
            reportUsage();
            reopenIfStuck(now);
            if (const std::optional<SoundMark> mark = m_pacer.takeMark())
                send(soundMarkedEvent(*mark));
        }
        if (ready <= 0)
            continue;
        // Looked at before POLLIN: once the player's end is closed, commands still queued are not
        // carried out.
        if (watched[0].revents & (POLLHUP | POLLERR))
            ::_exit(0);
        if (watched[0].revents & POLLIN) {
            const ReceiveResult result =
                receivePacket(m_channel, packet, kMaxPacket, fds, 1, false);
            if (result == ReceiveResult::Closed)
                ::_exit(0);
            std::optional<Command> command;
            if (result == ReceiveResult::Packet)
                command = readCommand(packet);
            // A local file comes open: this process reads no folder by name.
            if (command && command->type == CommandType::Load && fds.size() == 1) {
                command->text = "fdclose://" + std::to_string(fds[0]);
                fds.clear();
            }
            // Descriptors that came with any other command, or with an unreadable packet, would
            // otherwise stay open for good.
            for (int fd : fds)
                ::close(fd);
            if (command)
                handleCommand(*command);
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count;
            // One read sets the counter back to zero, however many wakes it held. It comes before
            // the draining, so a wake during the draining leads to another turn instead of being
            // lost.
            [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
            drainEvents();
            renderIfDue(false);
        }
    }
}

// The async calls return at once and their results reach handleEvent under the tag given here. Tag
// 0 marks calls whose outcome the player is not told.
void Decoder::handleCommand(const Command &command) {
    switch (command.type) {
    // runDecoder has already taken the one Setup that counts; a later one changes nothing.
    case CommandType::Setup:
        break;
    case CommandType::Load:
        load(command);
        break;
    case CommandType::Stop: {
        // Without this the watch could open a stream again that the player has just stopped.
        m_lastLoad.reset();
        const char *stop[] = {"stop", nullptr};
        mpv_command_async(m_mpv, 0, stop);
        break;
    }
    case CommandType::SetProperty: {
        const char *value = command.value.c_str();
        mpv_set_property_async(m_mpv, 0, command.text.c_str(), MPV_FORMAT_STRING, &value);
        break;
    }
    case CommandType::FetchFileDetails: {
        // Starting over drops what an earlier request had gathered; its late replies carry another
        // number and are ignored. `pending` must match the number of properties asked for below.
        m_details = {.request = command.number, .pending = 3};
        const std::uint64_t tag = replyTag(command.number, Reply::FileDetail);
        mpv_get_property_async(m_mpv, tag, "seekable", MPV_FORMAT_FLAG);
        mpv_get_property_async(m_mpv, tag, "file-size", MPV_FORMAT_INT64);
        mpv_get_property_async(m_mpv, tag, "file-format", MPV_FORMAT_STRING);
        break;
    }
    case CommandType::FetchInterlaced:
        mpv_get_property_async(m_mpv, replyTag(command.number, Reply::Interlace),
                               "video-frame-info/interlaced", MPV_FORMAT_FLAG);
        break;
    case CommandType::SetTarget:
        m_width = command.width;
        m_height = command.height;
        // Draws the current picture again at the new size, which matters when paused, as no new
        // frame would come.
        renderIfDue(true);
        break;
    case CommandType::ReleaseFrame:
        m_heldByPlayer[command.index] = false;
        break;
    case CommandType::QueryProperty:
        mpv_get_property_async(m_mpv, replyTag(command.number, Reply::Query), command.text.c_str(),
                               MPV_FORMAT_STRING);
        break;
    case CommandType::OpenVerdict:
        if (!command.flag)
            mpv_set_property_string(m_mpv, "stream-open-filename", "");
        // The core waits inside the hook until this call, so it must follow a refusal as well as a
        // permission. The address is replaced first, because the core goes on with whatever it
        // finds there.
        mpv_hook_continue(m_mpv, command.number);
        break;
    }
}

// Clearing m_restarted keeps the watch idle until playback has begun, so a slow opening is not
// taken for a stuck stream. The command is copied because a second load needs it later.
void Decoder::load(const Command &command) {
    m_lastLoad = command;
    m_restarted = false;
    m_reopening = false;
    m_reopenedEntry = 0;
    sendLoad(command, replyTag(command.number, Reply::Load));
}

// Called about every 250 ms. If the position last moved at 10000, the check at 12250 does nothing
// and the one at 12500 opens the stream again, as 2500 is no longer below kStuckMs.
void Decoder::reopenIfStuck(std::int64_t now) {
    if (!m_lastLoad || !m_restarted || m_paused || m_pausedForCache || m_reopening) {
        // Moving the mark along gives a stream that leaves a long pause or a wait for data the
        // full kStuckMs before it counts as stuck.
        m_movedAt = now;
        return;
    }
    if (now - m_movedAt < kStuckMs)
        return;
    // Set before the load is sent, so that the events it causes are already recognised as the
    // decoder's own.
    m_reopening = true;
    m_restarted = false;
    m_movedAt = now;
    // The player did not ask for this load, so its reply is tagged to be dropped.
    sendLoad(*m_lastLoad, replyTag(0, Reply::Untracked));
}

// Builds the loadfile command as a tree of nodes that point into `command` and into locals. That
// is enough because libmpv copies the tree before the call returns; the const_casts only satisfy
// the C types.
void Decoder::sendLoad(const Command &command, std::uint64_t tag) {
    std::vector<mpv_node> values(command.options.size());
    std::vector<char *> names(command.options.size());
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        names[i] = const_cast<char *>(command.options[i].name.c_str());
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char *>(command.options[i].value.c_str());
    }
    mpv_node_list optionMap{static_cast<int>(values.size()), values.data(), names.data()};
    // Named arguments spare the code from relying on the place `options` has among loadfile's
    // positional ones.
    const char *keys[] = {"name", "url", "flags", "options"};
    mpv_node fields[4];
    fields[0].format = fields[1].format = fields[2].format = MPV_FORMAT_STRING;
    fields[0].u.string = const_cast<char *>("loadfile");
    fields[1].u.string = const_cast<char *>(command.text.c_str());
    fields[2].u.string = const_cast<char *>("replace");
    fields[3].format = MPV_FORMAT_NODE_MAP;
    fields[3].u.list = &optionMap;
    mpv_node_list commandMap{4, fields, const_cast<char **>(keys)};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_MAP;
    node.u.list = &commandMap;
    // When the call itself fails, no reply event will follow, so the player is told here. A failed
    // silent load is not reported, as the player knows nothing of it.
    if (mpv_command_node_async(m_mpv, tag, &node) < 0 && tag != replyTag(0, Reply::Untracked))
        send(loadRepliedEvent(command.number, false, 0));
}

// Has to go on until no event is left, because several wakes may have merged into one. An event's
// data is valid only until the next mpv_wait_event, so handleEvent must copy what it wants to
// keep.
void Decoder::drainEvents() {
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
    }
}

EndReason endReasonFor(int reason) {
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return EndReason::Eof;
    case MPV_END_FILE_REASON_QUIT:
        return EndReason::Quit;
    case MPV_END_FILE_REASON_ERROR:
        return EndReason::Error;
    case MPV_END_FILE_REASON_REDIRECT:
        return EndReason::Redirect;
    // Takes in the plain stop and any reason not listed above.
    default:
        return EndReason::Stop;
    }
}

void Decoder::handleEvent(const mpv_event &event) {
    // Undoes replyTag and means something only for replies. Observed properties carry plain ids:
    // the 100 of kTimePosition would read as request 12, kind 4, which is why propertyChanged gets
    // the number untouched.
    const std::uint64_t request = event.reply_userdata >> 3;
    const auto kind = static_cast<Reply>(event.reply_userdata & 7);
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        if (kind != Reply::Load)
            break;
        // Stays 0 when the load failed or the reply names no entry. Otherwise it is the id that
        // the entry's start and end events will carry.
        std::int64_t entry = 0;
        if (const auto *reply = static_cast<mpv_event_command *>(event.data);
            event.error >= 0 && reply->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list *map = reply->result.u.list;
            for (int i = 0; i < map->num; ++i)
                if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
                    map->values[i].format == MPV_FORMAT_INT64)
                    entry = map->values[i].u.int64;
        }
        send(loadRepliedEvent(request, event.error >= 0, static_cast<std::uint64_t>(entry)));
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (kind == Reply::Interlace) {
            const auto *property = static_cast<mpv_event_property *>(event.data);
            send(interlacedEvent(request, event.error >= 0 && property->format == MPV_FORMAT_FLAG &&
                                              *static_cast<int *>(property->data) != 0));
        } else if (kind == Reply::FileDetail) {
            fileDetail(request, event);
        } else if (kind == Reply::Query) {
            const auto *property = static_cast<mpv_event_property *>(event.data);
            // A failed query or a value of another type is answered with an empty text, so the
            // request always gets a reply.
            std::string text = event.error >= 0 && property->format == MPV_FORMAT_STRING
                                   ? *static_cast<char **>(property->data)
                                   : "";
            text.resize(std::min(text.size(), kMaxPropertyValue));
            send(propertyValueEvent(request, text));
        }
        break;
    case MPV_EVENT_START_FILE: {
        const auto entry = static_cast<std::uint64_t>(
            static_cast<mpv_event_start_file *>(event.data)->playlist_entry_id);
        if (m_reopening) {
            m_reopenedEntry = entry; // the player goes on knowing it by its first name
            break;
        }
        m_entry = entry;
        send(fileStartedEvent(entry));
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (!m_reopening)
            send(fileLoadedEvent());
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // Arms the watch. The event is sent after a silent second load too, though the start and
        // loaded events before it were held back.
        m_restarted = true;
        m_reopening = false;
        send(playbackRestartedEvent());
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        auto entry = static_cast<std::uint64_t>(end->playlist_entry_id);
        // The stuck entry's end is the decoder's own doing.
        if (m_reopening && entry == m_entry && end->reason == MPV_END_FILE_REASON_STOP)
            break;
        // If the player knows entry 4 and it was opened again as 5, the end of 5 is reported as
        // that of 4, since the player was told of no 5.
        if (m_reopenedEntry != 0 && entry == m_reopenedEntry)
            entry = m_entry;
        if (entry == m_entry)
            m_lastLoad.reset();
        send(fileEndedEvent(entry, endReasonFor(end->reason)));
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        propertyChanged(*static_cast<mpv_event_property *>(event.data), event.reply_userdata);
        break;
    case MPV_EVENT_HOOK: {
        const auto *hook = static_cast<mpv_event_hook *>(event.data);
        char *entry = mpv_get_property_string(m_mpv, "stream-open-filename");
        const std::string_view address = entry ? entry : "";
        // An address above the limit is refused on the spot. For others the hook stays open until
        // the player's OpenVerdict brings its id back.
        if (address.size() > kMaxOpenAddress) {
            mpv_set_property_string(m_mpv, "stream-open-filename", "");
            mpv_hook_continue(m_mpv, hook->id);
        } else {
            send(openRequestedEvent(hook->id, address));
        }
        // `address` only views this string, so it is freed after the event has been built from it.
        mpv_free(entry);
        break;
    }
    default:
        break;
    }
}

void Decoder::propertyChanged(const mpv_event_property &property, std::uint64_t id) {
    if (id == kTimePosition) {
        if (property.format == MPV_FORMAT_DOUBLE) {
            const double position = *static_cast<double *>(property.data);
            // Any change counts as moving, a jump backwards included; only a repeated value lets
            // the time run on.
            if (position != m_timePosition)
                m_movedAt = monotonicMs();
            m_timePosition = position;
        }
        return;
    }
    if (id < 1 || id > kObservedPropertyCount)
        return;
    const auto which = static_cast<ObservedProperty>(id);
    // A property the core cannot give at the moment comes without a value and is reported as 0 and
    // an empty text, so an unavailable flag counts as off.
    std::int64_t value = 0;
    std::string text;
    if (property.format == MPV_FORMAT_FLAG)
        value = *static_cast<int *>(property.data);
    else if (property.format == MPV_FORMAT_INT64)
        value = *static_cast<std::int64_t *>(property.data);
    else if (property.format == MPV_FORMAT_STRING)
        text = *static_cast<char **>(property.data);
    // Longer texts are dropped whole and not cut, so the player does not get half a name.
    if (text.size() > 32)
        text.clear();
    if (which == ObservedProperty::Pause)
        m_paused = value != 0;
    else if (which == ObservedProperty::PausedForCache)
        m_pausedForCache = value != 0;
    send(propertyChangedEvent(which, value, text));
}

void Decoder::fileDetail(std::uint64_t request, const mpv_event &event) {
    // Ignores replies to a request that a newer one has replaced, and any beyond the expected
    // three.
    if (request != m_details.request || m_details.pending == 0)
        return;
    const auto *property = static_cast<mpv_event_property *>(event.data);
    // A property that cannot be read leaves its field false, as a stream without a known size does
    // for `sized`.
    if (event.error >= 0) {
        // The three replies share one tag, so the property's name tells them apart.
        if (std::strcmp(property->name, "seekable") == 0)
            m_details.seekable = *static_cast<int *>(property->data) != 0;
        else if (std::strcmp(property->name, "file-size") == 0)
            m_details.sized = *static_cast<std::int64_t *>(property->data) > 0;
        else if (std::strcmp(property->name, "file-format") == 0) {
            // What the format says of the entry (StreamKinds), for the player.
            const StreamKind *format = streamKind(*static_cast<char **>(property->data));
            m_details.fromPlaylist = format && format->playlist;
            m_details.hls = format && format->hls;
        }
    }
    // Failed replies are counted too, so the event goes out after the third one in whatever order
    // they come.
    if (--m_details.pending == 0)
        send(fileDetailsEvent(request, m_details.seekable, m_details.sized, m_details.fromPlaylist,
                              m_details.hls));
}

// Draws a new frame if libmpv has one or, with `again`, the current one once more. It takes the
// first buffer the player does not hold and gives it up to the player along with the frame.
void Decoder::renderIfDue(bool again) {
    const std::uint64_t flags = mpv_render_context_update(m_render);
    const bool newFrame = flags & MPV_RENDER_UPDATE_FRAME;
    if (newFrame)
        m_framesCome = true;
    if (!newFrame && !(again && m_framesCome))
        return;
    // Stays at kFrameBuffers, which is no valid index, when the player holds them all.
    std::uint32_t index = kFrameBuffers;
    for (std::uint32_t i = 0; i < kFrameBuffers; ++i)
        if (!m_heldByPlayer[i]) {
            index = i;
            break;
        }
    // Rounds a row up to the next multiple of 64 bytes. At the four bytes a pixel of bgr0, a width
    // of 1366 needs 5464 bytes and gets 5504; one of 1920 needs 7680 and keeps it.
    const std::uint32_t stride =
        (m_width * kBytesPerPixel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    // A picture larger than a shared buffer is not drawn at all, as libmpv would write past the
    // mapping. With a stride of 5504, 768 rows need 4227072 bytes.
    const bool drawn = m_width > 0 && m_height > 0 && index < kFrameBuffers &&
                       std::uint64_t{stride} * m_height <= m_bufferBytes;
    if (!drawn) {
        // Nobody looks, or the player holds every buffer: the frame is taken and dropped, so
        // libmpv keeps its time.
        int skip = 1;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // A mere redraw has no frame waiting, so there is nothing to take and drop.
        if (newFrame)
            mpv_render_context_render(m_render, params);
        mpv_render_context_report_swap(m_render);
        return;
    }
    // Must be asked before rendering, as it concerns the frame the render call is about to take. A
    // redraw has no time of its own and sends 0.
    const std::int64_t seenAtNs = newFrame ? frameTarget() : 0;
    int size[2] = {static_cast<int>(m_width), static_cast<int>(m_height)};
    std::size_t rowBytes = stride;
    // By default the render call waits until the frame's target time, which would hold up the
    // whole loop; the player gets the time with the frame instead.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &rowBytes},
        {MPV_RENDER_PARAM_SW_POINTER, m_buffers[index]},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // On failure the buffer is not marked as held, so the next frame can use it.
    if (mpv_render_context_render(m_render, params) < 0)
        return;
    mpv_render_context_report_swap(m_render);
    m_heldByPlayer[index] = true;
    send(frameReadyEvent({index, m_width, m_height, stride, seenAtNs}));
}

// When the core means the frame about to be drawn to be seen, on the monotonic clock; 0 when
// it does not say. Frames are drawn as soon as the core has them, up to a frame's time early.
std::int64_t Decoder::frameTarget() {
    mpv_render_frame_info info{};
    if (mpv_render_context_get_info(m_render, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) < 0 ||
        !(info.flags & MPV_RENDER_FRAME_INFO_PRESENT) || info.target_time <= 0)
        return 0;
    // libmpv's clock runs with the monotonic one, from its own start.
    const std::int64_t offsetUs = monotonicUs() - mpv_get_time_us(m_mpv);
    // Microseconds in, nanoseconds out. With libmpv's clock at 5000000 and the monotonic one at
    // 905000000 the offset is 900000000, and a target of 5040000 becomes 905040000000 ns.
    return (info.target_time + offsetUs) * 1000;
}

void Decoder::reportUsage() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    // Linux gives ru_maxrss in kilobytes, and as the peak so far, not the present use: 204800 is
    // sent as 209715200 bytes.
    send(usageEvent(static_cast<std::uint64_t>(use.ru_maxrss) * 1024,
                    static_cast<std::uint32_t>(countDescriptors())));
}

} // namespace

void runDecoder(int channel, const DecoderStartSettings &settings) {
    ::prctl(PR_SET_NAME, "zentavi-decoder");
    // The channel's end is seen as a failed send, never as a signal.
    ::signal(SIGPIPE, SIG_IGN);
    // The hard limit is lowered along with the soft one, so an unprivileged process cannot raise
    // it again.
    const rlimit descriptors{kDescriptorLimit, kDescriptorLimit};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);

    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    if (receivePacket(channel, packet, kMaxPacket, fds, kFrameBuffers + 1, true) !=
        ReceiveResult::Packet)
        ::_exit(1);
    const std::optional<Command> setup = readCommand(packet);
    if (!setup || setup->type != CommandType::Setup)
        ::_exit(1);
    // Loaded before the process is confined, with the variables set first so that the library
    // finds them as it starts up.
    if (!settings.testLibrary.empty()) {
        for (const auto &[name, value] : settings.testVariables)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::dlopen(settings.testLibrary.c_str(), RTLD_NOW);
    }
    // Non-blocking, so neither a libmpv thread writing to it nor the loop reading it can get
    // stuck. Whether it could be made is checked below, before setUp.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    confineDecoderProcess(settings, [channel](int listener) {
        const int passed[] = {listener};
        return sendPacket(channel, connectionsSupervisedEvent(), passed);
    });
    // libmpv parses numbers with the C locale.
    std::setlocale(LC_NUMERIC, "C");
    Decoder decoder(channel, wake);
    // The Setup command's number is the size of one frame buffer, and a usable render node is what
    // turns hardware decoding on.
    if (wake < 0 ||
        !decoder.setUp(fds, setup->number, settings.renderNodes, settings.proxy.configured))
        ::_exit(1);
    decoder.run();
}

} // namespace zentavi::decoder
