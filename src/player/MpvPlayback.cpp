#include "MpvPlayback.h"

#include "AddressLine.h"
#include "AddressPolicy.h"
#include "CoreReaper.h"
#include "HlsOpen.h"
#include "LoadGuard.h"
#include "LoadOptions.h"
#include "MpvOptions.h"
#include "ReplyTag.h"
#include "ResourceWatch.h"
#include "TestCards.h"
#include "WMPLib_TLB.h"

#include <QLoggingCategory>

#include <mpv/client.h>

#include <string>
#include <thread>

namespace zentavi {

Q_LOGGING_CATEGORY(lcPlayback, "zentavi.player", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMpvLog, "zentavi.player.mpv", QtWarningMsg)

namespace {

bool flagValue(const mpv_event_property &property) {
    return property.format == MPV_FORMAT_FLAG && *static_cast<int *>(property.data) != 0;
}

std::string stringValue(const mpv_event_property &property) {
    return property.format == MPV_FORMAT_STRING ? *static_cast<char **>(property.data) : "";
}

int sizeValue(const mpv_event_property &property) {
    return property.format == MPV_FORMAT_INT64
               ? static_cast<int>(*static_cast<int64_t *>(property.data))
               : 0;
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
    default:
        return EndReason::Stop;
    }
}

} // namespace

struct MpvPlayback::ObservedProperty {
    const char *name;
    mpv_format format;
    void (*changed)(MpvPlayback &, const mpv_event_property &);
};

// What the player watches on its core. Observed in this order, which is the order changes come
// in (the decoder is known before its frames are looked at); libmpv reports a change by the
// entry's place, from 1.
std::span<const MpvPlayback::ObservedProperty> MpvPlayback::observedProperties() {
    using Value = const mpv_event_property &;
    static const ObservedProperty properties[] = {
        {"pause", MPV_FORMAT_FLAG,
         [](MpvPlayback &p, Value v) { p.m_machine.pauseChanged(flagValue(v)); }},
        {"core-idle", MPV_FORMAT_FLAG,
         [](MpvPlayback &p, Value v) { p.m_machine.coreIdleChanged(flagValue(v)); }},
        {"paused-for-cache", MPV_FORMAT_FLAG,
         [](MpvPlayback &p, Value v) { p.m_machine.pausedForCacheChanged(flagValue(v)); }},
        {"eof-reached", MPV_FORMAT_FLAG,
         [](MpvPlayback &p, Value v) { p.m_machine.eofReachedChanged(flagValue(v)); }},
        {"mute", MPV_FORMAT_FLAG,
         [](MpvPlayback &p, Value v) {
             if (const bool muted = flagValue(v); muted != p.m_muted) {
                 p.m_muted = muted;
                 emit p.mutedChanged(muted);
             }
         }},
        {"vo-configured", MPV_FORMAT_FLAG,
         [](MpvPlayback &p, Value v) {
             if (!flagValue(v))
                 emit p.pictureGone();
         }},
        {"video-params/dw", MPV_FORMAT_INT64,
         [](MpvPlayback &p, Value v) {
             p.m_videoWidth = sizeValue(v);
             p.videoSizeChanged();
         }},
        {"video-params/dh", MPV_FORMAT_INT64,
         [](MpvPlayback &p, Value v) {
             p.m_videoHeight = sizeValue(v);
             p.videoSizeChanged();
         }},
        {"hwdec-current", MPV_FORMAT_STRING,
         [](MpvPlayback &p, Value v) {
             p.setProperties(p.m_deinterlacing.decoderChanged(stringValue(v)));
         }},
        {"video-frame-info/interlaced", MPV_FORMAT_FLAG,
         [](MpvPlayback &p, Value v) {
             p.setProperties(p.m_deinterlacing.frameInterlaced(flagValue(v)));
         }},
    };
    return properties;
}

MpvPlayback::MpvPlayback(MpvHandle handle, QObject *parent)
    : QObject(parent), m_handle(std::move(handle)),
      m_resourceWatch(std::make_unique<ResourceWatch>([this](uint64_t load) {
          // On the watch's thread: only hand over.
          QMetaObject::invokeMethod(
              this, [this, load] { resourcesExceeded(load); }, Qt::QueuedConnection);
      })) {
    for (size_t i = 0; i < m_timers.size(); ++i) {
        m_timers[i].setSingleShot(true);
        connect(&m_timers[i], &QTimer::timeout, this, [this, i] {
            m_machine.timerExpired(static_cast<PlaybackTimer>(i));
            apply();
        });
    }
    attachCore();
}

MpvPlayback::~MpvPlayback() {
    m_resourceWatch.reset();
    retireCurrentCore();
}

int MpvPlayback::playStateFor(PlaybackState state) {
    using namespace WMPLib_TLB;
    switch (state) {
    case PlaybackState::Closed:
        return wmppsUndefined;
    case PlaybackState::Stopped:
        return wmppsStopped;
    case PlaybackState::Opening:
        return wmppsTransitioning;
    case PlaybackState::Reconnecting:
        return wmppsReconnecting;
    case PlaybackState::Playing:
        return wmppsPlaying;
    case PlaybackState::Paused:
        return wmppsPaused;
    case PlaybackState::Buffering:
        return wmppsBuffering;
    case PlaybackState::Ended:
        return wmppsMediaEnded;
    case PlaybackState::Failed:
        return wmppsReady;
    }
    return wmppsUndefined;
}

void MpvPlayback::attachCore() {
    mpv_handle *mpv = m_handle.get();
    m_guard = std::make_unique<LoadGuard>(mpv);
    m_machine.coreStarted();
    const std::span<const ObservedProperty> properties = observedProperties();
    for (size_t i = 0; i < properties.size(); ++i)
        mpv_observe_property(mpv, i + 1, properties[i].name, properties[i].format);
    if (lcMpvLog().isDebugEnabled())
        mpv_request_log_messages(mpv, "v");

    // Called on libmpv's threads: only hand over to the Qt thread.
    mpv_set_wakeup_callback(
        mpv,
        [](void *playback) {
            QMetaObject::invokeMethod(static_cast<MpvPlayback *>(playback), "drainEvents",
                                      Qt::QueuedConnection);
        },
        this);
}

void MpvPlayback::retireCurrentCore() {
    if (!m_handle)
        return;
    mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
    std::thread guardThread = m_guard->takeThread();
    m_guard.reset();
    // Ending it interrupts what can be interrupted; the rest is waited for in the background.
    retireCore(std::move(m_handle), std::move(guardThread));
}

void MpvPlayback::replaceCore() {
    m_resourceWatch->stopWatching();
    emit coreAboutToBeReplaced();
    retireCurrentCore();
    try {
        m_handle = createMpvHandle(playerControlMpvOptions());
    } catch (const std::exception &error) {
        qCWarning(lcPlayback) << "no fresh player core:" << error.what();
        return;
    }
    m_deinterlacing = Deinterlacing();
    attachCore();
    setMuted(m_muted);
    // The fresh core starts from the options' scaling and knows no video yet.
    m_scaling = startingPictureScaling();
    m_videoWidth = m_videoHeight = 0;
    applyPictureScaling();
    applyMediaTitle();
    emit coreReplaced();
}

void MpvPlayback::open(const QString &url, const QString &mediaTitle) {
    m_mediaTitle = mediaTitle.toUtf8();
    applyMediaTitle();
    const QByteArray bytes = url.toUtf8();
    const std::string_view line(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (line.empty()) {
        m_machine.close();
        apply();
        return;
    }
    // Every source of the line passes the address policy; those that do not are left out.
    std::vector<PlaybackSource> sources;
    for (AddressAlternative &alternative : parseAddressLine(line)) {
        if (alternative.refusal)
            continue;
        const AddressVerdict verdict = classifyAddress(alternative.address);
        switch (verdict.kind) {
        case AddressKind::Network:
            sources.push_back({verdict.address, true, std::move(alternative.headers)});
            break;
        case AddressKind::LocalFile:
            if (isPlayableLocalFile(verdict.path))
                sources.push_back({verdict.address, false, {}});
            break;
        case AddressKind::TestCard:
            sources.push_back({std::string(*testCardSource(verdict.name)), false, {}});
            break;
        case AddressKind::Refused:
            break;
        }
    }
    if (sources.empty())
        m_machine.refuse();
    else
        m_machine.open(std::move(sources));
    apply();
}

void MpvPlayback::close() {
    m_machine.close();
    apply();
}

void MpvPlayback::stop() {
    m_machine.stop();
    apply();
}

void MpvPlayback::play() {
    m_machine.play();
    apply();
}

void MpvPlayback::pause() {
    m_machine.pause();
    apply();
}

void MpvPlayback::videoOutputLost() {
    m_machine.videoOutputLost();
    apply();
}

void MpvPlayback::videoOutputRestored() {
    m_machine.videoOutputRestored();
    apply();
}

void MpvPlayback::setScaledUpToFill(bool fill) {
    m_scaledUpToFill = fill;
    applyPictureScaling();
}

void MpvPlayback::setPictureArea(int deviceWidth, int deviceHeight, double devicePixelRatio) {
    m_areaWidth = deviceWidth;
    m_areaHeight = deviceHeight;
    m_devicePixelRatio = devicePixelRatio;
    applyPictureScaling();
}

void MpvPlayback::applyPictureScaling() {
    const PictureScaling scaling =
        pictureScalingFor(m_videoWidth, m_videoHeight, m_areaWidth, m_areaHeight,
                          m_devicePixelRatio, m_scaledUpToFill);
    if (!m_handle || scaling == m_scaling)
        return;
    m_scaling = scaling;
    const char *unscaled = m_scaling.unscaled.c_str();
    mpv_set_property_async(m_handle.get(), kUntrackedReply, "video-unscaled", MPV_FORMAT_STRING,
                           &unscaled);
    double zoom = m_scaling.zoom;
    mpv_set_property_async(m_handle.get(), kUntrackedReply, "video-zoom", MPV_FORMAT_DOUBLE, &zoom);
}

void MpvPlayback::applyMediaTitle() {
    if (!m_handle)
        return;
    // Taken as it stands: this option is never expanded as a property string.
    const char *title = m_mediaTitle.constData();
    mpv_set_property_async(m_handle.get(), kUntrackedReply, "force-media-title", MPV_FORMAT_STRING,
                           &title);
}

void MpvPlayback::setMuted(bool muted) {
    if (!m_handle)
        return;
    int flag = muted ? 1 : 0;
    mpv_set_property_async(m_handle.get(), kUntrackedReply, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayback::apply() {
    for (const PlaybackCommand &command : m_machine.takeCommands())
        execute(command);
    updateState();
}

void MpvPlayback::execute(const PlaybackCommand &command) {
    using Kind = PlaybackCommand::Kind;
    if (!m_handle && command.kind != Kind::StartTimer && command.kind != Kind::CancelTimer) {
        // No core could be started in place of a stuck one: nothing can play.
        if (command.kind == Kind::Load)
            m_machine.loadReplied(command.request, false, 0);
        return;
    }
    switch (command.kind) {
    case Kind::Load:
        load(command.request, command.address, command.headers, command.flag);
        break;
    case Kind::Stop: {
        m_resourceWatch->stopWatching();
        const char *stop[] = {"stop", nullptr};
        mpv_command_async(m_handle.get(), kUntrackedReply, stop);
        break;
    }
    case Kind::SetPause: {
        int flag = command.flag ? 1 : 0;
        mpv_set_property_async(m_handle.get(), kUntrackedReply, "pause", MPV_FORMAT_FLAG, &flag);
        break;
    }
    case Kind::FetchFileDetails: {
        m_details = FileDetails{command.request, 3, false, false, false};
        const uint64_t tag = ReplyTag{command.request, ReplyKind::FileDetail}.packed();
        mpv_get_property_async(m_handle.get(), tag, "seekable", MPV_FORMAT_FLAG);
        mpv_get_property_async(m_handle.get(), tag, "file-size", MPV_FORMAT_INT64);
        mpv_get_property_async(m_handle.get(), tag, "file-format", MPV_FORMAT_STRING);
        break;
    }
    case Kind::ReplaceCore:
        replaceCore();
        break;
    case Kind::StartTimer:
        m_timers[static_cast<size_t>(command.timer)].start(command.delayMs);
        break;
    case Kind::CancelTimer:
        m_timers[static_cast<size_t>(command.timer)].stop();
        break;
    }
}

void MpvPlayback::load(uint64_t request, const std::string &address,
                       const std::vector<RequestHeader> &headers, bool directHls) {
    m_loadRequest = request;
    m_loadedAddress = address;
    setProperties(m_deinterlacing.streamLoading());
    const std::string opened = directHls ? directHlsOpen(address) : address;
    m_guard->setLoadedAddress(opened);
    m_watchedLoad = m_resourceWatch->loadStarting();

    // The address is an argument of its own, never spliced into a command line; its options go as
    // a map, so no value needs quoting.
    std::vector<LoadOption> options = loadOptionsFor(address, headers);
    if (const int threads = decodingThreadsFor(m_pictureSizes.pixelsOf(address),
                                               std::thread::hardware_concurrency()))
        options.push_back({"vd-lavc-threads", std::to_string(threads)});
    std::vector<mpv_node> optionValues(options.size());
    std::vector<char *> optionNames(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        optionNames[i] = const_cast<char *>(options[i].name.c_str());
        optionValues[i].format = MPV_FORMAT_STRING;
        optionValues[i].u.string = const_cast<char *>(options[i].value.c_str());
    }
    mpv_node_list optionMap{static_cast<int>(options.size()), optionValues.data(),
                            optionNames.data()};

    const char *keys[] = {"name", "url", "flags", "options"};
    mpv_node values[4];
    values[0].format = values[1].format = values[2].format = MPV_FORMAT_STRING;
    values[0].u.string = const_cast<char *>("loadfile");
    values[1].u.string = const_cast<char *>(opened.c_str());
    values[2].u.string = const_cast<char *>("replace");
    values[3].format = MPV_FORMAT_NODE_MAP;
    values[3].u.list = &optionMap;
    mpv_node_list commandMap{4, values, const_cast<char **>(keys)};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &commandMap;
    if (mpv_command_node_async(m_handle.get(), ReplyTag{request, ReplyKind::Load}.packed(),
                               &command) < 0)
        m_machine.loadReplied(request, false, 0);
}

void MpvPlayback::resourcesExceeded(uint64_t load) {
    if (load != m_watchedLoad)
        return;
    qCWarning(lcPlayback) << "the stream took more memory or descriptors than any stream needs";
    m_machine.resourcesExceeded();
    apply();
}

void MpvPlayback::setResourceBounds(const ResourceBounds &bounds) {
    m_resourceWatch->setBounds(bounds);
}

void MpvPlayback::drainEvents() {
    while (m_handle) {
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
        // A command may replace the core; the next event is then the fresh core's.
        apply();
    }
    updateState();
}

void MpvPlayback::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        const ReplyTag tag = ReplyTag::unpacked(event.reply_userdata);
        if (tag.kind != ReplyKind::Load)
            break;
        int64_t entryId = 0;
        if (const auto *reply = static_cast<mpv_event_command *>(event.data);
            event.error >= 0 && reply->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list *map = reply->result.u.list;
            for (int i = 0; i < map->num; ++i)
                if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 &&
                    map->values[i].format == MPV_FORMAT_INT64)
                    entryId = map->values[i].u.int64;
        }
        m_machine.loadReplied(tag.request, event.error >= 0, entryId);
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const ReplyTag tag = ReplyTag::unpacked(event.reply_userdata);
        if (tag.kind == ReplyKind::Interlace) {
            if (tag.request == m_loadRequest && event.error >= 0)
                setProperties(m_deinterlacing.frameInterlaced(
                    flagValue(*static_cast<mpv_event_property *>(event.data))));
        } else {
            handleFileDetail(tag, event);
        }
        break;
    }
    case MPV_EVENT_START_FILE:
        m_machine.fileStarted(static_cast<mpv_event_start_file *>(event.data)->playlist_entry_id);
        break;
    case MPV_EVENT_FILE_LOADED:
        m_machine.fileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        m_machine.playbackRestarted();
        // Between two interlaced channels the flag may never be seen to change: read it once
        // the picture is there.
        mpv_get_property_async(m_handle.get(),
                               ReplyTag{m_loadRequest, ReplyKind::Interlace}.packed(),
                               "video-frame-info/interlaced", MPV_FORMAT_FLAG);
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        qCDebug(lcPlayback) << "entry" << end->playlist_entry_id << "ended, reason" << end->reason
                            << mpv_error_string(end->error);
        m_machine.fileEnded(end->playlist_entry_id, endReasonFor(end->reason));
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const std::span<const ObservedProperty> properties = observedProperties();
        if (event.reply_userdata >= 1 && event.reply_userdata <= properties.size())
            properties[event.reply_userdata - 1].changed(
                *this, *static_cast<mpv_event_property *>(event.data));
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

void MpvPlayback::videoSizeChanged() {
    m_pictureSizes.remember(m_loadedAddress, 1LL * m_videoWidth * m_videoHeight);
    applyPictureScaling();
}

void MpvPlayback::handleFileDetail(const ReplyTag &tag, const mpv_event &event) {
    if (tag.kind != ReplyKind::FileDetail || tag.request != m_details.request ||
        m_details.pending == 0)
        return;
    const auto *property = static_cast<mpv_event_property *>(event.data);
    if (event.error >= 0) {
        if (qstrcmp(property->name, "seekable") == 0)
            m_details.seekable = flagValue(*property);
        else if (qstrcmp(property->name, "file-size") == 0)
            m_details.sized =
                property->format == MPV_FORMAT_INT64 && *static_cast<int64_t *>(property->data) > 0;
        else if (qstrcmp(property->name, "file-format") == 0)
            m_details.fromPlaylist = property->format == MPV_FORMAT_STRING &&
                                     qstrcmp(*static_cast<char **>(property->data), "hls") == 0;
    }
    if (--m_details.pending == 0)
        m_machine.fileDetails(m_details.request, m_details.seekable, m_details.sized,
                              m_details.fromPlaylist);
}

void MpvPlayback::setProperties(const std::vector<PropertyChange> &changes) {
    for (const PropertyChange &change : changes) {
        const char *value = change.value.c_str();
        mpv_set_property_async(m_handle.get(), kUntrackedReply, change.name.c_str(),
                               MPV_FORMAT_STRING, &value);
    }
}

void MpvPlayback::updateState() {
    const int index = static_cast<int>(m_machine.sourceIndex());
    const int count = static_cast<int>(m_machine.sourceCount());
    if (index != m_sourceIndex || count != m_sourceCount) {
        m_sourceIndex = index;
        m_sourceCount = count;
        emit sourceChanged(index, count);
    }
    const PlaybackState state = m_machine.state();
    if (state != m_state) {
        qCDebug(lcPlayback) << "state" << playbackStateName(m_state) << "->"
                            << playbackStateName(state);
        m_state = state;
        emit stateChanged(playStateFor(state));
    }
}

} // namespace zentavi
