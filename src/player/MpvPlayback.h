#pragma once
// What plays in the player's decoder process, and in which state, seen from the Qt thread.
//
// A thin adapter: every address passes the address policy first; PlaybackMachine decides, and
// this class carries its commands to the decoder (DecoderLink) and feeds the machine the
// decoder's events, which arrive on the Qt thread already checked. So no call here waits on the
// network, libmpv or the decoder. Every file the decoder's core is about to open is allowed here
// (LoadGuard). The decoder's frames go to whoever draws them (frameReady), its sound to the
// player's SoundOutput. The state is reported as the machine's PlaybackState.

#include "DecoderProtocol.h"
#include "DecodingThreads.h"
#include "Deinterlacing.h"
#include "PictureScaling.h"
#include "PlaybackMachine.h"
#include "ResourceWatch.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct mpv_handle;

namespace zentavi {

class LoadGuard;
class ResourceWatch;
struct ReplyTag;
struct ResourceBounds;

class DecoderLink;
class DecoderSupply;
class SharedFrameBuffers;
class SoundOutput;
class SoundRelay;
class SoundTiming;

class MpvPlayback : public QObject {
    Q_OBJECT

  public:
    // Decoders come from the fork server `forkServer`; frames are at most `maxFrame`.
    MpvPlayback(int forkServer, QSize maxFrame, QObject *parent = nullptr);
    ~MpvPlayback() override;

    PlaybackState state() const { return m_state; }
    bool isMuted() const { return m_muted; }
    // The decoder's process id (0: none), and the sound's own core: for tests and diagnostics.
    qint64 decoderPid() const;
    mpv_handle *soundHandle() const;

    // Replaces whatever plays with the channel's address line (backups, labels and request
    // headers as AddressLine reads them); an empty one closes, one with nothing playable fails.
    // The title names the stream to the desktop (empty: the program's name).
    void open(const QString &url, const QString &mediaTitle = {});
    // Lets go of the stream: nothing open.
    void close();
    // Stops but keeps the address, so play() starts it again.
    void stop();
    // Resumes a pause, or opens the address again after a stop, an end or a failure.
    void play();
    void pause();
    void setMuted(bool muted);
    // Embedded, a picture is shown at its own size unless larger than the area; full screen,
    // it is scaled up to fill the screen.
    void setScaledUpToFill(bool fill);
    // The picture's area in device pixels, and their ratio to the window's units.
    void setPictureArea(int deviceWidth, int deviceHeight, double devicePixelRatio);
    // Whether anybody can see the picture: frames are drawn only then.
    void setPictureShown(bool shown);
    // Diagnostics: asks the decoder for a property of its core as text; the answer comes as
    // decoderProperty(request, text), empty when unknown. Returns the request's number (0: no
    // decoder).
    quint64 queryDecoderProperty(const QString &name);
    // Diagnostics: sets one of the properties the decoder lets the player set.
    void setDecoderProperty(const std::string &name, const std::string &value);
    // A frame's buffer is free again (from any thread).
    void releaseFrame(quint64 decoder, quint32 index);
    // A decoder's frame was seen at `shownNs`, meant for `meantNs` (monotonic clock).
    void frameShown(quint64 decoder, qint64 meantNs, qint64 shownNs);

    // How far a stream may grow its decoder before it is ended (tests make it small).
    void setResourceBounds(const ResourceBounds &bounds);

  signals:
    void stateChanged(zentavi::PlaybackState state);
    // Which of the channel's sources is tried or played (from 0), of how many; before the state
    // it goes with.
    void sourceChanged(int index, int count);
    void mutedChanged(bool muted);
    // The decoder drew a frame into `buffers`; whoever draws it calls releaseFrame(decoder, ...)
    // when done with it.
    void frameReady(quint64 decoder, std::shared_ptr<zentavi::SharedFrameBuffers> buffers,
                    zentavi::decoder::FrameInfo frame);
    // The picture has gone (a stop, an end, a decoder replaced): nothing is drawn until the next
    // frame.
    void pictureGone();
    void decoderProperty(quint64 request, const QString &text);

  private:
    void attachDecoder(std::unique_ptr<DecoderLink> decoder);
    void decoderArrived();
    void soundOutputLost();
    // The sound output had played this much of what the relay gave it at `atNs`.
    void soundPlayed(double seconds, qint64 atNs);
    // The decoder gets the audio-delay its timing asks for, when it changed.
    void followSoundTiming();
    void applySoundDelay();
    void decoderEnded();
    void replaceDecoder();
    void handleEvent(const decoder::Event &event);
    void propertyChanged(const decoder::Event &event);
    // Carries out what the machine asked for, then reports the state.
    void apply();
    void execute(const PlaybackCommand &command);
    void load(uint64_t request, const PlaybackSource &source, bool directHls);
    void setProperties(const std::vector<PropertyChange> &changes);
    void updateState();
    void applyPictureScaling();
    void applyTarget();
    // The picture's width or height changed: remembered for the channel's next load.
    void videoSizeChanged();

    std::unique_ptr<DecoderSupply> m_supply;
    std::unique_ptr<SoundOutput> m_sound;
    std::unique_ptr<SoundRelay> m_relay;
    std::unique_ptr<SoundTiming> m_timing;
    std::unique_ptr<DecoderLink> m_decoder;
    quint64 m_decoderNumber = 0;
    quint64 m_queries = 0;
    // What the machine asked for while no decoder was there yet.
    std::vector<PlaybackCommand> m_waiting;
    ResourceWatch m_resourceWatch;
    PlaybackMachine m_machine;
    std::array<QTimer, 3> m_timers; // by PlaybackTimer
    uint64_t m_loadRequest = 0;
    std::string m_loadedAddress;   // what the decoder was last asked to open
    PlaybackSource m_loadedSource; // ... as the policy found it
    bool m_passedFile = false;     // ... as a file handed over open, not yet opened by the core
    std::vector<std::string> m_mediaFolders;
    ChannelPictureSizes m_pictureSizes;
    Deinterlacing m_deinterlacing;
    PlaybackState m_state = PlaybackState::Closed; // as last reported
    int m_sourceIndex = 0;
    int m_sourceCount = 0;
    bool m_muted = false;
    bool m_soundIntoNothing = false;
    double m_soundDelay = 0; // the decoder's audio-delay, in seconds (carried to the next one)
    bool m_scaledUpToFill = false;
    bool m_shown = false;
    QSize m_maxFrame;
    int m_videoWidth = 0, m_videoHeight = 0;
    int m_areaWidth = 0, m_areaHeight = 0;
    double m_devicePixelRatio = 1;
    PictureScaling m_scaling = startingPictureScaling(); // what the decoder has
    QByteArray m_mediaTitle;
};

} // namespace zentavi
