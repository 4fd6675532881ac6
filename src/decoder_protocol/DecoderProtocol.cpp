/*
 * Turns commands and events into packets, and packets back into checked values. A packet starts
 * with its 32-bit type; the builders chain a Writer, and readCommand and DecoderEventReader::read
 * take the fields in the same order with a Reader, refusing a packet that is too short or has
 * bytes left over. Commands are judged one by one, while DecoderEventReader remembers held
 * buffers, the largest size asked for, unanswered opens and the last sound mark. Its owner must
 * therefore tell it of releases, targets and answers, and after the first violation it refuses
 * everything.
 */
#include "DecoderProtocol.h"

#include <algorithm>
#include <cstring>

namespace zentavi::decoder {

namespace {

// Little helpers over the packet's bytes: numbers in the machine's order (both ends are the
// same program), text as a 32-bit length and its bytes.
class Writer {
  public:
    // The type is written on construction, so no packet can be built without one.
    explicit Writer(std::uint32_t type) { put32(type); }
    Writer &put32(std::uint32_t value) { return raw(&value, sizeof value); }
    Writer &put64(std::uint64_t value) { return raw(&value, sizeof value); }
    Writer &putSigned64(std::int64_t value) { return raw(&value, sizeof value); }
    // The text "ab" takes six bytes: four for the length 2, then the two letters, with no
    // terminator.
    Writer &text(std::string_view value) {
        put32(static_cast<std::uint32_t>(value.size()));
        return raw(value.data(), value.size());
    }
    // Moves the bytes out, so the Writer is spent afterwards.
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

  private:
    Writer &raw(const void *data, std::size_t size) {
        // An offset rather than a pointer, since the resize may move the bytes.
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + size);
        // An empty text may come with a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (size > 0)
            std::memcpy(m_bytes.data() + at, data, size);
        return *this;
    }
    std::vector<std::uint8_t> m_bytes;
};

// Reads front to back without copying the packet, whose bytes must outlive the Reader. m_at never
// passes the packet's size, so subtracting it cannot wrap.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> packet) : m_packet(packet) {}
    bool get32(std::uint32_t &value) { return raw(&value, sizeof value); }
    bool get64(std::uint64_t &value) { return raw(&value, sizeof value); }
    bool getSigned64(std::int64_t &value) { return raw(&value, sizeof value); }
    // Only 0 and 1 are flags; a 2 fails the packet instead of counting as true. On failure the
    // value stays as it was.
    bool flag(bool &value) {
        std::uint32_t number = 0;
        if (!get32(number) || number > 1)
            return false;
        value = number == 1;
        return true;
    }
    bool text(std::string &value, std::size_t limit) {
        std::uint32_t size = 0;
        // The length is checked before anything is copied. With 10 bytes left, a claimed length of
        // 11 fails even when the limit would allow it.
        if (!get32(size) || size > limit || size > m_packet.size() - m_at)
            return false;
        value.assign(reinterpret_cast<const char *>(m_packet.data() + m_at), size);
        m_at += size;
        return true;
    }
    // Tells whether the packet was used up exactly; callers ask it after the last field.
    bool finished() const { return m_at == m_packet.size(); }

  private:
    // On failure neither the output nor the position changes.
    bool raw(void *out, std::size_t size) {
        if (size > m_packet.size() - m_at)
            return false;
        std::memcpy(out, m_packet.data() + m_at, size);
        m_at += size;
        return true;
    }
    std::span<const std::uint8_t> m_packet;
    std::size_t m_at = 0;
};

Writer command(CommandType type) {
    return Writer(static_cast<std::uint32_t>(type));
}

Writer event(EventType type) {
    return Writer(static_cast<std::uint32_t>(type));
}

// A short name the decoder reports (hwdec-current): letters, digits and dashes.
bool isPlainName(std::string_view text) {
    // Only lower-case letters pass, and underscores do too. An empty text passes, which numeric
    // properties rely on.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Bounds the name in SetProperty and the text of a property change; QueryProperty allows twice as
// much.
constexpr std::size_t kMaxName = 32;
// Leaves 64 bytes of the largest packet for the type, the numbers and the lengths around a text.
constexpr std::size_t kMaxCommandText = kMaxPacket - 64;
// Bounds the count a Load packet claims, before the loop that trusts it: 64 options pass, 65
// refuse the command.
constexpr std::uint32_t kMaxOptions = 64;
// Frames are drawn at most this large, whatever the player asks for.
constexpr std::uint32_t kMaxSide = 16384;

} // namespace

// A value outside the enumeration gives an empty name, not null.
const char *observedPropertyName(ObservedProperty property) {
    switch (property) {
    case ObservedProperty::Pause:
        return "pause";
    case ObservedProperty::CoreIdle:
        return "core-idle";
    case ObservedProperty::PausedForCache:
        return "paused-for-cache";
    case ObservedProperty::EofReached:
        return "eof-reached";
    case ObservedProperty::VoConfigured:
        return "vo-configured";
    case ObservedProperty::VideoWidth:
        return "video-params/dw";
    case ObservedProperty::VideoHeight:
        return "video-params/dh";
    case ObservedProperty::HwdecCurrent:
        return "hwdec-current";
    case ObservedProperty::Interlaced:
        return "video-frame-info/interlaced";
    }
    return "";
}

// Names match exactly and whole, and readCommand refuses to set anything else: "pause" passes,
// "volume" does not.
bool isSettableProperty(std::string_view name) {
    static constexpr std::string_view settable[] = {
        "pause",
        "vf",
        "hwdec",
        "video-unscaled",
        "video-zoom",
        // The sound leaves this early, for the time it takes the player to play it.
        "audio-delay",
        "vd-lavc-threads",
        // Benchmarks loop and seek their media.
        "loop-file",
        "time-pos",
    };
    return std::find(std::begin(settable), std::end(settable), name) != std::end(settable);
}

std::vector<std::uint8_t> setupCommand(std::uint64_t bufferBytes) {
    return command(CommandType::Setup).put64(bufferBytes).take();
}

// The count goes before the name and value pairs, so that the reader knows how many to take.
std::vector<std::uint8_t> loadCommand(std::uint64_t request, const std::string &address,
                                      const std::vector<LoadOption> &options) {
    Writer writer = command(CommandType::Load);
    writer.put64(request).text(address).put32(static_cast<std::uint32_t>(options.size()));
    for (const LoadOption &option : options)
        writer.text(option.name).text(option.value);
    return writer.take();
}

std::vector<std::uint8_t> stopCommand() {
    return command(CommandType::Stop).take();
}

// The name is not checked on this side; readCommand refuses one that is not settable.
std::vector<std::uint8_t> setPropertyCommand(const std::string &name, const std::string &value) {
    return command(CommandType::SetProperty).text(name).text(value).take();
}

std::vector<std::uint8_t> fetchFileDetailsCommand(std::uint64_t request) {
    return command(CommandType::FetchFileDetails).put64(request).take();
}

std::vector<std::uint8_t> fetchInterlacedCommand(std::uint64_t request) {
    return command(CommandType::FetchInterlaced).put64(request).take();
}

// The same size must be given to DecoderEventReader::setTarget, or larger frames drawn for it are
// refused.
std::vector<std::uint8_t> setTargetCommand(std::uint32_t width, std::uint32_t height) {
    return command(CommandType::SetTarget).put32(width).put32(height).take();
}

// DecoderEventReader::frameReleased must be told as well, or the next frame in this buffer counts
// as a violation.
std::vector<std::uint8_t> releaseFrameCommand(std::uint32_t index) {
    return command(CommandType::ReleaseFrame).put32(index).take();
}

// The hook is the number from the open request. DecoderEventReader::openAnswered must be told of
// it too, or answered opens keep counting as pending.
std::vector<std::uint8_t> openVerdictCommand(std::uint64_t hook, bool allowed) {
    return command(CommandType::OpenVerdict).put64(hook).put32(allowed ? 1 : 0).take();
}

// The request number is also a field of propertyValueEvent, which pairs an answer with its
// question.
std::vector<std::uint8_t> queryPropertyCommand(std::uint64_t request, const std::string &name) {
    return command(CommandType::QueryProperty).put64(request).text(name).take();
}

// Returns a command only when each field was read, is in range, and nothing is left over; there
// are no partial results.
std::optional<Command> readCommand(std::span<const std::uint8_t> packet) {
    Reader in(packet);
    std::uint32_t type = 0;
    if (!in.get32(type))
        return std::nullopt;
    Command c;
    // An unknown number matches no case below, so ok stays false and the command is refused.
    c.type = static_cast<CommandType>(type);
    bool ok = false;
    switch (c.type) {
    case CommandType::Setup:
    case CommandType::FetchFileDetails:
    case CommandType::FetchInterlaced:
        ok = in.get64(c.number);
        break;
    case CommandType::Load: {
        std::uint32_t count = 0;
        // The chain stops at the first field that fails, so count is compared only after it was
        // read.
        ok = in.get64(c.number) && in.text(c.text, kMaxCommandText) && in.get32(count) &&
             count <= kMaxOptions;
        // A failed option ends the loop. It is still appended, but the whole command is then
        // dropped.
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            LoadOption option;
            ok = in.text(option.name, kMaxCommandText) && in.text(option.value, kMaxCommandText);
            c.options.push_back(std::move(option));
        }
        break;
    }
    case CommandType::Stop:
        ok = true;
        break;
    case CommandType::SetProperty:
        // The name is read before it is checked against the settable ones, so order matters here.
        ok = in.text(c.text, kMaxName) && in.text(c.value, kMaxCommandText) &&
             isSettableProperty(c.text);
        break;
    case CommandType::SetTarget:
        // A side of 16384 passes and 16385 does not; zero is let through.
        ok = in.get32(c.width) && in.get32(c.height) && c.width <= kMaxSide && c.height <= kMaxSide;
        break;
    case CommandType::ReleaseFrame:
        ok = in.get32(c.index) && c.index < kFrameBuffers;
        break;
    case CommandType::OpenVerdict:
        ok = in.get64(c.number) && in.flag(c.flag);
        break;
    case CommandType::QueryProperty:
        ok = in.get64(c.number) && in.text(c.text, kMaxName * 2);
        break;
    }
    // Left-over bytes refuse a command as missing ones do: a Stop packet is four bytes, and a
    // fifth makes it invalid.
    if (!ok || !in.finished())
        return std::nullopt;
    return c;
}

std::vector<std::uint8_t> readyEvent() {
    return event(EventType::Ready).take();
}

std::vector<std::uint8_t> connectionsSupervisedEvent() {
    return event(EventType::ConnectionsSupervised).take();
}

// The entry is written even when the load failed, so the packet has one fixed layout.
std::vector<std::uint8_t> loadRepliedEvent(std::uint64_t request, bool ok, std::uint64_t entry) {
    return event(EventType::LoadReplied).put64(request).put32(ok ? 1 : 0).put64(entry).take();
}

std::vector<std::uint8_t> fileStartedEvent(std::uint64_t entry) {
    return event(EventType::FileStarted).put64(entry).take();
}

std::vector<std::uint8_t> fileLoadedEvent() {
    return event(EventType::FileLoaded).take();
}

std::vector<std::uint8_t> playbackRestartedEvent() {
    return event(EventType::PlaybackRestarted).take();
}

std::vector<std::uint8_t> fileEndedEvent(std::uint64_t entry, EndReason reason) {
    return event(EventType::FileEnded)
        .put64(entry)
        .put32(static_cast<std::uint32_t>(reason))
        .take();
}

// The signed value travels as unsigned and is cast back by the reader, so -1 arrives as -1. Text
// must be empty except for HwdecCurrent, or check refuses the event.
std::vector<std::uint8_t> propertyChangedEvent(ObservedProperty property, std::int64_t value,
                                               std::string_view text) {
    return event(EventType::PropertyChanged)
        .put32(static_cast<std::uint32_t>(property))
        .put64(static_cast<std::uint64_t>(value))
        .text(text)
        .take();
}

// The four flags are told apart by order alone: the first, seekable, arrives in the event's ok
// field.
std::vector<std::uint8_t> fileDetailsEvent(std::uint64_t request, bool seekable, bool sized,
                                           bool fromPlaylist, bool hls) {
    return event(EventType::FileDetails)
        .put64(request)
        .put32(seekable ? 1 : 0)
        .put32(sized ? 1 : 0)
        .put32(fromPlaylist ? 1 : 0)
        .put32(hls ? 1 : 0)
        .take();
}

std::vector<std::uint8_t> interlacedEvent(std::uint64_t request, bool interlaced) {
    return event(EventType::Interlaced).put64(request).put32(interlaced ? 1 : 0).take();
}

// Fields are written one by one, so padding in FrameInfo does not matter: four for the type,
// sixteen for four numbers and eight for the time make 28 bytes.
std::vector<std::uint8_t> frameReadyEvent(const FrameInfo &frame) {
    return event(EventType::FrameReady)
        .put32(frame.index)
        .put32(frame.width)
        .put32(frame.height)
        .put32(frame.stride)
        .putSigned64(frame.seenAtNs)
        .take();
}

// An address longer than kMaxOpenAddress is refused by the reader as malformed.
std::vector<std::uint8_t> openRequestedEvent(std::uint64_t hook, std::string_view address) {
    return event(EventType::OpenRequested).put64(hook).text(address).take();
}

std::vector<std::uint8_t> propertyValueEvent(std::uint64_t request, std::string_view text) {
    return event(EventType::PropertyValue).put64(request).text(text).take();
}

std::vector<std::uint8_t> usageEvent(std::uint64_t residentBytes, std::uint32_t descriptors) {
    return event(EventType::Usage).put64(residentBytes).put32(descriptors).take();
}

std::vector<std::uint8_t> soundMarkedEvent(const SoundMark &mark) {
    return event(EventType::SoundMarked).put64(mark.byte).putSigned64(mark.heardAtNs).take();
}

// bufferBytes is the size of one frame buffer, which stride times height may not exceed.
DecoderEventReader::DecoderEventReader(std::uint64_t bufferBytes) : m_bufferBytes(bufferBytes) {}

// An index out of range is ignored, and releasing a buffer that is not held changes nothing.
void DecoderEventReader::frameReleased(std::uint32_t index) {
    if (index < kFrameBuffers)
        m_heldByPlayer[index] = false;
}

// The limits only grow, each side by itself, so a frame drawn for an earlier, larger target still
// passes. After 1920 by 1080 and then 1080 by 1920, frames up to 1920 by 1920 are accepted.
void DecoderEventReader::setTarget(std::uint32_t width, std::uint32_t height) {
    m_maxWidth = std::max(m_maxWidth, width);
    m_maxHeight = std::max(m_maxHeight, height);
}

// A hook that is not pending changes nothing; one listed twice is removed completely.
void DecoderEventReader::openAnswered(std::uint64_t hook) {
    std::erase(m_openHooks, hook);
}

// Keeps the first reason, and returns the empty result so that callers can refuse in one
// statement.
std::optional<Event> DecoderEventReader::refuse(std::string why) {
    if (m_violation.empty())
        m_violation = std::move(why);
    return std::nullopt;
}

// Works in two stages: the packet's form is checked here, then check compares the event with
// earlier ones. An empty result means a violation, and it is final: later packets are not even
// parsed.
std::optional<Event> DecoderEventReader::read(std::span<const std::uint8_t> packet,
                                              std::size_t descriptors) {
    if (!m_violation.empty())
        return std::nullopt;
    Reader in(packet);
    std::uint32_t type = 0;
    if (!in.get32(type))
        return refuse("a packet too short for its type");
    Event e;
    e.type = static_cast<EventType>(type);
    bool ok = false;
    std::uint32_t number = 0;
    switch (e.type) {
    case EventType::Ready:
    case EventType::FileLoaded:
    case EventType::PlaybackRestarted:
    case EventType::ConnectionsSupervised:
        ok = true;
        break;
    case EventType::LoadReplied: {
        std::uint64_t entry = 0;
        ok = in.get64(e.number) && in.flag(e.ok) && in.get64(entry);
        e.value = static_cast<std::int64_t>(entry);
        break;
    }
    case EventType::FileStarted:
        ok = in.get64(e.number);
        break;
    case EventType::FileEnded:
        // The range is checked on the plain number. The cast below also runs after a failure, but
        // the event is then refused.
        ok = in.get64(e.number) && in.get32(number) &&
             number <= static_cast<std::uint32_t>(EndReason::Redirect);
        e.reason = static_cast<EndReason>(number);
        break;
    case EventType::PropertyChanged: {
        std::uint64_t value = 0;
        // Properties are numbered from 1, so 0 is refused, as is a number above the count.
        ok = in.get32(number) && number >= 1 && number <= kObservedPropertyCount &&
             in.get64(value) && in.text(e.text, kMaxName) && isPlainName(e.text);
        e.property = static_cast<ObservedProperty>(number);
        e.value = static_cast<std::int64_t>(value);
        break;
    }
    case EventType::FileDetails:
        ok = in.get64(e.number) && in.flag(e.ok) && in.flag(e.sized) && in.flag(e.fromPlaylist) &&
             in.flag(e.hls);
        break;
    case EventType::Interlaced:
        ok = in.get64(e.number) && in.flag(e.ok);
        break;
    case EventType::FrameReady:
        // Only the layout is read here; check judges the index, size and stride.
        ok = in.get32(e.frame.index) && in.get32(e.frame.width) && in.get32(e.frame.height) &&
             in.get32(e.frame.stride) && in.getSigned64(e.frame.seenAtNs);
        break;
    case EventType::OpenRequested:
        ok = in.get64(e.number) && in.text(e.text, kMaxOpenAddress);
        break;
    case EventType::Usage:
        ok = in.get64(e.residentBytes) && in.get32(e.descriptors);
        break;
    case EventType::PropertyValue:
        ok = in.get64(e.number) && in.text(e.text, kMaxPropertyValue);
        break;
    case EventType::SoundMarked:
        ok = in.get64(e.sound.byte) && in.getSigned64(e.sound.heardAtNs);
        break;
    default:
        // Refused here by itself, so the messages below always have a known type to name.
        return refuse("an unknown event type");
    }
    if (!ok || !in.finished())
        return refuse(std::string("a malformed ") + eventTypeName(e.type) + " event");
    // A connection listener must come with exactly one descriptor, and other events with none.
    if (descriptors != (e.type == EventType::ConnectionsSupervised ? 1U : 0U))
        return refuse(std::string("descriptors with a ") + eventTypeName(e.type) + " event");
    return check(std::move(e));
}

// Compares a well-formed event with the state so far and updates that state only with what it
// accepts, apart from the two start flags.
std::optional<Event> DecoderEventReader::check(Event e) {
    if (e.type == EventType::ConnectionsSupervised) {
        // Allowed once, and only before the ready event: the exchange sets the flag and returns
        // its old value, so a second listener finds it true.
        if (m_ready || std::exchange(m_supervised, true))
            return refuse("a connection listener after the start");
        return e;
    }
    if (e.type == EventType::Ready) {
        if (std::exchange(m_ready, true))
            return refuse("a second ready event");
        return e;
    }
    // From here on the decoder must have reported ready; only the listener may come earlier.
    if (!m_ready)
        return refuse("an event before the decoder was ready");
    switch (e.type) {
    case EventType::PropertyChanged:
        if (e.property != ObservedProperty::HwdecCurrent && !e.text.empty())
            return refuse("text on a numeric property");
        // Both limits are inclusive, so 0 and 16384 pass.
        if ((e.property == ObservedProperty::VideoWidth ||
             e.property == ObservedProperty::VideoHeight) &&
            (e.value < 0 || e.value > kMaxSide))
            return refuse("a picture size out of range");
        break;
    case EventType::FrameReady: {
        const FrameInfo &f = e.frame;
        // Must come before the index is used on the held buffers below.
        if (f.index >= kFrameBuffers)
            return refuse("a frame in a buffer that does not exist");
        // The player may still be reading this buffer, so it has to release it before the next
        // frame there.
        if (m_heldByPlayer[f.index])
            return refuse("a frame in a buffer the player holds");
        if (f.width == 0 || f.height == 0 || f.width > m_maxWidth || f.height > m_maxHeight)
            return refuse("a frame larger than asked for");
        // A row must hold whole pixels and the full width: with four-byte pixels, 1920 across
        // needs a stride of at least 7680. The products are made in 64 bits, since 65536 times
        // 65536 would wrap to 0 in 32.
        if (f.stride % kBytesPerPixel != 0 ||
            std::uint64_t{f.stride} < std::uint64_t{f.width} * kBytesPerPixel ||
            std::uint64_t{f.stride} * f.height > m_bufferBytes)
            return refuse("a frame that does not fit its buffer");
        if (f.seenAtNs < 0)
            return refuse("a frame meant to be seen before the clock began");
        // Set only after all checks passed; the buffer stays held until frameReleased.
        m_heldByPlayer[f.index] = true;
        break;
    }
    case EventType::SoundMarked:
        // Both go forward only: the bytes are counted as written, and each comes after the last.
        if (e.sound.heardAtNs <= 0 || e.sound.byte < m_lastMark.byte ||
            e.sound.heardAtNs < m_lastMark.heardAtNs)
            return refuse("a sound mark going back");
        // Becomes the floor for the next mark; one with equal values still passes.
        m_lastMark = e.sound;
        break;
    case EventType::OpenRequested:
        // Checked before the hook is added, so the list never grows past kMaxPendingOpens.
        if (m_openHooks.size() >= kMaxPendingOpens)
            return refuse("too many opens left unanswered");
        m_openHooks.push_back(e.number);
        break;
    // The remaining events have nothing to compare with earlier ones beyond the ready check.
    default:
        break;
    }
    return e;
}

// These names go into the refusal messages.
const char *eventTypeName(EventType type) {
    switch (type) {
    case EventType::Ready:
        return "ready";
    case EventType::LoadReplied:
        return "load-replied";
    case EventType::FileStarted:
        return "file-started";
    case EventType::FileLoaded:
        return "file-loaded";
    case EventType::PlaybackRestarted:
        return "playback-restarted";
    case EventType::FileEnded:
        return "file-ended";
    case EventType::PropertyChanged:
        return "property-changed";
    case EventType::FileDetails:
        return "file-details";
    case EventType::Interlaced:
        return "interlaced";
    case EventType::FrameReady:
        return "frame-ready";
    case EventType::OpenRequested:
        return "open-requested";
    case EventType::Usage:
        return "usage";
    case EventType::PropertyValue:
        return "property-value";
    case EventType::ConnectionsSupervised:
        return "connections-supervised";
    case EventType::SoundMarked:
        return "sound-marked";
    }
    return "unknown";
}

} // namespace zentavi::decoder
