#include "PlaybackMachine.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zentavi {

namespace {

// Delays before reopening a dropped live stream: quick at first, then every few seconds.
int reconnectDelayMs(int attempt) {
    constexpr int delays[] = {500, 1000, 2000, 4000, 5000};
    return delays[std::min<int>(attempt, std::size(delays) - 1)];
}

} // namespace

std::vector<PlaybackCommand> PlaybackMachine::takeCommands() {
    return std::exchange(m_commands, {});
}

PlaybackState PlaybackMachine::state() const {
    switch (m_phase) {
    case Phase::Closed:
        return PlaybackState::Closed;
    case Phase::Stopped:
        return PlaybackState::Stopped;
    case Phase::Opening:
        return m_reconnecting ? PlaybackState::Reconnecting : PlaybackState::Opening;
    case Phase::Started:
        if (m_paused)
            return PlaybackState::Paused;
        if (m_pausedForCache || (m_coreIdle && !m_eofReached))
            return PlaybackState::Buffering;
        return PlaybackState::Playing;
    case Phase::Ended:
        return PlaybackState::Ended;
    case Phase::Failed:
        return PlaybackState::Failed;
    case Phase::WaitingToReconnect:
        return PlaybackState::Reconnecting;
    }
    return PlaybackState::Closed;
}

const std::string &PlaybackMachine::address() const {
    static const std::string none;
    return m_sources.empty() ? none : m_sources[m_current].address;
}

void PlaybackMachine::open(std::vector<PlaybackSource> sources) {
    std::erase_if(sources, [](const PlaybackSource &source) { return source.address.empty(); });
    if (sources.empty()) {
        close();
        return;
    }
    m_sources = std::move(sources);
    m_current = 0;
    m_hasPlayed = false;
    m_reconnecting = false;
    m_reconnectAttempt = 0;
    load();
}

void PlaybackMachine::refuse() {
    if (m_phase != Phase::Closed && m_phase != Phase::Stopped)
        issueStop();
    cancelOpenTimers();
    m_sources.clear();
    m_current = 0;
    m_phase = Phase::Failed;
}

void PlaybackMachine::close() {
    m_sources.clear();
    m_current = 0;
    issueStop();
    m_phase = Phase::Closed;
}

void PlaybackMachine::stop() {
    if (m_phase == Phase::Closed)
        return;
    issueStop();
    m_phase = Phase::Stopped;
}

void PlaybackMachine::play() {
    switch (m_phase) {
    case Phase::Started:
    case Phase::Opening:
        emitCommand(PlaybackCommand::setPause(false));
        break;
    case Phase::Stopped:
    case Phase::Ended:
    case Phase::Failed:
        if (!m_sources.empty())
            open(std::move(m_sources));
        break;
    case Phase::Closed:
    case Phase::WaitingToReconnect:
        break;
    }
}

void PlaybackMachine::pause() {
    if (m_phase == Phase::Started || m_phase == Phase::Opening)
        emitCommand(PlaybackCommand::setPause(true));
}

void PlaybackMachine::coreStarted() {
    m_videoReady = false;
}

void PlaybackMachine::videoOutputLost() {
    m_videoReady = false;
    if (m_phase != Phase::Opening && m_phase != Phase::Started)
        return;
    // What libmpv reports about the crippled entry no longer concerns us.
    m_entryId = 0;
    m_reopenWhenVideoReturns = true;
}

void PlaybackMachine::videoOutputRestored() {
    m_videoReady = true;
    if (std::exchange(m_loadWaitsForVideo, false)) {
        if (m_phase == Phase::Opening)
            load();
        return;
    }
    if (!m_reopenWhenVideoReturns)
        return;
    m_reopenWhenVideoReturns = false;
    if (m_phase == Phase::Opening || m_phase == Phase::Started)
        load();
}

void PlaybackMachine::timerExpired(PlaybackTimer timer) {
    switch (timer) {
    case PlaybackTimer::Reconnect:
        if (m_phase == Phase::WaitingToReconnect)
            load();
        break;
    case PlaybackTimer::Watchdog:
        if (m_phase != Phase::Opening)
            break;
        issueStop();
        openFailed();
        break;
    case PlaybackTimer::Stuck:
        if (m_phase != Phase::Opening || m_entryStarted)
            break;
        // The core has not even begun the file: it is still inside an earlier open that cannot
        // be interrupted. Play on a fresh core; everything the old one knew goes with it.
        emitCommand(PlaybackCommand::replaceCore());
        forgetCoreState();
        load();
        break;
    }
}

void PlaybackMachine::resourcesExceeded() {
    if (m_phase != Phase::Opening && m_phase != Phase::Started &&
        m_phase != Phase::WaitingToReconnect)
        return;
    cancelTimer(PlaybackTimer::Reconnect);
    cancelOpenTimers();
    m_reopenWhenVideoReturns = false;
    m_entryId = 0;
    ++m_request;
    emitCommand(PlaybackCommand::replaceCore());
    forgetCoreState();
    m_reconnecting = false;
    m_phase = Phase::Failed;
}

void PlaybackMachine::forgetCoreState() {
    // A fresh core draws no picture until its render context is made.
    m_videoReady = false;
    m_paused = false;
    m_coreIdle = true;
    m_pausedForCache = false;
    m_eofReached = false;
}

void PlaybackMachine::load() {
    cancelTimer(PlaybackTimer::Reconnect);
    m_reopenWhenVideoReturns = false;
    ++m_request;
    m_entryId = 0;
    m_entryStarted = false;
    m_entrySeekable = false;
    m_entrySized = false;
    m_entryFromPlaylist = false;
    m_phase = Phase::Opening;
    if (!m_videoReady) {
        // libmpv gives up the video of a file that starts before the picture can be drawn: the
        // load waits for the render context (a moment), bounded by the watchdog.
        m_loadWaitsForVideo = true;
        cancelTimer(PlaybackTimer::Stuck);
        startTimer(PlaybackTimer::Watchdog, m_timings.watchdogMs);
        return;
    }
    m_loadWaitsForVideo = false;

    // Whatever was paused before, the new address plays.
    emitCommand(PlaybackCommand::setPause(false));
    const PlaybackSource &source = m_sources[m_current];
    m_loadedDirectHls = source.network() && m_hlsChannels.opensDirectly(source.address);
    emitCommand(PlaybackCommand::load(m_request, source, m_loadedDirectHls));
    // While a server is silent libmpv reports nothing else: a source with backups after it gets a
    // bound of its own, the last the full one.
    startTimer(PlaybackTimer::Watchdog,
               hasBackupAfter() ? m_timings.backupAfterMs : m_timings.watchdogMs);
    startTimer(PlaybackTimer::Stuck, m_timings.stuckMs);
}

void PlaybackMachine::issueStop() {
    m_loadWaitsForVideo = false;
    cancelTimer(PlaybackTimer::Reconnect);
    cancelOpenTimers();
    m_reopenWhenVideoReturns = false;
    m_entryId = 0;
    ++m_request; // a load reply still on its way is stale now
    emitCommand(PlaybackCommand::stop());
}

void PlaybackMachine::loadReplied(uint64_t request, bool ok, int64_t entryId) {
    if (request != m_request || m_phase != Phase::Opening)
        return;
    if (!ok) {
        openFailed();
        return;
    }
    m_entryId = entryId;
}

void PlaybackMachine::fileStarted(int64_t entryId) {
    if (m_entryId != 0 && entryId == m_entryId) {
        m_entryStarted = true;
        cancelTimer(PlaybackTimer::Stuck);
    }
}

void PlaybackMachine::fileLoaded() {
    // Only one file is loaded at a time: between the tracked entry's start and its end, this is
    // the tracked entry. Its details are read now, so nothing of an earlier file counts.
    if (m_entryStarted && m_entryId != 0)
        emitCommand(PlaybackCommand::fetchFileDetails(m_request));
}

void PlaybackMachine::fileDetails(uint64_t request, const EntryDetails &details) {
    if (request != m_request || m_entryId == 0)
        return;
    m_entrySeekable = details.seekable;
    m_entrySized = details.sized;
    m_entryFromPlaylist = details.fromPlaylist;
    if (isNetwork())
        m_hlsChannels.answered(address(), details.hls);
}

void PlaybackMachine::playbackRestarted() {
    if (!m_entryStarted || m_phase != Phase::Opening)
        return;
    m_phase = Phase::Started;
    m_hasPlayed = true;
    m_reconnecting = false;
    m_reconnectAttempt = 0;
    cancelOpenTimers();
}

void PlaybackMachine::fileEnded(int64_t entryId, EndReason reason) {
    if (m_entryId == 0 || entryId != m_entryId)
        return;
    switch (reason) {
    case EndReason::Redirect:
        // The address answered with a list of other addresses (a playlist, not a stream): the
        // player does not follow them.
        m_entryId = 0;
        issueStop();
        openFailed();
        break;
    case EndReason::Eof:
    case EndReason::Error:
        endOfTrackedEntry(reason);
        break;
    case EndReason::Stop:
    case EndReason::Quit:
        break;
    }
}

void PlaybackMachine::endOfTrackedEntry(EndReason reason) {
    // libmpv would go on to the next entry of a playlist address, unseen under our notice.
    issueStop();
    // A name that says HLS over a stream that is not (or a playlist FFmpeg cannot open by
    // itself): the normal way, at once, and from now on.
    if (m_loadedDirectHls && m_phase == Phase::Opening && reason == EndReason::Error) {
        m_hlsChannels.directOpenFailed(address());
        load();
        return;
    }
    // A live network stream that stops, or that was playing and now cannot be reached, has been
    // dropped by its server: open it again. A file, or network media with an end that ran to it,
    // has ended.
    // A reconnect that failed: the next source, after the back-off.
    if (m_reconnecting && m_phase == Phase::Opening) {
        openFailed();
        return;
    }
    const bool dropped =
        isNetwork() && m_hasPlayed && (!entryIsFinite() || reason == EndReason::Error);
    if (dropped)
        scheduleReconnect();
    else if (m_phase == Phase::Started)
        m_phase = Phase::Ended;
    else
        openFailed();
}

void PlaybackMachine::openFailed() {
    cancelOpenTimers();
    if (m_reconnecting) {
        // The source that dropped cannot be reached again: the next one, round the list.
        m_current = (m_current + 1) % m_sources.size();
        scheduleReconnect();
    } else if (hasBackupAfter()) {
        ++m_current;
        load();
    } else {
        m_phase = Phase::Failed;
    }
}

void PlaybackMachine::scheduleReconnect() {
    cancelOpenTimers();
    m_phase = Phase::WaitingToReconnect;
    m_reconnecting = true;
    startTimer(PlaybackTimer::Reconnect, reconnectDelayMs(m_reconnectAttempt++));
}

bool PlaybackMachine::entryIsFinite() const {
    // Live streams cannot be seeked, and have no size unless a playlist stands for them (the
    // size is then the playlist's).
    return m_entrySeekable || (m_entrySized && !m_entryFromPlaylist);
}

void PlaybackMachine::startTimer(PlaybackTimer timer, int delayMs) {
    emitCommand(PlaybackCommand::startTimer(timer, delayMs));
}

void PlaybackMachine::cancelTimer(PlaybackTimer timer) {
    emitCommand(PlaybackCommand::cancelTimer(timer));
}

void PlaybackMachine::cancelOpenTimers() {
    cancelTimer(PlaybackTimer::Watchdog);
    cancelTimer(PlaybackTimer::Stuck);
}

const char *playbackStateName(PlaybackState state) {
    switch (state) {
    case PlaybackState::Closed:
        return "closed";
    case PlaybackState::Stopped:
        return "stopped";
    case PlaybackState::Opening:
        return "opening";
    case PlaybackState::Reconnecting:
        return "reconnecting";
    case PlaybackState::Playing:
        return "playing";
    case PlaybackState::Paused:
        return "paused";
    case PlaybackState::Buffering:
        return "buffering";
    case PlaybackState::Ended:
        return "ended";
    case PlaybackState::Failed:
        return "failed";
    }
    return "unknown";
}

} // namespace zentavi
