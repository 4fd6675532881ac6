#include "MpvPlayback.h"

#include "WMPLib_TLB.h"

#include <QLoggingCategory>
#include <QUrl>

#include <mpv/client.h>

#include <algorithm>

namespace zentavi {

Q_LOGGING_CATEGORY(lcPlayback, "zentavi.player", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMpvLog, "zentavi.player.mpv", QtWarningMsg)

namespace {

enum ObservedProperty : uint64_t {
    ObservedPause = 1,
    ObservedCoreIdle,
    ObservedPausedForCache,
    ObservedEofReached,
    ObservedMute,
    ObservedVideoOutput,
    ObservedSeekable,
    ObservedFileSize,
    ObservedFileFormat,
};

// Tags of our own requests in libmpv's replies; loadfile replies carry an increasing number.
constexpr uint64_t kUntrackedRequest = 0;
constexpr uint64_t kFirstLoadRequest = 1;

// Delays before reopening a dropped live stream: quick at first, then every few seconds.
int reconnectDelayMs(int attempt) {
    constexpr int delays[] = {500, 1000, 2000, 4000, 5000};
    return delays[std::min<int>(attempt, std::size(delays) - 1)];
}

bool flagValue(const mpv_event_property &property) {
    return property.format == MPV_FORMAT_FLAG && *static_cast<int *>(property.data) != 0;
}

} // namespace

MpvPlayback::MpvPlayback(MpvHandle handle, QObject *parent)
    : QObject(parent), m_handle(std::move(handle)) {
    mpv_handle *mpv = m_handle.get();
    mpv_observe_property(mpv, ObservedPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedCoreIdle, "core-idle", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedMute, "mute", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedVideoOutput, "vo-configured", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedSeekable, "seekable", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, ObservedFileSize, "file-size", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, ObservedFileFormat, "file-format", MPV_FORMAT_STRING);
    if (lcMpvLog().isDebugEnabled())
        mpv_request_log_messages(mpv, "v");

    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::WaitingToReconnect)
            load();
    });

    // Called on libmpv's threads: only hand over to the Qt thread.
    mpv_set_wakeup_callback(
        mpv,
        [](void *playback) {
            QMetaObject::invokeMethod(static_cast<MpvPlayback *>(playback), "drainEvents",
                                      Qt::QueuedConnection);
        },
        this);
}

MpvPlayback::~MpvPlayback() {
    mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
    // m_handle's deleter then ends the core; it interrupts a pending network open.
}

void MpvPlayback::open(const QString &url) {
    if (url.isEmpty()) {
        close();
        return;
    }
    m_url = url;
    m_hasPlayed = false;
    m_reconnecting = false;
    m_reconnectAttempt = 0;
    load();
}

void MpvPlayback::close() {
    m_url.clear();
    issueStop();
    m_phase = Phase::Closed;
    updateState();
}

void MpvPlayback::stop() {
    if (m_phase == Phase::Closed)
        return;
    issueStop();
    m_phase = Phase::Stopped;
    updateState();
}

void MpvPlayback::play() {
    switch (m_phase) {
    case Phase::Started:
    case Phase::Opening: {
        int no = 0;
        mpv_set_property_async(m_handle.get(), kUntrackedRequest, "pause", MPV_FORMAT_FLAG, &no);
        break;
    }
    case Phase::Stopped:
    case Phase::Ended:
    case Phase::Failed:
        open(m_url);
        break;
    case Phase::Closed:
    case Phase::WaitingToReconnect:
        break;
    }
}

void MpvPlayback::pause() {
    if (m_phase == Phase::Started || m_phase == Phase::Opening) {
        int yes = 1;
        mpv_set_property_async(m_handle.get(), kUntrackedRequest, "pause", MPV_FORMAT_FLAG, &yes);
    }
}

void MpvPlayback::setScaledUpToFill(bool fill) {
    const char *unscaled = fill ? "no" : "downscale-big";
    mpv_set_property_async(m_handle.get(), kUntrackedRequest, "video-unscaled", MPV_FORMAT_STRING,
                           &unscaled);
}

void MpvPlayback::setMuted(bool muted) {
    int flag = muted ? 1 : 0;
    mpv_set_property_async(m_handle.get(), kUntrackedRequest, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayback::videoOutputLost() {
    if (m_phase != Phase::Opening && m_phase != Phase::Started)
        return;
    // What libmpv reports about the crippled entry no longer concerns us.
    m_entryId = 0;
    m_reopenWhenVideoReturns = true;
}

void MpvPlayback::videoOutputRestored() {
    if (!m_reopenWhenVideoReturns)
        return;
    m_reopenWhenVideoReturns = false;
    if (m_phase == Phase::Opening || m_phase == Phase::Started)
        load();
}

void MpvPlayback::load() {
    m_reconnectTimer.stop();
    m_reopenWhenVideoReturns = false;
    m_loadRequest = std::max(m_loadRequest + 1, kFirstLoadRequest);
    m_entryId = 0;
    m_entryStarted = false;
    m_entrySeekable = false;
    m_entrySized = false;
    m_entryFromPlaylist = false;
    m_phase = Phase::Opening;

    // autoStart: whatever was paused before, the new address plays.
    int no = 0;
    mpv_set_property_async(m_handle.get(), kUntrackedRequest, "pause", MPV_FORMAT_FLAG, &no);
    // The address is an argument of its own, never spliced into a command line.
    const QByteArray address = m_url.toUtf8();
    const char *command[] = {"loadfile", address.constData(), "replace", nullptr};
    if (mpv_command_async(m_handle.get(), m_loadRequest, command) < 0)
        m_phase = Phase::Failed;
    updateState();
}

void MpvPlayback::issueStop() {
    m_reconnectTimer.stop();
    m_reopenWhenVideoReturns = false;
    m_entryId = 0;
    ++m_loadRequest; // a loadfile reply still on its way is stale now
    const char *command[] = {"stop", nullptr};
    mpv_command_async(m_handle.get(), kUntrackedRequest, command);
}

void MpvPlayback::drainEvents() {
    while (m_handle) {
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
    updateState();
}

void MpvPlayback::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata != m_loadRequest || m_phase != Phase::Opening)
            break;
        if (event.error < 0) {
            m_phase = m_reconnecting ? Phase::WaitingToReconnect : Phase::Failed;
            if (m_reconnecting)
                scheduleReconnect();
            break;
        }
        if (const auto *reply = static_cast<mpv_event_command *>(event.data);
            reply->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list *map = reply->result.u.list;
            for (int i = 0; i < map->num; ++i)
                if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 &&
                    map->values[i].format == MPV_FORMAT_INT64)
                    m_entryId = map->values[i].u.int64;
        }
        break;
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<mpv_event_start_file *>(event.data);
        if (m_entryId != 0 && start->playlist_entry_id == m_entryId)
            m_entryStarted = true;
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_entryStarted && m_phase == Phase::Opening) {
            m_phase = Phase::Started;
            m_hasPlayed = true;
            m_reconnecting = false;
            m_reconnectAttempt = 0;
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        if (m_entryId == 0 || end->playlist_entry_id != m_entryId)
            break;
        if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // A playlist address: its first entry takes its place.
            if (end->playlist_insert_num_entries > 0) {
                m_entryId = end->playlist_insert_id;
                m_entryStarted = false;
            }
            break;
        }
        if (end->reason == MPV_END_FILE_REASON_EOF || end->reason == MPV_END_FILE_REASON_ERROR) {
            qCDebug(lcPlayback) << "entry" << m_entryId << "ended, reason" << end->reason
                                << mpv_error_string(end->error);
            handleEndOfCurrentFile(end->reason);
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<mpv_event_property *>(event.data);
        switch (event.reply_userdata) {
        case ObservedPause:
            m_paused = flagValue(*property);
            break;
        case ObservedCoreIdle:
            m_coreIdle = flagValue(*property);
            break;
        case ObservedPausedForCache:
            m_pausedForCache = flagValue(*property);
            break;
        case ObservedEofReached:
            m_eofReached = flagValue(*property);
            break;
        case ObservedMute:
            if (const bool muted = flagValue(*property); muted != m_muted) {
                m_muted = muted;
                emit mutedChanged(muted);
            }
            break;
        case ObservedVideoOutput:
            if (!flagValue(*property))
                emit pictureGone();
            break;
        // Only values read after the current entry started are its own; they stick for it.
        case ObservedSeekable:
            m_entrySeekable |= m_entryStarted && flagValue(*property);
            break;
        case ObservedFileSize:
            m_entrySized |= m_entryStarted && property->format == MPV_FORMAT_INT64 &&
                            *static_cast<int64_t *>(property->data) > 0;
            break;
        case ObservedFileFormat:
            if (m_entryStarted && property->format == MPV_FORMAT_STRING)
                m_entryFromPlaylist |= qstrcmp(*static_cast<char **>(property->data), "hls") == 0;
            break;
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<mpv_event_log_message *>(event.data);
        qCDebug(lcMpvLog).noquote()
            << QStringLiteral("[%1] %2").arg(message->prefix, QString(message->text).trimmed());
        break;
    }
    default:
        break;
    }
}

void MpvPlayback::handleEndOfCurrentFile(int reason) {
    m_entryId = 0;
    // A live network stream that stops, or that was playing and now cannot be reached, has been
    // dropped by its server: open it again. A file, or network media with an end that ran
    // to it, has ended.
    const bool dropped = isNetworkAddress() && (m_hasPlayed || m_reconnecting) &&
                         (!entryIsFinite() || reason == MPV_END_FILE_REASON_ERROR);
    if (dropped)
        scheduleReconnect();
    else if (m_phase == Phase::Started)
        m_phase = Phase::Ended;
    else
        m_phase = Phase::Failed;
}

void MpvPlayback::scheduleReconnect() {
    m_phase = Phase::WaitingToReconnect;
    m_reconnecting = true;
    m_reconnectTimer.start(reconnectDelayMs(m_reconnectAttempt++));
}

bool MpvPlayback::entryIsFinite() const {
    // Live streams cannot be seeked, and have no size unless a playlist stands for them
    // (the size is then the playlist's).
    return m_entrySeekable || (m_entrySized && !m_entryFromPlaylist);
}

bool MpvPlayback::isNetworkAddress() const {
    const QString scheme = QUrl(m_url).scheme();
    return scheme.size() > 1 && scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

void MpvPlayback::updateState() {
    using namespace WMPLib_TLB;
    int state = wmppsUndefined;
    switch (m_phase) {
    case Phase::Closed:
        state = wmppsUndefined;
        break;
    case Phase::Stopped:
        state = wmppsStopped;
        break;
    case Phase::Opening:
        state = m_reconnecting ? wmppsReconnecting : wmppsTransitioning;
        break;
    case Phase::Started:
        if (m_paused)
            state = wmppsPaused;
        else if (m_pausedForCache || (m_coreIdle && !m_eofReached))
            state = wmppsBuffering;
        else
            state = wmppsPlaying;
        break;
    case Phase::Ended:
        state = wmppsMediaEnded;
        break;
    case Phase::Failed:
        state = wmppsReady;
        break;
    case Phase::WaitingToReconnect:
        state = wmppsReconnecting;
        break;
    }
    if (state != m_state) {
        qCDebug(lcPlayback) << "state" << m_state << "->" << state;
        m_state = state;
        emit stateChanged(state);
    }
}

} // namespace zentavi
