#pragma once
// What plays on the player's libmpv core, and in which state, seen from the Qt thread.
//
// A thin adapter: every address passes the address policy first; PlaybackMachine decides, and
// this class carries its commands to libmpv (always asynchronously) and feeds it libmpv's
// events, which the wakeup callback hands to the Qt thread. So no call here waits on the network
// or on libmpv's threads. The state is reported in WMPLib_TLB's numbering, mapped in one place
// (playStateFor).

#include "DecodingThreads.h"
#include "Deinterlacing.h"
#include "MpvHandle.h"
#include "PictureScaling.h"
#include "PlaybackMachine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct mpv_event;

namespace zentavi {

class LoadGuard;
class ResourceWatch;
struct ReplyTag;
struct ResourceBounds;

class MpvPlayback : public QObject {
    Q_OBJECT

  public:
    explicit MpvPlayback(MpvHandle handle, QObject *parent = nullptr);
    ~MpvPlayback() override;

    // The current core; a fresh one replaces it when it gets stuck (see coreReplaced).
    mpv_handle *handle() const { return m_handle.get(); }
    // In WMPLib_TLB's numbering (playStateFor).
    int state() const { return playStateFor(m_state); }
    bool isMuted() const { return m_muted; }

    // Replaces whatever plays with the channel's address line (backups, labels and request
    // headers as AddressLine reads them); an empty one closes, one with nothing playable fails.
    // The title names the stream to the desktop (empty: libmpv's own, from the stream).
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

    // The picture's render context is going away while something plays: libmpv drops the video
    // with it, so the stream is opened again once the picture can draw again.
    void videoOutputLost();
    void videoOutputRestored();

    // How far a stream may grow the program before its core is retired (tests make it small).
    void setResourceBounds(const ResourceBounds &bounds);

    // How a PlaybackState reads in WMPLib_TLB's numbering.
    static int playStateFor(PlaybackState state);

  signals:
    void stateChanged(int state);
    // Which of the channel's sources is tried or played (from 0), of how many; before the state
    // it goes with.
    void sourceChanged(int index, int count);
    void mutedChanged(bool muted);
    // libmpv dropped its picture (no frame follows to say so).
    void pictureGone();
    // The core is about to be retired: its render context must go first.
    void coreAboutToBeReplaced();
    void coreReplaced();

  private slots:
    void drainEvents();

  private:
    // An observed property of the core: its name, format and what a change does.
    struct ObservedProperty;
    static std::span<const ObservedProperty> observedProperties();

    struct FileDetails {
        uint64_t request = 0;
        int pending = 0;
        bool seekable = false;
        bool sized = false;
        bool fromPlaylist = false;
    };

    void attachCore();
    void retireCurrentCore();
    void replaceCore();
    void resourcesExceeded(uint64_t load);
    void handleEvent(const mpv_event &event);
    void handleFileDetail(const ReplyTag &tag, const mpv_event &event);
    // Carries out what the machine asked for, then reports the state.
    void apply();
    void execute(const PlaybackCommand &command);
    void load(uint64_t request, const std::string &address,
              const std::vector<RequestHeader> &headers, bool directHls);
    void setProperties(const std::vector<PropertyChange> &changes);
    void applyMediaTitle();
    void updateState();
    void applyPictureScaling();
    // The picture's width or height changed: remembered for the channel's next load.
    void videoSizeChanged();

    MpvHandle m_handle;
    std::unique_ptr<LoadGuard> m_guard;
    std::unique_ptr<ResourceWatch> m_resourceWatch;
    uint64_t m_watchedLoad = 0;
    PlaybackMachine m_machine;
    std::array<QTimer, 3> m_timers; // by PlaybackTimer
    FileDetails m_details;
    uint64_t m_loadRequest = 0;
    std::string m_loadedAddress;
    ChannelPictureSizes m_pictureSizes;
    Deinterlacing m_deinterlacing;
    PlaybackState m_state = PlaybackState::Closed; // as last reported
    int m_sourceIndex = 0;
    int m_sourceCount = 0;
    bool m_muted = false;
    bool m_scaledUpToFill = false;
    int m_videoWidth = 0, m_videoHeight = 0;
    int m_areaWidth = 0, m_areaHeight = 0;
    double m_devicePixelRatio = 1;
    PictureScaling m_scaling = startingPictureScaling(); // what the core has
    QByteArray m_mediaTitle;
};

} // namespace zentavi
