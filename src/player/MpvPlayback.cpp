/*
 * Plays a channel line by joining a state machine, which decides, to a separate decoder process,
 * which does the work. Calls from outside, decoder events and timer expiries are fed to m_machine;
 * apply() then carries out the commands it queued and reports state changes. Commands that need a
 * decoder wait in m_waiting until the supply delivers one, and attachDecoder() brings the new
 * process up to date. Decoders are numbered, so that events and returned frames of an earlier one
 * can be told apart and dropped. Sound goes its own way, from the decoder's pipe through the relay
 * to the output.
 */
#include "MpvPlayback.h"

#include "AddressPolicy.h"
#include "Confinement.h"
#include "DecoderLink.h"
#include "DecoderSupply.h"
#include "HlsOpen.h"
#include "LoadGuard.h"
#include "LoadOptions.h"
#include "LocalMediaFile.h"
#include "ProxyEnvironment.h"
#include "SoundOutput.h"
#include "SoundRelay.h"
#include "SoundTiming.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char **environ;

namespace zentavi {

Q_LOGGING_CATEGORY(lcPlayback, "zentavi.player", QtWarningMsg)

namespace {

using decoder::Event;
using decoder::EventType;
using decoder::ObservedProperty;

// The steady clock never jumps when the system time is set, so differences between two of these
// times stay meaningful.
qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Stop shares its result with any value outside the listed cases, since both reach the return
// after the switch.
EndReason endReasonFor(decoder::EndReason reason) {
    switch (reason) {
    case decoder::EndReason::Eof:
        return EndReason::Eof;
    case decoder::EndReason::Quit:
        return EndReason::Quit;
    case decoder::EndReason::Error:
        return EndReason::Error;
    case decoder::EndReason::Redirect:
        return EndReason::Redirect;
    case decoder::EndReason::Stop:
        break;
    }
    return EndReason::Stop;
}

} // namespace

MpvPlayback::MpvPlayback(int forkServer, QSize maxFrame, QObject *parent)
    : QObject(parent), m_supply(std::make_unique<DecoderSupply>(forkServer, maxFrame)),
      m_sound(std::make_unique<SoundOutput>()), m_relay(std::make_unique<SoundRelay>([this] {
          // On the relay's thread: only hand over.
          QMetaObject::invokeMethod(this, &MpvPlayback::soundOutputLost, Qt::QueuedConnection);
      })),
      m_timing(std::make_unique<SoundTiming>(*m_relay)),
      m_mediaFolders(confinement::mediaFolders()), m_maxFrame(maxFrame) {
    // A timer's index is the numeric value of its PlaybackTimer. execute() uses the same cast to
    // start and stop them, so the array must have a place for each value of that enum.
    for (size_t i = 0; i < m_timers.size(); ++i) {
        m_timers[i].setSingleShot(true);
        connect(&m_timers[i], &QTimer::timeout, this, [this, i] {
            m_machine.timerExpired(static_cast<PlaybackTimer>(i));
            apply();
        });
    }
    connect(m_supply.get(), &DecoderSupply::decoderArrived, this, &MpvPlayback::decoderArrived);
    m_sound->play(m_relay->takeOutput());
    connect(m_sound.get(), &SoundOutput::played, this, &MpvPlayback::soundPlayed);
    // The machine loads nothing before a decoder is there to draw it.
    m_machine.coreStarted();
    setMuted(false);
}

MpvPlayback::~MpvPlayback() = default;

qint64 MpvPlayback::decoderPid() const {
    return m_decoder ? m_decoder->pid() : 0;
}

mpv_handle *MpvPlayback::soundHandle() const {
    return m_sound->handle();
}

// Reached through the queued call set up in the constructor, so it runs on this object's thread
// and not the relay's. The output is switched to playing into nothing before it is given the
// relay's renewed end; the flag stays set, so a second loss returns at once.
void MpvPlayback::soundOutputLost() {
    // Once: a sound output that cannot even play into nothing is left alone.
    if (std::exchange(m_soundIntoNothing, true))
        return;
    qCWarning(lcPlayback) << "no sound device: the sound is not played";
    m_sound->playIntoNothing();
    m_sound->play(m_relay->renewOutput());
}

void MpvPlayback::soundPlayed(double seconds, qint64 atNs) {
    m_timing->played(seconds, atNs);
    followSoundTiming();
}

void MpvPlayback::frameShown(quint64 decoder, qint64 meantNs, qint64 shownNs) {
    m_timing->frameShown(decoder, meantNs, shownNs);
    followSoundTiming();
}

// Both sources of timing, sound played and frames shown, end here. They report often, while the
// decoder hears of the delay only when the computed value differs from the last one sent.
void MpvPlayback::followSoundTiming() {
    if (m_timing->audioDelay() == m_soundDelay)
        return;
    m_soundDelay = m_timing->audioDelay();
    qCDebug(lcPlayback) << "the decoder sends its sound" << m_soundDelay << "s after its picture";
    applySoundDelay();
}

// Kept apart from followSoundTiming() because a fresh decoder needs the current delay even when it
// has not changed.
void MpvPlayback::applySoundDelay() {
    if (m_decoder)
        m_decoder->send(decoder::setPropertyCommand("audio-delay", std::to_string(m_soundDelay)));
}

// With a decoder already attached, the new arrival stays in the supply as the spare.
void MpvPlayback::decoderArrived() {
    if (!m_decoder)
        attachDecoder(m_supply->take());
}

// Makes a decoder the current one. The order matters: handlers and sound come first, then the
// remembered picture state is reset to that of a fresh process, then settings are sent, and only
// then the waiting commands, so that a waiting load meets a decoder already set up. Null is
// accepted and leaves things as they are; decoderArrived() tries again later.
void MpvPlayback::attachDecoder(std::unique_ptr<DecoderLink> decoder) {
    if (!decoder)
        return;
    m_decoder = std::move(decoder);
    // The handlers below capture this number by value. After the next attach it no longer equals
    // m_decoderNumber, so anything still delivered from this link is ignored.
    const quint64 number = ++m_decoderNumber;
    DecoderLink *link = m_decoder.get();
    connect(link, &DecoderLink::eventArrived, this, [this, number](const Event &event) {
        if (number == m_decoderNumber)
            handleEvent(event);
    });
    connect(link, &DecoderLink::ready, m_supply.get(), &DecoderSupply::decoderWorked);
    connect(link, &DecoderLink::ended, this, [this, number] {
        if (number == m_decoderNumber)
            decoderEnded();
    });
    m_relay->setInput(link->takeSoundDescriptor(), number);
    m_timing->decoderStarted(number, monotonicNs());
    applySoundDelay();
    m_deinterlacing = Deinterlacing();
    // Has to be what a new decoder starts with, because applyPictureScaling() sends only when the
    // wanted scaling differs from m_scaling.
    m_scaling = startingPictureScaling();
    m_videoWidth = m_videoHeight = 0;
    applyPictureScaling();
    applyTarget();
    // What the machine asked for meanwhile goes to this one.
    for (const PlaybackCommand &command : std::exchange(m_waiting, {}))
        execute(command);
    // Tells the machine that there is something to draw with again; apply() then runs whatever it
    // had held back for that.
    m_machine.videoOutputRestored();
    apply();
}

// Drops the current decoder and whatever was waiting, then attaches the spare. If there is no
// spare, m_decoder stays null and execute() collects commands until decoderArrived().
void MpvPlayback::replaceDecoder() {
    m_resourceWatch.stopWatching();
    m_decoder.reset();
    m_waiting.clear();
    emit pictureGone();
    attachDecoder(m_supply->take());
}

// A decoder that ended before it was ready slows the supply's next requests. One that ended later
// does not.
void MpvPlayback::decoderEnded() {
    if (m_decoder && !m_decoder->isReady())
        m_supply->decoderFailedEarly();
    // Died, was killed or broke the protocol: what it played has failed.
    m_machine.resourcesExceeded();
    apply();
    // apply() may already have replaced the decoder through a ReplaceCore command. The one now
    // attached is then a different one, and the check keeps it from being thrown away too.
    if (m_decoder && m_decoder->hasEnded())
        replaceDecoder();
}

// Turns a line into a list of sources for the machine. An empty line closes playback, while a line
// whose sources are all left out is refused, so the two end differently.
void MpvPlayback::open(const QString &url, const QString &mediaTitle) {
    m_mediaTitle = mediaTitle.isEmpty() ? QByteArrayLiteral("Zentavi") : mediaTitle.toUtf8();
    m_sound->setTitle(m_mediaTitle);
    const QByteArray bytes = url.toUtf8();
    const std::string_view line(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (line.empty()) {
        m_machine.close();
        apply();
        return;
    }
    // Every source of the line passes the address policy, and a local file is one the player can
    // open; those that do not are left out.
    std::vector<PlaybackSource> sources = playbackSources(line);
    // Sources of other kinds stay in the list; only local files are tested here, and one must pass
    // both the address policy and the media folder check. load() opens the file through the folder
    // check again, as it may have changed by then.
    std::erase_if(sources, [this](const PlaybackSource &source) {
        return source.kind == AddressKind::LocalFile &&
               (!isPlayableLocalFile(source.path) ||
                mediaFileInside(source.path, m_mediaFolders).empty());
    });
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

void MpvPlayback::setScaledUpToFill(bool fill) {
    m_scaledUpToFill = fill;
    applyPictureScaling();
    applyTarget();
}

void MpvPlayback::setPictureArea(int deviceWidth, int deviceHeight, double devicePixelRatio) {
    m_areaWidth = deviceWidth;
    m_areaHeight = deviceHeight;
    m_devicePixelRatio = devicePixelRatio;
    applyPictureScaling();
    applyTarget();
}

void MpvPlayback::setPictureShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    applyTarget();
}

// Returns the number under which decoderProperty() will later deliver the value. Numbers start at
// 1, so 0 can mean that there is no decoder to ask.
quint64 MpvPlayback::queryDecoderProperty(const QString &name) {
    if (!m_decoder)
        return 0;
    m_decoder->send(decoder::queryPropertyCommand(++m_queries, name.toStdString()));
    return m_queries;
}

void MpvPlayback::setDecoderProperty(const std::string &name, const std::string &value) {
    if (m_decoder)
        m_decoder->send(decoder::setPropertyCommand(name, value));
}

// Buffer indexes are reused from one decoder to the next, so a frame coming back late must match
// the current number. The null check is needed as well: between decoders the number is still that
// of the one that went.
void MpvPlayback::releaseFrame(quint64 decoder, quint32 index) {
    if (decoder == m_decoderNumber && m_decoder)
        m_decoder->releaseFrame(index);
}

// Works out the size at which the decoder draws. A hidden picture or an empty area leaves the
// target as a default QSize, which is invalid, and that is sent too.
void MpvPlayback::applyTarget() {
    if (!m_decoder)
        return;
    QSize target;
    if (m_shown && m_areaWidth > 0 && m_areaHeight > 0) {
        target = QSize(m_areaWidth, m_areaHeight);
        // Scaled up to fill, a picture is drawn at its own size and enlarged when shown: the
        // decoder converts no more pixels than the picture has.
        if (m_scaledUpToFill && m_videoWidth > 0 && m_videoHeight > 0) {
            // The smaller ratio is the one that fits both ways. A 720x576 picture in a 1920x1080
            // area gives min(2.667, 1.875) = 1.875, so the target becomes 1024x576: the area's
            // shape at the picture's own scale. A picture larger than the area gives a ratio below
            // 1 and keeps the area as its target.
            const double enlarged =
                std::min(double(m_areaWidth) / m_videoWidth, double(m_areaHeight) / m_videoHeight);
            if (enlarged > 1)
                target = QSize(qRound(m_areaWidth / enlarged), qRound(m_areaHeight / enlarged));
        }
        // The shared buffers were made for frames up to m_maxFrame, so no larger target may be
        // asked for.
        target = target.boundedTo(m_maxFrame);
    }
    m_decoder->setTarget(target);
}

// Called whenever the picture size, the area or the fill setting changes. Comparing with the last
// scaling sent keeps repeated calls, as during a window resize, from filling the channel with
// equal commands.
void MpvPlayback::applyPictureScaling() {
    const PictureScaling scaling =
        pictureScalingFor(m_videoWidth, m_videoHeight, m_areaWidth, m_areaHeight,
                          m_devicePixelRatio, m_scaledUpToFill);
    if (!m_decoder || scaling == m_scaling)
        return;
    m_scaling = scaling;
    m_decoder->send(decoder::setPropertyCommand("video-unscaled", m_scaling.unscaled));
    m_decoder->send(decoder::setPropertyCommand("video-zoom", std::to_string(m_scaling.zoom)));
}

// The sound output is set on each call, even when the value is unchanged: the constructor relies
// on that for the initial state. The signal goes out only on a real change.
void MpvPlayback::setMuted(bool muted) {
    m_sound->setMuted(muted);
    if (muted != m_muted) {
        m_muted = muted;
        emit mutedChanged(muted);
    }
}

// Follows the inputs to the machine, which only queue commands. State is reported after the
// commands have run, so listeners see the outcome. It can be entered again from within itself,
// since a ReplaceCore command leads through attachDecoder() back to here.
void MpvPlayback::apply() {
    for (const PlaybackCommand &command : m_machine.takeCommands())
        execute(command);
    updateState();
}

// Timer commands and ReplaceCore come first because they need no decoder. The rest are sent to the
// decoder, or kept in order for the next one.
void MpvPlayback::execute(const PlaybackCommand &command) {
    using Kind = PlaybackCommand::Kind;
    if (command.kind == Kind::StartTimer) {
        m_timers[static_cast<size_t>(command.timer)].start(command.delayMs);
        return;
    }
    if (command.kind == Kind::CancelTimer) {
        m_timers[static_cast<size_t>(command.timer)].stop();
        return;
    }
    if (command.kind == Kind::ReplaceCore) {
        replaceDecoder();
        return;
    }
    if (!m_decoder) {
        if (m_supply->serverGone()) {
            // No decoder can be made: nothing can play.
            if (command.kind == Kind::Load)
                m_machine.loadReplied(command.request, false, 0);
            return;
        }
        // The next decoder is on its way: it takes this when it comes.
        m_waiting.push_back(command);
        return;
    }
    switch (command.kind) {
    case Kind::Load:
        load(command.request, command.source, command.flag);
        break;
    case Kind::Stop:
        m_resourceWatch.stopWatching();
        m_decoder->send(decoder::stopCommand());
        emit pictureGone();
        break;
    case Kind::SetPause:
        m_decoder->send(decoder::setPropertyCommand("pause", command.flag ? "yes" : "no"));
        break;
    case Kind::FetchFileDetails:
        m_decoder->send(decoder::fetchFileDetailsCommand(command.request));
        break;
    // Dealt with above; named here so that the switch covers these kinds without a default.
    case Kind::ReplaceCore:
    case Kind::StartTimer:
    case Kind::CancelTimer:
        break;
    }
}

// Sends one source to the decoder. The request number, the opened address and the source are
// remembered first, because later events are checked against them: Interlaced by number,
// OpenRequested by address and source.
void MpvPlayback::load(uint64_t request, const PlaybackSource &source, bool directHls) {
    m_loadRequest = request;
    setProperties(m_deinterlacing.streamLoading());
    const std::string opened = directHls ? directHlsOpen(source.address) : source.address;
    m_loadedAddress = opened;
    m_loadedSource = source;
    m_resourceWatch.loadStarting();

    // The address is an argument of its own, never spliced into a command line; its options go as
    // a list of names and values, so no value needs quoting.
    std::vector<decoder::LoadOption> options;
    // The program's environment, as the fork server read it for the decoders.
    static const bool proxyConfigured = proxyEnvironment(environ).configured;
    for (LoadOption &option : loadOptionsFor(source, proxyConfigured))
        options.push_back({std::move(option.name), std::move(option.value)});
    // Zero means no choice was made, and the option is then left out. hardware_concurrency() may
    // itself return 0 when the count is unknown.
    if (const int threads = decodingThreadsFor(m_pictureSizes.pixelsOf(source.address),
                                               std::thread::hardware_concurrency()))
        options.push_back({"vd-lavc-threads", std::to_string(threads)});
    // Cleared so that a file handed over for an earlier load, but never asked for, cannot count
    // for this one.
    m_passedFile = false;
    // Set before the load goes out: what the line names is what its connections may reach of
    // the user's own network.
    m_decoder->beginChannel(source.network() ? lineReachOf(source.address) : LineReach{});
    if (source.kind == AddressKind::LocalFile) {
        const int file = openMediaFile(source.path, m_mediaFolders);
        if (file < 0) {
            // Reported as a failed load, as if the decoder had answered. This runs inside
            // apply()'s loop over commands, so the machine's reaction is picked up by a fresh
            // apply() from the event loop instead of a nested one.
            m_machine.loadReplied(request, false, 0);
            QTimer::singleShot(0, this, &MpvPlayback::apply);
            return;
        }
        // Noted before the command goes out, since the decoder's request to open the file is
        // answered according to this flag.
        m_passedFile = true;
        m_decoder->sendWithFile(decoder::loadCommand(request, opened, options), file);
        ::close(file);
        return;
    }
    m_decoder->send(decoder::loadCommand(request, opened, options));
}

void MpvPlayback::setResourceBounds(const ResourceBounds &bounds) {
    m_resourceWatch.setBounds(bounds);
}

// Translates one decoder event into an input for the machine, the timing or the picture state. The
// connection made in attachDecoder() lets only the current decoder's events in, so m_decoder is
// set on entry.
void MpvPlayback::handleEvent(const Event &event) {
    switch (event.type) {
    case EventType::LoadReplied:
        m_machine.loadReplied(event.number, event.ok, event.value);
        break;
    case EventType::Interlaced:
        // An answer for an earlier load says nothing about the stream now playing. For this event
        // `ok` carries whether the frame is interlaced.
        if (event.number == m_loadRequest)
            setProperties(m_deinterlacing.frameInterlaced(event.ok));
        break;
    case EventType::FileDetails:
        m_machine.fileDetails(event.number, {event.ok, event.sized, event.fromPlaylist, event.hls});
        break;
    case EventType::FileStarted:
        m_machine.fileStarted(static_cast<int64_t>(event.number));
        break;
    case EventType::FileLoaded:
        m_machine.fileLoaded();
        break;
    case EventType::PlaybackRestarted:
        m_machine.playbackRestarted();
        m_timing->playbackRestarted(monotonicNs());
        // Between two interlaced channels the flag may never be seen to change: read it once
        // the picture is there.
        m_decoder->send(decoder::fetchInterlacedCommand(m_loadRequest));
        break;
    case EventType::FileEnded:
        m_machine.fileEnded(static_cast<int64_t>(event.number), endReasonFor(event.reason));
        break;
    case EventType::PropertyChanged:
        propertyChanged(event);
        break;
    case EventType::FrameReady:
        // The shared pointer travels with the frame, so a receiver that keeps a copy can go on
        // using the buffer after this decoder is gone.
        emit frameReady(m_decoderNumber, m_decoder->buffers(), event.frame);
        break;
    case EventType::OpenRequested: {
        // The file handed over open is the load's first open, as the decoder names it.
        const bool passedFile = std::exchange(m_passedFile, false) &&
                                event.text.starts_with("fdclose://") &&
                                event.text.find_first_not_of("0123456789", 10) == std::string::npos;
        m_decoder->answerOpen(event.number,
                              passedFile ||
                                  LoadGuard::mayOpen(event.text, m_loadedAddress, m_loadedSource));
        break;
    }
    case EventType::Usage:
        // Too much use is put to the machine in the same way as a decoder that died, so both take
        // the same course from there.
        if (m_resourceWatch.sample({event.residentBytes, event.descriptors})) {
            qCWarning(lcPlayback)
                << "the stream took more memory or descriptors than any stream needs";
            m_machine.resourcesExceeded();
        }
        break;
    case EventType::SoundMarked:
        m_timing->marked(event.sound);
        break;
    case EventType::PropertyValue:
        // Shown to tests as it stands, never acted on.
        emit decoderProperty(event.number,
                             QString::fromUtf8(event.text.data(), qsizetype(event.text.size())));
        break;
    case EventType::Ready:
    case EventType::ConnectionsSupervised:
        break;
    }
    // A command may replace the decoder; later events are then the fresh one's.
    apply();
}

// Flags arrive as numbers, with anything but zero meaning true; sizes use the same field, and the
// hardware decoder's name comes as text.
void MpvPlayback::propertyChanged(const Event &event) {
    const bool flag = event.value != 0;
    switch (event.property) {
    case ObservedProperty::Pause:
        m_machine.pauseChanged(flag);
        break;
    case ObservedProperty::CoreIdle:
        m_machine.coreIdleChanged(flag);
        break;
    case ObservedProperty::PausedForCache:
        m_machine.pausedForCacheChanged(flag);
        break;
    case ObservedProperty::EofReached:
        m_machine.eofReachedChanged(flag);
        break;
    case ObservedProperty::VoConfigured:
        // Only the loss of the video output matters here. A new picture announces itself through
        // FrameReady.
        if (!flag)
            emit pictureGone();
        break;
    case ObservedProperty::VideoWidth:
        m_videoWidth = static_cast<int>(event.value);
        videoSizeChanged();
        break;
    case ObservedProperty::VideoHeight:
        m_videoHeight = static_cast<int>(event.value);
        videoSizeChanged();
        break;
    case ObservedProperty::HwdecCurrent:
        setProperties(m_deinterlacing.decoderChanged(event.text));
        break;
    case ObservedProperty::Interlaced:
        setProperties(m_deinterlacing.frameInterlaced(flag));
        break;
    }
}

// Width and height arrive as separate events, so this runs once for each. On a fresh decoder a
// 1920 wide picture first gives 1920 x 0 = 0 pixels, and with the height 1920 x 1080 = 2073600.
// The 1LL makes the product 64 bits wide before it is computed.
void MpvPlayback::videoSizeChanged() {
    m_pictureSizes.remember(m_loadedAddress, 1LL * m_videoWidth * m_videoHeight);
    applyPictureScaling();
    applyTarget();
}

// Without a decoder the changes are dropped, which loses nothing: attachDecoder() starts the next
// one with a fresh Deinterlacing.
void MpvPlayback::setProperties(const std::vector<PropertyChange> &changes) {
    if (!m_decoder)
        return;
    for (const PropertyChange &change : changes)
        m_decoder->send(decoder::setPropertyCommand(change.name, change.value));
}

// Emits only what differs from the last report. The members are updated before each signal, so a
// slot that calls back into this object finds the new values and does not set off the same signal
// again.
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
        emit stateChanged(state);
    }
}

} // namespace zentavi
