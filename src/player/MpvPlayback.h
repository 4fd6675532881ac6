#pragma once
// What plays on one libmpv core, and in which state, seen from the Qt thread.
//
// Every request goes to libmpv asynchronously and the state follows from libmpv's events and
// observed properties, which its wakeup callback hands to the Qt thread; so no call here waits
// on the network or on libmpv's threads. The state uses WMPLib_TLB's numbering.

#include "MpvHandle.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

struct mpv_event;

namespace zentavi {

class MpvPlayback : public QObject {
    Q_OBJECT

  public:
    explicit MpvPlayback(MpvHandle handle, QObject *parent = nullptr);
    ~MpvPlayback() override;

    mpv_handle *handle() const { return m_handle.get(); }
    int state() const { return m_state; }
    QString url() const { return m_url; }
    bool isMuted() const { return m_muted; }

    // Replaces whatever plays with the address; an empty one closes.
    void open(const QString &url);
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

    // The picture's render context is going away while something plays: libmpv drops the video
    // with it, so the stream is opened again once the picture can draw again.
    void videoOutputLost();
    void videoOutputRestored();

  signals:
    void stateChanged(int state);
    void mutedChanged(bool muted);
    // libmpv dropped its picture (no frame follows to say so).
    void pictureGone();

  private slots:
    void drainEvents();

  private:
    enum class Phase { Closed, Stopped, Opening, Started, Ended, Failed, WaitingToReconnect };

    void load();
    void issueStop();
    void handleEvent(const mpv_event &event);
    void handleEndOfCurrentFile(int reason);
    void scheduleReconnect();
    bool isNetworkAddress() const;
    bool entryIsFinite() const;
    void updateState();

    MpvHandle m_handle;
    QString m_url;
    Phase m_phase = Phase::Closed;
    int m_state = 0;

    // Only events of the playlist entry that the last loadfile made count; 0 until its reply.
    uint64_t m_loadRequest = 0;
    int64_t m_entryId = 0;
    bool m_entryStarted = false;
    // What tells finite network media (it ends) from a live stream (it is dropped).
    bool m_entrySeekable = false;
    bool m_entrySized = false;
    bool m_entryFromPlaylist = false;

    bool m_hasPlayed = false; // the address has shown a picture since open()
    bool m_reconnecting = false;
    int m_reconnectAttempt = 0;
    QTimer m_reconnectTimer;
    bool m_reopenWhenVideoReturns = false;

    bool m_paused = false;
    bool m_coreIdle = true;
    bool m_pausedForCache = false;
    bool m_eofReached = false;
    bool m_muted = false;
};

} // namespace zentavi
