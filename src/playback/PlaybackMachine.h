#pragma once
// The playback logic of one player, without libmpv or Qt: requests from the control and libmpv's
// events go in, commands for libmpv and timers come out, and the state follows.
//
// Only events of the playlist entry the last load made count; a live network stream that drops
// is opened again with a growing delay; every open gives up after a while; and a core that does
// not even start the next file (stuck in a name lookup FFmpeg cannot interrupt) is replaced.
// A channel may have backup sources: when one cannot be opened, or shows nothing for a while,
// the next is tried at once; one that played and dropped is reconnected, and when that fails
// the next is tried, round the list.

#include "HlsOpen.h"
#include "PlaybackSource.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zentavi {

enum class PlaybackState {
    Closed,       // nothing open
    Stopped,      // stopped, the address kept
    Opening,      // connecting, first frame not yet shown
    Reconnecting, // a dropped live stream is being opened again
    Playing,
    Paused,
    Buffering,
    Ended,  // finite media ran to its end
    Failed, // could not be played
};

// The state's name, for logs and test failures.
const char *playbackStateName(PlaybackState state);

enum class PlaybackTimer { Reconnect, Watchdog, Stuck };

struct PlaybackCommand {
    enum class Kind {
        Load,             // loadfile `source`, tagged `request`; `flag`: opened by FFmpeg's HLS
                          // demuxer directly (HlsOpen.h)
        Stop,             // stop whatever plays
        SetPause,         // pause = `flag`
        FetchFileDetails, // read seekable, file-size, file-format, tagged `request`
        ReplaceCore,      // retire the core (it may be stuck) and start a fresh one
        StartTimer,       // `timer` fires once after `delayMs`
        CancelTimer,      // `timer`
    };
    Kind kind;
    uint64_t request = 0;
    PlaybackSource source;
    bool flag = false;
    PlaybackTimer timer = PlaybackTimer::Reconnect;
    int delayMs = 0;

    static PlaybackCommand load(uint64_t request, PlaybackSource source, bool directHls = false) {
        return {Kind::Load, request, std::move(source), directHls, {}, 0};
    }
    static PlaybackCommand stop() { return {Kind::Stop, 0, {}, false, {}, 0}; }
    static PlaybackCommand setPause(bool paused) { return {Kind::SetPause, 0, {}, paused, {}, 0}; }
    static PlaybackCommand fetchFileDetails(uint64_t request) {
        return {Kind::FetchFileDetails, request, {}, false, {}, 0};
    }
    static PlaybackCommand replaceCore() { return {Kind::ReplaceCore, 0, {}, false, {}, 0}; }
    static PlaybackCommand startTimer(PlaybackTimer timer, int delayMs) {
        return {Kind::StartTimer, 0, {}, false, timer, delayMs};
    }
    static PlaybackCommand cancelTimer(PlaybackTimer timer) {
        return {Kind::CancelTimer, 0, {}, false, timer, 0};
    }

    friend bool operator==(const PlaybackCommand &, const PlaybackCommand &) = default;
};

enum class EndReason { Eof, Stop, Quit, Error, Redirect };

// What the core found the tracked entry to be, once it was loaded.
struct EntryDetails {
    bool seekable = false;
    bool sized = false;        // it has a size (a playlist's, when it came from one)
    bool fromPlaylist = false; // a playlist named its media: the size is not the stream's
    bool hls = false;          // FFmpeg's HLS demuxer read it
};

struct PlaybackTimings {
    int watchdogMs = 20000;   // an open that shows nothing by then has failed
    int backupAfterMs = 8000; // a source with backups after it that shows nothing by then
    int stuckMs = 500;        // a load whose file has not started by then means a stuck core
};

class PlaybackMachine {
  public:
    explicit PlaybackMachine(PlaybackTimings timings = {}) : m_timings(timings) {}

    PlaybackState state() const;
    const std::string &address() const;
    // Which of the channel's sources is tried or played (from 0), and how many it has.
    size_t sourceIndex() const { return m_current; }
    size_t sourceCount() const { return m_sources.size(); }
    // Commands made by the inputs so far, in order; taking them empties the queue.
    std::vector<PlaybackCommand> takeCommands();

    // Requests. The sources are tried in order.
    void open(std::vector<PlaybackSource> sources);
    void open(const std::string &address, bool network) {
        PlaybackSource source;
        source.address = address;
        source.kind = network ? AddressKind::Network : AddressKind::LocalFile;
        open({std::move(source)});
    }
    // The address may not be played: fail as a dead stream does, with libmpv left alone.
    void refuse();
    void close();
    void stop();
    void play();
    void pause();
    // The core is new: it can draw no picture until its render context exists, and libmpv drops
    // the video of a file that starts before that, so loads wait for videoOutputRestored().
    void coreStarted();
    // The picture's render context went away while something played: libmpv lost the video, so
    // the stream is loaded again once it is back.
    void videoOutputLost();
    // The core's render context exists (again).
    void videoOutputRestored();
    void timerExpired(PlaybackTimer timer);
    // The program has grown past what any stream needs since the load began: the core is retired
    // with whatever it holds, and the address counts as unplayable.
    void resourcesExceeded();

    // libmpv's events.
    void loadReplied(uint64_t request, bool ok, int64_t entryId);
    void fileStarted(int64_t entryId);
    void fileLoaded();
    void fileDetails(uint64_t request, const EntryDetails &details);
    void playbackRestarted();
    void fileEnded(int64_t entryId, EndReason reason);
    void pauseChanged(bool paused) { m_paused = paused; }
    void coreIdleChanged(bool idle) { m_coreIdle = idle; }
    void pausedForCacheChanged(bool paused) { m_pausedForCache = paused; }
    void eofReachedChanged(bool reached) { m_eofReached = reached; }

  private:
    enum class Phase { Closed, Stopped, Opening, Started, Ended, Failed, WaitingToReconnect };

    void load();
    void issueStop();
    void endOfTrackedEntry(EndReason reason);
    void forgetCoreState();
    void scheduleReconnect();
    void openFailed();
    bool entryIsFinite() const;
    bool isNetwork() const { return !m_sources.empty() && m_sources[m_current].network(); }
    bool hasBackupAfter() const { return m_current + 1 < m_sources.size(); }
    void startTimer(PlaybackTimer timer, int delayMs);
    void cancelTimer(PlaybackTimer timer);
    void cancelOpenTimers();
    void emitCommand(PlaybackCommand command) { m_commands.push_back(std::move(command)); }

    PlaybackTimings m_timings;
    std::vector<PlaybackCommand> m_commands;

    std::vector<PlaybackSource> m_sources;
    size_t m_current = 0;
    Phase m_phase = Phase::Closed;

    uint64_t m_request = 0; // of the last load; 0 before the first
    int64_t m_entryId = 0;  // the tracked playlist entry, once the load replied
    bool m_entryStarted = false;
    // What tells finite network media (it ends) from a live stream (it is dropped); read for
    // the tracked entry once it is loaded.
    bool m_entrySeekable = false;
    bool m_entrySized = false;
    bool m_entryFromPlaylist = false;
    bool m_loadedDirectHls = false; // the tracked load went to FFmpeg's HLS demuxer directly
    HlsChannels m_hlsChannels;

    bool m_hasPlayed = false; // the address has shown a picture since open()
    bool m_reconnecting = false;
    int m_reconnectAttempt = 0;
    bool m_reopenWhenVideoReturns = false;
    bool m_videoReady = true;         // the core's render context exists
    bool m_loadWaitsForVideo = false; // a load is held until it does

    bool m_paused = false;
    bool m_coreIdle = true;
    bool m_pausedForCache = false;
    bool m_eofReached = false;
};

} // namespace zentavi
