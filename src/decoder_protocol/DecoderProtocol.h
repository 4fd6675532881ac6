#pragma once
// What the player and a decoder process say to each other over their SOCK_SEQPACKET channel:
// one message per packet, each a fixed layout that starts with its type. The player's commands
// may carry text (an address, an option); the decoder's events carry numbers only, but for the
// few short names and the addresses its core asks to open, each with its length.
//
// The decoder is a stranger's code once a stream has exploited it: the player reads its events
// only through DecoderEventReader, which checks every field and the order of events and says
// when the decoder broke the protocol (the player then ends it).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentavi::decoder {

// The largest packet either side sends: an address the core wants to open, with room to spare.
inline constexpr std::size_t kMaxPacket = 16 * 1024 + 64;
inline constexpr std::size_t kMaxOpenAddress = 16 * 1024;
inline constexpr std::size_t kMaxPropertyValue = 1024;
// Frame buffers the player shares with each decoder, and the bytes of a pixel ("bgr0").
inline constexpr std::uint32_t kFrameBuffers = 3;
inline constexpr std::uint32_t kBytesPerPixel = 4;
// The sound every decoder writes: 48 kHz, two channels, signed 16-bit little-endian.
inline constexpr int kSoundRate = 48000;
inline constexpr int kSoundChannels = 2;

enum class CommandType : std::uint32_t {
    // With the frame buffers and the sound pipe's writing end as descriptors.
    Setup = 1,
    Load,
    Stop,
    SetProperty,
    FetchFileDetails,
    FetchInterlaced,
    SetTarget,
    ReleaseFrame,
    OpenVerdict,
    QueryProperty, // diagnostics and tests: a property's value as text
};

enum class EventType : std::uint32_t {
    Ready = 1, // the core runs and its frames can be drawn
    LoadReplied,
    FileStarted,
    FileLoaded,
    PlaybackRestarted,
    FileEnded,
    PropertyChanged,
    FileDetails,
    Interlaced,
    FrameReady,
    OpenRequested, // the core is about to open an address: may it?
    Usage,         // the decoder's memory and descriptors, a few times a second
    PropertyValue, // the answer to QueryProperty
    // Before Ready, with one descriptor: the listener through which the player decides and
    // carries out the decoder's connects (the decoder keeps no copy).
    ConnectionsSupervised,
    SoundMarked, // a byte of the sound pipe, and when the core means it to be heard
};

// What the decoder observes on its core, by number.
enum class ObservedProperty : std::uint32_t {
    Pause = 1,
    CoreIdle,
    PausedForCache,
    EofReached,
    VoConfigured,
    VideoWidth,
    VideoHeight,
    HwdecCurrent, // text
    Interlaced,
};
inline constexpr std::uint32_t kObservedPropertyCount = 9;
// libmpv's name of each, in ObservedProperty's order.
const char *observedPropertyName(ObservedProperty property);

enum class EndReason : std::uint32_t { Eof = 0, Stop, Quit, Error, Redirect };

// What the player may set on the core (SetProperty's name must be one of these).
bool isSettableProperty(std::string_view name);

// ---- Commands (player to decoder) ----

struct LoadOption {
    std::string name;
    std::string value;
};

std::vector<std::uint8_t> setupCommand(std::uint64_t bufferBytes);
std::vector<std::uint8_t> loadCommand(std::uint64_t request, const std::string &address,
                                      const std::vector<LoadOption> &options);
std::vector<std::uint8_t> stopCommand();
std::vector<std::uint8_t> setPropertyCommand(const std::string &name, const std::string &value);
std::vector<std::uint8_t> fetchFileDetailsCommand(std::uint64_t request);
std::vector<std::uint8_t> fetchInterlacedCommand(std::uint64_t request);
// The size frames are drawn at (0 × 0 while nobody sees them).
std::vector<std::uint8_t> setTargetCommand(std::uint32_t width, std::uint32_t height);
std::vector<std::uint8_t> releaseFrameCommand(std::uint32_t index);
std::vector<std::uint8_t> openVerdictCommand(std::uint64_t hook, bool allowed);
std::vector<std::uint8_t> queryPropertyCommand(std::uint64_t request, const std::string &name);

// A command as the decoder reads it; nullopt for a packet that is none.
struct Command {
    CommandType type{};
    std::uint64_t number = 0; // request, buffer bytes or hook
    std::uint32_t width = 0, height = 0, index = 0;
    bool flag = false;
    std::string text; // address, or property name
    std::string value;
    std::vector<LoadOption> options;
};
std::optional<Command> readCommand(std::span<const std::uint8_t> packet);

// ---- Events (decoder to player) ----

struct FrameInfo {
    std::uint32_t index = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    // When the core means the frame to be seen, on the monotonic clock; 0 when it does not say.
    std::int64_t seenAtNs = 0;
};

// The sound's timing: byte `byte` of what the decoder has written into its sound pipe is meant
// to be heard at `heardAtNs` on the monotonic clock (and each byte after it 1/192000 s later).
struct SoundMark {
    std::uint64_t byte = 0;
    std::int64_t heardAtNs = 0;
};

struct Event {
    EventType type{};
    std::uint64_t number = 0;  // request, playlist entry or hook
    bool ok = false;           // LoadReplied; FileDetails: seekable
    bool sized = false;        // FileDetails
    bool fromPlaylist = false; // FileDetails
    bool hls = false;          // FileDetails
    EndReason reason = EndReason::Eof;
    ObservedProperty property = ObservedProperty::Pause;
    std::int64_t value = 0;
    std::string text; // HwdecCurrent, or the address to open
    FrameInfo frame;
    SoundMark sound;
    std::uint64_t residentBytes = 0; // Usage
    std::uint32_t descriptors = 0;   // Usage
};

std::vector<std::uint8_t> readyEvent();
std::vector<std::uint8_t> connectionsSupervisedEvent();
std::vector<std::uint8_t> loadRepliedEvent(std::uint64_t request, bool ok, std::uint64_t entry);
std::vector<std::uint8_t> fileStartedEvent(std::uint64_t entry);
std::vector<std::uint8_t> fileLoadedEvent();
std::vector<std::uint8_t> playbackRestartedEvent();
std::vector<std::uint8_t> fileEndedEvent(std::uint64_t entry, EndReason reason);
std::vector<std::uint8_t> propertyChangedEvent(ObservedProperty property, std::int64_t value,
                                               std::string_view text = {});
std::vector<std::uint8_t> fileDetailsEvent(std::uint64_t request, bool seekable, bool sized,
                                           bool fromPlaylist, bool hls);
std::vector<std::uint8_t> interlacedEvent(std::uint64_t request, bool interlaced);
std::vector<std::uint8_t> frameReadyEvent(const FrameInfo &frame);
std::vector<std::uint8_t> openRequestedEvent(std::uint64_t hook, std::string_view address);
std::vector<std::uint8_t> propertyValueEvent(std::uint64_t request, std::string_view text);
std::vector<std::uint8_t> usageEvent(std::uint64_t residentBytes, std::uint32_t descriptors);
std::vector<std::uint8_t> soundMarkedEvent(const SoundMark &mark);

// Reads a decoder's events for the player, checking each against what the player shared and
// asked for. The first violation ends the reading: every later packet is refused too.
class DecoderEventReader {
  public:
    // `bufferBytes`: the size of each shared frame buffer.
    explicit DecoderEventReader(std::uint64_t bufferBytes);

    // The event, or nullopt when the packet breaks the protocol (see violation()).
    // `descriptors`: how many came with it (only ConnectionsSupervised carries one).
    std::optional<Event> read(std::span<const std::uint8_t> packet, std::size_t descriptors = 0);
    // A frame buffer the decoder gave the player is handed back.
    void frameReleased(std::uint32_t index);
    // The largest frame the player asked for; frames above it are refused.
    void setTarget(std::uint32_t width, std::uint32_t height);
    // A hook the player answered is closed.
    void openAnswered(std::uint64_t hook);

    const std::string &violation() const { return m_violation; }

  private:
    std::optional<Event> refuse(std::string why);
    std::optional<Event> check(Event event);

    std::uint64_t m_bufferBytes;
    std::uint32_t m_maxWidth = 0, m_maxHeight = 0;
    bool m_ready = false;
    bool m_supervised = false;
    bool m_heldByPlayer[kFrameBuffers] = {};
    std::vector<std::uint64_t> m_openHooks; // asked, not yet answered
    SoundMark m_lastMark;
    std::string m_violation;
};

// Hooks a decoder may leave unanswered at once; more is a decoder flooding the player.
inline constexpr std::size_t kMaxPendingOpens = 16;

// Names for logs and test failures.
const char *eventTypeName(EventType type);

} // namespace zentavi::decoder
